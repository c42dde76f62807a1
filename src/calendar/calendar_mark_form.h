#pragma once
// The rules of the mark sheet: local copies of one mark's title, note, kind,
// day and yearly flag (or a new mark's), saving them through the calendar
// store, or deleting the mark. Nothing reaches the store before a save or a
// confirmed deletion.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <optional>

#include "calendar/calendar_models.h"

class CalendarMarkForm : public QObject {
    Q_OBJECT
public:
    // No mark: a new countdown on the current day.
    explicit CalendarMarkForm(std::optional<CalendarMark> mark = std::nullopt, QObject* parent = nullptr);

    bool isNew() const { return !m_mark.has_value(); }
    const std::optional<CalendarMark>& mark() const { return m_mark; }
    QString title() const { return m_title; }
    QString note() const { return m_note; }
    CalendarMarkKind kind() const { return m_kind; }
    QDateTime date() const { return m_date; }
    bool yearly() const { return m_yearly; }

    void setTitle(const QString& t) { m_title = t; }
    void setNote(const QString& t) { m_note = t; }
    void setKind(CalendarMarkKind k);
    void setDate(const QDateTime& d);
    void setYearly(bool on);

    // "记录一个日子" / "编辑这个日子".
    QString heading() const;
    // The title hint of the kind chosen now.
    QString titleHint() const;
    static QString titleHintFor(CalendarMarkKind kind);
    // "添加" / "保存修改".
    QString saveLabel() const;
    // "2026年12月15日 周二".
    QString dateText() const;
    // "删除「title」？" of the stored mark.
    QString deleteQuestion() const;

    // The mark a save writes, or none for a blank title. A new mark's id is
    // "cal-" and the time in microseconds, moved on while the store holds it.
    std::optional<CalendarMark> build() const;

    struct Outcome {
        bool saved = false;
        QString toast;  // why it was refused, or what was done
    };
    QCoro::Task<Outcome> save();
    // Removes the stored mark; the toast text.
    QCoro::Task<QString> remove();

signals:
    void changed();

private:
    std::optional<CalendarMark> m_mark;
    QString m_title;
    QString m_note;
    CalendarMarkKind m_kind = CalendarMarkKind::countdown;
    QDateTime m_date;
    bool m_yearly = false;
};
