#pragma once
#include <map>
#include <string>

namespace sudoku_bench {
// generate/<mode>/<difficulty> over 20 fixed seeds (wall time, met-rate),
// rate/<mode>/<difficulty> over those puzzles, and, when qqwing is there,
// its generator on classic puzzles of the matching difficulty.
void registerGenerateBenchmarks();
void printGenerateRatios(const std::map<std::string, double>& timePerIteration);
}  // namespace sudoku_bench
