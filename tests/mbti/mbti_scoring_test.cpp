#include <gtest/gtest.h>

#include <stdexcept>

#include "mbti/mbti_bank.h"
#include "mbti/mbti_scoring.h"

namespace {

QList<std::pair<QString, DimMeta>> fiveDims() {
    return {{"EI", {"E", "I", "外向", "内向"}}, {"SN", {"S", "N", "实感", "直觉"}}, {"TF", {"T", "F", "思考", "情感"}},
            {"JP", {"J", "P", "判断", "知觉"}}, {"AT", {"A", "T", "稳定", "敏感"}}};
}

MbtiQuestion q(const QString& id, const QString& dim, bool right, std::optional<QString> pair = std::nullopt) {
    MbtiQuestion x;
    x.id = id;
    x.dim = dim;
    x.text = id;
    x.keyed = right ? "right" : "left";
    x.pair = pair;
    return x;
}

// A bank of `perDim` items in each of the five dimensions, keyed alternately
// right and left, item i of a dimension paired with item i + perDim/2 for the
// first `pairsPerDim` items.
MbtiBank rotatingBank(int perDim, int pairsPerDim = 0) {
    QList<MbtiQuestion> qs;
    for (const auto& [code, meta] : fiveDims())
        for (int i = 0; i < perDim; ++i) {
            const int half = perDim / 2;
            // the second half mirrors the first with the keying turned round
            const bool right = ((i % half) % 2 == 0) != (i >= half);
            std::optional<QString> pair;
            if (i < pairsPerDim) pair = code + QString::number(i + half);
            else if (i >= half && i - half < pairsPerDim) pair = code + QString::number(i - half);
            qs.append(q(code + QString::number(i), code, right, pair));
        }
    return MbtiBank(fiveDims(), qs);
}

QHash<QString, int> allAnswers(const MbtiBank& bank, int v) {
    QHash<QString, int> a;
    for (const auto& x : bank.questions()) a[x.id] = v;
    return a;
}

// The answer that gives keyed value k on an item.
int answerFor(const MbtiQuestion& item, int k) { return item.keyedRight() ? k + 4 : 4 - k; }

QList<int> times(qsizetype n, int ms) { return QList<int>(n, ms); }

}  // namespace

TEST(MbtiScoring, AllNeutralAnswers) {
    const MbtiBank bank = rotatingBank(20, 3);
    const auto r = MbtiScoring::score(allAnswers(bank, 4), bank, 600, times(100, 4000));
    ASSERT_EQ(r.scores.size(), 5);
    for (const DimScore& d : r.scores) {
        EXPECT_EQ(d.value, 0.0);
        EXPECT_EQ(d.pctLeft, 50);
        EXPECT_EQ(d.pctRight, 50);
        EXPECT_EQ(d.band, DimBand::center);
    }
    EXPECT_EQ(r.typeRaw, "INFP");
    EXPECT_EQ(r.atSuffix, "-T");
    EXPECT_EQ(r.displayType(), "INFP-T");
    EXPECT_EQ(r.mode, MbtiMode::full);
    EXPECT_TRUE(r.quality.straightLine);
    EXPECT_FALSE(r.quality.fastFinish);
    EXPECT_EQ(r.quality.inconsistentPairs, 0);
    ASSERT_TRUE(r.audit);
    EXPECT_EQ(r.audit->longstring, 100);
    EXPECT_EQ(r.audit->ars, 0.0);
    EXPECT_EQ(r.audit->ersPct, 0);
    EXPECT_EQ(r.audit->antonymScore, 100);
    EXPECT_EQ(r.audit->warnings, QStringList({"最大连续同选达到 100 题（疑似机械作答）"}));
    EXPECT_EQ(r.audit->validityStatus, "建议重测");
    EXPECT_TRUE(r.audit->validityWarn);
}

