/*
 * Checks the scoring pipeline stage by stage and then as a whole through analyze. Answers become a
 * mean and error per dimension, the means are ranked against the prototypes, and a simulation
 * redraws the means within their errors to see how often each prototype wins. Labels, the
 * synthesis text and the partner lists are built from those numbers. Scripted or seeded random
 * sources make the simulated parts exact, so a change in how many draws are taken, or in what
 * order, shows up here. Small hand-made banks keep the expected values computable by hand, while
 * the shipped bank pins complete results.
 */
#include <cmath>
#include <numbers>
#include <gtest/gtest.h>
#include <stdexcept>

#include "kei/kei_scoring.h"
#include "kei_test_support.h"

using keitest::proto;

namespace {

// Forty answers from −3 to 3, one per question of the shipped bank. The exact counts, percentages
// and texts expected below depend on these values and their order.
const QList<int> kSpreadAnswers = {2,  1, -3, 3, 1,  -1, 2,  3,  -3, 2, 3, -1, 1, -1, -2, -1, 3, -2, 1, 1,
                                   3,  1, -1, 2, -2, 1,  3,  3,  3,  3, -2, 3, -2, 3, 0,  2,  3, -2, -2, 1};

QList<double> means(const QList<KeiDimensionScore>& dims) {
    QList<double> v;
    for (const KeiDimensionScore& d : dims) v.append(d.mean);
    return v;
}

}  // namespace

