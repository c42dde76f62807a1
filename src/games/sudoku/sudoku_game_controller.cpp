/*
 * Runs a Sudoku session from mode choice through generation, play and pausing to a win or a loss.
 * New and resumed games are both generated by the same worker function on another thread; the
 * awaiting coroutine then installs the puzzle through applyPuzzle or applyResume. Changes to
 * digits record a Move in m_history and go through afterBoardChange, which recomputes conflicts,
 * notifies listeners, checks for a win and saves. A shared cancel flag stops a worker, while
 * m_generation lets a coroutine notice that its result has been superseded. The save is cleared
 * when a game ends or is abandoned, and kept when a paused game is left.
 */
#include "games/sudoku/sudoku_game_controller.h"

#include "games/game_random.h"
#include "games/game_sfx.h"
#include "games/sudoku/sudoku_generator.h"
#include "games/sudoku/sudoku_resume_store.h"
#include "state/app_state.h"
#include "toolkit/clock.h"
#include "toolkit/motion_timer.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <set>

using namespace Qt::StringLiterals;

namespace {

const QString kPickerProgress = u"数独 · 选择模式"_s;

// What the worker hands back: a puzzle with its seed, an error text, or a cancellation. The
// controller tests cancelled before the puzzle pointer, because a cancelled result has no puzzle
// either and would otherwise show up as a failure.
struct GenResult {
    std::shared_ptr<const SudokuPuzzle> puzzle;
    std::int64_t seed = 0;
    QString error;
    bool cancelled = false;
    static GenResult wasCancelled() {
        GenResult r;
        r.cancelled = true;
        return r;
    }
    static GenResult failed(QString e) {
        GenResult r;
        r.error = std::move(e);
        return r;
    }
    static GenResult of(std::shared_ptr<const SudokuPuzzle> p, std::int64_t seed) {
        GenResult r;
        r.puzzle = std::move(p);
        r.seed = seed;
        return r;
    }
};

// Prefers the message carried by SudokuStateError; for other exceptions what() is read as UTF-8.
QString errorText(const std::exception& e) {
    if (auto* s = dynamic_cast<const SudokuStateError*>(&e)) return s->message();
    return QString::fromUtf8(e.what());
}

// Up to the given seeds in turn; the first puzzle that meets its tier wins,
// else the hardest one rated (the last of equals).
GenResult generateOnWorker(SudokuGameController::Generate gen, SudokuModeSpec mode, SudokuDifficulty d,
                           std::vector<std::int64_t> seeds, std::shared_ptr<std::atomic<bool>> cancel) {
    GenResult best;
    // Exceptions become result values here, so the awaiting coroutine gets a cancellation or an
    // error text. A throw ends the run without trying the seeds that are left.
    try {
        for (std::int64_t seed : seeds) {
            if (cancel->load()) return GenResult::wasCancelled();
            // The raw flag is passed into the generator so that a long search can stop midway; the
            // test above covers the gaps between seeds.
            auto p = std::make_shared<const SudokuPuzzle>(gen(mode, d, seed, cancel.get()));
            if (p->difficultyMet) return GenResult::of(p, seed);
            if (!best.puzzle || p->difficultyScore >= best.puzzle->difficultyScore) best = GenResult::of(p, seed);
        }
    } catch (const SudokuCancelled&) {
        return GenResult::wasCancelled();
    } catch (const std::exception& e) {
        return GenResult::failed(errorText(e));
    } catch (...) {
        return GenResult::failed(u"未知错误"_s);
    }
    // The flag may have been raised while the last seed was being worked on, after the test in the
    // loop.
    if (cancel->load()) return GenResult::wasCancelled();
    if (!best.puzzle) return GenResult::failed(u"生成结果为空"_s);
    return best;
}

int boardCount(const std::vector<int>& board) {
    return int(std::count_if(board.begin(), board.end(), [](int v) { return v != 0; }));
}

}  // namespace

QString sudokuFaceLabel(SudokuCubeFace face) {
    switch (face) {
    case SudokuCubeFace::top: return u"顶面"_s;
    case SudokuCubeFace::frontLeft: return u"左面"_s;
    case SudokuCubeFace::frontRight: return u"右面"_s;
    }
    return {};
}

QString sudokuModeTitle(const SudokuModeSpec& mode) {
    return mode.variant == SudokuVariant::classic ? u"经典九宫"_s : mode.title;
}

int sudokuMaxErrors(const std::optional<SudokuModeSpec>& mode) {
    if (!mode) return 5;
    switch (mode->variant) {
    case SudokuVariant::overlap:
    case SudokuVariant::cube3d: return 8;
    case SudokuVariant::killer:
    case SudokuVariant::inequality: return 6;
    default: return 5;
    }
}

QString sudokuLegendText(const SudokuPuzzle& puzzle, const SudokuModeSpec& mode) {
    switch (puzzle.variant) {
    case SudokuVariant::classic: return u"每行、每列、每个 3×3 宫都填 1–9，且不重复。"_s;
    case SudokuVariant::jigsaw: return u"每局宫形不同；每行、每列、每个异形宫都填 1–9。"_s;
    case SudokuVariant::snowflake: return u"雪花形异形宫；每行、每列、每个宫都填 1–9。"_s;
    case SudokuVariant::overlap:
        if (mode.key == u"windmill"_s)
            return u"五盘风车式错位，中心盘与每盘共享 3×6 同数；点盘号切换配色，滚轮可缩放。"_s;
        return u"共享格同数；每一盘仍是完整九宫。点盘号切换配色，滚轮可缩放。"_s;
    case SudokuVariant::evenOdd:
        // Compares the number of marked cells with the active cells: when some have no mark, the
        // text adds that those are free of the parity rule.
        if (int(puzzle.evenCells.size() + puzzle.oddCells.size()) < puzzle.activeCount())
            return u"圆形=奇数，方形=偶数；未标记格不限奇偶。"_s;
        return u"圆形格必须填奇数，方形格必须填偶数。"_s;
    case SudokuVariant::diagonal: return u"两条主对角线也必须是 1–9，且不重复。"_s;
    case SudokuVariant::inequality: return u"箭头由小数指向大数，相邻格必须满足大小关系。"_s;
    case SudokuVariant::killer: return u"浅色笼内数字不重复，和见左上角。"_s;
    case SudokuVariant::cube3d:
        return u"顶面、左面、右面各为九宫；共享边同数。立体视图可拖动旋转，右上角复位。"_s;
    }
    return {};
}

