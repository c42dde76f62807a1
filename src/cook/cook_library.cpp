/*
 * Holds the fixed ingredient table and searches it by normalised name. The query and the table's
 * names both go through cookNormName, so blanks, bracketed parts and letter case make no
 * difference to a match. The picker stores just its mode, the ticked names and the search text;
 * sections and counts are filtered afresh from the table on each call. Ticks are kept apart from
 * the search, so they survive a change of it.
 */
#include "cook/cook_library.h"

using namespace Qt::StringLiterals;

const QList<CookCategory>& cookLibrary() {
    // Built on the first call and kept for the life of the process, so the reference stays valid.
    // Picks are stored by name alone: a name listed in two categories would be ticked in both.
    static const QList<CookCategory> table{
    {u"海鲜"_s, {u"虾"_s, u"三文鱼"_s, u"白肉鱼"_s, u"螃蟹"_s, u"沙丁鱼"_s, u"鳕鱼"_s, u"鱼丸"_s, u"鱼饼"_s, u"金枪鱼"_s, u"龙虾"_s, u"鱿鱼"_s, u"章鱼"_s, u"生蚝"_s, u"蛤蜊"_s, u"青口"_s, u"扇贝"_s, u"海苔"_s, u"昆布"_s, u"虾皮"_s}},
    {u"蛋奶"_s, {u"鸡蛋"_s, u"黄油"_s, u"牛奶"_s, u"奶酪"_s, u"淡奶油"_s, u"豆腐"_s, u"酸奶"_s, u"酸奶油"_s, u"奶油奶酪"_s, u"马苏里拉"_s, u"炼乳"_s, u"椰奶"_s, u"咸蛋"_s, u"皮蛋"_s}},
    {u"米面杂粮"_s, {u"大米"_s, u"面条"_s, u"意面"_s, u"面包"_s, u"面粉"_s, u"麦片"_s, u"墨西哥薄饼"_s, u"饺子皮"_s}},
    {u"坚果豆类"_s, {u"黑豆"_s, u"花生"_s, u"杏仁"_s, u"核桃"_s, u"腰果"_s, u"鹰嘴豆"_s, u"什锦豆"_s, u"红腰豆"_s, u"扁豆"_s}},
    {u"水与酒"_s, {u"料酒"_s, u"白酒"_s, u"水"_s, u"可乐"_s, u"红酒"_s, u"清酒"_s}},
    {u"食用油"_s, {u"香油"_s, u"橄榄油"_s, u"植物油"_s, u"花生油"_s, u"椰子油"_s, u"玉米油"_s, u"葵花籽油"_s, u"葡萄籽油"_s}},
    {u"酱料"_s, {u"番茄酱"_s, u"蛋黄酱"_s, u"醋"_s, u"芥末酱"_s, u"鱼露"_s, u"伍斯特酱"_s, u"烧烤酱"_s, u"辣椒酱"_s, u"辣酱"_s, u"意大利黑醋"_s, u"番茄膏"_s, u"花生酱"_s}},
    {u"亚洲调料"_s, {u"生抽"_s, u"老抽"_s, u"蚝油"_s, u"味淋"_s, u"海鲜酱"_s, u"辣椒油"_s, u"芝麻酱"_s, u"虾酱"_s, u"味精"_s, u"鸡精"_s, u"柚子醋"_s, u"芥末"_s, u"照烧酱"_s, u"韩式辣酱"_s, u"日式高汤"_s, u"老干妈"_s, u"腐乳"_s, u"味噌"_s}},
    {u"香料"_s, {u"盐"_s, u"黑胡椒"_s, u"辣椒面"_s, u"孜然"_s, u"红辣椒粉"_s, u"肉桂"_s, u"丁香"_s, u"香叶"_s, u"肉豆蔻"_s, u"姜黄"_s, u"咖喱粉"_s, u"芫荽籽"_s, u"小豆蔻"_s, u"小茴香"_s, u"五香粉"_s, u"泡打粉"_s, u"八角"_s, u"花椒"_s, u"干辣椒"_s, u"藏红花"_s}},
    {u"糖与甜味料"_s, {u"白糖"_s, u"蜂蜜"_s, u"方糖"_s, u"红糖"_s, u"枫糖浆"_s, u"糖蜜"_s, u"巧克力"_s, u"可可粉"_s, u"冰糖"_s}},
    {u"蔬菜"_s, {u"大蒜"_s, u"洋葱"_s, u"小葱"_s, u"姜"_s, u"胡萝卜"_s, u"土豆"_s, u"番茄"_s, u"西兰花"_s, u"菠菜"_s, u"蘑菇"_s, u"甜椒"_s, u"黄瓜"_s, u"卷心菜"_s, u"玉米"_s, u"辣椒"_s, u"茄子"_s, u"小白菜"_s, u"甜菜根"_s, u"萝卜"_s, u"韭葱"_s, u"羽衣甘蓝"_s, u"抱子甘蓝"_s, u"金针菇"_s, u"毛豆"_s, u"青辣椒"_s, u"花椰菜"_s, u"生菜"_s, u"南瓜"_s, u"西葫芦"_s, u"芹菜"_s, u"芦笋"_s, u"红薯"_s, u"豌豆"_s, u"荷兰豆"_s, u"大白菜"_s, u"白萝卜"_s, u"莲藕"_s, u"竹笋"_s, u"豆芽"_s, u"芋头"_s, u"秋葵"_s, u"冬瓜"_s, u"木耳"_s, u"香菇"_s, u"豌豆苗"_s, u"魔芋"_s}},
    {u"香草"_s, {u"罗勒"_s, u"欧芹"_s, u"香菜"_s, u"百里香"_s, u"牛至"_s}},
    {u"水果"_s, {u"柠檬"_s, u"青柠"_s, u"西柚"_s, u"石榴"_s, u"无花果"_s, u"树莓"_s, u"李子"_s, u"哈密瓜"_s, u"火龙果"_s, u"苹果"_s, u"香蕉"_s, u"橙子"_s, u"葡萄"_s, u"草莓"_s, u"蓝莓"_s, u"樱桃"_s, u"桃子"_s, u"梨"_s, u"芒果"_s, u"西瓜"_s, u"菠萝"_s, u"猕猴桃"_s, u"牛油果"_s, u"枸杞"_s, u"红枣"_s, u"话梅"_s}},
    {u"肉类"_s, {u"鸡肉"_s, u"牛肉"_s, u"猪肉"_s, u"培根"_s, u"肉末"_s, u"整鸡"_s, u"香肠"_s, u"火腿"_s, u"鸡腿"_s, u"五花肉"_s, u"排骨"_s, u"肉丸"_s, u"羊肉"_s, u"鸭肉"_s, u"鸽子"_s}},
    };
    return table;
}

