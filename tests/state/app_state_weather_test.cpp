/*
 * Drives the app state's weather logic against scripted local servers and checks the place, the
 * weather, the stored preferences, the error and the number of requests. A test scripts a reply,
 * starts a task such as a refresh, a choice of city or a locating run, and compares the state
 * before and after the reply arrives. The app state is one shared instance, so the fixture resets
 * it around each test, and loops that need a fresh start reset it again. Choosing a place starts a
 * refresh without waiting for its weather, which is why many checks come in two halves with
 * settle() between them.
 */
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "services/api.h"
#include "services/credential_store.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "utilities/location_service.h"
#include "utilities/position_provider.h"
#include "utilities/weather_api.h"
#include "utilities/weather_test_data.h"

using tovra::test::HttpReply;
using tovra::test::HttpRequest;
using tovra::test::TestServer;
using tovra::test::waitTask;
using tovra::test::waitUntil;
using namespace weather_test;

namespace {

// A device that never gives its position, so locating goes by address.
class NoDevice : public PositionProvider {
public:
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::deniedForever; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::deniedForever; }
    QCoro::Task<std::optional<GeoPosition>> currentPosition(std::chrono::milliseconds) override { co_return std::nullopt; }
    QCoro::Task<std::optional<GeoPosition>> lastKnownPosition() override { co_return std::nullopt; }
};

// Makes replies that can be told apart by their weather code. The stock body gives 61, so a 3 or a
// 71 in the state shows which reply was used. toObject() returns a copy, so the changed "current"
// has to be put back into the body or the new code would be lost.
QByteArray omBodyWithCode(int code) {
    QJsonObject body = openMeteoBody();
    QJsonObject current = body["current"].toObject();
    current["weather_code"] = code;
    body["current"] = current;
    return bytes(body);
}

// Returns the latitude as the text that was sent, so tests compare the exact spelling, such as
// "21.4735", and not a rounded number. Without that parameter the result is empty.
QString latitudeOf(const HttpRequest& r) {
    return QUrlQuery(QString::fromUtf8(r.query())).queryItemValue(QStringLiteral("latitude"));
}

// Gives each test its own set of servers and an app state that talks only to them for weather and
// locating. By default Open-Meteo answers well while the other two fail, so a test scripts just
// the part it is about.
class WeatherStateTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Api::setBaseUrl(backend.url(QStringLiteral("/plenkapi")));
        // Replaces the credential store with one in memory, so the tests neither read nor change
        // real credentials.
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        WeatherApi::setOpenMeteoHost(om.url());
        WeatherApi::setWttrHost(wttr.url());
        GeoLookup::setHost(geo.url());
        PositionProvider::setInstance(std::make_unique<NoDevice>());
        om.setDefaultReply({.body = bytes(openMeteoBody())});
        // With wttr failing, weather in the state can only come from the Open-Meteo reply, and a
        // test makes a whole refresh fail by breaking that one server.
        wttr.setDefaultReply({.status = 503});
        geo.setDefaultReply({.status = 500});
        // The reset comes after the hosts are set and before the signal is connected, so a change
        // it may announce is not counted in notes.
        app().resetForTests();
        QObject::connect(&app(), &AppState::changed, &m_ctx, [this] { ++notes; });
    }
    void TearDown() override {
        tovra::test::spin(20);
        // The state is reset while the hosts and stores are still in place; only then are they
        // cleared, in roughly the reverse order of SetUp.
        app().resetForTests();
        PositionProvider::setInstance(nullptr);
        GeoLookup::setHost({});
        WeatherApi::setOpenMeteoHost({});
        WeatherApi::setWttrHost({});
        CredentialStore::setInstance(nullptr);
        Api::setBaseUrl({});
        AppFixture::TearDown();
    }
    static AppState& app() { return AppState::instance(); }
    // Waits for the refresh under way (or a new one) to end.
    static void settle() { waitTask(app().refreshWeather()); }

    TestServer backend;
    TestServer om;
    TestServer wttr;
    TestServer geo;
    // Context of the connection made in SetUp. Qt drops the connection when this object is
    // destroyed, so the lambda, which holds the fixture's address, cannot run after the fixture is
    // gone.
    QObject m_ctx;
    // Number of changed() signals since SetUp connected to it. It is not set back by
    // resetForTests().
    int notes = 0;
};

}  // namespace