// Packs a comma-separated list into a mask in which digit d sits at bit d - 1: "1,3,9" gives 1 + 4
// + 256 = 261. Pieces that are not numbers from 1 to 9 are skipped, repeats change nothing, and
// empty text gives 0.
SudokuNotes sudokuParseNotes(const QString& text) {
    SudokuNotes out = 0;
    for (const QString& piece : text.split(u',')) {
        bool ok = false;
        const int d = piece.trimmed().toInt(&ok);
        if (ok && d >= 1 && d <= 9) out |= SudokuNotes(1u << (d - 1));
    }
    return out;
}

// Inverse of sudokuParseNotes, with the digits in ascending order: 261 gives "1,3,9" and 0 gives
// an empty string.
QString sudokuNotesText(SudokuNotes notes) {
    QStringList parts;
    for (int d = 1; d <= 9; ++d)
        if (notes & (1u << (d - 1))) parts << QString::number(d);
    return parts.join(u',');
}

// Builds the default services. The results callbacks are not assigned here, which is why checkWin,
// fail and the editing methods test each one before calling it.
SudokuGameController::Services SudokuGameController::Services::app() {
    Services s;
    s.localBestTime = [](const QString& key) { return AppState::instance().localBestTime(key); };
    s.saveLocalBestTime = [](const QString& key, int secs) { AppState::instance().saveLocalBestTime(key, secs); };
    s.generate = [](const SudokuModeSpec& m, SudokuDifficulty d, std::int64_t seed, const std::atomic<bool>* c) {
        return SudokuGenerator::generate(m, d, seed, c);
    };
    s.nextSeed = [] { return std::int64_t(GameRandom::create().nextBelow(0x80000000u)); };
    return s;
}

SudokuGameController::SudokuGameController(Services services, QObject* parent)
    : Notifier(parent), m_services(std::move(services)), m_progress(kPickerProgress) {
    // Each empty service is filled on its own, so a caller can replace just one, such as the
    // generator, and keep the defaults for the others.
    const Services defaults = Services::app();
    if (!m_services.localBestTime) m_services.localBestTime = defaults.localBestTime;
    if (!m_services.saveLocalBestTime) m_services.saveLocalBestTime = defaults.saveLocalBestTime;
    if (!m_services.generate) m_services.generate = defaults.generate;
    if (!m_services.nextSeed) m_services.nextSeed = defaults.nextSeed;
    m_timer = new MotionTimer(this);
    // Read at construction so that a saved game is known before a mode has been chosen.
    m_pendingResume = SudokuResumeStore::load();
}

SudokuGameController::~SudokuGameController() { close(); }

// Runs once: the destructor calls it again after an explicit close, and the first test makes that
// second call do nothing.
void SudokuGameController::close() {
    if (m_closed) return;
    // A game in progress stays saved (its save follows every move anyway).
    if (m_puzzle && m_mode && !m_over && !m_loading) persistResume();
    // A coroutine still waiting for a worker reads this flag when it wakes and returns without
    // installing its puzzle.
    m_closed = true;
    cancelGeneration();
    stopTimer();
}

// ---- phases and flow ------------------------------------------------------

SudokuGameController::Phase SudokuGameController::phase() const {
    // The phase is derived from the fields instead of being stored, so the order of tests matters.
    // A missing mode wins over everything, a missing puzzle means loading unless an error text is
    // set, and a finished game is reported before a paused one.
    if (!m_mode) return Phase::modeSelect;
    if (!m_puzzle) return m_loadError ? Phase::loadError : Phase::loading;
    if (m_over) return m_won ? Phase::won : Phase::failed;
    return m_paused ? Phase::paused : Phase::playing;
}

// Marks a change of state by raising m_revision before listeners run. tick calls notify alone, so
// a passing second leaves the revision as it was.
void SudokuGameController::bump() {
    ++m_revision;
    notify();
}

// Clears what belongs to one puzzle. The mode, difficulty, error count, hints, seconds, note mode
// and loading flag are left alone, so callers set those themselves.
void SudokuGameController::resetGameFields() {
    m_puzzle.reset();
    m_board.clear();
    m_given.clear();
    m_notes.clear();
    m_conflicts = SudokuCellSet();
    m_history.clear();
    m_selected = -1;
    m_paused = m_over = m_won = m_roundNoted = false;
    m_loadError.reset();
    m_layer = 0;
    m_focusGrid = 0;
    m_face = SudokuCubeFace::top;
    m_score = 0;
    m_scoreDetail.reset();
    m_seed.reset();
}

// Starts the clearing without waiting for it; resumeGame awaits the same store call where the
// order matters.
void SudokuGameController::clearStore() { SudokuResumeStore::clear(); }

// Withdraws the current job in two ways. The flag asks the worker to stop, and the raised number
// makes its coroutine drop the result even if the work had already finished: a job started under 3
// is ignored once the count is 4. The worker holds its own reference to the flag, so resetting
// ours is fine while it runs.
void SudokuGameController::cancelGeneration() {
    if (m_cancel) m_cancel->store(true);
    m_cancel.reset();
    ++m_generation;
}

QCoro::Task<> SudokuGameController::startMode(SudokuModeSpec mode, SudokuDifficulty difficulty) {
    cancelGeneration();
    m_mode = std::move(mode);
    m_difficulty = difficulty;
    resetGameFields();
    // resetGameFields does not touch these counters, so values from the previous game would
    // otherwise show while the new puzzle loads.
    m_errors = 0;
    m_hints = kHints;
    m_seconds = 0;
    m_noteMode = false;
    m_loading = true;
    m_pendingResume.reset();
    bump();
    clearStore();  // starting any game drops the saved one
    co_await loadPuzzle();
}

