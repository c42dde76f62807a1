/*
 * Keeps the state behind a search field: the text, the rows, the highlight and whether the panel
 * is open. Input that opens the panel goes through showPanel(), which rebuilds the rows from the
 * index, the stored history and the text, then signals the view. Running a row goes through
 * runRow(), which saves the query, closes the panel and only then calls one of the SearchActions
 * callbacks.
 */
#include "search/global_search_controller.h"

#include <algorithm>

#include "data/resource_library.h"

using namespace Qt::StringLiterals;

namespace {
void call(const std::function<void()>& f) {
    if (f) f();
}
}  // namespace

// Opens an entry through the matching callback; a callback that was not set is skipped.
void runSearchEntry(const SearchEntry& e, const SearchActions& a) {
    switch (e.action) {
    case SearchAction::route:
        // /me has no page push of its own here: it opens the sidebar, for each entry with that
        // target.
        if (e.target == u"/me"_s) call(a.showMeSidebar);
        else if (a.pushRoute) a.pushRoute(e.target);
        break;
    case SearchAction::checkin: call(a.showFortune); break;
    case SearchAction::weather: call(a.showWeather); break;
    case SearchAction::pomodoro: call(a.showPomodoro); break;
    case SearchAction::coin: call(a.showCoin); break;
    case SearchAction::lantern: call(a.showLantern); break;
    case SearchAction::appreciate: call(a.showAppreciation); break;
    case SearchAction::assistant: call(a.showAssistant); break;
    case SearchAction::tool:
        if (e.tool && a.openTool) a.openTool(*e.tool);
        break;
    case SearchAction::url:
        if (a.openResource) a.openResource(e.title, e.target);
        break;
    }
}

// Opens below when there are 240 px there, or at least as much room as above. With top 600, height
// 40 and screen 800, below is 146 and above 586, so it opens above, with the height capped at 410.
SearchPanelPlacement measureSearchPanel(double top, double height, double width, double screenHeight) {
    SearchPanelPlacement p;
    p.width = width;
    const double below = screenHeight - top - height - 14;
    const double above = top - 14;
    p.below = below >= 240 || below >= above;
    p.maxHeight = std::clamp(p.below ? below : above, 140.0, 410.0);
    return p;
}

GlobalSearchController::GlobalSearchController(SearchIndex index, QObject* parent)
    : QObject(parent), m_index(std::move(index)) {}

bool GlobalSearchController::showsHistoryHeader() const {
    return m_text.trimmed().isEmpty() && !SearchHistory::read().isEmpty();
}

// Closing clears the rows, so the first test also covers a closed panel and hides an old
// m_noLocalHits.
QString GlobalSearchController::note() const {
    if (m_rows.isEmpty()) return u"输入关键词搜索站内功能，回车必应"_s;
    if (m_noLocalHits) return u"站内无匹配，回车直接必应搜索"_s;
    return {};
}

// Rebuilding also resets the highlight. opened() is sent only on the change from closed to open,
// changed() each time.
void GlobalSearchController::showPanel() {
    const SearchRows r = buildSearchRows(m_index, SearchHistory::read(), m_text);
    m_rows = r.rows;
    m_highlight = r.highlight;
    m_noLocalHits = r.noLocalHits;
    const bool wasOpen = m_open;
    m_open = true;
    if (!wasOpen) emit opened();
    emit changed();
}

void GlobalSearchController::closePanel() {
    const bool wasOpen = m_open;
    m_open = false;
    m_rows.clear();
    m_highlight = -1;
    // Closing twice is harmless: only the call that really closes sends signals.
    if (!wasOpen) return;
    emit closed();
    emit changed();
}

void GlobalSearchController::textEdited(const QString& text) {
    m_text = text;
    showPanel();
}

void GlobalSearchController::focusChanged(bool focused) {
    if (focused) showPanel();
    else closePanel();
}

void GlobalSearchController::tapped() { showPanel(); }

void GlobalSearchController::moveDown() {
    if (m_rows.isEmpty()) return;
    // With no highlight, -1 + 1 gives row 0; from the last row it wraps to 0.
    m_highlight = int((m_highlight + 1) % m_rows.size());
    emit changed();
}

void GlobalSearchController::moveUp() {
    if (m_rows.isEmpty()) return;
    // Both row 0 and no highlight go to the last row.
    m_highlight = m_highlight > 0 ? m_highlight - 1 : int(m_rows.size() - 1);
    emit changed();
}

void GlobalSearchController::escape() {
    closePanel();
    emit unfocusRequested();
}

void GlobalSearchController::hover(int row) {
    if (row < 0 || row >= m_rows.size() || row == m_highlight) return;
    m_highlight = row;
    emit changed();
}

// Runs the highlighted row; without one, non-blank text becomes a web search.
void GlobalSearchController::submit() {
    if (m_highlight >= 0 && m_highlight < m_rows.size()) {
        run(m_highlight);
        return;
    }
    const QString q = m_text.trimmed();
    if (!q.isEmpty()) runRow({SearchRow::Kind::web, -1, q});
}

void GlobalSearchController::clearText() {
    m_text.clear();
    emit textReset(m_text);
    showPanel();
    emit focusRequested();
}

void GlobalSearchController::clearHistory() {
    SearchHistory::clear();
    if (m_open) showPanel();
    else emit changed();
}

void GlobalSearchController::run(int row) {
    if (row < 0 || row >= m_rows.size()) return;
    runRow(m_rows[row]);
}

// The row is taken by value because closePanel() clears m_rows, which would leave a reference to
// one of its elements dangling.
void GlobalSearchController::runRow(SearchRow row) {
    const QString trimmed = m_text.trimmed();
    // An entry saves what was typed, not its title; picked from a blank field it saves nothing,
    // since save() ignores blank text.
    SearchHistory::save(row.kind == SearchRow::Kind::entry ? trimmed : row.text);
    closePanel();
    emit unfocusRequested();
    if (row.kind != SearchRow::Kind::entry) {
        if (m_actions.openWebPage) m_actions.openWebPage(webSearchUrl(row.text), webSearchTitle(row.text));
        return;
    }
    // Only entries need the field to be mounted; web and history rows have already returned above.
    if (!m_mounted || row.entry < 0 || row.entry >= m_index.size()) return;
    const SearchEntry entry = m_index[row.entry];
    runSearchEntry(entry, m_actions);
}
