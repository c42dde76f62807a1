/*
 * Checks the rules that turn dates, ledger sums, tasks and card sizes into the texts, colours and
 * forms the home cards show. The functions take the day or time as an argument, so no clock, store
 * or widget is involved and fixed dates in 2026 and later give fixed answers. Many rules come in
 * two steps, figures or a view first and then texts made from them, and the tests follow that
 * path. Size rules are probed on both sides of a limit. Small builders in between fill in ledger
 * summaries, plans and tasks.
 */
#include <gtest/gtest.h>

#include "home/home_card_rules.h"
#include "utils/lunar.h"

using namespace Qt::StringLiterals;
using namespace HomeCardRules;

namespace {

TEST(CalendarCells, MonthsStartingOnEveryWeekday) {
    // Sunday first: the leading cells are the weekday of the 1st mod 7.
    const struct { int month; int leading; int lastDay; } rows[] = {
        {3, 0, 11},  // Sunday: 31 days, trailing 1 … 11 April
        {6, 1, 11},  // Monday
        {9, 2, 10},  // Tuesday
        {4, 3, 9},   // Wednesday
        {1, 4, 7},   // Thursday
        {5, 5, 6},   // Friday: 26 … 30 April lead, ends 6 June
        {8, 6, 5},   // Saturday
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.month);
        const QDate first(2026, r.month, 1);
        const QList<CalCell> cells = calendarCells(first, 0);
        // The grid is six full weeks whatever the month needs, so its shape does not change
        // between months. August 2026 has 6 leading cells and 31 days, which leaves 42 - 6 - 31 =
        // 5 trailing cells.
        ASSERT_EQ(cells.size(), 42);
        EXPECT_EQ(cells[r.leading].date, first);
        EXPECT_FALSE(cells[r.leading].outside);
        for (int i = 0; i < r.leading; ++i) EXPECT_TRUE(cells[i].outside);
        // Consecutive dates across all cells prove that the joins with the previous and the next
        // month neither skip nor repeat a day.
        for (int i = 1; i < 42; ++i) EXPECT_EQ(cells[i - 1].date.addDays(1), cells[i].date);
        EXPECT_EQ(cells.last().day, r.lastDay);
        EXPECT_TRUE(cells.last().outside);
        // Qt counts Monday as 1 and Sunday as 7. That is why the weekday of the 1st is taken mod
        // 7: a Sunday then gives no leading cells.
        EXPECT_EQ(cells[0].date.dayOfWeek(), 7);
    }
    // The input may be a day inside the month, here the 10th; the grid still starts from the 1st.
    const QList<CalCell> may = calendarCells(QDate(2026, 5, 10), 0);
    EXPECT_EQ(may[0].date, QDate(2026, 4, 26));
    EXPECT_EQ(may.last().date, QDate(2026, 6, 6));
}

TEST(CalendarCells, OffsetsRollAcrossTheYearEnd) {
    // The result is the 1st of the shown month, whatever day goes in. Three months back from
    // February 2026 crosses into November 2025, and eleven forward reaches January 2027.
    EXPECT_EQ(shownMonth(QDate(2026, 2, 14), -3), QDate(2025, 11, 1));
    EXPECT_EQ(shownMonth(QDate(2026, 2, 14), 11), QDate(2027, 1, 1));
    // December 2026 (a Tuesday) trails into January 2027; January 2027
    // leads with December 2026.
    const QList<CalCell> dec = calendarCells(QDate(2026, 12, 15), 0);
    EXPECT_EQ(dec.last().date, QDate(2027, 1, 9));
    const QList<CalCell> jan = calendarCells(QDate(2026, 12, 15), 1);
    // 1 January 2027 is a Friday, so five December days lead and the 1st stands at index 5.
    EXPECT_EQ(jan[0].date, QDate(2026, 12, 27));
    EXPECT_EQ(jan[5].date, QDate(2027, 1, 1));
}

