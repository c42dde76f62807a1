/*
 * Turns weather records into the dialog's display strings and runs its located refresh. The text
 * functions are pure: each works from its arguments alone, and temperatures and wind speed are
 * shown as whole numbers through roundHalfAway. The controller relays the app state's change
 * signal as its own and adds one before and after locating, so a view rereads its texts and busy()
 * on each signal.
 */
#include "utilities/weather_dialog_controller.h"

#include "home/home_texts.h"
#include "state/app_state.h"
#include "utilities/weather_api.h"

#include <QPointer>

namespace {
// Halves go away from zero, so 21.5 gives "22°" and -0.5 gives "-1°". The number is an integer by
// then, so -0.4 gives "0°" without a minus sign.
QString _deg(double v) { return QString::number(roundHalfAway(v)) + QStringLiteral("°"); }
}  // namespace

QString WeatherDialogTexts::temp(const WeatherNow& w) { return QString::number(roundHalfAway(w.temp)); }

QString WeatherDialogTexts::descLine(const WeatherNow& w) { return w.desc() + QStringLiteral(" · ") + w.city; }

std::optional<QString> WeatherDialogTexts::highLow(const WeatherNow& w) {
    // first() needs a non-empty list, so this test has to stay ahead of it.
    if (w.daily.isEmpty()) return std::nullopt;
    const DailyWeather& d = w.daily.first();
    return QStringLiteral("最高 ") + _deg(d.tempMax) + QStringLiteral(" / 最低 ") + _deg(d.tempMin);
}

QString WeatherDialogTexts::feels(const WeatherNow& w) { return QStringLiteral("体感 ") + _deg(w.feelsLike); }

QString WeatherDialogTexts::humidity(const WeatherNow& w) {
    return QStringLiteral("湿度 ") + QString::number(w.humidity) + QStringLiteral("%");
}

QString WeatherDialogTexts::wind(const WeatherNow& w) {
    return w.windDirection() + QLatin1Char(' ') + QString::number(roundHalfAway(w.windSpeed)) + QStringLiteral(" km/h");
}

QString WeatherDialogTexts::hourLabel(const HourlyWeather& h, bool first) {
    if (first) return QStringLiteral("现在");
    // Only the hour is read, padded to two digits: a slot at 09:30 also reads "09:00".
    return QStringLiteral("%1:00").arg(h.time.time().hour(), 2, 10, QLatin1Char('0'));
}

QString WeatherDialogTexts::hourTemp(const HourlyWeather& h) { return _deg(h.temp); }

QString WeatherDialogTexts::dayLabel(const QDate& day, const QDate& today) {
    if (day.month() == today.month() && day.day() == today.day()) return QStringLiteral("今天");
    static const QString names = QStringLiteral("一二三四五六日");
    // Qt counts Monday as 1 and Sunday as 7, so Sunday takes index 6. The clamp keeps the index
    // inside the seven characters even for an invalid date, whose day of the week is 0.
    return QStringLiteral("周") + names.at(std::clamp(day.dayOfWeek(), 1, 7) - 1);
}

std::optional<QString> WeatherDialogTexts::rainChance(const DailyWeather& d) {
    if (d.chanceOfRain <= 0) return std::nullopt;
    return QString::number(d.chanceOfRain) + QStringLiteral("%");
}

QString WeatherDialogTexts::dayRange(const DailyWeather& d) {
    return _deg(d.tempMin) + QStringLiteral(" / ") + _deg(d.tempMax);
}

QString WeatherDialogTexts::emptyDaily(const std::optional<QString>& error) {
    return error.value_or(QStringLiteral("天气加载中…"));
}

WeatherDialogController::WeatherDialogController(QObject* parent) : QObject(parent) {
    AppState& app = AppState::instance();
    // Connected before the refresh is asked for, so a change signalled during that call is relayed
    // too.
    connect(&app, &AppState::changed, this, &WeatherDialogController::changed);
    if (app.weather().daily.isEmpty()) app.refreshWeather();
}

bool WeatherDialogController::busy() const { return m_locating || AppState::instance().weatherLoading(); }

QCoro::Task<> WeatherDialogController::locateAndRefresh() {
    // A call while one is running ends here, without a signal or a toast.
    if (m_locating) co_return;
    m_locating = true;
    emit changed();
    // The controller may be destroyed while the coroutine waits. The guarded pointer then turns
    // null, and no member may be touched after the wait until it has been tested.
    QPointer<WeatherDialogController> self(this);
    QCoro::Task<bool> run = AppState::instance().refreshWeatherWithLocation(true);
    const bool ok = co_await std::move(run);
    if (!self) co_return;
    // Cleared before the signal, so that listeners asking busy() see this run as finished.
    m_locating = false;
    emit changed();
    emit toast(ok ? QStringLiteral("已定位到 ") + AppState::instance().weatherCity()
                  : QStringLiteral("定位失败，已保留当前城市"));
}
