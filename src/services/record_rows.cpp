#include "services/record_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <limits>
#include <unordered_set>
#include <simdjson.h>

#include "toolkit/ordered_json.h"
#include "toolkit/parallel_runs.h"

namespace RecordRows {

namespace {

// A head entry for a member kept as it is: its name, -1 and its JSON text.
constexpr int kRecordRowsPlainMember = -1;

bool kindFits(Kind kind, const OrderedJson& value) {
    switch (kind) {
    case Kind::list: return value.isArray();
    case Kind::map: return value.isObject();
    case Kind::value: return true;
    }
    return false;
}

QString listSlotOf(const OrderedJson& item, qsizetype index, const QSet<QString>& taken) {
    if (item.isObject()) {
        if (const OrderedJson* id = item.find(QStringLiteral("id")); id && id->string()) {
            const QString& v = *id->string();
            if (!v.isEmpty() && !v.startsWith(QLatin1Char('#')) && !taken.contains(v)) return v;
        }
    }
    // No id of its own (or one met already): found by its place.
    return QStringLiteral("#") + QString::number(index);
}

bool sameValue(const QByteArray& a, const QByteArray& b) {
    const QJsonDocument x = QJsonDocument::fromJson('[' + a + ']');
    const QJsonDocument y = QJsonDocument::fromJson('[' + b + ']');
    return !x.isNull() && !y.isNull() && x.array() == y.array();
}

}  // namespace

QString idOf(const QString& member, const QString& slot) { return member + QChar(0x1f) + slot; }

Split split(const OrderedJson& document, const QList<Member>& members, const Known* known) {
    Split out;
    OrderedJson head = OrderedJson::array();
    if (!document.isObject()) {
        out.head = head.toJson();
        return out;
    }
    QSet<QString> namesMet;
    for (const auto& [name, value] : document.members()) {
        const Member* member = nullptr;
        for (const Member& m : members)
            if (m.name == name) member = &m;
        if (!member || !kindFits(member->kind, value) || namesMet.contains(name)) {
            head.append(OrderedJson::array({name, kRecordRowsPlainMember, QString::fromUtf8(value.toJson())}));
            continue;
        }
        namesMet.insert(name);
        head.append(OrderedJson::array({name, int(member->kind)}));
        switch (member->kind) {
        case Kind::list: {
            QSet<QString> taken;
            const auto& items = value.items();
            out.rows.reserve(out.rows.size() + qsizetype(items.size()));
            taken.reserve(qsizetype(items.size()));
            const bool knownHere = known && known->member == name;
            QString id;
            for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
                const QString slot = listSlotOf(items[size_t(i)], i, taken);
                taken.insert(slot);
                if (knownHere && !slot.startsWith(QLatin1Char('#')) && !known->differ->contains(slot)) {
                    id.resize(0);
                    id += name;
                    id += QChar(0x1f);
                    id += slot;
                    const auto it = known->stored->rows.constFind(id);
                    if (it != known->stored->rows.cend() && it->kind == Kind::list) {
                        out.rows.append(Row{name, slot, Kind::list, 0, {}, true});
                        continue;
                    }
                }
                out.rows.append(Row{name, slot, Kind::list, 0, items[size_t(i)].toJson()});
            }
            break;
        }
        case Kind::map:
            for (const auto& [key, record] : value.members()) out.rows.append(Row{name, key, Kind::map, 0, record.toJson()});
            break;
        case Kind::value:
            out.rows.append(Row{name, QString(), Kind::value, 0, value.toJson()});
            break;
        }
    }
    out.head = head.toJson();
    return out;
}

