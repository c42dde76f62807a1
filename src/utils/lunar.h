#pragma once
// Chinese lunisolar calendar, solar terms and traditional festivals, read
// from fixed tables (lunar months 2024-12-31 .. 2041-01-31, terms 2025..2040,
// festivals 2025-01-29 .. 2040-10-14). Nothing is computed astronomically;
// outside the tables every lookup answers none rather than a guessed date.
// Only the year, month and day of a date are used.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

struct LunarDate {
    int day = 0;    // 1..30, day of the lunar month
    QString label;  // "闰" for a leap month, month name, day name: 闰六月初一, 腊月廿三
};

struct TermInfo {
    int index = 0;  // 0..23, position in solarTermNames
    QString name;
    int year = 0;   // Gregorian year of the table row the term comes from
};

// One row of the festival table: day key "yyyy-MM-dd" and festival id.
struct FestivalDay {
    const char* key;
    const char* id;
};

// By month number 1..12 at index 0..11.
inline constexpr std::array<QStringView, 12> lunarMonthNames{
    u"正月", u"二月", u"三月", u"四月", u"五月", u"六月", u"七月", u"八月", u"九月", u"十月", u"冬月", u"腊月"};

// By day 1..30 at index 0..29.
inline constexpr std::array<QStringView, 30> lunarDayNames{
    u"初一", u"初二", u"初三", u"初四", u"初五", u"初六", u"初七", u"初八", u"初九", u"初十",
    u"十一", u"十二", u"十三", u"十四", u"十五", u"十六", u"十七", u"十八", u"十九", u"二十",
    u"廿一", u"廿二", u"廿三", u"廿四", u"廿五", u"廿六", u"廿七", u"廿八", u"廿九", u"三十"};

// In calendar order from January.
inline constexpr std::array<QStringView, 24> solarTermNames{
    u"小寒", u"大寒", u"立春", u"雨水", u"惊蛰", u"春分", u"清明", u"谷雨", u"立夏", u"小满", u"芒种", u"夏至",
    u"小暑", u"大暑", u"立秋", u"处暑", u"白露", u"秋分", u"寒露", u"霜降", u"立冬", u"小雪", u"大雪", u"冬至"};

// Every festival day in ascending date order (the lantern event walks it).
extern const std::array<FestivalDay, 189> kFestivalDays;

std::optional<LunarDate> lunarOf(const QDate& d);
// Latest term on or before the day; before a year's 小寒, the previous year's 冬至.
std::optional<TermInfo> termAt(const QDate& d);
// Name of the term that falls exactly on the day.
std::optional<QString> termToday(const QDate& d);
// Day on which the term after termAt(d) begins.
std::optional<QDate> nextTerm(const QDate& d);
std::optional<QString> festivalIdOf(const QDate& d);
// Chinese name of a festival id; any other text comes back unchanged.
QString festivalName(const QString& id);
// "周一" .. "周日".
QString weekdayChinese(const QDate& d);

// The term table row of a year: 24 four-digit MMDD entries, 小寒 to 冬至;
// a null string when the table has no row for the year.
QString solarTermRow(int year);
// The day a term of a year begins, from that row.
std::optional<QDate> termDate(int year, int index);

inline std::optional<LunarDate> lunarOf(const QDateTime& t) { return lunarOf(t.date()); }
inline std::optional<TermInfo> termAt(const QDateTime& t) { return termAt(t.date()); }
inline std::optional<QString> termToday(const QDateTime& t) { return termToday(t.date()); }
inline std::optional<QDate> nextTerm(const QDateTime& t) { return nextTerm(t.date()); }
inline std::optional<QString> festivalIdOf(const QDateTime& t) { return festivalIdOf(t.date()); }
inline QString weekdayChinese(const QDateTime& t) { return weekdayChinese(t.date()); }