TEST_F(WeatherStateTest, DefaultsWithoutAStoredPlace) {
    // Used twice, before and after init(), to show that starting with nothing stored leaves each
    // default as it was.
    auto checkDefaults = [] {
        const WeatherNow& w = app().weather();
        EXPECT_DOUBLE_EQ(w.temp, 26.0);
        EXPECT_DOUBLE_EQ(w.feelsLike, 28.0);
        EXPECT_EQ(w.humidity, 65);
        EXPECT_DOUBLE_EQ(w.windSpeed, 8.0);
        EXPECT_DOUBLE_EQ(w.windDeg, 0.0);
        EXPECT_EQ(w.code, 0);
        EXPECT_EQ(w.city, QStringLiteral("北海"));
        EXPECT_EQ(w.updated, QStringLiteral("刚刚"));
        EXPECT_TRUE(w.hourly.isEmpty());
        EXPECT_TRUE(w.daily.isEmpty());
        EXPECT_DOUBLE_EQ(app().weatherLat(), 21.4735);
        EXPECT_DOUBLE_EQ(app().weatherLon(), 109.1193);
        EXPECT_EQ(app().weatherCity(), QStringLiteral("北海"));
        EXPECT_FALSE(app().weatherCityManual());
        EXPECT_FALSE(app().weatherError());
    };
    checkDefaults();
    EXPECT_FALSE(app().weatherLoading());

    // The delay keeps the first refresh unanswered while the defaults are checked again after
    // init(). With an immediate reply the code could already be 61 instead of 0.
    om.setDefaultReply({.body = bytes(openMeteoBody()), .delayMs = 200});
    waitTask(app().init());
    checkDefaults();
    // init ends by starting a refresh of the default place.
    settle();
    // A count of one shows that settle() joined the refresh begun by init() and did not start a
    // second.
    EXPECT_EQ(om.requestCount(), 1);
    EXPECT_EQ(latitudeOf(om.lastRequest()), QStringLiteral("21.4735"));
    EXPECT_EQ(app().weather().code, 61);
    EXPECT_EQ(app().weather().city, QStringLiteral("北海"));
    EXPECT_FALSE(app().weatherLoading());
}

TEST_F(WeatherStateTest, StoredPlaceIsRead) {
    // Each row is stored as text and read back by init(). Text that is no number gives the default
    // coordinates, and blanks around " -33.8679 " are ignored. "nan" and "inf" do parse as
    // doubles, so they show that values which are not finite are turned down too. The city is
    // judged on its own: the last row keeps its name although its coordinates fall back.
    struct Case {
        const char* lat;
        const char* lon;
        const char* city;  // nullptr: not stored
        bool manual;
        double wantLat, wantLon;
        const char* wantCity;
    } cases[] = {
        {"23.13", "113.26", "广州", true, 23.13, 113.26, "广州"},
        {"abc", "", nullptr, false, 21.4735, 109.1193, "北海"},
        {" -33.8679 ", "151.2093", "悉尼", false, -33.8679, 151.2093, "悉尼"},
        {"nan", "inf", "某地", false, 21.4735, 109.1193, "某地"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lat);
        app().resetForTests();
        waitTask(Prefs::setString("tovra_weather_lat", QString::fromUtf8(c.lat)));
        waitTask(Prefs::setString("tovra_weather_lon", QString::fromUtf8(c.lon)));
        // The second row must pass nullopt, because the first has left 广州 in the preferences and
        // the default name is expected only when no city is stored.
        waitTask(Prefs::setString("tovra_weather_city",
                                  c.city ? std::optional<QString>(QString::fromUtf8(c.city)) : std::nullopt));
        waitTask(Prefs::setBool("tovra_weather_city_manual", c.manual));
        waitTask(app().init());
        EXPECT_DOUBLE_EQ(app().weatherLat(), c.wantLat);
        EXPECT_DOUBLE_EQ(app().weatherLon(), c.wantLon);
        EXPECT_EQ(app().weatherCity(), QString::fromUtf8(c.wantCity));
        EXPECT_EQ(app().weather().city, QString::fromUtf8(c.wantCity));
        EXPECT_EQ(app().weatherCityManual(), c.manual);
        // Ends the refresh that init() started, before the next round resets the state. The check
        // after it shows that the fetched weather carries the stored city name as well.
        settle();
        EXPECT_EQ(app().weather().city, QString::fromUtf8(c.wantCity));
    }
}

