#pragma once
// Where the post composer and the report sheet plug into the feed. Until a
// sheet is installed its entry is not offered at all: no compose button, no
// report row in the post and comment menus.

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "services/models.h"

class QWidget;

struct CommunityReportArgs {
    QString postId;
    QString preview;
    QString targetNick;
    QString type;  // "post" or "comment"
    std::optional<QString> commentId;
};

struct CommunityHooks {
    // Gives the created post, or nothing when the composer closed without one.
    using Composer = std::function<QCoro::Task<std::optional<Post>>(QWidget* context)>;
    using Reporter = std::function<QCoro::Task<>(QWidget* context, CommunityReportArgs args)>;
    static Composer& composer() {
        static Composer c;
        return c;
    }
    static Reporter& reporter() {
        static Reporter r;
        return r;
    }
};
