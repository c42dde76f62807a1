// The cooking countdown's capsule, sheets and finish dialog, and the cooking
// diary dialog, on a shown root navigator against the local back end.
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/app_keys.h"
#include "cook/cook_timer.h"
#include "cook/diary_form.h"
#include "cook/recipe_detail.h"
#include "cook/ui/cook_page.h"
#include "cook/ui/cook_seams.h"
#include "cook/ui/diary_dialog.h"
#include "cook/ui/timer_overlay.h"
#include "cook/ui/timer_sheet.h"
#include "dev_server.h"
#include "services/api.h"
#include "services/credential_store.h"
#include "services/notifications.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "support/wait_task.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_toast.h"
#include "widgets/date_picker.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/star_rating.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/wheel_picker.h"

using namespace Qt::StringLiterals;
using namespace tovra::test;

namespace {

// Runs the diary dialog and writes its answer to `out`. The two optionals answer different
// questions: the outer one stays empty while the dialog is open, and the inner one is empty when
// it closed without saving. Callers drop the returned task, since a QCoro task starts at once and
// runs on without its handle. So `out` must outlive the dialog.
QCoro::Task<> diaryInto(QWidget* at, Recipe recipe, std::optional<std::optional<Recipe>>* out) {
    auto opening = showDiaryDialog(at, std::move(recipe));
    *out = co_await std::move(opening);
}

// Same two-level answer for the minutes sheet: an outer value means it closed, an inner value is
// the number of minutes chosen.
QCoro::Task<> minutesInto(QWidget* at, int initial, std::optional<std::optional<int>>* out) {
    auto opening = showTimerMinutesSheet(at, initial);
    *out = co_await std::move(opening);
}

// Asks through `CookSeams` instead of calling the sheet directly, so it only works after
// `installCookDiaryAndTimer()` has run in `SetUp`.
QCoro::Task<> seamMinutesInto(QWidget* at, std::optional<std::optional<int>>* out) {
    auto picking = CookSeams::pickMinutes(at, 10);
    *out = co_await std::move(picking);
}

class CookTimerDiaryTest : public AppFixture {
protected:
    // Order matters here. The back end has to be listening before its base URL can be handed to
    // `Api`, and the app state and timer are reset before the capsule that shows them is built. If
    // the server fails to start, the assertion leaves `nav` null, which `TearDown` tolerates.
    void SetUp() override {
        AppFixture::SetUp();
        backEnd = std::make_unique<DevServer>(DevServerOptions{.memory = true, .passwordIterations = 1000});
        ASSERT_TRUE(backEnd->start(0)) << backEnd->errorString().toStdString();
        Api::setBaseUrl(backEnd->baseUrl());
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        AppState::instance().resetForTests();
        Notifications::resetForTests();
        // The lambda reads the member at each call, so a test switches to the background simply by
        // assigning `presence`. It captures the fixture, which is why `TearDown` must replace it.
        CookTimer::setPresenceProvider([this] { return presence; });
        CookTimer::instance().resetForTests();
        installCookDiaryAndTimer();

        nav = new Navigator;
        // The geometry checks on the capsule are worked out from this size, mainly the height of
        // 844.
        nav->resize(390, 844);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QLabel(u"底页"_s); }));
        capsule = new TimerCapsuleOverlay;
        nav->addOverlay(capsule, false);
        observer.attach(nav);
        // This is the link between dialogs and the capsule: the observer reports an open popup,
        // the sink stores it in `AppState`, and the capsule hides. Without it the capsule would
        // stay over dialogs.
        observer.setPopupActiveSink([](bool on) { AppState::instance().setPopupActive(on); });
        nav->show();
        // Qt reports no focus widget while no window is active, so the keyboard and focus checks
        // depend on this.
        QApplication::setActiveWindow(nav);
        Navigator::setRoot(nav);
        QApplication::processEvents();
    }
    // The root pointer is cleared before the navigator is deleted so that nothing can look up a
    // dead one. The short spin lets queued work run out while the server, token and stores still
    // exist; only then are the shared singletons put back for the next test.
    void TearDown() override {
        Navigator::setRoot(nullptr);
        delete nav;
        spin(20);
        CookSeams::setDiary({});
        CookSeams::setMinutes({});
        CookTimer::instance().resetForTests();
        // Drops the lambda that captured this fixture, which is about to be destroyed.
        CookTimer::setPresenceProvider({});
        Notifications::resetForTests();
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        AppState::instance().resetForTests();
        CredentialStore::setInstance(nullptr);
        Api::setToken({});
        Api::setBaseUrl({});
        backEnd.reset();
        AppFixture::TearDown();
    }

    // A signed-in account with one recipe of two steps on the back end.
    Recipe signInWithRecipe(int diaryEntries = 1) {
        // Registers a fixed phone number, so this runs once per test. A test that needs a second
        // recipe calls `makeRecipe` for the account already signed in.
        const QJsonObject reply = waitTask(Api::registerAccount({.name = u"阿梨"_s, .password = u"secret-1"_s, .phone = u"13800000001"_s}));
        waitTask(AppState::instance().applyQrLogin(reply.value(u"token"_s).toString(), QJsonObject{{u"name"_s, u"阿梨"_s}}));
        return makeRecipe(diaryEntries);
    }
    // Saves a recipe through the real API and returns the back end's answer, not the local draft.
    // With 0 entries the diary stays empty; otherwise the ids run d0, d1 and so on, with `ts`
    // counting up from 1.
    Recipe makeRecipe(int diaryEntries) {
        Recipe r;
        r.name = u"番茄牛腩"_s;
        // Only the second step has a time, 40 minutes, so its chip has index 1 and starts at
        // 40:00.
        r.steps = {{u"牛腩焯水。"_s, {}, 0}, {u"加番茄小火慢炖。"_s, {}, 40}};
        for (int i = 0; i < diaryEntries; ++i)
            r.diary.append({u"d"_s + QString::number(i), u"2026-12-10"_s, u"少放了盐"_s, 4, u"汤很浓。"_s, 1 + i});
        Recipe saved = waitTask(Api::saveRecipe(r));
        saved.mine = true;
        return saved;
    }
    // The recipe as the back end keeps it now.
    Recipe stored(const QString& id) {
        // Fetches everything afresh instead of trusting the dialog's copy. An id that is not found
        // gives a default `Recipe`, not a test failure.
        const QJsonObject data = waitTask(Api::cookData());
        for (const QJsonValue& v : data.value(u"recipes"_s).toArray())
            if (v.toObject().value(u"id"_s).toString() == id) return Recipe::fromJson(v.toObject());
        return {};
    }

    // Moves animations only. The countdown runs on `Clock`, so settling never costs it a second.
    void settle(int ms = 400) { clock.advanceInFrames(ms); }
    // The click is sent straight to the widget, even if something covers it; use
    // `capsuleTakesTaps` to check what a real pointer would hit. The assertion returns from this
    // helper alone, so the calling test carries on after a null widget.
    void tap(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // One second of the countdown's ticker on the stepped clock.
    void tickSeconds(int s) {
        // Each second advances the time and then calls the ticker by hand, so every intermediate
        // tick is seen and no real time passes. Events are processed once, after the last tick.
        for (int i = 0; i < s; ++i) {
            Clock::advance(1000);
            CookTimer::instance().onTick();
        }
        QApplication::processEvents();
    }
    template <typename T>
    T* onTop() const {
        // Looks at the top route only. A null result means the type is not on top, though it may
        // still be open further down. The route's own widget is tried first, then its descendants.
        Route* top = nav->top();
        if (!top || !top->widget()) return nullptr;
        if (auto* self = qobject_cast<T*>(top->widget())) return self;
        return top->widget()->findChild<T*>();
    }
    // What the pointer reaches at the capsule's place.
    bool capsuleTakesTaps() const {
        // An empty geometry means the capsule has never been shown. Otherwise `childAt` skips
        // hidden widgets and those transparent to the mouse, so this is false when the capsule is
        // covered or lets taps through.
        const QRect g = capsule->geometry();
        return !g.isEmpty() && nav->childAt(g.center()) == capsule;
    }
    // Gives an empty string when no toast is showing.
    static QString toast() {
        auto* bubble = qobject_cast<ToastBubble*>(AppToast::current());
        return bubble ? bubble->message() : QString();
    }

    std::unique_ptr<DevServer> backEnd;
    // Read live by the presence provider; set it before the countdown ends for it to have an
    // effect.
    AppPresence presence = AppPresence::foreground;
    // Steps animations by hand. It is separate from the static `Clock`, which carries the date and
    // the countdown.
    SteppingAnimationDriver clock;
    TovraRouteObserver observer;
    // Owned by the fixture and deleted in `TearDown`, while `observer` and `clock` are still
    // alive.
    Navigator* nav = nullptr;
    TimerCapsuleOverlay* capsule = nullptr;
};

}  // namespace

