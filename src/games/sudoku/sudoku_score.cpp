/*
 * Computes the score of a solved game from its puzzle and the player's errors, hints and seconds.
 * sudokuBaseScore sets the size of the score and sudokuReferenceSeconds the expected time;
 * sudokuScoreOf multiplies the base by factors for time, errors and hints and clamps the result.
 */
#include "games/sudoku/sudoku_score.h"

#include <algorithm>
#include <cmath>

namespace {

using V = SudokuVariant;

int variantWeight(const SudokuPuzzle& p) {
    switch (p.variant) {
    case V::jigsaw: return 1;
    case V::snowflake: return 2;
    // Integer division gives steps: 2 or 3 grids weigh 2, 5 weigh 3, 8 weigh 4 and 13 weigh 5.
    case V::overlap: return p.overlapCount / 4 + 2;
    case V::evenOdd: return 2;
    case V::diagonal: return 1;
    case V::inequality: return 3;
    case V::killer: return 4;
    case V::cube3d: return 5;
    case V::classic: break;
    }
    return 0;
}

double variantFactor(const SudokuPuzzle& p) {
    switch (p.variant) {
    case V::classic: return 1.0;
    case V::jigsaw: return 1.1;
    case V::snowflake: return 1.15;
    case V::overlap: return 1 + 0.03 * p.overlapCount;
    case V::evenOdd: return 1.15;
    case V::diagonal: return 1.1;
    case V::inequality: return 1.3;
    case V::killer: return 1.5;
    case V::cube3d: return 1.4;
    }
    return 1.0;
}

QString fmt(double v) { return QString::number(v, 'f', 2); }

}  // namespace

int sudokuBaseScore(const SudokuPuzzle& p) {
    const int d = sudokuIndex(p.difficulty);
    if (p.variant == V::classic) return 3600 + 1800 * d;
    // Five overlapping grids at d = 3 give 2400 + 1800 + 2700 = 6900, and the line below adds 600
    // for 7500.
    int base = 2400 + 600 * variantWeight(p) + 900 * d;
    if (p.variant == V::overlap) base += 120 * p.overlapCount;
    return base;
}

int sudokuReferenceSeconds(const SudokuPuzzle& p) {
    static const int perCell[] = {4, 5, 7, 9};
    const int cells = perCell[sudokuIndex(p.difficulty)] * p.activeCount();
    // A killer puzzle of 81 active cells at index 2 gives 7 * 81 = 567, times 1.5 is 850.5,
    // rounded to 851.
    return std::max(60, int(std::round(double(cells) * variantFactor(p))));
}

SudokuScore sudokuScoreOf(const SudokuPuzzle& puzzle, int errors, int hintsUsed, int seconds) {
    const int b = sudokuBaseScore(puzzle);
    const int r = sudokuReferenceSeconds(puzzle);
    const int t = std::max(seconds, 1);
    const int e = std::max(errors, 0);
    const int h = std::max(hintsUsed, 0);
    // Both branches give 1 at t = r, so there is no jump. Taking twice the expected time halves
    // the score, while a fast game gains less than 0.15.
    const double timeFactor = t > r ? double(r) / t : 1 + 0.15 * (1 - double(t) / r);
    // The floor is reached at 8 errors, and the one for hints at 3.
    const double errorFactor = std::max(0.55, 1 - 0.06 * e);
    const double hintFactor = std::max(0.7, 1 - 0.1 * h);
    const double bonus = e == 0 && h == 0 ? 1.15 : 1.0;
    // Best time factor times clean-game bonus; the lower clamp keeps even a very slow game at 1
    // point.
    const double ceiling = std::round(b * 1.15 * 1.15);
    const double raw = std::round(b * timeFactor * errorFactor * hintFactor * bonus);
    const int total = int(std::clamp(raw, 1.0, ceiling));
    return {b, timeFactor, errorFactor, hintFactor, total};
}

QString SudokuScore::detailLabel() const {
    // The clean-game bonus is not shown, so for such a game the printed factors do not multiply up
    // to the total.
    return QStringLiteral("基础 ") + QString::number(base) + QStringLiteral(" · 时间 ×") + fmt(timeFactor) +
           QStringLiteral(" · 失误 ×") + fmt(errorFactor * hintFactor);
}
