/*
 * Runs a pomodoro phase to its end and checks what PomodoroDoneWatcher makes of it on a real
 * Navigator. In the foreground the watcher opens a PomodoroDoneDialog, in the background it keeps
 * the next phase in waiting(), and with no root navigator the state moves on at once. A test ends
 * a phase with finishFocus() or runOut(), then calls settle() so that events and animation frames
 * pass before dialog() looks at the top route. The root navigator, the foreground flag and the app
 * theme outlive a test, so SetUp and TearDown set them explicitly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "velmor/pomodoro_fixture.h"
#include "state/app_state.h"
#include "support/stepping_driver.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "velmor/ui/pomodoro_done_watcher.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// A shown root navigator with one page and the watcher above it.
class PomodoroDoneTest : public PomodoroFixture {
protected:
    // The page is pushed without a transition so that it is in place before the first frame. The
    // root and the foreground flag must both be set before a phase ends: without a root the phase
    // settles with no dialog, and without the flag the dialog waits.
    void SetUp() override {
        PomodoroFixture::SetUp();
        nav = new Navigator;
        nav->resize(390, 760);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QLabel(u"首页"_s); }));
        watcher = new PomodoroDoneWatcher;
        nav->addOverlay(watcher, false);
        nav->show();
        QApplication::setActiveWindow(nav);
        Navigator::setRoot(nav);
        AppState::instance().setForeground(true);
        QApplication::processEvents();
    }
    // The root is cleared before the delete so that it never points at a dead navigator. The theme
    // goes back to light because one test turns it dark.
    void TearDown() override {
        Navigator::setRoot(nullptr);
        delete nav;
        AppState::instance().setForeground(true);
        TovraContext::applyAppTheme(false);
        PomodoroFixture::TearDown();
    }
    // Events go first so that queued work can start its animations; then 400 ms of frames carry
    // them to their end.
    void settle() {
        QApplication::processEvents();
        clock.advanceInFrames(400);
    }
    // The dialog on top, or nullptr.
    PomodoroDoneDialog* dialog() const {
        // The bottom page is not a GeneralDialog route, so it gives nullptr here, and so does a
        // top route whose widget does not exist yet.
        Route* top = nav->top();
        if (!top || top->kind() != Route::Kind::GeneralDialog || !top->widget()) return nullptr;
        return top->widget()->findChild<PomodoroDoneDialog*>();
    }
    // Needs an open dialog, so assert dialog() first. Name and description are joined with a bar
    // so that one comparison covers the title, the message and the day's count.
    QString summary() const {
        auto* s = dialog()->findChild<QWidget*>(u"pomodoroDoneSummary"_s);
        return s->accessibleName() + u'|' + s->accessibleDescription();
    }
    // Starts whichever mode is current, so a test that has already moved on to a break must switch
    // back to focus first.
    void finishFocus() {
        pomo().start();
        runOut();
    }

    SteppingAnimationDriver clock;
    Navigator* nav = nullptr;
    // Deleted together with nav, so it must not be used once nav is gone.
    PomodoroDoneWatcher* watcher = nullptr;
};

}  // namespace

TEST_F(PomodoroDoneTest, AFinishedFocusOpensTheDialogAndItsButtonStartsTheBreak) {
    finishFocus();
    EXPECT_FALSE(pomo().finished.value()) << "the watcher took the notice";
    settle();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(nav->top()->options().barrierLabel, u"稍后"_s);
    EXPECT_EQ(summary(), u"专注完成|站起来走两步，喝口水，看看远处。 今日已完成 1 颗番茄"_s);
    EXPECT_EQ(dialog()->mainButton()->label(), u"开始短休"_s);
    for (const QSize size : {QSize(390, 844), QSize(1024, 768), QSize(1440, 900)}) {
        nav->resize(size);
        settle();
        saveShot(nav, u"pomodoro-done-light-%1"_s.arg(size.width()));
    }
    // Enter runs the main button: the short break runs although auto start is off.
    QTest::keyClick(nav->top()->widget(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(dialog());
    EXPECT_EQ(pomo().mode(), u"short"_s);
    EXPECT_TRUE(pomo().running());
}

TEST_F(PomodoroDoneTest, LaterAndTheScrimSettleIntoTheNextPhase) {
    // Later is tried with auto start off and on, the scrim with it off only. For {true, false} the
    // break must be running afterwards; the other two leave it stopped.
    struct Case {
        bool autoStart;
        bool scrim;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.autoStart) + " " + std::to_string(c.scrim));
        // The case before leaves the mode at short, and after {true, false} the break is even
        // running, so focus has to be chosen again.
        pomo().switchMode(u"focus"_s);
        pomo().setAutoStart(c.autoStart);
        finishFocus();
        settle();
        ASSERT_TRUE(dialog());
        // The point (8, 8) is in the corner of the route's widget, outside the dialog's card, so
        // the click lands on the scrim.
        if (c.scrim) QTest::mouseClick(nav->top()->widget(), Qt::LeftButton, {}, QPoint(8, 8));
        else QTest::mouseClick(dialog()->laterButton(), Qt::LeftButton);
        settle();
        EXPECT_FALSE(dialog());
        EXPECT_EQ(pomo().mode(), u"short"_s);
        EXPECT_EQ(pomo().running(), c.autoStart);
        // With auto start the break is already running here, yet it must still have its full
        // length.
        EXPECT_EQ(pomo().remaining(), pomo().totalSeconds());
        EXPECT_FALSE(pomo().done());
    }
}

TEST_F(PomodoroDoneTest, TheDialogReadsByThePhaseThatComesNext) {
    // The texts are keyed by the coming phase, not by the one that ended. Short and long share a
    // badge and a title because both follow a focus; only the message and the action differ.
    struct Case {
        const char* next;
        const char* badge;
        const char* title;
        const char* message;
        const char* action;
    } cases[] = {
        {"short", "🍅", "专注完成", "站起来走两步，喝口水，看看远处。", "开始短休"},
        {"long", "🍅", "专注完成", "已经攒够一轮番茄，好好长休一会儿。", "开始长休"},
        {"focus", "🌿", "休息结束", "把心收回来，继续下一轮专注。", "继续专注"},
    };
    for (const auto& c : cases) {
        const QString next = QString::fromUtf8(c.next);
        EXPECT_EQ(PomodoroDoneDialog::badgeFor(next), QString::fromUtf8(c.badge));
        EXPECT_EQ(PomodoroDoneDialog::titleFor(next), QString::fromUtf8(c.title));
        EXPECT_EQ(PomodoroDoneDialog::messageFor(next), QString::fromUtf8(c.message));
        EXPECT_EQ(PomodoroDoneDialog::actionFor(next), QString::fromUtf8(c.action));
    }
    // The fourth focus of the day: a long break, and the pill counts four.
    for (int i = 0; i < 4; ++i) {
        if (i == 3) TovraContext::applyAppTheme(true);  // the last one opens over a dark page
        pomo().switchMode(u"focus"_s);
        finishFocus();
        settle();
        ASSERT_TRUE(dialog());
        // Three dialogs are closed with Later, and the next round's switchMode() skips the break.
        // The fourth stays open for the summary and the shots.
        if (i < 3) {
            QTest::mouseClick(dialog()->laterButton(), Qt::LeftButton);
            settle();
        }
    }
    EXPECT_EQ(summary(), u"专注完成|已经攒够一轮番茄，好好长休一会儿。 今日已完成 4 颗番茄"_s);
    for (const QSize size : {QSize(390, 844), QSize(1024, 768), QSize(1440, 900)}) {
        nav->resize(size);
        settle();
        saveShot(nav, u"pomodoro-done-dark-%1"_s.arg(size.width()));
    }
    QTest::mouseClick(dialog()->mainButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(pomo().mode(), u"long"_s);
    EXPECT_TRUE(pomo().running());
    // A break that ends asks to focus again.
    runOut();
    settle();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->mainButton()->label(), u"继续专注"_s);
}

TEST_F(PomodoroDoneTest, InTheBackgroundTheNotificationSpeaksAndTheDialogWaits) {
    pomo().start();
    ASSERT_TRUE(waitUntil([this] { return alerts.size() >= 3; }));
    EXPECT_TRUE(alerts.last().startsWith(u"schedule 7801 专注完成"_s)) << "the end notice is armed";
    // Must come before runOut(), since the flag decides at the end of the phase whether a dialog
    // opens.
    AppState::instance().setForeground(false);
    runOut();
    settle();
    EXPECT_FALSE(pomo().finished.value());
    EXPECT_FALSE(dialog());
    // The entry names the phase to come, short, not the focus that has just ended.
    EXPECT_EQ(watcher->waiting(), QStringList{u"short"_s});
    EXPECT_FALSE(alerts.contains(u"cancel 7801"_s)) << "left to fire";
    // The app is active again (the memory guard tells the app state first).
    AppState::instance().setForeground(true);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([this] { return dialog() != nullptr; }));
    EXPECT_TRUE(watcher->waiting().isEmpty());
    // Escape counts as Later: the dialog closes and the mode still moves to the break.
    QTest::keyClick(nav->top()->widget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(dialog());
    EXPECT_EQ(pomo().mode(), u"short"_s);
}

TEST_F(PomodoroDoneTest, WithoutANavigatorThePhaseSettlesAtOnce) {
    Navigator::setRoot(nullptr);
    delete nav;  // and the watcher above it
    // TearDown deletes nav again, which does nothing on nullptr.
    nav = nullptr;
    // It has no navigator to own it, so the test deletes it at the end.
    auto* lone = new PomodoroDoneWatcher;
    PomodoroState& p = pomo();
    p.start();
    // Goes one millisecond past the end: with 60 s left that is 60001 ms. The tick() after it lets
    // the state notice that the time is up.
    Clock::advance(qint64(p.remaining() * 1000) + 1);
    p.tick();
    ASSERT_TRUE(waitUntil([&p] { return p.mode() == u"short"_s; }));
    EXPECT_FALSE(p.done());
    EXPECT_FALSE(p.running());
    // The finished focus is recorded even though no dialog was ever shown.
    EXPECT_EQ(p.sessions().size(), 1);
    delete lone;
}
