#pragma once
// The texts of the home header, top bar and weather card, from a time and
// the app state's weather record.

#include <QDate>
#include <QDateTime>
#include <optional>
#include <QString>
#include <QStringList>

struct WeatherNow;

struct HomeTexts {
    // By the local hour, in five bands.
    static QString greeting(int hour);
    // The ten phrases; the day's one is (month + day) mod 10.
    static const QStringList& phrases();
    static int phraseIndex(const QDate& day);
    static QString phraseOf(const QDate& day);
    // Monday first: "星期一" ... "星期日".
    static QString weekdayLabel(const QDate& day);
    // "3 月 9 日 · 星期一"
    static QString datePill(const QDate& day);
    // The pill on a narrow bar: the date without its weekday.
    static QString datePillShort(const QDate& day);
    // The profile chip's text: the name, or the invitation to sign in.
    static QString profileName(bool signedIn, const QString& name);
    // The circle's letter: the first UTF-16 unit of a signed-in name, else empty.
    static QString profileInitial(bool signedIn, const QString& name);
    static QString footer();
};

// Rounds halves away from zero (25.5 -> 26, -0.5 -> -1, -0.4 -> 0).
int roundHalfAway(double v);

struct WeatherCardTexts {
    QString place;     // "定位中…" when the record has no place
    QString emoji;
    QString temp;      // "26°"
    QString desc;
    QString feels;     // "28°"
    QString humidity;  // "65%"
    QString updated;   // "10:00 更新"

    // A real reading, as it stands.
    static WeatherCardTexts of(const WeatherNow& w);

    // What the card shows for the app state's weather: the reading with the
    // time it was fetched (and a failed refresh after it), or, without a
    // reading of this place, the state's figures marked "尚未更新".
    struct State {
        std::optional<QDateTime> readAt;  // none: no reading of this place
        bool loading = false;
        std::optional<QString> error;
        QDateTime now;
    };
    static WeatherCardTexts of(const WeatherNow& w, const State& state);
};
