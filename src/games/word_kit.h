#pragma once
// The word-game kit's parts without views: the per-turn countdown, the
// transient feedback text, the Enter guard's rule, the board's size, the
// score multiplier and the numeral glyph outlines of the rules list. The
// views of the kit sit in games/ui/word_kit_views.h.

#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

class MotionTimer;

// Counts a turn down by whole seconds on a 1 s tick of the motion layer's
// clock. A tick counts only while both gates hold; the owner stops the turn
// in onExpire, the timer never stops itself.
class WordCountdown {
public:
    WordCountdown(int seconds, std::function<bool()> isMounted, std::function<bool()> isActive,
                  std::function<void(int)> onTick, std::function<void()> onExpire);
    ~WordCountdown();
    WordCountdown(const WordCountdown&) = delete;
    WordCountdown& operator=(const WordCountdown&) = delete;

    void start();
    void cancel();
    bool running() const;
    int remaining() const { return m_remaining; }
    int seconds() const { return m_seconds; }

private:
    void arm();
    void tick();

    int m_seconds;
    std::function<bool()> m_isMounted, m_isActive;
    std::function<void(int)> m_onTick;
    std::function<void()> m_onExpire;
    int m_remaining = 0;
    MotionTimer* m_timer;
};

// The feedback line: show() holds a text for 2200 ms, a newer one replaces
// it and restarts the wait; set() holds one until it is replaced.
class WordToast {
public:
    static constexpr int kShowMs = 2200;
    WordToast(std::function<void(const std::function<void()>&)> update, std::function<bool()> isMounted);
    ~WordToast();
    WordToast(const WordToast&) = delete;
    WordToast& operator=(const WordToast&) = delete;

    void show(const QString& text);
    // A text that stays until replaced ("AI 判定中…").
    void set(const QString& text);
    // Hides it at once without a rebuild (the owner rebuilds).
    void clear();
    void dispose();
    const QString& text() const { return m_text; }

private:
    std::function<void(const std::function<void()>&)> m_update;
    std::function<bool()> m_isMounted;
    QString m_text;
    MotionTimer* m_timer;
};

// Whether Enter may submit: no input-method composition open, and at least
// one character in U+4E00..U+9FA5.
bool wordEnterGuardText(const QString& text, bool composing);
bool isHanChar(QChar c);

// The board's size from what the parent offers (unset: unbounded) and the
// height the on-screen keyboard covers.
QSizeF wordBoardSize(std::optional<double> maxWidth, std::optional<double> maxHeight, double keyboardInset);

// max(1, 2 × ⌊n / 2⌋): ×1 for the first answer, ×2 from the second, ×4 from
// the fourth, …
int wordMultiplier(int accepted);

// ---------------------------------------------------------------- numeral glyphs

class WordPathFormatError : public std::invalid_argument {
public:
    explicit WordPathFormatError(const QString& offending);
    QString offending;
};

// "M" starts a contour, "L" draws lines, "Z" closes one; points are "x,y"
// with no white space. Throws WordPathFormatError ("Invalid double") on a
// number that does not parse.
QPainterPath parseWordOutline(const QString& path);
// The four numerals 壹 贰 叁 肆 in a 1000-unit square, y up; empty for any
// other character.
QString ordinalGlyphOutline(const QString& character);
// The numeral of rule i (0..3): 壹 贰 叁 肆.
QString ordinalMarker(int index);
