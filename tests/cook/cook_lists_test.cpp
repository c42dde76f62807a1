/*
 * Runs the shopping and fridge lists against a local HTTP server that plays the back end. An edit
 * shows in the list at once and is then saved in the background, so the tests wait until saving()
 * is false before they look at ids, request bodies and toasts. Ids come from the server's reply
 * while keys belong to the rows in memory, and rows are addressed by key because an id can be
 * empty or shared. The last test leaves the network aside and checks the expiry and quantity
 * rules.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cook/cook_lists.h"
#include "services/api.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// Flattens each row to text, an optional tick and "#id", so one comparison covers order, state and
// id. A row that has no id yet ends in a bare "#".
QStringList texts(const ShoppingList& list) {
    QStringList out;
    for (const auto& e : list.entries()) out.append(e.item.text + (e.item.done ? u"✓"_s : QString()) + u'#' + e.item.id);
    return out;
}

// The back end stores what it is sent and gives every item an id.
HttpReply storeShopping(const HttpRequest& req, int delayMs) {
    QJsonArray out;
    int n = 0;
    for (const QJsonValue& v : req.json().toObject().value(u"shopping"_s).toArray()) {
        QJsonObject o = v.toObject();
        // The counter starts again with each request and only fills empty ids, so items first sent
        // in different requests can both become "s1".
        if (o.value(u"id"_s).toString().isEmpty()) o.insert(u"id"_s, u"s"_s + QString::number(++n));
        out.append(o);
    }
    return {.body = QJsonDocument(QJsonObject{{u"shopping"_s, out}}).toJson(QJsonDocument::Compact), .delayMs = delayMs};
}

class CookListsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Api::setBaseUrl(server.url(u"/plenkapi"_s));
    }
    void TearDown() override {
        // The base URL outlives the test, so it is cleared before the server member is destroyed.
        Api::setBaseUrl({});
        AppFixture::TearDown();
    }
    TestServer server;
    QStringList toasts;
    CookToast toast = [this](const QString& t) { toasts.append(t); };
};

}  // namespace

TEST_F(CookListsTest, ShoppingEditsShowAtOnceAndTheReplyGivesIds) {
    server.setHandler([](const HttpRequest& r) { return storeShopping(r, 0); });
    ShoppingList list({}, toast);
    EXPECT_FALSE(list.add(u"   "_s));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(list.add(u" 牛奶 "_s));
    EXPECT_EQ(texts(list), QStringList{u"牛奶#"_s});
    ASSERT_TRUE(waitUntil([&] { return !list.saving(); }));
    EXPECT_EQ(texts(list), QStringList{u"牛奶#s1"_s});
    const quint64 key = list.entries()[0].key;  // a row keeps its key across the answer
    list.add(u"牛奶"_s);
    list.toggle(key);
    ASSERT_TRUE(waitUntil([&] { return !list.saving(); }));
    // Both rows carry "s1" because the handler counts afresh per request. Removing the second by
    // key must therefore leave the first one alone.
    EXPECT_EQ(texts(list), (QStringList{u"牛奶✓#s1"_s, u"牛奶#s1"_s}));
    list.removeItem(list.entries()[1].key);
    ASSERT_TRUE(waitUntil([&] { return !list.saving(); }));
    EXPECT_EQ(texts(list), QStringList{u"牛奶✓#s1"_s});
    EXPECT_EQ(server.lastRequest().body, R"({"shopping":[{"id":"s1","text":"牛奶","done":true}]})");
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(CookListsTest, SavesRunOneAtATimeAndLateRepliesNeverRevert) {
    // The first answer is slow; edits made meanwhile go in one later request.
    int calls = 0;
    server.setHandler([&calls](const HttpRequest& r) { return storeShopping(r, ++calls == 1 ? 300 : 0); });
    ShoppingList list({}, toast);
    list.add(u"a"_s);
    // The first request has to be in flight before "b" and "c" are added; otherwise they could
    // travel with "a" and there would be no second save to check.
    ASSERT_TRUE(server.waitForRequests(1));
    list.add(u"b"_s);
    list.add(u"c"_s);
    list.toggle(list.entries()[0].key);
    EXPECT_EQ(server.requestCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return !list.saving(); }));
    ASSERT_EQ(server.requestCount(), 2);
    // The first answer (only "a") was never applied over the newer edits.
    EXPECT_EQ(server.requests()[1].body,
              R"({"shopping":[{"id":"","text":"a","done":true},{"id":"","text":"b","done":false},{"id":"","text":"c","done":false}]})");
    // The second request still sent "a" with an empty id, so this reply numbers all three rows
    // from s1.
    EXPECT_EQ(texts(list), (QStringList{u"a✓#s1"_s, u"b#s2"_s, u"c#s3"_s}));
}

TEST_F(CookListsTest, AFailedSaveKeepsTheEditAndSaysSo) {
    server.setDefaultReply({.status = 500, .body = R"({"err":"坏了"})"});
    ShoppingList list({}, toast);
    list.add(u"面包"_s);
    ASSERT_TRUE(waitUntil([&] { return !list.saving(); }));
    // The row stays without an id, and the toast is the list's own text, not the "err" from the
    // reply.
    EXPECT_EQ(texts(list), QStringList{u"面包#"_s});
    EXPECT_EQ(toasts, QStringList{u"清单保存失败"_s});
}

TEST_F(CookListsTest, AddingARecipesIngredients) {
    server.setHandler([](const HttpRequest& r) { return storeShopping(r, 0); });
    ShoppingList list({}, toast);
    list.reset({{u"x1"_s, u"盐"_s, true}});
    Recipe r;
    r.ingredients = {{u"盐"_s, {}, u"season"_s}};
    // Salt is already listed, even though ticked off, so nothing is added and no request goes out.
    waitTask(list.addRecipe(r));
    EXPECT_EQ(toasts.last(), u"食材已经在购物清单里了"_s);
    EXPECT_EQ(server.requestCount(), 0);
    r.ingredients.append({u"番茄"_s, u"2个"_s, u"main"_s});
    r.ingredients.append({u"蛋"_s, {}, u"main"_s});
    waitTask(list.addRecipe(r));
    EXPECT_EQ(toasts.last(), u"已加入 2 项到购物清单"_s);
    // Name and amount are joined by a space, and a missing amount leaves the name alone. Salt is
    // skipped again, which is why the toast counts 2.
    EXPECT_EQ(texts(list), (QStringList{u"盐✓#x1"_s, u"番茄 2个#s1"_s, u"蛋#s2"_s}));
}

TEST_F(CookListsTest, FridgeEditsReplaceTheTappedRow) {
    server.setDefaultReply({.status = 503});
    FridgeList fridge({}, toast);
    FridgeItem milk;
    milk.name = u"牛奶"_s;
    fridge.add(milk);
    fridge.add(milk);  // two unsaved rows, both without an id
    ASSERT_TRUE(waitUntil([&] { return !fridge.saving(); }));
    EXPECT_EQ(toasts.last(), u"冰箱保存失败"_s);
    FridgeItem edited = milk;
    edited.qty = u"3"_s;
    // With both ids empty, only the key can tell the two equal rows apart.
    fridge.edit(fridge.entries()[1].key, edited);
    ASSERT_EQ(fridge.size(), 2);
    EXPECT_EQ(fridge.entries()[0].item.qty, u"1"_s);
    EXPECT_EQ(fridge.entries()[1].item.qty, u"3"_s);
    EXPECT_EQ(fridge.segmentLabel(), u"我的冰箱 2"_s);
    fridge.removeItem(fridge.entries()[0].key);
    // Index 0 is read again after the first removal, so this takes out the row that was second.
    fridge.removeItem(fridge.entries()[0].key);
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return !fridge.saving(); }));
    EXPECT_EQ(server.lastRequest().body, R"({"fridge":[]})");
}

TEST_F(CookListsTest, FridgeExpiryAndQuantityLine) {
    const QString today = FridgeRules::today();
    EXPECT_EQ(today, u"2026-12-15"_s);
    FridgeItem item;
    item.qty = u"2"_s;
    item.unit = u"袋"_s;
    EXPECT_EQ(FridgeRules::quantityLine(item), u"2 袋"_s);
    EXPECT_FALSE(FridgeRules::expired(item, today));
    item.expDate = u"2026-12-14"_s;
    EXPECT_TRUE(FridgeRules::expired(item, today));
    EXPECT_EQ(FridgeRules::quantityLine(item), u"2 袋 · 到期 2026-12-14"_s);
    // An item is still good on its expiry day and counts as expired from the day after.
    item.expDate = today;
    EXPECT_FALSE(FridgeRules::expired(item, today));
}
