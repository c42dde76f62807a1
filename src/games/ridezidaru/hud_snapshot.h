#pragma once
// What the ring-wave HUD shows, taken from the engine as one value: the page
// rebuilds its frame only when this changes, never per frame. Beside it, the
// echo stones' per-frame state for the pond painter.

#include <QString>
#include <vector>

#include "games/ridezidaru/pond_model.h"

namespace ridezidaru {

class Engine;

struct GameHudSnapshot {
    qint64 levelIndex = 0;
    QString levelName;
    qint64 charges = 0;
    qint64 maxCharges = 0;
    qint64 petalsInBay = 0;
    qint64 petalCount = 0;
    bool canUndo = false;
    bool charging = false;
    GameStatus status = GameStatus::playing;
    LoseReason loseReason = LoseReason::none;

    static GameHudSnapshot of(const Engine& engine);
    bool operator==(const GameHudSnapshot&) const = default;
};

size_t qHash(const GameHudSnapshot& s, size_t seed = 0);

// One echo stone as the painter draws it. `waiting` while the stone has
// been struck and its answering wave has not left yet; `glow` is 1 at the
// strike and fades over the next 0.8 s of engine time.
struct EchoStoneState {
    double x = 0;
    double y = 0;
    double radius = 0;
    bool waiting = false;
    double glow = 0;
    bool operator==(const EchoStoneState&) const = default;
};

}  // namespace ridezidaru
