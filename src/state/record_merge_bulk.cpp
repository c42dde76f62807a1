// The large member of a synced document merged by the records that differ.
// A sync of a document of 100,000 records with a few changes on each side
// would spend seconds building Qt's JSON trees of all three documents; the
// texts are parsed by simdjson instead, every record is hashed, and only the
// records that are not the same on all three sides go through the merge.
#include <QJsonArray>
#include <QHashFunctions>
#include <QJsonDocument>
#include <algorithm>
#include <simdjson.h>
#include <string_view>
#include <vector>

#include "state/record_merge.h"
#include "toolkit/ordered_json.h"
#include "toolkit/simd_json.h"

namespace rmb_dom = simdjson::dom;

namespace RecordMerge {

struct RecordMergeBulkItem {
    std::string_view key;
    quint64 hash = 0;
    // The key's own hash, for the side's table.
    quint64 keyHash = 0;
};

// One side's records of the member by key, and its other members.
struct RecordMergeBulkSide {
    std::vector<RecordMergeBulkItem> items;
    // The records as simdjson read them (the base and the account's copy).
    std::vector<rmb_dom::element> elements;
    // The items by key, open addressed (index + 1; 0: free): a table of
    // nodes would miss the cache on nearly every one of 100,000 lookups.
    std::vector<quint32> table;
    size_t mask = 0;
    QJsonObject rest;
    bool present = false;

    static quint64 keyHashOf(std::string_view key) { return quint64(qHashBits(key.data(), key.size(), size_t(0x6b6579))); }
    void reserve(size_t n) {
        items.reserve(n);
        size_t size = 16;
        while (size < 2 * n) size <<= 1;
        if (size > table.size()) rehash(size);
    }
    qsizetype indexOf(std::string_view key, quint64 keyHash) const {
        if (table.empty()) return -1;
        for (size_t at = size_t(keyHash) & mask;; at = (at + 1) & mask) {
            const quint32 slot = table[at];
            if (!slot) return -1;
            const RecordMergeBulkItem& item = items[slot - 1];
            if (item.keyHash == keyHash && item.key == key) return qsizetype(slot - 1);
        }
    }
    // False for a key the reduction cannot key as the merge does: empty,
    // repeated or looking like a place key.
    bool add(std::string_view key, quint64 hash) {
        if (key.empty() || key.front() == '#') return false;
        if (table.size() < 2 * (items.size() + 1)) rehash(std::max<size_t>(16, table.size() * 2));
        const quint64 keyHash = keyHashOf(key);
        for (size_t at = size_t(keyHash) & mask;; at = (at + 1) & mask) {
            quint32& slot = table[at];
            if (!slot) {
                items.push_back(RecordMergeBulkItem{key, hash, keyHash});
                slot = quint32(items.size());
                return true;
            }
            const RecordMergeBulkItem& item = items[slot - 1];
            if (item.keyHash == keyHash && item.key == key) return false;
        }
    }

private:
    void rehash(size_t size) {
        table.assign(size, 0);
        mask = size - 1;
        for (size_t i = 0; i < items.size(); ++i) {
            size_t at = size_t(items[i].keyHash) & mask;
            while (table[at]) at = (at + 1) & mask;
            table[at] = quint32(i + 1);
        }
    }
};

struct BulkReply {
    rmb_dom::parser parser;
    RecordMergeBulkSide side;
    bool usable = false;
};

}  // namespace RecordMerge

