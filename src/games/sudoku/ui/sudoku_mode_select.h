#pragma once
// The sudoku's first view: every offered mode as a card with its drawn
// glyph and one start chip per difficulty, in three numbered sections, and
// above them the card that continues a saved game. It keeps no state and
// starts nothing: the chips call back.

#include "games/sudoku/sudoku_mode_spec.h"
#include "games/sudoku/sudoku_resume.h"

#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

class SudokuModeSelect : public QWidget {
    Q_OBJECT
public:
    using StartFn = std::function<void(const SudokuModeSpec&, SudokuDifficulty)>;

    SudokuModeSelect(StartFn onStart, std::optional<SudokuResume> resume, std::function<void()> onResume,
                     QWidget* parent = nullptr);

    // Two columns below the banner: a landscape window at least 760 wide.
    static bool wideFor(QSizeF window, double width);
    // Compact card columns of a section of that width.
    static int compactColumns(double sectionWidth) { return sectionWidth >= 620 ? 3 : 2; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild(bool wide);

    StartFn m_onStart;
    std::optional<SudokuResume> m_resume;
    std::function<void()> m_onResume;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_body = nullptr;
    std::optional<bool> m_wide;
};