TEST(CalendarCells, TodayOnlyInTheCurrentMonth) {
    const QDate today(2026, 12, 15);
    const QList<CalCell> now = calendarCells(today, 0);
    EXPECT_EQ(std::count_if(now.begin(), now.end(), [](const CalCell& c) { return c.today; }), 1);
    // January 2027 shows no today, though it may show December days.
    for (const int off : {-1, 1}) {
        const QList<CalCell> other = calendarCells(today, off);
        EXPECT_TRUE(std::none_of(other.begin(), other.end(), [](const CalCell& c) { return c.today; }));
    }
}

TEST(CalendarCells, SubLabelPriority) {
    // 清明 is both a festival and a term: the festival wins.
    const QDate qingming = [] {
        // The festival's date is searched for instead of written down, because solar terms can
        // shift by a day between years. If April held none, the invalid date would stop the test
        // at the assertion below.
        for (QDate d(2026, 4, 1); d.month() == 4; d = d.addDays(1))
            if (festivalIdOf(d) == u"qingming"_s) return d;
        return QDate();
    }();
    ASSERT_TRUE(qingming.isValid());
    ASSERT_EQ(termToday(qingming), u"清明"_s);
    EXPECT_EQ(calendarSubLabel(qingming), (CalSubLabel{u"清明节"_s, &TovraColors::accent}));
    // A term without a festival.
    EXPECT_EQ(calendarSubLabel(QDate(2026, 12, 22)), (CalSubLabel{u"冬至"_s, &TovraColors::mintInk}));
    // Lunar days: the whole label on the 1st, the day name otherwise.
    QDate first, fifteenth;
    for (QDate d(2026, 6, 1); d.year() == 2026 && (!first.isValid() || !fifteenth.isValid()); d = d.addDays(1)) {
        // Festivals and terms take priority over the lunar day, so such days would show another
        // label and are passed over.
        if (festivalIdOf(d) || termToday(d)) continue;
        // The result is dereferenced without a check, which relies on 2026 lying inside the lunar
        // table. A date beyond it, such as the one in 2060 below, has no lunar day.
        const auto l = lunarOf(d);
        if (l->day == 1 && !first.isValid()) first = d;
        if (l->day == 15 && !fifteenth.isValid()) fifteenth = d;
    }
    EXPECT_EQ(calendarSubLabel(first).text, lunarOf(first)->label);
    EXPECT_TRUE(calendarSubLabel(first).text.endsWith(u"初一"_s));
    EXPECT_EQ(calendarSubLabel(fifteenth), (CalSubLabel{u"十五"_s, &TovraColors::inkSoft}));
    // Outside the lunar table: nothing.
    EXPECT_EQ(calendarSubLabel(QDate(2060, 5, 5)), CalSubLabel{});
}

TEST(CalendarCells, FormsAndTodayView) {
    // Height 250 sets the last flag and 260 clears it, while width 200 gives the compact form at
    // any of these heights. With unbounded height both of the later flags stay off.
    EXPECT_EQ(calendarForm(300, 250), (CalendarForm{false, true, true}));
    EXPECT_EQ(calendarForm(300, 260), (CalendarForm{false, true, false}));
    EXPECT_EQ(calendarForm(200, 400), (CalendarForm{true, false, false}));
    EXPECT_EQ(calendarForm(300, kUnbounded), (CalendarForm{false, false, false}));
    EXPECT_EQ(calendarForm(239, kUnbounded).compact, true);

    CalendarMark mark;
    mark.id = u"m"_s;
    mark.title = u"妈妈生日"_s;
    // The year lies far in the past on purpose: a yearly mark has to match by month and day alone,
    // so it counts on 15 December 2026.
    mark.date = QDate(1970, 12, 15);
    mark.kind = CalendarMarkKind::anniversary;
    mark.yearly = true;
    const CalendarToday plain = calendarToday(QDate(2026, 12, 15), {});
    // Without a festival or a mark the title falls back to the weekday.
    EXPECT_EQ(plain.title, u"周二"_s);
    EXPECT_TRUE(plain.topLine.startsWith(u"2026/12 · "_s));
    EXPECT_EQ(plain.dateLine, u"12月15日"_s);
    EXPECT_EQ(calendarToday(QDate(2026, 12, 15), {mark}).title, u"妈妈生日"_s);
    // A festival wins the title; the mark's label still shows.
    QDate chuxi;
    // The lunar new year's eve moves within January and February, so the loop looks for it there
    // and ends with February at the latest.
    for (QDate d(2027, 1, 20); d.month() <= 2; d = d.addDays(1))
        if (festivalIdOf(d) == u"chuxi"_s) { chuxi = d; break; }
    mark.date = QDate(2000, chuxi.month(), chuxi.day());
    const CalendarToday fest = calendarToday(chuxi, {mark});
    EXPECT_EQ(fest.title, u"除夕"_s);
    EXPECT_FALSE(fest.markLabel.isEmpty());
    // Past the lunar table the top line keeps the year and month and drops the separator with the
    // lunar part.
    EXPECT_EQ(calendarToday(QDate(2060, 3, 5), {}).topLine, u"2060/03"_s);
    EXPECT_EQ(calendarMonthLabel(QDate(2026, 3, 1), true), u"3月"_s);
    EXPECT_EQ(calendarMonthLabel(QDate(2026, 3, 1), false), u"2026年3月"_s);
}

