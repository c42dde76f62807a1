/*
 * Shows the test as one page that is intro, quiz or report, depending on the controller's phase.
 * User actions go to the controller, which answers with two signals: layoutChanged makes rebuild()
 * discard the column and build the current phase anew, while changed updates the existing widgets
 * in place. The scale classes draw the seven answer circles and report picks without storing
 * answers themselves. Quitting and sharing are coroutines, and they check through a QPointer after
 * waiting that the page still exists.
 */
#include "mbti/ui/mbti_page.h"

#include <QCoro/QCoroSignal>
#include <memory>
#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "mbti/mbti_ai.h"
#include "mbti/mbti_copy.h"
#include "mbti/mbti_store.h"
#include "mbti/tests_overview.h"
#include "mbti/ui/mbti_report_views.h"
#include "mbti/ui/mbti_share_card.h"
#include "mbti/ui/mbti_ui_parts.h"
#include "services/share_sheet.h"
#include "state/app_state.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_timer.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;
using namespace MbtiUi;

namespace {

using Phase = MbtiPageController::Phase;

// Adjacent literals join into one, so the u prefix on the first piece and the _s suffix on the
// last apply to the whole text.
const QString kMbtiDisclaimer =
    u"本测试借鉴经典的心理类型理论（荣格的心理类型学说及其后的十六型人格框架）。"
    "题目为中文情境化自编问卷，结果用于自我探索与娱乐参考，不构成心理学诊断，不应用于招聘、选拔等重要决策。"
    "字母只是坐标，百分比和具体描述比字母本身更重要；人格有情境性，结果反映的是你现阶段的自我认知。"_s;

// The active argument sets whether the button starts out with a handler. The quiz's next button
// starts without one, and refreshQuiz() turns it on once the group is answered.
TovraButton* mbtiPrimary(const QString& label, bool active) {
    auto* b = new TovraButton(label, TovraButtonStyle::ink);
    b->setHeight(48);
    b->setExpand(true);
    b->setHasHandler(active);
    b->setStyle({.pressedScale = 0.96, .radius = 24});
    return b;
}

TovraButton* mbtiGhost(const QString& label) {
    auto* b = new TovraButton(label, TovraButtonStyle::glass);
    b->setHeight(48);
    b->setExpand(true);
    b->setStyle({.pressedScale = 0.96, .radius = 24});
    return b;
}

QWidget* mbtiDisclaimer() {
    auto* l = text(kMbtiDisclaimer, 11, role(&TovraColors::inkSoft), 400, 1.7);
    l->setObjectName(u"mbti-disclaimer"_s);
    return l;
}

}  // namespace

// ---------------------------------------------------------------- scale

MbtiScaleCircle::MbtiScaleCircle(const QString& itemId, int point, QWidget* parent) : Pressable(parent), m_point(point) {
    // The name joins item and point, so point 5 of item x is "mbti-x-5". The accessible name is
    // the bare number, and the selected state is announced separately through the description.
    setObjectName(u"mbti-"_s + itemId + u'-' + QString::number(point));
    setAccessibleName(QString::number(point));
    setStyle({.pressedScale = 0.96, .hoverLift = 0, .hoverShadow = false});
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
}

void MbtiScaleCircle::setSelected(bool on) {
    // refreshQuiz() passes the state to the circles of the whole group after a change; returning
    // early here limits repaints to circles that really changed.
    if (m_selected == on) return;
    m_selected = on;
    setAccessibleDescription(on ? u"已选"_s : QString());
    update();
}

