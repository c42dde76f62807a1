// The rules behind the test screens: the tests centre's status lines, the
// home card's choice and forms, the quiz's paging and timing, the scale's
// circle size, the caution and audit rows, and the calibration.
#include <gtest/gtest.h>

#include "kei/kei_store.h"
#include "mbti/mbti_page_controller.h"
#include "mbti/mbti_store.h"
#include "mbti/tests_overview.h"
#include "support/app_fixture.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// The id is derived from the time, so two records built with the same time share an id. The suffix
// is fixed at -T, and leaving out the last argument means the type was not calibrated.
MbtiRecord rulesRecord(const QString& type, qint64 takenAt, std::optional<QString> confirmed = {}) {
    MbtiRecord r;
    r.id = QString::number(takenAt);
    r.takenAt = takenAt;
    r.result.typeRaw = type;
    r.result.atSuffix = u"-T"_s;
    r.typeConfirmed = confirmed;
    return r;
}

KeiRecord rulesKei(const QString& name, qint64 takenAt) {
    KeiRecord r;
    r.id = QString::number(takenAt);
    r.takenAt = takenAt;
    r.result.typeName = name;
    return r;
}

// Loaded on first use and then shared. The tests pass its address on, which the static lifetime
// keeps valid.
const TypeLibrary& rulesLibrary() {
    static const TypeLibrary lib = TypeLibrary::loadFromAssets();
    return lib;
}

}  // namespace

TEST(TestsOverview, StatusLines) {
    const TypeLibrary& lib = rulesLibrary();
    // Expected names are read from the library, so rewording a type's name does not break the
    // status cases.
    const QString infp = lib.byCode(u"INFP"_s)->name;
    const QString enfp = lib.byCode(u"ENFP"_s)->name;
    // The newer record stands first. Its type is the one shown, while the older ESTJ adds to the
    // count alone.
    const QList<MbtiRecord> two = {rulesRecord(u"INFP"_s, 2), rulesRecord(u"ESTJ"_s, 1)};
    const QList<MbtiRecord> confirmed = {rulesRecord(u"INFP"_s, 2, u"ENFP"_s)};
    struct Case {
        QList<MbtiRecord> records;
        const TypeLibrary* library;
        QString status;
    } cases[] = {
        {{}, &lib, u"尚未测试 · 约 12 分钟"_s},
        {two, &lib, u"INFP-T · "_s + infp + u" · 已测 2 次"_s},
        {two, nullptr, u"INFP-T · 已测 2 次"_s},               // library failed to load
        {confirmed, &lib, u"ENFP-T · "_s + enfp + u" · 已测 1 次"_s},  // confirmed letters, scored suffix
    };
    for (const Case& c : cases) EXPECT_EQ(TestsOverview::mbtiStatus(c.records, c.library), c.status);
    EXPECT_EQ(TestsOverview::keiStatus({}), u"尚未测试 · 约 8 分钟"_s);
    EXPECT_EQ(TestsOverview::keiStatus({rulesKei(u"灯塔型"_s, 5), rulesKei(u"港湾型"_s, 4)}), u"灯塔型 · 已测 2 次"_s);
}

TEST(TestsOverview, HomeCardShowsTheNewerResultAndTheMbtiOnATie) {
    const TypeLibrary& lib = rulesLibrary();
    const QList<MbtiRecord> m = {rulesRecord(u"INTJ"_s, 100)};
    // Both results carry the time 100, so this pins the tie; one unit later, at 101, the other
    // test takes over the card.
    const auto tie = TestsOverview::homeCard(m, {rulesKei(u"灯塔型"_s, 100)}, &lib);
    EXPECT_FALSE(tie.showsKei);
    EXPECT_EQ(tie.headline, u"INTJ-T · "_s + lib.byCode(u"INTJ"_s)->name);
    // The card counts both tests together, one record each.
    EXPECT_EQ(tie.count, 2);
    const auto newer = TestsOverview::homeCard(m, {rulesKei(u"灯塔型"_s, 101)}, &lib);
    EXPECT_TRUE(newer.showsKei);
    EXPECT_EQ(newer.headline, u"灯塔型 · 十二系"_s);
    // With no records at all the headline is absent, not an empty string.
    EXPECT_FALSE(TestsOverview::homeCard({}, {}, &lib).headline.has_value());
}

