// The search index, matching and ranking, rows, history and what a row runs.
#include <QTimeZone>

#include "data/resource_library.h"
#include "search/global_search_controller.h"
#include "search/search_index.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

// Turns hit positions into titles in the order given, so a failed ranking check prints names and
// not numbers.
QStringList titles(const SearchIndex& index, const QList<int>& hits) {
    QStringList t;
    for (int i : hits) t << index[i].title;
    return t;
}

// Position of the first entry with exactly this title, or -1. Callers check the result before they
// index with it.
int indexOfTitle(const SearchIndex& index, const QString& title) {
    for (int i = 0; i < index.size(); ++i)
        if (index[i].title == title) return i;
    return -1;
}

}  // namespace

TEST(SearchIndex, HoldsEveryGroupInOrder) {
    // The flag leaves out the seasonal lantern entry, so the positions below hold on any date. A
    // group starts where the ones before it end: games at 11, mods at 25, tools at 31, drivers at
    // 50 and the last five entries at 80.
    const SearchIndex index = buildSearchIndex(false);
    // 11 fixed, 14 games, 6 mods, 19 tools, 24 + 6 drivers, then 4 screens
    // and the assistant.
    ASSERT_EQ(index.size(), 11 + 14 + 6 + 19 + 30 + 5);
    EXPECT_EQ(index[0].title, u"首页"_s);
    EXPECT_EQ(index[10].title, u"赞赏码"_s);
    EXPECT_EQ(index[11].target, u"/g2048"_s);
    // A game's keywords are its id, its title, words shared by all games and then its own
    // synonyms. These strings are what a query is matched against, so order and spacing are pinned
    // here.
    EXPECT_EQ(index[11].keywords, u"g2048 2048 game 游戏 小游戏 排行 2048 数字 合成"_s);
    EXPECT_EQ(index[24].keywords, u"gridezidaru 铃渡 game 游戏 小游戏 排行 ridezidaru 铃渡 铃 水面 花瓣 渡 水墨 解谜 走格"_s);
    // This game has no synonyms of its own, which leaves the joining space at the end.
    EXPECT_EQ(index[23].keywords, u"gliquid 咕噜果冻 game 游戏 小游戏 排行 "_s);
    EXPECT_EQ(index[25].group, u"Mod"_s);
    EXPECT_EQ(index[25].keywords, u"REPO 《REPO》整合模组，前置齐全、汉化到位，开黑即装即玩。 整合包 mod 模组 整合包 下载"_s);
    EXPECT_EQ(index[25].action, SearchAction::url);
    EXPECT_TRUE(index[25].target.endsWith(u".zip"_s));
    EXPECT_EQ(index[31].group, u"工具"_s);
    // The entry holds the address of the library's own item, so toolItems() must give the same
    // storage on each call for the pointer to stay valid.
    EXPECT_EQ(index[31].tool, &toolItems()[0]);
    EXPECT_EQ(index[31].keywords, u"测试 MBTI 与十二系 · 两种视角看见自己 实用工具 工具 软件 下载"_s);
    EXPECT_EQ(index[50].title, u"奥创中心"_s);
    EXPECT_EQ(index[50].subtitle, u"外设驱动 · 网页配置"_s);
    EXPECT_TRUE(index[50].keywords.endsWith(u"driver qudong web 网页"_s));
    // Five entries follow the drivers, so the last driver is the sixth from the end.
    const SearchEntry& lastDriver = index[index.size() - 6];
    EXPECT_EQ(lastDriver.title, u"卓威U2驱动"_s);
    EXPECT_EQ(lastDriver.subtitle, u"外设驱动 · 客户端"_s);
    EXPECT_TRUE(lastDriver.keywords.endsWith(u"driver qudong client 客户端"_s));
    EXPECT_EQ(index[index.size() - 5].target, u"/ledger"_s);
    EXPECT_EQ(index[index.size() - 2].title, u"设置"_s);
    EXPECT_EQ(index.last().title, u"ZuZu"_s);
    EXPECT_EQ(index.last().action, SearchAction::assistant);
    EXPECT_EQ(gameKeywords(u"gsnake"_s), u"snake 贪吃蛇 蛇"_s);
    EXPECT_EQ(gameKeywords(u"nope"_s), QString());
}

