// The reading of the sign: prompts, the segmented and JSON parsers, the step
// check, and the stream against the loopback gateway (throttle, retries,
// fallback, cache).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "fortune/fortune_ai.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "support/test_gateway.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// At 43 characters this reading lies inside the limits tested below, at least 30 and at most 260,
// so it comes through the parsers uncut and unrejected. Shortening it under 30 would make the
// tests that expect a finished reading fail.
const QString kRead = u"你今天大概会把那封邮件改到第四遍。先把第一版发出去，附一句细节我再补，比继续磨更省力。"_s;

// A whole reply in the seven sections, one gateway line per entry.
QStringList replyLines(const QString& step = u"把桌上那三个杯子洗掉"_s) {
    // Fifteen pieces: seven markers and eight lines of content, the poem having two. The count
    // matters to the throttle test, and the last piece has no newline. The full stops after the 忌
    // and 便签 texts are there to show that the parser drops the first and keeps the second.
    return {u"@@签题\n"_s, u"先递一句话\n"_s, u"@@诗\n"_s, u"案头积了三日的稿\n"_s, u"今日先发第一版\n"_s,
            u"@@读签\n"_s, kRead + u"\n"_s, u"@@关键词\n"_s, u"先发初版、少改两遍、留补的余地\n"_s,
            u"@@今日一小步\n"_s, step + u"\n"_s, u"@@忌\n"_s, u"再改第四遍。\n"_s, u"@@便签\n"_s,
            u"稿子怕的不是粗，是停在手里。"_s};
}

QList<QByteArray> deltas(const QStringList& pieces) {
    QList<QByteArray> out;
    for (const QString& p : pieces) out << TestGateway::delta(p);
    return out;
}

// Slot 0 picks the first card of level 6 whatever the user's hash says, so the expected title 核
// and kind 事业签 do not depend on the hash.
Fortune signOfDay() { return fortuneForDay(6, QDate(2026, 12, 15), u"guest"_s, 0, 0); }  // xq-01

// The time comes from the pinned clock while the sign and the fixture's cache key name 2026-12-15
// outright. They agree as long as the fixture pins the clock to that day.
FortuneAiRequest request() {
    FortuneAiRequest r;
    r.cardName = u"山野"_s;
    r.now = Clock::now();
    r.fortune = signOfDay();
    r.lunar = u"冬月廿六"_s;
    r.userKey = u"guest"_s;
    r.streak = 12;
    r.weekday = u"周二"_s;
    return r;
}

// Collects the deliveries in order and blocks until the stream's task is done, so the callback may
// capture locals by reference. A delivery is recorded before extra is asked, so the one that
// cancels is still in the list. With no extra the stream is told to go on.
QList<FortuneAiSign> run(FortuneAiRequest r, std::function<bool(const FortuneAiSign&)> extra = {}) {
    QList<FortuneAiSign> got;
    waitTask(FortuneAi::streamOrGenerate(std::move(r), [&](const FortuneAiSign& s) {
        got << s;
        return extra ? extra(s) : true;
    }));
    return got;
}

class FortuneStream : public AppFixture {
protected:
    // Built from the same sign, day and user as request(), so a test can plant, read or remove the
    // entry that the stream will look up.
    QString cacheKey() const { return FortuneAi::cacheKey(signOfDay(), QDate(2026, 12, 15), u"guest"_s); }
};

}  // namespace

// ---------------------------------------------------------------- prompts

TEST(FortunePrompt, SystemPromptIsSixtyEightLinesWithAFinalNewline) {
    const QString p = FortuneAi::systemPrompt();
    ASSERT_TRUE(p.endsWith(u'\n'));
    // The final newline is taken off first; otherwise split would add an empty 69th entry. The
    // size is asserted before indexing, since lines[67] is the last valid index.
    const QStringList lines = p.chopped(1).split(u'\n');
    ASSERT_EQ(lines.size(), 68);
    EXPECT_TRUE(lines[0].startsWith(u"你是 Tovra 手账 App「每日打卡」里的签房先生。"_s));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[23], u"【输出】"_s);
    EXPECT_EQ(lines[25], u"@@签题"_s);
    EXPECT_EQ(lines[67], u"如果信息里没有签类或卡面，就按等级写，不要编造当天发生了什么。"_s);
}

