// The persona, the insight prompt and call, the share text and the
// dimension copy of the sixteen-type report.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "mbti/mbti_ai.h"
#include "mbti/mbti_copy.h"
#include "mbti/mbti_persona.h"
#include "support/test_gateway.h"
#include "support/wait_task.h"
#include "utils/web_site.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// Bank with the five dimensions, each with its two letters and two pole names, left pole first,
// and an empty second argument. The expected texts take their pole names from here, so changing a
// name changes the headline, prompt and balance strings below.
MbtiBank textsBank() {
    return MbtiBank({{u"EI"_s, {u"E"_s, u"I"_s, u"外向"_s, u"内向"_s}},
                     {u"SN"_s, {u"S"_s, u"N"_s, u"实感"_s, u"直觉"_s}},
                     {u"TF"_s, {u"T"_s, u"F"_s, u"思考"_s, u"情感"_s}},
                     {u"JP"_s, {u"J"_s, u"P"_s, u"判断"_s, u"知觉"_s}},
                     {u"AT"_s, {u"A"_s, u"T"_s, u"稳定"_s, u"敏感"_s}}},
                    {});
}

// The right share is derived from the left, so the two add up to 100: left 38 gives right 62,
// which the prompt golden prints as 实感38% / 直觉62%.
DimScore dim(const QString& code, double value, const QString& letter, int left, DimBand band) {
    return {code, value, letter, left, 100 - left, band};
}

// INFP-T: I clear 70 %, N mild, F near the line, P clear, AT mild.
MbtiResult personaResult(bool withAt = true) {
    // Each letter here is the right pole, while value is the size of the lean without a sign. The
    // left share follows from it as 50 - 50 * value: 0.4 gives 30, 0.24 gives 38, 0.04 gives 48
    // and 0.2 gives 40.
    MbtiResult r;
    r.scores = {dim(u"EI"_s, 0.4, u"I"_s, 30, DimBand::clear), dim(u"SN"_s, 0.24, u"N"_s, 38, DimBand::mild),
                dim(u"TF"_s, 0.04, u"F"_s, 48, DimBand::center), dim(u"JP"_s, 0.4, u"P"_s, 30, DimBand::clear)};
    r.typeRaw = u"INFP"_s;
    // Without AT the result has four scores and no suffix. The tests use that form to check that
    // the emotion note, the fifth trait and the AT prompt line drop out.
    if (withAt) {
        r.scores << dim(u"AT"_s, 0.2, u"T"_s, 40, DimBand::mild);
        r.atSuffix = u"-T"_s;
    }
    return r;
}

TypeContent content() {
    TypeContent c;
    c.code = u"INFP"_s;
    c.name = u"调停者"_s;
    c.tagline = u"温柔的理想主义者。"_s;
    return c;
}

}  // namespace

TEST(MbtiPersona, PronouncedResult) {
    const MbtiPersona p = buildMbtiPersona(textsBank(), std::nullopt, content(), personaResult());
    // EI and JP tie at 0.4: the earlier one is the strongest.
    EXPECT_EQ(p.headline, u"调停者的「精力来源」最鲜明：内向 70%"_s);
    EXPECT_EQ(p.focusLine, u"精力来源 · 内向 70%"_s);
    EXPECT_EQ(p.portrait,
              u"作为调停者，你靠独处回血，习惯先在心里想清楚；先抓可能性和关联，脑子里常同时开着几条线；"
              u"做决定先照顾人的感受，很容易察觉气氛变化；靠弹性和选择保持松弛，临时起意也不慌。"_s);
    // Only TF is in the centre band, so it alone is named. The note uses the left pole's name, 思考,
    // although the scored letter is F.
    EXPECT_EQ(p.balanceNote, u"思考这几项更贴线，不是没主见，而是会看情境切换。"_s);
    EXPECT_EQ(p.emotionNote, u"情绪底盘偏敏感：你对风险和他人的反应更敏锐，也更容易反复咀嚼一句话。"_s);
    EXPECT_EQ(p.traits, (QStringList{u"独处回血"_s, u"联想可能"_s, u"感受先行"_s, u"弹性留白"_s, u"高敏雷达"_s}));
    EXPECT_EQ(p.tip, u"今天可以试试：遇到需要站队的场景，先多给自己十分钟再下结论；给自己留一段不被打扰的独处时间。"_s);
}

