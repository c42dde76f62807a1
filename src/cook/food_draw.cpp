/*
 * Supplies the meal draw: a fixed table of dishes, the sheet's texts, the timing of the roll and
 * the random picks. A category is passed around by its name; the one for the user's own recipes is
 * not in the table, so functions test for it first and look up the rest. Drawer holds the random
 * source and the last picks, with dishes and recipes remembered separately.
 */
#include "cook/food_draw.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace FoodDraw {

const QList<Category>& table() {
    // Built on the first call and never changed, which keeps the pointers returned by foodCategory
    // valid.
    static const QList<Category> t = {
        {u"早餐"_s, u"🌅"_s, {u"豆浆油条"_s, u"小笼包"_s, u"煎蛋三明治"_s, u"皮蛋瘦肉粥"_s, u"葱油拌面"_s, u"酸奶水果碗"_s}},
        {u"午餐"_s, u"☀️"_s, {u"番茄牛腩"_s, u"青椒炒蛋"_s, u"咖喱鸡饭"_s, u"照烧鸡腿饭"_s, u"麻婆豆腐"_s, u"蒜蓉西兰花"_s}},
        {u"晚餐"_s, u"🌙"_s, {u"清蒸鲈鱼"_s, u"红烧排骨"_s, u"白灼虾"_s, u"冬瓜丸子汤"_s, u"宫保鸡丁"_s, u"香菇青菜"_s}},
        {u"夜宵"_s, u"🍢"_s, {u"泡面加蛋"_s, u"烤冷面"_s, u"关东煮"_s, u"小龙虾"_s, u"炸鸡"_s, u"煎饺"_s}},
        {u"饮品"_s, u"🥤"_s, {u"柠檬气泡水"_s, u"冰美式"_s, u"杨枝甘露"_s, u"桂花乌龙"_s, u"草莓奶昔"_s, u"酸梅汤"_s}},
        {u"酒水"_s, u"🍶"_s, {u"精酿啤酒"_s, u"梅子酒"_s, u"威士忌高球"_s, u"莫吉托"_s, u"热红酒"_s, u"清酒"_s}},
    };
    return t;
}

QStringList categories() {
    QStringList out;
    for (const Category& c : table()) out.append(c.name);
    out.append(QString::fromUtf16(kMine));
    return out;
}

namespace {
const Category* foodCategory(const QString& name) {
    for (const Category& c : table())
        if (c.name == name) return &c;
    return nullptr;
}
bool foodIsMine(const QString& category) { return category == QString::fromUtf16(kMine); }
}  // namespace

QString emojiOf(const QString& category) {
    if (foodIsMine(category)) return u"🍚"_s;
    const Category* c = foodCategory(category);
    // A name outside the table gives an empty text.
    return c ? c->emoji : QString();
}

QString chipLabel(const QString& category, int recipeCount) {
    QString s = emojiOf(category) + u' ' + category;
    if (foodIsMine(category) && recipeCount > 0) s += u' ' + QString::number(recipeCount);
    return s;
}

QString idleText(const QString& category, int recipeCount) {
    if (!foodIsMine(category)) return u"点一下下面的按钮，今日菜单马上揭晓"_s;
    if (recipeCount > 0) return u"从你的 "_s + QString::number(recipeCount) + u" 道食谱里抽一道"_s;
    return u"你的食谱库还是空的，先去记一道菜吧"_s;
}

QString hint(const QString& category) {
    return foodIsMine(category) ? u"抽到食谱会直接打开详情"_s : u"抽到满意的，就去厨房试试吧"_s;
}

QString recipeText(const Recipe& r) { return (r.emoji.isEmpty() ? u"🍳"_s : r.emoji) + u' ' + r.name; }

// The wait grows with the square of the frame, so the roll slows down: frame 0 waits 46 ms, frame
// 9 waits 51 (4.5 rounds to 5) and frame 17 waits 62.
int rollWaitMs(int frame) { return int(std::lround(double(frame) * frame / 18.0)) + 46; }

double resultFontSize(const QString& text) { return text.size() < 13 ? 26 : 22; }

// Either is enough, a long drag or a fast flick, and both limits are exclusive: a drag of exactly
// 90 at rest does not dismiss.
bool dismisses(double dy, double vy) { return dy > kDismissDistance || vy > kDismissVelocity; }

QString Drawer::drawDish(const QString& category) {
    const Category* c = foodCategory(category);
    if (!c || c->dishes.isEmpty()) return {};
    QString pick;
    do {
        pick = c->dishes[m_rng.nextInt(int(c->dishes.size()))];
    } while (c->dishes.size() > 1 && m_lastDish && pick == *m_lastDish);
    m_lastDish = pick;
    return pick;
}

std::optional<Recipe> Drawer::drawRecipe(const QList<Recipe>& recipes) {
    if (recipes.isEmpty()) return std::nullopt;
    std::optional<Recipe> pick;
    // The tries are bounded because recipes sharing one id could otherwise keep the loop going
    // without end.
    for (int tries = 0; tries < 8; ++tries) {
        const Recipe& r = recipes[m_rng.nextInt(int(recipes.size()))];
        if (recipes.size() >= 2 && m_lastId && r.id == *m_lastId) continue;
        pick = r;
        break;
    }
    if (!pick) pick = recipes.first();
    // Only the id is kept, so a recipe edited between two draws still counts as the last one.
    m_lastId = pick->id;
    return pick;
}

// Leaves m_lastDish and m_lastId alone, so texts flashing by during the roll don't affect which
// pick the real draw excludes. It does advance m_rng.
QString Drawer::frameText(const QString& category, const QList<Recipe>& recipes) {
    if (foodIsMine(category)) {
        if (recipes.isEmpty()) return {};
        return recipeText(recipes[m_rng.nextInt(int(recipes.size()))]);
    }
    const Category* c = foodCategory(category);
    if (!c || c->dishes.isEmpty()) return {};
    return c->dishes[m_rng.nextInt(int(c->dishes.size()))];
}

}  // namespace FoodDraw
