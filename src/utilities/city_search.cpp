/*
 * Looks up weather places by name at a geocoding service and supplies the fixed popular cities.
 * searchWithFallback takes the queries built by fallbackQueries and sends them one at a time
 * through fetchHits, which hands the body to parseHits; the first query with hits ends the chain.
 * Having no hits moves on to the next query, while a CitySearchException leaves the whole chain.
 * The host override and the time-out are process-wide settings, read anew for each request.
 */
#include "utilities/city_search.h"

#include "services/platform_native.h"
#include "services/public_http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Built on first use and kept for the process; empty means no override.
QString& _hostOverride() {
    static QString h;
    return h;
}

// Lengths and prefixes count characters, not UTF-16 units.
int _chars(const QString& s) { return int(s.toUcs4().size()); }

QString _leftChars(const QString& s, int n) {
    const QList<uint> cps = s.toUcs4();
    // Cutting by code points never splits a surrogate pair. The minimum keeps the count inside the
    // list when the text is shorter than n.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), std::min<qsizetype>(n, cps.size()));
}

[[noreturn]] void _fail(const QString& why) { throw CitySearchException(why); }

}  // namespace

const QList<CityHit>& CitySearch::popularCities() {
    // Built once, so the returned reference stays valid for the process.
    static const QList<CityHit> list = {
        {QStringLiteral("北京"), 39.9042, 116.4074, {}},    {QStringLiteral("上海"), 31.2304, 121.4737, {}},
        {QStringLiteral("广州"), 23.1291, 113.2644, {}},    {QStringLiteral("惠州"), 23.1115, 114.4152, {}},
        {QStringLiteral("深圳"), 22.5431, 114.0579, {}},    {QStringLiteral("东莞"), 23.0207, 113.7518, {}},
        {QStringLiteral("佛山"), 23.0219, 113.1214, {}},    {QStringLiteral("珠海"), 22.2707, 113.5767, {}},
        {QStringLiteral("中山"), 22.5171, 113.3929, {}},    {QStringLiteral("汕头"), 23.3541, 116.6819, {}},
        {QStringLiteral("成都"), 30.5728, 104.0668, {}},    {QStringLiteral("杭州"), 30.2741, 120.1551, {}},
        {QStringLiteral("重庆"), 29.563, 106.5516, {}},     {QStringLiteral("武汉"), 30.5928, 114.3055, {}},
        {QStringLiteral("西安"), 34.3416, 108.9398, {}},    {QStringLiteral("南京"), 32.0603, 118.7969, {}},
        {QStringLiteral("天津"), 39.3434, 117.3616, {}},    {QStringLiteral("苏州"), 31.2989, 120.5853, {}},
        {QStringLiteral("长沙"), 28.2282, 112.9388, {}},    {QStringLiteral("郑州"), 34.7466, 113.6254, {}},
        {QStringLiteral("青岛"), 36.0671, 120.3826, {}},    {QStringLiteral("沈阳"), 41.8057, 123.4315, {}},
        {QStringLiteral("哈尔滨"), 45.8038, 126.5349, {}},  {QStringLiteral("厦门"), 24.4798, 118.0894, {}},
        {QStringLiteral("昆明"), 24.8801, 102.8329, {}},    {QStringLiteral("海口"), 20.0444, 110.1999, {}},
        {QStringLiteral("南宁"), 22.817, 108.3665, {}},     {QStringLiteral("贵阳"), 26.647, 106.6302, {}},
        {QStringLiteral("兰州"), 36.0611, 103.8343, {}},    {QStringLiteral("银川"), 38.4872, 106.2309, {}},
        {QStringLiteral("拉萨"), 29.652, 91.1721, {}},      {QStringLiteral("乌鲁木齐"), 43.8256, 87.6168, {}},
        {QStringLiteral("呼和浩特"), 40.8424, 111.749, {}}, {QStringLiteral("太原"), 37.8706, 112.5489, {}},
        {QStringLiteral("合肥"), 31.8206, 117.2272, {}},    {QStringLiteral("福州"), 26.0745, 119.2965, {}},
        {QStringLiteral("南昌"), 28.682, 115.8579, {}},     {QStringLiteral("长春"), 43.8171, 125.3235, {}},
        {QStringLiteral("香港"), 22.3193, 114.1694, {}},    {QStringLiteral("澳门"), 22.1987, 113.5439, {}},
        {QStringLiteral("台北"), 25.033, 121.5654, {}},
    };
    return list;
}

QString CitySearch::stripAdminSuffix(const QString& text) {
    // The order matters: 自治区 has to be tried before 区, or 广西壮族自治区 would become 广西壮族自治 instead of
    // 广西壮族. The length test keeps short names whole: 天津市 has 3 characters, enough for 1 + 2, and
    // gives 天津, while 沙市 has 2 and stays. Lengths are compared in characters, but chopped takes
    // UTF-16 units, hence s.size() there.
    static const QStringList suffixes = {QStringLiteral("特别行政区"), QStringLiteral("自治区"), QStringLiteral("自治州"),
                                         QStringLiteral("街道"),       QStringLiteral("地区"),   QStringLiteral("市"),
                                         QStringLiteral("区"),         QStringLiteral("县"),     QStringLiteral("镇")};
    for (const QString& s : suffixes)
        if (_chars(text) >= _chars(s) + 2 && text.endsWith(s)) return text.chopped(s.size()).trimmed();
    return text;
}

