#pragma once
// The calendar's side of the assistant: the marks as a short text for the
// model's instructions, and the "[[CAL]]" reply-line reader that turns a
// reply into mark drafts (the user confirms them before anything is saved).

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "assistant/assistant_calendar.h"
#include "calendar/calendar_mark_draft.h"
#include "calendar/calendar_models.h"

class CalendarAi {
public:
    static constexpr int kMaxDrafts = 5;
    static constexpr int kMaxContextMarks = 10;

    // "当前日期：…" and the nearest ten marks, every line ending in "\n".
    static QString contextFor(const QList<CalendarMark>& marks, const QDateTime& now);
    // The reply without its command lines, and the first five valid drafts.
    static CalendarParsedReply parseReply(const QString& reply);
    // The date rule of a command line: yyyy-M-d (or with "/"), anything after
    // ignored, the day existing in that month.
    static std::optional<QDate> parseDate(const QString& text);

    // Makes the calendar store the assistant's calendar (start-up).
    static void install();
};

// AssistantCalendar over CalendarStore and CalendarAi.
class StoreAssistantCalendar : public AssistantCalendar {
public:
    void ensureInit() override;
    QList<CalendarMark> marks() const override;
    QString contextFor(const QList<CalendarMark>& marks, const QDateTime& now) const override;
    CalendarParsedReply parseReply(const QString& reply) const override;
    QCoro::Task<> saveMark(CalendarMark mark) override;
};
