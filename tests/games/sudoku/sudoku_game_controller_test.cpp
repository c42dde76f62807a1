/*
 * Runs the sudoku game controller without any screen, from choosing a mode through generation,
 * play, pause and saving to a win or a loss. Most tests replace the generator and the results
 * service through Services, so the puzzle is known and sounds and scores land in a Recorded value.
 * Generation happens on a worker, so startMode returns a task that must be awaited before the
 * board can be used. Two tests use the real services with a fixed seed, to cover the score request
 * and the stored save.
 */
#include "games/sudoku/sudoku_game_controller.h"

#include "games/sudoku/sudoku_generator.h"
#include "games/sudoku/sudoku_resume_store.h"
#include "services/prefs.h"
#include "screen_puzzles.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"

#include <QJsonObject>
#include <gtest/gtest.h>
#include <thread>

using namespace screen_test;
using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;
using Phase = SudokuGameController::Phase;

namespace {

// Qt numbers the digit keys consecutively, so key(7) is Qt::Key_7.
int key(int digit) { return Qt::Key_0 + digit; }

struct Recorded {
    QStringList sounds;
    QStringList submitted;  // "key=score/countRound"
    // Counts finished rounds separately from submitted scores, because a lost game counts as a
    // round but sends no score.
    int rounds = 0;
};

// A controller whose generator hands out a fixed puzzle, with its sounds and
// results recorded.
SudokuGameController::Services fixedServices(std::function<SudokuPuzzle()> make, Recorded* rec) {
    // The callbacks keep the raw rec pointer, so the Recorded value must outlive the controller
    // that receives these services.
    SudokuGameController::Services s;
    s.results.play = [rec](const QString& sound) { rec->sounds << sound; };
    s.results.saveLocalBest = [](const QString&, int) {};
    s.results.submitScore = [rec](const QString& key, int score, bool count) {
        // The flag is written as a number, so a counted round with 120 points under "k" is
        // recorded as "k=120/1".
        rec->submitted << QStringLiteral("%1=%2/%3").arg(key).arg(score).arg(count);
    };
    s.results.noteGameRound = [rec] { ++rec->rounds; };
    s.localBestTime = [](const QString&) { return 0; };
    s.saveLocalBestTime = [](const QString&, int) {};
    // The mode, difficulty and seed are ignored: the mode passed to startMode and the puzzle from
    // make must be matched by the test itself.
    s.generate = [make](const SudokuModeSpec&, SudokuDifficulty, std::int64_t, const std::atomic<bool>*) {
        return make();
    };
    s.nextSeed = [] { return std::int64_t(7); };
    return s;
}

class ControllerTest : public tovra::test::AppFixture {
protected:
    // A failed ASSERT in here leaves only this helper; the calling test carries on.
    void start(SudokuGameController& c, const char* key = "classic",
               SudokuDifficulty d = SudokuDifficulty::medium) {
        waitTask(c.startMode(modeKey(key), d));
        ASSERT_EQ(c.phase(), Phase::playing);
    }
    static int firstOpen(const SudokuGameController& c) { return c.firstEmptyCell(); }
    static int solutionAt(const SudokuGameController& c, int cell) { return c.puzzle()->solution[size_t(cell)]; }
    // Gives a digit that is always wrong: 4 becomes 5, and 9 wraps to 1.
    static int wrongAt(const SudokuGameController& c, int cell) { return solutionAt(c, cell) % 9 + 1; }
    Recorded rec;
};

// The game played against the score endpoint needs this fixture's server; the other controller
// tests do without one.
class ControllerScoreTest : public tovra::test::AppStateFixture {};

}  // namespace