void MbtiScaleCircle::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 0.75 is half the 1.5 pen width, so the outline stays inside the widget and is
    // not cut off at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(m_selected ? c.accent2 : c.line2, 1.5));
    p.setBrush(m_selected ? c.accent : QColor(Qt::transparent));
    p.drawEllipse(box);
    const TovraTextStyle s = TovraContext::body(c, {.color = m_selected ? c.onAccent : c.inkSoft, .size = 12,
                                                    .weight = m_selected ? 700 : 400});
    TovraText::paint(p, QRectF(rect()), QString::number(m_point), s,
                     {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
}

bool MbtiScaleCircle::event(QEvent* e) {
    // The colours are looked up while painting, so a skin change needs just a repaint.
    if (TovraContext::isSkinChange(e)) update();
    return Pressable::event(e);
}

MbtiScaleRow::MbtiScaleRow(const QString& itemId, QWidget* parent) : QWidget(parent) {
    // refreshQuiz() recovers the item id by cutting "mbti-scale-" off this name, so the two places
    // must change together.
    setObjectName(u"mbti-scale-"_s + itemId);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(44);
    for (int p = 1; p <= 7; ++p) {
        auto* circle = new MbtiScaleCircle(itemId, p, this);
        // The row forwards the pick and leaves its circles alone. The selection appears when the
        // answer comes back through setAnswer(), so the display follows the stored state.
        connect(circle, &Pressable::activated, this, [this, p] { emit picked(p); });
        m_circles.append(circle);
    }
}

void MbtiScaleRow::setAnswer(std::optional<int> point) {
    // At most one circle matches. Without an answer the test fails for each of them, which clears
    // the row.
    for (MbtiScaleCircle* c : m_circles) c->setSelected(point && *point == c->point());
}

double MbtiScaleRow::diameter() const { return MbtiPageController::circleDiameter(width()); }

// Room for seven circles of 44 with six gaps of 8: 308 + 48 = 356.
QSize MbtiScaleRow::sizeHint() const { return QSize(7 * 44 + 48, 44); }

void MbtiScaleRow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const double d = diameter();
    // The space left over is shared among the gaps. At width 356 with a diameter of 44 the gap is
    // (356 - 308) / 6 = 8, so the circles start at 0, 52, 104 and so on up to 312.
    const double gap = m_circles.size() > 1 ? (width() - d * m_circles.size()) / (m_circles.size() - 1) : 0;
    for (int i = 0; i < m_circles.size(); ++i) {
        // Each position is rounded from the exact product and not added to the previous one, so
        // rounding errors do not build up along the row.
        const int x = int(std::round(i * (d + gap)));
        m_circles[i]->setGeometry(x, int((height() - d) / 2), int(std::round(d)), int(std::round(d)));
    }
}

// The arrow keys move the focus between circles without picking an answer. At either end the focus
// stays put and the key is still consumed; when no circle has the focus, the key goes to the base
// class.
void MbtiScaleRow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
        int at = -1;
        for (int i = 0; i < m_circles.size(); ++i)
            if (m_circles[i]->hasFocus()) at = i;
        if (at >= 0) {
            const int next = std::clamp(at + (e->key() == Qt::Key_Left ? -1 : 1), 0, int(m_circles.size()) - 1);
            m_circles[next]->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- page

MbtiPage::MbtiPage(bool loadContent, QWidget* parent)
    : QWidget(parent), m_controller(new MbtiPageController(this)), m_frame(new MbtiFrame) {
    setObjectName(u"mbti-page"_s);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_frame);
    setFocusProxy(m_frame);
    // The close button asks for confirmation during the quiz alone; the intro and the report close
    // at once.
    connect(m_frame, &MbtiFrame::closeRequested, this, [this] {
        if (m_controller->phase() == Phase::quiz) confirmQuit();
        else close();
    });
    // A change of layout replaces the widgets, whereas a plain change updates them. Routing
    // changed to rebuild() as well would recreate the circles on each answer and lose focus and
    // scroll position.
    connect(m_controller, &MbtiPageController::layoutChanged, this, &MbtiPage::rebuild);
    connect(m_controller, &MbtiPageController::changed, this, [this] {
        if (m_controller->phase() == Phase::quiz) refreshQuiz();
        else if (m_controller->phase() == Phase::result) refreshResultState();
    });
    // The history is listed on the intro, so store changes are ignored in the other phases;
    // otherwise a sync arriving during the quiz would rebuild it under the user's hands.
    connect(&MbtiStore::changes(), &Notifier::changed, this, [this] {
        if (m_controller->phase() == Phase::intro) rebuild();
    });
    // The first build runs before the content is loaded, so the page has something to show,
    // normally the spinner, while load() works.
    rebuild();
    if (loadContent) m_controller->load();
    const auto& user = AppState::instance().user();
    // The sync is not awaited. When it merges records, the store's change signal rebuilds the
    // intro with the new history.
    MbtiStore::syncFromAccount(user ? std::optional<QString>(user->name) : std::nullopt);
}

MbtiShareCard* MbtiPage::shareCard() const { return m_shareCard.data(); }

void MbtiPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The guard is installed on show because the page has no route yet while it is being
    // constructed. The flag is set once a route has been found, so an earlier show without one
    // leaves the next show free to try again.
    if (m_guarded) return;
    if (Navigator* nav = Navigator::of(this))
        if (Route* route = nav->routeOf(this)) {
            m_guarded = true;
            // The guard is stored in the route and may be called after the page is gone, so it
            // holds a QPointer and lets the pop through when that is null.
            QPointer<MbtiPage> self(this);
            // Back and Esc during a quiz with answers ask first.
            route->setPopGuard([self] {
                if (!self || !self->m_controller->quitNeedsConfirm() || self->m_controller->phase() != Phase::quiz)
                    return true;
                // The guard has to answer immediately, while the question takes time. It refuses
                // this pop and starts the dialog; if the user agrees, close() performs a new pop.
                self->confirmQuit();
                return false;
            });
        }
}

