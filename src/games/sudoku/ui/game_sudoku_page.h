#pragma once
// The sudoku page ("gsudoku"): the mode picker, the loading and error
// panels and the game in the common game frame, with the mode bar, the pad,
// the legend and the overlays. Every rule is SudokuGameController's; this
// page builds the views of the phase and forwards input.

#include "games/sudoku/sudoku_game_controller.h"

#include <QPointer>
#include <QWidget>

#include "games/ui/game_scaffold.h"
class QVBoxLayout;

class GameSudokuPage : public QWidget {
public:
    explicit GameSudokuPage(SudokuGameController::Services services = SudokuGameController::Services::app(),
                            QWidget* parent = nullptr);
    ~GameSudokuPage() override;

    SudokuGameController& controller() { return *m_controller; }
    GameScaffold* frame() const { return m_frame; }
    // The widget that takes the game's keys.
    QWidget* stage() const;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    enum class FrameKind { none, picker, game };
    void sync();
    void buildPickerFrame();
    void buildGameFrame();
    void retireFrame();
    void syncGameFrame();
    void back();
    QCoro::Task<bool> confirmLeave();

    SudokuGameController* m_controller = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QPointer<GameScaffold> m_frame;
    FrameKind m_kind = FrameKind::none;
    SudokuGameController::Phase m_shownPhase = SudokuGameController::Phase::modeSelect;
    qint64 m_resumeShown = -2;
    class SudokuStage* m_stage = nullptr;
    class SudokuFrameBits* m_bits = nullptr;
    bool m_depsReady = false;
};
