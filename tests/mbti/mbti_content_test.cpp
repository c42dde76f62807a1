// Invariants of the shipped question bank and type library, so the content
// cannot drift from what the screens and the scorer promise.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "mbti/mbti_bank.h"
#include "mbti/mbti_scoring.h"
#include "mbti/type_library.h"
#include "support/content_lint.h"

namespace {

// The bank is loaded once, on the first call, by blocking on the asynchronous loader. The later
// tests share that one object, so pointers and references into it can be held for the whole run.
const MbtiBank& bank() {
    static const MbtiBank b = QCoro::waitFor(MbtiBank::load());
    return b;
}

// A linear search that hands back a reference. An unknown id throws, so a pair that names a
// missing item fails the test that asked for it instead of being compared with a made-up question.
const MbtiQuestion& byId(const QString& id) {
    for (const auto& q : bank().questions())
        if (q.id == id) return q;
    throw std::runtime_error("no item " + id.toStdString());
}

const QList<MbtiMode> kModes{MbtiMode::quick, MbtiMode::standard, MbtiMode::full};

// Counts through the sixteen types in binary: bit 3 picks E or I, bit 2 S or N, bit 1 T or F and
// bit 0 J or P. So 0 is ESTJ, 5 (0101) is ENTP and 15 is INFP.
QString allCodes(int i) {
    return QString("EI"[(i >> 3) & 1]) + "SN"[(i >> 2) & 1] + "TF"[(i >> 1) & 1] + "JP"[i & 1];
}

}  // namespace

TEST(MbtiContent, BankHas96ItemsIn24GroupsOverFiveDimensions) {
    const auto full = bank().questionsFor(MbtiMode::full);
    EXPECT_EQ(full.size(), 96);
    EXPECT_EQ(full.size() % 4, 0);
    EXPECT_EQ(full.size() / 4, 24);
    // The codes are compared as a list, so their order in the bank matters as well as their
    // presence.
    QStringList codes;
    for (const auto& [code, meta] : bank().dimensions()) codes << code;
    EXPECT_EQ(codes, MbtiBank::dimensionOrder());
    // Dimension i owns entries 2i (left pole) and 2i + 1 (right pole). T occurs twice, as the left
    // pole of TF and the right pole of AT, so a letter by itself does not identify a dimension.
    const QStringList letters{"E", "I", "S", "N", "T", "F", "J", "P", "A", "T"};
    for (int i = 0; i < 5; ++i) {
        const DimMeta* d = bank().dimension(MbtiBank::dimensionOrder()[i]);
        // Asserted rather than expected, because the next lines dereference the pointer.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->left, letters[2 * i]);
        EXPECT_EQ(d->right, letters[2 * i + 1]);
        EXPECT_FALSE(d->leftName.isEmpty());
        EXPECT_FALSE(d->rightName.isEmpty());
    }
}

TEST(MbtiContent, EveryModeIsBalancedPerDimension) {
    QSet<QString> quickIds, stdIds;
    for (const auto& q : bank().questions()) {
        if (q.isQuick) quickIds.insert(q.id);
        if (q.isStd) stdIds.insert(q.id);
    }
    // QSet::contains with a set as argument is a subset test.
    EXPECT_TRUE(stdIds.contains(quickIds)) << "the quick set lies inside the standard set";
    for (MbtiMode mode : kModes) {
        const auto items = bank().questionsFor(mode);
        EXPECT_FALSE(items.isEmpty());
        EXPECT_EQ(items.size() % 4, 0) << mbtiModeName(mode).toStdString();
        for (const QString& code : MbtiBank::dimensionOrder()) {
            int right = 0, left = 0;
            for (const auto& q : items)
                if (q.dim == code) (q.keyedRight() ? right : left)++;
            // Without this check a dimension with no items in the mode would pass the equality
            // below as 0 == 0.
            EXPECT_GT(right, 0) << code.toStdString() << " " << mbtiModeName(mode).toStdString();
            EXPECT_EQ(right, left) << code.toStdString() << " " << mbtiModeName(mode).toStdString();
        }
        // So answering every item alike leaves every dimension at the centre.
        for (int v = 1; v <= 7; ++v) {
            // A right-keyed item contributes v − 4 and a left-keyed one 4 − v. With equal counts
            // of both, an answer of 7 throughout gives as many +3 as −3, and the sum is zero.
            QHash<QString, int> same;
            for (const auto& q : items) same[q.id] = v;
            QList<MbtiQuestion> kept = items;
            // Scoring needs an answer for each item of the bank it is given, so a bank is built
            // from this mode's items alone.
            const auto r = MbtiScoring::score(same, MbtiBank(bank().dimensions(), kept), 900, {});
            // Exact comparison is fine here: the keyed values are whole numbers, so they cancel
            // without rounding error.
            for (const DimScore& d : r.scores) EXPECT_EQ(d.value, 0.0) << d.dim.toStdString();
        }
    }
}

