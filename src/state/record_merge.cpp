/*
 * Merges, compares, splits and completes JSON documents one record at a time, as a SyncedShape
 * describes them. Most operations follow one path: _members lists what to visit, _records turns a
 * member into keyed records, a choice is made per key, and _put writes the result back. Local,
 * remote and base records meet only through these keys, so a change to the keying affects every
 * merge. The functions keep no state between calls and return new documents; the stamp field is
 * left out of the members that _members adds.
 */
#include "state/record_merge.h"

#include <QJsonArray>
#include <QSet>
#include <vector>

#include "toolkit/ordered_json.h"
#include "toolkit/parallel_runs.h"

namespace record_merge_impl {

using Kind = SyncedMember::Kind;
using Slot = std::optional<QJsonValue>;

// One member's records in document order, by key.
struct Records {
    // order gives the sequence for reassembly and byKey the values. Both must be filled together:
    // a key in order without an entry in byKey would be written as null.
    QList<QString> order;
    QHash<QString, QJsonValue> byKey;
    // Tells an empty list or map from one that is absent or of the wrong type; _put writes the
    // first and skips the second.
    bool present = false;

    // An empty Slot means there is no such record, which differs from a record whose value is JSON
    // null. merge() relies on this to recognise deletions.
    Slot at(const QString& key) const {
        const auto it = byKey.constFind(key);
        return it == byKey.cend() ? Slot() : Slot(*it);
    }
};

// A numeric id and its text give the same key, so 42 and "42" are one record. Fractions are cut
// off, and an id of another type counts as no id.
QString _idText(const QJsonValue& id) {
    if (id.isString()) return id.toString();
    if (id.isDouble()) return QString::number(qint64(id.toDouble()));
    return {};
}

// Ids "a", "a" and a missing one give the keys "a", "#1" and "#2". The "#" keys depend on the
// position, so they name the same record on two sides only while it stands at the same index.
QString _listKey(const QJsonValue& item, qsizetype index, const QHash<QString, QJsonValue>& seen) {
    const QString id = item.isObject() ? _idText(item.toObject().value(QStringLiteral("id"))) : QString();
    // Items without an id, or repeating one, keep their place instead.
    if (id.isEmpty() || seen.contains(id)) return QStringLiteral("#") + QString::number(index);
    return id;
}

// A list or map member of the wrong type comes out as not present, just like a missing one. A
// plain value becomes a single record under the member's own name, even when it is null.
Records _records(const QJsonObject& document, const QString& name, Kind kind) {
    Records out;
    const QJsonValue v = document.value(name);
    if (v.isUndefined()) return out;
    if (kind == Kind::list) {
        if (!v.isArray()) return out;
        out.present = true;
        const QJsonArray list = v.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString key = _listKey(list[i], i, out.byKey);
            out.order.append(key);
            out.byKey.insert(key, list[i]);
        }
    } else if (kind == Kind::map) {
        if (!v.isObject()) return out;
        out.present = true;
        const QJsonObject map = v.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            out.order.append(it.key());
            out.byKey.insert(it.key(), it.value());
        }
    } else {
        out.present = true;
        out.order.append(name);
        out.byKey.insert(name, v);
    }
    return out;
}

// The order matters for lists only, as QJsonObject sorts its keys by itself.
QJsonValue _assemble(const Records& r, Kind kind) {
    if (kind == Kind::list) {
        QJsonArray a;
        for (const QString& k : r.order) a.append(r.byKey.value(k));
        return a;
    }
    QJsonObject o;
    for (const QString& k : r.order) o.insert(k, r.byKey.value(k));
    return o;
}

// Records of a member a document holds (1 for a plain value).
qsizetype _size(const QJsonObject& document, const SyncedMember& m) {
    // An absent member counts as 1 too; the result is only weighed against the threshold for
    // threads, so it need not be exact.
    const QJsonValue v = document.value(m.name);
    if (v.isArray()) return v.toArray().size();
    if (v.isObject()) return v.toObject().size();
    return 1;
}

