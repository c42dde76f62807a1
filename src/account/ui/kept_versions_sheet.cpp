/*
 * Lists the replaced versions that KeptVersions::rows returns and restores the one whose button is
 * pressed. The frame, the empty notice and the scroll area come from the shared account sheet
 * helpers; this class keeps the list layout and fills it. rebuildList runs from the constructor
 * and again after each press, reading the rows anew each time instead of editing the ones shown.
 */
#include "account/ui/kept_versions_sheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "account/kept_versions.h"
#include "account/ui/account_sheet_frame.h"
#include "widgets/app_toast.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/feedback.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"

namespace {
const QString kKeptHistory = QStringLiteral("<path d=\"M3 12a9 9 0 1 0 3-6.7L3 8\"/><path d=\"M3 3v5h5\"/><path d=\"M12 7v5l3 2\"/>");
}  // namespace

KeptVersionsSheet::KeptVersionsSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kept-versions-sheet"));
    // The helper builds the title and explanation and returns the layout meant for the rows. It
    // must be stored before rebuildList, which clears and fills it.
    m_listLayout = buildAccountSheetFrame(
        this, QStringLiteral("找回被替换的内容"),
        QStringLiteral("两台设备改了同一条内容时，同步会留下较晚的改动，另一版保存在这里。恢复后它会成为当前版本，并同步到账号。"));
    rebuildList();
}

// Ignores the width and asks for 62 % of the window's height, cut to whole pixels: 760 px gives
// 471.2, so 471.
int KeptVersionsSheet::heightForWidth(int) const {
    const QWidget* win = window();
    return int(0.62 * (win ? win->height() : 700));
}

QSize KeptVersionsSheet::sizeHint() const { return QSize(420, heightForWidth(420)); }

void KeptVersionsSheet::rebuildList() {
    // Clearing comes first on both paths; otherwise the new rows or the empty notice would be
    // added below the old content.
    clearAccountSheetList(m_listLayout);
    const QList<KeptVersionRow> rows = KeptVersions::rows();
    if (rows.isEmpty()) {
        showAccountSheetEmpty(m_listLayout, {.icon = kKeptHistory,
                                             .title = QStringLiteral("没有被替换的内容"),
                                             .hint = QStringLiteral("同步时若两台设备改了同一条，较早的一版会出现在这里"),
                                             .compact = true});
        return;
    }
    QVBoxLayout* rl = addAccountSheetScroll(m_listLayout);
    QPointer<KeptVersionsSheet> self(this);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) rl->addWidget(new TovraDivider(nullptr, TovraContext::c(this).line));
        // A copy for the button's handler, which outlives both the loop and the rows list.
        const KeptVersionRow row = rows[i];
        auto* line = new QWidget;
        // Named by position, so after a rebuild the same name can belong to another version.
        line->setObjectName(QStringLiteral("kept:%1").arg(i));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 10, 0, 10);
        h->setSpacing(12);
        auto* texts = new QWidget;
        auto* tv = new QVBoxLayout(texts);
        tv->setContentsMargins(0, 0, 0, 0);
        tv->setSpacing(2);
        // Record texts come from the user: plain text, one line each.
        tv->addWidget(new TovraTextView(row.title, [](const QWidget* w) { return TovraContext::body(w, {.size = 15}); },
                                        {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false}));
        tv->addWidget(new TovraTextView(row.detail,
                                        [](const QWidget* w) {
                                            const TovraColors c = TovraContext::c(w);
                                            return TovraContext::body(c, {.color = c.inkSoft, .size = 12});
                                        },
                                        {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false}));
        h->addWidget(texts, 1);
        auto* button = new TovraButton(QStringLiteral("恢复"), TovraButtonStyle::outline);
        button->setHeight(32);
        // Adds the title, since all the buttons show the same word and a screen reader could not
        // tell them apart.
        button->setAccessibleName(QStringLiteral("恢复 ") + row.title);
        // restore may return false, which changes only the toast: the list is read again either
        // way, so a row that no longer applies does not linger. self is checked here and once more
        // in the queued call, because the sheet can close between the two.
        connect(button, &Pressable::activated, this, [self, row] {
            if (!self) return;
            const bool ok = KeptVersions::restore(row);
            AppToast::show(self, ok ? QStringLiteral("已恢复") : QStringLiteral("这一版已无法恢复"));
            // Indexes moved: the list is read again (a turn later, the button is inside it).
            QMetaObject::invokeMethod(self, [self] { if (self) self->rebuildList(); }, Qt::QueuedConnection);
        });
        h->addWidget(button);
        rl->addWidget(line);
    }
    // Pushes the rows to the top when they do not fill the sheet.
    rl->addStretch(1);
}

QCoro::Task<> showKeptVersionsSheet(const QWidget* context) {
    TovraSheetArgs args;
    args.isScrollControlled = true;
    auto build = [](Route&) -> QWidget* { return new KeptVersionsSheet; };
    // The coroutine's frame keeps args and build alive for as long as this call is awaited.
    co_await showTovraSheet(context, args, build);
}
