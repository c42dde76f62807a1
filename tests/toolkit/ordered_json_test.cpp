/*
 * Checks a JSON value that keeps its members in insertion order, from its text form to its
 * exchange with Qt's JSON types. The first tests compare written text with literals or with a
 * simple reference writer. The later ones take a value held as already written text, which must
 * behave like the tree it came from, and a conversion to Qt that may reuse an equal value it is
 * given. That reuse is checked against the plain conversion, so it can save work but must not
 * change the result.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "toolkit/ordered_json.h"

TEST(OrderedJson, KeepsInsertionOrderAndEscapes) {
    auto j = OrderedJson::object({{"zeta", 1}, {"alpha", "a\"b\\c\n"}, {"mid", OrderedJson::array({true, nullptr, 2.5})}});
    // Setting a name that is already there replaces the value in its place, so zeta stays first
    // and now holds 3. A new name, as on the next line, goes to the end.
    j.set("zeta", 3);
    j.set("中文", QStringLiteral("签"));
    EXPECT_EQ(j.toJson(), QByteArray(R"({"zeta":3,"alpha":"a\"b\\c\n","mid":[true,null,2.5],"中文":"签"})"));
}

// A whole double keeps its ".0" while a qint64 is written with digits alone, so the two kinds stay
// apart in the text.
TEST(OrderedJson, NumberForms) {
    struct Case { double in; const char* out; } cases[] = {
        {1.0, "1.0"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1e21, "1e+21"}, {123456789.0, "123456789.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonNumberText(c.in), QByteArray(c.out)) << c.in;
    // This is 2^53 + 1, which a double cannot hold: a detour through one would write a last digit
    // of 2 instead of 3.
    EXPECT_EQ(OrderedJson(qint64(9007199254740993LL)).toJson(), QByteArray("9007199254740993"));
    // JSON has no form for NaN, so null stands in and the text still parses.
    EXPECT_EQ(OrderedJson(std::nan("")).toJson(), QByteArray("null"));
    EXPECT_EQ(OrderedJson(QString(QChar(0x01))).toJson(), QByteArray("\"\\u0001\""));
}

TEST(OrderedJson, RoundTripsThroughQt) {
    // QJsonObject sorts its members by name, so the order b, a is gone before OrderedJson sees the
    // object. The text expected below therefore starts with a.
    const auto doc = QJsonDocument::fromJson(R"({"b":[1,2.5,"x"],"a":{"k":null}})");
    const auto j = OrderedJson::fromJsonValue(doc.object());
    EXPECT_EQ(j.toJson(), QByteArray(R"({"a":{"k":null},"b":[1,2.5,"x"]})"));
    EXPECT_EQ(j.toJsonValue(), QJsonValue(doc.object()));
}

// Strings are written as their UTF-8 bytes with JSON's escapes, whatever
// their length and script: the same bytes as escaping QString::toUtf8 byte
// by byte.
TEST(OrderedJson, StringsAreWrittenAsEscapedUtf8) {
    const auto reference = [](const QString& s) {
        QByteArray out = "\"";
        for (const char c : s.toUtf8()) {
            // Bytes of multi-byte characters are 0x80 and up. Where char is signed they would be
            // negative and pass the test for control characters below, so the comparison needs the
            // unsigned value.
            const auto uc = static_cast<unsigned char>(c);
            if (c == '"') out += "\\\"";
            else if (c == '\\') out += "\\\\";
            else if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else if (c == '\b') out += "\\b";
            else if (c == '\f') out += "\\f";
            else if (uc < 0x20) out += QByteArray("\\u00") + QByteArray::number(uc, 16).rightJustified(2, '0');
            else out += c;
        }
        return out + "\"";
    };
    // The lengths matter as much as the characters: 600 characters of three bytes each make 1800
    // bytes, and others put an escape or a wider character between long plain runs. For lone
    // surrogates the expected bytes are whatever toUtf8 makes of them.
    const QString texts[] = {
        QString(),
        QStringLiteral("exp-1767225600000000-42"),
        QStringLiteral("tab\there \"quoted\" back\\slash\r\n\b\f end"),
        QString(QChar(0x1f)) + QChar(0x7f) + QChar(0x00),
        QString(300, QLatin1Char('a')) + QLatin1Char('"') + QString(300, QLatin1Char('b')),
        QStringLiteral("午饭和咖啡"),
        QStringLiteral("记得带上笔记本 🍜 \"引号\"\n"),
        QString(600, QChar(0x4e2d)),
        QString(QChar(0xd800)) + QLatin1Char('x'),  // a lone surrogate
        QStringLiteral("x") + QChar(0xdc00) + QChar(0xd83c),  // a trailing one, and one at the end
        QString(700, QChar(0xe9)) + QStringLiteral("🍜") + QString(400, QChar(0x4e2d)),  // pieces of every width
    };
    for (const QString& t : texts) EXPECT_EQ(OrderedJson(t).toJson(), reference(t)) << t.left(40).toStdString();
    // The lowest qint64 is spelled as a subtraction because its digits without the sign do not fit
    // the type. A writer that negates the number first would overflow here.
    EXPECT_EQ(OrderedJson(qint64(-9223372036854775807LL - 1)).toJson(), QByteArray("-9223372036854775808"));
}

TEST(OrderedJson, AWrittenValueActsAsItsTree) {
    const OrderedJson tree = OrderedJson::object(
        {{"id", "e-1"}, {"amount", 1850}, {"rate", 2.5}, {"note", QStringLiteral("午饭")}, {"tags", OrderedJson::array({"a", nullptr, true})}});
    // The hash is the caller's: 42 has no tie to the content and must come back as it was given.
    const OrderedJson held = OrderedJson::written(tree, 42);
    ASSERT_NE(held.writtenForm(), nullptr);
    EXPECT_EQ(held.writtenForm()->hash, 42u);
    EXPECT_EQ(held.toJson(), tree.toJson());
    EXPECT_TRUE(held.isObject());
    EXPECT_FALSE(held.isArray());
    EXPECT_FALSE(held.isNull());
    // The check before the dereference turns a null pointer into an empty text, which fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(held.find("id")->string() ? *held.find("id")->string() : QString(), QStringLiteral("e-1"));
    // Anything else reads the text back, members in their order and of their kind.
    ASSERT_EQ(held.members().size(), tree.members().size());
    for (size_t i = 0; i < tree.members().size(); ++i) EXPECT_EQ(held.members()[i].first, tree.members()[i].first);
    EXPECT_EQ(held.find("amount")->toJson(), QByteArray("1850"));
    EXPECT_EQ(held.find("rate")->toJson(), QByteArray("2.5"));
    // Equality is asked both ways round, since the written value may stand on either side.
    EXPECT_EQ(held, tree);
    EXPECT_EQ(tree, held);
    EXPECT_EQ(held.toJsonValue(), tree.toJsonValue());
    // Inside a document it is written as its text.
    OrderedJson doc = OrderedJson::object();
    doc.set("entries", OrderedJson::array({held, held}));
    EXPECT_EQ(doc.toJson(), "{\"entries\":[" + tree.toJson() + ',' + tree.toJson() + "]}");
    // A change makes it a tree of its own; the written one stays as it was.
    OrderedJson changed = held;
    changed.set("amount", 7);
    EXPECT_EQ(changed.writtenForm(), nullptr);
    EXPECT_EQ(changed.find("amount")->toJson(), QByteArray("7"));
    EXPECT_EQ(held.find("amount")->toJson(), QByteArray("1850"));
    EXPECT_NE(changed, held);
}

// Made from a Qt value it may equal: the result is always what toJsonValue()
// makes, and like's own value is taken only where it is exactly that.
TEST(OrderedJson, AValueMadeLikeAnotherIsItsOwn) {
    // QJsonDocument parses only an array or an object at the top level, so the text is wrapped in
    // brackets and the single item taken out. That lets bare values such as 3 or null be used as
    // cases.
    const auto parsed = [](const char* text) { return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0); };
    const auto task = [](const char* id, OrderedJson title) {
        return OrderedJson::object({{"id", id}, {"title", std::move(title)}, {"at", qint64(1700000000000)}, {"done", false},
                                    {"leads", OrderedJson::array({15, 60})}, {"rate", 0.5}, {"due", nullptr}});
    };
    // Each record gets the title "t", the same as in the item template below, so lists made from
    // the same ids are equal.
    const auto list = [&](std::initializer_list<const char*> ids) {
        OrderedJson a = OrderedJson::array();
        for (const char* id : ids) a.append(task(id, "t"));
        return a;
    };
    const char* item = R"({"id":"%1","title":"t","at":1700000000000,"done":false,"leads":[15,60],"rate":0.5,"due":null})";
    const auto items = [&](std::initializer_list<const char*> ids) {
        QString text = QStringLiteral("[");
        // The text holds just the opening bracket before the first item, so a size above 1 means
        // that a comma is due.
        for (const char* id : ids) text += (text.size() > 1 ? QStringLiteral(",") : QString()) + QString::fromLatin1(item).arg(QLatin1String(id));
        return parsed((text + ']').toUtf8().constData());
    };
    struct Case {
        const char* what;
        OrderedJson tree;
        QJsonValue like;
        // What sameAs must answer, which is strict: an object with "a" twice, as 1 and then 2,
        // matches neither {"a":1} nor {"a":2}. Number kinds may differ if the value is exact, so
        // 3.0 matches 3, but 2^53 + 1 does not match the double 2^53.
        bool same;
    } cases[] = {
        {"the same record", task("a", "t"), items({"a"}).toArray().at(0), true},
        {"another title", task("a", "u"), items({"a"}).toArray().at(0), false},
        {"a member more in like", task("a", "t"), parsed(R"({"id":"a","title":"t","at":1700000000000,"done":false,"leads":[15,60],"rate":0.5,"due":null,"x":1})"), false},
        {"null for a missing member", task("a", "t"), parsed(R"({"id":"a","title":"t","at":1700000000000,"done":false,"leads":[15,60],"rate":0.5})"), false},
        {"a name twice, the last counts", OrderedJson::object({{"a", 1}, {"a", 2}}), parsed(R"({"a":1})"), false},
        {"a name twice, like the last", OrderedJson::object({{"a", 1}, {"a", 2}}), parsed(R"({"a":2})"), false},
        {"an integral double is an integer", OrderedJson(3.0), parsed("3"), true},
        {"an integer beyond a double's", OrderedJson(qint64(9007199254740993LL)), QJsonValue(9007199254740992.0), false},
        {"a fraction", OrderedJson(0.1), parsed("0.1"), true},
        {"a number for a text", OrderedJson("1"), parsed("1"), false},
        {"false for null", OrderedJson(false), parsed("null"), false},
        {"the same list", list({"a", "b", "c"}), items({"a", "b", "c"}), true},
        {"a list with one left out", list({"a", "c"}), items({"a", "b", "c"}), false},
        {"a list with one more", list({"a", "n", "b"}), items({"a", "b"}), false},
        {"a list with one changed", list({"a", "x", "c"}), items({"a", "b", "c"}), false},
        {"a list in another order", list({"b", "a"}), items({"a", "b"}), false},
        {"a document of them", OrderedJson::object({{"tasks", list({"a", "b"})}, {"updatedAt", 5}}),
         parsed((QStringLiteral(R"({"tasks":)") + QJsonDocument(items({"a", "b"}).toArray()).toJson(QJsonDocument::Compact) + R"(,"updatedAt":4})").toUtf8().constData()),
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.tree.sameAs(c.like), c.same) << c.what;
        const QJsonValue made = c.tree.toJsonValue(c.like);
        EXPECT_EQ(made, c.tree.toJsonValue()) << c.what;
        // The texts are compared as well, so a number held in another form shows up even if the
        // two values compare equal. The array is there because a document cannot hold a bare
        // value.
        EXPECT_EQ(QJsonDocument(QJsonArray{made}).toJson(), QJsonDocument(QJsonArray{c.tree.toJsonValue()}).toJson()) << c.what;
    }
    // Long lists are compared side by side: alike, and with their last item changed.
    OrderedJson longList = OrderedJson::array();
    QJsonArray longLike;
    for (int i = 0; i < 1000; ++i) {
        longList.append(OrderedJson::object({{"id", QString::number(i)}, {"n", i}}));
        longLike.append(QJsonObject{{"id", QString::number(i)}, {"n", i}});
    }
    EXPECT_TRUE(longList.sameAs(longLike));
    EXPECT_EQ(longList.toJsonValue(longLike), QJsonValue(longLike));
    QJsonArray changed = longLike;
    // Only n of the last record differs, 1000 instead of 999, so a comparison that stopped short
    // of the end would wrongly call the lists the same.
    changed[999] = QJsonObject{{"id", "999"}, {"n", 1000}};
    EXPECT_FALSE(longList.sameAs(changed));
    EXPECT_EQ(longList.toJsonValue(changed), longList.toJsonValue());
    // A written value is read from its text, never taken as like.
    EXPECT_FALSE(OrderedJson::written(task("a", "t"), 1).sameAs(items({"a"}).toArray().at(0)));
}
