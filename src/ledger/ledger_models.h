#pragma once
// The ledger's value types and their JSON forms. Money is an integer number
// of cents (fen) everywhere; all dates are local time.
//
// Readers are lenient: missing or odd members fall back to defaults. A value
// that cannot stand for anything sane (a non-finite number, a stamp far
// outside the calendar) makes the whole reader answer nullopt, and the caller
// treats the document as unreadable.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <string_view>
#include <QMap>
#include <QString>
#include <QTimeZone>
#include <optional>

#include "toolkit/ordered_json.h"
#include "toolkit/simd_json.h"
#include "toolkit/written_record.h"

enum class LedgerKind { expense, income };
enum class LedgerSource { manual, scan, zuzu };

struct LedgerKindX {
    static QString name(LedgerKind k);
    // Exact, case-sensitive names; anything else is an expense.
    static LedgerKind fromName(const std::optional<QString>& name);
};

struct LedgerSourceX {
    static QString name(LedgerSource s);
    static LedgerSource fromName(const std::optional<QString>& name);
};

// One booked expense or income; an immutable value. The millisecond stamps
// and the local day are worked out once here, because summaries and sorting
// look at them for every entry on every call.
// Local calendar days of instants, for many instants in a row: the zone is
// looked up once and the last day's bounds are kept, so instants of one day
// (a sorted ledger has them together) need no time-zone conversion.
class LedgerLocalDays {
public:
    explicit LedgerLocalDays(QTimeZone zone = QTimeZone::systemTimeZone());
    QDate dayOf(qint64 ms);

private:
    QTimeZone m_zone;
    qint64 m_start = 0;
    qint64 m_end = 0;  // exclusive; empty until the first look-up
    QDate m_day;
};

// A member of a stored entry.
using LedgerField = SimdJson::Field;

// The members of a stored entry, each undefined when absent.
struct LedgerEntryFields {
    LedgerField id, kind, amount, category, note, occurredAt, createdAt, source;
    // The field of a member name; null for a name an entry does not have.
    LedgerField* slot(std::string_view key);
};

class LedgerEntry {
public:
    struct Changes {
        std::optional<LedgerKind> kind{};
        std::optional<qint64> amountCents{};
        std::optional<QString> categoryId{};
        std::optional<QString> note{};
        std::optional<QDateTime> occurredAt{};
    };

    LedgerEntry() = default;
    LedgerEntry(QString id, LedgerKind kind, qint64 amountCents, QString categoryId, QString note, QDateTime occurredAt,
                QDateTime createdAt, LedgerSource source);

    const QString& id() const { return m_id; }
    LedgerKind kind() const { return m_kind; }
    qint64 amountCents() const { return m_amountCents; }
    const QString& categoryId() const { return m_categoryId; }
    const QString& note() const { return m_note; }
    // Local date-times, made from the stored milliseconds.
    QDateTime occurredAt() const { return QDateTime::fromMSecsSinceEpoch(m_occurredMs); }
    QDateTime createdAt() const { return QDateTime::fromMSecsSinceEpoch(m_createdMs); }
    LedgerSource source() const { return m_source; }

    qint64 occurredMs() const { return m_occurredMs; }
    qint64 createdMs() const { return m_createdMs; }
    // Local calendar day of occurredAt.
    QDate occurredDate() const { return m_occurredDate; }
    QString dayKey() const;

    // id, createdAt and source always stay.
    LedgerEntry copyWith(const Changes& c) const;

    // As written last (kept with the value), else written now.
    OrderedJson toJson() const;
    static std::optional<LedgerEntry> fromJson(const QJsonObject& o);
    // The same with the local days kept by the caller (a whole document of
    // entries reads much faster so).
    static std::optional<LedgerEntry> fromJson(const QJsonObject& o, class LedgerLocalDays& days);
    static std::optional<LedgerEntry> fromFields(const LedgerEntryFields& f, class LedgerLocalDays& days);
    // A stored or synced record, read only when nothing in it would be
    // rewritten: an id, a known kind and source, an amount of 1 to maxCents
    // cents, whole-millisecond stamps. Anything else is nullopt, so the
    // record is kept aside as it is rather than changed.
    static std::optional<LedgerEntry> fromStoredFields(const LedgerEntryFields& f, qint64 maxCents, class LedgerLocalDays& days);
    static std::optional<LedgerEntry> fromStoredJson(const QJsonObject& o, qint64 maxCents, class LedgerLocalDays& days);
    // The same entry under another id.
    LedgerEntry withId(QString id) const;

    bool operator==(const LedgerEntry& o) const = default;

private:
    OrderedJson treeJson() const;
    LedgerEntry(QString id, LedgerKind kind, qint64 amountCents, QString categoryId, QString note, qint64 occurredMs,
                QDate occurredDate, qint64 createdMs, LedgerSource source);

    QString m_id;
    LedgerKind m_kind = LedgerKind::expense;
    qint64 m_amountCents = 0;
    QString m_categoryId;
    QString m_note;
    qint64 m_occurredMs = 0;
    QDate m_occurredDate;
    qint64 m_createdMs = 0;
    LedgerSource m_source = LedgerSource::manual;
    // What this value wrote (toJson), shared by its copies.
    WrittenOnce m_written;
};

// Moved as bytes: an entry put into the middle of a 100,000-entry list
// shifts the rest with one copy instead of one move per entry.
Q_DECLARE_TYPEINFO(LedgerEntry, Q_RELOCATABLE_TYPE);

struct LedgerCategory {
    QString id;
    QString name;
    LedgerKind kind = LedgerKind::expense;
    quint32 color = 0xFF8A7F6A;
    QString iconKey = QStringLiteral("flag");
    bool builtIn = false;
    bool active = true;

    struct Changes {
        bool active = true;
        std::optional<QString> name{};
        std::optional<quint32> color{};
        std::optional<QString> iconKey{};
    };
    // id, kind and builtIn always stay; active is always given.
    LedgerCategory copyWith(const Changes& c) const;

    OrderedJson toJson() const;
    static std::optional<LedgerCategory> fromJson(const QJsonObject& o);

    bool operator==(const LedgerCategory&) const = default;
};

struct LedgerPlan {
    QString monthKey;
    // Total expense budget; below 1 means none.
    qint64 budget = 0;
    // Income target; 0 or less means none.
    qint64 income = 0;
    // Budgets of single expense categories; only amounts above 0.
    QMap<QString, qint64> categoryBudgets;

    // The month key is not inside: plans are stored under their key.
    OrderedJson toJson() const;
    static std::optional<LedgerPlan> fromJson(const QString& monthKey, const QJsonObject& o);

    bool operator==(const LedgerPlan&) const = default;
};

// Totals of one month; made by LedgerStore::summaryFor.
struct LedgerSummary {
    qint64 expense = 0;
    qint64 income = 0;
    qint64 budget = 0;
    qint64 incomeTarget = 0;
    int count = 0;
    // Expense per category id (income is not broken down).
    QHash<QString, qint64> byCategory;

    double budgetProgress() const;
    double incomeProgress() const;
    double savingRate() const;
};
