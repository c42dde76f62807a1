// The city search's fallback chain and the picker's rules against a local
// geocoding server; the weather dialog's texts and its locate action.
#include "utilities/city_picker_controller.h"
#include "utilities/ui/weather_dialog.h"
#include "utilities/weather_dialog_controller.h"
#include "services/credential_store.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "utilities/city_search.h"
#include "utilities/location_service.h"
#include "utilities/position_provider.h"
#include "utilities/weather_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using tovra::test::HttpReply;
using tovra::test::HttpRequest;
using tovra::test::TestServer;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// A machine that refuses location for good and has no position to give. Locating in these tests is
// therefore left with the lookup by network address, which the fixture sends to a server answering
// 503, so it fails in the same way on every machine.
class NoDevice : public PositionProvider {
public:
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::deniedForever; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::deniedForever; }
    QCoro::Task<std::optional<GeoPosition>> currentPosition(std::chrono::milliseconds) override { co_return std::nullopt; }
    QCoro::Task<std::optional<GeoPosition>> lastKnownPosition() override { co_return std::nullopt; }
};

// Decodes the percent-encoded name parameter completely, so that a request can be compared with
// plain Chinese text.
QString nameOf(const HttpRequest& r) {
    return QUrlQuery(QString::fromUtf8(r.query())).queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
}

// Wraps the values as {"results": [...]}. The list takes any JSON value, not just objects, so a
// test can slip in a broken entry such as a bare number; an empty list gives an empty array, which
// is the reply for nothing found.
QByteArray results(std::initializer_list<QJsonValue> list) {
    QJsonArray a;
    for (const QJsonValue& v : list) a.append(v);
    return QJsonDocument(QJsonObject{{"results", a}}).toJson(QJsonDocument::Compact);
}

// The region and country keys are present even when left out of the call, then as empty strings. A
// test that needs a key to be absent has to build its object by hand.
QJsonObject place(const char* name, double lat, double lon, const char* admin1 = "", const char* country = "") {
    return {{"name", QString::fromUtf8(name)}, {"latitude", lat}, {"longitude", lon},
            {"admin1", QString::fromUtf8(admin1)}, {"country", QString::fromUtf8(country)}};
}

// Runs the picker, the weather dialog and AppState against two local servers: geo answers the city
// search, om takes the weather requests and the address lookup. The hosts, the credential store
// and the position provider are process-wide, so each one set here has to be put back.
class CitySearchTest : public tovra::test::AppFixture {
protected:
    // AppState is reset last, when the hosts, the credential store and the position provider are
    // already the test's own, so nothing it reads at that point comes from the machine.
    void SetUp() override {
        AppFixture::SetUp();
        CitySearch::setHost(geo.url());
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        WeatherApi::setOpenMeteoHost(om.url());
        WeatherApi::setWttrHost(om.url());
        GeoLookup::setHost(om.url());
        om.setDefaultReply({.status = 503});
        PositionProvider::setInstance(std::make_unique<NoDevice>());
        AppState::instance().resetForTests();
    }
    // Spins first, while the hosts still point to the local servers, so that work left over from
    // the test can finish against them. Both servers are members and outlive this method, and the
    // base fixture goes down last because it came up first.
    void TearDown() override {
        tovra::test::spin(20);
        AppState::instance().resetForTests();
        PositionProvider::setInstance(nullptr);
        WeatherApi::setOpenMeteoHost({});
        WeatherApi::setWttrHost({});
        GeoLookup::setHost({});
        CredentialStore::setInstance(nullptr);
        CitySearch::setHost({});
        AppFixture::TearDown();
    }
    // Gives the searched names in the order they arrived. Comparing the whole list also proves
    // that no further query was sent.
    QStringList asked() const {
        QStringList out;
        for (const HttpRequest& r : geo.requests()) out << nameOf(r);
        return out;
    }
    TestServer geo;
    // Answers 503 unless told otherwise, so no test in this fixture gets a forecast or an address
    // position.
    TestServer om;
};

