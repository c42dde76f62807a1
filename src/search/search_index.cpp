/*
 * Builds the list of things the search can find, matches queries against it, and keeps the search
 * history and the web search address. buildSearchIndex() turns fixed tables, games, mods, tools
 * and drivers into entries with lower-case text prepared for matching. matchSearch() returns
 * positions in that index, and buildSearchRows() mixes them with a web row and history rows. Rows
 * refer to entries by position, so they are valid only with the index they were built from.
 */
#include "search/search_index.h"

#include <QUrl>
#include <algorithm>

#include "data/resource_library.h"
#include "games/game_registry.h"
#include "lantern/lantern_api.h"
#include "services/prefs.h"

using namespace Qt::StringLiterals;

namespace {

// groupRank() and the blank-query list compare groups with these two strings, so the group texts
// in the tables below must stay identical to them.
const QString kPage = u"页面"_s;
const QString kFeature = u"功能"_s;

SearchEntry make(const QString& group, const QString& title, const QString& subtitle, const QString& keywords,
                 SearchAction action, const QString& target = {}, const ToolItem* tool = nullptr) {
    SearchEntry e{group, title, subtitle, keywords, action, target, tool, {}, {}};
    // Query terms contain no white space, so the spaces between the parts keep a term from
    // matching across two of them.
    e.haystack = (title + u' ' + subtitle + u' ' + keywords).toLower();
    e.lowerTitle = title.toLower();
    return e;
}

// A table row as plain pointers, so the tables need no QString construction at start-up. A null
// target becomes an empty string through str().
struct Fixed {
    const char16_t *group, *title, *subtitle, *keywords;
    SearchAction action;
    const char16_t* target;
};

// The order matters: entries of equal rank keep it, and a blank query offers the first four of
// group 功能, here 每日打卡, 食谱日记, 天气详情 and 番茄钟.
const Fixed kFixed[] = {
    {u"页面", u"首页", u"天气、月历、打卡与每日一言", u"home shouye 首页 手账 天气 日历 月历", SearchAction::route, u"/home"},
    {u"页面", u"小游戏", u"14 款小游戏 · 账号同步 · 全站排行", u"games game 游戏 小游戏 排行", SearchAction::route, u"/games"},
    {u"页面", u"Tovra 社区", u"动态、评论、点赞与消息中心", u"community plenk shequ 社区 动态 消息 发帖", SearchAction::route, u"/plenk"},
    {u"页面", u"我的", u"账号资料与资源下载", u"me account 我的 账号 登录 资料 资源 下载", SearchAction::route, u"/me"},
    {u"页面", u"玩法抽签", u"无畏契约整活玩法抽签", u"chouqian play 抽签 玩法 整活 无畏契约 瓦罗兰特", SearchAction::route, u"/play"},
    {u"功能", u"每日打卡", u"翻开今日一签 · 节气农历 · 连续打卡", u"daka checkin 打卡 签到 连续 每日 节气 农历 幸运签 运势", SearchAction::checkin, nullptr},
    {u"功能", u"食谱日记", u"收藏菜谱 · 记每次下厨 · 购物清单 · 食谱广场", u"cook recipe shipu 食谱 日记 菜谱 做饭 下厨 烹饪 购物清单 食材", SearchAction::route, u"/cook"},
    {u"功能", u"天气详情", u"当前天气、体感温度与未来预报", u"weather tianqi 天气 气温 湿度 预报", SearchAction::weather, nullptr},
    {u"功能", u"番茄钟", u"专注计时与休息提醒", u"pomodoro timer fanqie 番茄钟 专注 计时 时钟", SearchAction::pomodoro, nullptr},
    {u"功能", u"抛硬币", u"正面、反面，还有 2% 的概率立起来", u"coin toss 硬币 抛硬币 正面 反面 立起", SearchAction::coin, nullptr},
    {u"功能", u"赞赏码", u"给广告费", u"appreciate sponsor 赞赏 广告费 支持", SearchAction::appreciate, nullptr},
};

// Screens and the assistant under their Chinese and English names and the
// words people use for them; after every other entry, so the listed entries
// come first among equal ranks.
const Fixed kFeatureRows[] = {
    {u"页面", u"记账", u"收支流水 · 月度预算 · 消费统计",
     u"ledger jizhang 记账 账本 记一笔 收支 支出 收入 花销 消费 开销 预算 账单 财务 money expense budget", SearchAction::route,
     u"/ledger"},
    {u"页面", u"日历", u"月历与农历节气 · 纪念日 · 生日与倒数日",
     u"calendar rili 日历 月历 日程 纪念日 生日 倒数日 农历 节日 节气 date", SearchAction::route, u"/calendar"},
    {u"页面", u"计划", u"今天的日历、计划与记账一览", u"plan jihua 计划 规划 今日 今天 安排", SearchAction::route, u"/plan"},
    {u"页面", u"设置", u"深色模式、账号与隐私", u"settings shezhi 设置 深色 暗色 夜间 dark theme 主题 隐私 退出 登出 logout",
     SearchAction::route, u"/me"},
    {u"功能", u"ZuZu", u"AI 伙伴 · 聊天、记账、记待办和纪念日", u"zuzu ai assistant zhushou 助手 智能 聊天 对话 问答", SearchAction::assistant, nullptr},
};

QString str(const char16_t* s) { return s ? QString::fromUtf16(s) : QString(); }

// Pages and features rank 0, ahead of games, mods, tools, drivers and the lantern event at 1.
int groupRank(const QString& group) { return group == kPage || group == kFeature ? 0 : 1; }

}  // namespace