void MbtiPage::close() {
    if (Navigator* nav = Navigator::of(this)) {
        // The guard is removed before popping. Left in place, it would refuse the pop during an
        // answered quiz and ask the same question again.
        if (Route* route = nav->routeOf(this)) route->setPopGuard({});
        nav->pop();
    }
}

QCoro::Task<> MbtiPage::confirmQuit() {
    // With nothing to lose the page closes without a dialog.
    if (!m_controller->quitNeedsConfirm()) {
        close();
        co_return;
    }
    QPointer<MbtiPage> self(this);
    const QString prefix = u"mbti"_s;
    QCoro::Task<bool> asking = askQuitTest(this, prefix);
    const bool leave = co_await std::move(asking);
    // The page may have been destroyed while the dialog was open, so self is tested before any
    // member is used.
    if (!self || !leave) co_return;
    self->close();
}

void MbtiPage::rebuild() {
    // Reading the store may notify (its first load); that rebuild is this one.
    if (m_rebuilding) return;
    m_rebuilding = true;
    // A calibration rebuilds the same report: it keeps its place and focus.
    const QString recordId = m_controller->record() ? m_controller->record()->id : QString();
    // Compared before m_shownPhase and m_shownRecord are overwritten below. A different record, or
    // a report reached from another phase, counts as new and starts at the top.
    const bool sameReport = m_controller->phase() == Phase::result && m_shownPhase == Phase::result &&
                            recordId == m_shownRecord;
    // Scroll position and focus are read before the frame is cleared, since the old widgets and
    // their scroll range are gone afterwards. The focus is remembered by object name because the
    // new widget is a different object.
    const int keepScroll = m_frame->scroll()->verticalScrollBar()->value();
    const QString keepFocus = sameReport && QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget())
                                  ? QApplication::focusWidget()->objectName()
                                  : QString();
    m_shownPhase = m_controller->phase();
    m_shownRecord = recordId;
    // References to the old widgets are dropped before clear() removes them, so a refresh cannot
    // reach a row or button of the previous build.
    m_rows.clear();
    m_shareCard = nullptr;
    m_aiHost = nullptr;
    m_shareButton = nullptr;
    m_frame->clear();
    switch (m_controller->phase()) {
    case Phase::quiz: buildQuiz(); break;
    case Phase::result:
        // buildResult() dereferences record, bank and content without testing them, so this check
        // must stay in front of it.
        if (m_controller->canShowResult()) buildResult();
        else {
            m_frame->column()->addWidget(text(u"这份报告暂时无法打开：题库或类型说明缺少这个类型。"_s, 14,
                                              role(&TovraColors::danger)));
        }
        break;
    case Phase::intro: buildIntro(); break;
    }
    QScrollBar* bar = m_frame->scroll()->verticalScrollBar();
    bar->setValue(0);
    if (sameReport) {
        // A scroll bar clamps its value to the current range. Activating the layouts first gives
        // the new content a height, so that the old position can be set at all.
        m_frame->body()->layout()->activate();
        m_frame->scroll()->widget()->layout()->activate();
        bar->setValue(keepScroll);
        QPointer<QScrollBar> barRef = bar;
        QPointer<MbtiPage> self(this);
        // The new content is laid out on the next turn: come back to the place then.
        QTimer::singleShot(0, this, [self, barRef, keepScroll, keepFocus] {
            if (!self || !barRef) return;
            barRef->setValue(keepScroll);
            if (!keepFocus.isEmpty())
                if (auto* w = self->findChild<QWidget*>(keepFocus)) w->setFocus(Qt::OtherFocusReason);
        });
    }
    m_rebuilding = false;
}

// ---------------------------------------------------------------- intro