TEST(KeiEstimates, MeansErrorsAndIntervals) {
    KeiBank b = keitest::bank(3, keitest::axisPrototypes());
    // Questions run round-robin over the five dimensions, so d5 owns indexes 4, 9 and 14, and the
    // two lines here reverse its first two items.
    b.questions[4].dir = -1;  // the first item of d5 is reverse-keyed
    b.questions[4 + 5].dir = -1;
    // d1: +3 on every +1 item; d2: 3, 0, −3; d3: all 0; d4: 1, 2, 3; d5: −3 on reverse items, then +3.
    const QList<int> answers = {3, 3, 0, 1, -3, 3, 0, 0, 2, -3, 3, -3, 0, 3, 3};
    const QList<KeiDimensionScore> d = KeiScoring::_estimates(answers, b);
    ASSERT_EQ(d.size(), 5);

    EXPECT_EQ(d[0].mean, 1.0);
    EXPECT_EQ(d[0].se, 0.04);  // raw error 0, floored
    // The interval is mean ± 1.96 × se, here 1 − 1.96 × 0.04 = 0.9216. Both ends are clamped to −1
    // and 1.
    EXPECT_DOUBLE_EQ(d[0].ciLow, 0.9216);
    EXPECT_EQ(d[0].ciHigh, 1.0);  // clamped

    EXPECT_EQ(d[1].mean, 0.0);
    // The scaled answers 1, 0 and −1 have squares summing to 2, and dividing by n − 1 = 2 gives a
    // deviation of 1. The half-width 1.96 / √3 ≈ 1.13 then runs past both ends of the scale.
    EXPECT_DOUBLE_EQ(d[1].se, 1.0 / std::sqrt(3.0));  // sd 1 over √3
    EXPECT_EQ(d[1].ciLow, -1.0);
    EXPECT_EQ(d[1].ciHigh, 1.0);

    EXPECT_EQ(d[2].mean, 0.0);
    EXPECT_EQ(d[2].se, 0.04);
    EXPECT_DOUBLE_EQ(d[2].ciLow, -0.0784);
    EXPECT_DOUBLE_EQ(d[2].ciHigh, 0.0784);

    // Answers are divided by 3 before averaging, so 1, 2, 3 become 1/3, 2/3 and 1, with mean 2/3
    // and deviation 1/3.
    EXPECT_DOUBLE_EQ(d[3].mean, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(d[3].se, (1.0 / 3.0) / std::sqrt(3.0));

    EXPECT_EQ(d[4].mean, 1.0);  // −1 × −3 / 3 and +1 × 3 / 3 all give +1

    EXPECT_EQ(d[3].id, "d4");
    EXPECT_EQ(d[3].code, "X4");
    EXPECT_EQ(d[3].name, "维度4");
    EXPECT_EQ(d[3].low, "低4");
    EXPECT_EQ(d[3].high, "高4");
}

TEST(KeiEstimates, SingleItemDimensionReportsTheFloor) {
    const KeiBank b = keitest::bank(1, keitest::axisPrototypes());
    // With one item there is no spread to measure, since n − 1 is 0, so the error has to come from
    // the floor.
    const QList<KeiDimensionScore> d = KeiScoring::_estimates({-2, 3, 0, 1, -1}, b);
    EXPECT_DOUBLE_EQ(d[0].mean, -2.0 / 3.0);
    for (const KeiDimensionScore& s : d) EXPECT_EQ(s.se, 0.04);
}

TEST(KeiVectors, NormalizedLengthAndDistance) {
    // Directions are scaled to length 1.25: (3, 4) has length 5, and a quarter of it is (0.75, 1).
    EXPECT_EQ(KeiScoring::normalizedVec(proto("a", {3, 4, 0, 0, 0})), (QList<double>{0.75, 1.0, 0, 0, 0}));
    // A zero direction has no length to divide by and stays zero.
    EXPECT_EQ(KeiScoring::normalizedVec(proto("z", {0, 0, 0, 0, 0})), QList<double>(5, 0.0));
    const QList<double> v = KeiScoring::normalizedVec(proto("b", {1, -2, 0.5, 3, -1}));
    double len = 0;
    for (double x : v) len += x * x;
    EXPECT_NEAR(std::sqrt(len), 1.25, 1e-15);
    EXPECT_EQ(KeiScoring::_dist({0, 0}, {3, 4, 100}), 5.0);  // over the first list's length
    // A second list shorter than the first throws instead of being read past its end.
    EXPECT_THROW(KeiScoring::_dist({0, 0, 0}, {1, 1}), std::out_of_range);
}

TEST(KeiRanking, GaussianMatchSortedStablyByProbability) {
    // Two identical prototypes and one opposite one.
    const KeiBank b = keitest::bank(1, {proto("opp", {-1, 0, 0, 0, 0}), proto("a", {1, 0, 0, 0, 0}),
                                        proto("b", {1, 0, 0, 0, 0})});
    // The opposite prototype comes first in the bank, so its last place shows that the list is
    // sorted, while a before b shows that ties keep bank order.
    const QList<KeiTypeScore> r = KeiScoring::_rank({0.5, 0, 0, 0, 0}, b);
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].id, "a");
    EXPECT_EQ(r[1].id, "b");
    EXPECT_EQ(r[2].id, "opp");
    EXPECT_EQ(r[0].prob, r[1].prob);
    // The prototypes lie at ±1.25 on the first axis, so from 0.5 the distances are 0.75 and 1.75.
    EXPECT_EQ(r[0].dist, 0.75);
    EXPECT_EQ(r[2].dist, 1.75);
    // w = exp(−d² / 0.9248…), normalised over all three.
    const double wa = std::exp(-0.5625 / 0.9248000000000002), wo = std::exp(-3.0625 / 0.9248000000000002);
    EXPECT_DOUBLE_EQ(r[0].prob, wa / (2 * wa + wo));
    EXPECT_DOUBLE_EQ(r[2].prob, wo / (2 * wa + wo));
    // Percentages keep one decimal: 48.37… and 3.24… .
    EXPECT_EQ(r[0].pct, 48.4);
    EXPECT_EQ(r[2].pct, 3.2);
}

TEST(KeiRanking, SharpnessFromEntropy) {
    // Only the probabilities matter to _sharpness; the other fields are fillers.
    auto ranked = [](QList<double> probs) {
        QList<KeiTypeScore> out;
        for (double p : probs) out.append({QStringLiteral("x"), QStringLiteral("x"), p, 0, 0});
        return out;
    };
    // Sharpness is 100 × (1 − entropy / ln n), rounded. Four equal shares have entropy ln 4 and
    // give 0; two equal shares have ln 2, half of that, and give 50.
    EXPECT_EQ(KeiScoring::_sharpness(ranked({0.25, 0.25, 0.25, 0.25})), 0);
    EXPECT_EQ(KeiScoring::_sharpness(ranked({1, 0, 0, 0})), 100);  // zeros contribute nothing
    EXPECT_EQ(KeiScoring::_sharpness(ranked({0.5, 0.5, 0, 0})), 50);
    EXPECT_EQ(KeiScoring::_sharpness(ranked({0.7, 0.1, 0.1, 0.1})), 32);  // 1 − 0.9404/1.3863 = 0.3216
}