// Records of the three sides from which each is keyed on a thread of its own.
constexpr qsizetype kMergeManyRecords = 3000;
// Records a run of the comparisons side by side takes at least.
constexpr qsizetype kMergeComparedPerRun = 256;

// The members to visit: the shape's, then any other member a document has.
QList<SyncedMember> _members(const SyncedShape& shape, std::initializer_list<const QJsonObject*> documents) {
    // Members the shape does not know are treated as whole plain values, so that a merge does not
    // lose them. Marking the stamp field as known keeps it from being added here, so results built
    // from an empty object lack it unless the shape lists it as a member.
    QList<SyncedMember> out = shape.members;
    QSet<QString> known;
    for (const auto& m : shape.members) known.insert(m.name);
    known.insert(shape.stampField);
    for (const QJsonObject* d : documents) {
        for (auto it = d->begin(); it != d->end(); ++it) {
            if (known.contains(it.key())) continue;
            known.insert(it.key());
            out.append(SyncedMember{.name = it.key(), .kind = Kind::value, .keyPrefix = it.key()});
        }
    }
    return out;
}

// The name under which changes are tracked across the whole document: with the prefix "record/",
// the record "17" becomes "record/17". A plain value has one change key, so its record key is
// ignored.
QString _changeKey(const SyncedMember& m, const QString& key) {
    if (m.kind == Kind::value) return m.keyPrefix.isEmpty() ? m.name : m.keyPrefix;
    return m.keyPrefix + key;
}

// Records that are not present leave out untouched and do not remove a member it already has.
void _put(QJsonObject& out, const SyncedMember& m, const Records& r) {
    if (!r.present) return;
    if (m.kind == Kind::value) {
        if (!r.order.isEmpty()) out.insert(m.name, r.byKey.value(r.order.first()));
        return;
    }
    out.insert(m.name, _assemble(r, m.kind));
}

// Keys of the result in order: the account's first, then what only the device has.
QList<QString> _unionOrder(const Records& first, const Records& second) {
    QList<QString> order = first.order;
    for (const QString& k : second.order)
        if (!first.byKey.contains(k)) order.append(k);
    return order;
}

}  // namespace record_merge_impl

