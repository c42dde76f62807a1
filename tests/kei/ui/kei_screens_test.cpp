// The relationship test screens driven as a user drives them: the intro and
// its history, the quiz with its stepped advance and submit delays, a whole
// run with fixed answers, the report's breakpoints and tabs, the figures'
// geometry, the quit dialog and the shared picture.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QTest>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "app/routes.h"
#include "kei/kei_ai.h"
#include "kei/kei_figures.h"
#include "kei/kei_report_rules.h"
#include "kei/kei_scoring.h"
#include "kei/kei_store.h"
#include "kei/ui/kei_page.h"
#include "kei/ui/kei_report_views.h"
#include "kei/ui/kei_share_card.h"
#include "mbti/mbti_store.h"
#include "mbti/ui/mbti_ui_parts.h"
#include "services/share_sheet.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "support/test_gateway.h"
#include "support/test_share_sheet.h"
#include "support/wait_task.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "utils/web_site.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/motion_views.h"
#include "widgets/tab_bar.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;
using namespace tovra::test;

namespace {

// Given to both the page's controller and the expected analysis in the full run. The two must
// share it, or the simulated figures would differ.
constexpr quint64 kScreensSeed = 20261215;

// Reads the bank the app ships, so the tests depend on its 40 questions and on archetype ids such
// as helm, harbor and island. If the file cannot be opened, the exception fails the test at once.
KeiBank keiScreensBank() {
    QFile f(QString::fromLatin1(KeiBank::kAssetPath));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("shipped bank missing");
    return KeiBank::parse(QString::fromUtf8(f.readAll()));
}

// Answers that lay the user's vector on an archetype's direction.
QList<int> keiAnswersToward(const KeiBank& bank, const QString& id) {
    // The id must be one that the bank contains.
    const KeiPrototype* p = bank.byId(id);
    const QList<double> target = KeiScoring::normalizedVec(*p);
    QList<int> out;
    for (const KeiQuestion& q : bank.questions) {
        // Finds the position of the question's dimension, which is also its index in the target
        // vector. It relies on each question naming a dimension that the bank lists.
        int dim = 0;
        while (bank.dimensions[dim].id != q.dim) ++dim;
        // The target is limited to -1..1 so that the answer stays on the -3..3 scale, then the
        // question's direction sets the sign. For example, 0.5 gives 1.5, which rounds to 2, and a
        // question with direction -1 gets -2.
        const double x = std::clamp(target[dim], -1.0, 1.0);
        out.append(int(std::lround(3 * x)) * q.dir);
    }
    return out;
}

// A finished result built by hand, without running the scoring. A caller may pass an id that the
// bank lacks; the type name and the ranking stay those of harbor.
KeiResult keiScreensResult(const QString& typeId = u"harbor"_s) {
    KeiResult r;
    r.typeId = typeId;
    r.typeName = u"港湾系"_s;
    r.vec = {-0.4, -0.3, 0.2, 0.1, 0.0};
    const QStringList names = {u"依恋焦虑"_s, u"依恋回避"_s, u"情绪外显"_s, u"关系主导"_s, u"爱意频道"_s};
    // Each interval is the mean plus and minus 0.2, so d0 at -0.4 runs from -0.60 to -0.20, the
    // text that the metrics tab is checked for.
    for (int i = 0; i < 5; ++i)
        r.dims.append({u"d%1"_s.arg(i), u"X%1"_s.arg(i + 1), names[i], u"低"_s, u"高"_s, r.vec[i], 0.1,
                       r.vec[i] - 0.2, r.vec[i] + 0.2});
    // The second entry supplies the secondary type in the chips and the share text. The third has
    // zero per cent, which the report test uses to check the smallest bar.
    r.ranked = {{u"harbor"_s, u"港湾系"_s, 0.4, 40.0, 0.2}, {u"tide"_s, u"潮汐系"_s, 0.23, 23.0, 0.4},
                {u"mist"_s, u"雾隐系"_s, 0.0, 0.0, 1.0}};
    r.stabilityPct = 72;
    r.profileMode = u"单核主导"_s;
    r.attachment = u"安全型"_s;
    r.sharpness = 64;
    r.synthesis = u"主辅两股力量彼此照应。"_s;
    KeiAudit a;
    a.longstring = 3;
    a.ars = -0.25;
    a.ersPct = 20;
    a.antonymScore = 80;
    a.medianSec = 1.19;
    a.validityStatus = u"需留意"_s;
    a.validityWarn = true;
    a.warnings = {u"中位单题耗时偏短"_s};
    r.audit = a;
    r.compatBest = {{u"tide"_s, u"潮汐系"_s, 86, {{u"依恋安全"_s, 90}, {u"边界契合"_s, 80}}, u"彼此能接住。"_s}};
    r.compatHard = {{u"island"_s, u"孤岛系"_s, 41, {{u"依恋安全"_s, 40}}, QString()}};
    return r;
}

// Two times run side by side here. The member clock steps animations and delayed actions, while
// the static Clock moves the time that answer durations are measured with. Stepping one does not
// move the other's measurements, so a test must advance the one it means, or both.
class KeiScreensTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The stores are reached through static calls and outlive a test, so records left by an
        // earlier one would change the history counts.
        KeiStore::resetForTests();
        MbtiStore::resetForTests();
        nav = new Navigator;
        nav->setRouteFactory(&TovraRoutes::onGenerateRoute);
        nav->resize(390, 844);
        Route::Options o;
        o.transition = Route::Transition::None;
        // A plain page at the bottom of the stack, so that leaving the quiz has somewhere to go
        // and a test can see that the top has changed.
        nav->push(new Route(o, [](Route&) { return new QLabel(u"底页"_s); }));
        nav->show();
        // Qt reports a focus widget only while the application has an active window, and the
        // keyboard test reads it.
        QApplication::setActiveWindow(nav);
        Navigator::setRoot(nav);
        sheet = &TestShareSheet::install();
        settle();
    }
    void TearDown() override {
        // GoogleTest runs this after a failed ASSERT too, so reduced motion, the dark theme and
        // the other global switches are put back even when the test body stopped halfway. The root
        // is cleared before the navigator is deleted so that it never points at a dead object.
        ShareSheet::setForTests(nullptr);
        KeiShareCard::failQrForTests(false);
        Navigator::setRoot(nullptr);
        delete nav;
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        KeiStore::resetForTests();
        MbtiStore::resetForTests();
        AppFixture::TearDown();
    }
    // Steps the animations frame by frame. It adds nothing to the recorded answer times, so it can
    // be called between questions freely.
    void settle(int ms = 500) { clock.advanceInFrames(ms); }
    // Pushes another page on top of the present one at each call. The window is resized first, so
    // the page gets its first layout at the requested size. Seed and bank are set by hand, which
    // leaves no bank loading to wait for and makes the simulation repeatable.
    KeiPage* openKei(int w = 390, int h = 844) {
        nav->resize(w, h);
        Route::Options o;
        o.transition = Route::Transition::None;
        o.name = u"/kei"_s;
        nav->push(new Route(o, [](Route&) {
            auto* page = new KeiPage(false);
            page->controller()->setScoringSeed(kScreensSeed);
            page->controller()->setBank(keiScreensBank());
            return page;
        }));
        settle();
        return qobject_cast<KeiPage*>(nav->top()->widget());
    }
    // Searches the top route alone. While a dialog is open, widgets of the page beneath it must be
    // looked up through the page pointer instead.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        Route* r = nav->top();
        return r && r->widget() ? r->widget()->findChild<T*>(name) : nullptr;
    }
    // Clicks the middle of the widget as a mouse would. A failed ASSERT returns from this helper
    // but not from the calling test, which carries on. With after left at 0 no animation time
    // passes, so the caller can look at the state right after the click.
    void tap(QWidget* w, int after = 0) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        if (after > 0) settle(after);
    }
    // Gives an empty string both for a missing label and for one without text, so an empty result
    // does not tell the two apart.
    QString labelText(const QString& name) const {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QString();
    }
    static QString toast() {
        auto* bubble = qobject_cast<ToastBubble*>(AppToast::current());
        return bubble ? bubble->message() : QString();
    }
    // The option of value v on the item on screen.
    QWidget* option(int v) const {
        // Looks inside the item that the fade holds now, because an outgoing item may carry
        // buttons with the same names.
        auto* page = nav->top() ? qobject_cast<KeiPage*>(nav->top()->widget()) : nullptr;
        if (!page || !page->itemFade() || !page->itemFade()->child()) return nullptr;
        // The buttons are named from 1 to 7, so value -3 is kei-option-1, 0 is kei-option-4 and 3
        // is kei-option-7.
        return page->itemFade()->child()->findChild<QWidget*>(u"kei-option-"_s + QString::number(v + 4));
    }
    // Every item answered as given, 2.5 s each, then the submission.
    void runQuiz(KeiPage* page, const QList<int>& answers) {
        KeiPageController* c = page->controller();
        // Taking the test again leads straight into the quiz, where there is no start button to
        // press.
        if (c->phase() != KeiPageController::Phase::quiz) tap(find(u"kei-start"_s), 60);
        ASSERT_EQ(c->phase(), KeiPageController::Phase::quiz);
        for (int i = 0; i < answers.size(); ++i) {
            ASSERT_EQ(c->index(), i);
            // This becomes the time stored for the item. The full run passes the same 2500 ms for
            // 40 items to its expected analysis, so the two values must change together.
            Clock::advance(2500);
            tap(option(answers[i]));
            // After the last answer this step also covers the submit delay, which at 160 ms is
            // shorter than the 170 ms advance.
            clock.advance(KeiPageController::kAdvanceMs);
            settle(16);
        }
        // Waits for the share card as well as the phase, because callers read it straight after
        // this returns.
        ASSERT_TRUE(waitUntil([&] { return c->phase() == KeiPageController::Phase::result && page->shareCard(); }));
        settle(300);
    }
    // Saves six pictures, three sizes in each of two themes. prepare runs after every resize, for
    // state that a new layout may disturb. Afterwards the theme is light but the window stays at
    // 1440 by 900, so a test that depends on another size must resize again.
    void shoot(const QString& name, const std::function<void()>& prepare = {}) {
        struct Size {
            const char* name;
            int w, h;
        } sizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};
        for (bool dark : {false, true}) {
            TovraContext::applyAppTheme(dark);
            for (const Size& s : sizes) {
                nav->resize(s.w, s.h);
                if (prepare) prepare();
                settle(400);
                saveShot(nav, u"%1-%2-%3"_s.arg(name, QLatin1String(s.name), dark ? u"dark"_s : u"light"_s));
            }
        }
        TovraContext::applyAppTheme(false);
    }

    // Steps the animation time for the whole test; settle() is the usual way to use it.
    SteppingAnimationDriver clock;
    // Created in SetUp and deleted in TearDown.
    Navigator* nav = nullptr;
    // Points at the object that install() returns. It records the share requests and is not
    // deleted here.
    TestShareSheet* sheet = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- pure rules

