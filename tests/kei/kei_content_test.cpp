// Invariants of the shipped relationship-test content.
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "kei/kei_scoring.h"
#include "kei_test_support.h"
#include "support/content_lint.h"

namespace {

// Parses the shipped bank once for the whole suite. The tests reach it through the const bank(),
// so one test cannot change what the next one sees.
class KeiContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_bank = new KeiBank(keitest::shippedBank()); }
    static void TearDownTestSuite() {
        delete s_bank;
        s_bank = nullptr;
    }
    const KeiBank& bank() const { return *s_bank; }

    // Answers that put each dimension's mean near target[j] (−1..+1).
    QList<int> pattern(const QList<double>& target) const {
        // Turns a wanted mean into answers, flipping the sign for items keyed −1. A target of 0.67
        // gives round(2.01) = 2 on a +1 item and −2 on its opposite. The target list needs an
        // entry for each dimension.
        QList<int> out;
        for (const KeiQuestion& q : bank().questions) {
            // Relies on every question naming a known dimension; the search has no stop at the end
            // of the list.
            qsizetype j = 0;
            while (bank().dimensions[j].id != q.dim) ++j;
            const double a = std::round(3 * target[j] * q.dir);
            out.append(int(std::clamp(a, -3.0, 3.0)));
        }
        return out;
    }

    static KeiBank* s_bank;
};
KeiBank* KeiContent::s_bank = nullptr;

// The parser turns a missing or null text into the word "null", so that word counts as missing
// here.
bool textOk(const QString& s) { return !s.trimmed().isEmpty() && s != "null"; }

}  // namespace

TEST_F(KeiContent, DimensionsComeInTheirRoleOrder) {
    ASSERT_EQ(bank().dimensions.size(), 5);
    // Code that takes directions by position depends on this order: the attachment test below
    // passes dir[0] and dir[1] as worry and closeness.
    const QStringList ids = {"anxiety", "avoidance", "expression", "lead", "channel"};
    for (int j = 0; j < 5; ++j) {
        const KeiDimensionMeta& d = bank().dimensions[j];
        EXPECT_EQ(d.id, ids[j]);
        EXPECT_EQ(d.code, QStringLiteral("X%1").arg(j + 1));
        EXPECT_TRUE(textOk(d.name) && textOk(d.low) && textOk(d.high)) << j;
        // The radar lays out axis labels at most 60 wide at size 10.
        EXPECT_LE(d.name.size(), 5);
    }
}

TEST_F(KeiContent, FortyBalancedItemsWithFiveMirroredPairs) {
    const QList<KeiQuestion>& qs = bank().questions;
    ASSERT_EQ(qs.size(), 40);
    QHash<QString, int> perDim, keyedSum;
    QSet<QString> texts;
    QHash<QString, QList<int>> mirrors;
    for (int i = 0; i < qs.size(); ++i) {
        const KeiQuestion& q = qs[i];
        EXPECT_TRUE(q.dir == 1 || q.dir == -1) << i;
        EXPECT_TRUE(textOk(q.text)) << i;
        texts.insert(q.text);
        ++perDim[q.dim];
        keyedSum[q.dim] += q.dir;
        if (q.mirror) mirrors[*q.mirror].append(i);
        // Five dimensions in rotation, so no two neighbours measure the same thing.
        EXPECT_EQ(q.dim, bank().dimensions[i % 5].id) << i;
    }
    EXPECT_EQ(texts.size(), 40);
    for (const KeiDimensionMeta& d : bank().dimensions) {
        EXPECT_EQ(perDim.value(d.id), 8) << d.id.toStdString();
        EXPECT_EQ(keyedSum.value(d.id), 0) << d.id.toStdString();  // four items each way
    }
    ASSERT_EQ(mirrors.size(), 5);
    QSet<QString> pairedDims;
    for (auto it = mirrors.cbegin(); it != mirrors.cend(); ++it) {
        // The audit compares groups of exactly two, so a third item with the same key would
        // silently take the pair out of the score.
        ASSERT_EQ(it.value().size(), 2) << it.key().toStdString();
        const KeiQuestion& a = qs[it.value()[0]];
        const KeiQuestion& b = qs[it.value()[1]];
        EXPECT_EQ(a.dim, b.dim);
        EXPECT_EQ(a.dir, -b.dir);  // a statement and its opposite
        EXPECT_GE(it.value()[1] - it.value()[0], 30);  // far apart in the quiz
        pairedDims.insert(a.dim);
    }
    // Five pairs over five dimensions, so each dimension has one.
    EXPECT_EQ(pairedDims.size(), 5);
}

