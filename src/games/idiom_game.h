#pragma once
// The idiom chain (成语接龙): from a seed idiom, the player and the AI take
// turns giving an idiom whose first character sounds like the last one of
// the idiom before (toneless pinyin, any reading of a polyphone), 60 s a
// turn. The bank's idioms count at once, others go to the AI; the AI
// answers from the bank first. Score key "idiom".

#include "games/word_chain_game.h"

class IdiomGame : public WordChainGame {
    Q_OBJECT
public:
    static constexpr int kTurnSeconds = 60;

    explicit IdiomGame(GameResults results = GameResults::app(), WordAi ai = WordAi::service(),
                       std::optional<std::uint64_t> seed = std::nullopt);

    // The character the next idiom must sound like; empty before a game.
    QString need() const { return m_need; }
    QString needLabel() const;

    // Tests: the seed idiom the next start takes instead of a draw.
    void setSeedForTests(const QString& seed) { m_seedForTests = seed; }

protected:
    QString scoreKey() const override { return QStringLiteral("idiom"); }
    void setUpRound() override;
    std::optional<QString> refusal(const QString& text) const override;
    bool knownLocally(const QString& text) const override;
    QCoro::Task<std::optional<bool>> askVerify(QString text) override;
    QString verifiedFeedback(const QString& text) const override;
    QString rejectedFeedback(const QString& text) const override;
    QString noVerdictFeedback() const override;
    WordChainEntry takePlayer(const QString& text) override;
    QString liveAfter(int accepted, int score) const override;
    std::optional<WordChainEntry> localAnswer() override;
    QCoro::Task<std::optional<WordChainEntry>> serviceAnswer() override;
    void takeAi(const WordChainEntry& entry) override;
    QString winTitle() const override;
    QString winSubtitle() const override;
    QString loseSubtitle() const override;

private:
    QString m_need;
    std::optional<QString> m_seedForTests;
};