TEST_F(CookTimerDiaryTest, TheDetailChipStartsTheCapsuleWhichStaysAcrossAPagePushAndHidesUnderADialog) {
    const Recipe recipe = signInWithRecipe();
    EXPECT_TRUE(capsule->geometry().isEmpty());  // nothing has run yet
    EXPECT_FALSE(capsuleTakesTaps());

    Route::Options o;
    o.name = u"/cook"_s;
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [](Route&) { return new CookPage; }));
    auto* page = qobject_cast<CookPage*>(nav->top()->widget());
    ASSERT_NE(page, nullptr);
    // The page loads its recipes from the back end, so the detail is opened only once that load
    // has finished.
    ASSERT_TRUE(waitUntil([&] { return page->loaded() && !page->loading(); }));
    page->openDetail(recipe, u"mine"_s);
    settle();
    tap(page->findChild<Pressable*>(u"cook-step-timer:1"_s));

    // Step indexes count from 0 and the label counts from 1, so index 1 reads as step 2.
    const QString label = RecipeDetail::stepTimerLabel(recipe, 1);
    EXPECT_EQ(label, u"番茄牛腩 · 第 2 步"_s);
    ASSERT_TRUE(CookTimer::instance().current());
    EXPECT_TRUE(capsule->capsuleVisible());
    EXPECT_EQ(capsule->label(), label);
    EXPECT_EQ(capsule->timeText(), u"40:00"_s);
    const QRect g = capsule->geometry();
    EXPECT_EQ(g.left(), 14);
    // `QRect::bottom()` is the last row inside the rectangle, hence the + 1. The lower edge is at
    // 844 - 76 = 768, and with a height of 44 the top is at 724.
    EXPECT_EQ(g.bottom() + 1, 844 - 76);
    EXPECT_EQ(g.height(), 44);
    EXPECT_LE(g.width(), 238);
    EXPECT_TRUE(capsuleTakesTaps());

    // A page pushed over the recipe page, with its transition: the capsule stays on top.
    Route::Options next;
    next.name = u"/next"_s;
    nav->push(new Route(next, [](Route&) { return new QLabel(u"另一页"_s); }));
    // Stops 80 ms into the push instead of settling fully, to catch the capsule being covered
    // during the transition.
    settle(80);
    EXPECT_TRUE(capsuleTakesTaps());
    settle();
    tickSeconds(95);
    // 40 minutes are 2400 s; 2400 - 95 = 2305 s, which is 38 min 25 s.
    EXPECT_EQ(capsule->timeText(), u"38:25"_s);
    EXPECT_TRUE(capsuleTakesTaps());

    // Any dialog hides it; it comes back when the dialog closes.
    Route* dialog = pushTovraDialog(nav, [](Route&) -> QWidget* { return new PaperDialog(new QLabel(u"对话框"_s)); });
    EXPECT_TRUE(AppState::instance().popupActive());
    // The visible flag flips as soon as the dialog is pushed, while the fade and slide values
    // reach their hidden ends, 0 and 1, only after settling.
    EXPECT_FALSE(capsule->capsuleVisible());
    settle();
    EXPECT_DOUBLE_EQ(capsule->fadeValue(), 0.0);
    EXPECT_DOUBLE_EQ(capsule->slideValue(), 1.0);
    EXPECT_FALSE(capsuleTakesTaps());
    EXPECT_EQ(capsule->label(), label);  // still drawn while it fades
    nav->removeRoute(dialog);
    settle();
    EXPECT_TRUE(capsule->capsuleVisible());
    EXPECT_DOUBLE_EQ(capsule->fadeValue(), 1.0);
    EXPECT_TRUE(capsuleTakesTaps());

    // Back down to the recipe page and past it: still there.
    nav->pop();
    settle();
    nav->pop();
    settle();
    // The base route was pushed without a name, so an empty name shows that both pages are gone.
    EXPECT_EQ(nav->top()->name(), QString());
    EXPECT_TRUE(capsuleTakesTaps());

    // Enter on the focused capsule opens the manage sheet, which hides it too.
    capsule->setFocus(Qt::TabFocusReason);
    QTest::keyClick(capsule, Qt::Key_Return);
    settle();
    auto* sheet = onTop<CookTimerManageSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(capsule->capsuleVisible());
    EXPECT_TRUE(sheet->running());
    EXPECT_EQ(sheet->labelText(), label);
    EXPECT_EQ(sheet->timeText(), u"38:25"_s);
    EXPECT_EQ(sheet->remainingText(), u"剩余 2305 秒 · 常驻在页面左下角"_s);
    // From 2305 s, one minute more gives 2365 s (39:25), and five more give 2665 s (44:25).
    tap(sheet->button(u"cook-timer-plus1"_s));
    EXPECT_EQ(sheet->timeText(), u"39:25"_s);
    tap(sheet->button(u"cook-timer-plus5"_s));
    EXPECT_EQ(sheet->timeText(), u"44:25"_s);
    EXPECT_EQ(onTop<CookTimerManageSheet>(), sheet);  // both leave it open
    // Closing the sheet is not cancelling: the countdown keeps its added minutes and the capsule
    // returns.
    tap(sheet->button(u"cook-timer-close"_s));
    EXPECT_EQ(onTop<CookTimerManageSheet>(), nullptr);
    EXPECT_TRUE(capsule->capsuleVisible());
    EXPECT_EQ(capsule->timeText(), u"44:25"_s);

    // "取消计时": it fades out with the last label and takes no taps.
    tap(capsule);
    sheet = onTop<CookTimerManageSheet>();
    ASSERT_NE(sheet, nullptr);
    tap(sheet->button(u"cook-timer-cancel"_s));
    EXPECT_FALSE(CookTimer::instance().current());
    EXPECT_EQ(onTop<CookTimerManageSheet>(), nullptr);
    EXPECT_FALSE(capsule->capsuleVisible());
    EXPECT_EQ(capsule->label(), label);
    EXPECT_FALSE(capsuleTakesTaps());
    EXPECT_FALSE(capsule->isActive());
}

