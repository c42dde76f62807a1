/*
 * Exercises the placeholder and feedback widgets by building them and reading back pixels,
 * visibility, geometry and accessible names. Time moves in two ways: the shared skeleton phase is
 * stepped by hand through a clock and an animation driver, while the lazy page waits on a real 20
 * ms timer. Reduced motion and the loader's attempt counter are static state that outlives a test,
 * so teardown restores the first and the lazy page test zeroes the second before it starts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "toolkit/notifier.h"
#include "widgets/active_listenable.h"
#include "widgets/corner_guard.h"
#include "widgets/feedback.h"
#include "widgets/foldable_text.h"
#include "widgets/lazy_page.h"
#include "widgets/pressable.h"
#include "widgets/tovra_button.h"

using tovra::test::SteppingAnimationDriver;

namespace {

class FeedbackTest : public tovra::test::AppFixture {
protected:
    // Reduced motion is set through a static call, so a test that turns it on would change the
    // tests after it. Teardown runs even when an ASSERT has left the body early.
    void TearDown() override {
        Motion::setReduced(false);
        AppFixture::TearDown();
    }
};

// Starts from transparent pixels, so alpha can be read back. The image takes the widget's own
// size, so widgets of different size differ as pictures.
QImage shot(QWidget* w) {
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w->render(&img);
    return img;
}

// Joins without a trailing newline, so n is exactly the line count: lines(2) gives two lines and
// one break, lines(0) the empty string.
QString lines(int n) {
    QStringList l;
    for (int i = 0; i < n; ++i) l << QStringLiteral("第 %1 行").arg(i + 1);
    return l.join(QLatin1Char('\n'));
}

}  // namespace

TEST_F(FeedbackTest, SkeletonsShareOneClockPhase) {
    SteppingAnimationDriver driver;
    QWidget window;
    auto* l = new QVBoxLayout(&window);
    auto* a = new TovraSkeleton(200, 20);
    l->addWidget(a);
    window.show();
    // The second one arrives 700 ms later, yet both shimmer in step.
    Clock::advance(700);
    driver.advance(700);
    auto* b = new TovraSkeleton(200, 20);
    l->addWidget(b);
    b->show();
    EXPECT_TRUE(TovraSkeleton::ticking());
    QApplication::processEvents();
    const QImage first = shot(a);
    EXPECT_EQ(shot(b), first) << "same shape, same phase, same pixels";
    const double before = TovraSkeleton::phase();
    // The phase follows the clock and not the driver: 350 ms of a 1400 ms period is a quarter
    // turn, though the driver moves by just 16 ms.
    Clock::advance(350);
    driver.advance(16);
    // The fmod covers a wrap past the end: a phase of 0.9 would become 0.15.
    EXPECT_NEAR(TovraSkeleton::phase(), std::fmod(before + 0.25, 1.0), 1e-9);
    EXPECT_EQ(shot(a), shot(b));
    EXPECT_NE(shot(a), first) << "the highlight moved";
    // The phase is a floor modulo of the wall clock: never negative.
    EXPECT_DOUBLE_EQ(TovraSkeleton::phaseAt(-350), 0.75);
    // 7700 ms is five whole periods plus 700 ms, which leaves 0.5. For -350 a plain remainder
    // would be negative; the floor form gives 1050 / 1400 = 0.75.
    EXPECT_DOUBLE_EQ(TovraSkeleton::phaseAt(1400 * 5 + 700), 0.5);
    const auto [from, to] = TovraSkeleton::bandAt(0);
    EXPECT_DOUBLE_EQ(from, -1.8);
    EXPECT_DOUBLE_EQ(to, -0.6);
    // Hidden skeletons stop the one ticker.
    window.hide();
    // Both skeletons are children of the window, so hiding it hides the two at once and leaves
    // none that needs a tick.
    EXPECT_FALSE(TovraSkeleton::ticking());
}

TEST_F(FeedbackTest, ReducedMotionSkeletonIsFlatAndStill) {
    Motion::setReduced(true);
    TovraSkeleton s(120, 30, 0.0);
    s.show();
    EXPECT_FALSE(TovraSkeleton::ticking());
    EXPECT_FALSE(s.shimmering());
    const QImage img = shot(&s);
    const QColor base = TovraSkeleton::baseColor(TovraContext::c(&s));
    // The samples lie 10 px from either end at the same height; a gradient band across the bar
    // would make them differ.
    EXPECT_EQ(img.pixelColor(10, 15).rgba(), img.pixelColor(110, 15).rgba()) << "one flat colour";
    EXPECT_NEAR(img.pixelColor(60, 15).alpha(), base.alpha(), 1);
    // A circle with a width is as tall as it is wide.
    TovraSkeleton circle(36, 14, std::nullopt, true);
    EXPECT_EQ(circle.sizeHint(), QSize(36, 36));
    EXPECT_EQ(circle.minimumSize(), QSize(36, 36));
}

TEST_F(FeedbackTest, SkeletonPresetsBuild) {
    QWidget window;
    window.resize(390, 800);
    auto* l = new QVBoxLayout(&window);
    l->addWidget(TovraSkeleton::lines());
    l->addWidget(TovraSkeleton::feed());
    l->addWidget(TovraSkeleton::grid(3, 9, 0.68, QMargins(16, 16, 16, 16)));
    window.show();
    QApplication::processEvents();
    // lines: 2 bars; feed: per card a circle, two name bars and the lines; grid: shape and bar per tile.
    EXPECT_EQ(window.findChildren<TovraSkeleton*>().size(), 2 + 3 * 5 + 9 * 2);
}

TEST_F(FeedbackTest, FoldableTextFoldsAtFiveLines) {
    const TovraTextStyle style = TovraContext::body(TovraContext::theme().colors(), {.size = 15});
    FoldableText five(lines(5), style);
    five.resize(300, five.heightForWidth(300));
    EXPECT_FALSE(five.isLong()) << "exactly five lines need no link";
    // This widget is not shown, so isVisible() would be false whatever the link's state;
    // isVisibleTo() asks whether it would show along with its parent.
    EXPECT_FALSE(five.link()->isVisibleTo(&five));

    FoldableText six(lines(6), style);
    six.resize(300, six.heightForWidth(300));
    six.show();
    ASSERT_TRUE(six.isLong());
    EXPECT_TRUE(six.link()->isVisible());
    EXPECT_EQ(six.linkText(), QStringLiteral("展开全文"));
    EXPECT_EQ(six.link()->accessibleName(), QStringLiteral("展开长文"));
    const int folded = six.heightForWidth(300);
    QTest::mouseClick(six.link(), Qt::LeftButton, {}, six.link()->rect().center());
    EXPECT_TRUE(six.isExpanded());
    EXPECT_EQ(six.linkText(), QStringLiteral("收起"));
    EXPECT_EQ(six.link()->accessibleName(), QStringLiteral("收起长文"));
    EXPECT_GT(six.heightForWidth(300), folded);
    // By keyboard too.
    six.link()->setFocus();
    QTest::keyClick(six.link(), Qt::Key_Space);
    EXPECT_FALSE(six.isExpanded());

    FoldableText empty(QString(), style);
    EXPECT_EQ(empty.heightForWidth(300), 0);
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

TEST_F(FeedbackTest, EmptyStateShowsOnlyWhatItIsGiven) {
    TovraEmptyState bare({.icon = QStringLiteral("search"), .title = QStringLiteral("还没有动态")});
    EXPECT_FALSE(bare.hasAction());
    // Badge and title only.
    EXPECT_EQ(bare.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 2);

    TovraEmptyState noCallback({.icon = QStringLiteral("add"), .title = QStringLiteral("还没有记录的日子"),
                                .hint = QStringLiteral("点右上角的 + 记一个生日、旅行或倒计时"),
                                .actionLabel = QStringLiteral("新建"), .compact = true});
    EXPECT_FALSE(noCallback.hasAction()) << "a label without a callback shows no button";
    // The third child is the hint; a button would make four.
    EXPECT_EQ(noCallback.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 3);

    int taps = 0;
    TovraEmptyState full({.icon = QStringLiteral("add"), .title = QStringLiteral("还没有食谱"),
                          .hint = QStringLiteral("来发第一条吧，分享此刻在做的事"),
                          .actionLabel = QStringLiteral("＋ 新建第一个食谱"), .action = [&taps] { ++taps; }});
    full.resize(360, 320);
    full.show();
    ASSERT_TRUE(full.hasAction());
    EXPECT_EQ(full.actionButton()->height(), 42);
    QTest::mouseClick(full.actionButton(), Qt::LeftButton, {}, full.actionButton()->rect().center());
    EXPECT_EQ(taps, 1);
}

namespace {

// Counts loader calls so that the first can fail and the next succeed. It carries over between
// pages, hence the reset at the start of the test.
int g_attempts = 0;

QCoro::Task<QWidget*> flakyLoader() {
    // Copied before the suspension, so a later call raising the counter cannot change which
    // attempt this one is.
    const int attempt = ++g_attempts;
    // The timer lives in the coroutine frame and so survives the wait. Suspending here lets the
    // page be seen in its loading state before the outcome arrives.
    QTimer t;
    t.start(20);
    co_await t;
    if (attempt == 1) throw std::runtime_error("网络断开");
    co_return new QLabel(QStringLiteral("食谱"));
}

}  // namespace

TEST_F(FeedbackTest, LazyPageShowsLoadingThenErrorAndRetries) {
    g_attempts = 0;
    TovraLazyPage page(flakyLoader);
    page.resize(390, 600);
    page.show();
    EXPECT_EQ(page.state(), TovraLazyPage::State::loading);
    EXPECT_TRUE(page.loadingView()->isVisible());
    ASSERT_TRUE(tovra::test::waitUntil([&] { return page.state() != TovraLazyPage::State::loading; }));
    EXPECT_EQ(page.state(), TovraLazyPage::State::failed);
    EXPECT_TRUE(page.errorView()->isVisible());
    EXPECT_EQ(page.errorView()->accessibleName(), QStringLiteral("页面加载失败"));
    auto* retry = page.findChild<Pressable*>(QStringLiteral("lazyRetry"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->accessibleName(), QStringLiteral("重新加载"));
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    // Nothing waits between the click and this check, so the change back to loading has to happen
    // within the click itself.
    EXPECT_EQ(page.state(), TovraLazyPage::State::loading) << "the loading view while the retry runs";
    EXPECT_TRUE(page.loadingView()->isVisible());
    ASSERT_TRUE(tovra::test::waitUntil([&] { return page.state() == TovraLazyPage::State::ready; }));
    ASSERT_TRUE(page.page());
    EXPECT_TRUE(page.page()->isVisible());
    EXPECT_FALSE(page.errorView()->isVisible());
    EXPECT_EQ(page.loadCount(), 2);
}

TEST_F(FeedbackTest, ActiveListenableSkipsChangesWhileCoveredAndCatchesUpOnce) {
    // Declared before the navigator and so destroyed after it, which keeps the notifier alive
    // while the navigator is torn down.
    Notifier mixer;
    Navigator nav;
    nav.resize(390, 600);
    ActiveListenableBuilder* builder = nullptr;
    int refreshes = 0;
    Route::Options o;
    // Without a transition push and pop take effect at once; no driver steps animations in this
    // test.
    o.transition = Route::Transition::None;
    nav.push(new Route(o, [&](Route&) {
        builder = new ActiveListenableBuilder(&mixer, [&refreshes] { ++refreshes; }, new QLabel(QStringLiteral("混音")));
        return builder;
    }));
    nav.show();
    mixer.notify();
    // One change gives one refresh, so neither building nor showing the page has called the
    // callback.
    EXPECT_EQ(refreshes, 1);
    nav.push(new Route(o, [](Route&) { return new QLabel(QStringLiteral("另一页")); }));
    EXPECT_FALSE(builder->isActive());
    mixer.notify();
    mixer.notify();
    EXPECT_EQ(refreshes, 1) << "no refresh while covered";
    nav.pop();
    // Two missed changes collapse into one refresh: the count goes from 1 to 2, not 3.
    EXPECT_EQ(refreshes, 2) << "one catch-up on return";
    mixer.notify();
    EXPECT_EQ(refreshes, 3);
}

TEST_F(FeedbackTest, CornerGuardOnlyOnDualScreens) {
    TovraDuoCornerGuard guard(new QLabel(QStringLiteral("应用")));
    guard.resize(1200, 720);
    EXPECT_EQ(guard.guardMargins(), QMargins());
    TovraBackdropBlur blur(new QLabel(QStringLiteral("遮罩")));
    EXPECT_EQ(blur.findChildren<QLabel*>().size(), 1) << "the child, unchanged";
}
