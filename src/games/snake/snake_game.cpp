/*
 * Runs one snake game in single steps: tick() moves the head, then drops the tail, keeps it after
 * a meal, or hands over to end(). Steering writes only m_nextDir and the next tick copies it into
 * m_dir, so of two turns between ticks the later accepted one counts. The first turn starts the
 * timer, whose callback arms it again as long as m_running holds. Where the score or the snake
 * changed, syncLive() runs before notify(), so listeners find the live text up to date.
 */
#include "games/snake/snake_game.h"

#include <cmath>

using namespace Qt::StringLiterals;

const QList<SnakeDifficulty>& SnakeGame::difficulties() {
    static const QList<SnakeDifficulty> table{
        {u"easy"_s, u"简单"_s, 160}, {u"std"_s, u"标准"_s, 110}, {u"hard"_s, u"困难"_s, 70}};
    return table;
}

int SnakeGame::intervalFor(const QString& key) {
    for (const SnakeDifficulty& d : difficulties())
        if (d.key == key) return d.intervalMs;
    return 110;
}

SnakeGame::SnakeGame(GameResults results, std::optional<std::uint64_t> seed)
    : m_results(std::move(results)), m_random(GameRandom::create(seed)), m_timer(this) {}

int SnakeGame::best() const { return m_results.localBest ? m_results.localBest(scoreKey()) : 0; }

void SnakeGame::newGame() {
    m_timer.stop();
    m_snake = {{9, 8}, {8, 8}, {7, 8}};
    m_dir = m_nextDir = {1, 0};
    m_score = 0;
    m_running = m_over = m_submitted = false;
    spawnFood();
    syncLive();
    notify();
    if (onFocusRequest) onFocusRequest();
}

void SnakeGame::setDifficulty(const QString& key) {
    m_difficulty = key;
    newGame();
}

void SnakeGame::setSnake(const QList<SnakePoint>& cells, SnakePoint dir) {
    m_snake = cells;
    m_dir = m_nextDir = dir;
    spawnFood();
    syncLive();
    notify();
}

bool SnakeGame::spawnFood() {
    // Uniform over the free cells: the same draw as retrying random cells
    // until one is free, without the long retries on a crowded board.
    QList<SnakePoint> cells;
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x)
            if (!m_snake.contains(SnakePoint{x, y})) cells.append({x, y});
    // A full board leaves the old food in place and tells tick() to end the game.
    if (cells.isEmpty()) return false;
    m_food = cells[m_random.nextInt(int(cells.size()))];
    return true;
}

void SnakeGame::start() {
    m_running = true;
    arm();
    notify();
}

void SnakeGame::arm() {
    m_timer.start(intervalFor(m_difficulty), [this] {
        tick();
        // tick() may have ended the game, which clears m_running, so a finished game does not arm
        // the timer again.
        if (m_running) arm();
    });
}

void SnakeGame::turn(int dx, int dy) {
    if (m_over) return;
    if (!m_running) start();
    // Moving right, a quick up and then left leaves up queued: left is still the reverse of the
    // step last taken. The test follows start(), so pressing left first in a fresh game starts it
    // moving right.
    if (dx == -m_dir.x && dy == -m_dir.y) return;
    m_nextDir = {dx, dy};
}

void SnakeGame::swipe(double vx, double vy) {
    if (std::abs(vx) > std::abs(vy)) turn(vx > 0 ? 1 : -1, 0);
    else turn(0, vy > 0 ? 1 : -1);
}

void SnakeGame::tick() {
    if (m_over || m_snake.isEmpty()) return;
    m_dir = m_nextDir;
    const SnakePoint head{m_snake.first().x + m_dir.x, m_snake.first().y + m_dir.y};
    const bool inside = head.x >= 0 && head.x < kGrid && head.y >= 0 && head.y < kGrid;
    // The tail leaves its cell in the same step, so the head may take it.
    const bool open = !m_snake.contains(head) || head == m_snake.last();
    if (!inside || !open) {
        end();
        return;
    }
    m_snake.prepend(head);
    if (head == m_food) {
        m_score += 10;
        if (m_results.play) m_results.play(u"eat"_s);
        if (!spawnFood()) {
            // Every cell is snake: nothing is left to eat.
            syncLive();
            end();
            return;
        }
    } else {
        // A plain move drops the tail; after a meal it stays, which is the growth by one cell.
        m_snake.removeLast();
    }
    syncLive();
    notify();
}

void SnakeGame::end() {
    m_over = true;
    m_running = false;
    m_timer.stop();
    if (m_results.play) m_results.play(u"lose"_s);
    // Saved before the notify() below, so a listener calling best() asks after the save.
    if (m_results.saveLocalBest) m_results.saveLocalBest(scoreKey(), m_score);
    // newGame() clears the flag, so one game submits its score once even if end() runs again.
    if (!m_submitted) {
        m_submitted = true;
        if (m_results.submitScore) m_results.submitScore(scoreKey(), m_score, true);
    }
    syncLive();
    notify();
}

bool SnakeGame::key(int qtKey, bool autoRepeat) {
    int dx = 0, dy = 0;
    switch (qtKey) {
    case Qt::Key_Up: case Qt::Key_W: dy = -1; break;
    case Qt::Key_Down: case Qt::Key_S: dy = 1; break;
    case Qt::Key_Left: case Qt::Key_A: dx = -1; break;
    case Qt::Key_Right: case Qt::Key_D: dx = 1; break;
    default: return false;
    }
    if (!autoRepeat) turn(dx, dy);
    return true;
}

void SnakeGame::syncLive() {
    m_live.setValue(m_over ? u"得分 "_s + QString::number(m_score) + u" · 已结束"_s
                           : u"得分 "_s + QString::number(m_score) + u" · 长度 "_s +
                                 QString::number(m_snake.size()));
}