TEST(MbtiPersona, ConfirmedTypeFlipsThePole) {
    // The confirmed letter picks the pole and the scored shares stay as they are. EI scored 30 /
    // 70, so confirming E shows 外向 with its own 30%, not 70%.
    const MbtiPersona p = buildMbtiPersona(textsBank(), u"ENFP"_s, content(), personaResult());
    EXPECT_EQ(p.headline, u"调停者的「精力来源」最鲜明：外向 30%"_s);
    EXPECT_EQ(p.traits.first(), u"人群充电"_s);
}

TEST(MbtiPersona, EveryBandCentreAndNoAt) {
    MbtiResult r = personaResult(false);
    // Only the bands change and the values stay at 0.4 and below, so the flat headline depends on
    // the band and not on the size of the lean.
    for (DimScore& s : r.scores) s.band = DimBand::center;
    const MbtiPersona p = buildMbtiPersona(textsBank(), std::nullopt, content(), r);
    EXPECT_EQ(p.headline, u"四项都贴线，你更像随情境切换的「变色龙型」"_s);
    EXPECT_EQ(p.focusLine, u"四项倾向都不算强，你的适配面比单一类型更宽。"_s);
    EXPECT_EQ(p.balanceNote, u"外向、实感、思考、判断这几项更贴线，不是没主见，而是会看情境切换。"_s);
    EXPECT_FALSE(p.emotionNote);
    EXPECT_EQ(p.traits.size(), 4);
    EXPECT_TRUE(p.tip.startsWith(u"今天可以试试：遇到需要站队的场景，先多给自己十分钟再下结论；给自己留一段"_s));

    for (DimScore& s : r.scores) s.band = DimBand::clear;
    const MbtiPersona clear = buildMbtiPersona(textsBank(), std::nullopt, content(), r);
    EXPECT_EQ(clear.balanceNote, u"四个主维度都有比较清晰的方向，按这套默认设置走会很省力。"_s);
    EXPECT_EQ(clear.tip, u"今天可以试试：给自己留一段不被打扰的独处时间；把一个飘着的联想写成一句可执行的话。"_s);
}

TEST(MbtiPersona, ShortStoredTypeDoesNotFail) {
    // A stored code of two letters has none for TF and JP. Five traits must still come out, one
    // for each scored dimension, AT included.
    const MbtiPersona p = buildMbtiPersona(textsBank(), u"EN"_s, content(), personaResult());
    EXPECT_EQ(p.traits.size(), 5);
}

TEST(MbtiInsight, PromptGolden) {
    const QString prompt = MbtiAi::insightPrompt(textsBank(), content(), personaResult(), u"ENFP"_s);
    // The left share is printed before the right one whichever side won, and the band sets the
    // words in brackets: clear 倾向明确, mild 倾向温和, center 贴线，倾向不明显. The confirmed type is compared
    // without the -T suffix.
    EXPECT_EQ(prompt,
              u"一位用户完成了 16 型人格测试，结果如下：\n类型：INFP-T（调停者）\n"
              u"用户作答类型为 INFP，但自评确认更接近 ENFP。\n"
              u"EI：外向30% / 内向70%（倾向明确）\nSN：实感38% / 直觉62%（倾向温和）\n"
              u"TF：思考48% / 情感52%（贴线，倾向不明显）\nJP：判断30% / 知觉70%（倾向明确）\n"
              u"AT：稳定40% / 敏感60%（倾向温和）\n\n该类型的通用画像：温柔的理想主义者。\n\n"
              u"请为他写一段 150~220 字的个性化解读，要求：\n"
              u"1. 结合每个维度的具体百分比说话，贴线维度要指出\"这一项两边都沾一点\"，不要当成铁律；\n"
              u"2. 写具体行为画面（工作/社交/独处时的样子），不要空泛的夸奖，不要\"你是一个……的人\"式标签堆砌；\n"
              u"3. 指出一个他最容易踩的坑，并给一条可执行的小建议；\n"
              u"4. 语气温和、直接，像懂他的朋友，不要心理学术语，不要emoji，不要标题和列表，一整段或两段。"_s);
    // The same type confirmed, or none, adds no line; without AT four lines and no suffix.
    const QString plain = MbtiAi::insightPrompt(textsBank(), content(), personaResult(false), u"INFP"_s);
    // The EI line following the type line directly shows that no confirmation line was put between
    // them.
    EXPECT_TRUE(plain.startsWith(u"一位用户完成了 16 型人格测试，结果如下：\n类型：INFP（调停者）\nEI："_s));
    EXPECT_FALSE(plain.contains(u"AT："_s));
}

