/*
 * Checks the weather fetch from its small helpers up to the race between two services. The parser
 * tests hand JSON straight to the two parsers; the fetch tests use two local servers, one in the
 * place of each service, with replies set up before the fetch starts. A fetch asks both services,
 * takes the first success, and throws the later failure when neither succeeds. Hosts, time limit
 * and clock are shared by the whole process, so the fixture or the test that changes them puts
 * them back.
 */
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "services/api.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"
#include "utilities/weather_api.h"
#include "utilities/weather_test_data.h"
#include "utils/number_format.h"

using tovra::test::HttpReply;
using tovra::test::TestServer;
using tovra::test::waitTask;
using tovra::test::waitUntil;
using namespace weather_test;

namespace {

class WeatherApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The forecast drops hours that have passed and stamps the record with the time, so the
        // clock must stand still.
        Clock::setFixed(pinnedNow());
        WeatherApi::setOpenMeteoHost(om.url());
        WeatherApi::setWttrHost(wttr.url());
        // The accessor returns a reference, so the assignment sets the limit itself. TearDown
        // repeats it for the tests that shorten or lengthen it.
        WeatherApi::requestTimeout() = std::chrono::milliseconds(10000);
    }
    void TearDown() override {
        WeatherApi::setOpenMeteoHost({});
        WeatherApi::setWttrHost({});
        WeatherApi::requestTimeout() = std::chrono::milliseconds(10000);
        Clock::reset();
    }
    // The record, or the message of the failure.
    static std::variant<WeatherNow, QString> outcome(QCoro::Task<WeatherNow> task) {
        // Turns the two endings of a fetch into one value, so a table of cases can compare both.
        // An exception of another type passes through and fails the test.
        try {
            // The task is moved on because a coroutine task has a single owner; the caller's copy
            // is used up.
            return waitTask(std::move(task));
        } catch (const WeatherException& e) {
            return e.message;
        }
    }

    TestServer om;
    TestServer wttr;
};

// Gives the message when the parser refuses the body and an empty text when it accepts it, so a
// case that should fail is checked by a non-empty result.
QString parseFailure(const QJsonObject& body, bool wttr) {
    try {
        if (wttr) WeatherApi::_parseWttr(body, QStringLiteral("x"));
        else WeatherApi::_parseOpenMeteo(body, QStringLiteral("x"));
    } catch (const WeatherException& e) {
        return e.message;
    }
    return {};
}

}  // namespace

