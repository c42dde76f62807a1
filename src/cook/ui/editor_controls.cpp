/*
 * Paints the recipe editor's chips, value box and step strip, and runs the bottom sheets that ask
 * for minutes, servings or a unit. The controls read the palette whenever they paint, and the
 * chips blend between their plain and chosen looks by a MotionValue running from 0 to 1. Each
 * sheet is a coroutine with a builder lambda: the builder makes the content, a choice closes the
 * route with a value, and the coroutine resumes with it as a QVariant. The variant's type tells a
 * choice from a cancel, since 0 minutes and an empty unit are real answers.
 */
#include "cook/ui/editor_controls.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "cook/cook_units.h"
#include "cook/recipe_editor.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/text_button.h"
#include "widgets/tovra_label.h"
#include "widgets/wheel_picker.h"

using namespace Qt::StringLiterals;

namespace EditorControlsUi {

QColor editorMix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// A bare path element, which strokeSvg() takes together with a stroke width: from (6,9) down to
// (12,15) and up to (18,9). The static is built once, so the reference stays valid.
const QString& editorChevronDown() {
    static const QString s = u"<path d=\"M6 9l6 6 6-6\"/>"_s;
    return s;
}

// Drawn from (20,6) down to (9,17) and back up to (4,12); shared by chosen chips and finished
// steps.
const QString& editorTick() {
    static const QString s = u"<path d=\"M20 6L9 17l-5-5\"/>"_s;
    return s;
}

// The glass panel a picker sheet shows, with its top corners rounded.
QWidget* editorSheetPanel(QWidget* inner) {
    auto* panel = new TovraGlassPanel(inner, AppRadii::modal());
    // No padding of its own: the sheets set their margins in the inner layout.
    panel->setPadding(QMargins(0, 0, 0, 0));
    return panel;
}

// Enter on the wheel is "确定".
class EditorWheelEnter : public QObject {
public:
    // The parent is the wheel being watched, so the filter is deleted along with it.
    EditorWheelEnter(QObject* parent, std::function<void()> done) : QObject(parent), m_done(std::move(done)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Return and the keypad's Enter are separate keys in Qt. Other keys go on to the wheel,
        // which needs them for its own handling.
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        m_done();
        // Swallows the key, so the wheel does not act on it too.
        return true;
    }

private:
    std::function<void()> m_done;
};

}  // namespace EditorControlsUi

using namespace EditorControlsUi;

// ---------------------------------------------------------------- choice chip