TEST(FortunePrompt, UserPromptLinesInOrder) {
    FortunePromptInput in;
    in.angle = u"钱和账目"_s;
    in.title = u"核"_s;
    in.text = u"签文。"_s;
    in.yi = u"甲、乙"_s;
    in.ji = u"丙"_s;
    in.cardName = u"山野"_s;
    in.date = QDate(2025, 3, 5);
    in.festival = u"春节"_s;
    in.kindLabel = u"事业签"_s;
    in.levelName = u"下签"_s;
    in.lunar = u"二月初六"_s;
    in.streak = 3;
    in.term = u"惊蛰"_s;
    in.weekday = u"周三"_s;
    // The closing instruction is the same in both expectations below: it follows one blank line
    // however many optional lines come before it.
    const QString tail =
        u"请按系统要求写这一支签的今日解。原有签题与签文只作基调参考，可以另起一个更贴今天的签题，但等级和签类不要改。「do」那一句请落到今天十分钟内真能做完的一件具体事上，写清楚对象和数量。这支签今天也会发给别人，请只从上面那个切口读，不要写成「谁都能用」的一段通用签文。"_s;
    EXPECT_EQ(buildFortunePrompt(in),
              u"日期：2025 年 3 月 5 日，周三\n农历：二月初六\n节日：春节\n节气：惊蛰\n连续打卡：3 天\n"
              u"今天抽到的签：下签 · 事业签\n原有签题：核\n原有签文：签文。\n原有宜：甲、乙；原有忌：丙\n"
              u"今天翻开的卡面类别：山野\n今天这个人要从这个切口读：钱和账目\n\n"_s + tail);

    // Empty and missing parts leave their lines out.
    in.angle.clear();
    // Absence comes in two forms here: a reset optional (card face, lunar date, term) and a value
    // that is present but empty (angle, festival). Both must drop the whole line, label included,
    // and leave no blank line in its place.
    in.cardName.reset();
    in.festival = QString();
    in.lunar.reset();
    in.term.reset();
    EXPECT_EQ(buildFortunePrompt(in),
              u"日期：2025 年 3 月 5 日，周三\n连续打卡：3 天\n今天抽到的签：下签 · 事业签\n原有签题：核\n"
              u"原有签文：签文。\n原有宜：甲、乙；原有忌：丙\n\n"_s + tail);
}

TEST(FortunePrompt, AngleDependsOnUserDayAndLevel) {
    const QDate d(2025, 3, 5);
    // Day and level are held fixed in these three rows, so the difference comes from the user key
    // alone. The remainder is the index into the angle list, which makes the order of that list
    // part of what is tested.
    EXPECT_EQ(fortuneAngleFor(d, 6, u"guest"_s), u"注意力和专注"_s);                 // hash mod 9 = 1
    EXPECT_EQ(fortuneAngleFor(d, 6, u"小明"_s), u"时间和安排：先做哪件、拖哪件"_s);       // mod 9 = 5
    EXPECT_EQ(fortuneAngleFor(d, 6, u"阿青"_s), u"情绪的来处，不是情绪本身"_s);     // mod 9 = 8
}