namespace RecordMerge {

using namespace record_merge_impl;

// A null member counts as missing, which is an error only when the shape requires it. Plain values
// may have any type. The check stops at the first problem, and why, which may be null, is written
// only then.
bool wellFormed(const QJsonObject& document, const SyncedShape& shape, QString* why) {
    for (const SyncedMember& m : shape.members) {
        const QJsonValue v = document.value(m.name);
        const bool absent = v.isUndefined() || v.isNull();
        if (absent) {
            if (!m.required) continue;
            if (why) *why = m.name + QStringLiteral(" is missing");
            return false;
        }
        const bool ok = m.kind == Kind::list ? v.isArray() : m.kind == Kind::map ? v.isObject() : true;
        if (!ok) {
            if (why) *why = m.name + QStringLiteral(" is of the wrong type");
            return false;
        }
    }
    return true;
}

// Counts list items that have no usable key: those that are not objects, and objects without an id
// that reads() rejects as well. Repeated ids are not counted.
qsizetype strays(const QJsonObject& document, const SyncedShape& shape,
                 const std::function<bool(const QString& member, const QJsonValue& item)>& reads) {
    qsizetype out = 0;
    for (const SyncedMember& m : shape.members) {
        if (m.kind != Kind::list) continue;
        const QJsonValue v = document.value(m.name);
        if (!v.isArray()) continue;
        for (const QJsonValue& item : v.toArray()) {
            if (!item.isObject()) ++out;
            else if (_idText(item.toObject().value(QStringLiteral("id"))).isEmpty() && !reads(m.name, item)) ++out;
        }
    }
    return out;
}

// A three-way merge, where base is what both sides started from. A side equal to the base did not
// change the record, so the other side's state is taken, absence included: with "a" in base and
// local but not in remote, "a" is dropped. Stamps decide only when both sides hold a record and
// both differ from the base.
QJsonObject merge(const QJsonObject& base, const QJsonObject& local, const QJsonObject& remote, const SyncedShape& shape,
                  const SyncedConflictStamps& stamps, QList<SyncedConflict>* conflicts) {
    QJsonObject out;
    for (const SyncedMember& m : _members(shape, {&base, &local, &remote})) {
        // The three sides keyed, and their records compared, side by side where there are many.
        Records sides[3];
        const QJsonObject* documents[3] = {&base, &local, &remote};
        const auto key = [&](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) sides[i] = _records(*documents[i], m.name, m.kind);
        };
        // Each index fills its own element of sides, so the runs share nothing they write. Below
        // the threshold all three are keyed in the calling thread.
        if (_size(base, m) + _size(local, m) + _size(remote, m) >= kMergeManyRecords)
            ParallelRuns::forRuns(3, 1, [&](int, qsizetype from, qsizetype to) { key(from, to); });
        else
            key(0, 3);
        const Records& b = sides[0];
        const Records& l = sides[1];
        const Records& r = sides[2];
        Records result;
        result.present = l.present || r.present;
        // The account's order leads and records only this device has follow, so the result keeps
        // the remote sequence.
        QList<QString> order = _unionOrder(r, l);
        // Keys left only in the base were deleted on both sides. Their two Slots are empty and so
        // count as alike, and the choice below drops them.
        for (const QString& k : b.order)
            if (!r.byKey.contains(k) && !l.byKey.contains(k)) order.append(k);
        // Each comparison once (two records alike but for their last member
        // compare whole), in the order the choice below makes them.
        struct Met {
            Slot bv, lv, rv;
            bool alike = false, localAsBase = false, remoteAsBase = false;
        };
        // Sized in full beforehand, so that the runs write separate elements and the vector never
        // grows under them.
        std::vector<Met> met(size_t(order.size()));
        ParallelRuns::forRuns(order.size(), kMergeComparedPerRun, [&](int, qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                // The const access matters: the plain operator[] of a QList may detach it, which
                // must not happen from several threads.
                const QString& k = std::as_const(order)[i];
                Met& x = met[size_t(i)];
                x.bv = b.at(k);
                x.lv = l.at(k);
                x.rv = r.at(k);
                // Two empty Slots are equal, and an empty one differs from any value, so deletions
                // go through the same three tests as edits.
                x.alike = x.lv == x.rv;
                x.localAsBase = !x.alike && x.lv == x.bv;
                x.remoteAsBase = !x.alike && !x.localAsBase && x.rv == x.bv;
            }
        });
        for (qsizetype i = 0; i < order.size(); ++i) {
            const QString& key = order[i];
            const Met& x = met[size_t(i)];
            const Slot &lv = x.lv, &rv = x.rv;
            Slot chosen;
            // When only the account changed the record, rv may be empty: its deletion is then
            // taken over.
            if (x.alike || x.localAsBase) {
                chosen = x.alike ? lv : rv;
            } else if (x.remoteAsBase || !rv) {
                // Only this device changed it, or it was edited here and deleted there.
                chosen = lv;
            } else if (!lv) {
                // Deleted here but edited on the account: the edit outlives the deletion, as in
                // the opposite case above.
                chosen = rv;
            } else {
                const qint64 ownL = m.stampOf ? m.stampOf(*lv) : 0;
                const qint64 ownR = m.stampOf ? m.stampOf(*rv) : 0;
                qint64 ls = ownL;
                qint64 rs = ownR;
                // Record stamps are compared only when both sides have one; otherwise both are
                // replaced, so that a record's time is not set against a document's. With own
                // stamps 500 and 0, a local change at 300 and a remote document at 400, the remote
                // record wins despite the 500.
                if (ls <= 0 || rs <= 0) {
                    ls = stamps.localChange ? stamps.localChange(_changeKey(m, key)) : 0;
                    if (ls <= 0) ls = stamps.localDocument;
                    rs = stamps.remoteDocument;
                }
                // A tie goes to this device.
                const bool localWins = ls >= rs;
                chosen = localWins ? lv : rv;
                // Reported only for records changed on both sides and decided by stamp; the losing
                // value goes along, since the merged document no longer holds it.
                if (conflicts)
                    conflicts->append(SyncedConflict{.key = _changeKey(m, key), .member = m.name,
                                                     .lost = localWins ? *rv : *lv, .kept = *chosen, .localLost = !localWins});
            }
            // An empty choice is a deletion. The member itself stays, as an empty list or map, if
            // either side had it.
            if (!chosen) continue;
            result.order.append(key);
            result.byKey.insert(key, *chosen);
        }
        _put(out, m, result);
    }
    return out;
}