// The real generator on the worker, the solution fed as keys, the score sent once.
TEST_F(ControllerScoreTest, ClassicGamePlayedToTheWinWithKeys) {
    server.route("POST", "/plenkapi/api/games/score", {.body = R"({"ok":true,"rank":1})"});
    SudokuGameController::Services services = SudokuGameController::Services::app();
    // Fixing the seed makes the real generator repeatable.
    services.nextSeed = [] { return std::int64_t(20261215); };
    SudokuGameController c(services);
    EXPECT_EQ(c.phase(), Phase::modeSelect);
    EXPECT_EQ(c.progress().value(), QStringLiteral("数独 · 选择模式"));

    auto started = c.startMode(sudokuModeByKey("classic"), SudokuDifficulty::easy);
    EXPECT_EQ(c.phase(), Phase::loading);  // the UI thread is free while the worker generates
    EXPECT_TRUE(c.progress().value().endsWith(QStringLiteral("正在生成唯一解…")));
    waitTask(std::move(started));
    ASSERT_EQ(c.phase(), Phase::playing);
    ASSERT_EQ(c.seed(), 20261215);
    EXPECT_EQ(c.selected(), c.firstEmptyCell());

    // Walk the board row by row with the arrow keys, typing each missing digit.
    const SudokuPuzzle& p = *c.puzzle();
    c.select(0);
    // The phase is part of both loop conditions because the last missing digit ends the game
    // before the walk reaches the end of the board.
    for (int r = 0; r < 9 && c.phase() == Phase::playing; ++r) {
        for (int col = 0; col < 9 && c.phase() == Phase::playing; ++col) {
            const int cell = r * 9 + col;
            // Asserting the selection at each step also proves that the arrow keys led here.
            ASSERT_EQ(c.selected(), cell);
            if (c.board()[size_t(cell)] == 0) EXPECT_TRUE(c.handleKey(key(p.solution[size_t(cell)]), {}));
            if (col < 8) c.handleKey(Qt::Key_Right, {});
        }
        // Down keeps column 8, so eight steps left bring the selection back to column 0 of the
        // next row.
        c.handleKey(Qt::Key_Down, {});
        for (int i = 0; i < 8; ++i) c.handleKey(Qt::Key_Left, {});
    }
    ASSERT_EQ(c.phase(), Phase::won);
    EXPECT_EQ(c.errors(), 0);
    EXPECT_GT(c.score(), 0);
    // A won game must not be offered for resuming.
    EXPECT_FALSE(SudokuResumeStore::load());
    EXPECT_TRUE(c.progress().value().contains(QStringLiteral("已填 81/81")));

    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/plenkapi/api/games/score").isEmpty(); }));
    // Leaves time for a mistaken second request to arrive before the requests are counted.
    spin(50);
    const auto sent = requestsTo("/plenkapi/api/games/score");
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.front().json().toObject();
    EXPECT_EQ(body.value("game").toString(), QStringLiteral("sudoku:easy"));
    EXPECT_EQ(body.value("score").toInt(), c.score());
    EXPECT_EQ(app().localBest(QStringLiteral("sudoku:easy")), c.score());
    // Input after the end changes nothing and sends nothing more.
    c.newGame();
    ASSERT_TRUE(waitUntil([&] { return c.phase() == Phase::playing; }));
    spin(50);
    EXPECT_EQ(requestsTo("/plenkapi/api/games/score").size(), 1);
}

TEST_F(ControllerTest, NotesAndCorrectDigitsClearPeerMarksAndUndoRestoresThem) {
    SudokuGameController c(fixedServices([] { return classicPuzzle(); }, &rec));
    start(c);
    const int cell = 2;  // row 0, column 2: solution 4
    ASSERT_EQ(solutionAt(c, cell), 4);
    // Marks on two peers (same row, same box) and on an unrelated cell.
    c.toggleNoteMode();
    for (int target : {5, 18, 72}) {
        c.select(target);
        c.input(4);
    }
    c.select(cell);
    c.input(4);
    c.input(7);
    c.toggleNoteMode();
    // A mark for digit d is bit d - 1, so 4 and 7 are bits 3 and 6.
    EXPECT_EQ(c.notes()[cell], SudokuNotes((1 << 3) | (1 << 6)));
    // Three marks on other cells and two here make five entries; switching note mode and selecting
    // cells add none.
    EXPECT_EQ(c.history().size(), 5u);
    EXPECT_EQ(c.errors(), 0);
    EXPECT_TRUE(rec.sounds.isEmpty());  // marks are silent

    c.input(4);
    EXPECT_EQ(c.board()[cell], 4);
    EXPECT_EQ(c.notes()[cell], 0);
    EXPECT_EQ(c.notes()[5], 0);
    EXPECT_EQ(c.notes()[18], 0);
    EXPECT_EQ(c.notes()[72], SudokuNotes(1 << 3));  // not a peer
    EXPECT_EQ(rec.sounds, QStringList{"move"});

    // Moving the selection away first shows that undo brings it back to the changed cell.
    c.select(40);
    c.undo();
    EXPECT_EQ(c.selected(), cell);
    EXPECT_EQ(c.board()[cell], 0);
    // One undo reverses the whole move: the digit, this cell's own marks and the marks it cleared
    // on its peers.
    EXPECT_EQ(c.notes()[cell], SudokuNotes((1 << 3) | (1 << 6)));
    EXPECT_EQ(c.notes()[5], SudokuNotes(1 << 3));
    EXPECT_EQ(c.notes()[18], SudokuNotes(1 << 3));
}

