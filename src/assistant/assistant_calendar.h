#pragma once
// What the assistant needs of the calendar: its marks, their text for the
// model, the "[[CAL]]" reply reader and saving a mark. The calendar store
// implements it and installs itself; until one is installed the assistant
// works with UnavailableCalendar, which holds no marks, takes the command
// lines out of a reply without drafting anything (saying so in the reply)
// and refuses to save.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include "calendar/calendar_mark_draft.h"
#include "calendar/calendar_models.h"

struct CalendarParsedReply {
    QString text;
    QList<CalendarMarkDraft> drafts;  // at most five
};

class AssistantCalendar {
public:
    static constexpr int kMaxDrafts = 5;
    virtual ~AssistantCalendar() = default;

    // Starts loading; does not wait.
    virtual void ensureInit() = 0;
    virtual QList<CalendarMark> marks() const = 0;
    virtual QString contextFor(const QList<CalendarMark>& marks, const QDateTime& now) const = 0;
    virtual CalendarParsedReply parseReply(const QString& reply) const = 0;
    // Replaces the mark with the same id or appends it; raises on failure.
    virtual QCoro::Task<> saveMark(CalendarMark mark) = 0;

    // The installed calendar, or the unavailable one. install(nullptr) resets.
    static AssistantCalendar& current();
    static void install(AssistantCalendar* calendar);
};

class UnavailableCalendar : public AssistantCalendar {
public:
    static const QString kUnavailable;  // "日历暂不可用"
    void ensureInit() override {}
    QList<CalendarMark> marks() const override { return {}; }
    QString contextFor(const QList<CalendarMark>& marks, const QDateTime& now) const override;
    CalendarParsedReply parseReply(const QString& reply) const override;
    QCoro::Task<> saveMark(CalendarMark mark) override;
};
