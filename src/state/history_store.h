#pragma once
// A capped history of test results, newest first, on the one synced
// document: kept under one preference key and mirrored whole to the account.
//
// The account's endpoint speaks {"history": [records]}; locally the list is
// the document's "history" member next to its stamp. Records merge by id,
// the newer stamp winning and the local copy winning a tie; records are never
// deleted, only cut at the limit (oldest taken first).
//
// Record provides: QString id; qint64 takenAt; qint64 updatedAtMs;
// qint64 stamp() const; OrderedJson toJson() const;
// static std::optional<Record> fromJson(const QJsonObject&).

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <functional>

#include "services/prefs.h"
#include "state/synced_document.h"
#include "toolkit/clock.h"
#include "toolkit/notifier.h"

struct HistoryStoreConfig {
    QString prefKey;   // "tovra_mbti_history_v1"
    QString ownerKey;  // the owner key of earlier versions; cleared with the history
    int limit = 30;
    QString title;     // what the user calls it ("MBTI 测试档案")
    std::function<QCoro::Task<QJsonObject>()> get;
    std::function<QCoro::Task<QJsonObject>(OrderedJson::Array)> save;
};

namespace HistoryDetail {
// The reply of the history endpoint as the synced document reads it:
// {"history": {"history": [...]}, "at": newest record stamp}; a reply
// without a list is no answer (nothing is taken or pushed on it).
QCoro::Task<QJsonValue> fetch(std::function<QCoro::Task<QJsonObject>()> get);
qint64 stampOf(const QJsonObject& record);
}  // namespace HistoryDetail

template <typename Record>
class HistoryStore : public Notifier {
public:
    struct Data {
        QList<Record> records;
    };

    explicit HistoryStore(HistoryStoreConfig config)
        : m_config(config),
          m_changes(0),
          m_doc(
              SyncedDocumentConfig{
                  .prefKey = config.prefKey,
                  .remoteField = QStringLiteral("history"),
                  .title = config.title,
                  .fetch = [get = config.get] { return HistoryDetail::fetch(get); },
                  .push = [save = config.save](OrderedJson document) {
                      const OrderedJson* list = document.find(QStringLiteral("history"));
                      return save(list && list->isArray() ? list->items() : OrderedJson::Array{});
                  },
              },
              typename SyncedDocument<Data>::Format{
                  .defaults = [] { return Data{}; },
                  // Newest first, cut at the limit, whatever a merge put together.
                  .read =
                      [limit = config.limit](const QJsonObject& document, SyncedReadReport& report) -> std::optional<Data> {
                          auto data = readDocument(document, report);
                          if (data) data->records = sortAndLimit(std::move(data->records), limit);
                          return data;
                      },
                  .write = &HistoryStore::writeDocument,
                  .shape = {.members = {{.name = QStringLiteral("history"), .kind = SyncedMember::Kind::list,
                                         .keyPrefix = QStringLiteral("record/"), .required = true,
                                         // What the cut drops goes; what cannot be read stays.
                                         .carries = [](const QJsonValue& v) { return !readable(v); },
                                         .stampOf = [](const QJsonValue& v) { return HistoryDetail::stampOf(v.toObject()); }}}},
              },
              this) {
        connect(this, &Notifier::changed, this, [this] { m_changes.setValue(m_changes.value() + 1); });
    }

    ValueNotifier<int>& changes() { return m_changes; }
    SyncedDocument<Data>& document() { return m_doc; }

    QList<Record> load() {
        ensureLoaded();
        return m_doc.state().records;
    }

    // Puts a new record in front under a fresh id (the creation time, moved
    // on by a millisecond while that id is taken).
    QCoro::Task<QString> add(std::function<Record(QString id, qint64 at)> make) {
        ensureLoaded();
        qint64 t = Clock::nowMs();
        QSet<QString> ids;
        for (const Record& r : m_doc.state().records) ids.insert(r.id);
        while (ids.contains(QString::number(t))) ++t;
        const QString id = QString::number(t);
        QList<Record> records = m_doc.state().records;
        records.prepend(make(id, t));
        write(std::move(records), {id});
        co_await m_doc.flushWrites();
        co_return id;
    }