TEST_F(ControllerTest, WrongDigitsCountEachTimeAndKeepTheMarks) {
    SudokuGameController c(fixedServices([] { return classicPuzzle(); }, &rec));
    start(c);
    const int cell = firstOpen(c);
    c.toggleNoteMode();
    c.input(1);
    c.toggleNoteMode();
    c.input(wrongAt(c, cell));
    // Typing the same wrong digit again is a second error; it does not toggle the digit off.
    c.input(wrongAt(c, cell));
    EXPECT_EQ(c.errors(), 2);
    EXPECT_EQ(c.board()[size_t(cell)], wrongAt(c, cell));
    EXPECT_EQ(c.notes()[size_t(cell)], SudokuNotes(1));
    EXPECT_EQ(rec.sounds, (QStringList{"miss", "miss"}));
    c.erase();
    // Undo winds back the board, but the error count stands, so undoing cannot buy back attempts.
    c.undo();
    c.undo();
    EXPECT_EQ(c.errors(), 2);  // never taken back
    // Givens take neither digits nor erasing.
    c.select(0);
    c.input(9);
    c.erase();
    EXPECT_EQ(c.board()[0], 5);
}

TEST_F(ControllerTest, HintsFillTheChosenCellOrTheEnginesAndAreNeverGivenBack) {
    SudokuGameController c(fixedServices([] { return classicPuzzle(); }, &rec));
    start(c);
    // An empty selected cell is filled and becomes fixed.
    c.select(2);
    c.hint();
    EXPECT_EQ(c.board()[2], 4);
    EXPECT_TRUE(c.given()[2]);
    // A game starts with three hints, so one use leaves 2.
    EXPECT_EQ(c.hints(), 2);
    c.erase();
    EXPECT_EQ(c.board()[2], 4);
    // A correct cell selected: the engine chooses another cell.
    c.hint();
    EXPECT_EQ(c.hints(), 1);
    // The controller moves the selection to the cell it filled, which is how the test finds it.
    EXPECT_NE(c.selected(), 2);
    EXPECT_EQ(c.board()[size_t(c.selected())], solutionAt(c, c.selected()));
    // A wrong cell selected gets its own digit.
    const int wrong = c.firstEmptyCell();
    c.select(wrong);
    c.input(wrongAt(c, wrong));
    c.hint();
    EXPECT_EQ(c.hints(), 0);
    EXPECT_EQ(c.board()[size_t(wrong)], solutionAt(c, wrong));
    // Undoing a hint makes the cell editable again but keeps the count.
    c.undo();
    // The hint had locked the cell as given; undo has to remove that lock as well.
    EXPECT_FALSE(c.given()[size_t(wrong)]);
    EXPECT_EQ(c.hints(), 0);
    const auto before = c.board();
    c.select(5);
    c.hint();  // none left
    EXPECT_EQ(c.board(), before);
}