// Each uniform takes two draws, a high word below 2²⁶ and then a low word below 2²⁷, and is
// hi·2⁻²⁶ + lo·2⁻⁵³. One normal value therefore costs four draws, plus two for each uniform that
// comes out as zero.
TEST(KeiRandn, BoxMullerOnTwo53BitUniforms) {
    // u = v = 1/2: √(2 ln 2) × cos π.
    keitest::ScriptedRandom half({1u << 25, 0, 1u << 25, 0});
    EXPECT_DOUBLE_EQ(KeiScoring::_randn(half), -std::sqrt(2 * std::log(2.0)));
    EXPECT_EQ(half.used(), 4);

    // A zero uniform is drawn again; v = 2⁻⁵³ gives cos ≈ 1.
    keitest::ScriptedRandom zeros({0, 0, 1u << 25, 0, 0, 0, 0, 1});
    EXPECT_DOUBLE_EQ(KeiScoring::_randn(zeros), std::sqrt(2 * std::log(2.0)));
    EXPECT_EQ(zeros.used(), 8);

    // The low word carries the last 27 bits: u = (2²⁶−1)·2⁻²⁶ + (2²⁷−1)·2⁻⁵³ = 1 − 2⁻⁵³.
    keitest::ScriptedRandom top({(1u << 26) - 1, (1u << 27) - 1, 1u << 24, 0});
    // Here v is 2²⁴ / 2²⁶ = 1/4. In doubles cos(π/2) is tiny but not 0, so the product still
    // depends on u, and losing the low word would change it.
    EXPECT_DOUBLE_EQ(KeiScoring::_randn(top), std::sqrt(-2 * std::log(1 - std::ldexp(1.0, -53))) * std::cos(std::numbers::pi / 2));
}

TEST(KeiMonteCarlo, ConstantDrawsLandOnOnePrototype) {
    // Prototype "fit" is nearest the estimates; "lean" is nearest once the
    // second dimension moves down by 1.18 standard errors.
    const KeiBank b = keitest::bank(2, {proto("fit", {1, 1, 0, 0, 0}, "贴合"), proto("lean", {1, -1, 0, 0, 0}, "偏移")});
    // Per dimension: d1 gets 3 and 3, so its mean is 1; d2 gets 3 and −1, so its mean is 1/3 and
    // its error 2/3; the rest stay at 0 with the floor error.
    const QList<int> answers = {3, 3, 0, 0, 0, 3, -1, 0, 0, 0};
    const QList<int> times(10, 2000);

    // A shift of −1.1774 errors takes d2 from 0.333 to about −0.452, which is nearer to "lean".
    keitest::ScriptedRandom down({1u << 25, 0, 1u << 25, 0}, true);  // z = −1.1774 every time
    const KeiResult r = KeiScoring::analyze(answers, b, times, down);
    // 600 simulations, five dimensions each, four draws per normal value. Any extra use of the
    // source inside analyze would break this count.
    EXPECT_EQ(down.used(), 600 * 5 * 4);
    // The type comes from the means alone, so it stays "fit" even though no simulated point lands
    // there and stability is 0.
    EXPECT_EQ(r.typeId, "fit");
    EXPECT_EQ(r.stabilityPct, 0);
    EXPECT_EQ(r.driftName, QString("偏移"));
    EXPECT_EQ(r.driftPct, 100);
    EXPECT_EQ(r.profileMode, "双主核过渡构型");
    EXPECT_EQ(r.synthesis,
              "「贴合」与「偏移」在五维空间中的几何间距较大（Δ=1.77），构成一组自带反差张力的双核结构：外部互动常以贴合为主轴，"
              "而当核心脆弱点被触发时，偏移的潜流会迅速浮现。统计误差模拟显示，你约有 0% 概率落于贴合，另有 100% 概率向偏移偏移，"
              "建议将两者合并阅读。");

    keitest::ScriptedRandom up({1u << 25, 0, 0, 1}, true);  // z = +1.1774 every time
    const KeiResult s = KeiScoring::analyze(answers, b, times, up);
    EXPECT_EQ(s.stabilityPct, 100);
    // With every simulated point on the main type there is no other type to drift to, so both
    // drift fields are empty.
    EXPECT_FALSE(s.driftName.has_value());
    EXPECT_FALSE(s.driftPct.has_value());
    EXPECT_TRUE(s.synthesis.endsWith("在 600 次测量误差蒙特卡洛模拟中，你的主原型以 100% 的高概率稳定收敛于贴合，分类边界清晰。"));
}