TEST(MbtiContent, MirrorPairsResolveAndReallyMirror) {
    const auto full = bank().questionsFor(MbtiMode::full);
    // Counts items that have a partner, so a whole pair adds two; that is why the total is halved
    // below.
    int paired = 0;
    for (const auto& q : bank().questions()) {
        if (!q.pair) continue;
        ++paired;
        const MbtiQuestion& p = byId(*q.pair);
        // Rules out chains such as a naming b while b names c, where the count of items could no
        // longer be halved into pairs.
        EXPECT_EQ(p.pair, std::optional<QString>(q.id)) << "pairs are mutual: " << q.id.toStdString();
        EXPECT_EQ(p.dim, q.dim) << q.id.toStdString();
        EXPECT_NE(p.keyedRight(), q.keyedRight()) << "a mirror is keyed the other way: " << q.id.toStdString();
        EXPECT_EQ(p.isQuick, q.isQuick) << "pairs stay whole in the quick set: " << q.id.toStdString();
        EXPECT_EQ(p.isStd, q.isStd) << "pairs stay whole in the standard set: " << q.id.toStdString();
        // far apart in the quiz, so the second is not answered from memory of the first
        const auto pos = [&](const QString& id) {
            // The distance is taken in the full quiz order, which is what the respondent sees, and
            // not in the order of the bank's own list.
            return std::find_if(full.begin(), full.end(), [&](const MbtiQuestion& x) { return x.id == id; }) - full.begin();
        };
        // Thirty items are more than seven screens of four. The absolute value is needed because
        // the loop meets each pair from both ends.
        EXPECT_GE(std::abs(pos(q.id) - pos(p.id)), 30) << q.id.toStdString();
    }
    EXPECT_GE(paired / 2, 10);
    for (const QString& code : MbtiBank::dimensionOrder()) {
        int n = 0;
        // The conditional applies to the whole "dimension matches and has a partner" test.
        // Partners share a dimension, so a count of 2 is one complete pair.
        for (const auto& q : bank().questions()) n += q.dim == code && q.pair ? 1 : 0;
        EXPECT_GE(n, 2) << "every dimension has a mirror pair: " << code.toStdString();
    }
    for (MbtiMode mode : kModes) {
        int n = 0;
        for (const auto& q : bank().questionsFor(mode)) n += q.pair ? 1 : 0;
        // Halving is valid in the shorter modes too, since the checks above keep both partners in
        // or out of a set together.
        EXPECT_GE(n / 2, 5) << mbtiModeName(mode).toStdString();
    }
}

