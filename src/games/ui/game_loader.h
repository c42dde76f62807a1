#pragma once
// The one way from a game key to its page. Every game route, the games
// page's cards and the home dashboard's game card open a game through
// buildGamePage; a key that names no game (or a game whose page is not
// registered) gives the missing-game page.

#include <functional>

#include "games/game_registry.h"

class QString;
class QWidget;

using GamePageFactory = std::function<QWidget*()>;

// The page of a bare key ("gsudoku"; "/gsudoku" names no game).
QWidget* buildGamePage(const QString& key);
// Makes `page` come from `factory`; an empty factory removes it.
void registerGamePage(GamePage page, GamePageFactory factory);
// Whether a key opens its own page (not the missing-game page).
bool hasGamePage(const QString& key);
// "/play": the play-challenge draw, which the hub opens beside its games.
QWidget* buildPlayPage();
// The placeholder: the game page shell with "这个游戏还没准备好".
QWidget* buildMissingGamePage();