TEST(WeatherNowTest, DescriptionAndEmojiOfEveryCodeRange) {
    // Takes the edges of the code ranges and the gaps between them. Gaps such as 4, 68 and 94 read
    // as cloudy, and so does -1. The text and the emoji have ranges of their own: 58 is cloudy by
    // its text but still has the rain emoji.
    struct Case { int code; const char* desc; const char* emoji; } cases[] = {
        {0, "晴", "☀️"},      {1, "大致晴朗", "🌤️"}, {2, "多云", "⛅"},   {3, "阴", "☁️"},
        {4, "多云", "⛅"},    {45, "雾", "🌫️"},     {48, "雾", "🌫️"},   {51, "毛毛雨", "🌧️"},
        {57, "毛毛雨", "🌧️"}, {58, "多云", "🌧️"},   {61, "雨", "🌧️"},   {63, "雨", "🌧️"},
        {67, "雨", "🌧️"},     {68, "多云", "⛅"},    {71, "雪", "❄️"},   {77, "雪", "❄️"},
        {79, "多云", "⛅"},    {80, "阵雨", "🌦️"},   {82, "阵雨", "🌦️"}, {85, "阵雪", "🌨️"},
        {86, "阵雪", "🌨️"},   {94, "多云", "⛅"},    {95, "雷雨", "⛈️"}, {99, "雷雨", "⛈️"},
        {-1, "多云", "⛅"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        WeatherNow w;
        w.code = c.code;
        EXPECT_EQ(w.desc(), QString::fromUtf8(c.desc));
        EXPECT_EQ(w.emoji(), QString::fromUtf8(c.emoji));
    }
    // Spelled as code points because the difference cannot be seen in an editor: the sun carries
    // the variation selector FE0F and the cloud does not.
    EXPECT_EQ(WeatherNow::emojiOf(0), QString::fromUtf16(u"\u2600\uFE0F"));
    EXPECT_EQ(WeatherNow::emojiOf(2), QString::fromUtf16(u"\u26C5"));
}

TEST(WeatherNowTest, CopyWithReplacesOnlyThePlace) {
    WeatherNow w;
    w.temp = 3;
    w.code = 71;
    w.updated = QStringLiteral("07:05");
    // An hour in the list shows that the copy takes the forecast along and not just the plain
    // fields.
    w.hourly.append({QDateTime(QDate(2026, 1, 1), QTime(7, 0)), 71, 3});
    const WeatherNow c = w.copyWith(QStringLiteral("北京"));
    EXPECT_EQ(c.city, QStringLiteral("北京"));
    EXPECT_EQ(c.temp, 3);
    EXPECT_EQ(c.code, 71);
    EXPECT_EQ(c.updated, QStringLiteral("07:05"));
    EXPECT_EQ(c.hourly.size(), 1);
    // The original must stay without a city, since the call returns a changed copy.
    EXPECT_TRUE(w.city.isEmpty());
}

TEST(WeatherNowTest, WindDirection) {
    // Eight sectors of 45 degrees, each centred on its direction, so north runs from 337.5 to just
    // below 22.5. The lower edge belongs to a sector: 22.4 is north and 22.5 north-east. Angles
    // outside the circle are brought back first: -45 becomes 315, north-west, and 720 becomes 0.
    struct Case { double deg; const char* text; } cases[] = {
        {0, "北风"},   {350, "北风"},   {22.5, "东北风"}, {22.4, "北风"}, {90, "东风"},  {135, "东南风"},
        {180, "南风"}, {-45, "西北风"}, {337.4, "西北风"}, {337.5, "北风"}, {720, "北风"}, {-180, "南风"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deg);
        EXPECT_EQ(weatherWindDirection(c.deg), QString::fromUtf8(c.text));
    }
}

TEST(WeatherApiHelpers, WwoCodesBecomeWmo) {
    // Codes below 100 pass through unchanged, as 63 and 99 do. From 100 on a code is looked up,
    // and an unknown one such as 100 or 999 becomes 3, overcast.
    const std::pair<int, int> cases[] = {{113, 0},  {116, 2},  {119, 3},  {122, 3},  {143, 45}, {176, 51}, {179, 71},
                                         {182, 66}, {185, 66}, {200, 95}, {227, 75}, {248, 45}, {260, 48}, {296, 53},
                                         {302, 61}, {308, 65}, {320, 66}, {326, 71}, {332, 73}, {338, 75}, {350, 79},
                                         {353, 61}, {359, 65}, {365, 66}, {368, 71}, {371, 73}, {377, 79}, {395, 95},
                                         {63, 63},  {0, 0},    {99, 99},  {100, 3},  {999, 3}};
    for (auto [wwo, wmo] : cases) EXPECT_EQ(WeatherApi::_wwoToWmo(wwo), wmo) << wwo;
}

TEST(WeatherApiHelpers, LooseNumbers) {
    // The whole-number and decimal readings differ on purpose. The number 64.9 is cut towards zero
    // to 64, but the text "64.9" is no whole number and reads 0. Spaces around a text are ignored,
    // one wrong character makes it 0, and 1e12 stops at the largest int instead of overflowing.
    struct Case { QJsonValue v; int i; double d; } cases[] = {
        {QJsonValue(65), 65, 65},
        {QJsonValue("65"), 65, 65},
        {QJsonValue(" 65 "), 65, 65},
        {QJsonValue("6a"), 0, 0},
        {QJsonValue(64.9), 64, 64.9},
        {QJsonValue(-3.7), -3, -3.7},
        {QJsonValue("64.9"), 0, 64.9},
        {QJsonValue("-4"), -4, -4},
        {QJsonValue(), 0, 0},
        {QJsonValue(QJsonValue::Undefined), 0, 0},
        {QJsonValue(true), 0, 0},
        {QJsonValue("nan"), 0, 0},
        {QJsonValue(1e12), std::numeric_limits<int>::max(), 1e12},
    };
    for (const auto& c : cases) {
        // A JSON document has to hold an array or object, so the value is wrapped to be printed,
        // as in [64.9].
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.v}).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(WeatherApi::_i(c.v), c.i);
        EXPECT_DOUBLE_EQ(WeatherApi::_d(c.v), c.d);
    }
}

