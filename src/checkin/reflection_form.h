#pragma once
// The rules of the evening reflection sheet: which day it edits, the mood
// chip and the one line (at most 120 code points, counted as the user sees
// them: an emoji is one), the lines that depend on the day's record, and one
// save at a time through the check-in store.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "checkin/checkin_models.h"
#include "toolkit/notifier.h"

class ReflectionForm : public Notifier {
    Q_OBJECT
public:
    static constexpr int kMaxCodePoints = 120;

    // date none: today.
    explicit ReflectionForm(std::optional<QString> date = std::nullopt, QObject* parent = nullptr);

    std::optional<QString> date() const { return m_date; }
    // The day's record now; none when the day has none.
    std::optional<CheckinDayEntry> entry() const;
    // The day key the sheet is about.
    QString dayKey() const;
    QString dateLabel() const;

    // "same", "different", "unrated" or none (shown as "unrated").
    std::optional<QString> mood() const { return m_mood; }
    QString shownMood() const { return m_mood.value_or(QStringLiteral("unrated")); }
    void setMood(const QString& mood);

    QString text() const { return m_text; }
    // Cut to 120 code points; a surrogate pair is never split.
    void setText(const QString& text);
    static int codePoints(const QString& text);
    static QString limitCodePoints(const QString& text, int n);
    QString counterText() const;

    bool alreadySaved() const;
    bool showsConflict() const;
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }

    // True once saved; false when the day has no record (the error line
    // says so) or a save is already running.
    QCoro::Task<bool> save();

private:
    std::optional<QString> m_date;
    std::optional<QString> m_mood;
    QString m_text;
    bool m_saving = false;
    std::optional<QString> m_error;
};