TEST(SearchIndex, LibraryListsHaveTheirSizesAndKinds) {
    EXPECT_EQ(modItems().size(), 6u);
    EXPECT_EQ(toolItems().size(), 19u);
    EXPECT_EQ(webDrivers().size(), 24u);
    EXPECT_EQ(clientDrivers().size(), 6u);
    // A tool has either a route inside the app or an address outside it. One with both or with
    // neither would leave it unclear what opening it does.
    for (const ToolItem& t : toolItems()) EXPECT_NE(t.route.has_value(), t.url.has_value()) << t.name.toStdString();
    EXPECT_EQ(toolNamed(u"玩法抽签"_s)->route, u"#/play"_s);
    EXPECT_EQ(toolNamed(u"Steam"_s)->versions.size(), 2);
    EXPECT_EQ(driverNamed(u"罗技G-HUB"_s)->isClient, true);
    EXPECT_EQ(driverNamed(u"VIA"_s)->isClient, false);
    // An unknown name gives null, so callers have to check before they use the result.
    EXPECT_EQ(toolNamed(u"视野"_s), nullptr);
}

TEST(SearchIndex, LanternEntryFollowsTheEventClock) {
    struct Case {
        QDateTime at;
        bool in;
    };
    // The times are given in UTC+8, so the outcome does not depend on the time zone of the machine
    // running the test. 02:59 is still inside the window and 03:00 is already out.
    const QTimeZone utc8(8 * 3600);
    // Mid-Autumn 2026 is 25 September; the window closes 03:00 the day after.
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 15), QTime(10, 0), utc8), false},
        {QDateTime(QDate(2026, 9, 25), QTime(0, 0), utc8), true},
        {QDateTime(QDate(2026, 9, 26), QTime(2, 59), utc8), true},
        {QDateTime(QDate(2026, 9, 26), QTime(3, 0), utc8), false},
    };
    for (const Case& c : cases) {
        Clock::setFixed(c.at);
        // Without an argument the index decides from the clock whether to include the entry, which
        // is why the clock is set first.
        const SearchIndex index = buildSearchIndex();
        const int at = indexOfTitle(index, u"中秋灯谜"_s);
        EXPECT_EQ(at >= 0, c.in) << c.at.toString(Qt::ISODate).toStdString();
        if (at >= 0) {
            EXPECT_EQ(at, 11);  // after the eleven fixed entries
            EXPECT_EQ(index[at].group, u"活动"_s);
            EXPECT_EQ(index[at].action, SearchAction::lantern);
            EXPECT_EQ(titles(index, matchSearch(index, u"灯谜"_s)), QStringList{u"中秋灯谜"_s});
        }
    }
    // This test has no fixture, so it has to release the fixed clock itself, or later tests in the
    // same process would run on the last case's date.
    Clock::reset();
}

TEST(SearchMatch, TermsCaseChineseAndMisses) {
    const SearchIndex index = buildSearchIndex(false);
    struct Case {
        const char* query;
        QStringList first;  // the leading titles in rank order
        int count;          // -1: any
    };
    // A blank query offers four features. Otherwise the text is split at white space and each term
    // must be found: 天气 alone has two hits, but 天气 xyzzy has none. Letter case and repeated spaces
    // make no difference.
    const Case cases[] = {
        {"", {u"每日打卡"_s, u"食谱日记"_s, u"天气详情"_s, u"番茄钟"_s}, 4},
        {"   ", {u"每日打卡"_s, u"食谱日记"_s, u"天气详情"_s, u"番茄钟"_s}, 4},
        {"Tian  QI", {u"天气详情"_s}, 1},
        {"天气", {u"天气详情"_s, u"首页"_s}, 2},
        {"蛇", {u"贪吃蛇"_s}, 1},
        {"STEAM", {u"Steam"_s}, 1},
        {"coin toss", {u"抛硬币"_s}, 1},
        {"3d", {u"数独"_s, u"dazo"_s}, 2},
        {"罗技 客户端", {u"罗技驱动精简版"_s, u"罗技G-HUB"_s}, 2},
        {"xyzzy", {}, 0},
        {"天气 xyzzy", {}, 0},
    };
    for (const Case& c : cases) {
        const QStringList got = titles(index, matchSearch(index, QString::fromUtf8(c.query)));
        if (c.count >= 0) EXPECT_EQ(got.size(), c.count) << c.query << " " << got.join(u',').toStdString();
        // Only the leading titles are compared, so a case may list fewer titles than its count.
        EXPECT_EQ(got.mid(0, c.first.size()), c.first) << c.query << " " << got.join(u',').toStdString();
    }
}