QCoro::Task<> SudokuGameController::loadPuzzle() {
    if (!m_mode || m_closed) co_return;
    stopTimer();
    // Raises m_generation, so the copy taken for this job further down has to come after this
    // call; an earlier copy would make the job discard its own result.
    cancelGeneration();
    m_loading = true;
    m_loadError.reset();
    m_puzzle.reset();
    m_over = m_paused = m_won = m_roundNoted = false;
    bump();
    m_progress.setValue(m_mode->title + u" · "_s + sudokuDifficultyLabel(m_difficulty) + u" · 正在生成唯一解…"_s);

    std::vector<std::int64_t> seeds;
    // Seeds are drawn here on the calling thread, so the worker has no need to call the nextSeed
    // service.
    for (int i = 0; i < kAttempts; ++i) seeds.push_back(m_services.nextSeed());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    const int generation = m_generation;
    // The controller can be destroyed while the worker runs. This pointer then turns null, which
    // is how the code after the await finds out.
    QPointer<SudokuGameController> self(this);
    // QtConcurrent copies the arguments, so the worker uses its own generator, mode and seeds and
    // shares just the cancel flag with the controller.
    QFuture<GenResult> job =
        QtConcurrent::run(generateOnWorker, m_services.generate, *m_mode, m_difficulty, seeds, cancel);
    const GenResult result = co_await job;
    // self has to be tested first, because the other tests read members. Whoever cancelled or
    // superseded the job has set the state by now, so nothing is changed here.
    if (!self || m_closed || generation != m_generation || result.cancelled) co_return;
    m_cancel.reset();
    if (!result.puzzle) {
        // The mode stays set while the puzzle is missing, so phase() reports loadError. Dropping
        // m_loading lets newGame or changeDifficulty try again.
        m_loading = false;
        m_loadError = u"生成失败："_s + result.error;
        bump();
        m_progress.setValue(m_mode->title + u" · 生成失败"_s);
        co_return;
    }
    applyPuzzle(result.puzzle, result.seed);
}

// Installs a freshly generated puzzle and starts play. The puzzle and board are filled first
// because the conflict check and firstEmptyCell read them, and listeners are told after the fields
// are consistent.
void SudokuGameController::applyPuzzle(std::shared_ptr<const SudokuPuzzle> puzzle, std::int64_t seed) {
    m_puzzle = std::move(puzzle);
    const SudokuPuzzle& p = *m_puzzle;
    m_board = p.givens;
    // A givens list shorter than the cell count is padded with zeros, which stand for empty cells.
    m_board.resize(size_t(p.cellCount()), 0);
    m_given.assign(m_board.size(), false);
    // Locks the clue cells: input, erase and hint leave a cell alone when its flag is set. hint
    // later sets the same flag on the cells it fills.
    for (size_t i = 0; i < m_board.size(); ++i) m_given[i] = m_board[i] != 0;
    m_notes.assign(m_board.size(), 0);
    m_conflicts = SudokuEngine::conflicts(p, m_board);
    m_history.clear();
    m_selected = firstEmptyCell();
    m_errors = 0;
    m_hints = kHints;
    m_seconds = 0;
    m_noteMode = m_paused = m_over = m_won = m_roundNoted = m_loading = false;
    m_loadError.reset();
    m_layer = 0;
    // Overlap boards start with their first grid in focus; -1 means that no grid is focused.
    // buildResume turns the -1 into 0 when saving.
    m_focusGrid = p.variant == SudokuVariant::overlap ? 0 : -1;
    m_face = SudokuCubeFace::top;
    m_score = 0;
    m_scoreDetail.reset();
    m_seed = seed;
    bump();
    syncProgress();
    startTimer();
    requestFocus();
}

// Replaces the game with another of the same mode and difficulty. A QCoro task begins running at
// once, so unless the controller is closed m_loading is already true on return and a second call
// is refused. The counters are reset later, in applyPuzzle.
void SudokuGameController::newGame() {
    if (!m_mode || m_loading) return;
    clearStore();
    m_pendingResume.reset();
    loadPuzzle();
}

// Picking the current difficulty does nothing, so the running game and its save survive that.
void SudokuGameController::changeDifficulty(SudokuDifficulty d) {
    if (!m_mode || d == m_difficulty || m_loading) return;
    clearStore();
    m_pendingResume.reset();
    m_difficulty = d;
    bump();
    loadPuzzle();
}

void SudokuGameController::startTimer() {
    stopTimer();
    m_timer->start(1000, [this] { tick(); });
}

void SudokuGameController::stopTimer() {
    if (m_timer) m_timer->stop();
}

void SudokuGameController::tick() {
    // Re-arms before the tests below, so ticking goes on through a pause and counting picks up
    // again without a restart. Seconds are added just while a game is being played.
    m_timer->start(1000, [this] { tick(); });
    if (m_paused || m_over || m_loading || !m_puzzle) return;
    ++m_seconds;
    notify();
    syncProgress();
}

void SudokuGameController::syncProgress() {
    if (!m_puzzle || !m_mode) return;
    int total = 0;
    int filled = 0;
    for (int i = 0; i < int(m_board.size()); ++i) {
        // Inactive cells are left out of both counts, so gaps in the layout do not keep a finished
        // board below its total.
        if (!isCellActive(i)) continue;
        ++total;
        if (m_board[size_t(i)] != 0) ++filled;
    }
    QString line = m_mode->title + u" · "_s + sudokuDifficultyLabel(m_difficulty);
    if (m_puzzle->variant == SudokuVariant::cube3d) line += u" · "_s + sudokuFaceLabel(m_face);
    // Seconds are padded to two digits and minutes are not: 125 seconds read 2:05.
    line += u" · "_s + QStringLiteral("%1:%2").arg(m_seconds / 60).arg(m_seconds % 60, 2, 10, QChar(u'0'));
    line += u" · 已填 "_s + QString::number(filled) + u"/"_s + QString::number(total);
    m_progress.setValue(line);
}

