/*
 * Shows a modal sheet for reporting a community post or comment, with an optional quote, reason
 * chips, a note and a submit button. Each input writes to a draft object, and the draft's changed
 * signal leads back to sync(), which copies its reason, error and busy state onto the widgets. The
 * widgets therefore hold no second copy of the choice. Submitting is a coroutine that closes the
 * sheet only after the draft reports success. The height is worked out from the body's layout and
 * capped at nine tenths of the screen height.
 */
#include "community/ui/report_sheet.h"

#include <QPlainTextEdit>
#include <algorithm>
#include <QPointer>
#include <QVBoxLayout>

#include "community/community_composer.h"
#include "community/ui/community_sheets.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_toast.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/pill_action.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

// The draft is built from m_args because args has already been moved from, so m_args has to be
// initialised first. The sheet is the draft's parent, which ties the draft's lifetime to it.
CommunityReportSheet::CommunityReportSheet(CommunityReportArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)),
      m_draft(new CommunityReportDraft({.type = m_args.type, .postId = m_args.postId, .commentId = m_args.commentId,
                                        .targetNick = m_args.targetNick},
                                       this)) {
    setObjectName(QStringLiteral("community-report"));
    auto* body = new QWidget;
    m_body = body;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 6, 16);
    col->setSpacing(12);

    // An empty quote adds no card at all, which is why quote() tests m_quote before reading it.
    const QString quoted = CommunityReportDraft::quote(m_args.preview);
    if (!quoted.isEmpty()) {
        m_quote = new TovraTextView(quoted, [](const QWidget* w) {
            const TovraColors c = TovraContext::c(w);
            return TovraContext::body(c, {.color = c.ink2, .height = 1.45, .size = 13.5});
        }, {.maxLines = 2});
        auto* box = new TovraCard(m_quote);
        box->setPadding(QMargins(14, 10, 14, 10));
        box->setRadius(12);
        col->addWidget(box);
    }
    col->addWidget(new TovraTextView(QStringLiteral("选择原因"), [](const QWidget* w) {
        return TovraContext::body(w, {.size = 14, .weight = 600});
    }, {.maxLines = 1, .wrap = false}));
    auto* wrap = new TovraWrap(8);
    for (const QString& reason : CommunityReportDraft::reasons()) {
        auto* chip = new TovraChoiceChip(reason);
        // The tap only tells the draft; the chip's selected look is set in sync(). The reason is
        // captured by value because the loop reference ends with each pass.
        connect(chip, &Pressable::activated, this, [this, reason] { m_draft->choose(reason); });
        m_chips.append(chip);
        wrap->addWidget(chip);
    }
    col->addWidget(wrap);
    m_note = new TovraField({.hint = QStringLiteral("补充说明（选填）"), .maxLength = CommunityReportDraft::kNoteLimit,
                             .maxLines = 3});
    m_note->setObjectName(QStringLiteral("report-note"));
    connect(m_note, &TovraField::textChanged, this, [this](const QString& t) { m_draft->setNote(t); });
    col->addWidget(m_note);
    m_error = new TovraTextView(QString(), [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.stamp, .size = 13});
    }, {.maxLines = 3});
    m_error->setVisible(false);
    col->addWidget(m_error);
    m_submit = new AccentButton(QStringLiteral("提交举报"));
    m_submit->setDanger(true);
    m_submit->setObjectName(QStringLiteral("report-submit"));
    connect(m_submit, &Pressable::activated, this, [this] { submit(); });
    col->addWidget(m_submit);
    col->addWidget(new TovraTextView(QStringLiteral("恶意举报可能影响账号使用。我们会在合理期限内审核。"), [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.inkSoft, .height = 1.45, .size = 12});
    }, {.alignment = Qt::AlignHCenter | Qt::AlignTop}));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 0, 14, 8);
    outer->setSpacing(0);
    outer->addWidget(new TovraSheetHandle);
    // The callback returns false while a submission is running. The header sits outside the scroll
    // area, so it stays in place when the body scrolls.
    outer->addWidget(communitySheetHeader(this, {new TovraTextView(title(), [](const QWidget* w) {
        return TovraContext::heading(w, {.size = 20});
    }, {.maxLines = 1})}, [this] { return !m_draft->submitting(); }));
    outer->addWidget(communitySheetScroll(body), 1);

    // Reasons, note, then the button; the close button stays last.
    for (int i = 1; i < m_chips.size(); ++i) setTabOrder(m_chips[i - 1], m_chips[i]);
    // last() needs a non-empty list, so reasons() must yield at least one entry.
    setTabOrder(m_chips.last(), m_note->editor());
    setTabOrder(m_note->editor(), m_submit);
    connect(m_draft, &CommunityReportDraft::changed, this, [this] { sync(); });
    // Nothing has emitted changed yet, so the first state is applied by hand.
    sync();
}

int CommunityReportSheet::wantedHeight(int width) const {
    // Handle, title row and margins above the body, which scrolls only when the window is short.
    return 96 + m_body->layout()->totalHeightForWidth(std::max(200, width - 40));
}

int CommunityReportSheet::heightForWidth(int w) const {
    // On a screen height of 800 the cap is 720, so a wanted height of 900 gives 720 and one of 500
    // stays 500.
    return std::min(int(0.9 * communityScreenHeight(this)), wantedHeight(w));
}

QString CommunityReportSheet::title() const {
    // Any type other than "comment" gets the title for a post.
    return m_args.type == QLatin1String("comment") ? QStringLiteral("举报评论") : QStringLiteral("举报动态");
}

QString CommunityReportSheet::quote() const { return m_quote ? m_quote->text() : QString(); }

// isVisible() is also false while the sheet itself is not shown, so the result is then empty even
// if the label has text.
QString CommunityReportSheet::errorText() const { return m_error->isVisible() ? m_error->text() : QString(); }

void CommunityReportSheet::sync() {
    const bool busy = m_draft->submitting();
    for (TovraChoiceChip* chip : m_chips) {
        // Selection is matched by label text, so choosing another reason clears the earlier chip
        // in the same pass.
        chip->setSelected(chip->label() == m_draft->reason());
        chip->setActive(!busy);
    }
    m_note->setFieldEnabled(!busy);
    m_submit->setBusy(busy);
    m_error->setText(m_draft->error());
    m_error->setVisible(!m_draft->error().isEmpty());
}

QCoro::Task<> CommunityReportSheet::submit() {
    // The sheet can be destroyed while the request is pending, so the guarded pointer is checked
    // before any member is touched again. When sending fails, the sheet stays open with its input.
    QPointer<CommunityReportSheet> self = this;
    const bool sent = co_await m_draft->submit();
    if (!self || !sent) co_return;
    // The toast comes before the close because it needs this sheet as its context.
    AppToast::show(this, QStringLiteral("举报已提交，我们会尽快处理"));
    tovraCloseRoute(this);
}

QCoro::Task<> showCommunityReportSheet(QWidget* context, CommunityReportArgs args) {
    const int limit = int(0.9 * communityScreenHeight(context));
    const int width = std::min(560, context->window()->width());
    auto build = [args, limit, width](Route&) -> QWidget* {
        auto* sheet = new CommunityReportSheet(args);
        // The minimum height is fixed once from the window width at opening, at most 560, and
        // never exceeds the cap.
        sheet->setMinimumHeight(std::min(limit, sheet->wantedHeight(width)));
        return sheet;
    };
    TovraSheetArgs sheet;
    sheet.isScrollControlled = true;
    sheet.maxWidth = 560;
    co_await showTovraSheet(context, sheet, build);
}