TEST_F(KeiContent, TwelveDistinctCompletePrototypes) {
    const QList<KeiPrototype>& ps = bank().prototypes;
    ASSERT_EQ(ps.size(), 12);
    QSet<QString> ids, names, accents;
    const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    for (const KeiPrototype& p : ps) {
        ids.insert(p.id);
        names.insert(p.name);
        // Upper-cased so that the same colour in another letter case counts as a duplicate.
        accents.insert(p.accent.toUpper());
        EXPECT_TRUE(hex.match(p.accent).hasMatch()) << p.id.toStdString();
        ASSERT_EQ(p.dir.size(), 5) << p.id.toStdString();
        // A zero direction would make the tests below divide by zero, once by its largest
        // component and once by its length.
        double len = 0;
        for (double d : p.dir) len += d * d;
        EXPECT_GT(len, 0) << p.id.toStdString();
        for (const QString& t : {p.id, p.name, p.en, p.tagline, p.mechanism, p.behavior, p.blindspot})
            EXPECT_TRUE(textOk(t)) << p.id.toStdString();
    }
    EXPECT_EQ(ids.size(), 12);
    EXPECT_EQ(names.size(), 12);
    EXPECT_EQ(accents.size(), 12);
}

TEST_F(KeiContent, EveryPrototypeWinsForSomeAnswerPattern) {
    for (const KeiPrototype& p : bank().prototypes) {
        // Dividing by the largest component brings it to ±1 and keeps the direction: {1, −0.5, 0,
        // 0, 2} would become {0.5, −0.25, 0, 0, 1}. Times 1.0, 0.67 or 0.34, the strongest
        // dimension is then answered with 3, 2 or 1 in size.
        double top = 0;
        for (double d : p.dir) top = std::max(top, std::abs(d));
        // Its own direction, answered strongly, moderately and mildly.
        for (double scale : {1.0, 0.67, 0.34}) {
            QList<double> target;
            for (double d : p.dir) target.append(d / top * scale);
            const QList<int> answers = pattern(target);
            // Goes through the estimates and the ranking alone, so a failure points at these or at
            // the directions, not at the audit.
            const QList<KeiDimensionScore> dims = KeiScoring::_estimates(answers, bank());
            QList<double> vec;
            for (const KeiDimensionScore& d : dims) vec.append(d.mean);
            const QList<KeiTypeScore> ranked = KeiScoring::_rank(vec, bank());
            EXPECT_EQ(ranked[0].id, p.id) << "scale " << scale << " won by " << ranked[0].id.toStdString();
        }
    }
}

TEST_F(KeiContent, EachPrototypeWinsAtItsCentreWithTheAttachmentItsTextDescribes) {
    // What each archetype's text says about worry and closeness.
    const QHash<QString, QString> label = {
        {"harbor", "安全型依恋"},  {"lighthouse", "安全型依恋"}, {"flame", "焦虑痴迷型"},  {"vine", "焦虑痴迷型"},
        {"echo", "焦虑痴迷型"},    {"island", "疏离回避型"},     {"kite", "疏离回避型"},   {"tide", "恐惧回避型"},
        {"mist", "恐惧回避型"},    {"bedrock", "安全型依恋"},    {"dreamer", "安全型依恋"}, {"helm", "恐惧回避型"},
    };
    // Ids being distinct, equal sizes plus the contains() check below mean that no prototype lacks
    // a label and no label is left over.
    ASSERT_EQ(label.size(), bank().prototypes.size());
    for (const KeiPrototype& p : bank().prototypes) {
        ASSERT_TRUE(label.contains(p.id)) << p.id.toStdString();
        const QString want = label.value(p.id);
        double top = 0;
        for (double d : p.dir) top = std::max(top, std::abs(d));
        // The furthest point of its own direction a user can reach.
        EXPECT_EQ(KeiScoring::_attachment(p.dir[0] / top, p.dir[1] / top), want) << p.id.toStdString();
        // And users who answer along it, strongly and moderately, through the whole analysis.
        for (double scale : {1.0, 0.67}) {
            QList<double> target;
            for (double d : p.dir) target.append(d / top * scale);
            // A fixed seed and a steady 3 s per item keep the runs repeatable and the reading
            // speed unremarkable.
            KeiRng rng(7);
            const KeiResult r = KeiScoring::analyze(pattern(target), bank(), QList<int>(40, 3000), rng);
            EXPECT_EQ(r.typeId, p.id) << "scale " << scale;
            EXPECT_EQ(r.attachment, want) << p.id.toStdString() << " scale " << scale;
        }
    }
}

