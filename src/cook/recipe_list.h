#pragma once
// The recipe grid's rules: category chips and their counts, the filter, the
// pin order, the grid's columns and the card's measures and texts.

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

#include "services/models.h"

// The pinned recipe ids under "tovra_cook_pinned" (joined by ",").
namespace PrefsCook {
inline constexpr const char16_t* kPinnedKey = u"tovra_cook_pinned";
QStringList pinned();
// Drops the first occurrence of the id and stores the rest.
void forget(const QString& id);
}  // namespace PrefsCook

namespace CookList {

inline constexpr int kMaxTagChips = 10;

struct CategoryChip {
    QString value;  // the tag; empty for "全部"
    QString label;
    int count = 0;
    bool operator==(const CategoryChip&) const = default;
};

// "全部" and the ten most used tags, most used first (ties in order of first
// appearance); nothing when no recipe has a tag.
QList<CategoryChip> categoryChips(const QList<Recipe>& list);

// The tag matches exactly (or no tag is chosen) and the query, trimmed and in
// lower case, is in the name, "cuisine dishType", the tags or the ingredient
// names (each group joined by spaces).
bool passes(const Recipe& r, const QString& category, const QString& query);
// Pinned first, then newer, then by id.
QList<Recipe> sortWithPins(const QList<Recipe>& list, const QStringList& pinned);
// The grid's recipes: the square keeps the server's order, the own list pins.
QList<Recipe> shown(const QList<Recipe>& list, const QString& category, const QString& query, bool square,
                    const QStringList& pinned);

struct GridMetrics {
    int columns = 2;
    double cellWidth = 0;
    double cellHeight = 0;
};
// Columns by the available width (the view's width less 20): 5 from 1000,
// 4 from 760, 3 from 560, else 2; cells 10 apart and 76 taller than wide.
int gridColumns(double available);
GridMetrics gridFor(double viewWidth);

// The owner pill on an own card: (w − 70) within 56..96, 96 for no width.
double ownerPillMaxWidth(double cellWidth);
QString ownerName(const Recipe& r, const std::optional<QString>& userName);
// First character of the name (a whole grapheme), "?" for none.
QString ownerInitial(const QString& name);

QString cardTitle(const Recipe& r, const QStringList& pinned);
// "川菜 · 主菜" of the non-empty ones; empty when both are.
QString metaLine(const Recipe& r);
QString caloriesLine(const Recipe& r);
QString visibilityChip(const Recipe& r);

// "<id>|true" for a square card, "<id>|false" for an own one.
QString coverKey(const QString& id, bool square);
// The cover area of a card laid out at rect: 8 in from the left, top and
// right, (w − 16) × (w − 8); none for a card 16 wide or less.
std::optional<QRectF> coverRectOf(const std::optional<QRectF>& cardRect);
// The image URLs of the first 20 recipes that have a cover.
QStringList precacheUrls(const QList<Recipe>& list);

struct EmptyState {
    QString title;
    QString hint;
    QString action;
};
EmptyState emptyStateFor(bool square, bool anyOwn);

}  // namespace CookList