namespace {

using RecordMerge::RecordMergeBulkSide;

// False for a record that is not an object or whose id is no text.
bool recordMergeBulkItems(rmb_dom::array list, RecordMergeBulkSide& side) {
    side.present = true;
    side.reserve(list.size());
    side.elements.reserve(list.size());
    for (rmb_dom::element item : list) {
        if (item.type() != rmb_dom::element_type::OBJECT) return false;
        rmb_dom::element id;
        if (item.at_key("id").get(id) || id.type() != rmb_dom::element_type::STRING) return false;
        if (!side.add(std::string_view(id), SimdJson::hashOf(item))) return false;
        side.elements.push_back(item);
    }
    return true;
}

// A document's members; the member itself by record.
bool recordMergeBulkDocument(rmb_dom::element doc, const std::string_view member, RecordMergeBulkSide& side) {
    if (doc.type() != rmb_dom::element_type::OBJECT) return false;
    std::optional<rmb_dom::array> list;
    for (auto [key, value] : rmb_dom::object(doc)) {
        if (key == member) {
            if (value.type() != rmb_dom::element_type::ARRAY) return false;
            list = rmb_dom::array(value);
            continue;
        }
        side.rest.insert(QString::fromUtf8(key.data(), qsizetype(key.size())), SimdJson::qtValueOf(value));
    }
    return !list || recordMergeBulkItems(*list, side);
}

// The side's other members and, of the member, only the records that differ.
template <typename ValueOf>
QJsonObject recordMergeBulkReduced(const RecordMergeBulkSide& side, const std::vector<char>& differs, const QString& member,
                                   ValueOf valueOf) {
    QJsonObject out = side.rest;
    if (!side.present) return out;
    QJsonArray list;
    for (size_t i = 0; i < side.items.size(); ++i)
        if (differs[i]) list.append(valueOf(i));
    out.insert(member, list);
    return out;
}

QString recordMergeBulkKey(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

}  // namespace

namespace RecordMerge {

std::shared_ptr<const BulkReply> readBulkReply(const QByteArray& reply, const QString& remoteField, const QString& member) {
    bool emptied = false;
    std::shared_ptr<const BulkReply> read;
    if (!replySkeleton(reply, remoteField, member, &emptied, &read)) return nullptr;
    return read;
}

std::optional<BulkReduced> reduceBulk(const QString& member, const QByteArray& baseText, const OrderedJson& local,
                                      const QJsonObject& localCarried, const SyncedShape& shape, const BulkReply& reply) {
    if (!reply.usable) return std::nullopt;
    const RecordMergeBulkSide& remote = reply.side;
    const QByteArray memberUtf8 = member.toUtf8();
    const std::string_view name(memberUtf8.constData(), size_t(memberUtf8.size()));
    BulkReduced out;

    // The local document as written with what it carries: the state's
    // records of the member hashed as they are, without their text.
    const OrderedJson* list = local.isObject() ? local.find(member) : nullptr;
    if (!list || !list->isArray()) return std::nullopt;
    OrderedJson others = OrderedJson::object();
    for (const auto& [key, value] : local.members()) others.set(key, key == member ? OrderedJson::array() : value);
    const OrderedJson mineOthers = RecordMerge::withCarried(others, localCarried, shape);
    RecordMergeBulkSide mine;
    const OrderedJson* carriedList = nullptr;
    for (const auto& [key, value] : mineOthers.members()) {
        if (key != member) {
            mine.rest.insert(key, value.toJsonValue());
            continue;
        }
        if (!value.isArray()) return std::nullopt;
        carriedList = &value;
        mine.present = true;
    }
    const qsizetype stateCount = qsizetype(list->items().size());
    std::vector<const OrderedJson*> localItems;
    localItems.reserve(size_t(stateCount) + (carriedList ? carriedList->items().size() : 0));
    for (const OrderedJson& item : list->items()) localItems.push_back(&item);
    if (carriedList)
        for (const OrderedJson& item : carriedList->items()) localItems.push_back(&item);
    // The ids as UTF-8, in one block that never moves.
    qsizetype idBytes = 0;
    for (const OrderedJson* item : localItems) {
        const OrderedJson* id = item->isObject() ? item->find(QStringLiteral("id")) : nullptr;
        if (!id || !id->string()) return std::nullopt;
        idBytes += id->string()->size() * 3;
    }
    std::string ids;
    ids.reserve(size_t(idBytes));
    mine.reserve(localItems.size());
    for (const OrderedJson* item : localItems) {
        const QByteArray id = item->find(QStringLiteral("id"))->string()->toUtf8();
        const size_t from = ids.size();
        ids.append(id.constData(), size_t(id.size()));
        if (!mine.add(std::string_view(ids.data() + from, size_t(id.size())), SimdJson::hashOf(*item))) return std::nullopt;
    }

    rmb_dom::parser baseParser;
    rmb_dom::element baseRoot;
    RecordMergeBulkSide base;
    try {
        if (baseParser.parse(baseText.constData(), size_t(baseText.size())).get(baseRoot)) return std::nullopt;
        if (!recordMergeBulkDocument(baseRoot, name, base)) return std::nullopt;
    } catch (const SimdJson::Declined&) {
        return std::nullopt;
    }

    // The same on all three sides (and one of the state's records): no rule can change it.
    std::vector<char> baseDiffers(base.items.size(), 0), mineDiffers(mine.items.size(), 0), remoteDiffers(remote.items.size(), 0);
    out.order.reserve(qsizetype(remote.items.size()) + 64);
    out.remoteOrder.reserve(qsizetype(remote.items.size()));
    for (size_t i = 0; i < remote.items.size(); ++i) {
        const RecordMergeBulkItem& r = remote.items[i];
        const qsizetype l = mine.indexOf(r.key, r.keyHash);
        const qsizetype b = base.indexOf(r.key, r.keyHash);
        const bool same = l >= 0 && l < stateCount && b >= 0 && mine.items[size_t(l)].hash == r.hash && base.items[size_t(b)].hash == r.hash;
        if (same) {
            out.order.append(BulkPick{.local = l});
            out.remoteOrder.append(BulkPick{.local = l});
            continue;
        }
        remoteDiffers[i] = 1;
        if (l >= 0) mineDiffers[size_t(l)] = 1;
        if (b >= 0) baseDiffers[size_t(b)] = 1;
        out.order.append(BulkPick{.key = recordMergeBulkKey(r.key)});
        out.remoteOrder.append(BulkPick{.key = recordMergeBulkKey(r.key)});
    }
    for (size_t i = 0; i < mine.items.size(); ++i) {
        const RecordMergeBulkItem& l = mine.items[i];
        if (remote.indexOf(l.key, l.keyHash) >= 0) continue;
        mineDiffers[i] = 1;
        if (const qsizetype b = base.indexOf(l.key, l.keyHash); b >= 0) baseDiffers[size_t(b)] = 1;
        out.order.append(BulkPick{.key = recordMergeBulkKey(l.key)});
    }
    try {
        out.base = recordMergeBulkReduced(base, baseDiffers, member, [&](size_t i) { return SimdJson::qtValueOf(base.elements[i]); });
        out.local = recordMergeBulkReduced(mine, mineDiffers, member, [&](size_t i) { return localItems[i]->toJsonValue(); });
        out.remote = recordMergeBulkReduced(remote, remoteDiffers, member, [&](size_t i) { return SimdJson::qtValueOf(remote.elements[i]); });
    } catch (const SimdJson::Declined&) {
        return std::nullopt;
    }
    return out;
}

QByteArray assembleBulk(const QJsonObject& reducedRemote, const QString& member, const BulkReduced& reduced, const OrderedJson& local) {
    const OrderedJson* list = local.find(member);
    const OrderedJson::Array& localItems = (list ? *list : local).items();
    QHash<QString, QJsonValue> byId;
    QList<QString> order;
    for (const QJsonValue& item : reducedRemote.value(member).toArray()) {
        const QString id = item.toObject().value(QStringLiteral("id")).toString();
        order.append(id);
        byId.insert(id, item);
    }
    QByteArray out;
    // Room for records of every size: growing a text of 40 MB copies it again each time.
    out.reserve(qsizetype(localItems.size()) * 640 + 65536);
    out += '{';
    bool first = true;
    for (auto it = reducedRemote.begin(); it != reducedRemote.end(); ++it) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, it.key());
        out += ':';
        if (it.key() != member) {
            out += OrderedJson::fromJsonValue(it.value()).toJson();
            continue;
        }
        out += '[';
        bool firstItem = true;
        QSet<QString> written;
        const auto comma = [&] {
            if (!firstItem) out += ',';
            firstItem = false;
        };
        for (const BulkPick& p : reduced.remoteOrder) {
            if (p.local >= 0) {
                comma();
                localItems[size_t(p.local)].appendJson(out);
                continue;
            }
            const auto found = byId.constFind(p.key);
            if (found == byId.cend()) continue;
            written.insert(p.key);
            comma();
            OrderedJson::fromJsonValue(*found).appendJson(out);
        }
        // What the reading of the copy made under ids of its own.
        for (const QString& id : order) {
            if (written.contains(id)) continue;
            comma();
            OrderedJson::fromJsonValue(byId.value(id)).appendJson(out);
        }
        out += ']';
    }
    out += '}';
    return out;
}