TEST(QuoteOfTheDay, IndexByDayOfYear) {
    ASSERT_EQ(homeQuotes().size(), 79u);
    // The index is the day of the year mod 79, so 1 January gives 1, not 0. 20 March 2026 is day
    // 79 and wraps to 0; 31 December 2028 is day 366 of a leap year, and 366 - 4 * 79 = 50.
    EXPECT_EQ(quoteIndexFor(QDate(2026, 1, 1)), 1);
    EXPECT_EQ(quoteFor(QDate(2026, 1, 1)).zh, u"今天的努力，是明天的底气。"_s);
    EXPECT_EQ(quoteIndexFor(QDate(2026, 3, 20)), 0);
    EXPECT_EQ(quoteIndexFor(QDate(2028, 12, 31)), 50);
    EXPECT_EQ(quoteCopyText(homeQuotes()[0]), u"保持热爱，奔赴山海。 — Stay passionate, chase the horizon."_s);
    for (const Quote& q : homeQuotes()) {
        EXPECT_FALSE(q.zh.trimmed().isEmpty());
        EXPECT_FALSE(q.en.trimmed().isEmpty());
    }
}

// Amounts are whole hundredths of a yuan, so 45000 stands for ¥450. A budget or target of 0 means
// that none is set.
LedgerSummary summary(qint64 expense, qint64 income, qint64 budget, qint64 target, int count) {
    LedgerSummary s;
    s.expense = expense;
    s.income = income;
    s.budget = budget;
    s.incomeTarget = target;
    s.count = count;
    return s;
}

LedgerPlan plan(qint64 budget, qint64 income) {
    LedgerPlan p;
    p.monthKey = u"2026-12"_s;
    p.budget = budget;
    p.income = income;
    return p;
}

