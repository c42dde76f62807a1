/*
 * Tests how a question bank is read from JSON text, how its questions are ordered and filtered by
 * mode, and how the key order of JSON text is recovered. The banks are built in memory: validBank
 * gives a good one, withQuestion alters one question, and text serialises the outcome for
 * MbtiBank::parse. Tests of key order use raw text instead, since QJsonObject sorts its keys.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

#include "mbti/json_key_order.h"
#include "mbti/mbti_bank.h"

namespace {

QJsonObject dim(const char* l, const char* r) {
    return {{"left", l}, {"right", r}, {"leftName", QString::fromUtf8(l) + "名"}, {"rightName", QString::fromUtf8(r) + "名"}};
}

// Leaves out std, quick and pair, so tests can add them one by one and rely on their defaults
// elsewhere.
QJsonObject item(const QString& id, const QString& dimCode, bool right = true) {
    return {{"id", id}, {"dim", dimCode}, {"text", "题面 " + id}, {"keyed", right ? "right" : "left"}, {"facet", "f"}};
}

// A small valid bank: EI 2, SN 1, AT 3, listed out of dimension order.
QJsonObject validBank() {
    QJsonObject dims{{"EI", dim("E", "I")}, {"SN", dim("S", "N")}, {"TF", dim("T", "F")},
                     {"JP", dim("J", "P")}, {"AT", dim("A", "T")}};
    // Other tests address these by index: 0 a1, 1 e1, 2 a2, 3 s1, 4 e2, 5 a3. Reordering them
    // changes what those tests edit.
    QJsonArray qs{item("a1", "AT"), item("e1", "EI"), item("a2", "AT", false), item("s1", "SN"),
                  item("e2", "EI", false), item("a3", "AT")};
    return {{"version", 1}, {"dimensions", dims}, {"scale", QJsonObject{{"labels", QJsonArray{"1", "7"}}}}, {"questions", qs}};
}

QByteArray text(const QJsonObject& o) { return QJsonDocument(o).toJson(); }

QJsonObject withQuestion(QJsonObject bank, int index, const std::function<void(QJsonObject&)>& edit) {
    // toArray and toObject return copies, so the edited question has to be put back into the array
    // and the array into the bank. bank is itself taken by value, which leaves the caller's object
    // unchanged.
    QJsonArray qs = bank["questions"].toArray();
    QJsonObject q = qs[index].toObject();
    edit(q);
    qs[index] = q;
    bank["questions"] = qs;
    return bank;
}

QStringList ids(const QList<MbtiQuestion>& qs) {
    QStringList out;
    for (const auto& q : qs) out << q.id;
    return out;
}

}  // namespace

TEST(MbtiBank, ParsesItemsPolesAndDefaults) {
    const MbtiBank bank = MbtiBank::parse(text(withQuestion(validBank(), 0, [](QJsonObject& q) {
        q["std"] = true;
        q["quick"] = QJsonValue::Null;
        // The partner need not point back: a2 has no pair, and the bank still parses.
        q["pair"] = "a2";
    })));
    ASSERT_EQ(bank.questions().size(), 6);
    const MbtiQuestion& a1 = bank.questions()[0];
    EXPECT_EQ(a1.id, "a1");
    EXPECT_EQ(a1.dim, "AT");
    EXPECT_EQ(a1.text, "题面 a1");
    EXPECT_TRUE(a1.keyedRight());
    EXPECT_TRUE(a1.isStd);
    EXPECT_FALSE(a1.isQuick);
    EXPECT_EQ(a1.pair, std::optional<QString>("a2"));
    EXPECT_FALSE(bank.questions()[1].isStd);  // absent means false
    EXPECT_FALSE(bank.questions()[1].pair.has_value());
    ASSERT_NE(bank.dimension("TF"), nullptr);
    EXPECT_EQ(bank.dimension("TF")->left, "T");
    EXPECT_EQ(bank.dimension("TF")->rightName, "F名");
    EXPECT_EQ(bank.dimension("XY"), nullptr);
}

TEST(MbtiBank, KeyedValueTurnsAnswersTowardTheRightPole) {
    MbtiQuestion right, left;
    right.keyed = "right";
    left.keyed = "Right";  // anything but "right" keys to the left
    // The expected values follow answer - 4 for a right-keyed item, so 7 gives 3, and 4 - answer
    // for a left-keyed one, so 2 gives 2. The middle answer 4 counts for neither pole.
    EXPECT_EQ(right.keyedValue(7), 3);
    EXPECT_EQ(right.keyedValue(1), -3);
    EXPECT_EQ(left.keyedValue(7), -3);
    EXPECT_EQ(left.keyedValue(2), 2);
    EXPECT_EQ(left.keyedValue(4), 0);
}

TEST(MbtiBank, DimensionsKeepTheOrderOfTheFile) {
    // JP stands before EI in the text, while sorted keys would put EI first. A bank built through
    // QJsonObject could not show the difference.
    const QByteArray raw = R"({"dimensions":{"JP":{"left":"J","right":"P","leftName":"a","rightName":"b"},
        "EI":{"left":"E","right":"I","leftName":"c","rightName":"d"}},
        "scale":{"labels":[]},"questions":[]})";
    const MbtiBank bank = MbtiBank::parse(raw);
    ASSERT_EQ(bank.dimensions().size(), 2);
    EXPECT_EQ(bank.dimensions()[0].first, "JP");
    EXPECT_EQ(bank.dimensions()[1].first, "EI");
}

TEST(MbtiBank, MalformedBanksFailTheParse) {
    using Edit = std::function<QJsonObject()>;
    // Both helpers return a function that starts from a new validBank, so an edit does not carry
    // over to another case and the removed or altered part is the only fault.
    const auto drop = [](const char* key) { return [key] { auto b = validBank(); b.remove(key); return b; }; };
    const auto editQ = [](int i, std::function<void(QJsonObject&)> f) { return [i, f] { return withQuestion(validBank(), i, f); }; };
    struct Case { const char* name; Edit make; } cases[] = {
        {"no dimensions", drop("dimensions")},
        {"no scale", drop("scale")},
        {"no questions", drop("questions")},
        {"dimensions is an array", [] { auto b = validBank(); b["dimensions"] = QJsonArray{}; return b; }},
        {"dimension without leftName", [] {
             // Each nested object is a copy, so the change is written back level by level; without
             // that the bank would stay valid and nothing would be thrown.
             auto b = validBank();
             auto d = b["dimensions"].toObject();
             auto ei = d["EI"].toObject();
             ei.remove("leftName");
             d["EI"] = ei;
             b["dimensions"] = d;
             return b;
         }},
        {"dimension letter is a number", [] {
             auto b = validBank();
             auto d = b["dimensions"].toObject();
             auto ei = d["EI"].toObject();
             ei["left"] = 1;
             d["EI"] = ei;
             b["dimensions"] = d;
             return b;
         }},
        {"scale without labels", [] { auto b = validBank(); b["scale"] = QJsonObject{}; return b; }},
        {"scale is a text", [] { auto b = validBank(); b["scale"] = "7"; return b; }},
        {"scale labels hold a number", [] { auto b = validBank(); b["scale"] = QJsonObject{{"labels", QJsonArray{"a", 2}}}; return b; }},
        {"version is fractional", [] { auto b = validBank(); b["version"] = 1.5; return b; }},
        {"version is a text", [] { auto b = validBank(); b["version"] = "1"; return b; }},
        {"question is not an object", [] { auto b = validBank(); auto q = b["questions"].toArray(); q.append(3); b["questions"] = q; return b; }},
        {"question without facet", editQ(1, [](QJsonObject& q) { q.remove("facet"); })},
        {"question without keyed", editQ(1, [](QJsonObject& q) { q.remove("keyed"); })},
        {"question id is a number", editQ(1, [](QJsonObject& q) { q["id"] = 5; })},
        {"std is a text", editQ(1, [](QJsonObject& q) { q["std"] = "yes"; })},
        {"quick is a number", editQ(1, [](QJsonObject& q) { q["quick"] = 1; })},
        {"pair is a number", editQ(1, [](QJsonObject& q) { q["pair"] = 2; })},
        {"dangling pair", editQ(1, [](QJsonObject& q) { q["pair"] = "nobody"; })},
        {"item paired with itself", editQ(1, [](QJsonObject& q) { q["pair"] = "e1"; })},
        {"duplicate id", editQ(1, [](QJsonObject& q) { q["id"] = "a1"; })},
        {"dimension missing from the bank", [] {
             auto b = validBank();
             auto d = b["dimensions"].toObject();
             d.remove("SN");
             b["dimensions"] = d;
             return b;
         }},
        {"dimension outside the five", editQ(1, [](QJsonObject& q) { q["dim"] = "XY"; })},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(MbtiBank::parse(text(c.make())), MbtiDataError) << c.name;
    }
    EXPECT_THROW(MbtiBank::parse("{not json"), MbtiDataError);
    EXPECT_THROW(MbtiBank::parse("[]"), MbtiDataError);
    // Control case: the unedited bank parses, so the throws above come from the edits.
    EXPECT_NO_THROW(MbtiBank::parse(text(validBank())));
    auto nullVersion = validBank();
    nullVersion["version"] = QJsonValue::Null;
    EXPECT_NO_THROW(MbtiBank::parse(text(nullVersion)));
}

TEST(MbtiBank, ErrorMessagesNameTheFault) {
    try {
        MbtiBank::parse(text(withQuestion(validBank(), 1, [](QJsonObject& q) { q.remove("facet"); })));
        // Reached only when parse returns normally. Without it the test would pass, because the
        // checks in the handler would not run.
        FAIL() << "parse should fail";
    } catch (const MbtiDataError& e) {
        EXPECT_TRUE(e.message().contains("e1")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("facet")) << e.message().toStdString();
    }
}

TEST(MbtiBank, QuestionsForRotatesThroughTheDimensions) {
    // Dimensions take turns in the order EI, SN, TF, JP, AT, and those with nothing left are
    // passed over: e1 s1 a1, then e2 a2, then a3.
    const MbtiBank bank = MbtiBank::parse(text(validBank()));
    // EI 2, SN 1, AT 3: the larger group fills the tail; file order kept inside each dimension
    EXPECT_EQ(ids(bank.questionsFor(MbtiMode::full)), QStringList({"e1", "s1", "a1", "e2", "a2", "a3"}));
    EXPECT_TRUE(bank.questionsFor(MbtiMode::quick).isEmpty());

    QJsonArray qs;
    // The groups are appended in the reverse of the rotation order, so the expected sequence
    // cannot come from the file's own order.
    for (const char* code : {"AT", "JP", "TF", "SN", "EI"})
        for (int i = 0; i < 2; ++i) qs.append(item(QString::fromLatin1(code) + QString::number(i), code));
    auto b = validBank();
    b["questions"] = qs;
    EXPECT_EQ(ids(MbtiBank::parse(text(b)).questionsFor(MbtiMode::full)),
              QStringList({"EI0", "SN0", "TF0", "JP0", "AT0", "EI1", "SN1", "TF1", "JP1", "AT1"}));
}

TEST(MbtiBank, ModesFilterByTheirFlags) {
    auto b = validBank();
    // a1 gets both flags, s1 only std and e2 only quick. The rotation still applies to what
    // remains: quick gives e2 before a1, although a1 comes first in the file.
    b = withQuestion(b, 0, [](QJsonObject& q) { q["quick"] = true; q["std"] = true; });
    b = withQuestion(b, 3, [](QJsonObject& q) { q["std"] = true; });
    b = withQuestion(b, 4, [](QJsonObject& q) { q["quick"] = true; });
    const MbtiBank bank = MbtiBank::parse(text(b));
    EXPECT_EQ(ids(bank.questionsFor(MbtiMode::quick)), QStringList({"e2", "a1"}));
    EXPECT_EQ(ids(bank.questionsFor(MbtiMode::standard)), QStringList({"s1", "a1"}));
}

TEST(MbtiBank, ModeNames) {
    EXPECT_EQ(mbtiModeName(MbtiMode::quick), "quick");
    EXPECT_EQ(mbtiModeName(MbtiMode::standard), "standard");
    EXPECT_EQ(mbtiModeName(MbtiMode::full), "full");
    EXPECT_EQ(mbtiModeFromName("standard"), MbtiMode::standard);
    EXPECT_EQ(mbtiModeFromName("Full"), std::nullopt);
}

TEST(JsonKeyOrder, FollowsNestedObjectsAndArrays) {
    // The escaped quote in a key and the brace inside a text value would mislead a scan that
    // merely counts quotes or braces. The key is expected back unescaped.
    const QByteArray raw = R"( {"z":1, "a\"q":{"y":[1,{"k2":0,"k1":"}"}],"b":null}, "m":[{"q":1,"p":2}]} )";
    const JsonKeyOrder o = JsonKeyOrder::scan(raw);
    EXPECT_EQ(o.keys(), QStringList({"z", "a\"q", "m"}));
    EXPECT_EQ(o.member("a\"q").keys(), QStringList({"y", "b"}));
    EXPECT_EQ(o.member("a\"q").member("y").at(1).keys(), QStringList({"k2", "k1"}));
    // Known keys follow the text, q before p; extra does not occur there and goes to the end.
    EXPECT_EQ(o.member("m").at(0).ordered({"p", "q", "extra"}), QStringList({"q", "p", "extra"}));
    // A missing member or index gives an empty order, so lookups can be chained without checks.
    EXPECT_TRUE(o.member("none").keys().isEmpty());
    EXPECT_TRUE(o.member("m").at(5).keys().isEmpty());
    // Text that breaks off yields no keys, even though the first key was already complete.
    EXPECT_TRUE(JsonKeyOrder::scan("{\"a\":").keys().isEmpty());
}