TEST(KeiMonteCarlo, StabilityAndDriftFromCounts) {
    const KeiBank b = keitest::bank(1, {proto("a", {1, 0, 0, 0, 0}, "甲"), proto("b", {0, 1, 0, 0, 0}, "乙"),
                                        proto("c", {0, 0, 1, 0, 0}, "丙"), proto("d", {0, 0, 0, 1, 0}, "丁")});
    // Counts are in bank order and each row sums to 600. Drift is the most frequent type other
    // than the main one, and is absent when no other type was hit.
    struct Case {
        QList<int> counts;
        QString main;
        int stability;
        std::optional<QString> drift;
        std::optional<int> driftPct;
    } cases[] = {
        {{486, 57, 57, 0}, "a", 81, QString("乙"), 10},  // equal counts: the earlier wins; 9.5 rounds up
        {{0, 600, 0, 0}, "b", 100, std::nullopt, std::nullopt},
        {{500, 100, 0, 0}, "b", 17, QString("甲"), 83},  // the main type need not be the most frequent
        {{3, 0, 0, 597}, "d", 100, QString("甲"), 1},    // 99.5 rounds up, 0.5 rounds up
    };
    for (const Case& c : cases) {
        // Both percentages are rounded on their own, so they need not add up to 100: the last row
        // gives 100 and 1.
        const KeiScoring::Stability s = KeiScoring::_stability(c.counts, b, c.main);
        EXPECT_EQ(s.stabilityPct, c.stability);
        EXPECT_EQ(s.driftName, c.drift);
        EXPECT_EQ(s.driftPct, c.driftPct);
    }
}

TEST(KeiMonteCarlo, FixedSeedGivesExactNumbers) {
    const KeiBank bank = keitest::shippedBank();
    KeiRng rng(20240601);
    const KeiResult r = KeiScoring::analyze(kSpreadAnswers, bank, QList<int>(40, 2500), rng);
    EXPECT_EQ(r.typeId, "lighthouse");
    EXPECT_EQ(r.typeName, "灯塔系");
    EXPECT_EQ(r.stabilityPct, 50);  // 300 of 600 draws
    EXPECT_EQ(r.driftName, QString("港湾系"));
    // Stability 50 is also why the mode below is the double-core one: the lead of 28.2 − 25.8 =
    // 2.4 points would be enough, but a single core needs a stability of at least 55.
    EXPECT_EQ(r.driftPct, 43);  // 256 of 600
    KeiRng again(20240601);
    // A fresh generator with the same seed replays the simulation. Counts are in bank order, with
    // harbor at index 0 and lighthouse at 1, while r.ranked is in order of probability.
    EXPECT_EQ(KeiScoring::_monteCarlo(r.dims, bank, again), (QList<int>{256, 300, 7, 0, 0, 12, 18, 0, 0, 7, 0, 0}));

    QList<double> pcts;
    for (const KeiTypeScore& t : r.ranked) pcts.append(t.pct);
    EXPECT_EQ(pcts, (QList<double>{28.2, 25.8, 7.9, 7.3, 6.2, 5.9, 5.7, 5.6, 2.6, 2.0, 1.8, 1.0}));
    EXPECT_EQ(r.ranked[1].id, "harbor");
    EXPECT_EQ(r.sharpness, 17);
    EXPECT_EQ(r.attachment, "安全型依恋");
    EXPECT_EQ(r.profileMode, "双主核过渡构型");
    EXPECT_EQ(r.synthesis,
              "「灯塔系」与「港湾系」在底层坐标上彼此邻近（Δ=1.22），两者相互强化，使你在亲密关系中呈现出高度一致且辨识度鲜明的行为轮廓。"
              "统计误差模拟显示，你约有 50% 概率落于灯塔系，另有 43% 概率向港湾系偏移，建议将两者合并阅读。");
}

