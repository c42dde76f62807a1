#pragma once
// The community's small modal surfaces: the confirmation before deleting or
// blocking, and the action sheet of someone else's post or comment.

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

struct CommunityConfirmArgs {
    QString title;
    QString text;
    QString confirm;
    bool danger = false;
};

// True only for the confirming button; "取消", Esc and a tap outside are no.
QCoro::Task<bool> communityConfirm(const QWidget* context, CommunityConfirmArgs args);

// "report", "block" or "" (cancelled). The report row shows only when a
// report sheet is available, the block row only when offered.
QCoro::Task<QString> showCommunityActions(const QWidget* context, bool offerReport, bool offerBlock);
