/*
 * Pins down the pure rules behind the recipe list, the dish finder and the recipe detail, with no
 * page and no server. Most tests build recipes with the small helpers below, call one rule and
 * compare the whole result, so order, duplicates and blanks count as much as content. The pinned
 * preference is the exception: it reads stored settings and therefore runs in a fixture. The
 * expected texts are the exact strings a user sees, so a change of wording or spacing fails here.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "cook/dish_finder.h"
#include "cook/recipe_detail.h"
#include "cook/recipe_list.h"
#include "services/prefs.h"
#include "support/app_fixture.h"

using namespace Qt::StringLiterals;

namespace {

// The id doubles as the name, so a rule that sorts by either gives the same order with these
// recipes.
Recipe recipe(const QString& id, QStringList tags = {}, qint64 updatedAt = 0) {
    Recipe r;
    r.id = id;
    r.name = id;
    r.tags = std::move(tags);
    r.updatedAt = updatedAt;
    return r;
}

// The amount comes last here because most tests leave it out, while CookIngredient itself takes it
// second.
CookIngredient ing(const QString& name, const QString& group = u"main"_s, const QString& amount = {}) {
    return {name, amount, group};
}

QStringList ids(const QList<Recipe>& list) {
    QStringList out;
    for (const Recipe& r : list) out.append(r.id);
    return out;
}

}  // namespace

TEST(RecipeListTest, CategoryChips) {
    const QList<Recipe> list{recipe(u"a"_s, {u"快手"_s}), recipe(u"b"_s, {u"家常"_s, u"快手"_s}), recipe(u"c"_s)};
    // The first chip has an empty value and counts all three recipes, the untagged one included.
    // 快手 is on two of them and so stands before 家常.
    EXPECT_EQ(CookList::categoryChips(list),
              (QList<CookList::CategoryChip>{{u""_s, u"全部"_s, 3}, {u"快手"_s, u"快手"_s, 2}, {u"家常"_s, u"家常"_s, 1}}));
    // Without a single tag there is no row at all, not even the chip for everything.
    EXPECT_TRUE(CookList::categoryChips({recipe(u"x"_s)}).isEmpty());

    QList<Recipe> many;
    for (int i = 0; i < 12; ++i) many.append(recipe(QString::number(i), {u"t"_s + QString::number(i)}));
    many.append(recipe(u"x"_s, {u"t11"_s}));
    const auto chips = CookList::categoryChips(many);
    // Twelve tags exist, but the row stops at the chip for everything plus ten. t11 leads with two
    // uses, t0 to t8 fill the other nine places, and t9 and t10 drop out.
    ASSERT_EQ(chips.size(), 11);
    EXPECT_EQ(chips[1].value, u"t11"_s);  // most used first
    EXPECT_EQ(chips[2].value, u"t0"_s);   // then in order of first appearance
    EXPECT_EQ(chips.last().value, u"t8"_s);
}

TEST(RecipeListTest, FilterTable) {
    Recipe r = recipe(u"r"_s, {u"家常"_s});
    r.name = u"番茄牛腩"_s;
    r.cuisine = u"中式"_s;
    r.dishType = u"主菜"_s;
    r.ingredients = {ing(u"tomato"_s), ing(u"牛腩"_s)};
    // The category must equal a tag in full: 家 does not pass for 家常. The query ignores case and
    // outer blanks, and its words may hit different fields, as 式 does in the cuisine and 主 in the
    // dish type. With both given, both must hold.
    struct Case {
        QString category, query;
        bool passes;
    } cases[] = {
        {u""_s, u""_s, true},          {u""_s, u"  TOMATO "_s, true}, {u""_s, u"式 主"_s, true},
        {u""_s, u"牛腩"_s, true},        {u"家常"_s, u"番茄"_s, true},    {u"家"_s, u""_s, false},
        {u"家常"_s, u"鸡"_s, false},      {u""_s, u"tomato 牛"_s, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CookList::passes(r, c.category, c.query), c.passes) << c.category.toStdString() << "/" << c.query.toStdString();
}

TEST(RecipeListTest, PinsOrderTheOwnListOnly) {
    const QList<Recipe> list{recipe(u"new"_s, {}, 300), recipe(u"pinned"_s, {}, 100), recipe(u"b"_s, {}, 200),
                             recipe(u"a"_s, {}, 200)};
    const QStringList pins{u"pinned"_s};
    // The pin beats the oldest time, 100. The two recipes of time 200 come out as a, b although
    // the list holds b first.
    EXPECT_EQ(ids(CookList::shown(list, {}, {}, false, pins)), (QStringList{u"pinned"_s, u"new"_s, u"a"_s, u"b"_s}));
    // With the square flag set, pins and times are ignored and the list keeps its given order.
    EXPECT_EQ(ids(CookList::shown(list, {}, {}, true, pins)), ids(list));
    EXPECT_EQ(CookList::cardTitle(list[1], pins), u"置顶 · pinned"_s);
}

class CookPrefsTest : public tovra::test::AppFixture {};

TEST_F(CookPrefsTest, PinnedPreference) {
    EXPECT_TRUE(PrefsCook::pinned().isEmpty());
    // The write is awaited so the next read sees it. Empty pieces between commas vanish, but the
    // second a stays.
    QCoro::waitFor(Prefs::setString(u"tovra_cook_pinned"_s, u",a,,b,a,"_s));
    EXPECT_EQ(PrefsCook::pinned(), (QStringList{u"a"_s, u"b"_s, u"a"_s}));
    // Forgetting takes out one entry, the first a; the later one is still pinned.
    PrefsCook::forget(u"a"_s);
    EXPECT_EQ(PrefsCook::pinned(), (QStringList{u"b"_s, u"a"_s}));
}

TEST(RecipeListTest, GridAndCardMeasures) {
    // Each pair sits on either side of a step: 580, 780 and 1020 already belong to the larger
    // column count, and a width of 0 still gives two columns.
    const std::pair<double, int> columns[] = {{0, 2}, {579, 2}, {580, 3}, {779, 3}, {780, 4}, {1019, 4}, {1020, 5}};
    for (const auto& [width, n] : columns) EXPECT_EQ(CookList::gridFor(width).columns, n) << width;
    const auto g = CookList::gridFor(600);
    // Of 600, 20 goes first and another 20 with three columns, which leaves 560 / 3, about 186.67
    // per cell.
    EXPECT_DOUBLE_EQ(g.cellWidth, (580 - 20) / 3.0);
    EXPECT_DOUBLE_EQ(g.cellHeight, g.cellWidth + 76);
    // The values fit half the width held between 56 and 96: 80 would give 40 and is raised, 200
    // would give 100 and is cut, 140 gives 70. A width of 0 yields the upper bound, not the lower.
    EXPECT_EQ(CookList::ownerPillMaxWidth(80), 56);
    EXPECT_EQ(CookList::ownerPillMaxWidth(200), 96);
    EXPECT_EQ(CookList::ownerPillMaxWidth(140), 70);
    EXPECT_EQ(CookList::ownerPillMaxWidth(0), 96);
    // The cover is inset by 8 on the left, top and right, so 100 becomes 84. A card 16 wide has
    // nothing left after that and gets no rectangle.
    EXPECT_EQ(CookList::coverRectOf(QRectF(10, 20, 100, 176)), QRectF(18, 28, 84, 92));
    EXPECT_FALSE(CookList::coverRectOf(QRectF(0, 0, 16, 50)));
    Recipe r = recipe(u"r"_s);
    EXPECT_EQ(CookList::metaLine(r), u""_s);
    EXPECT_EQ(CookList::caloriesLine(r), u""_s);
    r.dishType = u"汤类"_s;
    r.calories = 120;
    EXPECT_EQ(CookList::metaLine(r), u"汤类"_s);
    EXPECT_EQ(CookList::caloriesLine(r), u"120 千卡/100g"_s);
    // The recipe has no owner of its own, so the name passed in is used, and the word for
    // anonymous when that is missing too.
    EXPECT_EQ(CookList::ownerName(r, u"小满"_s), u"小满"_s);
    EXPECT_EQ(CookList::ownerName(r, std::nullopt), u"匿名"_s);
    // This emoji is several code points joined into one visible character. Cutting after the first
    // code unit or code point would break it.
    EXPECT_EQ(CookList::ownerInitial(u"👩‍🍳小满"_s), u"👩‍🍳"_s);
    EXPECT_EQ(CookList::ownerInitial({}), u"?"_s);
}

TEST(DishFinderTest, SamenessTable) {
    // One name may contain the other, as 鸡蛋 in 土鸡蛋, but a single character such as 盐 must match
    // exactly. Brackets and inner blanks do not count, letter case does, and a blank name matches
    // nothing.
    struct Case {
        QString a, b;
        bool same;
    } cases[] = {
        {u"鸡蛋"_s, u"土鸡蛋"_s, true},  {u"盐"_s, u"盐"_s, true},       {u"盐"_s, u"海盐"_s, false},
        {u"番茄（大）"_s, u"番茄大"_s, true}, {u"番茄（大）"_s, u"番茄"_s, true}, {u" "_s, u"鸡蛋"_s, false},
        {u"Egg"_s, u"egg"_s, false},     {u"青 椒"_s, u"青椒丝"_s, true},
    };
    for (const Case& c : cases) EXPECT_EQ(DishFinder::sameIng(c.a, c.b), c.same) << c.a.toStdString() << "/" << c.b.toStdString();
}

TEST(DishFinderTest, MatchingAndRanking) {
    // The times run against the expected order: onlySeason is the newest and still comes last, so
    // the time cannot be what ranks these.
    Recipe allMain = recipe(u"allMain"_s, {}, 1);
    allMain.ingredients = {ing(u"鸡蛋"_s), ing(u"葱"_s, u"season"_s)};
    Recipe higher = recipe(u"higher"_s, {}, 2);
    higher.ingredients = {ing(u"鸡蛋"_s), ing(u"番茄"_s), ing(u"米饭"_s), ing(u"盐"_s, u"season"_s)};
    Recipe onlySeason = recipe(u"onlySeason"_s, {}, 3);
    onlySeason.ingredients = {ing(u"牛肉"_s), ing(u"盐"_s, u"season"_s)};
    Recipe nothing = recipe(u"nothing"_s);
    nothing.ingredients = {ing(u"羊肉"_s)};
    Recipe shared = recipe(u"shared"_s, {}, 0);
    shared.ingredients = {ing(u"鸡蛋"_s), ing(u"面粉"_s), ing(u"糖"_s, u"aux"_s)};
    // The same id in both lists must give one result, and the own recipe wins over the square's.
    Recipe squareCopy = shared;
    squareCopy.owner = u"别人"_s;

    const QStringList items{u"鸡蛋"_s, u"番茄"_s, u"盐"_s};
    const auto results = DishFinder::match(items, {allMain, onlySeason, shared}, {higher, nothing, squareCopy});
    QStringList order;
    for (const auto& m : results) order.append(m.recipe.id);
    // allMain first; then one missing main, by score; the seasoning-only match last.
    EXPECT_EQ(order, (QStringList{u"allMain"_s, u"higher"_s, u"shared"_s, u"onlySeason"_s}));
    EXPECT_TRUE(results[0].allMain);
    // Two of three main ingredients weigh 0.7 * 2 / 3 and the seasoning, fully there, 0.12. The
    // sum is divided by the weights of the groups present, 0.7 + 0.12, giving about 0.715.
    EXPECT_DOUBLE_EQ(results[1].score, (0.7 * 2 / 3 + 0.12) / 0.82);
    EXPECT_EQ(results[1].missing, QStringList{u"米饭"_s});
    // The missing list also names the auxiliary 糖, while the source line two checks below counts
    // main ingredients alone, hence 1/2.
    EXPECT_EQ(results[2].missing, (QStringList{u"面粉"_s, u"糖"_s}));
    EXPECT_TRUE(results[2].mine);
    EXPECT_EQ(DishFinder::sourceLine(results[2]), u"我的食谱 · 食材 1/2"_s);
    EXPECT_EQ(DishFinder::sourceLine(results[1]), u"广场 · 食材 2/3"_s);
    EXPECT_TRUE(DishFinder::match({}, {allMain}, {}).isEmpty());

    // Equal on the first three keys: the newer first.
    Recipe older = recipe(u"older"_s, {}, 5), newer = recipe(u"newer"_s, {}, 9);
    older.ingredients = newer.ingredients = {ing(u"鸡蛋"_s)};
    const auto tie = DishFinder::match({u"鸡蛋"_s}, {older, newer}, {});
    EXPECT_EQ(tie[0].recipe.id, u"newer"_s);

    // A recipe without main ingredients misses none, so it ranks before one that misses one.
    Recipe seasonsOnly = recipe(u"seasonsOnly"_s);
    seasonsOnly.ingredients = {ing(u"盐"_s, u"season"_s)};
    // Here higher hits one of its three main ingredients and is also the newer recipe, yet the one
    // with nothing main to miss stands first.
    const auto r2 = DishFinder::match({u"盐"_s, u"鸡蛋"_s}, {higher, seasonsOnly}, {});
    EXPECT_EQ(r2[0].recipe.id, u"seasonsOnly"_s);
}

TEST(DishFinderTest, MissingLineAndChosenList) {
    DishFinder::DishMatch m;
    m.missing = {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s};
    // The count covers all seven, but five names are spelled out before the ellipsis.
    EXPECT_EQ(DishFinder::missingLine(m), u"还缺 7 样：a、b、c、d、e…"_s);
    m.missing = {u"a"_s};
    EXPECT_EQ(DishFinder::missingLine(m), u"还缺 1 样：a"_s);

    QStringList items;
    EXPECT_EQ(DishFinder::addTyped(items, u"   "_s), DishFinder::AddResult::ignored);
    EXPECT_EQ(DishFinder::addTyped(items, u" 鸡蛋 "_s), DishFinder::AddResult::added);
    EXPECT_EQ(DishFinder::addTyped(items, u"鸡蛋"_s), DishFinder::AddResult::duplicate);
    // Picked names are compared by sameness, not equality, so 土鸡蛋 adds nothing beside 鸡蛋. The next
    // call shows that a name repeated within one pick is added once.
    EXPECT_EQ(DishFinder::addPicked(items, {u"土鸡蛋"_s}), 0);
    EXPECT_EQ(DishFinder::addPicked(items, {u"虾"_s, u"虾"_s}), 1);
    EXPECT_EQ(DishFinder::segmentLabel(items), u"做什么菜 2"_s);
    DishFinder::toggleFridge(items, u"鸡蛋"_s);
    EXPECT_EQ(items, QStringList{u"虾"_s});
    DishFinder::toggleFridge(items, u"牛奶"_s);
    EXPECT_EQ(items, (QStringList{u"虾"_s, u"牛奶"_s}));
    EXPECT_EQ(DishFinder::segmentLabel({}), u"做什么菜"_s);
}

TEST(RecipeDetailTest, PillsGroupsDiaryAndStars) {
    Recipe bare = recipe(u"r"_s);
    EXPECT_EQ(RecipeDetail::pills(bare), QList<RecipeDetail::Pill>{{u"做过 0 次"_s}});

    // The tag equal to the cuisine is dropped, since the cuisine has its own pill, while the
    // repeated 快手 stays twice. Preparation and cooking are summed, 5 + 10 minutes.
    Recipe r = recipe(u"r"_s, {u"中式"_s, u"快手"_s, u"快手"_s});
    r.cuisine = u"中式"_s;
    r.calories = 90;
    r.prepMin = 5;
    r.cookMin = 10;
    r.servings = 2;
    for (int i = 1; i <= 7; ++i) r.diary.append(CookDiary{QString::number(i)});
    EXPECT_EQ(RecipeDetail::pills(r),
              (QList<RecipeDetail::Pill>{{u"中式"_s},
                                         {u"90 千卡/100g"_s, true},
                                         {u"⏱ 15 分钟"_s, true},
                                         {u"份量 2 人"_s},
                                         {u"快手"_s},
                                         {u"快手"_s},
                                         {u"做过 7 次"_s}}));
    // Five entries are shown, the last appended first; the pill above still counts all seven.
    QStringList shown;
    for (const CookDiary& d : RecipeDetail::diaryShown(r)) shown.append(d.id);
    EXPECT_EQ(shown, (QStringList{u"7"_s, u"6"_s, u"5"_s, u"4"_s, u"3"_s}));
    EXPECT_EQ(RecipeDetail::stars(7), u"★★★★★"_s);
    EXPECT_EQ(RecipeDetail::stars(-1), u"☆☆☆☆☆"_s);
    EXPECT_EQ(RecipeDetail::stars(3), u"★★★☆☆"_s);

    // Groups appear in the order their first ingredient does, so seasoning leads here. Auxiliary
    // and main ingredients share one group.
    r.ingredients = {ing(u"盐"_s, u"season"_s), ing(u"葱"_s, u"aux"_s), ing(u"肉"_s), ing(u"糖"_s, u"season"_s)};
    const auto groups = RecipeDetail::ingredientGroups(r);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].title, u"调料"_s);
    EXPECT_EQ(groups[0].items.size(), 2);
    EXPECT_EQ(groups[1].title, u"食材"_s);
    EXPECT_EQ(groups[1].items.size(), 2);
    // The index counts from 0, the label from 1.
    EXPECT_EQ(RecipeDetail::stepTimerLabel(r, 1), u"r · 第 2 步"_s);
}

TEST(RecipeDetailTest, CopiedText) {
    Recipe r = recipe(u"r"_s, {u"家常"_s, u"下饭"_s});
    r.emoji = u"🍅"_s;
    r.name = u"番茄炒蛋"_s;
    r.cuisine = u"中式"_s;
    r.servings = 2;
    r.prepMin = 5;
    r.cookMin = 5;
    r.ingredients = {ing(u"番茄"_s, u"main"_s, u"2个"_s), ing(u"盐"_s, u"season"_s)};
    r.steps = {CookStep{u"切块\n备用"_s, {}, 0}, CookStep{u"炒"_s, {}, 3}};
    r.note = u"多放糖"_s;
    r.source = u"https://example.org/x"_s;
    // A line break inside a step becomes a blank so the numbering stays readable. Salt has no
    // amount and leaves no trailing blank, and a step of 0 minutes gets no time.
    EXPECT_EQ(RecipeDetail::copyText(r),
              u"🍅 番茄炒蛋\n菜系：中式 ｜ 分量：2 人份 ｜ 用时：10 分钟\n标签：家常、下饭\n\n【食材】\n· 番茄 2个\n· 盐\n\n"
              u"【步骤】\n1. 切块 备用\n2. 炒（约 3 分钟）\n\n【私房笔记】多放糖\n\n来源：https://example.org/x\n"_s);
    Recipe bare = recipe(u"x"_s);
    bare.emoji = u"🍳"_s;
    // Sections without content disappear with their headings.
    EXPECT_EQ(RecipeDetail::copyText(bare), u"🍳 x\n"_s);
}

TEST(RecipeDetailTest, ShoppingMergeAndCollect) {
    Recipe r = recipe(u"r"_s);
    r.ingredients = {ing(u" 番茄 "_s, u"main"_s, u" 2个 "_s), ing(u"  "_s), ing(u"盐"_s, u"season"_s),
                     ing(u"番茄"_s, u"main"_s, u"3个"_s), ing(u"盐"_s, u"season"_s)};
    // The salt on the list is padded with blanks and already ticked off, and it still keeps the
    // recipe's salt away. Both tomato lines stay because the amount is part of the compared text.
    const QList<ShoppingItem> have{{u"1"_s, u" 盐 "_s, true}};
    const auto lines = RecipeDetail::newShoppingLines(have, r);
    QStringList texts;
    for (const auto& l : lines) texts.append(l.text);
    EXPECT_EQ(texts, (QStringList{u"番茄 2个"_s, u"番茄 3个"_s}));
    EXPECT_TRUE(RecipeDetail::newShoppingLines({{u""_s, u"番茄 2个"_s}, {u""_s, u"番茄 3个"_s}, {u""_s, u"盐"_s}}, r).isEmpty());

    Recipe shown = recipe(u"s1"_s, {u"t"_s});
    shown.owner = u"  阿梅 "_s;
    shown.diary = {CookDiary{u"d"_s}};
    shown.visibility = u"public"_s;
    shown.createdAt = 5;
    // A collected recipe starts as a new private one: no id, diary, owner or creation time. The
    // former owner survives, trimmed, as its origin.
    const Recipe copy = RecipeDetail::collectCopy(shown);
    EXPECT_EQ(copy.id, u""_s);
    EXPECT_TRUE(copy.diary.isEmpty());
    EXPECT_EQ(copy.visibility, u"private"_s);
    EXPECT_EQ(copy.fromOwner, u"阿梅"_s);
    EXPECT_FALSE(copy.owner);
    EXPECT_EQ(copy.createdAt, 0);
    Recipe saved = copy;
    saved.id = u"n1"_s;
    // The saved recipe comes without its origin, so adopting it must take that from the recipe
    // that was on screen.
    saved.fromOwner.clear();
    const Recipe kept = RecipeDetail::adoptCollected(saved, shown, u"我"_s);
    EXPECT_TRUE(kept.mine);
    EXPECT_EQ(kept.fromOwner, u"阿梅"_s);
    EXPECT_EQ(kept.owner, u"阿梅"_s);

    Recipe mineInSquare = recipe(u"same"_s);
    mineInSquare.mine = true;
    Recipe own = recipe(u"same"_s);
    own.diary = {CookDiary{u"x"_s}};
    // With the flag set, the own recipe of the same id is opened instead, recognised here by its
    // diary entry; without it the given one is used.
    EXPECT_EQ(RecipeDetail::openTarget(mineInSquare, true, {own}).diary.size(), 1);
    EXPECT_EQ(RecipeDetail::openTarget(mineInSquare, false, {own}).diary.size(), 0);
}

TEST(RecipeDetailTest, DatesAndCloseStart) {
    EXPECT_EQ(RecipeDetail::cookDate(0), u""_s);
    // Noon is given in local time, so the expected day does not depend on the machine's time zone.
    EXPECT_EQ(RecipeDetail::cookDate(QDateTime(QDate(2025, 3, 7), QTime(12, 0)).toMSecsSinceEpoch()), u"2025.03.07"_s);
    const QRectF window(0, 0, 400, 800);
    EXPECT_EQ(RecipeDetail::closeStart(QRectF(10, 10, 100, 100), window), QRectF(10, 10, 100, 100));
    // A cover out of sight is replaced by a strip 14 high, 2 from the nearer edge: at the top y is
    // 2, at the bottom 800 - 14 - 2 = 784.
    EXPECT_EQ(RecipeDetail::closeStart(QRectF(10, -300, 100, 100), window), QRectF(10, 2, 100, 14));
    EXPECT_EQ(RecipeDetail::closeStart(QRectF(10, 900, 100, 100), window), QRectF(10, 784, 100, 14));
    EXPECT_FALSE(RecipeDetail::closeStart(QRectF(10, 10, 7, 100), window));
    EXPECT_FALSE(RecipeDetail::closeStart(std::nullopt, window));
}