TEST(SearchMatch, RanksByTitlePlaceThenGroup) {
    const SearchIndex index = buildSearchIndex(false);
    // 游戏: title place 0 (游戏 is nowhere at 0)... 小游戏 holds it at 1, pages first among ties.
    const QList<int> hits = matchSearch(index, u"游戏"_s);
    ASSERT_GE(hits.size(), 3);
    EXPECT_EQ(index[hits[0]].title, u"小游戏"_s);  // place 1
    // Then every entry without it in the title: the page and feature group first.
    auto place = [&](int i) {
        const qsizetype p = index[i].lowerTitle.indexOf(u"游戏"_s);
        return p < 0 ? 99 : int(p);
    };
    for (int k = 1; k < hits.size(); ++k) {
        const int a = hits[k - 1], b = hits[k];
        // Pairs compare by place first and by group second. An entry with the term early in its
        // title comes first, and pages and features go ahead of other groups only when the places
        // are equal. For 天气, 天气详情 has (0, 0) and 首页 has (99, 0).
        const auto key = [&](int i) { return std::pair(place(i), index[i].group == u"页面"_s || index[i].group == u"功能"_s ? 0 : 1); };
        EXPECT_LE(key(a), key(b)) << index[a].title.toStdString() << " / " << index[b].title.toStdString();
        // Checking each neighbouring pair is enough to prove the whole list sorted and its ties
        // stable.
        if (key(a) == key(b)) EXPECT_LT(a, b);  // ties keep index order
    }
    // 天气: the feature at 0, the home page at 99 and any other group after.
    const QList<int> w = matchSearch(index, u"天气"_s);
    EXPECT_EQ(titles(index, w), (QStringList{u"天气详情"_s, u"首页"_s}));
}

TEST(SearchRows, WithAndWithoutText) {
    const SearchIndex index = buildSearchIndex(false);
    const QStringList history = {u"数独技巧"_s, u"天气预报"_s, u"Steam 下载"_s, u"天气雷达"_s, u"天气"_s};
    {
        // Spaces count as no text: all five history rows come first, then the four suggested
        // features, with nothing highlighted and no web row.
        const SearchRows r = buildSearchRows(index, history, u"  "_s);
        ASSERT_EQ(r.rows.size(), 5 + 4);
        // The -1 marks a row that stands for no index entry. Only rows of the entry kind may be
        // used to index into the search index.
        EXPECT_EQ(r.rows[0], (SearchRow{SearchRow::Kind::history, -1, u"数独技巧"_s}));
        EXPECT_EQ(r.rows[5].kind, SearchRow::Kind::entry);
        EXPECT_EQ(r.highlight, -1);
        EXPECT_FALSE(r.noLocalHits);
    }
    {
        // The web row first and highlighted, then history, then the entries.
        const SearchRows r = buildSearchRows(index, history, u" 天气 "_s);
        ASSERT_EQ(r.rows.size(), 1 + 3 + 2);
        // The row carries the trimmed text, so the spaces around the query do not reach the web
        // search.
        EXPECT_EQ(r.rows[0], (SearchRow{SearchRow::Kind::web, -1, u"天气"_s}));
        EXPECT_EQ(r.rows[1].text, u"天气预报"_s);
        EXPECT_EQ(r.rows[3].text, u"天气"_s);  // only three of the four matches
        EXPECT_EQ(index[r.rows[4].entry].title, u"天气详情"_s);
        EXPECT_EQ(index[r.rows[5].entry].title, u"首页"_s);
        EXPECT_EQ(r.highlight, 0);
        EXPECT_FALSE(r.noLocalHits);
    }
    {
        const SearchRows r = buildSearchRows(index, history, u"steam 下"_s);
        // The history row matches because it contains the typed text as a whole, and the tool
        // because steam and 下 are each found among its words.
        ASSERT_EQ(r.rows.size(), 3);  // web, the history row (any case), the tool
        EXPECT_EQ(r.rows[1].text, u"Steam 下载"_s);
    }
    {
        const SearchRows r = buildSearchRows(index, {}, u"xyzzy"_s);
        ASSERT_EQ(r.rows.size(), 1);
        // The web row is still there when nothing matches. The flag reports the lack of entries
        // and history, not an empty list.
        EXPECT_TRUE(r.noLocalHits);
    }
    EXPECT_EQ(buildSearchRows(index, {}, u"游戏"_s).rows.size(), 1 + 7);  // seven entries at most
    const SearchRowText web = searchRowText(index, {SearchRow::Kind::web, -1, u"天气"_s});
    EXPECT_EQ(web.tag, u"必应"_s);
    EXPECT_EQ(web.title, u"必应搜索：天气"_s);
    EXPECT_EQ(web.subtitle, u"在应用内打开 Bing 搜索结果"_s);
    EXPECT_EQ(searchRowText(index, {SearchRow::Kind::history, -1, u"x"_s}).subtitle, u"使用这条历史记录进行必应搜索"_s);
}