TEST(KeiReportRules, ButtonsBarsAndTexts) {
    // The values fit (row - 48) / 7 held between 30 and 46: a row of 300 gives 252 / 7 = 36. At
    // 370 the result reaches 46 and at 258 it reaches 30, so wider and narrower rows stay at those
    // limits.
    struct Diameter {
        double row, d;
    } diameters[] = {{600, 46}, {370, 46}, {300, 36}, {258, 30}, {120, 30}};
    for (const auto& c : diameters) EXPECT_DOUBLE_EQ(KeiReport::optionDiameter(c.row), c.d) << c.row;
    // A whole percentage prints without decimals, any other with one.
    EXPECT_EQ(KeiReport::pctText(12), u"12%"_s);
    EXPECT_EQ(KeiReport::pctText(12.34), u"12.3%"_s);
    // Zero still fills 2% of the bar, so an empty share remains visible.
    EXPECT_DOUBLE_EQ(KeiReport::pctFraction(0), 0.02);
    EXPECT_DOUBLE_EQ(KeiReport::pctFraction(100), 1.0);
    // The range -1..1 is mapped onto 0..1 by (mean + 1) / 2, so a neutral mean sits in the middle.
    EXPECT_DOUBLE_EQ(KeiReport::dimFraction(-1), 0.0);
    EXPECT_DOUBLE_EQ(KeiReport::dimFraction(0), 0.5);
    EXPECT_DOUBLE_EQ(KeiReport::dimFraction(1), 1.0);
    // Six digits get full opacity, eight digits start with the alpha value, and text that is not a
    // colour gives the default accent.
    EXPECT_EQ(KeiReport::hexColor(u"#7A6857"_s).rgba(), 0xFF7A6857u);
    EXPECT_EQ(KeiReport::hexColor(u"#80112233"_s).rgba(), 0x80112233u);
    EXPECT_EQ(KeiReport::hexColor(u"teal"_s).rgba(), KeiReport::kDefaultAccent);
    EXPECT_EQ(KeiReport::accentOf(nullptr).rgba(), 0xFF7A6857u);
    // 00:30 local time on 1 January is that day.
    EXPECT_EQ(KeiReport::dateText(QDateTime(QDate(2026, 1, 1), QTime(0, 30)).toMSecsSinceEpoch()), u"2026.01.01"_s);
    EXPECT_EQ(KeiReport::dateText(QDateTime(QDate(2025, 3, 5), QTime(12, 0)).toMSecsSinceEpoch()), u"2025.03.05"_s);
    // The widths imply a gap of 12 between cells: 4 × 149 + 3 × 12 = 632 and 2 × 294 + 12 = 600.
    EXPECT_EQ(KeiReport::telemetryColumns(632), 4);
    EXPECT_DOUBLE_EQ(KeiReport::telemetryCellWidth(632), 149);
    EXPECT_EQ(KeiReport::telemetryColumns(600), 2);
    EXPECT_DOUBLE_EQ(KeiReport::telemetryCellWidth(600), 294);
    // The limit is inclusive, so 560 already puts the two parts side by side.
    EXPECT_FALSE(KeiReport::heroSideBySide(559));
    EXPECT_TRUE(KeiReport::heroSideBySide(560));
}

