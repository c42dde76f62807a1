/*
 * Drives a real RidezidaruController and its engine through keys, pointers and direct calls, on an
 * animation clock that moves only when a test steps it. Input goes from the controller into the
 * engine, and the tests read back the engine's state, the controller's view of it, the prefs, the
 * sounds and the scores that reach the test server. Prefs a controller should find, such as
 * unlocked levels, are set before make() builds it. Most level tests then call start() and step
 * the clock in 16 ms frames, because steps, knocks and the end of a level need time to pass.
 */
#include <gtest/gtest.h>

#include "games/ridezidaru/ridezidaru_controller.h"
#include "games/game_sfx.h"
#include "games/ridezidaru/sfx.h"
#include "services/audio.h"
#include "services/prefs.h"
#include "services/recording_audio.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"

using namespace ridezidaru;
using Key = RidezidaruController::KeyPhase;
using tovra::test::waitTask;

namespace {

class Controller : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        // Sound state is static, so it is reset before and after a test to keep one test's mute or
        // players out of the next.
        Sfx::resetForTests();
        server.route("POST", "/plenkapi/api/games/score", {.body = R"({"ok":true})"});
    }
    void TearDown() override {
        // The controller goes first, while the sound state and the app it was built on still
        // exist.
        game.reset();
        Sfx::resetForTests();
        GameSfx::resetForTests();
        AppStateFixture::TearDown();
    }

    // The app's results, counted on the way through.
    void make() {
        GameResults r = GameResults::app();
        // A second copy keeps the app's own callbacks. The lambdas call this copy; calling r there
        // would lead back into themselves.
        GameResults app = r;
        r.noteGameRound = [this, app] {
            ++rounds;
            app.noteGameRound();
        };
        // Notes the score and whether it also counts as a round, then passes the call on, so that
        // the request to the server is real.
        r.submitScore = [this, app](const QString& key, int score, bool countRound) {
            submitted.append({score, countRound});
            app.submitScore(key, score, countRound);
        };
        // Assigning builds the new controller before the old one is destroyed, so a test that
        // reopens the page calls game.reset() first.
        game = std::make_unique<RidezidaruController>(r);
        clock.advance(16);  // the ticker's first frame
    }
    // Call it before make(): the controller has its progress loaded once it is built.
    void unlockAll() { waitTask(Prefs::setInt(ProgressStore::kUnlockedKey, kLevelCount)); }
    void start(int index) {
        game->startLevel(index);
        ASSERT_EQ(game->levelIndex(), index);
        ASSERT_FALSE(game->showTitle());
        clock.advance(0);  // the ticker joins the clock: it rests under the title
    }
    const Engine& e() const { return game->engine(); }
    // Also checks that the controller took the key. Keys it should leave alone go to handleKey
    // directly.
    void key(int k, Key phase = Key::down) { EXPECT_TRUE(game->handleKey(k, phase)); }
    // Down and up at the same instant; a waiting step is still taken, 45 ms after the press.
    void tap(int k) {
        key(k, Key::down);
        key(k, Key::up);
    }
    void run(int ms) { clock.advanceInFrames(ms, 16); }
    // Runs until the bell stands, every wave and echo has died and the
    // petals have slowed (or the level ended), 10 s at most.
    void settle() {
        for (int i = 0; i < 625; ++i) {
            run(16);
            if (e().status != GameStatus::playing) return;
            // Too early to judge the petals: a moving bell or a wave still to come can push them
            // again.
            if (e().moving || !e().waves.empty() || !e().pendingWaves.empty()) continue;
            bool slow = true, allInBay = true;
            for (const Petal& p : e().petals) {
                // Petals that have settled or are stranded do not count; the others must be at
                // 0.03 or slower.
                if (!p.settled && !p.stranded && std::hypot(p.vx, p.vy) > 0.03) slow = false;
                allInBay = allInBay && p.inBay;
            }
            // With all petals in the bay a win is due, so it keeps running until the status
            // changes instead of stopping here.
            if (slow && !allInBay) return;
        }
    }
    // Checks before each frame, so it runs none if the condition already holds. Reaching maxMs is
    // not a failure by itself; the caller checks the outcome afterwards.
    void runUntil(const std::function<bool()>& done, int maxMs = 12000) {
        for (int t = 0; t < maxMs && !done(); t += 16) run(16);
    }
    // Level 1: a full knock, then a shorter one, brings the petal home.
    void winLevelOne() {
        key(Qt::Key_Space);
        run(800);
        key(Qt::Key_Space, Key::up);
        settle();
        key(Qt::Key_Space);
        run(500);
        key(Qt::Key_Space, Key::up);
        runUntil([&] { return e().status != GameStatus::playing; });
    }
    // Counts what reached the server, while submitted counts the calls made by the controller.
    int scorePosts() const { return int(requestsTo("/plenkapi/api/games/score").size()); }

    // Declared before game, so it is destroyed after it.
    tovra::test::SteppingAnimationDriver clock;
    std::unique_ptr<RidezidaruController> game;
    int rounds = 0;
    QList<std::pair<int, bool>> submitted;
};

}  // namespace

