/*
 * Checks how a result is written as JSON and read back. One test scores generated answers against
 * the shipped bank and sends the result through text, comparing key order, values and bytes. The
 * others mostly build on one fragment holding vec, dims and ranked, and vary the rest to show
 * which gaps and odd types the reader accepts and which make it throw KeiFormatError.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "kei/kei_json.h"
#include "kei/kei_scoring.h"
#include "kei_test_support.h"

namespace {

// Text that does not parse yields an empty object here, not an error.
QJsonObject parse(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

QStringList keysInOrder(const OrderedJson& o) {
    QStringList out;
    for (const auto& m : o.members()) out.append(m.first);
    return out;
}

// These three members are enough for a successful read. The fragment has no outer braces, so a
// test can put further members before or after it.
constexpr const char* kCore = R"("vec":[0.5,-0.25,0,1,-1],
    "dims":[{"id":"a","code":"X1","name":"甲","low":"低","high":"高","mean":0.5,"se":0.1,"ciLow":0.3,"ciHigh":0.7}],
    "ranked":[{"id":"p","name":"原","prob":0.9,"pct":90,"dist":0.2}])";

}  // namespace

TEST(KeiResultJson, AnalysedResultRoundTripsWithKeysInOrder) {
    const KeiBank bank = keitest::shippedBank();
    QList<int> answers, times;
    for (int i = 0; i < 40; ++i) {
        // The remainder is 0 to 6, so each answer falls in the −3 to 3 that analyze accepts; for i
        // = 7 it is 36 % 7 − 3 = −2.
        answers.append((i * 5 + i / 7) % 7 - 3);
        times.append(900 + 137 * i);
    }
    KeiRng rng(11);
    const KeiResult r = KeiScoring::analyze(answers, bank, times, rng);
    const OrderedJson json = r.toJson();

    EXPECT_EQ(keysInOrder(json),
              (QStringList{"typeId", "typeName", "vec", "dims", "ranked", "stabilityPct", "driftName", "driftPct",
                           "profileMode", "attachment", "sharpness", "norm", "synthesis", "compatBest", "compatHard",
                           "audit"}));
    EXPECT_EQ(keysInOrder(json.find("dims")->items()[0]),
              (QStringList{"id", "code", "name", "low", "high", "mean", "se", "ciLow", "ciHigh"}));
    EXPECT_EQ(keysInOrder(json.find("ranked")->items()[0]), (QStringList{"id", "name", "prob", "pct", "dist"}));
    const OrderedJson& compat = json.find("compatBest")->items()[0];
    EXPECT_EQ(keysInOrder(compat), (QStringList{"id", "name", "total", "sub", "note"}));
    EXPECT_EQ(keysInOrder(*compat.find("sub")), (QStringList{"依恋安全", "边界契合", "主导协同", "表达频道"}));
    EXPECT_EQ(keysInOrder(*json.find("audit")),
              (QStringList{"longstring", "ars", "ersPct", "antonymScore", "medianSec", "validityStatus", "validityWarn",
                           "warnings"}));

    // Through text, as the history stores it: every field back, reals unchanged.
    const QJsonObject back = QJsonDocument::fromJson(json.toJson()).object();
    // QJsonObject sorts its keys, so the reader can't rely on the written order and has to put the
    // sub factors back in their own order for the results to be equal.
    const KeiResult read = KeiResult::fromJson(back);
    EXPECT_EQ(read, r);
    // Comparing the bytes also covers key order and number format.
    EXPECT_EQ(read.toJson().toJson(), json.toJson());
}

TEST(KeiResultJson, DriftAndAuditAbsentWriteNull) {
    KeiResult r = KeiResult::fromJson(parse((QByteArray("{") + kCore + "}").constData()));
    const QByteArray text = r.toJson().toJson();
    // Absent optionals are written as null and empty lists as [], so the keys are there either
    // way.
    EXPECT_TRUE(text.contains(R"("driftName":null,"driftPct":null)"));
    EXPECT_TRUE(text.endsWith(R"("compatBest":[],"compatHard":[],"audit":null})"));
    EXPECT_EQ(KeiResult::fromJson(QJsonDocument::fromJson(text).object()), r);
}

TEST(KeiResultJson, ReadsSparseAndLooseObjects) {
    const KeiResult r = KeiResult::fromJson(parse((QByteArray("{") + kCore + "}").constData()));
    // A missing typeId or typeName reads as the text "null", unlike the other strings below, which
    // read as empty.
    EXPECT_EQ(r.typeId, "null");
    EXPECT_EQ(r.typeName, "null");
    EXPECT_EQ(r.vec, (QList<double>{0.5, -0.25, 0, 1, -1}));
    EXPECT_EQ(r.dims[0].ciHigh, 0.7);
    EXPECT_EQ(r.ranked[0].pct, 90);
    EXPECT_EQ(r.stabilityPct, 0);
    EXPECT_FALSE(r.driftName.has_value());
    EXPECT_FALSE(r.driftPct.has_value());
    EXPECT_EQ(r.profileMode, "");
    EXPECT_EQ(r.attachment, "");
    EXPECT_EQ(r.synthesis, "");
    EXPECT_EQ(r.sharpness, 0);
    EXPECT_EQ(r.norm, 0);
    EXPECT_TRUE(r.compatBest.isEmpty());
    EXPECT_TRUE(r.compatHard.isEmpty());
    EXPECT_FALSE(r.audit.has_value());

    // Whole-number fields are cut toward zero: 61.9 gives 61 and −3.7 gives −3, where flooring
    // would give −4. A numeric typeId is accepted and becomes its text.
    const KeiResult loose = KeiResult::fromJson(parse((QByteArray(R"({"typeId":7,"stabilityPct":61.9,"driftPct":null,
        "driftName":"港湾系","sharpness":-3.7,"norm":1,"audit":"x",
        "compatBest":[1,{"id":"p","total":80.6,"sub":{"表达频道":3,"依恋安全":1.9,"额外":5,"边界契合":2,"主导协同":4}}],
        "compatHard":null,)") + kCore + "}").constData()));
    EXPECT_EQ(loose.typeId, "7");
    EXPECT_EQ(loose.stabilityPct, 61);
    EXPECT_FALSE(loose.driftPct.has_value());
    EXPECT_EQ(loose.driftName, QString("港湾系"));
    EXPECT_EQ(loose.sharpness, -3);
    EXPECT_EQ(loose.norm, 1.0);
    // An audit that isn't an object counts as absent, but an audit object with a field of the
    // wrong type is rejected, as the next test shows.
    EXPECT_FALSE(loose.audit.has_value());
    ASSERT_EQ(loose.compatBest.size(), 1);  // the number is skipped
    const KeiCompat& c = loose.compatBest[0];
    EXPECT_EQ(c.name, "null");
    EXPECT_EQ(c.total, 80);
    EXPECT_EQ(c.note, "");
    // The four factors in their own order, whatever order the object had.
    EXPECT_EQ(c.sub, (QList<QPair<QString, int>>{{"依恋安全", 1}, {"边界契合", 2}, {"主导协同", 4}, {"表达频道", 3}, {"额外", 5}}));
    EXPECT_EQ(c.subScore("主导协同"), 4);
    EXPECT_FALSE(c.subScore("无").has_value());
    EXPECT_TRUE(loose.compatHard.isEmpty());
}

// Being optional doesn't make a member loose in type: stabilityPct may be missing, but the string
// "52" is refused.
TEST(KeiResultJson, RejectsMalformedObjects) {
    const QByteArray core(kCore);
    // Each text breaks one rule. Keep them valid JSON: one that does not parse would become an
    // empty object, which lacks vec and throws as well, so the case would pass without checking
    // its rule.
    const QByteArray cases[] = {
        R"({"dims":[],"ranked":[]})",                                   // vec missing
        R"({"vec":[1,"2"],"dims":[],"ranked":[]})",                     // not a number in vec
        R"({"vec":[],"dims":[1],"ranked":[]})",                         // not an object in dims
        R"({"vec":[],"dims":[],"ranked":{}})",                          // ranked not an array
        R"({"vec":[],"dims":[{"mean":0,"se":0,"ciLow":0}],"ranked":[]})",  // ciHigh missing
        R"({"vec":[],"dims":[],"ranked":[{"prob":0,"pct":"1","dist":0}]})",
        "{" + core + R"(,"stabilityPct":"52"})",
        "{" + core + R"(,"driftPct":"9"})",
        "{" + core + R"(,"norm":true})",
        "{" + core + R"(,"compatBest":"x"})",
        "{" + core + R"(,"compatHard":[{"sub":[1]}]})",
        "{" + core + R"(,"compatHard":[{"sub":{"依恋安全":"1"}}]})",
        "{" + core + R"(,"audit":{"ars":"x"}})",
    };
    for (const QByteArray& text : cases)
        EXPECT_THROW(KeiResult::fromJson(QJsonDocument::fromJson(text).object()), KeiFormatError) << text.constData();
}
