/*
 * Supplies canned JSON replies for weather tests, with one builder per service and a serializer
 * that turns an object into compact bytes. The bodies deliberately mix sound values with numbers
 * sent as strings, unreadable times and a null, so a parser's tolerance can be exercised. The wttr
 * reply is assembled from day objects, so a test can pass its own list of days or take the default
 * three.
 */
#pragma once
// Reply bodies of the two weather services, shaped like the real ones.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace weather_test {

// Pinned clock of these tests: 14:20 local time.
inline QDateTime pinnedNow() { return QDateTime(QDate(2026, 12, 15), QTime(14, 20)); }

// The arrays under "hourly" and under "daily" are parallel: index 1 pairs the time "bad" with
// temperature 0 and code 0, between the entries for 14:00 and 15:00. Keep their lengths equal when
// adding an entry.
inline QJsonObject openMeteoBody() {
    return QJsonDocument::fromJson(R"({
      "current": {"temperature_2m": 12.5, "relative_humidity_2m": "65", "apparent_temperature": 10.1,
                  "weather_code": 61, "wind_speed_10m": 9.4, "wind_direction_10m": 135},
      "hourly": {"time": ["2026-12-15T14:00", "bad", "2026-12-15T15:00"],
                 "temperature_2m": [12.5, 0, "13"], "weather_code": [61, 0, 3]},
      "daily": {"time": ["2026-12-15", "nope"], "weather_code": [61, 3],
                "temperature_2m_max": [14, 15.5], "temperature_2m_min": [8, 9],
                "precipitation_probability_max": [80, null]}
    })").object();
}

// One wttr day with `count` three-hour entries; the fifth one (noon) rains.
inline QJsonObject wttrDay(const QString& date, int count) {
    QJsonArray hourly;
    for (int i = 0; i < count; ++i) {
        // Times are unpadded hour-minute numbers, so 8 entries run from "0" to "2100", with tempC
        // "10" to "17" and rain chances "0" to "70".
        hourly.append(QJsonObject{{"time", QString::number(i * 300)},
                                  {"weatherCode", QString::number(i == 4 ? 302 : 113)},
                                  {"tempC", QString::number(10 + i)},
                                  {"chanceofrain", QString::number(i * 10)}});
    }
    return {{"date", date}, {"maxtempC", "20"}, {"mintempC", "9"}, {"hourly", hourly}};
}

inline QJsonObject wttrBody(const QJsonArray& days) {
    // The humidity "6a" does not convert to a number, while the other fields are clean numeric
    // strings.
    const QJsonObject current{{"temp_C", "21"},          {"FeelsLikeC", "23"},     {"humidity", "6a"},
                              {"windspeedKmph", "11"}, {"winddirDegree", "350"}, {"weatherCode", "116"}};
    return {{"current_condition", QJsonArray{current}}, {"weather", days}};
}

inline QJsonObject wttrBody() {
    // The last day stops at "600" after three entries, so it has no noon entry and no rain code.
    return wttrBody(QJsonArray{wttrDay("2026-12-15", 8), wttrDay("2026-12-16", 8), wttrDay("2026-12-17", 3)});
}

inline QByteArray bytes(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

}  // namespace weather_test