// The screens and the assistant listed after the index are found by their
// names and synonyms, ranked as every entry is, and never before the web row.
TEST(SearchRows, ExtraEntriesFollowTheWebRow) {
    const SearchIndex index = buildSearchIndex(false);
    struct Case {
        const char* query;
        QStringList entries;  // the leading entry titles
        const char* route;    // the first entry's route
    };
    const Case cases[] = {
        {"记账", {u"记账"_s}, "/ledger"},
        {"Ledger", {u"记账"_s}, "/ledger"},
        {"账本", {u"记账"_s}, "/ledger"},
        {"日历", {u"日历"_s, u"首页"_s}, "/calendar"},
        {"纪念日", {u"日历"_s}, "/calendar"},
        {"深色", {u"设置"_s}, "/me"},
        {"天气", {u"天气详情"_s, u"首页"_s}, ""},
    };
    for (const Case& c : cases) {
        const SearchRows r = buildSearchRows(index, {}, QString::fromUtf8(c.query));
        ASSERT_GT(r.rows.size(), 1) << c.query;
        EXPECT_EQ(r.rows[0].kind, SearchRow::Kind::web) << c.query;
        EXPECT_EQ(r.highlight, 0) << c.query;
        QStringList entries;
        // The history passed in is empty, so each row after the web row is an entry and its index
        // is valid.
        for (const SearchRow& row : r.rows.mid(1)) entries << index[row.entry].title;
        EXPECT_EQ(entries.mid(0, c.entries.size()), c.entries) << c.query;
        // The weather entry runs an action and not a route, so its target is empty.
        EXPECT_EQ(index[r.rows[1].entry].target, QString::fromUtf8(c.route)) << c.query;
    }
}

TEST(SearchHistory, CapOrderAndTrim) {
    QStringList list;
    // " a " is trimmed and moves the earlier a to the front, and the two blank queries change
    // nothing. After f the list is f e d c a b, and g pushes out b, the oldest, because six are
    // kept.
    for (const char* q : {"a", "b", " a ", "", "  ", "c", "d", "e", "f", "g"}) list = SearchHistory::withQuery(list, QString::fromUtf8(q));
    EXPECT_EQ(list, (QStringList{u"g"_s, u"f"_s, u"e"_s, u"d"_s, u"c"_s, u"a"_s}));
    EXPECT_EQ(SearchHistory::withQuery({u"x"_s, u"y"_s}, u"y"_s), (QStringList{u"y"_s, u"x"_s}));
}

TEST(SearchWeb, AddressAndTitle) {
    // The space becomes %20 and the ampersand %26. Left as it is, the ampersand would end the q
    // parameter and cut the query short.
    EXPECT_EQ(webSearchUrl(u"天气 a&b"_s), u"https://cn.bing.com/search?q=%E5%A4%A9%E6%B0%94%20a%26b"_s);
    EXPECT_EQ(webSearchTitle(u"天气"_s), u"必应 · 天气"_s);
    // The plain http override on another host is ignored and the default address stays, while the
    // https Bing one after it is taken.
    qputenv("TOVRA_WEB_SEARCH", "http://evil.example/search?q=");
    EXPECT_EQ(webSearchBase(), u"https://cn.bing.com/search?q="_s);
    qputenv("TOVRA_WEB_SEARCH", "https://www.bing.com/search?q=");
    EXPECT_EQ(webSearchBase(), u"https://www.bing.com/search?q="_s);
    // The variable belongs to the whole process, so it is removed again for the tests that follow.
    qunsetenv("TOVRA_WEB_SEARCH");
}

