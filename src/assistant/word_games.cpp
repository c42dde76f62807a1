// The word games' four checks. Each answer is optional: any failure of the
// gateway, including an AiException, is simply no answer.
#include <QRegularExpression>

#include "assistant/ai_service.h"

using namespace Qt::StringLiterals;

namespace {

// 一 .. 龥, the range the games treat as Chinese characters.
const QString kHan = u"\u4e00-\u9fa5"_s;

// Starting the request and awaiting it both sit inside the try, so a throw at either point ends as
// nullopt. The strings are taken by value because the coroutine can still be suspended after the
// caller's temporaries are gone.
QCoro::Task<std::optional<QString>> ask(QString prompt, int maxTokens, QString system, double temperature) {
    try {
        // Started outside the co_await (GCC 12 and argument temporaries).
        QCoro::Task<QString> pending = AiService::completeContent(OrderedJson(prompt), maxTokens, system, temperature);
        co_return co_await std::move(pending);
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace

// The bar-separated format asked for here is what parsePoemAnswer() splits, so the two must change
// together. At most the first 30 used lines are listed, which bounds the prompt's length.
QString AiService::suggestPoemPrompt(const QString& character, const QStringList& used) {
    return u"说出一句包含「"_s + character + u"」的真实古诗词，不要与这些重复："_s + used.mid(0, 30).join(u"；"_s) +
           u"。只按「诗句｜作者｜篇名」输出，不要解释。"_s;
}

QString AiService::verifyPoemPrompt(const QString& line, const QString& character) {
    return u"「"_s + line + u"」是不是一句真实存在的古诗词，而且包含「"_s + character + u"」？只回复 是 或 否。"_s;
}

QString AiService::suggestIdiomPrompt(const QString& character, const QString& previous, const QString& readings,
                                      const QStringList& used) {
    return u"上一个成语是「"_s + previous + u"」，下一个成语首字必须是「"_s + character + u"」的同音字（读音 "_s + readings +
           u"，声调不限；多音字按任意一读都算），四字，不能与这些重复："_s + used.mid(0, 30).join(u"、"_s) +
           u"。只输出一个四字成语，不要标点、解释。"_s;
}

QString AiService::verifyIdiomPrompt(const QString& text) {
    return u"「"_s + text + u"」是不是一个真实存在的汉语成语？只回复一个字：是 或 否。"_s;
}

// Expects line, author and title in that order, split at an ASCII or full-width bar; pieces after
// the third are ignored. With the character 月, "1. 床前明月光，｜李白｜静夜思" loses "1. " and the trailing
// comma, leaving five characters that contain 月, so it passes.
std::optional<AiService::PoemLine> AiService::parsePoemAnswer(const QString& answer, const QString& character) {
    static const QRegularExpression split(u"[|｜]"_s);
    // Strips non-Chinese characters at the two ends; punctuation inside the line stays and counts
    // towards the minimum of 5.
    static const QRegularExpression edges(u"^[^"_s + kHan + u"]+|[^"_s + kHan + u"]+$"_s);
    QString flat = answer;
    flat.replace(u'\n', u' ');
    const QStringList pieces = flat.split(split);
    if (pieces.size() < 3) return std::nullopt;
    QString line = pieces[0].trimmed();
    line.remove(edges);
    const PoemLine out{pieces[1].trimmed(), line, pieces[2].trimmed()};
    if (out.line.size() >= 5 && !character.isEmpty() && out.line.contains(character)) return out;
    return std::nullopt;
}

// The negative is tested first because 不是 itself contains 是. "不是" gives false, "是的" gives true,
// and "不确定" gives no verdict.
std::optional<bool> AiService::parseVerdict(const QString& answer) {
    static const QRegularExpression no(u"不是|否"_s);
    if (answer.contains(no)) return false;
    if (answer.contains(u"是")) return true;
    return std::nullopt;
}

// Finds the first four Chinese characters in a row, so a short lead-in is tolerated: in "答案：一心一意。"
// the colon breaks the run after two characters and 一心一意 is returned.
std::optional<QString> AiService::parseIdiomAnswer(const QString& answer) {
    static const QRegularExpression four(u"["_s + kHan + u"]{4}"_s);
    const QRegularExpressionMatch m = four.match(answer);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(0);
}

// A failed request and an answer that doesn't parse both come back as nullopt, so the caller can't
// tell them apart.
QCoro::Task<std::optional<AiService::PoemLine>> AiService::suggestPoem(QString character, QStringList used) {
    auto pending = ask(suggestPoemPrompt(character, used), 280, u"你是中国古诗词行家，只输出一行结果。"_s, 0.8);
    const auto answer = co_await std::move(pending);
    if (!answer) co_return std::nullopt;
    co_return parsePoemAnswer(*answer, character);
}

// Three results: true, false, or nullopt when there is no usable verdict. Callers must not read
// nullopt as false. The low temperature suits a yes or no check, where the suggestions use 0.7 and
// 0.8 for variety.
QCoro::Task<std::optional<bool>> AiService::verifyPoem(QString line, QString character) {
    auto pending = ask(verifyPoemPrompt(line, character), 220, u"你是严格的中国古诗词编辑，只做真伪判断。"_s, 0.1);
    const auto answer = co_await std::move(pending);
    if (!answer) co_return std::nullopt;
    co_return parseVerdict(*answer);
}

QCoro::Task<std::optional<QString>> AiService::suggestIdiom(QString character, QString previous, QString readings,
                                                            QStringList used) {
    auto pending = ask(suggestIdiomPrompt(character, previous, readings, used), 260,
                       u"你是中文成语接龙高手，只输出一个四字成语。"_s, 0.7);
    const auto answer = co_await std::move(pending);
    if (!answer) co_return std::nullopt;
    co_return parseIdiomAnswer(*answer);
}

QCoro::Task<std::optional<bool>> AiService::verifyIdiom(QString text) {
    auto pending = ask(verifyIdiomPrompt(text), 220, u"你是严格的中文成语词典，只做真伪判断。"_s, 0.1);
    const auto answer = co_await std::move(pending);
    if (!answer) co_return std::nullopt;
    co_return parseVerdict(*answer);
}
