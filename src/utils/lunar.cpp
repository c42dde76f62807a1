/*
 * Answers each calendar question by searching a sorted or per-year table. Lunar dates come from a
 * binary search over month starts held as day numbers, and the day of the month is the distance
 * from the start found. Solar terms are read from one packed text row per Gregorian year, and
 * nextTerm builds on termAt and termDate. Festivals are found by comparing date strings.
 */
#include "utils/lunar.h"

#include <algorithm>
#include <cstring>

#include "lunar_tables.inc"

namespace {

constexpr int _lunarCount = 200;  // 199 months and the end bound
constexpr qint64 _epochJulianDay = 2440588;  // 1970-01-01

// Each date takes nine bytes, eight digits and a comma; the last has the closing null in place of
// the comma, so 200 * 9 comes out exactly.
static_assert(sizeof(_lunarStarts) == _lunarCount * 9, "200 eight-digit dates with 199 commas");
static_assert(sizeof(_lunarLeap) == _lunarCount + 1);
static_assert(sizeof(_lunarMonths) == _lunarCount + 1);

qint64 _dayNumber(const QDate& d) { return d.toJulianDay() - _epochJulianDay; }

// Does not check for digits, so it is meant for table text only. "0120" with n = 4 gives 120.
int _digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// "yyyyMMdd" at p, as days since 1970-01-01.
qint64 _parseYmd(const char* p) { return _dayNumber(QDate(_digits(p, 4), _digits(p + 4, 2), _digits(p + 6, 2))); }

const std::array<qint64, _lunarCount>& _starts() {
    // Parsed once, on first use; later calls share the array.
    static const std::array<qint64, _lunarCount> starts = [] {
        std::array<qint64, _lunarCount> s{};
        for (int i = 0; i < _lunarCount; ++i) s[i] = _parseYmd(_lunarStarts + i * 9);
        return s;
    }();
    return starts;
}

// One character can hold a month number above 9 this way: 'A' is 10 and 'C' is 12.
int _base36(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 0;
}

// The result points into the static table and is null for a year without a row, so callers must
// test it before reading.
const char* _termRow(int year) {
    for (const auto& row : _solarTerms)
        if (row.year == year) return row.days;
    return nullptr;
}

// Gives 120 for 20 January, the same number _digits reads from "0120", so a date compares directly
// with a table entry and keys rise through the year.
int _monthDayKey(const QDate& d) { return d.month() * 100 + d.day(); }

}  // namespace

std::optional<LunarDate> lunarOf(const QDate& d) {
    if (!d.isValid()) return std::nullopt;
    const auto& starts = _starts();
    const qint64 n = _dayNumber(d);
    // The last start only closes the month before it. A day on or after it belongs to a month of
    // unknown number, so it gets no answer.
    if (n < starts.front() || n >= starts.back()) return std::nullopt;
    // Last month (0..198) whose first day is not after n.
    const auto it = std::upper_bound(starts.begin(), starts.end() - 1, n);
    // The search finds the first start after n, and the month wanted is the one before it. If n
    // equals starts[5], the search stops at 6, i is 5 and the day is 1. The range check above
    // keeps i from becoming -1.
    const int i = int(it - starts.begin()) - 1;
    const bool leap = _lunarLeap[i] == '1';
    const int month = _base36(_lunarMonths[i]);
    const int day = int(n - starts[i]) + 1;
    QString label;
    if (leap) label += QStringLiteral("闰");
    label += lunarMonthNames[month - 1];
    // Stays in range only while neighbouring starts are at most 30 days apart; the month name
    // likewise needs a number from 1 to 12.
    label += lunarDayNames[day - 1];
    return LunarDate{day, label};
}

std::optional<TermInfo> termAt(const QDate& d) {
    if (!d.isValid()) return std::nullopt;
    if (const char* row = _termRow(d.year())) {
        const int key = _monthDayKey(d);
        // Walks back from the last term, so the first entry not after the day is the latest one.
        for (int i = 23; i >= 0; --i)
            if (_digits(row + i * 4, 4) <= key) return TermInfo{i, solarTermNames[i].toString(), d.year()};
    }
    // 1 January has key 101, below the year's first entry, so the term still running is the last
    // of the previous year, and the year returned says so.
    if (_termRow(d.year() - 1)) return TermInfo{23, solarTermNames[23].toString(), d.year() - 1};
    return std::nullopt;
}

std::optional<QString> termToday(const QDate& d) {
    if (!d.isValid()) return std::nullopt;
    const char* row = _termRow(d.year());
    if (!row) return std::nullopt;
    const int key = _monthDayKey(d);
    for (int i = 0; i < 24; ++i)
        if (_digits(row + i * 4, 4) == key) return solarTermNames[i].toString();
    return std::nullopt;
}

std::optional<QDate> nextTerm(const QDate& d) {
    const auto s = termAt(d);
    if (!s) return std::nullopt;
    // The last term is followed by the first of the next year; termDate gives none if that year
    // has no row.
    if (s->index == 23) return termDate(s->year + 1, 0);
    return termDate(s->year, s->index + 1);
}

std::optional<QString> festivalIdOf(const QDate& d) {
    if (!d.isValid()) return std::nullopt;
    // Zero padding makes text order equal date order, which the binary search relies on.
    const QByteArray key = QStringLiteral("%1-%2-%3")
                               .arg(d.year(), 4, 10, QLatin1Char('0'))
                               .arg(d.month(), 2, 10, QLatin1Char('0'))
                               .arg(d.day(), 2, 10, QLatin1Char('0'))
                               .toLatin1();
    const auto less = [](const FestivalDay& row, const char* k) { return std::strcmp(row.key, k) < 0; };
    const auto it = std::lower_bound(kFestivalDays.begin(), kFestivalDays.end(), key.constData(), less);
    // The search stops at the first key not less than the day, which is usually a later festival,
    // so equality must be checked. The end test comes first because the end cannot be read.
    if (it == kFestivalDays.end() || std::strcmp(it->key, key.constData()) != 0) return std::nullopt;
    return QString::fromLatin1(it->id);
}

QString festivalName(const QString& id) {
    static constexpr std::pair<const char*, QStringView> names[] = {
        {"chunjie", u"春节"},   {"yuanxiao", u"元宵节"},  {"longtaitou", u"龙抬头"}, {"qingming", u"清明节"},
        {"duanwu", u"端午节"},  {"qixi", u"七夕节"},      {"zhongyuan", u"中元节"},  {"zhongqiu", u"中秋节"},
        {"chongyang", u"重阳节"}, {"laba", u"腊八节"},    {"xiaonian", u"小年"},     {"chuxi", u"除夕"},
    };
    for (const auto& [key, name] : names)
        if (id == QLatin1String(key)) return name.toString();
    return id;
}

QString weekdayChinese(const QDate& d) {
    static constexpr QStringView names[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
    if (!d.isValid()) return {};
    // Qt's Monday is 1, hence the shift. An invalid date would give 0 and index -1, which the
    // check above prevents.
    return names[d.dayOfWeek() - 1].toString();
}

QString solarTermRow(int year) {
    const char* row = _termRow(year);
    return row ? QString::fromLatin1(row) : QString();
}

std::optional<QDate> termDate(int year, int index) {
    const char* row = _termRow(year);
    if (!row || index < 0 || index > 23) return std::nullopt;
    // Entries are four characters wide, so index 2 starts at offset 8; "0203" there would mean 3
    // February.
    const char* p = row + index * 4;
    return QDate(year, _digits(p, 2), _digits(p + 2, 2));
}
