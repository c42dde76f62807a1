/*
 * Drives the focus timer's card, overlay and tab through real widgets with mouse and key events. A
 * root navigator is shown with a watcher on top that opens a dialog when a phase ends. Two kinds
 * of time are in play: Clock moves the timer, whose state is brought up to date by tick() or
 * runOut(), while the stepping driver moves animations, mostly through settle(). Widgets are
 * looked up again after steps that open or rebuild them, and the timer's state is checked next to
 * what the widgets show.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "state/app_state.h"
#include "support/stepping_driver.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_fixture.h"
#include "velmor/quelt_controller.h"
#include "velmor/ui/pomodoro_card.h"
#include "velmor/ui/pomodoro_done_watcher.h"
#include "velmor/ui/quelt_controls.h"
#include "velmor/ui/quelt_pomodoro_tab.h"
#include "widgets/glass_surface.h"
#include "widgets/paper.h"
#include "widgets/text_button.h"
#include "widgets/toggles.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"
#include "widgets/tovra_slider.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// A shown root navigator with a page holding `page` and the finish watcher.
class PomodoroCardTest : public PomodoroFixture {
protected:
    void SetUp() override {
        PomodoroFixture::SetUp();
        nav = new Navigator;
        nav->resize(390, 844);
        watcher = new PomodoroDoneWatcher;
        nav->addOverlay(watcher, false);
        nav->show();
        // Makes the window active, so that key events and focus behave as they do for a user.
        QApplication::setActiveWindow(nav);
        Navigator::setRoot(nav);
        AppState::instance().setForeground(true);
    }
    // Clears the root pointer before deleting the navigator, so that nothing can reach it through
    // setRoot()'s value afterwards. Theme and reduced motion are global and would carry over into
    // the next test.
    void TearDown() override {
        Navigator::setRoot(nullptr);
        delete nav;
        TovraContext::applyAppTheme(false);
        Motion::setReduced(false);
        PomodoroFixture::TearDown();
    }
    // Takes a function that makes the page, not a finished widget, because the route builds its
    // content itself. With no transition the page is in place after one settle().
    template <typename F>
    void open(F make) {
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [make](Route&) -> QWidget* {
            auto* scroll = new QScrollArea;
            // Lets the page take the width of the viewport, which the layout checks at different
            // window sizes depend on.
            scroll->setWidgetResizable(true);
            scroll->setWidget(make());
            return scroll;
        }));
        settle();
    }
    // The first round of events delivers changes that may start animations, the 400 ms of frames
    // move them on, and the second round delivers what they posted.
    void settle() {
        QApplication::processEvents();
        clock.advanceInFrames(400);
        QApplication::processEvents();
    }
    PomodoroCard* card() const { return nav->findChild<PomodoroCard*>(); }
    // Gives null when the top route is anything other than a finish dialog, so a test can use it
    // to check both that the dialog opened and that it closed.
    PomodoroDoneDialog* dialog() const {
        Route* top = nav->top();
        if (!top || top->kind() != Route::Kind::GeneralDialog || !top->widget()) return nullptr;
        return top->widget()->findChild<PomodoroDoneDialog*>();
    }
    void click(QWidget* w) {
        // A failed ASSERT returns from the function it stands in, which is why this helper has to
        // return void.
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
        settle();
    }
    QString status() const { return card()->ring()->statusText(); }

    // Steps animations by hand. It is separate from Clock, so an animation can be stopped halfway
    // while the timer stands still.
    SteppingAnimationDriver clock;
    Navigator* nav = nullptr;
    PomodoroDoneWatcher* watcher = nullptr;
};

}  // namespace

TEST_F(PomodoroCardTest, AFocusBreakFocusRunOnTheCardWithTheFinishDialogs) {
    pomo();
    open([] { return new PomodoroCard({.minHeight = 520}); });
    ASSERT_TRUE(card());
    EXPECT_EQ(status(), u"准备开始"_s);
    EXPECT_EQ(card()->startButton()->label(), u"开始专注"_s);
    EXPECT_EQ(card()->ring()->timeText(), u"25:00"_s);
    EXPECT_EQ(card()->ring()->shownProgress(), 0.0) << "a fresh phase draws no arc";
    EXPECT_EQ(card()->note()->text(), u"关闭窗口后计时继续 · 到点会提醒你"_s);
    EXPECT_TRUE(card()->tab(u"focus"_s)->isSelected());

    click(card()->startButton());
    EXPECT_TRUE(pomo().running());
    EXPECT_EQ(status(), u"专注中"_s);
    EXPECT_EQ(card()->startButton()->label(), u"暂停一下"_s);
    EXPECT_EQ(card()->note()->text(), u"通知栏常驻倒计时 · 到点会弹窗提醒"_s);

    // Half the phase: the arc sweeps to it over the tween, not at once.
    Clock::advance(750 * 1000);
    pomo().tick();
    // Events alone are handled here, because settle() would also step the animation and hide the
    // start of the sweep.
    QApplication::processEvents();
    // The phase lasts 25 minutes, or 1500 seconds, and 750 have passed, so the target is 0.5 at
    // once while the drawn arc still lags behind.
    EXPECT_NEAR(card()->ring()->targetProgress(), 0.5, 1e-3);
    clock.advance(490);
    const double halfway = card()->ring()->shownProgress();
    EXPECT_GT(halfway, 0.1);
    EXPECT_LT(halfway, 0.45);
    // Together with the 490 ms above this makes 1090 ms, by which time the sweep has ended.
    clock.advance(600);
    EXPECT_NEAR(card()->ring()->shownProgress(), 0.5, 1e-3);

    // The same button pauses and resumes, and its label names what the next press will do.
    click(card()->startButton());
    EXPECT_EQ(status(), u"已暂停"_s);
    EXPECT_EQ(card()->startButton()->label(), u"继续"_s);
    click(card()->startButton());

    runOut();
    settle();
    // The watcher opened this dialog; the test did not ask for it.
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->mainButton()->label(), u"开始短休"_s);
    EXPECT_EQ(status(), u"专注完成"_s);
    EXPECT_EQ(card()->startButton()->label(), u"开始专注"_s);
    // The main button both moves to the next phase and starts it, so the card already shows a
    // running break.
    click(dialog()->mainButton());
    EXPECT_FALSE(dialog());
    EXPECT_EQ(pomo().mode(), u"short"_s);
    EXPECT_EQ(status(), u"短休息中"_s);
    EXPECT_TRUE(card()->tab(u"short"_s)->isSelected());
    // The round moves on with the finished focus phase, not with the break that follows.
    EXPECT_EQ(card()->cycleRow()->text(), u"第 2 / 4 轮 今日完成 1 次"_s);

    runOut();
    settle();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->mainButton()->label(), u"继续专注"_s);
    // The later button also moves to the next phase but leaves it stopped, which is how it differs
    // from the main one.
    click(dialog()->laterButton());
    EXPECT_EQ(pomo().mode(), u"focus"_s);
    EXPECT_FALSE(pomo().running());
    EXPECT_EQ(status(), u"准备开始"_s);
    // Index 1 is the second of the four rounds, matching the text checked before the break.
    EXPECT_EQ(card()->cycleRow()->dots()[1].tone, PomodoroViewRules::CycleDot::current);
}

TEST_F(PomodoroCardTest, TabsSkipAndResetCallTheTimer) {
    pomo();
    open([] { return new PomodoroCard; });
    click(card()->tab(u"long"_s));
    EXPECT_EQ(pomo().mode(), u"long"_s);
    // Skip from a break goes to focus, from focus always to the short break.
    click(card()->skipButton());
    EXPECT_EQ(pomo().mode(), u"focus"_s);
    click(card()->skipButton());
    EXPECT_EQ(pomo().mode(), u"short"_s);
    // The focus phase was skipped, not finished, so it leaves no record.
    EXPECT_TRUE(pomo().sessions().isEmpty());
    click(card()->startButton());
    Clock::advance(60 * 1000);
    pomo().tick();
    // The selected tab again stops and refills the phase; reset refills it too.
    click(card()->tab(u"short"_s));
    EXPECT_FALSE(pomo().running());
    // A full minute had passed, so equality here means that the phase was refilled and not just
    // paused.
    EXPECT_EQ(pomo().remaining(), pomo().totalSeconds());
    click(card()->startButton());
    Clock::advance(60 * 1000);
    pomo().tick();
    click(card()->resetButton());
    EXPECT_FALSE(pomo().running());
    // Unlike skip, reset stays in the same phase.
    EXPECT_EQ(pomo().mode(), u"short"_s);
    EXPECT_EQ(pomo().remaining(), pomo().totalSeconds());
    EXPECT_EQ(card()->resetButton()->toolTip(), u"重新开始本阶段"_s);
    EXPECT_EQ(card()->skipButton()->toolTip(), u"跳过本阶段"_s);
}

TEST_F(PomodoroCardTest, TheOverlayLoadsSettingsShowsTheSliderAndClosesOnATapOffTheCard) {
    waitTask(Prefs::setInt(u"tovra_pomo_focus"_s, 40));
    // Drops the state in memory, so the stored 40 minutes have to be read again when the overlay
    // opens.
    PomodoroState::resetForTests();
    Route::Options o;
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [](Route&) { return new QLabel(u"首页"_s); }));
    settle();
    // The result is kept but not awaited, since the test has to go on working with the overlay
    // while it is open.
    auto shown = showPomodoroOverlay(nav);
    settle();
    auto* overlay = nav->findChild<PomodoroOverlay*>();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->card()->ring()->timeText(), u"40:00"_s) << "stored lengths load before the card";
    EXPECT_EQ(overlay->card()->todayText(), u"今日 0 分钟"_s);
    // The slider belongs to the long break and shows when that tab is picked.
    EXPECT_FALSE(overlay->card()->longSliderRow()->isVisible());
    click(overlay->card()->tab(u"long"_s));
    EXPECT_TRUE(overlay->card()->longSliderRow()->isVisible());
    // A modal takes its palette when it opens: the dark shots open it again.
    for (bool dark : {false, true}) {
        // The second pass closes the overlay, switches the theme and opens it anew. The long break
        // is still selected because the mode lives in the timer and not in the overlay.
        if (dark) {
            click(overlay->card()->closeButton());
            ASSERT_FALSE(nav->findChild<PomodoroOverlay*>());
            TovraContext::applyAppTheme(true);
            auto again = showPomodoroOverlay(nav);
            settle();
            overlay = nav->findChild<PomodoroOverlay*>();
            ASSERT_TRUE(overlay);
            EXPECT_TRUE(overlay->card()->longSliderRow()->isVisible()) << "closing kept the selected break";
        }
        for (const QSize size : {QSize(390, 844), QSize(1024, 768), QSize(1440, 900)}) {
            nav->resize(size);
            settle();
            saveShot(nav, u"pomodoro-overlay-%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(size.width()));
        }
    }
    click(overlay->card()->startButton());
    EXPECT_FALSE(overlay->card()->longSliderRow()->isVisible()) << "a running break hides the slider";
    // A tap on the card and a drag off it keep the overlay; a tap off it closes it.
    click(overlay->card()->ring());
    ASSERT_TRUE(nav->findChild<PomodoroOverlay*>());
    // Both ends of this drag lie off the card, so the 34 pixels of travel are what set it apart
    // from a tap.
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(6, 6));
    // Built by hand so that the left button is reported as held. The event's own button is
    // NoButton, because a move neither presses nor releases one.
    QMouseEvent move(QEvent::MouseMove, QPointF(6, 40), overlay->mapToGlobal(QPointF(6, 40)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(overlay, &move);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(6, 40));
    settle();
    ASSERT_TRUE(nav->findChild<PomodoroOverlay*>());
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(6, 6));
    settle();
    // The same point as the press above now closes the overlay, as the mouse did not move.
    EXPECT_FALSE(nav->findChild<PomodoroOverlay*>());
    EXPECT_TRUE(pomo().running()) << "closing leaves the timer running";
}

TEST_F(PomodoroCardTest, TheFocusTabShowsTheRecordsAndClearsThemAfterAsking) {
    // Today 25 and 25, two days ago 25: 50-minute and 25-minute bars; yesterday empty.
    storeSessions({u"%1:25"_s.arg(at(2026, 12, 13, 9)), u"%1:25"_s.arg(at(2026, 12, 15, 8)),
                   u"%1:25"_s.arg(at(2026, 12, 15, 9))});
    // The records were written straight to storage, so a restart is needed for the timer to load
    // them.
    restart();
    nav->resize(1024, 1400);
    open([] { return new QueltPomodoroTab(nullptr); });
    auto* tab = nav->findChild<QueltPomodoroTab*>();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->statText(u"today"_s), u"50"_s);
    EXPECT_EQ(tab->statText(u"count"_s), u"2"_s);
    // Yesterday is empty, so the streak counts today alone and does not reach the day before.
    EXPECT_EQ(tab->statText(u"streak"_s), u"1"_s);
    // 25 minutes from two days ago and 50 from today.
    EXPECT_EQ(tab->statText(u"week"_s), u"本周 75 分钟"_s);
    EXPECT_EQ(tab->statText(u"empty"_s), QString());
    // Index 6 is today. The heights fit 6 + 54 × minutes / 50, with 50 the largest day here: 50
    // gives 60, 25 gives 33, and an empty day keeps a stub of 6.
    EXPECT_DOUBLE_EQ(tab->chart()->barHeight(6), 60);
    EXPECT_DOUBLE_EQ(tab->chart()->barHeight(4), 33);
    EXPECT_DOUBLE_EQ(tab->chart()->barHeight(5), 6);
    EXPECT_EQ(tab->rhythmText(), u"25 分钟专注 · 5 分钟短休 · 每 4 轮长休"_s);
    EXPECT_TRUE(tab->sideBySide());
    for (bool dark : {false, true}) {
        // The page stays open while the theme changes, unlike the overlay above, which is opened
        // again for the dark shots.
        TovraContext::applyAppTheme(dark);
        for (const QSize size : {QSize(390, 1900), QSize(1024, 1400), QSize(1440, 1200)}) {
            nav->resize(size);
            settle();
            saveShot(nav, u"quelt-pomodoro-%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(size.width()));
        }
    }
    nav->resize(390, 1900);
    settle();
    // The two columns seen at 1024 become one at phone width.
    EXPECT_FALSE(tab->sideBySide());

    // Clearing asks first; no keeps the records, yes empties them.
    click(tab->clearButton());
    Route* ask = nav->top();
    ASSERT_EQ(ask->kind(), Route::Kind::Dialog);
    // Escape stands for a no, and the three records must survive it.
    QTest::keyClick(ask->widget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(pomo().sessions().size(), 3);
    click(tab->clearButton());
    AccentButton* yes = nullptr;
    // Picked by its label, because the dialog may hold more than one button of this type.
    for (AccentButton* b : nav->top()->widget()->findChildren<AccentButton*>())
        if (b->label() == u"清空"_s) yes = b;
    ASSERT_TRUE(yes);
    // The emptied history shows at once, however slow the disk is.
    Prefs::setWriteDelayForTests(200);
    click(yes);
    settle();
    // The write is held back for 200 ms, so an empty list here shows that the state changes before
    // the disk does.
    EXPECT_TRUE(pomo().sessions().isEmpty());
    EXPECT_EQ(tab->statText(u"empty"_s), u"完成一次专注后，这里会留下记录。"_s);
    EXPECT_EQ(tab->statText(u"streak"_s), u"0"_s);
    // With no records left there is nothing to clear, so the button is switched off.
    EXPECT_FALSE(tab->clearButton()->isActive());
    Prefs::setWriteDelayForTests(0);
    // Lets the delayed write finish inside this test instead of during a later one.
    waitTask(Prefs::flushWrites());
}

TEST_F(PomodoroCardTest, SettingsSwitchesChimeOptionsAndTypedLengths) {
    pomo();
    open([] { return new QueltPomodoroTab(nullptr); });
    auto* tab = nav->findChild<QueltPomodoroTab*>();
    ASSERT_TRUE(tab);
    // The mixer starts from its default mix of three sounds.
    ASSERT_EQ(QueltController::instance().tracks().size(), 3);
    EXPECT_EQ(tab->switchRow(u"play"_s)->subtitle(), u"3 种声音，开始专注时自动播放。"_s);
    // The wording depends on the permission the system gave, so it is taken from the same rules
    // instead of being fixed here.
    EXPECT_EQ(tab->switchRow(u"notify"_s)->subtitle(), PomodoroViewRules::notifySubtitle(pomo().permission(), true));
    click(tab->switchRow(u"auto"_s)->toggle());
    EXPECT_TRUE(pomo().autoStart());
    EXPECT_TRUE(tab->chimeOptions()->isVisible());
    click(tab->switchRow(u"chime"_s)->toggle());
    EXPECT_FALSE(pomo().chime());
    EXPECT_FALSE(tab->chimeOptions()->isVisible());
    // Switched on again because the kind buttons below belong to the options that were just
    // hidden.
    click(tab->switchRow(u"chime"_s)->toggle());
    click(tab->kindButton(true));
    EXPECT_TRUE(pomo().chimeWood());
    EXPECT_TRUE(tab->kindButton(true)->isSelected());
    EXPECT_FALSE(tab->kindButton(false)->isSelected());

    // The typed length is clamped by its mode; text that is no number changes nothing.
    const struct {
        const char* mode;
        const char* typed;
        int stored;
    } cases[] = {{"short", "0", 1}, {"focus", "500", 180}, {"focus", "abc", 180}, {"long", " 40 ", 40}};
    // The cases build on each other: "abc" expects 180 because the case before it clamped 500 to
    // 180. 0 is raised to 1 for the short break, and the spaces around 40 are ignored.
    for (const auto& c : cases) {
        const QString mode = QString::fromLatin1(c.mode);
        // Not awaited, because the editor stays open until the test has typed a value and pressed
        // its button.
        auto edit = QueltPomodoroTab::editDuration(tab, mode);
        settle();
        auto* field = nav->top()->widget()->findChild<TovraTextField*>(u"quelt-pomo-edit-field"_s);
        ASSERT_TRUE(field);
        field->lineEdit()->setText(QString::fromLatin1(c.typed));
        click(nav->top()->widget()->findChild<AccentButton*>(u"quelt-pomo-edit-ok"_s));
        const int now = mode == u"short" ? pomo().shortMinutes() : mode == u"long" ? pomo().longMinutes() : pomo().focusMinutes();
        EXPECT_EQ(now, c.stored) << c.mode << c.typed;
        // The dialog closes after unusable text as well.
        EXPECT_NE(nav->top()->kind(), Route::Kind::Dialog);
    }
}

TEST_F(PomodoroCardTest, TheDurationsPanelLocksLengthsWhileRunningAndTheVolumePreviewsOnRelease) {
    Chime::setPlaysInTestsForTests(true);
    // 50 has no preset pill of its own, so the custom pill has to show the value and be selected.
    pomo().setDuration(u"focus"_s, 50);
    open([] { return new QueltPomodoroTab(nullptr); });
    auto* tab = nav->findChild<QueltPomodoroTab*>();
    ASSERT_TRUE(tab);
    click(nav->findChild<QWidget*>(u"quelt-pomo-tune"_s));
    QWidget* panel = nav->top()->widget();
    ASSERT_TRUE(panel->findChild<QWidget*>(u"quelt-pomo-durations"_s));
    // Looks the pill up by name on each call, so a pill replaced after a change is not read
    // through an old pointer.
    auto pill = [&panel](const QString& name) { return panel->findChild<QueltPill*>(name); };
    saveShot(nav, u"quelt-pomo-durations-390"_s);
    EXPECT_EQ(pill(u"quelt-pomo-custom-focus"_s)->label(), u"50 分钟"_s);
    EXPECT_TRUE(pill(u"quelt-pomo-custom-focus"_s)->isSelected());
    EXPECT_TRUE(findLabel(panel, u"当前为自定义时长"_s));
    click(pill(u"quelt-pomo-preset-focus-25"_s));
    EXPECT_EQ(pomo().focusMinutes(), 25);
    EXPECT_TRUE(pill(u"quelt-pomo-preset-focus-25"_s)->isSelected());
    // Choosing a preset gives the custom pill its plain label back.
    EXPECT_EQ(pill(u"quelt-pomo-custom-focus"_s)->label(), u"自定义"_s);
    EXPECT_FALSE(findLabel(panel, u"当前为自定义时长"_s));

    // While a phase runs every length is locked, the interval is not.
    pomo().start();
    settle();
    for (const char* name : {"quelt-pomo-preset-focus-25", "quelt-pomo-preset-short-5", "quelt-pomo-custom-long"})
        EXPECT_FALSE(pill(QString::fromLatin1(name))->isActive()) << name;
    // Locking does not lose the selection, so the length in use can still be seen.
    EXPECT_TRUE(pill(u"quelt-pomo-preset-focus-25"_s)->isSelected());
    EXPECT_TRUE(findLabel(panel, u"暂停或结束后可以调整时长。"_s));
    auto* less = panel->findChild<Pressable*>(u"quelt-pomo-every-minus"_s);
    // The interval starts at 4, so one press gives 3.
    click(less);
    EXPECT_EQ(pomo().longEvery(), 3);
    click(panel->findChild<Pressable*>(u"quelt-pomo-every-minus"_s));
    EXPECT_EQ(pomo().longEvery(), 2);
    EXPECT_FALSE(panel->findChild<Pressable*>(u"quelt-pomo-every-minus"_s)->isActive()) << "2 is the least";
    // Six presses go from 2 to 8; the seventh meets a disabled button and changes nothing.
    for (int i = 0; i < 7; ++i) click(panel->findChild<Pressable*>(u"quelt-pomo-every-plus"_s));
    EXPECT_EQ(pomo().longEvery(), 8);
    EXPECT_FALSE(panel->findChild<Pressable*>(u"quelt-pomo-every-plus"_s)->isActive()) << "8 is the most";
    // Ends the running phase before the panel is closed.
    pomo().reset();
    click(panel->findChild<QWidget*>(u"quelt-pomo-durations-close"_s));
    EXPECT_NE(nav->top()->kind(), Route::Kind::GeneralDialog);

    // Dragging the volume stores multiples of 5; releasing plays the chime.
    click(tab->kindButton(true));
    TovraSlider* volume = tab->volumeSlider();
    const int y = volume->height() / 2;
    QTest::mousePress(volume, Qt::LeftButton, {}, QPoint(volume->width() / 2, y));
    // 0.41 of the width lies between two steps of 5 percent, so a raw position would not do as the
    // stored volume.
    QMouseEvent move(QEvent::MouseMove, QPointF(volume->width() * 0.41, y), volume->mapToGlobal(QPointF(volume->width() * 0.41, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(volume, &move);
    EXPECT_EQ(pomo().chimeVolume() % 5, 0);
    EXPECT_TRUE(audio->players().empty()) << "nothing sounds while dragging";
    // Kept before the release, to show further down that letting go plays the sound without moving
    // the value.
    const int dragged = pomo().chimeVolume();
    QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(int(volume->width() * 0.41), y));
    settle();
    ASSERT_FALSE(audio->players().empty());
    // The wooden chime was chosen above, so the preview follows the selected kind as well as the
    // new volume.
    EXPECT_EQ(audio->players().front()->source(), u"asset:velmor/audio/chime_wood.wav"_s);
    EXPECT_DOUBLE_EQ(audio->players().front()->volume(), pomo().chimeVolume() / 100.0);
    EXPECT_EQ(pomo().chimeVolume(), dragged);
}