// Extra search words for a game, by its key. An unknown key gives an empty string, so a game
// missing here is still found by its key and title.
QString gameKeywords(const QString& id) {
    static const QHash<QString, QString> table = {
        {u"g2048"_s, u"2048 数字 合成"_s},
        {u"gmem"_s, u"memory jiyi 记忆 翻牌 配对 卡牌"_s},
        {u"gsudoku"_s, u"sudoku 数独 九宫格 逻辑 异形 风车 重叠 奇偶 对角线 不等式 杀手 3d"_s},
        {u"gnono"_s, u"nonogram nono 数织 填涂"_s},
        {u"gslide"_s, u"slide huarongdao 华容道 拼图 滑动"_s},
        {u"gsnake"_s, u"snake 贪吃蛇 蛇"_s},
        {u"gsheep"_s, u"sheep 羊了个羊 消除 三消"_s},
        {u"gjump"_s, u"jump 跳一跳 跳跃"_s},
        {u"gpeng"_s, u"peng 淘气小球 圆环 旋转"_s},
        {u"gbrake"_s, u"brake dazo 刹车 汽车 3d"_s},
        {u"gidiom"_s, u"idiom 成语接龙 成语 接龙"_s},
        {u"gfeihua"_s, u"feihua 飞花令 诗词 诗句"_s},
        {u"gliquid"_s, QString()},
        {u"gridezidaru"_s, u"ridezidaru 铃渡 铃 水面 花瓣 渡 水墨 解谜 走格"_s},
    };
    return table.value(id);
}

SearchIndex buildSearchIndex(bool lanternOpen) {
    SearchIndex index;
    index.reserve(100);
    for (const Fixed& f : kFixed)
        index.append(make(str(f.group), str(f.title), str(f.subtitle), str(f.keywords), f.action, str(f.target)));
    // Decided when the index is built; an index already made does not change when the event opens
    // or closes.
    if (lanternOpen)
        index.append(make(u"活动"_s, u"中秋灯谜"_s, u"三十道灯谜与 emoji 成语附加题"_s,
                          u"lantern 中秋 灯谜 猜谜 emoji 成语"_s, SearchAction::lantern));
    for (const GameCardData& g : gameCatalog())
        index.append(make(u"游戏"_s, g.title, u"Tovra 小游戏 · 账号同步 · 全站排行"_s,
                          g.key + u' ' + g.title + u" game 游戏 小游戏 排行 "_s + gameKeywords(g.key),
                          SearchAction::route, u'/' + g.key));
    for (const ModItem& m : modItems())
        index.append(make(u"Mod"_s, m.name, m.desc, m.name + u' ' + m.desc + u' ' + m.tag + u" mod 模组 整合包 下载"_s,
                          SearchAction::url, m.url));
    for (const ToolItem& t : toolItems())
        index.append(make(u"工具"_s, t.name, t.desc, t.name + u' ' + t.desc + u' ' + t.category + u" 工具 软件 下载"_s,
                          SearchAction::tool, {}, &t));
    auto driver = [&index](const DriverItem& d) {
        index.append(make(u"驱动"_s, d.name, d.isClient ? u"外设驱动 · 客户端"_s : u"外设驱动 · 网页配置"_s,
                          d.name + u" 驱动 外设 键盘 鼠标 耳机 网页驱动 客户端 driver qudong "_s +
                              (d.isClient ? u"client 客户端"_s : u"web 网页"_s),
                          SearchAction::url, d.url));
    };
    for (const DriverItem& d : webDrivers()) driver(d);
    for (const DriverItem& d : clientDrivers()) driver(d);
    for (const Fixed& f : kFeatureRows)
        index.append(make(str(f.group), str(f.title), str(f.subtitle), str(f.keywords), f.action, str(f.target)));
    return index;
}

SearchIndex buildSearchIndex() { return buildSearchIndex(LanternApi::currentWindow().has_value()); }

// Splits on runs of white space and lower-cases, to fit the lower-case haystack; blank text gives
// no terms.
QStringList searchTerms(const QString& query) {
    return query.toLower().split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
}