TEST(SearchPlacement, AboveBelowAndClamp) {
    struct Case {
        double top, height, screen;
        bool below;
        double max;
    };
    // Each side of the field offers its gap less 14, and the limit is then held between 140 and
    // 410. In the second case the field ends at 64 in a window of 300, so 236 less 14 gives 222.
    // In the third the same sum gives 122, which is raised to 140.
    const Case cases[] = {
        {300, 44, 544, false, 286},   // bottom 200 above the window's bottom
        {20, 44, 300, true, 222},     // near the top of a short window
        {20, 44, 200, true, 140},     // never below 140
        {100, 44, 1000, true, 410},   // never above 410
        {500, 44, 784, false, 410},   // 226 below, 486 above: above, cut at 410
    };
    for (const Case& c : cases) {
        const SearchPanelPlacement p = measureSearchPanel(c.top, c.height, 320, c.screen);
        EXPECT_EQ(p.width, 320);
        EXPECT_EQ(p.below, c.below) << c.top << "/" << c.screen;
        EXPECT_EQ(p.maxHeight, c.max) << c.top << "/" << c.screen;
    }
}

// The tests below save and read the search history through the controller, so they run on the app
// fixture, unlike the plain index and matching tests above.
class SearchRunTest : public tovra::test::AppFixture {};

TEST_F(SearchRunTest, EveryActionKind) {
    // Asks for the lantern entry outright, so its action can be run on any date.
    const SearchIndex index = buildSearchIndex(true);
    QStringList calls;
    SearchActions a;
    // Each action only records its name and arguments. Comparing the whole list with a single item
    // then shows that the right action ran, once, and that no other one did.
    a.openWebPage = [&](const QString& url, const QString& title) { calls << u"web "_s + url + u' ' + title; };
    a.pushRoute = [&](const QString& r) { calls << u"route "_s + r; };
    a.showMeSidebar = [&] { calls << u"me"_s; };
    a.showFortune = [&] { calls << u"fortune"_s; };
    a.showWeather = [&] { calls << u"weather"_s; };
    a.showPomodoro = [&] { calls << u"pomodoro"_s; };
    a.showCoin = [&] { calls << u"coin"_s; };
    a.showLantern = [&] { calls << u"lantern"_s; };
    a.showAppreciation = [&] { calls << u"appreciate"_s; };
    a.showAssistant = [&] { calls << u"assistant"_s; };
    a.openTool = [&](const ToolItem& t) { calls << u"tool "_s + t.name; };
    a.openResource = [&](const QString& title, const QString& url) { calls << u"res "_s + title + u' ' + url; };
    struct Case {
        const char16_t* title;
        QString expect;
    };
    const Case cases[] = {
        {u"首页", u"route /home"_s},     {u"我的", u"me"_s},
        {u"每日打卡", u"fortune"_s},     {u"天气详情", u"weather"_s},
        {u"番茄钟", u"pomodoro"_s},      {u"抛硬币", u"coin"_s},
        {u"中秋灯谜", u"lantern"_s},     {u"赞赏码", u"appreciate"_s},
        {u"数独", u"route /gsudoku"_s},  {u"Steam", u"tool Steam"_s},
        {u"VIA", u"res VIA https://usevia.app/"_s}, {u"ZuZu", u"assistant"_s},
    };
    for (const Case& c : cases) {
        calls.clear();
        const int i = indexOfTitle(index, QString::fromUtf16(c.title));
        // Must hold before the entry is used, since a title that was not found gives -1.
        ASSERT_GE(i, 0);
        runSearchEntry(index[i], a);
        EXPECT_EQ(calls, QStringList{c.expect});
    }

    // Through the controller: entries save the typed text, web and history rows their own.
    GlobalSearchController ctl(index);
    ctl.setActions(a);
    int unfocus = 0;
    QObject::connect(&ctl, &GlobalSearchController::unfocusRequested, [&] { ++unfocus; });
    calls.clear();
    ctl.focusChanged(true);
    ctl.textEdited(u"天"_s);
    EXPECT_TRUE(ctl.isOpen());
    // Submitting runs the highlighted row, saves the typed text, closes the panel and asks the
    // field to give up its focus.
    ctl.submit();  // the web row is highlighted
    EXPECT_EQ(calls, QStringList{u"web https://cn.bing.com/search?q=%E5%A4%A9 必应 · 天"_s});
    EXPECT_FALSE(ctl.isOpen());
    EXPECT_EQ(unfocus, 1);
    calls.clear();
    ctl.focusChanged(true);
    // The field still holds 天, so the rows are the web search, the history row just saved and then
    // 天气详情. Two steps down from the highlighted web row reach the feature.
    ctl.moveDown();  // past the history row 天
    ctl.moveDown();
    ctl.submit();
    EXPECT_EQ(calls, QStringList{u"weather"_s});
    // Running the entry saved 天 a second time, and the history still holds it once.
    EXPECT_EQ(SearchHistory::read(), QStringList{u"天"_s});
    // Enter on a name the app has still searches the web.
    calls.clear();
    ctl.focusChanged(true);
    ctl.textEdited(u"天气"_s);
    ctl.submit();
    EXPECT_EQ(calls, QStringList{u"web https://cn.bing.com/search?q=%E5%A4%A9%E6%B0%94 必应 · 天气"_s});
    calls.clear();
    ctl.textEdited(QString());
    // With the text cleared the list starts with history. Running such a row does a web search for
    // its text and does not fill the field.
    ASSERT_EQ(ctl.rows().first().kind, SearchRow::Kind::history);
    ctl.run(0);
    EXPECT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].startsWith(u"web "_s));
    // An entry run after the field has gone does nothing but still saves.
    calls.clear();
    ctl.textEdited(u"番茄"_s);
    ctl.setMounted(false);
    // The last row is the feature 番茄钟. The first one would be the web row, which would not test an
    // entry.
    ctl.run(ctl.rows().size() - 1);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(SearchHistory::read().first(), u"番茄"_s);
}

