#pragma once
// A calendar mark proposed by the assistant, read from one "[[CAL]]" reply
// line; it becomes a mark only when the user confirms it.

#include <QDateTime>
#include <QString>

#include "calendar/calendar_models.h"

struct CalendarMarkDraft {
    QString title;   // trimmed, never empty
    QDateTime date;  // the local day at 00:00
    CalendarMarkKind kind = CalendarMarkKind::countdown;
    bool yearly = false;
    QString note;  // trimmed
    bool operator==(const CalendarMarkDraft&) const = default;
};
