/*
 * Runs a tile-matching game in which a picked tile moves from the board into a short row of slots,
 * three of one type clear, a full row loses and an emptied board leads to the next level. Slots
 * and the holding row store tile ids, which are also indexes into m_tiles; -1 marks a free slot. A
 * pick, or a tile taken back from holding, is checked for matches, then sorted, then tested for
 * the end of the level, and listeners are notified last. Each deal replaces the tiles and drops
 * the history and pending clears, while charges and the revival last for the whole game.
 */
#include "games/sheep_game.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

SheepGame::SheepGame(GameResults results, std::optional<std::uint64_t> seed)
    : m_results(std::move(results)), m_random(GameRandom::create(seed)) {
    m_clock.setInterval(100);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        if (!m_over && !m_won) notify();
    });
    m_nextLevel.setSingleShot(true);
    m_nextLevel.setInterval(1600);
    connect(&m_nextLevel, &QTimer::timeout, this, &SheepGame::enterNextLevel);
    if (m_results.localBest) {
        const int best = m_results.localBest(u"sheep"_s);
        // Scores are stored as 99999 minus the seconds, so a faster run ranks higher: 99939 reads
        // back as 60 s. A value below 1 means there is no best yet.
        if (best >= 1) m_bestSecs = 99999 - best;
    }
    newGame();
}

void SheepGame::play(const char* sound) {
    if (m_results.play) m_results.play(QString::fromLatin1(sound));
}

void SheepGame::newGame() {
    // A loss that could still be revived was not counted by checkEnd, so it is counted here once
    // the player gives it up for a new game.
    if (m_over && !m_won && !m_gameNoted) {
        m_gameNoted = true;
        if (m_results.noteGameRound) m_results.noteGameRound();
    }
    stopClock();
    m_nextLevel.stop();
    m_level = 0;
    m_shuffles = 2;
    m_undos = 3;
    m_removes = 1;
    m_revived = m_over = m_won = m_scored = m_gameNoted = false;
    m_levelSecs.clear();
    m_history.clear();
    m_startedAt = Clock::now();
    startLevel();
    hideOverlay();
    startClock();
    notify();
}

// Also drops the undo history, since its snapshots describe the previous deal by tile position.
void SheepGame::startLevel() {
    m_tiles = SheepLevels::genLevel(m_level, m_random, &m_peel);
    ++m_deal;
    m_bar = QList<int>(kSlots, -1);
    m_holding.clear();
    m_clearing.clear();
    m_pendingClears.clear();
    m_history.clear();
    m_over = m_won = false;
}

// The timer only drives refreshes; elapsed time is measured from m_startedAt, so stopping it does
// not pause the time, and a revived game includes the wait on the loss overlay.
void SheepGame::startClock() { m_clock.start(); }
void SheepGame::stopClock() { m_clock.stop(); }

double SheepGame::secs() const { return double(m_startedAt.msecsTo(Clock::now())) / 1000.0; }

QString SheepGame::timeText() const {
    if (!m_clock.isActive() && !m_over && !m_won && secs() <= 0) return u"0.0s"_s;
    return QString::number(secs(), 'f', 1) + u's';
}

QString SheepGame::levelText() const { return QString::number(m_level + 1) + u" / "_s + QString::number(kLevels); }

QString SheepGame::statusText() const {
    const auto left = std::count_if(m_tiles.cbegin(), m_tiles.cend(), [](const SheepTile& t) { return !t.picked; });
    return u"第 "_s + QString::number(m_level + 1) + u" 关 · 剩 "_s + QString::number(left) + u" 张"_s;
}

QString SheepGame::bestText() const { return m_bestSecs ? fmtTime(m_bestSecs) : u"--"_s; }

// Fractions are dropped and negatives count as zero: 59.9 gives "59s" and 65.2 gives "1:05".
QString SheepGame::fmtTime(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds)) return u"--"_s;
    const qint64 s = std::max<qint64>(0, qint64(std::floor(*seconds)));
    if (s < 60) return QString::number(s) + u's';
    return QString::number(s / 60) + u':' + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

SheepTile* SheepGame::tile(int id) {
    return id >= 0 && id < m_tiles.size() ? &m_tiles[id] : nullptr;
}

int SheepGame::barCount() const { return int(std::count_if(m_bar.cbegin(), m_bar.cend(), [](int id) { return id >= 0; })); }

bool SheepGame::canShuffle() const { return m_shuffles >= 1 && !m_over && !levelCleared(); }
// A loss does not block undo, so the move that filled the slots can be taken back.
bool SheepGame::canUndo() const { return m_undos > 0 && !m_history.isEmpty() && !m_won && !levelCleared(); }
bool SheepGame::canRemove() const { return m_removes >= 1 && !m_over && barCount() >= 3 && !levelCleared(); }

