// Makes the classic puzzle sets of the sudoku benchmark, once, from fixed
// seeds (the files under bench/data say which command made them):
//   sudoku_sets isomorphs SEEDS OUT COUNT SEED   random relabellings, band/row and
//                                               stack/column shuffles and
//                                               transposes of the seed puzzles
//   sudoku_sets hardest OUT COUNT POOL SEED      the COUNT minimal puzzles that need
//                                               the most search nodes among POOL
//                                               random minimal puzzles, all distinct
//   sudoku_sets distinct OUT COUNT POOL SEED     the same, but a puzzle's nodes are summed
//                                               over four random isomorphs of it, so the
//                                               pick does not favour one branching order
#include "games/sudoku/sudoku_constraint_index.h"
#include "games/sudoku/sudoku_layouts.h"
#include "games/sudoku/sudoku_random.h"
#include "games/sudoku/sudoku_search.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

SudokuPuzzle board() {
    SudokuPuzzle p;
    p.givens.assign(81, 0);
    p.solution.assign(81, 0);
    p.regions = standardRegions();
    p.active.assign(81, true);
    p.units = classicUnits();
    return p;
}

const SudokuConstraintIndex& index() {
    static const SudokuConstraintIndex i(board());
    return i;
}

// Solutions up to two, and the nodes the search used.
int count(const std::vector<int>& g, long long* nodes = nullptr) {
    const auto d = index().initialDomains(g, false);
    if (!d) return 0;
    const SudokuSearch s(index());
    const int n = s.countSolutions(*d, 50'000'000);
    if (nodes) *nodes = s.lastNodes();
    return n;
}

std::string text(const std::vector<int>& g) {
    std::string s;
    for (int v : g) s += v ? char('0' + v) : '.';
    return s;
}

std::vector<int> parse(const std::string& line) {
    std::vector<int> g;
    for (char c : line) {
        if (c >= '1' && c <= '9') g.push_back(c - '0');
        else if (c == '.' || c == '0') g.push_back(0);
    }
    return g;
}

std::vector<int> isomorph(const std::vector<int>& g, SudokuRandom& r) {
    std::vector<int> out = permuteGrid(g, bandRows(r), bandCols(r));
    std::vector<int> digits{1, 2, 3, 4, 5, 6, 7, 8, 9};
    r.shuffle(digits);
    for (int& v : out)
        if (v) v = digits[size_t(v - 1)];
    if (r.nextInt(2)) {
        std::vector<int> t(81);
        for (int i = 0; i < 81; ++i) t[size_t(i)] = out[size_t(9 * (i % 9) + i / 9)];
        out = t;
    }
    return out;
}

int isomorphs(const char* seedsPath, const char* outPath, int wanted, long seed) {
    std::ifstream in(seedsPath);
    std::vector<std::vector<int>> seeds;
    for (std::string line; std::getline(in, line);)
        if (auto g = parse(line); g.size() == 81) seeds.push_back(g);
    if (seeds.empty()) {
        std::cerr << "no seed puzzles in " << seedsPath << "\n";
        return 1;
    }
    SudokuRandom r(seed);
    std::set<std::string> seen;
    std::vector<std::string> out;
    for (const auto& s : seeds)
        if (seen.insert(text(s)).second) out.push_back(text(s));
    while (int(out.size()) < wanted) {
        const auto g = isomorph(seeds[size_t(r.nextInt(int(seeds.size())))], r);
        if (count(g) != 1 || !seen.insert(text(g)).second) continue;
        out.push_back(text(g));
    }
    std::ofstream o(outPath);
    for (const auto& l : out) o << l << "\n";
    return 0;
}

int hardest(const char* outPath, int wanted, int pool, long seed, int isomorphsPerPuzzle) {
    SudokuRandom r(seed);
    std::vector<std::pair<long long, std::string>> found;
    std::set<std::string> seen;
    for (int k = 0; k < pool; ++k) {
        SudokuRandom fill(r.nextInt(1 << 30));
        std::vector<int> g = *SudokuSearch(index()).findSolution(*index().initialDomains(), fill);
        std::vector<int> cells(81);
        for (int i = 0; i < 81; ++i) cells[size_t(i)] = i;
        r.shuffle(cells);
        for (int c : cells) {
            const int v = g[size_t(c)];
            g[size_t(c)] = 0;
            if (count(g) != 1) g[size_t(c)] = v;
        }
        long long nodes = 0;
        if (isomorphsPerPuzzle == 0) count(g, &nodes);
        for (int k = 0; k < isomorphsPerPuzzle; ++k) {
            long long n = 0;
            count(isomorph(g, r), &n);
            nodes += n;
        }
        if (seen.insert(text(g)).second) found.emplace_back(nodes, text(g));
        if (k % 2000 == 0) std::fprintf(stderr, "%d/%d\n", k, pool);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::ofstream o(outPath);
    for (int i = 0; i < wanted && i < int(found.size()); ++i) o << found[size_t(i)].second << "\n";
    std::fprintf(stderr, "kept %d, nodes %lld .. %lld\n", wanted, found.front().first,
                 found[size_t(std::min<int>(wanted, int(found.size())) - 1)].first);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "isomorphs" && argc == 6) return isomorphs(argv[2], argv[3], std::atoi(argv[4]), std::atol(argv[5]));
    if ((mode == "hardest" || mode == "distinct") && argc == 6)
        return hardest(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atol(argv[5]), mode == "distinct" ? 4 : 0);
    std::cerr << "usage: sudoku_sets isomorphs SEEDS OUT COUNT SEED | hardest|distinct OUT COUNT POOL SEED\n";
    return 2;
}