TEST_F(ControllerTest, ErrorLimitEndsTheGameWithoutAScore) {
    struct Case { const char* mode; SudokuVariant variant; int limit; } cases[] = {
        {"classic", SudokuVariant::classic, 5}, {"killer", SudokuVariant::killer, 6},
        {"ineq", SudokuVariant::inequality, 6}, {"overlap-2", SudokuVariant::overlap, 8},
        {"cube3d", SudokuVariant::cube3d, 8},   {"diag", SudokuVariant::diagonal, 5},
    };
    // The limit depends on the mode: the plain boards allow 5 errors, killer and inequality 6,
    // overlap and cube 8.
    for (const auto& k : cases) EXPECT_EQ(sudokuMaxErrors(modeKey(k.mode)), k.limit) << k.mode;

    SudokuGameController c(fixedServices([] { return classicPuzzle(SudokuVariant::killer); }, &rec));
    start(c, "killer", SudokuDifficulty::hard);
    const int cell = firstOpen(c);
    // Five errors would end a classic game, but killer allows one more, so the sixth is the one
    // that fails.
    for (int i = 0; i < 5; ++i) c.input(wrongAt(c, cell));
    EXPECT_EQ(c.phase(), Phase::playing);
    c.input(wrongAt(c, cell));
    EXPECT_EQ(c.phase(), Phase::failed);
    // The round is still counted, although no score is sent.
    EXPECT_EQ(rec.rounds, 1);
    EXPECT_TRUE(rec.submitted.isEmpty());
    EXPECT_EQ(rec.sounds.last(), QStringLiteral("lose"));
    EXPECT_FALSE(SudokuResumeStore::load());
    c.input(solutionAt(c, cell));
    EXPECT_EQ(c.errors(), 6);  // input is refused once over
}

TEST_F(ControllerTest, WinScoresHintsUsedAndSubmitsOnceUnderTheModesKey) {
    SudokuGameController c(fixedServices([] { return overlapPuzzle(5); }, &rec));
    start(c, "overlap-5", SudokuDifficulty::expert);
    // One hint is used on purpose so that the score formula has something to deduct for; the
    // number of hints is the 1 passed to sudokuScoreOf below.
    c.hint();
    for (int i = 0; i < int(c.board().size()); ++i) {
        // Skips the holes between grids and cells that already hold a digit, including the one the
        // hint filled.
        if (!c.isCellActive(i) || c.board()[size_t(i)] != 0) continue;
        c.select(i);
        c.input(solutionAt(c, i));
    }
    ASSERT_EQ(c.phase(), Phase::won);
    EXPECT_EQ(rec.submitted, QStringList{QStringLiteral("sudoku:overlap-5=%1/1").arg(c.score())});
    EXPECT_EQ(c.score(), sudokuScoreOf(*c.puzzle(), 0, 1, c.seconds()).total);
    EXPECT_EQ(rec.sounds.last(), QStringLiteral("win"));
}

TEST_F(ControllerTest, PauseSavesEveryMoveSavesAndARestoreComesBackPaused) {
    SudokuGameController::Services services = SudokuGameController::Services::app();
    services.nextSeed = [] { return std::int64_t(4242); };
    // Emptying the results keeps the real generator and store but reports no sounds or scores.
    services.results = {};
    // Held by pointer so that it can be destroyed before a second controller reads the save.
    auto c = std::make_unique<SudokuGameController>(services);
    tovra::test::SteppingAnimationDriver driver;
    start(*c, "classic", SudokuDifficulty::easy);
    // Advances in 100 ms frames; 3100 ms leaves the clock at 3 whole seconds.
    driver.advanceInFrames(3100, 100);
    EXPECT_EQ(c->seconds(), 3);

    c->hint();
    const int cell = firstOpen(*c);
    c->select(cell);
    c->toggleNoteMode();
    c->input(2);
    c->input(8);
    c->toggleNoteMode();
    // Every move refreshes the save, so a crash loses at most one move.
    ASSERT_TRUE(SudokuResumeStore::load());
    // Marks are stored as text, digits separated by commas.
    EXPECT_EQ(SudokuResumeStore::load()->notes[size_t(cell)], QStringLiteral("2,8"));
    // Finds a later open cell, so that the marks just set in cell stay there for the restore
    // check.
    const int other = [&] {
        for (int i = cell + 1; i < 81; ++i)
            if (c->board()[size_t(i)] == 0) return i;
        return -1;
    }();
    c->select(other);
    c->input(solutionAt(*c, other));
    EXPECT_EQ(SudokuResumeStore::load()->board, c->board());

    c->togglePause();
    EXPECT_EQ(c->phase(), Phase::paused);
    driver.advanceInFrames(2000, 100);
    // The two seconds that passed while paused are not added.
    EXPECT_EQ(c->seconds(), 3);  // the clock stands
    const auto board = c->board();
    c->undo();  // refused while paused
    c->input(1);
    EXPECT_EQ(c->board(), board);
    // Leaving while paused asks nothing and keeps the game for the picker.
    bool asked = false;
    // A coroutine lambda's captures live in the lambda object, not in the task. Storing it in
    // confirmLeave keeps them alive while the controller awaits the answer.
    c->confirmLeave = [&]() -> QCoro::Task<bool> { asked = true; co_return false; };
    waitTask(c->backToModes());
    EXPECT_FALSE(asked);
    EXPECT_EQ(c->phase(), Phase::modeSelect);
    ASSERT_TRUE(c->pendingResume());
    // Copied now, because the pending save belongs to the controller that is destroyed next.
    const std::vector<bool> given = c->pendingResume()->given;
    c.reset();
    // Finishes outstanding writes, so the second controller reads what the first one saved.
    waitTask(Prefs::flushWrites());

    // A new page offers the save and restores it paused, with an empty undo history.
    SudokuGameController again(services);
    ASSERT_TRUE(again.pendingResume());
    EXPECT_EQ(again.pendingResume()->board, board);
    waitTask(again.resumeGame(*again.pendingResume()));
    ASSERT_EQ(again.phase(), Phase::paused);
    EXPECT_EQ(again.board(), board);
    EXPECT_EQ(again.given(), given);  // the hinted cell stays fixed
    // Bits 1 and 7 are the marks 2 and 8 entered before the pause.
    EXPECT_EQ(again.notes()[size_t(cell)], SudokuNotes((1 << 1) | (1 << 7)));
    EXPECT_EQ(again.seconds(), 3);
    EXPECT_EQ(again.hints(), 2);
    EXPECT_TRUE(again.history().empty());
    // Restoring does not consume the save, so the game can still be recovered if the page closes
    // again.
    EXPECT_TRUE(SudokuResumeStore::load());
    again.togglePause();
    EXPECT_EQ(again.phase(), Phase::playing);
}