TEST(KeiReportRules, AuditRowsAndShareRows) {
    KeiAudit a;
    a.antonymScore = 61;
    a.longstring = 8;
    a.ersPct = 35;
    struct Case {
        double ars, median;
        QString arsText, medianText;
        // The alarm expected on the median time. Despite the name it is set for the shortest time:
        // 1.19 s raises it and 1.2 s does not. The text keeps two decimals for 1.19, since one
        // decimal would print it as 1.2.
        bool slow;
    } cases[] = {{0.25, 1.19, u"+0.25"_s, u"1.19s"_s, true},
                 {-0.25, 1.2, u"-0.25"_s, u"1.2s"_s, false},
                 {0, 3, u"0.00"_s, u"3.0s"_s, false}};
    for (const Case& c : cases) {
        a.ars = c.ars;
        a.medianSec = c.median;
        const auto rows = KeiReport::auditRows(a);
        // Stops here on a wrong count, because the lines below index up to the fifth row.
        ASSERT_EQ(rows.size(), 5);
        EXPECT_EQ(rows[0].value, u"61 / 100"_s);
        EXPECT_TRUE(rows[0].alarm);
        EXPECT_EQ(rows[1].value, u"8 题"_s);
        EXPECT_TRUE(rows[1].alarm);
        EXPECT_EQ(rows[2].value, c.arsText);
        EXPECT_EQ(rows[3].value, u"35%"_s);
        EXPECT_EQ(rows[4].value, c.medianText);
        EXPECT_EQ(rows[4].alarm, c.slow);
    }
    // The percentage is (mean + 1) / 2 × 100, rounded: 0.25 gives 62.5 and so 63, and -0.25 gives
    // 37.5 and so 38. A mean of exactly 0 counts as the high pole. The bar follows the rounded
    // percentage, hence 0.63 and not 0.625, and never falls below 0.05.
    struct Dim {
        double mean;
        int pct;
        QString pole;
        double fraction;
    } dims[] = {{0, 50, u"高"_s, 0.5}, {-1, 0, u"低"_s, 0.05}, {1, 100, u"高"_s, 1.0}, {0.25, 63, u"高"_s, 0.63},
                {-0.25, 38, u"低"_s, 0.38}};
    for (const Dim& d : dims) {
        KeiDimensionScore s;
        s.low = u"低"_s;
        s.high = u"高"_s;
        s.mean = d.mean;
        const KeiReport::ShareDim row = KeiReport::shareDim(s);
        EXPECT_EQ(row.pct, d.pct) << d.mean;
        EXPECT_EQ(row.pole, d.pole) << d.mean;
        EXPECT_DOUBLE_EQ(row.fraction, d.fraction) << d.mean;
    }
    KeiResult r = keiScreensResult();
    EXPECT_EQ(KeiReport::shareChips(r), (QStringList{u"单核主导"_s, u"稳定率 72%"_s, u"集中度 64/100"_s, u"次核 潮汐系"_s}));
    // With a single ranked type there is no secondary one, so both the chip and the part of the
    // share text that name it disappear.
    r.ranked = r.ranked.mid(0, 1);
    EXPECT_EQ(KeiReport::shareChips(r).size(), 3);
    EXPECT_FALSE(keiShareText(std::nullopt, r).contains(u"次核"_s));
}

// ---------------------------------------------------------------- figures