TEST_F(KeiContent, PrototypesPointInClearlyDifferentDirections) {
    // Two archetypes whose directions nearly coincide would read as one.
    const QList<KeiPrototype>& ps = bank().prototypes;
    for (qsizetype i = 0; i < ps.size(); ++i)
        for (qsizetype k = i + 1; k < ps.size(); ++k) {
            // The cosine of the angle between the two, which does not depend on their lengths.
            // Below 0.6 means more than 53 degrees apart, asked of 12 × 11 / 2 = 66 pairs.
            double dot = 0, a = 0, b = 0;
            for (int j = 0; j < 5; ++j) {
                dot += ps[i].dir[j] * ps[k].dir[j];
                a += ps[i].dir[j] * ps[i].dir[j];
                b += ps[k].dir[j] * ps[k].dir[j];
            }
            EXPECT_LT(dot / std::sqrt(a * b), 0.6) << ps[i].id.toStdString() << " / " << ps[k].id.toStdString();
        }
}

TEST_F(KeiContent, TextsNeverGiveThePartnerAGender) {
    // Read the file itself, so texts the parser drops (the dimension notes) are linted too.
    QFile f(QString::fromLatin1(KeiBank::kAssetPath));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Tried on known sentences first, as a lint that finds nothing would also let the file pass.
    EXPECT_EQ(contentlint::genderedPronouns("才能确定他还在乎我").size(), 1);  // the lint itself
    EXPECT_EQ(contentlint::genderedPronouns("她说").size(), 1);
    // 其他 and 他人 contain the character for "he" without being the pronoun.
    EXPECT_TRUE(contentlint::genderedPronouns("其他人和他人的评价，TA 和对方").isEmpty());
    const QStringList offenders = contentlint::genderedPronouns(QString::fromUtf8(f.readAll()));
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(" | ").toStdString();
}

TEST_F(KeiContent, NeutralAnswersRankInBankOrder) {
    // All prototypes lie at exactly the same distance from the origin.
    const QList<KeiTypeScore> ranked = KeiScoring::_rank(QList<double>(5, 0.0), bank());
    // Twelve equal distances share the probability evenly, 1/12 = 8.33 %, and the tie must keep
    // the bank's order rather than whatever a sort happens to leave.
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(ranked[k].id, bank().prototypes[k].id);
        EXPECT_EQ(ranked[k].dist, 1.25);
        EXPECT_EQ(ranked[k].pct, 8.3);
    }
}

TEST_F(KeiContent, AnyCompleteAnswerSetGivesAFullReproducibleResult) {
    KeiRng answersRng(99);
    for (int round = 0; round < 30; ++round) {
        QList<int> answers, times;
        for (int i = 0; i < 40; ++i) {
            // nextBelow(7) gives 0 to 6, shifted to −3 to 3. The times run from 0 to 5999 ms,
            // where a 0 counts as not recorded.
            answers.append(int(answersRng.nextBelow(7)) - 3);
            times.append(int(answersRng.nextBelow(6000)));
        }
        // Two generators with the same seed, so the second analysis starts from the same state as
        // the first even if that one drew numbers.
        KeiRng a(round), b(round);
        const KeiResult r = KeiScoring::analyze(answers, bank(), times, a);
        EXPECT_EQ(KeiScoring::analyze(answers, bank(), times, b).toJson(), r.toJson());

        EXPECT_NE(bank().byId(r.typeId), nullptr);
        EXPECT_EQ(r.typeName, bank().byId(r.typeId)->name);
        EXPECT_EQ(r.vec.size(), 5);
        EXPECT_EQ(r.dims.size(), 5);
        EXPECT_EQ(r.ranked.size(), 12);
        EXPECT_EQ(r.compatBest.size(), 3);
        EXPECT_EQ(r.compatHard.size(), 2);
        EXPECT_FALSE(r.synthesis.isEmpty());
        EXPECT_FALSE(r.profileMode.isEmpty());
        EXPECT_FALSE(r.attachment.isEmpty());
        ASSERT_TRUE(r.audit.has_value());
        double probs = 0;
        for (const KeiTypeScore& t : r.ranked) probs += t.prob;
        // The tolerance covers floating-point error in the sum, not a rounding to one decimal as
        // in pct.
        EXPECT_NEAR(probs, 1.0, 1e-12);
        // Writing and reading back must lose nothing, the ranking and the audit included.
        EXPECT_EQ(KeiResult::fromJson(r.toJson().toJsonValue().toObject()), r);
    }
}
