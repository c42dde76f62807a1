#pragma once
// What the home cards show, worked out without a window: the calendar grid,
// the quote of the day, the ledger and planner figures, the check-in pill,
// and which layout each card takes in the room it gets. The card views only
// paint these.

#include <QDate>
#include <QList>
#include <QString>
#include <limits>
#include <optional>

#include "calendar/calendar_models.h"
#include "checkin/checkin_models.h"
#include "data/home_quotes.h"
#include "data/resource_library.h"
#include "ledger/ledger_models.h"
#include "ledger/ledger_store.h"
#include "theme/tokens.h"
#include "todo/todo_models.h"
#include "todo/todo_store.h"

namespace HomeCardRules {

// A colour by palette role, resolved when painting.
using ColorRole = QColor TovraColors::*;

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- calendar

struct CalCell {
    int day = 0;
    QDate date;
    bool outside = false;
    bool today = false;
    bool operator==(const CalCell&) const = default;
};

// The first day of the month `offset` months from today's.
QDate shownMonth(const QDate& today, int offset);
// Six Sunday-first weeks around the shown month.
QList<CalCell> calendarCells(const QDate& today, int offset);

struct CalSubLabel {
    QString text;
    ColorRole color = nullptr;  // null: no sub-label
    bool operator==(const CalSubLabel&) const = default;
};
// Festival, else solar term, else the lunar day (the whole label on a
// lunar month's first day); nothing outside the lunar table.
CalSubLabel calendarSubLabel(const QDate& day);

struct CalendarForm {
    bool todayOnly = false;
    bool bounded = false;
    bool compact = false;
    bool operator==(const CalendarForm&) const = default;
};
CalendarForm calendarForm(double width, double height);

struct CalendarToday {
    QString title;     // festival > term > first mark > weekday
    QString topLine;   // "2026/03 · 初五"
    QString markLabel; // the first mark's label for today, empty without one
    QString dateLine;  // "3月5日"
    bool operator==(const CalendarToday&) const = default;
};
CalendarToday calendarToday(const QDate& today, const QList<CalendarMark>& todayMarks);
// "2026年3月", or "3月" when compact.
QString calendarMonthLabel(const QDate& month, bool compact);

// ---------------------------------------------------------------- quote

// Day of the year (1 January is 1) mod the list's length.
int quoteIndexFor(const QDate& day);
const Quote& quoteFor(const QDate& day);
// What a tap puts on the clipboard.
QString quoteCopyText(const Quote& q);

// ---------------------------------------------------------------- ledger

enum class LedgerCardForm { standard, compact, large };
LedgerCardForm ledgerForm(double width, double height);

struct LedgerCardFigures {
    qint64 expense = 0;
    qint64 income = 0;
    qint64 balance = 0;
    qint64 todayExpense = 0;
    int usedPercent = 0;
    qint64 dailyAverage = 0;
    int incomePercent = 0;
    double budgetProgress = 0;
    bool hasBudget = false;
    bool hasIncomeTarget = false;
    bool over = false;
    qint64 budgetLeft = 0;
    qint64 overAmount = 0;
    int count = 0;
    bool operator==(const LedgerCardFigures&) const = default;
};
LedgerCardFigures ledgerFigures(const LedgerSummary& summary, const LedgerPlan& plan, qint64 todayExpense,
                                const QDate& today);

struct LedgerCardTexts {
    QString today;           // "今日 ¥12"
    QString compactToday;    // "今日 ¥0" below a cent
    QString expense;         // the big figure, always in full
    QString income;          // "收入 ¥1.2万"
    QString compactIncome;   // "收 ¥1.2万"
    QString balance;         // "结余 -¥30"
    QString used;            // "已用 40%"
    QString leftOrOver;      // "剩 ¥x" / "超 ¥x"
    QString budgetTile;      // "未设置", "超 ¥x" or the budget left
    QString average;         // short money of the daily average
    QString countText;       // "3 笔"
    QString compactSummary;  // the compact status line
    QString firstTileLabel;  // large: "结余" or "收入达成"
    QString firstTileValue;
    bool operator==(const LedgerCardTexts&) const = default;
};
LedgerCardTexts ledgerTexts(const LedgerCardFigures& f);

// Day 1 to today (clamped to the month), the last seven of them.
QList<LedgerDayTotal> ledgerChartDays(const QList<LedgerDayTotal>& month, const QDate& today);
// The largest spending categories: four when the area is at least 58 high,
// else three.
QList<std::pair<QString, qint64>> ledgerTopCategories(const LedgerSummary& summary, double areaHeight);

// ---------------------------------------------------------------- todo

enum class TodoCardForm { full, large, compact };
TodoCardForm todoForm(double width, double height);

struct TodoCardFigures {
    int total = 0;
    int done = 0;
    int open = 0;
    double progress = 0;
    int focusMinutes = 0;
    int streak = 0;
    int week = 0;
    QList<TodoTask> openTasks;
    QString doneText;   // "完成 2/5" or "今天空着"
    QString unitText;   // "件没做完" or "件待办"
    QString emptyText;  // the list area without open tasks
    bool operator==(const TodoCardFigures&) const = default;
};
TodoCardFigures todoFigures(const QList<TodoTask>& todayTasks, int focusMinutes, int streak,
                            const QList<DayCount>& weekDone);

struct TodoRows {
    int count = 0;
    double rowHeight = 0;
    bool operator==(const TodoRows&) const = default;
};
TodoRows todoRows(double available, int openCount, bool large);

// ---------------------------------------------------------------- mood

enum class MoodCardSize { tiny, one, many };
MoodCardSize moodSize(double height);
// "09:05".
QString moodTimeText(const QDateTime& t);

// ---------------------------------------------------------------- check-in

struct CheckinPill {
    QString mark;  // empty for notChecked
    ColorRole fill = nullptr;
    ColorRole ink = nullptr;
    bool operator==(const CheckinPill&) const = default;
};
CheckinPill checkinPill(CheckinHomePhase phase);
// The hint line: the sync problem wins over the view's own hint.
QString checkinHint(const CheckinHomeView& view);
inline const QString kCheckinOfflineHint = QStringLiteral("已存本机，联网后再同步");

// ---------------------------------------------------------------- mixer

struct VelmorTexts {
    QString title;
    QString hint;
    QString toggleLabel;
    QString toggleKey;  // "pause" / "play", the cross-fade's key
    bool operator==(const VelmorTexts&) const = default;
};
VelmorTexts velmorTexts(bool playing, bool hasTracks, const QString& mixTitle);
// The toggle plays or pauses; otherwise it opens the mixer page.
bool velmorToggleSends(bool playingAtLastBuild, bool hasTracksNow);

// ---------------------------------------------------------------- game and resource

struct GameCardForm {
    bool wide = false;
    int tile = 0;  // the art tile of the wide layout
    bool operator==(const GameCardForm&) const = default;
};
GameCardForm gameForm(double width, double height);

struct ResCardForm {
    bool narrow = false;
    bool shortRow = false;
    bool large = false;
    int tile = 44;
    bool operator==(const ResCardForm&) const = default;
};
ResCardForm resForm(double width, double height);

struct ResCardTexts {
    QString title;
    QString kind;
    QString description;
    QString action;
    QString icon;  // path elements
    bool operator==(const ResCardTexts&) const = default;
};
ResCardTexts resTexts(const ToolItem& tool);
ResCardTexts resTexts(const DriverItem& driver);

// ---------------------------------------------------------------- cook

// The row layout from 190 wide on.
bool cookRow(double width);
// The quote's Chinese line is 20 from 250 wide on, else 18.
double quoteLineSize(double width);

}  // namespace HomeCardRules
