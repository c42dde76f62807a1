// The relationship test's insight prompt and call, and its share text.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "kei/kei_ai.h"
#include "support/test_gateway.h"
#include "support/wait_task.h"
#include "utils/web_site.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

KeiResult sampleResult() {
    KeiResult r;
    r.typeId = u"harbor"_s;
    r.typeName = u"港湾型"_s;
    r.attachment = u"安全型"_s;
    r.profileMode = u"单核"_s;
    r.stabilityPct = 82;
    r.sharpness = 64;
    KeiTypeScore a;
    a.name = u"港湾型"_s;
    a.pct = 41.26;
    KeiTypeScore b;
    b.name = u"灯塔型"_s;
    b.pct = 12;
    r.ranked = {a, b};
    KeiDimensionScore d;
    d.name = u"亲近"_s;
    d.low = u"疏离"_s;
    d.high = u"靠近"_s;
    d.mean = -1.0 / 3.0;
    d.ciLow = -0.5;
    d.ciHigh = -0.126;
    KeiDimensionScore e = d;
    e.name = u"表达"_s;
    e.low = u"内收"_s;
    e.high = u"外放"_s;
    e.mean = 0.5;
    e.ciLow = 0.3;
    e.ciHigh = 0.7;
    r.dims = {d, e};
    return r;
}

KeiPrototype prototype() {
    KeiPrototype p;
    p.id = u"harbor"_s;
    p.name = u"港湾型"_s;
    p.en = u"Harbor"_s;
    p.tagline = u"安稳地接住彼此。"_s;
    return p;
}

// The prompt's closing instructions, shared by both prompt tests. The leading line break follows
// the one that ends the last data line, so a blank line separates data from instructions.
const QString kAsk =
    u"\n请为他写一段 160~230 字的个性化关系解读，要求：\n"
    u"1. 结合依恋象限与几个最突出的维度分值，描摹他在亲密关系里真实可见的互动画面（例如消息延迟、对方靠近或发生冷战时的本能反应）；\n"
    u"2. 如果主型稳定率偏低或模长较均衡，点出他容易在不同姿态之间摇摆的特点，不要把原型当成死标签；\n"
    u"3. 指出一个他在亲密关系里最容易反复踩进的循环，并给一条当下就能尝试的具体沟通动作；\n"
    u"4. 语气温和、真诚、像懂他的朋友，不要堆砌心理学术语，不要 emoji，不要标题和列表，分成一到两段。"_s;

}  // namespace

// Compares the whole prompt, so a change to wording, line order or line breaks has to be made here
// too.
TEST(KeiInsight, PromptGolden) {
    KeiResult r = sampleResult();
    r.driftName = u"灯塔型"_s;
    r.driftPct = 18;
    KeiCompat best;
    best.name = u"灯塔型"_s;
    // Copied from best and then renamed. It sits in both partner lists, so the golden text shows
    // two names joined by 、 and also a list of one.
    KeiCompat other = best;
    other.name = u"风筝型"_s;
    r.compatBest = {best, other};
    r.compatHard = {other};
    EXPECT_EQ(KeiAi::insightPrompt(prototype(), r),
              u"一位用户完成了十二系亲密关系（成人依恋）测评，结果如下：\n主原型：港湾型（Harbor）\n原型描述：安稳地接住彼此。\n"
              u"依恋象限：安全型\n构型模式：单核（主型稳定率 82%，轮廓集中度 64/100）\n主次原型占比：港湾型 41.3%、灯塔型 12.0%\n"
              u"漂移倾向：有 18% 概率向灯塔型偏移\n五维坐标（范围 -1 到 +1，正值偏右端，负值偏左端）：\n"
              u"亲近（疏离 ↔ 靠近）：均值 -0.33（95% 区间 -0.50 ~ -0.13）\n表达（内收 ↔ 外放）：均值 0.50（95% 区间 0.30 ~ 0.70）\n"
              u"低摩擦协同原型：灯塔型、风筝型\n高张力磨合原型：风筝型\n"_s + kAsk);
}

// With no prototype the main line falls back to the result's typeName without the English name,
// and the description line drops out. The endsWith check has the instructions directly after the
// last dimension, which proves that neither partner line is printed.
TEST(KeiInsight, PromptWithoutPrototypeDriftOrPartners) {
    const QString p = KeiAi::insightPrompt(std::nullopt, sampleResult());
    EXPECT_TRUE(p.startsWith(u"一位用户完成了十二系亲密关系（成人依恋）测评，结果如下：\n主原型：港湾型\n依恋象限：安全型\n"_s));
    EXPECT_FALSE(p.contains(u"漂移倾向"_s));
    EXPECT_TRUE(p.endsWith(u"均值 0.50（95% 区间 0.30 ~ 0.70）\n"_s + kAsk));
}

TEST(KeiInsight, ThroughTheGateway) {
    // Sixty characters are accepted and come back without the surrounding whitespace, while 59
    // give no text.
    struct Case { QString reply; std::optional<QString> text; } cases[] = {
        {u"  "_s + QString(60, u'关') + u"\n"_s, QString(60, u'关')},
        {QString(59, u'关'), std::nullopt},
    };
    for (const auto& c : cases) {
        // A new gateway for each case, so lastBody() belongs to this case's request.
        TestGateway gw;
        gw.complete(c.reply);
        EXPECT_EQ(waitTask(KeiAi::insight(prototype(), sampleResult())), c.text);
        const QJsonObject body = gw.lastBody();
        EXPECT_EQ(body.value(u"max_tokens").toInt(), 900);
        EXPECT_DOUBLE_EQ(body.value(u"temperature").toDouble(), 0.7);
        const QJsonArray messages = body.value(u"messages").toArray();
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages[0].toObject().value(u"content").toString(), KeiAi::systemText());
    }
    // An error status ends in an empty result, the same outcome as a reply that is too short.
    TestGateway failing;
    failing.reply({.status = 500, .body = "{\"error\":{\"message\":\"坏了\"}}"});
    EXPECT_EQ(waitTask(KeiAi::insight(prototype(), sampleResult())), std::nullopt);
}

TEST(KeiShare, TextGolden) {
    EXPECT_EQ(keiShareText(prototype(), sampleResult()),
              u"我的十二系亲密关系原型是「港湾型」（安全型）\n安稳地接住彼此。\n\n主型稳定率 82% · 轮廓集中度 64/100 · 次核 灯塔型 12.0%"
              u"\n\n来 Tovra 测测你的关系原型 → "_s + tovraWebLink(u"/#/kei"_s));
    // With one ranked type left the secondary part of the figures line goes, and with no prototype
    // the tagline and its blank line go as well.
    KeiResult one = sampleResult();
    one.ranked.removeLast();
    EXPECT_EQ(keiShareText(std::nullopt, one),
              u"我的十二系亲密关系原型是「港湾型」（安全型）\n主型稳定率 82% · 轮廓集中度 64/100\n\n来 Tovra 测测你的关系原型 → "_s +
                  tovraWebLink(u"/#/kei"_s));
}