TEST_F(WeatherStateTest, PlaceKeyHasThreeDecimals) {
    // The key is rounded, not cut: 21.4735 becomes 21.474, and 1.00049 becomes 1.000. Trailing
    // zeros stay, so 39.9 gives 39.900. Places that round to the same three decimals therefore
    // have the same key.
    struct Case { double lat, lon; const char* key; } cases[] = {
        {21.4735, 109.1193, "21.474,109.119"},
        {0, 0, "0.000,0.000"},
        {39.9, 116.4, "39.900,116.400"},
        {-33.8679, 151.2093, "-33.868,151.209"},
        {1.00049, 180, "1.000,180.000"},
    };
    for (const auto& c : cases) {
        waitTask(app().setWeatherCity(QStringLiteral("x"), c.lat, c.lon));
        EXPECT_EQ(app()._weatherKey(), QString::fromLatin1(c.key));
    }
}

TEST_F(WeatherStateTest, RefreshesOfOnePlaceShareOneFetch) {
    // Keeps the first fetch open long enough for the second call to find it under way.
    om.setDefaultReply({.body = bytes(openMeteoBody()), .delayMs = 150});
    auto first = app().refreshWeather();
    auto second = app().refreshWeather();
    ASSERT_TRUE(waitUntil([] { return app().weatherLoading(); }));
    EXPECT_FALSE(app().weatherError());
    waitTask(std::move(first));
    waitTask(std::move(second));
    EXPECT_EQ(om.requestCount(), 1);
    // Both sources are asked once in the same refresh, and the 503 from this one does not turn the
    // good result into an error.
    EXPECT_EQ(wttr.requestCount(), 1);
    EXPECT_FALSE(app().weatherLoading());
    EXPECT_EQ(app().weather().code, 61);
    EXPECT_EQ(notes, 2);  // loading on, then the result

    // Once it has ended, the next refresh fetches again.
    settle();
    EXPECT_EQ(om.requestCount(), 2);
}