Change diff(const Stored& stored, const Split& next) {
    Change out;
    if (next.head != stored.head) out.head = next.head;
    // The stored rows the next ones name (of any kind): the others go.
    std::unordered_set<const Row*> present;
    present.reserve(size_t(next.rows.size()));
    QString id;
    // Each member's rows keep their order; a row keeps its place number
    // whenever the order allows, so an insertion rewrites only itself.
    qsizetype begin = 0;
    while (begin < next.rows.size()) {
        qsizetype end = begin;
        while (end < next.rows.size() && next.rows[end].member == next.rows[begin].member) ++end;
        const qsizetype n = end - begin;
        QList<const Row*> old(n, nullptr);
        for (qsizetype i = 0; i < n; ++i) {
            const Row& r = next.rows[begin + i];
            id.resize(0);
            id += r.member;
            id += QChar(0x1f);
            id += r.slot;
            const auto it = stored.rows.constFind(id);
            if (it == stored.rows.cend()) continue;
            present.insert(&*it);
            if (it->kind == r.kind) old[i] = &*it;
        }
        // The rows that keep their place numbers: the longest run of old ones
        // already in order (an insertion or a moved block rewrites only itself).
        QList<qsizetype> tails, before(n, -1);
        for (qsizetype i = 0; i < n; ++i) {
            if (!old[i]) continue;
            const double ord = old[i]->ord;
            const auto at = std::lower_bound(tails.begin(), tails.end(), ord, [&](qsizetype t, double o) { return old[t]->ord < o; });
            const qsizetype pos = at - tails.begin();
            if (pos > 0) before[i] = tails[pos - 1];
            if (at == tails.end()) tails.append(i);
            else *at = i;
        }
        QList<bool> keep(n, false);
        for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = before[i]) keep[i] = true;
        QList<double> ords(n, 0);
        bool spaced = true;
        for (qsizetype i = 0; i < n;) {
            if (keep[i]) {
                ords[i] = old[i]->ord;
                ++i;
                continue;
            }
            // A gap of rows that get new numbers, between two kept ones.
            qsizetype j = i;
            while (j < n && !keep[j]) ++j;
            const std::optional<double> lo = i > 0 ? std::optional<double>(ords[i - 1]) : std::nullopt;
            const std::optional<double> hi = j < n ? std::optional<double>(old[j]->ord) : std::nullopt;
            const qsizetype k = j - i;
            for (qsizetype g = 0; g < k; ++g) {
                double ord = 0;
                if (lo && hi) ord = *lo + (*hi - *lo) * double(g + 1) / double(k + 1);
                else if (hi) ord = *hi - double(k - g);
                else if (lo) ord = *lo + double(g + 1);
                else ord = double(g);
                ords[i + g] = ord;
                const double prevOrd = i + g > 0 ? ords[i + g - 1] : -std::numeric_limits<double>::infinity();
                if (!(ord > prevOrd) || (hi && !(ord < *hi))) spaced = false;
            }
            i = j;
        }
        // No room left between two numbers: the member is numbered afresh.
        if (!spaced)
            for (qsizetype i = 0; i < n; ++i) ords[i] = double(i);
        for (qsizetype i = 0; i < n; ++i) {
            const Row& nextRow = next.rows[begin + i];
            const Row* was = old[i];
            if (was && was->ord == ords[i] && (nextRow.asStored || was->bytes == nextRow.bytes || sameValue(was->bytes, nextRow.bytes)))
                continue;
            Row r = nextRow;
            r.ord = ords[i];
            if (r.asStored) {
                // Only moved: a split marks a row so only where the stored one is of its kind.
                r.bytes = was ? was->bytes : stored.rows.value(idOf(r.member, r.slot)).bytes;
                r.asStored = false;
            }
            // Moved only: the record's own bytes stay as they are.
            if (was && was->bytes != r.bytes && sameValue(was->bytes, r.bytes)) r.bytes = was->bytes;
            out.put.append(std::move(r));
        }
        begin = end;
    }
    if (qsizetype(present.size()) < stored.rows.size())
        for (auto it = stored.rows.cbegin(); it != stored.rows.cend(); ++it)
            if (!present.count(&*it)) out.drop.append(it.key());
    return out;
}

void apply(Stored& stored, const Change& change) {
    if (change.head) stored.head = *change.head;
    for (const QString& id : change.drop) stored.rows.remove(id);
    for (const Row& r : change.put) stored.rows.insert(idOf(r.member, r.slot), r);
}

