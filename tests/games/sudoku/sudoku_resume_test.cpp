/*
 * Covers the life of a saved sudoku game: SudokuResume turns it into JSON text and back, judges
 * its age and labels it, and SudokuResumeStore keeps that text under one Prefs key. Decoding is
 * strict about fields the game cannot be rebuilt without and lenient about the rest, which get
 * defaults or are clamped. Loading decodes the text and checks it against Clock, and it deletes a
 * save that is stale or unreadable. The tests damage one field at a time through a shared sample.
 */
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "games/sudoku/sudoku_resume.h"
#include "games/sudoku/sudoku_resume_store.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "toolkit/clock.h"

namespace {

// Errors, hints, selection, note mode and face all differ from what decode falls back to, so a
// field lost on the way shows up in the round trip. The 250 ms in the time stamp show that
// milliseconds survive. Four cells are enough, as decode does not hold the board's length against
// the mode.
SudokuResume sample() {
    SudokuResume r;
    r.mode = QStringLiteral("overlap-8");
    r.difficulty = SudokuDifficulty::expert;
    r.seed = 2147483647;
    r.fp = QStringLiteral("0,5,0,3");
    r.board = {0, 5, 7, 3};
    r.notes = {QStringLiteral("1,2"), QString(), QString(), QStringLiteral("9")};
    r.given = {false, true, false, true};
    r.errors = 2;
    r.hints = 1;
    r.seconds = 754;
    r.layer = 0;
    r.focusGrid = 4;
    r.selected = 2;
    r.noteMode = true;
    r.face = SudokuCubeFace::frontRight;
    r.savedAt = QDateTime(QDate(2026, 12, 15), QTime(12, 0, 0, 250));
    return r;
}

// Gives the sample's text with one key replaced, or removed when the value is Undefined.
// QJsonObject sorts its keys, so the result is not in encode's order; decode must not depend on
// order.
QString with(const char* key, const QJsonValue& value) {
    QJsonObject o = QJsonDocument::fromJson(sample().encode().toUtf8()).object();
    if (value.isUndefined()) o.remove(QLatin1String(key));
    else o.insert(QLatin1String(key), value);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace

TEST(SudokuResume, EncodesKeysInOrder) {
    // The comparison is by exact text, so key order and form count: the board is a comma list, the
    // given flags are packed as 0 and 1, and the notes are an array. The time is computed, since
    // the sample's local time maps to different epoch values in different time zones.
    EXPECT_EQ(sample().encode(),
              QString::fromUtf8(R"({"v":1,"mode":"overlap-8","difficulty":"expert","seed":2147483647,"fp":"0,5,0,3",)"
                                R"("board":"0,5,7,3","given":"0101","notes":["1,2","","","9"],"errors":2,"hints":1,)"
                                R"("seconds":754,"layer":0,"focusGrid":4,"selected":2,"noteMode":true,)"
                                R"("face":"frontRight","savedAt":)") +
                  QString::number(sample().savedAt.toMSecsSinceEpoch()) + QStringLiteral("}"));
    const auto back = SudokuResume::decode(sample().encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
}

TEST(SudokuResume, DecodeChecks) {
    // A wrong version, seed, board or time rejects the whole save, and so do counters out of
    // range, such as more than 3 hints. Numbers are cut to integers first, which is why version
    // 1.9 passes as 1. An unknown mode is refused here although sudokuModeByKey would answer with
    // classic.
    struct Case { const char* name; QString text; bool valid; };
    const Case cases[] = {
        {"not json", QStringLiteral("{oops"), false},
        {"not an object", QStringLiteral("[1]"), false},
        {"v 2", with("v", 2), false},
        {"v missing", with("v", QJsonValue::Undefined), false},
        {"v text", with("v", "1"), false},
        {"v 1.0", with("v", 1.0), true},
        {"v 1.9", with("v", 1.9), true},
        {"unknown mode", with("mode", "gjigsaw"), false},
        {"mode number", with("mode", 3), false},
        {"unknown difficulty", with("difficulty", "insane"), false},
        {"seed text", with("seed", "7"), false},
        {"empty fp", with("fp", ""), false},
        {"board piece x", with("board", "0,x,7,3"), false},
        {"board empty", with("board", ""), false},
        {"board 10", with("board", "0,10,7,3"), false},
        {"board -1", with("board", "0,-1,7,3"), false},
        {"given short", with("given", "010"), false},
        {"given other chars", with("given", "01x1"), true},
        {"notes longer than board", with("notes", QJsonArray{"", "", "", "", ""}), false},
        {"notes not array", with("notes", "1,2"), true},
        {"errors text", with("errors", "2"), false},
        {"errors -1", with("errors", -1), false},
        {"hints 4", with("hints", 4), false},
        {"hints -1", with("hints", -1), false},
        {"seconds -5", with("seconds", -5), false},
        {"layer -1", with("layer", -1), false},
        {"focusGrid -1", with("focusGrid", -1), false},
        {"savedAt missing", with("savedAt", QJsonValue::Undefined), false},
        {"savedAt text", with("savedAt", "now"), false},
        {"unknown face", with("face", "back"), true},
    };
    for (const auto& c : cases) EXPECT_EQ(SudokuResume::decode(c.text).has_value(), c.valid) << c.name;

    // A missing hint count means the full 3, while missing errors mean 0 and a missing selection
    // means -1, no cell.
    EXPECT_EQ(SudokuResume::decode(with("hints", QJsonValue::Undefined))->hints, 3);
    EXPECT_EQ(SudokuResume::decode(with("errors", QJsonValue::Undefined))->errors, 0);
    EXPECT_EQ(SudokuResume::decode(with("selected", QJsonValue::Undefined))->selected, -1);
    // The selection is clamped to -1 up to the last cell, so 500 becomes 3 on this board of four.
    EXPECT_EQ(SudokuResume::decode(with("selected", 500))->selected, 3);
    EXPECT_EQ(SudokuResume::decode(with("selected", -7))->selected, -1);
    EXPECT_EQ(SudokuResume::decode(with("face", "back"))->face, SudokuCubeFace::top);
    // Only a JSON boolean counts; the number 1 does not switch note mode on.
    EXPECT_FALSE(SudokuResume::decode(with("noteMode", 1))->noteMode);
    EXPECT_EQ(SudokuResume::decode(with("seed", 12.75))->seed, 12);
    // Any character other than 1 means not given, but the length must still match the board.
    EXPECT_EQ(SudokuResume::decode(with("given", "01x1"))->given, (std::vector<bool>{false, true, false, true}));
    const auto missingNotes = SudokuResume::decode(with("notes", QJsonValue::Undefined));
    // Notes always end up with one entry per cell. Short lists are padded, and an entry that is
    // not text, such as the 7 below, becomes blank.
    EXPECT_EQ(missingNotes->notes, std::vector<QString>(4));
    const auto shortNotes = SudokuResume::decode(with("notes", QJsonArray{"3", 7}));
    EXPECT_EQ(shortNotes->notes, (std::vector<QString>{QStringLiteral("3"), QString(), QString(), QString()}));
}

TEST(SudokuResume, ExpiryAndLabels) {
    SudokuResume r = sample();
    r.savedAt = QDateTime(QDate(2026, 12, 15), QTime(12, 0, 0));
    const auto at = [](int h, int m, int s) { return QDateTime(QDate(2026, 12, 15), QTime(h, m, s)); };
    // A save lives two hours and the end is inclusive: at 13:59:59 it still counts, at 14:00:00 it
    // is gone. The remaining time stops at zero instead of going negative.
    EXPECT_FALSE(r.isExpired(at(13, 59, 59)));
    EXPECT_TRUE(r.isExpired(at(14, 0, 0)));
    EXPECT_EQ(r.remaining(at(14, 30, 0)).count(), 0);
    EXPECT_EQ(r.remainingLabel(at(14, 0, 0)), QStringLiteral("已过期"));
    const QDateTime end = at(14, 0, 0);
    // Minutes are rounded down, so 3930 s is 1 hour 5 minutes, but less than a minute still shows
    // as 1. Full hours leave the minutes out.
    struct Case { int left; const char* label; } cases[] = {
        {3599, "剩余 59 分"}, {3600, "剩余 1 小时"}, {3660, "剩余 1 小时 1 分"},
        {3930, "剩余 1 小时 5 分"}, {20, "剩余 1 分"}, {7200, "剩余 2 小时"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.remainingLabel(end.addSecs(-c.left)), QString::fromUtf8(c.label)) << c.left;

    EXPECT_EQ(r.modeLabel(), QStringLiteral("八重叠"));
    r.mode = QStringLiteral("classic");
    EXPECT_EQ(r.modeLabel(), QStringLiteral("经典九宫"));
    r.mode = QStringLiteral("nothing");
    // An unknown mode gets the general name of the game, not the label of the classic mode.
    EXPECT_EQ(r.modeLabel(), QStringLiteral("数独"));
    EXPECT_EQ(r.difficultyLabel(), QStringLiteral("专家"));
}

class SudokuResumeStoreTest : public tovra::test::AppFixture {};

TEST_F(SudokuResumeStoreTest, SavesLoadsAndDropsStaleOrBrokenSaves) {
    EXPECT_FALSE(SudokuResumeStore::load());
    SudokuResume r = sample();
    // The sample's fixed date would be judged against the test clock, so the save has to be
    // stamped with that clock's time.
    r.savedAt = Clock::now();
    // Saving is a coroutine; waiting for it makes sure the text is stored before the next line
    // reads it.
    QCoro::waitFor(SudokuResumeStore::save(r));
    EXPECT_EQ(Prefs::getString("tovra_sudoku_resume"), r.encode());
    auto loaded = SudokuResumeStore::load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, r);

    // The clock moves by milliseconds: exactly two hours, the first moment at which the save has
    // expired. Loading then also removes the key.
    Clock::advance(7200 * 1000LL);
    EXPECT_FALSE(SudokuResumeStore::load());
    EXPECT_FALSE(Prefs::contains("tovra_sudoku_resume"));

    // Writes the text straight to Prefs, since the store itself would only produce version 1.
    QCoro::waitFor(Prefs::setString("tovra_sudoku_resume", with("v", 2)));
    EXPECT_FALSE(SudokuResumeStore::load());
    EXPECT_FALSE(Prefs::contains("tovra_sudoku_resume"));

    QCoro::waitFor(Prefs::setString("tovra_sudoku_resume", QString()));
    EXPECT_FALSE(SudokuResumeStore::load());
    EXPECT_TRUE(Prefs::contains("tovra_sudoku_resume"));  // an empty text is left alone

    // By now r is two hours old, so load would drop it; clear is therefore checked through Prefs
    // alone.
    QCoro::waitFor(SudokuResumeStore::save(r));
    QCoro::waitFor(SudokuResumeStore::clear());
    EXPECT_FALSE(Prefs::contains("tovra_sudoku_resume"));
}
