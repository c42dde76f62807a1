/*
 * Checks the ingredient table, its search, the picker, and the conversion between amount text and
 * quantity with unit. The library tests go from the raw table through name normalising to
 * filtering and picking, where blank text means the whole table. The unit tests read an amount
 * into an IngLine and write it back, then cover stepping and unit changes. Tests share no objects,
 * but order matters inside those that change one picker or line step by step.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "cook/cook_library.h"
#include "cook/cook_units.h"

using namespace Qt::StringLiterals;

namespace {

// Joins category and name, as in 蔬菜:番茄, so one list comparison checks grouping and order together.
// A section without names adds nothing to the result.
QStringList flat(const QList<CookCategory>& sections) {
    QStringList out;
    for (const CookCategory& c : sections)
        for (const QString& n : c.names) out.append(c.name + u':' + n);
    return out;
}

}  // namespace

TEST(CookLibraryTest, TableHas215DistinctNamesInFourteenCategories) {
    const auto& lib = cookLibrary();
    ASSERT_EQ(lib.size(), 14);
    QSet<QString> names;
    int total = 0;
    for (const CookCategory& c : lib) {
        // The total counts repeats while the set drops them, so both reaching 215 proves that no
        // name occurs twice, even across categories.
        total += int(c.names.size());
        for (const QString& n : c.names) names.insert(n);
    }
    EXPECT_EQ(total, 215);
    EXPECT_EQ(names.size(), 215);
    EXPECT_EQ(lib.first().name, u"海鲜"_s);
    EXPECT_EQ(lib.first().names.first(), u"虾"_s);
    EXPECT_EQ(lib[10].name, u"蔬菜"_s);
    EXPECT_EQ(lib[10].names.size(), 46);
    EXPECT_EQ(lib.last().names.last(), u"鸽子"_s);
}

TEST(CookLibraryTest, NormalFormTable) {
    // A bracket runs to the first closing one, in either width: a(b(c)d)e loses (b(c) and keeps
    // ad)e. An unclosed bracket stays as text.
    const std::pair<QString, QString> cases[] = {
        {u" Tomato （中） "_s, u"tomato"_s},
        {u"鸡蛋(2个)"_s, u"鸡蛋"_s},
        {u"a(b(c)d)e"_s, u"ad)e"_s},
        {u"番茄（大"_s, u"番茄（大"_s},
        {u"番茄(大）块"_s, u"番茄块"_s},
        {u"\u3000小\u00A0葱\t"_s, u"小葱"_s},
        {u"ÄPFEL"_s, u"äpfel"_s},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cookNormName(in), out) << in.toStdString();
}

TEST(CookLibraryTest, SearchTable) {
    struct Case {
        QString search;
        int count;
        QString line;
    } cases[] = {
        {u""_s, 215, u"共 215 样食材"_s},
        {u"   "_s, 215, u"共 215 样食材"_s},
        {u"（大）"_s, 215, u"共 215 样食材"_s},
        {u"番茄"_s, 3, u"找到 3 样食材"_s},
        {u"（大）番茄"_s, 3, u"找到 3 样食材"_s},
        {u"辣椒"_s, 7, u"找到 7 样食材"_s},
        {u"龙卷风"_s, 0, u"找到 0 样食材"_s},
    };
    // A search of only spaces or a bracketed note normalises to nothing and so shows all 215
    // names.
    for (const Case& c : cases) {
        IngredientPicker p;
        p.setSearch(c.search);
        EXPECT_EQ(p.shownCount(), c.count) << c.search.toStdString();
        EXPECT_EQ(p.countLine(), c.line) << c.search.toStdString();
    }
    // Results keep table order, so the exact match 番茄 comes after 番茄酱 and 番茄膏.
    EXPECT_EQ(flat(cookLibraryFilter(u"番茄"_s)),
              (QStringList{u"酱料:番茄酱"_s, u"酱料:番茄膏"_s, u"蔬菜:番茄"_s}));
    EXPECT_EQ(flat(cookLibraryFilter(u"辣椒"_s)),
              (QStringList{u"酱料:辣椒酱"_s, u"亚洲调料:辣椒油"_s, u"香料:辣椒面"_s, u"香料:红辣椒粉"_s,
                           u"香料:干辣椒"_s, u"蔬菜:辣椒"_s, u"蔬菜:青辣椒"_s}));
    IngredientPicker none;
    none.setSearch(u" 龙卷风 "_s);
    EXPECT_TRUE(none.sections().isEmpty());
    EXPECT_EQ(none.noMatchText(), u"食材库里没有「龙卷风」\n换个词，或直接在输入框里手打"_s);
}

TEST(CookLibraryTest, PickerChoices) {
    IngredientPicker multi(true, {u"剩米饭"_s});
    EXPECT_EQ(multi.subtitle(), u"可多选，选完点「加入」"_s);
    EXPECT_EQ(multi.confirmLabel(), u"加入 1 样食材"_s);  // a name outside the table still counts
    // With multiple choice, toggle gives a false value and the picks collect in result() in the
    // order chosen.
    EXPECT_FALSE(multi.toggle(u"盐"_s));
    EXPECT_EQ(multi.result(), (QStringList{u"剩米饭"_s, u"盐"_s}));
    multi.toggle(u"剩米饭"_s);
    multi.toggle(u"盐"_s);
    EXPECT_FALSE(multi.canConfirm());
    EXPECT_EQ(multi.confirmLabel(), u"加入食材"_s);

    IngredientPicker single(false, {u"鸡蛋"_s});
    EXPECT_EQ(single.subtitle(), u"选一个食材"_s);
    // With single choice, toggle replaces the earlier pick and hands back the new list at once.
    EXPECT_EQ(single.toggle(u"虾"_s), QStringList{u"虾"_s});
}

TEST(CookUnitsTest, AmountsReadBack) {
    struct Case {
        QString amount, qty, unit;
    } cases[] = {
        {u"2个"_s, u"2"_s, u"个"_s},
        {u"1 汤匙"_s, u"1"_s, u"汤匙"_s},
        {u"半颗"_s, u"半"_s, u"颗"_s},
        {u"200g"_s, u"200g"_s, u"自定义"_s},
        {u"克"_s, u"克"_s, u"自定义"_s},
        {u"适量"_s, u""_s, u"适量"_s},
        {u"不用单位"_s, u""_s, u""_s},
        {u""_s, u""_s, u"克"_s},
        {u"3一小把"_s, u"3"_s, u"一小把"_s},
        {u"1.5毫升"_s, u"1.5"_s, u"毫升"_s},
    };
    // Text that is not a number followed by a known unit is kept whole as the quantity under 自定义,
    // as with 200g or a lone 克.
    for (const Case& c : cases) {
        const IngLine l = IngLine::fromAmount(u"main"_s, u"x"_s, c.amount);
        EXPECT_EQ(l.qty, c.qty) << c.amount.toStdString();
        EXPECT_EQ(l.unit, c.unit) << c.amount.toStdString();
    }
}

TEST(CookUnitsTest, AmountsWritten) {
    struct Case {
        QString qty, unit, amount;
    } cases[] = {
        {u"2"_s, u"个"_s, u"2个"_s},   {u" 2 "_s, u"克"_s, u"2克"_s},   {u""_s, u"克"_s, u""_s},
        {u"5"_s, u"适量"_s, u"适量"_s}, {u"5"_s, u""_s, u""_s},       {u" 200g "_s, u"自定义"_s, u"200g"_s},
    };
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    for (const Case& c : cases) EXPECT_EQ((IngLine{u"main"_s, u"x"_s, c.qty, c.unit}.amount()), c.amount);
    // An empty amount opens as 克 with no quantity and saves empty again.
    EXPECT_EQ(IngLine::fromAmount(u"main"_s, u"x"_s, {}).amount(), u""_s);
}

TEST(CookUnitsTest, StepperTable) {
    struct Case {
        QString text;
        double delta;
        QString out;
    } cases[] = {
        {u"abc"_s, 0.5, u"0.5"_s}, {u"abc"_s, -0.5, u"0.5"_s}, {u"0.5"_s, -0.5, u"0.5"_s}, {u"1"_s, -0.5, u"0.5"_s},
        {u"2"_s, 0.5, u"2.5"_s},   {u"99999"_s, 0.5, u"99999"_s}, {u"2"_s, 1, u"3"_s},    {u"1.25"_s, 0, u"1.25"_s},
        {u"1.999"_s, 0, u"2"_s},   {u" 3 "_s, -1, u"2"_s},
    };
    // Results stay within 0.5 and 99999. A zero delta only reformats: 1.25 is kept, 1.999 becomes
    // 2.
    for (const Case& c : cases) EXPECT_EQ(bumpQuantity(c.text, c.delta), c.out) << c.text.toStdString();
    EXPECT_EQ(quantityStep(u"个"_s), 1.0);
    EXPECT_EQ(quantityStep(u"杯"_s), 1.0);
    EXPECT_EQ(quantityStep(u"克"_s), 0.5);
}

TEST(CookUnitsTest, ChoosingAUnit) {
    IngLine custom = IngLine::fromAmount(u"main"_s, u"x"_s, u"200g"_s);
    custom.chooseUnit(u"克"_s);
    EXPECT_EQ(custom.qty, u"200g"_s);
    // A unit without quantity clears the number, so the later switch to 个 finds it empty and fills
    // in 1.
    custom.chooseUnit(u"少许"_s);
    EXPECT_EQ(custom.qty, u""_s);
    EXPECT_EQ(custom.noQtyHint(), u"用量写「少许」就行"_s);
    custom.chooseUnit(u"个"_s);
    EXPECT_EQ(custom.qty, u"1"_s);
    custom.chooseUnit(u""_s);
    EXPECT_EQ(custom.unitLabel(), u"不用单位"_s);
    EXPECT_EQ(custom.noQtyHint(), u"不用单位，也不用填数量"_s);
}

TEST(CookUnitsTest, DefaultUnitByName) {
    const std::pair<QString, QString> cases[] = {
        {u"糖浆"_s, u"克"_s},  {u"枫糖浆"_s, u"克"_s}, {u"酱油"_s, u"毫升"_s}, {u"鸡蛋"_s, u"个"_s},
        {u"咖喱粉"_s, u"克"_s}, {u"味淋"_s, u"毫升"_s}, {u"水"_s, u"毫升"_s},
    };
    // Each row passes 个, so a result of 克 or 毫升 must come from the name.
    for (const auto& [name, unit] : cases) EXPECT_EQ(defaultUnitForName(name, u"个"_s), unit) << name.toStdString();
    EXPECT_EQ(fridgeUnits().size(), 12);
    EXPECT_TRUE(isCountUnit(u"瓶"_s));
    EXPECT_FALSE(isCountUnit(u"克"_s));
}
