/*
 * Runs a round of card matching with no view: newGame deals a shuffled deck, flip is the one entry
 * for a player's turn, and the callbacks in GameResults carry sounds, scores and bests outward. A
 * miss sets m_busy, which shuts flip out until the turn-back timer has cleared m_open, so that
 * list holds at most two cards. The clock starts with the first accepted flip, not with the deal,
 * and win stops it before the score is taken.
 */
#include "games/memory/memory_game.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

const QString& MemoryGame::symbols() {
    static const QString s = u"福禄寿喜梅兰竹菊松鹤龙凤"_s;
    return s;
}

const QList<MemorySize>& MemoryGame::sizes() {
    static const QList<MemorySize> table{{u"easy"_s, u"简单 4×3"_s, 4, 3, 6},
                                         {u"std"_s, u"标准 4×4"_s, 4, 4, 8},
                                         {u"hard"_s, u"困难 5×4"_s, 5, 4, 10}};
    return table;
}

MemorySize MemoryGame::sizeOf(const QString& key) {
    for (const MemorySize& s : sizes())
        if (s.key == key) return s;
    return sizes()[1];
}

// With 8 pairs, 10 moves and 30 seconds the ratio is 16 / 10 · 10000 = 16000, less 180, so 15820.
// The inner max with 1 keeps the divisor above zero when both counts are 0.
int MemoryGame::scoreFor(int pairs, int moves, int seconds) {
    const double ratio = 2.0 * pairs / double(std::max(moves, std::max(pairs, 1))) * 10000.0;
    return std::max(int(std::lround(ratio)) - 6 * seconds, 0);
}

MemoryGame::MemoryGame(GameResults results, std::optional<std::uint64_t> seed)
    : m_results(std::move(results)), m_random(GameRandom::create(seed)), m_clock(this), m_turnBack(this) {}

int MemoryGame::best() const { return m_results.localBest ? m_results.localBest(scoreKey()) : 0; }

void MemoryGame::newGame() {
    // Both timers stop before the deal; a turn-back left pending would otherwise clear m_open and
    // m_busy in the new round.
    m_clock.stop();
    m_turnBack.stop();
    const MemorySize s = size();
    QList<MemoryCard> cards;
    for (int i = 0; i < s.pairs; ++i) {
        const MemoryCard card{i, symbols().mid(i, 1), false, false};
        cards.append(card);
        cards.append(card);
    }
    m_random.shuffle(cards);
    m_cards = cards;
    m_open.clear();
    m_found = m_moves = m_seconds = 0;
    m_busy = m_won = m_submitted = m_started = false;
    m_progress.setValue(u"步数 0"_s);
    notify();
}

void MemoryGame::setDifficulty(const QString& key) {
    // Going through sizeOf turns an unknown key into "std", so m_diff holds a known key.
    const QString k = sizeOf(key).key;
    if (k == m_diff) return;
    m_diff = k;
    newGame();
}

bool MemoryGame::flip(int k) {
    if (m_busy || m_won || k < 0 || k >= int(m_cards.size())) return false;
    if (m_cards[k].open || m_cards[k].matched) return false;
    if (!m_started) {
        m_started = true;
        arm();
    }
    if (m_results.play) m_results.play(u"flip"_s);
    m_cards[k].open = true;
    m_open.append(k);
    if (m_open.size() < 2) {
        notify();
        return true;
    }
    ++m_moves;
    m_progress.setValue(u"步数 "_s + QString::number(m_moves));
    const int a = m_open[0], b = m_open[1];
    if (m_cards[a].pair == m_cards[b].pair) {
        if (m_results.play) m_results.play(u"match"_s);
        for (int i : {a, b}) {
            m_cards[i].matched = true;
            m_cards[i].open = false;
        }
        m_open.clear();
        ++m_found;
        if (m_found == size().pairs) {
            win();
            return true;
        }
        notify();
        return true;
    }
    if (m_results.play) m_results.play(u"miss"_s);
    m_busy = true;
    notify();
    m_turnBack.start(kTurnBackMs, [this] {
        for (int i : m_open) m_cards[i].open = false;
        m_open.clear();
        m_busy = false;
        notify();
    });
    return true;
}

void MemoryGame::arm() {
    // Each step starts the next one, so the chain ends by itself once the round is won.
    m_clock.start(1000, [this] {
        tickSecond();
        if (m_started && !m_won) arm();
    });
}

void MemoryGame::tickSecond() {
    if (m_won) return;
    ++m_seconds;
    notify();
}

void MemoryGame::win() {
    m_won = true;
    m_clock.stop();
    if (m_results.play) m_results.play(u"win"_s);
    const int s = score();
    if (m_results.saveLocalBest) m_results.saveLocalBest(scoreKey(), s);
    // m_submitted is cleared only by newGame, so a round is sent at most once.
    if (!m_submitted) {
        m_submitted = true;
        if (m_results.submitScore) m_results.submitScore(scoreKey(), s, true);
    }
    notify();
}