// Follows one countdown past its end with the manage sheet open, then a second one with the app in
// the background. No account is needed, as the timer lives entirely on the client.
TEST_F(CookTimerDiaryTest, RunningOutOpensTheFinishDialogAndTurnsAnOpenSheetToEnded) {
    CookTimer::instance().start(u"炖牛腩"_s, 1);
    tap(capsule);
    auto* sheet = onTop<CookTimerManageSheet>();
    ASSERT_NE(sheet, nullptr);
    tickSeconds(30);
    EXPECT_EQ(sheet->timeText(), u"0:30"_s);
    // After 60 ticks the time equals the end, which does not yet count as over, and the sheet's
    // text shows 1 second rather than 0. The 61st tick passes the end, so running out a one-minute
    // timer takes `tickSeconds(61)`.
    tickSeconds(30);  // exactly at the end: still running
    EXPECT_TRUE(sheet->running());
    EXPECT_EQ(sheet->remainingText(), u"剩余 1 秒 · 常驻在页面左下角"_s);
    tickSeconds(1);
    EXPECT_FALSE(CookTimer::instance().current());
    EXPECT_FALSE(sheet->running());
    EXPECT_FALSE(CookTimer::instance().finished().value());  // taken by the capsule at once
    // The finish dialog is waited for, not expected straight after the tick, although the finished
    // flag has already been consumed.
    ASSERT_TRUE(waitUntil([&] { return onTop<CookTimerDoneDialog>() != nullptr; }));
    settle();
    CookTimerDoneDialog* done = onTop<CookTimerDoneDialog>();
    EXPECT_EQ(done->label(), u"炖牛腩"_s);
    EXPECT_NE(findLabel(done, u"⏰ 时间到"_s), nullptr);
    EXPECT_EQ(capsule->label(), u"炖牛腩"_s);
    EXPECT_EQ(capsule->timeText(), u"0:00"_s);
    EXPECT_FALSE(capsule->capsuleVisible());
    // Enter is "好"; the ended sheet below closes with its own "好".
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(done), Qt::Key_Return);
    settle();
    EXPECT_EQ(onTop<CookTimerDoneDialog>(), nullptr);
    // The finish dialog was stacked above the sheet, so the very same sheet must be on top again,
    // now in its ended state.
    ASSERT_EQ(onTop<CookTimerManageSheet>(), sheet);
    tap(sheet->button(u"cook-timer-ended-ok"_s));
    EXPECT_EQ(nav->top()->kind(), Route::Kind::Page);
    EXPECT_FALSE(capsuleTakesTaps());

    // In the background the notice speaks instead: no dialog, then or later.
    presence = AppPresence::background;
    CookTimer::instance().start(u"蒸蛋"_s, 1);
    tickSeconds(61);
    // Gives the event loop a moment in which a dialog could still open, so that its absence means
    // something.
    spin(20);
    EXPECT_EQ(nav->top()->kind(), Route::Kind::Page);
    // The timer's notice is looked up by an id derived from its label.
    EXPECT_TRUE(Notifications::hasTimer(CookTimerIds::forLabel(u"蒸蛋"_s)));
}