namespace {

// The blank characters of ECMAScript's \s class.
bool isBlank(char16_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
            return true;
        default:
            // The range ends at 0x200A; the zero width space 0x200B is not in the class and stays
            // in the name.
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool isOpen(QChar c) { return c == u'(' || c == u'\uFF08'; }
bool isClose(QChar c) { return c == u')' || c == u'\uFF09'; }

}  // namespace

QString cookNormName(const QString& text) {
    QString s;
    s.reserve(text.size());
    // Blanks go first, so the bracket pass below works on compact text: "Olive Oil（特级）" becomes
    // "OliveOil（特级）" and ends as "oliveoil".
    for (const QChar c : text)
        if (!isBlank(c.unicode())) s.append(c);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (isOpen(s[i])) {
            qsizetype j = i + 1;
            while (j < s.size() && !isClose(s[j])) ++j;
            // An opening bracket that is never closed counts as an ordinary character, so "虾(大"
            // keeps all its text.
            if (j < s.size()) {
                // Lands on the closing bracket, and the loop's ++i steps past it. Nesting is not
                // tracked: "a(b(c)d)e" loses "(b(c)" and gives "ad)e".
                i = j;
                continue;
            }
        }
        out.append(s[i]);
    }
    return out.toLower();
}

QList<CookCategory> cookLibraryFilter(const QString& search) {
    // A query made only of blanks or a bracketed part, such as "(大)", normalises to nothing and
    // shows the whole table.
    const QString q = cookNormName(search.trimmed());
    QList<CookCategory> out;
    for (const CookCategory& cat : cookLibrary()) {
        CookCategory shown{cat.name, {}};
        // Matches anywhere inside a name, and category names are not searched: "海鲜" finds 海鲜酱 but
        // not the rest of the seafood category.
        for (const QString& name : cat.names)
            if (q.isEmpty() || cookNormName(name).contains(q)) shown.names.append(name);
        // A category without a match is left out, so the view gets no empty headings.
        if (!shown.names.isEmpty()) out.append(shown);
    }
    return out;
}

IngredientPicker::IngredientPicker(bool multi, QStringList selected) : m_multi(multi), m_picked(std::move(selected)) {}

int IngredientPicker::shownCount() const {
    int n = 0;
    for (const CookCategory& c : sections()) n += int(c.names.size());
    return n;
}

QString IngredientPicker::countLine() const {
    const int n = shownCount();
    // Tests the normalised search, as the filter does, so "找到" appears only when the filter has a
    // query to apply.
    if (!cookNormName(m_search.trimmed()).isEmpty()) return u"找到 "_s + QString::number(n) + u" 样食材"_s;
    return u"共 "_s + QString::number(n) + u" 样食材"_s;
}

QString IngredientPicker::noMatchText() const {
    // Shows the search as typed, only trimmed, not its normal form.
    return u"食材库里没有「"_s + m_search.trimmed() + u"」\n换个词，或直接在输入框里手打"_s;
}

QString IngredientPicker::subtitle() const { return m_multi ? u"可多选，选完点「加入」"_s : u"选一个食材"_s; }

std::optional<QStringList> IngredientPicker::toggle(const QString& name) {
    // Single choice returns at once and leaves the stored picks untouched.
    if (!m_multi) return QStringList{name};
    const qsizetype at = m_picked.indexOf(name);
    // Unticking keeps the order of the others and a new tick goes to the end, so the result is in
    // tap order, not table order.
    if (at >= 0) m_picked.removeAt(at);
    else m_picked.append(name);
    return std::nullopt;
}

QString IngredientPicker::confirmLabel() const {
    if (m_picked.isEmpty()) return u"加入食材"_s;
    // Counts all ticked names, including those the current search hides.
    return u"加入 "_s + QString::number(m_picked.size()) + u" 样食材"_s;
}
