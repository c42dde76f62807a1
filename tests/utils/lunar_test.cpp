/*
 * Checks the lunar calendar, solar term and festival lookups against readable copies of the same
 * data and against each other. The lunar and term rows are walked day by day or term by term, and
 * the festival of each day is then derived again from lunar labels and terms. Hand-picked dates
 * pin the bounds, leap months and year changes. A last test runs the table generator in check mode
 * when Python and the script are present.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <map>
#include <vector>

#include "utils/lunar.h"

namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }
// Malformed text gives an invalid QDate, which the festival table test asserts against before
// using the value.
QDate iso(const char* s) { return QDate::fromString(QString::fromLatin1(s), Qt::ISODate); }

// The lunar months as readable rows: first day of the lunar year, then
// month:days, "r" before a leap month. Kept apart from the packed tables so a
// packing fault shows up here.
const char* const kLunarRows[] = {
    "2024-12-31 12:29",
    "2025-01-29 1:30 2:29 3:30 4:29 5:29 6:30 r6:29 7:30 8:29 9:30 10:30 11:30 12:29",
    "2026-02-17 1:30 2:29 3:30 4:29 5:29 6:30 7:29 8:29 9:30 10:30 11:30 12:29",
    "2027-02-06 1:30 2:30 3:29 4:30 5:29 6:29 7:30 8:29 9:29 10:30 11:30 12:29",
    "2028-01-26 1:30 2:30 3:30 4:29 5:30 r5:29 6:29 7:30 8:29 9:29 10:30 11:30 12:29",
    "2029-02-13 1:30 2:30 3:29 4:30 5:29 6:30 7:29 8:30 9:29 10:29 11:30 12:30",
    "2030-02-03 1:29 2:30 3:29 4:30 5:30 6:29 7:30 8:29 9:30 10:29 11:30 12:29",
    "2031-01-23 1:29 2:30 3:30 r3:29 4:30 5:29 6:30 7:30 8:29 9:30 10:29 11:30 12:29",
    "2032-02-11 1:30 2:29 3:29 4:30 5:29 6:30 7:30 8:29 9:30 10:30 11:29 12:30",
    "2033-01-31 1:29 2:30 3:29 4:29 5:30 6:29 7:30 8:29 9:30 10:30 11:30 r11:29 12:30",
    "2034-02-19 1:29 2:30 3:29 4:29 5:30 6:29 7:30 8:29 9:30 10:30 11:29 12:30",
    "2035-02-08 1:30 2:29 3:30 4:29 5:29 6:30 7:29 8:29 9:30 10:30 11:29 12:30",
    "2036-01-28 1:30 2:30 3:29 4:30 5:29 6:29 r6:30 7:29 8:29 9:30 10:29 11:30 12:30",
    "2037-02-15 1:30 2:30 3:29 4:30 5:29 6:29 7:30 8:29 9:29 10:30 11:29 12:30",
    "2038-02-04 1:30 2:30 3:29 4:30 5:29 6:30 7:29 8:30 9:29 10:29 11:30 12:29",
    "2039-01-24 1:30 2:30 3:29 4:30 5:30 r5:29 6:30 7:29 8:30 9:29 10:30 11:29 12:29",
    "2040-02-12 1:30 2:29 3:30 4:30 5:29 6:30 7:29 8:30 9:30 10:29 11:30 12:29",
};

// Left of the bar stand the years that share a set of dates; right of it are 24 month-and-day
// cells in term order, index 0 in early January to index 23 in late December. Together the rows
// cover 2025 to 2040 once each.
const char* const kTermRows[] = {
    "2025 2029 2033 2037|0105 0120 0203 0218 0305 0320 0404 0420 0505 0521 0605 0621 0707 0722 0807 0823 0907 0923 1008 1023 1107 1122 1207 1221",
    "2026 2030 2034 2038|0105 0120 0204 0218 0305 0320 0405 0420 0505 0521 0605 0621 0707 0723 0807 0823 0907 0923 1008 1023 1107 1122 1207 1222",
    "2027 2031|0105 0120 0204 0219 0306 0321 0405 0420 0506 0521 0606 0621 0707 0723 0808 0823 0908 0923 1008 1023 1107 1122 1207 1222",
    "2035 2039|0105 0120 0204 0219 0306 0321 0405 0420 0505 0521 0606 0621 0707 0723 0807 0823 0908 0923 1008 1023 1107 1122 1207 1222",
    "2028 2032 2036 2040|0106 0120 0204 0219 0305 0320 0404 0419 0505 0520 0605 0621 0706 0722 0807 0822 0907 0922 1008 1023 1107 1122 1206 1221",
};

QString labelOf(const QDate& d) {
    const auto l = lunarOf(d);
    return l ? l->label : QStringLiteral("<none>");
}

// Also false for dates the lunar table does not cover.
bool isMonthStart(const QDate& d) {
    const auto l = lunarOf(d);
    return l && l->day == 1;
}

}  // namespace

TEST(Lunar, PackedMonthsMatchTheReadableRows) {
    QDate cursor;
    for (const char* row : kLunarRows) {
        const QStringList cells = QString::fromLatin1(row).split(' ');
        const QDate first = QDate::fromString(cells[0], Qt::ISODate);
        // Each row must start on the day after the previous row ends, so a wrong month length in
        // the readable rows is reported at the next row. The first row only sets the cursor.
        if (cursor.isValid()) ASSERT_EQ(cursor, first) << row;
        cursor = first;
        for (qsizetype c = 1; c < cells.size(); ++c) {
            QString cell = cells[c];
            const bool leap = cell.startsWith('r');
            // "r6:29" loses its marker and reads as month 6 with 29 days, whose labels must then
            // begin with 闰六月.
            if (leap) cell.remove(0, 1);
            const int month = cell.section(':', 0, 0).toInt();
            const int days = cell.section(':', 1, 1).toInt();
            const QString prefix = (leap ? QStringLiteral("闰") : QString()) + lunarMonthNames[month - 1].toString();
            for (int day = 1; day <= days; ++day) {
                const auto l = lunarOf(cursor);
                ASSERT_TRUE(l) << cursor.toString(Qt::ISODate).toStdString();
                EXPECT_EQ(l->day, day) << cursor.toString(Qt::ISODate).toStdString();
                EXPECT_EQ(l->label, prefix + lunarDayNames[day - 1].toString())
                    << cursor.toString(Qt::ISODate).toStdString();
                // The cursor moves one day per checked label, across months and rows. The first
                // row's "12:29" takes it from 2024-12-31 to 2025-01-29, where the second row
                // begins.
                cursor = cursor.addDays(1);
            }
        }
    }
    // The end bound is the first day of the lunar year 2041 and is never answered.
    EXPECT_EQ(cursor, D(2041, 2, 1));
    EXPECT_FALSE(lunarOf(cursor));
}

TEST(Lunar, MonthTableIsConsistent) {
    // Walk every day, collecting months; check lengths, order and years.
    struct Month { QDate start; int length; QString name; bool leap; };
    // Filled in date order, one entry per run of days that starts with lunar day 1. The checks
    // after the walk rely on that order.
    std::vector<Month> months;
    for (QDate d = D(2024, 12, 31); d <= D(2041, 1, 31); d = d.addDays(1)) {
        const auto l = lunarOf(d);
        ASSERT_TRUE(l) << d.toString(Qt::ISODate).toStdString();
        if (l->day == 1) {
            // Removing the leap mark and taking two characters leaves the bare month name, so
            // "闰六月初一" yields "六月" and can be looked up in the name list.
            const bool leap = l->label.startsWith(QStringLiteral("闰"));
            months.push_back({d, 0, l->label.mid(leap ? 1 : 0, 2), leap});
        } else {
            // back() needs at least one month. The walk opens on a lunar day 1, so this fails only
            // if that first answer is wrong.
            ASSERT_FALSE(months.empty());
            EXPECT_EQ(l->day, d.toJulianDay() - months.back().start.toJulianDay() + 1);
        }
        // Months are pushed with length 0, so their first day is counted here like the others.
        ++months.back().length;
    }
    // One month left over from lunar 2024, plus 16 years of 12 months, plus 6 leap months: 1 + 192
    // + 6 = 199.
    ASSERT_EQ(months.size(), 199u);
    int yearMonths = 0;
    int lastNumber = 11;  // the table opens with the 12th month of 2024
    std::vector<int> leapPositions;
    for (size_t i = 0; i < months.size(); ++i) {
        const auto& m = months[i];
        // The final month is exempt here because the walk ends inside the loop's fixed range; its
        // length is pinned separately below.
        EXPECT_TRUE(m.length == 29 || m.length == 30 || i + 1 == months.size())
            << m.start.toString(Qt::ISODate).toStdString();
        const auto pos = std::find(lunarMonthNames.begin(), lunarMonthNames.end(), m.name);
        ASSERT_NE(pos, lunarMonthNames.end());
        const int number = int(pos - lunarMonthNames.begin()) + 1;
        if (m.leap) {
            EXPECT_EQ(number, lastNumber) << "a leap month repeats the month before it";
            leapPositions.push_back(int(i));
        } else {
            // The modulo wraps the year: after month 12, 12 % 12 + 1 gives 1. Starting from 11
            // makes the first month 12.
            EXPECT_EQ(number, lastNumber % 12 + 1) << m.start.toString(Qt::ISODate).toStdString();
        }
        if (number == 1 && !m.leap) {
            // The new year at index 1 is skipped, since only one month of the year before it was
            // collected.
            if (i > 1) EXPECT_TRUE(yearMonths == 12 || yearMonths == 13) << m.start.toString(Qt::ISODate).toStdString();
            yearMonths = 0;
        }
        // Counted after the reset, so month 1 belongs to the year it opens. A leap month adds to
        // the count as well, which is how a year reaches 13.
        ++yearMonths;
        lastNumber = number;
    }
    EXPECT_EQ(yearMonths, 12);             // the lunar year 2040
    EXPECT_EQ(months.back().length, 29);  // 2041-01-03 .. 2041-01-31
    // Positions are indexes into months, not month numbers. Index 0 is the 12th month of 2024 and
    // 1 to 6 are the first six of 2025, so the leap sixth month lands at 7.
    EXPECT_EQ(leapPositions, (std::vector<int>{7, 43, 78, 111, 143, 179}));
    EXPECT_EQ(months[198].start, D(2041, 1, 3));
}

TEST(Lunar, KnownDates) {
    struct Case { const char* day; const char* label; };
    // The rows probe both sides of the table's bounds, the last day of one lunar year against the
    // first of the next, and the first day of every leap month.
    const Case cases[] = {
        {"2024-12-30", "<none>"},     {"2024-12-31", "腊月初一"},   {"2025-01-28", "腊月廿九"},
        {"2025-01-29", "正月初一"},   {"2025-07-24", "六月三十"},   {"2025-07-25", "闰六月初一"},
        {"2025-10-06", "八月十五"},   {"2026-02-16", "腊月廿九"},   {"2026-02-17", "正月初一"},
        {"2028-06-23", "闰五月初一"}, {"2031-04-22", "闰三月初一"}, {"2033-12-22", "闰冬月初一"},
        {"2033-11-22", "冬月初一"},   {"2034-01-19", "闰冬月廿九"}, {"2034-01-20", "腊月初一"},
        {"2036-07-23", "闰六月初一"}, {"2039-06-22", "闰五月初一"}, {"2040-09-20", "八月十五"},
        {"2041-01-03", "腊月初一"},   {"2041-01-31", "腊月廿九"},   {"2041-02-01", "<none>"},
        {"1970-01-01", "<none>"},     {"2100-01-01", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(labelOf(iso(c.day)), QString::fromUtf8(c.label)) << c.day;
    EXPECT_EQ(lunarOf(D(2024, 12, 31))->day, 1);
    EXPECT_EQ(lunarOf(D(2041, 1, 31))->day, 29);
    EXPECT_EQ(lunarOf(D(2025, 7, 24))->day, 30);
    // An invalid date gets no answer, like one outside the table.
    EXPECT_FALSE(lunarOf(QDate()));
    // Only the calendar day of a date-time counts.
    EXPECT_EQ(lunarOf(QDateTime(D(2025, 7, 25), QTime(23, 59, 59)))->label, QStringLiteral("闰六月初一"));
    EXPECT_EQ(lunarOf(QDateTime(D(2025, 7, 25), QTime(0, 0)))->label, QStringLiteral("闰六月初一"));
}

TEST(SolarTerms, TableMatchesTheReadableRows) {
    // Keyed by year because the source rows group years with equal dates. The map's ascending
    // order lets the loop below compare each term with the one before it, across years too.
    std::map<int, QStringList> rows;
    for (const char* row : kTermRows) {
        const QString text = QString::fromLatin1(row);
        // Each year on the left gets its own copy of the 24 cells.
        for (const QString& y : text.section('|', 0, 0).split(' ')) rows[y.toInt()] = text.section('|', 1, 1).split(' ');
    }
    ASSERT_EQ(rows.size(), 16u);
    QDate previous;
    for (const auto& [year, days] : rows) {
        ASSERT_EQ(days.size(), 24);
        // The packed row is the 24 cells joined without separators, four digits per term.
        EXPECT_EQ(solarTermRow(year), days.join(QString()));
        for (int i = 0; i < 24; ++i) {
            // "0105" splits into month 1 and day 5.
            const QDate d(year, days[i].left(2).toInt(), days[i].mid(2).toInt());
            EXPECT_EQ(termDate(year, i), d);
            EXPECT_EQ(termToday(d), solarTermNames[i].toString()) << d.toString(Qt::ISODate).toStdString();
            const auto at = termAt(d);
            ASSERT_TRUE(at);
            EXPECT_EQ(at->index, i);
            EXPECT_EQ(at->name, solarTermNames[i].toString());
            EXPECT_EQ(at->year, year);
            // Calendar order, also across the year end (冬至 before the next 小寒).
            if (previous.isValid()) EXPECT_LT(previous, d) << d.toString(Qt::ISODate).toStdString();
            // Starting one day after a term must lead to the following one. From 2025-12-22 that
            // is 2026-01-05, so the lookup has to cross into the next year's row.
            if (previous.isValid()) EXPECT_EQ(nextTerm(previous.addDays(1)), d);
            previous = d;
        }
    }
    // Years just outside the table give a null string, and termDate gives nothing for such a year
    // or for an index outside 0 to 23.
    EXPECT_TRUE(solarTermRow(2024).isNull());
    EXPECT_TRUE(solarTermRow(2041).isNull());
    EXPECT_FALSE(termDate(2041, 0));
    EXPECT_FALSE(termDate(2025, 24));
    EXPECT_FALSE(termDate(2025, -1));
}

TEST(SolarTerms, EveryDayAgreesWithItsTerm) {
    // These four days belong to a term that began in 2024, which has no row, so there is no answer
    // until 2025-01-05.
    for (QDate d = D(2025, 1, 1); d < D(2025, 1, 5); d = d.addDays(1)) EXPECT_FALSE(termAt(d));
    for (QDate d = D(2025, 1, 5); d <= D(2040, 12, 31); d = d.addDays(1)) {
        const auto at = termAt(d);
        const auto today = termToday(d);
        ASSERT_TRUE(at) << d.toString(Qt::ISODate).toStdString();
        // The term's own year is used, not that of d: in early January the current term began in
        // the previous December.
        const auto began = termDate(at->year, at->index);
        ASSERT_TRUE(began);
        EXPECT_LE(*began, d);
        // termToday answers only on the day a term begins, while termAt answers on the days after
        // it as well.
        EXPECT_EQ(today.has_value(), *began == d) << d.toString(Qt::ISODate).toStdString();
        if (today) EXPECT_EQ(*today, at->name);
        const auto next = nextTerm(d);
        // 2040-12-21 is the last term in the table, so from that day on nothing follows.
        if (d >= D(2040, 12, 21)) {
            EXPECT_FALSE(next) << d.toString(Qt::ISODate).toStdString();
        } else {
            ASSERT_TRUE(next) << d.toString(Qt::ISODate).toStdString();
            EXPECT_GT(*next, d);
            // Terms in the table lie at most 16 days apart, so a larger gap would mean a skipped
            // term.
            EXPECT_LE(began->daysTo(*next), 16);
            // Index 23 is followed by 0, hence the modulo.
            EXPECT_EQ(termAt(*next)->index, (at->index + 1) % 24);
        }
    }
}

TEST(SolarTerms, Edges) {
    EXPECT_EQ(termToday(D(2025, 12, 21)), QStringLiteral("冬至"));
    EXPECT_FALSE(termToday(D(2025, 12, 20)));
    // The day before a term still belongs to the previous one: 大雪, index 22, began on 2025-12-07.
    const auto snow = termAt(D(2025, 12, 20));
    ASSERT_TRUE(snow);
    EXPECT_EQ(snow->index, 22);
    EXPECT_EQ(snow->name, QStringLiteral("大雪"));
    EXPECT_EQ(nextTerm(D(2025, 12, 20)), D(2025, 12, 21));
    EXPECT_EQ(nextTerm(D(2025, 12, 25)), D(2026, 1, 5));
    EXPECT_FALSE(nextTerm(D(2040, 12, 25)));

    const auto newYear = termAt(D(2026, 1, 1));
    ASSERT_TRUE(newYear);
    EXPECT_EQ(newYear->index, 23);
    // The year reported is the one in which the term began, so 2026-01-01 answers 2025.
    EXPECT_EQ(newYear->year, 2025);
    EXPECT_FALSE(termAt(D(2025, 1, 4)));
    EXPECT_FALSE(termAt(D(2024, 12, 31)));
    EXPECT_EQ(termAt(D(2025, 1, 5))->name, QStringLiteral("小寒"));
    // 2041 has no row of its own, yet termAt keeps answering with the last term of 2040 through
    // December 31. It stops in 2042, while termToday and nextTerm already give nothing in 2041.
    for (const QDate& d : {D(2041, 1, 1), D(2041, 6, 1), D(2041, 12, 31)}) {
        const auto late = termAt(d);
        ASSERT_TRUE(late);
        EXPECT_EQ(late->name, QStringLiteral("冬至"));
        EXPECT_EQ(late->year, 2040);
        EXPECT_FALSE(termToday(d));
        EXPECT_FALSE(nextTerm(d));
    }
    EXPECT_FALSE(termAt(D(2042, 3, 1)));
    EXPECT_FALSE(termToday(D(2041, 1, 5)));
    EXPECT_FALSE(termToday(D(2024, 12, 21)));
    // A date-time late in the evening still counts as its calendar day.
    EXPECT_EQ(termToday(QDateTime(D(2026, 2, 4), QTime(23, 30))), QStringLiteral("立春"));
}

TEST(Festivals, TableIsOrderedAndComplete) {
    // Nine festivals occur 16 times and three occur 15 times: 144 + 45 = 189.
    ASSERT_EQ(kFestivalDays.size(), 189u);
    EXPECT_STREQ(kFestivalDays.front().key, "2025-01-29");
    EXPECT_STREQ(kFestivalDays.front().id, "chunjie");
    EXPECT_STREQ(kFestivalDays.back().key, "2040-10-14");
    EXPECT_STREQ(kFestivalDays.back().id, "chongyang");
    std::map<QString, int> perId;
    for (size_t i = 0; i < kFestivalDays.size(); ++i) {
        const QDate d = iso(kFestivalDays[i].key);
        ASSERT_TRUE(d.isValid()) << kFestivalDays[i].key;
        // Strictly ascending keys also rule out two festivals on one date.
        if (i > 0) EXPECT_LT(iso(kFestivalDays[i - 1].key), d);
        EXPECT_EQ(festivalIdOf(d), QString::fromLatin1(kFestivalDays[i].id));
        ++perId[QString::fromLatin1(kFestivalDays[i].id)];
    }
    ASSERT_EQ(perId.size(), 12u);
    for (const auto& [id, count] : perId) {
        // The table opens at the new year of 2025 and closes in October 2040. The three festivals
        // of the twelfth month therefore miss one turn: those of lunar 2024 fall before the start
        // and those of lunar 2040 after the end.
        const bool endOfYear = id == "laba" || id == "xiaonian" || id == "chuxi";
        EXPECT_EQ(count, endOfYear ? 15 : 16) << id.toStdString();
    }
    // One festival is pinned date by date, as a check that does not go through the lunar table.
    std::vector<QString> zhongqiu;
    for (const auto& row : kFestivalDays)
        if (QLatin1String(row.id) == QLatin1String("zhongqiu")) zhongqiu.push_back(QString::fromLatin1(row.key));
    EXPECT_EQ(zhongqiu, (std::vector<QString>{"2025-10-06", "2026-09-25", "2027-09-15", "2028-10-03", "2029-09-22",
                                              "2030-09-12", "2031-10-01", "2032-09-19", "2033-09-08", "2034-09-27",
                                              "2035-09-16", "2036-10-04", "2037-09-24", "2038-09-13", "2039-10-02",
                                              "2040-09-20"}));
}

TEST(Festivals, EveryDayAgreesWithTheLunarAndTermTables) {
    // What the festival of a day must be, from the lunar label and the terms;
    // leap months never carry a festival.
    const std::map<QString, QString> byLabel = {
        {"正月初一", "chunjie"}, {"正月十五", "yuanxiao"}, {"二月初二", "longtaitou"}, {"五月初五", "duanwu"},
        {"七月初七", "qixi"},    {"七月十五", "zhongyuan"}, {"八月十五", "zhongqiu"},  {"九月初九", "chongyang"},
        {"腊月初八", "laba"},    {"腊月廿三", "xiaonian"},
    };
    int seen = 0;
    // The walk begins before the first festival and ends after the last, so days outside the table
    // are also checked to give nothing.
    for (QDate d = D(2024, 12, 1); d <= D(2041, 3, 1); d = d.addDays(1)) {
        std::optional<QString> want;
        // Without this window the twelfth-month days of January 2025 and January 2041 would be
        // expected to match, though the table leaves them out.
        if (d >= D(2025, 1, 29) && d <= D(2040, 10, 14)) {
            const QString label = labelOf(d);
            // Labels of leap months start with 闰 and so match no key, which keeps 闰六月 and the like
            // free of festivals.
            if (const auto it = byLabel.find(label); it != byLabel.end()) want = it->second;
            // New Year's Eve is found as the day before a month start, because the twelfth month
            // may have 29 or 30 days and no fixed label would do.
            if (label.startsWith(QStringLiteral("腊月")) && isMonthStart(d.addDays(1))) want = QStringLiteral("chuxi");
            // This festival follows the solar terms, not the lunar date, so it cannot be looked up
            // by label.
            if (termToday(d) == QStringLiteral("清明")) want = QStringLiteral("qingming");
        }
        EXPECT_EQ(festivalIdOf(d), want) << d.toString(Qt::ISODate).toStdString();
        if (want) ++seen;
    }
    // Equal to the table size, so each row of the table was met by a derived festival.
    EXPECT_EQ(seen, 189);
}

TEST(Festivals, LookupsAndNames) {
    EXPECT_EQ(festivalIdOf(D(2026, 2, 16)), QStringLiteral("chuxi"));
    EXPECT_EQ(festivalIdOf(D(2026, 2, 17)), QStringLiteral("chunjie"));
    // The eve of the 2025 new year lies one day before the table's first row and so has no
    // festival; 2041-01-31 is the same case at the far end.
    EXPECT_FALSE(festivalIdOf(D(2025, 1, 28)));
    EXPECT_EQ(festivalIdOf(D(2025, 1, 29)), QStringLiteral("chunjie"));
    EXPECT_EQ(festivalIdOf(D(2040, 10, 14)), QStringLiteral("chongyang"));
    EXPECT_FALSE(festivalIdOf(D(2041, 1, 31)));
    EXPECT_FALSE(festivalIdOf(QDate()));
    EXPECT_EQ(festivalIdOf(QDateTime(D(2030, 1, 1), QTime(23, 59))), std::nullopt);
    // Lunar dates drift against the solar year: here the eighth day of the twelfth month falls on
    // January 1, which it does not do in 2030.
    EXPECT_EQ(festivalIdOf(QDateTime(D(2031, 1, 1), QTime(23, 59))), QStringLiteral("laba"));

    const std::pair<const char*, const char*> names[] = {
        {"chunjie", "春节"}, {"yuanxiao", "元宵节"},  {"longtaitou", "龙抬头"}, {"qingming", "清明节"},
        {"duanwu", "端午节"}, {"qixi", "七夕节"},     {"zhongyuan", "中元节"},  {"zhongqiu", "中秋节"},
        {"chongyang", "重阳节"}, {"laba", "腊八节"},  {"xiaonian", "小年"},     {"chuxi", "除夕"},
        {"Chunjie", "Chunjie"}, {"", ""},           {"国庆节", "国庆节"},
    };
    // An id that is not known comes back unchanged, including the empty one. Matching is
    // case-sensitive, so "Chunjie" is not translated.
    for (const auto& [id, name] : names) EXPECT_EQ(festivalName(QString::fromUtf8(id)), QString::fromUtf8(name)) << id;
}

TEST(Lunar, WeekdayAndNameLists) {
    EXPECT_EQ(weekdayChinese(D(2025, 1, 1)), QStringLiteral("周三"));
    EXPECT_EQ(weekdayChinese(D(2026, 2, 16)), QStringLiteral("周一"));
    EXPECT_EQ(weekdayChinese(D(2026, 2, 22)), QStringLiteral("周日"));
    EXPECT_EQ(weekdayChinese(QDateTime(D(2026, 2, 21), QTime(23, 59))), QStringLiteral("周六"));
    // The name lists are zero-based: month 11 sits at index 10 and day 30 at index 29.
    EXPECT_EQ(lunarMonthNames[10], QStringLiteral("冬月"));
    EXPECT_EQ(lunarMonthNames[11], QStringLiteral("腊月"));
    EXPECT_EQ(lunarDayNames[19], QStringLiteral("二十"));
    EXPECT_EQ(lunarDayNames[20], QStringLiteral("廿一"));
    EXPECT_EQ(lunarDayNames[29], QStringLiteral("三十"));
    EXPECT_EQ(solarTermNames[6], QStringLiteral("清明"));
}

// The packed file must be what the generator makes from its readable rows.
TEST(Lunar, GeneratedTablesAreFresh) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // The script is located relative to this source file's path as seen at build time, so the test
    // is skipped where the source tree is not available.
    const QString script =
        QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../../tools/lunar_tables.py"));
    if (python.isEmpty() || !QFileInfo::exists(script)) GTEST_SKIP() << "python3 or the generator is not here";
    QProcess p;
    p.start(python, {script, QStringLiteral("--check")});
    // False if Python fails to start or runs longer than 30 seconds. The assertion then ends the
    // test before an exit code is read that would mean nothing.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}
