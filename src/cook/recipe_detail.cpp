/*
 * Pure functions that turn a Recipe into what its detail view shows, copies, collects or adds to
 * the shopping list. They share no state and change none of their inputs; results come back by
 * value, and saving or showing them is left to the caller. Collecting takes two calls with the
 * save between them: collectCopy builds the recipe to store, and adoptCollected then fills in the
 * ownership of the stored result.
 */
#include "cook/recipe_detail.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace RecipeDetail {

// Month and day are padded to two digits, the year is written as it is.
QString cookDate(qint64 ms) {
    if (ms < 1) return {};
    const QDate d = QDateTime::fromMSecsSinceEpoch(ms).date();
    return QString::number(d.year()) + u'.' + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) + u'.' +
           QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

// The order of the appends is the order shown. The diary count is added even at 0, so the list is
// never empty.
QList<Pill> pills(const Recipe& r) {
    QList<Pill> out;
    if (!r.cuisine.isEmpty()) out.append({r.cuisine});
    if (!r.dishType.isEmpty()) out.append({r.dishType});
    if (r.calories > 0) out.append({QString::number(r.calories) + u" 千卡/100g"_s, true});
    if (r.prepMin + r.cookMin > 0) out.append({u"⏱ "_s + QString::number(r.prepMin + r.cookMin) + u" 分钟"_s, true});
    if (r.servings > 0) out.append({u"份量 "_s + QString::number(r.servings) + u" 人"_s});
    // The editor saves cuisine and dish type among the tags as well, so without this test they
    // would show up twice.
    for (const QString& t : r.tags)
        if (t != r.cuisine && t != r.dishType) out.append({t});
    out.append({u"做过 "_s + QString::number(r.diary.size()) + u" 次"_s});
    return out;
}

// Collects in one pass. For main, season, main the result is 食材 with the first and third items,
// then 调料 with the second.
QList<IngredientGroup> ingredientGroups(const Recipe& r) {
    QList<IngredientGroup> out;
    int mainAt = -1, seasonAt = -1;
    for (const CookIngredient& i : r.ingredients) {
        const bool season = i.group == u"season"_s;
        // Holds positions in `out` rather than pointers, because appending the second group may
        // move the first. -1 means the group has not been created yet.
        int& at = season ? seasonAt : mainAt;
        if (at < 0) {
            at = int(out.size());
            out.append({season ? u"调料"_s : u"食材"_s, {}});
        }
        out[at].items.append(i);
    }
    return out;
}

// The clamp keeps both counts within 0..5, so the result is five characters long: 3 gives ★★★☆☆
// and 7 gives ★★★★★.
QString stars(int rating) {
    const int n = std::clamp(rating, 0, 5);
    return QString(n, u'★') + QString(5 - n, u'☆');
}

// Walks back from the end: with seven entries it takes indexes 6 down to 2.
QList<CookDiary> diaryShown(const Recipe& r) {
    QList<CookDiary> out;
    for (qsizetype i = r.diary.size() - 1; i >= 0 && out.size() < 5; --i) out.append(r.diary[i]);
    return out;
}

// An owner that is set wins even when its text is empty; the user's name only stands in for an
// unset one.
QString ownerLine(const Recipe& r, const std::optional<QString>& userName) {
    return u"by "_s + (r.owner ? *r.owner : userName.value_or(QString()));
}

QString stepTimerLabel(const Recipe& r, int index) {
    return r.name + u" · 第 "_s + QString::number(index + 1) + u" 步"_s;
}

// CookStep keeps whole minutes, unlike RecipeDraftStep with its seconds, so nothing is converted
// here.
QString stepTimerChip(const CookStep& s) { return u"计时 "_s + QString::number(s.timer) + u" 分钟"_s; }

