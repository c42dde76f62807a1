#pragma once
// The two fast searches behind SudokuSearch. Both walk exactly the tree of
// the literal search (same fixpoint after each propagation, same branching
// cell, same digit order, same node count), so every count, node limit and
// seeded solution comes out the same; they only get there sooner.
//
// - Bit search: boards of at most 128 cells whose only rules are 9-cell units
//   (classic, jigsaw, diagonal, even/odd). One board per digit in two 64-bit
//   words; naked and hidden singles are word operations, with few branches
//   that depend on the board (their mispredictions cost as much as the work).
// - Cell search: any board of units, cages and inequalities (overlap, cube,
//   killer, inequality). One mask per cell; the root takes its givens out a
//   unit at a time, then a change only wakes the units, cages and edges of
//   the cell that changed, and a branch starts from its parent's fixpoint
//   instead of sweeping the whole board again.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class SudokuRandom;
struct CageConstraint;

namespace sudoku_search_detail {

// Cells [0, split) sit in the low word, the rest from bit 0 of the high
// word; the split keeps as many units as it can within one word (rows and
// boxes of a 9x9 board: the first six bands below, the last three above).
// Positions run 0..63 in the low word and 64..127 in the high one.
struct BitTables {
    int cells = 0;
    int split = 0;
    std::uint64_t activeLo = 0, activeHi = 0;
    std::vector<std::uint64_t> keepLo, keepHi;  // per position: everything but its peers
    std::vector<std::uint64_t> posUnits;        // per position, a bit per unit it is in
    std::vector<std::uint64_t> unitLo, unitHi;  // per unit
    std::uint64_t loUnits = 0, hiUnits = 0, bothUnits = 0, allUnits = 0;  // units by the words they touch
};

struct CellTables {
    int cells = 0;
    std::vector<int> active;                       // ascending
    std::vector<int> unitStart, unitCells;         // unit -> cells
    std::vector<int> cellUnitStart, cellUnits;     // cell -> units
    std::vector<int> peerStart, peers;             // cell -> distinct peers
    std::vector<int> cageStart, cageCells, cageSum;
    std::vector<int> cellCageStart, cellCages;
    std::vector<int> edgeLess, edgeGreater;
    std::vector<int> cellEdgeStart, cellEdges;
};

// Built once per index; which one exists says which search runs. `band`:
// the board is the classic 9x9 (rows, columns, boxes, every cell active),
// where counting runs the band search instead of the bit search.
struct SearchTables {
    std::optional<BitTables> bits;
    std::optional<CellTables> cells;
    bool band = false;
};

// From the index's units (duplicates dropped), cages and edges.
std::shared_ptr<const SearchTables> buildSearchTables(int cellCount, const std::vector<int>& activeCells,
                                                      const std::vector<std::vector<int>>& units,
                                                      const std::vector<CageConstraint>& cages,
                                                      const std::vector<std::pair<int, int>>& edges);

// -1 on the node limit, else 0, 1 or 2 (capped at `cap`).
int bitCount(const BitTables& t, const std::uint32_t* domains, int cap, long long nodeLimit, long long& nodes);
bool bitFind(const BitTables& t, const std::uint32_t* domains, SudokuRandom& random, long long nodeLimit,
             long long& nodes, std::vector<int>& out);
// Classic boards only: counts with singles plus, per digit, the row-box and
// column-box permutations of every band and stack (pointing and claiming and
// a little more). Prunes far more than singles alone, so it walks a smaller
// tree than the literal search: the same counts, other node counts.
int bandCount(const std::uint32_t* domains, int cap, long long nodeLimit, long long& nodes);
bool isClassicUnitSet(int cellCount, const std::vector<int>& activeCells, const std::vector<std::vector<int>>& units);
int cellCount(const CellTables& t, const std::uint32_t* domains, int cap, long long nodeLimit, long long& nodes);
bool cellFind(const CellTables& t, const std::uint32_t* domains, SudokuRandom& random, long long nodeLimit,
              long long& nodes, std::vector<int>& out);

}  // namespace sudoku_search_detail
