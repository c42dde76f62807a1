/*
 * Feeds hand-made answer lists to KeiScoring::_audit and checks the figures, warnings and verdict
 * that come back. Answers run from −3 to 3 and times are in milliseconds, while the median is
 * reported in seconds. mirrorBank and mirrorAnswers belong together: both put the first items of
 * the pairs before their partners, so gap i lands on pair i. Where one signal is under test, the
 * answers are picked to keep the others quiet. The last test covers the audit's JSON form.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "kei/kei_json.h"
#include "kei/kei_scoring.h"
#include "kei_test_support.h"

namespace {

// `pairs` mirrored pairs (item i keyed +1, item pairs + i keyed −1, key
// "m<i>"), then `extra` unpaired items.
KeiBank mirrorBank(int pairs, int extra) {
    KeiBank b;
    for (int i = 0; i < pairs; ++i) b.questions.append({"d1", 1, QStringLiteral("m%1").arg(i), "q"});
    for (int i = 0; i < pairs; ++i) b.questions.append({"d1", -1, QStringLiteral("m%1").arg(i), "q"});
    for (int i = 0; i < extra; ++i) b.questions.append({"d1", 1, std::nullopt, "q"});
    return b;
}

// Answers for mirrorBank: the first half alternates +1/−1; each partner is
// answered so that its pair's keyed values differ by gaps[i]/3.
QList<int> mirrorAnswers(const QList<int>& gaps) {
    // With x the first answer, the partner's keyed value is −x(g − 1), so the two differ by x·g,
    // or g/3 on the −1 to 1 scale. For g = 3 and x = 1 the partner answers 2, keyed −2, three
    // steps away. A gap above 4 would leave the answer range.
    QList<int> first, second;
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        const int x = i % 2 == 0 ? 1 : -1;
        first.append(x);
        second.append(x * (gaps[i] - 1));
    }
    return first + second;
}

}  // namespace

TEST(KeiAudit, AllAgreeIsFlaggedForRetest) {
    const KeiBank bank = keitest::shippedBank();
    const KeiAudit a = KeiScoring::_audit(QList<int>(40, 3), bank, QList<int>(40, 0));
    EXPECT_EQ(a.longstring, 40);
    EXPECT_EQ(a.ars, 1.0);
    EXPECT_EQ(a.ersPct, 100);
    EXPECT_EQ(a.antonymScore, 0);  // every mirrored pair differs by 2
    EXPECT_EQ(a.medianSec, 3.2);   // no time recorded
    EXPECT_EQ(a.warnings, (QStringList{"最大连续同选达到 40 题（疑似机械作答）", "跨距反义题一致性偏低（0/100）",
                                       "存在赞同作答风格（ARS=+1.0，已由对称计分自动抵消）"}));
    EXPECT_EQ(a.validityStatus, "建议重测");
    EXPECT_TRUE(a.validityWarn);
}

TEST(KeiAudit, ConsistentMirrorsAndRunLength) {
    // Gaps 1, 1, 1, 0, 0 thirds over five pairs: 1 − 1/10 → 90.
    const KeiBank six = mirrorBank(5, 6);
    QList<int> answers = mirrorAnswers({1, 1, 1, 0, 0}) + QList<int>(6, 2);
    const KeiAudit a = KeiScoring::_audit(answers, six, QList<int>(16, 2000));
    EXPECT_EQ(a.antonymScore, 90);
    EXPECT_EQ(a.longstring, 6);
    EXPECT_EQ(a.medianSec, 2.0);
    EXPECT_TRUE(a.warnings.isEmpty());
    EXPECT_EQ(a.validityStatus, "可靠");  // a run of 6 is too long for the top verdict
    EXPECT_FALSE(a.validityWarn);

    // Shortens the closing run of 2s without touching a mirrored pair, so the better verdict comes
    // from the run length: 5 passes, 6 does not.
    answers[15] = 0;
    const KeiAudit b = KeiScoring::_audit(answers, six, QList<int>(16, 2000));
    EXPECT_EQ(b.longstring, 5);
    EXPECT_EQ(b.validityStatus, "高可靠");
    EXPECT_FALSE(b.validityWarn);
}

TEST(KeiAudit, OnlyGroupsOfExactlyTwoArePairs) {
    KeiBank b = mirrorBank(0, 6);
    for (int i : {0, 2, 4}) b.questions[i].mirror = "three";
    b.questions[1].mirror = "alone";
    // Items 0 and 2 answer 3 and −3 under the same key and would score badly as a pair. With no
    // valid pair left, the score is 100.
    const KeiAudit a = KeiScoring::_audit({3, -3, -3, 1, 3, 0}, b, {});
    EXPECT_EQ(a.antonymScore, 100);
    EXPECT_EQ(a.ersPct, 67);  // 4 of 6
}

TEST(KeiAudit, ReadingSpeed) {
    const KeiBank b = mirrorBank(0, 8);
    // No two neighbours agree, the sum is 0 and no answer is extreme, so reading speed is the one
    // signal left to raise a warning.
    const QList<int> answers = {1, -1, 2, -2, 1, -1, 2, -2};
    // Positive times only; the upper middle of an even count.
    const KeiAudit a = KeiScoring::_audit(answers, b, {0, 800, 0, 3000, 1200, 900, 0, 0});
    // The positive times sort to 800, 900, 1200, 3000; index 4/2 = 2 is 1200 ms.
    EXPECT_EQ(a.medianSec, 1.2);
    EXPECT_TRUE(a.warnings.isEmpty());

    const KeiAudit fast = KeiScoring::_audit(answers, b, QList<int>(8, 1149));
    EXPECT_EQ(fast.medianSec, 1.1);
    EXPECT_EQ(fast.warnings, QStringList{"单题中位耗时仅 1.1s（疑似阅读过快）"});
    EXPECT_EQ(fast.validityStatus, "需留意");
    EXPECT_TRUE(fast.validityWarn);

    const KeiAudit veryFast = KeiScoring::_audit(answers, b, QList<int>(8, 450));
    EXPECT_EQ(veryFast.medianSec, 0.5);  // 0.45 rounds away from zero
    EXPECT_EQ(veryFast.validityStatus, "需留意");  // fast, but no mirror pair disagrees
}

TEST(KeiAudit, FastAndInconsistentMeansRetest) {
    // Five pairs: 11 thirds of gap give 63, 10 give 67.
    const KeiBank b = mirrorBank(5, 0);
    // 3 + 3 + 3 + 2 + 0 = 11 thirds, against at most 2 per pair: 1 − (11/3)/10 = 0.633. A score of
    // 63 brings no warning of its own, yet with fast reading it turns the verdict to a retest.
    const KeiAudit a = KeiScoring::_audit(mirrorAnswers({3, 3, 3, 2, 0}), b, QList<int>(10, 900));
    EXPECT_EQ(a.antonymScore, 63);
    EXPECT_EQ(a.warnings, QStringList{"单题中位耗时仅 0.9s（疑似阅读过快）"});
    EXPECT_EQ(a.validityStatus, "建议重测");

    const KeiAudit c = KeiScoring::_audit(mirrorAnswers({3, 3, 3, 1, 0}), b, QList<int>(10, 900));
    EXPECT_EQ(c.antonymScore, 67);
    EXPECT_EQ(c.validityStatus, "需留意");

    // 15 thirds make 5 of 10, hence 50. That earns the warning, but at 4 s an item the verdict
    // stays one step milder.
    const KeiAudit d = KeiScoring::_audit(mirrorAnswers({3, 3, 3, 3, 3}), b, QList<int>(10, 4000));
    EXPECT_EQ(d.antonymScore, 50);
    EXPECT_EQ(d.warnings, QStringList{"跨距反义题一致性偏低（50/100）"});
    EXPECT_EQ(d.validityStatus, "需留意");
}

TEST(KeiAudit, AnsweringStyle) {
    const KeiBank b = mirrorBank(0, 20);
    // Extreme answers on every other item until the sum is reached.
    auto withSum = [](int sum) {
        // Ten places take up to 3 each, so |sum| must not exceed 30 or the loop runs off the list.
        // A sum of 20 becomes six 3s and a 2, with zeros between them.
        QList<int> a(20, 0);
        for (int i = 0; sum != 0; i += 2) {
            a[i] = std::clamp(sum, -3, 3);
            sum -= a[i];
        }
        return a;
    };
    // ARS is the sum over 20 × 3 = 60: 21/60 = 0.35 just earns the warning, 20/60 rounds to 0.33
    // and does not.
    struct Case {
        int sum;
        double ars;
        const char* warning;
    } cases[] = {
        {21, 0.35, "存在赞同作答风格（ARS=+0.35，已由对称计分自动抵消）"},
        {-21, -0.35, "存在否定作答风格（ARS=-0.35，已由对称计分自动抵消）"},
        {20, 0.33, nullptr},
        {-24, -0.4, "存在否定作答风格（ARS=-0.4，已由对称计分自动抵消）"},
    };
    for (const Case& c : cases) {
        const KeiAudit a = KeiScoring::_audit(withSum(c.sum), b, {});
        EXPECT_EQ(a.ars, c.ars) << c.sum;
        EXPECT_EQ(a.warnings, c.warning ? QStringList{QString::fromUtf8(c.warning)} : QStringList()) << c.sum;
    }
}

TEST(KeiAudit, JsonFormAndDefaults) {
    KeiAudit a;
    a.longstring = 9;
    a.ars = -0.42;
    a.ersPct = 35;
    a.antonymScore = 58;
    a.medianSec = 1.0;
    a.validityStatus = "需留意";
    a.validityWarn = true;
    a.warnings = {"一", "二"};
    // Compared as bytes because the key order and the "1.0" are part of the expected form; a
    // QJsonObject would sort the keys and write 1.
    EXPECT_EQ(a.toJson().toJson(),
              QByteArray(R"({"longstring":9,"ars":-0.42,"ersPct":35,"antonymScore":58,"medianSec":1.0,)"
                         R"("validityStatus":"需留意","validityWarn":true,"warnings":["一","二"]})"));
    EXPECT_EQ(KeiAudit::fromJson(a.toJson().toJsonValue().toObject()), a);

    const KeiAudit empty = KeiAudit::fromJson(QJsonObject{});
    EXPECT_EQ(empty.longstring, 1);
    EXPECT_EQ(empty.ars, 0);
    EXPECT_EQ(empty.ersPct, 0);
    EXPECT_EQ(empty.antonymScore, 0);  // not 100 as in the other test
    EXPECT_EQ(empty.medianSec, 0);
    EXPECT_EQ(empty.validityStatus, "可靠");
    EXPECT_FALSE(empty.validityWarn);
    EXPECT_TRUE(empty.warnings.isEmpty());

    // A fraction is truncated, null falls back to the default, and the status and list entries
    // take the text of what they find. The string "true" does not count as true.
    const KeiAudit loose = KeiAudit::fromJson(QJsonDocument::fromJson(R"({"longstring":7.9,"antonymScore":null,
        "validityStatus":5,"validityWarn":"true","warnings":[1,"a",null]})").object());
    EXPECT_EQ(loose.longstring, 7);
    EXPECT_EQ(loose.antonymScore, 0);
    EXPECT_EQ(loose.validityStatus, "5");
    EXPECT_FALSE(loose.validityWarn);
    EXPECT_EQ(loose.warnings, (QStringList{"1", "a", "null"}));

    // Null is tolerated above, but a string or boolean in place of a number, or warnings that are
    // not a list, must throw.
    for (const char* bad : {R"({"ars":"0.3"})", R"({"longstring":true})", R"({"warnings":"x"})"})
        EXPECT_THROW(KeiAudit::fromJson(QJsonDocument::fromJson(bad).object()), KeiFormatError) << bad;
}
