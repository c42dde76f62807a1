#pragma once
// Global search's model: the in-memory index of pages, features, games and
// resources, the matching and ranking, the rows the panel lists and the
// history of queries. No widgets: the panel and the page only show these.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct ToolItem;

enum class SearchAction { route, checkin, weather, pomodoro, coin, lantern, appreciate, assistant, tool, url };

struct SearchEntry {
    QString group;  // the row's tag: "页面", "功能", "活动", "游戏", "Mod", "工具", "驱动"
    QString title;
    QString subtitle;
    QString keywords;
    SearchAction action = SearchAction::route;
    QString target;                  // a route for `route`, an address for `url`
    const ToolItem* tool = nullptr;  // for `tool`
    // title + " " + subtitle + " " + keywords, lower-cased once at build.
    QString haystack;
    QString lowerTitle;
};

using SearchIndex = QList<SearchEntry>;

// The whole index; the lantern entry only while its event runs.
SearchIndex buildSearchIndex(bool lanternOpen);
// The same, asking the lantern event's clock now.
SearchIndex buildSearchIndex();

// The extra keywords of a game; empty for any other id.
QString gameKeywords(const QString& id);

// Lower-cased pieces of the query between runs of white space.
QStringList searchTerms(const QString& query);
// Indexes into the index of the matching entries, in rank order: every term a
// substring of the entry's text; by the first term's place in the title (99
// when absent), then pages and features before the rest; ties keep index
// order. No terms: the first four features.
QList<int> matchSearch(const SearchIndex& index, const QString& query);

struct SearchRow {
    enum class Kind { entry, web, history };
    Kind kind = Kind::web;
    int entry = -1;  // into the index, for entry rows
    QString text;    // the query for a web row, the stored text for a history row
    bool operator==(const SearchRow& o) const { return kind == o.kind && entry == o.entry && text == o.text; }
};

struct SearchRows {
    QList<SearchRow> rows;
    int highlight = -1;
    bool noLocalHits = false;
};

// The panel's rows for the field's text. With text: the web row
// (highlighted), up to 3 matching history rows, the first 7 matching entries.
// Without: every history row, then the four features, nothing highlighted.
SearchRows buildSearchRows(const SearchIndex& index, const QStringList& history, const QString& text);

// The row's tag, title and subtitle as the panel shows them.
struct SearchRowText {
    QString tag, title, subtitle;
};
SearchRowText searchRowText(const SearchIndex& index, const SearchRow& row);

// The history: newest first, at most 6, no two equal.
class SearchHistory {
public:
    static constexpr int kMax = 6;
    static const QString& key();  // "vorel_search_hist"
    static QStringList read();
    // Records a query (trimmed; blank text is ignored).
    static void save(const QString& text);
    static void clear();
    // The list after recording text.
    static QStringList withQuery(QStringList list, const QString& text);
};

// The web search's results address for the query: the engine's address
// (a setting ending in "/search?q=") and the query as a URL component.
QString webSearchUrl(const QString& query);
QString webSearchTitle(const QString& query);
// The engine's address; TOVRA_WEB_SEARCH in the environment replaces it.
QString webSearchBase();