void SudokuGameController::togglePause() {
    if (m_over || m_loading || !m_puzzle) return;
    m_paused = !m_paused;
    bump();
    // Pausing and every move refresh the save; resuming keeps it, so a
    // crash during play loses at most the last move.
    if (m_paused) persistResume();
}

// Ends the game as won when the board passes isSolved. The score and the best time use the same
// m_seconds, and the store is cleared so that a finished game cannot be resumed.
void SudokuGameController::checkWin() {
    if (!m_puzzle || m_over) return;
    if (!SudokuEngine::isSolved(*m_puzzle, m_board)) return;
    stopTimer();
    // m_hints counts down from kHints, so the difference is the number of hints used.
    m_scoreDetail = sudokuScoreOf(*m_puzzle, m_errors, kHints - m_hints, m_seconds);
    m_score = m_scoreDetail->total;
    m_won = true;
    // Has to be set before returning to afterBoardChange, which tests it to decide whether the
    // game should be saved again.
    m_over = true;
    if (m_services.results.play) m_services.results.play(u"win"_s);
    const QString key = scoreKey();
    if (m_services.results.saveLocalBest) m_services.results.saveLocalBest(key, m_score);
    if (m_services.saveLocalBestTime) m_services.saveLocalBestTime(key, m_seconds);
    if (m_services.results.submitScore) m_services.results.submitScore(key, m_score, !m_roundNoted);
    clearStore();
    m_pendingResume.reset();
    bump();
}

// Ends the game as lost. A game that has already ended keeps its outcome, which matters because
// input calls this after afterBoardChange has had the chance to declare a win.
void SudokuGameController::fail() {
    if (m_over) return;
    stopTimer();
    m_over = true;
    m_roundNoted = true;
    if (m_services.results.play) m_services.results.play(u"lose"_s);
    // The losing move was just saved by afterBoardChange, so the store has to be cleared here or
    // the lost game could be resumed.
    clearStore();
    m_pendingResume.reset();
    if (m_services.results.noteGameRound) m_services.results.noteGameRound();
    bump();
}

QString SudokuGameController::rankInitial() const { return m_mode ? m_mode->rankKey(m_difficulty) : QString(); }

QString SudokuGameController::scoreKey() const { return u"sudoku:"_s + rankInitial(); }

QString SudokuGameController::rankTitle() const {
    return m_mode ? u"数独 · "_s + sudokuModeTitle(*m_mode) : u"数独"_s;
}

std::vector<std::pair<QString, QString>> SudokuGameController::rankDifficulties() const {
    if (!m_mode) return {};
    // Overlap modes other than windmill share one ranking list: one entry per mode, keyed by that
    // mode's first difficulty and labelled with its title. Modes without difficulties are skipped,
    // which also keeps front() valid.
    if (m_mode->variant == SudokuVariant::overlap && m_mode->key != u"windmill"_s) {
        std::vector<std::pair<QString, QString>> out;
        for (const auto& m : sudokuModes())
            if (m.variant == SudokuVariant::overlap && m.key != u"windmill"_s && !m.difficulties.empty())
                out.emplace_back(m.rankKey(m.difficulties.front()), m.title);
        return out;
    }
    return m_mode->rankDifficulties();
}

// Returns 0 when no mode is chosen or the service is absent.
int SudokuGameController::bestTime() const {
    return m_mode && m_services.localBestTime ? m_services.localBestTime(scoreKey()) : 0;
}

bool SudokuGameController::wouldConfirmLeave() const {
    if (!m_puzzle || m_over) return false;
    // Compares filled cells with clues: on a puzzle with 30 clues, 30 filled cells need no
    // question and 31 do. Wrong digits count as filled, while pencil notes do not count.
    return boardCount(m_board) > boardCount(m_puzzle->givens);
}

// Leaves the game for the mode picker. A paused game is saved and left without a question.
// Otherwise the player may be asked first, and agreeing drops the save.
QCoro::Task<> SudokuGameController::backToModes() {
    if (!m_mode || m_closed) co_return;
    QPointer<SudokuGameController> self(this);
    if (m_paused && !m_over && m_puzzle) {
        persistResume();
    } else {
        if (wouldConfirmLeave() && confirmLeave) {
            // The callback's task is kept in a local before it is awaited. The controller may be
            // destroyed or closed while the question is open, hence the tests afterwards; a
            // refusal leaves the game exactly as it was.
            auto ask = confirmLeave();
            const bool leave = co_await std::move(ask);
            if (!self || m_closed || !leave) co_return;
        }
        clearStore();
    }
    cancelGeneration();
    stopTimer();
    // Without a mode, phase() reports the picker again.
    m_mode.reset();
    resetGameFields();
    m_loading = false;
    // The store's copy in memory already holds what was saved or cleared.
    m_pendingResume = SudokuResumeStore::load();
    bump();
    m_progress.setValue(kPickerProgress);
}

// ---- saving and restoring -------------------------------------------------

std::optional<SudokuResume> SudokuGameController::buildResume() const {
    // A finished game gives no snapshot, so persistResume cannot write one back after the store
    // has been cleared.
    if (!m_puzzle || !m_mode || m_over) return std::nullopt;
    SudokuResume r;
    r.mode = m_mode->key;
    r.difficulty = m_difficulty;
    r.seed = m_seed.value_or(0);
    // The clues joined by commas serve as a fingerprint. resumeGame generates the puzzle again
    // from the seed and compares, so a save is refused when the same seed now yields other clues.
    QStringList fp;
    for (int g : m_puzzle->givens) fp << QString::number(g);
    r.fp = fp.join(u',');
    r.board = m_board;
    for (SudokuNotes n : m_notes) r.notes.push_back(sudokuNotesText(n));
    // Saved apart from the clues because cells filled by a hint are locked as well and have to
    // stay locked after a restore.
    r.given = m_given;
    r.errors = m_errors;
    r.hints = m_hints;
    r.seconds = m_seconds;
    r.layer = m_layer;
    r.focusGrid = std::max(0, m_focusGrid);
    r.selected = m_selected;
    r.noteMode = m_noteMode;
    r.face = m_face;
    r.savedAt = Clock::now();
    return r;
}