TEST(MbtiContent, ItemWordingDoesNotNameItsPole) {
    QStringList poleWords;
    // Pole names are read from the bank, so renaming a pole extends the check by itself. The words
    // added below are the general ones for character, personality and type.
    for (const auto& [code, meta] : bank().dimensions()) poleWords << meta.leftName << meta.rightName;
    poleWords << "性格" << "人格" << "类型";
    // Any Latin letter is refused, which keeps pole letters and dimension codes out of the
    // wording.
    const QRegularExpression latin("[A-Za-z]");
    QSet<QString> texts;
    for (const auto& q : bank().questions()) {
        for (const QString& w : poleWords)
            EXPECT_FALSE(q.text.contains(w)) << q.id.toStdString() << " names " << w.toStdString();
        EXPECT_FALSE(q.text.contains(latin)) << q.id.toStdString();
        // Looked up before the text is inserted, otherwise each item would collide with itself.
        // Only identical wording counts as a repeat.
        EXPECT_FALSE(texts.contains(q.text)) << "repeated wording: " << q.id.toStdString();
        texts.insert(q.text);
        // The size counts UTF-16 units, which for common Chinese text is one per character.
        EXPECT_GE(q.text.size(), 12) << q.id.toStdString();
        EXPECT_LE(q.text.size(), 60) << q.id.toStdString();
    }
}

