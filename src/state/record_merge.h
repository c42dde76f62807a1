#pragma once
// Record-by-record merging of synced documents, on their JSON form.
//
// A document is a JSON object whose members hold records: lists of objects
// with an id, maps keyed by an id, or plain values (each member one record).
// Every record has a key ("entry/<id>", the same keys the stores mark their
// changes with), so a device can tell, for each record, which side changed it
// since both last agreed on a copy (the base) and take both sides' changes.
//
// Pure functions: they run on worker threads.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class OrderedJson;

struct SyncedMember {
    enum class Kind { list, map, value };
    // Member name in the document ("entries").
    QString name;
    Kind kind = Kind::list;
    // Record keys are prefix + id ("entry/"); for a value member the prefix is the whole key.
    QString keyPrefix;
    // A document of the store must hold this member.
    bool required = false;
    // Which of the records the writer no longer writes stay in the document
    // (null: all, as this version cannot read them); a store that drops
    // records on purpose (a history cut at its length) names the ones it
    // cannot read.
    std::function<bool(const QJsonValue&)> carries = nullptr;
    // The record's own change stamp, where records carry one (0: none).
    std::function<qint64(const QJsonValue&)> stampOf = nullptr;
};

struct SyncedShape {
    QList<SyncedMember> members;
    // The document's own stamp member; never merged as a record.
    QString stampField = QStringLiteral("updatedAt");
};

// A record both sides changed: the version that lost, kept so it can be restored.
struct SyncedConflict {
    QString key;
    QString member;
    QJsonValue lost;
    QJsonValue kept;
    bool localLost = false;
};

// What decides a record both sides changed: the later change wins.
struct SyncedConflictStamps {
    // Stamp of the local change of a record key (0: unknown).
    std::function<qint64(const QString&)> localChange;
    qint64 localDocument = 0;
    qint64 remoteDocument = 0;
};

