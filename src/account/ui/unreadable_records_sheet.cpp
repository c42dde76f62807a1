#include "account/ui/unreadable_records_sheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <functional>

#include "account/ui/account_sheet_frame.h"
#include "account/unreadable_records.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_toast.h"
#include "widgets/feedback.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

namespace {
const QString kUnreadableFile = QStringLiteral("<path d=\"M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z\"/><path d=\"M14 3v5h5\"/><path d=\"M9 14l2 2 4-4\"/>");
// Its own coroutine with its own copies: the button that started it is
// gone once the list is read again.
QCoro::Task<> forgetUnreadable(QPointer<QWidget> self, UnreadableRow row, std::function<void()> reread) {
    if (!self || !row.document) co_return;
    auto forgetting = row.document->forgetDamaged(row.record);
    const bool done = co_await std::move(forgetting);
    if (!self) co_return;
    const QString gone = row.record.accountText.isEmpty() ? QStringLiteral("已舍弃这一条") : QStringLiteral("已舍弃这一条，账号里的也已删除");
    AppToast::show(self, done ? gone : QStringLiteral("没能舍弃：数据文件暂时无法写入"));
    reread();
}

}  // namespace

UnreadableRecordsSheet::UnreadableRecordsSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("unreadable-records-sheet"));
    m_listLayout = buildAccountSheetFrame(
        this, QStringLiteral("无法读取的记录"),
        QStringLiteral("这些记录读不出来，所以没有显示，但一条也没有删除。可以直接恢复，或先改正下面的内容再恢复；恢复后它会回到原来的地方，并同步到账号。"));
    rebuildList();
}

int UnreadableRecordsSheet::heightForWidth(int) const {
    const QWidget* win = window();
    return int(0.72 * (win ? win->height() : 700));
}

QSize UnreadableRecordsSheet::sizeHint() const { return QSize(460, heightForWidth(460)); }

void UnreadableRecordsSheet::rebuildList() {
    clearAccountSheetList(m_listLayout);
    const QList<UnreadableRow> rows = UnreadableRecords::rows();
    if (rows.isEmpty()) {
        showAccountSheetEmpty(m_listLayout, {.icon = kUnreadableFile,
                                             .title = QStringLiteral("所有记录都能正常读取"),
                                             .hint = QStringLiteral("读不出来的记录会保留在这里，不会被删除"),
                                             .compact = true});
        return;
    }
    QVBoxLayout* rl = addAccountSheetScroll(m_listLayout);
    rl->setContentsMargins(0, 0, 4, 0);
    QPointer<UnreadableRecordsSheet> self(this);
    const auto reread = [self] {
        // The button is inside the list: it is read again a turn later.
        QMetaObject::invokeMethod(self, [self] { if (self) self->rebuildList(); }, Qt::QueuedConnection);
    };
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) rl->addWidget(new TovraDivider(nullptr, TovraContext::c(this).line));
        const UnreadableRow row = rows[i];
        auto* item = new QWidget;
        item->setObjectName(QStringLiteral("unreadable:%1").arg(i));
        auto* v = new QVBoxLayout(item);
        v->setContentsMargins(0, 12, 0, 12);
        v->setSpacing(6);
        v->addWidget(new TovraTextView(row.title, [](const QWidget* w) { return TovraContext::body(w, {.size = 15}); },
                                       {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false}));
        v->addWidget(new TovraTextView(row.detail,
                                       [](const QWidget* w) {
                                           const TovraColors c = TovraContext::c(w);
                                           return TovraContext::body(c, {.color = c.inkSoft, .size = 12});
                                       },
                                       {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 2}));
        // The record's own text, as stored (or, for a damaged one, the
        // account's whole copy): plain text the user may mend.
        auto* field = new TovraField({.label = QStringLiteral("内容"), .maxLines = 4});
        field->setObjectName(QStringLiteral("unreadable-text:%1").arg(i));
        field->setText(QString::fromUtf8(row.record.accountText.isEmpty() ? row.record.text : row.record.accountText));
        v->addWidget(field);
        auto* actions = new QWidget;
        auto* h = new QHBoxLayout(actions);
        h->setContentsMargins(0, 2, 0, 0);
        h->setSpacing(8);
        h->addStretch(1);
        if (row.record.damaged) {
            auto* drop = new TovraButton(QStringLiteral("舍弃"), TovraButtonStyle::ghost);
            drop->setHeight(32);
            drop->setAccessibleName(QStringLiteral("舍弃 ") + row.title);
            connect(drop, &Pressable::activated, this, [self, row, reread] { forgetUnreadable(QPointer<QWidget>(self.data()), row, reread); });
            h->addWidget(drop);
        }
        auto* restore = new TovraButton(QStringLiteral("恢复"), TovraButtonStyle::outline);
        restore->setHeight(32);
        restore->setAccessibleName(QStringLiteral("恢复 ") + row.title);
        connect(restore, &Pressable::activated, this, [self, row, field, reread] {
            if (!self || !row.document) return;
            const auto outcome = row.document->restoreUnreadable(row.record, field->text().toUtf8());
            AppToast::show(self, UnreadableRecords::outcomeText(outcome));
            if (outcome == UnreadableSource::RestoreOutcome::restored) reread();
        });
        h->addWidget(restore);
        v->addWidget(actions);
        rl->addWidget(item);
    }
    rl->addStretch(1);
}

QCoro::Task<> showUnreadableRecordsSheet(const QWidget* context) {
    TovraSheetArgs args;
    args.isScrollControlled = true;
    auto build = [](Route&) -> QWidget* { return new UnreadableRecordsSheet; };
    co_await showTovraSheet(context, args, build);
}
