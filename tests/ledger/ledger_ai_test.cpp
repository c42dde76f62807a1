// The ledger assistant: month context, chat replies and receipt answers
// read into drafts, categories resolved and dates read.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "ledger/ledger_ai.h"
#include "ledger/ledger_dates.h"
#include "ledger_test_support.h"
#include "support/test_gateway.h"
#include "toolkit/clock.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

QList<LedgerCategory> cats() { return LedgerStore::defaultCategories(); }

// Local time, and midnight when no time is given; the expectations for dates without a time rely
// on that default.
QDateTime aiAt(int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

}  // namespace

// Setup does not include init() here: a test that uses store() calls it first, and those that hand
// plain values to contextFor do without.
class LedgerAiTest : public ledger_test::StoreFixture {};

TEST_F(LedgerAiTest, ContextOfASmallMonthGolden) {
    init();
    store().addEntry(3550, u"food"_s, LedgerKind::expense, u"午饭"_s, aiAt(2026, 12, 14, 12, 5));
    store().addEntry(20000, u"shopping"_s, LedgerKind::expense, QString(), aiAt(2026, 12, 10, 20, 0));
    store().addEntry(800000, u"salary"_s, LedgerKind::income, u"十二月"_s, aiAt(2026, 12, 1, 9, 0));
    // Two edge cases in one entry: its category id is unknown, so the recent list shows it as 其他,
    // and its November date keeps it out of the December totals though it is still among the
    // recent entries.
    store().addEntry(1200, u"gone"_s, LedgerKind::expense, u"地铁"_s, aiAt(2026, 11, 30, 8, 30));
    LedgerPlan plan;
    plan.monthKey = u"2026-12"_s;
    plan.budget = 150000;
    plan.income = 1000000;
    plan.categoryBudgets = {{u"food"_s, 3000}};
    store().setPlan(plan);
    const QString key = u"2026-12"_s;
    const QString context =
        LedgerAi::contextFor(store().categoryBudgets(key), store().categories(), store().entriesInMonth(key), key,
                             aiAt(2026, 12, 15, 10), store().planFor(key), store().recentEntries(5), store().summaryFor(key));
    // Amounts are stored in cents. Spending is 3550 + 20000 = 23550, so 150000 - 23550 = 126450 is
    // left; over the 17 days from the 15th to the 31st, both included, that is 7438 cents, shown
    // as ¥74.38. Income of 800000 against a goal of 1000000 gives 80%, and food is 3550 - 3000 =
    // 550 over its budget. Whole amounts are shown without decimals, and the spending categories
    // are listed largest first.
    EXPECT_EQ(context,
              u"当前月份：2026 年 12 月\n"
              u"本月支出 ¥235.50，收入 ¥8,000，结余 ¥7,764.50；共 3 笔。\n"
              u"总预算 ¥1,500，已用 ¥235.50，剩余 ¥1,264.50，本月还剩 17 天，日均可用 ¥74.38。\n"
              u"收入目标 ¥10,000，完成度 80%。\n"
              u"分类预算执行：\n"
              u"- 餐饮：已用 ¥35.50 / 预算 ¥30（已超支 ¥5.50）\n"
              u"可用分类：餐饮(支出)、交通(支出)、购物(支出)、居住(支出)、娱乐(支出)、医疗(支出)、学习(支出)、人情(支出)、其他(支出)、工资(收入)、奖金(收入)、理财(收入)、兼职(收入)、红包(收入)、其他(收入)\n"
              u"本月支出分类：购物 ¥200、餐饮 ¥35.50。\n"
              u"最近账单：\n"
              u"- 12月14日 12:05 支出 ¥35.50 餐饮 午饭\n"
              u"- 12月10日 20:00 支出 ¥200 购物\n"
              u"- 12月1日 09:00 收入 ¥8,000 工资 十二月\n"
              u"- 11月30日 08:30 支出 ¥12 其他 地铁"_s);
}

