#pragma once
#include <string>
#include <vector>

#include "synth.h"

struct Recipe {
    std::string id;
    unsigned seed;
    // Target loudness (RMS, dBFS); sparse sounds sit lower so they mix politely.
    double rmsDb;
    synth::Buf (*make)(int frames, synth::Rng& rng);
};

const std::vector<Recipe>& recipes();