TEST(WeatherApiHelpers, CoordinateTexts) {
    // Three decimals, rounded and padded: 21.4735 becomes 21.474 and a plain 0 becomes 0.000.
    EXPECT_EQ(WeatherApi::_wttrPath(21.4735, 109.1193), QStringLiteral("/21.474,109.119"));
    EXPECT_EQ(WeatherApi::_wttrPath(-33.8679, 0), QStringLiteral("/-33.868,0.000"));
    // The shortest text that reads back as the same double: 0.1 + 0.2 needs 17 digits to differ
    // from 0.3. A whole number keeps its .0, and a tiny one is written out without an exponent.
    const std::pair<double, const char*> decimals[] = {
        {21.4735, "21.4735"}, {21, "21.0"}, {-0.5, "-0.5"}, {0.1 + 0.2, "0.30000000000000004"}, {1e-7, "0.0000001"}};
    for (auto [v, text] : decimals) EXPECT_EQ(NumberFormat::shortest(v), QString::fromLatin1(text));
}

TEST(WeatherApiHelpers, ClockIsHoursAndMinutes) {
    // The 59 seconds show that the time is cut to the minute and not rounded up to 07:06.
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(7, 5, 59)));
    EXPECT_EQ(WeatherApi::_clock(), QStringLiteral("07:05"));
    Clock::reset();
}

