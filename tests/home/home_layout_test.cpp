/*
 * Checks how the home page picks its form, margins, hero height and scroll effects from bare
 * window and scope sizes, and how it words the greeting, date, profile chip and weather. The
 * functions are called directly with numbers and dates, so no page is built. One object carries
 * state between calls, the hero height memory, and its test depends on the order of the calls.
 */
#include "home/home_layout.h"
#include "home/home_texts.h"
#include "utilities/weather_api.h"

#include <gtest/gtest.h>

namespace {

// Side navigation is derived from the other two flags, so a scope cannot claim a duo or sidebar
// layout without it.
TovraLayout scopeOf(double width, bool duo = false, bool sidebar = false) {
    TovraLayout l;
    l.width = width;
    l.isDuo = duo;
    l.hasSidebar = sidebar;
    l.hasSideNav = duo || sidebar;
    return l;
}

TEST(HomeLayoutDecision, WidthsAndDuo) {
    struct Case {
        std::optional<TovraLayout> scope;
        QSizeF window;
        HomeForm form;
        double margin;
        bool split;
    };
    // With a scope, its width decides and not the window's: 700 beside a sidebar is compact
    // although the window is 908 wide. Content is at most 1120 wide, so 1232 leaves (1232 - 1120)
    // / 2 = 56 on either side, and 14 is the smallest margin. A duo layout turns wide from 600,
    // but only when the window is wider than it is high.
    const Case cases[] = {
        {std::nullopt, {779, 900}, HomeForm::compact, 14, false},
        {std::nullopt, {780, 900}, HomeForm::wide, 14, false},
        {std::nullopt, {1400, 900}, HomeForm::wide, 140, false},
        {std::nullopt, {900, 900}, HomeForm::wide, 14, false},
        {std::nullopt, {400, 800}, HomeForm::compact, 14, false},
        {scopeOf(1232, false, true), {1440, 900}, HomeForm::wide, 56, true},
        {scopeOf(650, true), {1000, 700}, HomeForm::wide, 14, false},
        {scopeOf(650, true), {700, 1000}, HomeForm::compact, 14, false},
        {scopeOf(599, true), {1000, 700}, HomeForm::compact, 14, false},
        {scopeOf(600, true), {1000, 700}, HomeForm::wide, 14, false},
        {scopeOf(700, false, true), {908, 700}, HomeForm::compact, 14, false},
    };
    for (const Case& c : cases) {
        const auto d = HomeLayout::decide(c.scope, c.window);
        EXPECT_EQ(d.form, c.form) << c.window.width() << "x" << c.window.height();
        EXPECT_DOUBLE_EQ(d.margin, c.margin) << c.window.width();
        EXPECT_EQ(d.split, c.split) << c.window.width();
    }
    EXPECT_TRUE(HomeLayout::decide(scopeOf(650, true), {1000, 700}).sideNav);
    EXPECT_FALSE(HomeLayout::decide(std::nullopt, {1000, 700}).sideNav);
}

TEST(HomeLayoutHero, HeightRules) {
    // wide at 900 high: default min(540, 480) = 480, min(480, 495) - 54 - 56 = 370 ... top inset 0: 480 - 56 = 424
    EXPECT_DOUBLE_EQ(HomeLayout::heroHeight(HomeForm::wide, {1440, 900}, 0, 0), 424);
    // compact at 800: 0.58 * 800 = 464, min(464, 440) - 56 = 384
    EXPECT_DOUBLE_EQ(HomeLayout::heroHeight(HomeForm::compact, {400, 800}, 0, 0), 384);
    // a known picture edge wins, capped at 0.55 H
    EXPECT_DOUBLE_EQ(HomeLayout::heroHeight(HomeForm::compact, {400, 800}, 0, 300), 244);
    // The picture edge has 56 taken off before the cap applies: 900 - 56 = 844 is cut to 0.55 *
    // 800 = 440.
    EXPECT_DOUBLE_EQ(HomeLayout::heroHeight(HomeForm::compact, {400, 800}, 0, 900), 440);
    // Here 0.55 * 300 - 56 = 109, which is raised to the minimum of 120.
    EXPECT_DOUBLE_EQ(HomeLayout::heroHeight(HomeForm::compact, {400, 300}, 0, 0), 120);
}

TEST(HomeLayoutHero, NeverShrinksAtTheSameWindowSize) {
    // The calls share one memory, so their order matters. It keeps the greatest height seen for
    // the current window size, which stops the hero from jumping back when a later value is
    // smaller.
    HeroHeightMemory memory;
    EXPECT_DOUBLE_EQ(memory.apply(400, {1024, 768}), 400);
    EXPECT_DOUBLE_EQ(memory.apply(300, {1024, 768}), 400);  // e.g. the picture's edge arrived higher
    EXPECT_DOUBLE_EQ(memory.apply(420, {1024, 768}), 420);
    EXPECT_DOUBLE_EQ(memory.apply(300, {1024, 700}), 300);  // a new size resets it
}

TEST(HomeLayoutSplit, ColumnsAndForm) {
    EXPECT_EQ(HomeLayout::splitForm(1000), HomeForm::wide);
    EXPECT_EQ(HomeLayout::splitForm(800), HomeForm::compact);
    // hero column (846 - 32) * 0.75 + 32 = 642.5, capped at 1232 - 316 = 916
    EXPECT_DOUBLE_EQ(HomeLayout::splitHeroWidth(846, 1232), 642.5);
    // The cap would be 500 - 316 = 184, but the minimum of 240 is applied after it and wins.
    EXPECT_DOUBLE_EQ(HomeLayout::splitHeroWidth(846, 500), 240);
    EXPECT_DOUBLE_EQ(HomeLayout::splitHeroWidth(100, 1232), 240);
}

TEST(HomeLayoutScroll, OverscrollZoomAndClip) {
    // The sign tells the end: positive above the start, negative below the end, and 0 anywhere in
    // between.
    EXPECT_DOUBLE_EQ(HomeLayout::overscroll(-30, 0, 500), 30);
    EXPECT_DOUBLE_EQ(HomeLayout::overscroll(530, 0, 500), -30);
    EXPECT_DOUBLE_EQ(HomeLayout::overscroll(200, 0, 500), 0);
    EXPECT_DOUBLE_EQ(HomeLayout::zoomFor(0).scale, 1);
    // The scale grows by 0.06 per 180 and stops at 1.12, so 400 gives no more than 360 would. At
    // the other end it shrinks half as fast: -360 gives 0.94.
    EXPECT_DOUBLE_EQ(HomeLayout::zoomFor(400).scale, 1.12);
    EXPECT_TRUE(HomeLayout::zoomFor(400).aboutTop);
    EXPECT_DOUBLE_EQ(HomeLayout::zoomFor(-360).scale, 0.94);
    EXPECT_FALSE(HomeLayout::zoomFor(-360).aboutTop);
    EXPECT_DOUBLE_EQ(HomeLayout::zoomFor(180).scale, 1.06);
    EXPECT_DOUBLE_EQ(HomeLayout::panelClipTop(0, 400, 100, 900), 354);
    // The clip is held between 0 and the last argument: scrolling by 1000 would push it above the
    // top, and the line below would put it past 900.
    EXPECT_DOUBLE_EQ(HomeLayout::panelClipTop(0, 400, 1000, 900), 0);
    EXPECT_DOUBLE_EQ(HomeLayout::panelClipTop(0, 900, -100, 900), 900);
}

TEST(HomeTexts, GreetingBands) {
    // Both the first and the last hour of a band are listed, so a limit that moves by one hour is
    // noticed.
    const std::pair<int, const char*> cases[] = {{0, "夜深了"},  {5, "夜深了"},  {6, "早上好"},  {10, "早上好"},
                                                 {11, "中午好"}, {13, "中午好"}, {14, "下午好"}, {17, "下午好"},
                                                 {18, "晚上好"}, {23, "晚上好"}};
    for (const auto& [hour, text] : cases) EXPECT_EQ(HomeTexts::greeting(hour), QString::fromUtf8(text)) << hour;
}

TEST(HomeTexts, PhraseAndDate) {
    EXPECT_EQ(HomeTexts::phraseOf(QDate(2026, 3, 3)), QStringLiteral("别急，事情会一件件好起来"));
    EXPECT_EQ(HomeTexts::phraseOf(QDate(2026, 12, 31)), QStringLiteral("喝杯水，歇一下"));
    EXPECT_EQ(HomeTexts::phraseOf(QDate(2027, 1, 1)), QStringLiteral("记得好好吃饭"));
    EXPECT_EQ(HomeTexts::phraseIndex(QDate(2026, 3, 7)), 0);
    EXPECT_EQ(HomeTexts::datePill(QDate(2026, 3, 9)), QStringLiteral("3 月 9 日 · 星期一"));
    EXPECT_EQ(HomeTexts::datePill(QDate(2026, 12, 20)), QStringLiteral("12 月 20 日 · 星期日"));
}

TEST(HomeTexts, ProfileChip) {
    EXPECT_EQ(HomeTexts::profileName(true, QStringLiteral("小雨")), QStringLiteral("小雨"));
    EXPECT_EQ(HomeTexts::profileInitial(true, QStringLiteral("小雨")), QStringLiteral("小"));
    EXPECT_EQ(HomeTexts::profileName(false, {}), QStringLiteral("点击进入我的"));
    // A signed-in user without a name gets the same prompt as a signed-out one. The initial stays
    // empty when signed out, even if a name is passed.
    EXPECT_EQ(HomeTexts::profileName(true, {}), QStringLiteral("点击进入我的"));
    EXPECT_TRUE(HomeTexts::profileInitial(false, QStringLiteral("小雨")).isEmpty());
}

TEST(HomeTexts, WeatherCardFromAFixedRecord) {
    WeatherNow w;
    w.temp = 25.5;
    // Rounding -0.4 gives zero and must not print as "-0°". Halves round away from zero: 25.5
    // becomes 26 and, further down, -0.5 becomes -1.
    w.feelsLike = -0.4;
    w.humidity = 65;
    w.code = 0;
    w.city = QStringLiteral("北海");
    w.updated = QStringLiteral("09:30");
    auto t = WeatherCardTexts::of(w);
    EXPECT_EQ(t.temp, QStringLiteral("26°"));
    EXPECT_EQ(t.feels, QStringLiteral("0°"));
    EXPECT_EQ(t.humidity, QStringLiteral("65%"));
    EXPECT_EQ(t.place, QStringLiteral("北海"));
    EXPECT_EQ(t.desc, w.desc());
    EXPECT_EQ(t.emoji, w.emoji());
    EXPECT_EQ(t.updated, QStringLiteral("09:30 更新"));
    w.city.clear();
    w.temp = -0.5;
    t = WeatherCardTexts::of(w);
    EXPECT_EQ(t.place, QStringLiteral("定位中…"));
    EXPECT_EQ(t.temp, QStringLiteral("-1°"));
}

}  // namespace