// Writes the current state to the store. The copy in m_pendingResume is refreshed just while
// paused; moves during play reach the store alone.
void SudokuGameController::persistResume() {
    std::optional<SudokuResume> r = buildResume();
    if (!r) return;
    SudokuResumeStore::save(*r);
    if (m_paused) m_pendingResume = r;
}

// Restores a save by generating its puzzle again and laying the saved progress over it. The save
// is taken by value because it is still needed after the await, when the caller's object may be
// gone.
QCoro::Task<> SudokuGameController::resumeGame(SudokuResume save) {
    if (m_closed) co_return;
    cancelGeneration();
    stopTimer();
    m_mode = sudokuModeByKey(save.mode);
    m_difficulty = save.difficulty;
    resetGameFields();
    m_loading = true;
    m_pendingResume.reset();
    bump();
    m_progress.setValue(m_mode->title + u" · "_s + save.difficultyLabel() + u" · 正在恢复对局…"_s);

    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    const int generation = m_generation;
    QPointer<SudokuGameController> self(this);
    // One seed is enough, since the saved board belongs to that puzzle. generateOnWorker returns
    // it even when the difficulty was not met, because a single result is also the best one.
    std::vector<std::int64_t> seeds{save.seed};
    QFuture<GenResult> job =
        QtConcurrent::run(generateOnWorker, m_services.generate, *m_mode, m_difficulty, seeds, cancel);
    const GenResult result = co_await job;
    if (!self || m_closed || generation != m_generation || result.cancelled) co_return;
    m_cancel.reset();
    if (!result.puzzle) {
        // The store is not cleared on this path, so a failed generation alone does not cost the
        // player the save.
        m_loading = false;
        m_loadError = u"恢复失败："_s + result.error;
        bump();
        co_return;
    }
    QStringList fp;
    for (int g : result.puzzle->givens) fp << QString::number(g);
    // The board length is compared as well, since equal clues would not show that the saved board
    // fits the cell count used for indexing.
    if (fp.join(u',') != save.fp || result.puzzle->cellCount() != int(save.board.size())) {
        auto clearing = SudokuResumeStore::clear();
        co_await std::move(clearing);
        // Clearing the store was another wait, so the controller may have gone or another game may
        // have started; the same tests apply again.
        if (!self || m_closed || generation != m_generation) co_return;
        m_mode.reset();
        resetGameFields();
        m_loading = false;
        m_pendingResume.reset();
        bump();
        m_progress.setValue(kPickerProgress);
        if (onToast) onToast(u"存档已失效，请重新开始一局"_s);
        co_return;
    }
    applyResume(result.puzzle, save);
}

// Counterpart of applyPuzzle for a saved game: the board, locks, notes and counters come from the
// save and the rules from the regenerated puzzle. Moves are not saved, so undo has nothing to go
// back to at first.
void SudokuGameController::applyResume(std::shared_ptr<const SudokuPuzzle> puzzle, const SudokuResume& save) {
    m_puzzle = std::move(puzzle);
    const SudokuPuzzle& p = *m_puzzle;
    m_board = save.board;
    m_given = save.given;
    // A shorter saved list is padded with unlocked cells, so the flags match the board's length.
    m_given.resize(m_board.size(), false);
    m_notes.assign(m_board.size(), 0);
    for (size_t i = 0; i < m_notes.size() && i < save.notes.size(); ++i) m_notes[i] = sudokuParseNotes(save.notes[i]);
    m_conflicts = SudokuEngine::conflicts(p, m_board);
    m_history.clear();
    // A saved selection that is off the board falls back to the first empty cell.
    m_selected = onBoard(save.selected) ? save.selected : firstEmptyCell();
    m_errors = save.errors;
    m_hints = save.hints;
    m_seconds = save.seconds;
    m_noteMode = save.noteMode;
    // A resumed game opens paused, so its clock stands still until the player continues.
    m_paused = true;
    m_over = m_won = m_roundNoted = m_loading = false;
    m_loadError.reset();
    m_layer = std::min(save.layer, 0);
    // A grid index past the end falls back to the first grid.
    m_focusGrid = save.focusGrid < int(p.grids.size()) ? save.focusGrid : 0;
    m_face = p.variant == SudokuVariant::cube3d ? save.face : SudokuCubeFace::top;
    m_seed = save.seed;
    m_score = 0;
    m_scoreDetail.reset();
    m_pendingResume = save;
    bump();
    syncProgress();
    startTimer();
    requestFocus();
}

// ---- editing --------------------------------------------------------------

bool SudokuGameController::isCellActive(int cell) const {
    if (!m_puzzle || cell < 0) return false;
    // A cell beyond the end of the active list counts as active, so a puzzle with an empty list
    // has all its cells in play. A true result therefore does not prove that the cell is on the
    // board, and select tests onBoard as well.
    return size_t(cell) >= m_puzzle->active.size() || m_puzzle->active[size_t(cell)];
}

void SudokuGameController::requestFocus() {
    if (onFocusRequest) onFocusRequest();
}

// Shared tail of a selection made by cell. On overlap boards the focused grid follows the cell;
// other variants leave m_focusGrid alone.
void SudokuGameController::setSelection(int cell) {
    m_selected = cell;
    if (m_puzzle && m_puzzle->variant == SudokuVariant::overlap) m_focusGrid = gridIndexFor(cell);
    bump();
    requestFocus();
}

void SudokuGameController::select(int cell) {
    if (m_loading || m_over || m_paused || !m_puzzle || cell < 0) return;
    if (!isCellActive(cell) || !onBoard(cell)) return;
    setSelection(cell);
}