TEST(CitySearchRules, SuffixesAndQueries) {
    // One suffix goes from the end and the inner 市 stays. A name that would shrink to a single
    // character, such as 沙市 or 新区, is left whole, and long suffixes such as 特别行政区 and 自治州 go as
    // one piece: taking just 区 from the first would leave 香港特别行政.
    EXPECT_EQ(CitySearch::stripAdminSuffix(QStringLiteral("广州市天河区")), QStringLiteral("广州市天河"));
    EXPECT_EQ(CitySearch::stripAdminSuffix(QStringLiteral("沙市")), QStringLiteral("沙市"));
    EXPECT_EQ(CitySearch::stripAdminSuffix(QStringLiteral("香港特别行政区")), QStringLiteral("香港"));
    EXPECT_EQ(CitySearch::stripAdminSuffix(QStringLiteral("澳门区")), QStringLiteral("澳门"));
    EXPECT_EQ(CitySearch::stripAdminSuffix(QStringLiteral("新区")), QStringLiteral("新区"));
    EXPECT_EQ(CitySearch::stripAdminSuffix(QStringLiteral("延边朝鲜族自治州")), QStringLiteral("延边朝鲜族"));
    // The order is the full text, the text without its suffix, then the first two, three and four
    // characters. For 广州市天河区 these prefixes are 广州, 广州市 and 广州市天.
    EXPECT_EQ(CitySearch::fallbackQueries(QStringLiteral("广州市天河区")),
              (QStringList{"广州市天河区", "广州市天河", "广州", "广州市", "广州市天"}));
    // Stripping changes nothing here and the two-character prefix is the text itself, so the
    // repeats collapse into one query.
    EXPECT_EQ(CitySearch::fallbackQueries(QStringLiteral("沙市")), QStringList{"沙市"});
    EXPECT_EQ(CitySearch::fallbackQueries(QStringLiteral("京")), QStringList{"京"});
    // The tests below use this count of 41 to recognise that the popular cities are showing
    // instead of search hits.
    EXPECT_EQ(CitySearch::popularCities().size(), 41);
    EXPECT_EQ(CitySearch::popularCities().front().name, QStringLiteral("北京"));
    EXPECT_EQ(CitySearch::popularCities().back().name, QStringLiteral("台北"));
}

TEST(CitySearchRules, ReplyParsing) {
    // Two of the six entries survive. The second 北京 repeats the first, the third has no latitude,
    // the fourth has a blank name and the last is not an object; each is skipped without spoiling
    // the rest.
    const QByteArray body = results({place("北京", 39.9, 116.4, "北京市", "中国"), place("北京", 39.9, 116.4),
                                     QJsonObject{{"name", "无坐标"}, {"longitude", 1.0}}, place("  ", 1, 2),
                                     place("朝阳", 41.5, 120.4, "", "中国"), QJsonValue(3)});
    const QList<CityHit> hits = CitySearch::parseHits(body);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].admin, QStringLiteral("北京市 · 中国"));
    EXPECT_EQ(hits[1].name, QStringLiteral("朝阳"));
    EXPECT_EQ(hits[1].admin, QStringLiteral("中国"));
    EXPECT_TRUE(CitySearch::parseHits(R"({"generationtime_ms":0.3})").isEmpty());
    // A coordinate of the wrong type fails the whole reply, whereas a missing one merely drops its
    // entry.
    EXPECT_THROW(CitySearch::parseHits(R"({"results":[{"name":"x","latitude":"39","longitude":1}]})"),
                 CitySearchException);
}

// The server knows just 广州市, the fourth of five queries, so the three before it come back empty
// and the fifth, 广州市天, must never be sent.
TEST_F(CitySearchTest, FallbackChainAsksInOrderUntilHits) {
    geo.setHandler([](const HttpRequest& r) {
        return nameOf(r) == QStringLiteral("广州市")
                   ? HttpReply{.body = results({place("广州", 23.13, 113.26, "广东", "中国")})}
                   : HttpReply{.body = results({})};
    });
    const QList<CityHit> hits = waitTask(CitySearch::searchWithFallback(QStringLiteral("广州市天河区")));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(asked(), (QStringList{"广州市天河区", "广州市天河", "广州", "广州市"}));
    const QUrlQuery q(QString::fromUtf8(geo.lastRequest().query()));
    EXPECT_EQ(geo.lastRequest().path(), QByteArray("/v1/search"));
    EXPECT_EQ(q.queryItemValue("count"), QStringLiteral("10"));
    EXPECT_EQ(q.queryItemValue("language"), QStringLiteral("zh"));
    EXPECT_EQ(q.queryItemValue("format"), QStringLiteral("json"));
}

