/*
 * Gets the weather for a place from two public services at once and keeps whichever good answer
 * arrives first. WeatherApi::fetch starts one coroutine per service; each builds its URL, loads a
 * JSON object through getObject and hands it to its own parser, which fills the same WeatherNow
 * record. Problems met along the way are thrown as WeatherException by fail, and the race passes
 * an error on to the caller when no service succeeds. Host overrides and the request timeout are
 * process-wide statics read when a request starts, so they must be set before fetch is called.
 */
#include "utilities/weather_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrlQuery>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "services/platform_native.h"
#include "services/public_http.h"
#include "toolkit/clock.h"
#include "toolkit/json_number.h"
#include "utilities/async_gate.h"
#include "utils/links.h"
#include "utils/number_format.h"

namespace {

// A function-local static is built on first use, so it does not depend on the initialisation order
// of other globals. The reference lets the setter write to the same string that hostOf reads.
QString& openMeteoOverride() {
    static QString h;
    return h;
}

QString& wttrOverride() {
    static QString h;
    return h;
}


// Being noreturn matters to callers: the switch in getObject has no break after its failing cases,
// and requiredList dereferences its optional straight after the check.
[[noreturn]] void fail(const QString& message) { throw WeatherException(message); }

// A member that may be absent (or null) but, when present, must be a list.
std::optional<QJsonArray> optionalList(const QJsonObject& o, const char* key, const QString& service) {
    // value() yields Undefined for a missing key, so an empty object gives nullopt for whichever
    // key is asked. Callers rely on nullopt being distinct from an empty list: a missing column
    // can get a default, while one that is too short fails in at().
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isArray()) fail(service + QStringLiteral(" bad ") + QLatin1String(key));
    return v.toArray();
}

// An empty list passes here; it fails later in at() if there is a day to fill from it.
QJsonArray requiredList(const QJsonObject& o, const char* key, const QString& service) {
    const auto list = optionalList(o, key, service);
    if (!list) fail(service + QStringLiteral(" no ") + QLatin1String(key));
    return *list;
}

// QJsonArray::at gives Undefined past the end, which _i and _d would turn into 0. Without this
// check a truncated column would show up as believable zero-degree readings. The lower bound is
// not tested, so i must not be negative.
QJsonValue at(const QJsonArray& list, qsizetype i, const QString& service) {
    if (i >= list.size()) fail(service + QStringLiteral(" short list"));
    return list.at(i);
}

// An index past the end yields Undefined, which is not an object, so it ends in "bad entry" as
// well.
QJsonObject objectAt(const QJsonArray& list, qsizetype i, const QString& service) {
    const QJsonValue v = list.at(i);
    if (!v.isObject()) fail(service + QStringLiteral(" bad entry"));
    return v.toObject();
}

// An ISO date-time, or an ISO date taken as its local midnight. Times with
// no offset are local as they stand; an invalid value when nothing parses.
QDateTime parseIsoDateTime(const QJsonValue& v) {
    if (!v.isString()) return {};
    const QString text = v.toString().trimmed();
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (d.isValid()) t = d.startOfDay();
    }
    // Text with an offset is moved to local time so that it can be compared with the local clock:
    // "2024-05-01T04:00:00Z" becomes 12:00 on a device at UTC+8.
    if (t.isValid() && t.timeSpec() != Qt::LocalTime) t = t.toLocalTime();
    return t;
}

std::optional<QJsonObject> decodeObject(const QByteArray& body) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(body);
    if (utf8.hasError()) return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    // Well-formed JSON whose top level is a list is refused too, since the parsers look up members
    // by name. getObject reports nullopt as "bad reply".
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

// Both parameters are taken by value because the coroutine outlives the call that started it;
// references could dangle once it suspends.
QCoro::Task<QJsonObject> getObject(QString service, QUrl url) {
    const std::chrono::milliseconds limit = WeatherApi::requestTimeout();
    const PublicReply reply = co_await PublicHttp::get(url, limit);
    // The status and body are examined only after the outcome is known to be Reply.
    switch (reply.outcome) {
        case PublicReply::Outcome::TimedOut: fail(service + QStringLiteral(" timeout"));
        case PublicReply::Outcome::NetworkError: fail(service + QStringLiteral(" network error"));
        case PublicReply::Outcome::Reply: break;
    }
    // Statuses other than 200 fail, other 2xx codes included, with a message such as "wttr 503".
    if (reply.status != 200) fail(service + QLatin1Char(' ') + QString::number(reply.status));
    const std::optional<QJsonObject> body = decodeObject(reply.body);
    if (!body) fail(service + QStringLiteral(" bad reply"));
    co_return *body;
}

