/*
 * Turns dates, ledger and task data, check-in state and card sizes into plain values for the home
 * cards. The form functions compare a card's width and height with fixed thresholds, while the
 * others build figures or texts. Ledger data takes two steps: ledgerFigures works out the numbers,
 * then ledgerTexts formats them without looking at the summary or plan again. The day arrives as
 * an argument, so the caller decides which day counts as today.
 */
#include "home/home_card_rules.h"

#include <algorithm>
#include <cmath>

#include "ledger/ledger_money.h"
#include "ledger/ledger_overview.h"
#include "utils/lunar.h"

using namespace Qt::StringLiterals;

namespace HomeCardRules {

// ---------------------------------------------------------------- calendar

QDate shownMonth(const QDate& today, int offset) {
    // Counting from day 1 keeps addMonths from shortening the day, as it would for 31 January plus
    // one month.
    return QDate(today.year(), today.month(), 1).addMonths(offset);
}

QList<CalCell> calendarCells(const QDate& today, int offset) {
    const QDate first = shownMonth(today, offset);
    // Qt numbers Monday 1 to Sunday 7, so the modulo turns Sunday into 0 and gives the count of
    // cells before the 1st. May 2026 starts on a Friday: leading is 5 and the grid opens with 26
    // to 30 April.
    const int leading = first.dayOfWeek() % 7;
    const QDate prev = first.addMonths(-1);
    const int prevDays = prev.daysInMonth();
    const int days = first.daysInMonth();
    QList<CalCell> cells;
    cells.reserve(42);
    for (int i = 0; i < leading; ++i) {
        const int d = prevDays - leading + i + 1;
        cells.append({d, QDate(prev.year(), prev.month(), d), true, false});
    }
    for (int d = 1; d <= days; ++d) {
        const QDate date(first.year(), first.month(), d);
        // Only the current month's own cells can be marked as today. When a neighbouring month is
        // shown, today may appear among its outside cells, but without the mark.
        cells.append({d, date, false, offset == 0 && date == today});
    }
    const QDate next = first.addMonths(1);
    // At most 6 leading cells and 31 days make 37, so this loop always has cells to add and the
    // grid is 42 long for every month.
    for (int d = 1; cells.size() < 42; ++d) cells.append({d, QDate(next.year(), next.month(), d), true, false});
    return cells;
}

CalSubLabel calendarSubLabel(const QDate& day) {
    if (const auto id = festivalIdOf(day)) return {festivalName(*id), &TovraColors::accent};
    if (const auto term = termToday(day)) return {*term, &TovraColors::mintInk};
    if (const auto lunar = lunarOf(day)) {
        const QString text = lunar->day == 1 ? lunar->label : lunar->label.right(2);
        return {text, &TovraColors::inkSoft};
    }
    return {};
}

CalendarForm calendarForm(double width, double height) {
    // Tested first, so a todayOnly form has the other two flags false even when its height is
    // finite. An unbounded height passes this test, and compact then depends on the width alone.
    if (width < 210 || height < 210) return {true, false, false};
    const bool bounded = std::isfinite(height);
    return {false, bounded, height < 260 || width < 240};
}

CalendarToday calendarToday(const QDate& today, const QList<CalendarMark>& todayMarks) {
    CalendarToday t;
    const auto festival = festivalIdOf(today);
    const auto term = termToday(today);
    if (festival) t.title = festivalName(*festival);
    else if (term) t.title = *term;
    else if (!todayMarks.isEmpty()) t.title = todayMarks.first().title;
    else t.title = weekdayChinese(today);
    t.topLine = u"%1/%2"_s.arg(today.year()).arg(today.month(), 2, 10, QLatin1Char('0'));
    // The range check keeps the index inside the thirty day names; without a usable lunar day the
    // line stays at year and month.
    if (const auto lunar = lunarOf(today); lunar && lunar->day >= 1 && lunar->day <= 30)
        t.topLine += u" · "_s + lunarDayNames[size_t(lunar->day - 1)].toString();
    // Set even when a festival or solar term took the title, so the mark still shows. If the mark
    // supplied the title, it appears in both fields.
    if (!todayMarks.isEmpty()) t.markLabel = CalendarDates::labelFor(todayMarks.first(), today);
    t.dateLine = u"%1月%2日"_s.arg(today.month()).arg(today.day());
    return t;
}

QString calendarMonthLabel(const QDate& month, bool compact) {
    if (compact) return u"%1月"_s.arg(month.month());
    return u"%1年%2月"_s.arg(month.year()).arg(month.month());
}

// ---------------------------------------------------------------- quote

int quoteIndexFor(const QDate& day) {
    const auto n = int(homeQuotes().size());
    // The list must not be empty, as its size is the divisor. Index 0 comes up on days of the year
    // that are multiples of the size.
    return day.dayOfYear() % n;
}

const Quote& quoteFor(const QDate& day) { return homeQuotes()[size_t(quoteIndexFor(day))]; }

QString quoteCopyText(const Quote& q) { return q.zh + u" — "_s + q.en; }

// ---------------------------------------------------------------- ledger

LedgerCardForm ledgerForm(double width, double height) {
    // Large needs both dimensions, while one short dimension is enough for compact. At 320 wide, a
    // height of 190 gives large, 150 standard and 140 compact.
    if (width >= 300 && height >= 188) return LedgerCardForm::large;
    if (height < 142 || width < 230) return LedgerCardForm::compact;
    return LedgerCardForm::standard;
}

LedgerCardFigures ledgerFigures(const LedgerSummary& summary, const LedgerPlan& plan, qint64 todayExpense,
                                const QDate& today) {
    LedgerCardFigures f;
    f.expense = summary.expense;
    f.income = summary.income;
    f.balance = summary.income - summary.expense;
    f.todayExpense = todayExpense;
    f.budgetProgress = summary.budgetProgress();
    f.usedPercent = int(std::lround(f.budgetProgress * 100));
    // Averages over the days elapsed so far, not the whole month. The lower clamp avoids a zero
    // divisor for an invalid date, whose day() is 0.
    f.dailyAverage = LedgerOverview::divRound(summary.expense, std::clamp(today.day(), 1, 31));
    f.incomePercent = int(std::lround(summary.incomeProgress() * 100));
    f.hasBudget = plan.budget >= 1;
    f.hasIncomeTarget = plan.income >= 1;
    // The has flags come from the plan, but over and the amounts come from the summary's budget.
    // With a budget of 1000 and an expense of 1200, budgetLeft is -200 and overAmount 200. Below
    // the budget overAmount is negative, so read it only when over is set.
    f.over = summary.budget >= 1 && summary.budget < summary.expense;
    f.budgetLeft = summary.budget < 1 ? 0 : summary.budget - summary.expense;
    f.overAmount = summary.expense - summary.budget;
    f.count = summary.count;
    return f;
}

LedgerCardTexts ledgerTexts(const LedgerCardFigures& f) {
    const auto shortMoney = [](qint64 c) { return ledgerMoney(c, {.compact = true}); };
    LedgerCardTexts t;
    t.today = u"今日 "_s + shortMoney(f.todayExpense);
    t.compactToday = f.todayExpense < 1 ? u"今日 ¥0"_s : t.today;
    t.expense = ledgerMoney(f.expense);
    t.income = u"收入 "_s + shortMoney(f.income);
    t.compactIncome = u"收 "_s + shortMoney(f.income);
    t.balance = u"结余 "_s + shortMoney(f.balance);
    t.used = u"已用 %1%"_s.arg(f.usedPercent);
    t.leftOrOver = f.over ? u"超 "_s + shortMoney(f.overAmount) : u"剩 "_s + shortMoney(f.budgetLeft);
    if (!f.hasBudget) t.budgetTile = u"未设置"_s;
    else if (f.over) t.budgetTile = u"超 "_s + shortMoney(f.overAmount);
    else t.budgetTile = shortMoney(f.budgetLeft);
    t.average = shortMoney(f.dailyAverage);
    t.countText = u"%1 笔"_s.arg(f.count);
    const QString parts = (f.hasBudget ? t.leftOrOver : u"未设预算"_s) + u" · "_s + t.countText;
    // With a budget, 40% used and three entries this reads "40% · 剩 ¥x · 3 笔"; without one it
    // reads "点开设置预算 · 未设预算 · 3 笔".
    t.compactSummary = f.hasBudget ? u"%1% · "_s.arg(f.usedPercent) + parts : u"点开设置预算 · "_s + parts;
    if (f.hasIncomeTarget) {
        t.firstTileLabel = u"收入达成"_s;
        t.firstTileValue = u"%1%"_s.arg(f.incomePercent);
    } else {
        t.firstTileLabel = u"结余"_s;
        t.firstTileValue = shortMoney(f.balance);
    }
    return t;
}

QList<LedgerDayTotal> ledgerChartDays(const QList<LedgerDayTotal>& month, const QDate& today) {
    if (month.isEmpty()) return {};
    // The empty check above must stay first, because std::clamp needs an upper bound of at least
    // 1. The list is taken to hold one entry per day from day 1: on the 10th, upTo is 10 and from
    // is 3, which selects days 4 to 10.
    const int upTo = std::clamp(today.day(), 1, int(month.size()));
    const int from = std::max(0, upTo - 7);
    return month.mid(from, upTo - from);
}

QList<std::pair<QString, qint64>> ledgerTopCategories(const LedgerSummary& summary, double areaHeight) {
    QList<std::pair<QString, qint64>> all = LedgerOverview::sortedExpense(summary);
    const int keep = areaHeight >= 58 ? 4 : 3;
    // Shrinks only; resizing a shorter list would pad it with empty categories.
    if (all.size() > keep) all.resize(keep);
    return all;
}

// ---------------------------------------------------------------- todo

TodoCardForm todoForm(double width, double height) {
    // Large needs the full form's minimum plus either more height or more width: 300 by 200 is
    // full, 430 by 160 is large.
    if (height >= 150 && width >= 230) return (height >= 250 || width >= 420) ? TodoCardForm::large : TodoCardForm::full;
    return TodoCardForm::compact;
}

TodoCardFigures todoFigures(const QList<TodoTask>& todayTasks, int focusMinutes, int streak,
                            const QList<DayCount>& weekDone) {
    TodoCardFigures f;
    f.total = int(todayTasks.size());
    for (const TodoTask& t : todayTasks) {
        if (t.done) ++f.done;
        else f.openTasks.append(t);
    }
    f.open = f.total - f.done;
    // An empty day gives 0 rather than dividing by zero. Two done out of five give 0.4.
    f.progress = f.total == 0 ? 0.0 : double(f.done) / double(f.total);
    f.focusMinutes = focusMinutes;
    f.streak = streak;
    for (const DayCount& d : weekDone) f.week += d.count;
    f.doneText = f.total == 0 ? u"今天空着"_s : u"完成 %1/%2"_s.arg(f.done).arg(f.total);
    f.unitText = f.total >= 1 ? u"件没做完"_s : u"件待办"_s;
    f.emptyText = f.total >= 1 ? u"今天的都做完了，去休息一下"_s : u"今天还没有任务，先写一件小事"_s;
    return f;
}

TodoRows todoRows(double available, int openCount, bool large) {
    if (openCount <= 0) return {};
    const double r = large ? 20 : 18;
    // Whole rows that fit, but at least one and no more than there are open tasks. The early
    // return keeps the clamp's upper bound from falling below 1.
    const int k = std::clamp(int(std::floor(std::max(0.0, available) / r)), 1, openCount);
    // With 100 available and rows of 18, five rows fit and stay 18 high. The height drops below
    // that only when the single forced row has less room, so 10 available gives one row of 10.
    return {k, std::min(r, std::max(0.0, available) / k)};
}

// ---------------------------------------------------------------- mood

MoodCardSize moodSize(double height) {
    // An unbounded height fails both tests and gets the one form, as do heights from 124 up to
    // 148.
    if (std::isfinite(height) && height < 124) return MoodCardSize::tiny;
    if (std::isfinite(height) && height >= 148) return MoodCardSize::many;
    return MoodCardSize::one;
}

QString moodTimeText(const QDateTime& t) { return t.toString(u"HH:mm"_s); }

// ---------------------------------------------------------------- check-in

CheckinPill checkinPill(CheckinHomePhase phase) {
    switch (phase) {
    case CheckinHomePhase::notChecked: return {QString(), &TovraColors::surface2, &TovraColors::inkSoft};
    case CheckinHomePhase::pendingReflection: return {u"·"_s, &TovraColors::accentLt, &TovraColors::accentInk};
    case CheckinHomePhase::actionPending:
    case CheckinHomePhase::actionDone:
    case CheckinHomePhase::reflected: return {u"✓"_s, &TovraColors::mintSoft, &TovraColors::mintInk};
    }
    return {};
}

QString checkinHint(const CheckinHomeView& view) { return view.syncProblem ? kCheckinOfflineHint : view.hint; }

// ---------------------------------------------------------------- mixer

VelmorTexts velmorTexts(bool playing, bool hasTracks, const QString& mixTitle) {
    VelmorTexts t;
    t.title = playing ? mixTitle : u"白噪音 · 混音"_s;
    if (playing) t.hint = u"正在播放 · 卡片上可暂停"_s;
    else if (hasTracks) t.hint = u"已就绪，点右上角开始"_s;
    else t.hint = u"给自己，留一小片安静"_s;
    if (playing) t.toggleLabel = u"暂停栖岚"_s;
    else if (hasTracks) t.toggleLabel = u"播放栖岚"_s;
    else t.toggleLabel = u"进入栖岚"_s;
    t.toggleKey = playing ? u"pause"_s : u"play"_s;
    return t;
}

// Uses the playing state the card was last built with, so pressing a pause button still on display
// sends the toggle even if no tracks are left.
bool velmorToggleSends(bool playingAtLastBuild, bool hasTracksNow) { return playingAtLastBuild || hasTracksNow; }

// ---------------------------------------------------------------- game and resource

GameCardForm gameForm(double width, double height) {
    if (width >= 190 && height >= 120) return {true, height >= 150 ? 68 : 60};
    return {false, 0};
}

ResCardForm resForm(double width, double height) {
    ResCardForm f;
    f.narrow = width < 210;
    f.shortRow = height < 130;
    f.large = width >= 330 && height >= 168;
    // A short row can't also be large, since large needs a height of 168. The tile is therefore 38
    // below 130 high, 50 when large and 44 otherwise.
    f.tile = f.shortRow ? 38 : (f.large ? 50 : 44);
    return f;
}

namespace {
// Holds only the inner drawing elements, with no enclosing svg element, so whatever renders it has
// to supply one.
const QString kDownloadIcon =
    uR"(<path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4"/><polyline points="7 10 12 15 17 10"/><line x1="12" y1="15" x2="12" y2="3"/>)"_s;
}

ResCardTexts resTexts(const ToolItem& tool) {
    // An empty address counts as none, so the button text promises a page only when there is one
    // to open.
    const bool hasUrl = tool.url.has_value() && !tool.url->isEmpty();
    return {tool.name, u"工具"_s, tool.desc, hasUrl ? u"打开页面"_s : u"打开"_s,
            tool.icon.trimmed().isEmpty() ? kDownloadIcon : tool.icon};
}

ResCardTexts resTexts(const DriverItem& driver) {
    if (driver.isClient) return {driver.name, u"客户端"_s, u"安装到本机，开箱即用"_s, u"下载客户端"_s, kDownloadIcon};
    return {driver.name, u"驱动"_s, u"官方驱动，下载安装"_s, u"下载驱动"_s, kDownloadIcon};
}

// ---------------------------------------------------------------- cook

bool cookRow(double width) { return width >= 190; }
double quoteLineSize(double width) { return width >= 250 ? 20 : 18; }

}  // namespace HomeCardRules
