#pragma once
// The turn cycle both word games share, headless: start, the countdown of
// the player's turn, the submit path through the game's own checks, the
// accept with its multiplier, the AI verification, the AI turn 650 ms
// later (the game's local source first, else the AI service), the end with
// its bonus, the feedback line and the live progress. A game supplies only
// its rules (FeihuaGame, IdiomGame); this class holds every flag and timer.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "assistant/ai_service.h"
#include "games/game_random.h"
#include "games/game_results.h"
#include "games/word_kit.h"
#include "toolkit/notifier.h"

class MotionTimer;

// The AI service's four word-game questions; tests answer them.
struct WordAi {
    std::function<QCoro::Task<std::optional<AiService::PoemLine>>(QString, QStringList)> suggestPoem;
    std::function<QCoro::Task<std::optional<bool>>(QString, QString)> verifyPoem;
    std::function<QCoro::Task<std::optional<QString>>(QString, QString, QString, QStringList)> suggestIdiom;
    std::function<QCoro::Task<std::optional<bool>>(QString)> verifyIdiom;
    static WordAi service();
};

// One entry of the chain: the words, the label under the speaker (the poem's
// source, "起手", "接龙 ×2") and the side: "you", "ai" or "seed".
struct WordChainEntry {
    QString text;
    QString label;
    QString side;
    bool operator==(const WordChainEntry&) const = default;
};

class WordChainGame : public Notifier {
    Q_OBJECT
public:
    static constexpr int kAiDelayMs = 650;

    WordChainGame(int turnSeconds, GameResults results, WordAi ai, std::optional<std::uint64_t> seed);
    ~WordChainGame() override;

    // 0 menu, 1 playing, 2 result (the board shell's phase).
    int phase() const { return m_playing ? 1 : m_result ? 2 : 0; }
    void start();
    // Enter or the send button: the guard's answer for the field, its text.
    void submitFromEnter(bool guardPasses, const QString& input);

    const QList<WordChainEntry>& chain() const { return m_chain; }
    const QStringList& used() const { return m_used; }
    int accepted() const { return m_accepted; }
    int multiplier() const { return wordMultiplier(m_accepted); }
    int score() const { return m_score; }
    int best() const { return m_best; }
    int remaining() const { return m_remaining; }
    int turnSeconds() const { return m_turnSeconds; }
    bool playing() const { return m_playing; }
    bool result() const { return m_result; }
    bool won() const { return m_won; }
    bool waitingForAi() const { return m_waitingForAi; }
    bool verifying() const { return m_verifying; }
    QString feedback() const { return m_toast.text(); }
    QString resultTitle() const { return m_resultTitle; }
    QString resultSubtitle() const { return m_resultSubtitle; }
    ValueNotifier<QString>& live() { return m_live; }
    bool aiTurnPending() const;

    // What the page does for the game: empty the answer field, focus it,
    // bring the newest chain entry into view, show an app toast.
    std::function<void()> onClearInput;
    std::function<void()> onFocusInput;
    std::function<void()> onScrollLatest;
    std::function<void(const QString&)> onAppToast;

protected:
    // ---- the game's rules
    virtual QString scoreKey() const = 0;
    // Start of a game: the game's own fields and the first chain entries.
    virtual void setUpRound() = 0;
    // Live progress right after the start.
    virtual QString startLive() const { return {}; }
    // The first failing check's feedback, or nothing when the text may go on.
    virtual std::optional<QString> refusal(const QString& text) const = 0;
    // Accepted without asking the AI (the corpus, the bank).
    virtual bool knownLocally(const QString& text) const = 0;
    virtual QCoro::Task<std::optional<bool>> askVerify(QString text) = 0;
    virtual QString verifiedFeedback(const QString& text) const = 0;
    virtual QString rejectedFeedback(const QString& text) const = 0;
    virtual QString noVerdictFeedback() const = 0;
    // Records an accepted player's text; returns its chain entry.
    virtual WordChainEntry takePlayer(const QString& text) = 0;
    virtual QString liveAfter(int accepted, int score) const = 0;
    // The AI's answer from the game's own source, when it has one left.
    virtual std::optional<WordChainEntry> localAnswer() = 0;
    // The AI service's answer, checked; nothing when it cannot answer.
    virtual QCoro::Task<std::optional<WordChainEntry>> serviceAnswer() = 0;
    // Records the AI's answer (used set, the next needed character).
    virtual void takeAi(const WordChainEntry& entry) = 0;
    virtual QString winTitle() const = 0;
    virtual QString winSubtitle() const = 0;
    virtual QString loseSubtitle() const = 0;

    void setLive(const QString& text) { m_live.setValue(text); }
    void feedbackShow(const QString& text);
    void restartTurn();
    GameRandom& random() { return m_random; }
    WordAi& ai() { return m_ai; }
    QList<WordChainEntry>& chainRef() { return m_chain; }
    QStringList& usedRef() { return m_used; }
    // Reads the best and resets to the menu (the page's first set-up).
    void resetToMenu();

private:
    void submit(const QString& text);
    void accept(const QString& text, bool aiVerified);
    QCoro::Task<void> verifyAndAccept(QString text);
    QCoro::Task<void> aiTurn();
    void end(bool aiFailed);
    void rebuild(const std::function<void()>& change);

    int m_turnSeconds;
    GameResults m_results;
    WordAi m_ai;
    GameRandom m_random;
    QList<WordChainEntry> m_chain;
    QStringList m_used;
    int m_accepted = 0;
    int m_score = 0;
    int m_best = 0;
    int m_remaining;
    bool m_playing = false, m_result = false, m_won = false;
    bool m_waitingForAi = false, m_verifying = false;
    // A new game makes replies and timers of the last one stale.
    int m_round = 0;
    QString m_resultTitle, m_resultSubtitle;
    ValueNotifier<QString> m_live;
    WordToast m_toast;
    WordCountdown m_countdown;
    MotionTimer* m_aiTimer;
};