TEST(FortunePrompt, CacheKeyByDayLevelAndUser) {
    const Fortune card = fortuneForDay(6, QDate(2025, 3, 5), u"guest"_s, 0, 0);
    const Fortune festival = kFestivalFortunes.value(u"chunjie"_s);
    // The user key is trimmed before use, and a blank one drops its underscore too, so the key
    // ends at the level. A festival sign carries no level index and is filed under 0.
    struct Case { Fortune sign; QString user; QString key; } cases[] = {
        {card, u"guest"_s, u"tovra_fortune_ai_2025-03-05_6_guest"_s},
        {card, u" 小明 "_s, u"tovra_fortune_ai_2025-03-05_6_小明"_s},
        {card, u"  "_s, u"tovra_fortune_ai_2025-03-05_6"_s},
        {festival, u"guest"_s, u"tovra_fortune_ai_2025-03-05_0_guest"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(FortuneAi::cacheKey(c.sign, QDate(2025, 3, 5), c.user), c.key);
}

// ---------------------------------------------------------------- parsing

TEST(FortuneParse, SegmentedReplyInBothMarkerStyles) {
    // The reply strays from the requested form in several ways: a greeting before the first
    // marker, a title on its marker's own line, a number and a dash before the poem lines, quotes
    // around a keyword and the step, mixed keyword separators, and a note broken over two lines.
    const QString at = u"好的，这是今天的签：\n@@签题 先递一句话\n@@诗\n1. 案头积了三日的稿\n- 今日先发第一版\n@@读签\n"_s + kRead +
                       u"\n@@关键词\n「先发初版」、少改两遍，留补的余地\n@@今日一小步\n“把桌上那三个杯子洗掉。”\n@@忌\n再改第四遍。\n"
                       u"@@便签\n稿子怕的不是粗，\n是停在手里。"_s;
    QString brackets = at;
    // Turns @@签题 into 【签题】. The lazy match stops at the first space, colon or newline, so the text
    // that follows a marker on the same line stays outside the brackets.
    brackets.replace(QRegularExpression(u"@@(\\S+?)(?=[ ：\\n])"_s), u"【\\1】"_s);
    for (const QString& text : {at, brackets}) {
        const auto s = parseSegmentedSign(text);
        ASSERT_TRUE(s) << text.toStdString();
        EXPECT_EQ(s->title, u"先递一句话"_s);
        EXPECT_EQ(s->poem, (QStringList{u"案头积了三日的稿"_s, u"今日先发第一版"_s}));
        EXPECT_EQ(s->read, kRead);
        EXPECT_EQ(s->keywords, (QStringList{u"先发初版"_s, u"少改两遍"_s, u"留补的余地"_s}));
        EXPECT_EQ(s->do_, u"把桌上那三个杯子洗掉"_s);
        EXPECT_EQ(s->dont, u"再改第四遍"_s);
        // The line break inside the note becomes one space, and its full stop stays, whereas the
        // step and the 忌 text lose theirs.
        EXPECT_EQ(s->note, u"稿子怕的不是粗， 是停在手里。"_s);
        // A parser never marks its result finished in this case, even for a complete reply; in the
        // stream tests that flag arrives with the last delivery.
        EXPECT_FALSE(s->finished);
    }
}

TEST(FortuneParse, PartialTakesOnlyClosedSections) {
    const QString whole = replyLines().join(QString());
    // Cutting right before @@忌 leaves the step's text and its newline in place. The section still
    // counts as open, because what closes it is the next marker and not the line end.
    const qsizetype inStep = whole.indexOf(u"@@忌"_s);
    const auto open = parseSegmentedSign(whole.left(inStep), true);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->title, u"先递一句话"_s);
    EXPECT_EQ(open->keywords.size(), 3);
    EXPECT_TRUE(open->do_.isEmpty());  // still inside 今日一小步

    // The four extra characters are @@忌 and its newline: enough to close the step and open the
    // next section, which has no text yet.
    const auto next = parseSegmentedSign(whole.left(inStep + 4), true);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->do_, u"把桌上那三个杯子洗掉"_s);
    EXPECT_TRUE(next->dont.isEmpty());
    // With no marker after it, the note is missing from a partial parse even when the text is
    // complete. It appears once the reply is parsed as final.
    EXPECT_TRUE(parseSegmentedSign(whole, true)->note.isEmpty());  // the last section never closes
    EXPECT_FALSE(parseSegmentedSign(u"@@签题\n"_s, true));          // nothing yet
    // A single character under the title marker is enough for a value here, while the bare marker
    // above gives none. The stream's count of partials rests on this difference.
    EXPECT_TRUE(parseSegmentedSign(u"@@签题\n先"_s, true));         // partial readings need no read
}

TEST(FortuneParse, FinalReadingNeedsTitleAndThirtyCharacters) {
    // 29 characters is one short of the minimum. The same title with 30 passes, and 80 characters
    // without a title fail, so both conditions are needed.
    const QString r29 = QString(29, u'读');
    struct Case { QString title; QString read; bool ok; } cases[] = {
        {u"一"_s, r29, false}, {u"一"_s, r29 + u'读', true}, {QString(), QString(80, u'读'), false},
    };
    for (const auto& c : cases) {
        const QString text = u"@@签题\n"_s + c.title + u"\n@@读签\n"_s + c.read;
        EXPECT_EQ(parseSegmentedSign(text).has_value(), c.ok) << c.title.toStdString() << c.read.size();
        // The same three cases go through the JSON parser, which must apply the same minimum as
        // the segmented one.
        const QString json = u"{\"title\":\""_s + c.title + u"\",\"read\":\""_s + c.read + u"\"}"_s;
        EXPECT_EQ(parseAiSign(json).has_value(), c.ok);
    }
    // Overlong parts are cut and not refused: a title of 20 characters becomes 14 and a reading of
    // 300 becomes 260.
    const auto cut = parseSegmentedSign(u"@@签题\n"_s + QString(20, u'题') + u"\n@@读签\n"_s + QString(300, u'读'));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->title.size(), 14);
    EXPECT_EQ(cut->read.size(), 260);
}

