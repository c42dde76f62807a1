// The daily-sign dialog's rules on a stepped clock: the automatic turn and
// the reveal's windows, the level stored or drawn, the reading and its
// fallback step, the one redraw after a bad sign, and each step action
// through to the step completing itself.
#include <gtest/gtest.h>

#include "fortune/sign_dialog_controller.h"
#include "fortune/sign_faces.h"
#include "fortune/fortune_ai.h"
#include "sign_test_support.h"
#include "state/app_state.h"
#include "toolkit/motion_value.h"

using namespace tovra::test;
using namespace sign_test;
using namespace Qt::StringLiterals;

namespace {

// A task that is complete as soon as it is made, standing for a chat screen that the user has
// already closed.
QCoro::Task<> signChatClosed() { co_return; }

class SignControllerTest : public SignFixture {
protected:
    // A controller whose hooks record what a screen would do.
    std::unique_ptr<SignDialogController> make() {
        // The hooks capture the fixture, so the controller must not outlive the test body. Those
        // that return a task are plain lambdas that call a coroutine elsewhere: a lambda that was
        // itself a coroutine would keep its captures in the closure object, which would then have
        // to outlive the task.
        SignDialogHooks hooks;
        hooks.leaveFor = [this](const QString& route) { routes.append(route); };
        hooks.toast = [this](const QString& text) { toasts.append(text); };
        hooks.openReflection = [this]() -> QCoro::Task<std::optional<bool>> { return reflect(); };
        hooks.openDeedChat = [this](std::function<void()> onGoodDeed) -> QCoro::Task<> {
            ++deedChats;
            // The deed is reported before the chat's task is returned, so the controller hears of
            // it while the chat still counts as open.
            if (deedPasses) onGoodDeed();
            return signChatClosed();
        };
        auto c = std::make_unique<SignDialogController>(std::move(hooks));
        // make() starts the controller but does not report a first frame, so the card's automatic
        // turn waits until a test calls firstFrame().
        c->start();
        return c;
    }
    // Writes a real reflection into the store, as the screen would, and answers true only if an
    // entry came back. The heart step is completed by this write.
    QCoro::Task<std::optional<bool>> reflect() {
        ++reflections;
        QCoro::Task<std::optional<CheckinDayEntry>> write = store().saveReflection(std::nullopt, u"same"_s, u"写下来了"_s);
        const auto saved = co_await std::move(write);
        co_return saved.has_value();
    }
    QStringList routes, toasts;
    int reflections = 0;
    int deedChats = 0;
    // Read at the time of each chat, so a test can let one deed fail and the next one pass with
    // the same controller.
    bool deedPasses = true;
};

}  // namespace

TEST_F(SignControllerTest, TheCardTurnsAfterTheFirstFrameAndRevealsItsItemsInTheirWindows) {
    storeLevel(1, 0);
    gatewayDown();
    auto c = make();
    c->firstFrame();
    clock.advance(0);
    // Ten milliseconds short of the 680-ms delay nothing may have moved yet.
    clock.advance(670);
    EXPECT_FALSE(c->flipping());
    EXPECT_EQ(c->flip()->value(), 0.0);
    clock.advance(10);  // 680 ms: the timer fires and the turn begins
    EXPECT_TRUE(c->flipping());
    EXPECT_EQ(c->reveal()->value(), 0.0) << "the front arrives with its items hidden";
    clock.advance(240);  // the reveal timer fires 240 ms into the turn
    EXPECT_FALSE(c->front());
    // Now 780 ms into the turn, which took 560, and 540 ms into the reveal, which started 240 ms
    // after the turn: 540 / 1080 = 0.5.
    clock.advance(540);  // half of the 1080-ms reveal
    EXPECT_NEAR(c->reveal()->value(), 0.5, 1e-9);
    const int ms = SignDialogController::kRevealMs;
    // Each item fades in over 420 ms after its own delay, so its progress is (540 - delay) / 420,
    // held at 1. The title gives 370 / 420, while the seal would be 480 / 420 and is capped. The
    // last item is done at 480 + 420 = 900 ms, within the 1080.
    struct Window { const char* item; int delay; double local; } windows[] = {
        {"seal", 60, 1.0}, {"title", 170, 370.0 / 420}, {"poem", 250, 290.0 / 420},
        {"reading", 400, 140.0 / 420}, {"do and don't", 480, 60.0 / 420},
    };
    for (const auto& w : windows) EXPECT_NEAR(signRevealLocal(c->reveal()->value(), ms, w.delay), w.local, 1e-6) << w.item;
    EXPECT_TRUE(c->front()) << "the 560-ms turn has ended";
    EXPECT_FALSE(c->flipping());
    clock.advance(540);
    clock.advance(16);
    EXPECT_EQ(c->reveal()->value(), 1.0);
    EXPECT_FALSE(c->reveal()->isRunning());

    // A tap turns it back with everything shown, and again to the front.
    c->onCardTap();
    EXPECT_TRUE(c->flipping());
    // If this tap were taken, the card would be heading for the front again and the check for the
    // back below would fail.
    c->onCardTap();  // ignored while turning
    clock.advance(0);
    clock.advance(600);
    EXPECT_FALSE(c->front());
    // Turning the card back does not rewind the reveal, so its items stay shown.
    EXPECT_EQ(c->reveal()->value(), 1.0);
}