// Parts without content are left out along with their heading. Each later section starts with an
// empty line, and the text ends with a line break.
QString copyText(const Recipe& r) {
    QString out;
    auto line = [&out](const QString& s) { out += s + u'\n'; };
    line(r.emoji + u' ' + r.name);
    QStringList meta;
    if (!r.cuisine.isEmpty()) meta.append(u"菜系："_s + r.cuisine);
    if (!r.dishType.isEmpty()) meta.append(u"类型："_s + r.dishType);
    if (r.servings > 0) meta.append(u"分量："_s + QString::number(r.servings) + u" 人份"_s);
    if (r.prepMin + r.cookMin > 0) meta.append(u"用时："_s + QString::number(r.prepMin + r.cookMin) + u" 分钟"_s);
    if (r.calories > 0) meta.append(u"热量："_s + QString::number(r.calories) + u" 千卡/100g"_s);
    if (!meta.isEmpty()) line(meta.join(u" ｜ "_s));
    if (!r.tags.isEmpty()) line(u"标签："_s + r.tags.join(u"、"_s));
    if (!r.ingredients.isEmpty()) {
        line({});
        line(u"【食材】"_s);
        for (const CookIngredient& i : r.ingredients)
            line(u"· "_s + i.name + (i.amount.isEmpty() ? QString() : u' ' + i.amount));
    }
    if (!r.steps.isEmpty()) {
        line({});
        line(u"【步骤】"_s);
        for (qsizetype k = 0; k < r.steps.size(); ++k) {
            const CookStep& s = r.steps[k];
            QString text = s.text;
            // Line breaks inside a step become spaces so that each numbered step stays on one
            // line.
            text.replace(u'\n', u' ');
            line(QString::number(k + 1) + u". "_s + text +
                 (s.timer >= 1 ? u"（约 "_s + QString::number(s.timer) + u" 分钟）"_s : QString()));
        }
    }
    if (!r.note.isEmpty()) {
        line({});
        line(u"【私房笔记】"_s + r.note);
    }
    if (!r.source.isEmpty()) {
        line({});
        line(u"来源："_s + r.source);
    }
    return out;
}

// Falls back to the square recipe when no own recipe has its id.
Recipe openTarget(const Recipe& r, bool fromSquare, const QList<Recipe>& own) {
    if (fromSquare && r.mine)
        for (const Recipe& o : own)
            if (o.id == r.id) return o;
    return r;
}

// Copies field by field onto a fresh Recipe, so id, owner, diary and `mine` keep their defaults
// and don't leak from the square recipe. A field added to Recipe is lost on collecting until it is
// copied here too.
Recipe collectCopy(const Recipe& shown) {
    Recipe c;
    c.name = shown.name;
    c.emoji = shown.emoji;
    c.tags = shown.tags;
    c.cuisine = shown.cuisine;
    c.dishType = shown.dishType;
    c.cover = shown.cover;
    c.prepMin = shown.prepMin;
    c.cookMin = shown.cookMin;
    c.calories = shown.calories;
    c.source = shown.source;
    c.servings = shown.servings;
    c.ingredients = shown.ingredients;
    c.steps = shown.steps;
    c.note = shown.note;
    c.visibility = u"private"_s;
    c.fromOwner = shown.owner.value_or(QString()).trimmed();
    return c;
}

Recipe adoptCollected(Recipe saved, const Recipe& shown, const std::optional<QString>& userName) {
    saved.mine = true;
    // Has to come before the owner is filled in below, which prefers fromOwner and takes the
    // user's name only when that is still empty.
    if (saved.fromOwner.isEmpty()) saved.fromOwner = shown.owner.value_or(QString()).trimmed();
    if (saved.owner.value_or(QString()).trimmed().isEmpty())
        saved.owner = !saved.fromOwner.isEmpty() ? saved.fromOwner : userName.value_or(QString());
    return saved;
}

QString collectedToast(const Recipe& shown) { return u"已收藏《"_s + shown.name + u"》到你的食谱库"_s; }

// Compares whole lines: with "鸡蛋 2 个" on the list, the same line is skipped but "鸡蛋 3 个" is added.
QList<ShoppingItem> newShoppingLines(const QList<ShoppingItem>& shopping, const Recipe& r) {
    QSet<QString> have;
    for (const ShoppingItem& s : shopping) have.insert(s.text.trimmed());
    QList<ShoppingItem> out;
    for (const CookIngredient& i : r.ingredients) {
        const QString name = i.name.trimmed();
        if (name.isEmpty()) continue;
        const QString amount = i.amount.trimmed();
        const QString text = amount.isEmpty() ? name : name + u' ' + amount;
        if (have.contains(text)) continue;
        // Recording the new line also drops a repeat within the same recipe.
        have.insert(text);
        out.append({QString(), text, false});
    }
    return out;
}

QString shoppingAddedToast(int count) { return u"已加入 "_s + QString::number(count) + u" 项到购物清单"_s; }

std::optional<QRectF> closeStart(const std::optional<QRectF>& cover, const QRectF& window) {
    if (!cover || cover->width() < 8) return std::nullopt;
    const QRectF c = *cover;
    // A cover that only touches an edge counts as outside, since none of it is visible.
    const bool outside = c.left() >= window.right() || c.right() <= window.left() || c.top() >= window.bottom() ||
                         c.bottom() <= window.top();
    if (!outside) return c;
    const bool below = c.center().y() >= window.center().y();
    // Leaves a gap of 2 at either edge. In a window from 0 to 800, a cover centred at 1000 gives a
    // strip from 784 to 798, and one above the window gives 2 to 16. Left and width stay those of
    // the cover.
    const double top = below ? window.bottom() - 16 : window.top() + 2;
    return QRectF(c.left(), top, c.width(), 14);
}

}  // namespace RecipeDetail
