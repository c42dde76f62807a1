#pragma once
// Vocabulary shared by every part of the sudoku: the enumerations (their
// order is relied on by switches and difficulty comparisons) and the small
// immutable records a puzzle carries.

#include <QString>
#include <array>
#include <vector>

enum class SudokuVariant { classic, jigsaw, snowflake, overlap, evenOdd, diagonal, inequality, killer, cube3d };
enum class SudokuDifficulty { easy, medium, hard, expert };
enum class SudokuGroup { classic, jigsaw, advanced };
enum class SudokuCubeFace { top, frontLeft, frontRight };

inline constexpr std::array<SudokuDifficulty, 4> kSudokuDifficulties = {
    SudokuDifficulty::easy, SudokuDifficulty::medium, SudokuDifficulty::hard, SudokuDifficulty::expert};
inline constexpr std::array<SudokuCubeFace, 3> kSudokuCubeFaces = {
    SudokuCubeFace::top, SudokuCubeFace::frontLeft, SudokuCubeFace::frontRight};

inline int sudokuIndex(SudokuDifficulty d) { return static_cast<int>(d); }

// The value's own name ("classic", "frontLeft").
QString sudokuName(SudokuVariant v);
QString sudokuName(SudokuDifficulty d);
QString sudokuName(SudokuGroup g);
QString sudokuName(SudokuCubeFace f);
// Enumeration name, a point and the value's name ("SudokuVariant.classic").
QString sudokuText(SudokuVariant v);
QString sudokuText(SudokuDifficulty d);
QString sudokuText(SudokuGroup g);
QString sudokuText(SudokuCubeFace f);
// "简单", "中等", "困难", "专家".
QString sudokuDifficultyLabel(SudokuDifficulty d);

struct SudokuCage {
    std::vector<int> cells;
    int sum = 0;
    bool operator==(const SudokuCage&) const = default;
};

struct SudokuEdge {
    int less = 0;
    int greater = 0;
    bool operator==(const SudokuEdge&) const = default;
};

struct SudokuSubGrid {
    int top = 0;
    int left = 0;
    int size = 9;
    bool operator==(const SudokuSubGrid&) const = default;
    QString toString() const;
};

struct SudokuCubeCellRef {
    SudokuCubeFace face = SudokuCubeFace::top;
    int row = 0;
    int col = 0;
    bool operator==(const SudokuCubeCellRef&) const = default;
    QString toString() const;
};

struct SudokuCubeFaceMap {
    SudokuCubeFace face = SudokuCubeFace::top;
    std::vector<int> cells;      // 81 entries: local row * 9 + col -> board cell
    std::vector<int> edgeCells;  // local positions on an edge shared with another face, ascending
    int cellAt(int row, int col) const { return cells[size_t(row * 9 + col)]; }
    bool isEdge(int local) const;
    bool operator==(const SudokuCubeFaceMap&) const = default;
};
