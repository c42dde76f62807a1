/*
 * Runs a round as a cycle of turns: submit() checks the text, accept() scores it and stops the
 * countdown, the AI timer starts aiTurn(), and restartTurn() hands the turn back with a fresh
 * countdown. A text not known locally first goes through verifyAndAccept(), while the countdown
 * keeps running. end() closes the round when the time runs out or the AI finds no answer. The
 * coroutines note m_round before they wait; start() raises it, which makes their late answers
 * void.
 */
#include "games/word_chain_game.h"

#include <QPointer>
#include <QRegularExpression>

#include "toolkit/motion_timer.h"

using namespace Qt::StringLiterals;

WordAi WordAi::service() {
    WordAi a;
    a.suggestPoem = [](QString c, QStringList used) { return AiService::suggestPoem(std::move(c), std::move(used)); };
    a.verifyPoem = [](QString line, QString c) { return AiService::verifyPoem(std::move(line), std::move(c)); };
    a.suggestIdiom = [](QString c, QString prev, QString readings, QStringList used) {
        return AiService::suggestIdiom(std::move(c), std::move(prev), std::move(readings), std::move(used));
    };
    a.verifyIdiom = [](QString text) { return AiService::verifyIdiom(std::move(text)); };
    return a;
}

WordChainGame::WordChainGame(int turnSeconds, GameResults results, WordAi ai, std::optional<std::uint64_t> seed)
    : m_turnSeconds(turnSeconds),
      m_results(std::move(results)),
      m_ai(std::move(ai)),
      m_random(GameRandom::create(seed)),
      m_remaining(turnSeconds),
      m_toast([this](const std::function<void()>& change) { rebuild(change); }, [] { return true; }),
      m_countdown(
          turnSeconds, [] { return true; }, [this] { return m_playing; },
          [this](int left) { rebuild([this, left] { m_remaining = left; }); }, [this] { end(false); }),
      m_aiTimer(new MotionTimer(this)) {
    m_resultTitle = u"时间到"_s;
}

// The callbacks of all three timers capture this, so they are stopped before the members they use
// go away.
WordChainGame::~WordChainGame() {
    m_countdown.cancel();
    m_toast.dispose();
    m_aiTimer->stop();
}

bool WordChainGame::aiTurnPending() const { return m_aiTimer->isActive(); }

void WordChainGame::rebuild(const std::function<void()>& change) {
    if (change) change();
    notify();
}

// Calls the virtual scoreKey() and loseSubtitle(), so it has to run once the subclass is built,
// not from this class's constructor.
void WordChainGame::resetToMenu() {
    if (m_results.localBest) m_best = m_results.localBest(scoreKey());
    m_resultSubtitle = loseSubtitle();
    notify();
}

void WordChainGame::feedbackShow(const QString& text) { m_toast.show(text); }

void WordChainGame::start() {
    m_countdown.cancel();
    m_aiTimer->stop();
    // Raised before the state is reset, so a coroutine still waiting from the last round sees a
    // different number and leaves the new one alone.
    ++m_round;
    m_chain.clear();
    m_used.clear();
    m_accepted = 0;
    m_score = 0;
    m_remaining = m_turnSeconds;
    m_result = m_won = m_waitingForAi = m_verifying = false;
    m_toast.clear();
    if (onClearInput) onClearInput();
    setUpRound();
    m_playing = true;
    m_live.setValue(startLive());
    notify();
    m_countdown.start();
    if (onFocusInput) onFocusInput();
}

void WordChainGame::restartTurn() {
    // Set here because the countdown first reports a value one second after its start.
    m_remaining = m_turnSeconds;
    m_countdown.start();
    notify();
}

void WordChainGame::submitFromEnter(bool guardPasses, const QString& input) {
    if (!guardPasses) {
        feedbackShow(u"请先选好中文候选词，再回车提交"_s);
        return;
    }
    submit(input);
}

