/*
 * Checks that TypeLibrary::parse turns JSON text into types that keep file order and can be found
 * by code, and that malformed input throws MbtiDataError instead of giving a partial library. A
 * small valid document of two types is built in memory, changed where a test needs it, and
 * serialised for parse. Each case in the malformed table starts from that valid document and
 * breaks it in one way, so the throw can be put down to that one change.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

#include "mbti/type_library.h"

namespace {

// A complete record with the fields the malformed cases later remove or retype. The empty pitfalls
// array is deliberate input: an empty list is valid, a missing or mistyped field is not.
QJsonObject type(const QString& code, const QString& name) {
    return {{"code", code}, {"name", name}, {"group", "组"}, {"tagline", "一句话"},
            {"keywords", QJsonArray{"k1", "k2"}}, {"strengths", QJsonArray{"s"}}, {"pitfalls", QJsonArray{}},
            {"scenes", QJsonObject{{"work", "w"}, {"love", "l"}}}, {"growth", QJsonArray{"g"}},
            {"stack", QJsonArray{"Ni", "Te"}}, {"stackText", "说明"}};
}

QJsonObject library() {
    return {{"groups", QJsonObject{{"nt", QJsonObject{{"name", "组"}, {"desc", "描述"}}}}},
            {"types", QJsonArray{type("INTJ", "甲"), type("ENFP", "乙")}}};
}

QByteArray libraryText(const QJsonObject& o) { return QJsonDocument(o).toJson(); }

// Applies edit to one type of the valid library, 0 for INTJ and 1 for ENFP. Qt's toArray and
// toObject return copies, so the object must be put back into the array and the array into the
// library, or the edit would be lost.
QJsonObject editType(int index, const std::function<void(QJsonObject&)>& edit) {
    auto lib = library();
    auto types = lib["types"].toArray();
    auto t = types[index].toObject();
    edit(t);
    types[index] = t;
    lib["types"] = types;
    return lib;
}

}  // namespace

TEST(TypeLibrary, ParsesTypesInFileOrder) {
    const TypeLibrary lib = TypeLibrary::parse(libraryText(library()));
    ASSERT_EQ(lib.types().size(), 2);
    EXPECT_EQ(lib.types()[0].code, "INTJ");
    const auto t = lib.byCode("ENFP");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "乙");
    EXPECT_EQ(t->keywords, QStringList({"k1", "k2"}));
    EXPECT_EQ(t->stack, QStringList({"Ni", "Te"}));
    EXPECT_TRUE(t->pitfalls.isEmpty());
    EXPECT_EQ(t->scene("love"), std::optional<QString>("l"));
    // A scene the file does not hold gives nullopt, which callers can tell from a scene whose text
    // is empty.
    EXPECT_EQ(t->scene("stress"), std::nullopt);
    EXPECT_FALSE(lib.byCode("ENFP-T"));  // callers pass the four letters
    EXPECT_FALSE(lib.byCode("XXXX"));
}

TEST(TypeLibrary, ScenesKeepFileOrderAndTakeTextForms) {
    // Written as raw text because QJsonObject keeps its keys sorted, so a document built from it
    // could not show that scenes keep the order of the file. The values also cover a number, a
    // fraction, null and a boolean, each of which is read as its text form.
    const QByteArray raw = R"({"groups":{},"types":[{"code":"ISTP","name":"n","group":"g","tagline":"t",
        "keywords":[],"strengths":[],"pitfalls":[],"growth":[],"stack":[],"stackText":"s",
        "scenes":{"work":"w","stress":3,"love":2.5,"social":null,"extra":true}}]})";
    const auto t = TypeLibrary::parse(raw).byCode("ISTP");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->scenes.size(), 5);
    EXPECT_EQ(t->scenes[0], std::make_pair(QString("work"), QString("w")));
    EXPECT_EQ(t->scenes[1], std::make_pair(QString("stress"), QString("3")));
    EXPECT_EQ(t->scenes[2], std::make_pair(QString("love"), QString("2.5")));
    EXPECT_EQ(t->scenes[3], std::make_pair(QString("social"), QString("null")));
    EXPECT_EQ(t->scenes[4], std::make_pair(QString("extra"), QString("true")));
}

TEST(TypeLibrary, ALaterEntryWithTheSameCodeWins) {
    auto lib = library();
    auto types = lib["types"].toArray();
    types.append(type("INTJ", "丙"));
    lib["types"] = types;
    const TypeLibrary parsed = TypeLibrary::parse(libraryText(lib));
    // Three entries go in and two come out: the second INTJ replaces the content of the first and
    // adds no new place.
    ASSERT_EQ(parsed.types().size(), 2);
    EXPECT_EQ(parsed.types()[0].code, "INTJ");  // keeps its first place
    EXPECT_EQ(parsed.byCode("INTJ")->name, "丙");
}

TEST(TypeLibrary, MalformedFilesFailTheLoad) {
    using Make = std::function<QJsonObject()>;
    // The stackText case edits the second type, so validation has to go past the first one. The
    // growth case puts a number after a valid string: list items must be strings, while scene
    // values of other kinds are turned into text.
    struct Case { const char* name; Make make; } cases[] = {
        {"no groups", [] { auto l = library(); l.remove("groups"); return l; }},
        {"groups is an array", [] { auto l = library(); l["groups"] = QJsonArray{}; return l; }},
        {"group without desc", [] { auto l = library(); l["groups"] = QJsonObject{{"x", QJsonObject{{"name", "n"}}}}; return l; }},
        {"group is a text", [] { auto l = library(); l["groups"] = QJsonObject{{"x", "n"}}; return l; }},
        {"no types", [] { auto l = library(); l.remove("types"); return l; }},
        {"type is not an object", [] { auto l = library(); l["types"] = QJsonArray{1}; return l; }},
        {"no stackText", [] { return editType(1, [](QJsonObject& t) { t.remove("stackText"); }); }},
        {"code is a number", [] { return editType(0, [](QJsonObject& t) { t["code"] = 1234; }); }},
        {"keywords is a text", [] { return editType(0, [](QJsonObject& t) { t["keywords"] = "a"; }); }},
        {"growth holds a number", [] { return editType(0, [](QJsonObject& t) { t["growth"] = QJsonArray{"a", 1}; }); }},
        {"no scenes", [] { return editType(0, [](QJsonObject& t) { t.remove("scenes"); }); }},
        {"scenes is an array", [] { return editType(0, [](QJsonObject& t) { t["scenes"] = QJsonArray{}; }); }},
    };
    for (const auto& c : cases) EXPECT_THROW(TypeLibrary::parse(libraryText(c.make())), MbtiDataError) << c.name;
    // Text that is not JSON at all fails with the same exception as a wrong structure, so a caller
    // needs one handler.
    EXPECT_THROW(TypeLibrary::parse("nope"), MbtiDataError);
}
