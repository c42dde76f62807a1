#pragma once
// The weather dialog's rules and texts. It holds no weather: everything
// comes from the app state's record, loading flag and error; the one thing
// it owns is whether a located refresh started here is running.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>
#include <optional>

struct WeatherNow;
struct HourlyWeather;
struct DailyWeather;

struct WeatherDialogTexts {
    static QString temp(const WeatherNow& w);        // "26"
    static QString descLine(const WeatherNow& w);    // "晴 · 北海"
    // "最高 28° / 最低 21°"; none without a forecast.
    static std::optional<QString> highLow(const WeatherNow& w);
    static QString feels(const WeatherNow& w);       // "体感 28°"
    static QString humidity(const WeatherNow& w);    // "湿度 65%"
    static QString wind(const WeatherNow& w);        // "北风 8 km/h"
    // "现在" for the first slot, else "09:00".
    static QString hourLabel(const HourlyWeather& h, bool first);
    static QString hourTemp(const HourlyWeather& h);  // "23°"
    // "今天" for today's month and day, else "周一" ... "周日".
    static QString dayLabel(const QDate& day, const QDate& today);
    static std::optional<QString> rainChance(const DailyWeather& d);  // "35%"; none at 0
    static QString dayRange(const DailyWeather& d);                    // "18° / 26°"
    // In place of the daily rows while there are none.
    static QString emptyDaily(const std::optional<QString>& error);
};

class WeatherDialogController : public QObject {
    Q_OBJECT
public:
    // Asks for a refresh when the record has no forecast yet.
    explicit WeatherDialogController(QObject* parent = nullptr);

    bool locating() const { return m_locating; }
    // The title's spinner: the app state loads or this dialog locates.
    bool busy() const;
    QCoro::Task<> locateAndRefresh();

signals:
    void changed();
    void toast(const QString& message);

private:
    bool m_locating = false;
};
