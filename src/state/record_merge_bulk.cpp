// The large member of a synced document merged by the records that differ.
// A sync of a document of 100,000 records with a few changes on each side
// would spend seconds building Qt's JSON trees of all three documents; the
// texts are parsed by simdjson instead, the records of both sides are
// hashed (the local ones keep theirs, toolkit/written_record.h), and only the
// records the two sides do not hold alike go through the merge, with what
// the base held of them.
#include <QJsonArray>
#include <QHashFunctions>
#include <QJsonDocument>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <simdjson.h>
#include <string_view>
#include <vector>

#include "state/record_merge.h"
#include "toolkit/ordered_json.h"
#include "toolkit/parallel_runs.h"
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
    static bool keyable(std::string_view key) { return !key.empty() && key.front() != '#'; }
    bool add(std::string_view key, quint64 hash) { return keyable(key) && addKeyed(key, hash, keyHashOf(key)); }
    // The same for a key found keyable with its hash made (side by side):
    // the key's own bytes, far apart in a large text, are read only where
    // two hashes meet.
    bool addKeyed(std::string_view key, quint64 hash, quint64 keyHash) {
        if (table.size() < 2 * (items.size() + 1)) rehash(std::max<size_t>(16, table.size() * 2));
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
    // Its elements live in the parser's document: held until the reply goes.
    explicit BulkReply(size_t bytes) : parser(bytes) {}
    SimdJson::PooledParser parser;
    RecordMergeBulkSide side;
    bool usable = false;
};

struct BulkBase {
    // The base's text; each record's own text is a span of it.
    QByteArray text;
    // The records' ids, in one block the keys point into.
    std::string ids;
    RecordMergeBulkSide side;
    std::vector<std::pair<qsizetype, qsizetype>> spans;
};

struct BulkLocal {
    // The state as written; its other members with what it carries.
    OrderedJson document, others;
    // The state's records of the member, then the carried ones.
    std::vector<const OrderedJson*> items;
    qsizetype stateCount = 0;
    RecordMergeBulkSide side;
    // The records' ids as UTF-8 (in blocks of their own) and the state's records' hashes, by index.
    std::vector<std::string> idBlocks;
    std::vector<std::string_view> ids;
    std::vector<quint64> hashes;
};

}  // namespace RecordMerge

namespace {

using RecordMerge::RecordMergeBulkSide;

// Records per run when a side's records are keyed and hashed side by side.
constexpr qsizetype kRecordMergeBulkPerRun = 8192;

// False for a record that is not an object or whose id is no text.
// Unhashed (0), for a side whose records are only looked up by key.
bool recordMergeBulkItems(rmb_dom::array list, RecordMergeBulkSide& side, bool hashed) {
    side.present = true;
    side.elements.reserve(list.size());
    for (rmb_dom::element item : list) side.elements.push_back(item);
    // Each record's id and hash on its own, in runs side by side; then the
    // table, in order, which finds a repeated id as one pass would.
    const qsizetype n = qsizetype(side.elements.size());
    std::vector<std::string_view> ids(static_cast<size_t>(n));
    std::vector<quint64> hashes(hashed ? size_t(n) : 0), keyHashes(static_cast<size_t>(n));
    std::atomic<bool> refused{false};
    ParallelRuns::forRuns(n, kRecordMergeBulkPerRun, [&](int, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const rmb_dom::element& item = side.elements[size_t(i)];
            rmb_dom::element id;
            if (item.type() != rmb_dom::element_type::OBJECT || item.at_key("id").get(id) || id.type() != rmb_dom::element_type::STRING) {
                refused = true;
                return;
            }
            ids[size_t(i)] = std::string_view(id);
            if (!RecordMergeBulkSide::keyable(ids[size_t(i)])) {
                refused = true;
                return;
            }
            keyHashes[size_t(i)] = RecordMergeBulkSide::keyHashOf(ids[size_t(i)]);
            if (hashed) hashes[size_t(i)] = SimdJson::hashOf(item);
        }
    });
    if (refused) return false;
    side.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        if (!side.addKeyed(ids[size_t(i)], hashed ? hashes[size_t(i)] : 0, keyHashes[size_t(i)])) return false;
    return true;
}

// A document's members; the member itself by record.
bool recordMergeBulkDocument(rmb_dom::element doc, const std::string_view member, RecordMergeBulkSide& side, bool hashed = true) {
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
    return !list || recordMergeBulkItems(*list, side, hashed);
}

