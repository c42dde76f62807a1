#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <simdjson.h>

#include "toolkit/ordered_json.h"
#include "toolkit/simd_json.h"

namespace {

quint64 simdJsonTestParsedHash(const QByteArray& text) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    EXPECT_FALSE(parser.parse(text.constData(), size_t(text.size())).get(root)) << text.toStdString();
    return SimdJson::hashOf(root);
}

}  // namespace

// A value about to be written hashes as its text read back by simdjson, so a
// merge can compare a record it has not written with one it has read.
TEST(SimdJsonHash, AValueHashesAsItsTextReadBack) {
    const OrderedJson values[] = {
        OrderedJson(),
        OrderedJson(true),
        OrderedJson(false),
        OrderedJson(qint64(0)),
        OrderedJson(qint64(-9007199254740993LL)),
        OrderedJson(1.0),
        OrderedJson(-0.0),
        OrderedJson(0.1),
        OrderedJson(1e300),
        OrderedJson(QString()),
        OrderedJson(QStringLiteral("a\"b\\c\n\t\x01 /")),
        OrderedJson(QStringLiteral("午饭和咖啡 🍜")),
        OrderedJson::array(),
        OrderedJson::object(),
        OrderedJson::object({{"id", "exp-1"}, {"amount", 1200}, {"occurredAt", qint64(1767225600123)}, {"note", "午饭"},
                             {"leadMinutes", OrderedJson::array({15, 60})}, {"remindAt", OrderedJson()},
                             {"subtasks", OrderedJson::array({OrderedJson::object({{"id", "s"}, {"done", true}})})}}),
    };
    for (const OrderedJson& v : values) EXPECT_EQ(SimdJson::hashOf(v), simdJsonTestParsedHash(v.toJson())) << v.toJson().toStdString();
}

// Equal values hash alike in any member order and number form; different ones do not.
TEST(SimdJsonHash, EqualValuesHashAlike) {
    const OrderedJson record = OrderedJson::object({{"id", "a"}, {"amount", 12}, {"kind", "expense"}});
    EXPECT_EQ(SimdJson::hashOf(record), simdJsonTestParsedHash(R"({ "kind" : "expense", "amount" : 12.0, "id" : "a" })"));
    EXPECT_EQ(SimdJson::hashOf(record), simdJsonTestParsedHash(QJsonDocument::fromJson(record.toJson()).toJson(QJsonDocument::Indented)));
    for (const char* other : {R"({"id":"a","amount":13,"kind":"expense"})", R"({"id":"a","amount":"12","kind":"expense"})",
                              R"({"id":"a","amount":12})", R"({"id":"a","amount":12,"kind":"expense","note":null})", R"(["a",12,"expense"])"})
        EXPECT_NE(SimdJson::hashOf(record), simdJsonTestParsedHash(other)) << other;
}

// A parser given back is the next one taken, and a shorter text parsed with
// it reads as that text alone: nothing of the longer one shows through.
TEST(SimdJsonPool, AReusedParserReadsOnlyItsNewText) {
    SimdJson::PooledParser::drainPoolForTests();
    QByteArray longer = "{\"entries\":[";
    for (int i = 0; i < 2000; ++i) longer += (i ? "," : "") + QByteArray(R"({"id":"old-)") + QByteArray::number(i) + R"(","note":"午饭和咖啡"})";
    longer += "],\"updatedAt\":1}";
    const QByteArray shorter = R"({"entries":[{"id":"new"}],"updatedAt":2})";
    const simdjson::dom::parser* first = nullptr;
    {
        SimdJson::PooledParser parser;
        first = &*parser;
        simdjson::dom::element root;
        ASSERT_FALSE(parser->parse(longer.constData(), size_t(longer.size())).get(root));
        EXPECT_EQ(SimdJson::qtValueOf(root).toObject().value("entries").toArray().size(), 2000);
    }
    EXPECT_EQ(SimdJson::PooledParser::pooledForTests(), 1);
    {
        SimdJson::PooledParser parser;
        EXPECT_EQ(&*parser, first);
        EXPECT_EQ(SimdJson::PooledParser::pooledForTests(), 0);
        simdjson::dom::element root;
        ASSERT_FALSE(parser->parse(shorter.constData(), size_t(shorter.size())).get(root));
        EXPECT_EQ(SimdJson::qtValueOf(root).toObject(), QJsonDocument::fromJson(shorter).object());
        EXPECT_EQ(SimdJson::hashOf(root), simdJsonTestParsedHash(shorter));
        // A text it refuses leaves nothing of the one before to read.
        const QByteArray broken = R"({"entries":[{"id":"x"})";
        EXPECT_TRUE(parser->parse(broken.constData(), size_t(broken.size())).get(root));
    }
    // Two held at once are two parsers. Two are kept, the largest: a
    // parser that never parsed, or a smaller one, is let go.
    const auto parse = [](const SimdJson::PooledParser& p, const QByteArray& text) {
        simdjson::dom::element root;
        EXPECT_FALSE(p->parse(text.constData(), size_t(text.size())).get(root));
    };
    const simdjson::dom::parser* large = nullptr;
    {
        SimdJson::PooledParser a, b, c, unused;
        EXPECT_NE(&*a, &*b);
        parse(a, shorter);
        parse(b, longer);
        parse(c, longer + QByteArray(4096, ' '));
        large = &*c;
    }
    EXPECT_EQ(SimdJson::PooledParser::pooledForTests(), 2);
    {
        SimdJson::PooledParser next;
        EXPECT_EQ(&*next, large);
        EXPECT_GE(next->capacity(), size_t(longer.size()));
    }
    // A text of known length takes the smallest that holds it, leaving the
    // larger for a larger text; one no parser holds takes the largest.
    {
        SimdJson::PooledParser small(size_t(longer.size()));
        EXPECT_NE(&*small, large);
        EXPECT_GE(small->capacity(), size_t(longer.size()));
        SimdJson::PooledParser big(size_t(longer.size() + 4096));
        EXPECT_EQ(&*big, large);
    }
    {
        SimdJson::PooledParser huge(size_t(longer.size()) * 10);
        EXPECT_EQ(&*huge, large);
    }
    SimdJson::PooledParser::drainPoolForTests();
}
