#pragma once
// The dish finder: which recipes, own and from the square, the ingredients
// at hand make, ranked so that dishes whose main ingredients are all there
// come first; and the rules of the chosen-ingredient list.

#include <QList>
#include <QString>
#include <QStringList>

#include "services/models.h"

namespace DishFinder {

inline constexpr int kMaxResults = 30;

// Blank characters and the four bracket characters removed; case kept.
QString normIng(const QString& name);
// Equal after normIng, or (both longer than one character) one inside the other.
bool sameIng(const QString& a, const QString& b);

struct DishMatch {
    Recipe recipe;
    bool mine = false;
    int mainHit = 0;
    int mainTotal = 0;
    double score = 0;
    QStringList missing;  // main, then auxiliary, then seasonings
    bool allMain = false;
};

// Own recipes, then square recipes not among them; those with no hit are
// left out. Sorted: all main first, fewer missing main, higher score, newer.
QList<DishMatch> match(const QStringList& items, const QList<Recipe>& own, const QList<Recipe>& square);

// "我的食谱" or the owner ("广场" without one), " · 食材 hit/total".
QString sourceLine(const DishMatch& m);
// "还缺 n 样：" and the first five names ("…" after them from six on); empty when nothing is missing.
QString missingLine(const DishMatch& m);

enum class AddResult { ignored, duplicate, added };
// A typed ingredient: trimmed, refused when exactly that text is there.
AddResult addTyped(QStringList& items, const QString& text);
// Names from the library, each unless the same ingredient is there; the count added.
int addPicked(QStringList& items, const QStringList& names);
// A fridge chip: removes its name when there (exact text), else appends it.
void toggleFridge(QStringList& items, const QString& name);
// "做什么菜" with the count after a space when there is at least one.
QString segmentLabel(const QStringList& items);

}  // namespace DishFinder