TEST_F(ControllerTest, ASaveThatNoLongerFitsIsDroppedWithAToast) {
    SudokuGameController c(fixedServices([] { return classicPuzzle(); }, &rec));
    start(c);
    c.input(solutionAt(c, c.selected()));
    c.togglePause();
    // Taken as a copy, since the test changes it and hands it back after the controller has left
    // the game.
    SudokuResume save = *c.pendingResume();
    // Changing fp alone is enough for resumeGame to refuse the save, clear the store and return to
    // the mode picker.
    save.fp = QStringLiteral("0,0,0");
    QString toast;
    c.onToast = [&](const QString& t) { toast = t; };
    waitTask(c.backToModes());
    waitTask(c.resumeGame(save));
    EXPECT_EQ(c.phase(), Phase::modeSelect);
    EXPECT_EQ(toast, QStringLiteral("存档已失效，请重新开始一局"));
    EXPECT_FALSE(SudokuResumeStore::load());
    EXPECT_FALSE(c.pendingResume());
}

TEST_F(ControllerTest, LeavingAsksOnlyWhenSomethingWasEntered) {
    SudokuGameController c(fixedServices([] { return classicPuzzle(); }, &rec));
    int asked = 0;
    bool answer = false;
    // answer is captured by reference, so setting it to true later changes the reply without
    // installing a new callback.
    c.confirmLeave = [&]() -> QCoro::Task<bool> { ++asked; co_return answer; };
    start(c);
    waitTask(c.backToModes());
    // Only opening a puzzle is not progress, so the controller leaves without a question.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(c.phase(), Phase::modeSelect);

    start(c);
    c.input(solutionAt(c, c.selected()));
    waitTask(c.backToModes());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(c.phase(), Phase::playing);  // "继续本局"
    answer = true;
    waitTask(c.backToModes());
    EXPECT_EQ(c.phase(), Phase::modeSelect);
    // Agreeing to leave an unpaused game throws its save away, unlike leaving while paused.
    EXPECT_FALSE(SudokuResumeStore::load());
    EXPECT_FALSE(c.pendingResume());
}