void WordChainGame::submit(const QString& input) {
    // One text at a time: input is dropped during the AI's turn and while a verdict is pending.
    if (!m_playing || m_waitingForAi || m_verifying) return;
    static const QRegularExpression blanks(u"\\s+"_s);
    QString text = input.trimmed();
    text.remove(blanks);
    if (const auto why = refusal(text)) {
        feedbackShow(*why);
        return;
    }
    if (knownLocally(text)) {
        accept(text, false);
        return;
    }
    verifyAndAccept(text);
}

void WordChainGame::accept(const QString& text, bool aiVerified) {
    // Counted before the multiplier is read, so the new answer sets its own factor: the first four
    // answers score 10, 20, 20 and 40, together 90.
    m_accepted += 1;
    m_score += 10 * multiplier();
    const WordChainEntry entry = takePlayer(text);
    if (onClearInput) onClearInput();
    if (aiVerified) feedbackShow(verifiedFeedback(text));
    m_chain.append(entry);
    m_waitingForAi = true;
    // After an AI verdict the toast holds the feedback shown just above, which must stay.
    if (!aiVerified) m_toast.clear();
    notify();
    if (m_results.play) m_results.play(u"eat"_s);
    m_live.setValue(liveAfter(m_accepted, m_score));
    if (onScrollLatest) onScrollLatest();
    m_countdown.cancel();
    m_aiTimer->start(kAiDelayMs, [this] { aiTurn(); });
}

QCoro::Task<void> WordChainGame::verifyAndAccept(QString text) {
    if (m_verifying) co_return;
    m_verifying = true;
    m_toast.set(u"AI 判定中…"_s);
    notify();
    const int round = m_round;
    QPointer<WordChainGame> self(this);
    const std::optional<bool> verdict = co_await askVerify(text);
    if (!self || round != m_round) co_return;
    m_verifying = false;
    // end() can run during the wait without a new round starting, so the round number alone does
    // not show that play has stopped.
    if (!m_playing) {
        notify();
        co_return;  // the time ran out meanwhile
    }
    // An empty verdict equals neither true nor false and so falls through to the last branch.
    if (verdict == true) {
        accept(text, true);
    } else if (verdict == false) {
        feedbackShow(rejectedFeedback(text));
    } else {
        feedbackShow(noVerdictFeedback());
    }
}

QCoro::Task<void> WordChainGame::aiTurn() {
    if (!m_playing) co_return;
    std::optional<WordChainEntry> answer = localAnswer();
    if (!answer) {
        m_toast.set(u"AI 兜底中…"_s);
        notify();
        const int round = m_round;
        QPointer<WordChainGame> self(this);
        answer = co_await serviceAnswer();
        if (!self || round != m_round || !m_playing) co_return;
        // Neither the local source nor the service has an answer, so the player wins.
        if (!answer) {
            end(true);
            co_return;
        }
    }
    takeAi(*answer);
    if (m_results.play) m_results.play(u"flip"_s);
    m_chain.append(*answer);
    m_waitingForAi = false;
    m_toast.clear();
    // Also notifies, which publishes the chain entry and the flags changed above.
    restartTurn();
    if (onScrollLatest) onScrollLatest();
    if (onFocusInput) onFocusInput();
}

void WordChainGame::end(bool aiFailed) {
    // Makes a second end of the same round do nothing, so the score is saved and submitted once.
    if (!m_playing) return;
    m_countdown.cancel();
    m_aiTimer->stop();
    m_playing = m_waitingForAi = m_verifying = false;
    m_result = true;
    m_won = aiFailed;
    // The win bonus is added before the score is saved: after four answers 90 becomes 130.
    if (m_won) m_score += 10 * multiplier();
    m_toast.clear();
    if (m_results.play) m_results.play(m_won ? u"win"_s : u"lose"_s);
    m_resultTitle = m_won ? winTitle() : u"时间到"_s;
    m_resultSubtitle = m_won ? winSubtitle() : loseSubtitle();
    m_live.setValue(QString());
    if (m_results.saveLocalBest) m_results.saveLocalBest(scoreKey(), m_score);
    if (m_results.submitScore) m_results.submitScore(scoreKey(), m_score, true);
    notify();
}
