#pragma once
// Every rule of the sudoku game screen without a view: the phases (picker,
// loading, error, play, pause, win, failure), generation on a worker that
// leaving cancels, editing (digits, marks, erase, undo, hints), the keys,
// moving across a board, its sub-grids and the cube's faces, the play clock,
// saving and restoring an unfinished game, bests and the score. The screen's
// views paint this state and forward input here.
//
// The play clock runs on the motion layer (MotionTimer), so the stepping
// animation driver moves it in tests.

#include "games/game_results.h"
#include "games/sudoku/sudoku_engine.h"
#include "games/sudoku/sudoku_mode_spec.h"
#include "games/sudoku/sudoku_puzzle.h"
#include "games/sudoku/sudoku_resume.h"
#include "games/sudoku/sudoku_score.h"
#include "toolkit/notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class MotionTimer;

// Pencil marks of one cell: bit d - 1 for digit d.
using SudokuNotes = std::uint16_t;

// The cube face labels "顶面", "左面", "右面".
QString sudokuFaceLabel(SudokuCubeFace face);
// The rule line under the board.
QString sudokuLegendText(const SudokuPuzzle& puzzle, const SudokuModeSpec& mode);
// "经典九宫" for the classic variant, else the mode's title.
QString sudokuModeTitle(const SudokuModeSpec& mode);
// The error limit of a mode (5, 6 or 8).
int sudokuMaxErrors(const std::optional<SudokuModeSpec>& mode);
// Saved notes of one cell ("1, 4,x,12" reads {1, 4}).
SudokuNotes sudokuParseNotes(const QString& text);
QString sudokuNotesText(SudokuNotes notes);

class SudokuGameController : public Notifier {
public:
    enum class Phase { modeSelect, loading, loadError, playing, paused, won, failed };

    using Generate = std::function<SudokuPuzzle(const SudokuModeSpec&, SudokuDifficulty, std::int64_t,
                                                const std::atomic<bool>*)>;

    // Where the game's sounds, bests and score go, and the seams tests use.
    struct Services {
        GameResults results = GameResults::app();
        std::function<int(const QString& key)> localBestTime;
        std::function<void(const QString& key, int seconds)> saveLocalBestTime;
        // Runs on a worker thread; the default is SudokuGenerator::generate.
        Generate generate;
        // A fresh seed per attempt; the default draws from an unseeded GameRandom.
        std::function<std::int64_t()> nextSeed;
        static Services app();
    };

    struct Move {
        int cell = -1;
        int prevValue = 0;
        SudokuNotes prevNotes = 0;
        bool prevGiven = false;
        std::vector<std::pair<int, SudokuNotes>> peerNotes;
    };

    static constexpr int kHints = 3;
    static constexpr int kAttempts = 3;

    explicit SudokuGameController(Services services = Services::app(), QObject* parent = nullptr);
    ~SudokuGameController() override;

    // Asked before an unfinished game is abandoned (true = leave); unset
    // means leave. The screen opens its dialog here.
    std::function<QCoro::Task<bool>()> confirmLeave;
    // A short message for the player (the screen shows it as a toast).
    std::function<void(const QString&)> onToast;
    // The screen moves keyboard focus to the board when this is called.
    std::function<void()> onFocusRequest;

    // Flow.
    QCoro::Task<> startMode(SudokuModeSpec mode, SudokuDifficulty difficulty);
    QCoro::Task<> loadPuzzle();
    void newGame();
    void changeDifficulty(SudokuDifficulty d);
    void togglePause();
    QCoro::Task<> backToModes();
    QCoro::Task<> resumeGame(SudokuResume save);
    // The page is closing: a game in progress stays saved, generation stops.
    void close();

    // Editing.
    void select(int cell);
    void input(int digit);
    void toggleNoteMode();
    void erase();
    void undo();
    void hint();
    void moveSelection(int dx, int dy);
    void changeGrid(int step);
    void selectGrid(int grid);
    void changeCubeFace(int step);
    void changeCubeFaceTo(SudokuCubeFace face);
    // The 3-D view's pick (a cell and the face it was picked on) and the
    // three-face view's pick.
    void cubePick(int cell, SudokuCubeFace face);
    void facePick(int cell);
    void setFlatCube(bool flat);
    // True when the key is the game's (then consumed). Release events and
    // every key without a puzzle or while loading are not.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool release = false);

