#pragma once
// The tile-stack game's levels: the pile built layer by layer from the level
// table, a random order in which the whole pile can be taken off (the peel
// order), tile types dealt in triples along it so that following it never
// fills the bar, the cover relation, the covered set the board dims, and the
// board geometry with its lock test.

#include <QList>
#include <QSet>

#include "games/game_random.h"

struct SheepTile {
    int id = 0;
    double x = 0;
    double y = 0;
    int layer = 0;
    int type = 0;
    bool picked = false;
    bool operator==(const SheepTile&) const = default;
};

struct SheepLayerSpec {
    int cols = 0;
    int rows = 0;
};

struct SheepLevelSpec {
    int typeCount = 0;
    int groupSize = 1;
    QList<SheepLayerSpec> layers;
    QList<double> stackFractions;
};

struct SheepCell {
    double x = 0;
    double y = 0;
    int layer = 0;
    bool operator==(const SheepCell&) const = default;
};

namespace SheepLevels {

const QList<SheepLevelSpec>& table();

QList<SheepCell> buildPile(const QList<SheepLayerSpec>& layers, const QList<double>& stackFractions, GameRandom& random);
// The level's tiles in id order, types dealt, none picked; the peel order
// the types were dealt along goes to peelIds when given.
QList<SheepTile> genLevel(int level, GameRandom& random, QList<int>* peelIds = nullptr);
// Every tile once, each free once all before it are gone.
QList<SheepTile> peelOrder(const QList<SheepTile>& tiles, GameRandom& random);
// Types along the peel order: triples of types, shuffled, each chunk of
// groupSize triples dealt three times in a row. Writes into `tiles` by id.
void assignTypes(QList<SheepTile>& tiles, const QList<SheepTile>& peel, int typeCount, int groupSize, GameRandom& random);
// a covers b: a lies higher and both distances are below 1/1.1 of a unit.
bool covers(const SheepTile& a, const SheepTile& b);
// Ids of tiles on the board that a tile still on the board covers.
QSet<int> lockedIds(const QList<SheepTile>& tiles);

template <typename T>
void shuffleList(QList<T>& list, GameRandom& random) {
    for (qsizetype i = list.size() - 1; i >= 1; --i) {
        const int j = random.nextInt(int(i) + 1);
        list.swapItemsAt(i, j);
    }
}

}  // namespace SheepLevels

struct SheepGeom {
    double tileSize = 16;
    double inset = 0;
    double stepX = 0;
    double stepY = 0;
    double offsetX = 0;
    double offsetY = 0;

    static SheepGeom compute(const QList<SheepTile>& tiles, double height, double width);
    // Whether a tile on the board, higher than this one, overlaps it on screen.
    bool isLocked(const QList<SheepTile>& tiles, const SheepTile& tile) const;
};
