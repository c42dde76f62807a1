// The weather dialog and the city picker on screen: built from a fetched
// forecast, driven by taps and typing, pictured at three sizes.
#include "utilities/city_picker_controller.h"
#include "utilities/ui/weather_dialog.h"
#include "services/credential_store.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "utilities/city_search.h"
#include "utilities/location_service.h"
#include "utilities/position_provider.h"
#include "utilities/weather_api.h"
#include "widgets/pressable.h"
#include "widgets/tovra_field.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using tovra::test::HttpReply;
using tovra::test::TestServer;
using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// A device that refuses its position for good and has none stored, so no test depends on where the
// machine is. The coroutines return without awaiting anything.
class ShotNoDevice : public PositionProvider {
public:
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::deniedForever; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::deniedForever; }
    QCoro::Task<std::optional<GeoPosition>> currentPosition(std::chrono::milliseconds) override { co_return std::nullopt; }
    QCoro::Task<std::optional<GeoPosition>> lastKnownPosition() override { co_return std::nullopt; }
};

// Builds an Open-Meteo style reply of parallel lists: entry i of each list in a block describes
// the same hour or day, so the lists of a block must stay equally long.
QByteArray forecast() {
    QJsonArray hours, htemp, hcode, days, dmax, dmin, dcode, drain;
    for (int i = 0; i < 8; ++i) {
        // Pads the hour to two digits; i from 0 to 7 gives 10:00 to 17:00.
        hours.append(QStringLiteral("2026-12-15T%1:00").arg(10 + i, 2, 10, QLatin1Char('0')));
        // Runs 18, 19, 20, 21 and then starts again at 18, so the hours do not all look alike.
        htemp.append(18 + i % 4);
        hcode.append(QJsonArray{0, 1, 2, 3, 61, 3, 2, 1}[i]);
    }
    for (int i = 0; i < 5; ++i) {
        days.append(QStringLiteral("2026-12-%1").arg(15 + i));
        // The highs fall from 24 to 20 and the lows from 15 to 11, so a high stays 9 above its
        // low.
        dmax.append(24 - i);
        dmin.append(15 - i);
        dcode.append(QJsonArray{1, 3, 61, 0, 2}[i]);
        // The 80 of the third day occurs once, which lets the dialog test look for the label 80%.
        drain.append(QJsonArray{0, 20, 80, 0, 10}[i]);
    }
    const QJsonObject body{
        {"current", QJsonObject{{"temperature_2m", 21.6}, {"relative_humidity_2m", 72}, {"apparent_temperature", 22.4},
                                {"weather_code", 1}, {"wind_speed_10m", 11.2}, {"wind_direction_10m", 120}}},
        {"hourly", QJsonObject{{"time", hours}, {"temperature_2m", htemp}, {"weather_code", hcode}}},
        {"daily", QJsonObject{{"time", days}, {"weather_code", dcode}, {"temperature_2m_max", dmax},
                              {"temperature_2m_min", dmin}, {"precipitation_probability_max", drain}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

struct Size {
    const char* name;
    int w, h;
};
// The names become part of the picture names, so they have to differ from each other.
const Size kSizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};

class WeatherDialogShotTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Reduced motion keeps the pictures from catching a dialog halfway through its opening.
        TovraMotion::setReduced(true);
        // Credentials stay in memory, away from the store of the user who runs the tests.
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        WeatherApi::setOpenMeteoHost(om.url());
        // The second weather service and the place lookup share the server that answers 503, so a
        // forecast can come from the first service alone.
        WeatherApi::setWttrHost(dead.url());
        GeoLookup::setHost(dead.url());
        CitySearch::setHost(geo.url());
        // A default reply serves however many requests come, where a queued one would be used up.
        om.setDefaultReply({.body = forecast()});
        dead.setDefaultReply({.status = 503});
        PositionProvider::setInstance(std::make_unique<ShotNoDevice>());
        // Comes after the hosts and providers are set, so whatever the fresh state asks for goes
        // to the test servers.
        AppState::instance().resetForTests();
    }
    void TearDown() override {
        // The global root is dropped first, and the short spin lets pending events run before the
        // state and the providers they may use are reset.
        Navigator::setRoot(nullptr);
        spin(20);
        AppState::instance().resetForTests();
        PositionProvider::setInstance(nullptr);
        WeatherApi::setOpenMeteoHost({});
        WeatherApi::setWttrHost({});
        GeoLookup::setHost({});
        CitySearch::setHost({});
        CredentialStore::setInstance(nullptr);
        TovraContext::applyAppTheme(false);
        TovraMotion::setReduced(false);
        AppFixture::TearDown();
    }
    // Makes a navigator inside the caller's window and registers it as the global root. The window
    // owns it, so the registration must not be used once the window is gone.
    Navigator* root(QWidget& host, QSize size) {
        host.resize(size);
        auto* nav = new Navigator(&host);
        nav->setGeometry(host.rect());
        Navigator::setRoot(nav);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QWidget; }));
        host.show();
        spin(20);
        return nav;
    }
    template <typename T>
    static T* find(QWidget& host, const QString& name) {
        // Gives null when nothing has that name, which the waits use both for a widget appearing
        // and for one going away.
        return host.findChild<T*>(name);
    }
    TestServer om, dead, geo;
};

