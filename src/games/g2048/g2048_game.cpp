/*
 * Holds the board as a list of tiles with lasting ids, so a view can follow a tile from cell to
 * cell; grid() flattens it where cells must be looked up. move() rewrites the list, saves the
 * former one for undo(), spawns a tile and then settles best, sounds and end of game. Each change
 * to the board ends with a new serial, syncLive() and notify(), in that order, so listeners read a
 * finished state. The callbacks in m_results are optional and tested before each call.
 */
#include "games/g2048/g2048_game.h"

#include <algorithm>

using namespace Qt::StringLiterals;

G2048Game::G2048Game(GameResults results, std::optional<std::uint64_t> seed)
    : m_results(std::move(results)), m_random(GameRandom::create(seed)) {}

void G2048Game::start() {
    m_best = m_results.localBest ? m_results.localBest(QString::fromLatin1(kScoreKey)) : 0;
    newGame();
}

G2048Grid G2048Game::grid() const {
    G2048Grid g{};
    for (const G2048Tile& t : m_tiles) g[size_t(t.index)] = t.value;
    return g;
}

// Ids keep counting across games and are not reused, so a new tile can't be mistaken for an old
// one.
QList<G2048Tile> G2048Game::tilesFromGrid(const G2048Grid& grid) {
    QList<G2048Tile> out;
    for (int i = 0; i < 16; ++i)
        if (grid[size_t(i)] != 0) out.append({m_nextId++, grid[size_t(i)], i, false, false});
    return out;
}

void G2048Game::setGrid(const G2048Grid& grid) {
    m_tiles = tilesFromGrid(grid);
    m_over = !canMove(grid);
    m_undo.reset();
    m_undoScore.reset();
    ++m_serial;
    syncLive();
    notify();
}

// Looking right and down covers each neighbouring pair once. The i % 4 < 3 test keeps cell 3 from
// being compared with cell 4, which starts the next row.
bool G2048Game::canMove(const G2048Grid& g) {
    for (int i = 0; i < 16; ++i) {
        if (g[size_t(i)] == 0) return true;
        if (i % 4 < 3 && g[size_t(i)] == g[size_t(i + 1)]) return true;
        if (i < 12 && g[size_t(i)] == g[size_t(i + 4)]) return true;
    }
    return false;
}

void G2048Game::spawn() {
    QList<int> empty;
    const G2048Grid g = grid();
    for (int i = 0; i < 16; ++i)
        if (g[size_t(i)] == 0) empty.append(i);
    if (empty.isEmpty()) return;
    // Cell first, then value: swapping the two draws would change the game a given seed produces.
    // One spawn in ten is a 4.
    const int cell = empty[m_random.nextInt(int(empty.size()))];
    const int value = m_random.nextInt(10) == 0 ? 4 : 2;
    m_tiles.append({m_nextId++, value, cell, false, true});
}

