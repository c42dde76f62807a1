/*
 * Fills in the poem-specific steps of a WordChainGame: drawing the key, screening a line, judging
 * it and answering it. All steps turn on m_key and on the base's used list, which takeAi() and
 * takePlayer() both fill with poemKey() of the canonical line, so either side's lines block a
 * repeat by the other. A line can be judged from the corpus or by the AI service, and answers come
 * from the same two sources. The service steps are coroutines, so the game may change or go away
 * while they wait.
 */
#include "games/feihua_game.h"

#include <QPointer>

#include "games/poems.h"

using namespace Qt::StringLiterals;

namespace {

bool feihuaLineChar(QChar c) {
    static const QString marks = u"，。！？、；：,.!?;:"_s;
    return isHanChar(c) || marks.contains(c);
}

}  // namespace

const QStringList& FeihuaGame::keyCharacters() {
    static const QStringList keys = {u"花"_s, u"月"_s, u"风"_s, u"雨"_s, u"山"_s, u"水"_s, u"云"_s, u"雪"_s,
                                     u"春"_s, u"酒"_s, u"天"_s, u"人"_s, u"心"_s, u"江"_s, u"夜"_s};
    return keys;
}

FeihuaGame::FeihuaGame(GameResults results, WordAi ai, std::optional<std::uint64_t> seed)
    : WordChainGame(kTurnSeconds, std::move(results), std::move(ai), seed) {
    resetToMenu();
}

void FeihuaGame::setUpRound() {
    const QStringList& keys = keyCharacters();
    m_key = keys.at(random().nextInt(int(keys.size())));
    // The draw above happens even when a test key is set, so a seeded random sequence advances the
    // same way. The exchange empties the field, so just one round takes the test key.
    if (m_nextKeyForTests) m_key = *std::exchange(m_nextKeyForTests, std::nullopt);
}

QString FeihuaGame::startLive() const { return u"令字 "_s + m_key; }

bool FeihuaGame::isUsed(const QString& text) const {
    const QString key = poemKey(canonicalPoemLine(text));
    if (used().contains(key)) return true;
    for (const QString& u : used()) {
        // Without this skip, a short used line would block every longer line that happens to
        // contain it.
        if (u.size() < 5) continue;
        if (text.contains(u) || u.contains(text)) return true;
    }
    return false;
}

std::optional<QString> FeihuaGame::refusal(const QString& text) const {
    // The first failing test picks the message. Length counts punctuation too: two seven-character
    // halves with a mark after each make 16, within the limit of 30.
    if (text.size() <= 4) return u"请至少写一句五个字的诗"_s;
    if (!text.contains(m_key)) return u"诗句里要有令字「"_s + m_key + u"」"_s;
    if (text.size() < 5 || text.size() > 30 || !std::all_of(text.cbegin(), text.cend(), feihuaLineChar))
        return u"请只输入中文诗句"_s;
    if (isUsed(text)) return u"这句已经说过了"_s;
    return std::nullopt;
}

bool FeihuaGame::knownLocally(const QString& text) const {
    const QString line = canonicalPoemLine(text);
    for (const PoemLine& row : poemCorpus())
        if (row.line == line) return true;
    return false;
}

QCoro::Task<std::optional<bool>> FeihuaGame::askVerify(QString text) {
    // An empty result means no verdict, which is not the same as false, a rejection.
    if (!ai().verifyPoem) co_return std::nullopt;
    const std::optional<bool> verdict = co_await ai().verifyPoem(text, m_key);
    co_return verdict;
}

QString FeihuaGame::verifiedFeedback(const QString& text) const { return u"AI 判定：「"_s + text + u"」通过 ✓"_s; }

QString FeihuaGame::rejectedFeedback(const QString&) const {
    return u"AI 判定：这不是含「"_s + m_key + u"」的真实诗句"_s;
}

QString FeihuaGame::noVerdictFeedback() const { return u"AI 暂时判定不了，换一句试试"_s; }

WordChainEntry FeihuaGame::takePlayer(const QString& text) {
    usedRef().append(poemKey(canonicalPoemLine(text)));
    return {text, u"你"_s, u"you"_s};
}

QString FeihuaGame::liveAfter(int accepted, int score) const {
    return u"对句 "_s + QString::number(accepted) + u" · 得分 "_s + QString::number(score);
}

std::optional<WordChainEntry> FeihuaGame::localAnswer() {
    QList<const PoemLine*> candidates;
    // The list holds pointers into the corpus, so poemCorpus() must refer to rows that outlive
    // this loop.
    for (const PoemLine& row : poemCorpus())
        if (row.line.contains(m_key) && !used().contains(poemKey(row.line))) candidates.append(&row);
    if (candidates.isEmpty()) return std::nullopt;
    const PoemLine* pick = candidates.at(random().nextInt(int(candidates.size())));
    return WordChainEntry{pick->line, pick->poet + u"《"_s + pick->title + u"》"_s, u"ai"_s};
}

QCoro::Task<std::optional<WordChainEntry>> FeihuaGame::serviceAnswer() {
    if (!ai().suggestPoem) co_return std::nullopt;
    QStringList said;
    for (const QString& k : used()) said.append(canonicalPoemLine(k));
    const QString key = m_key;
    // The game can be destroyed during the await. The null test must come before isUsed() and
    // m_key, which read the object.
    QPointer<FeihuaGame> self(this);
    const std::optional<AiService::PoemLine> answer = co_await ai().suggestPoem(key, said);
    if (!self || !answer) co_return std::nullopt;
    // m_key is read afresh here: if the key changed during the wait, an answer without the new key
    // is dropped.
    if (isUsed(answer->line) || !answer->line.contains(m_key)) co_return std::nullopt;
    QString label;
    if (!answer->author.isEmpty()) label += answer->author;
    if (!answer->title.isEmpty()) label += u"《"_s + answer->title + u"》"_s;
    if (label.isEmpty()) label = u"AI 对诗"_s;
    co_return WordChainEntry{answer->line, label, u"ai"_s};
}

void FeihuaGame::takeAi(const WordChainEntry& entry) { usedRef().append(poemKey(canonicalPoemLine(entry.text))); }

void FeihuaGame::changeKey() {
    if (!canChangeKey()) return;
    const QStringList& keys = keyCharacters();
    int i = random().nextInt(int(keys.size()));
    // Drawing the current key moves on to its neighbour, so the key does change. At the last
    // index, 14, (14 + 1) % 15 wraps to 0.
    if (keys.at(i) == m_key) i = (i + 1) % int(keys.size());
    m_key = keys.at(i);
    restartTurn();
    setLive(u"令字 "_s + m_key);
    if (onAppToast) onAppToast(u"换令字："_s + m_key);
}

QString FeihuaGame::winTitle() const { return u"AI 对不出了！"_s; }

QString FeihuaGame::winSubtitle() const { return u"AI 没能对出含「"_s + m_key + u"」的诗句，本局你赢啦"_s; }

// The seconds are written out here, so a change to kTurnSeconds needs this text changed too.
QString FeihuaGame::loseSubtitle() const { return u"120 秒内没接上，本局结束"_s; }