TEST(TestsOverview, HomeCardForms) {
    using F = TestsOverview::HomeCardForm;
    // The cases sit on the edges. 220 by 150 still gets the full form, while losing one unit of
    // width or of height drops it to compact. At a width of 149 the card is tiny, however tall it
    // is.
    struct Case {
        QSizeF room;
        F form;
    } cases[] = {{{300, 200}, F::full},    {{220, 150}, F::full},    {{219, 200}, F::compact},
                 {{200, 160}, F::compact}, {{300, 149}, F::compact}, {{149, 300}, F::tiny}};
    for (const Case& c : cases)
        EXPECT_EQ(TestsOverview::homeCardForm(c.room), c.form) << c.room.width() << "x" << c.room.height();
}

TEST(MbtiPageRules, CircleDiameterIsClamped) {
    // Between the limits the points fit (width − 48) / 7: 244 gives 28, 300 gives 36 and 356 gives
    // 44. Outside that range the diameter stays at 28 or 44.
    struct Case {
        double width, diameter;
    } cases[] = {{100, 28}, {244, 28}, {300, 36}, {356, 44}, {900, 44}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(MbtiPageController::circleDiameter(c.width), c.diameter) << c.width;
}

TEST(MbtiPageRules, CautionAndAuditRows) {
    MbtiResult r;
    // A fast finish and two inconsistent pairs, with no audit present, so the caution and the
    // three rows have to come from the quality flags.
    r.quality = {true, false, 2};
    EXPECT_EQ(MbtiPageController::cautionText(r),
              u"本次作答较快，部分回答前后不太一致，结果可能不够准，建议找个安静的时间认真重测一次。"_s);
    EXPECT_EQ(MbtiPageController::auditStatus(r), u"需留意"_s);
    const MbtiBank bank = MbtiBank::loadFromAssets();
    QList<MbtiPageController::AuditRow> rows = MbtiPageController::auditRows(r, bank);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value, u"2 对"_s);
    EXPECT_TRUE(rows[0].warn);
    EXPECT_EQ(rows[2].value, u"过快"_s);

    // With an audit: its warnings speak, and its thresholds mark the rows.
    r.quality = {};
    // Each warned value lies just past its limit: a run of 8, agreement of 61 and a median of 1.1
    // s. The quality flags were cleared first, so the caution text can come from the audit alone.
    r.audit = MbtiAudit{8, -0.1, 30, 61, 1.1, u"需留意"_s, true, {u"甲"_s, u"乙"_s}};
    EXPECT_EQ(MbtiPageController::cautionText(r),
              u"效度审计提示（需留意）：甲；乙，结果可能不够准，建议找个安静的时间认真重测一次。"_s);
    rows = MbtiPageController::auditRows(r, bank);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].note, u"14 组跨距配对题极性一致度"_s);
    EXPECT_EQ(rows[0].value, u"61 / 100"_s);
    EXPECT_TRUE(rows[0].warn);
    EXPECT_TRUE(rows[1].warn);
    EXPECT_EQ(rows[2].value, u"-0.10"_s);
    EXPECT_EQ(rows[4].value, u"1.1s"_s);
    EXPECT_TRUE(rows[4].warn);
    // One step to the other side of the same limits, 7, 62 and 1.2 s, and without warnings: the
    // marks disappear and so does the caution.
    r.audit = MbtiAudit{7, 0.4, 30, 62, 1.2, u"可靠"_s, false, {}};
    EXPECT_FALSE(MbtiPageController::cautionText(r).has_value());
    rows = MbtiPageController::auditRows(r, bank);
    EXPECT_FALSE(rows[0].warn);
    EXPECT_FALSE(rows[1].warn);
    // The style value is shown with two decimals and an explicit sign, also when it is positive.
    EXPECT_EQ(rows[2].value, u"+0.40"_s);
    EXPECT_FALSE(rows[4].warn);
}

class MbtiQuizRules : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The store is emptied before and after each test, because submitting a quiz saves a
        // record that the next test would otherwise find.
        MbtiStore::resetForTests();
        quiz.setContent(MbtiBank::loadFromAssets(), TypeLibrary::loadFromAssets());
    }
    void TearDown() override {
        MbtiStore::resetForTests();
        AppFixture::TearDown();
    }
    // The clock moves before each tap, so each item of the group is timed at stepMs.
    void answerGroup(int point, int stepMs) {
        for (const MbtiQuestion& q : quiz.currentGroup()) {
            Clock::advance(stepMs);
            quiz.answer(q.id, point);
        }
    }
    MbtiPageController quiz;
};