TEST_F(ControllerTest, LeavingDuringGenerationCancelsTheWorker) {
    // Atomic because the worker writes these flags while the test thread reads them.
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> entered{false};
    SudokuGameController::Services s = fixedServices([] { return classicPuzzle(); }, &rec);
    s.generate = [&](const SudokuModeSpec&, SudokuDifficulty, std::int64_t, const std::atomic<bool>* cancel) {
        entered = true;
        while (!cancel->load()) std::this_thread::yield();
        sawCancel = true;
        // The generator reports cancellation by throwing, and the controller must treat this as a
        // normal exit, not as a load error.
        throw SudokuCancelled();
        // Never reached, but it gives the lambda its return type; with only the throw it would
        // return void and not fit generate.
        return SudokuPuzzle();
    };
    SudokuGameController c(s);
    auto loading = c.startMode(modeKey("overlap-13"), SudokuDifficulty::expert);
    EXPECT_EQ(c.phase(), Phase::loading);
    // Waits until the worker is inside generate; leaving earlier could cancel before the loop
    // starts, and sawCancel would stay false.
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    waitTask(c.backToModes());
    EXPECT_EQ(c.phase(), Phase::modeSelect);
    // The abandoned load still has to finish, and its late end must not move the phase away from
    // the mode picker.
    waitTask(std::move(loading));
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(c.phase(), Phase::modeSelect);
}

TEST_F(ControllerTest, AFailedGenerationShowsTheErrorAndRetries) {
    int calls = 0;
    SudokuGameController::Services s = fixedServices([] { return classicPuzzle(); }, &rec);
    s.generate = [&](const SudokuModeSpec&, SudokuDifficulty, std::int64_t, const std::atomic<bool>*) {
        // Only the first call fails, so the second load shows that the error state can be left
        // again.
        if (++calls == 1) throw SudokuStateError(QStringLiteral("无法生成"));
        return classicPuzzle();
    };
    SudokuGameController c(s);
    waitTask(c.startMode(modeKey("classic"), SudokuDifficulty::hard));
    EXPECT_EQ(c.phase(), Phase::loadError);
    EXPECT_EQ(c.loadError(), QStringLiteral("生成失败：无法生成"));
    EXPECT_EQ(c.progress().value(), QStringLiteral("经典九宫 · 生成失败"));
    // Loads again without naming a mode, so the controller has to remember the one that failed.
    waitTask(c.loadPuzzle());
    EXPECT_EQ(c.phase(), Phase::playing);
}

TEST_F(ControllerTest, BelowTierAfterThreeAttemptsKeepsTheHardest) {
    int calls = 0;
    SudokuGameController::Services s = fixedServices([] { return classicPuzzle(); }, &rec);
    // The attempts get seeds 100, 101 and 102 in turn.
    s.nextSeed = [&] { return std::int64_t(100 + calls++); };
    s.generate = [](const SudokuModeSpec&, SudokuDifficulty, std::int64_t seed, const std::atomic<bool>*) {
        SudokuPuzzle p = classicPuzzle(SudokuVariant::killer);
        // No attempt ever meets the difficulty, which forces the controller to use up its tries.
        p.difficultyMet = false;
        // The best score belongs to the middle attempt, so keeping simply the first or the last
        // would fail the seed check.
        p.difficultyScore = seed == 101 ? 50 : 10;
        return p;
    };
    SudokuGameController c(s);
    start(c, "killer", SudokuDifficulty::expert);
    EXPECT_EQ(c.seed(), 101);
    EXPECT_FALSE(c.puzzle()->difficultyMet);
}