// A merge without a base: since a missing record cannot be told from a deleted one, nothing is
// deleted and the result is the union of both sides.
QJsonObject mergeAdditions(const QJsonObject& remote, const QJsonObject& local, const SyncedShape& shape) {
    QJsonObject out;
    for (const SyncedMember& m : _members(shape, {&remote, &local})) {
        const Records l = _records(local, m.name, m.kind);
        const Records r = _records(remote, m.name, m.kind);
        Records result;
        result.present = l.present || r.present;
        if (m.kind == Kind::value) {
            // Plain values have no union, so the remote one is taken whole and the local one only
            // fills a gap.
            const Records& from = r.present ? r : l;
            result = from;
        } else {
            for (const QString& key : _unionOrder(r, l)) {
                const Slot lv = l.at(key), rv = r.at(key);
                QJsonValue v = rv ? *rv : *lv;
                // The remote record stands unless the local stamp is at least as new: 5 against 5
                // keeps the local one. Without a stampOf the remote record always stays.
                if (rv && lv && m.stampOf && m.stampOf(*lv) >= m.stampOf(*rv)) v = *lv;
                result.order.append(key);
                result.byKey.insert(key, v);
            }
        }
        _put(out, m, result);
    }
    return out;
}

// Takes the remote document and lays this device's own changes over it. changedKeys holds change
// keys as _changeKey builds them, with true for a deletion and false for an edit.
QJsonObject mergeChangedKeys(const QJsonObject& remote, const QJsonObject& local, const SyncedShape& shape,
                             const QHash<QString, bool>& changedKeys) {
    QJsonObject out;
    for (const SyncedMember& m : _members(shape, {&remote, &local})) {
        const Records l = _records(local, m.name, m.kind);
        const Records r = _records(remote, m.name, m.kind);
        Records result;
        result.present = l.present || r.present;
        for (const QString& key : _unionOrder(r, l)) {
            const auto change = changedKeys.constFind(_changeKey(m, key));
            const bool mine = change != changedKeys.cend();
            // A record not changed here follows the remote side, so one that only the local
            // document has is dropped unless its key is in changedKeys.
            Slot v = mine ? (*change ? Slot() : l.at(key)) : r.at(key);
            // Changed here but gone from both sides' view of it: the edit stays.
            if (mine && !*change && !v) v = r.at(key);
            // Either deleted here, or missing from the side that decides.
            if (!v) continue;
            result.order.append(key);
            result.byKey.insert(key, *v);
        }
        _put(out, m, result);
    }
    return out;
}