TEST(KeiFigures, RadarGeometryForThreeAndFiveAxes) {
    // The radius is half the shorter side less 26 for the labels: 105 - 26 = 79 here, and 80 - 26
    // = 54 for the 200 by 160 canvas below.
    const KeiRadarGeometry five = KeiRadarGeometry::of(QSizeF(210, 210), 5, 5);
    ASSERT_TRUE(five.drawable());
    EXPECT_DOUBLE_EQ(five.radius, 79);
    EXPECT_NEAR(five.valuePoint(0, 0).x(), 105, 1e-9);
    EXPECT_NEAR(five.valuePoint(0, 0).y(), 105 - 39.5, 1e-9);  // 0 on the inner ring, straight up
    EXPECT_NEAR(five.valuePoint(0, -1).y(), 105, 1e-9);        // −1 at the centre
    EXPECT_NEAR(five.valuePoint(2, 1.25).x(), five.axisPoint(2, 1).x(), 1e-9);  // archetype entries stop at the ring
    // Axes start straight up and go clockwise in equal steps. With five of them axis 1 lies at -90
    // + 72 = -18 degrees, that is -0.1π; y grows downwards, so a negative sine means above the
    // centre.
    const QPointF upperRight = five.axisPoint(1, 1);
    EXPECT_NEAR(upperRight.x(), 105 + 79 * std::cos(-0.1 * std::numbers::pi), 1e-9);
    EXPECT_NEAR(upperRight.y(), 105 + 79 * std::sin(-0.1 * std::numbers::pi), 1e-9);

    // The two counts differ, and the smaller one, 3, decides how many axes are drawn.
    const KeiRadarGeometry three = KeiRadarGeometry::of(QSizeF(200, 160), 3, 4);
    EXPECT_EQ(three.n, 3);
    EXPECT_DOUBLE_EQ(three.radius, 54);
    // Axis 1 of three lies at -90 + 120 = 30 degrees, below the centre on the right.
    const QPointF lowerRight = three.valuePoint(1, 1);
    EXPECT_NEAR(lowerRight.x(), 100 + 54 * std::sqrt(3.0) / 2, 1e-9);
    EXPECT_NEAR(lowerRight.y(), 80 + 54 * 0.5, 1e-9);
    // Axis 2 lies at 150 degrees. A value of 0 is half of the radius 54, so the point is 27 from
    // the centre.
    EXPECT_NEAR(three.valuePoint(2, 0).x(), 100 - 27 * std::sqrt(3.0) / 2, 1e-9);

    // The labels: centred on an upright axis, starting at the anchor to the right, ending at it to the left.
    const QSizeF label(40, 14);
    const QSizeF canvas(210, 210);
    EXPECT_NEAR(five.labelTopLeft(0, label, canvas).x(), 105 - 20, 1e-9);
    // Labels are anchored 12 outside the ring, at 79 + 12 = 91 from the centre, and are centred on
    // that height by half of their own 14.
    EXPECT_NEAR(five.labelTopLeft(0, label, canvas).y(), 105 - 91 - 7, 1e-9);
    // The anchor is at about 191.5, too far right for a label 40 wide, so the right edge wins: 210
    // - 40 - 2 = 168.
    EXPECT_NEAR(five.labelTopLeft(1, label, canvas).x(), std::min(105 + 91 * std::cos(-0.1 * std::numbers::pi), 210 - 40 - 2.0),
                1e-9);
    // Axis 3 points down to the left. Its label starts at about 11.5, inside the margin of 2, so
    // nothing is clamped.
    EXPECT_NEAR(five.labelTopLeft(3, label, canvas).x(), 105 + 91 * std::cos(0.7 * std::numbers::pi) - 40, 1e-9);
    EXPECT_DOUBLE_EQ(five.labelTopLeft(4, label, canvas).x(), 2);  // clamped at the left edge

    // Three axes are the least that can be drawn, and the radius must be above zero: a height of
    // 52 leaves 26 - 26 = 0, while 53 leaves 0.5.
    EXPECT_FALSE(KeiRadarGeometry::of(QSizeF(210, 210), 2, 5).drawable());
    EXPECT_FALSE(KeiRadarGeometry::of(QSizeF(300, 52), 5, 5).drawable());
    EXPECT_TRUE(KeiRadarGeometry::of(QSizeF(300, 53), 5, 5).drawable());
}

// At 60 by 60 the ring has a radius of just 4 and the label anchors lie 16 from the centre, so
// labels of this size would run over the edge unless they are pushed back inside the margin of 2.
TEST(KeiFigures, LabelsStayInsideSmallCanvases) {
    const QSizeF canvas(60, 60);
    const KeiRadarGeometry g = KeiRadarGeometry::of(canvas, 5, 5);
    ASSERT_TRUE(g.drawable());
    for (int i = 0; i < 5; ++i) {
        const QSizeF label(40, 14);
        const QPointF at = g.labelTopLeft(i, label, canvas);
        EXPECT_GE(at.x(), 2) << i;
        EXPECT_LE(at.x() + label.width(), 58) << i;
        EXPECT_GE(at.y(), 2) << i;
        EXPECT_LE(at.y() + label.height(), 58) << i;
        // A label wider than the canvas starts at 2.
        EXPECT_DOUBLE_EQ(g.labelTopLeft(i, QSizeF(70, 80), canvas).x(), 2) << i;
        EXPECT_DOUBLE_EQ(g.labelTopLeft(i, QSizeF(70, 80), canvas).y(), 2) << i;
    }
}