TEST_F(CitySearchTest, TypingQuicklySearchesOnceAfterThePause) {
    geo.setDefaultReply({.body = results({place("北京", 39.9, 116.4, "北京市", "中国")})});
    CityPickerController c;
    int changes = 0;
    QObject::connect(&c, &CityPickerController::changed, [&] { ++changes; });
    c.setText(QStringLiteral("北"));
    c.setText(QStringLiteral("北京"));
    EXPECT_EQ(changes, 2) << "every keystroke rebuilds at once";
    EXPECT_TRUE(c.debounceTimer()->isActive());
    EXPECT_EQ(c.debounceTimer()->interval(), 400);
    EXPECT_TRUE(geo.requests().isEmpty());
    // Until the pause ends the popular cities show as rows of the hit list.
    EXPECT_EQ(c.listMode(), CityPickerController::ListMode::hitList);
    EXPECT_EQ(c.hits().size(), 41);
    // The sequence number belongs in the condition: it keeps the wait from ending before a search
    // has been counted, whatever loading() says during the pause. It stands at 1 although the text
    // changed twice, because the second change restarts the pause.
    ASSERT_TRUE(waitUntil([&] { return c.searchSeq() == 1 && !c.loading(); }));
    EXPECT_EQ(asked(), QStringList{"北京"});
    ASSERT_EQ(c.hits().size(), 1);
    EXPECT_EQ(c.hits()[0].admin, QStringLiteral("北京市 · 中国"));
    EXPECT_FALSE(c.message().has_value());
}

TEST_F(CitySearchTest, NothingFoundFailureAndClearing) {
    struct Case {
        HttpReply reply;
        const char* text;
        QStringList asked;
        const char* message;
    };
    // An empty reply and a failed one take different paths. 京 has a single query, so the chain
    // ends with the nothing-found text. The 500 stops the chain at its first query, though 广州市天河区
    // would have four more to try.
    const Case cases[] = {
        {{.body = results({})}, "京", {"京"}, "没有找到「京」，可以试试下面的热门城市"},
        {{.status = 500}, "广州市天河区", {"广州市天河区"}, "城市搜索失败，可先选下面的热门城市"},
    };
    for (const Case& k : cases) {
        geo.clearRequests();
        geo.setDefaultReply(k.reply);
        CityPickerController c;
        // Calls the search directly, so no typing pause is involved.
        waitTask(c.search(QString::fromUtf8(k.text)));
        EXPECT_EQ(asked(), k.asked) << k.text;
        ASSERT_TRUE(c.message().has_value()) << k.text;
        EXPECT_EQ(*c.message(), QString::fromUtf8(k.message));
        EXPECT_EQ(c.hits().size(), 41);
        EXPECT_EQ(c.listMode(), CityPickerController::ListMode::popular);
    }
    // Clearing the field while a search runs: the popular cities, no message,
    // and the running search's result is dropped.
    geo.setDefaultReply({.body = results({place("上海", 31.2, 121.5)}), .delayMs = 200});
    CityPickerController c;
    c.setText(QStringLiteral("上海"));
    // The task starts running when it is called, not when it is awaited, so loading() is already
    // true on the next line while the delayed reply is under way.
    QCoro::Task<> running = c.search(QStringLiteral("上海"));
    EXPECT_TRUE(c.loading());
    // The empty search overtakes the running one and ends the loading state at once, without
    // waiting for the older reply.
    waitTask(c.search(QString()));
    EXPECT_FALSE(c.loading());
    // Lets the overtaken search run to its end. Its single 上海 hit must not replace the 41 popular
    // cities.
    waitTask(std::move(running));
    EXPECT_EQ(c.hits().size(), 41);
    EXPECT_FALSE(c.message().has_value());
}

TEST_F(CitySearchTest, PickingAPopularCityHandsItToTheAppState) {
    CityPickerController c;
    QStringList toasts;
    int closes = 0;
    QObject::connect(&c, &CityPickerController::toast, [&](const QString& t) { toasts << t; });
    QObject::connect(&c, &CityPickerController::closeRequested, [&] { ++closes; });
    const CityHit hz = CitySearch::popularCities().at(3);
    // No forecast can arrive here, so the switch, the toast and the close must not depend on one.
    // The choice is also marked as manual.
    waitTask(c.pick(hz));
    EXPECT_EQ(AppState::instance().weatherCity(), QStringLiteral("惠州"));
    EXPECT_DOUBLE_EQ(AppState::instance().weatherLat(), 23.1115);
    EXPECT_DOUBLE_EQ(AppState::instance().weatherLon(), 114.4152);
    EXPECT_TRUE(AppState::instance().weatherCityManual());
    EXPECT_EQ(toasts, QStringList{"已切换到 惠州"});
    EXPECT_EQ(closes, 1);
}