TEST_F(WeatherDialogShotTest, DialogShowsTheForecastAndOpensThePicker) {
    // The forecast has to be in the state before the dialog opens; the check below stops the test
    // early if the fetch brought nothing.
    waitTask(AppState::instance().refreshWeather());
    ASSERT_FALSE(AppState::instance().weather().daily.isEmpty());
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const Size& s : kSizes) {
            QWidget host;
            Navigator* nav = root(host, QSize(s.w, s.h));
            showWeatherDialog(nav);
            ASSERT_TRUE(waitUntil([&] { return find<QWidget>(host, "weather-dialog") != nullptr; }));
            // Lets the layout settle after the dialog has been created, so the labels and the
            // picture show its final form.
            spin(40);
            EXPECT_NE(tovra::test::findLabel(&host, QStringLiteral("天气详情")), nullptr);
            EXPECT_NE(tovra::test::findLabel(&host, QStringLiteral("今天")), nullptr);
            EXPECT_NE(tovra::test::findLabel(&host, QStringLiteral("80%")), nullptr);
            EXPECT_NE(find<QWidget>(host, "weather-hourly"), nullptr);
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            tovra::test::saveShot(&host, QStringLiteral("weather-dialog-%1-%2").arg(QString::fromLatin1(s.name), theme));

            auto* change = find<Pressable>(host, "weather-change-city");
            ASSERT_NE(change, nullptr);
            // Emits the signal instead of clicking, so the step works at each size wherever the
            // button lies in the dialog.
            emit change->activated();
            ASSERT_TRUE(waitUntil([&] { return find<QWidget>(host, "city-picker") != nullptr; }));
            spin(40);
            // Nothing has been typed yet, so this chip is one the picker offers by itself.
            EXPECT_NE(find<QWidget>(host, "city-chip:北京"), nullptr);
            tovra::test::saveShot(&host, QStringLiteral("city-picker-%1-%2").arg(QString::fromLatin1(s.name), theme));
            // The window ends with this round and takes its navigator along; the global root must
            // let go of it first.
            Navigator::setRoot(nullptr);
        }
    }
}

TEST_F(WeatherDialogShotTest, TypingShowsHitsAndPickingClosesThePicker) {
    // One name is the beginning of the other, so the two rows can be told apart only by their full
    // names.
    geo.setDefaultReply({.body = R"({"results":[{"name":"杭州","latitude":30.27,"longitude":120.15,"admin1":"浙江","country":"中国"},
                                                {"name":"杭州湾","latitude":30.3,"longitude":121.2,"admin1":"浙江","country":"中国"}]})"});
    QWidget host;
    Navigator* nav = root(host, QSize(1024, 768));
    showCityPickerDialog(nav);
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(host, "city-picker") != nullptr; }));
    auto* field = find<TovraTextField>(host, "city-search");
    ASSERT_NE(field, nullptr);
    field->lineEdit()->setFocus();
    field->lineEdit()->insert(QStringLiteral("杭"));  // two quick keystrokes of an input method
    field->lineEdit()->insert(QStringLiteral("州"));
    // The pause ends by hand: a loaded machine must not stretch it.
    auto* picker = host.findChild<CityPickerController*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->debounceTimer()->isActive());
    // A request here would mean that the first character was searched on its own.
    EXPECT_TRUE(geo.requests().isEmpty()) << "nothing is asked before the pause";
    // Stopped first, or the real pause could end later and send a second search.
    picker->debounceTimer()->stop();
    // The timer's timeout is a private signal that other code cannot emit directly, so it is
    // invoked by name.
    QMetaObject::invokeMethod(picker->debounceTimer(), "timeout");
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(host, "city-row:杭州湾") != nullptr; }));
    // Two insertions and one request: the pause joined them into a single search.
    EXPECT_EQ(geo.requests().size(), 1);
    spin(30);
    tovra::test::saveShot(&host, QStringLiteral("city-picker-hits-tablet-light"));
    auto* row = find<Pressable>(host, "city-row:杭州");
    ASSERT_NE(row, nullptr);
    emit row->activated();
    // Waits until the picker is deleted, not just hidden, since the lookup finds hidden widgets
    // too.
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(host, "city-picker") == nullptr; }));
    // The pick has to reach the shared state, not merely close the dialog.
    EXPECT_EQ(AppState::instance().weatherCity(), QStringLiteral("杭州"));
}

}  // namespace