// Records per run when the records that differ are made Qt values side by side.
constexpr qsizetype kRecordMergeBulkValuesPerRun = 256;

// UTF-8 as QString::toUtf8 makes it, appended without a text of its own.
void recordMergeBulkAppendUtf8(std::string& out, const QString& s) {
    const QChar* chars = s.constData();
    const qsizetype size = s.size();
    const size_t at = out.size();
    out.resize(at + size_t(size));
    char* ascii = out.data() + at;
    qsizetype i = 0;
    for (; i < size && chars[i].unicode() < 0x80; ++i) ascii[i] = char(chars[i].unicode());
    if (i == size) return;
    out.resize(at + size_t(i));
    const QByteArray rest = QStringView(chars + i, size - i).toUtf8();
    out.append(rest.constData(), size_t(rest.size()));
}

QString recordMergeBulkKey(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

// A base's text as it is written, with what reading it again would give:
// each record of the member keyed and hashed with its span of the text, and
// the other members read from the text with the member's list left empty.
class RecordMergeBulkBaseWriter {
public:
    // `touched`: its pages are made first (a text written on one thread).
    explicit RecordMergeBulkBaseWriter(qsizetype room, bool touched = true) : m_base(std::make_shared<RecordMerge::BulkBase>()) {
        // Fresh memory of 20 MB faults in page by page as it is written:
        // its pages are made side by side first.
        QByteArray& text = m_base->text;
        text.reserve(room);
        if (!touched) return;
        text.resize(room);
        ParallelRuns::touchPages(text.data(), room);
        text.resize(0);
    }
    QByteArray& text() { return m_base->text; }
    // The member's list, once: its '[' is next / its ']' was last.
    void listStarts() {
        if (m_listFrom >= 0) m_usable = false;
        m_listFrom = m_base->text.size();
    }
    void listEnds() { m_listTo = m_base->text.size(); }
    // The record whose text began at `from` and ends here; nullptr id: none of its own.
    void item(const QString* id, quint64 hash, qsizetype from) {
        if (!m_usable) return;
        if (!id) {
            m_usable = false;
            return;
        }
        const size_t idFrom = m_base->ids.size();
        recordMergeBulkAppendUtf8(m_base->ids, *id);
        m_items.push_back({idFrom, m_base->ids.size() - idFrom, hash, from, m_base->text.size() - from});
    }
    // Records placed by index instead (side by side): `items` of them, their
    // ids `idBytes` in all; then place() each once, from any thread.
    void placeAll(size_t items, size_t idBytes) {
        m_items.resize(items);
        m_base->ids.resize(idBytes);
    }
    void place(size_t index, size_t idAt, std::string_view id, quint64 hash, qsizetype from, qsizetype size) {
        std::copy(id.begin(), id.end(), m_base->ids.data() + idAt);
        const bool keyed = RecordMergeBulkSide::keyable(id);
        m_items[index] = {idAt, id.size(), hash, from, size, keyed, keyed ? RecordMergeBulkSide::keyHashOf(id) : 0};
    }
    void listAt(qsizetype from, qsizetype to) {
        if (m_listFrom >= 0) m_usable = false;
        m_listFrom = from;
        m_listTo = to;
    }
    void unusable() { m_usable = false; }
    // nullptr where a reading of the text could not key the member as the merge does.
    std::shared_ptr<const RecordMerge::BulkBase> finish(std::string_view member) {
        if (!m_usable) return nullptr;
        RecordMerge::BulkBase& base = *m_base;
        base.side.reserve(m_items.size());
        base.spans.reserve(m_items.size());
        for (const Item& it : m_items) {
            const std::string_view id(base.ids.data() + it.idFrom, it.idSize);
            if (!(it.keyed ? base.side.addKeyed(id, it.hash, it.keyHash) : base.side.add(id, it.hash))) return nullptr;
            base.spans.emplace_back(it.from, it.size);
        }
        const QByteArray skeleton = m_listFrom < 0 ? base.text
                                                   : base.text.left(m_listFrom) + QByteArrayLiteral("[]") + base.text.mid(m_listTo);
        rmb_dom::parser parser;
        rmb_dom::element root;
        if (parser.parse(skeleton.constData(), size_t(skeleton.size())).get(root)) return nullptr;
        RecordMergeBulkSide others;
        try {
            if (!recordMergeBulkDocument(root, member, others)) return nullptr;
        } catch (const SimdJson::Declined&) {
            return nullptr;
        }
        base.side.rest = std::move(others.rest);
        base.side.present = others.present;
        return std::move(m_base);
    }

private:
    struct Item {
        size_t idFrom = 0, idSize = 0;
        quint64 hash = 0;
        qsizetype from = 0, size = 0;
        // Placed side by side: the id found keyable and its hash made there.
        bool keyed = false;
        quint64 keyHash = 0;
    };
    std::shared_ptr<RecordMerge::BulkBase> m_base;
    std::vector<Item> m_items;
    qsizetype m_listFrom = -1, m_listTo = -1;
    bool m_usable = true;
};

const QString* recordMergeBulkIdOf(const OrderedJson& item) {
    const OrderedJson* id = item.isObject() ? item.find(QStringLiteral("id")) : nullptr;
    return id ? id->string() : nullptr;
}

}  // namespace