// Lists the cells sharing a unit with this one whose notes contain the digit, each with its whole
// old mask so that undo can put it back. For digit 5 and notes 2, 5, 7 the entry holds 2 + 16 + 64
// = 82, and the caller's clearing leaves 66. Cages are not consulted. The digit must be from 1 to
// 9 for the shift.
std::vector<std::pair<int, SudokuNotes>> SudokuGameController::peerNotesToClear(int cell, int digit) const {
    std::vector<std::pair<int, SudokuNotes>> out;
    if (!m_puzzle) return out;
    const SudokuNotes bit = SudokuNotes(1u << (digit - 1));
    std::vector<bool> seen(m_notes.size(), false);
    for (const auto& unit : m_puzzle->units) {
        if (std::find(unit.begin(), unit.end(), cell) == unit.end()) continue;
        for (int c : unit) {
            // A cell can share both a row and a box with the changed one; the seen flags keep it
            // from being listed twice.
            if (c == cell || c < 0 || size_t(c) >= m_notes.size() || seen[size_t(c)]) continue;
            seen[size_t(c)] = true;
            if (m_notes[size_t(c)] & bit) out.emplace_back(c, m_notes[size_t(c)]);
        }
    }
    return out;
}

void SudokuGameController::input(int digit) {
    if (m_loading || m_over || m_paused || !m_puzzle || digit < 1 || digit > 9) return;
    const int cell = m_selected;
    if (!onBoard(cell) || m_given[size_t(cell)]) return;
    // Captures the cell before anything changes, since undo restores exactly these values.
    Move move{cell, m_board[size_t(cell)], m_notes[size_t(cell)], false, {}};
    const SudokuNotes bit = SudokuNotes(1u << (digit - 1));
    if (m_noteMode) {
        m_history.push_back(std::move(move));
        // Flips the digit's bit, so entering the same digit twice removes the note. The board is
        // unchanged, so there are no conflicts to recompute and no win to check; the save is
        // written directly.
        m_notes[size_t(cell)] ^= bit;
        bump();
        persistResume();
        return;
    }
    // Without a solution entry this is 0, which no accepted digit equals, so the entry is treated
    // as wrong.
    const int right = size_t(cell) < m_puzzle->solution.size() ? m_puzzle->solution[size_t(cell)] : 0;
    if (digit == right) {
        move.peerNotes = peerNotesToClear(cell, digit);
        // Read the peer list before the move is handed to the history, because the list goes with
        // it.
        for (const auto& [c, _] : move.peerNotes) m_notes[size_t(c)] &= SudokuNotes(~bit);
        m_history.push_back(std::move(move));
        m_board[size_t(cell)] = digit;
        m_notes[size_t(cell)] = 0;
        if (m_services.results.play) m_services.results.play(u"move"_s);
        afterBoardChange();
        return;
    }
    m_history.push_back(std::move(move));
    // A wrong digit stays on the board, and the notes in this cell and its peers are kept, since
    // they may still be right. Entering the same wrong digit again costs another error.
    m_board[size_t(cell)] = digit;
    ++m_errors;
    if (m_services.results.play) m_services.results.play(u"miss"_s);
    afterBoardChange();
    // Reaching the limit already loses: with a limit of 5, the fifth wrong digit ends the game.
    if (m_errors >= maxErrors()) fail();
}

void SudokuGameController::toggleNoteMode() {
    m_noteMode = !m_noteMode;
    bump();
}

// Empties both the digit and the notes of an unlocked cell. Notes that an earlier correct digit
// removed from peers do not come back this way; undo is what restores them.
void SudokuGameController::erase() {
    if (m_loading || m_over || m_paused || !m_puzzle) return;
    const int cell = m_selected;
    if (!onBoard(cell) || m_given[size_t(cell)]) return;
    m_history.push_back({cell, m_board[size_t(cell)], m_notes[size_t(cell)], false, {}});
    m_board[size_t(cell)] = 0;
    m_notes[size_t(cell)] = 0;
    afterBoardChange();
}

// Takes back the latest move: digit, notes, lock and the notes cleared from peers. Error and hint
// counts are not refunded, so undoing a wrong digit does not win back the mistake.
void SudokuGameController::undo() {
    // Also refused while paused: the board is hidden then.
    if (m_loading || m_over || m_paused || m_history.empty()) return;
    Move move = std::move(m_history.back());
    m_history.pop_back();
    if (!onBoard(move.cell)) return;
    m_board[size_t(move.cell)] = move.prevValue;
    m_notes[size_t(move.cell)] = move.prevNotes;
    for (const auto& [c, n] : move.peerNotes)
        if (size_t(c) < m_notes.size()) m_notes[size_t(c)] = n;
    // For a hint this unlocks the cell again, because the flag was stored before the hint set it.
    m_given[size_t(move.cell)] = move.prevGiven;
    m_selected = move.cell;
    if (m_puzzle && m_puzzle->variant == SudokuVariant::overlap) m_focusGrid = gridIndexFor(move.cell);
    afterBoardChange();
}

// Fills one cell with its solution digit and locks it. The selected cell is used when it is
// unlocked and not yet right; otherwise the engine chooses, looking at conflicting cells before
// empty ones.
void SudokuGameController::hint() {
    if (m_loading || m_over || m_paused || !m_puzzle || m_hints <= 0) return;
    const SudokuPuzzle& p = *m_puzzle;
    auto solutionAt = [&](int c) { return size_t(c) < p.solution.size() ? p.solution[size_t(c)] : 0; };
    int target = -1;
    if (onBoard(m_selected) && !m_given[size_t(m_selected)] && m_board[size_t(m_selected)] != solutionAt(m_selected))
        target = m_selected;
    else if (auto c = SudokuEngine::hintCell(p, m_board))
        target = *c;
    if (!onBoard(target)) return;
    const int digit = solutionAt(target);
    // A missing solution entry gives 0 and stops here, before a hint is spent.
    if (digit < 1 || digit > 9) return;
    // The peer notes are gathered before the loop below clears them, and the old lock state is
    // recorded for undo.
    Move move{target, m_board[size_t(target)], m_notes[size_t(target)], bool(m_given[size_t(target)]),
              peerNotesToClear(target, digit)};
    const SudokuNotes bit = SudokuNotes(1u << (digit - 1));
    for (const auto& [c, _] : move.peerNotes) m_notes[size_t(c)] &= SudokuNotes(~bit);
    m_history.push_back(std::move(move));
    m_board[size_t(target)] = digit;
    m_notes[size_t(target)] = 0;
    m_given[size_t(target)] = true;
    --m_hints;
    m_selected = target;
    if (p.variant == SudokuVariant::overlap) m_focusGrid = gridIndexFor(target);
    if (m_services.results.play) m_services.results.play(u"move"_s);
    afterBoardChange();
}