TEST(WeatherApiParse, OpenMeteoReply) {
    Clock::setFixed(pinnedNow());
    const WeatherNow w = WeatherApi::_parseOpenMeteo(openMeteoBody(), QStringLiteral("北海"));
    EXPECT_EQ(w.city, QStringLiteral("北海"));
    // Comes from the pinned clock and not from the reply.
    EXPECT_EQ(w.updated, QStringLiteral("14:20"));
    EXPECT_DOUBLE_EQ(w.temp, 12.5);
    EXPECT_DOUBLE_EQ(w.feelsLike, 10.1);
    EXPECT_EQ(w.humidity, 65);
    EXPECT_DOUBLE_EQ(w.windSpeed, 9.4);
    EXPECT_DOUBLE_EQ(w.windDeg, 135);
    EXPECT_EQ(w.code, 61);  // already WMO
    // The unparsable hour is skipped; its neighbours keep their own values.
    ASSERT_EQ(w.hourly.size(), 2);
    EXPECT_EQ(w.hourly[0].time, QDateTime(QDate(2026, 12, 15), QTime(14, 0)));
    EXPECT_EQ(w.hourly[1].time, QDateTime(QDate(2026, 12, 15), QTime(15, 0)));
    // The third hour's values would show up here shifted if the lists were filtered one by one
    // instead of by a common index.
    EXPECT_EQ(w.hourly[1].code, 3);
    EXPECT_DOUBLE_EQ(w.hourly[1].temp, 13);
    // An unparsable day gets the current time; a null chance of rain reads 0.
    ASSERT_EQ(w.daily.size(), 2);
    // A date without a time becomes midnight of that day.
    EXPECT_EQ(w.daily[0].date, QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
    EXPECT_EQ(w.daily[0].chanceOfRain, 80);
    EXPECT_DOUBLE_EQ(w.daily[0].tempMax, 14);
    EXPECT_EQ(w.daily[1].date, pinnedNow());
    EXPECT_DOUBLE_EQ(w.daily[1].tempMax, 15.5);
    EXPECT_EQ(w.daily[1].chanceOfRain, 0);
    Clock::reset();
}

TEST(WeatherApiParse, OpenMeteoOptionalAndRequiredParts) {
    QJsonObject noHourly = openMeteoBody();
    noHourly.remove("hourly");
    // The hourly part as a whole may be absent: the record then has no hours, and the rest is
    // still parsed.
    EXPECT_TRUE(WeatherApi::_parseOpenMeteo(noHourly, "x").hourly.isEmpty());

    QJsonObject noRain = openMeteoBody();
    // toObject() returns a copy, so the changed part has to be written back into the body, here
    // and in the helpers below.
    QJsonObject daily = noRain["daily"].toObject();
    daily.remove("precipitation_probability_max");
    noRain["daily"] = daily;
    EXPECT_EQ(WeatherApi::_parseOpenMeteo(noRain, "x").daily[0].chanceOfRain, 0);

    QJsonObject noHourCodes = openMeteoBody();
    QJsonObject hourly = noHourCodes["hourly"].toObject();
    hourly.remove("weather_code");
    noHourCodes["hourly"] = hourly;
    // With the codes absent altogether, the hour stays in the list with code 0.
    EXPECT_EQ(WeatherApi::_parseOpenMeteo(noHourCodes, "x").hourly[1].code, 0);

    // Removes one list from a part of a fresh body, so the cases do not affect each other.
    auto without = [](const char* part, const char* key) {
        QJsonObject b = openMeteoBody();
        QJsonObject o = b[part].toObject();
        o.remove(key);
        b[part] = o;
        return b;
    };
    // Makes one list a single entry shorter than the times beside it, which is a different fault
    // from having no list.
    auto shortList = [](const char* part, const char* key) {
        QJsonObject b = openMeteoBody();
        QJsonObject o = b[part].toObject();
        QJsonArray a = o[key].toArray();
        a.removeLast();
        o[key] = a;
        b[part] = o;
        return b;
    };
    QJsonObject noCurrent = openMeteoBody();
    noCurrent.remove("current");
    QJsonObject dailyNotObject = openMeteoBody();
    dailyNotObject["daily"] = QJsonArray();
    // Absent optional lists read as 0, but a list that is there and too short makes the whole
    // reply fail, even for the chance of rain. Required lists fail when they are absent.
    const std::pair<const char*, QJsonObject> failing[] = {
        {"no current", noCurrent},
        {"daily not an object", dailyNotObject},
        {"no daily codes", without("daily", "weather_code")},
        {"no daily minimum", without("daily", "temperature_2m_min")},
        {"short daily maximum", shortList("daily", "temperature_2m_max")},
        {"short chance of rain", shortList("daily", "precipitation_probability_max")},
        {"short hourly temperatures", shortList("hourly", "temperature_2m")},
    };
    // Asks just for a failure; the name tells which body was accepted by mistake.
    for (const auto& [name, body] : failing) EXPECT_FALSE(parseFailure(body, false).isEmpty()) << name;
}

TEST(WeatherApiParse, WttrReply) {
    Clock::setFixed(pinnedNow());
    // The second argument is the number of three-hour slots: 8 make a whole day, and the 3 of the
    // fourth day leave it without a noon slot.
    const QJsonArray days{wttrDay("2026-12-15", 8), wttrDay("2026-12-16", 8), wttrDay("2026-12-17", 8),
                          wttrDay("2026-12-18", 3), wttrDay("2026-12-19", 8)};
    const WeatherNow w = WeatherApi::_parseWttr(wttrBody(days), QStringLiteral("北海"));
    EXPECT_EQ(w.city, QStringLiteral("北海"));
    EXPECT_EQ(w.updated, QStringLiteral("14:20"));
    EXPECT_DOUBLE_EQ(w.temp, 21);
    EXPECT_DOUBLE_EQ(w.feelsLike, 23);
    EXPECT_EQ(w.humidity, 0);  // "6a"
    EXPECT_DOUBLE_EQ(w.windSpeed, 11);
    EXPECT_DOUBLE_EQ(w.windDeg, 350);
    EXPECT_EQ(w.code, 2);  // 116, partly cloudy
    EXPECT_EQ(w.windDirection(), QStringLiteral("北风"));

    // Days: the noon slot when there are more than four, else the last one.
    ASSERT_EQ(w.daily.size(), 5);
    EXPECT_EQ(w.daily[0].date, QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
    // Noon is the fifth slot, index 4, so a day needs more than four slots to have one.
    EXPECT_EQ(w.daily[0].code, 61);  // 302
    EXPECT_EQ(w.daily[0].chanceOfRain, 40);
    EXPECT_DOUBLE_EQ(w.daily[0].tempMax, 20);
    EXPECT_DOUBLE_EQ(w.daily[0].tempMin, 9);
    EXPECT_EQ(w.daily[3].code, 0);  // third of three slots: 113
    EXPECT_EQ(w.daily[3].chanceOfRain, 20);

    // Hours: at 14:20 today's 00:00-12:00 are gone, 15:00 onwards remain, 24 at most.
    ASSERT_EQ(w.hourly.size(), 24);
    // The days leave 3 + 8 + 8 + 3 + 8 = 30 hours, cut to 24. Indexes 0 to 2 are today, 3 to 10
    // the 16th, 11 to 18 the 17th, 19 to 21 the short 18th, and the last two the 19th.
    EXPECT_EQ(w.hourly[0].time, QDateTime(QDate(2026, 12, 15), QTime(15, 0)));
    EXPECT_EQ(w.hourly[2].time, QDateTime(QDate(2026, 12, 15), QTime(21, 0)));
    EXPECT_EQ(w.hourly[3].time, QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
    EXPECT_EQ(w.hourly[21].time, QDateTime(QDate(2026, 12, 18), QTime(6, 0)));
    EXPECT_EQ(w.hourly[23].time, QDateTime(QDate(2026, 12, 19), QTime(3, 0)));
    // The 16th starts at index 3 and noon is four slots on, hence 7.
    EXPECT_EQ(w.hourly[7].code, 61);  // 16th noon
    EXPECT_DOUBLE_EQ(w.hourly[7].temp, 14);
    Clock::reset();
}

TEST(WeatherApiParse, WttrOddDays) {
    Clock::setFixed(pinnedNow());
    // An unparsable day keeps its forecast (dated now) but gives no hours;
    // a day without hours is skipped.
    const QJsonArray days{wttrDay("someday", 8), wttrDay("2026-12-16", 0), wttrDay("2026-12-16", 2)};
    const WeatherNow w = WeatherApi::_parseWttr(wttrBody(days), "x");
    ASSERT_EQ(w.daily.size(), 2);
    EXPECT_EQ(w.daily[0].date, pinnedNow());
    EXPECT_EQ(w.daily[1].date, QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
    // Both hours come from the third entry; the first has no date to place its hours on, and the
    // second has no hours.
    ASSERT_EQ(w.hourly.size(), 2);
    EXPECT_EQ(w.hourly[0].time, QDateTime(QDate(2026, 12, 16), QTime(0, 0)));

    QJsonObject noCurrent = wttrBody();
    noCurrent["current_condition"] = QJsonArray();
    QJsonObject noWeather = wttrBody();
    noWeather.remove("weather");
    // An empty list and an absent one have to end in the same message.
    EXPECT_EQ(parseFailure(wttrBody(QJsonArray()), true), QStringLiteral("wttr no forecast"));
    EXPECT_EQ(parseFailure(noWeather, true), QStringLiteral("wttr no forecast"));
    EXPECT_FALSE(parseFailure(noCurrent, true).isEmpty());
    Clock::reset();
}

// The order of the two replies is set by holding the later one until the
// client has dealt with the earlier one (its reply object is gone), never
// by delays a loaded machine could swap.
TEST_F(WeatherApiTest, TheRaceTakesTheFirstSuccess) {
    const QByteArray omOk = bytes(openMeteoBody());
    const QByteArray wttrOk = bytes(wttrBody());
    // One round of the race. The service named first by omFirst answers at once and the other is
    // held back; code and message say how the fetch must end.
    struct Case {
        const char* name;
        HttpReply om;
        HttpReply wttr;
        bool omFirst;
        int code;             // of the winning record, -1 when the fetch fails
        // With two failures this is the message of the reply that came later, so swapping the
        // order changes the text.
        const char* message;  // of the failure
    } cases[] = {
        {"open-meteo slow, wttr fails early", {.body = omOk}, {.status = 500}, false, 61, ""},
        {"wttr first", {.body = omOk}, {.body = wttrOk}, false, 2, ""},
        {"open-meteo first, wttr later", {.body = omOk}, {.body = wttrOk}, true, 61, ""},
        {"open-meteo fails, wttr answers", {.status = 404}, {.body = wttrOk}, true, 2, ""},
        {"both fail: the last one's error", {.status = 500}, {.status = 503}, true, -1, "wttr 503"},
        {"both fail the other way round", {.body = "<html>"}, {.status = 503}, false, -1, "open-meteo bad reply"},
        {"empty forecast", {.status = 500}, {.body = bytes(wttrBody(QJsonArray()))}, true, -1, "wttr no forecast"},
    };
    // Qt makes a reply a child of its network manager, so counting the children tells how many
    // requests the client has not finished with.
    auto replies = [] { return Api::network()->findChildren<QNetworkReply*>().size(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loser of the round before may still be running; it has to be gone, or the counts
        // below would include it.
        ASSERT_TRUE(waitUntil([&] { return replies() == 0; }, 30000));
        // The table is const, so the replies are copied before one of them is marked as held.
        HttpReply omReply = c.om;
        HttpReply wttrReply = c.wttr;
        (c.omFirst ? wttrReply : omReply).held = true;
        om.enqueue(omReply);
        wttr.enqueue(wttrReply);
        auto fetch = WeatherApi::fetch(QStringLiteral("北海"), 21.4735, 109.1193);
        TestServer& later = c.omFirst ? wttr : om;
        // Two things must hold before the release: the later request has reached its server, and
        // the earlier reply is dealt with. The latter shows as a single remaining reply, or as a
        // fetch that is already done because the earlier one succeeded.
        ASSERT_TRUE(waitUntil([&] { return later.heldCount() == 1 && (replies() == 1 || fetch.isReady()); }, 30000));
        // Exactly one reply may be waiting. In the first case this lets the good reply out after
        // the other service has failed, and the fetch ends with code 61.
        EXPECT_EQ(later.release(), 1);
        const auto result = outcome(std::move(fetch));
        if (c.code >= 0) {
            ASSERT_TRUE(std::holds_alternative<WeatherNow>(result)) << std::get<QString>(result).toStdString();
            EXPECT_EQ(std::get<WeatherNow>(result).code, c.code);
            EXPECT_EQ(std::get<WeatherNow>(result).city, QStringLiteral("北海"));
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            EXPECT_EQ(std::get<QString>(result), QString::fromUtf8(c.message));
        }
    }
    // Both requests of every round took their queued reply; the losers' outcomes were dropped.
    EXPECT_TRUE(waitUntil([&] { return replies() == 0; }, 30000));
    // One request to each service a round: nothing was asked twice, and no round skipped a service
    // because the other had answered.
    EXPECT_EQ(om.requestCount(), int(std::size(cases)));
    EXPECT_EQ(wttr.requestCount(), int(std::size(cases)));
}

// Told apart by order, not by the clock: the loser answers only after a
// minute and has a minute before its time limit, so a fetch that waited for
// it could not end before the guard gives up, however loaded the machine.
TEST_F(WeatherApiTest, TheWinnerDoesNotWaitForTheLoser) {
    // The limit is raised so that the slow reply is not ended early by its timeout, which could
    // look like a fetch that did not wait.
    WeatherApi::requestTimeout() = std::chrono::milliseconds(60000);
    om.enqueue({.body = bytes(openMeteoBody())});
    wttr.enqueue({.body = bytes(wttrBody()), .delayMs = 60000});
    auto fetch = WeatherApi::fetch(QStringLiteral("北海"), 21.4735, 109.1193);
    ASSERT_TRUE(waitUntil([&] { return fetch.isReady(); }, 30000));
    // Code 61 belongs to the first service's reply; the other body would give 2.
    EXPECT_EQ(waitTask(std::move(fetch)).code, 61);
    ASSERT_EQ(wttr.requestCount(), 1);
    // The loser runs on to its own end (here its server going away) and is dropped.
    wttr.stop();
    // Waits for the abandoned request to go, so that it does not run on into the next test.
    EXPECT_TRUE(waitUntil([] { return Api::network()->findChildren<QNetworkReply*>().isEmpty(); }, 30000));
}

TEST_F(WeatherApiTest, RequestsAsTheServicesExpectThem) {
    om.enqueue({.body = bytes(openMeteoBody())});
    waitTask(WeatherApi::fetch(QStringLiteral("北海"), 21.4735, 109.1193));
    // The fetch can end with the first success while the other request is still on its way, so
    // both arrivals are awaited before they are read.
    ASSERT_TRUE(om.waitForRequests(1));
    ASSERT_TRUE(wttr.waitForRequests(1));
    const auto omRequest = om.lastRequest();
    EXPECT_EQ(omRequest.method, "GET");
    EXPECT_EQ(omRequest.path(), "/v1/forecast");
    const QUrlQuery q(QString::fromUtf8(omRequest.query()));
    const std::pair<const char*, const char*> items[] = {
        {"latitude", "21.4735"},
        {"longitude", "109.1193"},
        {"current", "temperature_2m,relative_humidity_2m,apparent_temperature,weather_code,wind_speed_10m,wind_direction_10m"},
        {"daily", "weather_code,temperature_2m_max,temperature_2m_min,precipitation_probability_max,sunrise,sunset"},
        {"hourly", "temperature_2m,weather_code,precipitation_probability"},
        {"timezone", "Asia/Shanghai"},
        {"forecast_days", "7"},
        {"forecast_hours", "24"},
    };
    // Decoded fully, so the commas and the slash compare equal whether or not they were escaped on
    // the way.
    for (auto [key, value] : items)
        EXPECT_EQ(q.queryItemValue(key, QUrl::FullyDecoded), QString::fromLatin1(value)) << key;
    // The token header must not be sent along to an outside weather service.
    EXPECT_FALSE(omRequest.hasHeader("X-Plenk-Token"));

    const auto wttrRequest = wttr.lastRequest();
    // This service gets the position rounded to three decimals, while the other one gets it in
    // full.
    EXPECT_EQ(wttrRequest.path(), "/21.474,109.119");
    const QUrlQuery wq(QString::fromUtf8(wttrRequest.query()));
    EXPECT_EQ(wq.queryItemValue("format"), QStringLiteral("j1"));
    EXPECT_EQ(wq.queryItemValue("lang"), QStringLiteral("zh"));
}

TEST_F(WeatherApiTest, EachRequestHasItsTimeLimit) {
    // Both delays, 1000 and 600, lie well above the limit of 150, so neither reply can arrive in
    // time.
    WeatherApi::requestTimeout() = std::chrono::milliseconds(150);
    om.enqueue({.body = bytes(openMeteoBody()), .delayMs = 1000});
    wttr.enqueue({.body = bytes(wttrBody()), .delayMs = 600});
    const auto result = outcome(WeatherApi::fetch(QStringLiteral("北海"), 21.4735, 109.1193));
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    // Either service may time out last, so the name in front is left open and just the ending is
    // compared.
    EXPECT_TRUE(std::get<QString>(result).endsWith(QStringLiteral("timeout")));
}

TEST(WeatherApiHosts, TheTestHarnessHasNoBuiltInHosts) {
    // An empty host means none was set, and under the test harness there is no built-in one to
    // fall back on, so a forgotten host cannot reach the real service.
    WeatherApi::setOpenMeteoHost({});
    WeatherApi::setWttrHost({});
    EXPECT_TRUE(WeatherApi::openMeteoHost().isEmpty());
    EXPECT_TRUE(WeatherApi::wttrHost().isEmpty());
    try {
        waitTask(WeatherApi::fetch(QStringLiteral("北海"), 21.4735, 109.1193));
        // Reached only when the fetch returns without throwing, which would otherwise pass
        // unnoticed.
        ADD_FAILURE() << "fetched without a host";
    } catch (const WeatherException& e) {
        // Both services fail here, and the message kept is that of the second one.
        EXPECT_EQ(e.message, QStringLiteral("wttr no host"));
    }
    WeatherApi::setOpenMeteoHost(QStringLiteral("http://127.0.0.1:1/"));
    // The trailing slash is cut because the request path brings its own, as in /v1/forecast.
    EXPECT_EQ(WeatherApi::openMeteoHost(), QStringLiteral("http://127.0.0.1:1"));
    WeatherApi::setOpenMeteoHost({});
}
