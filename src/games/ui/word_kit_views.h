#pragma once
// The word-game kit's views: the board shell that shows the menu, the play
// view or the result by phase; the menu with its numbered rules (numeral
// glyphs painted from stored outlines); the chain list, newest at the
// bottom; the answer row with its send button; the result panel. Colours
// come from the game identity in scope and the palette at paint time; the
// views keep no game state.

#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "games/word_kit.h"
#include "games/ui/game_board_kit.h"
#include "widgets/pressable.h"

class GameActionButton;
class MotionValue;
class QPainter;

struct WordSeg {
    QString text;
    bool emphasised = false;
};
using WordRule = QList<WordSeg>;

struct WordStat {
    QString label;
    QString value;
    bool highlight = false;
};

// A run of a chain entry's words, bold and in a colour of its own or not.
struct WordSpan {
    QString text;
    bool strong = false;
};

class GameIdentity;
struct TovraColors;
// The game's hue for text on the board's surface: primaryInk in the light
// theme, onDark in the dark one (primaryInk is too dark to read there).
QColor wordHueInk(const TovraColors& c, const GameIdentity& id);
// The identity's dark ink in the light theme, the theme's ink in the dark one.
QColor wordInk(const TovraColors& c, const GameIdentity& id);

// Paints the numeral's outline in a box 0.92 × size wide and size high at
// origin; nothing for a character without one.
void paintOrdinalGlyph(QPainter& p, QPointF origin, const QString& character, double size, const QColor& color);

// ---------------------------------------------------------------- board shell

class WordBoardShell : public GameBoardView {
    Q_OBJECT
public:
    static constexpr int kShadowSide = 14;
    static constexpr int kShadowBottom = 24;
    WordBoardShell(QWidget* menu, QWidget* board, QWidget* result, QWidget* parent = nullptr);
    void setPhase(int phase);
    int phase() const { return m_phase; }
    QWidget* shown() const;
    // The box inside the shadows' room.
    QRectF box() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }
    // The height the on-screen keyboard covers (none on the desktop).
    void setKeyboardInset(double inset);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    QWidget* m_views[3];
    int m_phase = 0;
    double m_keyboard = 0;
};

// ---------------------------------------------------------------- menu

class WordMenuShell : public QWidget {
    Q_OBJECT
public:
    WordMenuShell(QString title, QString subtitle, QList<WordRule> rules, QString footnote, QWidget* parent = nullptr);
    const QList<WordRule>& rules() const { return m_rules; }
    QString title() const { return m_title; }
    // The rules' plain text, one line each (tests).
    QStringList ruleTexts() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    double layout(QPainter* p, double width) const;
    QString m_title, m_subtitle, m_footnote;
    QList<WordRule> m_rules;
};

// ---------------------------------------------------------------- result

class WordResultPanel : public QWidget {
    Q_OBJECT
public:
    explicit WordResultPanel(std::function<void()> onRestart, QWidget* parent = nullptr);
    void set(QString title, QString subtitle, bool win, QList<WordStat> stats);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    const QList<WordStat>& stats() const { return m_stats; }
    GameActionButton* restartButton() const { return m_restart; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    // The content's top and the button's top for the current size.
    double contentHeight(double width) const;
    QString m_title, m_subtitle;
    bool m_win = false;
    QList<WordStat> m_stats;
    GameActionButton* m_restart;
};

// ---------------------------------------------------------------- chain list

struct WordChainRowData {
    QColor sideColor;
    QString tag;
    QString meta;
    QList<WordSpan> word;
    bool showMeta = true;
    QColor wordInk;
    QColor strongInk;
};

// The chain, newest entry at the bottom (index 0), scrolled by wheel, drag
// and the arrow keys; the feedback chip floats 6 px below its top.
class WordChainPanel : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<WordChainRowData(int index)>;
    explicit WordChainPanel(QWidget* parent = nullptr);
    void set(int itemCount, Builder builder, QString feedback);
    int itemCount() const { return m_count; }
    QString feedback() const { return m_feedback; }
    // Distance scrolled up from the newest entry; 0 shows it.
    double offset() const;
    double maxOffset() const;
    void scrollBy(double dy);
    // Animates to the newest entry over 220 ms (not when already there).
    void scrollLatest();
    bool animating() const;
    static double rowHeight(const WordChainRowData& row, double width, const QWidget* context);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void measure();
    int m_count = 0;
    Builder m_builder;
    QString m_feedback;
    QList<WordChainRowData> m_rows;
    QList<double> m_heights;
    double m_total = 0;
    MotionValue* m_offset;
    std::optional<double> m_dragY;
};

// Brings the chain to its newest entry after the layout settles.
void scrollWordChainLatest(WordChainPanel* panel);

// ---------------------------------------------------------------- answer row

// A one-line field that knows whether an input-method composition is open.
class WordLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit WordLineEdit(QWidget* parent = nullptr);
    bool composing() const { return !m_preedit.isEmpty(); }
    // Tests: an open composition.
    void setComposingForTests(const QString& preedit) { m_preedit = preedit; }

protected:
    void inputMethodEvent(QInputMethodEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QString m_preedit;
};

bool wordEnterGuardPasses(const WordLineEdit* field);

class WordSendButton : public Pressable {
    Q_OBJECT
public:
    explicit WordSendButton(QWidget* parent = nullptr);
    void setEnabledButton(bool on);
    bool isEnabledButton() const { return m_enabled; }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override { return 24; }

private:
    bool m_enabled = true;
};

class WordInputRow : public QWidget {
    Q_OBJECT
public:
    WordInputRow(QString hint, int maxLength, std::function<void()> onSubmit, QWidget* parent = nullptr);
    WordLineEdit* field() const { return m_field; }
    WordSendButton* sendButton() const { return m_send; }
    void setInputEnabled(bool on);
    bool inputEnabled() const { return m_enabled; }
    QSize sizeHint() const override { return {360, 58}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void restyle();
    WordLineEdit* m_field;
    WordSendButton* m_send;
    std::function<void()> m_onSubmit;
    bool m_enabled = true;
};