// Common tail of a change to the board. Conflicts are recomputed before listeners are notified, so
// they see marks that match the digits. The win check comes before saving, so that a game just won
// and cleared from the store is not written back.
void SudokuGameController::afterBoardChange() {
    if (!m_puzzle) return;
    m_conflicts = SudokuEngine::conflicts(*m_puzzle, m_board);
    bump();
    syncProgress();
    checkWin();
    if (!m_over) persistResume();
}

// Falls back to the first active cell when no active cell is empty, then to 0; -1 is returned when
// there is no puzzle.
int SudokuGameController::firstEmptyCell() const {
    if (!m_puzzle) return -1;
    const int n = int(m_board.size());
    for (int i = 0; i < n; ++i)
        if (isCellActive(i) && m_board[size_t(i)] == 0) return i;
    for (int i = 0; i < n; ++i)
        if (isCellActive(i)) return i;
    return 0;
}

// Moves the selection with the arrow keys. Cube boards move within the current face, while the
// others walk across the layout and jump over inactive cells.
void SudokuGameController::moveSelection(int dx, int dy) {
    if (m_loading || m_over || m_paused || !m_puzzle) return;
    const SudokuPuzzle& p = *m_puzzle;
    if (p.variant == SudokuVariant::cube3d && !p.cubeFaces.empty()) {
        const auto refs = p.cubeRefsOf(m_selected);
        if (refs.empty()) return;
        SudokuCubeCellRef ref = refs.front();
        // A cell on a shared edge has a position on more than one face; the one on the current
        // face is preferred, so that the step is taken in that face's own rows and columns.
        for (const auto& r : refs)
            if (r.face == m_face) ref = r;
        // Clamping stops the move at the edge of the face: from column 8 a step right stays at 8.
        const int row = std::clamp(ref.row + dy, 0, 8);
        const int col = std::clamp(ref.col + dx, 0, 8);
        int target = -1;
        for (const auto& f : p.cubeFaces)
            if (f.face == m_face) target = f.cellAt(row, col);
        if (target < 0 || size_t(target) >= p.active.size() || !p.active[size_t(target)]) return;
        m_selected = target;
        bump();
        requestFocus();
        return;
    }
    const int cells = p.rows * p.cols;
    int start = m_selected;
    // With no usable selection the walk starts from the first empty active cell, or else the first
    // active one, and the key's step is taken from there.
    if (start < 0 || start >= cells) {
        start = -1;
        for (int i = 0; i < cells && start < 0; ++i)
            if (isCellActive(i) && m_board[size_t(i)] == 0) start = i;
        for (int i = 0; i < cells && start < 0; ++i)
            if (isCellActive(i)) start = i;
        if (start < 0) start = 0;
    }
    int row = start / p.cols;
    int col = start % p.cols;
    // Keeps going in the same direction until an active cell turns up. With columns 9 to 11
    // inactive, a step right from 8 lands on 12. Running off the layout leaves the selection as it
    // was.
    for (int step = 0; step < std::max(p.rows, p.cols); ++step) {
        row += dy;
        col += dx;
        if (row < 0 || row >= p.rows || col < 0 || col >= p.cols) return;
        const int c = row * p.cols + col;
        if (isCellActive(c)) {
            m_selected = c;
            if (p.variant == SudokuVariant::overlap) m_focusGrid = gridIndexFor(c);
            bump();
            requestFocus();
            return;
        }
    }
}

// Finds the 9×9 grid that contains the cell. A cell shared by grids belongs to the earliest in the
// list: with grids at left 0 and 6 in the same rows, column 7 gives the first. A cell outside
// every grid gives 0.
int SudokuGameController::gridIndexFor(int cell) const {
    if (!m_puzzle || cell < 0 || m_puzzle->cols <= 0) return 0;
    const int row = cell / m_puzzle->cols;
    const int col = cell % m_puzzle->cols;
    for (int i = 0; i < int(m_puzzle->grids.size()); ++i) {
        const auto& g = m_puzzle->grids[size_t(i)];
        if (row >= g.top && row < g.top + 9 && col >= g.left && col < g.left + 9) return i;
    }
    return 0;
}

// Chooses where to land in a grid: its first empty active cell, else its first active cell, else
// whatever firstEmptyCell finds.
int SudokuGameController::firstCellInGrid(int grid) const {
    if (!m_puzzle || grid < 0 || grid >= int(m_puzzle->grids.size())) return firstEmptyCell();
    const auto& g = m_puzzle->grids[size_t(grid)];
    const SudokuPuzzle& p = *m_puzzle;
    int first = -1;
    for (int r = g.top; r < g.top + 9; ++r) {
        for (int c = g.left; c < g.left + 9; ++c) {
            // Columns are checked before the index is formed, as one past the row's end would land
            // on a cell in the next row.
            if (r < 0 || r >= p.rows || c < 0 || c >= p.cols) continue;
            const int i = r * p.cols + c;
            if (!isCellActive(i) || !onBoard(i)) continue;
            if (m_board[size_t(i)] == 0) return i;
            if (first < 0) first = i;
        }
    }
    return first >= 0 ? first : firstEmptyCell();
}