TEST_F(CitySearchTest, LocatingThatFailsKeepsThePickerOpen) {
    CityPickerController c;
    QStringList toasts;
    int closes = 0;
    QObject::connect(&c, &CityPickerController::toast, [&](const QString& t) { toasts << t; });
    QObject::connect(&c, &CityPickerController::closeRequested, [&] { ++closes; });
    QCoro::Task<> first = c.locate();
    EXPECT_TRUE(c.locating());
    // Both calls are made before either is awaited; a second attempt that really ran would show up
    // as a second toast.
    QCoro::Task<> second = c.locate();  // ignored while the first runs
    waitTask(std::move(first));
    waitTask(std::move(second));
    EXPECT_FALSE(c.locating());
    EXPECT_EQ(toasts, QStringList{"定位失败，手动选个城市吧"});
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(AppState::instance().weatherCity(), QStringLiteral("北海"));
}

TEST(WeatherDialogTexts, RecordTexts) {
    WeatherNow w;
    w.temp = -0.5;
    w.feelsLike = 22.5;
    w.humidity = 65;
    w.windSpeed = 8;
    w.city = QStringLiteral("北海");
    // Halves round away from zero: -0.5 becomes -1 and 22.5 becomes 23. Rounding halves upwards
    // would give 0 for the first, and rounding them to even would give 22 for the second.
    EXPECT_EQ(WeatherDialogTexts::temp(w), QStringLiteral("-1"));
    EXPECT_EQ(WeatherDialogTexts::feels(w), QStringLiteral("体感 23°"));
    EXPECT_EQ(WeatherDialogTexts::humidity(w), QStringLiteral("湿度 65%"));
    EXPECT_EQ(WeatherDialogTexts::wind(w), QStringLiteral("北风 8 km/h"));
    EXPECT_EQ(WeatherDialogTexts::descLine(w), w.desc() + QStringLiteral(" · 北海"));
    // Without a daily entry there is no text at all, so callers must check before they read it.
    EXPECT_FALSE(WeatherDialogTexts::highLow(w).has_value());
    DailyWeather d;
    d.tempMin = 18.4;
    d.tempMax = 25.5;
    d.chanceOfRain = 0;
    w.daily = {d};
    // The high comes first here, while dayRange puts the low first. 25.5 rounds to 26 and 18.4 to
    // 18.
    EXPECT_EQ(*WeatherDialogTexts::highLow(w), QStringLiteral("最高 26° / 最低 18°"));
    EXPECT_EQ(WeatherDialogTexts::dayRange(d), QStringLiteral("18° / 26°"));
    // A chance of zero gives no text instead of 0%.
    EXPECT_FALSE(WeatherDialogTexts::rainChance(d).has_value());
    d.chanceOfRain = 35;
    EXPECT_EQ(*WeatherDialogTexts::rainChance(d), QStringLiteral("35%"));
    const QDate today(2026, 12, 15);
    EXPECT_EQ(WeatherDialogTexts::dayLabel(today, today), QStringLiteral("今天"));
    // The chosen today is a Tuesday, so the next day reads 周三 and five days later reads 周日.
    EXPECT_EQ(WeatherDialogTexts::dayLabel(QDate(2026, 12, 16), today), QStringLiteral("周三"));
    EXPECT_EQ(WeatherDialogTexts::dayLabel(QDate(2026, 12, 20), today), QStringLiteral("周日"));
    HourlyWeather h;
    h.time = QDateTime(today, QTime(9, 0));
    EXPECT_EQ(WeatherDialogTexts::hourLabel(h, true), QStringLiteral("现在"));
    EXPECT_EQ(WeatherDialogTexts::hourLabel(h, false), QStringLiteral("09:00"));
    EXPECT_EQ(WeatherDialogTexts::emptyDaily(std::nullopt), QStringLiteral("天气加载中…"));
    EXPECT_EQ(WeatherDialogTexts::emptyDaily(QStringLiteral("天气加载失败")), QStringLiteral("天气加载失败"));
}

TEST_F(CitySearchTest, WeatherDialogRefreshesWithoutAForecastAndLocatesOnce) {
    WeatherDialogController c;
    // AppState has just been reset and holds no forecast, so constructing the controller is enough
    // to send a request; the test never asks for one.
    EXPECT_TRUE(waitUntil([&] { return !om.requests().isEmpty(); })) << "no forecast yet: a refresh starts";
    QStringList toasts;
    QObject::connect(&c, &WeatherDialogController::toast, [&](const QString& t) { toasts << t; });
    QCoro::Task<> first = c.locateAndRefresh();
    // Made while the first call is still running, so it has to be ignored: one toast is expected,
    // not two.
    QCoro::Task<> second = c.locateAndRefresh();
    EXPECT_TRUE(c.locating());
    waitTask(std::move(first));
    waitTask(std::move(second));
    EXPECT_FALSE(c.locating());
    EXPECT_EQ(toasts, QStringList{"定位失败，已保留当前城市"});
}

}  // namespace
