/*
 * Checks the themed controls end to end: it puts a widget in a real window, drives it with
 * synthetic mouse, key, enter and leave events, and reads back both its getters and the pixels it
 * paints. Stage supplies the window and the picture, while hover and key stand in for the pointer
 * and the keyboard. The fixture holds a stepping animation driver, so a fade or a scale is read at
 * a chosen moment after clock.advance. Theme, reduced motion and glass variant are process-wide,
 * so the fixture's guard puts them back after a test, however the test ends.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "widgets/app_toast.h"
#include "theme/glass.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "toolkit/notifier.h"
#include "widgets/app_icon.h"
#include "widgets/field_scope.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/pressable.h"
#include "widgets/pull_refresh.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

using tovra::test::SteppingAnimationDriver;

namespace {

// A window holding one control with room around it for its shadow.
struct Stage {
    // A default QSize is invalid, so leaving the size out gives 360 by 200. Adding the control to
    // the layout makes the window its parent, so the control dies with the Stage and tests must
    // not delete it. processEvents lets the show, layout and activation events run before the test
    // measures anything.
    explicit Stage(QWidget* control, QSize size = {}) {
        window.resize(size.isValid() ? size : QSize(360, 200));
        auto* l = new QHBoxLayout(&window);
        l->setContentsMargins(40, 40, 40, 40);
        l->addWidget(control);
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }
    // Paints on request into a plain image instead of reading the screen. A new QImage holds
    // undefined pixels, so the transparent fill has to come before render. One image pixel is one
    // window coordinate, which is what lets tests look up points found with mapTo.
    QImage shot() {
        QImage img(window.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        window.render(&img);
        return img;
    }
    // Owns the control through its layout. It is a value member, so a Stage leaving scope closes
    // its window too.
    QWidget window;
};

// Pixels that differ from the stage's own background.
int inked(const QImage& img) {
    // The point (2, 2) lies in the 40 px margin, clear of the control, so it stands for the
    // background. Both loops step by two, so the count is about a quarter of the differing pixels:
    // a 360 by 200 window gives at most 180 * 100 = 18000.
    const QRgb bg = img.pixel(2, 2);
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (img.pixel(x, y) != bg) ++n;
    return n;
}

// Sends the event straight to the widget and leaves the real cursor where it is. sendEvent
// delivers before it returns, so the event can live on the stack and the hover state can be read
// on the next line.
void hover(QWidget* w, bool in) {
    if (in) {
        const QPointF c = QRectF(w->rect()).center();
        QEnterEvent e(c, w->mapTo(w->window(), c), w->mapToGlobal(c));
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
}

// Sends a press and no release, so a control that counts an activation here has acted on the press
// itself.
void key(QWidget* w, Qt::Key k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Restores the shared settings in its destructor, so a failed ASSERT, which returns from the test
// early, still leaves the light theme, full motion and tinted glass for the next test.
struct ThemeGuard {
    ~ThemeGuard() {
        TovraContext::applyAppTheme(false);
        Motion::setReduced(false);
        AppState::glassVariantNotifier().setValue(TovraGlassVariant::tinted);
    }
};

// One row of the table below. make returns a new, unparented control that the caller hands to a
// Stage, and disable switches that same control off in the way its own class offers.
struct Control {
    const char* name;
    std::function<Pressable*()> make;
    std::function<void(Pressable*)> disable;
};

// Holds factories instead of widgets, so each pass starts from a fresh control. The static_casts
// are valid only because a row's disable is given what the same row's make returned; keep the two
// lambdas of a row in step when adding one.
std::vector<Control> pressables() {
    return {
        {"TovraButton", [] { return new TovraButton(QStringLiteral("保存"), TovraButtonStyle::primary); },
         [](Pressable* p) { static_cast<TovraButton*>(p)->setHasHandler(false); }},
        {"TovraButtonBusy", [] { return new TovraButton(QStringLiteral("上传"), TovraButtonStyle::outline); },
         [](Pressable* p) { static_cast<TovraButton*>(p)->setBusy(true); }},
        {"AccentButton", [] { return new AccentButton(QStringLiteral("确定")); },
         [](Pressable* p) { static_cast<AccentButton*>(p)->setHasHandler(false); }},
        {"GlassIconButton", [] { return new TovraGlassIconButton(QStringLiteral("close"), QStringLiteral("关闭")); },
         [](Pressable* p) { p->setActive(false); }},
        {"TovraCard",
         [] {
             // The loop expects a control to be active as soon as it is made, so the card is made
             // tappable here.
             auto* c = new TovraCard(new QLabel(QStringLiteral("卡片")));
             c->setTappable(true);
             return c;
         },
         [](Pressable* p) { static_cast<TovraCard*>(p)->setTappable(false); }},
    };
}

// A surface with one solid child, its opacity and content scale set by the test.
class ChildSurface : public TovraSurface {
public:
    // The child covers x 20 to 60 and y 10 to 40 of a 120 by 80 surface, so its centre is (40,
    // 25). The pixel positions in the tests below are worked out from these numbers.
    ChildSurface() {
        setFixedSize(120, 80);
        child = new RedBox(this);
        child->setGeometry(20, 10, 40, 30);
    }
    // Fills itself with one flat colour, so a pixel can be compared exactly with Qt::red.
    struct RedBox : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
    };
    // Scales about the surface's top left corner: at 0.5 the child covers x 10 to 30 and y 5 to
    // 20. The fields are plain data, so a test that changes scale or opacity must call update()
    // itself.
    QTransform contentTransform() const override { return QTransform::fromScale(scale, scale); }
    double surfaceOpacity() const override { return opacity; }
    QWidget* child = nullptr;
    double scale = 1;
    double opacity = 1;
};

// Members are destroyed in reverse order, so the stepping driver goes first and the guard then
// restores the shared settings. Windows local to a test body are already gone by that time.
class ControlsTest : public tovra::test::AppFixture {
protected:
    ThemeGuard guard;
    SteppingAnimationDriver clock;
};

}  // namespace

// One spy counts through the whole cycle, so the numbers build up: 1 after the mouse click, 3
// after Return and Space, and still 3 once the control is disabled.
TEST_F(ControlsTest, EveryPressablePaintsInBothThemesAndReactsToInput) {
    for (const Control& c : pressables()) {
        SCOPED_TRACE(c.name);
        Pressable* p = c.make();
        Stage stage(p);
        p->clearFocus();  // activating the window focused it
        QSignalSpy activated(p, &Pressable::activated);
        EXPECT_TRUE(p->isActive());
        EXPECT_EQ(p->cursor().shape(), Qt::PointingHandCursor);

        // Both pictures come from the same living control, so a difference between them shows that
        // it follows a theme change after it was built. The light theme is set again before the
        // input steps.
        TovraContext::applyAppTheme(false);
        const QImage light = stage.shot();
        TovraContext::applyAppTheme(true);
        const QImage dark = stage.shot();
        EXPECT_GT(inked(light), 50);
        EXPECT_GT(inked(dark), 50);
        EXPECT_NE(light, dark) << "follows the theme";
        TovraContext::applyAppTheme(false);

        // Hover grows it to 1.02.
        hover(p, true);
        EXPECT_TRUE(p->isHovered());
        // Steps by the animation's own duration, so the scale has arrived and can be compared
        // within 1e-9.
        clock.advance(TovraMotion::pressScale);
        EXPECT_NEAR(p->currentScale(), 1.02, 1e-9);
        // Pressing shrinks to the pressed scale and drops the lift.
        QTest::mousePress(p, Qt::LeftButton, {}, p->rect().center());
        clock.advance(TovraMotion::pressScale);
        EXPECT_NEAR(p->currentScale(), p->pressableStyle().pressedScale, 1e-9);
        EXPECT_DOUBLE_EQ(p->currentLift(), 0);
        EXPECT_EQ(activated.count(), 0) << "a press alone does not activate";
        QTest::mouseRelease(p, Qt::LeftButton, {}, p->rect().center());
        EXPECT_EQ(activated.count(), 1);
        clock.advance(TovraMotion::pressScale);
        // The pointer never left during the click, so the release goes back to the hovered 1.02
        // and not to 1.0.
        EXPECT_NEAR(p->currentScale(), 1.02, 1e-9) << "back to hovered";
        hover(p, false);
        clock.advance(TovraMotion::hoverFade);
        EXPECT_NEAR(p->currentScale(), 1.0, 1e-9);

        // Keyboard: focus by Tab, Enter and Space activate once each.
        p->setFocus(Qt::TabFocusReason);
        // The control was given focus with the Tab reason, which is the case in which the ring is
        // expected.
        EXPECT_TRUE(p->hasFocusRing());
        key(p, Qt::Key_Return);
        key(p, Qt::Key_Space);
        EXPECT_EQ(activated.count(), 3);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(p);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_FALSE(a->state().disabled);

        // Disabled: no hover, no taps, no keys.
        c.disable(p);
        // The control still has the Tab focus and its ring from the steps above, so this checks
        // that disabling takes an existing ring away. The earlier leave event makes the next enter
        // a fresh one.
        EXPECT_FALSE(p->isActive());
        EXPECT_FALSE(p->hasFocusRing());
        hover(p, true);
        EXPECT_FALSE(p->isHovered());
        QTest::mouseClick(p, Qt::LeftButton, {}, p->rect().center());
        key(p, Qt::Key_Return);
        EXPECT_EQ(activated.count(), 3);
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(p)->state().disabled);
    }
}

// Walks one card through hover, a cancelled tap and reduced motion, then uses three bare
// Pressables for the cases a card does not cover: a colour layer, no handler, and long press
// alone.
TEST_F(ControlsTest, PressableFeelFollowsTheDesign) {
    auto* p = new TovraCard(new QLabel(QStringLiteral("内容")));
    p->setTappable(true);
    Stage stage(p, QSize(400, 260));
    hover(p, true);
    // The steps add up from the enter event: at 60 ms the scale is still between 1.0 and 1.02, at
    // 120 ms the lift has its full 2, and at 220 ms the shadow is past its 160 ms fade.
    clock.advance(60);
    const double mid = p->currentScale();
    EXPECT_GT(mid, 1.0);
    EXPECT_LT(mid, 1.02) << "mid-flight on the way to 1.02";
    clock.advance(60);
    EXPECT_DOUBLE_EQ(p->currentLift(), 2);
    clock.advance(100);
    EXPECT_NEAR(p->shadowOpacity(), 1, 1e-9) << "the hover shadow fades in over 160 ms";

    // Dragging off the control cancels the tap.
    QSignalSpy activated(p, &Pressable::activated);
    // The press starts inside and the release lands at (-30, -30), outside the card, so the count
    // must stay at 0. The same spy then sees the ordinary tap further down and reads 1.
    QTest::mousePress(p, Qt::LeftButton, {}, p->rect().center());
    QTest::mouseMove(p, QPoint(-30, -30));
    QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(-30, -30));
    EXPECT_EQ(activated.count(), 0);

    // Reduced motion: nothing scales, rises or casts a shadow.
    Motion::setReduced(true);
    // No clock step stands between the switch and these checks. The getters have to give the
    // resting values at once, even though the card was hovered and raised a moment ago.
    EXPECT_DOUBLE_EQ(p->currentScale(), 1.0);
    EXPECT_DOUBLE_EQ(p->currentLift(), 0);
    EXPECT_DOUBLE_EQ(p->shadowOpacity(), 0);
    QTest::mousePress(p, Qt::LeftButton, {}, p->rect().center());
    EXPECT_DOUBLE_EQ(p->currentScale(), 1.0);
    QTest::mouseRelease(p, Qt::LeftButton, {}, p->rect().center());
    EXPECT_EQ(activated.count(), 1);

    // Hover colour layers still fade with reduced motion.
    auto* plain = new Pressable;
    // Names only the hover overlay, so the other style fields keep their defaults. Reduced motion
    // is still on here, and 80 ms is chosen to catch the fade partway.
    plain->setStyle({.hoverOverlay = QColor(0, 0, 0, 40)});
    plain->setActive(true);
    plain->setFixedSize(80, 40);
    Stage s2(plain);
    hover(plain, true);
    clock.advance(80);
    EXPECT_GT(plain->hoverLayerOpacity(), 0.1);
    EXPECT_LT(plain->hoverLayerOpacity(), 1.0);

    // A Pressable without handlers never hovers, but shrinks while pressed.
    Motion::setReduced(false);
    // setActive is never called on this one, so it keeps its default state. It has no style of its
    // own either, which makes 0.96 the default pressed scale.
    auto* inert = new Pressable;
    inert->setFixedSize(80, 40);
    Stage s3(inert);
    hover(inert, true);
    EXPECT_FALSE(inert->isHovered());
    EXPECT_NE(inert->cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(inert, Qt::LeftButton, {}, inert->rect().center());
    clock.advance(TovraMotion::pressScale);
    EXPECT_NEAR(inert->currentScale(), 0.96, 1e-9);
    QTest::mouseRelease(inert, Qt::LeftButton, {}, inert->rect().center());

    // Long press only with its handler; Enter on it does nothing.
    auto* longOnly = new Pressable;
    longOnly->setFixedSize(80, 40);
    longOnly->setLongPressEnabled(true);
    longOnly->setActive(true);
    Stage s4(longOnly);
    QSignalSpy longs(longOnly, &Pressable::longPressed);
    QSignalSpy taps(longOnly, &Pressable::activated);
    QTest::mousePress(longOnly, Qt::LeftButton, {}, QPoint(40, 20));
    // Holding the button is waited out with waitUntil and not with clock.advance. The button stays
    // down the whole time, because the release is sent only after the signal has come.
    ASSERT_TRUE(tovra::test::waitUntil([&] { return longs.count() == 1; }, 2000));
    QTest::mouseRelease(longOnly, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(taps.count(), 0) << "a long press is not also a tap";
}

// Checks the look table against the light palette first, without any widget, and then the sizes,
// label colours and busy state of real buttons.
TEST_F(ControlsTest, ButtonLooksFollowTheirRoles) {
    const TovraColors& c = TovraColors::lightPalette();
    struct Case { TovraButtonStyle s; QColor fill, label; bool shadow; } cases[] = {
        {TovraButtonStyle::primary, c.accent2, c.onAccent, true},
        {TovraButtonStyle::accent, c.accentLt, c.accentInk, false},
        {TovraButtonStyle::mint, c.mint, c.onAccent, false},
        {TovraButtonStyle::danger, c.danger, c.onAccent, false},
        {TovraButtonStyle::outline, QColor(0, 0, 0, 0), c.ink, false},
        {TovraButtonStyle::ghost, QColor(0, 0, 0, 0), c.ink2, false},
        {TovraButtonStyle::surface, c.surface2, c.ink, false},
    };
    for (const Case& k : cases) {
        // The last argument says whether the button is enabled. The fill and label are checked for
        // the enabled look, and the shadow for both.
        const TovraButtonLook l = TovraButtonLook::of(k.s, c, true);
        // Compares the packed ARGB values, so a transparent fill matches by its channels; QColor's
        // own equality also compares how a colour is stored.
        EXPECT_EQ(l.fill.rgba(), k.fill.rgba());
        EXPECT_EQ(l.label, k.label);
        EXPECT_EQ(!l.shadow.isEmpty(), k.shadow);
        EXPECT_TRUE(TovraButtonLook::of(k.s, c, false).shadow.isEmpty()) << "no shadow while disabled";
    }

    // AccentButton: at least 44 tall, spans its parent without a width.
    auto* a = new AccentButton(QStringLiteral("删除"));
    // Asks for 40 to see the minimum of 44 win. The 300 by 140 window less 40 px margins leaves
    // 220 by 60, so the button takes the full width but does not stretch to the height.
    a->setHeight(40);
    Stage stage(a, QSize(300, 140));
    EXPECT_EQ(a->height(), 44);
    EXPECT_EQ(a->width(), 300 - 80);
    a->setDanger(true);
    // White holds for the danger label in the light theme only; in the dark theme the label takes
    // the palette's background colour.
    EXPECT_EQ(a->labelColor(), QColor(Qt::white));
    TovraContext::applyAppTheme(true);
    EXPECT_EQ(a->labelColor(), TovraColors::darkPalette().bg);
    TovraContext::applyAppTheme(false);
    a->setBusy(true);
    EXPECT_FALSE(a->isActive());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(a)->role(), QAccessible::Button);

    // A busy button spins in place of its icon; it turns on the driver.
    auto* b = new TovraButton(QStringLiteral("同步"));
    Stage s2(b);
    b->setBusy(true);
    // Taken right after setBusy, with the clock standing still. The second picture, 200 ms of
    // driver time later, can then differ only if the spinner turned.
    const QImage first = s2.shot();
    clock.advance(200);
    EXPECT_NE(s2.shot(), first);
    EXPECT_FALSE(b->isEnabledButton());
}

// Goes from the colour table to the cached styles, then to opacity and tint, and last to live
// surfaces that must follow a change of the shared variant.
TEST_F(ControlsTest, GlassRecipesAndGradients) {
    using M = TovraGlassMaterial;
    using V = TovraGlassVariant;
    // Colours are ARGB with the alpha first. The rows cover the eight combinations of theme,
    // material and variant, and the two variants of a clear row are equal, which the checks on the
    // clear surface below rely on.
    struct Case { bool dark; M m; V v; QRgb start, end; } cases[] = {
        {true, M::clear, V::tinted, 0x802A3038, 0x661B2027},      {true, M::clear, V::transparent, 0x802A3038, 0x661B2027},
        {true, M::regular, V::transparent, 0xB3363D46, 0x8C20262E}, {true, M::regular, V::tinted, 0xF23A424C, 0xE0222830},
        {false, M::clear, V::tinted, 0x9AEDF1F7, 0x6AE3E8F0},     {false, M::clear, V::transparent, 0x9AEDF1F7, 0x6AE3E8F0},
        {false, M::regular, V::transparent, 0xC4EDF0F6, 0x8CE4E9F1}, {false, M::regular, V::tinted, 0xF4F0F3F8, 0xE2E9EDF3},
    };
    for (const Case& k : cases) {
        const TovraGlassGradient g = TovraFlatGlass::basePair(k.dark, k.m, k.v);
        EXPECT_EQ(g.start.rgba(), k.start);
        EXPECT_EQ(g.end.rgba(), k.end);
        const TovraGlassStyle& a = TovraGlassStyle::of(k.m, k.dark, k.v);
        // Compares addresses, not contents: asking twice for the same recipe must return the same
        // object.
        EXPECT_EQ(&a, &TovraGlassStyle::of(k.m, k.dark, k.v)) << "created once, then cached";
    }
    // Two themes, two materials and two variants give 2 * 2 * 2 = 8 recipes, so more entries would
    // mean that a key had split.
    EXPECT_LE(TovraGlassStyle::cacheSize(), 8);
    // Material weighs 4, dark 2 and the variant 1, so regular, dark and transparent give 4 + 2 + 1
    // = 7. Different weights keep two combinations from sharing a key.
    EXPECT_EQ(TovraGlassStyle::cacheKey(M::regular, true, V::transparent), 1 * 4 + 1 * 2 + 1);
    // Clear recipes do not depend on the variant.
    const auto& c1 = TovraGlassStyle::of(M::clear, false, V::tinted);
    const auto& c2 = TovraGlassStyle::of(M::clear, false, V::transparent);
    EXPECT_EQ(c1.renderer.glassColor, c2.renderer.glassColor);
    EXPECT_EQ(c1.renderer.thickness, c2.renderer.thickness);
    EXPECT_EQ(TovraGlassStyle::of(M::regular, true, V::tinted).appearance.tint->rgba(), 0x40343A40u);
    EXPECT_EQ(TovraGlassStyle::of(M::regular, false, V::transparent).renderer.blur, 6);

    // Opacity 0.72 on tinted regular light: alphas B0 and A3.
    const TovraGlassGradient o = TovraFlatGlass::pair(false, M::regular, V::tinted, std::nullopt, 0.72);
    // Opacity multiplies the alpha and rounds it: 0xF4 is 244, times 0.72 is 175.68, so 176 or
    // 0xB0. For the end colour 0xE2 is 226, giving 162.72, so 163 or 0xA3.
    EXPECT_EQ(o.start.alpha(), 0xB0);
    EXPECT_EQ(o.end.alpha(), 0xA3);
    // A tint shifts both colours toward it.
    const TovraGlassGradient t = TovraFlatGlass::pair(false, M::regular, V::tinted, QColor(255, 0, 0));
    // Untinted, this start colour has red 0xF0 and blue 0xF8, a difference of -8, so a result
    // above 40 can only come from the tint.
    EXPECT_GT(t.start.red() - t.start.blue(), 40);

    // Switching the variant repaints every glass surface once; clear ones
    // keep their colours.
    auto* regular = new TovraGlass(new QLabel(QStringLiteral("玻璃")), 22, M::regular);
    auto* clear = new TovraGlass(nullptr, 22, M::clear);
    clear->setFixedSize(80, 60);
    QWidget box;
    auto* l = new QHBoxLayout(&box);
    l->addWidget(regular);
    l->addWidget(clear);
    box.show();
    const TovraGlassGradient before = regular->gradient(), clearBefore = clear->gradient();
    // The surfaces are on show and the variant is still tinted, so this is a real change. The
    // counter is read straight afterwards, and a value of exactly 1 rules out both a missed and a
    // doubled repaint.
    AppState::glassVariantNotifier().setValue(V::transparent);
    EXPECT_EQ(regular->repaintsOnVariant(), 1);
    EXPECT_EQ(regular->gradient().start.rgba(), 0xC4EDF0F6u);
    EXPECT_NE(regular->gradient(), before);
    // Clear glass has the same colours in both variants, so its gradient must come through the
    // switch unchanged.
    EXPECT_EQ(clear->gradient(), clearBefore);
}

TEST_F(ControlsTest, CountUpRoundsHalvesAwayFromZeroAndCounts) {
    // The halves tell the rounding rules apart: rounding to even would turn 12.5 into 12 and -2.5
    // into -2. The case -0.4 must give a plain 0 without a minus sign, and the large value must
    // show neither grouping nor an exponent.
    struct Case { double v; const char* text; } cases[] = {
        {12.5, "13"}, {-2.5, "-3"}, {2.4, "2"}, {-0.4, "0"}, {0.5, "1"}, {1e6 + 0.5, "1000001"},
    };
    for (const Case& k : cases) EXPECT_EQ(TovraCountUp::roundedText(k.v), QString::fromLatin1(k.text)) << k.v;

    auto* n = new TovraCountUp(3);
    Stage stage(n);
    EXPECT_EQ(n->text(), QStringLiteral("3")) << "first display at once";
    n->setValue(10);
    // 60 ms in, the text must be a whole number strictly between 3 and 10; the next 200 ms are
    // enough to reach the end.
    clock.advance(60);
    const int mid = n->text().toInt();
    EXPECT_GT(mid, 3);
    EXPECT_LT(mid, 10);
    clock.advance(200);
    EXPECT_EQ(n->text(), QStringLiteral("10"));
    // A new formatter applies to the value already shown, so 10 becomes ¥10.0 without another
    // setValue.
    n->setFormatter([](double v) { return std::optional<QString>(QStringLiteral("¥%1").arg(v, 0, 'f', 1)); });
    EXPECT_EQ(n->text(), QStringLiteral("¥10.0"));
    Motion::setReduced(true);
    // With reduced motion the new value appears at once, so no clock step follows. The formatter
    // stays in force.
    n->setValue(42);
    EXPECT_EQ(n->text(), QStringLiteral("¥42.0"));
}

TEST_F(ControlsTest, ProgressBarClampsAndMoves) {
    auto* bar = new TovraProgressBar(0.2);
    Stage stage(bar, QSize(300, 120));
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 0.2);
    // Values outside 0 to 1 are pulled to the nearer end: 1.4 runs to exactly 1.0 and -0.2 to 0.0.
    // Halfway, at 100 ms, the bar must still be between the old and the new fraction.
    bar->setValue(1.4);
    clock.advance(100);
    EXPECT_GT(bar->shownFraction(), 0.2);
    EXPECT_LT(bar->shownFraction(), 1.0);
    clock.advance(100);
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 1.0);
    bar->setValue(-0.2);
    clock.advance(200);
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 0.0);
    // Fill colour at the start edge when full.
    bar->setValue(1);
    clock.advance(200);
    const QImage img = stage.shot();
    // The picture shows the whole window, so a point 4 px in from the bar's left end, at half its
    // height, is first mapped to window coordinates.
    const QPoint left = bar->mapTo(&stage.window, QPoint(4, bar->height() / 2));
    EXPECT_EQ(QColor(img.pixel(left)).rgb(), TovraColors::lightPalette().accent.rgb());
}

TEST_F(ControlsTest, FieldsAreRealTextInputs) {
    auto* f = new TovraField({.label = QStringLiteral("昵称"), .hint = QStringLiteral("请输入"), .maxLength = 4});
    Stage stage(f, QSize(360, 160));
    QSignalSpy changed(f, &TovraField::textChanged);
    f->lineEdit()->setFocus();
    // Six keys against a limit of four: a to d are accepted and emit textChanged once each, while
    // e and f change nothing and emit nothing.
    QTest::keyClicks(f->lineEdit(), QStringLiteral("abcdef"));
    EXPECT_EQ(f->text(), QStringLiteral("abcd")) << "the maximum length holds";
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(f->frame()->borderColor(), TovraColors::lightPalette().accent);
    EXPECT_DOUBLE_EQ(f->frame()->borderWidth(), 1.6);
    // The line edit treats a run of typing as one undo step, so a single undo removes all four
    // characters.
    f->lineEdit()->undo();
    EXPECT_EQ(f->text(), QString());
    EXPECT_GE(f->frame()->height(), 44);
    f->setFieldEnabled(false);
    EXPECT_EQ(f->frame()->borderColor(), TovraColors::lightPalette().line);

    auto* secret = new TovraField({.label = QStringLiteral("密码"), .obscure = true});
    auto* multi = new TovraField({.label = QStringLiteral("备注"), .maxLines = 3});
    QWidget box;
    auto* l = new QVBoxLayout(&box);
    l->addWidget(secret);
    l->addWidget(multi);
    box.resize(320, 300);
    box.show();
    // The box is laid out only when its events have run, and the frame height checked below
    // depends on that.
    QApplication::processEvents();
    secret->setText(QStringLiteral("abc"));
    EXPECT_EQ(secret->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(secret->lineEdit()->displayText(), QStringLiteral("•••"));
    // With three lines allowed the field is built on a multi-line editor, so textEdit() has to be
    // there.
    ASSERT_TRUE(multi->textEdit());
    EXPECT_GE(multi->frame()->height(), 96);

    // The search field submits on Enter and pastes from the clipboard.
    auto* search = new TovraTextField(QStringLiteral("搜索城市，如 北京 / 上海"), QStringLiteral("search"));
    Stage s2(search);
    QSignalSpy submitted(search, &TovraTextField::submitted);
    // Pasting goes through the application's clipboard, so the text is put there first. Return
    // must then submit exactly what was pasted, carried as the signal's first argument.
    QGuiApplication::clipboard()->setText(QStringLiteral("上海"));
    search->lineEdit()->setFocus();
    search->lineEdit()->paste();
    QTest::keyClick(search->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.at(0).at(0).toString(), QStringLiteral("上海"));
    EXPECT_DOUBLE_EQ(search->frame()->borderWidth(), 1.5);
}

TEST_F(ControlsTest, IconsAndCopy) {
    EXPECT_EQ(strokeSvg(QStringLiteral("<path d=\"M18 6 6 18\"/>"), 1.8).contains(QStringLiteral("stroke-width=\"1.8\"")), true);
    // Without a width the stroke is 2.0, written with one decimal like the explicit 1.8 above.
    EXPECT_TRUE(strokeSvg(QStringLiteral("<path/>")).contains(QStringLiteral("stroke-width=\"2.0\"")));
    const QString doc = QStringLiteral("  <svg viewBox=\"0 0 24 24\"><rect width=\"24\" height=\"24\"/></svg>");
    // A string that is already a whole svg document comes back unchanged except for the outer
    // spaces, while a bare path gets an svg element put around it.
    EXPECT_EQ(AppIcon::documentFor(doc), doc.trimmed());
    EXPECT_TRUE(AppIcon::documentFor(QStringLiteral("<path d=\"m6 6 12 12\"/>")).startsWith(QStringLiteral("<svg")));
    EXPECT_FALSE(AppIcon::named(QStringLiteral("close")).isEmpty()) << "shipped Material icon";

    // Tinted: drawn pixels take the colour.
    QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The painter lives in its own block, so it has finished before the image is read. The
        // icon's rectangle fills its 24 by 24 view box, which puts (12, 12) well inside the
        // painted area.
        QPainter p(&img);
        AppIcon::paint(p, QRectF(0, 0, 24, 24), doc, QColor(255, 0, 0));
    }
    EXPECT_EQ(QColor(img.pixel(12, 12)).rgb(), qRgb(255, 0, 0));

    // copyText: clipboard, then a toast while the view lives.
    Navigator nav;
    nav.resize(390, 600);
    Route::Options o;
    o.transition = Route::Transition::None;
    nav.push(new Route(o, [](Route&) { return new QWidget; }));
    nav.show();
    // The toast needs a root to appear in. copyText gets a view that is a child of this navigator,
    // so the view is alive when the toast is asked for.
    Navigator::setRoot(&nav);
    auto* view = new QWidget(&nav);
    copyText(QStringLiteral("每日一言"), view, QStringLiteral("已复制每日一言"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("每日一言"));
    ASSERT_TRUE(qobject_cast<ToastBubble*>(AppToast::current()));
    EXPECT_EQ(qobject_cast<ToastBubble*>(AppToast::current())->message(), QStringLiteral("已复制每日一言"));
    // The root still points at a navigator on this function's stack, so it is cleared before that
    // navigator is destroyed.
    Navigator::setRoot(nullptr);
}

TEST_F(ControlsTest, FieldScopeRetonesItsSubtree) {
    auto* inner = new TovraCard(new QLabel(QStringLiteral("内")));
    // Builds a deep scope inside a warm one, so the inner card has two tones above it and must
    // take the nearest. The plain card stands beside them in no scope and has to keep the ordinary
    // radius.
    auto* nested = new TovraFieldScope(FieldTone::deep, inner);
    auto* outer = new TovraFieldScope(FieldTone::warm, nested);
    auto* plainCard = new TovraCard;
    QWidget box;
    auto* l = new QHBoxLayout(&box);
    l->addWidget(outer);
    l->addWidget(plainCard);
    box.show();
    EXPECT_FALSE(TovraFieldScope::toneOf(plainCard).has_value());
    EXPECT_EQ(TovraFieldScope::toneOf(inner), FieldTone::deep) << "the innermost tone";
    EXPECT_DOUBLE_EQ(inner->radius(), 26);
    EXPECT_DOUBLE_EQ(plainCard->radius(), AppRadii::card());
    // A scope widget already resolves its own colours with its tone, not only those of the widgets
    // inside it.
    EXPECT_EQ(TovraContext::c(outer), TovraFieldX::onField(TovraColors::lightPalette(), FieldTone::warm));
    // Follows the theme.
    TovraContext::applyAppTheme(true);
    EXPECT_EQ(TovraContext::c(outer), TovraFieldX::onField(TovraColors::darkPalette(), FieldTone::warm));
}

TEST_F(ControlsTest, HeadingsStatsDividerAndBackgroundPaint) {
    auto* header = new TovraSectionHeader(QStringLiteral("<b>本周</b>"), 18, new TovraChip(QStringLiteral("全部")));
    auto* title = new TovraPageTitle(QStringLiteral("计划"));
    auto* stat = new TovraStat(QStringLiteral("连续"), QStringLiteral("12 天"));
    auto* div = new TovraDivider;
    auto* col = new QWidget;
    auto* l = new QVBoxLayout(col);
    for (QWidget* w : {static_cast<QWidget*>(header), static_cast<QWidget*>(title), static_cast<QWidget*>(stat),
                       static_cast<QWidget*>(div)})
        l->addWidget(w);
    Stage stage(col, QSize(400, 400));
    EXPECT_GT(inked(stage.shot()), 200);
    EXPECT_EQ(title->heightForWidth(300), title->heightForWidth(300));
    // At 60 px the title needs more lines than at 300 px, so the height must grow; the line above
    // only asks that the same width gives the same answer twice.
    EXPECT_GT(title->heightForWidth(60), title->heightForWidth(300)) << "wraps when narrow";

    TovraBackground bg;
    // This background is never shown. Its getters answer from its size and the shared state alone:
    // 400 by 800 counts as portrait, and 800 by 400 as landscape with a white base.
    bg.resize(400, 800);
    EXPECT_FALSE(bg.isLandscape());
    EXPECT_EQ(bg.baseColor(), TovraColors::lightPalette().bg);
    EXPECT_TRUE(bg.ambientSoft());
    AppState::glassVariantNotifier().setValue(TovraGlassVariant::transparent);
    EXPECT_FALSE(bg.ambientSoft()) << "the sharp picture in portrait with transparent glass";
    bg.resize(800, 400);
    EXPECT_EQ(bg.baseColor(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(bg.ambientOpacity(), 0.14);
    // A colour given to the constructor takes the place of the palette's base colour.
    TovraBackground coloured(nullptr, QColor(10, 20, 30));
    EXPECT_EQ(coloured.baseColor(), QColor(10, 20, 30));
}

// Children are painted with their surface wherever the surface stands in the
// window: in place while it rests, as a picture while it is scaled or faint.
TEST_F(ControlsTest, SurfaceChildrenLandWhereTheyStand) {
    auto* surface = new ChildSurface;
    Stage stage(surface, QSize(300, 200));
    auto atChild = [&](QPointF local) { return surface->mapTo(&stage.window, local.toPoint()); };
    const QPoint centre = atChild(QPointF(40, 25));
    // The child's centre is 40 px into the surface, so an x above 40 in the window means the
    // surface itself does not start at 0. Otherwise a picture drawn at the window's corner by
    // mistake would pass unnoticed.
    ASSERT_GT(centre.x(), 40) << "the surface stands away from the window's corner";
    struct Case {
        const char* name;
        double scale, opacity;
        QPointF redAt, clearAt;  // in the surface's coordinates
        bool pureRed;
    };
    // At half scale the child's centre moves to about (20, 12). The point (50, 35) belongs to the
    // child only at full size, so red there would mean it was also painted unscaled.
    const Case cases[] = {
        {"at rest", 1, 1, {40, 25}, {70, 50}, true},
        {"scaled to half", 0.5, 1, {20, 12}, {50, 35}, true},
        {"faint", 1, 0.5, {40, 25}, {70, 50}, false},
    };
    for (const Case& k : cases) {
        surface->scale = k.scale;
        surface->opacity = k.opacity;
        surface->update();
        QApplication::processEvents();
        const QImage shot = stage.shot();
        const QColor red = shot.pixelColor(atChild(k.redAt));
        if (k.pureRed) EXPECT_EQ(red, QColor(Qt::red)) << k.name;
        else {
            // At half opacity the red mixes with what lies behind it, so it may no longer be pure
            // but must still clearly outweigh the green.
            EXPECT_NE(red, QColor(Qt::red)) << k.name;
            EXPECT_GT(red.red(), red.green() + 60) << k.name;
        }
        const QColor clear = shot.pixelColor(atChild(k.clearAt));
        EXPECT_LT(clear.red() - clear.green(), 30) << k.name << ": nothing red outside the child";
    }
}

TEST_F(ControlsTest, NestedSurfacesLandWhereTheyStandInPicturesAndGrabs) {
    // The nested buttons of a card: a surface inside a surface's child.
    auto* outer = new ChildSurface;
    outer->setFixedSize(240, 150);
    auto* inner = new ChildSurface;
    inner->setParent(outer->child);
    outer->child->setGeometry(30, 20, 180, 120);
    inner->move(40, 30);
    Stage stage(outer, QSize(340, 240));
    const QPoint at = inner->child->mapTo(&stage.window, inner->child->rect().center());
    // The point (100, 60) of the inner surface is outside the inner child but still over the outer
    // one, so the red seen there is the outer child showing through.
    const QPoint beside = inner->mapTo(&stage.window, QPoint(100, 60));
    for (const char* how : {"picture", "grab"}) {
        const QImage shot = std::string(how) == "grab" ? stage.window.grab().toImage() : stage.shot();
        EXPECT_EQ(shot.pixelColor(at), QColor(Qt::red)) << how;
        // The outer child's own red around the inner surface, not an offset copy of it.
        EXPECT_EQ(shot.pixelColor(beside), QColor(Qt::red)) << how;
        // The point (230, 5) is right of the outer child and above it, so red here would come from
        // a picture drawn at the wrong offset.
        const QColor edge = shot.pixelColor(outer->mapTo(&stage.window, QPoint(230, 5)));
        EXPECT_LT(edge.red() - edge.green(), 30)
            << how << ": nothing red beyond the children";
    }
}

TEST_F(ControlsTest, APlainAtRestPressableDropsItsLayersOnlyWhileAtRest) {
    auto* card = new TovraCard(new QLabel(QStringLiteral("卡片")));
    card->setTappable(true);
    card->setPlainAtRest(true);
    Stage stage(card);
    // The window's activation handed it the focus.
    card->clearFocus();
    clock.advanceInFrames(400);
    // The effect stays installed for the card's whole life and is only switched off at rest, so
    // the checks read isEnabled and not whether the pointer is null.
    ASSERT_NE(card->graphicsEffect(), nullptr);
    EXPECT_FALSE(card->graphicsEffect()->isEnabled());
    EXPECT_GT(inked(stage.shot()), 0);
    QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
    // Read without a clock step: the effect has to be on from the press itself, before the
    // shrinking has moved at all.
    EXPECT_TRUE(card->graphicsEffect()->isEnabled()) << "pressed: it shrinks";
    QTest::mouseRelease(card, Qt::LeftButton, {}, card->rect().center());
    clock.advanceInFrames(400);
    EXPECT_FALSE(card->graphicsEffect()->isEnabled());
    hover(card, true);
    clock.advanceInFrames(400);
    EXPECT_TRUE(card->graphicsEffect()->isEnabled()) << "hovered: lifted";
    hover(card, false);
    clock.advanceInFrames(400);
    EXPECT_FALSE(card->graphicsEffect()->isEnabled());
    card->setFocus(Qt::TabFocusReason);
    // Focus alone brings the effect back, although the card is neither pressed nor hovered and no
    // time has passed.
    EXPECT_TRUE(card->graphicsEffect()->isEnabled()) << "the focus ring stands outside";
}

// Each pull starts and ends on a button that fills most of the host, so the same mouse events
// could be read as a tap or as a pull. The cases cover a pull that is too short, a full one, and a
// full one with reduced motion.
TEST_F(ControlsTest, PullToRefreshAsksOnlyPastItsThresholdAndNeverTaps) {
    auto* host = new QWidget;
    host->setFixedSize(300, 400);
    auto* button = new TovraButton(QStringLiteral("一项"), TovraButtonStyle::outline);
    button->setParent(host);
    button->setGeometry(20, 20, 260, 300);
    QSignalSpy taps(button, &Pressable::activated);
    auto* pull = new TovraPullRefresh(host);
    QSignalSpy asked(pull, &TovraPullRefresh::refreshRequested);
    Stage stage(host, QSize(380, 480));
    struct Case {
        bool reduced;
        int drag;
        bool refreshes;
    };
    for (const Case& c : {Case{false, 60, false}, Case{false, 200, true}, Case{true, 200, true}}) {
        Motion::setReduced(c.reduced);
        // The spy keeps counting across the cases, so each one compares against the count at its
        // own start.
        const int before = int(asked.size());
        const QPoint from(100, 40);
        QTest::mousePress(button, Qt::LeftButton, {}, from);
        // Moves in steps of 10 px, as a hand would, instead of one jump from the press to the
        // release.
        for (int y = 10; y <= c.drag; y += 10) QTest::mouseMove(button, from + QPoint(0, y));
        QTest::mouseRelease(button, Qt::LeftButton, {}, from + QPoint(0, c.drag));
        EXPECT_EQ(int(asked.size()) - before, c.refreshes ? 1 : 0) << c.drag;
        EXPECT_EQ(pull->refreshing(), c.refreshes);
        // Without the animation the indicator stands exactly at the threshold while it refreshes.
        if (c.reduced) EXPECT_EQ(pull->pull(), TovraPullRefresh::kThreshold);
        // A second pull while it spins asks nothing more.
        if (c.refreshes) {
            QTest::mousePress(button, Qt::LeftButton, {}, from);
            for (int y = 10; y <= 200; y += 10) QTest::mouseMove(button, from + QPoint(0, y));
            QTest::mouseRelease(button, Qt::LeftButton, {}, from + QPoint(0, 200));
            EXPECT_EQ(int(asked.size()) - before, 1);
            // The refresh lasts until finish() is called. With reduced motion the indicator is
            // gone at once; otherwise it needs the clock steps below to run back to 0.
            pull->finish();
            if (c.reduced) EXPECT_FALSE(pull->isVisible());
        }
        clock.advanceInFrames(400);
        EXPECT_EQ(pull->pull(), 0);
        EXPECT_FALSE(pull->isVisible());
    }
    // The longest drag ends at y 240 of a button 300 px high, still inside it, where a release
    // would normally count as a tap. The pull must therefore have cancelled the press.
    EXPECT_EQ(taps.size(), 0) << "no pull is a tap";
    // A plain tap still is one.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(100, 40));
    // Shows that the cancelled presses left nothing behind that would swallow the next tap.
    EXPECT_EQ(taps.size(), 1);
}

namespace {

// How near a pixel is to a colour (0 the same).
int ringDistance(QRgb a, const QColor& b) {
    // Adds up the differences of the three channels and ignores alpha, so results run from 0 to
    // 765. Between (255, 0, 0) and (245, 10, 0) it is 10 + 10 = 20.
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}

}  // namespace

// Tab onto a card: the whole ring shows over the card's own shadow and
// fill, around it where there is room, just inside its edge where its holder
// leaves none (a row flush with its group, a card filling its cell).
TEST_F(ControlsTest, TheFocusRingShowsWholeWithOrWithoutRoomAround) {
    const struct {
        const char* what;
        // Used as the layout margin on all four sides: 24 leaves the card 232 by 112 in its 280 by
        // 160 holder, while 0 lets it fill the holder to the edge.
        int room;
        bool inside;
    } cases[] = {{"room around", 24, false}, {"flush with its holder", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(360, 240);
        auto* holder = new QWidget(&window);
        holder->setGeometry(40, 40, 280, 160);
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(c.room, c.room, c.room, c.room);
        auto* card = new TovraCard(new QLabel(QStringLiteral("卡片")));
        card->setTappable(true);
        l->addWidget(card);
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        card->setFocus(Qt::TabFocusReason);
        clock.advance(400);
        ASSERT_TRUE(card->hasFocusRing());
        EXPECT_EQ(card->focusRingInside(), c.inside);
        QImage img(window.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        window.render(&img);
        tovra::test::saveShot(&window, QStringLiteral("focus-ring-%1").arg(c.room));
        // Along each side's middle, some pixel of the ring is the accent.
        const QColor accent = TovraContext::c(card).accent;
        // focusRingRect is in the card's own coordinates, so it is shifted by the card's place in
        // the window to match the picture.
        const QRect at(card->mapTo(&window, QPoint(0, 0)), card->size());
        const QRectF ring = card->focusRingRect().translated(at.topLeft());
        // Looks at seven pixels in a line across the edge, from 3 before to 3 after, and keeps the
        // closest match, so the test does not depend on the exact pixel the stroke falls on. best
        // starts far above the largest possible distance of 765, so a side wholly outside the
        // picture fails.
        auto accentNear = [&](QPointF p, QPointF step) {
            int best = 1 << 20;
            for (int k = -3; k <= 3; ++k) {
                const QPoint q = (p + step * k).toPoint();
                if (img.rect().contains(q)) best = std::min(best, ringDistance(img.pixel(q), accent));
            }
            return best;
        };
        // The step runs at right angles to the side: down for top and bottom, across for left and
        // right. The limit of 90 leaves room for softened edge pixels.
        EXPECT_LT(accentNear({ring.center().x(), ring.top()}, {0, 1}), 90) << "top";
        EXPECT_LT(accentNear({ring.center().x(), ring.bottom()}, {0, 1}), 90) << "bottom";
        EXPECT_LT(accentNear({ring.left(), ring.center().y()}, {1, 0}), 90) << "left";
        EXPECT_LT(accentNear({ring.right(), ring.center().y()}, {1, 0}), 90) << "right";
        // Nothing of the ring outside the holder.
        EXPECT_TRUE(QRectF(holder->geometry()).contains(ring));
    }
}