namespace {

// The text of the rows; the records of `apart` (a list member), if given,
// are left out and handed back in their order, its place in the text an
// empty list whose root member index goes to `apartAt`.
QByteArray recordRowsText(const Stored& stored, const QString* apart, int* apartAt, QList<const Row*>* apartRows) {
    QHash<QString, QList<const Row*>> byMember;
    const auto before = [](const Row* a, const Row* b) { return a->ord < b->ord || (a->ord == b->ord && a->slot < b->slot); };
    // The member apart is the large one: sorted by its place numbers held
    // beside the rows, not through them.
    struct Placed {
        double ord;
        const Row* row;
    };
    std::vector<Placed> apartPlaced;
    qsizetype bytes = stored.head.size() + 2;
    for (const Row& r : stored.rows) {
        if (apart && r.member == *apart) {
            if (apartPlaced.empty()) apartPlaced.reserve(size_t(stored.rows.size()));
            apartPlaced.push_back({r.ord, &r});
            continue;
        }
        byMember[r.member].append(&r);
        bytes += r.bytes.size() + r.slot.size() + 4;
    }
    for (auto& list : byMember) std::sort(list.begin(), list.end(), before);
    if (!apartPlaced.empty()) {
        std::sort(apartPlaced.begin(), apartPlaced.end(),
                  [&](const Placed& a, const Placed& b) { return a.ord < b.ord || (a.ord == b.ord && before(a.row, b.row)); });
        QList<const Row*>& list = byMember[*apart];
        list.reserve(qsizetype(apartPlaced.size()));
        for (const Placed& p : apartPlaced) list.append(p.row);
    }
    QByteArray out;
    out.reserve(bytes);
    out += '{';
    int members = 0;
    const auto name = [&](const QString& member) {
        if (members++) out += ',';
        appendJsonString(out, member);
        out += ':';
    };
    const auto records = [&](const QString& member, Kind kind) {
        QList<const Row*> rows = byMember.take(member);
        if (kind == Kind::value) {
            // A value member whose row was kept aside reads as absent.
            if (rows.isEmpty()) return;
            name(member);
            out += rows.first()->bytes;
            return;
        }
        name(member);
        if (apart && kind == Kind::list && member == *apart) {
            *apartAt = members - 1;
            *apartRows = std::move(rows);
            out += "[]";
            return;
        }
        out += kind == Kind::list ? '[' : '{';
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i) out += ',';
            if (kind == Kind::map) {
                appendJsonString(out, rows[i]->slot);
                out += ':';
            }
            out += rows[i]->bytes;
        }
        out += kind == Kind::list ? ']' : '}';
    };
    const QJsonArray head = QJsonDocument::fromJson(stored.head).array();
    for (const QJsonValue& entry : head) {
        const QJsonArray e = entry.toArray();
        const QString member = e.at(0).toString();
        const int kind = e.at(1).toInt(kRecordRowsPlainMember);
        if (kind == kRecordRowsPlainMember) {
            name(member);
            out += e.at(2).toString().toUtf8();
        } else {
            records(member, Kind(std::clamp(kind, 0, 2)));
        }
    }
    // Rows the head does not name (its own row was kept aside) still come back.
    QStringList rest = byMember.keys();
    rest.sort();
    for (const QString& member : rest) {
        const QList<const Row*> rows = byMember.value(member);
        records(member, rows.isEmpty() ? Kind::list : rows.first()->kind);
    }
    out += '}';
    return out;
}

}  // namespace

QByteArray assemble(const Stored& stored) { return recordRowsText(stored, nullptr, nullptr, nullptr); }

std::optional<SimdJson::Split> readSplit(const Stored& stored, const QString& member, const SimdJson::ItemReader& item) {
    return readSplit(stored, member, QList<SimdJson::ItemReader>{item});
}

std::optional<SimdJson::Split> readSplit(const Stored& stored, const QString& member, const QList<SimdJson::ItemReader>& items) {
    if (items.isEmpty()) return std::nullopt;
    int apartAt = -1;
    QList<const Row*> rows;
    const QByteArray rest = recordRowsText(stored, &member, &apartAt, &rows);
    std::optional<SimdJson::Split> out = SimdJson::readSplit(rest, member, items.first(), apartAt);
    if (!out || !out->listOutside) return out;
    // Run p reads its share of neighbours in order; one row refused ends them all.
    std::atomic<bool> declined{false};
    const int parts = int(std::min<qsizetype>(items.size(), std::max<qsizetype>(rows.size(), 1)));
    // Anything but a refusal reaches the caller, once every run has ended.
    ParallelRuns::inRuns(parts, rows.size(), [&](int p, qsizetype from, qsizetype to) {
        simdjson::dom::parser parser;
        try {
            for (qsizetype i = from; i < to && !declined.load(std::memory_order_relaxed); ++i) {
                simdjson::dom::element e;
                if (parser.parse(rows[i]->bytes.constData(), size_t(rows[i]->bytes.size())).get(e)) {
                    declined = true;
                    return;
                }
                items[p](e);
            }
        } catch (const SimdJson::Declined&) {
            declined = true;
        } catch (...) {
            declined = true;
            throw;
        }
    });
    if (declined) return std::nullopt;
    return out;
}

bool readable(const QByteArray& bytes) {
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    return !parser.parse(bytes.constData(), size_t(bytes.size())).get(root);
}

}  // namespace RecordRows