// Days left: the days still ahead in the current month, the whole month for
// any other (a past or future month is not spread over today's date).
TEST_F(LedgerAiTest, ContextDaysLeftByMonth) {
    LedgerPlan plan;
    plan.budget = 31000;
    LedgerSummary summary;
    summary.budget = 31000;
    // Nothing is spent, so the full 31000 cents are divided by the days. Today counts as a day
    // left: 31000 / 17 is 1823.5 and rounds to ¥18.24. November gives 31000 / 30, or ¥10.33,
    // although it is already over on the given date.
    const struct { const char* month; QDateTime now; const char* text; } cases[] = {
        {"2026-12", aiAt(2026, 12, 15, 10), "本月还剩 17 天，日均可用 ¥18.24。"},
        {"2026-12", aiAt(2026, 12, 1, 0), "本月还剩 31 天，日均可用 ¥10。"},
        {"2026-11", aiAt(2026, 12, 15, 10), "本月还剩 30 天，日均可用 ¥10.33。"},
        {"2027-01", aiAt(2026, 12, 15, 10), "本月还剩 31 天，日均可用 ¥10。"},
    };
    for (const auto& k : cases) {
        plan.monthKey = QString::fromUtf8(k.month);
        const QString c = LedgerAi::contextFor({}, cats(), {}, plan.monthKey, k.now, plan, {}, summary);
        EXPECT_TRUE(c.contains(QString::fromUtf8(k.text))) << k.month << c.toStdString();
    }
}

TEST_F(LedgerAiTest, ContextWithoutBudgetAndOverspent) {
    // A plan without a budget gives the sentence that none is set, in place of the budget line,
    // even when there is spending.
    LedgerSummary summary;
    summary.expense = 5000;
    LedgerPlan none;
    const QString a = LedgerAi::contextFor({}, cats(), {}, u"2026-12"_s, aiAt(2026, 12, 31, 9), none, {}, summary);
    EXPECT_TRUE(a.contains(u"\n本月还没有设置总预算。\n"_s));
    EXPECT_FALSE(a.contains(u"总预算 ¥"_s));
    LedgerPlan plan;
    plan.budget = 3000;
    summary.budget = 3000;
    const QString b = LedgerAi::contextFor({}, cats(), {}, u"2026-12"_s, aiAt(2026, 12, 31, 9), plan, {}, summary);
    // 3000 - 5000 leaves -2000 cents. The last day of the month still counts as one day, so the
    // division never meets a zero here and the daily amount is -¥20 as well.
    EXPECT_TRUE(b.contains(u"剩余 -¥20，本月还剩 1 天，日均可用 -¥20。"_s)) << b.toStdString();
    // An income goal of zero leaves the goal line out altogether.
    EXPECT_FALSE(b.contains(u"收入目标"_s));
}

TEST(LedgerAi, ReplyBlocks) {
    const QString block =
        u"好的，记下咖啡。\n```ledger\n{\"entries\":[{\"kind\":\"expense\",\"amount\":18.5,\"category\":\"餐饮\",\"note\":\"咖啡\",\"at\":\"2026-11-09 08:30\"}]}\n```"_s;
    // The fenced block is cut from the shown text and its item becomes a draft: 18.5 turns into
    // 1850 cents, the category name into its id, and the absent confidence into 0.8.
    LedgerParsedReply r = LedgerAi::parseReply(block, cats());
    EXPECT_EQ(r.text, u"好的，记下咖啡。"_s);
    ASSERT_EQ(r.drafts.size(), 1);
    EXPECT_EQ(r.drafts[0].amountCents, 1850);
    EXPECT_EQ(r.drafts[0].categoryId, u"food"_s);
    EXPECT_DOUBLE_EQ(r.drafts[0].confidence, 0.8);
    EXPECT_EQ(r.drafts[0].label, u"餐饮"_s);
    EXPECT_EQ(r.drafts[0].occurredAt, aiAt(2026, 11, 9, 8, 30));

    // Text is removed only where it produced drafts, so a block that yields none stays visible to
    // the user. A bare object in running text is taken with "entries" but not with "records",
    // which needs a fence; a top-level array is not accepted even inside one. Taking out the bare
    // object leaves the spaces on both sides, hence the double space. In the last case both blocks
    // are read, 1 + 2 = 3 drafts, and no text remains.
    struct Case {
        QString reply;
        qsizetype drafts;
        QString text;
    } cases[] = {
        {u"看 ```json\n{\"a\":1}\n``` 完"_s, 0, u"看 ```json\n{\"a\":1}\n``` 完"_s},
        {u"坏 ```ledger\n{\"entries\":[{\"amount\":0}]}\n```"_s, 0, u"坏 ```ledger\n{\"entries\":[{\"amount\":0}]}\n```"_s},
        {u"明文 {\"entries\":[{\"amount\":3}]} 结束"_s, 1, u"明文  结束"_s},
        {u"明文 {\"records\":[{\"amount\":3}]}"_s, 0, u"明文 {\"records\":[{\"amount\":3}]}"_s},
        {u"```ledger\n[{\"amount\":3}]\n```"_s, 0, u"```ledger\n[{\"amount\":3}]\n```"_s},
        {u"```\n{\"records\":[{\"amount\":3}]}\n```\n```json\n{\"entries\":[{\"amount\":4},{\"amount\":5}]}\n```"_s, 3,
         QString()},
    };
    for (const Case& c : cases) {
        r = LedgerAi::parseReply(c.reply, cats());
        EXPECT_EQ(r.drafts.size(), c.drafts) << c.reply.toStdString();
        EXPECT_EQ(r.text, c.text) << c.reply.toStdString();
    }
}

