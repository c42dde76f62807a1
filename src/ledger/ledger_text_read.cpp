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
#include "toolkit/simd_json.h"

namespace {

namespace dom = simdjson::dom;

QString textOf(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

using SimdJson::Declined;
using SimdJson::qtValueOf;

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
