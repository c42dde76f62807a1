#pragma once
#include "bench_sets.h"

namespace sudoku_bench {
// Jigsaw, killer, a 13-grid overlap board and the cube, built once from
// fixed seeds: full solutions with clues removed while the answer stays unique.
std::vector<PuzzleSet>& variantSets();
}  // namespace sudoku_bench