TEST(LedgerAi, DraftAmountsAndLimits) {
    // The items below carry no date, so the clock is held still while they are read; the last line
    // of the test releases it.
    Clock::setFixed(aiAt(2026, 12, 15, 10));
    // An empty cents value means that the item is dropped, not that it becomes a draft of zero.
    struct Case {
        QString item;
        std::optional<qint64> cents;
    } cases[] = {
        {uR"({"amount":"¥1,234.50"})"_s, 123450}, {uR"({"amount":"-5"})"_s, std::nullopt},   {uR"({"amount":-5})"_s, std::nullopt},
        {uR"({"amount":0.004})"_s, std::nullopt},  {uR"({"amount":1000000001})"_s, std::nullopt},
        {uR"({"amount":1000000000})"_s, 100000000000}, {uR"({"amount":"1.2.3"})"_s, std::nullopt},
        {uR"({"amount":true})"_s, std::nullopt},   {uR"({})"_s, std::nullopt},      {uR"({"amount":0.015})"_s, 2},
    };
    // Text may carry the currency sign and thousands separators. Rounding to cents comes into play
    // at the low end: 0.004 becomes 0 and is refused, while 0.015 becomes 2 cents. The upper limit
    // is inclusive: 1000000000 gives 100000000000 cents and one more is refused. Negative amounts
    // are refused both as text and as numbers.
    for (const Case& c : cases) {
        const auto drafts = LedgerAi::parseDrafts(u"{\"entries\":["_s + c.item + u"]}"_s, cats());
        if (!c.cents) {
            EXPECT_TRUE(drafts.isEmpty()) << c.item.toStdString();
        } else {
            ASSERT_EQ(drafts.size(), 1) << c.item.toStdString();
            EXPECT_EQ(drafts[0].amountCents, *c.cents) << c.item.toStdString();
        }
    }
    // 25 readable items give 20, newest first; equal times keep their order.
    QStringList items;
    // The days run from 1 to 10 and repeat. The 10th falls on i = 9 and i = 19, with amounts 10
    // and 20, so these two must lead the list in that order.
    for (int i = 0; i < 25; ++i) items.append(u"{\"amount\":%1,\"at\":\"2026-12-%2 08:00\"}"_s.arg(i + 1).arg(i % 10 + 1, 2, 10, QChar(u'0')));
    const auto many = LedgerAi::parseDrafts(u"{\"items\":["_s + items.join(u',') + u"]}"_s, cats());
    ASSERT_EQ(many.size(), 20);
    for (int i = 1; i < 20; ++i) EXPECT_GE(many[i - 1].occurredAt, many[i].occurredAt);
    EXPECT_EQ(many[0].amountCents, 1000);   // 2026-12-10, the first such item
    EXPECT_EQ(many[1].amountCents, 2000);
    // Members and fallbacks.
    const auto one = LedgerAi::parseDrafts(
        uR"({"records":[{"kind":"income","amount":"88","merchant":" 公司 ","date":"2026/12/01","confidence":"1.7"},"skip",5]})"_s, cats());
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].kind, LedgerKind::income);
    EXPECT_EQ(one[0].categoryId, u"other_income"_s);
    EXPECT_EQ(one[0].note, u"公司"_s);
    EXPECT_EQ(one[0].label, u"公司"_s);
    EXPECT_DOUBLE_EQ(one[0].confidence, 1.0);
    EXPECT_EQ(one[0].occurredAt, aiAt(2026, 12, 1));
    // Unreadable input gives an empty list and no exception, and so does an "entries" value that
    // is an object instead of an array.
    EXPECT_TRUE(LedgerAi::parseDrafts(u"不是 JSON"_s, cats()).isEmpty());
    EXPECT_TRUE(LedgerAi::parseDrafts(uR"({"entries":{"amount":1}})"_s, cats()).isEmpty());
    Clock::reset();
}