// An entry matches when its haystack contains every term, in any order. The result holds index
// positions, best first.
QList<int> matchSearch(const SearchIndex& index, const QString& query) {
    const QStringList terms = searchTerms(query);
    QList<int> out;
    if (terms.isEmpty()) {
        for (int i = 0; i < index.size() && out.size() < 4; ++i)
            if (index[i].group == kFeature) out.append(i);
        return out;
    }
    // The first term's place in the title, then pages and features first.
    struct Hit {
        int pos, rank, i;
    };
    QList<Hit> hits;
    for (int i = 0; i < index.size(); ++i) {
        const SearchEntry& e = index[i];
        bool all = true;
        for (const QString& t : terms)
            if (!e.haystack.contains(t)) {
                all = false;
                break;
            }
        if (!all) continue;
        const qsizetype at = e.lowerTitle.indexOf(terms.first());
        // 99 puts entries without the first term in their title behind those with an earlier
        // place. For 日历 the entry titled so gets 0, and 首页, which has the word only in its
        // keywords, gets 99, so 日历 comes first although it stands later in the index.
        hits.append({at < 0 ? 99 : int(at), groupRank(e.group), i});
    }
    // Stable, so hits with equal place and rank keep the index order.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.pos != b.pos ? a.pos < b.pos : a.rank < b.rank;
    });
    out.reserve(hits.size());
    for (const Hit& h : hits) out.append(h.i);
    return out;
}

SearchRows buildSearchRows(const SearchIndex& index, const QStringList& history, const QString& text) {
    SearchRows r;
    const QString q = text.trimmed();
    // Blank text lists the whole history and the four suggested features, with no web row.
    if (q.isEmpty()) {
        for (const QString& h : history) r.rows.append({SearchRow::Kind::history, -1, h});
        for (int i : matchSearch(index, QString())) r.rows.append({SearchRow::Kind::entry, i, {}});
        return r;
    }
    const QList<int> hits = matchSearch(index, q);
    // The web row first and highlighted: Enter searches the web unless the
    // user moves the highlight, local hits or not.
    r.rows.append({SearchRow::Kind::web, -1, q});
    const QString lq = q.toLower();
    int taken = 0;
    // At most three history rows that contain the text, in stored order, which is newest first.
    for (const QString& h : history) {
        if (taken == 3) break;
        if (!h.toLower().contains(lq)) continue;
        r.rows.append({SearchRow::Kind::history, -1, h});
        ++taken;
    }
    // With seven entries at most, a query gives no more than 1 + 3 + 7 = 11 rows.
    for (qsizetype k = 0; k < hits.size() && k < 7; ++k) r.rows.append({SearchRow::Kind::entry, hits[k], {}});
    r.highlight = 0;
    // Counts index matches only; history rows may still be shown when it is true.
    r.noLocalHits = hits.isEmpty();
    return r;
}

SearchRowText searchRowText(const SearchIndex& index, const SearchRow& row) {
    switch (row.kind) {
    case SearchRow::Kind::web: return {u"必应"_s, u"必应搜索："_s + row.text, u"在应用内打开 Bing 搜索结果"_s};
    case SearchRow::Kind::history: return {u"历史"_s, row.text, u"使用这条历史记录进行必应搜索"_s};
    case SearchRow::Kind::entry: break;
    }
    // A position outside the index gives blank texts instead of a bad read.
    if (row.entry < 0 || row.entry >= index.size()) return {};
    const SearchEntry& e = index[row.entry];
    return {e.group, e.title, e.subtitle};
}

const QString& SearchHistory::key() {
    // The history is stored under this name; another name would leave the saved list behind.
    static const QString k = u"vorel_search_hist"_s;
    return k;
}

QStringList SearchHistory::read() { return Prefs::getStringList(key()); }

// Puts the trimmed text first and removes its older copy: b added to a, b, c gives b, a, c. The
// comparison is case-sensitive, so Mod and mod are two queries. Beyond kMax the oldest go.
QStringList SearchHistory::withQuery(QStringList list, const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return list;
    list.removeAll(t);
    list.prepend(t);
    while (list.size() > kMax) list.removeLast();
    return list;
}

void SearchHistory::save(const QString& text) {
    if (text.trimmed().isEmpty()) return;
    Prefs::setStringList(key(), withQuery(read(), text));
}

void SearchHistory::clear() { Prefs::remove(key()); }

QString webSearchBase() {
    static const QString fallback = u"https://cn.bing.com/search?q="_s;
    const QString env = qEnvironmentVariable("TOVRA_WEB_SEARCH").trimmed();
    // Only an https results address of the expected shape replaces it.
    if (!env.isEmpty() && env.startsWith(u"https://"_s) && env.endsWith(u"/search?q="_s) &&
        QUrl(env, QUrl::StrictMode).isValid())
        return env;
    return fallback;
}

QString webSearchUrl(const QString& query) {
    // Percent-encoding keeps characters such as & inside the query: a&b becomes a%26b. The encoded
    // bytes are plain ASCII, so fromLatin1 loses nothing.
    return webSearchBase() + QString::fromLatin1(QUrl::toPercentEncoding(query));
}

QString webSearchTitle(const QString& query) { return u"必应 · "_s + query; }