TEST(LedgerCardFigures, Table) {
    // The day of the month is the divisor of the daily average: 200000 / 15 gives 13333. The
    // result is rounded, not cut, as 1000 / 15 = 66.67 gives 67.
    const QDate day15(2026, 12, 15);
    const struct {
        const char* name;
        LedgerSummary s;
        LedgerPlan p;
        qint64 balance, average;
        int used, incomePct;
        bool hasBudget, over;
        const char* budgetTile;
        const char* compact;
        const char* firstTile;
    } rows[] = {
        {"empty month", summary(0, 0, 0, 0, 0), plan(0, 0), 0, 0, 0, 0, false, false, "未设置",
         "点开设置预算 · 未设预算 · 0 笔", "结余 ¥0"},
        {"no budget", summary(45000, 1000000, 0, 0, 4), plan(0, 0), 955000, 3000, 0, 0, false, false, "未设置",
         "点开设置预算 · 未设预算 · 4 笔", "结余 ¥9,550"},
        {"under budget", summary(200000, 0, 800000, 0, 9), plan(800000, 0), -200000, 13333, 25, 0, true, false,
         "¥6,000", "25% · 剩 ¥6,000 · 9 笔", "结余 -¥2,000"},
        {"over budget", summary(950000, 2000000, 800000, 2500000, 30), plan(800000, 2500000), 1050000, 63333, 100, 80,
         true, true, "超 ¥1,500", "100% · 超 ¥1,500 · 30 笔", "收入达成 80%"},
        {"zero income, target set", summary(1000, 0, 0, 100000, 1), plan(0, 100000), -1000, 67, 0, 0, false, false,
         "未设置", "点开设置预算 · 未设预算 · 1 笔", "收入达成 0%"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // For the row over budget, 950000 of 800000 would be 119 percent, but the used share stops
        // at 100 and the excess of 150000 shows as "超 ¥1,500" instead. Its income of 2000000
        // against a target of 2500000 gives 80 percent.
        const LedgerCardFigures f = ledgerFigures(r.s, r.p, 0, day15);
        EXPECT_EQ(f.balance, r.balance);
        EXPECT_EQ(f.dailyAverage, r.average);
        EXPECT_EQ(f.usedPercent, r.used);
        EXPECT_EQ(f.incomePercent, r.incomePct);
        EXPECT_EQ(f.hasBudget, r.hasBudget);
        EXPECT_EQ(f.over, r.over);
        const LedgerCardTexts t = ledgerTexts(f);
        EXPECT_EQ(t.budgetTile, QString::fromUtf8(r.budgetTile));
        EXPECT_EQ(t.compactSummary, QString::fromUtf8(r.compact));
        // The first tile depends on the income target: with one set it shows the share reached,
        // even at 0 percent, and otherwise the balance.
        EXPECT_EQ(t.firstTileLabel + u" "_s + t.firstTileValue, QString::fromUtf8(r.firstTile));
    }
    // Short figures from 10,000 yuan except the big expense figure.
    const LedgerCardTexts big = ledgerTexts(ledgerFigures(summary(1234500, 5000000, 0, 0, 2), plan(0, 0), 120000, day15));
    EXPECT_EQ(big.expense, u"¥12,345"_s);
    EXPECT_EQ(big.income, u"收入 ¥5万"_s);
    EXPECT_EQ(big.today, u"今日 ¥1,200"_s);
    EXPECT_EQ(big.compactToday, big.today);
    EXPECT_EQ(ledgerTexts(LedgerCardFigures{}).compactToday, u"今日 ¥0"_s);
    // The average divides by the day of the month.
    EXPECT_EQ(ledgerFigures(summary(1000, 0, 0, 0, 1), plan(0, 0), 0, QDate(2026, 12, 1)).dailyAverage, 1000);
}

TEST(LedgerCardFigures, FormsChartAndCategories) {
    EXPECT_EQ(ledgerForm(300, 188), LedgerCardForm::large);
    // One pixel less in width drops the large form to standard. The compact form follows from a
    // low height or from a narrow width, so neither dimension can make up for the other.
    EXPECT_EQ(ledgerForm(299, 188), LedgerCardForm::standard);
    EXPECT_EQ(ledgerForm(260, 141), LedgerCardForm::compact);
    EXPECT_EQ(ledgerForm(229, 170), LedgerCardForm::compact);
    QList<LedgerDayTotal> month;
    for (int d = 1; d <= 31; ++d) month.append({QDateTime(QDate(2026, 12, d), QTime(0, 0)), d * 100, 0});
    // The chart covers up to seven days ending today and does not go beyond the month's own list.
    // On the 3rd there are three bars; on the 15th they run from the 9th to the 15th, and later
    // days are left out.
    EXPECT_EQ(ledgerChartDays(month, QDate(2026, 12, 3)).size(), 3);
    const QList<LedgerDayTotal> week = ledgerChartDays(month, QDate(2026, 12, 15));
    ASSERT_EQ(week.size(), 7);
    EXPECT_EQ(week.first().day.date(), QDate(2026, 12, 9));
    EXPECT_EQ(week.last().day.date(), QDate(2026, 12, 15));
    LedgerSummary s;
    // The amounts are out of order on purpose. The result is sorted from the largest down, so 500,
    // 50, 20 and 5 stay and the 1 of "d" falls away.
    s.byCategory = {{u"a"_s, 5}, {u"b"_s, 50}, {u"c"_s, 500}, {u"d"_s, 1}, {u"e"_s, 20}};
    const auto four = ledgerTopCategories(s, 58);
    ASSERT_EQ(four.size(), 4);
    EXPECT_EQ(four[0].first, u"c"_s);
    EXPECT_EQ(four[3].first, u"a"_s);
    EXPECT_EQ(ledgerTopCategories(s, 57).size(), 3);
}

TodoTask task(const QString& title, bool done) {
    TodoTask t;
    t.id = title;
    t.title = title;
    t.done = done;
    return t;
}

TEST(TodoCardFigures, CountsAndTexts) {
    const TodoCardFigures none = todoFigures({}, 0, 0, {});
    EXPECT_EQ(none.doneText, u"今天空着"_s);
    EXPECT_EQ(none.unitText, u"件待办"_s);
    EXPECT_EQ(none.open, 0);
    // With no tasks the progress is a plain 0, so the division by the task count must not happen.
    EXPECT_EQ(none.progress, 0);
    EXPECT_EQ(none.emptyText, u"今天还没有任务，先写一件小事"_s);

    const TodoCardFigures all = todoFigures({task(u"a"_s, true), task(u"b"_s, true)}, 25, 3, {});
    EXPECT_EQ(all.doneText, u"完成 2/2"_s);
    EXPECT_EQ(all.unitText, u"件没做完"_s);
    EXPECT_EQ(all.progress, 1.0);
    // An empty open list has two texts: one for a day without tasks and this one for a day on
    // which all of them are done.
    EXPECT_EQ(all.emptyText, u"今天的都做完了，去休息一下"_s);

    QList<DayCount> week;
    // The counts are 0 to 6, so the week adds up to 21.
    for (int i = 0; i < 7; ++i) week.append({QDate(2026, 12, 9 + i), i});
    const TodoCardFigures some = todoFigures({task(u"a"_s, false), task(u"b"_s, true), task(u"c"_s, false)}, 50, 4, week);
    EXPECT_EQ(some.open, 2);
    EXPECT_EQ(some.done, 1);
    EXPECT_EQ(some.week, 21);
    EXPECT_NEAR(some.progress, 1.0 / 3, 1e-9);
    ASSERT_EQ(some.openTasks.size(), 2);
    // Open tasks keep their input order; the finished "b" is left out, which moves "c" up to index
    // 1.
    EXPECT_EQ(some.openTasks[1].title, u"c"_s);

    EXPECT_EQ(todoForm(230, 150), TodoCardForm::full);
    EXPECT_EQ(todoForm(420, 150), TodoCardForm::large);
    EXPECT_EQ(todoForm(230, 250), TodoCardForm::large);
    // The limits for compact are checked ahead of those for large: a height of 300 would be enough
    // for large, but a width of 229 still gives compact.
    EXPECT_EQ(todoForm(229, 300), TodoCardForm::compact);
    EXPECT_EQ(todoForm(500, 149), TodoCardForm::compact);

    // The result is the number of rows and the height of one. Five tasks in a height of 60 give
    // three rows of 18, while two tasks get 20 each and leave the rest of the space unused.
    EXPECT_EQ(todoRows(60, 5, false), (TodoRows{3, 18}));
    EXPECT_EQ(todoRows(60, 2, true), (TodoRows{2, 20}));
    EXPECT_EQ(todoRows(9, 5, false), (TodoRows{1, 9}));  // never fewer than one
    EXPECT_EQ(todoRows(60, 0, false), TodoRows{});
}

TEST(CheckinCardLook, PhasesOverTheDay) {
    CheckinDayEntry entry;
    entry.date = u"2026-12-15"_s;
    const auto at = [](int h) { return QDateTime(QDate(2026, 12, 15), QTime(h, 0)); };
    const struct { int hour; std::optional<CheckinDayEntry> today; bool reflectionOn; const char* title; const char* hint; const char* mark; ColorRole fill; } rows[] = {
        {8, std::nullopt, true, "待打卡", "翻开今天的签", "", &TovraColors::surface2},
        {10, entry, true, "已打卡", "今日一小步还等着你", "✓", &TovraColors::mintSoft},
        {12, entry.copyWith({.actionStatus = u"done"_s}), true, "已打卡", "今天已经留下了脚印", "✓", &TovraColors::mintSoft},
        {17, entry, true, "已打卡", "今日一小步还等着你", "✓", &TovraColors::mintSoft},
        {18, entry, true, "待回签", "给今天收个尾", "·", &TovraColors::accentLt},
        {22, entry.copyWith({.reflectionUpdatedAt = 1}), true, "已收好", "今天收好了 · 连续 5 天", "✓", &TovraColors::mintSoft},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.hour);
        // The same entry reads differently by hour: at 17 it is simply checked in, and from 18 it
        // waits for the evening reflection. Once a reflection time is stored, as in the row for
        // 22, the day counts as closed.
        const CheckinHomeView v = checkinHomeView(at(r.hour), 5, false, false, r.today, r.reflectionOn);
        EXPECT_EQ(v.title, QString::fromUtf8(r.title));
        EXPECT_EQ(checkinHint(v), QString::fromUtf8(r.hint));
        const CheckinPill pill = checkinPill(v.phase);
        EXPECT_EQ(pill.mark, QString::fromUtf8(r.mark));
        EXPECT_EQ(pill.fill, r.fill);
    }
    // The sync problem replaces the hint, even while syncing.
    const CheckinHomeView problem = checkinHomeView(at(9), 0, true, true, entry);
    EXPECT_EQ(checkinHint(problem), u"已存本机，联网后再同步"_s);
}

