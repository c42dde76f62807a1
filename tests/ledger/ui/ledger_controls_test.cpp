/*
 * Checks the arithmetic and the painting of the ledger's small widgets: category picker, bar and
 * donut charts, entry rows, text styles, toggle, month switcher, progress bar and chip. Chart
 * geometry is tested through free functions such as ledgerBarGeometry, and the charts are then
 * painted into transparent images whose pixels are sampled at places worked out from that
 * geometry. daysOf and cat build the input, so no test here needs the ledger store. Cases tied to
 * today's date depend on the fixture's clock standing at 15 December 2026.
 */
#include <functional>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <numbers>

#include "ledger/ledger_dates.h"
#include "ledger/ledger_view_rules.h"
#include "ledger/ui/ledger_charts.h"
#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_look.h"
#include "support/app_fixture.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"

namespace {

using tovra::test::AppFixture;
using LedgerLookTest = AppFixture;

// Day numbers count up inside December 2026, so firstDay + n - 1 should not pass 31 where the
// dates matter; daysOf(7, 0, 12) covers the 12th to the 18th. Income starts at 0.
QList<LedgerDayTotal> daysOf(int n, qint64 expense = 0, int firstDay = 1) {
    QList<LedgerDayTotal> out;
    for (int i = 0; i < n; ++i) out.append({QDateTime(QDate(2026, 12, firstDay + i), QTime(0, 0)), expense, 0});
    return out;
}

LedgerCategory cat(const QString& name = QStringLiteral("餐饮")) {
    LedgerCategory c;
    c.id = QStringLiteral("food");
    c.name = name;
    c.iconKey = QStringLiteral("fork");
    return c;
}

TEST_F(LedgerLookTest, PickerColumnsFollowWidth) {
    const struct { int width, columns; } cases[] = {{359, 3}, {360, 4}, {519, 4}, {520, 6}};
    QList<LedgerCategory> cats;
    // Seven categories, so that even the six-column layout has a first cell in its second row,
    // cells[6].
    for (int i = 0; i < 7; ++i) {
        LedgerCategory c = cat();
        c.id = QString::number(i);
        cats.append(c);
    }
    for (const auto& k : cases) {
        EXPECT_EQ(ledgerPickerColumns(k.width), k.columns) << k.width;
        LedgerCategoryPicker picker(cats, QStringLiteral("0"));
        picker.resize(k.width, picker.heightForWidth(k.width));
        picker.show();
        QApplication::processEvents();
        ASSERT_EQ(picker.columns(), k.columns);
        // n cells and n - 1 gaps of 8 fill one row exactly.
        const auto cells = picker.cells();
        EXPECT_EQ(cells[0]->x(), 0);
        // QRect::right() is the last pixel inside, hence the + 1. The tolerance takes up
        // whole-pixel placement: at 359 px three cells share 359 - 16 = 343, about 114.33 each.
        EXPECT_NEAR(cells[k.columns - 1]->geometry().right() + 1, k.width, 1) << k.width;
        EXPECT_EQ(cells[k.columns]->y(), LedgerCategoryCell::kHeight + 8);
        // With true as the second argument the gap is 6 px: at 360 px four cells of 85.5 and three
        // gaps add up to 360.
        EXPECT_NEAR(ledgerPickerCellWidth(k.width, true) * k.columns + 6 * (k.columns - 1), k.width, 1e-9);
    }
}

TEST_F(LedgerLookTest, BarGeometryGapsMinimumAndLabels) {
    // Both sides of the two steps are tried: the gap is 5 px up to 10 days, 3 px from 11 and 2 px
    // from 21.
    const struct { int n; double gap; } gaps[] = {{7, 5}, {10, 5}, {11, 3}, {20, 3}, {21, 2}, {31, 2}};
    for (const auto& k : gaps) EXPECT_EQ(ledgerBarGeometry(daysOf(k.n), 310, 128, Clock::now()).gap, k.gap) << k.n;

    QList<LedgerDayTotal> days = daysOf(7);
    // The largest figure sets the scale. 1,000,000 fills the plot up to the headroom; 500,000 is
    // half of that, 51 px, so the income mark starts at 110 - 51 = 59.
    days[0].expense = 1;
    days[1].expense = 1'000'000;
    days[2].income = 500'000;
    const LedgerBarGeometry g = ledgerBarGeometry(days, 350, 128, Clock::now());
    EXPECT_EQ(g.plot, 110);
    EXPECT_DOUBLE_EQ(g.days[0].expense.height(), 2);  // 1 cent still shows
    EXPECT_DOUBLE_EQ(g.days[1].expense.height(), 110 - kLedgerBarHeadroom);
    EXPECT_DOUBLE_EQ(g.days[2].income.top(), 59);
    EXPECT_DOUBLE_EQ(g.days[2].income.height(), 3);
    EXPECT_TRUE(g.days[3].expense.isEmpty());
    EXPECT_DOUBLE_EQ(g.days[0].expense.width(), 45);
    // 200 days in 100 px leave half a pixel per slot, less than the gap itself, so the bar width
    // falls back to its floor of 2 px.
    EXPECT_DOUBLE_EQ(ledgerBarGeometry(daysOf(200), 100, 128, Clock::now()).bar, 2);

    auto labelled = [](int n) {
        QList<int> out;
        for (const LedgerBarDay& d : ledgerBarGeometry(daysOf(n, 0, 1), 400, 128, QDateTime(QDate(2026, 12, 9), QTime(10, 0))).days)
            if (d.labelled) out.append(d.dayOfMonth);
        return out;
    };
    // Twelve days are each labelled. At 13 the labels are thinned to the first and last day, the
    // multiples of five and today, the 9th.
    EXPECT_EQ(labelled(12).size(), 12);
    EXPECT_EQ(labelled(13), (QList<int>{1, 5, 9, 10, 13}));
    EXPECT_TRUE(ledgerBarGeometry({}, 300, 128, Clock::now()).days.isEmpty());
    EXPECT_TRUE(ledgerBarGeometry(daysOf(5), 0, 128, Clock::now()).days.isEmpty());
}

// Any number of days, with any mix of figures, stays inside the chart's box
// below its headroom; a week's bar width holds for short runs.
TEST_F(LedgerLookTest, BarGeometryKeepsEveryCountOfDaysInsideItsBox) {
    const double w = 310, h = 128;
    struct Case {
        const char* what;
        int n;
        std::function<void(QList<LedgerDayTotal>&)> fill;
    };
    const Case cases[] = {
        {"no days", 0, [](QList<LedgerDayTotal>&) {}},
        {"one day: a salary and a coffee", 1,
         [](QList<LedgerDayTotal>& d) {
             d[0].expense = 3550;
             d[0].income = 800000;
         }},
        {"one day, income only", 1, [](QList<LedgerDayTotal>& d) { d[0].income = 800000; }},
        {"two days", 2,
         [](QList<LedgerDayTotal>& d) {
             d[0].expense = 1;
             d[1].expense = 999'999'999;
             d[1].income = 5;
         }},
        {"thirty days", 30,
         [](QList<LedgerDayTotal>& d) {
             for (int i = 0; i < d.size(); ++i) {
                 // A fixed spread below 50,000 with no random source: i = 7 gives 55,433 % 50,000
                 // = 5,433. Income of 900,000 on days 0, 9, 18 and 27 sets the scale, so the
                 // spending bars stay under 6 px.
                 d[i].expense = (i * 7919) % 50000;
                 d[i].income = i % 9 == 0 ? 900000 : 0;
             }
         }},
    };
    for (const Case& c : cases) {
        QList<LedgerDayTotal> days = daysOf(c.n);
        c.fill(days);
        const LedgerBarGeometry g = ledgerBarGeometry(days, w, h, Clock::now());
        EXPECT_EQ(g.days.size(), c.n) << c.what;
        // The box ends at the plot's lower edge, not at h, so a bar running into the strip below
        // would fail.
        const QRectF box(0, kLedgerBarHeadroom, w, g.plot - kLedgerBarHeadroom);
        for (const LedgerBarDay& d : g.days) {
            for (const QRectF& r : {d.expense, d.income}) {
                if (r.isEmpty()) continue;
                EXPECT_TRUE(box.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(r)) << c.what << " day " << d.index;
            }
            EXPECT_LE(g.bar, w / kLedgerBarMinSlots) << c.what;
        }
    }
    // Spending and income share the scale: the salary's 3-px mark at the top,
    // the coffee a 2-px bar at the foot of the same column.
    QList<LedgerDayTotal> one = daysOf(1);
    // By scale the coffee would be 3,550 / 800,000 of about 100 px, under half a pixel, so the
    // minimum height applies.
    one[0].expense = 3550;
    one[0].income = 800000;
    const LedgerBarGeometry g = ledgerBarGeometry(one, w, h, Clock::now());
    EXPECT_DOUBLE_EQ(g.days[0].expense.height(), 2);
    EXPECT_DOUBLE_EQ(g.days[0].expense.bottom(), g.plot);
    EXPECT_DOUBLE_EQ(g.days[0].income.top(), kLedgerBarHeadroom);
    EXPECT_DOUBLE_EQ(g.days[0].income.height(), 3);
    EXPECT_NEAR(g.days[0].expense.right(), w - g.gap / 2, 1e-9);  // the latest day at the right edge
}

TEST_F(LedgerLookTest, BarChartPaintsOnAnImage) {
    const TovraColors c = TovraContext::c(nullptr);
    QList<LedgerDayTotal> days = daysOf(7, 0, 12);
    days[3].expense = 5000;  // 15 December: today under the pinned clock
    days[1].expense = 5000;
    LedgerBarChart chart(days, 128);
    QImage img(350, 128, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        chart.paintChart(p, img.size());
    }
    // Slot 50, bar 45: today's bar in stamp at full opacity, another in accent.
    EXPECT_EQ(img.pixelColor(3 * 50 + 25, 60).rgb(), c.stamp.rgb());
    EXPECT_EQ(img.pixelColor(3 * 50 + 25, 60).alpha(), 255);
    // x = 75 is the middle of the second slot. Both days hold the largest figure, so y = 60 lies
    // inside their bars.
    EXPECT_EQ(img.pixelColor(1 * 50 + 25, 60).alpha(), 190);
    // The gap between bars stays clear above the base line.
    EXPECT_EQ(img.pixelColor(3 * 50 + 1, 60).alpha(), 0);

    LedgerBarChart empty({}, 128);
    QImage blank(350, 128, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    {
        QPainter p(&blank);
        empty.paintChart(p, blank.size());
    }
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x) ASSERT_EQ(blank.pixelColor(x, y).alpha(), 0);
}

TEST_F(LedgerLookTest, DonutArcsOneSegmentAndSumZero) {
    // A lone segment is still a ring with a gap: 0.045 rad is taken off the full turn, and half of
    // it, 0.0225, moves the start past twelve o'clock. The stroke is 132 x 0.12 = 15.84 and the
    // radius 66 - 9 = 57.
    const LedgerDonutGeometry one = ledgerDonutGeometry({1200}, 132);
    ASSERT_EQ(one.arcs.size(), 1);
    EXPECT_NEAR(one.arcs[0].start, -std::numbers::pi / 2 + 0.0225, 1e-12);
    EXPECT_NEAR(one.arcs[0].sweep, 2 * std::numbers::pi - 0.045, 1e-12);
    EXPECT_NEAR(one.stroke, 15.84, 1e-9);
    EXPECT_EQ(one.radius, 57);
    // A zero beside a real value keeps a sliver of 0.04 rad. At size 80 the stroke would be 9.6
    // and is raised to 10.
    EXPECT_EQ(ledgerDonutGeometry({100, 0}, 80).arcs[1].sweep, 0.04);
    EXPECT_EQ(ledgerDonutGeometry({100, 0}, 80).stroke, 10);
    EXPECT_TRUE(ledgerDonutGeometry({0, 0}, 112).arcs.isEmpty());

    // Sum 0: the grey track only; one segment: its colour at twelve o'clock.
    for (qint64 value : {qint64(0), qint64(900)}) {
        LedgerDonutChart donut({{QColor(Qt::red), QStringLiteral("餐饮"), value}}, 112, QStringLiteral("本月支出"), QStringLiteral("¥9"));
        QImage img(112, 112, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            donut.paintChart(p, img.size());
        }
        // The ring's centre line is 56 - 9 = 47 px from the middle, which puts this sample at y =
        // 9.
        const QColor top = img.pixelColor(56, 56 - 47);
        EXPECT_GT(top.alpha(), 0) << value;
        EXPECT_EQ(top.rgb() == QColor(Qt::red).rgb(), value > 0) << value;
    }
}

TEST_F(LedgerLookTest, EntryRowTexts) {
    // Single digits tell the two formats apart: month and day are shown unpadded, the time as
    // 09:05.
    const QDateTime controlsAt(QDate(2026, 3, 7), QTime(9, 5));
    // A blank note falls back to the category's name, a real one is trimmed, and a source other
    // than manual adds a suffix. The category stays in the second line in either case.
    const struct {
        QString note;
        LedgerKind kind;
        LedgerSource source;
        QString title, meta, amount;
    } cases[] = {
        {QStringLiteral("  "), LedgerKind::expense, LedgerSource::manual, QStringLiteral("餐饮"), QStringLiteral("餐饮 · 3月7日 09:05"),
         QStringLiteral("-¥12.50")},
        {QStringLiteral(" 午饭 "), LedgerKind::expense, LedgerSource::scan, QStringLiteral("午饭"),
         QStringLiteral("餐饮 · 3月7日 09:05 · 截图"), QStringLiteral("-¥12.50")},
        {QString(), LedgerKind::income, LedgerSource::zuzu, QStringLiteral("餐饮"), QStringLiteral("餐饮 · 3月7日 09:05 · zuzu"),
         QStringLiteral("+¥12.50")},
    };
    for (const auto& k : cases) {
        const LedgerEntry e(QStringLiteral("e1"), k.kind, 1250, QStringLiteral("food"), k.note, controlsAt, controlsAt, k.source);
        LedgerEntryRow row(e, cat());
        EXPECT_EQ(row.titleText(), k.title);
        EXPECT_EQ(row.metaText(), k.meta);
        EXPECT_EQ(row.amountText(), k.amount);
        const TovraColors c = TovraContext::c(&row);
        EXPECT_EQ(row.amountColor(), k.kind == LedgerKind::income ? c.mintInk : c.ink);
    }
}

TEST_F(LedgerLookTest, TextStylesAndIcons) {
    // Leaving the weight out and asking for 500 are different: the first gives 500, the second is
    // raised to 700, and 700 stays as it is. lui and lheading also add 2 to the size, while lhand
    // keeps it.
    EXPECT_EQ(LedgerTypeX::lui(nullptr, 13).weight, 500);
    EXPECT_EQ(LedgerTypeX::lui(nullptr, 13, {.weight = 500}).weight, 700);
    EXPECT_EQ(LedgerTypeX::lui(nullptr, 13, {.weight = 700}).weight, 700);
    EXPECT_EQ(LedgerTypeX::lui(nullptr, 13).size, 15);
    EXPECT_DOUBLE_EQ(*LedgerTypeX::lui(nullptr, 18).letterSpacing, -0.4);
    EXPECT_EQ(LedgerTypeX::lheading(nullptr, 18).size, 20);
    EXPECT_EQ(LedgerTypeX::lhand(nullptr, std::nullopt, 16).size, 16);
    EXPECT_EQ(ledgerCategoryIcon(QString()), ledgerCategoryIcon(QStringLiteral("flag")));
    // Keys are case-sensitive: Fork is unknown and gets the flag like an empty key. The next line
    // shows that fork itself is not the flag, without which this would prove nothing.
    EXPECT_EQ(ledgerCategoryIcon(QStringLiteral("Fork")), ledgerCategoryIcon(QStringLiteral("flag")));
    EXPECT_NE(ledgerCategoryIcon(QStringLiteral("fork")), ledgerCategoryIcon(QStringLiteral("flag")));
    EXPECT_EQ(ledgerEditorIconKeys().size(), 14);
}

TEST_F(LedgerLookTest, ToggleSwitcherProgressAndChip) {
    LedgerKindToggle toggle(LedgerKind::expense);
    toggle.resize(300, 44);
    QSignalSpy spy(&toggle, &LedgerKindToggle::changed);
    // Expense is already chosen, and the click still emits changed, so listeners may be told of a
    // kind they have.
    QTest::mouseClick(toggle.segment(LedgerKind::expense), Qt::LeftButton);
    QTest::mouseClick(toggle.segment(LedgerKind::income), Qt::LeftButton);
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0][0].value<LedgerKind>(), LedgerKind::expense);
    EXPECT_EQ(spy[1][0].value<LedgerKind>(), LedgerKind::income);

    const QString now = LedgerDates::monthKey(Clock::now());
    LedgerMonthSwitcher sw(now);
    QSignalSpy months(&sw, &LedgerMonthSwitcher::changed);
    EXPECT_FALSE(sw.pill()->isActive());
    QTest::mouseClick(sw.pill(), Qt::LeftButton);
    EXPECT_EQ(months.size(), 0);
    // Setting the month in code emits nothing: the single signal counted below comes from the
    // click, and carries the current month.
    sw.setMonth(LedgerDates::monthKeyOfOffset(now, -1));
    QTest::mouseClick(sw.pill(), Qt::LeftButton);
    ASSERT_EQ(months.size(), 1);
    EXPECT_EQ(months[0][0].toString(), now);

    EXPECT_EQ(LedgerProgress(-0.5, {}, {}).fillFraction(), 0);
    EXPECT_EQ(LedgerProgress(1.7, {}, {}).fillFraction(), 1);

    // Built from a label alone, the chip takes the click without emitting activated.
    LedgerChip plain(QStringLiteral("内置"));
    QSignalSpy taps(&plain, &Pressable::activated);
    QTest::mouseClick(&plain, Qt::LeftButton);
    EXPECT_EQ(taps.size(), 0);
    EXPECT_EQ(plain.chipColor(), TovraContext::c(&plain).accentInk);
}

}  // namespace
