// A pull's merge of the ledger by the entries that differ must give what the
// merge of the whole documents gives: the state, the conflicts, the records
// carried, whether the result is the account's copy, and the base it keeps.
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <memory>
#include <utility>
#include <gtest/gtest.h>

#include "ledger/ledger_store.h"
#include "toolkit/parallel_runs.h"
#include "toolkit/simd_json.h"

namespace {

using Plan = SyncedDocumentCore::MergePlan;
using Result = std::pair<SyncedMergeResult, std::optional<LedgerData>>;

QJsonObject ledgerMergeEntry(const QString& id, qint64 cents, const QString& note = {}) {
    const QDateTime when(QDate(2026, 6, 1 + int(cents % 8)), QTime(12, 0));
    return LedgerEntry(id, LedgerKind::expense, cents, QStringLiteral("food"), note, when, when, LedgerSource::manual).toJson().toJsonValue().toObject();
}

QJsonObject ledgerMergeDoc(const QJsonArray& entries, qint64 at) { return QJsonObject{{"entries", entries}, {"updatedAt", at}}; }

// A document as this version reads and writes it (entries newest first,
// what it cannot read last), as every device sends and keeps it.
QJsonObject ledgerMergeNormal(const QJsonObject& doc) {
    SyncedReadReport report;
    const QJsonObject written =
        LedgerStore::documentOf(*LedgerStore::readDocument(doc, report), doc.value("updatedAt").toInteger()).toJsonValue().toObject();
    const auto& shape = LedgerStore::documentFormat().shape;
    return RecordMerge::withCarried(written, RecordMerge::carried(doc, written, shape), shape);
}

// The base as a merge keeps it between pulls: its text, and (`kept`) its
// records as the document holds them beside it.
struct LedgerMergeBase {
    QByteArray text;
    std::shared_ptr<const RecordMerge::BulkBase> kept;
};

// `fast`: the reply's text goes with the plan; `readFirst`: its records keyed
// and hashed by the pull's reading of it, as the app hands them on; `base`:
// the base as kept (else the text of `base`, read while the reply was on
// its way with `baseAhead`, as the local records are then).
Result ledgerMergeRun(const QJsonObject& base, const QJsonObject& local, const QJsonObject& remote, bool fast, QByteArray remoteText = {},
                      bool readFirst = false, const std::optional<LedgerMergeBase>& kept = std::nullopt, bool baseAhead = false) {
    const auto format = LedgerStore::documentFormat();
    SyncedReadReport report;
    const LedgerData state = *LedgerStore::readDocument(local, report);
    const QJsonObject carried = RecordMerge::carried(local, LedgerStore::documentOf(state, 3).toJsonValue().toObject(), format.shape);
    Plan plan;
    plan.mode = SyncedDocumentCore::MergeMode::threeWay;
    plan.baseText = HeldText::ofUtf8(kept ? kept->text : QJsonDocument(ledgerMergeNormal(base)).toJson(QJsonDocument::Compact));
    if (kept) plan.base = kept->kept;
    if (baseAhead) {
        plan.baseTextRead = RecordMerge::readBulkBaseText(plan.baseText.toUtf8(), "entries");
        EXPECT_TRUE(plan.baseTextRead);
        plan.localRead = SyncedDocument<LedgerData>::bulkLocal(format, state, carried, 3);
        EXPECT_TRUE(plan.localRead);
    }
    plan.remoteAt = 2;
    plan.changeStamps = {{"entry/both", 5}};
    plan.remoteField = "ledger";
    QJsonObject remoteDoc = remote;
    if (fast) {
        if (remoteText.isEmpty()) remoteText = QJsonDocument(remote).toJson(QJsonDocument::Compact);
        plan.replyText = "{\"ledger\":" + remoteText + ",\"at\":2}";
        bool emptied = false;
        std::shared_ptr<const RecordMerge::BulkReply> read;
        remoteDoc = RecordMerge::replySkeleton(plan.replyText, "ledger", "entries", &emptied, readFirst ? &read : nullptr)
                        ->toObject().value("ledger").toObject();
        plan.remoteEmptied = emptied;
        plan.replyRead = read;
        EXPECT_EQ(bool(read), readFirst);
    }
    return SyncedDocument<LedgerData>::mergeWith(format, state, carried, 3, remoteDoc, plan);
}

QHash<QString, RecordMerge::Record> ledgerMergeRecords(const QByteArray& text) {
    return RecordMerge::records(QJsonDocument::fromJson(text).object(), LedgerStore::documentFormat().shape);
}

void ledgerMergeExpectSame(const Result& parts, const Result& whole) {
    ASSERT_TRUE(whole.second && parts.second);
    EXPECT_EQ(LedgerStore::documentOf(*parts.second, 4).toJsonString().toStdString(), LedgerStore::documentOf(*whole.second, 4).toJsonString().toStdString());
    EXPECT_EQ(parts.first.sameAsRemote, whole.first.sameAsRemote);
    EXPECT_EQ(parts.first.carried, whole.first.carried);
    EXPECT_EQ(parts.first.skipped, whole.first.skipped);
    ASSERT_EQ(parts.first.conflicts.size(), whole.first.conflicts.size());
    for (qsizetype i = 0; i < whole.first.conflicts.size(); ++i) {
        EXPECT_EQ(parts.first.conflicts[i].key, whole.first.conflicts[i].key);
        EXPECT_EQ(parts.first.conflicts[i].localLost, whole.first.conflicts[i].localLost);
        EXPECT_EQ(parts.first.conflicts[i].lost, whole.first.conflicts[i].lost);
    }
    const auto kept = ledgerMergeRecords(parts.first.remoteText), wanted = ledgerMergeRecords(whole.first.remoteText);
    ASSERT_EQ(kept.size(), wanted.size());
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) EXPECT_EQ(kept.value(it.key()).value, it->value) << qPrintable(it.key());
}

