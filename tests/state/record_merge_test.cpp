/*
 * Merges three copies of a JSON document, a shared base, a local one and the account's, and checks
 * which records survive and which are reported as conflicts. Each case is written as JSON text,
 * parsed by mergeDoc, merged under kMergeShape and read back through mergedEntries or direct
 * lookups. The later tests cover which documents count as well formed, how records that a reader
 * skipped are put back, and the bulk path, where a reply is read, reduced against the local
 * records and assembled again. That last test changes the worker count of ParallelRuns, so it sets
 * it to 0 at its end.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "state/record_merge.h"
#include "toolkit/ordered_json.h"
#include "toolkit/parallel_runs.h"
#include "toolkit/simd_json.h"

namespace {

using MergeKind = SyncedMember::Kind;

// The key prefixes come back in the conflict reports: entry "a" is named "entry/a" and the plan of
// "2026-12" is named "plan/2026-12". Only the list is required, which is what the well-formedness
// cases below rest on.
const SyncedShape kMergeShape{.members = {
                             {.name = QStringLiteral("entries"), .kind = MergeKind::list, .keyPrefix = QStringLiteral("entry/"), .required = true},
                             {.name = QStringLiteral("plans"), .kind = MergeKind::map, .keyPrefix = QStringLiteral("plan/")},
                             {.name = QStringLiteral("autoReview"), .kind = MergeKind::value, .keyPrefix = QStringLiteral("settings/auto")},
                         }};

// Text that does not parse gives an empty object instead of an error, so a typo in a case behaves
// like a document without members. The case without a base passes "{}" to get the same thing on
// purpose.
QJsonObject mergeDoc(const char* json) { return QJsonDocument::fromJson(json).object(); }

// "a=1,b=2" → the ids and notes of the document's entries, in order.
QString mergedEntries(const QJsonObject& d) {
    QStringList out;
    // A missing list reads as an empty one and gives an empty string. The number goes through a
    // variant so that 1 prints as "1", and the order is kept because the cases check it too.
    for (const auto& v : d.value(QStringLiteral("entries")).toArray())
        out.append(v.toObject().value(QStringLiteral("id")).toString() + QLatin1Char('=') +
                   v.toObject().value(QStringLiteral("n")).toVariant().toString());
    return out.join(QLatin1Char(','));
}

}  // namespace

// Each row is judged against its base: a side that equals the base has changed nothing, so the
// other side's state is taken. An edit outlives a deletion on either side without counting as a
// conflict. Additions from both sides are all kept, the account's first, hence "r=1,l=1".
TEST(RecordMergeTest, EachSidesChangesAreTakenRecordByRecord) {
    struct Case {
        const char* name;
        const char* base;
        const char* local;
        const char* remote;
        const char* merged;
        // Counts only records that both sides edited to different values. The same edit on both
        // sides, or an edit against a deletion, leaves it at 0.
        int conflicts;
    } cases[] = {
        {"nothing changed", R"({"entries":[{"id":"a","n":1}]})", R"({"entries":[{"id":"a","n":1}]})",
         R"({"entries":[{"id":"a","n":1}]})", "a=1", 0},
        {"different records edited on each side", R"({"entries":[{"id":"a","n":1},{"id":"b","n":1}]})",
         R"({"entries":[{"id":"a","n":2},{"id":"b","n":1}]})", R"({"entries":[{"id":"a","n":1},{"id":"b","n":3}]})", "a=2,b=3", 0},
        {"additions on both sides", R"({"entries":[]})", R"({"entries":[{"id":"l","n":1}]})",
         R"({"entries":[{"id":"r","n":1}]})", "r=1,l=1", 0},
        {"deleted here, untouched there", R"({"entries":[{"id":"a","n":1},{"id":"b","n":1}]})",
         R"({"entries":[{"id":"b","n":1}]})", R"({"entries":[{"id":"a","n":1},{"id":"b","n":1}]})", "b=1", 0},
        {"deleted there, untouched here", R"({"entries":[{"id":"a","n":1},{"id":"b","n":1}]})",
         R"({"entries":[{"id":"a","n":1},{"id":"b","n":1}]})", R"({"entries":[{"id":"b","n":1}]})", "b=1", 0},
        {"edited here, deleted there: the edit stays", R"({"entries":[{"id":"a","n":1}]})",
         R"({"entries":[{"id":"a","n":2}]})", R"({"entries":[]})", "a=2", 0},
        {"deleted here, edited there: the edit stays", R"({"entries":[{"id":"a","n":1}]})", R"({"entries":[]})",
         R"({"entries":[{"id":"a","n":3}]})", "a=3", 0},
        {"the same edit on both sides", R"({"entries":[{"id":"a","n":1}]})", R"({"entries":[{"id":"a","n":5}]})",
         R"({"entries":[{"id":"a","n":5}]})", "a=5", 0},
        {"one record edited differently on both", R"({"entries":[{"id":"a","n":1}]})", R"({"entries":[{"id":"a","n":2}]})",
         R"({"entries":[{"id":"a","n":3}]})", "a=3", 1},
        {"no base: everything is an addition", "{}", R"({"entries":[{"id":"l","n":1}]})", R"({"entries":[{"id":"r","n":1}]})",
         "r=1,l=1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each row, so that its size is the count of this merge alone.
        QList<SyncedConflict> conflicts;
        // The local change is older than the account's copy, so a record both changed goes to the account.
        const SyncedConflictStamps stamps{.localChange = [](const QString&) { return qint64(100); }, .localDocument = 100, .remoteDocument = 200};
        // In the row with one conflict the base has 1, the local side 2 and the account 3. Both
        // differ from the base and from each other, so the stamps decide: 100 is older than 200
        // and the result is "a=3".
        const QJsonObject merged = RecordMerge::merge(mergeDoc(c.base), mergeDoc(c.local), mergeDoc(c.remote), kMergeShape, stamps, &conflicts);
        EXPECT_EQ(mergedEntries(merged).toStdString(), c.merged);
        EXPECT_EQ(conflicts.size(), c.conflicts);
    }
}

// Checks the choice between two edits at the level of single records: one merge can keep the local
// version of one record and the account's version of another, and each losing version is handed
// back.
TEST(RecordMergeTest, ARecordChangedOnBothIsDecidedByItsOwnStampsAndTheLoserReported) {
    const QJsonObject base = mergeDoc(R"({"entries":[{"id":"a","n":1}],"plans":{"2026-12":{"b":1}},"autoReview":true})");
    const QJsonObject local = mergeDoc(R"({"entries":[{"id":"a","n":2}],"plans":{"2026-12":{"b":2}},"autoReview":false})");
    const QJsonObject remote = mergeDoc(R"({"entries":[{"id":"a","n":3}],"plans":{"2026-12":{"b":3}},"autoReview":true})");
    // Only the entry was changed here after the account's copy was made.
    const SyncedConflictStamps stamps{
        .localChange = [](const QString& key) { return key == QLatin1String("entry/a") ? qint64(300) : qint64(50); },
        .localDocument = 300,
        .remoteDocument = 200,
    };
    QList<SyncedConflict> conflicts;
    // The entry's own change time, 300, is newer than the account's 200, so the local 2 stands.
    // The plan's is 50, so the account's 3 wins although the local document as a whole is stamped
    // 300.
    const QJsonObject merged = RecordMerge::merge(base, local, remote, kMergeShape, stamps, &conflicts);
    EXPECT_EQ(mergedEntries(merged), QStringLiteral("a=2"));
    EXPECT_EQ(merged.value("plans").toObject().value("2026-12").toObject().value("b").toInt(), 3);
    // Untouched on the account since the base: the local switch stands.
    EXPECT_EQ(merged.value("autoReview"), QJsonValue(false));
    // The entry and the plan make two; the switch was changed on one side only and is no conflict.
    // The size is asserted because the lines below index into the list.
    ASSERT_EQ(conflicts.size(), 2);
    EXPECT_EQ(conflicts[0].key, QStringLiteral("entry/a"));
    // When the local side won, the lost value is the account's, here 3. For the plan below it is
    // the other way round and the lost value is the local 2.
    EXPECT_FALSE(conflicts[0].localLost);
    EXPECT_EQ(conflicts[0].lost.toObject().value("n").toInt(), 3);
    EXPECT_EQ(conflicts[1].key, QStringLiteral("plan/2026-12"));
    EXPECT_TRUE(conflicts[1].localLost);
    EXPECT_EQ(conflicts[1].lost.toObject().value("b").toInt(), 2);

    // Records with stamps of their own are decided by them, whatever the documents say.
    SyncedShape stamped = kMergeShape;
    // Set on a copy, since the shared shape is constant and the other tests use it without stamps.
    // A record without "at" would get stamp 0.
    stamped.members[0].stampOf = [](const QJsonValue& v) { return qint64(v.toObject().value("at").toDouble()); };
    // Emptied so that the count at the end covers only the merge that follows.
    conflicts.clear();
    // The records say 9 against 5, so the local 2 wins, while the document stamps of 1 and 1000
    // would have chosen the account. The overruled version is still reported as one conflict.
    const QJsonObject byOwn = RecordMerge::merge(mergeDoc(R"({"entries":[{"id":"a","n":1,"at":1}]})"), mergeDoc(R"({"entries":[{"id":"a","n":2,"at":9}]})"),
                                                 mergeDoc(R"({"entries":[{"id":"a","n":3,"at":5}]})"), stamped,
                                                 {.localDocument = 1, .remoteDocument = 1000}, &conflicts);
    EXPECT_EQ(mergedEntries(byOwn), QStringLiteral("a=2"));
    EXPECT_EQ(conflicts.size(), 1);
}

// A null member is treated like a missing one: it fails for the required list and passes for the
// optional map. A member that is present must have its kind's type, but a plain value is not held
// to one, so autoReview passes as 1. Members outside the shape, such as updatedAt, may be there or
// not.
TEST(RecordMergeTest, OnlyWellFormedDocumentsOfTheStoreAreAnswers) {
    struct Case {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"entries":[],"updatedAt":1})", true},
        {R"({"entries":[{"id":"a"}],"plans":{},"autoReview":1})", true},
        {R"({"updatedAt":9000000000000})", false},        // the list is missing
        {R"({"entries":null})", false},                   // so is it here
        {R"({"entries":{"a":1}})", false},                // a list of the wrong type
        {R"({"entries":[],"plans":[]})", false},          // a map of the wrong type
        {R"({"entries":[],"plans":null})", true},         // an optional member left out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(RecordMerge::wellFormed(mergeDoc(c.json), kMergeShape), c.ok);
    }
}

// Follows the round trip that keeps foreign data alive: carried finds what the stored document has
// and the written one dropped, and withCarried adds it to a later document.
TEST(RecordMergeTest, RecordsThisVersionCannotReadAreCarriedThroughUntouched) {
    const QJsonObject stored = mergeDoc(R"({"entries":[{"id":"a","n":1},{"id":"x","amount":"abc"},{"n":"no id"}],"future":{"k":1},"updatedAt":5})");
    // What a reader that skips "x", the record without an id and the unknown member writes back.
    const QJsonObject written = mergeDoc(R"({"entries":[{"id":"a","n":1}],"updatedAt":6})");
    // Of the three stored records only "a" was written back, so the carried part holds the other
    // two, along with the unknown member.
    const QJsonObject carried = RecordMerge::carried(stored, written, kMergeShape);
    EXPECT_EQ(carried.value("entries").toArray().size(), 2);
    EXPECT_EQ(carried.value("future"), stored.value("future"));

    // Two records of its own and two carried ones make four. The carried ones follow in their
    // stored order, so index 2 is "x", which was at index 1 in the stored list.
    const QJsonObject again = RecordMerge::withCarried(mergeDoc(R"({"entries":[{"id":"a","n":2},{"id":"b","n":1}],"updatedAt":7})"), carried, kMergeShape);
    EXPECT_EQ(again.value("entries").toArray().size(), 4);
    EXPECT_EQ(again.value("entries").toArray()[2], stored.value("entries").toArray()[1]);
    EXPECT_EQ(again.value("future"), stored.value("future"));

    // The ordered writer's form keeps its key order and the stamp last.
    const OrderedJson ordered = OrderedJson::object({{QStringLiteral("entries"), OrderedJson::array({OrderedJson::object({{"id", "a"}})})},
                                                     {QStringLiteral("updatedAt"), 7}});
    const QByteArray text = RecordMerge::withCarried(ordered, carried, kMergeShape).toJson();
    // The carried record was stored with "id" first but comes out with "amount" first, because a
    // QJsonObject sorts its keys. The unknown member goes in before updatedAt, not at the end.
    EXPECT_TRUE(text.startsWith(R"({"entries":[{"id":"a"},{"amount":"abc","id":"x"},{"n":"no id"}],"future":{"k":1},"updatedAt":7})"))
        << text.toStdString();
}

// The account's copy put back together from the records that differ and the
// local ones it holds alike: the same text, and the same kept base, whether
// the local records kept their written text or are plain trees, on one
// thread or in runs side by side.
TEST(RecordMergeTest, TheAssembledCopyIsTheSameWhateverTheLocalRecordsKept) {
    // The third member holds characters outside ASCII, so the comparison of texts also covers
    // multi-byte UTF-8.
    const auto entry = [](const QString& id, int n) { return QJsonObject{{"id", id}, {"n", n}, {"t", QStringLiteral("第%1条").arg(n)}}; };
    QJsonArray base, local, remote;
    for (int i = 0; i < 9; ++i) base.append(entry(QStringLiteral("e%1").arg(i), i));
    // From e0 to e8 the local copy changes e1 and adds "mine"; the account's changes e2, adds
    // "theirs" and drops e4. That leaves the account with 9 records.
    local = remote = base;
    local[1] = entry("e1", 101);
    remote[2] = entry("e2", 202);
    local.append(entry("mine", 7));
    remote.append(entry("theirs", 8));
    // Done after the change at index 2 and behind it, so e2 keeps its index; the later edit of the
    // same position depends on that.
    remote.removeAt(4);
    const auto doc = [](const QJsonArray& entries) { return QJsonObject{{"entries", entries}, {"autoReview", true}, {"updatedAt", 1}}; };
    const QByteArray baseText = OrderedJson::fromJsonValue(doc(base)).toJson();
    // The document sits under "doc" because that is the member name given to replySkeleton below.
    const QByteArray reply = "{\"doc\":" + OrderedJson::fromJsonValue(doc(remote)).toJson() + "}";
    bool emptied = false;
    std::shared_ptr<const RecordMerge::BulkReply> read;
    ASSERT_TRUE(RecordMerge::replySkeleton(reply, "doc", "entries", &emptied, &read));
    ASSERT_TRUE(read);
    // Builds the same local document in two forms, as plain trees or with each record wrapped
    // together with its hash, then reduces and assembles it. Both forms have to give the same
    // text.
    const auto assembled = [&](bool written) {
        OrderedJson mine = OrderedJson::fromJsonValue(doc(local));
        if (written) {
            OrderedJson list = OrderedJson::array();
            for (const OrderedJson& item : mine.find("entries")->items()) list.append(OrderedJson::written(item, SimdJson::hashOf(item)));
            mine.set("entries", list);
        }
        auto reduced = RecordMerge::reduceBulk("entries", baseText, RecordMerge::readBulkLocal("entries", mine, {}, kMergeShape), *read);
        EXPECT_TRUE(reduced);
        // A failed reduction gives an empty text, so the test fails at its expectations instead of
        // reading an empty result.
        return reduced ? RecordMerge::assembleBulk(reduced->remote, "entries", *reduced) : RecordMerge::BulkText{};
    };
    // Every record of the copy once, in its order; the other members as the copy has them.
    const QByteArray wanted = OrderedJson::fromJsonValue(doc(remote)).toJson();
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        ParallelRuns::setWorkersForTests(workers, 2);
        for (const bool written : {false, true}) {
            SCOPED_TRACE(written ? "written" : "trees");
            const RecordMerge::BulkText made = assembled(written);
            EXPECT_EQ(made.text.toStdString(), wanted.toStdString());
            ASSERT_TRUE(made.base);
            // The kept base reads as its text does: a record changed after it is looked up in it.
            QJsonArray later = remote;
            // Only e2 changes, from 202 to 303, so the reduction below has exactly one record to
            // find.
            later[2] = entry("e2", 303);
            const OrderedJson theirs = OrderedJson::fromJsonValue(doc(later));
            // The base text is left empty and the kept base is passed instead, so the old e2 with
            // 202 can only come from there or from the reply. Unchanged records are left out of
            // both reduced lists, which is why each holds a single entry.
            const auto next = RecordMerge::reduceBulk("entries", {}, RecordMerge::readBulkLocal("entries", theirs, {}, kMergeShape), *read, made.base.get());
            ASSERT_TRUE(next);
            EXPECT_EQ(next->base.value("entries").toArray(), QJsonArray{entry("e2", 202)});
            EXPECT_EQ(next->local.value("entries").toArray(), QJsonArray{entry("e2", 303)});
        }
    }
    // Without this, later tests in the same process would go on with the 4 workers of the last
    // round.
    ParallelRuns::setWorkersForTests(0);
}