// An override wins even under test. Without one, a test run gets an empty host, and the service
// coroutines then fail with "no host" before making a request.
QString hostOf(const QString& override, const char* builtIn) {
    if (!override.isEmpty()) return override;
    return Platform::isTest() ? QString() : QString::fromLatin1(builtIn);
}

// State shared by the watchers and the waiting _firstSuccess. It is held by shared_ptr because the
// slower watcher still uses it after the winner's result has been returned. pending counts the
// tasks that have not failed yet. Nothing is locked, so the watchers must resume on one thread.
struct Race {
    std::shared_ptr<AsyncGate> gate = std::make_shared<AsyncGate>();
    std::optional<WeatherNow> value;
    std::exception_ptr error;
    int pending = 0;
};

// Runs one contender to its end and records how it went. Nobody awaits the task this returns, so
// an exception has to be caught here; if it escaped, pending would never reach zero and the waiter
// would hang.
QCoro::Task<> watch(QCoro::Task<WeatherNow> future, std::shared_ptr<Race> race) {
    std::optional<WeatherNow> value;
    std::exception_ptr error;
    try {
        value = co_await std::move(future);
    } catch (...) {
        error = std::current_exception();
    }
    if (race->gate->isOpen()) co_return;  // decided already: this outcome is dropped
    if (value) {
        // The value is stored before the gate opens because the waiter reads it as soon as it
        // resumes.
        race->value = std::move(value);
        race->gate->open();
    } else if (--race->pending == 0) {
        race->error = error;
        race->gate->open();
    }
}

// Service names that prefix the error messages, as in "open-meteo timeout".
const QString kOpenMeteo = QStringLiteral("open-meteo");
const QString kWttr = QStringLiteral("wttr");

}  // namespace

// ---------------------------------------------------------------- record

QString weatherWindDirection(double degrees) {
    // Eight sectors of 45 degrees, clockwise from north and each centred on its direction. 350 /
    // 45 rounds to 8, and the modulo wraps that to 0, north. -90 becomes 270, index 6, west. A
    // reading that is not finite counts as 0, so north.
    static const char* const names[] = {"北", "东北", "东", "东南", "南", "西南", "西", "西北"};
    if (!std::isfinite(degrees)) degrees = 0;
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    const int index = int(std::round(d / 45.0)) % 8;  // std::round: halves away from zero
    return QString::fromUtf8(names[index]) + QStringLiteral("风");
}

WeatherNow WeatherNow::copyWith(const QString& cityName) const {
    WeatherNow copy = *this;
    copy.city = cityName;
    return copy;
}

// Codes between the listed ranges, and negative ones, get the same text as code 2. The
// thunderstorm test has no upper limit.
QString WeatherNow::descOf(int code) {
    if (code == 0) return QStringLiteral("晴");
    if (code == 1) return QStringLiteral("大致晴朗");
    if (code == 2) return QStringLiteral("多云");
    if (code == 3) return QStringLiteral("阴");
    if (code == 45 || code == 48) return QStringLiteral("雾");
    if (code >= 51 && code <= 57) return QStringLiteral("毛毛雨");
    if (code >= 61 && code <= 67) return QStringLiteral("雨");
    if (code >= 71 && code <= 77) return QStringLiteral("雪");
    if (code >= 80 && code <= 82) return QStringLiteral("阵雨");
    if (code == 85 || code == 86) return QStringLiteral("阵雪");
    if (code >= 95) return QStringLiteral("雷雨");
    return QStringLiteral("多云");
}

