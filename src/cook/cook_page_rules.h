#pragma once
// The recipe page's frame rules: the tab table, the titles of the top bar,
// the view key with its slide direction, which navigation a window gets and
// which body stands under the top bar.

#include <QList>
#include <QString>
#include <optional>

namespace CookPageRules {

struct Tab {
    QString key;
    QString label;
    QString icon;  // stroke icon path elements on the 24-unit grid
};
// recipes, square, food, find, shopping: the bottom bar's and the rail's order.
const QList<Tab>& tabs();
// The side navigation's order: recipes, square, find, shopping, food.
QStringList sideOrder();
int tabIndex(const QString& key);  // -1 for none

struct Titles {
    QString title;
    QString subtitle;
};
// detailName: the open recipe's name; fromSquare: it came from the square.
Titles titlesFor(bool signedIn, const QString& tab, const std::optional<QString>& detailName, bool fromSquare);

// "<tab>-<detail id or list>-<find segment>".
QString viewKey(const QString& tab, const std::optional<QString>& detailId, const QString& findSeg);

// The remembered view at the last change; advance() moves it to the new
// view and answers the slide direction (1 from the right, -1 from the left).
struct ViewMemory {
    QString key;
    QString tab = QStringLiteral("recipes");
    std::optional<QString> detailId;
    QString findSeg = QStringLiteral("fridge");
    int slideDir = 1;
    // True when the view changed.
    bool advance(const QString& tab, const std::optional<QString>& detailId, const QString& findSeg);
};

// Wide: the side navigation from 900 px or when the shell lays out wide.
bool wide(double width, bool shellWide);
// The top bar sits 48 below the top from 700 px, else 24.
int topGap(double width);
// The "＋ 新食谱" button and the search row: signed in, no detail, a grid tab.
bool gridTab(const QString& tab);

enum class Body { loginGate, skeleton, detail, find, shopping, grid, error };
Body bodyFor(bool signedIn, bool loaded, bool loading, bool hasError, bool anyRecipes, bool detailOpen,
             const QString& tab);

// A load failure's text: without the leading "ApiException: ".
QString failureText(const QString& raw);

}  // namespace CookPageRules
