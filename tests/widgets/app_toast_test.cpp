#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>

#include "services/notifications.h"
#include "widgets/app_toast.h"
#include "theme/motion.h"
#include "toolkit/ui/navigator.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "support/wait_task.h"

using tovra::test::spin;
using tovra::test::waitUntil;

namespace {

class ToastTest : public ::testing::Test {
protected:
    void SetUp() override {
        nav = new Navigator;
        nav->resize(390, 844);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QWidget; }));
        nav->show();
        Navigator::setRoot(nav);
    }
    void TearDown() override {
        Navigator::setRoot(nullptr);
        delete nav;
        TovraMotion::setReduced(false);
    }
    static ToastBubble* bubble() { return qobject_cast<ToastBubble*>(AppToast::current()); }
    Navigator* nav = nullptr;
};

}  // namespace

TEST_F(ToastTest, ShowsFadesInAndLeavesAfterItsTime) {
    // Its display time runs on the animation clock, as its fades do: the
    // bubble is only reached through a guarded pointer, since it deletes itself.
    tovra::test::SteppingAnimationDriver clock;
    AppToast::show(nullptr, QStringLiteral("已保存"), 1500);
    QPointer<ToastBubble> b = bubble();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->parentWidget(), nav);
    EXPECT_TRUE(b->isVisible());
    clock.advanceInFrames(600);
    ASSERT_TRUE(b);
    EXPECT_GT(b->opacity(), 0.99);
    // In the band 24 px from each edge, top at 88 px, centred.
    const QRectF pill = b->pillRect().translated(b->pos());
    EXPECT_NEAR(pill.top(), 88, 1);
    EXPECT_NEAR(pill.center().x(), 195, 1);
    EXPECT_LT(pill.width(), 390 - 48);

    // However long the machine takes, it stays until its time has passed.
    spin(100);
    clock.advanceInFrames(800);
    ASSERT_TRUE(b);
    EXPECT_GT(b->opacity(), 0.99);
    clock.advanceInFrames(1000);
    ASSERT_TRUE(waitUntil([&] { return b.isNull(); }));
    EXPECT_EQ(AppToast::current(), nullptr);
}

TEST_F(ToastTest, NewToastReplacesTheOldAtOnce) {
    AppToast::show(nullptr, QStringLiteral("第一条"), 5000);
    QPointer<ToastBubble> first = bubble();
    AppToast::show(nullptr, QStringLiteral("第二条"), 5000);
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(bubble());
    EXPECT_EQ(bubble()->message(), QStringLiteral("第二条"));
    EXPECT_EQ(nav->findChildren<ToastBubble*>().size(), 1);

    // A long message wraps inside the band and grows the pill downward.
    const double oneLine = bubble()->pillRect().height();
    AppToast::show(nullptr, QStringLiteral("很长的消息").repeated(30), 5000);
    const QRectF pill = bubble()->pillRect().translated(bubble()->pos());
    EXPECT_GT(pill.height(), oneLine * 2);
    EXPECT_LE(pill.width(), 390 - 48 + 0.5);
}

TEST_F(ToastTest, NotificationsAppearAsToastsAndSomethingIsDrawn) {
    TovraMotion::setReduced(true);
    Notifications::setToastSink([](const QString& text, int ms) { AppToast::show(nullptr, text, ms); });
    Notifications::resetForTests();
    tovra::test::waitTask(Notifications::show(QStringLiteral("Tovra 社区"), QStringLiteral("<b>你好</b>")));
    Notifications::setToastSink(nullptr);
    ASSERT_TRUE(bubble());
    EXPECT_EQ(bubble()->message(), QStringLiteral("Tovra 社区 · <b>你好</b>"));
    ASSERT_TRUE(waitUntil([&] { return bubble()->opacity() > 0.99; }, 1000));
    // Reduced motion: no slide, it rests at its place from the start.
    EXPECT_NEAR(bubble()->pillRect().translated(bubble()->pos()).top(), 88, 1);
    const QImage shot = nav->grab().toImage();
    tovra::test::saveShot(nav, QStringLiteral("toast"));
    const QPoint centre = bubble()->pillRect().translated(bubble()->pos()).center().toPoint();
    const QColor at = shot.pixelColor(centre.x() - 60, centre.y());  // pill, left of the text
    EXPECT_LT(at.lightness(), 100) << "a dark pill on the light palette";
}
