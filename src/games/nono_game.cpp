/*
 * Runs a picture logic puzzle without a view: deal turns a 0/1 grid into row and column clues, and
 * the player's tap and mark edit the filled and crossed grids until checkWin is satisfied. Each
 * move is announced before the win check, so a winning move notifies twice, the second time with
 * m_won set. The win rests on the clues alone, so a different picture with the same clues also
 * wins.
 */
#include "games/nono_game.h"

#include <algorithm>

#include "games/game_board.h"

using namespace Qt::StringLiterals;

const QList<NonoLevel>& NonoGame::levels() {
    static const QList<NonoLevel> table{{u"easy"_s, u"简单 5×5"_s, 5, 1800},
                                        {u"std"_s, u"标准 10×10"_s, 10, 3600},
                                        {u"hard"_s, u"困难 15×15"_s, 15, 7200}};
    return table;
}

NonoLevel NonoGame::levelOf(const QString& key) {
    for (const NonoLevel& l : levels())
        if (l.key == key) return l;
    return levels()[1];
}

NonoGame::NonoGame(GameResults results) : m_results(std::move(results)) {
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &NonoGame::tick);
}

NonoGrid NonoGame::picture(int n, GameRandom& random) {
    NonoGrid g(n, QList<int>(n, 0));
    bool any = false;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            g[r][c] = random.nextDouble() < 0.45 ? 1 : 0;
            any = any || g[r][c];
        }
    // A blank picture would give only 0 clues, which the untouched board already meets, so one
    // cell is filled; n > 1 keeps the index in range.
    if (!any && n > 1) g[1][1] = 1;
    return g;
}

void NonoGame::newGame(std::optional<std::uint64_t> seed) {
    GameRandom random = GameRandom::create(seed);
    deal(picture(levelOf(m_diff).n, random));
}

void NonoGame::changeDiff(const QString& key) {
    if (key == m_diff) return;
    m_diff = key;
    newGame();
}

// The picture must be square, because its row count also serves as the column count.
void NonoGame::deal(const NonoGrid& picture) {
    m_timer.stop();
    m_n = int(picture.size());
    m_solution = picture;
    m_filled = m_crossed = NonoGrid(m_n, QList<int>(m_n, 0));
    m_rowHints.clear();
    m_colHints.clear();
    for (int i = 0; i < m_n; ++i) {
        m_rowHints.append(hints(m_solution[i]));
        m_colHints.append(hints(column(m_solution, i)));
    }
    m_seconds = 0;
    m_won = m_submitted = false;
    m_timer.start();
    setProgress();
    notify();
}

QList<int> NonoGame::column(const NonoGrid& g, int c) const {
    QList<int> out;
    for (const QList<int>& row : g) out.append(row[c]);
    return out;
}

NonoClue NonoGame::hints(const QList<int>& line) {
    NonoClue out;
    int run = 0;
    for (int v : line) {
        if (v == 1) ++run;
        else if (run > 0) {
            out.append(run);
            run = 0;
        }
    }
    if (run > 0) out.append(run);
    if (out.isEmpty()) out.append(0);
    return out;
}

bool NonoGame::lineDone(const QList<int>& line, const NonoClue& target) {
    QList<int> fills;
    for (int v : line) fills.append(v == 1 ? 1 : 0);
    return hints(fills) == target;
}

QList<bool> NonoGame::rowsDone() const {
    QList<bool> out;
    for (int r = 0; r < m_n; ++r) out.append(lineDone(m_filled[r], m_rowHints[r]));
    return out;
}

QList<bool> NonoGame::colsDone() const {
    QList<bool> out;
    for (int c = 0; c < m_n; ++c) out.append(lineDone(column(m_filled, c), m_colHints[c]));
    return out;
}

void NonoGame::tap(int row, int col) {
    if (m_won || row < 0 || col < 0 || row >= m_n || col >= m_n) return;
    int& cell = m_filled[row][col];
    cell = cell == 1 ? 0 : 1;
    // Filling clears the cross and mark does the reverse, so no cell holds both.
    if (cell == 1) m_crossed[row][col] = 0;
    if (m_results.play) m_results.play(u"move"_s);
    notify();
    checkWin();
}

void NonoGame::mark(int row, int col) {
    if (m_won || row < 0 || col < 0 || row >= m_n || col >= m_n) return;
    int& cell = m_crossed[row][col];
    cell = cell == 1 ? 0 : 1;
    if (cell == 1) m_filled[row][col] = 0;
    if (m_results.play) m_results.play(u"tap"_s);
    notify();
    // Crossing out a wrongly filled cell empties it, which can complete the board, so a mark can
    // win too.
    checkWin();
}

void NonoGame::checkWin() {
    const QList<bool> rows = rowsDone(), cols = colsDone();
    const auto done = [](bool b) { return b; };
    if (!std::all_of(rows.cbegin(), rows.cend(), done) || !std::all_of(cols.cbegin(), cols.cend(), done)) return;
    m_won = true;
    m_timer.stop();
    if (m_results.play) m_results.play(u"win"_s);
    const int s = score();
    if (m_results.saveLocalBest) m_results.saveLocalBest(scoreKey(), s);
    if (!m_submitted) {
        m_submitted = true;
        if (m_results.submitScore) m_results.submitScore(scoreKey(), s, true);
    }
    notify();
}

void NonoGame::tick() {
    if (m_won) return;
    ++m_seconds;
    setProgress();
    notify();
}

// Easy has a base of 1800, so 95 seconds score 1705; from 1799 seconds on the score stays 1.
int NonoGame::score() const { return std::max(levelOf(m_diff).base - m_seconds, 1); }

// Turns the stored score back into time, 1800 − 1705 = 95 for easy. 0 means no record, so a real
// time is given as at least 1.
int NonoGame::bestSeconds() const {
    const int best = m_results.localBest ? m_results.localBest(scoreKey()) : 0;
    return best >= 1 ? std::max(levelOf(m_diff).base - best, 1) : 0;
}

void NonoGame::setProgress() { m_progress = levelOf(m_diff).label + u" · 用时 "_s + fmtDuration(m_seconds); }
