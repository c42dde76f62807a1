// The check-in, mixer, cook and quote cards and the lantern entry.
#include <QCoro/QCoroTask>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "app/feature_entries.h"
#include "checkin/checkin_store.h"
#include "home/ui/cards/home_card_parts.h"
#include "home/ui/cards/home_cards.h"
#include "home/home_day_tick.h"
#include "state/app_state.h"
#include "widgets/app_toast.h"
#include "theme/glass.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "velmor/quelt_controller.h"
#include "widgets/app_icon.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;
using namespace HomeCardParts;
using namespace HomeCardRules;

namespace {

const QString kCalendarCheck =
    uR"(<path d="M8 3v3M16 3v3M3.5 9.5h17"/><rect x="3.5" y="5" width="17" height="16" rx="3.4"/><path d="M8.6 14.2l2.4 2.4 4.6-4.8"/>)"_s;
const QString kSoundWave = uR"(<path d="M3 12h2M19 12h2"/><path d="M7 8v8M11 5v14M15 8v8"/>)"_s;
const QString kForkKnife =
    uR"(<path d="M7 3v7a2 2 0 0 0 2 2v9"/><path d="M11 3v7a2 2 0 0 1-2 2"/><path d="M9 3v5"/><path d="M17 21V3c-2 1-3 3.5-3 7v2h3"/>)"_s;
const QString kArrowRight = uR"(<path d="M5 12h14"/><path d="m13 6 6 6-6 6"/>)"_s;
const QString kBook =
    uR"(<path d="M4 5a2 2 0 0 1 2-2h13v16H6a2 2 0 0 0-2 2z"/><path d="M4 19V5"/><path d="M8 8h7M8 12h5"/>)"_s;
const QString kMoon = uR"(<path d="M20 14.5A8 8 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5z"/>)"_s;

// The check-in phase as a pill: its mark, then the title.
class StatePill : public QWidget {
public:
    // The pill data must be in place before the body runs, since sizeHint() reads the title and
    // the mark. The size is fixed once, so a changed title or phase needs a new pill, which
    // CheckinCard::build() creates.
    StatePill(const QString& title, CheckinHomePhase phase, QWidget* parent = nullptr)
        : QWidget(parent), m_title(title), m_pill(checkinPill(phase)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(u"checkin-pill"_s);
        setAccessibleName(m_pill.mark.isEmpty() ? title : m_pill.mark + u" "_s + title);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        const QSizeF t = TovraText::measure(m_title, titleStyle(), 0);
        // The mark brings its own gap of 3, so a phase without a mark reserves nothing for it.
        // With a mark 9 wide and a title 33 wide the pill is 16 + 12 + 33 = 61 wide.
        const double mark = m_pill.mark.isEmpty() ? 0 : TovraText::measure(m_pill.mark, markStyle(), 0).width() + 3;
        return QSize(int(std::ceil(16 + mark + t.width())), int(std::ceil(8 + std::max(11.0, t.height()))));
    }

protected:
    TovraTextStyle titleStyle() const {
        // The pill data holds pointers to colour members, not colours. They are resolved against
        // the palette at the time of the call, so a theme switch needs a repaint but no new pill.
        const TovraColors c = TovraContext::c(this);
        return TovraContext::body(c, {.color = c.*m_pill.ink, .height = 1.0, .size = 11, .weight = 500});
    }
    TovraTextStyle markStyle() const {
        const TovraColors c = TovraContext::c(this);
        return TovraContext::body(c, {.color = c.*m_pill.ink, .height = 1.0, .size = 9, .weight = 700});
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const QRectF r(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(c.*m_pill.fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // Starts at the left padding of 8 and moves past the mark and its gap. With a mark 9 wide
        // the title begins at 20. These steps must add up to the width in sizeHint(), or the title
        // would lose its right padding or be cut.
        double x = 8;
        if (!m_pill.mark.isEmpty()) {
            const double w = TovraText::measure(m_pill.mark, markStyle(), 0).width();
            TovraText::paint(p, QRectF(x, 0, w + 1, r.height()), m_pill.mark, markStyle(),
                             {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
            x += w + 3;
        }
        TovraText::paint(p, QRectF(x, 0, r.width() - x, r.height()), m_title, titleStyle(),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    }
    bool event(QEvent* e) override {
        // The skin event's type comes from a function, so it is compared here and not handled in a
        // switch. A repaint is enough because the colours are looked up while painting, and the
        // event still goes on to the base class.
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }

private:
    QString m_title;
    CheckinPill m_pill;
};

}  // namespace

// ---------------------------------------------------------------- check-in

CheckinCard::CheckinCard(QWidget* parent) : HomeCardBase(u"home-card:checkin"_s, QMargins(14, 12, 14, 12), parent) {
    setAccessibleName(u"打卡"_s);
    // The view is derived from the check-in store, the streak from the app state, and a new day
    // can change the picture with neither being touched, so the card follows three sources.
    follow(CheckinStore::instance());
    follow(AppState::instance());
    follow(HomeDayTick::instance());
    refresh();
}

bool CheckinCard::reread() {
    // A negative streak is raised to 0 before it reaches the store and the big figure, so -1 is
    // shown as 0. The view is worked out from the same clamped number, which keeps pill, hint and
    // figure in step.
    const int streak = std::max(0, AppState::instance().checkinStreak());
    const CheckinHomeView view = CheckinStore::instance().homeViewFor(streak);
    if (streak == m_streak && view == m_view) return false;
    m_streak = streak;
    m_view = view;
    return true;
}

void CheckinCard::build() {
    auto* col = vbox();
    host()->setLayout(col);
    auto* head = hbox();
    head->addWidget(new RoleIcon(kCalendarCheck, 18, role(&TovraColors::ink2)));
    head->addSpacing(6);
    head->addWidget(text(u"打卡"_s, heading(14, role(&TovraColors::ink))));
    head->addStretch();
    head->addWidget(new StatePill(m_view.title, m_view.phase), 0, Qt::AlignVCenter);
    col->addLayout(head);
    col->addStretch();
    auto* figure = hbox();
    // The line height of 0.86 trims the box around the large digits, so that aligning to the
    // bottom brings the unit and the arrow badge close to the foot of the number.
    auto* number = text(QString::number(m_streak), heading(64, role(&TovraColors::ink), -3, 0.86));
    number->setObjectName(u"checkin-streak"_s);
    figure->addWidget(number, 0, Qt::AlignBottom);
    figure->addSpacing(4);
    auto* unit = text(u"天"_s, body(11, role(&TovraColors::inkSoft), 500));
    unit->setRaise(2);
    figure->addWidget(unit, 0, Qt::AlignBottom);
    figure->addStretch();
    figure->addWidget(new ArrowBadge(28, 14, role(&TovraColors::surface2), role(&TovraColors::ink), role(&TovraColors::line)),
                      0, Qt::AlignBottom);
    col->addLayout(figure);
    col->addSpacing(6);
    auto* foot = hbox();
    // A sync problem changes both the wording, through checkinHint, and the ink, which turns from
    // soft to accent.
    auto* hint = text(checkinHint(m_view), body(11, role(m_view.syncProblem ? &TovraColors::accentInk : &TovraColors::inkSoft)));
    hint->setObjectName(u"checkin-hint"_s);
    // The hint gives up width first, so a long text is squeezed and does not push the spinner out
    // of the row.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    foot->addWidget(hint, 1);
    // The spinner exists just while a sync is running. Its end has to show up as a changed view in
    // reread() for the footer to be built again without it.
    if (m_view.syncing) {
        foot->addSpacing(6);
        auto* spin = new TovraSpinner(10);
        spin->setObjectName(u"checkin-syncing"_s);
        spin->setColorFn([](const TovraColors& c) { return c.inkSoft; });
        foot->addWidget(spin, 0, Qt::AlignVCenter);
    }
    col->addLayout(foot);
}

void CheckinCard::open() { openFeature(FeatureEntry::fortune, this); }

// ---------------------------------------------------------------- mixer

class VelmorToggle : public Pressable {
public:
    // The fade starts at 1, which means finished, so the first paint shows one plain look and no
    // transition.
    explicit VelmorToggle(QWidget* parent = nullptr) : Pressable(parent), m_fade(new MotionValue(this, 1)) {
        setObjectName(u"velmor-toggle"_s);
        setStyle({.pressedScale = 0.92, .radius = 17, .hoverLift = 0, .hoverShadow = false});
        setActive(true);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(34, 34);
    }
    void setState(bool playing, const QString& label) {
        // The label is updated ahead of the early return, because it may change while the playing
        // state stays the same.
        setAccessibleName(label);
        if (m_known && playing == m_playing) return;
        // The first call has nothing to fade from, so it sets both ends to the same state and
        // starts no animation. Later calls take the state shown so far as the start: after true, a
        // call with false gives from = true, playing = false and a fade from 0 to 1.
        m_from = m_known ? m_playing : playing;
        m_playing = playing;
        if (m_known) m_fade->animate(0, 1, 180);
        m_known = true;
        update();
    }
    bool playing() const { return m_playing; }
    double fade() const { return m_fade->value(); }

protected:
    // Draws one look of the button at a given opacity. Two looks may be painted in one pass with
    // the same painter, so pen and brush are set afresh and the opacity is put back to 1 at the
    // end.
    void paintLook(QPainter& p, bool playing, double opacity) {
        if (opacity <= 0) return;
        const TovraColors c = TovraContext::c(this);
        const QRectF r = contentRect();
        p.setOpacity(opacity);
        p.setPen(Qt::NoPen);
        p.setBrush(playing ? (c.dark ? c.accent : c.accent2) : c.mintSoft);
        p.drawEllipse(r);
        const QColor ink = playing ? c.onAccent : c.mintInk;
        const QPointF m = r.center();
        p.setBrush(ink);
        if (playing) {
            // The two bars are 4 wide and mirror each other around the centre, from -5.5 to -1.5
            // and from 1.5 to 5.5, leaving a gap of 3.
            p.drawRoundedRect(QRectF(m.x() - 5.5, m.y() - 7, 4, 14), 1.6, 1.6);
            p.drawRoundedRect(QRectF(m.x() + 1.5, m.y() - 7, 4, 14), 1.6, 1.6);
        } else {
            QPainterPath tri;
            // The triangle reaches 4 to the left and 7 to the right. Its centre of mass is then at
            // (-4 - 4 + 7) / 3, about a third of a unit off the middle, so it looks centred in the
            // disc. The round joined pen softens the corners.
            tri.moveTo(m.x() - 4, m.y() - 7);
            tri.lineTo(m.x() + 7, m.y());
            tri.lineTo(m.x() - 4, m.y() + 7);
            tri.closeSubpath();
            p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(tri);
        }
        p.setOpacity(1);
    }
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const double t = m_fade->value();
        // Outside a transition a single look at full opacity is enough. This also covers the first
        // state, where both ends are equal.
        if (t >= 1 || m_from == m_playing) {
            paintLook(p, m_playing, 1);
            return;
        }
        // The old look fades out while the new one fades in on top, each on its own curve. At t =
        // 0 the old look is fully opaque and the new one has opacity 0, which paintLook skips.
        paintLook(p, m_from, 1 - TovraCurves::legacyAccelerate().valueForProgress(t));
        paintLook(p, m_playing, TovraCurves::easeOutQuint().valueForProgress(t));
    }
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return Pressable::event(e);
    }

private:
    MotionValue* m_fade;
    bool m_playing = false;
    bool m_from = false;
    bool m_known = false;
};

VelmorCard::VelmorCard(QWidget* parent) : HomeCardBase(u"home-card:velmor"_s, QMargins(14, 12, 14, 12), parent) {
    setAccessibleName(u"栖岚"_s);
    // The toggle must exist before refresh(), because reread() writes its state. It is made once
    // and reused by later builds, so a running fade and the known state survive a rebuild of the
    // content around it.
    m_toggle = new VelmorToggle(this);
    connect(m_toggle, &Pressable::activated, this, &VelmorCard::onToggle);
    follow(QueltController::instance());
    refresh();
}

bool VelmorCard::reread() {
    const QueltController& q = QueltController::instance();
    const VelmorTexts t = velmorTexts(q.playing(), !q.tracks().isEmpty(), q.title());
    m_hasTracks = !q.tracks().isEmpty();
    // The comparison has to come before the two assignments, or it would compare the new values
    // with themselves. The toggle is updated regardless of the result, so it does not depend on a
    // rebuild.
    const bool changed = t != m_texts || q.playing() != m_playing;
    m_playing = q.playing();
    m_texts = t;
    m_toggle->setState(m_playing, t.toggleLabel);
    return changed;
}

void VelmorCard::takeKept() {
    // Moves the toggle out of the content that build() filled and back to the card itself. A
    // widget is deleted along with its parent, so left in place it would be lost with the old
    // content and m_toggle would dangle.
    m_toggle->hide();
    m_toggle->setParent(this);
}

void VelmorCard::build() {
    auto* col = vbox();
    host()->setLayout(col);
    auto* head = hbox();
    head->addWidget(new RoleIcon(kSoundWave, 18, [](const TovraColors& c) { return c.dark ? c.accent : c.accent2; }));
    head->addSpacing(6);
    head->addWidget(text(u"栖岚"_s, heading(14, role(&TovraColors::ink))));
    head->addStretch();
    head->addWidget(m_toggle);
    // addWidget() moves the toggle into the host. takeKept() hid it explicitly, and such a widget
    // stays hidden when its parent is shown, so it has to be shown again by name.
    m_toggle->show();
    col->addLayout(head);
    col->addStretch();
    auto* title = text(m_texts.title, heading(18, role(&TovraColors::ink)));
    title->setObjectName(u"velmor-title"_s);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    col->addWidget(title);
    col->addSpacing(3);
    auto* hint = text(m_texts.hint, body(11, role(&TovraColors::inkSoft)));
    hint->setObjectName(u"velmor-hint"_s);
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    col->addWidget(hint);
}

void VelmorCard::onToggle() {
    // When the rule says there is nothing to send, the button behaves like the card and opens the
    // page. The track list is read live from the controller, while the playing state is the one
    // the card last took over.
    if (!velmorToggleSends(m_playing, !QueltController::instance().tracks().isEmpty())) {
        open();
        return;
    }
    // The pointer is passed as a parameter because parameters are kept in the coroutine's frame. A
    // capture would belong to the temporary lambda object, which is gone by the time the coroutine
    // resumes. The QPointer turns null if the card is deleted meanwhile.
    [](QPointer<VelmorCard> self) -> QCoro::Task<> {
        QCoro::Task<bool> sent = QueltController::instance().send(u"toggle"_s);
        const bool ok = co_await sent;
        // Checked after the wait, since the card may have been deleted or hidden in between.
        // Success is silent: the toast is for a failed command on a card that is still visible.
        if (ok || !self || !self->isVisible()) co_return;
        const auto& message = QueltController::instance().message();
        // The controller's own message is preferred. A missing or empty one falls back to the
        // general text.
        AppToast::show(self, message && !message->isEmpty() ? *message : u"播放没有开始，请再试一次"_s);
    }(this);
}

void VelmorCard::open() { openByMorph(this, u"/velmor"_s); }

// ---------------------------------------------------------------- cook

CookCard::CookCard(QWidget* parent) : HomeCardBase(u"home-card:cook"_s, QMargins(16, 16, 16, 16), parent) {
    setAccessibleName(u"食谱日记"_s);
    // The texts are constant, so this card follows no source and has nothing to compare.
    refresh();
}

void CookCard::build() {
    // Both labels are created before the layout is chosen and have no parent yet. Each branch must
    // place both of them, or they would leak.
    auto* title = text(u"食谱日记"_s, heading(20, role(&TovraColors::ink)));
    auto* sub = text(u"记录今天吃了什么"_s, body(13, role(&TovraColors::inkSoft)));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Form 1 is the wide row with the arrow at its end. Other values get the column with the
    // smaller tile.
    if (form() == 1) {
        auto* row = hbox();
        host()->setLayout(row);
        row->addWidget(iconTile(64, 18, role(&TovraColors::tintYellow), kForkKnife, 28, role(&TovraColors::accentInk)),
                       0, Qt::AlignVCenter);
        row->addSpacing(16);
        auto* texts = vbox(4);
        texts->addStretch();
        texts->addWidget(title);
        texts->addWidget(sub);
        texts->addStretch();
        row->addLayout(texts, 1);
        row->addSpacing(8);
        row->addWidget(new RoleIcon(kArrowRight, 18, role(&TovraColors::inkSoft)), 0, Qt::AlignVCenter);
        return;
    }
    auto* col = vbox();
    host()->setLayout(col);
    col->addWidget(iconTile(44, 13, role(&TovraColors::tintYellow), kForkKnife, 20, role(&TovraColors::accentInk)), 0,
                   Qt::AlignLeft);
    col->addSpacing(8);
    col->addWidget(title);
    col->addSpacing(4);
    col->addWidget(sub);
    col->addStretch();
}

void CookCard::open() { openByMorph(this, u"cook"_s); }

// ---------------------------------------------------------------- quote

namespace {

// The quote as one block, centred and scaled down as a whole to its room.
class QuoteBody : public QWidget {
public:
    QuoteBody(const Quote& q, double lineSize, QWidget* parent = nullptr) : QWidget(parent), m_q(q), m_size(lineSize) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(u"quote-body"_s);
        setAccessibleName(u"「"_s + q.zh + u"」"_s);
        setAccessibleDescription(u"— "_s + q.en);
    }
    // The block's natural height at width w.
    double naturalHeight(double w) const {
        const TovraColors c = TovraContext::c(this);
        // Adds up the caption row of 13, a gap of 8, the quote, another 8 and the source, capped
        // at two lines. A quote 66 high and a source 19 high give 114. paintEvent() steps through
        // the same numbers, so the two must change together.
        return 13 + 8 + TovraText::measure(zh(), zhStyle(c), w).height() + 8 +
               TovraText::measure(en(), enStyle(c), w, {.maxLines = 2}).height();
    }
    double scale() const {
        const double h = naturalHeight(width());
        // The block shrinks to fit but is not enlarged: a block 120 high in a room of 60 gets 0.5,
        // while in a room of 200 it stays at 1. An empty height is caught first to avoid dividing
        // by zero.
        return h <= 0 ? 1 : std::clamp(height() / h, 0.0, 1.0);
    }

protected:
    QString zh() const { return u"「"_s + m_q.zh + u"」"_s; }
    QString en() const { return u"— "_s + m_q.en; }
    TovraTextStyle zhStyle(const TovraColors& c) const {
        TovraHeadingArgs a;
        a.color = c.ink;
        a.size = m_size;
        a.height = 1.5;
        return TovraContext::heading(c, a);
    }
    TovraTextStyle enStyle(const TovraColors& c) const {
        return TovraContext::body(c, {.color = c.inkSoft, .height = 1.45, .size = 13});
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const double w = width();
        const double h = naturalHeight(w);
        const double k = scale();
        // Scales around the middle of the widget. In a room 60 high with a block of 120 the top
        // lands at 30 - 0.5 * 60 = 0. Text is still laid out at the full width, so the line breaks
        // match those measured, and the scaled block ends up narrower than the widget.
        p.translate(w / 2, height() / 2);
        p.scale(k, k);
        p.translate(-w / 2, -h / 2);
        const TovraTextStyle cap = TovraContext::body(c, {.color = c.inkSoft, .size = 9, .weight = 500});
        const double capW = TovraText::measure(u"每日一言"_s, cap, 0).width();
        // The caption row is the 13 wide icon, a gap of 5 and the text. It is centred as a unit,
        // which is why the text starts 18 after x0.
        const double rowW = 13 + 5 + capW;
        const double x0 = (w - rowW) / 2;
        AppIcon::paint(p, QRectF(x0, 0, 13, 13), strokeSvg(kBook), c.accent);
        TovraText::paint(p, QRectF(x0 + 18, 0, capW + 1, 13), u"每日一言"_s, cap,
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
        // 21 is the caption row plus its gap, 13 + 8. The quote's painted height then moves y on,
        // so the source follows however many lines the quote takes. The 1e6 high boxes keep the
        // height from limiting the text.
        double y = 21;
        y += TovraText::paint(p, QRectF(0, y, w, 1e6), zh(), zhStyle(c), {.alignment = Qt::AlignHCenter | Qt::AlignTop});
        y += 8;
        TovraText::paint(p, QRectF(0, y, w, 1e6), en(), enStyle(c),
                         {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 2});
    }
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }

private:
    Quote m_q;
    double m_size;
};

}  // namespace

QuoteCard::QuoteCard(QWidget* parent) : HomeCardBase(u"home-card:quote"_s, QMargins(16, 14, 16, 14), parent) {
    setAccessibleName(u"每日一言"_s);
    // The quote is chosen by date alone, so the day tick is the one source that can change it.
    follow(HomeDayTick::instance());
    refresh();
}

bool QuoteCard::reread() {
    // Comparing the index is enough, as the quote follows from it. When two days give the same
    // index the card is left as it is.
    const int i = quoteIndexFor(Clock::today());
    if (i == m_index) return false;
    m_index = i;
    return true;
}

void QuoteCard::build() {
    auto* col = vbox();
    host()->setLayout(col);
    // The form is used directly as the font size of the quote. The index must lie within
    // homeQuotes(), because the subscript does no range check.
    col->addWidget(new QuoteBody(homeQuotes()[size_t(m_index)], double(form())));
}

void QuoteCard::open() {
    // A tap copies the quote and does not navigate. It reads through the same m_index as build(),
    // so the copied text is the one on the card.
    copyText(quoteCopyText(homeQuotes()[size_t(m_index)]), this, u"已复制每日一言"_s);
}

// ---------------------------------------------------------------- lantern

LanternEntry::LanternEntry(QWidget* parent) : Pressable(parent) {
    setObjectName(u"lantern-entry"_s);
    setAccessibleName(u"灯谜"_s);
    setStyle({.pressedScale = 0.96, .radius = 22, .hoverLift = 2});
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    connect(this, &Pressable::activated, this, [this] { openFeature(FeatureEntry::lantern, this); });
}

QSize LanternEntry::sizeHint() const {
    const TovraTextStyle s = TovraContext::body(this, {.size = 14, .weight = 500});
    // Left padding 14, icon 17, gap 6, the text and right padding 14. Text 28 wide gives 79.
    // paintContent() draws the text from 37, the sum of the first three, and must be changed along
    // with this.
    const double w = 14 + 17 + 6 + TovraText::measure(u"灯谜"_s, s, 0).width() + 14;
    return QSize(int(std::ceil(w)), 44);
}

void LanternEntry::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const QRectF r = contentRect();
    // Half the height as radius gives round ends. Palette and glass variant are read on each
    // paint, so a repaint is enough to pick up a change of either.
    TovraFlatGlass::paint(p, r, r.height() / 2, c.dark, TovraGlassMaterial::regular, currentGlassVariant(), std::nullopt,
                          1.0, false);
    AppIcon::paint(p, QRectF(14, (r.height() - 17) / 2, 17, 17), strokeSvg(kMoon), c.accent);
    TovraText::paint(p, QRectF(37, 0, r.width() - 37, r.height()), u"灯谜"_s,
                     TovraContext::body(c, {.color = c.ink, .size = 14, .weight = 500}),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

bool LanternEntry::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return Pressable::event(e);
}