// Types are saved as well as picks because a shuffle changes them. The charge counts are left out,
// so undoing a shuffle does not give its charge back.
SheepSnap SheepGame::snapshot() const {
    SheepSnap s;
    for (const SheepTile& t : m_tiles) {
        s.picked.append(t.picked);
        s.types.append(t.type);
    }
    s.bar = m_bar;
    s.holding = m_holding;
    s.over = m_over;
    s.won = m_won;
    s.revived = m_revived;
    return s;
}

// Does nothing when the row is full, so callers check barCount first.
void SheepGame::put(int id) {
    for (int& slot : m_bar)
        if (slot < 0) {
            slot = id;
            return;
        }
}

void SheepGame::pack() {
    QList<int> packed;
    for (int id : m_bar)
        if (id >= 0) packed.append(id);
    while (packed.size() < kSlots) packed.append(-1);
    m_bar = packed;
}

// Packing comes first because the sort covers the first n entries and looks each up in m_tiles,
// where -1 would be out of range. Types 5, 2, 5 become 2, 5, 5, with equal types keeping their
// order.
void SheepGame::sortSlots() {
    pack();
    const int n = barCount();
    std::stable_sort(m_bar.begin(), m_bar.begin() + n, [this](int a, int b) { return m_tiles[a].type < m_tiles[b].type; });
}

// Repeats until no type has three tiles. Types are tried in the order they first appear in the
// row, so the choice does not depend on hash order.
void SheepGame::checkMatch() {
    for (;;) {
        QList<int> order;
        QHash<int, int> counts;
        for (int id : m_bar) {
            if (id < 0) continue;
            const int t = m_tiles[id].type;
            if (!counts.contains(t)) order.append(t);
            ++counts[t];
        }
        const auto it = std::find_if(order.cbegin(), order.cend(), [&](int t) { return counts[t] >= 3; });
        if (it == order.cend()) return;
        const int type = *it;
        play("match");
        QList<int> cleared;
        for (int slot = 0; slot < kSlots && cleared.size() < 3; ++slot) {
            const int id = m_bar[slot];
            if (id >= 0 && m_tiles[id].type == type) {
                // The slot is recorded before packing shifts the row. The slot itself is free at
                // once; only the m_clearing entry lingers for 400 ms.
                m_clearing.append({id, type, slot});
                cleared.append(id);
                m_bar[slot] = -1;
            }
        }
        m_pendingClears.append(cleared);
        QTimer::singleShot(400, this, [this, cleared] {
            // Returns early if startLevel has already dropped this clear.
            if (!m_pendingClears.removeOne(cleared)) return;
            m_clearing.removeIf([&](const SheepClearing& c) { return cleared.contains(c.id); });
            notify();
        });
        pack();
    }
}

void SheepGame::useTilesForTests(const QList<SheepTile>& tiles) {
    startLevel();
    m_tiles = tiles;
    notify();
}

void SheepGame::expireClearingForTests() {
    m_clearing.clear();
    m_pendingClears.clear();
    notify();
}

void SheepGame::showLoss() {
    m_overlayTitle = u"槽位已满"_s;
    m_overlayText = m_revived ? u"复活已用完，再试一次吧"_s : u"可复活一次：移出 3 张牌继续"_s;
    m_overlayRevive = !m_revived;
}

void SheepGame::hideOverlay() {
    m_overlayTitle.reset();
    m_overlayText.clear();
    m_overlayRevive = false;
}

// Must run after checkMatch, so that a tile filling the last slot but completing a triple is no
// loss. An empty board ends the level even if tiles remain in the slots or in holding.
void SheepGame::checkEnd() {
    const bool boardLeft = std::any_of(m_tiles.cbegin(), m_tiles.cend(), [](const SheepTile& t) { return !t.picked; });
    if (boardLeft) {
        if (barCount() < kSlots) return;
        m_over = true;
        stopClock();
        play("lose");
        showLoss();
        // Counted now only when no revival is left; otherwise newGame does it.
        if (m_revived && !m_gameNoted) {
            m_gameNoted = true;
            if (m_results.noteGameRound) m_results.noteGameRound();
        }
        return;
    }
    const double total = secs();
    double before = 0;
    for (double s : m_levelSecs) before += s;
    // With 30 s and 40 s for earlier levels and a total of 95 s, this level took 25 s.
    const double levelTime = total - before;
    m_levelSecs.append(levelTime);
    if (m_level + 1 >= kLevels) {
        m_won = m_over = true;
        stopClock();
        submit(total);
        play("win");
        m_overlayTitle = u"全部通关！"_s;
        m_overlayText = u"总用时 "_s + fmtTime(total) + u" · 已同步全站排行"_s;
        m_overlayRevive = false;
        return;
    }
    m_overlayTitle = u"第"_s + QString::number(m_level + 1) + u"关通过！"_s;
    m_overlayText = u"用时 "_s + fmtTime(levelTime) + u" · 进入下一关"_s;
    m_overlayRevive = false;
    m_nextLevel.start();
}