TEST(KeiFigures, AttachmentPlaneAndDashes) {
    const KeiPlaneGeometry g = KeiPlaneGeometry::of(QSizeF(252, 226));
    ASSERT_TRUE(g.drawable());
    // The plane leaves the same 26 on each side: 126 - 26 = 100 and 113 - 26 = 87.
    EXPECT_DOUBLE_EQ(g.halfW, 100);
    EXPECT_DOUBLE_EQ(g.halfH, 87);
    // The half axis is 1.96 times the argument, scaled to the plane: 0.04 × 1.96 × 2 × 100 = 15.68
    // wide and, with 87, 13.64 high.
    const QSizeF e = g.ellipseSize(0.04, 0.04);
    EXPECT_NEAR(e.width(), 15.68, 0.005);
    EXPECT_NEAR(e.height(), 13.64, 0.005);
    // 0.6 × 1.96 is more than 1, so the ellipse is capped at the full width of 200, and a zero
    // error still leaves 2 so that it can be seen.
    EXPECT_DOUBLE_EQ(g.ellipseSize(0.6, 0).width(), 200);
    EXPECT_DOUBLE_EQ(g.ellipseSize(0.6, 0).height(), 2);
    EXPECT_EQ(g.point(0, 0), QPointF(126, 113));
    EXPECT_EQ(g.point(0.5, 0.5), QPointF(176, 69.5));  // anxious to the right, avoidant upwards
    EXPECT_EQ(g.point(3, -3), QPointF(226, 200));      // beyond ±1 on the frame's edge
    EXPECT_FALSE(KeiPlaneGeometry::of(QSizeF(52, 200)).drawable());
    EXPECT_FALSE(KeiPlaneGeometry::of(QSizeF(200, 52)).drawable());

    // One dash and one gap take 7. The second dash would run from 7 to 11 and is cut at the line's
    // end.
    const auto runs = keiDashRuns(10, 4, 3);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0], std::make_pair(0.0, 4.0));
    EXPECT_EQ(runs[1], std::make_pair(7.0, 10.0));
    // A square of side 10 cut in dashes of 4 with gaps of 3: the dash at 7..11 turns the first corner.
    const QList<QPolygonF> pieces = keiDashPieces(QPolygonF({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 4, 3);
    // The outline is closed, with a length of 40 including the side back to the start. Dashes
    // begin at 0, 7, 14, 21, 28 and 35, which makes six.
    ASSERT_EQ(pieces.size(), 6);
    EXPECT_EQ(pieces[1], QPolygonF({{7, 0}, {10, 0}, {10, 1}}));
}

// The user's values of 1 put each vertex on the ring, while the archetype's values of -1 collapse
// into the centre. Accent colour at the top vertex can therefore come from the user's shape alone.
TEST(KeiFigures, RadarPaintsTheUserShapeInTheAccent) {
    QImage img(210, 210, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        // The painter lives in its own block, so painting has ended before the image's pixels are
        // read.
        QPainter p(&img);
        paintKeiRadar(p, QSizeF(210, 210),
                      {{1, 1, 1, 1, 1}, {-1, -1, -1, -1, -1}, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s},
                       QColor(0xD9, 0x53, 0x4F), Qt::gray, Qt::gray});
    }
    const QColor top = img.pixelColor(105, 105 - 79);  // the first vertex's dot
    // Loose limits instead of the exact accent colour, as smoothing may mix in the background.
    EXPECT_GT(top.red(), 180);
    EXPECT_LT(top.green(), 120);
    // Two axes: nothing at all.
    QImage blank(210, 210, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    {
        QPainter p(&blank);
        paintKeiRadar(p, QSizeF(210, 210), {{1, 1}, {1, 1}, {u"a"_s, u"b"_s}, Qt::red, Qt::gray, Qt::gray});
    }
    // The same place that carried the vertex in the picture above is still white.
    EXPECT_EQ(blank.pixelColor(105, 26), QColor(Qt::white));
}

// ---------------------------------------------------------------- screens

TEST_F(KeiScreensTest, TheRoutesOpenTheRealPage) {
    // Goes through the app's route factory, unlike openKei(), so the page has to load its bank
    // itself. The page and then its bank may each arrive later, which is why both are waited for.
    nav->pushNamed(u"/kei"_s);
    settle(800);
    ASSERT_TRUE(waitUntil([&] { return nav->top()->widget()->findChild<KeiPage*>() != nullptr; }));
    auto* page = nav->top()->widget()->findChild<KeiPage*>();
    ASSERT_TRUE(waitUntil([&] { return page->controller()->bank().has_value(); }));
    settle(100);
    EXPECT_EQ(page->controller()->itemCount(), 40);
    EXPECT_TRUE(page->findChild<QWidget*>(u"kei-test-card"_s));
    EXPECT_FALSE(labelText(u"kei-title"_s).isEmpty());
}

// Checks exact delays by stopping one millisecond before each is due. Item times come from Clock,
// so the steps of the member clock do not show up in itemMs().
TEST_F(KeiScreensTest, AdvanceAndSubmitDelaysFollowTheSteppedClock) {
    KeiPage* page = openKei();
    ASSERT_NE(page, nullptr);
    KeiPageController* c = page->controller();
    tap(find(u"kei-start"_s), 50);
    EXPECT_EQ(labelText(u"kei-counter"_s), u"第 1 / 40 题"_s);
    EXPECT_EQ(labelText(u"kei-status"_s), u"请选择最符合你的程度"_s);
    EXPECT_FALSE(find<TovraButton>(u"kei-prev"_s)->isEnabledButton());
    EXPECT_DOUBLE_EQ(c->progress(), 0);

    // Two choices within 170 ms advance once, 170 ms after the second, keeping the second.
    Clock::advance(1200);
    tap(option(2));
    // Progress counts answered items, not the position: it moves as soon as a choice is made and
    // stays at 1/40 when item 2 appears.
    EXPECT_DOUBLE_EQ(c->progress(), 1.0 / 40);
    EXPECT_EQ(labelText(u"kei-status"_s), u"已记录，继续下一题"_s);
    clock.advance(100);
    Clock::advance(100);
    tap(option(-1));
    // The second choice starts the wait again. Had the first one kept running, the quiz would have
    // moved on 70 ms after the second.
    clock.advance(KeiPageController::kAdvanceMs - 1);
    EXPECT_EQ(c->index(), 0);
    clock.advance(1);
    EXPECT_EQ(c->index(), 1);
    EXPECT_EQ(c->answers()[0], -1);
    // The time runs from the start of the item to the last choice: 1200 + 100 ms.
    EXPECT_EQ(c->itemMs()[0], 1300);
    EXPECT_TRUE(page->itemFade()->isRunning());  // the item card cross-fades
    settle(250);
    EXPECT_EQ(labelText(u"kei-counter"_s), u"第 2 / 40 题"_s);
    EXPECT_DOUBLE_EQ(c->progress(), 1.0 / 40);
    EXPECT_FALSE(page->itemFade()->isRunning());
    // Leaves the window at its widest, so the rest of this test runs at 1440 by 900.
    shoot(u"kei-quiz"_s);

    // Back from item 3 to item 2: the old answer stays, a new one counts from the return.
    tap(option(1));
    clock.advance(KeiPageController::kAdvanceMs);
    settle(200);
    ASSERT_EQ(c->index(), 2);
    tap(find(u"kei-prev"_s), 60);
    ASSERT_EQ(c->index(), 1);
    EXPECT_TRUE(qobject_cast<KeiOptionButton*>(option(1))->isSelected());
    Clock::advance(700);
    tap(option(3));
    clock.advance(KeiPageController::kAdvanceMs);
    EXPECT_EQ(c->answers()[1], 3);
    EXPECT_EQ(c->itemMs()[1], 700);

    // The last item: 160 ms, then the submission; a second choice in the wait stores once.
    for (int i = c->index(); i < 39; ++i) {
        tap(option(0));
        clock.advance(KeiPageController::kAdvanceMs);
    }
    settle(200);
    ASSERT_EQ(c->index(), 39);
    tap(option(-3));
    clock.advance(100);
    tap(option(3));
    // Unlike the advance, the submit delay is not started again by a second choice. It counts from
    // the first: 100 ms have passed, 59 follow here, and the next single step reaches 160.
    clock.advance(KeiPageController::kSubmitDelayMs - 101);
    EXPECT_EQ(c->phase(), KeiPageController::Phase::quiz);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return c->phase() == KeiPageController::Phase::result; }));
    settle(200);
    // Two choices on the last item still give one stored record, and it holds the later answer.
    EXPECT_EQ(KeiStore::load().size(), 1);
    EXPECT_EQ(c->answers()[39], 3);
}