TEST(SmallCards, FormsAndTexts) {
    EXPECT_EQ(moodSize(123), MoodCardSize::tiny);
    EXPECT_EQ(moodSize(124), MoodCardSize::one);
    EXPECT_EQ(moodSize(148), MoodCardSize::many);
    // An unbounded height gives the middle size, not the largest, although the number itself is
    // above both limits.
    EXPECT_EQ(moodSize(kUnbounded), MoodCardSize::one);

    EXPECT_EQ(gameForm(190, 119), (GameCardForm{false, 0}));
    // The second value is 0 when the first is off, and otherwise steps from 60 to 68 between
    // heights 120 and 150.
    EXPECT_EQ(gameForm(190, 120), (GameCardForm{true, 60}));
    EXPECT_EQ(gameForm(190, 150), (GameCardForm{true, 68}));
    EXPECT_TRUE(resForm(209, 400).narrow);
    EXPECT_EQ(resForm(330, 168), (ResCardForm{false, false, true, 50}));
    EXPECT_EQ(resForm(300, 129), (ResCardForm{false, true, false, 38}));

    ToolItem routed{.name = u"测一测"_s, .route = u"#/tests"_s};
    EXPECT_EQ(resTexts(routed).action, u"打开"_s);
    EXPECT_FALSE(resTexts(routed).icon.isEmpty());
    // The route stays set here, so the changed action text shows that a web address wins over a
    // route.
    routed.url = u"https://example.org"_s;
    EXPECT_EQ(resTexts(routed).action, u"打开页面"_s);
    EXPECT_EQ(resTexts(DriverItem{u"x"_s, u"u"_s, true}).kind, u"客户端"_s);
    EXPECT_EQ(resTexts(DriverItem{u"x"_s, u"u"_s, false}).action, u"下载驱动"_s);

    const VelmorTexts ready = velmorTexts(false, true, u"窗边一页"_s);
    EXPECT_EQ(ready.title, u"白噪音 · 混音"_s);
    EXPECT_EQ(ready.hint, u"已就绪，点右上角开始"_s);
    EXPECT_EQ(ready.toggleLabel, u"播放栖岚"_s);
    // The passed title appears only while playing; in the ready state the general title stands in
    // for it.
    EXPECT_EQ(velmorTexts(true, true, u"窗边一页"_s).title, u"窗边一页"_s);
    EXPECT_EQ(velmorTexts(false, false, {}).toggleLabel, u"进入栖岚"_s);
    // With both flags off the toggle reads "进入栖岚" and no command is sent.
    EXPECT_FALSE(velmorToggleSends(false, false));
    EXPECT_TRUE(velmorToggleSends(true, false));

    EXPECT_FALSE(cookRow(189));
    EXPECT_TRUE(cookRow(190));
    EXPECT_EQ(quoteLineSize(249), 18);
    EXPECT_EQ(quoteLineSize(250), 20);
}

}  // namespace
