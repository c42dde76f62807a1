/*
 * Holds the draft mood and text of one day's reflection and writes them through the check-in
 * store. The draft is filled once from the stored entry; later store changes only notify the view,
 * which reads the day's state afresh, and leave the typed text alone.
 */
#include "checkin/reflection_form.h"

#include <QPointer>

#include "checkin/checkin_store.h"

using namespace Qt::StringLiterals;

ReflectionForm::ReflectionForm(std::optional<QString> date, QObject* parent) : Notifier(parent), m_date(std::move(date)) {
    if (const auto e = entry()) {
        m_mood = e->reflectionMood;
        m_text = limitCodePoints(e->reflectionText, kMaxCodePoints);
    }
    connect(&CheckinStore::instance(), &Notifier::changed, this, &Notifier::notify);
}

std::optional<CheckinDayEntry> ReflectionForm::entry() const {
    CheckinStore& store = CheckinStore::instance();
    // Without a fixed date the day is looked up on each call, so the form follows the store's
    // today past midnight.
    return store.entryFor(m_date.value_or(store.todayKey()));
}

QString ReflectionForm::dayKey() const {
    if (const auto e = entry()) return e->date;
    return m_date.value_or(CheckinStore::instance().todayKey());
}

QString ReflectionForm::dateLabel() const { return checkinDateLabel(dayKey()); }

void ReflectionForm::setMood(const QString& mood) {
    if (mood != u"same"_s && mood != u"different"_s && mood != u"unrated"_s) return;
    if (m_mood == mood) return;
    m_mood = mood;
    notify();
}

int ReflectionForm::codePoints(const QString& text) { return int(text.toUcs4().size()); }

QString ReflectionForm::limitCodePoints(const QString& text, int n) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The cut falls before the first character too many. With n = 2, a letter, an emoji and a
        // letter take four units; the emoji's pair counts once, so the first three units stay.
        if (count == n) return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++count;
    }
    return text;
}

void ReflectionForm::setText(const QString& text) {
    const QString t = limitCodePoints(text, kMaxCodePoints);
    if (t == m_text) return;
    m_text = t;
    notify();
}

QString ReflectionForm::counterText() const {
    return QString::number(codePoints(m_text)) + u" / "_s + QString::number(kMaxCodePoints);
}

bool ReflectionForm::alreadySaved() const {
    const auto e = entry();
    return e && e->reflected();
}

bool ReflectionForm::showsConflict() const {
    const auto conflict = CheckinStore::instance().conflictDate();
    return conflict && *conflict == dayKey();
}

QCoro::Task<bool> ReflectionForm::save() {
    if (m_saving) co_return false;
    // The form may be destroyed while the store writes. The guard is checked before any member is
    // touched again, and the caller still gets the result.
    QPointer<ReflectionForm> self(this);
    m_saving = true;
    m_error.reset();
    notify();
    // Arguments are bound outside the co_await (GCC 12 destroys its temporaries twice).
    QCoro::Task<std::optional<CheckinDayEntry>> write = CheckinStore::instance().saveReflection(m_date, m_mood, m_text);
    const std::optional<CheckinDayEntry> saved = co_await std::move(write);
    if (!self) co_return saved.has_value();
    m_saving = false;
    if (!saved) m_error = u"这一天的记录还没准备好，稍后再试"_s;
    notify();
    co_return saved.has_value();
}