void SheepGame::enterNextLevel() {
    m_nextLevel.stop();
    hideOverlay();
    ++m_level;
    startLevel();
    notify();
}

void SheepGame::fireNextLevelForTests() {
    if (m_nextLevel.isActive()) enterNextLevel();
}

// Refusals come before pushHistory, so a rejected tap adds no undo step.
bool SheepGame::pick(int id, const SheepGeom& geom) {
    SheepTile* t = tile(id);
    if (m_over || !t || t->picked || levelCleared() || geom.isLocked(m_tiles, *t)) return false;
    if (barCount() >= kSlots) return false;
    pushHistory();
    t->picked = true;
    put(id);
    play("flip");
    checkMatch();
    sortSlots();
    checkEnd();
    notify();
    return true;
}

bool SheepGame::takeBack(int id) {
    if (m_over || levelCleared() || barCount() >= kSlots || !m_holding.contains(id)) return false;
    pushHistory();
    m_holding.removeOne(id);
    play("flip");
    put(id);
    checkMatch();
    sortSlots();
    checkEnd();
    notify();
    return true;
}

// Only tiles still on the board trade types; those in the slots or in holding keep theirs.
bool SheepGame::shuffle() {
    if (!canShuffle()) return false;
    pushHistory();
    QList<int> types;
    for (const SheepTile& t : m_tiles)
        if (!t.picked) types.append(t.type);
    SheepLevels::shuffleList(types, m_random);
    int k = 0;
    for (SheepTile& t : m_tiles)
        if (!t.picked) t.type = types[k++];
    --m_shuffles;
    notify();
    return true;
}

// Takes up to three tiles from the left and leaves gaps, so callers run sortSlots afterwards.
void SheepGame::moveFirstThreeToHolding() {
    int moved = 0;
    for (int& slot : m_bar) {
        if (moved == 3) break;
        if (slot < 0) continue;
        m_holding.append(slot);
        slot = -1;
        ++moved;
    }
}

bool SheepGame::remove() {
    if (!canRemove()) return false;
    pushHistory();
    moveFirstThreeToHolding();
    --m_removes;
    sortSlots();
    notify();
    return true;
}

bool SheepGame::revive() {
    if (!m_over || m_won || m_revived) return false;
    // The snapshot is taken while the game is still lost, so undoing a revival returns to the loss
    // overlay.
    pushHistory();
    moveFirstThreeToHolding();
    sortSlots();
    m_revived = true;
    m_over = false;
    hideOverlay();
    startClock();
    notify();
    return true;
}

bool SheepGame::undo() {
    if (!canUndo()) return false;
    const SheepSnap s = m_history.takeLast();
    --m_undos;
    for (int i = 0; i < m_tiles.size() && i < s.picked.size(); ++i) {
        m_tiles[i].picked = s.picked[i];
        m_tiles[i].type = s.types[i];
    }
    m_bar = QList<int>(kSlots, -1);
    for (int i = 0; i < kSlots && i < s.bar.size(); ++i)
        m_bar[i] = s.bar[i] >= 0 && s.bar[i] < m_tiles.size() ? s.bar[i] : -1;
    m_holding.clear();
    for (int id : s.holding)
        if (id >= 0 && id < m_tiles.size()) m_holding.append(id);
    m_over = s.over;
    m_won = s.won;
    // Restored before showLoss, which reads it to decide whether to offer a revival.
    m_revived = s.revived;
    if (!m_over || m_won) {
        hideOverlay();
        if (!m_over && !m_won) startClock();
    } else {
        showLoss();
        stopClock();
    }
    notify();
    return true;
}

// Scores once per game: 75.8 s gives 99924, and the floor of 1 keeps a very slow win from reading
// as no score. The last argument is false when the round was already counted, as after a final
// loss that was undone and then won.
void SheepGame::submit(double seconds) {
    if (m_scored) return;
    m_scored = true;
    if (!m_bestSecs || seconds < *m_bestSecs) m_bestSecs = seconds;
    const int score = std::max(1, 99999 - int(std::floor(seconds)));
    if (m_results.submitScore) m_results.submitScore(u"sheep"_s, score, !m_gameNoted);
}