TEST(MbtiScoring, AllOnePoleAndReversedItems) {
    const MbtiBank bank = rotatingBank(6);
    QHash<QString, int> left, right;
    for (const auto& x : bank.questions()) {
        left[x.id] = answerFor(x, -3);   // keyed-left items answered 7, keyed-right ones 1
        right[x.id] = answerFor(x, 3);
    }
    EXPECT_EQ(left[QStringLiteral("EI1")], 7);
    EXPECT_EQ(left[QStringLiteral("EI0")], 1);
    const auto l = MbtiScoring::score(left, bank, 300, {});
    EXPECT_EQ(l.displayType(), "ESTJ-A");
    for (const DimScore& d : l.scores) {
        EXPECT_EQ(d.value, -1.0);
        EXPECT_EQ(d.pctLeft, 100);
        EXPECT_EQ(d.pctRight, 0);
        EXPECT_EQ(d.band, DimBand::clear);
    }
    const auto r = MbtiScoring::score(right, bank, 300, {});
    EXPECT_EQ(r.displayType(), "INFP-T");
    EXPECT_EQ(r.scores[2].pctRight, 100);
    // answers alternate 7/1 within a dimension, so they cancel in acquiescence
    EXPECT_EQ(r.audit->ars, 0.0);
    EXPECT_EQ(r.audit->ersPct, 100);
}

