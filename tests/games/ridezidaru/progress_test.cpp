/*
 * Checks how progress is kept in Prefs and how a running game is saved as a checkpoint. The
 * Progress tests write through a ProgressStore or put raw values under its keys, then load a new
 * store and compare. The Checkpoint tests need no Prefs: they turn an Engine into JSON text,
 * restore it, and feed altered texts to the restore. Methods take zero-based level indexes, while
 * the stored values and the unlocked and lastPlayed fields hold level numbers from one.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "games/ridezidaru/engine.h"
#include "games/ridezidaru/progress.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "support/wait_task.h"

using namespace ridezidaru;
using tovra::test::waitTask;

namespace {

class Progress : public tovra::test::AppFixture {
protected:
    // Waits for the write to finish, so a load that follows sees the value.
    static void put(const QString& key, const QString& text) { waitTask(Prefs::setString(key, text)); }
    static void putList(const QString& key, const QStringList& items) { waitTask(Prefs::setStringList(key, items)); }
    // Flushes the writes the store has queued before loading a fresh one, so the checks rest on
    // what was stored and not on the old object.
    static ProgressStore reopen() {
        waitTask(Prefs::flushWrites());
        return ProgressStore::load(kLevelCount);
    }
};

// Text that does not parse to an object gives an empty object here, not an error.
QJsonObject parse(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }
// QJsonObject sorts its keys, so altered checkpoints come out in another order than checkpointJson
// writes. The restore must accept keys in any order.
QString dump(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

}  // namespace

TEST_F(Progress, RoundTripWritesTheFourKeysAsStored) {
    ProgressStore s = ProgressStore::load(kLevelCount);
    ASSERT_TRUE(s.persistent());
    EXPECT_EQ(s.unlocked, 1);
    EXPECT_EQ(s.lastPlayed, 1);
    s.markPlayed(0, kLevelCount);
    // Completing a level also unlocks the next and makes it the last played: index 0 moves both to
    // level 2, index 1 moves both to level 3.
    s.complete(0, 3, kLevelCount);
    s.complete(1, 2, kLevelCount);
    s.complete(1, 1, kLevelCount);  // fewer stars keep the earlier best
    s.markPlayed(5, kLevelCount);   // locked: ignored
    s.saveCheckpoint(QStringLiteral(R"({"v":1})"));

    const ProgressStore back = reopen();
    EXPECT_EQ(back.unlocked, 3);
    EXPECT_EQ(back.lastPlayed, 3);
    EXPECT_EQ(back.completed, (QSet<int>{1, 2}));
    EXPECT_EQ(back.starsFor(0), 3);
    EXPECT_EQ(back.starsFor(1), 2);
    EXPECT_EQ(back.starTotal(kLevelCount), 5);
    EXPECT_TRUE(back.hasCheckpoint());
    // Stars are stored as level:stars pairs, so the best of 3 on index 0 reads 1:3.
    EXPECT_EQ(Prefs::getString(ProgressStore::kStarsKey), QStringLiteral("1:3,2:2"));
    EXPECT_EQ(Prefs::getStringList(ProgressStore::kCompletedKey), (QStringList{"1", "2"}));

    // A win clears the checkpoint; the last level stays last and unlocked.
    ProgressStore last = back;
    // The next level would be 79, past the table, so both numbers stay at 78.
    last.complete(kLevelCount - 1, 2, kLevelCount);
    EXPECT_EQ(last.lastPlayed, 78);
    EXPECT_EQ(last.unlocked, 78);
    EXPECT_FALSE(reopen().hasCheckpoint());
    EXPECT_FALSE(Prefs::contains(ProgressStore::kCheckpointKey));
}

TEST_F(Progress, LenientPiecesAndTheUnlockRaise) {
    // Each piece is judged alone: 3:5 is cut to 3 stars, 4:0 is raised to 1, and x:2 and 99:3 are
    // dropped because they name no level.
    put(ProgressStore::kStarsKey, QStringLiteral("3:5,x:2,4:0,99:3"));
    putList(ProgressStore::kCompletedKey, {"2", "7", "abc"});
    put(ProgressStore::kUnlockedKey, QStringLiteral("1"));
    put(ProgressStore::kLastPlayedKey, QStringLiteral("500"));  // clamped to 78
    const ProgressStore s = ProgressStore::load(kLevelCount);
    EXPECT_EQ(s.bestStars, (QList<std::pair<int, int>>{{3, 3}, {4, 1}}));
    EXPECT_EQ(s.completed, (QSet<int>{2, 7}));
    EXPECT_EQ(s.lastPlayed, 78);
    // The stored 1 is raised to the last played level, which was itself clamped from 500 to 78.
    EXPECT_EQ(s.unlocked, 78);

    // With the last played level back at 1, the highest completed level decides: 7 is done, so 8
    // is open.
    putList(ProgressStore::kCompletedKey, {"2", "7"});
    put(ProgressStore::kLastPlayedKey, QStringLiteral("1"));
    EXPECT_EQ(ProgressStore::load(kLevelCount).unlocked, 8);
}

TEST_F(Progress, ABadKeyCostsOnlyItselfAndIsRepairedAtTheNextWrite) {
    putList(ProgressStore::kUnlockedKey, {"5"});                 // a list where a number belongs
    put(ProgressStore::kLastPlayedKey, QStringLiteral("three"));
    put(ProgressStore::kStarsKey, QStringLiteral("1:3,2:2"));
    putList(ProgressStore::kCompletedKey, {"1", "2"});
    ProgressStore s = ProgressStore::load(kLevelCount);
    ASSERT_TRUE(s.persistent());
    EXPECT_EQ(s.lastPlayed, 1);
    // Level 2 is completed, which opens level 3 although the unlocked key could not be read.
    EXPECT_EQ(s.unlocked, 3);  // still raised by the good keys
    EXPECT_EQ(s.starTotal(kLevelCount), 5);

    // Index 2 is level 3, open only because of the raise above. This one call must rewrite both
    // damaged keys, the list included, as plain text numbers.
    s.markPlayed(2, kLevelCount);
    waitTask(Prefs::flushWrites());
    EXPECT_FALSE(Prefs::holdsList(ProgressStore::kUnlockedKey));
    EXPECT_EQ(Prefs::getString(ProgressStore::kUnlockedKey), QStringLiteral("3"));
    EXPECT_EQ(Prefs::getString(ProgressStore::kLastPlayedKey), QStringLiteral("3"));
}

TEST_F(Progress, WithoutAStorePlayGoesOnInMemory) {
    // Takes the store away from Prefs, so the load below has to fall back to memory.
    Prefs::resetForTests();
    ProgressStore s = ProgressStore::load(kLevelCount);
    EXPECT_FALSE(s.persistent());
    s.complete(0, 3, kLevelCount);
    EXPECT_EQ(s.unlocked, 2);
    EXPECT_TRUE(Prefs::keys().isEmpty());
}

TEST_F(Progress, AccountCleanUpRemovesTheProgress) {
    ProgressStore s = ProgressStore::load(kLevelCount);
    s.complete(0, 3, kLevelCount);
    s.saveCheckpoint(QStringLiteral("{}"));
    waitTask(Prefs::clearAccountData());
    for (const QString& key : ProgressStore::keys()) EXPECT_FALSE(Prefs::contains(key)) << key.toStdString();
    EXPECT_EQ(ProgressStore::load(kLevelCount).unlocked, 1);
}

TEST(Checkpoint, EncodesInOrderAndRestoresTheSameState) {
    Engine e(2);  // level 3
    ASSERT_TRUE(e.step(1, -1));
    // 400 updates of a sixtieth of a second run about 6.7 seconds, so the saved state differs from
    // a fresh level.
    for (int i = 0; i < 400; ++i) e.update(1.0 / 60);
    const QString json = checkpointJson(e, 2);
    EXPECT_TRUE(json.startsWith(QStringLiteral(R"({"v":1,"level":3,"charges":)"))) << json.toStdString();
    EXPECT_TRUE(json.contains(QStringLiteral(R"("petals":[{"x":)")));

    const std::unique_ptr<Engine> r = restoreCheckpoint(json, 2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->charges, e.charges);
    EXPECT_EQ(r->cellX, e.cellX);
    EXPECT_EQ(r->cellY, e.cellY);
    EXPECT_EQ(r->steps, 1);
    // The bell's position is rebuilt from its cell as the cell centre. Time and history are not
    // carried over and start empty.
    EXPECT_DOUBLE_EQ(r->bellX, e.cellX + 0.5);
    EXPECT_EQ(r->time, 0);
    EXPECT_TRUE(r->history.empty());
    ASSERT_EQ(r->petals.size(), e.petals.size());
    for (size_t i = 0; i < e.petals.size(); ++i) {
        // Compared exactly: the numbers must survive the trip through text without rounding.
        EXPECT_EQ(r->petals[i].x, e.petals[i].x);
        EXPECT_EQ(r->petals[i].vy, e.petals[i].vy);
        EXPECT_EQ(r->petals[i].spin, e.petals[i].spin);
        EXPECT_EQ(r->petals[i].inBay, e.petals[i].inBay);
    }
    // Encoding the restored engine must give the same text, which catches a written field that the
    // restore loses or changes.
    EXPECT_EQ(checkpointJson(*r, 2), json);
}

TEST(Checkpoint, ValidationFailuresGiveNothing) {
    const Engine e(2);
    const QJsonObject good = parse(checkpointJson(e, 2));
    // Changes one key in a copy of the good checkpoint; an undefined value removes the key
    // instead.
    auto with = [&](const char* key, const QJsonValue& v) {
        QJsonObject o = good;
        if (v.isUndefined()) o.remove(QString::fromUtf8(key));
        else o.insert(QString::fromUtf8(key), v);
        return dump(o);
    };
    // Does the same inside the first petal. Qt hands out arrays and objects as copies, so the
    // petal and then the array must be put back or the change is lost.
    auto petal0 = [&](const char* key, const QJsonValue& v) {
        QJsonObject o = good;
        QJsonArray petals = o.value("petals").toArray();
        QJsonObject p = petals[0].toObject();
        if (v.isUndefined()) p.remove(QString::fromUtf8(key));
        else p.insert(QString::fromUtf8(key), v);
        petals[0] = p;
        o.insert("petals", petals);
        return dump(o);
    };
    // Repeats a valid petal, so the count is the only thing wrong.
    QJsonArray extra = good.value("petals").toArray();
    extra.append(extra[0]);

    struct Case {
        const char* what;
        // Optional, so that no checkpoint at all can be told apart from a blank one.
        std::optional<QString> text;
        bool restores;
    } cases[] = {
        {"as written", dump(good), true},
        {"v 1.0 and level 3.0", with("v", 1.0), true},
        {"without steps", with("steps", QJsonValue::Undefined), true},
        {"petal without velocity", petal0("vx", QJsonValue::Undefined), true},
        {"absent", std::nullopt, false},
        {"blank", QStringLiteral("  "), false},
        {"not JSON", QStringLiteral("{oops"), false},
        {"an array", QStringLiteral("[1]"), false},
        {"version 2", with("v", 2), false},
        {"another level", with("level", 4), false},
        {"level as text", with("level", "3"), false},
        {"petals missing", with("petals", QJsonValue::Undefined), false},
        {"one petal too many", with("petals", extra), false},
        {"cell off the grid", with("cellX", 12), false},
        {"negative row", with("cellY", -1), false},
        {"more charges than the level has", with("charges", e.maxCharges + 1), false},
        {"negative charges", with("charges", -1), false},
        {"negative steps", with("steps", -2), false},
        {"stranded petal", petal0("stranded", true), false},
        {"petal without x", petal0("x", QJsonValue::Undefined), false},
        {"petal spin as text", petal0("spin", "fast"), false},
    };
    for (const Case& c : cases) {
        const auto r = restoreCheckpoint(c.text, 2);
        EXPECT_EQ(bool(r), c.restores) << c.what;
    }
    // The text is for level 3, but index 3 asks for level 4.
    EXPECT_FALSE(restoreCheckpoint(dump(good), 3)) << "asked for another level";
    EXPECT_EQ(restoreCheckpoint(with("steps", QJsonValue::Undefined), 2)->steps, 0);
    // Only the JSON true counts as settled.
    EXPECT_FALSE(restoreCheckpoint(petal0("settled", 1), 2)->petals[0].settled);
}