TEST_F(SignControllerTest, ReducedMotionShowsTheFrontAtOnceWithEverything) {
    storeLevel(2, 1);
    gatewayDown();
    // Set before the controller is made. The clock is not advanced at all in this test:
    // firstFrame() alone must put the turn, the reveal and the entrance at their end values.
    Motion::setReduced(true);
    auto c = make();
    c->firstFrame();
    EXPECT_TRUE(c->front());
    EXPECT_EQ(c->flip()->value(), 1.0);
    EXPECT_EQ(c->reveal()->value(), 1.0);
    EXPECT_EQ(c->entrance()->value(), 1.0);
}

TEST_F(SignControllerTest, TheLevelComesFromTodaysDrawElseTheBackEnd) {
    struct Case {
        const char* what;
        std::optional<int> stored;
        HttpReply draw;
        std::optional<int> level;  // none: any level the local draw picks
        // The first row offers level 5 from the back end and still expects the stored 3 with no
        // request. In the last row a request is made and fails, and a local draw then fills in, so
        // just the range 0 to 7 can be checked.
        int drawRequests;
    } cases[] = {
        {"stored today", 3, {.body = R"({"idx":5,"slot":1})"}, 3, 0},
        {"drawn by the back end", std::nullopt, {.body = R"({"idx":5,"slot":1})"}, 5, 1},
        {"back end down", std::nullopt, {.status = 500, .body = "{}"}, std::nullopt, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Both the stored draw and the store's state have to go, or the level from the previous
        // case would count as today's.
        waitTask(Prefs::remove(u"tovra_checkin_fortune"_s));
        store().resetForTests();
        waitTask(store().ensureInit());
        if (k.stored) storeLevel(*k.stored, 0);
        // The request log adds up over the cases, and drawRequests is the number for one case.
        server.clearRequests();
        server.route("POST", "/plenkapi/api/draw", k.draw);
        gatewayDown();
        auto c = make();
        // The level and the day's entry arrive separately, so the wait covers both before either
        // is read.
        ASSERT_TRUE(waitUntil([&] { return !c->loading() && store().today().has_value(); }));
        if (k.level) EXPECT_EQ(c->levelIdx(), k.level);
        ASSERT_TRUE(c->levelIdx().has_value());
        EXPECT_GE(*c->levelIdx(), 0);
        EXPECT_LE(*c->levelIdx(), 7);
        EXPECT_EQ(requestsTo("/plenkapi/api/draw").size(), k.drawRequests);
        // The day's entry carries the sign on show.
        const Fortune f = c->todayFortune();
        // The sign's id may reach the entry after the entry itself exists, hence a second wait. A
        // sign without a card id is stored as an empty string, and one without a kind as tiny.
        ASSERT_TRUE(waitUntil([&] { return store().today()->signId == f.cardId.value_or(QString()); }));
        EXPECT_EQ(store().today()->levelIndex, *c->levelIdx());
        EXPECT_EQ(store().today()->kind, f.kind.value_or(u"tiny"_s));
        // Waits for the reading to fail before the controller goes out of scope, so that its
        // requests do not run on into the next case.
        ASSERT_TRUE(waitUntil([&] { return c->aiFailed(); }));
    }
}

TEST_F(SignControllerTest, TheReadingStreamsInRegistersItsStepAndComesFromTheCacheNextTime) {
    storeLevel(1, 0);
    // One reply is queued for two openings, so the second has to do without the gateway.
    gateway.stream(signReplyLines());
    {
        auto c = make();
        ASSERT_TRUE(waitUntil([&] { return c->ai() && c->ai()->finished; }));
        EXPECT_FALSE(c->aiFailed());
        EXPECT_EQ(c->readingStep(), u"把桌上那三个杯子洗掉"_s);
        // The finished reading reaches the dialog first and the day's entry after it. The entry
        // then takes the reading's title in place of the sign's own.
        ASSERT_TRUE(waitUntil([&] { return store().today() && store().today()->actionText == c->readingStep(); }));
        EXPECT_EQ(store().today()->signTitle, u"先递一句话"_s);
        ASSERT_TRUE(waitUntil([&] { return c->card().has_value(); }));
        EXPECT_EQ(store().today()->cardId, c->card()->id);
    }
    const int asked = gateway.requestCount();
    auto again = make();
    ASSERT_TRUE(waitUntil([&] { return again->ai() && again->ai()->finished; }));
    EXPECT_EQ(gateway.requestCount(), asked) << "the second opening reads the cached reading";
    EXPECT_EQ(again->ai()->title, u"先递一句话"_s);
}

// A failed reading leaves the day's entry with the sign's own title and no
// step; the retry that succeeds gives it both.
TEST_F(SignControllerTest, AFailedReadingKeepsTheStepEmptyUntilAReadingSucceeds) {
    storeLevel(1, 0);
    gatewayDown();
    auto c = make();
    ASSERT_TRUE(waitUntil([&] { return c->aiFailed(); }));
    EXPECT_FALSE(c->ai().has_value());
    EXPECT_EQ(c->readingStep(), QString());
    ASSERT_TRUE(waitUntil([&] { return store().today().has_value(); }));
    // An empty step is also what a slow write would look like. Letting pending work settle first
    // makes the check mean that no step was registered.
    tovra::test::waitUntilQuiet();
    EXPECT_EQ(store().today()->actionText, QString());
    EXPECT_EQ(store().today()->signTitle, c->todayFortune().title);

    gateway.stream(signReplyLines());
    // Asking again on the same controller must clear the failed state and update the entry that
    // already exists.
    c->loadAi();
    ASSERT_TRUE(waitUntil([&] { return c->ai() && c->ai()->finished; }));
    EXPECT_FALSE(c->aiFailed());
    ASSERT_TRUE(waitUntil([&] { return store().today()->actionText == u"把桌上那三个杯子洗掉"_s; }));
    EXPECT_EQ(store().today()->signTitle, u"先递一句话"_s);
}

TEST_F(SignControllerTest, ABadSignIsRedrawnOnceAfterAGoodDeed) {
    storeLevel(6, 0);
    // Two signs are read in this test, the level 6 one and the one drawn in its place, and the
    // gateway is down for both.
    gatewayDown();
    gatewayDown();
    server.route("POST", "/plenkapi/api/draw/reroll", {.body = R"({"idx":2,"slot":1,"rerolled":1})"});
    auto c = make();
    ASSERT_TRUE(waitUntil([&] { return !c->loading(); }));
    // A bad sign offers the redraw at once, but offering is not granting: it becomes ready only
    // after a deed has passed.
    EXPECT_TRUE(c->showsTransfer());
    EXPECT_FALSE(AppState::instance().fortuneTransferReady());

    // The deed chat grants the redraw only when the deed passes.
    deedPasses = false;
    waitTask(c->openDeedChat());
    EXPECT_FALSE(AppState::instance().fortuneTransferReady());
    deedPasses = true;
    waitTask(c->openDeedChat());
    ASSERT_TRUE(waitUntil([] { return AppState::instance().fortuneTransferReady(); }));
    EXPECT_EQ(deedChats, 2);

    // The returned task is dropped on purpose of the test: a QCoro task starts running when
    // called, so transferring() is already true on the next line while the request is still under
    // way.
    c->useTransfer();
    EXPECT_TRUE(c->transferring());
    c->useTransfer();  // a second tap while redrawing does nothing
    ASSERT_TRUE(waitUntil([&] { return c->levelIdx() == 2; }));
    clock.advance(0);
    clock.advance(130);  // the pause on the back, then the turn to the new sign
    EXPECT_FALSE(c->transferring());
    EXPECT_TRUE(c->flipping());
    // The second tap must not have sent a request of its own.
    EXPECT_EQ(requestsTo("/plenkapi/api/draw/reroll").size(), 1);
    EXPECT_TRUE(AppState::instance().fortuneTransferUsed());
    EXPECT_FALSE(c->showsTransfer()) << "the new sign is good";
    ASSERT_TRUE(waitUntil([&] { return store().today()->levelIndex == 2 && store().today()->transferUsed; }));
    // The back end's slot 1 and a redraw mark of 1 go into the same pick as an ordinary draw.
    // Because the slot is given it decides the card: index 1 of level 2.
    EXPECT_EQ(c->todayFortune().cardId, fortuneForDay(2, Clock::today(), u"guest"_s, 1, 1).cardId);

    // Used once: another try is refused with the toast.
    waitTask(c->useTransfer());
    // The refusal happens on the device: the toast appears and the request count below stays at
    // one.
    EXPECT_EQ(toasts.value(toasts.size() - 1), u"今天已经转运过了"_s);
    EXPECT_EQ(requestsTo("/plenkapi/api/draw/reroll").size(), 1);
}

TEST_F(SignControllerTest, EachStepActionStartsTheStepAndItsActivityCompletesIt) {
    struct Case {
        const char* kind;
        // Level and slot are chosen for the kind of the card they pick, which the test asserts
        // before going on. A different order of cards in the pool would call for new numbers here.
        int level, slot;
        std::optional<QString> route;
        std::function<void(SignControllerTest&)> activity;
    } cases[] = {
        {"study", 1, 0, u"/todo/focus"_s, [](SignControllerTest& t) { t.focus.finish(Clock::nowMs(), 10); }},
        {"career", 0, 0, u"/todo"_s, [](SignControllerTest& t) { t.planner.finish(u"task-7"_s, Clock::nowMs()); }},
        {"money", 0, 5, u"/ledger"_s, [](SignControllerTest& t) { t.ledger.book(u"entry-3"_s, Clock::nowMs()); }},
        {"heart", 0, 4, std::nullopt, [](SignControllerTest&) {}},  // writing the reflection is the step
        {"tiny", 1, 4, std::nullopt, [](SignControllerTest&) {}},   // done by the user's word
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kind);
        // The order matters: the store is reset and the saved days are removed first, then the
        // timers and sources are put in place, and ensureInit() comes last so that it loads an
        // empty day and works with the fakes.
        store().resetForTests();
        waitTask(Prefs::remove(CheckinStore::daysKey(u"guest"_s)));  // each case starts a fresh day
        store().setTimers(std::make_unique<checkin_test::FakeTimers>());
        store().setSources({&planner, &focus, &ledger, &mixer, &community});
        waitTask(store().ensureInit());
        storeLevel(k.level, k.slot);
        routes.clear();
        reflections = 0;
        gateway.stream(signReplyLines());
        auto c = make();
        // The entry's action text is set after the reading has finished, and a step cannot be
        // started sensibly before it is there, so the wait includes it.
        ASSERT_TRUE(waitUntil([&] { return c->ai() && c->ai()->finished && store().today() && !store().today()->actionText.isEmpty(); }));
        ASSERT_EQ(store().today()->kind, QString::fromLatin1(k.kind));

        // Activity before the step was started never counts.
        k.activity(*this);
        if (k.route) EXPECT_FALSE(store().today()->done());

        // Moves the start a minute past that first activity, so the two times cannot be equal.
        Clock::advance(60'000);
        waitTask(c->onActionPrimary());
        EXPECT_TRUE(store().today()->actionStartedAt.has_value());
        if (k.route) {
            EXPECT_EQ(routes, QStringList{*k.route});
            EXPECT_FALSE(store().today()->done());
            Clock::advance(60'000);
            // One minute after the start, so this activity does count. The kinds without a route
            // skip it: their step is completed by the primary action itself.
            k.activity(*this);
        } else {
            EXPECT_TRUE(routes.isEmpty());
        }
        ASSERT_TRUE(waitUntil([&] { return store().today()->done(); }));
        if (QString::fromLatin1(k.kind) == u"heart"_s) EXPECT_EQ(reflections, 1);
        // The study step also leaves the focus timer set to ten minutes, the same length as the
        // session reported above.
        if (QString::fromLatin1(k.kind) == u"study"_s) EXPECT_EQ(PomodoroState::instance().focusMinutes(), 10);
        // The entry remembers which task completed it.
        if (QString::fromLatin1(k.kind) == u"career"_s) EXPECT_EQ(store().today()->linkedId, u"task-7"_s);
    }
}

TEST_F(SignControllerTest, TheManualButtonDoneByTheUsersWordWithItsToast) {
    // The same level and slot as the money case above. No ledger entry is booked here, so the
    // completion can come from the manual button alone.
    storeLevel(0, 5);  // a ledger step, done by hand
    gateway.stream(signReplyLines());
    auto c = make();
    ASSERT_TRUE(waitUntil([&] { return c->ai() && c->ai()->finished && store().today() && !store().today()->actionText.isEmpty(); }));
    waitTask(c->onActionManual());
    EXPECT_TRUE(store().today()->done());
    // The step's wording is copied into the entry when it is completed, next to the current action
    // text.
    EXPECT_EQ(store().today()->completedActionText, store().today()->actionText);
    EXPECT_EQ(toasts, QStringList{u"已收进今天的打卡记录"_s});
}