TEST_F(MbtiQuizRules, GroupsPageAndTimeEachAnswer) {
    quiz.start();
    ASSERT_EQ(quiz.questions().size(), 96);
    EXPECT_EQ(quiz.groupCount(), 24);
    // Kept as a copy, so the ids of this group remain at hand while the controller moves on.
    const QList<MbtiQuestion> first = quiz.currentGroup();
    ASSERT_EQ(first.size(), 4);
    // The first answer is timed from the start, the next from the one before.
    Clock::advance(2500);
    quiz.answer(first[0].id, 5);
    Clock::advance(1200);
    quiz.answer(first[1].id, 3);
    EXPECT_EQ(quiz.itemMs().value(first[0].id), 2500);
    EXPECT_EQ(quiz.itemMs().value(first[1].id), 1200);
    // Re-answering replaces the time with the time since the last tap.
    Clock::advance(700);
    // The clock stands 700 ms after the tap on the second item, and that replaces the 2500 ms
    // stored earlier; the two are not added.
    quiz.answer(first[0].id, 6);
    EXPECT_EQ(quiz.itemMs().value(first[0].id), 700);
    EXPECT_EQ(quiz.answerOf(first[0].id), 6);
    EXPECT_FALSE(quiz.currentGroupDone());
    quiz.nextGroup();  // refused until the group is done
    EXPECT_EQ(quiz.groupIndex(), 0);
    Clock::advance(100);
    quiz.answer(first[2].id, 4);
    // No time passes before this tap. The group still counts as done, since that depends on the
    // answers and not on their times.
    quiz.answer(first[3].id, 4);
    EXPECT_TRUE(quiz.currentGroupDone());
    // Time spent on a finished group before paging must not be charged to the next one: the answer
    // below is expected at 900 ms, not 5900.
    Clock::advance(5000);
    quiz.nextGroup();
    EXPECT_EQ(quiz.groupIndex(), 1);
    // The first answer on a new group counts from the moment it appeared.
    Clock::advance(900);
    quiz.answer(quiz.currentGroup()[0].id, 2);
    EXPECT_EQ(quiz.itemMs().value(quiz.currentGroup()[0].id), 900);
    quiz.previousGroup();
    EXPECT_EQ(quiz.groupIndex(), 0);
    // Answers have been given by now, so leaving would need a confirmation even from the first
    // group.
    EXPECT_TRUE(quiz.quitNeedsConfirm());
}

TEST_F(MbtiQuizRules, CalibrationFlipsTheShownTypeAndBack) {
    quiz.start();
    for (int g = 0; g < quiz.groupCount(); ++g) {
        answerGroup(4, 3000);
        // The last group is left in place, since submitting takes over from there.
        if (!quiz.onLastGroup()) quiz.nextGroup();
    }
    // Submitting is asynchronous; the phase and the record can be checked once the task has
    // finished.
    waitTask(quiz.submit());
    ASSERT_EQ(quiz.phase(), MbtiPageController::Phase::result);
    // Every answer 4: every letter is the right pole and every band the centre.
    EXPECT_EQ(quiz.record()->result.typeRaw, u"INFP"_s);
    EXPECT_EQ(quiz.displayType(), u"INFP-T"_s);
    auto row = quiz.calibrationRow(u"EI"_s);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->borderline);
    // The scored letter is I, so the button offers the opposite pole.
    EXPECT_EQ(row->button, u"不太像，我更偏 E · 外向"_s);
    quiz.switchDim(u"EI"_s);
    // One letter of the scored type is exchanged, INFP to ENFP; the suffix stays as scored.
    EXPECT_EQ(quiz.confirmed(), u"ENFP"_s);
    EXPECT_EQ(quiz.displayType(), u"ENFP-T"_s);
    EXPECT_EQ(quiz.shareFileName(), u"Tovra-MBTI-ENFP.png"_s);
    EXPECT_TRUE(quiz.calibrationRow(u"EI"_s)->borderline);  // the scored band, also after a flip
    // Read back from the store, to show that the choice was saved and not just held by the
    // controller. On an empty list value(0) gives a default record, so the check fails without a
    // crash.
    EXPECT_EQ(MbtiStore::load().value(0).typeConfirmed, u"ENFP"_s);
    quiz.switchDim(u"AT"_s);  // A/T is not calibrated
    EXPECT_EQ(quiz.confirmed(), u"ENFP"_s);
    quiz.switchDim(u"EI"_s);
    // Flipping back restores the scored letters, and the confirmation is then cleared instead of
    // being kept as INFP.
    EXPECT_FALSE(quiz.confirmed().has_value());
    EXPECT_EQ(quiz.record()->typeConfirmed, std::nullopt);
}