void MbtiPage::buildIntro() {
    QVBoxLayout* col = m_frame->column();
    auto* title = new TovraLabel(u"16 型测试"_s, [](const TovraColors& c) { return TovraContext::display(c.ink, 30); });
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* sub = text(u"四个维度，一张属于你的人格地图。"_s, 14, role(&TovraColors::inkSoft));
    sub->setAlignment(Qt::AlignCenter);
    col->addWidget(sub);

    // The error is tested before readiness; a failed load would otherwise be shown as still
    // loading. Both early returns leave out the start button and the history.
    if (const auto& error = m_controller->loadError()) {
        auto* e = text(u"资源加载失败："_s + *error, 14, role(&TovraColors::danger));
        e->setObjectName(u"mbti-load-error"_s);
        col->addWidget(e);
        col->addWidget(mbtiDisclaimer());
        return;
    }
    if (!m_controller->ready()) {
        auto* spin = new TovraSpinner(24);
        spin->setObjectName(u"mbti-loading"_s);
        col->addSpacing(24);
        col->addWidget(spin, 0, Qt::AlignHCenter);
        return;
    }

    QVBoxLayout* c = nullptr;
    // card() hands back the column of the new card through its first argument, and c is then
    // filled like an ordinary layout.
    TovraCard* testCard = card(&c, 12);
    testCard->setObjectName(u"mbti-test-card"_s);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(tile(Glyph::psychology, 48, 26, &TovraColors::accentLt), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(heading(u"MBTI 测试"_s, 18));
    auto* count = text(QString::number(m_controller->fullItemCount()) + u" 题 · 约 12 分钟"_s, 13,
                       role(&TovraColors::inkSoft));
    count->setObjectName(u"mbti-item-count"_s);
    names->addWidget(count);
    head->addLayout(names, 1);
    c->addLayout(head);
    c->addWidget(text(u"同时测四个主维度和情绪稳定性（-A / -T），给出稳定的维度分和清晰的报告。"_s, 14,
                      role(&TovraColors::ink2), 400, 1.6));
    auto* chips = new TovraWrap(8);
    for (const QString& chip : {u"E / I"_s, u"S / N"_s, u"T / F"_s, u"J / P"_s, u"A / T"_s}) chips->addWidget(new TovraChip(chip));
    c->addWidget(chips);
    auto* startButton = mbtiPrimary(u"开始测试"_s, true);
    startButton->setObjectName(u"mbti-start"_s);
    // Starting changes the controller alone; the page follows through its signals.
    connect(startButton, &Pressable::activated, m_controller, &MbtiPageController::start);
    c->addSpacing(4);
    c->addWidget(startButton);
    col->addWidget(testCard);

    // The store's first load may send a change signal from inside this call, which m_rebuilding in
    // rebuild() absorbs.
    const QList<MbtiRecord> records = MbtiStore::load();
    if (!records.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(4, 8, 4, 0);
        auto* h = heading(u"测试档案"_s, 18);
        row->addWidget(h, 1);
        auto* total = text(QString::number(records.size()) + u" 次 · 云端同步"_s, 12, role(&TovraColors::inkSoft));
        total->setObjectName(u"mbti-history-count"_s);
        total->setWordWrap(false);
        row->addWidget(total, 0, Qt::AlignVCenter);
        col->addLayout(row);
        // The pointer refers into the controller's optional and is used just during this build.
        // Without a library the labels show the type without its name.
        const TypeLibrary* lib = m_controller->library() ? &*m_controller->library() : nullptr;
        // The five newest records are listed, while the count above covers the complete history.
        for (const MbtiRecord& r : records.mid(0, 5)) {
            TovraCard* entry = historyCard(TestsOverview::mbtiRecordLabel(r, lib),
                                               MbtiPageController::dateText(r.takenAt));
            entry->setObjectName(u"mbti-history-"_s + r.id);
            // The record is captured by value because the list it comes from ends with this
            // function, long before the card is tapped.
            connect(entry, &Pressable::activated, m_controller, [this, r] { m_controller->showRecord(r); });
            col->addWidget(entry);
        }
    }
    col->addSpacing(6);
    col->addWidget(mbtiDisclaimer());
    // Puts the start button directly after the close button in the tab order.
    setTabOrder(m_frame->closeButton(), startButton);
}

// ---------------------------------------------------------------- quiz

void MbtiPage::buildQuiz() {
    QVBoxLayout* col = m_frame->column();
    // groupIndex() counts from 0, so 1 is added for display.
    auto* title = heading(u"第 %1/%2 组"_s.arg(m_controller->groupIndex() + 1).arg(m_controller->groupCount()), 22);
    title->setObjectName(u"mbti-group-title"_s);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    // Label and progress bar are created empty; refreshQuiz() at the end fills them, so building
    // and updating share one piece of code.
    m_answered = text(QString(), 12, role(&TovraColors::inkSoft));
    m_answered->setObjectName(u"mbti-answered"_s);
    m_answered->setAlignment(Qt::AlignCenter);
    col->addWidget(m_answered);
    m_progress = new TovraProgressBar(0);
    m_progress->setObjectName(u"mbti-progress"_s);
    m_progress->setBarHeight(6);
    col->addWidget(m_progress);

    QWidget* firstCircle = nullptr;
    for (const MbtiQuestion& q : m_controller->currentGroup()) {
        QVBoxLayout* c = nullptr;
        TovraCard* item = card(&c, 12);
        item->setObjectName(u"mbti-item-"_s + q.id);
        auto* statement = text(q.text, 16, role(&TovraColors::ink), 400, 1.6);
        c->addWidget(statement);
        auto* row = new MbtiScaleRow(q.id);
        // The handler outlives the loop variable, so it keeps its own copy of the id.
        const QString id = q.id;
        connect(row, &MbtiScaleRow::picked, m_controller, [this, id](int p) { m_controller->answer(id, p); });
        c->addWidget(row);
        auto* ends = new QHBoxLayout;
        ends->addWidget(text(u"很不同意"_s, 11, role(&TovraColors::inkSoft)));
        ends->addStretch();
        auto* agree = text(u"很同意"_s, 11, role(&TovraColors::inkSoft));
        agree->setAlignment(Qt::AlignRight);
        ends->addWidget(agree);
        c->addLayout(ends);
        col->addWidget(item);
        m_rows.append(row);
        if (!firstCircle) firstCircle = row->circles().first();
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    if (m_controller->groupIndex() > 0) {
        auto* prev = mbtiGhost(u"上一组"_s);
        prev->setObjectName(u"mbti-prev"_s);
        connect(prev, &Pressable::activated, m_controller, &MbtiPageController::previousGroup);
        buttons->addWidget(prev, 1);
    } else {
        // The stretch takes the place of the back button with the same factor of 1, so the next
        // button keeps its position and its two-thirds share in the first group.
        buttons->addStretch(1);
    }
    // Created inactive; refreshQuiz() below enables it at once when the group was already
    // answered, as after going back.
    m_next = mbtiPrimary(m_controller->onLastGroup() ? u"查看结果"_s : u"下一组"_s, false);
    m_next->setObjectName(u"mbti-next"_s);
    connect(m_next, &Pressable::activated, this, [this] {
        // Checked again on activation, so an unfinished group cannot be left even if the button is
        // triggered while it looks inactive.
        if (!m_controller->currentGroupDone()) return;
        if (m_controller->onLastGroup()) runSubmit();
        else m_controller->nextGroup();
    });
    buttons->addWidget(m_next, 2);
    col->addSpacing(4);
    col->addLayout(buttons);
    refreshQuiz();
    // During construction the page is not visible yet and no focus is taken. Later groups put it
    // on their first circle, so the quiz can go on from the keyboard.
    if (firstCircle && isVisible()) firstCircle->setFocus(Qt::OtherFocusReason);
}

// The click handler drops the returned task, so nobody would receive an exception from submit();
// it has to be caught in here.
QCoro::Task<> MbtiPage::runSubmit() {
    try {
        co_await m_controller->submit();
    } catch (const std::exception&) {
        // Scoring or the store refused: the quiz stays on its last group.
    }
}

void MbtiPage::refreshQuiz() {
    // The numbers cover the whole quiz and not just the visible group: 30 answers out of 90 put
    // the bar at a third. The total is tested below so that an empty question list does not divide
    // by zero.
    const int answered = int(m_controller->answers().size());
    const int total = int(m_controller->questions().size());
    if (m_answered)
        m_answered->setText(u"已答 %1 / %2 · 凭第一感觉作答，不用反复斟酌"_s.arg(answered).arg(total));
    if (m_progress) m_progress->setValue(total > 0 ? double(answered) / total : 0);
    for (MbtiScaleRow* row : m_rows) {
        // The id is taken from the row's object name, the counterpart of the MbtiScaleRow
        // constructor.
        const QString id = row->objectName().mid(QStringLiteral("mbti-scale-").size());
        row->setAnswer(m_controller->answerOf(id));
    }
    if (m_next) m_next->setHasHandler(m_controller->currentGroupDone());
}

// ---------------------------------------------------------------- result

void MbtiPage::buildResult() {
    // Builds the report from top to bottom: header, caution, persona, dimensions, audit,
    // calibration, AI reading, type texts, share card and buttons. It runs when canShowResult()
    // holds.
    QVBoxLayout* col = m_frame->column();
    const MbtiRecord& record = *m_controller->record();
    const MbtiResult& result = record.result;
    const MbtiBank& bank = *m_controller->bank();
    const TypeContent content = *m_controller->content();
    const std::optional<QString>& confirmed = m_controller->confirmed();

    col->addWidget(new TypeHeaderCard(m_controller->displayType(), content));
    // The raw type is named next to the confirmed one, so a changed type stays recognisable as the
    // user's own choice.
    if (confirmed) {
        auto* line = text(u"作答结果为 "_s + result.typeRaw + u"，你自评确认为 "_s + *confirmed, 12,
                          role(&TovraColors::stamp));
        line->setObjectName(u"mbti-confirmed-line"_s);
        line->setAlignment(Qt::AlignCenter);
        col->addWidget(line);
    }
    if (const auto caution = MbtiPageController::cautionText(result)) {
        QVBoxLayout* c = nullptr;
        TovraCard* box = card(&c, 0, QMargins(18, 14, 18, 14));
        box->setObjectName(u"mbti-caution"_s);
        c->addWidget(text(*caution, 12, role(&TovraColors::stamp), 400, 1.6));
        col->addWidget(box);
    }
    col->addWidget(new ResultPersonaCard(result, bank, content, confirmed));

    {
        QVBoxLayout* c = nullptr;
        TovraCard* dims = card(&c, 14);
        dims->setObjectName(u"mbti-dimensions"_s);
        // Bars follow the bank's fixed order and not the order of the scores. A dimension without
        // a score or without a description is left out.
        for (const QString& code : MbtiBank::dimensionOrder()) {
            const DimScore* s = result.score(code);
            const DimMeta* meta = bank.dimension(code);
            if (s && meta) c->addWidget(new DimBar(*s, *meta));
        }
        if (const auto note = dimCopy().value(u"EI"_s).note)
            c->addWidget(text(*note, 12, role(&TovraColors::inkSoft), 400, 1.6));
        col->addWidget(dims);
    }

    {  // the audit
        QVBoxLayout* c = nullptr;
        TovraCard* audit = card(&c, 8);
        audit->setObjectName(u"mbti-audit"_s);
        // One flag decides the icon, its colour and the badge colours, so they cannot contradict
        // each other.
        const bool warn = MbtiPageController::auditWarn(result);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(new RoleIcon(warn ? Glyph::shield : Glyph::shieldFilled, 18,
                                     warn ? &TovraColors::danger : &TovraColors::accentInk),
                        0, Qt::AlignVCenter);
        head->addWidget(heading(u"测量效度审计"_s, 16), 1);
        auto* badge = new RolePill(MbtiPageController::auditStatus(result),
                                   warn ? &TovraColors::dangerSoft : &TovraColors::accentLt,
                                   warn ? &TovraColors::danger : &TovraColors::accentInk);
        badge->setObjectName(u"mbti-audit-status"_s);
        badge->setFontSize(11);
        badge->setPadding(10, 4);
        head->addWidget(badge, 0, Qt::AlignVCenter);
        c->addLayout(head);
        c->addWidget(new TovraLabel(u"CURRAN PROTOCOL · 作答效度审计"_s,
                                    TovraLabel::body(9, [](const TovraColors& k) { return k.inkSoft; }, 400, 0.8)));
        const QList<MbtiPageController::AuditRow> rows = MbtiPageController::auditRows(result, bank);
        for (int i = 0; i < rows.size(); ++i) {
            const auto& r = rows[i];
            auto* line = new QHBoxLayout;
            auto* left = new QVBoxLayout;
            left->setSpacing(1);
            left->addWidget(text(r.title, 12, role(&TovraColors::ink), 500));
            left->addWidget(text(r.note, 9, role(&TovraColors::inkSoft)));
            line->addLayout(left, 1);
            auto* value = text(r.value, 12, role(r.warn ? &TovraColors::danger : &TovraColors::ink), r.warn ? 700 : 500);
            // Values are named by row index from 0, so inserting an audit row shifts the names
            // after it.
            value->setObjectName(u"mbti-audit-value-%1"_s.arg(i));
            value->setWordWrap(false);
            line->addWidget(value, 0, Qt::AlignVCenter);
            c->addLayout(line);
            // Dividers go between rows, so none follows the last.
            if (i + 1 < rows.size())
                c->addWidget(new TovraDivider);
        }
        col->addWidget(audit);
    }

    {  // the calibration
        QVBoxLayout* c = nullptr;
        TovraCard* cal = card(&c, 10);
        cal->setObjectName(u"mbti-calibration"_s);
        c->addWidget(heading(u"最后一步：确认一下像不像你"_s, 16));
        c->addWidget(text(u"贴线的维度最容易测歪，看看哪边的描述更像你，点按钮即可改判，报告会跟着变。"_s, 12,
                          role(&TovraColors::inkSoft), 400, 1.6));
        // The four letters of the type code can be switched. AT is not offered here, as it forms
        // the suffix and not a letter of the code.
        for (const QString& dim : {u"EI"_s, u"SN"_s, u"TF"_s, u"JP"_s}) {
            const auto row = m_controller->calibrationRow(dim);
            if (!row) continue;
            auto* inner = new QWidget;
            auto* v = new QVBoxLayout(inner);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(6);
            auto* top = new QHBoxLayout;
            top->setSpacing(8);
            auto* header = text(row->header, 14, role(&TovraColors::accentInk), 600);
            header->setObjectName(u"mbti-cal-header-"_s + dim);
            top->addWidget(header);
            if (row->borderline) {
                auto* tag = text(u"贴线"_s, 11, role(&TovraColors::stamp), 600);
                tag->setObjectName(u"mbti-cal-tag-"_s + dim);
                tag->setWordWrap(false);
                top->addWidget(tag);
            }
            top->addStretch();
            v->addLayout(top);
            v->addWidget(text(row->description, 12, role(&TovraColors::ink2), 400, 1.6));
            auto* flipLabel = text(row->button, 11, role(&TovraColors::accentInk), 500);
            flipLabel->setWordWrap(false);
            auto* flip = new TovraTintBox(flipLabel, {.fill = role(&TovraColors::surface), .border = role(&TovraColors::line2),
                                                      .radius = 14, .padding = QMargins(12, 6, 12, 6)});
            flip->setTappable(true);
            flip->setFocusPolicy(Qt::StrongFocus);
            flip->setAccessibleName(row->button);
            // The name depends on the dimension alone, not on the button's text, which may differ
            // after a switch. That lets rebuild() find the new button by name and give the focus
            // back.
            flip->setObjectName(u"mbti-cal-switch-"_s + dim);
            connect(flip, &Pressable::activated, m_controller, [this, dim] { m_controller->switchDim(dim); });
            v->addWidget(flip, 0, Qt::AlignLeft);
            auto* box = new TovraTintBox(inner, {.fill = role(row->borderline ? &TovraColors::tintYellow
                                                                               : &TovraColors::surface2),
                                                 .border = {}, .radius = AppRadii::inner()});
            box->setObjectName(u"mbti-cal-"_s + dim);
            // The surrounding box takes no focus, so tabbing goes straight to the switch button
            // inside it.
            box->setFocusPolicy(Qt::NoFocus);
            c->addWidget(box);
        }
        col->addWidget(cal);
    }

    {  // the AI card
        QVBoxLayout* c = nullptr;
        TovraCard* ai = card(&c, 10);
        ai->setObjectName(u"mbti-ai"_s);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(new RoleIcon(Glyph::sparkle, 18, &TovraColors::accentInk), 0, Qt::AlignVCenter);
        head->addWidget(heading(u"Zuzu 个性化解读"_s, 16), 1);
        c->addLayout(head);
        // The host stays for the life of this build while its content changes. Progress of the
        // reading therefore replaces a few widgets and leaves the rest of the report alone.
        m_aiHost = new QWidget;
        new QVBoxLayout(m_aiHost);
        m_aiHost->layout()->setContentsMargins(0, 0, 0, 0);
        m_aiHost->layout()->setSpacing(8);
        c->addWidget(m_aiHost);
        col->addWidget(ai);
        fillAiCard();
    }

    col->addWidget(new TypeReportSections(content));

    // The card is part of the visible page, and shareResult() later captures this same widget as
    // the image.
    m_shareCard = new MbtiShareCard(result, content, m_controller->persona(), m_controller->displayType(), bank,
                                    confirmed);
    col->addWidget(m_shareCard, 0, Qt::AlignHCenter);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_shareButton = mbtiPrimary(u"分享结果"_s, true);
    m_shareButton->setObjectName(u"mbti-share"_s);
    connect(m_shareButton, &Pressable::activated, this, [this] {
        if (!m_controller->sharing()) shareResult();
    });
    auto* again = mbtiGhost(u"再测一次"_s);
    again->setObjectName(u"mbti-again"_s);
    connect(again, &Pressable::activated, m_controller, &MbtiPageController::retake);
    actions->addWidget(m_shareButton, 1);
    actions->addWidget(again, 1);
    col->addLayout(actions);
    col->addWidget(mbtiDisclaimer());
    // Sets the share button's label and state, which matters when the report is rebuilt while a
    // share is still running. It also refills the AI card, which fillAiCard() allows by emptying
    // the box first.
    refreshResultState();
}

void MbtiPage::fillAiCard() {
    if (!m_aiHost) return;
    // buildResult() gave the host a QVBoxLayout, which makes this cast valid.
    auto* box = static_cast<QVBoxLayout*>(m_aiHost->layout());
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The refill may be set off by a button inside this very box, so its deletion is left
            // to the event loop. Hiding it first keeps old and new content from showing together
            // until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from its widget and has to be
        // deleted here.
        delete item;
    }
    const auto& aiText = m_controller->aiText();
    // While busy, the progress line takes the place of the reading. Without a text there is a
    // status line and a generate button, and a failed attempt differs just in its wording.
    if (m_controller->aiBusy()) {
        auto* busy = text(u"正在结合你的维度分生成解读…"_s, 14, role(&TovraColors::inkSoft));
        busy->setObjectName(u"mbti-ai-state"_s);
        box->addWidget(busy);
    } else if (!aiText) {
        auto* state = text(m_controller->aiFailed() ? u"生成失败，检查网络后可以重试。"_s : u"暂未生成解读。"_s, 14,
                           role(&TovraColors::inkSoft));
        state->setObjectName(u"mbti-ai-state"_s);
        box->addWidget(state);
        auto* gen = mbtiGhost(u"生成 AI 解读"_s);
        gen->setObjectName(u"mbti-ai-generate"_s);
        connect(gen, &Pressable::activated, m_controller, [this] { m_controller->genAi(); });
        box->addWidget(gen);
    }
    if (aiText) {
        if (!m_controller->aiBusy()) {
            auto* reading = text(*aiText, 15, role(&TovraColors::ink2), 400, 1.8);
            reading->setObjectName(u"mbti-ai-text"_s);
            box->addWidget(reading);
        }
        // Shown whenever a text exists, since a calibration can make the reading out of date for
        // the confirmed type.
        auto* again = new TovraTextButton(u"按当前确认类型重新生成"_s);
        again->setObjectName(u"mbti-ai-regenerate"_s);
        again->setFontSize(11);
        again->setBold(false);
        again->setSidePadding(0);
        connect(again, &Pressable::activated, m_controller, [this] { m_controller->genAi(); });
        box->addWidget(again, 0, Qt::AlignLeft);
    }
}

void MbtiPage::refreshResultState() {
    fillAiCard();
    if (m_shareButton) {
        const bool busy = m_controller->sharing();
        m_shareButton->setLabel(busy ? u"生成中…"_s : u"分享结果"_s);
        m_shareButton->setHasHandler(!busy);
    }
}

// ---------------------------------------------------------------- share

QCoro::Task<> MbtiPage::shareResult() {
    // A second start is refused here as well as in the button's handler, because the flag stays
    // set across the waits below.
    if (m_controller->sharing()) co_return;
    QPointer<MbtiPage> self(this);
    m_controller->setSharing(true);
    bool failed = false;
    bool quiet = false;
    // Failures below are thrown and caught in one place, so the toast and the reset of the sharing
    // flag at the end are shared by them all.
    try {
        QPointer<MbtiShareCard> cardView = m_shareCard;
        if (!cardView) throw std::runtime_error("share card not ready");
        // Bring the card into view, then wait out the frame and 160 ms.
        co_await bringCardIntoView(this, m_frame->scroll(), cardView);
        if (!self) co_return;
        // The report may have been rebuilt during the wait, which replaces the share card, so the
        // current one is fetched again.
        cardView = self->m_shareCard;
        if (!cardView) throw std::runtime_error("share card not ready");
        const QByteArray png = renderPng(cardView, 3);
        if (png.isEmpty()) throw std::runtime_error("capture failed");
        // Record and content are tested again because the controller may have moved on while the
        // page was scrolling.
        if (!m_controller->record() || !m_controller->content()) throw std::runtime_error("no type content");
        const QStringList lines = m_controller->shareLines();
        const TypeContent content = *m_controller->content();
        ShareRequest request;
        request.text = mbtiShareText(lines, content.name, content.tagline, m_controller->displayType());
        request.files.append({png, u"image/png"_s, m_controller->shareFileName()});
        // If the card is no longer visible, the share sheet is not opened and no message appears.
        if (!cardView->isVisible()) {
            quiet = true;
        } else {
            // The card's rectangle in global coordinates tells the share sheet where the request
            // came from.
            request.origin = QRect(cardView->mapToGlobal(QPoint(0, 0)), cardView->size());
            co_await ShareSheet::present(std::move(request));
            if (self) AppToast::show(self, u"分享卡片已生成"_s);
        }
    } catch (const std::exception&) {
        failed = true;
    }
    // Reached after success and failure alike. A destroyed page ends here; otherwise the flag is
    // cleared, without which the share button would stay disabled.
    if (!self) co_return;
    if (failed && !quiet) AppToast::show(self, u"分享失败，请检查网络或稍后再试"_s);
    self->m_controller->setSharing(false);
}