TEST(MbtiContent, EveryFacetIsKeyedBothWaysOrMirrored) {
    // Facets are not kept by the parser; read them from the file.
    QFile f(":/assets/mbti/questions.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray qs = QJsonDocument::fromJson(f.readAll()).object()["questions"].toArray();
    QHash<QString, QSet<QString>> keyings;
    QHash<QString, QSet<QString>> facetsOf;
    for (const QJsonValue& v : qs) {
        const QJsonObject o = v.toObject();
        // The dimension is part of the key, so two dimensions may use the same facet name without
        // being merged.
        const QString facet = o["dim"].toString() + "/" + o["facet"].toString();
        keyings[facet].insert(o["keyed"].toString());
        facetsOf[o["dim"].toString()].insert(facet);
    }
    // The set holds the distinct keyings seen for a facet; a facet whose items all point to one
    // pole has size 1 and fails.
    for (auto it = keyings.begin(); it != keyings.end(); ++it)
        EXPECT_EQ(it.value().size(), 2) << it.key().toStdString();
    // A dimension absent from the file yields an empty set here and so fails with 0 instead of
    // being passed over.
    for (const QString& code : MbtiBank::dimensionOrder()) EXPECT_EQ(facetsOf[code].size(), 4) << code.toStdString();
}

TEST(MbtiContent, AConsistentRespondentGetsTheirTypeWithACleanAudit) {
    const auto full = bank().questionsFor(MbtiMode::full);
    // Thirty-two respondents: the upper bits of t choose one of sixteen types and the lowest bit
    // the A or T suffix, from ESTJ-A at 0 to INFP-T at 31.
    for (int t = 0; t < 32; ++t) {
        const QString letters = allCodes(t >> 1) + (t & 1 ? "T" : "A");
        QHash<QString, int> answers;
        for (int i = 0; i < full.size(); ++i) {
            const MbtiQuestion& q = full[i];
            const int dim = int(MbtiBank::dimensionOrder().indexOf(q.dim));
            // The letters stand in dimension order, the suffix fifth, so the dimension's index
            // also finds the wanted letter.
            const bool wantsRight = letters[dim] == bank().dimension(q.dim)->right;
            // strength varies from item to item; mirror items get the same strength
            const int strength = q.pair ? 2 : 1 + (i * 7 + dim) % 3;
            // The comparison asks whether agreeing leans right on this item. If it does, the
            // answer goes above 4 for the right pole; if not, the direction is reversed. With
            // strength 2, the right pole wanted and a left-keyed item, the answer is 2.
            answers[q.id] = q.keyedValue(4 + strength) == strength ? 4 + (wantsRight ? strength : -strength)
                                                                   : 4 + (wantsRight ? -strength : strength);
        }
        // Ten minutes in total and four seconds an item stay clear of the speed checks, so that a
        // warning here would come from the answers themselves.
        const auto r = MbtiScoring::score(answers, bank(), 600, QList<int>(full.size(), 4000));
        // The suffix carries its hyphen, as in "-T", which is dropped before comparing with the
        // five plain letters.
        EXPECT_EQ(r.typeRaw + r.atSuffix.mid(1), letters);
        EXPECT_EQ(r.displayType(), letters.left(4) + "-" + letters.mid(4));
        // Each answer leans at least 1 of 3 steps towards the wanted pole, so a dimension reaches
        // at least 1/3 in size, beyond the centre band.
        for (const DimScore& d : r.scores) EXPECT_NE(d.band, DimBand::center) << d.dim.toStdString();
        ASSERT_TRUE(r.audit);
        // Mirror items share strength 2 and the same wanted pole, so the keyed values of a pair
        // are equal and agreement is complete.
        EXPECT_EQ(r.audit->antonymScore, 100);
        EXPECT_EQ(r.quality, AnswerQuality{});
        EXPECT_EQ(r.audit->validityStatus, "高可靠") << letters.toStdString() << " " << r.audit->warnings.join("|").toStdString();
    }
}

TEST(MbtiContent, AnyCompleteAnswerSetScoresWithBandsQualityAndAudit) {
    const auto full = bank().questionsFor(MbtiMode::full);
    // A fixed seed makes the fifty rounds repeatable. The generator relies on unsigned 32-bit
    // wraparound, which is well defined.
    quint32 seed = 20240917;
    for (int round = 0; round < 50; ++round) {
        QHash<QString, int> answers;
        QList<int> times;
        for (const auto& q : full) {
            seed = seed * 1664525u + 1013904223u;
            answers[q.id] = 1 + int((seed >> 16) % 7);
            // Times run from 0 to 8999 ms and the total below from 0 to 899 s, so missing and
            // hasty timings are covered as well.
            times << int((seed >> 8) % 9000);
        }
        const auto r = MbtiScoring::score(answers, bank(), int(seed % 900), times);
        ASSERT_EQ(r.scores.size(), 5);
        EXPECT_EQ(r.typeRaw.size(), 4);
        // Four letters, a hyphen and the suffix letter, as in INFP-T.
        EXPECT_EQ(r.displayType().size(), 6);
        for (const DimScore& d : r.scores) {
            EXPECT_EQ(d.pctLeft + d.pctRight, 100);
            // A value of exactly zero goes to the right pole.
            EXPECT_EQ(d.letter, d.value >= 0 ? bank().dimension(d.dim)->right : bank().dimension(d.dim)->left);
        }
        ASSERT_TRUE(r.audit);
        EXPECT_TRUE(QStringList({"高可靠", "可靠", "需留意", "建议重测"}).contains(r.audit->validityStatus));
    }
}

TEST(MbtiContent, TypeLibraryHoldsAllSixteenTypes) {
    const TypeLibrary lib = QCoro::waitFor(TypeLibrary::load());
    QFile f(":/assets/mbti/types.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject groups = QJsonDocument::fromJson(f.readAll()).object()["groups"].toObject();
    QSet<QString> groupNames;
    // Group names come straight from the file, so the library's parsed group is checked against a
    // separate reading.
    for (const QJsonValue& g : groups) groupNames.insert(g.toObject()["name"].toString());
    EXPECT_EQ(groupNames.size(), 4);

    EXPECT_EQ(lib.types().size(), 16);
    QSet<QString> names;
    for (int i = 0; i < 16; ++i) {
        const QString code = allCodes(i);
        const auto t = lib.byCode(code);
        ASSERT_TRUE(t) << code.toStdString();
        EXPECT_FALSE(t->name.isEmpty());
        names.insert(t->name);
        EXPECT_TRUE(groupNames.contains(t->group)) << code.toStdString();
        EXPECT_FALSE(t->tagline.isEmpty());
        EXPECT_GE(t->keywords.size(), 3);
        EXPECT_GE(t->strengths.size(), 3);
        EXPECT_GE(t->pitfalls.size(), 3);
        EXPECT_GE(t->growth.size(), 2);
        EXPECT_FALSE(t->stackText.isEmpty());
        for (const char* key : {"work", "love", "social", "stress"}) {
            const auto scene = t->scene(key);
            ASSERT_TRUE(scene) << code.toStdString() << " " << key;
            EXPECT_GE(scene->size(), 30) << code.toStdString() << " " << key;
        }
        // The function stack follows the type's letters: the first two functions
        // are its perceiving and judging letters, the dominant one faces
        // outward for E and inward for I, and attitudes alternate.
        ASSERT_EQ(t->stack.size(), 4) << code.toStdString();
        const QString s = t->stack.join(' ');
        // A stack entry is a function letter followed by its attitude, e or i. INTJ, for example,
        // reads Ni Te Fi Se.
        const QChar dominant = t->stack[0][0], auxiliary = t->stack[1][0];
        // Compared as sets, since which of the two middle letters leads depends on the other
        // letters and is checked next.
        EXPECT_EQ(QSet<QChar>({dominant, auxiliary}), QSet<QChar>({code[1], code[2]})) << s.toStdString();
        const bool extravert = code[0] == 'E', judging = code[3] == 'J';
        const bool dominantJudges = dominant == 'T' || dominant == 'F';
        EXPECT_EQ(dominantJudges, extravert == judging) << s.toStdString();
        EXPECT_EQ(t->stack[0][1], extravert ? 'e' : 'i') << s.toStdString();
        for (int k = 1; k < 4; ++k) EXPECT_NE(t->stack[k][1], t->stack[k - 1][1]) << s.toStdString();
        // Flipping the lowest bit of the index swaps S with N and T with F, so the last function
        // is the opposite of the dominant one: N at 1 gives S at 0.
        EXPECT_EQ(t->stack[3][0], QString("SNTF").at((QString("SNTF").indexOf(dominant) ^ 1))) << s.toStdString();
    }
    EXPECT_EQ(names.size(), 16);
}

TEST(MbtiContent, TextsNeverGiveThePartnerAGender) {
    for (const char* path : {":/assets/mbti/questions.json", ":/assets/mbti/types.json"}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path;
        // The raw file text is scanned, so fields that the parser does not keep are covered too.
        const QStringList offenders = contentlint::genderedPronouns(QString::fromUtf8(f.readAll()));
        EXPECT_TRUE(offenders.isEmpty()) << path << ": " << offenders.join(" | ").toStdString();
    }
}

TEST(MbtiContent, TypeTextsAreTheirOwnAndLeaveMoodToTheIdentityScore) {
    const TypeLibrary lib = QCoro::waitFor(TypeLibrary::load());
    // How easily someone is upset is what the identity dimension scores; a type
    // text that says so would contradict a calm respondent's own result.
    const QStringList moodWords{"情绪起伏", "情绪来得快", "情绪化", "难过很久", "很受伤", "焦虑", "敏感",
                                "玻璃心", "自我否定", "怀疑一切", "反复琢磨", "过度反思"};
    // These sets outlive the loop over types, which is how a repeat between two types is noticed.
    QSet<QString> keywords, stressOpenings, stackOpenings;
    for (int i = 0; i < 16; ++i) {
        const auto t = lib.byCode(allCodes(i));
        ASSERT_TRUE(t);
        const std::string code = t->code.toStdString();
        for (const QString& k : t->keywords) {
            EXPECT_FALSE(keywords.contains(k)) << code << " repeats the keyword " << k.toStdString();
            keywords.insert(k);
        }
        // The mood words are looked for in these short portrait texts; the scenes, stress among
        // them, are not part of the list.
        QStringList portrait = t->keywords + t->strengths + t->pitfalls + t->growth;
        portrait << t->tagline;
        for (const QString& line : portrait)
            for (const QString& w : moodWords)
                EXPECT_FALSE(line.contains(w)) << code << ": " << line.toStdString();
        // Openings that every type shares read as a template.
        const QString stress = t->scene("stress").value_or(QString());
        // The first four characters stand for the opening, so two types may not begin their stress
        // scene alike even if the rest differs.
        EXPECT_FALSE(stressOpenings.contains(stress.left(4))) << code << " " << stress.left(4).toStdString();
        stressOpenings.insert(stress.left(4));
        EXPECT_FALSE(stackOpenings.contains(t->stackText.left(4))) << code << " " << t->stackText.left(4).toStdString();
        stackOpenings.insert(t->stackText.left(4));
        // The header reads "name · group": a name ending like its group (…派 · …派) stutters.
        EXPECT_NE(t->name.right(1), t->group.right(1)) << code;
    }
}