// A name matches exactly, as an id, or when the text contains it, as 餐饮费 does 餐饮. The kind limits
// the choice: 其他 exists for both kinds and resolves by kind, while 工资 is an income category and
// falls back to other_expense when asked for as an expense.
TEST(LedgerAi, CategoriesResolve) {
    EXPECT_EQ(LedgerAi::resolveCategory(u"咖啡"_s, LedgerKind::expense, cats()).id, u"other_expense"_s);
    EXPECT_EQ(LedgerAi::resolveCategory(u"餐饮费"_s, LedgerKind::expense, cats()).id, u"food"_s);
    EXPECT_EQ(LedgerAi::resolveCategory(u"其他"_s, LedgerKind::income, cats()).id, u"other_income"_s);
    EXPECT_EQ(LedgerAi::resolveCategory(u"transport"_s, LedgerKind::expense, cats()).id, u"transport"_s);
    EXPECT_EQ(LedgerAi::resolveCategory(u"工资"_s, LedgerKind::expense, cats()).id, u"other_expense"_s);
    QList<LedgerCategory> hidden = cats();
    // Index 1 is transport in the default order; a changed order of the defaults would hide
    // another category and leave this check without effect.
    hidden[1].active = false;  // hidden ones still match
    EXPECT_EQ(LedgerAi::resolveCategory(u"交通"_s, LedgerKind::expense, hidden).id, u"transport"_s);
    // With no categories to choose from, a complete fallback is still returned, so callers need
    // not handle a missing one.
    const LedgerCategory made = LedgerAi::resolveCategory(u"x"_s, LedgerKind::income, {});
    EXPECT_EQ(made.id, u"other_income"_s);
    EXPECT_EQ(made.name, u"其他"_s);
    EXPECT_EQ(made.color, 0xFF8A7F6Au);
    EXPECT_EQ(made.iconKey, u"flag"_s);
    EXPECT_FALSE(made.builtIn);
    EXPECT_TRUE(made.active);
}

TEST(LedgerAi, Dates) {
    // An unusual time of day, so that a result which borrowed its time from now can be told from
    // one at midnight.
    const QDateTime now = aiAt(2026, 12, 15, 14, 27);
    // A padded date without a time gives midnight, but the loosely written 2026-11-9 takes the
    // time of now. A time alone takes today's date, and text without a date gives now itself.
    // November has 30 days, so the 32nd becomes 2 December. The UTC case is converted to local
    // time on the expected side, which lets it hold in any time zone.
    struct Case {
        QString text;
        QDateTime want;
    } cases[] = {
        {u"2026/11/09 08:30"_s, aiAt(2026, 11, 9, 8, 30)},
        {u"2026-11-09"_s, aiAt(2026, 11, 9)},
        {u"20261109T0830"_s, aiAt(2026, 11, 9, 8, 30)},
        {u"2026-11-9"_s, aiAt(2026, 11, 9, 14, 27)},
        {u"2026-11-32 08:00"_s, aiAt(2026, 12, 2, 8, 0)},  // carries over
        {u"8:05"_s, aiAt(2026, 12, 15, 8, 5)},
        {u"昨天"_s, now},
        {QString(), now},
        {u"共 2026-1-5 的账"_s, aiAt(2026, 1, 5, 14, 27)},
        {u"2026-11-09T08:30:00Z"_s, QDateTime(QDate(2026, 11, 9), QTime(8, 30), QTimeZone::utc()).toLocalTime()},
    };
    for (const Case& c : cases) EXPECT_EQ(LedgerAi::parseDate(c.text, now), c.want) << c.text.toStdString();
}