TEST_F(CookTimerDiaryTest, ChangingTheTimeOffersTheRemainingMinutesPlusOneAndRestartsUnderTheSameLabel) {
    CookTimer::instance().start(u"焖饭"_s, 2);
    tickSeconds(30);  // 90 s left: the wheel opens on 2 minutes
    tap(capsule);
    auto* manage = onTop<CookTimerManageSheet>();
    ASSERT_NE(manage, nullptr);
    tap(manage->button(u"cook-timer-change"_s));
    settle();
    auto* minutes = onTop<CookTimerMinutesSheet>();
    ASSERT_NE(minutes, nullptr);
    // 90 s hold one whole minute, and one more makes 2. Row 0 stands for 1 minute, so 2 minutes is
    // row 1.
    EXPECT_EQ(minutes->wheel()->selectedIndex(), 1);
    EXPECT_EQ(minutes->wheel()->items().value(1), u"2 分钟"_s);
    EXPECT_EQ(minutes->height(), 342);
    EXPECT_EQ(QApplication::focusWidget(), minutes->wheel());
    QTest::keyClick(minutes->wheel(), Qt::Key_Down);
    settle();
    EXPECT_EQ(minutes->chosen(), 3);
    // Return on the wheel confirms the choice, like the start button.
    QTest::keyClick(minutes->wheel(), Qt::Key_Return);
    settle();
    EXPECT_EQ(onTop<CookTimerMinutesSheet>(), nullptr);
    ASSERT_TRUE(CookTimer::instance().current());
    EXPECT_EQ(CookTimer::instance().current()->label, u"焖饭"_s);
    // The new time replaces what was left: 3 full minutes are 180 s, with the old 90 s not added.
    EXPECT_EQ(CookTimer::instance().current()->remainingSeconds(), 180);
    EXPECT_TRUE(capsule->capsuleVisible());
    EXPECT_EQ(capsule->timeText(), u"3:00"_s);
}