namespace RecordMerge {

// Two records under one id could only be edited and deleted together: every
// later one gets an id of its own made from its old one ("a~2"), so every
// reading of the same text gives the same ids. Returns how many were renamed.
template <typename T, typename GetId, typename SetId>
int freshIdsForDuplicates(QList<T>& records, GetId idOf, SetId setId) {
    // Ids whose hashes all differ are all different, as nearly always: no table of 100,000 texts.
    {
        std::vector<size_t> hashes;
        hashes.reserve(size_t(records.size()));
        for (const T& r : records) hashes.push_back(qHash(idOf(r)));
        std::sort(hashes.begin(), hashes.end());
        if (std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end()) return 0;
    }
    QSet<QString> taken, met;
    taken.reserve(records.size());
    for (const T& r : records) taken.insert(idOf(r));
    // Every id its own, as nearly always: nothing to rename.
    if (taken.size() == records.size()) return 0;
    int renamed = 0;
    for (T& r : records) {
        const QString id = idOf(r);
        if (!met.contains(id)) {
            met.insert(id);
            continue;
        }
        QString fresh;
        for (int n = 2; fresh.isEmpty() || taken.contains(fresh); ++n) fresh = id + QStringLiteral("~") + QString::number(n);
        taken.insert(fresh);
        setId(r, fresh);
        ++renamed;
    }
    return renamed;
}

// Whether a reply's document can be a document of this store: every required
// member present, and every member of the shape that is present of its kind.
bool wellFormed(const QJsonObject& document, const SyncedShape& shape, QString* why = nullptr);

// The items of the document's list members that are no record at all: not
// an object, or an object without an id of its own that `reads` (the
// store's reader, given the item alone) refuses. A copy holding any is no
// copy of the store's records: nothing of it can be told from a deletion.
qsizetype strays(const QJsonObject& document, const SyncedShape& shape,
                 const std::function<bool(const QString& member, const QJsonValue& item)>& reads);

// Three-way: records changed on one side only take that side's version
// (additions and deletions included); records changed on both sides to
// different versions are decided by the stamps, the loser reported. An edit
// always wins over a deletion, so nothing edited is lost.
QJsonObject merge(const QJsonObject& base, const QJsonObject& local, const QJsonObject& remote, const SyncedShape& shape,
                  const SyncedConflictStamps& stamps, QList<SyncedConflict>* conflicts);

// No common base (a guest's or a fresh device's document meeting the
// account): the account's copy with every record only the local one has.
// Where both hold a record, records with stamps of their own keep the newer.
QJsonObject mergeAdditions(const QJsonObject& remote, const QJsonObject& local, const SyncedShape& shape);

// A document of an earlier version that kept no base: the records the device
// changed (or deleted) since it last pushed are the local ones, the rest the account's.
QJsonObject mergeChangedKeys(const QJsonObject& remote, const QJsonObject& local, const SyncedShape& shape,
                             const QHash<QString, bool>& changedKeys);

// The records and members of `document` that `written` (the same document
// after the store read and wrote it) no longer has: what this version of the
// app could not read, carried through untouched. Shaped like a document.
QJsonObject carried(const QJsonObject& document, const QJsonObject& written, const SyncedShape& shape);
// Puts carried records back into a written document (records the writer
// made under the same key stay).
QJsonObject withCarried(QJsonObject written, const QJsonObject& carried, const SyncedShape& shape);
OrderedJson withCarried(const OrderedJson& written, const QJsonObject& carried, const SyncedShape& shape);

// Same records (the stamp member aside).
bool sameRecords(const QJsonObject& a, const QJsonObject& b, const SyncedShape& shape);

// Every record of a document by key, with the member it belongs to.
struct Record {
    QString member;
    QJsonValue value;
};
QHash<QString, Record> records(const QJsonObject& document, const SyncedShape& shape);

// The document without the records of these keys, and those records alone
// (shaped like a document).
std::pair<QJsonObject, QJsonObject> takeRecords(const QJsonObject& document, const QSet<QString>& keys, const SyncedShape& shape);

// The document with one record put back (or replaced) under its key.
QJsonObject withRecord(QJsonObject document, const SyncedShape& shape, const QString& member, const QString& key,
                       const QJsonValue& value);


// A base's records of the member kept in memory beside the document, keyed
// and hashed with their text, as reading the base's text would key them: a
// pull then reads only the reply, not the base again.
struct BulkBase;

// The large member of three documents (a list of records with ids) reduced
// to the records that differ, so a sync merges and reads only those: a
// record the local document and the account's copy hold alike (by
// SimdJson::hashOf) is the same in the merge's result, whatever the base
// held and whatever the rules.
// The local document's side of a reduction, its records of the member
// keyed and hashed.
struct BulkLocal;
struct BulkPick {
    // >= 0: the local state's record at this index, taken as it is.
    qsizetype local = -1;
    // Else the record of this id, as the reduced merge's result has it (if it has it).
    QString key;
};
struct BulkReduced {
    // The documents whole, except the member: only the records that differ.
    QJsonObject base, local, remote;
    // The member's records of the merge's result, in its order.
    QList<BulkPick> order;
    // The account's copy's records in its order: for each, the index of the
    // local record it equals (-1: the one under `key` in the reduced merge's copy).
    QList<BulkPick> remoteOrder;
    // The local side it was reduced from (its records by index).
    std::shared_ptr<const BulkLocal> localRead;
    // The base as kept, when the reduction read it so (it outlives this),
    // and for each of `remoteOrder` the index of the same record in it (-1: none).
    const BulkBase* keptBase = nullptr;
    std::vector<qsizetype> remoteBaseAt;
};
// A base's text with what it keeps (nullptr: its records cannot be keyed so,
// and a merge reads the text).
struct BulkText {
    QByteArray text;
    std::shared_ptr<const BulkBase> base;
};
// A document's text as OrderedJson writes it, its member's records keyed.
BulkText writeBulkBase(const OrderedJson& document, const QString& member);
// The account's reply as simdjson read it, once: its members as Qt reads
// them, and the records of the member of its document keyed and hashed,
// kept from the reply's reading to the merge.
struct BulkReply;
// The reply read so (nullptr: simdjson refuses the text).
std::shared_ptr<const BulkReply> readBulkReply(const QByteArray& reply, const QString& remoteField, const QString& member);
// A base's text read ahead of a merge (while the reply is on its way): its
// records of the member keyed, to be looked up (nullptr: the merge reads the text).
std::shared_ptr<const BulkReply> readBulkBaseText(const QByteArray& baseText, const QString& member);
// The local side: `local` is the local state as written, without what it
// carries (`localCarried`, whose records of the member come after the
// state's, as RecordMerge::withCarried puts them). Made while the reply is
// on its way from the state the merge then takes, or by the merge.
// nullptr where the reduction does not apply (a member of another kind, a
// record without an id of its own).
std::shared_ptr<const BulkLocal> readBulkLocal(const QString& member, OrderedJson local, const QJsonObject& localCarried,
                                               const SyncedShape& shape);
// nullopt where the reduction does not apply (a text simdjson refuses, a
// member of another kind, a record without an id of its own, no local
// side); the caller then merges the whole documents.
// `baseRead`, when given, is the base as kept, else `baseTextRead` its text
// read ahead (`baseText` is then not read).
std::optional<BulkReduced> reduceBulk(const QString& member, const QByteArray& baseText, std::shared_ptr<const BulkLocal> local,
                                      const BulkReply& reply, const BulkBase* baseRead = nullptr, const BulkReply* baseTextRead = nullptr);
// The account's copy as text, as this version writes it: `reducedRemote`
// (the reduced copy read and written) with the member's records put back
// in the copy's order.
BulkText assembleBulk(const QJsonObject& reducedRemote, const QString& member, const BulkReduced& reduced);
// The account's reply with every member as Qt reads it, except the member
// of the document under `remoteField` that is a list: left empty (its
// records stay in the text for reduceBulk). nullopt: simdjson refuses the
// text (Qt's parser then reads it whole). `read`, when given, receives the
// reply as readBulkReply reads it, from the same pass.
std::optional<QJsonValue> replySkeleton(const QByteArray& reply, const QString& remoteField, const QString& member, bool* emptied,
                                        std::shared_ptr<const BulkReply>* read = nullptr);
// The document under `remoteField` of the reply, whole.
QJsonObject replyDocument(const QByteArray& reply, const QString& remoteField);

}  // namespace RecordMerge