TEST(LedgerAi, DraftCopyWith) {
    LedgerDraft d{LedgerKind::expense, 100, u"food"_s, u"n"_s, aiAt(2026, 1, 1), 0.5, u"l"_s};
    // Only the named fields change. Designated initialisers have to follow the order of
    // declaration, so categoryId stands before kind.
    const LedgerDraft c = d.copyWith({.categoryId = u"transport"_s, .kind = LedgerKind::income});
    EXPECT_EQ(c.categoryId, u"transport"_s);
    EXPECT_EQ(c.kind, LedgerKind::income);
    EXPECT_EQ(c.amountCents, 100);
    EXPECT_EQ(c.occurredAt, d.occurredAt);
    EXPECT_EQ(c.label, u"l"_s);
}

TEST(LedgerAi, PromptsAndCallsThroughTheGateway) {
    // Has to exist before the first call. Each answer is queued ahead of the request that uses it,
    // and lastBody() then shows what was sent.
    TestGateway gw;
    // The JSON follows some prose without a fence; the receipt parser has to find it all the same.
    gw.complete(uR"(识别结果：{"entries":[{"kind":"expense","amount":18.50,"category":"餐饮","note":"瑞幸咖啡","at":"2026-11-09 08:30","confidence":0.92}]})"_s);
    const auto drafts = waitTask(LedgerAi::parseReceipt(u"data:image/jpeg;base64,QQ=="_s, cats()));
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_DOUBLE_EQ(drafts[0].confidence, 0.92);
    const QJsonObject body = gw.lastBody();
    EXPECT_EQ(body.value(u"max_tokens").toInt(), 1600);
    EXPECT_DOUBLE_EQ(body.value(u"temperature").toDouble(), 0.1);
    // Message 1 carries its content as an array of two parts, the prompt being the first. The
    // analysis request further down sends a plain string in the same place.
    const QJsonArray parts = body.value(u"messages").toArray().at(1).toObject().value(u"content").toArray();
    ASSERT_EQ(parts.size(), 2);
    const QString prompt = parts.at(0).toObject().value(u"text").toString();
    EXPECT_EQ(prompt, LedgerAi::receiptPrompt(cats()));
    EXPECT_TRUE(prompt.startsWith(u"识别这张账单/支付截图里的所有收支明细。只输出严格 JSON，不要代码块，不要解释。\n格式：\n{\"entries\":[{\"kind\":\"expense\",\"amount\":18.50,"_s));
    EXPECT_TRUE(prompt.contains(u"\n3. category 只能从这些分类里选：餐饮(支出)、交通(支出)"_s));
    EXPECT_TRUE(prompt.endsWith(u"没有可识别账单时输出 {\"entries\":[]}。\n"_s));
    // Pins the number of lines in the prompt, the last of which ends in a line break too.
    EXPECT_EQ(prompt.count(u'\n'), 10);

    // An answer without JSON means that no bill was found: an empty list, not an error.
    gw.complete(u"没有账单"_s);
    EXPECT_TRUE(waitTask(LedgerAi::parseReceipt(u"data:x"_s, cats())).isEmpty());

    gw.complete(u"·餐饮超支"_s);
    EXPECT_EQ(waitTask(LedgerAi::analyze({}, cats(), {}, u"2026-12"_s, {}, {}, {})), u"·餐饮超支"_s);
    EXPECT_EQ(gw.lastBody().value(u"max_tokens").toInt(), 500);
    const QString asked =
        gw.lastBody().value(u"messages").toArray().at(1).toObject().value(u"content").toString();
    EXPECT_TRUE(asked.startsWith(u"请分析这个月的收支与预算执行，指出最值得注意的 3 件事，并给出可以直接执行的调整建议。\n\n当前月份：2026 年 12 月"_s));

    // A refused request does throw, so a caller can tell a failure from a picture without bills.
    gw.reply({.status = 429, .body = ""});
    EXPECT_THROW(waitTask(LedgerAi::parseReceipt(u"data:x"_s, cats())), AiException);
}