TEST_F(CookTimerDiaryTest, TheMinutesSheetClampsItsFirstRowAndCancelGivesNothing) {
    struct Case {
        int initial;
        int row;
    };
    // Row = minutes - 1, held within 0 to 179. So 0 opens on row 0 (1 minute), 10 on row 9, and
    // 500 on row 179 (180 minutes).
    for (const Case c : {Case{0, 0}, Case{10, 9}, Case{500, 179}}) {
        // A fresh result for each pass. Both branches below close the sheet, so the coroutine has
        // written its answer before this goes out of scope.
        std::optional<std::optional<int>> got;
        minutesInto(nav, c.initial, &got);
        settle();
        auto* sheet = onTop<CookTimerMinutesSheet>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->wheel()->selectedIndex(), c.row) << c.initial;
        if (c.initial == 10) {
            tap(sheet->startButton());
            ASSERT_TRUE(got);
            // The first dereference says the sheet has closed, the second gives the minutes.
            EXPECT_EQ(**got, 10);
        } else {
            tap(sheet->cancelButton());
            ASSERT_TRUE(got);
            EXPECT_FALSE(*got);
        }
    }
    // The recipe page's "自定义计时" goes through the same sheet.
    std::optional<std::optional<int>> viaSeam;
    seamMinutesInto(nav, &viaSeam);
    settle();
    ASSERT_NE(onTop<CookTimerMinutesSheet>(), nullptr);
    // Escape must count as cancelling: the outer value arrives, with nothing inside.
    nav->handleEscape();
    settle();
    ASSERT_TRUE(viaSeam);
    EXPECT_FALSE(*viaSeam);
}