bool G2048Game::move(int dx, int dy) {
    if (m_over) return false;
    QList<G2048Tile> candidate;
    // Copied before the merges below change values in place. It becomes m_undo only once the move
    // counts, so a blocked push keeps the earlier undo.
    for (const G2048Tile& t : m_tiles) candidate.append({t.id, t.value, t.index, false, false});
    const int scoreBefore = m_score;

    // Tile positions by cell, so each line is read from the wall it moves toward.
    std::array<int, 16> at;
    at.fill(-1);
    for (int k = 0; k < int(m_tiles.size()); ++k) at[size_t(m_tiles[k].index)] = k;
    QList<bool> removed(m_tiles.size(), false), merged(m_tiles.size(), false);
    bool moved = false, anyMerge = false;
    int gain = 0;
    for (int line = 0; line < 4; ++line) {
        std::array<int, 4> cells;
        for (int s = 0; s < 4; ++s) {
            const int along = (dx > 0 || dy > 0) ? 3 - s : s;
            cells[size_t(s)] = dx != 0 ? line * 4 + along : along * 4 + line;
        }
        QList<int> inLine;
        for (int cell : cells)
            if (at[size_t(cell)] >= 0) inLine.append(at[size_t(cell)]);
        QList<int> kept;
        for (int k = 0; k < int(inLine.size()); ++k) {
            const int a = inLine[k];
            if (k + 1 < int(inLine.size()) && m_tiles[inLine[k + 1]].value == m_tiles[a].value) {
                m_tiles[a].value *= 2;
                gain += m_tiles[a].value;
                if (m_tiles[a].value == 2048) m_won = true;
                removed[inLine[k + 1]] = true;
                merged[a] = true;
                anyMerge = true;
                // Skips the swallowed tile and leaves the doubled one behind, so nothing merges
                // twice: 2 2 2 2 becomes 4 4 with a gain of 8, and 4 2 2 becomes 4 4, not 8.
                ++k;
            }
            kept.append(a);
        }
        for (int s = 0; s < int(kept.size()); ++s) {
            G2048Tile& t = m_tiles[kept[s]];
            if (t.index != cells[size_t(s)]) moved = true;
            t.index = cells[size_t(s)];
        }
    }
    // Both flags are needed: 2 2 0 0 pushed left leaves the survivor in cell 0, so only anyMerge
    // shows the change.
    if (!moved && !anyMerge) return false;
    m_score += gain;

    QList<G2048Tile> next;
    for (int k = 0; k < int(m_tiles.size()); ++k) {
        if (removed[k]) continue;
        G2048Tile t = m_tiles[k];
        t.spawn = false;
        t.pop = merged[k];
        next.append(t);
    }
    m_tiles = next;
    m_undo = candidate;
    m_undoScore = scoreBefore;
    // The spawn comes before the test for moves, since the new tile may fill the last gap.
    spawn();
    if (!canMove(grid())) m_over = true;
    if (m_score > m_best) {
        m_best = m_score;
        if (m_results.saveLocalBest) m_results.saveLocalBest(QString::fromLatin1(kScoreKey), m_best);
    }
    if (m_results.play) m_results.play(anyMerge ? u"merge"_s : u"move"_s);
    if (m_over) {
        if (m_results.play) m_results.play(u"lose"_s);
        submit();
    } else if (m_won) {
        if (m_results.play) m_results.play(u"win"_s);
        submit();
    }
    ++m_serial;
    syncLive();
    notify();
    return true;
}

void G2048Game::submit() {
    // newGame() clears the flag but undo() does not, so a game that is undone and finished again
    // is not sent twice.
    if (m_submitted) return;
    m_submitted = true;
    if (m_results.submitScore) m_results.submitScore(QString::fromLatin1(kScoreKey), m_score, true);
}

void G2048Game::undo() {
    if (!m_undo) return;
    if (m_results.play) m_results.play(u"tap"_s);
    QList<G2048Tile> back;
    // The old ids come back too, including those of swallowed tiles. m_best stays as reached.
    for (const G2048Tile& t : *m_undo) back.append({t.id, t.value, t.index, false, false});
    m_tiles = back;
    if (m_undoScore) m_score = *m_undoScore;
    m_undo.reset();
    m_undoScore.reset();
    // The saved board had a legal move, the one being undone, so the game can't be over.
    m_over = false;
    ++m_serial;
    syncLive();
    notify();
}

void G2048Game::newGame() {
    m_tiles = tilesFromGrid(G2048Grid{});
    m_score = 0;
    m_over = m_won = m_submitted = false;
    m_undo.reset();
    m_undoScore.reset();
    spawn();
    spawn();
    ++m_serial;
    syncLive();
    notify();
    if (onFocusRequest) onFocusRequest();
}

bool G2048Game::key(int qtKey, bool autoRepeat) {
    int dx = 0, dy = 0;
    switch (qtKey) {
    case Qt::Key_Left: case Qt::Key_A: dx = -1; break;
    case Qt::Key_Right: case Qt::Key_D: dx = 1; break;
    case Qt::Key_Up: case Qt::Key_W: dy = -1; break;
    case Qt::Key_Down: case Qt::Key_S: dy = 1; break;
    default: return false;
    }
    // A held key is still reported as handled, as is a push that changes nothing.
    if (!autoRepeat) move(dx, dy);
    return true;
}

QString G2048Game::resultTitle() const {
    if (m_over) return u"游戏结束"_s;
    if (m_won) return u"2048！"_s;
    return {};
}

QString G2048Game::resultSubtitle() const {
    return resultTitle().isEmpty() ? QString() : u"本局得分 "_s + QString::number(m_score);
}

void G2048Game::syncLive() {
    m_live.setValue(m_over ? u"得分 "_s + QString::number(m_score) + u" · 已结束"_s
                           : u"得分 "_s + QString::number(m_score));
}