TEST_F(WeatherStateTest, ANewerPlaceDropsTheOlderResult) {
    // The late reply must be without effect whether it brings weather or a failure. Code 3 occurs
    // nowhere else here, so it would show at once if the old result got through.
    struct Case { const char* name; HttpReply old; } cases[] = {
        {"old place answers", {.body = omBodyWithCode(3), .held = true}},
        {"old place fails", {.status = 500, .held = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the default place back, since the round before ended on 广州. The handler knows the
        // old request by the default latitude, 21.4735.
        app().resetForTests();
        om.clearRequests();
        // The handler stays installed after this round, so it captures its own copy of the reply
        // and not a reference to the loop's row.
        const HttpReply oldReply = c.old;
        om.setHandler([oldReply](const HttpRequest& r) -> HttpReply {
            if (latitudeOf(r) == QStringLiteral("21.4735")) return oldReply;
            return {.body = omBodyWithCode(61), .held = true};
        });
        om.setDefaultReply({});  // the handler decides
        auto old = app().refreshWeather();
        // The old request must have arrived before the place changes. Otherwise the order of the
        // two would be open and release(1) might answer the new one.
        ASSERT_TRUE(om.waitForRequests(1));
        waitTask(app().setWeatherCity(QStringLiteral("广州"), 23.13, 113.26));
        ASSERT_TRUE(om.waitForRequests(2));
        // Answered in order whatever the machine's load: the old place first.
        ASSERT_TRUE(waitUntil([&] { return om.heldCount() == 2; }));
        EXPECT_EQ(om.release(1), 1);
        waitTask(std::move(old));  // the old run has ended...
        tovra::test::spin(50);
        // ...and changed nothing: the new place still loads.
        EXPECT_TRUE(app().weatherLoading());
        EXPECT_FALSE(app().weatherError());
        // Code 0 is the default, so neither the old reply's 3 nor the new one's 61 has been
        // applied, while the city already names the new place.
        EXPECT_EQ(app().weather().code, 0);
        EXPECT_EQ(app().weather().city, QStringLiteral("广州"));
        EXPECT_EQ(om.release(), 1);
        ASSERT_TRUE(waitUntil([] { return !app().weatherLoading(); }));
        EXPECT_EQ(app().weather().code, 61);
        EXPECT_EQ(app().weather().city, QStringLiteral("广州"));
        EXPECT_EQ(om.requestCount(), 2);
    }
}

TEST_F(WeatherStateTest, AFailedFetchKeepsTheLastWeather) {
    settle();
    ASSERT_EQ(app().weather().code, 61);
    // Now both sources fail, which is what it takes to set the error. The values checked below are
    // those of the good fetch before it.
    om.setDefaultReply({.status = 500});
    settle();
    EXPECT_EQ(app().weatherError(), std::optional<QString>(QStringLiteral("天气加载失败")));
    EXPECT_EQ(app().weather().code, 61);
    EXPECT_DOUBLE_EQ(app().weather().temp, 12.5);
    EXPECT_FALSE(app().weatherLoading());
    // The next good fetch clears the error.
    om.setDefaultReply({.body = omBodyWithCode(71)});
    settle();
    EXPECT_FALSE(app().weatherError());
    EXPECT_EQ(app().weather().code, 71);
}

TEST_F(WeatherStateTest, SetWeatherCityStoresThePlaceAndRefreshes) {
    om.setDefaultReply({.body = bytes(openMeteoBody()), .delayMs = 100});
    waitTask(app().setWeatherCity(QStringLiteral("广州"), 23.13, 113.26));
    // The place is set before the weather arrives.
    EXPECT_GE(notes, 1);
    EXPECT_EQ(app().weatherCity(), QStringLiteral("广州"));
    EXPECT_EQ(app().weather().city, QStringLiteral("广州"));
    EXPECT_TRUE(app().weatherCityManual());
    EXPECT_EQ(Prefs::getString("tovra_weather_lat"), QStringLiteral("23.13"));
    EXPECT_EQ(Prefs::getString("tovra_weather_lon"), QStringLiteral("113.26"));
    EXPECT_EQ(Prefs::getString("tovra_weather_city"), QStringLiteral("广州"));
    EXPECT_TRUE(Prefs::getBool("tovra_weather_city_manual"));
    ASSERT_TRUE(om.waitForRequests(1));
    EXPECT_EQ(latitudeOf(om.lastRequest()), QStringLiteral("23.13"));
    settle();
    // Still one request: settle() waited for the refresh that setWeatherCity had started.
    EXPECT_EQ(om.requestCount(), 1);
    EXPECT_EQ(app().weather().city, QStringLiteral("广州"));
    EXPECT_EQ(app().weather().code, 61);
    // The automatic location no longer runs after a choice by hand.
    EXPECT_FALSE(waitTask(app().refreshWeatherWithLocation()));
    EXPECT_EQ(geo.requestCount(), 0);
}

TEST_F(WeatherStateTest, LocatingWithoutALocation) {
    // The device gives no position and the address lookup answers 500, so no place is found. The
    // default place then stays, nothing is stored, and no weather is requested.
    EXPECT_FALSE(waitTask(app().refreshWeatherWithLocation()));
    EXPECT_EQ(geo.requestCount(), 1);
    EXPECT_EQ(app().weatherCity(), QStringLiteral("北海"));
    EXPECT_FALSE(Prefs::contains("tovra_weather_lat"));
    // Tried once in this run: the automatic call does not ask again, the user's does.
    EXPECT_FALSE(waitTask(app().refreshWeatherWithLocation()));
    EXPECT_EQ(geo.requestCount(), 1);
    EXPECT_FALSE(waitTask(app().refreshWeatherWithLocation(true)));
    EXPECT_EQ(geo.requestCount(), 2);
    EXPECT_EQ(om.requestCount(), 0);
}

TEST_F(WeatherStateTest, LocatingMovesThePlace) {
    // The ending 市 is taken off, so 北京市 becomes 北京. A name of blanks only is replaced by 当前位置,
    // while its coordinates are still used.
    struct Case { const char* reply; const char* city; } cases[] = {
        {R"({"latitude":39.9,"longitude":116.4,"city":"北京市"})", "北京"},
        {R"({"latitude":39.9,"longitude":116.4,"city":"  "})", "当前位置"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.city);
        // Also lifts the limit of one automatic attempt per run; without the reset the second row
        // would not ask the server and the call would return false.
        app().resetForTests();
        geo.setDefaultReply({.body = c.reply});
        EXPECT_TRUE(waitTask(app().refreshWeatherWithLocation()));
        EXPECT_DOUBLE_EQ(app().weatherLat(), 39.9);
        EXPECT_DOUBLE_EQ(app().weatherLon(), 116.4);
        EXPECT_EQ(app().weatherCity(), QString::fromUtf8(c.city));
        EXPECT_EQ(app().weather().city, QString::fromUtf8(c.city));
        EXPECT_FALSE(app().weatherCityManual());
        EXPECT_EQ(Prefs::getString("tovra_weather_lat"), QStringLiteral("39.9"));
        EXPECT_EQ(Prefs::getString("tovra_weather_lon"), QStringLiteral("116.4"));
        EXPECT_EQ(Prefs::getString("tovra_weather_city"), QString::fromUtf8(c.city));
        // The fallback is true, so this passes only if false was really stored; a missing key
        // would fail.
        EXPECT_FALSE(Prefs::getBool("tovra_weather_city_manual", true));
        settle();
        EXPECT_EQ(latitudeOf(om.lastRequest()), QStringLiteral("39.9"));
        EXPECT_EQ(app().weather().city, QString::fromUtf8(c.city));
    }
}

TEST_F(WeatherStateTest, AHandChosenPlaceStaysUnlessTheUserLocates) {
    geo.setDefaultReply({.body = R"({"latitude":39.9,"longitude":116.4,"city":"北京市"})"});
    app().resetForTests();
    waitTask(app().setWeatherCity(QStringLiteral("广州"), 23.13, 113.26));
    EXPECT_FALSE(waitTask(app().refreshWeatherWithLocation()));
    EXPECT_EQ(geo.requestCount(), 0);
    EXPECT_EQ(app().weatherCity(), QStringLiteral("广州"));

    // Passing true marks the user's own request, which overrides the manual choice and clears its
    // mark in the state and in the preferences.
    EXPECT_TRUE(waitTask(app().refreshWeatherWithLocation(true)));
    EXPECT_EQ(app().weatherCity(), QStringLiteral("北京"));
    EXPECT_FALSE(app().weatherCityManual());
    EXPECT_FALSE(Prefs::getBool("tovra_weather_city_manual", true));

    // Stored as manual from an earlier run: the start-up location is skipped.
    app().resetForTests();
    // Stored after the reset and before init(), which is what reads the mark into the state.
    waitTask(Prefs::setBool("tovra_weather_city_manual", true));
    waitTask(app().init());
    EXPECT_FALSE(waitTask(app().refreshWeatherWithLocation()));
    // The one request is that of the user's call above; neither automatic call reached the server.
    EXPECT_EQ(geo.requestCount(), 1);
}

TEST_F(WeatherStateTest, AChoiceByHandWhileLocatingWins) {
    geo.setDefaultReply({.body = R"({"latitude":39.9,"longitude":116.4,"city":"北京市"})", .delayMs = 200});
    auto locating = app().refreshWeatherWithLocation();
    // Makes sure the lookup is already under way when the city is chosen, so this covers a choice
    // made during locating and not one made before it.
    ASSERT_TRUE(geo.waitForRequests(1));
    waitTask(app().setWeatherCity(QStringLiteral("广州"), 23.13, 113.26));
    // The lookup does answer with a valid place, yet the task returns false, because the choice
    // made meanwhile outranks it in the state and in the preferences.
    EXPECT_FALSE(waitTask(std::move(locating)));
    EXPECT_EQ(app().weatherCity(), QStringLiteral("广州"));
    EXPECT_TRUE(app().weatherCityManual());
    EXPECT_EQ(Prefs::getString("tovra_weather_city"), QStringLiteral("广州"));
}
