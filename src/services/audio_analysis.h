#pragma once
// Measurements of a decoded loop, for the sound generator's report and the
// tests: level, a coarse spectrum and how its seam compares with the rest of it.

#include "services/audio_mixer.h"

struct LoopReport {
    double seconds = 0;
    double rmsDb = -120;
    double peakDb = -120;
    // Power-weighted mean frequency and the shares of power below 250 Hz,
    // 250 Hz to 2 kHz and above 2 kHz.
    double centroidHz = 0;
    double low = 0, mid = 0, high = 0;
    // The wrap's sample step and second difference, each divided by the
    // 99.9th percentile of the same quantity over the whole loop: a click
    // would stand far above 1.
    double seamStep = 0;
    double seamCurve = 0;
    // RMS of the last and first 50 ms, in dB relative to each other.
    double seamLevelDb = 0;
    // High-frequency energy of the 10 ms around the wrap, as a percentile
    // (0..1) among all 10 ms windows of the loop.
    double seamEnergyRank = 0;

    // The seam looks like any other moment of the loop.
    bool seamless() const { return seamStep <= 1.0 && seamCurve <= 1.0 && std::abs(seamLevelDb) <= 3.0 && seamEnergyRank <= 0.99; }
};

// Measures the left channel of the clip.
LoopReport analyseLoop(const PcmClip& clip);
