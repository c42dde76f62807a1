// The word games' four checks: exact prompts, answer reading, and every
// failure of the gateway turned into no answer.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "assistant/ai_service.h"
#include "support/test_gateway.h"
#include "support/wait_task.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

// Pins down the texts sent to the model for the poem and idiom games and the reading of its
// answers. The first three tests call the prompt builders and parsers directly, and the last runs
// the four full calls against a fake gateway, where each reply is queued before its call and the
// request is read back afterwards. An empty optional means no usable answer, which for the two
// checks is a different thing from false.
TEST(WordGames, PromptsGolden) {
    QStringList used;
    // More lines than the prompt will quote: of 句0 to 句44 only the first 30, up to 句29, may
    // appear, which is why 句30 must be missing.
    for (int i = 0; i < 45; ++i) used.append(u"句"_s + QString::number(i));
    const QString poem = AiService::suggestPoemPrompt(u"月"_s, used);
    EXPECT_EQ(poem, u"说出一句包含「月」的真实古诗词，不要与这些重复："_s + used.mid(0, 30).join(u"；"_s) +
                        u"。只按「诗句｜作者｜篇名」输出，不要解释。"_s);
    EXPECT_FALSE(poem.contains(u"句30"_s));
    EXPECT_EQ(AiService::verifyPoemPrompt(u"床前明月光"_s, u"月"_s),
              u"「床前明月光」是不是一句真实存在的古诗词，而且包含「月」？只回复 是 或 否。"_s);
    EXPECT_EQ(AiService::suggestIdiomPrompt(u"心"_s, u"一心一意"_s, u"xīn/xin"_s, {u"一心一意"_s, u"意气风发"_s}),
              u"上一个成语是「一心一意」，下一个成语首字必须是「心」的同音字（读音 xīn/xin，声调不限；多音字按任意一读都算），四字，不能与这些重复：一心一意、意气风发。只输出一个四字成语，不要标点、解释。"_s);
    EXPECT_EQ(AiService::verifyIdiomPrompt(u"画蛇添足"_s),
              u"「画蛇添足」是不是一个真实存在的汉语成语？只回复一个字：是 或 否。"_s);
}

// The answer comes as line, author, title, but PoemLine is filled as author, line, title. Wide and
// plain bars both separate, quotes, end marks and line breaks are stripped, and a fourth field is
// ignored. Fewer than three fields, a line of four characters or one without the asked character
// gives no answer.
TEST(WordGames, PoemAnswers) {
    using P = AiService::PoemLine;
    struct Case {
        QString answer;
        std::optional<P> result;
    } cases[] = {
        {u"举头望明月｜李白｜静夜思"_s, P{u"李白"_s, u"举头望明月"_s, u"静夜思"_s}},
        {u"“举头望明月。”|李白|静夜思|多余"_s, P{u"李白"_s, u"举头望明月"_s, u"静夜思"_s}},
        {u"举头望明月\n｜ 李白 ｜\n静夜思"_s, P{u"李白"_s, u"举头望明月"_s, u"静夜思"_s}},
        {u"举头望明月｜李白"_s, std::nullopt},
        {u"明月几时｜苏轼｜水调歌头"_s, std::nullopt},       // four characters
        {u"春眠不觉晓｜孟浩然｜春晓"_s, std::nullopt},       // no 月
    };
    for (const Case& c : cases) EXPECT_EQ(AiService::parsePoemAnswer(c.answer, u"月"_s), c.result) << c.answer.toStdString();
}

TEST(WordGames, VerdictsAndIdioms) {
    // Begins with 是 but also holds 不是, and the denial wins. 不确定 has neither 是 nor 否, so it decides
    // nothing.
    EXPECT_EQ(AiService::parseVerdict(u"是的，但不是原句"_s), false);
    EXPECT_EQ(AiService::parseVerdict(u"否。"_s), false);
    EXPECT_EQ(AiService::parseVerdict(u"是。"_s), true);
    EXPECT_EQ(AiService::parseVerdict(u"不确定"_s), std::nullopt);
    // The idiom is picked out from behind a lead-in; Latin letters or three characters are not
    // enough.
    EXPECT_EQ(AiService::parseIdiomAnswer(u"好的：心想事成。"_s), u"心想事成"_s);
    EXPECT_EQ(AiService::parseIdiomAnswer(u"xin xiang shi cheng"_s), std::nullopt);
    EXPECT_EQ(AiService::parseIdiomAnswer(u"心想事"_s), std::nullopt);
}

TEST(WordGames, CallsThroughTheGatewayAndNeverFail) {
    TestGateway gw;
    gw.complete(u"举头望明月｜李白｜静夜思"_s);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(waitTask(AiService::suggestPoem(u"月"_s, {})), (AiService::PoemLine{u"李白"_s, u"举头望明月"_s, u"静夜思"_s}));
    QJsonObject body = gw.lastBody();
    EXPECT_EQ(body.value(u"max_tokens").toInt(), 280);
    EXPECT_DOUBLE_EQ(body.value(u"temperature").toDouble(), 0.8);
    EXPECT_EQ(body.value(u"messages").toArray().at(0).toObject().value(u"content").toString(),
              u"你是中国古诗词行家，只输出一行结果。"_s);

    gw.complete(u"是"_s);
    EXPECT_EQ(waitTask(AiService::verifyPoem(u"举头望明月"_s, u"月"_s)), true);
    EXPECT_EQ(gw.lastBody().value(u"max_tokens").toInt(), 220);
    EXPECT_EQ(gw.lastBody().value(u"messages").toArray().at(0).toObject().value(u"content").toString(),
              u"你是严格的中国古诗词编辑，只做真伪判断。"_s);

    gw.complete(u"心想事成"_s);
    EXPECT_EQ(waitTask(AiService::suggestIdiom(u"心"_s, u"一心一意"_s, u"xīn"_s, {})), u"心想事成"_s);
    EXPECT_EQ(gw.lastBody().value(u"max_tokens").toInt(), 260);
    EXPECT_DOUBLE_EQ(gw.lastBody().value(u"temperature").toDouble(), 0.7);

    gw.complete(u"否"_s);
    // An empty optional would not equal false, so this also proves that a verdict was read.
    EXPECT_EQ(waitTask(AiService::verifyIdiom(u"心想事成"_s)), false);
    EXPECT_EQ(gw.lastBody().value(u"messages").toArray().at(0).toObject().value(u"content").toString(),
              u"你是严格的中文成语词典，只做真伪判断。"_s);
    EXPECT_EQ(gw.lastBody().value(u"messages").toArray().at(1).toObject().value(u"content").toString(),
              AiService::verifyIdiomPrompt(u"心想事成"_s));

    // Failures are no answer.
    gw.reply({.status = 500, .body = "boom"});
    // A server error must not count as 否, or a network problem would reject a correct idiom.
    EXPECT_EQ(waitTask(AiService::verifyIdiom(u"x"_s)), std::nullopt);
    // The call succeeds here but its content is blank, so it is the parser that finds nothing.
    gw.complete(u"  "_s);
    EXPECT_EQ(waitTask(AiService::suggestPoem(u"月"_s, {})), std::nullopt);
    gw.reply({.dropConnection = true});
    EXPECT_EQ(waitTask(AiService::suggestIdiom(u"心"_s, u"一心一意"_s, u"xīn"_s, {})), std::nullopt);
}
