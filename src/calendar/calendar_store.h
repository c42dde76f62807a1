#pragma once
// The calendar's marks: one document under "tovra_calendar_marks_v1",
// mirrored to the signed-in account through SyncedDocument (pushed 900 ms
// after the last change). Every change notifies.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include "calendar/calendar_models.h"
#include "state/synced_document.h"
#include "toolkit/notifier.h"

struct CalendarData {
    QList<CalendarMark> marks;  // stored order; new marks are appended
};

class CalendarStore : public Notifier {
    Q_OBJECT
public:
    static CalendarStore& instance();
    static const QString kPrefKey;

    QList<CalendarMark> marks() const { return m_doc.state().marks; }
    // Countdowns first, then the nearest day count, then the title.
    QList<CalendarMark> sorted(const QDateTime& now) const;
    // The marks falling on that day, in stored order.
    QList<CalendarMark> todayMarks(const QDate& day) const;
    qint64 updatedAt() const { return m_doc.updatedAt(); }
    bool loaded() const { return m_doc.loaded(); }

    // Loads once (the marks are in memory when this returns), then starts
    // an unforced account sync.
    QCoro::Task<> ensureInit();
    QCoro::Task<> syncFromAccount(bool force = false);
    // Replaces the mark with the same id in place, or appends it.
    QCoro::Task<> saveMark(CalendarMark mark);
    // Drops every mark with that id; nothing at all when there is none.
    QCoro::Task<> removeMark(QString id);
    QCoro::Task<> clearLocal(SyncedClearOptions options = {});

    static OrderedJson documentOf(const CalendarData& data, qint64 updatedAt);
    static std::optional<CalendarData> readDocument(const QJsonObject& document, SyncedReadReport& report);

    SyncedDocumentCore& syncedDocument() { return m_doc; }
    void resetForTests();

private:
    CalendarStore();
    void _ensureLoaded();

    SyncedDocument<CalendarData> m_doc;
};