TEST(MbtiScoring, ValuesPercentagesAndBands) {
    // Single-dimension banks: `keyed` values chosen per item, keyed right.
    struct Case { QList<int> k; double value; int pctRight; DimBand band; const char* letter; } cases[] = {
        // 24 items summing to +10: 10/72, round(56.94) = 57
        {{3, 3, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10.0 / 72, 57, DimBand::center, "I"},
        // 20 items summing to 9: exactly 0.15 is mild
        {{3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.15, 58, DimBand::mild, "I"},
        {{3, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8.0 / 60, 57, DimBand::center, "I"},
        // 20 items summing to -21: exactly 0.35 is clear; 20 is still mild
        {{-3, -3, -3, -3, -3, -3, -3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -0.35, 33, DimBand::clear, "E"},
        {{-3, -3, -3, -3, -3, -3, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -20.0 / 60, 33, DimBand::mild, "E"},
        // 4 items summing to -9: p = 12.5 rounds away from zero to 13
        {{-3, -3, -3, 0}, -0.75, 13, DimBand::clear, "E"},
        // 2 items summing to 1: p = 58.33
        {{1, 0}, 1.0 / 6, 58, DimBand::mild, "I"},
        {{-1, 1}, 0.0, 50, DimBand::center, "I"},
    };
    for (const auto& c : cases) {
        QList<MbtiQuestion> qs;
        QHash<QString, int> answers;
        for (int i = 0; i < c.k.size(); ++i) {
            qs.append(q("x" + QString::number(i), "EI", i % 2 == 0));
            answers[qs.back().id] = answerFor(qs.back(), c.k[i]);
        }
        const auto r = MbtiScoring::score(answers, MbtiBank(fiveDims(), qs), 999, {});
        ASSERT_EQ(r.scores.size(), 1);
        const DimScore& d = r.scores[0];
        EXPECT_DOUBLE_EQ(d.value, c.value) << c.value;
        EXPECT_EQ(d.pctRight, c.pctRight) << c.value;
        EXPECT_EQ(d.pctLeft, 100 - c.pctRight) << c.value;
        EXPECT_EQ(d.band, c.band) << c.value;
        EXPECT_EQ(d.letter, c.letter) << c.value;
        EXPECT_EQ(r.typeRaw, c.letter);  // dimensions without a score add nothing
        EXPECT_EQ(r.atSuffix, "");
    }
}

TEST(MbtiScoring, ScoresFollowTheOrderOfFirstOccurrence) {
    const MbtiBank bank(fiveDims(), {q("j", "JP", true), q("a", "AT", true), q("e", "EI", true)});
    const auto r = MbtiScoring::score({{"j", 7}, {"a", 1}, {"e", 2}}, bank, 99, {});
    ASSERT_EQ(r.scores.size(), 3);
    EXPECT_EQ(r.scores[0].dim, "EI");  // the quiz order rotates EI first
    EXPECT_EQ(r.scores[1].dim, "JP");
    EXPECT_EQ(r.scores[2].dim, "AT");
    EXPECT_EQ(r.typeRaw, "EP");
    EXPECT_EQ(r.atSuffix, "-A");
}

TEST(MbtiScoring, ArgumentErrors) {
    const MbtiBank bank = rotatingBank(2);
    auto message = [&](const QHash<QString, int>& answers) -> QString {
        try {
            MbtiScoring::score(answers, bank, 100, {});
        } catch (const std::invalid_argument& e) {
            return QString::fromUtf8(e.what());
        }
        return "no error";
    };
    auto answers = allAnswers(bank, 5);
    answers.remove("JP1");
    answers["SN1"] = 0;
    // SN1 comes before JP1 in the quiz order, so it decides the message
    EXPECT_EQ(message(answers), "题目 SN1 作答值越界: 0");
    answers["SN1"] = 8;
    EXPECT_EQ(message(answers), "题目 SN1 作答值越界: 8");
    answers["SN1"] = -2;
    EXPECT_EQ(message(answers), "题目 SN1 作答值越界: -2");
    answers["SN1"] = 3;
    EXPECT_EQ(message(answers), "题目 JP1 未作答");
    answers["JP1"] = 1;
    answers["stranger"] = 99;  // ids outside the item set are ignored
    EXPECT_EQ(message(answers), "no error");

    QList<std::pair<QString, DimMeta>> dims = fiveDims();
    dims.removeAt(1);
    EXPECT_THROW(MbtiScoring::score(allAnswers(bank, 4), MbtiBank(dims, bank.questions()), 100, {}), std::invalid_argument);
}

TEST(MbtiScoring, FastFinishAtTheFloorOfOneAndAHalfSecondsPerItem) {
    QList<MbtiQuestion> items;
    for (int i = 0; i < 96; ++i) items.append(q(QString::number(i), "EI", true));
    QHash<QString, int> answers;
    for (int i = 0; i < 96; ++i) answers[QString::number(i)] = 1 + i % 7;
    EXPECT_TRUE(MbtiScoring::quality(items, answers, 143).fastFinish);
    EXPECT_FALSE(MbtiScoring::quality(items, answers, 144).fastFinish);
    items.removeLast();  // 95 items: ⌊142.5⌋ = 142
    EXPECT_TRUE(MbtiScoring::quality(items, answers, 141).fastFinish);
    EXPECT_FALSE(MbtiScoring::quality(items, answers, 142).fastFinish);
}

TEST(MbtiScoring, StraightLineFromRunsAndDominance) {
    auto check = [](const QList<int>& values) {
        QList<MbtiQuestion> items;
        QHash<QString, int> answers;
        for (int i = 0; i < values.size(); ++i) {
            items.append(q(QString::number(i), "EI", true));
            answers[QString::number(i)] = values[i];
        }
        return MbtiScoring::quality(items, answers, 1000).straightLine;
    };
    QList<int> varied;
    for (int i = 0; i < 40; ++i) varied << 1 + (i * 3) % 7;
    EXPECT_FALSE(check(varied));
    QList<int> run11 = varied, run12 = varied;
    for (int i = 10; i < 21; ++i) run11[i] = 6;
    for (int i = 10; i < 22; ++i) run12[i] = 6;
    run11[9] = run11[21] = 2;
    run12[9] = run12[22] = 2;
    EXPECT_FALSE(check(run11));
    EXPECT_TRUE(check(run12));
    // one value on more than 80 % of items, in runs short enough not to count
    QList<int> dominant, justEighty;
    for (int i = 0; i < 50; ++i) dominant << (i % 6 == 5 ? 3 : 5);   // 42 of 50 = 84 %
    for (int i = 0; i < 50; ++i) justEighty << (i % 5 == 4 ? 3 : 5); // 40 of 50 = 80 %
    EXPECT_TRUE(check(dominant));
    EXPECT_FALSE(check(justEighty));
}

TEST(MbtiScoring, MirrorPairsFarApartAreInconsistent) {
    // Same keying: 7 and 3 differ by 4 (inconsistent), 7 and 4 by 3 (not).
    const QList<MbtiQuestion> items{q("a", "EI", true, "b"), q("b", "EI", true, "a"), q("c", "SN", true, "d"),
                                    q("d", "SN", true, "c")};
    const auto quality = MbtiScoring::quality(items, {{"a", 7}, {"b", 3}, {"c", 7}, {"d", 4}}, 100);
    EXPECT_EQ(quality.inconsistentPairs, 1);
    // opposite keying: 7 and 7 pull apart by 6, 7 and 1 agree
    const QList<MbtiQuestion> mirrored{q("a", "EI", true, "b"), q("b", "EI", false, "a")};
    EXPECT_EQ(MbtiScoring::quality(mirrored, {{"a", 7}, {"b", 7}}, 100).inconsistentPairs, 1);
    EXPECT_EQ(MbtiScoring::quality(mirrored, {{"a", 7}, {"b", 1}}, 100).inconsistentPairs, 0);
}

TEST(MbtiScoring, PairOutsideTheItemSetIsSkippedAndItsPartnerPairsLater) {
    // x names an absent item; y names x and is matched in its turn.
    const QList<MbtiQuestion> items{q("x", "EI", true, "gone"), q("m", "EI", true), q("y", "EI", true, "x")};
    const QHash<QString, int> answers{{"x", 7}, {"m", 4}, {"y", 1}};
    EXPECT_EQ(MbtiScoring::quality(items, answers, 100).inconsistentPairs, 1);
    const auto a = MbtiScoring::audit(items, answers, 100, {}, {});
    EXPECT_EQ(a.antonymScore, 0);  // one pair, |3 - (-3)| = 6
    // a chain a -> b, b -> c: b is already paired when its turn comes
    const QList<MbtiQuestion> chain{q("a", "EI", true, "b"), q("b", "EI", true, "c"), q("c", "EI", true)};
    const auto chained = MbtiScoring::audit(chain, {{"a", 7}, {"b", 7}, {"c", 1}}, 100, {}, {});
    EXPECT_EQ(chained.antonymScore, 100);
}

TEST(MbtiScoring, AnInconsistentMirrorPairShowsInTheAudit) {
    const MbtiBank bank = rotatingBank(20, 3);  // 15 pairs, partners keyed oppositely
    const auto items = bank.questionsFor(MbtiMode::full);
    QHash<QString, int> answers;
    // a thoughtful pattern: mild agreement with one pole in each dimension
    for (const auto& x : bank.questions()) {
        const int i = x.id.mid(2).toInt() % 10 + int(MbtiBank::dimensionOrder().indexOf(x.dim));
        answers[x.id] = answerFor(x, i % 3 == 0 ? 2 : 1);
    }
    const QList<int> itemTimes = times(items.size(), 3500);
    const auto clean = MbtiScoring::score(answers, bank, 420, itemTimes);
    EXPECT_EQ(clean.quality.inconsistentPairs, 0);
    EXPECT_EQ(clean.audit->antonymScore, 100);
    EXPECT_EQ(clean.audit->medianSec, 3.5);
    EXPECT_TRUE(clean.audit->warnings.isEmpty()) << clean.audit->warnings.join("|").toStdString();
    EXPECT_EQ(clean.audit->validityStatus, "高可靠");

    // answer two mirror items against their partners
    auto flipped = answers;
    for (const char* id : {"EI10", "TF11"}) {
        const auto& item = *std::find_if(bank.questions().begin(), bank.questions().end(),
                                         [&](const MbtiQuestion& x) { return x.id == id; });
        flipped[id] = answerFor(item, -3);
    }
    const auto messy = MbtiScoring::score(flipped, bank, 420, itemTimes);
    EXPECT_EQ(messy.quality.inconsistentPairs, 2);
    // diffs: EI0 k=2 vs EI10 k=-3 (5), TF1 k=2 vs TF11 k=-3 (5): round(100 · 80/90) = 89,
    // above the score threshold but two pairs apart
    EXPECT_EQ(messy.audit->antonymScore, 89);
    EXPECT_EQ(messy.audit->warnings, QStringList({"跨距题对一致性偏低（89/100）"}));
    EXPECT_EQ(messy.audit->validityStatus, "需留意");
    EXPECT_TRUE(messy.audit->validityWarn);
}

namespace {

// An audit fixture: items keyed alternately, the given raw answers, and
// optional pairs of (first, second) item indices.
struct AuditCase {
    QList<MbtiQuestion> items;
    QHash<QString, int> answers;

    explicit AuditCase(const QList<int>& values, const QList<std::pair<int, int>>& pairs = {}) {
        for (int i = 0; i < values.size(); ++i) items.append(q("i" + QString::number(i), "EI", i % 2 == 0));
        for (const auto& [a, b] : pairs) {
            items[a].pair = items[b].id;
            items[b].pair = items[a].id;
        }
        for (int i = 0; i < values.size(); ++i) answers[items[i].id] = values[i];
    }
    MbtiAudit run(int seconds, const QList<int>& itemTimes) const {
        return MbtiScoring::audit(items, answers, seconds, itemTimes, MbtiScoring::quality(items, answers, seconds));
    }
};

// Answers without runs, dominance or strong lean: 2,3,5,6 repeated (mean 4).
QList<int> calm(int n) {
    QList<int> v;
    for (int i = 0; i < n; ++i) v << QList<int>{2, 3, 5, 6}[i % 4];
    return v;
}

// Keyed-opposite pairs (even index i with odd index i + 1 .. ) whose keyed
// values differ by the given amounts; filler items follow.
AuditCase pairCase(const QList<int>& diffs, int filler) {
    QList<int> values;
    QList<std::pair<int, int>> pairs;
    for (int d : diffs) {
        // item a keyed right, k = ±1; item b keyed left, d further along;
        // the sign alternates so the pairs make no long run
        const int idx = int(values.size());
        const int ka = idx % 4 == 0 ? 1 : -1;
        const int kb = ka > 0 ? ka - d : ka + d;
        values << 4 + ka << 4 - kb;
        pairs.append({idx, idx + 1});
    }
    values << calm(filler);
    return AuditCase(values, pairs);
}

}  // namespace

TEST(MbtiAudit, IdenticalAnswersOfSevenWithMirroredPairs) {
    // 96 items half keyed each way, 12 pairs keyed oppositely, all answered 7
    QList<std::pair<int, int>> pairs;
    for (int i = 0; i < 12; ++i) pairs.append({i * 2, i * 2 + 49});
    const AuditCase c(QList<int>(96, 7), pairs);
    const auto a = c.run(600, times(96, 2500));
    EXPECT_EQ(a.longstring, 96);
    EXPECT_EQ(a.ars, 1.0);
    EXPECT_EQ(a.ersPct, 100);
    EXPECT_EQ(a.antonymScore, 0);
    EXPECT_EQ(a.warnings, QStringList({"最大连续同选达到 96 题（疑似机械作答）", "跨距题对一致性偏低（0/100）",
                                        "存在赞同作答风格（ARS=+1.0，已由正反题结构自动抵消）"}));
    EXPECT_EQ(a.validityStatus, "建议重测");
    EXPECT_TRUE(a.validityWarn);
    const auto fast = c.run(100, times(96, 800));
    EXPECT_EQ(fast.warnings[1], "单题中位耗时仅 0.8s（疑似阅读过快）");
}

TEST(MbtiAudit, ReadingSpeed) {
    const AuditCase c(calm(96));
    // no recorded times: the quiz seconds over the items
    EXPECT_EQ(c.run(480, times(96, 0)).medianSec, 5.0);
    EXPECT_EQ(c.run(500, {}).medianSec, 5.2);  // 5.208
    // the upper middle of the positive times
    const AuditCase four(calm(4));
    const auto a = four.run(1000, {3000, 0, 800, 1200, 900});
    EXPECT_EQ(a.medianSec, 1.2);
    EXPECT_TRUE(a.warnings.isEmpty());
    const auto b = four.run(1000, {1149, 1150, 1100, 5000});
    EXPECT_EQ(b.medianSec, 1.2);  // 1150 ms rounds up
    const auto slow = four.run(1000, {1149, 1149, 1100, 5000});
    EXPECT_EQ(slow.medianSec, 1.1);
    EXPECT_EQ(slow.warnings, QStringList({"单题中位耗时仅 1.1s（疑似阅读过快）"}));
    EXPECT_EQ(slow.validityStatus, "需留意");
    // fast finish alone also raises the speed text
    const AuditCase many(calm(96));
    const auto rushed = many.run(143, times(96, 2000));
    EXPECT_EQ(rushed.warnings, QStringList({"单题中位耗时仅 2.0s（疑似阅读过快）"}));
}

TEST(MbtiAudit, AcquiescenceAtItsThreshold) {
    // 20 items: Σ(v − 4) = 21 gives exactly 0.35
    struct Case { int shift; double ars; const char* warning; } cases[] = {
        {21, 0.35, "存在赞同作答风格（ARS=+0.35，已由正反题结构自动抵消）"},
        {-21, -0.35, "存在否定作答风格（ARS=-0.35，已由正反题结构自动抵消）"},
        {20, 0.33, nullptr},
        {-24, -0.4, "存在否定作答风格（ARS=-0.4，已由正反题结构自动抵消）"},
        {0, 0.0, nullptr},
    };
    for (const auto& c : cases) {
        QList<int> values = calm(20);
        int left = c.shift;
        // spread the shift one step at a time over the items, avoiding 1 and 7
        for (int round = 0; left != 0 && round < 3; ++round)
            for (int i = 0; i < 20 && left != 0; ++i) {
                const int step = left > 0 ? 1 : -1;
                if (values[i] + step < 2 || values[i] + step > 6) continue;
                values[i] += step;
                left -= step;
            }
        ASSERT_EQ(left, 0);
        const auto a = AuditCase(values).run(1000, times(20, 3000));
        EXPECT_EQ(a.ars, c.ars) << c.shift;
        EXPECT_EQ(a.warnings.isEmpty(), c.warning == nullptr) << c.shift;
        if (c.warning) EXPECT_EQ(a.warnings.last(), QString::fromUtf8(c.warning));
    }
    // 96 items with Σ(v − 4) = 36 give exactly 0.125, which rounds away from zero
    QList<int> w = calm(96);
    int need = 36;
    for (int i = 0; i < 96 && need > 0; ++i)
        if (w[i] < 6) { ++w[i]; --need; }
    EXPECT_EQ(AuditCase(w).run(1000, times(96, 3000)).ars, 0.13);
}

TEST(MbtiAudit, ExtremeShare) {
    QList<int> v = calm(24);
    v[0] = 1;
    v[5] = 7;
    v[10] = 7;  // 3 of 24 = 12.5 % rounds to 13
    EXPECT_EQ(AuditCase(v).run(1000, times(24, 3000)).ersPct, 13);
}

TEST(MbtiAudit, VerdictsAtTheirEdges) {
    // mirror agreement 64 with a 0.9 s median: retest; 65: only a warning
    struct Case { QList<int> diffs; int filler; int ms; int antonym; const char* status; } cases[] = {
        // 11 pairs, total 24: round(100 · 42/66) = 64
        {{3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 30, 900, 64, "建议重测"},
        // 10 pairs, total 21: 39/60 = 65
        {{3, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 30, 900, 65, "需留意"},
        // 8 pairs, total 10: round(100 · 38/48) = 79, clean otherwise
        {{2, 2, 1, 1, 1, 1, 1, 1}, 30, 3000, 79, "可靠"},
        // 5 pairs, total 6: exactly 80
        {{2, 1, 1, 1, 1}, 30, 3000, 80, "高可靠"},
    };
    for (const auto& c : cases) {
        const AuditCase ac = pairCase(c.diffs, c.filler);
        const auto a = ac.run(1000, times(ac.items.size(), c.ms));
        EXPECT_EQ(a.antonymScore, c.antonym);
        EXPECT_EQ(a.validityStatus, QString::fromUtf8(c.status)) << c.antonym << " " << a.warnings.join("|").toStdString();
        EXPECT_LE(a.longstring, 7);
    }
    // a longest run of 7 keeps "高可靠"; 8 warns; 10 asks for a retest
    for (int run : {7, 8, 10}) {
        QList<int> v = calm(40);
        for (int i = 0; i < run; ++i) v[10 + i] = 5;
        v[9] = v[10 + run] = 3;
        const auto a = AuditCase(v).run(1000, times(40, 3000));
        EXPECT_EQ(a.longstring, run);
        const char* expected = run == 7 ? "高可靠" : run == 8 ? "需留意" : "建议重测";
        EXPECT_EQ(a.validityStatus, QString::fromUtf8(expected)) << run;
        EXPECT_EQ(a.warnings.size(), run == 7 ? 0 : 1);
    }
}

TEST(MbtiAudit, DominanceWarnsOnlyWithoutTheRunWarning) {
    QList<int> v;
    for (int i = 0; i < 50; ++i) v << (i % 6 == 5 ? 3 : 5);
    const auto a = AuditCase(v).run(1000, times(50, 3000));
    EXPECT_EQ(a.longstring, 5);
    EXPECT_EQ(a.warnings, QStringList({"单一选项占比过高（疑似缺乏区分度）"}));
    EXPECT_EQ(a.validityStatus, "需留意");
}

TEST(MbtiAudit, NoPairsMeansFullAgreement) {
    const auto a = AuditCase(calm(30)).run(1000, times(30, 3000));
    EXPECT_EQ(a.antonymScore, 100);
    EXPECT_EQ(a.validityStatus, "高可靠");
    EXPECT_FALSE(a.validityWarn);
}
