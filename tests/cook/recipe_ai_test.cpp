/*
 * Checks how a free-form model reply becomes a recipe draft, and how the request for it is built.
 * parse() cuts the JSON object out of the surrounding text, repairs values that are loose in type
 * or range, and gives no draft when the name, a named ingredient or a step with text is missing.
 * match() and number() are the helpers behind the list names and the numbers. generate() joins the
 * two halves: it sends the prompt through the gateway and turns an unusable reply into an
 * AiException.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "assistant/ai_service.h"
#include "cook/recipe_ai.h"
#include "support/test_gateway.h"
#include "support/wait_task.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// A usable reply full of loose values: numbers inside text, values out of range, a number among
// the tags, and list entries of the wrong type or without content.
const QString kGood = uR"({"name":"番茄炒蛋","emoji":"🍅","cuisine":"中式家常","dishType":"汤","prepMin":"约15分钟",
"cookMin":900,"servings":"3人份","calories":-20,"tags":["快手"," ",2],"note":" 大火快炒 ",
"ingredients":[{"name":"番茄","amount":"2个","group":"main"},{"name":"鸡蛋","amount":3},"x",{"name":""},
{"name":"生抽","group":"Seasoning"}],
"steps":[{"text":"切块","timer":100000},"打蛋",{"text":""},{"timer":3},{"text":"炒","timer":12.5}]})"_s;

}  // namespace

TEST(RecipeAiTest, ReadsADraft) {
    // Chatter and a code fence surround the object; the parser works on the part between the first
    // and the last brace.
    const auto d = RecipeAi::parse(u"好的，给你：\n```json\n"_s + kGood + u"\n```\n祝好胃口"_s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, u"番茄炒蛋"_s);
    EXPECT_EQ(d->emoji, u"🍅"_s);
    EXPECT_EQ(d->cuisine, u"中式"_s);
    EXPECT_EQ(d->dishType, u"汤类"_s);
    // The digits are taken out of the text. Below, 900 minutes is cut to 600 and negative calories
    // are raised to 0.
    EXPECT_EQ(d->prepMin, 15);
    EXPECT_EQ(d->cookMin, 600);
    EXPECT_EQ(d->servings, 3);
    EXPECT_EQ(d->calories, 0);
    // The blank tag is dropped and the number 2 becomes text.
    EXPECT_EQ(d->tags, (QStringList{u"快手"_s, u"2"_s}));
    EXPECT_EQ(d->note, u"大火快炒"_s);
    // The bare string and the nameless entry are dropped, a numeric amount becomes text, and a
    // missing group means "main". No salt is appended, since a seasoning is already there.
    EXPECT_EQ(d->ingredients, (QList<RecipeDraftIngredient>{{u"番茄"_s, u"2个"_s, u"main"_s},
                                                             {u"鸡蛋"_s, u"3"_s, u"main"_s},
                                                             {u"生抽"_s, u""_s, u"season"_s}}));
    // The timer is capped at 86400, a bare string is a step without a timer, and 12.5 rounds to
    // 13. Entries without text are skipped, even one that has a timer.
    EXPECT_EQ(d->steps, (QList<RecipeDraftStep>{{u"切块"_s, 86400}, {u"打蛋"_s, 0}, {u"炒"_s, 13}}));
}

TEST(RecipeAiTest, ParseTable) {
    // Builds the smallest valid reply. The extra members follow the steps, so they must be empty
    // or begin with a comma.
    auto with = [](const QString& members) {
        return u"{\"name\":\"菜\",\"ingredients\":[{\"name\":\"肉\"}],\"steps\":[\"做\"]"_s + members + u"}"_s;
    };
    struct Case {
        const char* what;
        QString reply;
        bool draft;
    } none[] = {
        {"no braces", u"做不了"_s, false},
        {"last } before first {", u"} 然后 {"_s, false},
        {"malformed", u"{\"name\":}"_s, false},
        {"an array inside braces is still no object", u"{[1]}"_s, false},
        {"no name", u"{\"name\":\" \",\"ingredients\":[{\"name\":\"肉\"}],\"steps\":[\"做\"]}"_s, false},
        {"no named ingredient", u"{\"name\":\"菜\",\"ingredients\":[{\"name\":\"\"},\"肉\"],\"steps\":[\"做\"]}"_s, false},
        {"no step with text", u"{\"name\":\"菜\",\"ingredients\":[{\"name\":\"肉\"}],\"steps\":[\"\",{\"timer\":3}]}"_s, false},
        {"steps not a list", u"{\"name\":\"菜\",\"ingredients\":[{\"name\":\"肉\"}],\"steps\":\"做\"}"_s, false},
        {"smallest draft", with({}), true},
    };
    // The last row is the only one that yields a draft; it shows that the shared base used below
    // is itself valid.
    for (const Case& c : none) EXPECT_EQ(RecipeAi::parse(c.reply).has_value(), c.draft) << c.what;

    const auto bare = RecipeAi::parse(with({}));
    ASSERT_TRUE(bare);
    // Fallbacks for absent members. An unknown cuisine stays empty while the dish type falls back
    // to 其他, and salt is appended because the only ingredient is no seasoning.
    EXPECT_EQ(bare->emoji, u"🍳"_s);
    EXPECT_EQ(bare->cuisine, u""_s);
    EXPECT_EQ(bare->dishType, u"其他"_s);
    EXPECT_EQ(bare->servings, 1);
    EXPECT_EQ(bare->ingredients.last(), (RecipeDraftIngredient{u"盐"_s, u"适量"_s, u"season"_s}));

    // Servings stay within 1 to 20: 0 becomes 1, 50 becomes 20, and 2.5 rounds to 3.
    struct Num {
        const char* members;
        int servings;
    } nums[] = {{R"(,"servings":0)", 1}, {R"(,"servings":50)", 20}, {R"(,"servings":"3人份")", 3}, {R"(,"servings":2.5)", 3}};
    for (const Num& n : nums) EXPECT_EQ(RecipeAi::parse(with(QString::fromUtf8(n.members)))->servings, n.servings) << n.members;

    const std::pair<QString, QString> groups[] = {{u"Seasoning"_s, u"season"_s}, {u"调料"_s, u"season"_s},
                                                  {u"酱料"_s, u"season"_s},      {u"辅料"_s, u"main"_s}};
    for (const auto& [sent, group] : groups) {
        // Only the first ingredient's group varies. The second is always a seasoning, so the salt
        // fallback plays no part.
        const auto d = RecipeAi::parse(u"{\"name\":\"菜\",\"ingredients\":[{\"name\":\"肉\",\"group\":\""_s + sent +
                                       u"\"},{\"name\":\"葱\",\"group\":\"season\"}],\"steps\":[\"做\"]}"_s);
        EXPECT_EQ(d->ingredients.first().group, group) << sent.toStdString();
    }
    // All seasonings: no salt is added.
    const auto seasons = RecipeAi::parse(u"{\"name\":\"菜\",\"ingredients\":[{\"name\":\"糖\",\"group\":\"season\"}],\"steps\":[\"做\"]}"_s);
    EXPECT_EQ(seasons->ingredients.size(), 1);
}

TEST(RecipeAiTest, MatchAndNumber) {
    EXPECT_EQ(RecipeAi::match(cookCuisines(), u"川菜"_s), std::nullopt);
    EXPECT_EQ(RecipeAi::match(cookCuisines(), u"意大利菜"_s), std::nullopt);
    // A name matches when it contains a listed one, as here, or when a listed one contains it, as
    // 汤 does in 汤类. Empty text must be refused explicitly, as it is contained in every name.
    EXPECT_EQ(RecipeAi::match(cookCuisines(), u"日式料理"_s), u"日式"_s);
    EXPECT_EQ(RecipeAi::match(cookCuisines(), u"中式家常"_s), u"中式"_s);
    EXPECT_EQ(RecipeAi::match(cookDishTypes(), u"汤"_s), u"汤类"_s);
    EXPECT_EQ(RecipeAi::match(cookDishTypes(), u""_s), std::nullopt);
    EXPECT_EQ(RecipeAi::number(QJsonValue(u"约15分钟"_s)), 15);
    EXPECT_EQ(RecipeAi::number(QJsonValue(u"-5"_s)), -5);
    // Halves round away from zero: 12.5 gives 13 and -12.5 gives -13. Null, undefined and booleans
    // count as 0.
    EXPECT_EQ(RecipeAi::number(QJsonValue(12.5)), 13);
    EXPECT_EQ(RecipeAi::number(QJsonValue(-12.5)), -13);
    EXPECT_EQ(RecipeAi::number(QJsonValue()), 0);
    EXPECT_EQ(RecipeAi::number(QJsonValue(QJsonValue::Undefined)), 0);
    EXPECT_EQ(RecipeAi::number(QJsonValue(true)), 0);
    EXPECT_EQ(cookCuisines().size(), 19);
    EXPECT_EQ(cookDishTypes().size(), 17);
}

TEST(RecipeAiTest, PromptLines) {
    const QStringList lines = RecipeAi::prompt(u"  冰箱里有鸡蛋  "_s).split(u'\n');
    // Checked with ASSERT because the fixed indexes below would run past the end of a shorter
    // prompt.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], u"请把下面的需求整理成一份食谱，严格按这个 JSON 结构输出："_s);
    EXPECT_EQ(lines[1],
              uR"({"name":"菜名","emoji":"一个食物 emoji","cuisine":"菜系","dishType":"类型","prepMin":10,"cookMin":15,"servings":2,"calories":300,"tags":["快手","家常"],"note":"一句实用小贴士","ingredients":[{"name":"番茄","amount":"2个","group":"main"},{"name":"盐","amount":"适量","group":"season"}],"steps":[{"text":"先做什么","timer":0},{"text":"再做什么","timer":180}]})"_s);
    EXPECT_EQ(lines[2], u""_s);
    EXPECT_TRUE(lines[4].startsWith(u"1. cuisine 只能是：中式、意式、"_s));
    EXPECT_TRUE(lines[4].endsWith(u"巴西菜、加勒比菜。"_s));
    // Built from the same list that match() is given above, so the choices offered and the names
    // recognised stay in step.
    EXPECT_EQ(lines[5], u"2. dishType 只能是："_s + cookDishTypes().join(u"、"_s) + u"。"_s);
    EXPECT_EQ(lines[12], u""_s);
    EXPECT_EQ(lines[13], u"用户需求：冰箱里有鸡蛋"_s);
}

TEST(RecipeAiTest, GenerateAsksTheGateway) {
    TestGateway gw;
    gw.complete(u"```"_s + kGood + u"```"_s);
    const RecipeDraft d = waitTask(RecipeAi::generate(u" 番茄和蛋 "_s));
    EXPECT_EQ(d.name, u"番茄炒蛋"_s);
    const QJsonObject body = gw.lastBody();
    EXPECT_EQ(body.value(u"max_tokens").toInt(), 1800);
    EXPECT_DOUBLE_EQ(body.value(u"temperature").toDouble(), 0.45);
    const QJsonArray messages = body.value(u"messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value(u"content").toString(), RecipeAi::systemText());
    EXPECT_EQ(messages[1].toObject().value(u"content").toString(), RecipeAi::prompt(u"番茄和蛋"_s));

    gw.complete(u"我不会做菜"_s);
    try {
        waitTask(RecipeAi::generate(u"x"_s));
        // FAIL records the failure and returns from the test; it does not throw, so the handler
        // below only sees what generate() threw.
        FAIL() << "no draft expected";
    } catch (const AiException& e) {
        EXPECT_EQ(e.message, u"AI 没整理好，换个说法再试一次"_s);
    }
    // An error from the gateway itself surfaces as the same exception type as an unreadable reply.
    gw.reply({.status = 500, .body = R"({"error":{"message":"忙"}})"});
    EXPECT_THROW(waitTask(RecipeAi::generate(u"x"_s)), AiException);
}
