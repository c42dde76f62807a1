#pragma once
// The catalogue of games in the order the games page shows them, and the
// table from a game key to the page that opens it.

#include <QString>
#include <QStringList>
#include <optional>
#include <span>

// One catalogue row; the card art and gradient are drawn from the game's
// identity by the games page.
struct GameCardData {
    QString key;
    QString title;
};

// The fourteen rows in catalogue order.
std::span<const GameCardData> gameCatalog();
// The row of `key`: the first match in list order, or nothing.
std::optional<GameCardData> catalogEntry(const QString& key);
// The fourteen keys in catalogue order.
const QStringList& gameKeys();

// The page each key opens. The loader turns it into the page widget;
// `Missing` is the placeholder for a key that names no game.
enum class GamePage {
    G2048,
    Memory,
    Sudoku,
    Nono,
    Slide,
    Snake,
    Sheep,
    Jump,
    Peng,
    BrakeWeb,
    Idiom,
    Feihua,
    Liquid,
    Ridezidaru,
    Missing,
};

// Exact match on the bare key: "/gsudoku", "G2048", "" and "missing" give
// Missing, so the route table strips the leading "/" first.
GamePage gamePageFor(const QString& key);
