// The stored ledger read straight from its text. A ledger of many entries
// spends most of a cold start building Qt's JSON tree of its entries, so the
// text is parsed by simdjson and the entries are read from its tree as they
// stand; every other member becomes a Qt value and goes through the usual
// reader. A text simdjson refuses (a lone surrogate, a number beyond a
// double) goes back to the usual path, so both give the same result.
#include <QJsonArray>
#include <QJsonDocument>
#include <simdjson.h>

#include "ledger/ledger_store.h"

namespace {

namespace dom = simdjson::dom;

struct Declined {};

QString textOf(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A value as Qt's parser reads it.
QJsonValue qtValueOf(dom::element e) {
    switch (e.type()) {
    case dom::element_type::OBJECT: {
        QJsonObject o;
        for (auto [key, value] : dom::object(e)) o.insert(textOf(key), qtValueOf(value));  // the last of a repeated name counts
        return o;
    }
    case dom::element_type::ARRAY: {
        QJsonArray a;
        for (dom::element item : dom::array(e)) a.append(qtValueOf(item));
        return a;
    }
    case dom::element_type::STRING: return textOf(std::string_view(e));
    case dom::element_type::INT64: return qint64(int64_t(e));
    // Qt reads an integer beyond 64 bits as the nearest double, as this does.
    case dom::element_type::UINT64: return double(uint64_t(e));
    case dom::element_type::DOUBLE: return double(e);
    case dom::element_type::BOOL: return bool(e);
    case dom::element_type::NULL_VALUE: return QJsonValue(QJsonValue::Null);
    }
    throw Declined{};
}

}  // namespace

LedgerField* LedgerEntryFields::slot(std::string_view key) {
    if (key == "id") return &id;
    if (key == "kind") return &kind;
    if (key == "amount") return &amount;
    if (key == "category") return &category;
    if (key == "note") return &note;
    if (key == "occurredAt") return &occurredAt;
    if (key == "createdAt") return &createdAt;
    if (key == "source") return &source;
    return nullptr;
}

std::optional<SyncedTextRead<LedgerData>> LedgerStore::readDocumentText(const QByteArray& utf8) {
    dom::parser parser;
    dom::element root;
    if (parser.parse(utf8.constData(), size_t(utf8.size())).get(root) || root.type() != dom::element_type::OBJECT)
        return std::nullopt;
    try {
        SyncedTextRead<LedgerData> out;
        QList<LedgerEntry> entries;
        dom::array list;
        bool hasList = false;
        for (auto [key, value] : dom::object(root)) {
            if (key == "entries") {
                // Only the last "entries" counts, as with Qt.
                hasList = false;
                out.head.remove(QStringLiteral("entries"));
                if (value.type() == dom::element_type::ARRAY) {
                    list = dom::array(value);
                    hasList = true;
                    continue;
                }
            }
            out.head.insert(textOf(key), qtValueOf(value));
        }
        if (hasList) {
            LedgerLocalDays days;
            entries.reserve(qsizetype(list.size()));
            for (dom::element item : list) {
                if (item.type() != dom::element_type::OBJECT) {
                    out.report.skip(QStringLiteral("entry"), QStringLiteral("(no id)"));
                    continue;
                }
                LedgerEntryFields fields;
                for (auto [key, value] : dom::object(item)) {
                    LedgerField* slot = fields.slot(key);
                    if (!slot) continue;
                    *slot = value.type() == dom::element_type::STRING ? LedgerField::ofString(textOf(std::string_view(value)))
                                                                       : LedgerField(qtValueOf(value));
                }
                auto e = LedgerEntry::fromStoredFields(fields, kMaxAmountCents, days);
                if (!e) {
                    out.report.skip(QStringLiteral("entry"), fields.id.isString() ? fields.id.toString() : QStringLiteral("(no id)"));
                    continue;
                }
                entries.append(std::move(*e));
            }
        }
        out.state = readDocument(out.head, out.report);
        if (out.state && hasList) {
            out.state->entries = std::move(entries);
            _freshIdsForDuplicates(out.state->entries);
            _sortEntries(out.state->entries);
        }
        return out;
    } catch (const Declined&) {
        return std::nullopt;
    }
}