// Keep the ranges in step with descOf. Drizzle and rain share one picture here, so they form a
// single range. The trailing U+FE0F asks for the colour emoji form of characters that may
// otherwise be drawn as plain text symbols.
QString WeatherNow::emojiOf(int code) {
    if (code == 0) return QStringLiteral("\u2600\uFE0F");
    if (code == 1) return QStringLiteral("\U0001F324\uFE0F");
    if (code == 2) return QStringLiteral("\u26C5");
    if (code == 3) return QStringLiteral("\u2601\uFE0F");
    if (code == 45 || code == 48) return QStringLiteral("\U0001F32B\uFE0F");
    if (code >= 51 && code <= 67) return QStringLiteral("\U0001F327\uFE0F");
    if (code >= 71 && code <= 77) return QStringLiteral("\u2744\uFE0F");
    if (code >= 80 && code <= 82) return QStringLiteral("\U0001F326\uFE0F");
    if (code == 85 || code == 86) return QStringLiteral("\U0001F328\uFE0F");
    if (code >= 95) return QStringLiteral("\u26C8\uFE0F");
    return QStringLiteral("\u26C5");
}

// ---------------------------------------------------------------- settings

QString WeatherApi::openMeteoHost() { return hostOf(openMeteoOverride(), "https://api.open-meteo.com"); }
void WeatherApi::setOpenMeteoHost(const QString& host) { openMeteoOverride() = withoutTrailingSlashes(host); }
QString WeatherApi::wttrHost() { return hostOf(wttrOverride(), "https://wttr.in"); }
void WeatherApi::setWttrHost(const QString& host) { wttrOverride() = withoutTrailingSlashes(host); }

// Returned by reference so that callers can change it. getObject copies the value before it
// suspends, so a change affects later requests and not those in flight.
std::chrono::milliseconds& WeatherApi::requestTimeout() {
    static std::chrono::milliseconds limit{10000};
    return limit;
}

// ---------------------------------------------------------------- the race

QCoro::Task<WeatherNow> WeatherApi::fetch(QString city, double lat, double lon) {
    // QCoro tasks start running when they are created, so both requests are under way before the
    // first co_await. An exception such as "no host" stays inside its task and does not stop the
    // other from starting.
    std::vector<QCoro::Task<WeatherNow>> futures;
    futures.push_back(_openMeteo(city, lat, lon));
    futures.push_back(_wttr(city, lat, lon));
    const WeatherNow result = co_await _firstSuccess(std::move(futures));
    co_return result;
}

QCoro::Task<WeatherNow> WeatherApi::_firstSuccess(std::vector<QCoro::Task<WeatherNow>> futures) {
    auto race = std::make_shared<Race>();
    // Must be set before the first watch call: a task that has already failed is counted down at
    // once, inside that call.
    race->pending = int(futures.size());
    // With no contenders nobody would open the gate, and the wait below would never end.
    if (futures.empty()) fail(QStringLiteral("no weather service"));
    for (auto& future : futures) watch(std::move(future), race);
    co_await AsyncGate::wait(race->gate);
    if (race->value) {
        const WeatherNow value = *race->value;
        co_return value;
    }
    // An open gate without a value means that the last contender failed, so error is set.
    // Rethrowing keeps the original exception type.
    std::rethrow_exception(race->error);
}

// ---------------------------------------------------------------- Open-Meteo