// The row is resized by itself, without the page's layout, so the widths are exactly the ones
// given.
TEST_F(KeiScreensTest, OptionButtonsFitTheirRow) {
    KeiPage* page = openKei(1024, 768);
    tap(find(u"kei-start"_s), 50);
    auto* row = find<KeiOptionRow>(u"kei-options"_s);
    ASSERT_NE(row, nullptr);
    struct Case {
        int width;
        int diameter;
    } cases[] = {{600, 46}, {300, 36}, {200, 30}};
    for (const Case& c : cases) {
        row->resize(c.width, row->height());
        EXPECT_EQ(row->buttons()[0]->width(), c.diameter) << c.width;
        EXPECT_EQ(row->buttons()[0]->x(), 0);
        // Seven buttons of 30 need 210, so the row of 200 cannot hold them and the right edge is
        // not compared. QRect::right() is one less than the true edge, hence the + 1.
        if (c.width >= 7 * c.diameter) EXPECT_EQ(row->buttons()[6]->geometry().right() + 1, c.width) << c.width;
    }
    EXPECT_EQ(row->button(-3)->accessibleName(), u"1 级"_s);
    EXPECT_EQ(row->button(3)->accessibleName(), u"7 级"_s);
    // The keyboard: arrows move between the buttons, Space chooses.
    row->button(0)->setFocus();
    QTest::keyClick(row->button(0), Qt::Key_Right);
    ASSERT_EQ(QApplication::focusWidget(), row->button(1));
    QTest::keyClick(row->button(1), Qt::Key_Space);
    // Choosing by keyboard stores the answer at once; the item changes only after the usual delay.
    EXPECT_EQ(page->controller()->answers()[0], 1);
    clock.advance(KeiPageController::kAdvanceMs);
    settle(250);
    // The focus lands on the same place of the next item.
    EXPECT_EQ(QApplication::focusWidget(), option(1));
}

// Scores the same answers directly and through the screens, then compares. This holds while seed,
// bank, answers and item times are the same on both sides.
TEST_F(KeiScreensTest, AFullRunShowsTheExpectedArchetype) {
    const KeiBank bank = keiScreensBank();
    const QList<int> answers = keiAnswersToward(bank, u"helm"_s);
    KeiRng rng(kScreensSeed);
    const KeiResult expected = KeiScoring::analyze(answers, bank, QList<int>(40, 2500), rng);
    // Makes sure the constructed answers do lead to helm before the screens are involved;
    // otherwise the later comparisons would mean little.
    ASSERT_EQ(expected.typeId, u"helm"_s);
    KeiPage* page = openKei();
    shoot(u"kei-intro"_s);
    runQuiz(page, answers);
    const KeiResult& shown = page->controller()->record()->result;
    // The injected seed makes the simulation repeatable.
    EXPECT_EQ(shown.typeId, expected.typeId);
    EXPECT_EQ(shown.stabilityPct, expected.stabilityPct);
    EXPECT_EQ(shown.driftName, expected.driftName);
    EXPECT_EQ(shown.driftPct, expected.driftPct);
    EXPECT_EQ(labelText(u"kei-type-name"_s), bank.byId(u"helm"_s)->name);
    // The English name is shown in capitals, while the bank keeps its own spelling.
    EXPECT_EQ(labelText(u"kei-type-en"_s), bank.byId(u"helm"_s)->en.toUpper());
    EXPECT_EQ(labelText(u"kei-cell-value-0"_s), expected.attachment);
    EXPECT_EQ(labelText(u"kei-cell-value-1"_s), QString::number(expected.stabilityPct) + u'%');
    EXPECT_EQ(labelText(u"kei-cell-value-3"_s), expected.audit->validityStatus);
    EXPECT_EQ(page->shareCard()->accent(), KeiReport::hexColor(bank.byId(u"helm"_s)->accent));
    // Without a gateway the reading fails and the card offers to try again; nothing is stored.
    ASSERT_TRUE(waitUntil([&] { return page->controller()->aiFailed(); }));
    settle(60);
    EXPECT_EQ(labelText(u"kei-ai-state"_s), u"生成失败，检查网络后可以重试。"_s);
    EXPECT_TRUE(find(u"kei-ai-generate"_s));
    EXPECT_FALSE(KeiStore::load().value(0).aiInsight.has_value());
    shoot(u"kei-result-profile"_s);
}