namespace RecordMerge {

std::shared_ptr<const BulkReply> readBulkReply(const QByteArray& reply, const QString& remoteField, const QString& member) {
    bool emptied = false;
    std::shared_ptr<const BulkReply> read;
    if (!replySkeleton(reply, remoteField, member, &emptied, &read)) return nullptr;
    return read;
}

std::shared_ptr<const BulkReply> readBulkBaseText(const QByteArray& baseText, const QString& member) {
    auto held = std::make_shared<BulkReply>(size_t(baseText.size()));
    rmb_dom::element root;
    if (held->parser->parse(baseText.constData(), size_t(baseText.size())).get(root)) return nullptr;
    const QByteArray name = member.toUtf8();
    try {
        held->usable = recordMergeBulkDocument(root, std::string_view(name.constData(), size_t(name.size())), held->side, false);
    } catch (const SimdJson::Declined&) {
        return nullptr;
    }
    if (!held->usable) return nullptr;
    return held;
}

std::shared_ptr<const BulkLocal> readBulkLocal(const QString& member, OrderedJson local, const QJsonObject& localCarried,
                                               const SyncedShape& shape) {
    auto held = std::make_shared<BulkLocal>();
    BulkLocal& out = *held;
    out.document = std::move(local);
    // The local document as written with what it carries: the state's
    // records of the member hashed as they are, without their text.
    const OrderedJson* list = out.document.isObject() ? out.document.find(member) : nullptr;
    if (!list || !list->isArray()) return nullptr;
    OrderedJson others = OrderedJson::object();
    for (const auto& [key, value] : out.document.members()) others.set(key, key == member ? OrderedJson::array() : value);
    out.others = RecordMerge::withCarried(others, localCarried, shape);
    RecordMergeBulkSide& mine = out.side;
    const OrderedJson* carriedList = nullptr;
    for (const auto& [key, value] : out.others.members()) {
        if (key != member) {
            mine.rest.insert(key, value.toJsonValue());
            continue;
        }
        if (!value.isArray()) return nullptr;
        carriedList = &value;
        mine.present = true;
    }
    out.stateCount = qsizetype(list->items().size());
    std::vector<const OrderedJson*>& localItems = out.items;
    localItems.reserve(size_t(out.stateCount) + (carriedList ? carriedList->items().size() : 0));
    for (const OrderedJson& item : list->items()) localItems.push_back(&item);
    if (carriedList)
        for (const OrderedJson& item : carriedList->items()) localItems.push_back(&item);
    // The ids as UTF-8 and the hashes, in runs side by side; each run's ids
    // in one block of its own that never moves.
    const qsizetype localCount = qsizetype(localItems.size());
    std::vector<std::string>& idBlocks = out.idBlocks;
    idBlocks.resize(size_t(ParallelRuns::runsFor(localCount, kRecordMergeBulkPerRun)));
    std::vector<std::string_view>& localIds = out.ids;
    localIds.resize(size_t(localCount));
    std::vector<quint64> localHashes(static_cast<size_t>(localCount)), keyHashes(static_cast<size_t>(localCount));
    std::atomic<bool> refused{false};
    const QString idKey = QStringLiteral("id");
    ParallelRuns::forRuns(localCount, kRecordMergeBulkPerRun, [&](int run, qsizetype from, qsizetype to) {
        qsizetype idBytes = 0;
        for (qsizetype i = from; i < to; ++i) {
            const OrderedJson* item = localItems[size_t(i)];
            const OrderedJson* id = item->isObject() ? item->find(idKey) : nullptr;
            if (!id || !id->string()) {
                refused = true;
                return;
            }
            idBytes += id->string()->size() * 3;
        }
        std::string& ids = idBlocks[size_t(run)];
        ids.reserve(size_t(idBytes));
        std::vector<size_t> starts;
        starts.reserve(size_t(to - from));
        for (qsizetype i = from; i < to; ++i) {
            starts.push_back(ids.size());
            recordMergeBulkAppendUtf8(ids, *localItems[size_t(i)]->find(idKey)->string());
            localHashes[size_t(i)] = SimdJson::hashOf(*localItems[size_t(i)]);
        }
        for (qsizetype i = from; i < to; ++i) {
            const size_t at = starts[size_t(i - from)];
            const size_t end = i + 1 < to ? starts[size_t(i + 1 - from)] : ids.size();
            localIds[size_t(i)] = std::string_view(ids.data() + at, end - at);
            if (!RecordMergeBulkSide::keyable(localIds[size_t(i)])) refused = true;
            keyHashes[size_t(i)] = RecordMergeBulkSide::keyHashOf(localIds[size_t(i)]);
        }
    });
    if (refused) return nullptr;
    mine.reserve(localItems.size());
    for (qsizetype i = 0; i < localCount; ++i)
        if (!mine.addKeyed(localIds[size_t(i)], localHashes[size_t(i)], keyHashes[size_t(i)])) return nullptr;
    out.hashes.reserve(size_t(out.stateCount));
    for (qsizetype i = 0; i < out.stateCount; ++i) out.hashes.push_back(mine.items[size_t(i)].hash);
    return held;
}

std::optional<BulkReduced> reduceBulk(const QString& member, const QByteArray& baseText, std::shared_ptr<const BulkLocal> localRead,
                                      const BulkReply& reply, const BulkBase* baseRead, const BulkReply* baseTextRead) {
    if (baseTextRead && !baseTextRead->usable) baseTextRead = nullptr;
    if (!reply.usable || !localRead) return std::nullopt;
    const RecordMergeBulkSide& remote = reply.side;
    const QByteArray memberUtf8 = member.toUtf8();
    const std::string_view name(memberUtf8.constData(), size_t(memberUtf8.size()));
    BulkReduced out;
    out.localRead = localRead;
    const RecordMergeBulkSide& mine = localRead->side;
    const std::vector<const OrderedJson*>& localItems = localRead->items;
    const qsizetype stateCount = localRead->stateCount;

    // The base as kept beside the document, or read from its text.
    std::optional<SimdJson::PooledParser> baseParser;
    rmb_dom::element baseRoot;
    RecordMergeBulkSide baseOfText;
    if (!baseRead && !baseTextRead) {
        try {
            baseParser.emplace(size_t(baseText.size()));
            if ((*baseParser)->parse(baseText.constData(), size_t(baseText.size())).get(baseRoot)) return std::nullopt;
            // Its records are only looked up: a record the two sides hold alike is theirs whatever the base held.
            if (!recordMergeBulkDocument(baseRoot, name, baseOfText, false)) return std::nullopt;
        } catch (const SimdJson::Declined&) {
            return std::nullopt;
        }
    }
    const RecordMergeBulkSide& base = baseRead ? baseRead->side : baseTextRead ? baseTextRead->side : baseOfText;
    out.keptBase = baseRead;
    if (baseRead) out.remoteBaseAt.reserve(remote.items.size());
    const auto baseValue = [&](size_t i) {
        if (!baseRead) return SimdJson::qtValueOf(base.elements[i]);
        const auto [from, size] = baseRead->spans[i];
        // One parser per thread: the records are read side by side.
        thread_local rmb_dom::parser spanParser;
        rmb_dom::element e;
        if (spanParser.parse(baseRead->text.constData() + from, size_t(size), true).get(e)) throw SimdJson::Declined{};
        return SimdJson::qtValueOf(e);
    };

    // The same on both sides (and one of the state's records): no rule can change it.
    // Each side's records are looked up in the others in runs side by side,
    // each run's picks in a list of its own, joined in order; keys are
    // unique on each side, so no two runs mark the same record.
    std::vector<char> baseDiffers(base.items.size(), 0), mineDiffers(mine.items.size(), 0), remoteDiffers(remote.items.size(), 0);
    // The sides mostly list their records in one order: the record after the
    // last one found is tried first.
    const auto find = [](const RecordMergeBulkSide& side, qsizetype& next, const RecordMergeBulkItem& r) {
        if (size_t(next) < side.items.size()) {
            const RecordMergeBulkItem& guess = side.items[size_t(next)];
            if (guess.keyHash == r.keyHash && guess.key == r.key) return next++;
        }
        const qsizetype at = side.indexOf(r.key, r.keyHash);
        if (at >= 0) next = at + 1;
        return at;
    };
    struct Run {
        QList<BulkPick> picks;
        std::vector<qsizetype> baseAt;
    };
    const qsizetype remoteCount = qsizetype(remote.items.size()), mineCount = qsizetype(mine.items.size());
    std::vector<Run> remoteRuns(size_t(ParallelRuns::runsFor(remoteCount, kRecordMergeBulkPerRun)));
    std::vector<Run> mineRuns(size_t(ParallelRuns::runsFor(mineCount, kRecordMergeBulkPerRun)));
    ParallelRuns::forRuns(remoteCount, kRecordMergeBulkPerRun, [&](int run, qsizetype from, qsizetype to) {
        Run& part = remoteRuns[size_t(run)];
        part.picks.reserve(to - from);
        if (baseRead) part.baseAt.reserve(size_t(to - from));
        qsizetype nextMine = 0, nextBase = 0;
        for (qsizetype i = from; i < to; ++i) {
            const RecordMergeBulkItem& r = remote.items[size_t(i)];
            const qsizetype l = find(mine, nextMine, r);
            const qsizetype b = find(base, nextBase, r);
            // Both sides hold it alike: the merge takes it so, whatever the base held.
            const bool same = l >= 0 && l < stateCount && mine.items[size_t(l)].hash == r.hash;
            if (same) {
                part.picks.append(BulkPick{.local = l, .key = {}});
                if (baseRead) part.baseAt.push_back(b >= 0 && base.items[size_t(b)].hash == r.hash ? b : -1);
                continue;
            }
            remoteDiffers[size_t(i)] = 1;
            if (l >= 0) mineDiffers[size_t(l)] = 1;
            if (b >= 0) baseDiffers[size_t(b)] = 1;
            part.picks.append(BulkPick{.key = recordMergeBulkKey(r.key)});
            if (baseRead) part.baseAt.push_back(-1);
        }
    });
    ParallelRuns::forRuns(mineCount, kRecordMergeBulkPerRun, [&](int run, qsizetype from, qsizetype to) {
        Run& part = mineRuns[size_t(run)];
        qsizetype nextRemote = 0;
        for (qsizetype i = from; i < to; ++i) {
            const RecordMergeBulkItem& l = mine.items[size_t(i)];
            if (find(remote, nextRemote, l) >= 0) continue;
            mineDiffers[size_t(i)] = 1;
            if (const qsizetype b = base.indexOf(l.key, l.keyHash); b >= 0) baseDiffers[size_t(b)] = 1;
            part.picks.append(BulkPick{.key = recordMergeBulkKey(l.key)});
        }
    });
    out.remoteOrder.reserve(remoteCount);
    if (baseRead) out.remoteBaseAt.reserve(size_t(remoteCount));
    for (Run& part : remoteRuns) {
        out.remoteOrder.append(std::move(part.picks));
        out.remoteBaseAt.insert(out.remoteBaseAt.end(), part.baseAt.begin(), part.baseAt.end());
    }
    qsizetype onlyMine = 0;
    for (const Run& part : mineRuns) onlyMine += part.picks.size();
    out.order.reserve(out.remoteOrder.size() + onlyMine);
    out.order.append(out.remoteOrder);
    for (Run& part : mineRuns) out.order.append(std::move(part.picks));

    // The records that differ made Qt values, the three sides' in one set of runs.
    struct Wanted {
        int side = 0;
        size_t index = 0;
    };
    const RecordMergeBulkSide* sides[] = {&base, &mine, &remote};
    const std::vector<char>* differs[] = {&baseDiffers, &mineDiffers, &remoteDiffers};
    std::vector<Wanted> wanted;
    for (int side = 0; side < 3; ++side)
        if (sides[side]->present)
            for (size_t i = 0; i < differs[side]->size(); ++i)
                if ((*differs[side])[i]) wanted.push_back(Wanted{side, i});
    std::vector<QJsonValue> values(wanted.size());
    try {
        ParallelRuns::forRuns(qsizetype(wanted.size()), kRecordMergeBulkValuesPerRun, [&](int, qsizetype from, qsizetype to) {
            for (qsizetype k = from; k < to; ++k) {
                const auto [side, i] = wanted[size_t(k)];
                values[size_t(k)] = side == 0   ? baseValue(i)
                                    : side == 1 ? localItems[i]->toJsonValue()
                                                : SimdJson::qtValueOf(remote.elements[i]);
            }
        });
    } catch (const SimdJson::Declined&) {
        return std::nullopt;
    }
    // Each side's other members and, of the member, only the records that differ.
    QJsonObject* reduced[] = {&out.base, &out.local, &out.remote};
    QJsonArray lists[3];
    for (size_t k = 0; k < wanted.size(); ++k) lists[wanted[k].side].append(std::move(values[k]));
    for (int side = 0; side < 3; ++side) {
        *reduced[side] = sides[side]->rest;
        if (sides[side]->present) reduced[side]->insert(member, lists[side]);
    }
    return out;
}

BulkText assembleBulk(const QJsonObject& reducedRemote, const QString& member, const BulkReduced& reduced) {
    const BulkLocal& mine = *reduced.localRead;
    const std::vector<const OrderedJson*>& localItems = mine.items;
    QHash<QString, QJsonValue> byId;
    QList<QString> order;
    for (const QJsonValue& item : reducedRemote.value(member).toArray()) {
        const QString id = item.toObject().value(QStringLiteral("id")).toString();
        order.append(id);
        byId.insert(id, item);
    }
    // The member's records in the copy's order, each with its text known
    // before any is copied: the list of 20 MB is then copied side by side.
    struct Piece {
        const char* data = nullptr;
        qsizetype size = 0;
        std::string_view id;
        quint64 hash = 0;
        // Not written: a record the reduced copy does not hold.
        bool skip = false;
        // Where it goes in the text, its id among the ids, and its place among the records.
        qsizetype from = 0;
        size_t idAt = 0, slot = 0;
    };
    // The reduced copy's records, written here.
    struct Made {
        size_t piece = 0;
        const QJsonValue* value = nullptr;
        QByteArray text = {};
        std::string id = {};
        bool hasId = true;
    };
    std::vector<Piece> pieces;
    std::vector<Made> made;
    // Texts of local records that kept none, written here, by run (they live until the list is copied).
    std::vector<std::list<QByteArray>> writtenNow;
    const auto listPieces = [&] {
        const qsizetype count = reduced.remoteOrder.size();
        pieces.resize(size_t(count));
        pieces.reserve(size_t(count + order.size()));
        // The copy's records that differ, by id, in one pass; a pick the
        // reduced copy lost is left out.
        QSet<QString> written;
        for (qsizetype i = 0; i < count; ++i) {
            const BulkPick& p = reduced.remoteOrder[i];
            if (p.local >= 0) continue;
            const auto found = byId.constFind(p.key);
            if (found == byId.cend()) {
                pieces[size_t(i)].skip = true;
                continue;
            }
            written.insert(p.key);
            made.push_back(Made{.piece = size_t(i), .value = &*found});
        }
        // What the reading of the copy made under ids of its own.
        for (const QString& id : order) {
            if (written.contains(id)) continue;
            made.push_back(Made{.piece = pieces.size(), .value = &*byId.constFind(id)});
            pieces.emplace_back();
        }
        // The local records' texts side by side: the kept base's text of a
        // record the same on all three sides, else the one it kept, else
        // written now.
        const BulkBase* kept = reduced.keptBase;
        writtenNow.resize(size_t(ParallelRuns::runsFor(count, kRecordMergeBulkPerRun)));
        ParallelRuns::forRuns(count, kRecordMergeBulkPerRun, [&](int run, qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                const BulkPick& p = reduced.remoteOrder[i];
                if (p.local < 0) continue;
                Piece& piece = pieces[size_t(i)];
                piece.hash = mine.hashes[size_t(p.local)];
                piece.id = mine.ids[size_t(p.local)];
                if (const qsizetype b = kept ? reduced.remoteBaseAt[size_t(i)] : -1; b >= 0) {
                    const auto [at, size] = kept->spans[size_t(b)];
                    piece.data = kept->text.constData() + at;
                    piece.size = size;
                    continue;
                }
                const OrderedJson& item = *localItems[size_t(p.local)];
                const OrderedJson::Written* w = item.writtenForm();
                const QByteArray* text = w ? &w->text : &writtenNow[size_t(run)].emplace_back(item.toJson());
                piece.data = text->constData();
                piece.size = text->size();
            }
        });
        ParallelRuns::forRuns(qsizetype(made.size()), kRecordMergeBulkValuesPerRun, [&](int, qsizetype from, qsizetype to) {
            for (qsizetype k = from; k < to; ++k) {
                Made& m = made[size_t(k)];
                const OrderedJson item = OrderedJson::fromJsonValue(*m.value);
                Piece& piece = pieces[m.piece];
                item.appendJson(m.text);
                piece.data = m.text.constData();
                piece.size = m.text.size();
                piece.hash = SimdJson::hashOf(item);
                const QString* id = recordMergeBulkIdOf(item);
                m.hasId = id != nullptr;
                if (id) recordMergeBulkAppendUtf8(m.id, *id);
                piece.id = m.id;
            }
        });
    };
    qsizetype room = 65536;
    for (auto it = reducedRemote.begin(); it != reducedRemote.end(); ++it)
        if (it.key() == member) {
            listPieces();
            for (const Piece& piece : pieces) room += piece.size + 1;
        }
    RecordMergeBulkBaseWriter base(room, false);
    QByteArray& out = base.text();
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
        const qsizetype listFrom = out.size();
        qsizetype at = listFrom;
        size_t idBytes = 0, placed = 0;
        for (Piece& piece : pieces) {
            if (piece.skip) continue;
            if (placed) ++at;
            piece.from = at;
            at += piece.size;
            piece.idAt = idBytes;
            idBytes += piece.id.size();
            piece.slot = placed++;
        }
        for (const Made& m : made)
            if (!m.hasId) base.unusable();
        base.placeAll(placed, idBytes);
        out.resize(at);
        char* text = out.data();
        ParallelRuns::forRuns(qsizetype(pieces.size()), kRecordMergeBulkPerRun, [&](int, qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                const Piece& piece = pieces[size_t(i)];
                if (piece.skip) continue;
                if (piece.slot) text[piece.from - 1] = ',';
                std::memcpy(text + piece.from, piece.data, size_t(piece.size));
                base.place(piece.slot, piece.idAt, piece.id, piece.hash, piece.from, piece.size);
            }
        });
        out += ']';
        base.listAt(listFrom - 1, out.size());
    }
    out += '}';
    const QByteArray name = member.toUtf8();
    BulkText result;
    result.text = out;
    result.base = base.finish(std::string_view(name.constData(), size_t(name.size())));
    return result;
}

