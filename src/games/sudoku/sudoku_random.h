#pragma once
// The one random source of the sudoku. Saved games are rebuilt from their
// seed, so every draw must come out the same on every compiler and standard
// library: our own generator (xoshiro256** seeded through splitmix64), our
// own bounded draw and our own Fisher-Yates, never the std distributions.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class SudokuRandom {
public:
    explicit SudokuRandom(std::int64_t seed);

    std::uint64_t nextU64();
    // Uniform integer in 0 .. n - 1; 0 when n <= 0.
    int nextInt(int n);

    // From the last index down to 1, swap with a uniform index at or below it.
    template <typename T>
    void shuffle(T* items, std::size_t count) {
        for (int i = int(count) - 1; i >= 1; --i) {
            const int j = nextInt(i + 1);
            std::swap(items[std::size_t(i)], items[std::size_t(j)]);
        }
    }
    template <typename T>
    void shuffle(std::vector<T>& list) {
        shuffle(list.data(), list.size());
    }

private:
    std::uint64_t m_s[4];
};