TEST_F(CookTimerDiaryTest, TheDiaryAppendsAnEntryAndSavesTheWholeRecipe) {
    const Recipe recipe = signInWithRecipe();
    std::optional<std::optional<Recipe>> got;
    diaryInto(nav, recipe, &got);
    settle();
    auto* dialog = onTop<CookDiaryDialog>();
    ASSERT_NE(dialog, nullptr);
    // The fixture's clock stands at 2026-12-15, which also makes the picker's last day the 16th.
    EXPECT_EQ(dialog->dateText(), u"2026-12-15"_s);
    EXPECT_EQ(dialog->stars()->text(), u"★★★☆☆"_s);

    // Stars: the first gives 1, the fifth 5, Left one less; never 0.
    tap(dialog->stars()->star(1));
    EXPECT_EQ(dialog->stars()->text(), u"★☆☆☆☆"_s);
    QTest::keyClick(dialog->stars()->star(1), Qt::Key_Left);
    // Left on the first star has nowhere lower to go, so the rating stays at 1.
    EXPECT_EQ(dialog->form().rating, 1);
    tap(dialog->stars()->star(5));
    EXPECT_EQ(dialog->stars()->text(), u"★★★★★"_s);
    QTest::keyClick(dialog->stars()->star(5), Qt::Key_Left);
    EXPECT_EQ(dialog->form().rating, 4);
    // Focus follows the rating from star 5 to star 4, so repeated arrow keys keep working from the
    // current value.
    EXPECT_EQ(QApplication::focusWidget(), dialog->stars()->star(4));

    // The picker runs from 2020-01-01 to tomorrow; a day keeps two-digit month and day.
    tap(dialog->dateBox());
    auto* picker = onTop<TovraDatePicker>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->first(), QDate(2020, 1, 1));
    EXPECT_EQ(picker->last(), QDate(2026, 12, 16));
    picker->grid()->setSelected(QDate(2026, 3, 7));
    tap(picker->okButton());
    EXPECT_EQ(onTop<CookDiaryDialog>(), dialog);
    EXPECT_EQ(dialog->dateText(), u"2026-03-07"_s);

    dialog->tweaksField()->lineEdit()->setText(u"  "_s + QString(250, u'盐'));
    // The field caps its text: 2 spaces and 250 characters go in, 200 are kept.
    EXPECT_EQ(dialog->tweaksField()->text().size(), 200);
    // The outer spaces here and the line break below are put in on purpose; the saved entry must
    // come back trimmed.
    dialog->tweaksField()->lineEdit()->setText(u"  多炖了 10 分钟 "_s);
    dialog->resultField()->setText(u"牛腩软烂，汤汁浓。\n"_s);
    tap(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(*got);
    const Recipe& saved = **got;
    // The recipe started with one entry, and the new one goes to the end.
    ASSERT_EQ(saved.diary.size(), 2);
    const CookDiary entry = saved.diary.last();
    // A new entry carries no id of its own.
    EXPECT_EQ(entry.id, QString());
    EXPECT_EQ(entry.date, u"2026-03-07"_s);
    EXPECT_EQ(entry.rating, 4);
    EXPECT_EQ(entry.tweaks, u"多炖了 10 分钟"_s);
    EXPECT_EQ(entry.result, u"牛腩软烂，汤汁浓。"_s);
    // `ts` is the moment of saving, not the chosen day: the entry is dated March while `ts` is
    // still the fixture's now.
    EXPECT_EQ(entry.ts, defaultNow().toMSecsSinceEpoch());
    EXPECT_EQ(stored(recipe.id).diary, saved.diary);
    EXPECT_EQ(onTop<CookDiaryDialog>(), nullptr);
}

