/*
 * Supplies the idiom rules that WordChainGame's turn hooks ask for. Play hangs on m_need, the last
 * character of the latest idiom: setUpRound takes it from the seed, takePlayer and takeAi move it
 * on, and each of the three also adds the idiom to the used list. refusal, localAnswer and
 * serviceAnswer test candidates against both, so the two must change together or a repeat or a
 * wrong link gets through.
 */
#include "games/idiom_game.h"

#include <QPointer>

#include "games/idiom_bank.h"

using namespace Qt::StringLiterals;

IdiomGame::IdiomGame(GameResults results, WordAi ai, std::optional<std::uint64_t> seed)
    : WordChainGame(kTurnSeconds, std::move(results), std::move(ai), seed) {
    resetToMenu();
}

QString IdiomGame::needLabel() const { return IdiomBank::needLabel(m_need); }

void IdiomGame::setUpRound() {
    const QStringList& seeds = IdiomBank::seeds();
    QString seed = seeds.at(random().nextInt(int(seeds.size())));
    // The draw above happens even with a test seed set, so the random sequence advances by the
    // same step either way. The exchange empties the seed, which then serves a single round.
    if (m_seedForTests) seed = *std::exchange(m_seedForTests, std::nullopt);
    chainRef().append({seed, u"起手"_s, u"seed"_s});
    usedRef().append(seed);
    m_need = seed.right(1);
}

// Checks shape, then repetition, then sound, and gives the first failure as the message; nullopt
// lets the text go on. The size check comes first, so left(1) below has a character to take.
std::optional<QString> IdiomGame::refusal(const QString& text) const {
    if (text.size() < 2 || text.size() > 8 || !std::all_of(text.cbegin(), text.cend(), isHanChar))
        return u"请输入 2~8 个汉字的成语"_s;
    if (used().contains(text)) return u"本局用过的成语不能重复"_s;
    if (!IdiomBank::hitNeed(text.left(1), m_need)) return u"首字读音要接上「"_s + needLabel() + u"」，再想想"_s;
    return std::nullopt;
}

bool IdiomGame::knownLocally(const QString& text) const { return IdiomBank::bank().contains(text); }

QCoro::Task<std::optional<bool>> IdiomGame::askVerify(QString text) {
    // Without a verifier the result is nullopt, meaning no verdict, which is distinct from false,
    // a judgement that the text is no idiom.
    if (!ai().verifyIdiom) co_return std::nullopt;
    const std::optional<bool> verdict = co_await ai().verifyIdiom(text);
    co_return verdict;
}

QString IdiomGame::verifiedFeedback(const QString& text) const { return u"AI 判定：「"_s + text + u"」通过 ✓"_s; }

QString IdiomGame::rejectedFeedback(const QString& text) const { return u"AI 判定：「"_s + text + u"」不是成语"_s; }

QString IdiomGame::noVerdictFeedback() const { return u"AI 暂时判定不了，换一个试试"_s; }

WordChainEntry IdiomGame::takePlayer(const QString& text) {
    usedRef().append(text);
    m_need = text.right(1);
    const int m = multiplier();
    return {text, m >= 2 ? u"接龙 ×"_s + QString::number(m) : u"接龙 "_s, u"you"_s};
}

QString IdiomGame::liveAfter(int accepted, int score) const {
    return u"接龙 "_s + QString::number(accepted) + u" · 得分 "_s + QString::number(score);
}

// Collects the unused bank idioms that fit m_need and draws one evenly; nullopt when none is left.
std::optional<WordChainEntry> IdiomGame::localAnswer() {
    QStringList candidates;
    for (const QString& idiom : IdiomBank::bank())
        if (!used().contains(idiom) && IdiomBank::hitNeed(idiom.left(1), m_need))
            candidates.append(idiom);
    if (candidates.isEmpty()) return std::nullopt;
    return WordChainEntry{candidates.at(random().nextInt(int(candidates.size()))), u"AI 接龙"_s, u"ai"_s};
}

QCoro::Task<std::optional<WordChainEntry>> IdiomGame::serviceAnswer() {
    if (!ai().suggestIdiom) co_return std::nullopt;
    const QString need = m_need;
    const QString previous = chain().isEmpty() ? QString() : chain().last().text;
    const QString readings = IdiomBank::readings(need).join(u'/');
    // The guard is taken before the wait because the game can be destroyed while the coroutine is
    // suspended; no member may be touched afterwards until it is checked.
    QPointer<IdiomGame> self(this);
    const std::optional<QString> answer = co_await ai().suggestIdiom(need, previous, readings, used());
    if (!self || !answer) co_return std::nullopt;
    // The reply is checked against m_need and the used list as they stand now, not as they were
    // when asked. It must have exactly four characters, though players may give two to eight.
    if (answer->size() != 4 || used().contains(*answer) || !IdiomBank::hitNeed(answer->left(1), m_need))
        co_return std::nullopt;
    co_return WordChainEntry{*answer, u"AI 接龙"_s, u"ai"_s};
}

void IdiomGame::takeAi(const WordChainEntry& entry) {
    usedRef().append(entry.text);
    m_need = entry.text.right(1);
}

QString IdiomGame::winTitle() const { return u"AI 接不上了！"_s; }

QString IdiomGame::winSubtitle() const { return u"AI 没能接上，本局你赢啦"_s; }

QString IdiomGame::loseSubtitle() const { return u"60 秒内没接上，本局结束"_s; }