QStringList CitySearch::fallbackQueries(const QString& text) {
    QStringList out;
    if (text.isEmpty()) return out;
    out << text;
    const QString stripped = stripAdminSuffix(text);
    if (stripped != text && _chars(stripped) >= 2) out << stripped;
    // For 广州市天河区 the list is the full text, 广州市天河, 广州, 广州市 and 广州市天. The strict comparison keeps a
    // prefix from repeating the whole text: a two-character name adds none.
    for (int n : {2, 3, 4})
        if (_chars(text) > n) out << _leftChars(text, n);
    return out;
}

QCoro::Task<QList<CityHit>> CitySearch::searchWithFallback(QString text) {
    const QStringList queries = fallbackQueries(text);
    // Runs in sequence, so an earlier query wins even if a later one would find more. The list
    // holds at most five queries, each given its own time-out: with 6 s apiece, a fruitless chain
    // can take about 30 s.
    for (const QString& q : queries) {
        QList<CityHit> hits = co_await fetchHits(q);
        if (!hits.isEmpty()) co_return hits;
    }
    co_return QList<CityHit>{};
}

QCoro::Task<QList<CityHit>> CitySearch::fetchHits(QString query) {
    const QString h = host();
    // A throw inside this coroutine is kept in its task and comes out where the caller awaits it.
    if (h.isEmpty()) _fail(QStringLiteral("no host"));
    QUrl url(h + QStringLiteral("/v1/search"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("name"), query);
    q.addQueryItem(QStringLiteral("count"), QStringLiteral("10"));
    q.addQueryItem(QStringLiteral("language"), QStringLiteral("zh"));
    q.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    url.setQuery(q);
    // Copied before the wait, so changing the setting affects later requests and not this one.
    const auto limit = requestTimeout();
    const PublicReply reply = co_await PublicHttp::get(url, limit);
    if (reply.outcome != PublicReply::Outcome::Reply) _fail(QStringLiteral("no reply"));
    if (reply.status != 200) _fail(QString::number(reply.status));
    co_return parseHits(reply.body);
}

QList<CityHit> CitySearch::parseHits(const QByteArray& body) {
    QList<CityHit> out;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // A body that is not a JSON object, or has no results array, counts as no hits and lets the
    // chain go on; it is not an error.
    if (!doc.isObject()) return out;
    const QJsonValue results = doc.object().value(QStringLiteral("results"));
    if (!results.isArray()) return out;
    for (const QJsonValue& v : results.toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject o = v.toObject();
        const QJsonValue nameValue = o.value(QStringLiteral("name"));
        // A name sent as a number is still accepted, as its text.
        const QString name = (nameValue.isString() ? nameValue.toString() : nameValue.toVariant().toString()).trimmed();
        const QJsonValue lat = o.value(QStringLiteral("latitude"));
        const QJsonValue lon = o.value(QStringLiteral("longitude"));
        // An entry without a name or with an absent or null coordinate is skipped alone. A
        // coordinate of another type, such as a string, throws on the next line and discards the
        // hits gathered so far.
        if (name.isEmpty() || lat.isUndefined() || lat.isNull() || lon.isUndefined() || lon.isNull()) continue;
        if (!lat.isDouble() || !lon.isDouble()) _fail(QStringLiteral("bad coordinate"));
        QStringList admin;
        for (const char* key : {"admin1", "country"}) {
            const QJsonValue part = o.value(QLatin1String(key));
            const QString text = (part.isString() ? part.toString() : QString()).trimmed();
            // Leaving out empty parts avoids a dangling separator: 广东 and 中国 give "广东 · 中国", a
            // missing region just "中国".
            if (!text.isEmpty()) admin << text;
        }
        const CityHit hit{name, lat.toDouble(), lon.toDouble(), admin.join(QStringLiteral(" · "))};
        // Equality ignores the admin text, so of two entries with the same name and coordinates
        // the first one's admin line stays.
        if (!out.contains(hit)) out << hit;
        if (out.size() >= 10) break;
    }
    return out;
}

QString CitySearch::host() {
    if (!_hostOverride().isEmpty()) return _hostOverride();
    // Under test the empty host makes fetchHits throw before any request is sent, unless setHost
    // named one.
    return Platform::isTest() ? QString() : QStringLiteral("https://geocoding-api.open-meteo.com");
}

void CitySearch::setHost(const QString& host) {
    // The request path begins with a slash, so trailing ones are cut here. Setting an empty host
    // brings the built-in choice back.
    QString h = host;
    while (h.endsWith(QLatin1Char('/'))) h.chop(1);
    _hostOverride() = h;
}

std::chrono::milliseconds& CitySearch::requestTimeout() {
    // Handed out by reference, so an assignment by the caller changes the limit for the whole
    // process.
    static std::chrono::milliseconds limit{6000};
    return limit;
}