TEST(FortuneParse, FencesAndLineEndsAreTolerated) {
    // Mixes \r\n with a lone \r, wraps the reply in a code fence, quotes the title and puts a
    // colon after the second marker. None of these may end up in the title or the reading.
    const QString text = u"```text\r\n@@签题\r\n「先手」\r@@读签：\r\n"_s + kRead + u"\r\n```"_s;
    const auto s = parseSegmentedSign(text);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, u"先手"_s);
    EXPECT_EQ(s->read, kRead);
}

TEST(FortuneParse, JsonReplies) {
    // The poem arrives as one string with three different separators. It splits into four lines,
    // of which the first three are kept. Keywords are trimmed and the empty one is dropped, and
    // the markdown stars and the # are stripped.
    const QString json = u"```json\n{\"title\":\"**先手**\",\"poem\":\"一句｜二句/三句|四句\",\"read\":\""_s + kRead +
                         u"\",\"keywords\":[\" 甲 \",\"\",\"乙\"],\"do\":\"把杯子洗了。\",\"dont\":\"熬夜；\",\"note\":\"#便签\"}\n```"_s;
    const auto s = parseAiSign(json);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, u"先手"_s);
    EXPECT_EQ(s->poem, (QStringList{u"一句"_s, u"二句"_s, u"三句"_s}));
    EXPECT_EQ(s->keywords, (QStringList{u"甲"_s, u"乙"_s}));
    EXPECT_EQ(s->do_, u"把杯子洗了"_s);
    EXPECT_EQ(s->dont, u"熬夜"_s);
    EXPECT_EQ(s->note, u"便签"_s);
    // In order: no braces, braces the wrong way round, braces around something that is not JSON,
    // an array, and an object whose title is a number and which has no reading. Each gives no
    // value.
    for (const QString& bad : {u"没有括号"_s, u"}反了{"_s, u"{不是 JSON}"_s, u"[1, 2]"_s, u"{\"title\":1}"_s})
        EXPECT_FALSE(parseAiSign(bad)) << bad.toStdString();
}

// ---------------------------------------------------------------- the step

