#pragma once
// Hands a game's identity down the widget tree: the common game frame marks
// its subtree, and every control below reads the game's colours with of().

#include "games/game_identity.h"

class QWidget;

class GameIdentityScope {
public:
    // Marks w and everything below it with the identity (a constant of the
    // identity table, so the pointer stays valid).
    static void set(QWidget* w, const GameIdentity& identity);
    // The nearest marked identity at or above w; the fallback without one.
    static const GameIdentity& of(const QWidget* w);
};