BulkText writeBulkBase(const OrderedJson& document, const QString& member) {
    BulkText made;
    if (!document.isObject()) {
        made.text = document.toJson();
        return made;
    }
    const OrderedJson* list = document.find(member);
    qsizetype room = 65536;
    if (list && list->isArray())
        for (const OrderedJson& item : list->items()) {
            const OrderedJson::Written* w = item.writtenForm();
            room += w ? w->text.size() + 1 : 640;
        }
    RecordMergeBulkBaseWriter base(room);
    QByteArray& out = base.text();
    out += '{';
    bool first = true;
    for (const auto& [key, value] : document.members()) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
        if (key != member || !value.isArray()) {
            value.appendJson(out);
            continue;
        }
        base.listStarts();
        out += '[';
        bool firstItem = true;
        for (const OrderedJson& item : value.items()) {
            if (!firstItem) out += ',';
            firstItem = false;
            const qsizetype from = out.size();
            item.appendJson(out);
            base.item(recordMergeBulkIdOf(item), SimdJson::hashOf(item), from);
        }
        out += ']';
        base.listEnds();
    }
    out += '}';
    const QByteArray name = member.toUtf8();
    made.text = out;
    made.base = base.finish(std::string_view(name.constData(), size_t(name.size())));
    return made;
}

std::optional<QJsonValue> replySkeleton(const QByteArray& reply, const QString& remoteField, const QString& member, bool* emptied,
                                        std::shared_ptr<const BulkReply>* read) {
    *emptied = false;
    if (read) read->reset();
    auto held = std::make_shared<BulkReply>(size_t(reply.size()));
    rmb_dom::element root;
    if (held->parser->parse(reply.constData(), size_t(reply.size())).get(root)) return std::nullopt;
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
