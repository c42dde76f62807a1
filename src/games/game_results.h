#pragma once
// Where a mini-game's events and results go: its sounds and the app state's
// bests and score submission. Games take one of these so tests can watch.

#include <QString>
#include <functional>
#include <optional>

struct GameResults {
    std::function<void(const QString& sound)> play;  // "flip", "match", "win", "jumpChargeStart", …
    // A single tone of the game's own (GameSfx::tone).
    std::function<void(double seconds, double hz, double volume, const QString& type, std::optional<double> slide)>
        tone;
    std::function<int(const QString& key)> localBest;
    std::function<void(const QString& key, int score)> saveLocalBest;
    std::function<void(const QString& key, int score, bool countRound)> submitScore;
    std::function<void()> noteGameRound;

    // GameSfx and AppState.
    static GameResults app();
};
