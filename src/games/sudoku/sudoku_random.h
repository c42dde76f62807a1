#pragma once
// The sudoku draws from the app's one seeded generator. Saved games are
// rebuilt from their seed, so the seed's draws must never change; the name
// stays so the solver and generator headers keep their forward declarations.

#include <cstdint>

#include "games/game_random.h"

class SudokuRandom : public GameRandom {
public:
    explicit SudokuRandom(std::int64_t seed) : GameRandom(static_cast<std::uint64_t>(seed)) {}
};
