#include <gtest/gtest.h>

#include <QJsonDocument>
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
