/*
 * Plays the sliding puzzle on a flat row-major list in which 0 is the gap. Arrow keys are turned
 * into a cell and go through tap, so one legality check guards both kinds of input. The first
 * accepted move starts a clock that re-arms itself each second until the win, and each move ends
 * in checkWin, which stops the clock and hands out the score. Scores and times convert into each
 * other through the level's base.
 */
#include "games/slide/slide_game.h"

#include <algorithm>

using namespace Qt::StringLiterals;

const QList<SlideLevel>& SlideGame::levels() {
    static const QList<SlideLevel> table{{u"easy"_s, u"简单 3×3"_s, 3, 1200},
                                         {u"std"_s, u"标准 4×4"_s, 4, 3000},
                                         {u"hard"_s, u"困难 5×5"_s, 5, 6000}};
    return table;
}

SlideLevel SlideGame::levelOf(const QString& key) {
    for (const SlideLevel& l : levels())
        if (l.key == key) return l;
    // An unknown key falls back to the second entry, the standard level, so the table's order
    // matters.
    return levels()[1];
}

SlideGame::SlideGame(GameResults results, std::optional<std::uint64_t> seed)
    : m_results(std::move(results)), m_random(GameRandom::create(seed)), m_clock(this) {}

QList<int> SlideGame::neighbors(int i, int n) {
    QList<int> out;
    const int r = i / n, c = i % n;
    if (r > 0) out.append(i - n);
    if (r < n - 1) out.append(i + n);
    if (c > 0) out.append(i - 1);
    if (c < n - 1) out.append(i + 1);
    return out;
}

bool SlideGame::solved(const QList<int>& tiles) {
    const int last = int(tiles.size()) - 1;
    if (last < 0 || tiles[last] != 0) return false;
    for (int i = 0; i < last; ++i)
        if (tiles[i] != i + 1) return false;
    return true;
}

QList<int> SlideGame::shuffled(int n, GameRandom& random, int* blank) {
    QList<int> t(n * n);
    for (int i = 0; i < n * n - 1; ++i) t[i] = i + 1;
    t[n * n - 1] = 0;
    int gap = n * n - 1, previous = -1;
    for (int step = 0; step < n * n * 40; ++step) {
        QList<int> candidates = neighbors(gap, n);
        // Leaving out the previous gap position prevents stepping straight back. Even a corner has
        // two neighbours when n is at least 2, so a candidate remains; the initial -1 removes
        // nothing.
        candidates.removeAll(previous);
        const int pick = candidates[random.nextInt(int(candidates.size()))];
        previous = gap;
        std::swap(t[gap], t[pick]);
        gap = pick;
    }
    // If the walk happens to end on the solved board, one more legal move breaks it and keeps it
    // solvable.
    if (solved(t)) {
        const int first = neighbors(gap, n).first();
        std::swap(t[gap], t[first]);
        gap = first;
    }
    if (blank) *blank = gap;
    return t;
}

void SlideGame::newGame() {
    m_clock.stop();
    m_n = levelOf(m_diff).n;
    m_tiles = shuffled(m_n, m_random, &m_blank);
    m_moves = m_seconds = 0;
    m_started = m_won = m_submitted = false;
    m_progress.setValue(u"步数 0"_s);
    notify();
    if (onFocusRequest) onFocusRequest();
}

void SlideGame::setDifficulty(const QString& key) {
    m_diff = levelOf(key).key;
    newGame();
}

// Leaves m_n, the counters and the flags alone, so the list must have m_n × m_n entries including
// a 0.
void SlideGame::setTiles(const QList<int>& tiles) {
    m_tiles = tiles;
    m_blank = int(tiles.indexOf(0));
    notify();
}

bool SlideGame::tap(int cell) {
    if (m_won) return false;
    if (!neighbors(m_blank, m_n).contains(cell)) return false;
    if (!m_started) {
        m_started = true;
        arm();
    }
    std::swap(m_tiles[m_blank], m_tiles[cell]);
    m_blank = cell;
    ++m_moves;
    m_progress.setValue(u"步数 "_s + QString::number(m_moves));
    notify();
    if (m_results.play) m_results.play(u"move"_s);
    checkWin();
    return true;
}

bool SlideGame::key(int qtKey, bool autoRepeat) {
    const int r = m_blank / m_n, c = m_blank % m_n;
    int cell = -1;
    switch (qtKey) {
    case Qt::Key_Left: if (c < m_n - 1) cell = m_blank + 1; break;
    case Qt::Key_Right: if (c > 0) cell = m_blank - 1; break;
    case Qt::Key_Up: if (r < m_n - 1) cell = m_blank + m_n; break;
    case Qt::Key_Down: if (r > 0) cell = m_blank - m_n; break;
    default: return false;
    }
    // An arrow at the edge or an auto-repeat moves nothing but is still reported as handled. With
    // the gap at 15 on a 4×4 board, Left finds no tile, while Right moves the one from 14.
    if (!autoRepeat && cell >= 0) tap(cell);
    return true;
}

void SlideGame::arm() {
    m_clock.start(1000, [this] {
        tickSecond();
        // The flags are read after the tick because its notify may lead a listener to deal anew,
        // which clears m_started and must end this chain.
        if (m_started && !m_won) arm();
    });
}

void SlideGame::tickSecond() {
    if (m_won) return;
    ++m_seconds;
    notify();
}

int SlideGame::score() const { return std::max(levelOf(m_diff).base - m_seconds, 1); }

int SlideGame::bestSeconds() const {
    const int best = m_results.localBest ? m_results.localBest(scoreKey()) : 0;
    // The stored best is a score, so the time is recovered from it: 3000 - 2935 = 65 s on the
    // standard level. A solve in 0 s reads as 1, since 0 means no best.
    return best >= 1 ? std::max(levelOf(m_diff).base - best, 1) : 0;
}

void SlideGame::checkWin() {
    if (!solved(m_tiles)) return;
    m_won = true;
    m_clock.stop();
    if (m_results.play) m_results.play(u"win"_s);
    const int s = score();
    if (m_results.saveLocalBest) m_results.saveLocalBest(scoreKey(), s);
    if (!m_submitted) {
        m_submitted = true;
        if (m_results.submitScore) m_results.submitScore(scoreKey(), s, true);
    }
    // tap already notified before m_won was set, so listeners learn of the win here, after the
    // score has been handed over for saving.
    notify();
}
