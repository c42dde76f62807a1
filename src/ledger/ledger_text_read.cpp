// The stored ledger's entries read straight from simdjson's tree (of the
// stored text or of each entry's row): a ledger of many entries spends most
// of a cold start building Qt's JSON tree of its entries. Every other member
// becomes a Qt value and goes through the usual reader; a text or row
// simdjson refuses (a lone surrogate, a number beyond a double) goes back to
// the usual path, so both give the same result.
#include <simdjson.h>

#include "ledger/ledger_store.h"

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

std::unique_ptr<SyncedItemReader<LedgerData>> LedgerStore::_entryReader() {
    class Reader : public SyncedItemReader<LedgerData> {
    public:
        void item(const simdjson::dom::element& e, SyncedReadReport& report) override {
            if (e.type() != simdjson::dom::element_type::OBJECT) {
                report.skip(QStringLiteral("entry"), QStringLiteral("(no id)"));
                return;
            }
            LedgerEntryFields fields;
            SimdJson::readFields(e, [&fields](std::string_view key) { return fields.slot(key); });
            auto entry = LedgerEntry::fromStoredFields(fields, kMaxAmountCents, m_days);
            if (!entry) {
                report.skip(QStringLiteral("entry"), fields.id.isString() ? fields.id.toString() : QStringLiteral("(no id)"));
                return;
            }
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
