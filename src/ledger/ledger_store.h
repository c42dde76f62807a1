#pragma once
// The one owner of the ledger's data: entries, categories (15 built-in plus
// the user's own), month plans and a cache of month summaries. The whole
// ledger is one JSON document under "tovra_ledger_v1", mirrored to the
// signed-in account through SyncedDocument. Every change notifies.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "ledger/ledger_models.h"
#include "state/synced_document.h"
#include "toolkit/notifier.h"

struct LedgerCategoryBudget {
    qint64 budget = 0;
    LedgerCategory category;
    qint64 spent = 0;
};

struct LedgerDayTotal {
    QDateTime day;
    qint64 expense = 0;
    qint64 income = 0;
};

// The document's content; the stamp lives in the synced document.
struct LedgerData {
    QList<LedgerEntry> entries;  // newest first
    QList<LedgerCategory> categories;
    QMap<QString, LedgerPlan> plans;
};

class LedgerStore : public Notifier {
    Q_OBJECT
public:
    static LedgerStore& instance();
    static const QString kPrefKey;
    // The largest amount one entry may carry (one billion yuan); the forms
    // refuse more instead of letting sums wrap.
    static constexpr qint64 kMaxAmountCents = 100'000'000'000;

    // ---- reading
    QList<LedgerEntry> entries() const { return m_doc.state().entries; }
    QList<LedgerCategory> categories() const { return m_doc.state().categories; }
    QList<LedgerCategory> expenseCategories() const { return categoriesFor(LedgerKind::expense); }
    QList<LedgerCategory> incomeCategories() const { return categoriesFor(LedgerKind::income); }
    // Active categories of the kind, in the store's order.
    QList<LedgerCategory> categoriesFor(LedgerKind kind) const;
    // The category with that id (a hidden one as an active copy); an unknown
    // id gives the catch-all category of the kind.
    LedgerCategory categoryOf(const QString& id, std::optional<LedgerKind> kind = std::nullopt) const;
    LedgerPlan planFor(const QString& monthKey) const;
    QMap<QString, LedgerPlan> plans() const { return m_doc.state().plans; }
    LedgerSummary summaryFor(const QString& monthKey) const;
    // Expense categories with a budget that month, highest use first.
    QList<LedgerCategoryBudget> categoryBudgets(const QString& monthKey) const;
    // One record per day of the month, day 1 first.
    QList<LedgerDayTotal> dailyTotals(const QString& monthKey) const;
    QList<LedgerEntry> entriesInMonth(const QString& monthKey) const;
    QList<LedgerEntry> recentEntries(int n) const;
    QList<LedgerEntry> entriesOnDay(const QDate& day) const;
    qint64 todayExpense() const;
    qint64 updatedAt() const { return m_doc.updatedAt(); }

    // ---- changing (each saves, notifies after the write and schedules a push)
    LedgerEntry addEntry(qint64 amountCents, const QString& categoryId, LedgerKind kind, const QString& note,
                         const QDateTime& occurredAt, LedgerSource source = LedgerSource::manual);
    // False (nothing stored) when no entry has that id any more.
    bool updateEntry(const LedgerEntry& entry);
    void removeEntry(const QString& id);
    LedgerCategory addCategory(quint32 color, const QString& iconKey, LedgerKind kind, const QString& name);
    void updateCategory(const LedgerCategory& category);
    // Built-in categories are hidden; the user's own are deleted, their
    // entries moved to the catch-all category and their budgets dropped.
    void removeCategory(const QString& id);
    void setPlan(const LedgerPlan& plan);

    // ---- life cycle
    // Loads once per run (the stored document read on a worker), notifies,
    // then starts an unforced sync. A change made before it lands loads at once.
    QCoro::Task<> ensureInit();
    // The document is being read on a worker.
    bool loading() const { return m_doc.loading(); }
    QCoro::Task<> syncFromAccount(bool force = false);
    QCoro::Task<> clearLocal(SyncedClearOptions options = {});
    bool loaded() const { return m_doc.loaded(); }

    static QList<LedgerCategory> defaultCategories();
    // The document of a state, keys in their fixed order.
    static OrderedJson documentOf(const LedgerData& data, qint64 updatedAt);
    // Reads and repairs a document; nullopt when it is unreadable.
    static std::optional<LedgerData> readDocument(const QJsonObject& document);
    // The same, reporting the records it skipped.
    static std::optional<LedgerData> readDocument(const QJsonObject& document, SyncedReadReport& report);
    // The same straight from a stored text, its entries read from simdjson's
    // tree; nullopt for a text it leaves to readDocument (SyncedDocument's Format::items).
    static std::optional<SyncedTextRead<LedgerData>> readDocumentText(const QByteArray& utf8);

    // How the document is read, written and merged (benchmarks run its merge).
    static SyncedDocument<LedgerData>::Format documentFormat();
    SyncedDocumentCore& syncedDocument() { return m_doc; }
    // Tests: back to a fresh process.
    void resetForTests();

private:
    LedgerStore();
    void _ensureLoaded();
    QString _newId(const QString& prefix);
    LedgerCategory _otherCategory(LedgerKind kind) const;
    void _invalidateSummary() const;
    void _ensureSummaryVersion() const;
    static void _sortEntries(QList<LedgerEntry>& entries);
    static void _freshIdsForDuplicates(QList<LedgerEntry>& entries);
    // Reads entries from simdjson's tree (SyncedDocument's Format::items).
    static std::unique_ptr<SyncedItemReader<LedgerData>> _entryReader();
    // A merge's entries from the local ones and the few it read (SyncedDocument's bulk).
    static void _spliceEntries(LedgerData& into, const LedgerData& local, const QList<RecordMerge::BulkPick>& order);

    SyncedDocument<LedgerData> m_doc;
    int m_idSeq = 0;
    mutable QHash<QString, LedgerSummary> m_summaryCache;
    mutable qint64 m_summaryVersion = -1;
};