// Opens a stored record from the history, so the figures are those of the sample result and no
// quiz has to be run.
TEST_F(KeiScreensTest, ReportBreakpointsTabsAndTheirCrossFade) {
    KeiResult r = keiScreensResult();
    // Waits until the record is saved, since its id is read from the store to find the history
    // row.
    waitTask(KeiStore::add(r));
    KeiPage* page = openKei(1440, 900);
    tap(find(u"kei-history-"_s + KeiStore::load()[0].id), 300);
    ASSERT_EQ(page->controller()->phase(), KeiPageController::Phase::result);
    // A record from the history does not ask the assistant.
    EXPECT_FALSE(page->controller()->aiBusy());
    EXPECT_EQ(labelText(u"kei-ai-state"_s), u"暂未生成解读。"_s);
    EXPECT_EQ(labelText(u"kei-warnings"_s), u"效度审计提示：中位单题耗时偏短。"_s);
    EXPECT_EQ(labelText(u"kei-cell-value-3"_s), u"需留意"_s);
    EXPECT_EQ(labelText(u"kei-pct-mist-value"_s), u"0%"_s);
    // The label says 0% but the bar keeps its smallest fill of 0.02.
    EXPECT_DOUBLE_EQ(find<TovraProgressBar>(u"kei-pct-mist-bar"_s)->value(), 0.02);
    // The sample has no drift, and the check accepts a missing label as well as an empty one.
    EXPECT_EQ(labelText(u"kei-drift"_s), QString());

    auto* hero = find<KeiHeroBlock>(u"kei-hero-block"_s);
    auto* strip = find<KeiTelemetryStrip>(u"kei-telemetry"_s);
    ASSERT_TRUE(hero && strip);
    EXPECT_TRUE(hero->sideBySide());
    EXPECT_EQ(strip->columns(), 4);
    EXPECT_GT(find(u"kei-radar"_s)->x(), 300);
    // At 632 the cells are 149 wide with gaps of 12, so the second one starts at 161.
    strip->resize(632, strip->heightForWidth(632));
    EXPECT_EQ(strip->cellViews()[1]->x(), 161);
    EXPECT_EQ(strip->cellViews()[1]->width(), 149);
    nav->resize(390, 844);
    settle(300);
    EXPECT_FALSE(hero->sideBySide());
    EXPECT_EQ(strip->columns(), 2);
    // With two columns the third cell opens the second row, at the left edge and below the first.
    EXPECT_EQ(strip->cellViews()[2]->x(), 0);
    EXPECT_GT(strip->cellViews()[2]->y(), 0);
    EXPECT_GT(find(u"kei-radar"_s)->y(), 60);

    // The tabs: a 200 ms cross-fade; the old pane shows beneath the new one until it has faded.
    auto* fade = page->paneFade();
    EXPECT_TRUE(find(u"kei-pane-0"_s));
    // No time is stepped after this click, so the next checks see the very start of the fade.
    tap(find(u"kei-tab-1"_s));
    EXPECT_EQ(page->controller()->tab(), 1);
    EXPECT_TRUE(fade->isRunning());
    EXPECT_DOUBLE_EQ(fade->incomingOpacity(), 0);
    EXPECT_DOUBLE_EQ(fade->outgoingOpacity(), 1);
    EXPECT_TRUE(find(u"kei-pane-0"_s)->isVisible());
    settle(250);
    EXPECT_FALSE(fade->isRunning());
    EXPECT_DOUBLE_EQ(fade->incomingOpacity(), 1);
    EXPECT_DOUBLE_EQ(fade->outgoingOpacity(), 0);
    // The old pane may be gone or merely hidden; either is accepted.
    EXPECT_FALSE(find(u"kei-pane-0"_s) && find(u"kei-pane-0"_s)->isVisible());
    EXPECT_EQ(fade->child()->objectName(), u"kei-pane-1"_s);
    EXPECT_EQ(labelText(u"kei-audit-value-4"_s), u"1.19s"_s);
    EXPECT_EQ(labelText(u"kei-audit-value-2"_s), u"-0.25"_s);
    EXPECT_EQ(labelText(u"kei-ci-d0"_s), u"95% CI -0.60 ~ -0.20"_s);
    EXPECT_EQ(labelText(u"kei-plane-caption"_s), u"(-0.40, -0.30) · 虚线椭圆为 95% 置信误差域"_s);
    auto* plane = find<KeiPlaneView>(u"kei-plane"_s);
    // The tolerance leaves room for rounding to whole pixels.
    EXPECT_NEAR(double(plane->height()) / plane->width(), 137.0 / 155.0, 0.01);
    shoot(u"kei-result-metrics"_s);
    // Reduced motion switches at once.
    Motion::setReduced(true);
    // Again no time is stepped, so the new pane must be in place as soon as the click returns.
    tap(find(u"kei-tab-2"_s));
    EXPECT_FALSE(fade->isRunning());
    EXPECT_EQ(fade->child()->objectName(), u"kei-pane-2"_s);
    Motion::setReduced(false);
    EXPECT_EQ(labelText(u"kei-best-0-factors"_s), u"依恋安全 90 · 边界契合 80"_s);
    EXPECT_EQ(labelText(u"kei-hard-header"_s), u"结构性摩擦预警 · TOP 2"_s);
    shoot(u"kei-result-dynamics"_s);
    // Opening another record goes back to the first tab.
    tap(find(u"kei-again"_s), 100);
    EXPECT_EQ(page->controller()->phase(), KeiPageController::Phase::quiz);
    EXPECT_EQ(page->controller()->tab(), 0);
}

// The records name an archetype that the bank lacks, hold no audit and rank a single type, so each
// part of the report that needs one of these must leave it out or show a substitute.
TEST_F(KeiScreensTest, HistoryOldRecordsAndAMissingArchetype) {
    KeiResult r = keiScreensResult(u"gone"_s);
    r.audit.reset();
    r.ranked = r.ranked.mid(0, 1);
    for (int i = 0; i < 12; ++i) {
        // Gives every record its own time.
        Clock::advance(1000);
        waitTask(KeiStore::add(r));
    }
    KeiPage* page = openKei();
    EXPECT_EQ(labelText(u"kei-history-count"_s), u"12 次 · 云端同步"_s);
    const QList<KeiRecord> records = KeiStore::load();
    // The count shows all 12 records, but the list stops after five: index 4 has a row and index 5
    // has none.
    EXPECT_TRUE(find(u"kei-history-"_s + records[4].id));
    EXPECT_FALSE(find(u"kei-history-"_s + records[5].id));
    shoot(u"kei-intro-history"_s);
    tap(find(u"kei-history-"_s + records[0].id), 300);
    ASSERT_EQ(page->controller()->phase(), KeiPageController::Phase::result);
    // Without an audit the validity cell shows a dash.
    EXPECT_EQ(labelText(u"kei-cell-value-3"_s), u"—"_s);
    EXPECT_FALSE(find(u"kei-warnings"_s));
    EXPECT_FALSE(find(u"kei-type-en"_s));
    EXPECT_FALSE(find(u"kei-mechanism"_s));
    auto* card = page->shareCard();
    EXPECT_FALSE(card->hasPrototype());
    // The same default accent that accentOf() gives for a missing archetype.
    EXPECT_EQ(card->accent().rgba(), 0xFF7A6857u);
    EXPECT_EQ(card->chips().size(), 3);
    // The radar overlays the user's own vector.
    auto* radar = find<KeiRadarView>(u"kei-radar"_s);
    EXPECT_EQ(radar->spec().prototypeVec, r.vec);
    tap(find(u"kei-tab-1"_s), 300);
    EXPECT_TRUE(find(u"kei-audit-old"_s));
}

