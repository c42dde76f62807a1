/*
 * Pins the numbers behind the home card grid: where a slot lands at a given width, how tall the
 * grid gets, in which order slots enter, and which tone or item a key stands for. The layout tests
 * pass in a form or a slot list with a width and read back plain rectangles. One row is 50 high
 * with a gap of 14, so rows start 64 apart. The last test turns to real widgets and has the
 * factory build views under a host.
 */
#include "data/resource_library.h"
#include "games/game_registry.h"
#include "home/home_bento_layout.h"
#include "home/ui/home_card_factory.h"
#include "support/app_fixture.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(HomeBentoLayout, TablesHoldTheSameTenSlotsAndCompactHalvesColumns) {
    const auto& wide = HomeBentoLayout::table(HomeForm::wide);
    const auto& compact = HomeBentoLayout::table(HomeForm::compact);
    ASSERT_EQ(wide.size(), 10);
    ASSERT_EQ(compact.size(), 10);
    for (int i = 0; i < wide.size(); ++i) {
        EXPECT_EQ(wide[i].id, compact[i].id);
        EXPECT_EQ(wide[i].key, compact[i].key);
        EXPECT_EQ(wide[i].row, compact[i].row);
        EXPECT_EQ(wide[i].h, compact[i].h);
        // The wide form has 12 columns and the compact form 6, so a slot at compact column 3 sits
        // at wide column 6. Rows and heights carry over unchanged.
        EXPECT_EQ(wide[i].col, compact[i].col * 2);
        EXPECT_EQ(wide[i].w, compact[i].w * 2);
    }
    EXPECT_EQ(wide[7].key, QStringLiteral("tool:视野live"));
    EXPECT_EQ(wide[8].key, QStringLiteral("tool:玩法抽签"));
    // The last slot starts at row 12 and is two rows high: 12 * 64 + 114 = 882.
    EXPECT_EQ(homeGridHeight(wide), 882);
    EXPECT_EQ(homeGridHeight(compact), 882);
}

TEST(HomeBentoLayout, GridHeightAndRowHeights) {
    EXPECT_EQ(homeGridHeight({}), 180);
    // A single row is 50 high, yet the grid reports 80, so small grids are raised to a minimum. An
    // empty list has its own height of 180.
    EXPECT_EQ(homeGridHeight({HomeSlot{HomeCardId::quote, {}, 0, 0, 6, 1}}), 80);
    const QList<HomeSlot> two = {{HomeCardId::mood, {}, 0, 0, 3, 2}, {HomeCardId::mbti, {}, 3, 0, 3, 3}};
    // Slots that start on the same row share the tallest height. The two-row mood slot is
    // stretched to three rows: 3 * 50 + 2 * 14 = 178.
    EXPECT_EQ(rowHeightOf(two[0], two), 3);
    EXPECT_EQ(rowHeightOf(two[1], two), 3);
    const auto placed = HomeBentoLayout::layout(two, 6, 600);
    EXPECT_EQ(placed[0].rect.height(), 178);
    EXPECT_EQ(placed[1].rect.height(), 178);
}

struct Case {
    HomeForm form;
    double width;
    int slot;
    QRectF rect;
};

TEST(HomeBentoLayout, PositionsForBothFormsAndSeveralWidths) {
    // wide at 1120: column (1120 - 11*14)/12 = 80.5; compact at 732: (732 - 70)/6 = 110.333...
    const double cw = (732.0 - 70) / 6;
    const Case cases[] = {
        {HomeForm::wide, 1120, 0, {0, 0, 6 * 80.5 + 5 * 14, 178}},
        {HomeForm::wide, 1120, 1, {6 * 94.5, 0, 553, 178}},
        {HomeForm::wide, 1120, 4, {0, 6 * 64, 1120, 114}},
        {HomeForm::wide, 1120, 9, {0, 12 * 64, 1120, 114}},
        {HomeForm::wide, 752, 5, {0, 8 * 64, 6 * ((752.0 - 154) / 12) + 70, 114}},
        {HomeForm::compact, 732, 1, {3 * (cw + 14), 0, 3 * cw + 28, 178}},
        {HomeForm::compact, 732, 8, {3 * (cw + 14), 10 * 64, 3 * cw + 28, 114}},
        {HomeForm::compact, 346, 3, {3 * ((346.0 - 70) / 6 + 14), 3 * 64, 3 * ((346.0 - 70) / 6) + 28, 178}},
    };
    for (const Case& c : cases) {
        const auto placed = HomeBentoLayout::layout(c.form, c.width);
        const QRectF r = placed[c.slot].rect;
        // Compact columns can be endless fractions such as 110.333, so positions are compared with
        // a tiny tolerance.
        EXPECT_NEAR(r.x(), c.rect.x(), 1e-9) << c.width << " slot " << c.slot;
        EXPECT_NEAR(r.y(), c.rect.y(), 1e-9) << c.width << " slot " << c.slot;
        EXPECT_NEAR(r.width(), c.rect.width(), 1e-9) << c.width << " slot " << c.slot;
        EXPECT_NEAR(r.height(), c.rect.height(), 1e-9) << c.width << " slot " << c.slot;
    }
}

