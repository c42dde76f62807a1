/*
 * Turns the sudoku enumerations and small records into text, and tests whether a local cell of a
 * cube face lies on a shared edge. sudokuText and the cube cell's string are built on sudokuName,
 * so a changed name shows up in them too. Each switch lists its enumerators without a default, and
 * a value outside them falls through to a null string.
 */
#include "games/sudoku/sudoku_types.h"

#include <algorithm>

QString sudokuName(SudokuVariant v) {
    switch (v) {
    case SudokuVariant::classic: return QStringLiteral("classic");
    case SudokuVariant::jigsaw: return QStringLiteral("jigsaw");
    case SudokuVariant::snowflake: return QStringLiteral("snowflake");
    case SudokuVariant::overlap: return QStringLiteral("overlap");
    case SudokuVariant::evenOdd: return QStringLiteral("evenOdd");
    case SudokuVariant::diagonal: return QStringLiteral("diagonal");
    case SudokuVariant::inequality: return QStringLiteral("inequality");
    case SudokuVariant::killer: return QStringLiteral("killer");
    case SudokuVariant::cube3d: return QStringLiteral("cube3d");
    }
    // Reached only by a value cast from outside the enumeration; sudokuText then returns just its
    // prefix, "SudokuVariant.".
    return {};
}

QString sudokuName(SudokuDifficulty d) {
    switch (d) {
    case SudokuDifficulty::easy: return QStringLiteral("easy");
    case SudokuDifficulty::medium: return QStringLiteral("medium");
    case SudokuDifficulty::hard: return QStringLiteral("hard");
    case SudokuDifficulty::expert: return QStringLiteral("expert");
    }
    return {};
}

QString sudokuName(SudokuGroup g) {
    switch (g) {
    case SudokuGroup::classic: return QStringLiteral("classic");
    case SudokuGroup::jigsaw: return QStringLiteral("jigsaw");
    case SudokuGroup::advanced: return QStringLiteral("advanced");
    }
    return {};
}

QString sudokuName(SudokuCubeFace f) {
    switch (f) {
    case SudokuCubeFace::top: return QStringLiteral("top");
    case SudokuCubeFace::frontLeft: return QStringLiteral("frontLeft");
    case SudokuCubeFace::frontRight: return QStringLiteral("frontRight");
    }
    return {};
}

QString sudokuText(SudokuVariant v) { return QStringLiteral("SudokuVariant.") + sudokuName(v); }
QString sudokuText(SudokuDifficulty d) { return QStringLiteral("SudokuDifficulty.") + sudokuName(d); }
QString sudokuText(SudokuGroup g) { return QStringLiteral("SudokuGroup.") + sudokuName(g); }
QString sudokuText(SudokuCubeFace f) { return QStringLiteral("SudokuCubeFace.") + sudokuName(f); }

QString sudokuDifficultyLabel(SudokuDifficulty d) {
    switch (d) {
    case SudokuDifficulty::easy: return QStringLiteral("简单");
    case SudokuDifficulty::medium: return QStringLiteral("中等");
    case SudokuDifficulty::hard: return QStringLiteral("困难");
    case SudokuDifficulty::expert: return QStringLiteral("专家");
    }
    return {};
}

QString SudokuSubGrid::toString() const {
    // Each arg() fills the lowest numbered marker left, so the call order fixes the text: the
    // default values give SudokuSubGrid(0,0,9).
    return QStringLiteral("SudokuSubGrid(%1,%2,%3)").arg(top).arg(left).arg(size);
}

QString SudokuCubeCellRef::toString() const {
    // The face name goes in first. It holds no percent sign, so the row and column calls meet only
    // their own markers.
    return QStringLiteral("SudokuCubeCellRef(%1,%2,%3)").arg(sudokuName(face)).arg(row).arg(col);
}

bool SudokuCubeFaceMap::isEdge(int local) const {
    // A binary search, so edgeCells must stay ascending; in an unsorted list a cell that is
    // present could be missed.
    return std::binary_search(edgeCells.begin(), edgeCells.end(), local);
}
