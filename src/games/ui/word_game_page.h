#pragma once
// The page both word games share: the common game frame around a word board
// (menu, play view, result), the score pills and actions, the status row
// and the answer row, all re-read from the game's rules on every change.
// GameFeihuaPage and GameIdiomPage only hand it their rules and looks.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "games/game_results.h"
#include "games/ui/word_kit_views.h"
#include "games/word_chain_game.h"

class FeihuaGame;
class GameActionButton;
class GameScaffold;
class GameScorePill;
class IdiomGame;
class TovraProgressBar;

// The status row under the chain: an optional note, the needed-character
// pill, the turn's seconds with their bar, and the game's own right part.
class WordStatusRow : public QWidget {
    Q_OBJECT
public:
    explicit WordStatusRow(QWidget* parent = nullptr);
    void set(QString note, QString pillLabel, QString pillValue, int remaining, int total);
    // The right part: a caption and a figure painted by the row ("当前 ×2").
    void setTrailingText(QString caption, QString value);
    // Or a view of the game's (the key-change button).
    void setTrailing(QWidget* w);
    QString pillValue() const { return m_pillValue; }
    int remaining() const { return m_remaining; }
    TovraProgressBar* bar() const { return m_bar; }
    QSize sizeHint() const override { return {360, 52}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    void place();
    QString m_note, m_pillLabel, m_pillValue, m_trailCaption, m_trailValue;
    int m_remaining = 0, m_total = 1;
    TovraProgressBar* m_bar;
    QWidget* m_trailing = nullptr;
};

struct WordGameLook {
    QString game;
    QString title;
    QString menuSubtitle;
    QList<WordRule> rules;
    QString footnote;
    QString countLabel;  // the first pill; the score for the poem game
    bool countIsScore = false;
    QString startLabel;
    QString rankKey;
    QString rankTitle;
    QString hint;
    int maxLength = 64;
    QString countStat;  // the result's first figure
    std::function<WordChainRowData(const WordChainEntry&, bool newest, const QWidget* context)> row;
};

class WordGamePage : public QWidget {
    Q_OBJECT
public:
    WordGamePage(std::unique_ptr<WordChainGame> game, WordGameLook look, QWidget* parent = nullptr);
    ~WordGamePage() override;

    WordChainGame& game() const { return *m_game; }
    GameScaffold* frame() const { return m_frame; }
    WordBoardShell* shell() const { return m_shell; }
    WordMenuShell* menu() const { return m_menu; }
    WordChainPanel* chain() const { return m_chain; }
    WordStatusRow* status() const { return m_status; }
    WordInputRow* input() const { return m_input; }
    WordResultPanel* resultPanel() const { return m_result; }
    GameActionButton* startButton() const { return m_start; }
    // Enter or the send button.
    void submit();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    // The game's own parts of the status row.
    virtual void syncStatus() = 0;
    void sync();

    WordGameLook m_look;
    std::unique_ptr<WordChainGame> m_game;
    GameScaffold* m_frame = nullptr;
    WordBoardShell* m_shell = nullptr;
    WordMenuShell* m_menu = nullptr;
    QWidget* m_play = nullptr;
    WordChainPanel* m_chain = nullptr;
    WordStatusRow* m_status = nullptr;
    WordInputRow* m_input = nullptr;
    WordResultPanel* m_result = nullptr;
    GameScorePill* m_count = nullptr;
    GameScorePill* m_best = nullptr;
    GameActionButton* m_start = nullptr;
};

class GameFeihuaPage : public WordGamePage {
    Q_OBJECT
public:
    explicit GameFeihuaPage(QWidget* parent = nullptr);
    GameFeihuaPage(GameResults results, WordAi ai, std::optional<std::uint64_t> seed, QWidget* parent = nullptr);
    FeihuaGame& feihua() const;
    Pressable* changeKeyButton() const { return m_change; }

protected:
    void syncStatus() override;

private:
    Pressable* m_change = nullptr;
};

class GameIdiomPage : public WordGamePage {
    Q_OBJECT
public:
    explicit GameIdiomPage(QWidget* parent = nullptr);
    GameIdiomPage(GameResults results, WordAi ai, std::optional<std::uint64_t> seed, QWidget* parent = nullptr);
    IdiomGame& idiom() const;

protected:
    void syncStatus() override;
};
