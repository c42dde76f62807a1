// The weather place and its shared refresh.
#include <QTimer>
#include <cmath>

#include "services/prefs.h"
#include "toolkit/clock.h"
#include "state/app_state.h"
#include "utilities/async_gate.h"
#include "utilities/location_service.h"
#include "utils/number_format.h"

namespace {
const QString kLatKey = QStringLiteral("tovra_weather_lat");
const QString kLonKey = QStringLiteral("tovra_weather_lon");
const QString kCityKey = QStringLiteral("tovra_weather_city");
const QString kManualKey = QStringLiteral("tovra_weather_city_manual");
constexpr double kDefaultLat = 21.4735;
constexpr double kDefaultLon = 109.1193;
const QString kDefaultCity = QStringLiteral("北海");

double storedCoordinate(const QString& key, double fallback) {
    const std::optional<QString> text = Prefs::getString(key);
    if (!text) return fallback;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}
}  // namespace

// One refresh that several callers wait for.
struct AppState::_WeatherRun {
    std::shared_ptr<AsyncGate> done = std::make_shared<AsyncGate>();
};

WeatherNow AppState::_defaultWeather() {
    WeatherNow w;
    w.temp = 26.0;
    w.feelsLike = 28.0;
    w.humidity = 65;
    w.windSpeed = 8.0;
    w.windDeg = 0.0;
    w.code = 0;
    w.city = kDefaultCity;
    w.updated = QStringLiteral("刚刚");
    return w;
}

QString AppState::_weatherKey() const {
    return QString::number(m_weatherLat, 'f', 3) + QLatin1Char(',') + QString::number(m_weatherLon, 'f', 3);
}

void AppState::_loadWeatherPlace() {
    m_weatherLat = storedCoordinate(kLatKey, kDefaultLat);
    m_weatherLon = storedCoordinate(kLonKey, kDefaultLon);
    m_weatherCity = Prefs::getString(kCityKey).value_or(kDefaultCity);
    m_weatherCityManual = Prefs::getBool(kManualKey, false);
    m_weather = m_weather.copyWith(m_weatherCity);
}

QCoro::Task<> AppState::refreshWeather() {
    const QString key = _weatherKey();
    std::shared_ptr<_WeatherRun> run;
    if (m_weatherRun && m_weatherRunKey == key) {
        run = m_weatherRun;
    } else {
        const int g = ++m_weatherGen;
        run = std::make_shared<_WeatherRun>();
        m_weatherRun = run;
        m_weatherRunKey = key;
        // Started on the next turn of the event loop, after the caller's own
        // synchronous work (a place change notifies first).
        QTimer::singleShot(0, this, [this, run, g] { _runWeather(run, g); });
    }
    const std::shared_ptr<AsyncGate> done = run->done;
    co_await AsyncGate::wait(done);
}

QCoro::Task<> AppState::_runWeather(std::shared_ptr<_WeatherRun> run, int g) {
    co_await _doRefreshWeather(g);
    // Cleared before the waiters wake, so a refresh asked for from there starts anew.
    if (m_weatherRun == run) {
        m_weatherRun.reset();
        m_weatherRunKey.clear();
    }
    run->done->open();
}

QCoro::Task<> AppState::_doRefreshWeather(int g) {
    // A newer refresh was asked for before this one began: it does the work.
    if (g != m_weatherGen) co_return;
    m_weatherLoading = true;
    m_weatherError.reset();
    notify();

    const QString city = m_weatherCity;
    const double lat = m_weatherLat;
    const double lon = m_weatherLon;
    std::optional<WeatherNow> result;
    try {
        result = co_await WeatherApi::fetch(city, lat, lon);
    } catch (...) {
    }
    // Only the newest generation writes the weather, its error and the loading flag.
    if (g != m_weatherGen) co_return;
    if (result) {
        m_weather = result->copyWith(m_weatherCity);
        m_weatherReadAt = Clock::now();
        m_weatherError.reset();
    } else {
        m_weatherError = QStringLiteral("天气加载失败");
    }
    m_weatherLoading = false;
    notify();
}

QCoro::Task<> AppState::setWeatherCity(QString name, double lat, double lon) {
    const QString before = _weatherKey();
    m_weatherLat = lat;
    m_weatherLon = lon;
    // The reading and its failure were the old place's: no figures until the
    // new one's arrive.
    if (_weatherKey() != before) {
        m_weatherReadAt.reset();
        m_weatherError.reset();
    }
    m_weatherCity = name;
    m_weatherCityManual = true;
    m_locationTried = true;
    m_weather = m_weather.copyWith(name);
    notify();
    const QString latText = NumberFormat::shortest(lat);
    const QString lonText = NumberFormat::shortest(lon);
    co_await Prefs::setString(kLatKey, latText);
    co_await Prefs::setString(kLonKey, lonText);
    co_await Prefs::setString(kCityKey, name);
    co_await Prefs::setBool(kManualKey, true);
    refreshWeather();
}

QCoro::Task<bool> AppState::refreshWeatherWithLocation(bool fromUser) {
    if (!fromUser && (m_weatherCityManual || m_locationTried)) co_return false;
    m_locationTried = true;
    const std::optional<GeoLocation> location = co_await LocationService::current();
    // A place chosen by hand meanwhile wins over the automatic one.
    if (!location || (!fromUser && m_weatherCityManual)) co_return false;

    const QString before = _weatherKey();
    m_weatherLat = location->lat;
    m_weatherLon = location->lon;
    if (_weatherKey() != before) {
        m_weatherReadAt.reset();
        m_weatherError.reset();
    }
    m_weatherCity = location->city.isEmpty() ? QStringLiteral("当前位置") : location->city;
    m_weatherCityManual = false;
    m_weather = m_weather.copyWith(m_weatherCity);
    notify();
    const QString latText = NumberFormat::shortest(m_weatherLat);
    const QString lonText = NumberFormat::shortest(m_weatherLon);
    const QString city = m_weatherCity;
    co_await Prefs::setString(kLatKey, latText);
    co_await Prefs::setString(kLonKey, lonText);
    co_await Prefs::setString(kCityKey, city);
    co_await Prefs::setBool(kManualKey, false);
    refreshWeather();
    co_return true;
}

void AppState::_resetWeatherForTests() {
    m_weather = _defaultWeather();
    m_weatherLoading = false;
    m_weatherError.reset();
    m_weatherReadAt.reset();
    m_weatherLat = kDefaultLat;
    m_weatherLon = kDefaultLon;
    m_weatherCity = kDefaultCity;
    m_weatherCityManual = false;
    m_locationTried = false;
    m_weatherRun.reset();
    m_weatherRunKey.clear();
    // Never back to 0: a run still under way keeps its old number and so
    // stays stale.
    ++m_weatherGen;
}
