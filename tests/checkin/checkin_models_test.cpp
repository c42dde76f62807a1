/*
 * Pins down the rules of a daily check-in entry: which dates are valid, how texts are cut, how
 * JSON is read and written, and what labels, volumes and home views come from it. Most tests build
 * an entry through one of two helpers: parse sends raw JSON through the normalising reader, while
 * day sets a date on an otherwise default entry and checks nothing. The tests stand alone and can
 * run in any order; the one piece of shared state is the clock, which the reader test fixes and
 * then releases.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "checkin/checkin_models.h"
#include "checkin/daily_actions.h"
#include "support/app_fixture.h"
#include "toolkit/clock.h"

namespace {

// Text that is not a JSON object becomes an empty object here, so a typo in a test's JSON shows up
// as an entry without a date.
std::optional<CheckinDayEntry> parse(const QByteArray& json) {
    return CheckinDayEntry::fromJson(QJsonDocument::fromJson(json).object());
}

CheckinDayEntry day(const char* date) {
    CheckinDayEntry e;
    e.date = QString::fromUtf8(date);
    return e;
}

// Each smiley is one code point but two UTF-16 units, so smileys(60) has a size() of 120. A clamp
// that counted units would cut it in half.
QString smileys(int n) {
    QString s;
    for (int i = 0; i < n; ++i) s += QStringLiteral("😀");
    return s;
}

}  // namespace

// The key check is strict: four, two and two digits, a real calendar day and nothing around it.
// checkinParseDate is looser about padding and takes 2025-2-3, but it still refuses a day that
// does not exist.
TEST(CheckinModelsTest, DayKeys) {
    struct Case {
        const char* text;
        bool key;
    } cases[] = {
        {"2025-03-01", true},  {"2024-02-29", true},  {"2025-02-29", false}, {"2025-02-30", false}, {"2025-13-01", false},
        {"20250301", false},   {"2025-3-1", false},   {" 2025-03-01", false}, {"2025-03-01T00:00", false}, {"", false},
        {"1999-12-31", true},  {"2000-01-01", true},  {"abcd-ef-gh", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isCheckinDate(QString::fromUtf8(c.text)), c.key) << c.text;
    EXPECT_EQ(checkinParseDate(QStringLiteral("2025-2-3")), QDate(2025, 2, 3));
    EXPECT_EQ(checkinParseDate(QStringLiteral("2025-02-30")), std::nullopt);
}

// The label leaves out the year and works out the weekday from the full date. Text that is no date
// comes back unchanged.
TEST(CheckinModelsTest, DateLabelsAcrossYears) {
    EXPECT_EQ(checkinDateLabel(QStringLiteral("2025-03-09")), QStringLiteral("3 月 9 日 · 周日"));
    EXPECT_EQ(checkinDateLabel(QStringLiteral("2025-12-31")), QStringLiteral("12 月 31 日 · 周三"));
    EXPECT_EQ(checkinDateLabel(QStringLiteral("2026-01-01")), QStringLiteral("1 月 1 日 · 周四"));
    EXPECT_EQ(checkinDateLabel(QStringLiteral("2028-02-29")), QStringLiteral("2 月 29 日 · 周二"));
    EXPECT_EQ(checkinDateLabel(QStringLiteral("明天")), QStringLiteral("明天"));
}

// Blanks at the ends are trimmed before counting: with a limit of 3 the two leading spaces cost
// nothing and the emoji still fits as the third character.
TEST(CheckinModelsTest, ClampsCountCodePoints) {
    EXPECT_EQ(checkinClampText(smileys(61), 60), smileys(60));
    EXPECT_EQ(checkinClampText(QStringLiteral("  ab😀cd  "), 3), QStringLiteral("ab😀"));
    EXPECT_EQ(checkinClampText(QStringLiteral("ab😀cd"), 2), QStringLiteral("ab"));
    // a lone surrogate counts as one and is never paired with the next
    EXPECT_EQ(checkinClampText(QString(QChar(0xD83D)) + QStringLiteral("x"), 1), QString(QChar(0xD83D)));
    EXPECT_EQ(checkinClampText(QStringLiteral("短"), 0), QString());

    // the reader clamps the same way: an emoji-bearing text reads back whole
    CheckinDayEntry e = day("2026-12-15");
    // These lengths are exactly the reader's limits of 120, 40 and 60, so one character lost in
    // writing or reading would break the equality. The longer texts below are cut to the same
    // limits.
    e.reflectionText = smileys(120);
    e.signTitle = smileys(40);
    e.actionText = smileys(60);
    const auto back = CheckinDayEntry::fromJson(e.toJson().toJsonValue());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, e);
    const auto longer = parse(R"({"date":"2026-12-15","reflectionText":")" + smileys(130).toUtf8() + R"(","signTitle":")" +
                              QByteArray(50, 'x') + "\"}");
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->reflectionText, smileys(120));
    EXPECT_EQ(longer->signTitle, QString(40, u'x'));
}

TEST(CheckinModelsTest, ReaderNormalises) {
    // A missing createdAt or updatedAt is filled with the current time, which can be compared
    // exactly only while the clock stands still.
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    const qint64 now = Clock::nowMs();
    // Without a valid date there is no entry at all, and a value that is not an object is refused
    // too. Other bad fields are repaired, as the next entry shows.
    EXPECT_FALSE(parse(R"({"date":"2025-02-30"})"));
    EXPECT_FALSE(parse(R"({"date":"2025-13-01"})"));
    EXPECT_FALSE(parse(R"({"date":"20250301"})"));
    EXPECT_FALSE(CheckinDayEntry::fromJson(QJsonValue(3)));
    // Numbers in text are accepted: the level "9" is read as 9 and held to 7, and completedAt
    // becomes 12. Names must match exactly, so "DONE" falls back to pending. Blank ids count as
    // absent, a negative rev becomes 0, and the text "true" is not taken for a boolean.
    const auto e = parse(R"({"date":"  2025-03-01 ","levelIndex":"9","kind":"","actionType":"dance","actionStatus":"DONE",
        "reflectionMood":"happy","rev":-3,"cardId":"  ","linkedId":"  t1 ","completedAt":"12","transferUsed":"true"})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->date, QStringLiteral("2025-03-01"));
    EXPECT_EQ(e->levelIndex, 7);
    EXPECT_EQ(e->kind, QStringLiteral("tiny"));
    EXPECT_EQ(e->actionType, QStringLiteral("manual"));
    EXPECT_EQ(e->actionStatus, QStringLiteral("pending"));
    EXPECT_EQ(e->reflectionMood, std::nullopt);
    EXPECT_EQ(e->rev, 0);
    EXPECT_EQ(e->cardId, std::nullopt);
    EXPECT_EQ(e->linkedId, QStringLiteral("t1"));
    EXPECT_EQ(e->completedAt, 12);
    EXPECT_FALSE(e->transferUsed);
    EXPECT_EQ(e->createdAt, now);
    EXPECT_EQ(e->updatedAt, now);
    EXPECT_EQ(parse(R"({"date":"2025-03-01","levelIndex":-1})")->levelIndex, 0);
    EXPECT_EQ(parse(R"({"date":"2025-03-01","levelIndex":2.5})")->levelIndex, 3);
    // The clock is global, so later tests need it running again.
    Clock::reset();
}

TEST(CheckinModelsTest, JsonKeysAndPayloads) {
    CheckinDayEntry e = day("2026-12-15");
    e.signId = QStringLiteral("s1");
    e.linkedId = QStringLiteral("t9");
    e.rev = 4;
    // Compares the exact bytes, so the order of the keys counts as well; a plain QJsonObject would
    // sort them by name. Absent values are written as null instead of being left out.
    EXPECT_EQ(e.toJson().toJson(),
              QByteArray(R"({"date":"2026-12-15","signId":"s1","signTitle":"","levelIndex":0,"kind":"tiny","cardId":null,)"
                         R"("transferUsed":false,"actionText":"","actionType":"manual","actionStatus":"pending","linkedId":"t9",)"
                         R"("completedActionText":null,"completedAt":null,"reflectionMood":null,"reflectionText":"",)"
                         R"("reflectionUpdatedAt":null,"createdAt":0,"updatedAt":0,"rev":4,"pendingSync":false,"actionStartedAt":null})"));
    // The payload says done although the entry is still pending, and the reflection payload below
    // sends a missing mood as "unrated".
    EXPECT_EQ(e.actionPayload().toJson(),
              QByteArray(R"({"date":"2026-12-15","done":true,"actionText":"","actionType":"manual","linkedId":"t9","rev":4})"));
    EXPECT_EQ(e.reflectionPayload().toJson(), QByteArray(R"({"date":"2026-12-15","mood":"unrated","text":"","rev":4})"));
    // copyWith: none keeps, only the flag clears
    EXPECT_EQ(e.copyWith({.linkedId = std::nullopt}).linkedId, QStringLiteral("t9"));
    EXPECT_EQ(e.copyWith({.clearLinkedId = true}).linkedId, std::nullopt);
    EXPECT_EQ(checkinKindLabel(QStringLiteral("money")), QStringLiteral("钱袋签"));
    EXPECT_EQ(checkinKindLabel(QStringLiteral("Money")), QStringLiteral("随手签"));
}

// A given number is held between 0 and 7, so 12 becomes 7 and -2 becomes 0. Without a number the
// title decides.
TEST(CheckinModelsTest, LevelIndex) {
    EXPECT_EQ(checkinLevelIndex(12, QString()), 7);
    EXPECT_EQ(checkinLevelIndex(-2, QStringLiteral("上上签")), 0);
    EXPECT_EQ(checkinLevelIndex(std::nullopt, QStringLiteral("下签")), 6);
    EXPECT_EQ(checkinLevelIndex(std::nullopt, QStringLiteral("上吉签")), 1);
    EXPECT_EQ(checkinLevelIndex(std::nullopt, QStringLiteral("大吉")), 0);
}

TEST(CheckinModelsTest, VolumeCuts) {
    QList<CheckinDayEntry> entries;
    // Runs newest first from December 15 to 11, then from November 10 to 1. The builder has to
    // sort them before cutting, since the first volume starts on November 1.
    for (int i = 15; i >= 1; --i) entries.append(day(QStringLiteral("2026-%1-%2").arg(i > 10 ? 12 : 11).arg(i, 2, 10, QChar(u'0')).toUtf8()));
    const auto volumes = buildCheckinVolumes(entries);
    ASSERT_EQ(volumes.size(), 3);
    // A volume holds seven entries, not seven calendar days: 15 entries give 7, 7 and 1, and the
    // second volume runs from November 8 to December 14 across the gap.
    EXPECT_EQ(volumes[0].filled(), 7);
    EXPECT_EQ(volumes[1].filled(), 7);
    EXPECT_EQ(volumes[2].filled(), 1);
    EXPECT_EQ(volumes[2].number, 3);
    EXPECT_EQ(volumes[0].title(), QStringLiteral("第 1 卷"));
    EXPECT_EQ(volumes[0].startDate(), QStringLiteral("2026-11-01"));
    EXPECT_EQ(volumes[0].rangeLabel(), QStringLiteral("11 月 1 日 — 11 月 7 日"));
    EXPECT_EQ(volumes[1].rangeLabel(), QStringLiteral("11 月 8 日 — 12 月 14 日"));
    EXPECT_EQ(volumes[2].rangeLabel(), QStringLiteral("12 月 15 日"));
    EXPECT_TRUE(buildCheckinVolumes({}).isEmpty());
    EXPECT_EQ(CheckinVolume{}.rangeLabel(), QStringLiteral("这一卷还没有开始"));
    EXPECT_EQ(CheckinVolume{}.startDate(), std::nullopt);
    // across a year end the text order is the date order
    const auto year = buildCheckinVolumes({day("2027-01-01"), day("2026-12-31")});
    EXPECT_EQ(year[0].rangeLabel(), QStringLiteral("12 月 31 日 — 1 月 1 日"));
}

// 18:00 is the break: a pending entry changes its view at that minute, not at 17:59. A saved
// reflection settles the day even though the action is still pending, and a streak of 0 is left
// out of its text.
TEST(CheckinModelsTest, HomeViewByPhase) {
    using P = CheckinHomePhase;
    CheckinDayEntry pending = day("2026-12-15");
    CheckinDayEntry done = pending.copyWith({.actionStatus = QStringLiteral("done")});
    CheckinDayEntry reflected = pending.copyWith({.reflectionUpdatedAt = 1});
    const QDateTime at1759(QDate(2026, 12, 15), QTime(17, 59));
    const QDateTime at1800(QDate(2026, 12, 15), QTime(18, 0));
    struct Case {
        const char* name;
        QDateTime now;
        std::optional<CheckinDayEntry> today;
        int streak;
        bool reflection;
        CheckinHomeView view;
    } cases[] = {
        {"none", at1800, std::nullopt, 3, true, {P::notChecked, "待打卡", "翻开今天的签", false, false}},
        {"pending at 17:59", at1759, pending, 3, true, {P::actionPending, "已打卡", "今日一小步还等着你", true, true}},
        {"pending at 18:00", at1800, pending, 3, true, {P::pendingReflection, "待回签", "给今天收个尾", true, true}},
        {"done at 17:59", at1759, done, 3, true, {P::actionDone, "已打卡", "今天已经留下了脚印", true, true}},
        {"done at 18:00 without reflections", at1800, done, 3, false, {P::actionDone, "已打卡", "今天已经留下了脚印", true, true}},
        {"reflected, no streak", at1800, reflected, 0, true, {P::reflected, "已收好", "今天收好了", true, true}},
        {"reflected, streak", at1800, reflected, 4, true, {P::reflected, "已收好", "今天收好了 · 连续 4 天", true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole view is compared, so a wrong text or flag fails as much as a wrong phase.
        EXPECT_EQ(checkinHomeView(c.now, c.streak, true, true, c.today, c.reflection), c.view);
    }
}

// Kinds are matched with their exact case: "Study" is unknown and gets the manual plan, which has
// no route.
TEST(CheckinModelsTest, Plans) {
    EXPECT_EQ(checkinPlanForKind(QStringLiteral("study")).minutes, 10);
    EXPECT_EQ(checkinPlanForKind(QStringLiteral("career")).route, QStringLiteral("/todo"));
    const auto& manual = checkinPlanForKind(QStringLiteral("Study"));
    EXPECT_EQ(manual.actionType, QStringLiteral("manual"));
    EXPECT_EQ(manual.buttonText, QStringLiteral("我自己完成了"));
    EXPECT_EQ(manual.route, std::nullopt);
    EXPECT_TRUE(checkinPlanForKind(QStringLiteral("heart")).needsNote);
    // The threshold depends on the action and the kind together: tiny needs 5 for focus but 10 for
    // listen, while listen with body needs 5.
    EXPECT_EQ(checkinThreshold(QStringLiteral("focus"), QStringLiteral("action")), 5);
    EXPECT_EQ(checkinThreshold(QStringLiteral("focus"), QStringLiteral("tiny")), 5);
    EXPECT_EQ(checkinThreshold(QStringLiteral("listen"), QStringLiteral("tiny")), 10);
    EXPECT_EQ(checkinThreshold(QStringLiteral("listen"), QStringLiteral("body")), 5);
}
