/*
 * Holds an editable copy of one mark and turns it into a stored one on request. The constructor
 * fills the copy from the given mark, or leaves a blank countdown for today; m_mark stays as it
 * was given and decides between adding and editing throughout. The setters change the copy alone,
 * build() checks it and makes the mark, and save() hands that to CalendarStore and waits.
 */
#include "calendar/calendar_mark_form.h"

#include "calendar/calendar_store.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

CalendarMarkForm::CalendarMarkForm(std::optional<CalendarMark> mark, QObject* parent)
    : QObject(parent), m_mark(std::move(mark)) {
    if (m_mark) {
        m_title = m_mark->title;
        m_note = m_mark->note;
        m_kind = m_mark->kind;
        m_date = QDateTime(m_mark->date, QTime(0, 0));
        m_yearly = m_mark->yearly;
    } else {
        // The time of day comes along here, but build() keeps the date alone.
        m_date = Clock::now();
    }
}

void CalendarMarkForm::setKind(CalendarMarkKind k) {
    if (k == m_kind) return;
    m_kind = k;
    emit changed();
}

void CalendarMarkForm::setDate(const QDateTime& d) {
    // Ignoring an invalid date keeps the form on its last good day.
    if (!d.isValid()) return;
    m_date = d;
    emit changed();
}

void CalendarMarkForm::setYearly(bool on) {
    if (on == m_yearly) return;
    m_yearly = on;
    emit changed();
}

QString CalendarMarkForm::heading() const { return isNew() ? u"记录一个日子"_s : u"编辑这个日子"_s; }

QString CalendarMarkForm::titleHintFor(CalendarMarkKind kind) {
    return kind == CalendarMarkKind::countdown ? u"例如：出发去大理、考试、发工资"_s : u"例如：在一起、妈妈生日、搬家"_s;
}

QString CalendarMarkForm::titleHint() const { return titleHintFor(m_kind); }

QString CalendarMarkForm::saveLabel() const { return isNew() ? u"添加"_s : u"保存修改"_s; }

QString CalendarMarkForm::dateText() const {
    return CalendarDates::fullDate(m_date.date()) + u' ' + CalendarDates::weekday(m_date.date());
}

// Names the stored title, not the one being typed, since the stored mark is what remove() deletes.
QString CalendarMarkForm::deleteQuestion() const { return u"删除「"_s + (m_mark ? m_mark->title : QString()) + u"」？"_s; }

std::optional<CalendarMark> CalendarMarkForm::build() const {
    const QString title = m_title.trimmed();
    if (title.isEmpty()) return std::nullopt;
    CalendarMark m;
    if (m_mark) {
        // Keeping the id and creation time makes a save replace the stored mark instead of adding
        // another.
        m.id = m_mark->id;
        m.createdAt = m_mark->createdAt;
    } else {
        const qint64 nowMs = Clock::nowMs();
        m.createdAt = nowMs;
        // Two marks made within one clock tick must not share an id: a save
        // would then replace the first.
        qint64 micros = nowMs * 1000;
        // Milliseconds times 1000 leave a thousand ids per clock tick: if cal-1700000000000000 is
        // taken, cal-1700000000000001 is tried. Only marks already in the store are seen.
        const QList<CalendarMark> existing = CalendarStore::instance().marks();
        auto taken = [&](const QString& id) {
            return std::any_of(existing.begin(), existing.end(), [&](const CalendarMark& x) { return x.id == id; });
        };
        while (taken(u"cal-"_s + QString::number(micros))) ++micros;
        m.id = u"cal-"_s + QString::number(micros);
    }
    m.title = title;
    m.date = m_date.date();
    m.kind = m_kind;
    m.yearly = m_yearly;
    m.note = m_note.trimmed();
    return m;
}

QCoro::Task<CalendarMarkForm::Outcome> CalendarMarkForm::save() {
    std::optional<CalendarMark> m = build();
    if (!m) co_return Outcome{false, u"给这个日子起个名字"_s};
    // Read before the wait, so the toast rests on a local and not on the form. A save does not set
    // m_mark: a new form stays new, and saving it again would build another mark.
    const bool fresh = isNew();
    auto task = CalendarStore::instance().saveMark(*m);
    co_await std::move(task);
    co_return Outcome{true, fresh ? u"已添加到日历"_s : u"已保存"_s};
}

QCoro::Task<QString> CalendarMarkForm::remove() {
    // A new form has nothing stored, so the store is not called and the toast is empty.
    if (!m_mark) co_return QString();
    const QString id = m_mark->id;
    auto task = CalendarStore::instance().removeMark(id);
    co_await std::move(task);
    co_return u"已删除"_s;
}