    // State.
    Phase phase() const;
    const std::optional<SudokuModeSpec>& mode() const { return m_mode; }
    SudokuDifficulty difficulty() const { return m_difficulty; }
    const SudokuPuzzle* puzzle() const { return m_puzzle.get(); }
    std::shared_ptr<const SudokuPuzzle> puzzleShared() const { return m_puzzle; }
    const std::vector<int>& board() const { return m_board; }
    const std::vector<bool>& given() const { return m_given; }
    const std::vector<SudokuNotes>& notes() const { return m_notes; }
    const SudokuCellSet& conflicts() const { return m_conflicts; }
    const std::vector<Move>& history() const { return m_history; }
    int selected() const { return m_selected; }
    int errors() const { return m_errors; }
    int hints() const { return m_hints; }
    int seconds() const { return m_seconds; }
    bool noteMode() const { return m_noteMode; }
    bool paused() const { return m_paused; }
    bool over() const { return m_over; }
    bool won() const { return m_won; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    int layer() const { return m_layer; }
    int focusGrid() const { return m_focusGrid; }
    SudokuCubeFace face() const { return m_face; }
    bool flatCube() const { return m_flatCube; }
    int revision() const { return m_revision; }
    int score() const { return m_score; }
    const std::optional<SudokuScore>& scoreDetail() const { return m_scoreDetail; }
    std::optional<std::int64_t> seed() const { return m_seed; }
    const std::optional<SudokuResume>& pendingResume() const { return m_pendingResume; }
    ValueNotifier<QString>& progress() { return m_progress; }

    int maxErrors() const { return sudokuMaxErrors(m_mode); }
    QString rankInitial() const;
    QString scoreKey() const;
    std::vector<std::pair<QString, QString>> rankDifficulties() const;
    // "数独 · " and the mode's title, for the leaderboard sheet.
    QString rankTitle() const;
    int bestTime() const;
    // Per digit 1 to 9 how many are still to place; empty on overlap and cube boards.
    std::vector<int> remaining() const;
    QString keyboardHint() const;
    int firstEmptyCell() const;
    int gridIndexFor(int cell) const;
    int firstCellInGrid(int grid) const;
    int firstCellOnCubeFace(SudokuCubeFace face) const;
    // True when leaving now would ask first.
    bool wouldConfirmLeave() const;
    bool isCellActive(int cell) const;

private:
    void resetGameFields();
    void bump();
    void syncProgress();
    void startTimer();
    void stopTimer();
    void tick();
    void afterBoardChange();
    void checkWin();
    void fail();
    void persistResume();
    std::optional<SudokuResume> buildResume() const;
    void applyResume(std::shared_ptr<const SudokuPuzzle> puzzle, const SudokuResume& save);
    void applyPuzzle(std::shared_ptr<const SudokuPuzzle> puzzle, std::int64_t seed);
    void cancelGeneration();
    void requestFocus();
    void clearStore();
    std::vector<std::pair<int, SudokuNotes>> peerNotesToClear(int cell, int digit) const;
    void setSelection(int cell);
    bool onBoard(int cell) const { return cell >= 0 && cell < int(m_board.size()); }

    Services m_services;
    std::optional<SudokuModeSpec> m_mode;
    SudokuDifficulty m_difficulty = SudokuDifficulty::medium;
    std::shared_ptr<const SudokuPuzzle> m_puzzle;
    std::vector<int> m_board;
    std::vector<bool> m_given;
    std::vector<SudokuNotes> m_notes;
    SudokuCellSet m_conflicts;
    std::vector<Move> m_history;
    int m_selected = -1;
    int m_errors = 0;
    int m_hints = kHints;
    int m_seconds = 0;
    bool m_noteMode = false;
    bool m_paused = false;
    bool m_over = false;
    bool m_won = false;
    bool m_roundNoted = false;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    int m_layer = 0;
    int m_focusGrid = 0;
    SudokuCubeFace m_face = SudokuCubeFace::top;
    bool m_flatCube = false;
    int m_revision = 0;
    int m_score = 0;
    std::optional<SudokuScore> m_scoreDetail;
    std::optional<std::int64_t> m_seed;
    std::optional<SudokuResume> m_pendingResume;
    ValueNotifier<QString> m_progress;
    MotionTimer* m_timer = nullptr;
    // Raised by leaving or closing; each generation has its own flag.
    std::shared_ptr<std::atomic<bool>> m_cancel;
    // Grows with every generation started, so a late result is dropped.
    int m_generation = 0;
    bool m_closed = false;
};
