#pragma once
// The platform's share facility: a text and files made in memory, handed
// over from a rectangle on screen. The desktop's sheet is the system's save
// dialog (services/ui/share_file_dialog.h, installed by main); tests put in
// a recording one. Without a sheet every share and save fails.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

struct ShareFile {
    QByteArray bytes;
    QString mimeType;
    QString fileName;  // the name the receiver sees
};

struct ShareRequest {
    QString text;
    std::optional<QRect> origin;  // global rectangle the sheet opens from
    QList<ShareFile> files;
};

// A share that could not be handed over (no sheet, the file not written).
class ShareFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // Completes when the sheet is closed, whatever the user did in it;
    // raises ShareFailed when the files could not be handed over.
    virtual QCoro::Task<> share(ShareRequest request) = 0;
    // Asks where to keep one file and writes it there: the path written, none
    // when the user cancelled; raises ShareFailed when it was not written (a
    // sheet without a save dialog of its own always does).
    virtual QCoro::Task<std::optional<QString>> save(ShareFile file);

    // Hands the request to the installed sheet; raises ShareFailed without one.
    static QCoro::Task<> present(ShareRequest request);
    // Hands one file to the installed sheet's save dialog; raises ShareFailed without one.
    static QCoro::Task<std::optional<QString>> saveFile(ShareFile file);
    static void setDefault(std::function<std::unique_ptr<ShareSheet>()> make);
    static void setForTests(std::unique_ptr<ShareSheet> sheet);
};
