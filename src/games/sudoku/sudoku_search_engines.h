#pragma once
// The two fast searches behind SudokuSearch. Both walk exactly the tree of
// the literal search (same fixpoint after each propagation, same branching
// cell, same digit order, same node count), so every count, node limit and
// seeded solution comes out the same; they only get there sooner.
//
// - Bit search: boards of at most 128 cells whose only rules are 9-cell units
//   (classic, jigsaw, diagonal, even/odd). One 128-bit board per digit; naked
//   and hidden singles are word operations.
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

using Bits = unsigned __int128;

struct BitTables {
    int cells = 0;
    Bits active = 0;
    std::vector<Bits> units;
    std::vector<Bits> peers;  // per cell, without the cell
    std::vector<std::uint64_t> cellUnits;  // per cell, a bit per unit it is in
    std::uint64_t allUnits = 0;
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

// Built once per index; which one exists says which search runs.
struct SearchTables {
    std::optional<BitTables> bits;
    std::optional<CellTables> cells;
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
int cellCount(const CellTables& t, const std::uint32_t* domains, int cap, long long nodeLimit, long long& nodes);
bool cellFind(const CellTables& t, const std::uint32_t* domains, SudokuRandom& random, long long nodeLimit,
              long long& nodes, std::vector<int>& out);

}  // namespace sudoku_search_detail
