/*
 * Fixes how JSON from the back end becomes the app's records and how those records are written
 * again. Reading is lenient: a field that is missing, null or of the wrong type takes a default
 * instead of failing the record, and tables of small cases mark the borders. Writing is compared
 * byte for byte, so key order and the choice between null and empty text count too. The written
 * form is then read back to see what survives. The tests share two parsing helpers and no state.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "services/models.h"

namespace {

QJsonObject obj(const char* json) {
    QJsonParseError err{};
    const auto doc = QJsonDocument::fromJson(QByteArray(json), &err);
    // A typo in a literal would otherwise give an empty object, which could pass for a record full
    // of defaults.
    EXPECT_EQ(err.error, QJsonParseError::NoError) << json;
    return doc.object();
}

// A QJsonDocument holds an object or an array at its top, so the value is wrapped in brackets and
// taken out again as element 0.
QJsonValue val(const char* json) {
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

}  // namespace

TEST(Models, TextFormOfJsonValues) {
    // Texts inside a list or map lose their quotes, and large exponents gain a plus sign. Whole
    // numbers keep all their digits, as 1700000000123 shows.
    struct Case {
        const char* json;
        const char* text;
    } cases[] = {
        {R"("abc")", "abc"},  {"5", "5"},         {"-12", "-12"},     {"5.5", "5.5"},
        {"12.9", "12.9"},     {"1e21", "1e+21"},  {"1.5e-7", "1.5e-7"}, {"true", "true"},
        {"false", "false"},   {"null", "null"},   {R"(["a",3,null])", "[a, 3, null]"},
        {R"({"k":1})", "{k: 1}"}, {"1700000000123", "1700000000123"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonTextForm(val(c.json)), QString::fromUtf8(c.text)) << c.json;
    // A missing key reads as Undefined and gets the same text as null. This is why a record
    // without an id ends up with the text "null" as its id.
    EXPECT_EQ(jsonTextForm(QJsonValue(QJsonValue::Undefined)), QStringLiteral("null"));
    // Qt keeps no difference between 5.0 and 5.
    EXPECT_EQ(jsonTextForm(QJsonValue(5.0)), QStringLiteral("5"));
    EXPECT_EQ(jsonTextForm(val("5.0")), QStringLiteral("5"));
}

TEST(Models, IntegerFieldsAreLenient) {
    // Numbers are cut toward zero, 12.9 to 12 and -12.9 to -12, and stop at the ends of int when
    // they are too large. Text has to hold a whole number, with spaces around it allowed, so
    // "12.9" as text gives 0. Booleans, lists and objects give 0 as well.
    struct Case {
        const char* likes;  // JSON of the "likes" value, nullptr for missing
        // The smallest int is written as -2147483647 - 1 in the table, because 2147483648 alone
        // does not fit an int and the minus sign is applied after it.
        int expected;
    } cases[] = {
        {nullptr, 0},       {"12", 12},         {R"("12")", 12},     {"12.9", 12},       {"-12.9", -12},
        {R"("12.9")", 0},   {R"("abc")", 0},    {R"("")", 0},        {"null", 0},        {"true", 0},
        {R"(" 42 ")", 42},  {R"("-7")", -7},    {"[1]", 0},          {R"({"a":1})", 0},  {"1e300", 2147483647},
        {"-1e300", -2147483647 - 1},           {R"("99999999999")", 2147483647},
    };
    for (const auto& c : cases) {
        // nullptr leaves the key out altogether, which is a different input from a null value.
        const QByteArray json = c.likes ? QByteArray(R"({"likes":)") + c.likes + "}" : QByteArray("{}");
        EXPECT_EQ(Post::fromJson(obj(json.constData())).likes, c.expected) << json.constData();
    }
    // Time stamps keep all 64 bits.
    EXPECT_EQ(Post::fromJson(obj(R"({"ts":1700000000123})")).ts, 1700000000123LL);
    // As text it needs 64 bits too. Read by the rule for likes it would stop at 2147483647.
    EXPECT_EQ(Post::fromJson(obj(R"({"ts":"1700000000123"})")).ts, 1700000000123LL);
}

TEST(Models, EmptyPostTakesEveryDefault) {
    const Post p = Post::fromJson(QJsonObject());
    // The id takes the text form of a missing value, while nick and text below fall back to an
    // empty text.
    EXPECT_EQ(p.id, QStringLiteral("null"));
    EXPECT_TRUE(p.nick.isEmpty());
    EXPECT_TRUE(p.text.isEmpty());
    EXPECT_FALSE(p.av);
    EXPECT_FALSE(p.voice);
    EXPECT_EQ(p.likes, 0);
    EXPECT_EQ(p.hugs, 0);
    EXPECT_EQ(p.voiceDur, 0);
    EXPECT_EQ(p.nComments, 0);
    EXPECT_EQ(p.ts, 0);
    EXPECT_TRUE(p.imgs.isEmpty());
    EXPECT_TRUE(p.comments.isEmpty());
    EXPECT_FALSE(p.anon || p.mine || p.liked || p.hugged);
}

TEST(Models, PostFields) {
    const Post p = Post::fromJson(obj(R"({
        "id": 17, "anon": "true", "nick": "Ann", "av": "", "mine": true, "text": 5, "likes": "3", "hugs": 2.7,
        "voice": "/v.m4a", "voiceDur": "4", "imgs": ["a", 3, null, 1.5], "liked": 1, "hugged": true,
        "nComments": 2, "ts": 99,
        "comments": [{"id": "c1", "nick": "B", "anon": true, "replyTo": 7, "bot": true}, "skip", 3, null,
                     {"id": null, "imgs": "x", "voice": null, "mine": true}]
    })"));
    EXPECT_EQ(p.id, QStringLiteral("17"));
    EXPECT_FALSE(p.anon);  // only the boolean true counts
    // An empty text is still a value: the optional is set and holds "". A missing av leaves it
    // unset.
    EXPECT_EQ(p.av, QString(""));
    EXPECT_TRUE(p.mine);
    EXPECT_EQ(p.text, QStringLiteral("5"));
    EXPECT_EQ(p.likes, 3);
    EXPECT_EQ(p.hugs, 2);
    EXPECT_EQ(p.voice, QStringLiteral("/v.m4a"));
    EXPECT_EQ(p.voiceDur, 4);
    // Elements of another type are turned into text, not dropped, so the null stays in the list as
    // "null".
    EXPECT_EQ(p.imgs, (QStringList{"a", "3", "null", "1.5"}));
    // As with anon, a 1 in place of true does not count.
    EXPECT_FALSE(p.liked);
    EXPECT_TRUE(p.hugged);
    // Of five entries just the two objects are kept. Unlike the picture list, the comment list
    // drops what does not fit.
    ASSERT_EQ(p.comments.size(), 2);
    EXPECT_EQ(p.comments[0].id, QStringLiteral("c1"));
    EXPECT_EQ(p.comments[0].replyTo, QStringLiteral("7"));
    EXPECT_TRUE(p.comments[0].bot);
    EXPECT_EQ(p.comments[1].id, QStringLiteral("null"));
    EXPECT_TRUE(p.comments[1].imgs.isEmpty());  // a single text is no list
    EXPECT_FALSE(p.comments[1].voice);
    EXPECT_TRUE(p.comments[1].mine);
    EXPECT_FALSE(p.comments[1].av);
}

TEST(Models, PostCopyWithChangesOnlyWhatIsGiven) {
    const Post p = Post::fromJson(obj(R"({"id":"p","likes":3,"liked":false,"nComments":1,"comments":[{"id":"c"}],"text":"t"})"));
    // Fields not named in the braces stay unset and keep the value of p. Designated initialisers
    // have to follow the order in which the fields are declared.
    const Post liked = p.copyWith({.liked = true, .likes = 4});
    EXPECT_TRUE(liked.liked);
    EXPECT_EQ(liked.likes, 4);
    EXPECT_EQ(liked.nComments, 1);
    EXPECT_EQ(liked.comments, p.comments);
    EXPECT_EQ(liked.text, QStringLiteral("t"));
    EXPECT_EQ(p.copyWith({}), p);
    // An empty list and a 0 are real changes here, told apart from "not given" because each change
    // is optional.
    const Post cleared = p.copyWith({.comments = QList<PostComment>{}, .nComments = 0});
    EXPECT_TRUE(cleared.comments.isEmpty());
    EXPECT_EQ(cleared.nComments, 0);
    EXPECT_EQ(cleared.likes, 3);
    EXPECT_FALSE(p.liked);  // the original stays as it was
}

TEST(Models, InboxItem) {
    const InboxItem empty = InboxItem::fromJson(QJsonObject());
    // id, postId and type become the text "null" when missing, while nick becomes empty, so code
    // that looks for a missing id cannot test for an empty text.
    EXPECT_EQ(empty.id, QStringLiteral("null"));
    EXPECT_EQ(empty.postId, QStringLiteral("null"));
    EXPECT_EQ(empty.type, QStringLiteral("null"));
    EXPECT_TRUE(empty.nick.isEmpty());
    EXPECT_FALSE(empty.unread);

    const InboxItem i = InboxItem::fromJson(
        obj(R"({"id":3,"postId":"p1","type":"like","nick":"A","anon":true,"text":"t","postText":"pt","ts":"5","unread":true})"));
    EXPECT_EQ(i.id, QStringLiteral("3"));
    EXPECT_EQ(i.postId, QStringLiteral("p1"));
    EXPECT_EQ(i.type, QStringLiteral("like"));
    EXPECT_TRUE(i.anon);
    EXPECT_EQ(i.postText, QStringLiteral("pt"));
    EXPECT_EQ(i.ts, 5);
    EXPECT_TRUE(i.unread);
}

TEST(Models, UserDecoding) {
    struct Case {
        const char* json;
        // Month and day are read one by one, and a part that is no whole number stays unset: 7.5
        // gives nothing here, where likes would cut it to 7. The text "7" is accepted. A bday that
        // is not an object gives neither part.
        std::optional<int> month;
        std::optional<int> day;
        // Only the boolean false means an unfinished profile. Missing, null, the text "false" and
        // 0 all count as done.
        bool profileDone;
    } cases[] = {
        {R"({"name":"A","bday":{"month":"7","day":3}})", 7, 3, true},
        {R"({"name":"A","bday":"7-3"})", std::nullopt, std::nullopt, true},
        {R"({"name":"A","bday":null,"profileDone":null})", std::nullopt, std::nullopt, true},
        {R"({"name":"A","bday":{"month":7.5,"day":"x"}})", std::nullopt, std::nullopt, true},
        {R"({"name":"A","bday":{"month":null,"day":[3]}})", std::nullopt, std::nullopt, true},
        {R"({"name":"A","bday":{"month":12}})", 12, std::nullopt, true},
        {R"({"name":"A","profileDone":false})", std::nullopt, std::nullopt, false},
        {R"({"name":"A","profileDone":"false"})", std::nullopt, std::nullopt, true},
        {R"({"name":"A","profileDone":0})", std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto u = User::fromJson(obj(c.json));
        // Stops here if there is no user, since the lines below read through u.
        ASSERT_TRUE(u);
        EXPECT_EQ(u->name, QStringLiteral("A"));
        EXPECT_EQ(u->month, c.month);
        EXPECT_EQ(u->day, c.day);
        EXPECT_EQ(u->profileDone, c.profileDone);
    }
    // Whatever is not an object gives no user at all, in contrast to the empty object below, which
    // gives a user with an empty name.
    for (const char* none : {"null", R"("Ann")", "[1]", "3"}) EXPECT_FALSE(User::fromJson(val(none))) << none;
    EXPECT_FALSE(User::fromJson(QJsonValue(QJsonValue::Undefined)));

    const auto bare = User::fromJson(QJsonObject());
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->name.isEmpty());
    EXPECT_FALSE(bare->av);
}

TEST(Models, UserStoredFormRoundTrips) {
    User u{.name = "Ann", .av = "/av/1.jpg", .month = 7, .day = 3, .profileDone = false};
    // QJsonObject sorts its keys, so "name" before "av" could not come from it; the type that
    // toJson returns keeps the written order. Month and day are flat in the record but nested
    // under "bday" here.
    EXPECT_EQ(u.toJson().toJson(), QByteArray(R"({"name":"Ann","av":"/av/1.jpg","bday":{"month":7,"day":3},"profileDone":false})"));
    // toJsonValue turns the ordered form into Qt's own type, which is what fromJson reads. Order
    // no longer matters at this point.
    EXPECT_EQ(User::fromJson(u.toJson().toJsonValue()), u);

    User noBday{.name = "B"};
    // An unset av or birthday is written as null, not left out, so the stored form has the same
    // keys for each user.
    EXPECT_EQ(noBday.toJson().toJson(), QByteArray(R"({"name":"B","av":null,"bday":null,"profileDone":true})"));
    EXPECT_EQ(User::fromJson(noBday.toJson().toJsonValue()), noBday);

    // Without a month there is no birthday at all, whatever the day says.
    User dayOnly{.name = "C", .day = 4};
    EXPECT_EQ(dayOnly.toJson().toJson(), QByteArray(R"({"name":"C","av":null,"bday":null,"profileDone":true})"));
}

TEST(Models, BoardEntry) {
    // The rank arrives as text and the score with a fraction; they follow the same rules as likes,
    // so 2048.9 is cut to 2048.
    const BoardEntry b = BoardEntry::fromJson(obj(R"({"rank":"1","name":"Ann","av":null,"score":2048.9,"ts":3,"you":true})"));
    EXPECT_EQ(b.rank, 1);
    EXPECT_EQ(b.name, QStringLiteral("Ann"));
    EXPECT_FALSE(b.av);
    EXPECT_EQ(b.score, 2048);
    EXPECT_EQ(b.ts, 3);
    EXPECT_TRUE(b.you);
    // Reading an empty object has to agree with the defaults in the declaration of BoardEntry.
    EXPECT_EQ(BoardEntry::fromJson(QJsonObject()), BoardEntry{});
}

TEST(Models, RecipeFamilyDefaults) {
    const Recipe r = Recipe::fromJson(QJsonObject());
    EXPECT_EQ(r.emoji, QStringLiteral("🍳"));
    EXPECT_EQ(r.visibility, QStringLiteral("private"));
    EXPECT_FALSE(r.owner);
    EXPECT_FALSE(r.mine);
    EXPECT_EQ(Recipe::fromJson(obj(R"({"emoji":null,"visibility":null})")).emoji, QStringLiteral("🍳"));
    EXPECT_EQ(Recipe::fromJson(obj(R"({"emoji":""})")).emoji, QString(""));  // only missing or null takes the default

    const FridgeItem f = FridgeItem::fromJson(obj(R"({"name":"蛋"})"));
    EXPECT_EQ(f.name, QStringLiteral("蛋"));
    EXPECT_EQ(f.qty, QStringLiteral("1"));
    EXPECT_EQ(f.unit, QStringLiteral("个"));
    // The quantity is a text, so 2.5 keeps its fraction instead of being cut to 2.
    EXPECT_EQ(FridgeItem::fromJson(obj(R"({"qty":2.5,"unit":null,"id":4})")).qty, QStringLiteral("2.5"));
    EXPECT_EQ(FridgeItem::fromJson(obj(R"({"id":4})")).id, QStringLiteral("4"));

    EXPECT_EQ(CookIngredient::fromJson(QJsonObject()).group, QStringLiteral("main"));
    EXPECT_EQ(CookStep::fromJson(obj(R"({"timer":"3"})")).timer, 3);
    // The text "true" does not tick an item off; a boolean is needed, as in Post.
    EXPECT_FALSE(ShoppingItem::fromJson(obj(R"({"done":"true"})")).done);
    // Cut, not rounded: 4.6 gives 4 and not 5.
    EXPECT_EQ(CookDiary::fromJson(obj(R"({"rating":4.6})")).rating, 4);
}

TEST(Models, RecipeRoundTripDropsWhatTheBackEndOwns) {
    // This input is loose in places, and the written form below shows how each is settled: the tag
    // 2 becomes "2", prepMin "5" becomes 5, calories 120.7 become 120, the stray "x" among the
    // ingredients disappears, and a missing amount, img or timer is filled in as "" or 0.
    const char* sent = R"({"id":"r1","name":"番茄炒蛋","emoji":"🍅","tags":["快手",2],"cuisine":"川","dishType":"热菜",)"
                       R"("cover":"/img/c.jpg","prepMin":"5","cookMin":10,"calories":120.7,"source":"ai","servings":2,)"
                       R"("ingredients":[{"name":"番茄","amount":"2个","group":"main"},"x",{"name":"盐","group":"season"}],)"
                       R"("steps":[{"text":"炒","img":"","timer":3},{"text":"盛"}],"note":"n",)"
                       R"("diary":[{"id":"d1","date":"2025-05-01","tweaks":"少盐","rating":5,"result":"好","ts":7}],)"
                       R"("visibility":"public","createdAt":1700000000000,"updatedAt":1700000000500,)"
                       R"("owner":"Ann","ownerAv":"/a.jpg","fromOwner":"Bob","mine":true,"cookCount":9})";
    const Recipe r = Recipe::fromJson(obj(sent));
    EXPECT_EQ(r.owner, QStringLiteral("Ann"));
    EXPECT_EQ(r.updatedAt, 1700000000500LL);
    EXPECT_TRUE(r.mine);
    EXPECT_EQ(r.ingredients.size(), 2);
    EXPECT_EQ(r.ingredients[1].group, QStringLiteral("season"));
    EXPECT_EQ(r.steps[1].timer, 0);

    const QByteArray written = r.toJson().toJson();
    // updatedAt, owner, ownerAv and mine are absent although r holds them, while fromOwner and
    // createdAt are written.
    EXPECT_EQ(written,
              QByteArray(R"({"id":"r1","name":"番茄炒蛋","emoji":"🍅","tags":["快手","2"],"cuisine":"川","dishType":"热菜",)"
                         R"("cover":"/img/c.jpg","prepMin":5,"cookMin":10,"calories":120,"source":"ai","servings":2,)"
                         R"("ingredients":[{"name":"番茄","amount":"2个","group":"main"},{"name":"盐","amount":"","group":"season"}],)"
                         R"("steps":[{"text":"炒","img":"","timer":3},{"text":"盛","img":"","timer":0}],"note":"n",)"
                         R"("diary":[{"id":"d1","date":"2025-05-01","tweaks":"少盐","rating":5,"result":"好","ts":7}],)"
                         R"("fromOwner":"Bob","visibility":"public","createdAt":1700000000000})"));

    // Reading the written form back loses only the back end's fields.
    Recipe back = Recipe::fromJson(obj(written.constData()));
    // Starts from r and clears just what toJson leaves out, so any further field lost on the way
    // would show up as a difference.
    Recipe expected = r;
    expected.updatedAt = 0;
    expected.owner.reset();
    expected.ownerAv.reset();
    expected.mine = false;
    EXPECT_EQ(back, expected);
    // Writing a second time gives the same bytes, so saving a recipe again does not change it
    // further.
    EXPECT_EQ(back.toJson().toJson(), written);
}

TEST(Models, SmallRecordsRoundTrip) {
    // The values are given by position, so the order of the fields in the struct matters: a new
    // field in the middle would shift those after it.
    const FridgeItem f{"f1", "牛奶", "2", "盒", "2025-05-01", "2025-05-08"};
    EXPECT_EQ(f.toJson().toJson(),
              QByteArray(R"({"id":"f1","name":"牛奶","qty":"2","unit":"盒","buyDate":"2025-05-01","expDate":"2025-05-08"})"));
    // FridgeItem::fromJson is given an object, hence the extra toObject(), while User::fromJson
    // takes any value and decides for itself.
    EXPECT_EQ(FridgeItem::fromJson(f.toJson().toJsonValue().toObject()), f);

    const ShoppingItem s{"s1", "葱", true};
    EXPECT_EQ(s.toJson().toJson(), QByteArray(R"({"id":"s1","text":"葱","done":true})"));
    EXPECT_EQ(ShoppingItem::fromJson(s.toJson().toJsonValue().toObject()), s);

    const CookDiary d{"d1", "2025-05-01", "t", 4, "r", 1700000000000LL};
    // The time stamp needs 64 bits here too, and is written in full digits, not with an exponent.
    EXPECT_EQ(d.toJson().toJson(),
              QByteArray(R"({"id":"d1","date":"2025-05-01","tweaks":"t","rating":4,"result":"r","ts":1700000000000})"));
    EXPECT_EQ(CookDiary::fromJson(d.toJson().toJsonValue().toObject()), d);
}

TEST(Models, ListOfSkipsNonObjects) {
    const auto items = listOf<ShoppingItem>(val(R"([{"id":"a"},1,"b",null,[],{"id":"c"}])"));
    // Two of six entries are objects and stay in their order. The empty array inside the list
    // counts as no object either.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, QStringLiteral("a"));
    EXPECT_EQ(items[1].id, QStringLiteral("c"));
    // A lone object is not taken as a list of one. With the missing value below this means a
    // caller can pass a field on without first checking that it is an array.
    EXPECT_TRUE(listOf<ShoppingItem>(val(R"({"id":"a"})")).isEmpty());
    EXPECT_TRUE(listOf<ShoppingItem>(QJsonValue(QJsonValue::Undefined)).isEmpty());
}
