/*
 * Decides what the recipe page shows from the values passed in: tab order, titles, layout and the
 * body under the top bar. The functions keep no state between calls; ViewMemory alone remembers
 * the last view. Its advance() builds a viewKey(), compares it with the remembered one and derives
 * the slide direction from the old view before replacing it.
 */
#include "cook/cook_page_rules.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace CookPageRules {

// Built once and handed out by reference. The keys are also spelled out in titlesFor(), bodyFor(),
// gridTab() and advance(), so a renamed key has to change there too.
const QList<Tab>& tabs() {
    static const QList<Tab> t = {
        {u"recipes"_s, u"食谱库"_s,
         u"<path d=\"M4 19.5A2.5 2.5 0 0 1 6.5 17H20\"/><path d=\"M6.5 2H20v20H6.5A2.5 2.5 0 0 1 4 19.5v-15A2.5 2.5 0 0 1 "
         "6.5 2z\"/><path d=\"M9 7h7\"/><path d=\"M9 11h5\"/>"_s},
        {u"square"_s, u"食谱广场"_s,
         u"<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M3 12h18\"/><path d=\"M12 3a15 15 0 0 1 0 18a15 15 0 0 1 0-18z\"/>"_s},
        {u"food"_s, u"吃什么"_s,
         u"<path d=\"M3 2v7c0 1.1.9 2 2 2h0a2 2 0 0 0 2-2V2\"/><path d=\"M5 2v20\"/><path d=\"M21 15V2a5 5 0 0 0-5 5v6c0 "
         "1.1.9 2 2 2h3zm0 0v7\"/>"_s},
        {u"find"_s, u"找菜"_s, u"<circle cx=\"11\" cy=\"11\" r=\"8\"/><path d=\"M21 21l-4.3-4.3\"/>"_s},
        {u"shopping"_s, u"购物清单"_s,
         u"<circle cx=\"9\" cy=\"21\" r=\"1\"/><circle cx=\"20\" cy=\"21\" r=\"1\"/><path d=\"M1 1h4l2.68 13.39a2 2 0 0 0 2 "
         "1.61h9.72a2 2 0 0 0 2-1.61L23 6H6\"/>"_s},
    };
    return t;
}

// Positions differ from tabs(): "food" is 2 there and 4 here, so a tabIndex() result does not fit
// this list.
QStringList sideOrder() { return {u"recipes"_s, u"square"_s, u"find"_s, u"shopping"_s, u"food"_s}; }

int tabIndex(const QString& key) {
    const auto& t = tabs();
    for (int i = 0; i < t.size(); ++i)
        if (t[i].key == key) return i;
    return -1;
}

// An open recipe's name wins even when signed out. "food" and unknown tabs fall through to the
// library's titles.
Titles titlesFor(bool signedIn, const QString& tab, const std::optional<QString>& detailName, bool fromSquare) {
    if (detailName) return {*detailName, fromSquare ? u"来自食谱广场"_s : u"SIMMERA · RECIPE DIARY"_s};
    if (!signedIn) return {u"食谱日记"_s, u"登录后开始"_s};
    if (tab == u"square") return {u"食谱广场"_s, u"大家公开的拿手菜"_s};
    if (tab == u"find") return {u"找菜"_s, u"看看冰箱里能做什么"_s};
    if (tab == u"shopping") return {u"购物清单"_s, u"顺手记下要买的"_s};
    return {u"食谱库"_s, u"SIMMERA · RECIPE DIARY"_s};
}

QString viewKey(const QString& tab, const std::optional<QString>& detailId, const QString& findSeg) {
    return tab + u'-' + (detailId ? *detailId : u"list"_s) + u'-' + findSeg;
}

// The remembered key starts empty, so the first call counts as a change.
bool ViewMemory::advance(const QString& newTab, const std::optional<QString>& newDetail, const QString& newSeg) {
    const QString k = viewKey(newTab, newDetail, newSeg);
    if (k == key) return false;
    // The slide order of the tabs; "food" never shows a view of its own.
    static const QStringList order = {u"recipes"_s, u"square"_s, u"food"_s, u"find"_s, u"shopping"_s};
    // No detail and an empty detail id count as the same here.
    if (newDetail.value_or(QString()) == detailId.value_or(QString())) {
        // `findSeg` is still the old segment: leaving "fridge" slides forward, returning to it
        // slides back. Between tabs, recipes to find gives 1 and shopping to square gives -1.
        if (newTab == tab) slideDir = findSeg == u"fridge" ? 1 : -1;
        else slideDir = order.indexOf(newTab) < order.indexOf(tab) ? -1 : 1;
    } else {
        // A detail opened from a list gives 1; leaving a detail, even for another one, gives -1.
        slideDir = detailId ? -1 : 1;
    }
    tab = newTab;
    detailId = newDetail;
    findSeg = newSeg;
    key = k;
    return true;
}

bool wide(double width, bool shellWide) { return width >= 900 || shellWide; }

int topGap(double width) { return width >= 700 ? 48 : 24; }

// Looks at the tab alone; sign-in and an open detail are for the caller to check.
bool gridTab(const QString& tab) { return tab != u"find" && tab != u"shopping"; }

// The order of the tests matters. The skeleton appears before the first load only, so a later
// reload keeps the content on screen. An error takes over the page only when there are no recipes
// to show, and an open detail goes before the tab.
Body bodyFor(bool signedIn, bool loaded, bool loading, bool hasError, bool anyRecipes, bool detailOpen,
             const QString& tab) {
    if (!signedIn) return Body::loginGate;
    if (!loaded && loading) return Body::skeleton;
    if (!hasError || anyRecipes) {
        if (detailOpen) return Body::detail;
        if (tab == u"find") return Body::find;
        if (tab == u"shopping") return Body::shopping;
        return Body::grid;
    }
    return Body::error;
}

QString failureText(const QString& raw) {
    QString t = raw;
    const qsizetype at = t.indexOf(u"ApiException: "_s);
    // 14 is the length of "ApiException: " and must change with it.
    if (at >= 0) t.remove(at, 14);
    return t;
}

}  // namespace CookPageRules
