#include <gtest/gtest.h>

#include <QJsonDocument>

#include "toolkit/ordered_json.h"

TEST(OrderedJson, KeepsInsertionOrderAndEscapes) {
    auto j = OrderedJson::object({{"zeta", 1}, {"alpha", "a\"b\\c\n"}, {"mid", OrderedJson::array({true, nullptr, 2.5})}});
    j.set("zeta", 3);
    j.set("中文", QStringLiteral("签"));
    EXPECT_EQ(j.toJson(), QByteArray(R"({"zeta":3,"alpha":"a\"b\\c\n","mid":[true,null,2.5],"中文":"签"})"));
}

TEST(OrderedJson, NumberForms) {
    struct Case { double in; const char* out; } cases[] = {
        {1.0, "1.0"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1e21, "1e+21"}, {123456789.0, "123456789.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonNumberText(c.in), QByteArray(c.out)) << c.in;
    EXPECT_EQ(OrderedJson(qint64(9007199254740993LL)).toJson(), QByteArray("9007199254740993"));
    EXPECT_EQ(OrderedJson(std::nan("")).toJson(), QByteArray("null"));
    EXPECT_EQ(OrderedJson(QString(QChar(0x01))).toJson(), QByteArray("\"\\u0001\""));
}

TEST(OrderedJson, RoundTripsThroughQt) {
    const auto doc = QJsonDocument::fromJson(R"({"b":[1,2.5,"x"],"a":{"k":null}})");
    const auto j = OrderedJson::fromJsonValue(doc.object());
    EXPECT_EQ(j.toJson(), QByteArray(R"({"a":{"k":null},"b":[1,2.5,"x"]})"));
    EXPECT_EQ(j.toJsonValue(), QJsonValue(doc.object()));
}
