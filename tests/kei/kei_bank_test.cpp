/*
 * Checks how KeiBank::parse turns JSON text into dimensions, questions and prototypes, and where
 * it refuses with KeiFormatError. Text fields are lenient and take what is there, while arrays and
 * directions must have the right type. The inputs are written inline, some of them through
 * minimal(), which wraps the part under test in an otherwise valid document. The last test loads
 * the real asset through the asynchronous load().
 */
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "kei/kei_bank.h"
#include "kei/kei_json.h"

namespace {

// Both arguments are whole JSON arrays as text. One arg() call fills both places in a single pass,
// so a %1 inside the first would not be replaced by the second.
QString minimal(const QString& questions, const QString& prototypes) {
    return QStringLiteral(R"({"dimensions":[{"id":"a","code":"X1","name":"甲","low":"低","high":"高"}],
        "questions":%1,"prototypes":%2})")
        .arg(questions, prototypes);
}

const QString kProto = QStringLiteral(R"([{"id":"p","name":"名","en":"P","accent":"#010203","dir":[1,0,0,0,0]}])");

}  // namespace

TEST(KeiBank, ReadsEveryFieldAndIgnoresExtras) {
    const KeiBank b = KeiBank::parse(QStringLiteral(R"({
        "version": 3, "extra": true,
        "dimensions": [{"id":"anx","code":"X1","name":"焦虑","low":"安定","high":"求证","desc":"d","more":1}],
        "questions": [
            {"dim":"anx","dir":1,"mirror":"m1","text":"第一题"},
            {"dim":"anx","dir":-1.0,"mirror":7,"text":"第二题"},
            {"dim":"anx","dir":1.9,"mirror":null,"text":"第三题"},
            {"dim":"anx","dir":-1,"text":"第四题","x":[1]}],
        "prototypes": [
            {"id":"p1","name":"一","en":"One","accent":"#AABBCC","rgb":"1,2,3","dir":[1,-0.5,0,0,2],
             "tagline":"t","mechanism":"m","behavior":"b","blindspot":"s"},
            {"id":"p2","name":2,"en":null,"accent":"#000000","dir":[0,0,0,0,0]}]})"));

    ASSERT_EQ(b.dimensions.size(), 1);
    // The note in "desc" and the unknown "more" are dropped.
    EXPECT_EQ(b.dimensions[0], (KeiDimensionMeta{"anx", "X1", "焦虑", "安定", "求证"}));

    ASSERT_EQ(b.questions.size(), 4);
    EXPECT_EQ(b.questions[0].mirror, QString("m1"));
    EXPECT_EQ(b.questions[1].dir, -1);
    EXPECT_EQ(b.questions[1].mirror, QString("7"));  // a numeric pair key reads as its text
    EXPECT_EQ(b.questions[2].dir, 1);                // truncated
    EXPECT_FALSE(b.questions[2].mirror.has_value());
    EXPECT_FALSE(b.questions[3].mirror.has_value());
    EXPECT_EQ(b.questions[3].text, "第四题");

    ASSERT_EQ(b.prototypes.size(), 2);
    EXPECT_EQ(b.prototypes[0].dir, (QList<double>{1, -0.5, 0, 0, 2}));
    EXPECT_EQ(b.prototypes[0].blindspot, "s");
    // Text fields never fail: a number reads as its text, missing or null as "null".
    EXPECT_EQ(b.prototypes[1].name, "2");
    EXPECT_EQ(b.prototypes[1].en, "null");
    EXPECT_EQ(b.prototypes[1].tagline, "null");
}

TEST(KeiBank, RejectsMalformedDocuments) {
    const QString q = QStringLiteral(R"([{"dim":"a","dir":1,"text":"t"}])");
    // Each entry has one fault, from the outermost shape inwards. A direction given as the string
    // "1" is refused, not converted, whereas a text field accepts a number.
    const QString cases[] = {
        QStringLiteral("not json"),
        QStringLiteral("[1,2]"),
        QStringLiteral(R"({"dimensions":[],"questions":[]})"),                   // prototypes missing
        QStringLiteral(R"({"dimensions":{},"questions":[],"prototypes":[]})"),   // not an array
        QStringLiteral(R"({"dimensions":[1],"questions":[],"prototypes":[]})"),  // element not an object
        minimal(QStringLiteral(R"([{"dim":"a","text":"t"}])"), kProto),         // question dir missing
        minimal(QStringLiteral(R"([{"dim":"a","dir":"1","text":"t"}])"), kProto),
        minimal(q, QStringLiteral(R"([{"id":"p"}])")),                           // prototype dir missing
        minimal(q, QStringLiteral(R"([{"id":"p","dir":"1,0"}])")),
        minimal(q, QStringLiteral(R"([{"id":"p","dir":[1,"0"]}])")),
    };
    for (const QString& text : cases) EXPECT_THROW(KeiBank::parse(text), KeiFormatError) << text.toStdString();
    // q and kProto are valid together, so the minimal() cases above fail because of the part that
    // was swapped.
    EXPECT_NO_THROW(KeiBank::parse(minimal(q, kProto)));
    // "version", "desc" and "rgb" may all be absent.
    EXPECT_EQ(KeiBank::parse(minimal(q, kProto)).prototypes[0].accent, "#010203");
}

TEST(KeiBank, ByIdTakesTheFirstMatch) {
    // Empty "dir" lists get through: the parser insists on a list of numbers, not on how many
    // there are.
    const KeiBank b = KeiBank::parse(minimal(
        QStringLiteral("[]"),
        QStringLiteral(R"([{"id":"x","name":"前","dir":[]},{"id":"x","name":"后","dir":[]},{"id":"y","name":"乙","dir":[]}])")));
    ASSERT_NE(b.byId(QString("x")), nullptr);
    EXPECT_EQ(b.byId(QString("x"))->name, "前");
    EXPECT_EQ(b.byId(QString("y"))->name, "乙");
    EXPECT_EQ(b.byId(QString("z")), nullptr);
    EXPECT_EQ(b.byId(std::nullopt), nullptr);
}

TEST(KeiBank, LoadsTheShippedAsset) {
    // waitFor() runs the event loop until the coroutine is done, which lets a plain test use
    // load().
    const KeiBank b = QCoro::waitFor(KeiBank::load());
    EXPECT_EQ(b.dimensions.size(), 5);
    EXPECT_EQ(b.questions.size(), 40);
    EXPECT_EQ(b.prototypes.size(), 12);
    // Every call parses anew.
    EXPECT_EQ(QCoro::waitFor(KeiBank::load()).questions, b.questions);
}
