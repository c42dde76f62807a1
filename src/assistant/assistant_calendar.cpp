/*
 * Gives the assistant a usable calendar whether or not a real one is installed: current() picks
 * the installed pointer or a static fallback at each call. The fallback reports only today's date
 * as context, strips command lines from replies and fails on saving.
 */
#include "assistant/assistant_calendar.h"

#include <QStringList>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
AssistantCalendar*& installed() {
    static AssistantCalendar* c = nullptr;
    return c;
}
}  // namespace

const QString UnavailableCalendar::kUnavailable = u"日历暂不可用"_s;

AssistantCalendar& AssistantCalendar::current() {
    static UnavailableCalendar fallback;
    return installed() ? *installed() : fallback;
}

// Only the raw pointer is kept and nothing here deletes it, so the calendar must outlive its use
// through current().
void AssistantCalendar::install(AssistantCalendar* calendar) { installed() = calendar; }

QString UnavailableCalendar::contextFor(const QList<CalendarMark>&, const QDateTime& now) const {
    return u"当前日期："_s + now.date().toString(u"yyyy-MM-dd"_s) + u' ' + CalendarDates::weekday(now) + u'\n' +
           u"还没有记录任何倒数日或纪念日。\n"_s;
}

CalendarParsedReply UnavailableCalendar::parseReply(const QString& reply) const {
    QStringList kept;
    bool dropped = false;
    for (const QString& line : reply.split(u'\n')) {
        if (line.contains(u"[[CAL]]")) dropped = true;
        else kept.append(line);
    }
    QString text = kept.join(u'\n').trimmed();
    // The user asked for a mark; say plainly that none was made.
    if (dropped) text += (text.isEmpty() ? QString() : u"\n\n"_s) + kUnavailable + u"，这次的倒数日 / 纪念日没有记下。"_s;
    return {text, {}};
}

QCoro::Task<> UnavailableCalendar::saveMark(CalendarMark) {
    // The co_return below makes this a coroutine, so the exception travels in the task and reaches
    // whoever awaits it.
    throw std::runtime_error(kUnavailable.toStdString());
    co_return;
}
