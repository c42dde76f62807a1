/*
 * Turns an hour, a date, a sign-in state or a weather record into display strings. Beyond two
 * constant lists created on first use nothing is remembered, so equal input gives equal text.
 * phraseOf goes through phraseIndex into phrases, and datePill ends with weekdayLabel. The
 * two-argument WeatherCardTexts::of starts from the one-argument form and then replaces only the
 * update line.
 */
#include "home/home_texts.h"

#include "utilities/weather_api.h"

#include <cmath>

// The bounds are inclusive and tested in ascending order, so 5 is still night, 6 is morning, 13 is
// noon, 14 is afternoon and 18 is evening. A negative hour lands in the first band.
QString HomeTexts::greeting(int hour) {
    if (hour <= 5) return QStringLiteral("夜深了");
    if (hour <= 10) return QStringLiteral("早上好");
    if (hour <= 13) return QStringLiteral("中午好");
    if (hour <= 17) return QStringLiteral("下午好");
    return QStringLiteral("晚上好");
}

const QStringList& HomeTexts::phrases() {
    static const QStringList list = {
        QStringLiteral("今天也要开心"),     QStringLiteral("慢慢来，比较快"),
        QStringLiteral("记得好好吃饭"),     QStringLiteral("喝杯水，歇一下"),
        QStringLiteral("你已经很棒了"),     QStringLiteral("给自己一点时间"),
        QStringLiteral("别急，事情会一件件好起来"), QStringLiteral("今天也是适合努力的一天"),
        QStringLiteral("把今天过好就够了"), QStringLiteral("照顾好自己"),
    };
    return list;
}

// The divisor must equal the length of phrases(), because phraseOf indexes with at(), which needs
// a valid position. 9 March gives (3 + 9) % 10 = 2, the third phrase.
int HomeTexts::phraseIndex(const QDate& day) { return (day.month() + day.day()) % 10; }

QString HomeTexts::phraseOf(const QDate& day) { return phrases().at(phraseIndex(day)); }

QString HomeTexts::weekdayLabel(const QDate& day) {
    static const QStringList labels = {QStringLiteral("星期一"), QStringLiteral("星期二"), QStringLiteral("星期三"),
                                       QStringLiteral("星期四"), QStringLiteral("星期五"), QStringLiteral("星期六"),
                                       QStringLiteral("星期日")};
    // Qt counts Monday as 1 and Sunday as 7, hence the minus one. An invalid date has day 0, and
    // value(-1) then yields an empty string where at() would assert.
    return labels.value(day.dayOfWeek() - 1);
}

QString HomeTexts::datePill(const QDate& day) {
    return QString::number(day.month()) + QStringLiteral(" 月 ") + QString::number(day.day()) +
           QStringLiteral(" 日 · ") + weekdayLabel(day);
}

QString HomeTexts::datePillShort(const QDate& day) {
    return QString::number(day.month()) + QStringLiteral(" 月 ") + QString::number(day.day()) + QStringLiteral(" 日");
}

QString HomeTexts::profileName(bool signedIn, const QString& name) {
    return signedIn && !name.isEmpty() ? name : QStringLiteral("点击进入我的");
}

QString HomeTexts::profileInitial(bool signedIn, const QString& name) {
    // The emptiness test has to come before at(0), which needs at least one character.
    return signedIn && !name.isEmpty() ? QString(name.at(0)) : QString();
}

QString HomeTexts::footer() { return QStringLiteral("Tovra · 今天也要开心"); }

// The conversion to int also drops the sign of a negative zero, so -0.4 prints as "0" and not
// "-0".
int roundHalfAway(double v) { return int(std::round(v)); }

WeatherCardTexts WeatherCardTexts::of(const WeatherNow& w) {
    WeatherCardTexts t;
    t.place = w.city.isEmpty() ? QStringLiteral("定位中…") : w.city;
    t.emoji = w.emoji();
    t.temp = QString::number(roundHalfAway(w.temp)) + QStringLiteral("°");
    t.desc = w.desc();
    t.feels = QString::number(roundHalfAway(w.feelsLike)) + QStringLiteral("°");
    t.humidity = QString::number(w.humidity) + QStringLiteral("%");
    t.updated = w.updated + QStringLiteral(" 更新");
    return t;
}

WeatherCardTexts WeatherCardTexts::of(const WeatherNow& w, const State& state) {
    WeatherCardTexts t = of(w);
    // No reading of this place yet: the app state's figures stand, but the
    // line says they were not fetched, whether a fetch runs or failed.
    if (!state.readAt) {
        t.updated = QStringLiteral("尚未更新");
        // Returning here also guarantees that readAt holds a value where it is dereferenced below.
        return t;
    }
    // The fetch time, with its day once it is not today's.
    const QDateTime at = *state.readAt;
    // A reading taken at 10:00 today gives "10:00"; one from 9 March seen a day later gives "3月9日
    // 10:00".
    const QString when = at.date() == state.now.date()
                             ? at.toString(QStringLiteral("HH:mm"))
                             : QStringLiteral("%1月%2日 %3").arg(at.date().month()).arg(at.date().day()).arg(at.toString(QStringLiteral("HH:mm")));
    t.updated = when + QStringLiteral(" 更新");
    // An error left from an earlier attempt is held back while a new fetch is running.
    if (state.error && !state.loading) t.updated += QStringLiteral(" · 刷新失败");
    return t;
}