void SudokuGameController::changeGrid(int step) {
    if (!m_puzzle || m_puzzle->grids.empty()) return;
    const int n = int(m_puzzle->grids.size());
    // C++ remainders keep the sign, so n is added before the second one: from grid 0 with step -1
    // and five grids, -1 becomes 4.
    selectGrid(((gridIndexFor(m_selected) + step) % n + n) % n);
}

void SudokuGameController::selectGrid(int grid) {
    if (!m_puzzle || grid < 0 || grid >= int(m_puzzle->grids.size())) return;
    m_focusGrid = grid;
    m_selected = firstCellInGrid(grid);
    bump();
    requestFocus();
}

// Prefers an empty active cell on the face, then an active one, then the first listed. A face
// without cells falls back to firstEmptyCell.
int SudokuGameController::firstCellOnCubeFace(SudokuCubeFace face) const {
    if (!m_puzzle) return -1;
    const SudokuCubeFaceMap* map = nullptr;
    for (const auto& f : m_puzzle->cubeFaces)
        if (f.face == face) map = &f;
    if (!map || map->cells.empty()) return firstEmptyCell();
    for (int c : map->cells)
        if (c >= 0 && size_t(c) < m_puzzle->active.size() && m_puzzle->active[size_t(c)] && onBoard(c) &&
            m_board[size_t(c)] == 0)
            return c;
    for (int c : map->cells)
        if (isCellActive(c)) return c;
    return map->cells.front();
}

void SudokuGameController::changeCubeFace(int step) {
    const int at = int(m_face);
    // Wraps around the three faces in both directions: from value 0, step -1 gives 2.
    changeCubeFaceTo(SudokuCubeFace(((at + step) % 3 + 3) % 3));
}

// Switches face and keeps the selection when that cell also lies on the new one, as on a shared
// edge; otherwise a cell on the new face is chosen.
void SudokuGameController::changeCubeFaceTo(SudokuCubeFace face) {
    if (!m_puzzle || m_puzzle->cubeFaces.empty() || face == m_face) return;
    bool stays = false;
    for (const auto& r : m_puzzle->cubeRefsOf(m_selected))
        if (r.face == face) stays = true;
    if (!stays) m_selected = firstCellOnCubeFace(face);
    m_face = face;
    bump();
    syncProgress();
    requestFocus();
}

// The caller names the face because a cell on a shared edge does not determine it. The progress
// line contains the face label, so it is rewritten just when the face changes.
void SudokuGameController::cubePick(int cell, SudokuCubeFace face) {
    if (m_loading || m_over || m_paused || !m_puzzle || !onBoard(cell)) return;
    m_selected = cell;
    const bool faceChanged = m_face != face;
    m_face = face;
    bump();
    if (faceChanged) syncProgress();
    requestFocus();
}

// Selects a cell without changing the current face.
void SudokuGameController::facePick(int cell) {
    if (m_loading || m_over || m_paused || !m_puzzle || !onBoard(cell) || !isCellActive(cell)) return;
    m_selected = cell;
    bump();
    requestFocus();
}

// Switches a display option that resetGameFields leaves alone, so it carries over from game to
// game. Setting the current value again notifies nobody.
void SudokuGameController::setFlatCube(bool flat) {
    if (m_flatCube == flat) return;
    m_flatCube = flat;
    bump();
}

// Returns true when a key belongs to the game, even if the action it calls refuses, as a digit
// does during a pause. Key releases are not handled, so one press acts once.
bool SudokuGameController::handleKey(int key, Qt::KeyboardModifiers modifiers, bool release) {
    if (release || !m_puzzle || m_loading) return false;
    const bool cube = m_puzzle->variant == SudokuVariant::cube3d && !m_puzzle->cubeFaces.empty();
    const bool overlap = m_puzzle->variant == SudokuVariant::overlap;
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Up: moveSelection(0, -1); return true;
    case Qt::Key_Down: moveSelection(0, 1); return true;
    case Qt::Key_Left: moveSelection(-1, 0); return true;
    case Qt::Key_Right: moveSelection(1, 0); return true;
    case Qt::Key_PageUp:
        if (cube) changeCubeFace(-1);
        else if (overlap) changeGrid(-1);
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (cube) changeCubeFace(1);
        else if (overlap) changeGrid(1);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: erase(); return true;
    case Qt::Key_0:
        // Zero from the main row is left for others to handle; on the keypad it erases.
        if (!keypad) return false;
        erase();
        return true;
    case Qt::Key_N: toggleNoteMode(); return true;
    case Qt::Key_Z: undo(); return true;
    case Qt::Key_H: hint(); return true;
    default: break;
    }
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        // Qt numbers its digit keys consecutively, so subtracting Key_0 gives the digit: Key_5
        // becomes 5.
        input(key - Qt::Key_0);
        return true;
    }
    return false;
}

// Counts how many of each digit are still to be placed, with digit d at index d - 1. Nine per
// digit holds for a single grid, so overlap and cube boards return an empty list.
std::vector<int> SudokuGameController::remaining() const {
    if (!m_puzzle || m_puzzle->variant == SudokuVariant::overlap || m_puzzle->variant == SudokuVariant::cube3d)
        return {};
    std::vector<int> counts(9, 9);
    for (int i = 0; i < int(m_board.size()); ++i) {
        const int v = m_board[size_t(i)];
        if (v >= 1 && v <= 9 && isCellActive(i)) --counts[size_t(v - 1)];
    }
    // Wrong entries are counted too, so ten fours would give -1; it is shown as 0.
    for (int& c : counts) c = std::max(0, c);
    return counts;
}

QString SudokuGameController::keyboardHint() const {
    if (m_puzzle && m_puzzle->variant == SudokuVariant::cube3d)
        return u"键盘 1–9 填数 · 方向键在当前面移动 · PgUp/PgDn/Tab 换面 · 退格擦除"_s;
    if (m_puzzle && m_puzzle->variant == SudokuVariant::overlap)
        return u"键盘 1–9 填数 · 方向键移动 · PgUp/PgDn 换盘 · 退格擦除"_s;
    return u"键盘 1–9 填数 · 方向键移动 · 退格擦除"_s;
}
