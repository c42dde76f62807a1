#pragma once
// The rules of one search field and its panel, without widgets: what each
// keystroke, arrow, Enter, Escape, tap and hover does, which rows the panel
// shows, and what running a row opens. The view forwards its input here and
// paints rows(), highlight() and isOpen().

#include <QObject>
#include <functional>

#include "search/search_index.h"

// What running a row can open; the field fills it from its place on screen.
struct SearchActions {
    std::function<void(const QString& url, const QString& title)> openWebPage;
    std::function<void(const QString& route)> pushRoute;
    std::function<void()> showMeSidebar;
    std::function<void()> showFortune;
    std::function<void()> showWeather;
    std::function<void()> showPomodoro;
    std::function<void()> showCoin;
    std::function<void()> showLantern;
    std::function<void()> showAppreciation;
    std::function<void()> showAssistant;
    std::function<void(const ToolItem& tool)> openTool;
    std::function<void(const QString& title, const QString& url)> openResource;
};

// Opens what an entry stands for.
void runSearchEntry(const SearchEntry& entry, const SearchActions& actions);

// Where the panel opens beside a field, in the window's coordinates.
struct SearchPanelPlacement {
    double width = 400;
    bool below = true;
    double maxHeight = 410;
};
SearchPanelPlacement measureSearchPanel(double fieldTop, double fieldHeight, double fieldWidth, double screenHeight);

class GlobalSearchController : public QObject {
    Q_OBJECT
public:
    static constexpr int kOpenMs = 160;
    static constexpr int kCloseMs = 120;

    explicit GlobalSearchController(SearchIndex index, QObject* parent = nullptr);

    const SearchIndex& index() const { return m_index; }
    QString text() const { return m_text; }
    const QList<SearchRow>& rows() const { return m_rows; }
    int highlight() const { return m_highlight; }
    bool noLocalHits() const { return m_noLocalHits; }
    bool isOpen() const { return m_open; }
    // The header "最近搜索" shows: blank text and a stored history.
    bool showsHistoryHeader() const;
    // The note under the rows, empty for none.
    QString note() const;

    void setActions(SearchActions a) { m_actions = std::move(a); }
    // False once the field has left the screen: entries no longer open.
    void setMounted(bool on) { m_mounted = on; }

    // Input from the field.
    void textEdited(const QString& text);
    // The text changed without the field's focus: kept, the panel untouched.
    void syncText(const QString& text) { m_text = text; }
    void focusChanged(bool focused);
    void tapped();
    void moveDown();
    void moveUp();
    void escape();
    void submit();
    void hover(int row);
    void clearText();
    void clearHistory();
    void run(int row);

    // Rebuilds the rows and opens (or refreshes) the panel.
    void showPanel();
    void closePanel();

signals:
    void changed();
    void opened();
    void closed();
    // The field should give up its focus.
    void unfocusRequested();
    // The field should take the focus (after the clear button).
    void focusRequested();
    void textReset(const QString& text);

private:
    void runRow(SearchRow row);

    SearchIndex m_index;
    SearchActions m_actions;
    QString m_text;
    QList<SearchRow> m_rows;
    int m_highlight = -1;
    bool m_noLocalHits = false;
    bool m_open = false;
    bool m_mounted = true;
};