TEST(MbtiInsight, ThroughTheGateway) {
    // The two cases pin the length limit from both sides: 60 characters are kept and 59 give no
    // text. The first reply is padded with line breaks and spaces, which must be gone from the
    // result.
    struct Case { QString reply; std::optional<QString> text; } cases[] = {
        {u"\n\n"_s + QString(60, u'读') + u"  \n"_s, QString(60, u'读')},
        {QString(59, u'读'), std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh gateway for each case, so lastBody is the request this case sent.
        TestGateway gw;
        gw.complete(c.reply);
        EXPECT_EQ(waitTask(MbtiAi::insight(textsBank(), content(), personaResult(), std::nullopt)), c.text);
        const QJsonObject body = gw.lastBody();
        EXPECT_EQ(body.value(u"max_tokens").toInt(), 900);
        EXPECT_DOUBLE_EQ(body.value(u"temperature").toDouble(), 0.7);
        const QJsonArray messages = body.value(u"messages").toArray();
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages[0].toObject().value(u"content").toString(), MbtiAi::systemText());
        EXPECT_EQ(messages[1].toObject().value(u"content").toString(),
                  MbtiAi::insightPrompt(textsBank(), content(), personaResult(), std::nullopt));
    }
    TestGateway failing;
    failing.reply({.status = 429, .body = "{}"});
    // A refused request ends as an empty result and not as an exception, so the caller handles it
    // like a reply that is too short.
    EXPECT_EQ(waitTask(MbtiAi::insight(textsBank(), content(), personaResult(), std::nullopt)), std::nullopt);
}

TEST(MbtiShare, TextGolden) {
    // Each dimension line stands on its own row between blank lines. The link is built with the
    // same helper the app uses, so the golden does not depend on the host, and only the https
    // scheme is pinned below.
    EXPECT_EQ(mbtiShareText({u"内向 70%"_s, u"直觉 62%"_s}, u"调停者"_s, u"温柔的理想主义者。"_s, u"INFP-T"_s),
              u"我的 16 型人格是 INFP-T · 调停者\n温柔的理想主义者。\n\n内向 70%\n直觉 62%\n\n来 Tovra 测测你的类型 → "_s +
                  tovraWebLink(u"/#/mbti"_s));
    EXPECT_TRUE(tovraWebLink(u"/#/mbti"_s).startsWith(u"https://"_s));
}

TEST(MbtiCopy, DimensionTexts) {
    const auto& copy = dimCopy();
    EXPECT_EQ(copy.value(u"EI"_s).title, u"精力来源"_s);
    EXPECT_EQ(copy.value(u"AT"_s).title, u"情绪底盘"_s);
    // AT has a title but no pole texts, unlike the four main dimensions, which have two each. Code
    // that reads poles must allow for the empty map.
    EXPECT_TRUE(copy.value(u"AT"_s).poles.isEmpty());
    EXPECT_TRUE(copy.value(u"SN"_s).describe(u"N"_s).endsWith(u"脑子里常同时展开好几条\"如果……会怎样\"。"_s));
    EXPECT_EQ(copy.value(u"EI"_s).note, u"内向 ≠ 社恐，外向 ≠ 会来事。内向的人也可以是社交高手，只是社交更耗电。"_s);
    for (const QString code : {u"EI"_s, u"SN"_s, u"TF"_s, u"JP"_s}) EXPECT_EQ(copy.value(code).poles.size(), 2);
}