TEST_F(CookTimerDiaryTest, SavingAtOnceGivesTodayAndThreeStarsAndCancelSendsNothing) {
    const Recipe recipe = signInWithRecipe(0);
    std::optional<std::optional<Recipe>> got;
    diaryInto(nav, recipe, &got);
    settle();
    tap(onTop<CookDiaryDialog>()->cancelButton());
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    EXPECT_TRUE(stored(recipe.id).diary.isEmpty());

    // Needed because the cancelled dialog has already set `got`; without the reset the wait below
    // would end at once on the old answer.
    got.reset();
    diaryInto(nav, recipe, &got);
    settle();
    tap(onTop<CookDiaryDialog>()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(*got);
    // The fields are id, date, tweaks, rating, result and ts. Untouched text fields are saved as
    // empty strings.
    const QList<CookDiary> expected = {{QString(), u"2026-12-15"_s, QString(), 3, QString(), defaultNow().toMSecsSinceEpoch()}};
    EXPECT_EQ((*got)->diary, expected);
    EXPECT_EQ(stored(recipe.id).diary, expected);
}

TEST_F(CookTimerDiaryTest, AFailedSaveTakesTheEntryBackShowsWhyAndKeepsTheDialogOpen) {
    // The back end keeps at most 200 entries a recipe: the 201st is refused.
    const Recipe full = signInWithRecipe(200);
    std::optional<std::optional<Recipe>> got;
    diaryInto(nav, full, &got);
    settle();
    // A `QPointer` turns null if the dialog is deleted, so the check below shows that it really
    // opened. The variable is reused for the second dialog.
    QPointer<CookDiaryDialog> dialog = onTop<CookDiaryDialog>();
    ASSERT_TRUE(dialog);
    dialog->tweaksField()->setText(u"少放糖"_s);
    tap(dialog->saveButton());
    // Waits for the saving flag and not for `got`, because a failed save leaves the dialog open
    // and `got` empty.
    ASSERT_TRUE(waitUntil([&] { return !dialog->saving(); }));
    settle();
    EXPECT_EQ(toast(), u"条目过多：diary"_s);
    // The dialog's recipe is back to its 200 entries, so the refused one would not be sent along
    // with a later save.
    EXPECT_EQ(dialog->recipe()->diary, full.diary);
    EXPECT_EQ(onTop<CookDiaryDialog>(), dialog.data());
    EXPECT_FALSE(got);
    EXPECT_EQ(dialog->tweaksField()->text(), u"少放糖"_s);  // the state stays for another try
    EXPECT_EQ(stored(full.id).diary.size(), 200);
    // Cancelling fills `got` with an empty answer, hence the reset before the next dialog opens.
    tap(dialog->cancelButton());

    // Signed out meanwhile: the back end's reason, and again nothing changed.
    const Recipe one = makeRecipe(1);
    got.reset();
    diaryInto(nav, one, &got);
    settle();
    dialog = onTop<CookDiaryDialog>();
    ASSERT_TRUE(dialog);
    // Kept so that the same account can be restored for the retry.
    const QString token = Api::token();
    Api::setToken({});
    tap(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !dialog->saving(); }));
    settle();
    // Only some message is required here; its wording is left open.
    EXPECT_FALSE(toast().isEmpty());
    EXPECT_EQ(dialog->recipe()->diary, one.diary);
    EXPECT_FALSE(got);
    // Signed in again, the same dialog saves.
    Api::setToken(token);
    tap(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(*got);
    // Exactly one more, not two: the entry from the failed attempt must not remain beside the
    // retried one.
    EXPECT_EQ((*got)->diary.size(), one.diary.size() + 1);
    EXPECT_EQ(stored(one.id).diary.size(), one.diary.size() + 1);
}