// Collects what document holds and written lost, such as records the reader could not parse, so
// that withCarried can put it back after a save.
QJsonObject carried(const QJsonObject& document, const QJsonObject& written, const SyncedShape& shape) {
    QJsonObject out;
    for (const SyncedMember& m : _members(shape, {&document})) {
        // Written as it was: every record is there (the very same Qt value
        // where the writer took it from the document, compared at once).
        if (m.kind != Kind::value && written.value(m.name) == document.value(m.name)) continue;
        const Records d = _records(document, m.name, m.kind);
        if (!d.present) continue;
        if (m.kind == Kind::value) {
            // Only the presence of a plain value counts; a different value in written is the newer
            // state and is not carried over.
            if (!written.contains(m.name)) out.insert(m.name, document.value(m.name));
            continue;
        }
        const Records w = _records(written, m.name, m.kind);
        Records keep;
        keep.present = true;
        for (const QString& key : d.order) {
            // Records without an id of their own are matched by content.
            const bool byPlace = key.startsWith(QLatin1Char('#'));
            // A record with an id is matched by id alone, so an edited version in written still
            // counts as the same record.
            bool kept = byPlace ? false : w.byKey.contains(key);
            if (byPlace) {
                // A record repeating an id the written document has was read
                // under an id of its own; carrying it too would make a copy.
                const QJsonValue item = d.byKey.value(key);
                const QString id = item.isObject() ? _idText(item.toObject().value(QStringLiteral("id"))) : QString();
                kept = !id.isEmpty() && w.byKey.contains(id);
                for (const QJsonValue& v : w.byKey)
                    if (v == item) kept = true;
            }
            // The member's carries filter has the last word. The history store uses it to let go
            // of readable records cut at its limit while keeping the unreadable ones.
            if (kept || (m.carries && !m.carries(d.byKey.value(key)))) continue;
            keep.order.append(key);
            keep.byKey.insert(key, d.byKey.value(key));
        }
        // An empty remainder is not written, so an empty result means there is nothing to carry,
        // which both withCarried versions test first.
        if (!keep.order.isEmpty()) _put(out, m, keep);
    }
    return out;
}

// Adds the carried records behind the written ones. Where both have the same id, map key or plain
// value, the written one stands.
QJsonObject withCarried(QJsonObject written, const QJsonObject& carried, const SyncedShape& shape) {
    if (carried.isEmpty()) return written;
    for (const SyncedMember& m : _members(shape, {&carried})) {
        if (!carried.contains(m.name)) continue;
        if (m.kind == Kind::value) {
            if (!written.contains(m.name)) written.insert(m.name, carried.value(m.name));
            continue;
        }
        Records w = _records(written, m.name, m.kind);
        const Records c = _records(carried, m.name, m.kind);
        w.present = true;
        for (const QString& key : c.order) {
            const bool byPlace = key.startsWith(QLatin1Char('#'));
            if (!byPlace && w.byKey.contains(key)) continue;
            // Both documents number their id-less items from "#0", so a carried one would
            // overwrite a written one under its old key. The growing size gives a fresh slot
            // instead: with two records present, "#c2", then "#c3".
            const QString slot = byPlace ? QStringLiteral("#c") + QString::number(w.order.size()) : key;
            w.order.append(slot);
            w.byKey.insert(slot, c.byKey.value(key));
        }
        _put(written, m, w);
    }
    return written;
}

// The same for a document whose member order must be kept. List items are appended without
// comparing ids, so carried must hold only what written lacks, as carried() returns it.
OrderedJson withCarried(const OrderedJson& written, const QJsonObject& carried, const SyncedShape& shape) {
    if (carried.isEmpty() || !written.isObject()) return written;
    OrderedJson out = OrderedJson::object();
    QSet<QString> seen;
    for (const auto& [name, value] : written.members()) {
        seen.insert(name);
        const QJsonValue extra = carried.value(name);
        if (extra.isArray() && value.isArray()) {
            OrderedJson list = value;
            for (const QJsonValue& item : extra.toArray()) list.append(OrderedJson::fromJsonValue(item));
            out.set(name, std::move(list));
        } else if (extra.isObject() && value.isObject()) {
            OrderedJson map = value;
            const QJsonObject o = extra.toObject();
            for (auto it = o.begin(); it != o.end(); ++it)
                if (!map.find(it.key())) map.set(it.key(), OrderedJson::fromJsonValue(it.value()));
            out.set(name, std::move(map));
        } else {
            out.set(name, value);
        }
    }
    // Members the writer does not know go before the stamp, which stays last.
    const OrderedJson* stamp = written.find(shape.stampField);
    // Copied before the members are set again in their final order, so that the stamp can be added
    // last.
    OrderedJson tail = stamp ? *stamp : OrderedJson();
    OrderedJson ordered = OrderedJson::object();
    for (const auto& [name, value] : out.members())
        if (name != shape.stampField) ordered.set(name, value);
    for (auto it = carried.begin(); it != carried.end(); ++it)
        if (!seen.contains(it.key())) ordered.set(it.key(), OrderedJson::fromJsonValue(it.value()));
    if (stamp) ordered.set(shape.stampField, tail);
    return ordered;
}