TEST(RingDrag, DirectionForDrag) {
    // A drag needs 38 px of length, not 38 px along one axis: (-30, 30) is about 42.4 px long and
    // counts. The smaller part divided by the larger then decides: 18 / 40 = 0.45 is a diagonal,
    // 17 / 40 = 0.425 is straight.
    const struct {
        QPointF d;
        std::optional<Direction> dir;
    } cases[] = {
        {{37, 0}, std::nullopt},
        {{38, 0}, Direction{1, 0}},
        {{0, -38}, Direction{0, -1}},
        {{40, 20}, Direction{1, 1}},     // ratio 0.5: diagonal
        {{40, 18}, Direction{1, 1}},     // exactly 0.45 still is
        {{40, 17}, Direction{1, 0}},
        {{-17, -40}, Direction{0, -1}},
        {{-30, 30}, Direction{-1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(directionForDrag(c.d), c.dir) << c.d.x() << "," << c.d.y();
}

TEST_F(Controller, TitleSwallowsGameKeysAndLeavesOthers) {
    make();
    EXPECT_TRUE(game->showTitle());
    EXPECT_TRUE(game->progressLoaded());
    EXPECT_FALSE(game->hasProgress());
    // Under the title these keys are reported as handled, yet no step or knock comes of them.
    key(Qt::Key_Right);
    key(Qt::Key_Space);
    run(200);
    EXPECT_EQ(e().steps, 0);
    EXPECT_FALSE(e().charging);
    // Reported as not handled, so whoever sent the key can still act on it.
    EXPECT_FALSE(game->handleKey(Qt::Key_Tab, Key::down));
    EXPECT_FALSE(game->handleKey(Qt::Key_Escape, Key::down));
    EXPECT_EQ(game->live().value(), QString()) << "under the title no level is played";
    game->startFromTitle();
    EXPECT_EQ(game->levelIndex(), 0);
    EXPECT_TRUE(game->showIntro());
    EXPECT_EQ(game->live().value(), QStringLiteral("第 1 关 · 铃息 8 / 8"));
}

TEST_F(Controller, KeyTimingsWithTheSteppingClock) {
    make();
    start(0);  // bell at (3, 13)
    // A tap steps 45 ms after the press, also when released sooner.
    key(Qt::Key_Right);
    run(10);
    key(Qt::Key_Right, Key::up);
    // 10 + 30 = 40 ms since the press, just short of 45; the next frame brings it to 56.
    run(30);
    EXPECT_EQ(e().steps, 0);
    run(16);
    EXPECT_EQ(e().steps, 1);
    EXPECT_EQ(e().cellX, 4);
    run(400);
    EXPECT_EQ(e().steps, 1) << "no repeat after the key went up";

    // Two keys within 45 ms make one diagonal, 45 ms after the second.
    key(Qt::Key_Up);
    run(30);
    key(Qt::Key_D);
    // 62 ms after Up but 32 ms after D: the second key restarted the wait, so nothing has moved
    // yet. The next 16 ms make it 48.
    run(32);
    EXPECT_EQ(e().steps, 1);
    run(16);
    key(Qt::Key_Up, Key::up);
    key(Qt::Key_D, Key::up);
    EXPECT_EQ(e().steps, 2);
    // From (4, 13) one to the right and one up; y grows downwards.
    EXPECT_EQ(std::pair(e().cellX, e().cellY), std::pair(qint64(5), qint64(12)));
    run(400);

    // Opposite keys cancel.
    key(Qt::Key_Left);
    key(Qt::Key_Right);
    run(300);
    key(Qt::Key_Left, Key::up);
    key(Qt::Key_Right, Key::up);
    EXPECT_EQ(e().steps, 2);

    // Held: the first step at 45 ms, then one every 140 ms; a repeat event
    // restarts the 45 ms wait. A step asked while the bell still glides
    // waits in the queue.
    key(Qt::Key_Down);
    // 48 ms is the first whole frame past the 45 ms wait.
    run(48);
    EXPECT_EQ(e().steps, 3);
    run(140);
    EXPECT_EQ(e().steps, 4);
    key(Qt::Key_Down, Key::repeat);
    // 32 ms after the repeat event is still within the new wait; the frame after it, at 48 ms,
    // asks for the step while the bell is gliding.
    run(32);
    EXPECT_EQ(e().steps, 4);
    EXPECT_FALSE(game->hasQueuedStep());
    run(16);
    EXPECT_TRUE(game->hasQueuedStep());
    key(Qt::Key_Down, Key::up);
    // The queued step is carried out although the key is up again, which makes three steps down,
    // from 12 to 15.
    run(400);
    EXPECT_EQ(e().steps, 5);
    EXPECT_EQ(e().cellY, 15);
}

TEST_F(Controller, DiagonalKeysAndTheQueuedStep) {
    make();
    start(0);
    // A diagonal key needs no partner, so it skips the 45 ms wait.
    key(Qt::Key_E);  // up-right at once
    EXPECT_EQ(e().steps, 1);
    EXPECT_TRUE(e().moving);
    key(Qt::Key_V);  // asked while gliding: queued
    key(Qt::Key_C);  // replaces it
    EXPECT_TRUE(game->hasQueuedStep());
    EXPECT_EQ(e().steps, 1);
    run(400);
    EXPECT_EQ(e().steps, 2);
    // E went from (3, 13) to (4, 12) and C came back down-left. Had V stayed in the queue, the
    // bell would be at (5, 13).
    EXPECT_EQ(std::pair(e().cellX, e().cellY), std::pair(qint64(3), qint64(13)));
    // With the bell at rest, a repeat event of a diagonal key steps at once.
    key(Qt::Key_Q, Key::repeat);
    EXPECT_EQ(e().steps, 3);
    key(Qt::Key_Q, Key::up);
    run(300);
    EXPECT_EQ(e().steps, 3);
}

TEST_F(Controller, DragSteppingWithFallbacks) {
    // The level is searched for below and may be locked in fresh progress.
    unlockAll();
    make();
    // A level whose bell cannot walk south-east from its start but can walk east.
    int level = -1;
    for (int i = 0; i < kLevelCount && level < 0; ++i) {
        // A bare engine shows the level's start position without starting it in the controller.
        const Engine probe(i);
        if (!probe.canWalkCell(probe.cellX + 1, probe.cellY + 1) && probe.canWalkCell(probe.cellX + 1, probe.cellY))
            level = i;
    }
    ASSERT_GE(level, 0);
    start(level);
    const qint64 x0 = e().cellX, y0 = e().cellY;

    // The secondary mouse button does not walk.
    game->pointerDown(1, RidezidaruController::PointerKind::mouse, Qt::RightButton, {100, 100});
    game->pointerMove(1, {160, 100});
    EXPECT_EQ(e().steps, 0);
    game->pointerUp(1);

    game->pointerDown(2, RidezidaruController::PointerKind::touch, Qt::NoButton, {100, 100});
    // A second finger is ignored while the first drags.
    game->pointerDown(3, RidezidaruController::PointerKind::touch, Qt::NoButton, {10, 10});
    // 70 px would be plenty for a step if this finger counted.
    game->pointerMove(3, {10, 80});
    game->pointerMove(2, {137, 100});
    EXPECT_EQ(e().steps, 0) << "37 px";
    game->pointerMove(2, {140, 120});  // (40, 20): the diagonal is blocked, so east
    EXPECT_EQ(e().steps, 1);
    EXPECT_EQ(std::pair(e().cellX, e().cellY), std::pair(x0 + 1, y0));
    // The anchor moved: 20 px back is no step; 40 px back queues one behind
    // the gliding bell.
    game->pointerMove(2, {120, 120});
    EXPECT_FALSE(game->hasQueuedStep());
    // 40 px west of the anchor at (140, 120), enough for a step. The bell still glides, so it has
    // to wait.
    game->pointerMove(2, {100, 120});
    EXPECT_TRUE(game->hasQueuedStep());
    // Lifting the finger ends the drag but keeps the queued step, which brings the bell back to
    // its start.
    game->pointerUp(2);
    run(400);
    EXPECT_EQ(e().steps, 2);
    EXPECT_EQ(std::pair(e().cellX, e().cellY), std::pair(x0, y0));
}

TEST_F(Controller, KnockFlowAndItsRefusals) {
    unlockAll();
    make();
    start(0);
    key(Qt::Key_Space);
    EXPECT_TRUE(e().charging);
    EXPECT_TRUE(game->knockHeld());
    EXPECT_TRUE(game->knockTried());
    EXPECT_FALSE(game->showIntro()) << "a knock start skips the intro";
    EXPECT_TRUE(game->hud().value().charging);
    // A held Space sends repeats; they are taken but must not start the knock afresh.
    key(Qt::Key_Space, Key::repeat);
    run(800);
    key(Qt::Key_Space, Key::up);
    EXPECT_FALSE(e().charging);
    // The knock cost 3 of the 8 charges.
    EXPECT_EQ(e().charges, 5);
    EXPECT_EQ(e().waves.size(), 1u);
    EXPECT_TRUE(e().waves[0].heavy);
    // Releasing Space without a started knock does nothing.
    key(Qt::Key_Space, Key::up);
    EXPECT_EQ(e().charges, 5);
    // The knock button's pointer cancel drops a held knock.
    settle();
    game->knockStart();
    run(300);
    game->knockCancel();
    EXPECT_FALSE(e().charging);
    // A cancelled knock costs nothing.
    EXPECT_EQ(e().charges, 5);

    // A level without the heavy knock says so.
    start(72);
    key(Qt::Key_Space);
    EXPECT_EQ(game->toast(), QStringLiteral("静水章：重叩失效，只能走步"));
    EXPECT_FALSE(e().charging);
    // Long enough for the toast to go away by itself.
    run(1700);
    EXPECT_FALSE(game->toast());

    // Too few charges: the toast and a 0.36 s shake of the button.
    start(0);
    // V goes down-right and Q up-left, so the bell swings between two cells. Six steps at one
    // charge leave 2 of 8, one short of a knock.
    for (int i = 0; i < 6; ++i) {
        key(i % 2 ? Qt::Key_Q : Qt::Key_V);
        run(200);
    }
    ASSERT_EQ(e().charges, 2);
    key(Qt::Key_Space);
    EXPECT_FALSE(e().charging);
    EXPECT_EQ(game->toast(), QStringLiteral("重叩需要 3 点铃息"));
    // Measured in the engine's time, which is in seconds.
    EXPECT_NEAR(game->knockShakeUntil(), e().time + 0.36, 1e-9);
}

TEST_F(Controller, APresentationOfIntroHintAndCoach) {
    make();
    // Called directly, since start() asserts that the level did start.
    game->startLevel(1);
    EXPECT_TRUE(game->showTitle()) << "a locked level does not start";
    start(0);
    EXPECT_TRUE(game->showIntro());
    // 1890 ms is just before the intro ends, and 30 ms more is just after it.
    run(1890);
    EXPECT_TRUE(game->showIntro());
    run(30);
    EXPECT_FALSE(game->showIntro());
    EXPECT_TRUE(game->showHint());
    EXPECT_FALSE(game->showCoach()) << "level 1 waits for four steps";
    for (int i = 0; i < 4; ++i) {
        key(i % 2 ? Qt::Key_Q : Qt::Key_V);
        run(200);
    }
    EXPECT_FALSE(game->showHint()) << "the second step took it away";
    EXPECT_TRUE(game->showCoach());
    run(7000);
    EXPECT_FALSE(game->showCoach());
    // Running dry: the toast on a refused step.
    for (int i = 0; i < 4; ++i) {
        key(i % 2 ? Qt::Key_Q : Qt::Key_V);
        run(200);
    }
    ASSERT_EQ(e().charges, 0);
    key(Qt::Key_Q);
    EXPECT_EQ(game->toast(), QStringLiteral("铃息用尽了"));
}

TEST_F(Controller, WinHandsOnOnceUndoDoesNotCountItAgainAndNextLevelFollows) {
    make();
    start(0);
    winLevelOne();
    ASSERT_EQ(e().status, GameStatus::won);
    EXPECT_FALSE(game->showEnd()) << "the end card waits for the end delay";
    // Unlocked is a number of levels, so 2 means that index 1 is open as well.
    EXPECT_EQ(game->progress().unlocked, 2);
    EXPECT_TRUE(game->progress().isCompleted(0));
    const int stars = game->progress().starsFor(0);
    EXPECT_GE(stars, 1);
    EXPECT_EQ(game->starTotal(), stars);
    EXPECT_FALSE(game->progress().hasCheckpoint());
    ASSERT_EQ(submitted.size(), 1);
    // With one level won, the star total handed on equals the stars of that level.
    EXPECT_EQ(submitted[0], std::pair(stars, true));
    runUntil([&] { return game->showEnd(); }, 2000);
    EXPECT_TRUE(game->showEnd());

    // Undo from the end card returns to play; a second win is not counted.
    key(Qt::Key_Z);
    EXPECT_FALSE(game->showEnd());
    EXPECT_EQ(e().status, GameStatus::playing);
    // Undo went back to before the second knock, so repeating that one alone wins again.
    key(Qt::Key_Space);
    run(500);
    key(Qt::Key_Space, Key::up);
    runUntil([&] { return e().status != GameStatus::playing; });
    ASSERT_EQ(e().status, GameStatus::won);
    run(100);
    EXPECT_EQ(submitted.size(), 1);
    // A win counts its round through the flag on submitScore; noteGameRound stays unused.
    EXPECT_EQ(rounds, 0);
    ASSERT_TRUE(tovra::test::waitUntil([&] { return scorePosts() >= 1; }));
    // Leaves time for a second post to arrive, which would show in the count.
    tovra::test::spin(50);
    EXPECT_EQ(scorePosts(), 1);
    const auto body = requestsTo("/plenkapi/api/games/score")[0].json().toObject();
    EXPECT_EQ(body.value("game").toString(), QStringLiteral("ridezidaru"));
    EXPECT_EQ(body.value("score").toInt(), stars);
    EXPECT_EQ(app().localBest("ridezidaru"), stars);

    runUntil([&] { return game->showEnd(); }, 2000);
    game->nextLevel();
    EXPECT_EQ(game->levelIndex(), 1);
    EXPECT_FALSE(game->showEnd());
    EXPECT_TRUE(game->showIntro());
    EXPECT_EQ(game->hud().value().levelName, levelAt(1).name);
    // The pref counts levels from 1, so index 1 is stored as 2.
    EXPECT_EQ(Prefs::getString(ProgressStore::kLastPlayedKey), QStringLiteral("2"));
}

TEST_F(Controller, ALossCountsOneRoundPerLevelStart) {
    make();
    start(0);
    // Eight steps use up the eight charges, which ends in a loss for lack of them.
    for (int i = 0; i < 8; ++i) {
        key(i % 2 ? Qt::Key_Q : Qt::Key_V);
        run(200);
    }
    runUntil([&] { return e().status != GameStatus::playing; });
    ASSERT_EQ(e().status, GameStatus::lost);
    EXPECT_EQ(e().loseReason, LoseReason::empty);
    EXPECT_EQ(rounds, 1);
    EXPECT_FALSE(game->progress().hasCheckpoint());
    runUntil([&] { return game->showEnd(); }, 1000);
    EXPECT_TRUE(game->showEnd());
    key(Qt::Key_Z);
    runUntil([&] { return e().status != GameStatus::playing; });
    EXPECT_EQ(rounds, 1) << "undo and lose again";
    key(Qt::Key_R);
    EXPECT_FALSE(game->showEnd());
    EXPECT_EQ(e().charges, 8);
    for (int i = 0; i < 8; ++i) {
        key(i % 2 ? Qt::Key_Q : Qt::Key_V);
        run(200);
    }
    runUntil([&] { return e().status != GameStatus::playing; });
    EXPECT_EQ(rounds, 2) << "a new level start counts again";
    // Losses count as rounds but hand on no score.
    EXPECT_TRUE(submitted.isEmpty());
}

TEST_F(Controller, CheckpointOnQuietFramesAndResumeFromTheTitle) {
    unlockAll();
    make();
    start(2);
    run(16);
    const std::optional<QString> first = Prefs::getString(ProgressStore::kCheckpointKey);
    ASSERT_TRUE(first) << "the first quiet frame writes one";
    // The checkpoint counts levels from 1, so index 2 appears as 3.
    EXPECT_TRUE(first->contains(QStringLiteral(R"("level":3)")));
    key(Qt::Key_E);
    for (int i = 0; i < 20; ++i) {
        run(16);
        // Asserts the premise: if the pond came to rest within these 320 ms, an unchanged
        // checkpoint would prove nothing.
        ASSERT_TRUE(e().moving || !e().waves.empty() || !e().pendingWaves.empty());
        EXPECT_EQ(Prefs::getString(ProgressStore::kCheckpointKey), first) << "nothing while the pond moves";
    }
    settle();
    run(900);
    const std::optional<QString> later = Prefs::getString(ProgressStore::kCheckpointKey);
    ASSERT_NE(later, first);
    const qint64 cx = e().cellX, cy = e().cellY;
    // The level select blocks it.
    game->openSelect();
    // The step itself is taken, as the count of 2 further down shows; just the checkpoint waits
    // until the level select closes.
    key(Qt::Key_E);
    settle();
    run(900);
    EXPECT_EQ(Prefs::getString(ProgressStore::kCheckpointKey), later);
    game->closeSelect();
    run(900);
    const std::optional<QString> saved = Prefs::getString(ProgressStore::kCheckpointKey);
    const qint64 sx = e().cellX, sy = e().cellY;
    EXPECT_NE(std::pair(sx, sy), std::pair(cx, cy));

    // The page closes and opens again: the title resumes the checkpoint.
    game.reset();
    // Waits for pending writes, so the next controller finds the last checkpoint.
    waitTask(Prefs::flushWrites());
    make();
    EXPECT_TRUE(game->hasProgress());
    EXPECT_EQ(game->resumeIndex(), 2);
    game->startFromTitle();
    EXPECT_EQ(game->levelIndex(), 2);
    EXPECT_EQ(std::pair(e().cellX, e().cellY), std::pair(sx, sy));
    EXPECT_EQ(e().steps, 2);
    EXPECT_TRUE(game->progress().hasCheckpoint());

    // A checkpoint of another level: continue starts fresh and drops it.
    waitTask(Prefs::setInt(ProgressStore::kLastPlayedKey, 5));
    game.reset();
    make();
    game->continueFromSelect();
    EXPECT_EQ(game->levelIndex(), 4);
    EXPECT_EQ(e().steps, 0);
    EXPECT_FALSE(Prefs::contains(ProgressStore::kCheckpointKey));
}

TEST_F(Controller, AWholeLevelPlayedWithKeysAlone) {
    unlockAll();
    make();
    start(72);  // level 73, the first reed maze: ten steps, every charge needed
    // Arrows and letters are mixed on purpose of coverage: D walks like Right and S like Down.
    const struct {
        int key;
        const char* what;
    } route[] = {{Qt::Key_Right, "E"}, {Qt::Key_D, "E"},    {Qt::Key_Right, "E"}, {Qt::Key_D, "E"},
                 {Qt::Key_V, "SE"},    {Qt::Key_Down, "S"}, {Qt::Key_S, "S"},     {Qt::Key_Down, "S"},
                 {Qt::Key_C, "SW"},    {Qt::Key_Left, "W"}};
    for (const auto& r : route) {
        ASSERT_EQ(e().status, GameStatus::playing) << r.what;
        const qint64 before = e().steps;
        tap(r.key);
        // Just past the 45 ms after which a tapped arrow or letter steps.
        run(48);
        ASSERT_EQ(e().steps, before + 1) << r.what;
        // The next key should find a bell at rest; while it glides, a step would be queued and the
        // count above would fail.
        settle();
    }
    runUntil([&] { return game->showEnd(); });
    EXPECT_EQ(e().status, GameStatus::won);
    EXPECT_TRUE(game->showEnd());
    EXPECT_TRUE(game->progress().isCompleted(72));
    // After the win it already points to the level that follows: index 72 is level 73, so 74.
    EXPECT_EQ(game->progress().lastPlayed, 74);
    EXPECT_EQ(submitted.size(), 1);
    EXPECT_EQ(game->hud().value().petalsInBay, game->hud().value().petalCount);
}

TEST_F(Controller, EchoStonesHaveAVisibleState) {
    unlockAll();
    make();
    int level = -1;
    // The stones react to waves from a knock here, so the level needs echoes and the heavy knock
    // too.
    for (int i = 0; i < kLevelCount && level < 0; ++i)
        if (!levelAt(i).echoes.isEmpty() && levelAt(i).heavy) level = i;
    ASSERT_GE(level, 0);
    start(level);
    // Asserted, because the first stone is read right after it.
    ASSERT_EQ(game->echoStones().size(), size_t(levelAt(level).echoes.size()));
    EXPECT_EQ(game->echoStones()[0].x, levelAt(level).echoes[0].x);
    EXPECT_FALSE(game->echoStones()[0].waiting);
    key(Qt::Key_Space);
    run(800);
    key(Qt::Key_Space, Key::up);
    bool sawWaiting = false, sawFade = false;
    // Waiting and fading pass by themselves, so they are gathered over 3 s of frames instead of
    // being checked at one moment.
    for (int t = 0; t < 3000; t += 16) {
        run(16);
        for (const EchoStoneState& s : game->echoStones()) {
            // A waiting stone glows in full; once it has stopped waiting, the glow runs down
            // between 1 and 0.
            sawWaiting = sawWaiting || (s.waiting && s.glow == 1);
            sawFade = sawFade || (!s.waiting && s.glow > 0 && s.glow < 1);
        }
    }
    EXPECT_TRUE(sawWaiting);
    EXPECT_TRUE(sawFade);
}

TEST_F(Controller, TheSharedMuteTurnsTheGameSilentAndTheToggleDoesNotWriteIt) {
    // Set before make(), because the controller has taken the mute over by the time it is built.
    waitTask(Prefs::setString(QStringLiteral("tovra_game_mute"), QStringLiteral("1")));
    make();
    EXPECT_FALSE(game->soundOn());
    EXPECT_TRUE(Sfx::muted());
    game->toggleSound();
    EXPECT_TRUE(game->soundOn());
    EXPECT_FALSE(Sfx::muted());
    EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_game_mute")), QStringLiteral("1"));
}

TEST_F(Controller, EventsPlayTheirSounds) {
    auto layer = std::make_unique<RecordingAudioLayer>();
    // The layer is moved into AudioLayer below; this plain pointer keeps the recorder in reach and
    // is not to be used after setInstance(nullptr).
    RecordingAudioLayer* audio = layer.get();
    AudioLayer::setInstance(std::move(layer));
    Sfx::setPlaysInTestsForTests(true);
    // Counts how often the sound was started, taken from the resume calls of its player. A sound
    // without a player counts as 0.
    auto plays = [&](const char* name) {
        const auto p = audio->find(QStringLiteral("asset:ridezidaru/audio/") + QLatin1String(name) + QStringLiteral(".wav"));
        return p ? int(p->calls().count(QStringLiteral("resume"))) : 0;
    };
    make();
    EXPECT_TRUE(audio->players().empty()) << "nothing loads before the first level or drag";
    start(0);
    // Starting the first level loads the twelve players together, not one by one as they are
    // needed.
    ASSERT_EQ(audio->players().size(), 12u);
    EXPECT_EQ(plays("ui"), 1);
    key(Qt::Key_V);
    EXPECT_EQ(plays("step_1"), 1) << "the first step plays step_1";
    run(400);
    key(Qt::Key_Z);
    EXPECT_EQ(plays("ui"), 2) << "undo";
    game->openSelect();
    game->closeSelect();
    // Opening and closing the level select play one sound each: 2 + 2.
    EXPECT_EQ(plays("ui"), 4);

    winLevelOne();
    // Winning the level takes two knocks, and each of them is charged and released once.
    EXPECT_EQ(plays("charge"), 2);
    EXPECT_EQ(plays("knock"), 2);
    // The charging sound must not go on after the knock is released.
    EXPECT_FALSE(audio->find(QStringLiteral("asset:ridezidaru/audio/charge.wav"))->playing());
    EXPECT_GE(plays("settle"), 1);
    EXPECT_EQ(plays("win"), 1);
    EXPECT_EQ(plays("lose"), 0);

    // The toggle mutes every player; nothing starts while muted.
    game->toggleSound();
    EXPECT_FALSE(game->soundOn());
    for (const auto& p : audio->players()) EXPECT_EQ(p->volume(), 0);
    // A restart plays the ui sound when sound is on, so an unchanged 4 shows the mute at work.
    game->restart();
    EXPECT_EQ(plays("ui"), 4);
    game->toggleSound();
    EXPECT_EQ(plays("ui"), 5) << "sound on again says so";
    // The controller goes before the audio layer is taken away, so it cannot play into a recorder
    // that is gone.
    game.reset();
    Sfx::setPlaysInTestsForTests(false);
    AudioLayer::setInstance(nullptr);
}