// Writes the capsule, both sheets, the finish dialog and the diary dialog at
// the three widths, light and dark, under test-shots/:
//   test_cook --gtest_also_run_disabled_tests --gtest_filter='*RendersTheTimerAndTheDiary*'
TEST_F(CookTimerDiaryTest, DISABLED_RendersTheTimerAndTheDiary) {
    // Never saved and without an id, which is enough because the diary dialog is only drawn and
    // then dismissed.
    Recipe recipe;
    recipe.name = u"番茄牛腩"_s;
    struct Size {
        const char* name;
        int w, h;
    };
    // Two themes by three sizes by five pictures make 30 shots. The same navigator is resized each
    // time, so every pass must close what it opened.
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const Size& s : {Size{"phone", 390, 844}, Size{"tablet", 1024, 768}, Size{"wide", 1440, 900}}) {
            nav->resize(s.w, s.h);
            settle();
            const QString tail = QString::fromLatin1(s.name) + (dark ? u"-dark"_s : u"-light"_s);
            CookTimer::instance().start(u"番茄牛腩 · 第 3 步"_s, 40);
            // 26 s into 40 minutes the capsule reads 39:34.
            tickSeconds(26);
            settle();
            saveShot(nav, u"cook-timer-capsule-"_s + tail);
            tap(capsule);
            saveShot(nav, u"cook-timer-manage-"_s + tail);
            tap(onTop<CookTimerManageSheet>()->button(u"cook-timer-change"_s));
            settle();
            saveShot(nav, u"cook-timer-minutes-"_s + tail);
            nav->handleEscape();
            settle();
            // Starting again replaces the running countdown, so the end is 61 ticks away instead
            // of nearly 40 minutes.
            CookTimer::instance().start(u"番茄牛腩 · 第 3 步"_s, 1);
            tickSeconds(61);
            waitUntil([&] { return onTop<CookTimerDoneDialog>() != nullptr; });
            settle();
            saveShot(nav, u"cook-timer-done-"_s + tail);
            nav->handleEscape();
            settle();
            std::optional<std::optional<Recipe>> got;
            diaryInto(nav, recipe, &got);
            settle();
            onTop<CookDiaryDialog>()->tweaksField()->setText(u"少放了盐，多炖了 10 分钟"_s);
            saveShot(nav, u"cook-diary-"_s + tail);
            // Closes the dialog while `got` is still in scope, as the coroutine writes to it on
            // closing.
            nav->handleEscape();
            settle();
            // Clears the timer so that the next size starts without a countdown left from this
            // one.
            CookTimer::instance().resetForTests();
        }
    }
}