QCoro::Task<WeatherNow> WeatherApi::_openMeteo(QString city, double lat, double lon) {
    const QString host = openMeteoHost();
    if (host.isEmpty()) fail(kOpenMeteo + QStringLiteral(" no host"));
    QUrl url(host + QStringLiteral("/v1/forecast"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("latitude"), NumberFormat::shortest(lat));
    query.addQueryItem(QStringLiteral("longitude"), NumberFormat::shortest(lon));
    query.addQueryItem(QStringLiteral("current"),
                       QStringLiteral("temperature_2m,relative_humidity_2m,apparent_temperature,weather_code,"
                                      "wind_speed_10m,wind_direction_10m"));
    query.addQueryItem(QStringLiteral("daily"),
                       QStringLiteral("weather_code,temperature_2m_max,temperature_2m_min,"
                                      "precipitation_probability_max,sunrise,sunset"));
    query.addQueryItem(QStringLiteral("hourly"), QStringLiteral("temperature_2m,weather_code,precipitation_probability"));
    // The reply gives wall-clock times of this zone without an offset, and parseIsoDateTime keeps
    // such times as they stand. The stored hours are therefore those of this zone, whatever zone
    // the device is in.
    query.addQueryItem(QStringLiteral("timezone"), QStringLiteral("Asia/Shanghai"));
    query.addQueryItem(QStringLiteral("forecast_days"), QStringLiteral("7"));
    // _parseWttr stops at 24 hourly entries too, so neither source gives a longer strip.
    query.addQueryItem(QStringLiteral("forecast_hours"), QStringLiteral("24"));
    url.setQuery(query);
    const QJsonObject body = co_await getObject(kOpenMeteo, url);
    const WeatherNow result = _parseOpenMeteo(body, city);
    co_return result;
}

// The reply is laid out in columns: parallel lists in which index i of each belongs to the same
// hour or day. The current and daily blocks are required, the hourly one is not.
WeatherNow WeatherApi::_parseOpenMeteo(const QJsonObject& body, const QString& city) {
    const QJsonValue currentV = body.value(QStringLiteral("current"));
    const QJsonValue dailyV = body.value(QStringLiteral("daily"));
    if (!currentV.isObject()) fail(kOpenMeteo + QStringLiteral(" no current"));
    if (!dailyV.isObject()) fail(kOpenMeteo + QStringLiteral(" no daily"));
    const QJsonObject current = currentV.toObject();
    const QJsonObject daily = dailyV.toObject();
    const QJsonValue hourlyV = body.value(QStringLiteral("hourly"));
    // An empty object stands in for a missing hourly block; its lists then come back as nullopt
    // and the hourly result stays empty instead of failing the whole reply.
    const QJsonObject hourly = hourlyV.isObject() ? hourlyV.toObject() : QJsonObject();

    WeatherNow w;
    const QJsonArray hourTimes = optionalList(hourly, "time", kOpenMeteo).value_or(QJsonArray());
    const auto hourCodes = optionalList(hourly, "weather_code", kOpenMeteo);
    const auto hourTemps = optionalList(hourly, "temperature_2m", kOpenMeteo);
    for (qsizetype i = 0; i < hourTimes.size(); ++i) {
        const QDateTime t = parseIsoDateTime(hourTimes.at(i));
        // An hour without a readable time is left out, because it has no place on the strip.
        if (!t.isValid()) continue;
        HourlyWeather h;
        h.time = t;
        // A column that is absent gives 0 for each hour, but one that is present and shorter than
        // the time list throws.
        h.code = hourCodes ? _i(at(*hourCodes, i, kOpenMeteo)) : 0;
        h.temp = hourTemps ? _d(at(*hourTemps, i, kOpenMeteo)) : 0;
        w.hourly.append(h);
    }

    const QJsonArray dayTimes = optionalList(daily, "time", kOpenMeteo).value_or(QJsonArray());
    // These three are demanded even when the time list is empty, so a reply without them loses the
    // race to the other service.
    const QJsonArray dayCodes = requiredList(daily, "weather_code", kOpenMeteo);
    const QJsonArray dayMax = requiredList(daily, "temperature_2m_max", kOpenMeteo);
    const QJsonArray dayMin = requiredList(daily, "temperature_2m_min", kOpenMeteo);
    const auto dayRain = optionalList(daily, "precipitation_probability_max", kOpenMeteo);
    for (qsizetype i = 0; i < dayTimes.size(); ++i) {
        const QDateTime t = parseIsoDateTime(dayTimes.at(i));
        DailyWeather d;
        // Unlike an hour, a day with an unreadable date is kept and given the present time as its
        // date.
        d.date = t.isValid() ? t : Clock::now();
        d.code = _i(at(dayCodes, i, kOpenMeteo));
        d.tempMax = _d(at(dayMax, i, kOpenMeteo));
        d.tempMin = _d(at(dayMin, i, kOpenMeteo));
        d.chanceOfRain = dayRain ? _i(at(*dayRain, i, kOpenMeteo)) : 0;
        w.daily.append(d);
    }

    w.temp = _d(current.value(QStringLiteral("temperature_2m")));
    w.feelsLike = _d(current.value(QStringLiteral("apparent_temperature")));
    w.humidity = _i(current.value(QStringLiteral("relative_humidity_2m")));
    w.windSpeed = _d(current.value(QStringLiteral("wind_speed_10m")));
    w.windDeg = _d(current.value(QStringLiteral("wind_direction_10m")));
    w.code = _i(current.value(QStringLiteral("weather_code")));
    // The time at which the reply was parsed on this device, not the time of the observation.
    w.updated = _clock();
    w.city = city;
    return w;
}

// ---------------------------------------------------------------- wttr

QString WeatherApi::_wttrPath(double lat, double lon) {
    // Fixed notation with three decimals, so no exponent can appear in the path: 39.9042 and
    // 116.4074 give "/39.904,116.407".
    return QLatin1Char('/') + QString::number(lat, 'f', 3) + QLatin1Char(',') + QString::number(lon, 'f', 3);
}

QCoro::Task<WeatherNow> WeatherApi::_wttr(QString city, double lat, double lon) {
    const QString host = wttrHost();
    if (host.isEmpty()) fail(kWttr + QStringLiteral(" no host"));
    QUrl url(host + _wttrPath(lat, lon));
    QUrlQuery query;
    // j1 selects the JSON form that _parseWttr reads; wttr.in answers with a text report by
    // default.
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("j1"));
    query.addQueryItem(QStringLiteral("lang"), QStringLiteral("zh"));
    url.setQuery(query);
    const QJsonObject body = co_await getObject(kWttr, url);
    const WeatherNow result = _parseWttr(body, city);
    co_return result;
}