TEST(KeiMonteCarlo, SharesSettleAsDrawsGrow) {
    const KeiBank bank = keitest::shippedBank();
    const QList<KeiDimensionScore> dims = KeiScoring::_estimates(kSpreadAnswers, bank);
    // Returns the lowest and highest lighthouse share, in percent, over five fixed seeds.
    auto spread = [&](int draws) {
        double lo = 100, hi = 0;
        for (quint64 seed = 1; seed <= 5; ++seed) {
            KeiRng rng(seed);
            const QList<int> counts = KeiScoring::_monteCarlo(dims, bank, rng, draws);
            int total = 0;
            for (int c : counts) total += c;
            // Every simulated point is counted for exactly one prototype, so none may be lost or
            // counted twice.
            EXPECT_EQ(total, draws);
            const double share = counts[1] * 100.0 / draws;  // lighthouse
            lo = std::min(lo, share);
            hi = std::max(hi, share);
        }
        return std::pair{lo, hi};
    };
    // Ten times the draws should narrow the random spread by about √10 ≈ 3.2. At 60000 draws the
    // standard deviation of a share near 50 % is about 0.2 points, so a width under 1 is a loose
    // bound.
    const auto [lo600, hi600] = spread(600);
    const auto [lo6k, hi6k] = spread(6000);
    const auto [lo60k, hi60k] = spread(60000);
    EXPECT_LT(hi600 - lo600, 8.0);
    EXPECT_LT(hi6k - lo6k, hi600 - lo600);
    EXPECT_LT(hi60k - lo60k, hi6k - lo6k);
    EXPECT_LT(hi60k - lo60k, 1.0);
    EXPECT_GT(lo60k, 49.5);
    EXPECT_LT(hi60k, 51.5);
}

TEST(KeiMonteCarlo, NeutralAnswersSpreadOverTheArchetypes) {
    const KeiBank bank = keitest::shippedBank();
    KeiRng rng(5);
    // Zero answers put the user at the origin, equally far from all prototypes, because these are
    // scaled to one length. The probabilities are then equal and sharpness is 0.
    const KeiResult r = KeiScoring::analyze(QList<int>(40, 0), bank, QList<int>(40, 0), rng);
    for (const KeiDimensionScore& d : r.dims) {
        EXPECT_EQ(d.mean, 0.0);
        // The floor is what still moves the simulated points off the origin; with an error of 0
        // they would all be the same point.
        EXPECT_EQ(d.se, 0.04);
    }
    EXPECT_EQ(r.norm, 0.0);
    EXPECT_EQ(r.sharpness, 0);
    EXPECT_EQ(r.typeId, "harbor");  // bank order on a flat distribution
    EXPECT_EQ(r.attachment, "弹性均衡态");
    EXPECT_EQ(r.profileMode, "高弹性均衡构型");
    EXPECT_EQ(r.stabilityPct, 11);  // 65 of 600
    // The drift type may be hit more often than the main one, here 67 times against 65, since the
    // main type comes from the ranking and not from the counts.
    EXPECT_EQ(r.driftName, QString("磐石系"));
    EXPECT_EQ(r.driftPct, 11);  // 67 of 600
    // The balanced text names the second-ranked type, 灯塔系, and not the drift type, 磐石系.
    EXPECT_EQ(r.synthesis,
              "你的五维向量模长仅为 0.00，说明你在依恋模式、情绪外显与主导权上高度均衡，并未固化于单一关系脚本。"
              "当前坐标轻微偏向「港湾系」与「灯塔系」（稳定率 11%），代表较高的情境弹性，能随伴侣状态自然调节相处姿态。");
}

