// The weather card shows the app state's weather: before a reading of the
// current place its figures are marked "尚未更新", never passed off as
// fetched, and the card shows no error of its own; a reading keeps its fetch
// time, and a failed refresh after it says so.
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <optional>
#include <QJsonObject>

#include "home/ui/weather_card.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"
#include "utilities/location_service.h"
#include "utilities/weather_api.h"

using namespace Qt::StringLiterals;
using tovra::test::TestServer;
using tovra::test::waitTask;

namespace {

// The card rounds the temperature, so 21.6 here is the "22°" the steps expect, and 72 is their
// "72%". Change a figure here and those expectations change with it.
QByteArray weatherCardForecast() {
    const QJsonObject body{
        {"current", QJsonObject{{"temperature_2m", 21.6}, {"relative_humidity_2m", 72}, {"apparent_temperature", 22.4},
                                {"weather_code", 1}, {"wind_speed_10m", 11.2}, {"wind_direction_10m", 120}}},
        {"daily", QJsonObject{{"time", QJsonArray{"2026-12-15"}}, {"weather_code", QJsonArray{1}},
                              {"temperature_2m_max", QJsonArray{24}}, {"temperature_2m_min", QJsonArray{15}}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

class WeatherCardTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        WeatherApi::setOpenMeteoHost(om.url());
        WeatherApi::setWttrHost(wttr.url());
        // The place lookup shares the second server, so no request from this test leaves the
        // machine.
        GeoLookup::setHost(wttr.url());
        // Both services refuse until a step sets a reply, which makes the first refresh fail
        // without further setup.
        om.setDefaultReply({.status = 503});
        wttr.setDefaultReply({.status = 503});
        AppState::instance().resetForTests();
    }
    void TearDown() override {
        AppState::instance().resetForTests();
        WeatherApi::setOpenMeteoHost({});
        WeatherApi::setWttrHost({});
        GeoLookup::setHost({});
        AppFixture::TearDown();
    }
    TestServer om, wttr;
};

}  // namespace

TEST_F(WeatherCardTest, FiguresWithoutAReadingAreMarkedNotYetUpdated) {
    WeatherCard card;
    // Declared outside the steps because the load is started in one step and awaited in the next.
    // The checks in between see the card while the new city has no reading.
    std::optional<QCoro::Task<>> pending;
    struct Step {
        const char* what;
        std::function<void()> act;
        QString temp, desc, humidity, updated;
    };
    // The steps share one card and one app state, so their order matters: each starts from what
    // the step before left behind.
    const Step steps[] = {
        {"before any refresh: the default weather", [] {}, u"26°"_s, WeatherNow::descOf(0), u"65%"_s, u"尚未更新"_s},
        {"both services fail: no error on the card", [] { waitTask(AppState::instance().refreshWeather()); }, u"26°"_s,
         WeatherNow::descOf(0), u"65%"_s, u"尚未更新"_s},
        {"a reading arrives",
         [this] {
             om.setDefaultReply({.body = weatherCardForecast()});
             waitTask(AppState::instance().refreshWeather());
         },
         u"22°"_s, WeatherNow::descOf(1), u"72%"_s, u"10:00 更新"_s},
        {"the next refresh fails an hour later",
         [this] {
             om.setDefaultReply({.status = 500});
             // The clock moves on an hour, yet the label must still say 10:00: it shows when the
             // figures were read, not when the refresh failed.
             Clock::advance(3600 * 1000);
             waitTask(AppState::instance().refreshWeather());
         },
         u"22°"_s, WeatherNow::descOf(1), u"72%"_s, u"10:00 更新 · 刷新失败"_s},
        {"another city is chosen: the old figures are not its reading",
         [&pending] { pending.emplace(AppState::instance().setWeatherCity(u"上海"_s, 31.23, 121.47)); }, u"22°"_s,
         WeatherNow::descOf(1), u"72%"_s, u"尚未更新"_s},
        {"and its load fails",
         [&pending] {
             waitTask(std::move(*pending));
             waitTask(AppState::instance().refreshWeather());
         },
         u"22°"_s, WeatherNow::descOf(1), u"72%"_s, u"尚未更新"_s},
    };
    for (const Step& s : steps) {
        s.act();
        const WeatherCardTexts& t = card.texts();
        EXPECT_EQ(t.temp, s.temp) << s.what;
        EXPECT_EQ(t.desc, s.desc) << s.what;
        EXPECT_EQ(t.humidity, s.humidity) << s.what;
        EXPECT_EQ(t.updated, s.updated) << s.what;
        // A screen reader must hear the same marking, so the accessible name has to end with the
        // label.
        EXPECT_TRUE(card.accessibleName().endsWith(s.updated)) << s.what;
    }
    // The place already names the chosen city although none of its loads succeeded.
    EXPECT_EQ(card.texts().place, u"上海"_s);
}

// The reading is 8 hours 50 minutes old but falls on the previous calendar day, and that is what
// adds the date. The time text alone cannot show this, so the day comes from readAt compared with
// now.
TEST(WeatherCardTexts, AReadingFromAnEarlierDayNamesItsDay) {
    WeatherNow w;
    w.temp = 3;
    w.city = u"北京"_s;
    w.updated = u"23:10"_s;
    const QDateTime now(QDate(2026, 12, 16), QTime(8, 0));
    const WeatherCardTexts t =
        WeatherCardTexts::of(w, {.readAt = QDateTime(QDate(2026, 12, 15), QTime(23, 10)), .now = now});
    EXPECT_EQ(t.updated, u"12月15日 23:10 更新"_s);
    EXPECT_EQ(t.temp, u"3°"_s);
}