// Here the reply is a list of days, each holding its own list of hourly slots. Weather codes go
// through _wwoToWmo, so that the record uses the same numbering as the Open-Meteo one.
WeatherNow WeatherApi::_parseWttr(const QJsonObject& body, const QString& city) {
    const QJsonValue ccV = body.value(QStringLiteral("current_condition"));
    if (!ccV.isArray() || ccV.toArray().isEmpty()) fail(kWttr + QStringLiteral(" no current"));
    const QJsonObject current = objectAt(ccV.toArray(), 0, kWttr);
    const QJsonArray days = optionalList(body, "weather", kWttr).value_or(QJsonArray());
    if (days.isEmpty()) fail(kWttr + QStringLiteral(" no forecast"));

    // Each day is checked and unpacked once, then read by two loops: one for the daily rows, one
    // for the hourly strip.
    struct Day {
        QJsonObject day;
        QList<QJsonObject> hours;
        QDateTime date;  // invalid when "date" does not parse
    };
    QList<Day> parsed;
    for (qsizetype i = 0; i < days.size(); ++i) {
        Day d;
        d.day = objectAt(days, i, kWttr);
        const QJsonArray hours = optionalList(d.day, "hourly", kWttr).value_or(QJsonArray());
        for (qsizetype j = 0; j < hours.size(); ++j) d.hours.append(objectAt(hours, j, kWttr));
        d.date = parseIsoDateTime(d.day.value(QStringLiteral("date")));
        parsed.append(d);
    }

    WeatherNow w;
    for (const Day& d : parsed) {
        // The day's code and chance of rain come from a slot, so a day without slots gives no
        // daily row.
        if (d.hours.isEmpty()) continue;
        // The fifth of the eight three-hour slots is noon.
        const QJsonObject& slot = d.hours.size() > 4 ? d.hours.at(4) : d.hours.last();
        DailyWeather out;
        out.date = d.date.isValid() ? QDateTime(d.date.date().startOfDay()) : Clock::now();
        out.code = _wwoToWmo(_i(slot.value(QStringLiteral("weatherCode"))));
        // Highs and lows belong to the whole day, while the code and rain chance are those of the
        // chosen slot.
        out.tempMax = _d(d.day.value(QStringLiteral("maxtempC")));
        out.tempMin = _d(d.day.value(QStringLiteral("mintempC")));
        out.chanceOfRain = _i(slot.value(QStringLiteral("chanceofrain")));
        w.daily.append(out);
    }

    const QDateTime now = Clock::now();
    // The current hour rounded down, so a slot that starts in this hour is kept. At 15:40 the
    // limit is 15:00: the 15:00 slot stays and the 12:00 one is dropped.
    const QDateTime hourStart(now.date(), QTime(now.time().hour(), 0));
    for (const Day& d : parsed) {
        if (w.hourly.size() >= 24) break;
        if (!d.date.isValid()) continue;
        for (const QJsonObject& h : d.hours) {
            // "time" is hour × 100; an hour past the day rolls into the next one.
            const int hour = _i(h.value(QStringLiteral("time"))) / 100;
            // Division that rounds down for negative hours as well, leaving a remainder from 0 to
            // 23, which QTime needs. "2400" gives hour 24, shift 1 and 00:00 the next day; hour -1
            // gives shift -1 and 23:00 the day before.
            const int dayShift = hour >= 0 ? hour / 24 : -((-hour + 23) / 24);
            const QDateTime slot(d.date.date().addDays(dayShift), QTime(hour - dayShift * 24, 0));
            if (slot < hourStart) continue;
            HourlyWeather out;
            out.time = slot;
            out.code = _wwoToWmo(_i(h.value(QStringLiteral("weatherCode"))));
            out.temp = _d(h.value(QStringLiteral("tempC")));
            w.hourly.append(out);
            // Leaves the current day only; the same test at the top of the outer loop then ends
            // the search.
            if (w.hourly.size() >= 24) break;
        }
    }

    w.temp = _d(current.value(QStringLiteral("temp_C")));
    w.feelsLike = _d(current.value(QStringLiteral("FeelsLikeC")));
    w.humidity = _i(current.value(QStringLiteral("humidity")));
    w.windSpeed = _d(current.value(QStringLiteral("windspeedKmph")));
    w.windDeg = _d(current.value(QStringLiteral("winddirDegree")));
    w.code = _wwoToWmo(_i(current.value(QStringLiteral("weatherCode"))));
    w.updated = _clock();
    w.city = city;
    return w;
}

