// The stored ledger's entries read straight from simdjson's tree (of the
// stored text or of each entry's row): a ledger of many entries spends most
// of a cold start building Qt's JSON tree of its entries. Every other member
// becomes a Qt value and goes through the usual reader; a text or row
// simdjson refuses (a lone surrogate, a number beyond a double) goes back to
// the usual path, so both give the same result.
#include <simdjson.h>

#include "ledger/ledger_store.h"
#include "services/record_rows.h"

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

namespace {

// Every member an entry writes, texts as texts and numbers as numbers: the
// entry read from them writes the same value back.
bool _ledgerRowAsWritten(const LedgerEntryFields& f) {
    for (const LedgerField* text : {&f.id, &f.kind, &f.category, &f.note, &f.source})
        if (!text->isString()) return false;
    for (const LedgerField* number : {&f.amount, &f.occurredAt, &f.createdAt})
        if (number->string || !number->json.isDouble()) return false;
    return true;
}

}  // namespace

std::unique_ptr<SyncedItemReader<LedgerData>> LedgerStore::_entryReader() {
    class Reader : public SyncedItemReader<LedgerData> {
    public:
        void item(const simdjson::dom::element& e, SyncedReadReport& report) override {
            if (e.type() != simdjson::dom::element_type::OBJECT) {
                report.skip(QStringLiteral("entry"), QStringLiteral("(no id)"));
                return;
            }
            LedgerEntryFields fields;
            int members = 0;
            SimdJson::readFields(e, [&fields, &members](std::string_view key) {
                ++members;
                return fields.slot(key);
            });
            auto entry = LedgerEntry::fromStoredFields(fields, kMaxAmountCents, m_days);
            if (!entry) {
                report.skip(QStringLiteral("entry"), fields.id.isString() ? fields.id.toString() : QStringLiteral("(no id)"));
                return;
            }
            // A row holding just what the entry writes is its written form already.
            if (const QByteArray* row = RecordRows::rowBeingRead(); row && members == 8 && _ledgerRowAsWritten(fields))
                entry->keepWritten(*row, SimdJson::hashOf(e));
            m_ids.add(entry->id());
            m_entries.append(std::move(*entry));
        }
        void join(SyncedItemReader<LedgerData>& later) override {
            auto& next = static_cast<Reader&>(later);
            m_entries.append(std::move(next.m_entries));
            m_ids.join(next.m_ids);
        }
        void finish(LedgerData& data) override {
            data.entries = std::move(m_entries);
            if (m_ids.mayRepeat()) _freshIdsForDuplicates(data.entries);
            _sortEntries(data.entries);
        }

    private:
        LedgerLocalDays m_days;
        QList<LedgerEntry> m_entries;
        SyncedIdHashes m_ids;
    };
    return std::make_unique<Reader>();
}

std::optional<SyncedTextRead<LedgerData>> LedgerStore::readDocumentText(const QByteArray& utf8) {
    return SyncedDocument<LedgerData>::readItems(documentFormat(), &utf8, nullptr);
}