struct LedgerMergeCase {
    const char* name;
    std::function<void(QJsonArray& base, QJsonArray& local, QJsonArray& remote)> change;
};

}  // namespace

TEST(LedgerMergeTest, MergingTheEntriesThatDifferGivesWhatTheWholeMergeGives) {
    const LedgerMergeCase cases[] = {
        {"edits, additions and deletions on both sides",
         [](QJsonArray&, QJsonArray& l, QJsonArray& r) {
             l[1] = ledgerMergeEntry("e1", 901);
             r[2] = ledgerMergeEntry("e2", 902);
             l.append(ledgerMergeEntry("mine", 5));
             r.append(ledgerMergeEntry("theirs", 6));
             l.removeAt(5);
             r.removeAt(7);
         }},
        {"one entry edited on both sides, the local change later",
         [](QJsonArray& b, QJsonArray& l, QJsonArray& r) {
             b.append(ledgerMergeEntry("both", 1));
             l.append(ledgerMergeEntry("both", 2));
             r.append(ledgerMergeEntry("both", 3));
         }},
        {"edited here, deleted there",
         [](QJsonArray&, QJsonArray& l, QJsonArray& r) {
             l[4] = ledgerMergeEntry("e4", 77);
             r.removeAt(4);
         }},
        {"the same edit on both sides",
         [](QJsonArray&, QJsonArray& l, QJsonArray& r) {
             l[5] = ledgerMergeEntry("e5", 555);
             r[5] = ledgerMergeEntry("e5", 555);
         }},
        {"the same entry added on both sides",
         [](QJsonArray&, QJsonArray& l, QJsonArray& r) {
             l.append(ledgerMergeEntry("twin", 8));
             r.append(ledgerMergeEntry("twin", 8));
         }},
        {"an entry this version cannot read, on both sides and only there",
         [](QJsonArray& b, QJsonArray& l, QJsonArray& r) {
             QJsonObject bad = ledgerMergeEntry("bad", 1);
             bad.insert("amount", "abc");
             b.append(bad);
             l.append(bad);
             r.append(bad);
             QJsonObject worse = ledgerMergeEntry("worse", 1);
             worse.insert("kind", "gift");
             r.append(worse);
         }},
        {"nothing changed", [](QJsonArray&, QJsonArray&, QJsonArray&) {}},
        {"only the account changed", [](QJsonArray&, QJsonArray&, QJsonArray& r) { r[3] = ledgerMergeEntry("e3", 333, "改"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonArray b;
        for (int i = 0; i < 12; ++i) b.append(ledgerMergeEntry("e" + QString::number(i), 100 + i));
        QJsonArray l = b, r = b;
        c.change(b, l, r);
        const QJsonObject base = ledgerMergeDoc(b, 1), local = ledgerMergeDoc(l, 3), remote = ledgerMergeNormal(ledgerMergeDoc(r, 2));
        const Result whole = ledgerMergeRun(base, local, remote, false);
        // One thread, and runs of two records side by side: the same result.
        for (const int workers : {1, 4}) {
            SCOPED_TRACE(workers);
            ParallelRuns::setWorkersForTests(workers, 2);
            // The account's copy in Qt's member order: the records are compared by value, not by text.
            for (const auto& [text, readFirst] : {std::pair{QByteArray(), false}, std::pair{QByteArray(), true},
                                                  std::pair{QJsonDocument(remote).toJson(QJsonDocument::Indented), true}}) {
                SCOPED_TRACE(readFirst ? "read by the pull" : "read by the merge");
                const Result parts = ledgerMergeRun(base, local, remote, true, text, readFirst);
                ledgerMergeExpectSame(parts, whole);
            }
            SCOPED_TRACE("the base read while the reply was on its way");
            ledgerMergeExpectSame(ledgerMergeRun(base, local, remote, true, {}, true, std::nullopt, true), whole);
        }
        ParallelRuns::setWorkersForTests(0);
        // The base kept beside the document, as a push writes it and as the
        // merge before made it, reads as its text does.
        const OrderedJson baseWritten = OrderedJson::fromJsonValue(ledgerMergeNormal(base));
        const RecordMerge::BulkText pushed = RecordMerge::writeBulkBase(baseWritten, "entries");
        ASSERT_TRUE(pushed.base);
        EXPECT_EQ(pushed.text, baseWritten.toJson());
        SCOPED_TRACE("the base kept");
        ledgerMergeExpectSame(ledgerMergeRun(base, local, remote, true, {}, true, LedgerMergeBase{pushed.text, pushed.base}),
                              whole);
        const Result first = ledgerMergeRun(base, local, remote, true, {}, true);
        ASSERT_TRUE(first.first.remoteBase);
        // The next pull against the base the first one kept, with more changes on both sides.
        QJsonArray l2 = l, r2 = r;
        l2.append(ledgerMergeEntry("later-mine", 41));
        r2.append(ledgerMergeEntry("later-theirs", 42));
        if (r2.size() > 2) r2[2] = ledgerMergeEntry("e2", 4242);
        const QJsonObject base2 = QJsonDocument::fromJson(first.first.remoteText).object();
        const QJsonObject local2 = ledgerMergeDoc(l2, 3), remote2 = ledgerMergeNormal(ledgerMergeDoc(r2, 2));
        SCOPED_TRACE("the next pull");
        ledgerMergeExpectSame(ledgerMergeRun(base2, local2, remote2, true, {}, true, LedgerMergeBase{first.first.remoteText, first.first.remoteBase}),
                              ledgerMergeRun(base2, local2, remote2, false));
    }
}

// An id the account's copy holds twice, in runs far apart, is found as one
// pass finds it: the whole documents are merged, whatever the split.
TEST(LedgerMergeTest, AnIdRepeatedInAnotherRunIsFoundAsInOnePass) {
    QJsonArray b;
    for (int i = 0; i < 12; ++i) b.append(ledgerMergeEntry("e" + QString::number(i), 100 + i));
    QJsonArray l = b, r = b;
    l.append(ledgerMergeEntry("mine", 5));
    r.append(ledgerMergeEntry("e0", 999));
    const QJsonObject base = ledgerMergeDoc(b, 1), local = ledgerMergeDoc(l, 3), remote = ledgerMergeDoc(r, 2);
    const QByteArray text = QJsonDocument(remote).toJson(QJsonDocument::Compact);
    const Result whole = ledgerMergeRun(base, local, remote, false);
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        ParallelRuns::setWorkersForTests(workers, 2);
        ledgerMergeExpectSame(ledgerMergeRun(base, local, remote, true, text), whole);
        ledgerMergeExpectSame(ledgerMergeRun(base, local, remote, true, text, false, std::nullopt, true), whole);
    }
    ParallelRuns::setWorkersForTests(0);
}

// Pulls reuse the parsers of the pulls before: a pull after one with a
// larger reply and base merges what its own texts hold, nothing more.
TEST(LedgerMergeTest, APullAfterALargerOneMergesOnlyItsOwnTexts) {
    SimdJson::PooledParser::drainPoolForTests();
    for (const int entries : {400, 12, 3}) {
        SCOPED_TRACE(entries);
        QJsonArray b;
        for (int i = 0; i < entries; ++i) b.append(ledgerMergeEntry(QStringLiteral("n%1-e%2").arg(entries).arg(i), 100 + i));
        QJsonArray l = b, r = b;
        l.append(ledgerMergeEntry("mine", 5));
        r.append(ledgerMergeEntry("theirs", 6));
        r[1] = ledgerMergeEntry(QStringLiteral("n%1-e1").arg(entries), 901);
        const QJsonObject base = ledgerMergeDoc(b, 1), local = ledgerMergeDoc(l, 3), remote = ledgerMergeNormal(ledgerMergeDoc(r, 2));
        const Result parts = ledgerMergeRun(base, local, remote, true, {}, true, std::nullopt, true);
        ledgerMergeExpectSame(parts, ledgerMergeRun(base, local, remote, false));
        ASSERT_TRUE(parts.second);
        EXPECT_EQ(parts.second->entries.size(), entries + 2);
        // The reply's and the base's parsers wait for the next pull.
        EXPECT_EQ(SimdJson::PooledParser::pooledForTests(), 2);
    }
}

// A base whose records cannot be keyed as the merge keys them is not kept:
// the next merge reads its text.
TEST(LedgerMergeTest, ABaseWithoutIdsOfItsOwnIsNotKept) {
    const char* texts[] = {
        R"({"entries":[{"id":"a"},{"id":"a"}],"updatedAt":1})",
        R"({"entries":[{"id":""}],"updatedAt":1})",
        R"({"entries":[{"n":1}],"updatedAt":1})",
        R"({"entries":[7],"updatedAt":1})",
        R"({"entries":[{"id":"#3"}],"updatedAt":1})",
        R"({"entries":{"a":1},"updatedAt":1})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const OrderedJson doc = OrderedJson::fromJsonValue(QJsonDocument::fromJson(text).object());
        const RecordMerge::BulkText made = RecordMerge::writeBulkBase(doc, "entries");
        EXPECT_EQ(made.text, doc.toJson());
        EXPECT_FALSE(made.base);
    }
    EXPECT_TRUE(RecordMerge::writeBulkBase(OrderedJson::fromJsonValue(QJsonDocument::fromJson(R"({"updatedAt":1})").object()), "entries").base);
}
