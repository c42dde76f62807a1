#pragma once
// Measurements of a decoded loop, for the sound generator's report and the
// tests: level, a coarse spectrum and how its seam compares with the rest of it.

#include <algorithm>
#include <cmath>

#include "services/audio_mixer.h"

struct LoopReport {
    double seconds = 0;
    double rmsDb = -120;
    double peakDb = -120;
    // Power-weighted mean frequency and the shares of power below 250 Hz,
    // 250 Hz to 2 kHz and above 2 kHz.
    double centroidHz = 0;
    double low = 0, mid = 0, high = 0;
    // The wrap's sample step, its second difference and the high-frequency
    // energy of the 10 ms around it, each divided by the largest the loop has
    // anywhere else: a click stands above 1, an event that happens to sit on
    // the wrap does not.
    double seamStep = 0;
    double seamCurve = 0;
    double seamEnergy = 0;
    // Level of the first 50 ms against the last 50 ms, and the largest such
    // jump at any other moment of the loop.
    double seamLevelDb = 0;
    double levelJumpMaxDb = 0;

    // The seam looks like any other moment of the loop.
    bool seamless() const {
        constexpr double kMargin = 1.2;
        return seamStep <= kMargin && seamCurve <= kMargin && seamEnergy <= kMargin &&
               std::abs(seamLevelDb) <= std::max(3.0, levelJumpMaxDb + 1.0);
    }
};

// Measures the left channel of the clip.
LoopReport analyseLoop(const PcmClip& clip);