std::optional<QJsonValue> replySkeleton(const QByteArray& reply, const QString& remoteField, const QString& member, bool* emptied,
                                        std::shared_ptr<const BulkReply>* read) {
    *emptied = false;
    if (read) read->reset();
    auto held = std::make_shared<BulkReply>();
    rmb_dom::element root;
    if (held->parser.parse(reply.constData(), size_t(reply.size())).get(root)) return std::nullopt;
    try {
        if (root.type() != rmb_dom::element_type::OBJECT) return SimdJson::qtValueOf(root);
        const QByteArray memberUtf8 = member.toUtf8();
        const std::string_view name(memberUtf8.constData(), size_t(memberUtf8.size()));
        QJsonObject out;
        std::optional<rmb_dom::element> document;
        for (auto [key, value] : rmb_dom::object(root)) {
            const QString k = QString::fromUtf8(key.data(), qsizetype(key.size()));
            if (k != remoteField || value.type() != rmb_dom::element_type::OBJECT || member.isEmpty()) {
                out.insert(k, SimdJson::qtValueOf(value));
                if (k == remoteField) document.reset();
                continue;
            }
            QJsonObject doc;
            bool listed = false;
            for (auto [dk, dv] : rmb_dom::object(value)) {
                const bool list = dk == name && dv.type() == rmb_dom::element_type::ARRAY;
                doc.insert(QString::fromUtf8(dk.data(), qsizetype(dk.size())), list ? QJsonValue(QJsonArray()) : SimdJson::qtValueOf(dv));
                if (dk == name) listed = list;
            }
            *emptied = listed;
            out.insert(k, doc);
            document = value;
        }
        // The document's records keyed and hashed in the same pass, for the merge.
        if (read && document) {
            try {
                held->usable = recordMergeBulkDocument(*document, name, held->side);
            } catch (const SimdJson::Declined&) {
                held->usable = false;
            }
            if (held->usable) *read = std::move(held);
        }
        return QJsonValue(out);
    } catch (const SimdJson::Declined&) {
        if (read) read->reset();
        return std::nullopt;
    }
}

QJsonObject replyDocument(const QByteArray& reply, const QString& remoteField) {
    return QJsonDocument::fromJson(reply).object().value(remoteField).toObject();
}

}  // namespace RecordMerge
