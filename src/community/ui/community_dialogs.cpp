/*
 * Wraps the shared confirmation and sheet helpers for the community. Both functions are tasks that
 * finish with the user's choice. The action sheet builds its rows on demand, and each row closes
 * the route with its own value, which travels back through the awaited result as a string.
 */
#include "community/ui/community_dialogs.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/pill_action.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"

namespace {

const QString kDialogBell = QStringLiteral("<path d=\"M6 16V11a6 6 0 0 1 12 0v5l2 2H4zM10 20a2 2 0 0 0 4 0\"/>");
const QString kDialogLock = QStringLiteral("<rect x=\"5\" y=\"11\" width=\"14\" height=\"10\" rx=\"2\"/><path d=\"M8 11V7a4 4 0 0 1 8 0v4\"/>");
const QString kDialogCross = QStringLiteral("<path d=\"M6 6l12 12M18 6L6 18\"/>");

}  // namespace

QCoro::Task<bool> communityConfirm(const QWidget* context, CommunityConfirmArgs args) {
    return showTovraConfirm(context, {.title = args.title,
                                      .text = args.text,
                                      .confirm = args.confirm,
                                      .cancel = QStringLiteral("取消"),
                                      .danger = args.danger,
                                      .objectName = QStringLiteral("community-confirm")});
}

// With both offers off the sheet still opens, holding just the cancel row.
QCoro::Task<QString> showCommunityActions(const QWidget* context, bool offerReport, bool offerBlock) {
    // The flags are captured by value, so the builder does not depend on this function's
    // parameters.
    auto build = [offerReport, offerBlock](Route&) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("community-actions"));
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(12, 0, 12, 12);
        col->setSpacing(4);
        col->addWidget(new TovraSheetHandle);
        auto row = [body, col](const QString& icon, const QString& label, const QString& value, bool danger) {
            auto* b = new TovraButton(label, danger ? TovraButtonStyle::danger : TovraButtonStyle::ghost);
            // The cancel row carries an empty value, so it gets a readable object name of its own:
            // "action-cancel" beside "action-report" and "action-block".
            b->setObjectName(QStringLiteral("action-") + (value.isEmpty() ? QStringLiteral("cancel") : value));
            b->setIcon(strokeSvg(icon));
            b->setExpand(true);
            b->setHeight(48);
            // Using body as the connection's context ties the handler to the sheet's content,
            // which is also what tovraCloseRoute is given to find the route.
            QObject::connect(b, &Pressable::activated, body, [body, value] { tovraCloseRoute(body, value); });
            col->addWidget(b);
            return b;
        };
        TovraButton* first = nullptr;
        if (offerReport) first = row(kDialogBell, QStringLiteral("举报内容"), QStringLiteral("report"), false);
        if (offerBlock) {
            TovraButton* b = row(kDialogLock, QStringLiteral("拉黑 / 隐藏此昵称"), QStringLiteral("block"), true);
            // Focus goes to the topmost row present: report, else block, else cancel. Block takes
            // it only when report was not offered.
            if (!first) first = b;
        }
        col->addWidget(new TovraDivider(nullptr, std::nullopt, 4));
        TovraButton* cancel = row(kDialogCross, QStringLiteral("取消"), QString(), false);
        if (!first) first = cancel;
        first->setFocus();
        return body;
    };
    TovraSheetArgs args;
    args.maxWidth = 460;
    const QVariant result = co_await showTovraSheet(context, args, build);
    // An invalid QVariant converts to an empty string, so a sheet closed without a value reads the
    // same as the cancel row.
    co_return result.toString();
}
