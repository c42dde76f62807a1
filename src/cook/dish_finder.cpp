/*
 * Ranks recipes by how well the chosen ingredients cover them, and edits the list of chosen
 * ingredients. match compares each recipe ingredient with the list through sameIng, counts hits
 * per group, scores and sorts; sourceLine and missingLine then word one result. The list itself
 * belongs to the caller, and the functions that add or toggle change it in place.
 */
#include "cook/dish_finder.h"

#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace DishFinder {

QString normIng(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c.isSpace() || c == u'\u3000') continue;
        if (c == u'(' || c == u')' || c == u'\uFF08' || c == u'\uFF09') continue;
        out.append(c);
    }
    return out;
}

bool sameIng(const QString& a, const QString& b) {
    const QString x = normIng(a), y = normIng(b);
    // An empty text is contained in every other, so without this check a name made only of blanks
    // or brackets would match everything.
    if (x.isEmpty() || y.isEmpty()) return false;
    if (x == y) return true;
    // A single character must match exactly: 葱 is not taken for 洋葱, while 番茄 does match 小番茄.
    if (x.size() == 1 || y.size() == 1) return false;
    return x.contains(y) || y.contains(x);
}

namespace {

enum Group { kMain, kAux, kSeason };

Group groupOf(const CookIngredient& i) {
    if (i.group == u"aux"_s) return kAux;
    if (i.group == u"season"_s) return kSeason;
    // Any other group text, an empty one included, counts as a main ingredient.
    return kMain;
}

}  // namespace

QList<DishMatch> match(const QStringList& items, const QList<Recipe>& own, const QList<Recipe>& square) {
    if (items.isEmpty()) return {};
    QList<std::pair<Recipe, bool>> candidates;
    QSet<QString> ownIds;
    for (const Recipe& r : own) {
        candidates.append({r, true});
        ownIds.insert(r.id);
    }
    // An own recipe wins over a square recipe with the same id, so it is listed once and marked as
    // mine.
    for (const Recipe& r : square)
        if (!ownIds.contains(r.id)) candidates.append({r, false});

    // Indexed by Group, so the order must stay main, auxiliary, seasoning.
    static constexpr double kWeight[] = {0.7, 0.18, 0.12};
    QList<DishMatch> out;
    for (const auto& [recipe, mine] : candidates) {
        int hit[3] = {0, 0, 0}, total[3] = {0, 0, 0};
        QStringList missing[3];
        for (const CookIngredient& ing : recipe.ingredients) {
            const Group g = groupOf(ing);
            ++total[g];
            const bool found =
                std::any_of(items.cbegin(), items.cend(), [&](const QString& it) { return sameIng(it, ing.name); });
            if (found) ++hit[g];
            else missing[g].append(ing.name);
        }
        if (hit[kMain] + hit[kAux] + hit[kSeason] == 0) continue;
        // Groups the recipe doesn't have are left out of the weights too, so they cost nothing.
        // With 2 of 3 main, no auxiliary and 1 of 1 seasoning, sum is 0.467 + 0.12 = 0.587,
        // weights is 0.82 and the score about 0.72.
        double sum = 0, weights = 0;
        for (int g = 0; g < 3; ++g)
            if (total[g] > 0) {
                sum += kWeight[g] * hit[g] / total[g];
                weights += kWeight[g];
            }
        DishMatch m;
        m.recipe = recipe;
        m.mine = mine;
        m.mainHit = hit[kMain];
        m.mainTotal = total[kMain];
        m.score = weights > 0 ? sum / weights : 0;
        m.missing = missing[kMain] + missing[kAux] + missing[kSeason];
        // A recipe without main ingredients is never allMain. It lacks none either, so it sorts
        // after the complete dishes and before those short of a main one.
        m.allMain = m.mainTotal > 0 && m.mainHit == m.mainTotal;
        out.append(m);
    }
    // Stable, so full ties keep the candidate order, own recipes before square ones.
    std::stable_sort(out.begin(), out.end(), [](const DishMatch& a, const DishMatch& b) {
        if (a.allMain != b.allMain) return a.allMain;
        const int ma = a.mainTotal - a.mainHit, mb = b.mainTotal - b.mainHit;
        if (ma != mb) return ma < mb;
        if (a.score != b.score) return a.score > b.score;
        return a.recipe.updatedAt > b.recipe.updatedAt;
    });
    return out;
}

QString sourceLine(const DishMatch& m) {
    QString who = m.mine ? u"我的食谱"_s : m.recipe.owner.value_or(QString());
    if (who.isEmpty()) who = u"广场"_s;
    return who + u" · 食材 "_s + QString::number(m.mainHit) + u'/' + QString::number(m.mainTotal);
}

QString missingLine(const DishMatch& m) {
    if (m.missing.isEmpty()) return {};
    // The count covers all missing names though only five are listed: seven missing gives 7, five
    // names and the ellipsis.
    QString line = u"还缺 "_s + QString::number(m.missing.size()) + u" 样："_s + m.missing.mid(0, 5).join(u"、"_s);
    if (m.missing.size() >= 6) line += u"…"_s;
    return line;
}

AddResult addTyped(QStringList& items, const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return AddResult::ignored;
    // Compares exact text, unlike addPicked: 小番茄 can be typed next to 番茄, but picking it then adds
    // nothing.
    if (items.contains(t)) return AddResult::duplicate;
    items.append(t);
    return AddResult::added;
}

int addPicked(QStringList& items, const QStringList& names) {
    int added = 0;
    for (const QString& n : names) {
        // items grows during the loop, so two names in the same batch that mean the same
        // ingredient are added once.
        if (std::any_of(items.cbegin(), items.cend(), [&](const QString& it) { return sameIng(it, n); })) continue;
        items.append(n);
        ++added;
    }
    return added;
}

void toggleFridge(QStringList& items, const QString& name) {
    const qsizetype at = items.indexOf(name);
    if (at >= 0) items.removeAt(at);
    else items.append(name);
}

QString segmentLabel(const QStringList& items) {
    return items.isEmpty() ? u"做什么菜"_s : u"做什么菜 "_s + QString::number(items.size());
}

}  // namespace DishFinder
