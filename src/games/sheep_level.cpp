/*
 * Builds a level as a pile of overlapping cells and deals tile types onto it. genLevel runs the
 * whole chain: buildPile lays the cells from the table, the coordinates are shifted to start at
 * zero, peelOrder finds a random way to take the pile off, and assignTypes writes types along that
 * way. These steps draw from one GameRandom, so changing their order or number of draws changes
 * the level a seed gives. The cover relation ties the parts together: it decides the peel order
 * and the locked set, and SheepGeom::isLocked applies the same test in pixels.
 */
#include "games/sheep_level.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace SheepLevels {

const QList<SheepLevelSpec>& table() {
    // Each level's cell count has to be a multiple of three, because assignTypes deals whole
    // triples and a leftover tile would keep type 0. Here 9 + 3 = 12, and 8 × 36 + 12 = 300.
    static const QList<SheepLevelSpec> levels{
        {3, 1, {{3, 3}, {3, 1}}, {}},
        {15, 3, {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {4, 3}},
         {0.0, 0.3, 0.5, 0.7, 1.0, 1.0, 1.0, 1.0, 1.0}},
    };
    return levels;
}

namespace {

// Exact comparison of doubles works here because coordinates are multiples of 0.5, which are
// represented without rounding.
bool samePos(const SheepCell& a, const SheepCell& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

QList<SheepCell> buildPile(const QList<SheepLayerSpec>& layers, const QList<double>& stackFractions, GameRandom& random) {
    int maxCols = 0, maxRows = 0;
    for (const SheepLayerSpec& l : layers) {
        maxCols = std::max(maxCols, l.cols);
        maxRows = std::max(maxRows, l.rows);
    }
    double largestX = -1e9, largestY = -1e9;
    QList<SheepCell> out;
    for (int j = 0; j < layers.size(); ++j) {
        const SheepLayerSpec& spec = layers[j];
        const double f = j < stackFractions.size() ? stackFractions[j] : 0.0;
        QList<SheepCell> grid;
        // A layer is centred within the largest one and moved half a unit per level of height. The
        // 4×3 layer at j = 8 over 6×6 layers starts at x = 1 + 4 = 5 and y = 1.5 + 4 = 5.5.
        for (int k = 0; k < spec.rows; ++k)
            for (int l = 0; l < spec.cols; ++l)
                grid.append({(maxCols - spec.cols) / 2.0 + 0.5 * j + l, (maxRows - spec.rows) / 2.0 + 0.5 * j + k, j});
        QList<SheepCell> layer = grid;
        if (f > 0) {
            QList<SheepCell> below;
            for (const SheepCell& c : out)
                if (c.layer == j - 1 && std::none_of(below.cbegin(), below.cend(), [&](const SheepCell& b) { return samePos(b, c); }))
                    below.append(c);
            // The fraction sets how many cells sit exactly on a position of the layer below: 0.3
            // of 36 cells is 10.8, rounded to 11. It is capped by the distinct positions there.
            const int c = std::min<int>(int(std::round(f * grid.size())), int(below.size()));
            if (c > 0) {
                QList<SheepCell> apart, coinciding;
                for (const SheepCell& b : below) {
                    const bool onGrid = std::any_of(grid.cbegin(), grid.cend(), [&](const SheepCell& g) { return samePos(g, b); });
                    (onGrid ? coinciding : apart).append({b.x, b.y, j});
                }
                shuffleList(apart, random);
                shuffleList(coinciding, random);
                // Positions off this layer's own grid are used up first, so coinciding ones serve
                // only when those run out.
                const QList<SheepCell> stacked = (apart + coinciding).mid(0, c);
                QList<SheepCell> rest;
                // Grid positions already taken by stacked cells are dropped, otherwise two cells
                // of one layer could share a place.
                for (const SheepCell& g : grid)
                    if (std::none_of(stacked.cbegin(), stacked.cend(), [&](const SheepCell& s) { return samePos(s, g); }))
                        rest.append(g);
                shuffleList(rest, random);
                QList<SheepCell> inside, outside;
                // Cells within the extent of the earlier layers come first, so the pile grows
                // outwards only when they don't suffice. The cut below keeps the layer at exactly
                // grid.size() cells.
                for (const SheepCell& g : rest) (g.x <= largestX && g.y <= largestY ? inside : outside).append(g);
                layer = stacked + (inside + outside).mid(0, grid.size() - c);
            }
        }
        for (const SheepCell& cell : layer) {
            out.append(cell);
            largestX = std::max(largestX, cell.x);
            largestY = std::max(largestY, cell.y);
        }
    }
    return out;
}

bool covers(const SheepTile& a, const SheepTile& b) {
    if (a.id == b.id) return false;
    // Within a layer the larger id counts as higher, since stacked cells can overlap grid cells
    // half a unit away. This strict order rules out cycles of tiles covering each other.
    const bool higher = a.layer > b.layer || (a.layer == b.layer && a.id > b.id);
    // About 0.909: neighbours half a unit apart overlap, those a full unit apart don't.
    constexpr double kReach = 1 / 1.1;
    return higher && std::abs(a.x - b.x) < kReach && std::abs(a.y - b.y) < kReach;
}

// Repeatedly takes a random uncovered tile and lowers the count of each tile it covered; a count
// reaching zero frees that tile. As covering has no cycles, some tile is free until the pile is
// empty, so the result holds every tile.
QList<SheepTile> peelOrder(const QList<SheepTile>& tiles, GameRandom& random) {
    const int n = int(tiles.size());
    QList<int> coverCount(n, 0);
    QList<QList<int>> covered(n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (i != j && covers(tiles[j], tiles[i])) {
                ++coverCount[i];
                covered[j].append(i);
            }
    QList<int> freeList;
    for (int i = 0; i < n; ++i)
        if (coverCount[i] == 0) freeList.append(i);
    QList<bool> taken(n, false);
    QList<SheepTile> order;
    while (!freeList.isEmpty()) {
        const int at = random.nextInt(int(freeList.size()));
        const int t = freeList[at];
        freeList[at] = freeList.last();
        freeList.removeLast();
        order.append(tiles[t]);
        taken[t] = true;
        for (int i : covered[t])
            if (!taken[i] && --coverCount[i] == 0) freeList.append(i);
    }
    return order;
}

void assignTypes(QList<SheepTile>& tiles, const QList<SheepTile>& peel, int typeCount, int groupSize, GameRandom& random) {
    const int triples = int(peel.size()) / 3;
    QList<int> types;
    // Types are spread evenly: 100 triples over 15 types give types 0 to 9 seven triples and the
    // other five six.
    for (int i = 0; i < triples; ++i) types.append(i % typeCount);
    shuffleList(types, random);
    QList<int> sequence;
    // With groupSize 3, a chunk A B C becomes ABCABCABC, so six tiles wait in the bar before the
    // seventh completes a triple. The last chunk may be shorter.
    for (int at = 0; at < types.size(); at += groupSize) {
        const QList<int> chunk = types.mid(at, groupSize);
        for (int rep = 0; rep < 3; ++rep) sequence += chunk;
    }
    for (int k = 0; k < peel.size() && k < sequence.size(); ++k) tiles[peel[k].id].type = sequence[k];
}

QList<SheepTile> genLevel(int level, GameRandom& random, QList<int>* peelIds) {
    const SheepLevelSpec& spec = table()[std::clamp(level, 0, int(table().size()) - 1)];
    const QList<SheepCell> cells = buildPile(spec.layers, spec.stackFractions, random);
    double minX = 1e18, minY = 1e18;
    for (const SheepCell& c : cells) {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
    }
    QList<SheepTile> tiles;
    // The id equals the list index, and assignTypes relies on this when it writes through
    // peel[k].id.
    for (int i = 0; i < cells.size(); ++i) tiles.append({i, cells[i].x - minX, cells[i].y - minY, cells[i].layer, 0, false});
    const QList<SheepTile> peel = peelOrder(tiles, random);
    assignTypes(tiles, peel, spec.typeCount, spec.groupSize, random);
    if (peelIds) {
        peelIds->clear();
        for (const SheepTile& t : peel) peelIds->append(t.id);
    }
    return tiles;
}

QSet<int> lockedIds(const QList<SheepTile>& tiles) {
    auto keyOf = [](int col, int row) { return qint64(col + 1000) * 100000 + (row + 1000); };
    QHash<qint64, QList<int>> buckets;
    for (int i = 0; i < tiles.size(); ++i)
        if (!tiles[i].picked)
            buckets[keyOf(int(std::floor(2 * tiles[i].x)), int(std::floor(2 * tiles[i].y)))].append(i);
    QSet<int> out;
    for (const SheepTile& t : tiles) {
        if (t.picked) continue;
        const int col = int(std::floor(2 * t.x)), row = int(std::floor(2 * t.y));
        bool hit = false;
        // Buckets are half a unit wide. Covering needs a distance below 0.909, or 1.82 buckets, so
        // looking two buckets each way finds every possible cover.
        for (int dc = -2; dc <= 2 && !hit; ++dc)
            for (int dr = -2; dr <= 2 && !hit; ++dr)
                for (int i : buckets.value(keyOf(col + dc, row + dr)))
                    if (covers(tiles[i], t)) {
                        hit = true;
                        break;
                    }
        if (hit) out.insert(t.id);
    }
    return out;
}

}  // namespace SheepLevels

SheepGeom SheepGeom::compute(const QList<SheepTile>& tiles, double height, double width) {
    double maxX = 0, maxY = 0;
    for (const SheepTile& t : tiles) {
        maxX = std::max(maxX, t.x);
        maxY = std::max(maxY, t.y);
    }
    // The width holds maxX steps of 1.1 tiles, one last tile and two insets of 0.16. With maxX =
    // 2.5 that is 4.07 tiles, so a width of 407 gives 100. Heights under 10 are ignored.
    double size = width / (1.1 * maxX + 1 + 0.32);
    if (height >= 10) size = std::min(size, height / (1.1 * maxY + 1 + 0.32));
    size = std::clamp(size, 16.0, 200.0);
    SheepGeom g;
    g.tileSize = size;
    g.stepX = g.stepY = 1.1 * size;
    g.inset = 0.16 * size;
    g.offsetX = std::max(0.0, (width - (maxX * g.stepX + size + 2 * g.inset)) / 2);
    g.offsetY = std::max(0.0, (height - (maxY * g.stepY + size + 2 * g.inset)) / 2);
    return g;
}

bool SheepGeom::isLocked(const QList<SheepTile>& tiles, const SheepTile& tile) const {
    for (const SheepTile& o : tiles) {
        if (o.id == tile.id || o.picked) continue;
        const bool higher = o.layer > tile.layer || (o.layer == tile.layer && o.id > tile.id);
        // Dividing by tileSize turns this into the 1/1.1 limit of covers, because a step is 1.1
        // tiles; the two tests must change together.
        if (higher && std::abs((o.x - tile.x) * stepX) < tileSize && std::abs((o.y - tile.y) * stepY) < tileSize) return true;
    }
    return false;
}