// The result is balanced only while both values are within ±0.18, with 0.18 itself outside. Beyond
// that the signs alone choose the quadrant, and exactly 0 counts as low: (0.18, 0) is high on the
// first value only, and (0.3, −0.01) falls in the same quadrant.
TEST(KeiClassify, AttachmentQuadrants) {
    struct Case {
        double a, b;
        const char* quadrant;
    } cases[] = {
        {0.17, -0.17, "弹性均衡态"}, {0, 0, "弹性均衡态"},       {0.18, 0, "焦虑痴迷型"},
        {0, 0.18, "疏离回避型"},     {-0.18, -0.5, "安全型依恋"}, {0.5, 0.5, "恐惧回避型"},
        {-0.3, 0, "安全型依恋"},     {0.3, -0.01, "焦虑痴迷型"},  {-0.01, 0.9, "疏离回避型"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeiScoring::_attachment(c.a, c.b), QString::fromUtf8(c.quadrant)) << c.a << ", " << c.b;
}

// The rules apply in order. A norm below 0.45 is balanced whatever the other values, as the first
// row shows with stability 99. Then a stability of 82 or more is the high-stability mode. A single
// core needs a stability of at least 55 and a lead of at least 2.2 points, and the rest is the
// double core.
TEST(KeiClassify, ProfileModes) {
    struct Case {
        double norm;
        int stability;
        double p1, p2;
        const char* mode;
    } cases[] = {
        {0.44, 99, 90, 1, "高弹性均衡构型"},
        {0.6, 55, 10.4, 8.2, "清晰单核构型"},    // the stored gap is just above 2.2
        {0.6, 55, 10.5, 8.3, "双主核过渡构型"},  // and here just below
        {0.6, 54, 40, 10, "双主核过渡构型"},
        {0.6, 81, 40, 10, "清晰单核构型"},
        {0.6, 82, 40, 10, "高稳态极化构型"},
        {0.45, 82, 40, 10, "高稳态极化构型"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeiScoring::_profileMode(c.norm, c.stability, c.p1, c.p2), QString::fromUtf8(c.mode))
            << c.norm << " " << c.stability << " " << c.p1 << " " << c.p2;
}

TEST(KeiSynthesis, SentencesByDistanceAndDrift) {
    const KeiTypeScore first{"a", "甲系", 0.5, 50, 0.1}, second{"b", "乙系", 0.3, 30, 0.2};
    // All three vectors have length 1.25, like scaled prototypes. From av, near is √(0.25² +
    // 0.75²) ≈ 0.79 away, and far, its exact opposite, is 2.50 away.
    const QList<double> av = {1.25, 0, 0, 0, 0}, near = {1.0, 0.75, 0, 0, 0}, far = {-1.25, 0, 0, 0, 0};

    // A balanced vector prints its rounded length even where the rule took the balanced branch.
    EXPECT_TRUE(KeiScoring::_buildSynthesis(second, near, std::nullopt, std::nullopt, first, av, 0.4499, 40)
                    .startsWith("你的五维向量模长仅为 0.45，"));

    // The pairs 74/26 here and 75/25 below sit on either side of the switch between the drift
    // sentence and the stable one. At 75/25 the drift name is passed in but not printed.
    const QString close = KeiScoring::_buildSynthesis(second, near, QString("丙系"), 26, first, av, 0.9, 74);
    EXPECT_EQ(close,
              "「甲系」与「乙系」在底层坐标上彼此邻近（Δ=0.79），两者相互强化，使你在亲密关系中呈现出高度一致且辨识度鲜明的行为轮廓。"
              "统计误差模拟显示，你约有 74% 概率落于甲系，另有 26% 概率向丙系偏移，建议将两者合并阅读。");
    EXPECT_TRUE(KeiScoring::_buildSynthesis(second, far, QString("丙系"), 25, first, av, 0.9, 75)
                    .endsWith("在 600 次测量误差蒙特卡洛模拟中，你的主原型以 75% 的高概率稳定收敛于甲系，分类边界清晰。"));
    // Without a drift type the stable sentence is used even at a stability of 30, because there is
    // no second name to print.
    EXPECT_TRUE(KeiScoring::_buildSynthesis(second, far, std::nullopt, std::nullopt, first, av, 0.9, 30)
                    .startsWith("「甲系」与「乙系」在五维空间中的几何间距较大（Δ=2.50），"));
    EXPECT_TRUE(KeiScoring::_buildSynthesis(second, far, std::nullopt, std::nullopt, first, av, 0.9, 30)
                    .endsWith("你的主原型以 30% 的高概率稳定收敛于甲系，分类边界清晰。"));
}

TEST(KeiDynamics, FactorsTotalsAndNotes) {
    // Each row gives a user vector and a partner vector with the four factor scores, the total and
    // the note. Rows two and three swap who is anxious and who avoidant: 依恋安全 is 15 both ways, but
    // the note changes sides. The last two rows differ only in 表达频道, 20 against 64, which moves
    // the total from 63 to 71.
    struct Case {
        QList<double> user;
        QList<double> partner;  // already of length 1.25
        QList<int> sub;         // 依恋安全, 边界契合, 主导协同, 表达频道
        int total;
        const char* note;
    } cases[] = {
        {{0, 0, 0, 0, 0}, {1.25, 0, 0, 0, 0}, {72, 96, 76, 94}, 82, "双方对亲密密度与独处留白的预期高度同频。"},
        {{0.9, -0.3, 0, 0, 0},
         {0, 1.25, 0, 0, 0},
         {15, 28, 76, 94},
         43,
         "你的求证焦虑易撞上对方的边界防御，存在显著的“追—逃”负反馈风险。一方偏好深度绑定，另一方坚持独立空间，陪伴频率需要明确协商。"},
        // The partner anxious, the user avoidant.
        {{0, 1, 0, 0, 0},
         {1.25, 0, 0, 0, 0},
         {15, 52, 76, 94},
         49,
         "对方的焦虑试探容易触发你的抽离防御，相处中易产生压迫与内耗。"},
        // Shared calm: 72 + 32 × 0.6 × 0.8 × 0.8839 = 85.6.
        {{-0.8, 0, 0, 0, 0},
         {-0.8839, 0, 0, 0.8839, 0},
         {86, 96, 76, 94},
         88,
         "依恋安全缓冲极强，能有效消解猜忌并稳住关系底盘。双方对亲密密度与独处留白的预期高度同频。"},
        // Opposite leads: K capped at 0.9 gives 96; the third note fits.
        {{0, 0.5, 0, -1, 0},
         {0, 0, 0, 1.25, 0},
         {72, 74, 96, 94},
         81,
         "关系节奏与主导权形成良性互补，日常协作阻力较低。"},
        // Both low on lead: "停摆" is collected third and cut.
        {{-0.7, 0, 0, -0.8, 0},
         {-0.8839, 0, 0, -0.8839, 0},
         {84, 96, 46, 94},
         82,
         "依恋安全缓冲极强，能有效消解猜忌并稳住关系底盘。双方对亲密密度与独处留白的预期高度同频。"},
        // A lead of exactly 0 gives no complement; channels far apart.
        {{0, 0.6, 1, 0, -1},
         {0, 0, -0.8839, 0, 0.8839},
         {72, 70, 76, 20},
         63,
         "情绪表达外显度或务实/意象频道存在温差，沟通需减少隐晦猜测。"},
        {{0, 0.6, 0, 0.3, 0},
         {0, 0, 0, 0, 1.25},
         {72, 70, 76, 64},
         71,
         "四项互动因子整体平稳，无结构性冲突，相处质量取决于日常沟通意愿。"},
    };
    for (const Case& c : cases) {
        // _dynamics takes a prototype and scales its direction to 1.25. The partner vectors
        // already have that length, so the numbers in the table are the ones used.
        const KeiCompat k = KeiScoring::_dynamics(c.user, proto("p", c.partner, "伴"));
        ASSERT_EQ(k.sub.size(), 4);
        EXPECT_EQ(k.sub[0].first, "依恋安全");
        EXPECT_EQ(k.sub[1].first, "边界契合");
        EXPECT_EQ(k.sub[2].first, "主导协同");
        EXPECT_EQ(k.sub[3].first, "表达频道");
        QList<int> scores;
        for (const auto& s : k.sub) scores.append(s.second);
        EXPECT_EQ(scores, c.sub) << c.note;
        EXPECT_EQ(k.total, c.total) << c.note;
        // A note joins at most two sentences in the order they are collected. When none applies,
        // as in the last row, a general sentence stands in.
        EXPECT_EQ(k.note, QString::fromUtf8(c.note));
        EXPECT_EQ(k.id, "p");
        EXPECT_EQ(k.name, "伴");
    }
}

TEST(KeiDynamics, BestAndHardestKeepBankOrderOnTies) {
    QList<KeiPrototype> same;
    for (const char* id : {"p1", "p2", "p3", "p4"}) same.append(proto(id, {1, 0, 0, 0, 0}));
    const KeiBank b = keitest::bank(1, same);
    KeiRng rng(1);
    // The four prototypes are identical, so all totals tie and only the order of the lists is
    // tested. Empty times are accepted.
    const KeiResult r = KeiScoring::analyze({1, 0, 0, 0, 0}, b, {}, rng);
    auto ids = [](const QList<KeiCompat>& l) {
        QStringList out;
        for (const KeiCompat& c : l) out.append(c.id);
        return out;
    };
    EXPECT_EQ(ids(r.compatBest), (QStringList{"p1", "p2", "p3"}));
    // The hardest partners are taken from the end of the sorted list, the last one first. With
    // only four prototypes, p3 is in both lists.
    EXPECT_EQ(ids(r.compatHard), (QStringList{"p4", "p3"}));
    // Identical vectors share their probability; the earlier one ranks first.
    EXPECT_EQ(r.ranked[0].prob, r.ranked[3].prob);
    EXPECT_EQ(r.ranked[0].id, "p1");
    EXPECT_EQ(r.ranked[3].id, "p4");
}

TEST(KeiDynamics, PartnersSortedByTotal) {
    const KeiBank bank = keitest::shippedBank();
    KeiRng rng(3);
    const KeiResult r = KeiScoring::analyze(kSpreadAnswers, bank, {}, rng);
    QList<KeiCompat> all;
    // Recomputes the totals from the stored vector, so the expected extremes don't depend on the
    // sorting inside analyze.
    for (const KeiPrototype& p : bank.prototypes) all.append(KeiScoring::_dynamics(r.vec, p));
    int lowest = 100, highest = 0;
    for (const KeiCompat& c : all) {
        lowest = std::min(lowest, c.total);
        highest = std::max(highest, c.total);
    }
    EXPECT_EQ(r.compatBest[0].total, highest);
    EXPECT_GE(r.compatBest[1].total, r.compatBest[2].total);
    EXPECT_EQ(r.compatHard[0].total, lowest);
    EXPECT_LE(r.compatHard[0].total, r.compatHard[1].total);
    // This holds across the two lists because both are cut from opposite ends of one order.
    EXPECT_GE(r.compatBest[2].total, r.compatHard[1].total);
}

TEST(KeiAnalyze, SameAnswersSameDeterministicParts) {
    const KeiBank bank = keitest::shippedBank();
    // No generator is passed, so the two runs draw differently. Only the parts that don't use the
    // simulation are compared for equality.
    const KeiResult a = KeiScoring::analyze(kSpreadAnswers, bank, {});
    const KeiResult b = KeiScoring::analyze(kSpreadAnswers, bank, {});
    EXPECT_EQ(a.dims, b.dims);
    EXPECT_EQ(a.ranked, b.ranked);
    EXPECT_EQ(a.sharpness, b.sharpness);
    EXPECT_EQ(a.attachment, b.attachment);
    EXPECT_EQ(a.compatBest, b.compatBest);
    EXPECT_EQ(a.compatHard, b.compatHard);
    EXPECT_EQ(a.audit, b.audit);
    // One standard deviation of a 50 % share over 600 draws is about 2 points, so 12 leaves almost
    // six of them and a chance failure is very unlikely.
    EXPECT_NEAR(a.stabilityPct, 50, 12);
}

TEST(KeiAnalyze, RejectsInputItCannotScore) {
    const KeiBank good = keitest::bank(2, keitest::axisPrototypes());
    const QList<int> answers(10, 1);
    KeiRng rng(1);
    // The unchanged bank and answers must pass first. Each case below then alters a copy, so its
    // exception comes from that change.
    EXPECT_NO_THROW(KeiScoring::analyze(answers, good, {}, rng));

    EXPECT_THROW(KeiScoring::analyze(QList<int>(9, 1), good, {}, rng), std::invalid_argument);
    EXPECT_THROW(KeiScoring::analyze(QList<int>(11, 1), good, {}, rng), std::invalid_argument);
    QList<int> outOfRange = answers;
    outOfRange[3] = 4;
    EXPECT_THROW(KeiScoring::analyze(outOfRange, good, {}, rng), std::invalid_argument);

    KeiBank unknownDim = good;
    unknownDim.questions[0].dim = "zz";
    EXPECT_THROW(KeiScoring::analyze(answers, unknownDim, {}, rng), std::invalid_argument);

    KeiBank emptyDim = good;
    // Moving the d5 questions to d4 keeps the number of questions at ten, so the answer count
    // still fits and the dimension left without questions is what is refused.
    for (KeiQuestion& q : emptyDim.questions)
        if (q.dim == "d5") q.dim = "d4";
    EXPECT_THROW(KeiScoring::analyze(answers, emptyDim, {}, rng), std::invalid_argument);

    KeiBank fourDims = good;
    fourDims.dimensions.removeLast();
    EXPECT_THROW(KeiScoring::analyze(answers, fourDims, {}, rng), std::invalid_argument);

    KeiBank shortVec = good;
    shortVec.prototypes[2].dir = {1, 0, 0, 0};
    EXPECT_THROW(KeiScoring::analyze(answers, shortVec, {}, rng), std::invalid_argument);

    KeiBank onePrototype = good;
    // At least two prototypes are needed, since the synthesis compares the first-ranked type with
    // the second.
    onePrototype.prototypes = {onePrototype.prototypes[0]};
    EXPECT_THROW(KeiScoring::analyze(answers, onePrototype, {}, rng), std::invalid_argument);
}
