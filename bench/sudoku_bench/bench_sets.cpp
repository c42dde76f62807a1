/*
 * Reads classic puzzles from text files into ready boards, and reports the memory peak of the
 * process.
 */
#include "bench_sets.h"

#include "games/sudoku/sudoku_layouts.h"

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace sudoku_bench {

std::string dataDir() {
    if (const char* env = std::getenv("TOVRA_SUDOKU_BENCH_DATA")) return env;
    return TOVRA_SUDOKU_BENCH_DATA_DIR;
}

// Other characters are skipped, so separators do no harm: "5.|03" gives 5, 0, 0, 3. The length is
// left for the caller to check.
std::vector<int> parseGrid(const std::string& line) {
    std::vector<int> out;
    for (char ch : line) {
        if (ch >= '1' && ch <= '9') out.push_back(ch - '0');
        else if (ch == '.' || ch == '0') out.push_back(0);
    }
    return out;
}

SudokuPuzzle classicPuzzle(const std::vector<int>& givens) {
    SudokuPuzzle p;
    p.givens = givens;
    // The files hold clues only, so the solution stays all zeros.
    p.solution.assign(81, 0);
    p.regions = standardRegions();
    p.active.assign(81, true);
    p.units = classicUnits();
    return p;
}

PuzzleSet loadClassic(const std::string& name, const std::string& file) {
    std::ifstream in(dataDir() + "/" + file);
    if (!in) throw std::runtime_error("missing puzzle file " + dataDir() + "/" + file);
    PuzzleSet set{name, {}};
    std::string line;
    while (std::getline(in, line)) {
        const auto g = parseGrid(line);
        // Lines without exactly 81 cells, such as blank ones, are dropped silently.
        if (g.size() == 81) set.puzzles.push_back(classicPuzzle(g));
    }
    return set;
}

// ru_maxrss is in kilobytes on Linux.
long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace sudoku_bench
