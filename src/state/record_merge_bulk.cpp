// The large member of a synced document merged by the records that differ.
// A sync of a document of 100,000 records with a few changes on each side
// would spend seconds building Qt's JSON trees of all three documents; the
// texts are parsed by simdjson instead, every record is hashed, and only the
// records that are not the same on all three sides go through the merge.
#include <QJsonArray>
#include <QJsonDocument>
#include <simdjson.h>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "state/record_merge.h"
#include "toolkit/ordered_json.h"
#include "toolkit/simd_json.h"

namespace {

namespace rmb_dom = simdjson::dom;

struct RecordMergeBulkItem {
    std::string_view key;
    quint64 hash = 0;
    rmb_dom::element element;
    bool differs = false;
};

struct RecordMergeBulkSide {
    std::vector<RecordMergeBulkItem> items;
    std::unordered_map<std::string_view, qsizetype> at;
    QJsonObject rest;
    bool present = false;

    const RecordMergeBulkItem* find(std::string_view key) const {
        const auto it = at.find(key);
        return it == at.end() ? nullptr : &items[size_t(it->second)];
    }
    qsizetype indexOf(std::string_view key) const {
        const auto it = at.find(key);
        return it == at.end() ? -1 : it->second;
    }
};

// False for a record the reduction cannot key as the merge does: not an
// object, an id that is no text, empty, repeated or looks like a place key.
bool recordMergeBulkItems(rmb_dom::array list, RecordMergeBulkSide& side) {
    side.present = true;
    side.items.reserve(list.size());
    side.at.reserve(list.size());
    for (rmb_dom::element item : list) {
        if (item.type() != rmb_dom::element_type::OBJECT) return false;
        rmb_dom::element id;
        if (item.at_key("id").get(id) || id.type() != rmb_dom::element_type::STRING) return false;
        const std::string_view key(id);
        if (key.empty() || key.front() == '#') return false;
        if (!side.at.emplace(key, qsizetype(side.items.size())).second) return false;
        side.items.push_back(RecordMergeBulkItem{key, SimdJson::hashOf(item), item, false});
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

QJsonObject recordMergeBulkReduced(const RecordMergeBulkSide& side, const QString& member) {
    QJsonObject out = side.rest;
    if (!side.present) return out;
    QJsonArray list;
    for (const auto& item : side.items)
        if (item.differs) list.append(SimdJson::qtValueOf(item.element));
    out.insert(member, list);
    return out;
}

QString recordMergeBulkKey(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

}  // namespace

namespace RecordMerge {

std::optional<BulkReduced> reduceBulk(const QString& member, const QByteArray& baseText, const OrderedJson& local,
                                      qsizetype localStateCount, const QByteArray& reply, const QString& remoteField) {
    const QByteArray memberUtf8 = member.toUtf8();
    const std::string_view name(memberUtf8.constData(), size_t(memberUtf8.size()));
    BulkReduced out;
    // The local document: its records as written, parsed in one text.
    if (!local.isObject()) return std::nullopt;
    RecordMergeBulkSide mine;
    QByteArray localList = "[";
    for (const auto& [key, value] : local.members()) {
        if (key != member) {
            mine.rest.insert(key, value.toJsonValue());
            continue;
        }
        if (!value.isArray()) return std::nullopt;
        out.localBytes.reserve(qsizetype(value.items().size()));
        for (const OrderedJson& item : value.items()) {
            if (out.localBytes.size()) localList += ',';
            out.localBytes.append(item.toJson());
            localList += out.localBytes.last();
        }
        mine.present = true;
    }
    localList += ']';
    rmb_dom::parser localParser, baseParser, remoteParser;
    rmb_dom::element localRoot, baseRoot, replyRoot, remoteRoot;
    RecordMergeBulkSide base, remote;
    try {
        if (localParser.parse(localList.constData(), size_t(localList.size())).get(localRoot)) return std::nullopt;
        if (mine.present && !recordMergeBulkItems(rmb_dom::array(localRoot), mine)) return std::nullopt;
        if (baseParser.parse(baseText.constData(), size_t(baseText.size())).get(baseRoot)) return std::nullopt;
        if (!recordMergeBulkDocument(baseRoot, name, base)) return std::nullopt;
        const QByteArray field = remoteField.toUtf8();
        if (remoteParser.parse(reply.constData(), size_t(reply.size())).get(replyRoot)) return std::nullopt;
        if (replyRoot.type() != rmb_dom::element_type::OBJECT) return std::nullopt;
        if (replyRoot.at_key(std::string_view(field.constData(), size_t(field.size()))).get(remoteRoot)) return std::nullopt;
        if (!recordMergeBulkDocument(remoteRoot, name, remote)) return std::nullopt;
    } catch (const SimdJson::Declined&) {
        return std::nullopt;
    }

    // The same on all three sides (and one of the state's records): no rule can change it.
    out.order.reserve(qsizetype(remote.items.size()) + 64);
    out.remoteOrder.reserve(qsizetype(remote.items.size()));
    for (auto& r : remote.items) {
        const qsizetype l = mine.indexOf(r.key);
        const RecordMergeBulkItem* b = base.find(r.key);
        const bool same = l >= 0 && l < localStateCount && b && mine.items[size_t(l)].hash == r.hash && b->hash == r.hash;
        if (same) {
            out.order.append(BulkPick{.local = l});
            out.remoteOrder.append(BulkPick{.local = l});
            continue;
        }
        r.differs = true;
        if (l >= 0) mine.items[size_t(l)].differs = true;
        if (b) base.items[size_t(b - base.items.data())].differs = true;
        out.order.append(BulkPick{.key = recordMergeBulkKey(r.key)});
        out.remoteOrder.append(BulkPick{.key = recordMergeBulkKey(r.key)});
    }
    for (auto& l : mine.items) {
        if (remote.at.contains(l.key)) continue;
        l.differs = true;
        if (const qsizetype b = base.indexOf(l.key); b >= 0) base.items[size_t(b)].differs = true;
        out.order.append(BulkPick{.key = recordMergeBulkKey(l.key)});
    }
    try {
        out.base = recordMergeBulkReduced(base, member);
        out.local = recordMergeBulkReduced(mine, member);
        out.remote = recordMergeBulkReduced(remote, member);
    } catch (const SimdJson::Declined&) {
        return std::nullopt;
    }
    return out;
}

QByteArray assembleBulk(const QJsonObject& reducedRemote, const QString& member, const BulkReduced& reduced) {
    QHash<QString, QJsonValue> byId;
    QList<QString> order;
    for (const QJsonValue& item : reducedRemote.value(member).toArray()) {
        const QString id = item.toObject().value(QStringLiteral("id")).toString();
        order.append(id);
        byId.insert(id, item);
    }
    qsizetype size = 64;
    for (const QByteArray& b : reduced.localBytes) size += b.size() + 1;
    QByteArray out;
    out.reserve(size);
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
        const auto item = [&](const QByteArray& bytes) {
            if (!firstItem) out += ',';
            firstItem = false;
            out += bytes;
        };
        for (const BulkPick& p : reduced.remoteOrder) {
            if (p.local >= 0) {
                item(reduced.localBytes[p.local]);
                continue;
            }
            const auto found = byId.constFind(p.key);
            if (found == byId.cend()) continue;
            written.insert(p.key);
            item(OrderedJson::fromJsonValue(*found).toJson());
        }
        // What the reading of the copy made under ids of its own.
        for (const QString& id : order)
            if (!written.contains(id)) item(OrderedJson::fromJsonValue(byId.value(id)).toJson());
        out += ']';
    }
    out += '}';
    return out;
}

std::optional<QJsonValue> replySkeleton(const QByteArray& reply, const QString& remoteField, const QString& member, bool* emptied) {
    *emptied = false;
    rmb_dom::parser parser;
    rmb_dom::element root;
    if (parser.parse(reply.constData(), size_t(reply.size())).get(root)) return std::nullopt;
    try {
        if (root.type() != rmb_dom::element_type::OBJECT) return SimdJson::qtValueOf(root);
        const QByteArray memberUtf8 = member.toUtf8();
        const std::string_view name(memberUtf8.constData(), size_t(memberUtf8.size()));
        QJsonObject out;
        for (auto [key, value] : rmb_dom::object(root)) {
            const QString k = QString::fromUtf8(key.data(), qsizetype(key.size()));
            if (k != remoteField || value.type() != rmb_dom::element_type::OBJECT || member.isEmpty()) {
                out.insert(k, SimdJson::qtValueOf(value));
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
        }
        return QJsonValue(out);
    } catch (const SimdJson::Declined&) {
        return std::nullopt;
    }
}

QJsonObject replyDocument(const QByteArray& reply, const QString& remoteField) {
    return QJsonDocument::fromJson(reply).object().value(remoteField).toObject();
}

}  // namespace RecordMerge
