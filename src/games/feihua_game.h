#pragma once
// The poem-line chain (飞花令): a key character is drawn from fifteen; the
// player and the AI take turns saying a line of classical poetry that holds
// it, 120 s a turn. Lines the corpus knows count at once, others go to the
// AI; the AI answers from the corpus first. After two lines the player may
// change the key. Score key "feihua".

#include "games/word_chain_game.h"

class FeihuaGame : public WordChainGame {
    Q_OBJECT
public:
    static constexpr int kTurnSeconds = 120;
    static const QStringList& keyCharacters();

    explicit FeihuaGame(GameResults results = GameResults::app(), WordAi ai = WordAi::service(),
                        std::optional<std::uint64_t> seed = std::nullopt);

    QString keyCharacter() const { return m_key; }
    // Only while playing and after two accepted lines.
    bool canChangeKey() const { return playing() && accepted() >= 2; }
    void changeKey();
    // Said already in this game (the line it names, or a used line of at
    // least five characters inside it or around it).
    bool isUsed(const QString& text) const;

    // Tests: the key the next start takes instead of a draw.
    void setNextKeyForTests(const QString& key) { m_nextKeyForTests = key; }

protected:
    QString scoreKey() const override { return QStringLiteral("feihua"); }
    void setUpRound() override;
    QString startLive() const override;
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
    QString m_key = QStringLiteral("花");
    std::optional<QString> m_nextKeyForTests;
};