// Folds the codes wttr.in uses into the WMO numbering that descOf and emojiOf understand. Several
// inputs share a result, for example 299 and 302 both become 61, so the mapping cannot be
// reversed.
int WeatherApi::_wwoToWmo(int code) {
    switch (code) {
        case 113: return 0;
        case 116: return 2;
        case 119: case 122: return 3;
        case 143: return 45;
        case 176: return 51;
        case 179: return 71;
        case 182: case 185: return 66;
        case 200: return 95;
        case 227: case 230: return 75;
        case 248: return 45;
        case 260: return 48;
        case 263: case 266: return 51;
        case 281: case 284: return 66;
        case 293: return 51;
        case 296: return 53;
        case 299: case 302: return 61;
        case 305: case 308: return 65;
        case 311: case 314: case 317: case 320: return 66;
        case 323: case 326: return 71;
        case 329: case 332: return 73;
        case 335: case 338: return 75;
        case 350: return 79;
        case 353: return 61;
        case 356: case 359: return 65;
        case 362: case 365: return 66;
        case 368: return 71;
        case 371: return 73;
        case 374: case 377: return 79;
        case 386: case 389: case 392: case 395: return 95;
        // Values below 100 pass through unchanged, including the 0 that _i returns for a missing
        // code, which then reads as clear sky. An unlisted code from 100 up, such as 999, becomes
        // 3, overcast.
        default: return code < 100 ? code : 3;
    }
}

// ---------------------------------------------------------------- coercion

int WeatherApi::_i(const QJsonValue& v) { return readJsonInt(v, {.acceptText = true}).value_or(0); }

// Accepts a JSON number or a number written as text, so " 21 " gives 21. Null, missing, boolean
// and unreadable values become 0 instead of failing the reply, so a 0 in the record may also mean
// "not given".
double WeatherApi::_d(const QJsonValue& v) {
    if (v.isDouble()) return v.toDouble();
    if (!v.isString()) return 0;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    // "nan" and "inf" parse, but no reading is infinite.
    return ok && std::isfinite(d) ? d : 0;
}

QString WeatherApi::_clock() { return Clock::now().toString(QStringLiteral("HH:mm")); }