TEST_F(SearchRunTest, KeysMoveTheHighlightAndWrap) {
    GlobalSearchController ctl(buildSearchIndex(false));
    ctl.moveDown();  // no rows: nothing
    EXPECT_EQ(ctl.highlight(), -1);
    ctl.focusChanged(true);
    // The history is empty at the start of the test, so only the four suggested features are
    // listed.
    ASSERT_EQ(ctl.rows().size(), 4);
    EXPECT_EQ(ctl.highlight(), -1);
    EXPECT_EQ(ctl.note(), QString());
    EXPECT_FALSE(ctl.showsHistoryHeader());
    ctl.moveUp();
    EXPECT_EQ(ctl.highlight(), 3);  // from none to the last
    ctl.moveDown();
    EXPECT_EQ(ctl.highlight(), 0);  // from the last to the first
    ctl.moveDown();
    EXPECT_EQ(ctl.highlight(), 1);
    ctl.moveUp();
    ctl.moveUp();
    // Up from 1 goes to 0, and from there round to the last row.
    EXPECT_EQ(ctl.highlight(), 3);
    ctl.hover(2);
    // The pointer and the keys share one highlight, so Enter runs the row that was hovered last.
    EXPECT_EQ(ctl.highlight(), 2);
    ctl.escape();
    EXPECT_FALSE(ctl.isOpen());
    // Closing empties the rows and drops the highlight, so a later Enter has no old row to run.
    EXPECT_TRUE(ctl.rows().isEmpty());
    EXPECT_EQ(ctl.highlight(), -1);
    // Enter on blank text without a highlight does nothing.
    int ran = 0;
    SearchActions a;
    a.openWebPage = [&](const QString&, const QString&) { ++ran; };
    ctl.setActions(a);
    ctl.focusChanged(true);
    ctl.submit();
    EXPECT_EQ(ran, 0);
    ctl.textEdited(u"xyzzy"_s);
    EXPECT_TRUE(ctl.noLocalHits());
    EXPECT_EQ(ctl.note(), u"站内无匹配，回车直接必应搜索"_s);
    // Clearing the history leaves the four features.
    SearchHistory::save(u"a"_s);
    ctl.textEdited(QString());
    EXPECT_TRUE(ctl.showsHistoryHeader());
    EXPECT_EQ(ctl.rows().size(), 5);
    ctl.clearHistory();
    // Clearing rebuilds the open list at once, without waiting for another edit.
    EXPECT_EQ(ctl.rows().size(), 4);
    EXPECT_FALSE(ctl.showsHistoryHeader());
}
