#pragma once
// Current weather for a place from two public forecast services asked at the
// same time: the Open-Meteo forecast API and wttr in its JSON form. The first
// usable reply wins; wttr codes are translated into WMO codes so the rest of
// the app sees one scheme. The service keeps no state.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <chrono>
#include <exception>
#include <vector>

struct HourlyWeather {
    QDateTime time;  // local date-time of the slot
    int code = 0;    // WMO
    double temp = 0;
};

struct DailyWeather {
    QDateTime date;  // local midnight of the day
    int code = 0;    // WMO
    double tempMax = 0;
    double tempMin = 0;
    int chanceOfRain = 0;  // percent
};

// Eight-point wind text of a direction in degrees, e.g. "东南风".
QString weatherWindDirection(double degrees);

struct WeatherNow {
    double temp = 0;       // °C
    double feelsLike = 0;  // °C
    int humidity = 0;      // percent
    double windSpeed = 0;  // km/h
    double windDeg = 0;
    int code = 0;  // WMO
    QString city;
    QString updated;  // local clock time of the fetch, "HH:mm"
    QList<DailyWeather> daily;    // first entry today
    QList<HourlyWeather> hourly;  // first entry the current hour

    WeatherNow copyWith(const QString& cityName) const;
    QString desc() const { return descOf(code); }
    QString emoji() const { return emojiOf(code); }
    QString windDirection() const { return weatherWindDirection(windDeg); }

    static QString descOf(int code);
    static QString emojiOf(int code);
};

// Why one service gave no weather ("open-meteo 500", "wttr no forecast" ...).
class WeatherException : public std::exception {
public:
    explicit WeatherException(QString message) : message(std::move(message)), m_what(this->message.toUtf8()) {}
    QString message;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

class WeatherApi {
public:
    // Completes with the first usable reply, whose city is the given name;
    // fails with the error of the service that failed last when both fail.
    static QCoro::Task<WeatherNow> fetch(QString city, double lat, double lon);

    // Scheme and host of each service. Empty means the built-in host, which
    // inside the test harness is none at all, so no test reaches the internet.
    static QString openMeteoHost();
    static void setOpenMeteoHost(const QString& host);
    static QString wttrHost();
    static void setWttrHost(const QString& host);
    // Limit of each request (10 s).
    static std::chrono::milliseconds& requestTimeout();

    static QCoro::Task<WeatherNow> _firstSuccess(std::vector<QCoro::Task<WeatherNow>> futures);
    static QCoro::Task<WeatherNow> _openMeteo(QString city, double lat, double lon);
    static QCoro::Task<WeatherNow> _wttr(QString city, double lat, double lon);
    // The reply bodies as records; throw WeatherException when unusable.
    static WeatherNow _parseOpenMeteo(const QJsonObject& body, const QString& city);
    static WeatherNow _parseWttr(const QJsonObject& body, const QString& city);
    static int _wwoToWmo(int code);
    static int _i(const QJsonValue& v);
    static double _d(const QJsonValue& v);
    static QString _clock();
    // The wttr path of a place, e.g. "/21.474,109.119".
    static QString _wttrPath(double lat, double lon);
};