TEST_F(ControllerTest, KeysMoveAcrossHolesSubGridsAndCubeFaces) {
    SudokuGameController c(fixedServices([] { return overlapPuzzle(5); }, &rec));
    start(c, "overlap-5", SudokuDifficulty::expert);
    const SudokuPuzzle& p = *c.puzzle();
    ASSERT_EQ(p.grids.size(), 5u);
    // Along row 0, Right steps over the hole between two grids.
    int from = -1, to = -1;
    // from ends as the last active column before a hole and to as the first one after it. If
    // columns 0 to 8 and 12 onward are active, col 8 sets from to 8 and col 11 sets to to 12.
    for (int col = 0; col + 1 < p.cols && to < 0; ++col) {
        if (p.isActive(col) && !p.isActive(col + 1)) from = col;
        if (from >= 0 && p.isActive(col + 1) && col + 1 > from + 1) to = col + 1;
    }
    ASSERT_GE(to, 0);
    c.select(from);
    c.handleKey(Qt::Key_Right, {});
    EXPECT_EQ(c.selected(), to);
    c.handleKey(Qt::Key_Up, {});
    EXPECT_EQ(c.selected(), to);  // the edge of the board
    c.select(0);
    EXPECT_EQ(c.focusGrid(), c.gridIndexFor(0));
    c.handleKey(Qt::Key_PageDown, {});
    // PageDown moves to the next of the five grids and wraps after the last; the selection follows
    // to that grid's first cell.
    EXPECT_EQ(c.focusGrid(), (c.gridIndexFor(0) + 1) % 5);
    EXPECT_EQ(c.selected(), c.firstCellInGrid(c.focusGrid()));
    c.handleKey(Qt::Key_PageUp, {});
    EXPECT_EQ(c.focusGrid(), c.gridIndexFor(0));
    // Zero is taken only from the keypad; the plain key is reported as unhandled.
    EXPECT_TRUE(c.handleKey(Qt::Key_0, Qt::KeypadModifier));
    EXPECT_FALSE(c.handleKey(Qt::Key_0, {}));
    EXPECT_FALSE(c.handleKey(Qt::Key_Up, {}, true));

    SudokuGameController cube(fixedServices([] { return cubePuzzle(); }, &rec));
    start(cube, "cube3d", SudokuDifficulty::hard);
    EXPECT_EQ(cube.face(), SudokuCubeFace::top);
    EXPECT_TRUE(cube.progress().value().contains(QStringLiteral("顶面")));
    const SudokuPuzzle& q = *cube.puzzle();
    cube.select(q.cubeIndex(SudokuCubeFace::top, 0, 8));
    cube.handleKey(Qt::Key_Right, {});
    // Right does not cross to the neighbouring face at column 8; only PageUp and PageDown change
    // faces.
    EXPECT_EQ(cube.selected(), q.cubeIndex(SudokuCubeFace::top, 0, 8));  // stays on the face
    cube.handleKey(Qt::Key_Down, {});
    EXPECT_EQ(cube.selected(), q.cubeIndex(SudokuCubeFace::top, 1, 8));
    // Three presses go round all the faces and end at the top again, so PageUp next wraps
    // backwards to frontRight.
    for (auto expected : {SudokuCubeFace::frontLeft, SudokuCubeFace::frontRight, SudokuCubeFace::top}) {
        cube.handleKey(Qt::Key_PageDown, {});
        EXPECT_EQ(cube.face(), expected);
    }
    cube.handleKey(Qt::Key_PageUp, {});
    EXPECT_EQ(cube.face(), SudokuCubeFace::frontRight);
    EXPECT_TRUE(cube.progress().value().contains(QStringLiteral("右面")));
    EXPECT_TRUE(cube.remaining().empty());
}

TEST_F(ControllerTest, NotesTextsRoundTrip) {
    // Spaces are trimmed, and "x" and 12 are dropped because they are not digits 1 to 9. What
    // remains is 1, 4 and 9: 1 + 8 + 256 = 265.
    EXPECT_EQ(sudokuParseNotes(QStringLiteral(" 1, 4,x,12,9 ")), SudokuNotes(1 | (1 << 3) | (1 << 8)));
    EXPECT_EQ(sudokuParseNotes(QString()), SudokuNotes(0));
    EXPECT_EQ(sudokuNotesText(SudokuNotes((1 << 8) | 1)), QStringLiteral("1,9"));
}

// The overlap legends name the desktop's zoom: the mouse wheel.
TEST(SudokuLegend, OverlapBoardsSayTheWheelZooms) {
    // The same five-grid puzzle serves both mode keys, because the check concerns only how the
    // text ends.
    const SudokuPuzzle p = screen_test::overlapPuzzle(5);
    for (const char* key : {"windmill", "overlap-2"}) {
        const QString text = sudokuLegendText(p, sudokuModeByKey(QString::fromLatin1(key)));
        EXPECT_TRUE(text.endsWith(QStringLiteral("点盘号切换配色，滚轮可缩放。"))) << text.toStdString();
        // The touch wording for a two-finger gesture must not appear beside the mouse wheel hint.
        EXPECT_FALSE(text.contains(QStringLiteral("双指"))) << text.toStdString();
    }
}