CookChoiceChip::CookChoiceChip(const QString& title, const QString& subtitle, Look look, QWidget* parent)
    : Pressable(parent), m_title(title), m_subtitle(subtitle), m_look(look) {
    PressableStyle st;
    st.pressedScale = 0.96;
    st.hoverShadow = false;
    st.hoverLift = 0;
    // A negative radius asks for a pill, half the height: 40 high gives 20.
    st.radius = look.radius < 0 ? look.height / 2 : look.radius;
    setStyle(st);
    setActive(true);
    setAccessibleName(subtitle.isEmpty() ? title : title + u" "_s + subtitle);
    // Starts unchosen, so a chip that is chosen right after being built blends in from the plain
    // look.
    m_on = new MotionValue(this, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CookChoiceChip::setChosen(bool on) {
    if (on == m_chosen) return;
    m_chosen = on;
    // Starts the colour blend; the tick and the font weight follow m_chosen and switch at once,
    // which is what the update() below repaints.
    m_on->animateTo(on ? 1 : 0, m_look.blendMs, TovraCurves::easeOutQuint());
    setAccessibleDescription(on ? u"已选"_s : QString());
    update();
}

// Uses the real height, not the one in the look, so a pill stays round when the chip is given
// another height.
double CookChoiceChip::surfaceRadius() const { return m_look.radius < 0 ? height() / 2.0 : m_look.radius; }

QSize CookChoiceChip::sizeHint() const {
    // Measured at the chosen weight, so that choosing a chip does not change its width and push
    // its neighbours about.
    const TovraTextStyle st = TovraContext::body(TovraContext::c(this), {.size = m_look.size, .weight = m_look.chosenWeight});
    double w = TovraText::measure(m_title, st, 0, {.maxLines = 1}).width();
    if (!m_subtitle.isEmpty()) {
        const TovraTextStyle sub = TovraContext::body(TovraContext::c(this), {.size = m_look.subSize});
        w = std::max(w, TovraText::measure(m_subtitle, sub, 0, {.maxLines = 1}).width());
    }
    // Room for the tick, 14 plus a gap of 4, is kept even while unchosen; the icon below takes 15
    // plus 4. A title 30 wide with padH 14 and a tick gives 30 + 18 + 28 = 76, unless minWidth is
    // larger.
    if (m_look.checkWhenChosen) w += 18;
    if (!m_look.icon.isEmpty()) w += 19;
    return QSize(int(std::ceil(std::max(m_look.minWidth, w + 2 * m_look.padH))), int(m_look.height));
}

void CookChoiceChip::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const double t = m_on->value();
    // Half a pixel in, so the outline, 1 wide and centred on its path, falls on whole pixels and
    // is not cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The inset box is 1 lower than the chip, so the radius is held to its half: a chip 40 high
    // has a box of 39 and a radius of at most 19.5.
    const double r = std::min(surfaceRadius(), box.height() / 2);
    p.setPen(QPen(editorMix(c.line, c.ink, t), 1));
    p.setBrush(editorMix(c.surface2, c.ink, t));
    p.drawRoundedRect(box, r, r);
    // The text blends towards the page colour, against the ink fill. A page colour may be
    // translucent, so its alpha is dropped to keep the text solid.
    const QColor text = editorMix(c.ink2, c.bg.alpha() < 255 ? QColor(c.bg.red(), c.bg.green(), c.bg.blue()) : c.bg, t);
    const int weight = m_chosen ? m_look.chosenWeight : m_look.weight;
    const TovraTextStyle st = TovraContext::body(c, {.color = text, .size = m_look.size, .weight = weight});
    double left = m_look.padH;
    double right = width() - m_look.padH;
    // The tick takes the icon's place while chosen; the two are not drawn together.
    const bool tick = m_look.checkWhenChosen && m_chosen;
    if (tick || !m_look.icon.isEmpty()) {
        const double side = tick ? 14 : 15;
        const double gap = tick ? 4 : 4;
        const double tw = TovraText::measure(m_title, st, 0, {.maxLines = 1}).width();
        const double total = tw + side + gap;
        // Centres mark and title as one group, but not left of the padding. With a width of 100, a
        // title of 40 and a tick, the group is 58 wide and starts at 21, so the title starts at
        // 39.
        left = std::max(left, (width() - total) / 2);
        AppIcon::paint(p, QRectF(left, (height() - side) / 2.0, side, side),
                       strokeSvg(tick ? editorTick() : m_look.icon, tick ? 2.6 : 2), text);
        left += side + gap;
        // Ends the title's box right after its measured width, with 1 to spare, so centring in it
        // keeps the title beside the mark.
        right = std::min(right, left + tw + 1);
    }
    if (m_subtitle.isEmpty()) {
        TovraText::paint(p, QRectF(left, 0, right - left, height()), m_title, st,
                         {.alignment = Qt::AlignCenter, .maxLines = 1});
        return;
    }
    const TovraTextStyle sub = TovraContext::body(c, {.color = text, .size = m_look.subSize});
    const double h1 = st.lineHeight(), h2 = sub.lineHeight();
    // Centres the two lines and the gap of 2 as one block: height 60 with lines of 20 and 14 gives
    // a top of 12.
    const double top = (height() - h1 - h2 - 2) / 2;
    TovraText::paint(p, QRectF(left, top, right - left, h1), m_title, st, {.alignment = Qt::AlignCenter, .maxLines = 1});
    TovraText::paint(p, QRectF(left, top + h1 + 2, right - left, h2), m_subtitle, sub,
                     {.alignment = Qt::AlignCenter, .maxLines = 1});
}

// ---------------------------------------------------------------- value box

CookValueBox::CookValueBox(const QString& caption, int height, QWidget* parent)
    : Pressable(parent), m_caption(caption), m_height(height) {
    PressableStyle st;
    st.pressedScale = 0.98;
    st.hoverShadow = false;
    st.hoverLift = 0;
    st.radius = AppRadii::inner();
    setStyle(st);
    setActive(true);
    // The height is fixed by the caller; the width stretches with the layout.
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CookValueBox::setValue(const QString& value, bool accent) {
    m_value = value;
    m_accent = accent;
    setAccessibleName(m_caption.isEmpty() ? value : m_caption + u" "_s + value);
    // The size hint depends on the value's width, so the layout has to ask again.
    updateGeometry();
    update();
}

// Capped at half the height, so a low box becomes a pill.
double CookValueBox::surfaceRadius() const { return std::min(AppRadii::field(), height() / 2.0); }

QSize CookValueBox::sizeHint() const {
    const TovraTextStyle st = TovraContext::body(TovraContext::c(this), {.size = 13, .weight = 600});
    const double w = TovraText::measure(m_value, st, 0, {.maxLines = 1}).width();
    // 24 is the padding on both sides; 22 covers the chevron's 14, the gap of 6 and 2 to spare. A
    // value 50 wide asks for 96, of which painting leaves 52 for the text.
    return QSize(int(std::ceil(w + 24 + 22)), m_height);
}

void CookValueBox::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = surfaceRadius();
    p.setPen(QPen(c.line, 1));
    p.setBrush(c.surface2);
    p.drawRoundedRect(box, r, r);
    const double chevron = 14;
    AppIcon::paint(p, QRectF(width() - 12 - chevron, (height() - chevron) / 2.0, chevron, chevron),
                   strokeSvg(editorChevronDown(), 2.2), c.inkSoft);
    // What remains after the left padding, the gap before the chevron, the chevron and the right
    // padding: the width less 44.
    const double textW = width() - 12 - chevron - 6 - 12;
    const TovraTextStyle val = TovraContext::body(c, {.color = m_accent ? c.accentInk : c.inkSoft, .size = 13, .weight = 600});
    // Centring applies to a box without a caption; with one, both lines are left-aligned.
    const Qt::Alignment align = (m_centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    if (m_caption.isEmpty()) {
        TovraText::paint(p, QRectF(12, 0, textW, height()), m_value, val, {.alignment = align, .maxLines = 1});
        return;
    }
    const TovraTextStyle cap = TovraContext::body(c, {.color = c.inkSoft, .size = 9});
    const double h1 = cap.lineHeight(), h2 = val.lineHeight();
    // Caption and value form one block with a gap of 1: height 44 with lines of 12 and 18 gives a
    // top of 6.5.
    const double top = (height() - h1 - h2 - 1) / 2;
    TovraText::paint(p, QRectF(12, top, textW, h1), m_caption, cap, {.maxLines = 1});
    TovraText::paint(p, QRectF(12, top + h1 + 1, textW, h2), m_value, val, {.maxLines = 1});
}

// ---------------------------------------------------------------- step chips

namespace EditorControlsUi {

// Indexed by step number less 1. The number of labels must match the loop in CookStepChips, which
// builds chips 1 to 4, because the index is not checked.
const QStringList& editorStepLabels() {
    static const QStringList s = {u"菜品"_s, u"食材"_s, u"步骤"_s, u"笔记"_s};
    return s;
}

class EditorStepChip : public Pressable {
public:
    EditorStepChip(int n, int step) : m_n(n) {
        PressableStyle st;
        st.pressedScale = 0.97;
        st.hoverShadow = false;
        st.hoverLift = 0;
        st.radius = 12;
        setStyle(st);
        setActive(true);
        setFixedHeight(38);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(u"第 "_s + QString::number(n) + u" 步 "_s + editorStepLabels()[n - 1]);
        // Starts at its end value, so the strip opens without an animation.
        m_on = new MotionValue(this, n == step ? 1 : 0);
        m_step = step;
    }
    void setStep(int step) {
        if (step == m_step) return;
        m_step = step;
        // Moving from step 2 to 3 fades chip 2 out and chip 3 in.
        m_on->animateTo(m_n == step ? 1 : 0, 160, TovraCurves::easeOutQuint());
        // Needed besides the animation: on a jump from 1 to 4, chips 2 and 3 become finished while
        // their blend stays at 0.
        update();
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const double t = m_on->value();
        // Made opaque, because it colours text and the circle on top of the ink fill.
        const QColor bg(c.bg.red(), c.bg.green(), c.bg.blue());
        if (t > 0.001) {
            p.setPen(Qt::NoPen);
            QColor fill = c.ink;
            // Scales the ink's own alpha, so the fill fades in over the strip.
            fill.setAlphaF(float(fill.alphaF() * t));
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
        }
        const TovraTextStyle label = TovraContext::body(c, {.color = editorMix(c.inkSoft, bg, t), .size = 12, .weight = 600});
        const QString text = editorStepLabels()[m_n - 1];
        const double tw = TovraText::measure(text, label, 0, {.maxLines = 1}).width();
        // The circle's 18, a gap of 6 and the label are centred as one group, at least 4 from the
        // edge: width 80 with a label of 24 gives a total of 48 and a start of 16.
        const double total = 18 + 6 + tw;
        const double x = std::max(4.0, (width() - total) / 2);
        const QRectF circle(x, (height() - 18) / 2.0, 18, 18);
        // Steps before the current one are finished: at step 3, chips 1 and 2 show a tick, while 3
        // and 4 show their numbers.
        const bool done = m_n < m_step;
        p.setPen(Qt::NoPen);
        p.setBrush(done ? c.mint : editorMix(c.surface2, bg, t));
        p.drawEllipse(circle);
        if (done) {
            // The inset of 3.5 leaves a tick of 11 in the circle of 18.
            AppIcon::paint(p, circle.adjusted(3.5, 3.5, -3.5, -3.5), strokeSvg(editorTick(), 3), c.onAccent);
        } else {
            const TovraTextStyle num = TovraContext::body(c, {.color = editorMix(c.inkSoft, c.ink, t), .size = 10, .weight = 700});
            TovraText::paint(p, circle, QString::number(m_n), num, {.alignment = Qt::AlignCenter, .maxLines = 1});
        }
        TovraText::paint(p, QRectF(circle.right() + 6, 0, width() - circle.right() - 6, height()), text, label,
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    }

private:
    int m_n;
    int m_step;
    MotionValue* m_on;
};

}  // namespace EditorControlsUi

CookStepChips::CookStepChips(int step, QWidget* parent) : QWidget(parent), m_step(step) {
    setObjectName(u"cook-editor-step-chips"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (int n = 1; n <= 4; ++n) {
        auto* chip = new EditorStepChip(n, step);
        chip->setObjectName(u"cook-editor-step-chip:"_s + QString::number(n));
        // A tap only asks. The strip keeps showing the old step until setStep() is called, so the
        // receiver can turn the move down.
        connect(chip, &Pressable::activated, this, [this, n] { emit stepRequested(n); });
        m_chips.append(chip);
        row->addWidget(chip, 1);
    }
}

void CookStepChips::setStep(int step) {
    m_step = step;
    // The cast holds because the constructor fills m_chips with EditorStepChip objects. Every chip
    // gets the step, as it also decides which ones are finished.
    for (Pressable* p : m_chips) static_cast<EditorStepChip*>(p)->setStep(step);
}

// Steps count from 1. value() gives a null pointer for a number out of range, so callers must be
// ready for one.
Pressable* CookStepChips::chip(int n) const { return m_chips.value(n - 1); }

void CookStepChips::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    p.setPen(QPen(c.line, 1));
    p.setBrush(c.surface2);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

bool CookStepChips::event(QEvent* e) {
    // The colours are read while painting, so a repaint is enough to take on the new skin.
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- minutes sheet

QCoro::Task<std::optional<int>> showCookMinutesSheet(QWidget* context, QString title, int current, int max) {
    // Used below as a wheel index as well as a number of minutes, since the two are the same here.
    const int initial = RecipeEditorModel::minutesInitial(current, max);
    auto build = [title, initial, max](Route&) -> QWidget* {
        auto* inner = new QWidget;
        inner->setObjectName(u"cook-minutes-sheet"_s);
        inner->setAttribute(Qt::WA_TranslucentBackground);
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(20, 8, 20, 16);
        col->setSpacing(6);
        col->addWidget(new TovraDragHandle, 0, Qt::AlignHCenter);
        auto* head = new QHBoxLayout;
        head->addWidget(new TovraLabel(title, TovraLabel::heading(18)), 1);
        auto* cancel = new TovraTextButton(u"取消"_s);
        cancel->setObjectName(u"cook-minutes-cancel"_s);
        cancel->setFontSize(12);
        cancel->setBold(false);
        cancel->setColor(TovraContext::c(inner).inkSoft);
        auto* ok = new TovraTextButton(u"确定"_s);
        ok->setObjectName(u"cook-minutes-ok"_s);
        ok->setFontSize(13);
        head->addWidget(cancel);
        head->addWidget(ok);
        col->addLayout(head);
        // The "不设置" entry takes index 0, so that an index equals its minutes: with max 180 there
        // are 181 entries, and index 45 reads "45 分钟".
        QStringList items{u"不设置"_s};
        for (int i = 1; i <= max; ++i) items.append(QString::number(i) + u" 分钟"_s);
        auto* wheel = new TovraWheelPicker(items, initial, 40);
        wheel->setObjectName(u"cook-minutes-wheel"_s);
        wheel->setAccessibleName(title);
        wheel->setMarkedIndex(initial);
        wheel->setBandTinted(true);
        col->addWidget(wheel, 1);
        auto* panel = editorSheetPanel(inner);
        // The sheet's height is fixed, and the wheel, which has the layout's stretch, takes what
        // the handle and heading leave.
        panel->setFixedHeight(306);
        // The wheel's centred entry is the choice; untouched, the one it opened on.
        auto done = [panel, wheel] { tovraCloseRoute(panel, wheel->selectedIndex()); };
        QObject::connect(ok, &Pressable::activated, panel, done);
        // Closes without a value, which the type test after the wait turns into none.
        QObject::connect(cancel, &Pressable::activated, panel, [panel] { tovraCloseRoute(panel); });
        wheel->installEventFilter(new EditorWheelEnter(wheel, done));
        // Focus given to the panel goes to the wheel, where the Enter filter listens.
        panel->setFocusProxy(wheel);
        return panel;
    };
    // The sheet's own background is transparent, because the glass panel paints the surface.
    const QVariant v = co_await showTovraSheet(context, {.backgroundColor = QColor(Qt::transparent)}, build);
    // The type is tested rather than the number: toInt() on an empty variant gives 0, which would
    // pass for "不设置".
    if (v.typeId() != QMetaType::Int) co_return std::nullopt;
    co_return v.toInt();
}

// ---------------------------------------------------------------- servings sheet

QCoro::Task<std::optional<int>> showCookServingsSheet(QWidget* context, int current) {
    auto build = [current](Route&) -> QWidget* {
        auto* inner = new QWidget;
        inner->setObjectName(u"cook-servings-sheet"_s);
        inner->setAttribute(Qt::WA_TranslucentBackground);
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(20, 8, 20, 24);
        col->setSpacing(12);
        col->addWidget(new TovraDragHandle, 0, Qt::AlignHCenter);
        col->addWidget(new TovraLabel(u"几人份"_s, TovraLabel::heading(18)));
        auto* wrap = new TovraWrap(8);
        Pressable* first = nullptr;
        for (int n = 1; n <= 12; ++n) {
            auto* b = new CookChoiceChip(QString::number(n), {}, {.size = 15, .weight = 600, .chosenWeight = 700,
                                                                  .height = 42, .minWidth = 52, .radius = 12});
            // One width for one and two digits, so the numbers line up in columns.
            b->setFixedWidth(52);
            b->setObjectName(u"cook-servings:"_s + QString::number(n));
            b->setAccessibleName(QString::number(n) + u" 人份"_s);
            b->setChosen(n == current);
            // A tap is the answer; there is no separate confirm button.
            QObject::connect(b, &Pressable::activated, inner, [inner, n] { tovraCloseRoute(inner, n); });
            wrap->addWidget(b);
            // Chip 1 is the fallback and the current number replaces it. With 4 the focus lands on
            // 4; with 20 no chip is chosen and it stays on 1.
            if (n == current || !first) first = b;
        }
        col->addWidget(wrap);
        auto* panel = editorSheetPanel(inner);
        if (first) panel->setFocusProxy(first);
        return panel;
    };
    const QVariant v = co_await showTovraSheet(context, {.backgroundColor = QColor(Qt::transparent)}, build);
    // Anything but an int means that the sheet closed without a choice.
    if (v.typeId() != QMetaType::Int) co_return std::nullopt;
    co_return v.toInt();
}

// ---------------------------------------------------------------- unit sheet

QCoro::Task<std::optional<QString>> showCookUnitSheet(QWidget* context, QString current) {
    auto build = [current](Route&) -> QWidget* {
        auto* inner = new QWidget;
        inner->setObjectName(u"cook-unit-sheet"_s);
        inner->setAttribute(Qt::WA_TranslucentBackground);
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(20, 8, 20, 24);
        col->setSpacing(10);
        col->addWidget(new TovraDragHandle, 0, Qt::AlignHCenter);
        auto* title = new TovraLabel(u"选择单位"_s, TovraLabel::heading(18));
        title->setAlignment(Qt::AlignCenter);
        col->addWidget(title);
        auto* line = new TovraLabel(u"一小把、少许、少量、适量、不用单位不需要填数量"_s,
                                    TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; }));
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        col->addWidget(line);
        auto* wrap = new TovraWrap(8);
        QStringList units = cookUnits();
        // The extra empty entry stands for "no unit". It gets a label of its own below, while the
        // value handed back stays empty.
        units.append(QString());
        Pressable* focus = nullptr;
        for (const QString& u : units) {
            const QString label = u.isEmpty() ? QString::fromUtf16(kNoUnitLabel) : u;
            auto* chip = new CookChoiceChip(label, {}, {.size = 13, .weight = 500, .chosenWeight = 700, .height = 40,
                                                        .minWidth = 56});
            chip->setObjectName(u"cook-unit-pick:"_s + label);
            chip->setChosen(u == current);
            // u is captured by copy, as the loop's reference does not outlive the list of units
            // built here.
            QObject::connect(chip, &Pressable::activated, inner, [inner, u] { tovraCloseRoute(inner, u); });
            wrap->addWidget(chip);
            // The first unit is the fallback when the current one is not in the list; no chip is
            // then marked as chosen.
            if (u == current || !focus) focus = chip;
        }
        col->addWidget(wrap);
        auto* panel = editorSheetPanel(inner);
        if (focus) panel->setFocusProxy(focus);
        return panel;
    };
    const QVariant v = co_await showTovraSheet(context, {.backgroundColor = QColor(Qt::transparent)}, build);
    // An empty string is a valid choice here, so the test is on the type and not on the text.
    if (v.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return v.toString();
}