TEST(FortuneStep, ReasonableStepTable) {
    // The check works on the cleaned text, so the list number and the quotes do not hide the verb
    // that must come first. A body action passes without naming an object, while a step that
    // starts properly can still fail on its content, such as a person, a purchase or going out.
    struct Case { QString step; bool ok; } cases[] = {
        {u"把桌上那三个杯子洗掉"_s, true},
        {u"1. 把鞋柜里最外面的两双鞋摆正"_s, true},  // the list mark goes first
        {u"「把沙发上三件衣服挂回衣柜」"_s, true},
        {u"深呼吸三次，再把肩膀转一转"_s, true},      // a body action
        {u"给妈妈发一句今天到家了"_s, false},         // another person
        {u"整理一下房间"_s, false},                   // short and vague
        {u"把桌上的文件交给老板签字"_s, false},       // a person
        {u"把写好的那段话发消息过去"_s, false},       // contact
        {u"把垃圾袋拎着下楼扔掉再回来"_s, false},     // going out
        {u"把购物车里那件衣服下单买了"_s, false},     // buying
        {u"把今天的计划写在一张纸上"_s, false},       // vague
        {u"今天把桌面上的三样东西归位"_s, false},     // no verb first
        {u"把那件一直拖着的事做完它"_s, false},       // nothing at hand
        {QString(31, u'把'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isReasonableStep(c.step), c.ok) << c.step.toStdString();
}

TEST(FortuneStep, FallbackKeepsAGoodOwnStepElseTakesTheDaysEntry) {
    Fortune sign = fortuneForDay(6, QDate(2025, 3, 5), u"guest"_s, 0, 0);
    // The sign's own step involves another person, so it is turned down and the table entry at
    // index 5 is used: 2165 is 72 times 30 plus 5.
    sign.step = u"给妈妈打个电话"_s;
    // (2025 + 42 + 93 + 5) mod 30 = 5
    EXPECT_EQ(fallbackStepFor(sign, QDate(2025, 3, 5)), u"把衣柜最外面的两件衣服挂好"_s);
    // An acceptable own step is kept, and it comes back without the spaces around it.
    sign.step = u"  把杯子洗了倒扣在架子上 "_s;
    EXPECT_EQ(fallbackStepFor(sign, QDate(2025, 3, 5)), u"把杯子洗了倒扣在架子上"_s);
    Fortune festival = kFestivalFortunes.value(u"chunjie"_s);  // no step, level 0
    // Level 0 removes the 42 from the sum above: 2123 mod 30 gives index 23.
    EXPECT_EQ(fallbackStepFor(festival, QDate(2025, 3, 5)), FortuneAi::fallbackSteps()[(2025 + 93 + 5) % 30]);
}

// ---------------------------------------------------------------- the stream

TEST_F(FortuneStream, StreamsThrottledPartialsThenStoresAndFinishes) {
    TestGateway gw;
    // The reply is queued before run(), which blocks until the stream has ended.
    gw.stream(deltas(replyLines()));
    const QList<FortuneAiSign> got = run(request());  // the pinned clock never moves: one partial, then the end
    ASSERT_EQ(got.size(), 2);
    EXPECT_FALSE(got[0].finished);
    EXPECT_EQ(got[0].title, u"先递一句话"_s);
    EXPECT_TRUE(got[1].finished);
    EXPECT_EQ(got[1].do_, u"把桌上那三个杯子洗掉"_s);
    EXPECT_EQ(got[1].note, u"稿子怕的不是粗，是停在手里。"_s);

    // The request carries exactly two messages, the system prompt unchanged and then the user
    // prompt built from the request.
    const QJsonObject body = gw.lastBody();
    EXPECT_EQ(body.value(u"max_tokens").toInt(), 820);
    EXPECT_DOUBLE_EQ(body.value(u"temperature").toDouble(), 0.8);
    const QJsonArray messages = body.value(u"messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value(u"content").toString(), FortuneAi::systemPrompt());
    const QString prompt = messages[1].toObject().value(u"content").toString();
    EXPECT_EQ(messages[1].toObject().value(u"role").toString(), u"user"_s);
    EXPECT_TRUE(prompt.contains(u"今天抽到的签：下签 · 事业签\n原有签题：核\n"_s)) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(u"农历：冬月廿六\n"_s));
    EXPECT_TRUE(prompt.contains(u"今天这个人要从这个切口读："_s + fortuneAngleFor(QDate(2026, 12, 15), 6, u"guest"_s)));

    // Compared as exact text, so the key order and the compact form are part of what is stored.
    // The values are the cleaned ones, without the full stop after 再改第四遍, and the finished flag is
    // not written.
    EXPECT_EQ(Prefs::getString(cacheKey()),
              u"{\"title\":\"先递一句话\",\"poem\":[\"案头积了三日的稿\",\"今日先发第一版\"],\"read\":\""_s + kRead +
                  u"\",\"keywords\":[\"先发初版\",\"少改两遍\",\"留补的余地\"],\"do\":\"把桌上那三个杯子洗掉\","
                  u"\"dont\":\"再改第四遍\",\"note\":\"稿子怕的不是粗，是停在手里。\"}"_s);
}

TEST_F(FortuneStream, PartialsAreSpacedByNinetyMilliseconds) {
    // At 89 ms the second piece comes too soon and is dropped, and since nothing else moves the
    // clock, so are the rest: one partial. At 90 ms each piece is on time; of the fifteen, the
    // first is a bare marker and gives nothing, which leaves 14.
    struct Case { qint64 step; int partials; } cases[] = {{89, 1}, {90, 14}};
    for (const auto& c : cases) {
        // The first case stores its reading, and without this removal the second would be answered
        // from the cache.
        waitTask(Prefs::remove(cacheKey()));
        TestGateway gw;
        gw.stream(deltas(replyLines()));
        // Each delivery moves the clock on; chunks that come sooner are dropped.
        const QList<FortuneAiSign> got = run(request(), [&](const FortuneAiSign&) {
            Clock::advance(c.step);
            return true;
        });
        ASSERT_FALSE(got.isEmpty());
        EXPECT_TRUE(got.last().finished);
        // The finished delivery is subtracted; it comes whatever the spacing.
        EXPECT_EQ(got.size() - 1, c.partials) << c.step;
    }
}

TEST_F(FortuneStream, CachedReadingIsFinishedAtOnceWithItsStepRechecked) {
    // The stored step names another person. It stands for an entry whose step does not pass the
    // check, so a cached step must be tested again when it is read.
    const QString stored = u"{\"title\":\"旧签\",\"read\":\""_s + kRead + u"\",\"do\":\"给妈妈打个电话问问\"}"_s;
    waitTask(Prefs::setString(cacheKey(), stored));
    TestGateway gw;
    const QList<FortuneAiSign> got = run(request());
    EXPECT_EQ(gw.requestCount(), 0);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].finished);
    EXPECT_EQ(got[0].title, u"旧签"_s);
    EXPECT_EQ(got[0].do_, fallbackStepFor(signOfDay(), QDate(2026, 12, 15)));
}