// List order counts, as QJsonArray compares by position: the same records in another sequence are
// not the same. The stamps are removed from copies only.
bool sameRecords(const QJsonObject& a, const QJsonObject& b, const SyncedShape& shape) {
    QJsonObject x = a, y = b;
    x.remove(shape.stampField);
    y.remove(shape.stampField);
    return x == y;
}

// One flat table of all records under their change keys. The prefixes of the members must not
// overlap, or a later record replaces an earlier one with the same change key.
QHash<QString, Record> records(const QJsonObject& document, const SyncedShape& shape) {
    QHash<QString, Record> out;
    for (const SyncedMember& m : _members(shape, {&document})) {
        const Records r = _records(document, m.name, m.kind);
        for (const QString& key : r.order) out.insert(_changeKey(m, key), Record{m.name, r.byKey.value(key)});
    }
    return out;
}

// Splits document into what remains and the records named by keys, which are change keys such as
// "record/17". The rest starts as a full copy and so keeps the stamp and each member that nothing
// is taken from.
std::pair<QJsonObject, QJsonObject> takeRecords(const QJsonObject& document, const QSet<QString>& keys, const SyncedShape& shape) {
    QJsonObject rest = document, taken;
    if (keys.isEmpty()) return {rest, taken};
    for (const SyncedMember& m : _members(shape, {&document})) {
        if (!document.contains(m.name)) continue;
        if (m.kind == Kind::value) {
            if (!keys.contains(_changeKey(m, m.name))) continue;
            taken.insert(m.name, document.value(m.name));
            rest.remove(m.name);
            continue;
        }
        const Records r = _records(document, m.name, m.kind);
        if (!r.present) continue;
        Records keep, take;
        keep.present = take.present = true;
        for (const QString& key : r.order) {
            // Records without an id of their own belong to no key.
            Records& to = !key.startsWith(QLatin1Char('#')) && keys.contains(_changeKey(m, key)) ? take : keep;
            to.order.append(key);
            to.byKey.insert(key, r.byKey.value(key));
        }
        if (take.order.isEmpty()) continue;
        // Replaces the member even when nothing is left, so a list whose records were all taken
        // stays as an empty list.
        _put(rest, m, keep);
        _put(taken, m, take);
    }
    return {rest, taken};
}

// Sets one record in a copy of the document, creating the list or map if it is not there.
QJsonObject withRecord(QJsonObject document, const SyncedShape& shape, const QString& member, const QString& key,
                       const QJsonValue& value) {
    for (const SyncedMember& m : _members(shape, {&document})) {
        if (m.name != member) continue;
        if (m.kind == Kind::value) {
            document.insert(m.name, value);
            return document;
        }
        Records r = _records(document, m.name, m.kind);
        r.present = true;
        // The key may come with or without the member's prefix: "record/17" and "17" both mean
        // "17".
        QString local = key.startsWith(m.keyPrefix) ? key.mid(m.keyPrefix.size()) : key;
        // A map entry needs a name, so a bare prefix changes nothing.
        if (m.kind == Kind::map && local.isEmpty()) return document;
        // A record that exists keeps its place; a new one goes to the end.
        if (!r.byKey.contains(local)) r.order.append(local);
        r.byKey.insert(local, value);
        _put(document, m, r);
        return document;
    }
    // Neither the shape nor the document knows this member, so the value becomes the whole member
    // and key is not used.
    document.insert(member, value);
    return document;
}

}  // namespace RecordMerge