TEST(HomeBentoLayout, EntranceOrderAndDelays) {
    const QList<HomeSlot> list = {{HomeCardId::quote, {}, 0, 2, 6, 1},
                                   {HomeCardId::mood, {}, 3, 0, 3, 1},
                                   {HomeCardId::mbti, {}, 0, 0, 3, 1}};
    const auto placed = HomeBentoLayout::layout(list, 6, 600);
    // Results stay in input order; the entrance index ranks them by row, then by column. The quote
    // slot comes first in the list but sits on row 2, so it enters last.
    EXPECT_EQ(placed[0].entranceIndex, 2);
    EXPECT_EQ(placed[1].entranceIndex, 1);
    EXPECT_EQ(placed[2].entranceIndex, 0);
    EXPECT_EQ(HomeBentoLayout::entranceDelayMs(0), 0);
    EXPECT_EQ(HomeBentoLayout::entranceDelayMs(1), 40);
    EXPECT_EQ(HomeBentoLayout::entranceDelayMs(8), 320);
    // The delay grows by 40 ms per index and stops at 320, so later cards do not lag further.
    EXPECT_EQ(HomeBentoLayout::entranceDelayMs(9), 320);
}

TEST(HomeBentoLayout, TonesByKind) {
    // The position in this array is the numeric value of HomeCardId, so reordering that enum means
    // reordering the tones too.
    const FieldTone tones[kHomeCardKinds] = {FieldTone::primary, FieldTone::primary, FieldTone::warm,
                                             FieldTone::deep,    FieldTone::deep,    FieldTone::light,
                                             FieldTone::glass,   FieldTone::light,   FieldTone::deep,
                                             FieldTone::glass,   FieldTone::warm,    FieldTone::warm,
                                             FieldTone::light};
    for (int i = 0; i < kHomeCardKinds; ++i) EXPECT_EQ(homeCardTone(HomeCardId(i)), tones[i]) << i;
}

TEST(HomeBentoLayout, KeyedLookups) {
    EXPECT_EQ(toolByItem(QStringLiteral("视野live")), nullptr);
    ASSERT_NE(toolByItem(QStringLiteral("tool:玩法抽签")), nullptr);
    EXPECT_EQ(toolByItem(QStringLiteral("tool:玩法抽签"))->name, QStringLiteral("玩法抽签"));
    EXPECT_EQ(driverByItem(QStringLiteral("tool:玩法抽签")), nullptr);
    ASSERT_FALSE(webDrivers().empty());
    // Comparing addresses shows that the lookup returns a pointer into the driver list itself.
    EXPECT_EQ(driverByItem(QStringLiteral("driver:") + webDrivers().front().name), &webDrivers().front());
    EXPECT_TRUE(gameCardByKey(QStringLiteral("g2048")).has_value());
    EXPECT_FALSE(gameCardByKey(QStringLiteral("nope")).has_value());
}

class HomeCardFactoryTest : public tovra::test::AppFixture {};

TEST_F(HomeCardFactoryTest, EveryKindBuildsAView) {
    QWidget host;
    for (HomeForm form : {HomeForm::wide, HomeForm::compact})
        for (int i = 0; i < kHomeCardKinds; ++i) {
            if (HomeCardId(i) == HomeCardId::weather) continue;
            // The key stays empty even for the kinds that look an item up by key, and the factory
            // must still return a widget.
            const HomeSlot slot{HomeCardId(i), {}, 0, 0, 6, 2};
            QWidget* w = makeHomeCard(slot, form, &host);
            ASSERT_NE(w, nullptr) << i;
            EXPECT_EQ(w->parentWidget(), &host);
        }
    EXPECT_NE(makeLanternEntry(&host), nullptr);
}

}  // namespace
