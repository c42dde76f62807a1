// The synced document with the other clean-up style (the planner's): the key
// is written empty and the store is left unloaded, so it loads again.
#include <QJsonArray>
#include <gtest/gtest.h>

#include "services/prefs.h"
#include "state/synced_document.h"
#include "support/app_fixture.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"

using tovra::test::waitTask;

namespace {

using Notes = QStringList;

// Returning nothing marks the document as unreadable, which also happens when "notes" is missing.
// The document then falls back to its defaults and keeps the text aside. An element that is not a
// string becomes an empty one.
std::optional<Notes> readNotes(const QJsonObject& doc, SyncedReadReport&) {
    const QJsonValue notes = doc.value(QStringLiteral("notes"));
    if (!notes.isArray()) return std::nullopt;
    Notes out;
    for (const auto& n : notes.toArray()) out.append(n.toString());
    return out;
}

// The order of the members matters, since a test compares the stored text as a whole.
OrderedJson writeNotes(const Notes& notes, qint64 updatedAt) {
    return OrderedJson::object({{QStringLiteral("notes"), OrderedJson(notes)}, {QStringLiteral("updatedAt"), updatedAt}});
}

class SyncedDocumentTest : public tovra::test::AppFixture {
protected:
    // Fetch and push answer with empty objects at once, so these tests need no server.
    SyncedDocumentConfig config() {
        return SyncedDocumentConfig{
            .prefKey = QStringLiteral("tovra_notes_v1"),
            .remoteField = QStringLiteral("notes"),
            .fetch = []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(QJsonObject()); },
            .push = [](OrderedJson) -> QCoro::Task<QJsonObject> { co_return QJsonObject(); },
            .loadedAfterClear = false,
            .clearWritesEmptyText = true,
        };
    }
    // Declared before the document, which holds its address: members are destroyed in reverse
    // order, so the owner outlives it.
    Notifier owner;
    SyncedDocument<Notes> doc{config(),
                              {.defaults = [] { return Notes{QStringLiteral("welcome")}; }, .read = &readNotes, .write = &writeNotes},
                              &owner};
};

}  // namespace

TEST_F(SyncedDocumentTest, ClearsToAnEmptyTextAndLoadsAgain) {
    waitTask(Prefs::setString(QStringLiteral("tovra_notes_v1"), QStringLiteral(R"({"notes":["a","b"],"updatedAt":77})")));
    // Counts change notices: loading sends none, saving the first and clearing the second.
    int notes = 0;
    QObject::connect(&owner, &Notifier::changed, &owner, [&] { ++notes; });
    // True only for the call that really loads; the next one finds the document loaded and returns
    // false.
    ASSERT_TRUE(doc.ensureLoaded());
    EXPECT_FALSE(doc.ensureLoaded());
    EXPECT_EQ(doc.state(), (Notes{"a", "b"}));
    EXPECT_EQ(doc.updatedAt(), 77);

    doc.edit().append(QStringLiteral("c"));
    doc.save();
    waitTask(doc.flushWrites());  // serialised on a worker, written by the preferences' writer
    EXPECT_EQ(notes, 1);
    // The fixture pins the clock, so the time read here equals the one stamped by the save.
    EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_notes_v1")),
              QStringLiteral(R"({"notes":["a","b","c"],"updatedAt":%1})").arg(Clock::nowMs()));

    waitTask(doc.clearLocal());
    EXPECT_EQ(notes, 2);
    // The key still exists with an empty text; a removed key would give no value and fail this
    // comparison.
    EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_notes_v1")), QString());
    EXPECT_FALSE(doc.loaded());
    EXPECT_EQ(doc.state(), Notes{"welcome"});
    // the empty text is no unreadable document: nothing is kept aside
    ASSERT_TRUE(doc.ensureLoaded());
    EXPECT_EQ(doc.state(), Notes{"welcome"});
    EXPECT_FALSE(Prefs::contains(doc.backupKey()));
}

TEST_F(SyncedDocumentTest, AnUnreadableDocumentIsKeptAsideOnce) {
    const QString broken = QStringLiteral(R"({"notes":"not a list"})");
    waitTask(Prefs::setString(QStringLiteral("tovra_notes_v1"), broken));
    doc.load();
    EXPECT_EQ(doc.state(), Notes{"welcome"});
    EXPECT_EQ(Prefs::getString(doc.backupKey()), broken);
    // The unreadable text is still in place, so the second load meets it again and must leave the
    // copy as it was.
    doc.load();
    EXPECT_EQ(Prefs::getString(doc.backupKey()), broken);
}