TEST_F(FortuneStream, CorruptOrRejectedCacheAsksTheGateway) {
    // The first two entries fail as JSON objects; the third is well formed but its two-character
    // reading is under the minimum. In each case the gateway is asked once and the bad entry is
    // overwritten.
    for (const QString& bad : {u"{不是 JSON"_s, u"[1,2]"_s, u"{\"title\":\"短\",\"read\":\"太短\"}"_s}) {
        waitTask(Prefs::setString(cacheKey(), bad));
        TestGateway gw;
        gw.stream(deltas(replyLines()));
        const QList<FortuneAiSign> got = run(request());
        EXPECT_EQ(gw.requestCount(), 1) << bad.toStdString();
        ASSERT_FALSE(got.isEmpty());
        EXPECT_TRUE(got.last().finished);
        EXPECT_NE(Prefs::getString(cacheKey()), bad);
    }
}

TEST_F(FortuneStream, GatewayErrorIsRetriedOnceAfterAPause) {
    TestGateway gw;
    // Queued replies are used in order: the error answers the first request, the stream the
    // second.
    gw.reply({.status = 500, .body = "{}"});
    gw.stream(deltas(replyLines()));
    const QList<FortuneAiSign> got = run(request());
    EXPECT_EQ(gw.requestCount(), 2);
    ASSERT_FALSE(got.isEmpty());
    EXPECT_TRUE(got.last().finished);
}

TEST_F(FortuneStream, TwoFailuresCloseWithoutAReading) {
    struct Case { const char* what; bool unreadable; } cases[] = {{"gateway errors", false}, {"unreadable replies", true}};
    for (const auto& c : cases) {
        TestGateway gw;
        for (int i = 0; i < 2; ++i) {
            // An unreadable reply is a successful response whose text has neither markers nor
            // braces. It uses up a try just as a gateway error does.
            if (c.unreadable) gw.stream(deltas({u"今天不想写签。"_s}));
            else gw.reply({.status = 502, .body = "{}"});
        }
        // A third try would pick up this good reply and deliver a reading, so the checks below
        // would notice it.
        gw.stream(deltas(replyLines()));  // never reached
        const QList<FortuneAiSign> got = run(request());
        EXPECT_EQ(gw.requestCount(), 2) << c.what;
        EXPECT_TRUE(got.isEmpty()) << c.what;
        EXPECT_FALSE(Prefs::getString(cacheKey())) << c.what;
    }
}

TEST_F(FortuneStream, UnreadableReplyIsRetriedAndAJsonReplyIsRead) {
    TestGateway gw;
    // The title is there but the reading is not, so the final parse refuses the reply and a second
    // request follows.
    gw.stream(deltas({u"@@签题\n只有题\n"_s}));
    gw.stream(deltas({u"{\"title\":\"先手\",\"read\":\""_s + kRead + u"\",\"do\":\"给同事发消息\",\"dont\":\"拖\"}"_s}));
    const QList<FortuneAiSign> got = run(request());
    EXPECT_EQ(gw.requestCount(), 2);
    ASSERT_FALSE(got.isEmpty());
    const FortuneAiSign& last = got.last();
    EXPECT_TRUE(last.finished);
    EXPECT_EQ(last.title, u"先手"_s);
    EXPECT_EQ(last.dont, u"拖"_s);
    // Only the step that breaks the rules is replaced.
    EXPECT_EQ(last.do_, fallbackStepFor(signOfDay(), QDate(2026, 12, 15)));
}

TEST_F(FortuneStream, CancelStopsAtTheNextDelivery) {
    TestGateway gw;
    gw.stream(deltas(replyLines()));
    // The first partial is recorded and then answered with false. No finished delivery follows and
    // nothing is cached, so a later opening would not find half a reading.
    const QList<FortuneAiSign> got = run(request(), [](const FortuneAiSign&) { return false; });
    ASSERT_EQ(got.size(), 1);
    EXPECT_FALSE(got[0].finished);
    EXPECT_FALSE(Prefs::getString(cacheKey()));
}
