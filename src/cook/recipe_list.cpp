/*
 * Keeps the recipe grid's rules as free functions that work on their arguments; only the PrefsCook
 * pair reads or writes the preferences directly. A list goes through shown, which filters with
 * passes and then, unless it is the square, orders the rest with sortWithPins. gridFor and the
 * text helpers supply the measures and strings for a card. The pinned ids come in as an argument,
 * so the caller has to read them with pinned first.
 */
#include "cook/recipe_list.h"

#include <QTextBoundaryFinder>
#include <algorithm>

#include "services/api.h"
#include "services/prefs.h"

using namespace Qt::StringLiterals;

namespace PrefsCook {

QStringList pinned() {
    return Prefs::getString(QString::fromUtf16(kPinnedKey)).value_or(QString()).split(u',', Qt::SkipEmptyParts);
}

// Stores the list again even when the id is absent. With "a,,b,a" and the id "a", the empty entry
// goes first, then one "a", and "b,a" is stored.
void forget(const QString& id) {
    QStringList ids = Prefs::getString(QString::fromUtf16(kPinnedKey)).value_or(QString()).split(u',');
    ids.removeAll(QString());
    const qsizetype at = ids.indexOf(id);
    if (at >= 0) ids.removeAt(at);
    Prefs::setString(QString::fromUtf16(kPinnedKey), ids.join(u','));
}

}  // namespace PrefsCook

namespace CookList {

QList<CategoryChip> categoryChips(const QList<Recipe>& list) {
    QStringList order;
    QHash<QString, int> counts;
    for (const Recipe& r : list)
        for (const QString& t : r.tags) {
            // The check has to come before the increment: counts[t] inserts the tag, and it would
            // then never enter order.
            if (!counts.contains(t)) order.append(t);
            ++counts[t];
        }
    if (order.isEmpty()) return {};
    std::stable_sort(order.begin(), order.end(), [&](const QString& a, const QString& b) { return counts[a] > counts[b]; });
    // The first chip counts recipes, not tags, so the other counts can add up to more than it when
    // recipes carry several tags.
    QList<CategoryChip> chips{{QString(), u"全部"_s, int(list.size())}};
    for (qsizetype i = 0; i < order.size() && i < kMaxTagChips; ++i) chips.append({order[i], order[i], counts[order[i]]});
    return chips;
}

bool passes(const Recipe& r, const QString& category, const QString& query) {
    if (!category.isEmpty() && !r.tags.contains(category)) return false;
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return true;
    QStringList names;
    for (const CookIngredient& i : r.ingredients) names.append(i.name);
    const QString fields[] = {r.name.toLower(), (r.cuisine + u' ' + r.dishType).toLower(), r.tags.join(u' ').toLower(),
                              names.join(u' ').toLower()};
    return std::any_of(std::begin(fields), std::end(fields), [&](const QString& f) { return f.contains(q); });
}

QList<Recipe> sortWithPins(const QList<Recipe>& list, const QStringList& pinned) {
    QList<Recipe> out = list;
    std::stable_sort(out.begin(), out.end(), [&](const Recipe& a, const Recipe& b) {
        const bool pa = pinned.contains(a.id), pb = pinned.contains(b.id);
        if (pa != pb) return pa;
        if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
        // The id settles equal times, so recipes with different ids keep one order however the
        // list arrived.
        return a.id < b.id;
    });
    return out;
}

QList<Recipe> shown(const QList<Recipe>& list, const QString& category, const QString& query, bool square,
                    const QStringList& pinned) {
    QList<Recipe> out;
    for (const Recipe& r : list)
        if (passes(r, category, query)) out.append(r);
    return square ? out : sortWithPins(out, pinned);
}

int gridColumns(double available) {
    if (available >= 1000) return 5;
    if (available >= 760) return 4;
    if (available >= 560) return 3;
    return 2;
}

GridMetrics gridFor(double viewWidth) {
    GridMetrics g;
    // For a view 780 wide, 760 is available, which gives 4 columns, cells of (760 - 30) / 4 =
    // 182.5 and a height of 258.5.
    const double available = std::max(0.0, viewWidth - 20);
    g.columns = gridColumns(available);
    g.cellWidth = (available - 10.0 * (g.columns - 1)) / g.columns;
    g.cellHeight = g.cellWidth + 76;
    return g;
}

double ownerPillMaxWidth(double cellWidth) {
    if (cellWidth <= 0) return 96;
    return std::clamp(cellWidth - 70, 56.0, 96.0);
}

QString ownerName(const Recipe& r, const std::optional<QString>& userName) {
    // The owner is trimmed before the test, so one made of spaces falls through to the user name.
    const QString owner = r.owner.value_or(QString()).trimmed();
    if (!owner.isEmpty()) return owner;
    if (userName && !userName->isEmpty()) return *userName;
    return u"匿名"_s;
}

QString ownerInitial(const QString& name) {
    if (name.isEmpty()) return u"?"_s;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = f.toNextBoundary();
    // One grapheme can span several UTF-16 units, as many emoji do, so the cut follows the
    // boundary found instead of taking one unit.
    return name.left(end > 0 ? end : 1);
}

QString cardTitle(const Recipe& r, const QStringList& pinned) {
    return pinned.contains(r.id) ? u"置顶 · "_s + r.name : r.name;
}

QString metaLine(const Recipe& r) {
    QStringList parts;
    if (!r.cuisine.isEmpty()) parts.append(r.cuisine);
    if (!r.dishType.isEmpty()) parts.append(r.dishType);
    return parts.join(u" · "_s);
}

QString caloriesLine(const Recipe& r) {
    return r.calories > 0 ? QString::number(r.calories) + u" 千卡/100g"_s : QString();
}

// Any value other than "public", the empty one included, reads as private.
QString visibilityChip(const Recipe& r) { return r.visibility == u"public"_s ? u"公开"_s : u"私密"_s; }

QString coverKey(const QString& id, bool square) { return id + u'|' + (square ? u"true"_s : u"false"_s); }

std::optional<QRectF> coverRectOf(const std::optional<QRectF>& cardRect) {
    if (!cardRect) return std::nullopt;
    const double w = cardRect->width();
    if (w <= 16) return std::nullopt;
    return QRectF(cardRect->left() + 8, cardRect->top() + 8, w - 16, w - 8);
}

QStringList precacheUrls(const QList<Recipe>& list) {
    QStringList urls;
    // The limit counts recipes, not URLs: with covers on 5 of the first 20, five URLs come back.
    for (qsizetype i = 0; i < list.size() && i < 20; ++i)
        if (!list[i].cover.isEmpty()) urls.append(Api::imageUrl(list[i].cover));
    return urls;
}

EmptyState emptyStateFor(bool square, bool anyOwn) {
    if (square) return {u"广场上还没有公开食谱"_s, {}, {}};
    if (!anyOwn) return {u"还没有食谱"_s, u"从第一道拿手菜开始记吧"_s, u"＋ 新建第一个食谱"_s};
    return {u"没有匹配的食谱"_s, u"换个关键词或筛选试试"_s, {}};
}

}  // namespace CookList
