/*
 * Exercises the scroll behaviour applied to a QScrollArea: bars hidden, a bounce when the content
 * is dragged, and a wheel that still works. One test feeds press, move and release straight into
 * the viewport's QScroller; the other sends wheel and mouse events to the viewport. Both let the
 * event loop turn between steps, since layout, gestures and the spring back are driven by it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QMouseEvent>
#include <QWheelEvent>

#include "support/test_env.h"
#include "theme/ui/scroll_behavior.h"

TEST(TovraScrollBehavior, NoScrollBarsAndABounceThatAlwaysWorks) {
    QScrollArea area;
    area.resize(200, 200);
    auto* content = new QLabel("内容");
    content->setFixedSize(200, 120);  // fits: nothing to scroll
    area.setWidget(content);
    TovraScrollBehavior::apply(&area);
    area.show();

    EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // OvershootAlwaysOn is what lets QScroller take a drag here. Its default policy overshoots
    // only when there is something to scroll, and this label is 120 high in an area of 200.
    QScroller* scroller = QScroller::scroller(area.viewport());
    const QScrollerProperties props = scroller->scrollerProperties();
    EXPECT_EQ(props.scrollMetric(QScrollerProperties::VerticalOvershootPolicy).value<QScrollerProperties::OvershootPolicy>(),
              QScrollerProperties::OvershootAlwaysOn);
    EXPECT_EQ(props.scrollMetric(QScrollerProperties::DecelerationFactor),
              QScrollerProperties().scrollMetric(QScrollerProperties::DecelerationFactor));
    EXPECT_TRUE(QScroller::hasScroller(area.viewport()));

    // A drag on content that fits still moves it past the edge, then it springs back.
    bool overshot = false;
    // QScroller works out speed from the timestamps it is given, so they come from a running clock
    // and the moves are spaced by short spins.
    QElapsedTimer clock;
    clock.start();
    const QPointF start(100, 100);
    scroller->handleInput(QScroller::InputPress, start, clock.elapsed());
    for (int i = 1; i <= 10; ++i) {
        tovra::test::spin(10);
        scroller->handleInput(QScroller::InputMove, start + QPointF(0, 8.0 * i), clock.elapsed());
        overshot = overshot || scroller->state() == QScroller::Dragging;
    }
    EXPECT_TRUE(overshot);
    scroller->handleInput(QScroller::InputRelease, start + QPointF(0, 80), clock.elapsed());
    EXPECT_TRUE(tovra::test::waitUntil([&] { return scroller->state() == QScroller::Inactive; }, 5000));
}

TEST(TovraScrollBehavior, TheWheelStillScrollsWithoutScrollBars) {
    QScrollArea area;
    area.resize(200, 200);
    auto* content = new QLabel("长内容");
    content->setFixedSize(200, 2000);
    area.setWidget(content);
    TovraScrollBehavior::apply(&area);
    area.show();
    // Lets the area lay itself out, so the hidden bar has its range before the wheel moves it.
    QCoreApplication::processEvents();

    const QPointF pos(100, 100);
    // -120 is one notch of a usual wheel, turned towards the user, which moves the view down.
    QWheelEvent wheel(pos, area.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area.viewport(), &wheel);
    const int afterWheel = area.verticalScrollBar()->value();
    EXPECT_GT(afterWheel, 0);
    EXPECT_FALSE(area.verticalScrollBar()->isVisible());

    // A mouse drag is not a scroll gesture here.
    auto send = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
        const QPointF local(100, y);
        QMouseEvent e(type, local, area.viewport()->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(area.viewport(), &e);
        tovra::test::spin(10);
    };
    send(QEvent::MouseButtonPress, 150, Qt::LeftButton);
    for (int y = 140; y >= 40; y -= 20) send(QEvent::MouseMove, y, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 40, Qt::NoButton);
    // Leaves time for a late flick or bounce to show before the value is compared.
    tovra::test::spin(100);
    EXPECT_EQ(area.verticalScrollBar()->value(), afterWheel);
}