    // Replaces the stored record with the same id, stamped now; an unknown id
    // changes nothing.
    QCoro::Task<> update(Record record) {
        ensureLoaded();
        QList<Record> records = m_doc.state().records;
        auto it = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == record.id; });
        if (it == records.end()) co_return;
        record.updatedAtMs = Clock::nowMs();
        *it = record;
        write(std::move(records), {record.id});
        co_await m_doc.flushWrites();
    }

    QCoro::Task<> clearLocal(SyncedClearOptions options = {}) {
        m_lastSyncStart = 0;
        co_await m_doc.clearLocal(options);
        if (!m_config.ownerKey.isEmpty()) co_await Prefs::remove(m_config.ownerKey);
    }

    // Unforced, it pulls again once kSyncEveryMs have passed since the last
    // sync began (a result saved on another device shows while the app
    // runs), never while a pull is on its way; forced, it always pulls.
    static constexpr qint64 kSyncEveryMs = 15000;
    QCoro::Task<> syncFromAccount(bool force) {
        const qint64 now = Clock::nowMs();
        if (!force && (m_doc.pulling() || (m_lastSyncStart != 0 && now - m_lastSyncStart < kSyncEveryMs))) co_return;
        m_lastSyncStart = now;
        co_await m_doc.syncFromAccount(true);
    }

    void resetForTests() {
        m_lastSyncStart = 0;
        m_doc.resetForTests();
    }

    // Local first, then remote; the first record of an id stays unless a
    // later one has a strictly newer stamp. Newest first by takenAt, cut.
    static QList<Record> mergeRecords(const QList<Record>& local, const QList<Record>& remote, int limit) {
        QList<Record> kept;
        QHash<QString, qsizetype> at;
        for (const QList<Record>* list : {&local, &remote}) {
            for (const Record& r : *list) {
                if (r.id.isEmpty()) continue;
                const auto found = at.constFind(r.id);
                if (found == at.cend()) {
                    at.insert(r.id, kept.size());
                    kept.append(r);
                } else if (r.stamp() > kept[*found].stamp()) {
                    kept[*found] = r;
                }
            }
        }
        return sortAndLimit(std::move(kept), limit);
    }

    static QList<Record> sortAndLimit(QList<Record> records, int limit) {
        std::stable_sort(records.begin(), records.end(),
                         [](const Record& a, const Record& b) { return a.takenAt > b.takenAt; });
        if (records.size() > limit) records.resize(limit);
        return records;
    }

private:
    void ensureLoaded() {
        // Never save over a document that was not read yet.
        if (!m_doc.ensureLoaded()) return;
        notify();
        syncFromAccount(false);
    }

    void write(QList<Record> records, const QStringList& touched) {
        m_doc.edit().records = sortAndLimit(std::move(records), m_config.limit);
        for (const QString& id : touched) m_doc.markChanged(QStringLiteral("record/") + id);
        m_doc.save();
    }

    static bool sameRecords(const QList<Record>& a, const QList<Record>& b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].id != b[i].id || a[i].stamp() != b[i].stamp()) return false;
        return true;
    }

    static bool readable(const QJsonValue& v) {
        const std::optional<Record> r = v.isObject() ? Record::fromJson(v.toObject()) : std::nullopt;
        return r && !r->id.isEmpty();
    }

    static std::optional<Data> readDocument(const QJsonObject& document, SyncedReadReport& report) {
        const QJsonValue list = document.value(QStringLiteral("history"));
        if (!list.isUndefined() && !list.isNull() && !list.isArray()) return std::nullopt;
        Data data;
        for (const QJsonValue& v : list.toArray()) {
            const QJsonObject o = v.toObject();
            const std::optional<Record> r = v.isObject() ? Record::fromJson(o) : std::nullopt;
            if (!r || r->id.isEmpty()) {
                report.skip(QStringLiteral("record"), o.value(QStringLiteral("id")).toVariant().toString());
                continue;
            }
            data.records.append(*r);
        }
        return data;
    }

    static OrderedJson writeDocument(const Data& data, qint64 updatedAt) {
        OrderedJson::Array list;
        for (const Record& r : data.records) list.push_back(r.toJson());
        OrderedJson o = OrderedJson::object();
        o.insert(QStringLiteral("history"), OrderedJson(std::move(list)));
        o.insert(QStringLiteral("updatedAt"), OrderedJson(static_cast<long long>(updatedAt)));
        return o;
    }

    HistoryStoreConfig m_config;
    qint64 m_lastSyncStart = 0;
    ValueNotifier<int> m_changes;
    SyncedDocument<Data> m_doc;
};