// The first page has no answers and closes without a question. The second has one, so every way
// out leads through the dialog.
TEST_F(KeiScreensTest, QuitAsksOnlyOnceSomethingIsAnswered) {
    KeiPage* page = openKei();
    tap(find(u"kei-start"_s), 50);
    tap(find(u"kei-close"_s), 300);
    EXPECT_NE(nav->top()->widget(), page);

    page = openKei();
    tap(find(u"kei-start"_s), 50);
    tap(option(1));
    clock.advance(KeiPageController::kAdvanceMs);
    tap(page->findChild<QWidget*>(u"kei-close"_s), 400);
    ASSERT_TRUE(find(u"kei-quit-dialog"_s));
    tap(find(u"kei-quit-stay"_s), 400);
    EXPECT_EQ(nav->top()->widget(), page);
    // Staying keeps both the answer given and the item reached.
    EXPECT_EQ(page->controller()->answers()[0], 1);
    EXPECT_EQ(page->controller()->index(), 1);
    // Esc asks the route, which asks the same question; a tap outside keeps the quiz.
    EXPECT_FALSE(nav->maybePop());
    settle(400);
    ASSERT_TRUE(find(u"kei-quit-dialog"_s));
    // The top widget is now the dialog's, and a point near its corner lies outside the box. The
    // click closes the dialog and leaves the quiz open.
    QTest::mouseClick(nav->top()->widget(), Qt::LeftButton, {}, QPoint(5, 5));
    settle(400);
    EXPECT_EQ(nav->top()->widget(), page);
    tap(page->findChild<QWidget*>(u"kei-close"_s), 400);
    tap(find(u"kei-quit-leave"_s), 400);
    EXPECT_NE(nav->top()->widget(), page);
    // Leaving midway stores no record.
    EXPECT_TRUE(KeiStore::load().isEmpty());
}

// Follows one share from the click to the finished picture and text, then a second one that is
// refused.
TEST_F(KeiScreensTest, TheShareCardBecomesThePicture) {
    KeiResult r = keiScreensResult();
    waitTask(KeiStore::add(r));
    KeiPage* page = openKei();
    tap(find(u"kei-history-"_s + KeiStore::load()[0].id), 300);
    KeiShareCard* card = page->shareCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(KeiShareCard::testLink(), tovraWebLink(u"/#/kei"_s));
    EXPECT_EQ(KeiShareCard::shortLink(), QUrl(tovraWebLink({})).host() + u"/kei"_s);
    // Compares the modules of the code, which proves that the card carries the test link.
    EXPECT_EQ(card->qr().dark, qrEncode(KeiShareCard::testLink(), QrLevel::L).dark);
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        settle(100);
        saveShot(card, dark ? u"kei-share-card-dark"_s : u"kei-share-card-light"_s);
    }
    TovraContext::applyAppTheme(false);
    settle(100);

    // No time is stepped here, so the button is seen in its busy state before the picture is made.
    tap(find(u"kei-share"_s));
    auto* share = find<TovraButton>(u"kei-share"_s);
    EXPECT_EQ(share->label(), u"生成中…"_s);
    EXPECT_FALSE(share->isEnabledButton());
    settle(600);
    ASSERT_EQ(sheet->shares.size(), 1);
    // Refers to an element in the list, so it should be read before another share is made, which
    // could move the elements.
    const ShareRequest& req = sheet->shares.first();
    ASSERT_EQ(req.files.size(), 1);
    EXPECT_EQ(req.files[0].fileName, u"Tovra-Kei-harbor.png"_s);
    EXPECT_EQ(req.files[0].mimeType, u"image/png"_s);
    const QImage png = QImage::fromData(req.files[0].bytes, "PNG");
    // The picture has three times the card's size, so the limit of 1260 below stands for a card at
    // most 420 wide.
    EXPECT_EQ(png.width(), card->width() * 3);
    EXPECT_EQ(png.height(), card->height() * 3);
    EXPECT_LE(png.width(), 1260);
    EXPECT_EQ(png.pixelColor(1, 1).alpha(), 0);  // the margin is transparent
    const KeiBank bank = keiScreensBank();
    // The text is built from the bank's archetype and the stored result, as the page does for the
    // record on screen.
    EXPECT_EQ(req.text, keiShareText(*bank.byId(u"harbor"_s), r));
    EXPECT_TRUE(req.text.contains(u" · 次核 潮汐系 23.0%"_s));
    EXPECT_TRUE(req.origin.has_value());
    EXPECT_EQ(toast(), u"分享卡片已生成"_s);
    EXPECT_EQ(share->label(), u"分享结果"_s);

    // A refused hand-over says so and frees the button.
    sheet->failShares = true;
    tap(share);
    settle(600);
    EXPECT_EQ(toast(), u"分享失败，请检查网络或稍后再试"_s);
    EXPECT_TRUE(share->isEnabledButton());
}

// The first request is held back while a second run finishes, so the older reading arrives when
// another record is on screen. It must be saved to the record that it was asked for.
TEST_F(KeiScreensTest, ALateReadingStaysWithItsOwnRecord) {
    TestGateway gateway;
    // Seventy characters are above the 60 needed for a reading to be accepted.
    gateway.reply({.status = 200, .body = TestGateway::completion(QString(70, QChar(u'旧'))), .held = true});
    const KeiBank bank = keiScreensBank();
    KeiPage* page = openKei();
    KeiPageController* c = page->controller();
    runQuiz(page, keiAnswersToward(bank, u"harbor"_s));
    // Keeps a copy of the id, because the second run replaces the controller's record.
    const QString first = c->record()->id;
    EXPECT_TRUE(c->aiBusy());
    // Puts time between the two records.
    Clock::advance(5000);
    tap(find(u"kei-again"_s), 60);
    runQuiz(page, keiAnswersToward(bank, u"island"_s));
    ASSERT_NE(c->record()->id, first);
    // The newer result's reading comes back empty: its card offers to try again.
    ASSERT_TRUE(waitUntil([&] { return c->aiFailed(); }));
    ASSERT_TRUE(waitUntil([&] { return gateway.server().heldCount() == 1; }));
    EXPECT_EQ(gateway.server().release(), 1);
    // value() gives an empty record while the index does not exist, so polling is harmless. The
    // newest record comes first, which puts the older run at index 1.
    ASSERT_TRUE(waitUntil([&] { return KeiStore::load().value(1).aiInsight.has_value(); }));
    const QList<KeiRecord> rs = KeiStore::load();
    EXPECT_EQ(rs[1].id, first);
    EXPECT_EQ(rs[1].aiInsight, QString(70, QChar(u'旧')));
    EXPECT_FALSE(rs[0].aiInsight.has_value());
    EXPECT_FALSE(c->aiText().has_value());  // the card on screen keeps its own state
    EXPECT_TRUE(c->aiFailed());
}
