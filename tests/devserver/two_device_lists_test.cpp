// Two devices of one account, through the real stores and the local back
// end, on what is not a synced document: the check-in day and the recipe
// diary's lists. An edit made on one device while the other made its own is
// never replaced without a word.
#include <QJsonArray>

#include "checkin/checkin_scroll.h"
#include "checkin/checkin_test_support.h"
#include "cook/cook_lists.h"
#include "cook/diary_form.h"
#include "cook/recipe_editor.h"
#include "two_devices.h"

using namespace two_devices;
using tovra::test::waitTask;
using tovra::test::waitUntil;

class TwoDeviceListsTest : public TwoDevicesFixture {
protected:
    void TearDown() override {
        checkin().resetForTests();
        TwoDevicesFixture::TearDown();
    }
    static CheckinStore& checkin() { return CheckinStore::instance(); }

    // A device starts (its check-in store bound while the network is down,
    // so its start-up sync gives up), then the network comes back.
    void startCheckin(const QString& device) {
        useDevice(device);
        goOnline();
        signIn();
        goOffline();
        checkin().resetForTests();
        checkin().setTimers(std::make_unique<checkin_test::FakeTimers>());
        waitTask(checkin().ensureInit(kPhone));
        ASSERT_TRUE(waitUntil([] { return !checkin().syncing(); }));
    }
    void drawStep(const QString& step) {
        CheckinSnapshot s;
        s.actionText = step;
        s.kind = QStringLiteral("action");
        s.levelIndex = 2;
        s.signId = QStringLiteral("s1");
        s.signTitle = QStringLiteral("中吉");
        ASSERT_TRUE(waitTask(checkin().syncTodaySnapshot(s)));
    }
    void flushCheckin() {
        goOnline();
        waitTask(checkin().flushNow());
        ASSERT_TRUE(waitUntil([] { return !checkin().syncing(); }));
    }
    // The account's recipe diary as the page loads it.
    static QJsonObject cookData() { return waitTask(Api::cookData()); }
    template <typename List>
    static void load(List& list, const char* member) {
        const QJsonObject data = cookData();
        list.reset(listOf<typename std::remove_cvref_t<decltype(list.items().first())>>(data.value(QLatin1String(member))),
                   CookMerge::revisionOf(data.value(QLatin1String(member) + QStringLiteral("At"))));
    }
    template <typename List>
    static void settleList(List& list) {
        ASSERT_TRUE(waitUntil([&] { return !list.saving(); }));
    }
    static QStringList shoppingLines(const QList<ShoppingItem>& items) {
        QStringList out;
        for (const ShoppingItem& i : items) out.append(i.text + (i.done ? QStringLiteral("✓") : QString()));
        return out;
    }
    static quint64 rowOf(const ShoppingList& list, const QString& text) {
        for (const auto& e : list.entries())
            if (e.item.text == text) return e.key;
        return 0;
    }
    void registerAccount() {
        useDevice(a);
        waitTask(app().registerAccount({.name = QStringLiteral("两台设备"), .password = kPassword, .phone = kPhone}));
    }
    // A device of the account, signed in (its lists live on in the test).
    void onDevice(const QString& device) {
        useDevice(device);
        goOnline();
        signIn();
    }

    // The account's copy of today's step.
    QString serverStep() {
        const QJsonObject reply = waitTask(Api::checkinBootstrap());
        for (const QJsonValue& d : reply.value(QStringLiteral("days")).toArray())
            if (d.toObject().value(QStringLiteral("date")).toString() == checkin().todayKey())
                return d.toObject().value(QStringLiteral("actionText")).toString();
        return QStringLiteral("(none)");
    }
};

// Both devices took today's sign offline, each with a step of its own. The
// one that comes online second is told, keeps its text, and the account
// keeps the first one's until that device sends its own again.
TEST_F(TwoDeviceListsTest, TheSameCheckInDayFromTwoOfflineDevicesShowsTheConflict) {
    useDevice(a);
    waitTask(app().registerAccount({.name = QStringLiteral("两台设备"), .password = kPassword, .phone = kPhone}));
    startCheckin(a);
    drawStep(QStringLiteral("散步二十分钟"));
    startCheckin(b);
    drawStep(QStringLiteral("给朋友打电话"));

    startCheckin(a);
    flushCheckin();
    EXPECT_EQ(serverStep(), QStringLiteral("散步二十分钟"));
    EXPECT_FALSE(checkin().conflictDate());

    startCheckin(b);
    flushCheckin();
    EXPECT_EQ(checkin().conflictDate(), checkin().todayKey());
    EXPECT_EQ(checkin().today()->actionText, QStringLiteral("给朋友打电话"));
    EXPECT_EQ(serverStep(), QStringLiteral("散步二十分钟"));
    EXPECT_EQ(checkinSyncStripText({.conflictDate = checkin().conflictDate()}),
              QStringLiteral("另一台设备改过同一天的回签，本机文字已保留。"));

    // b's next start reads the account's day first: its own step still
    // stands, and goes up now that b has seen the other one.
    useDevice(b);
    goOnline();
    signIn();
    checkin().resetForTests();
    checkin().setTimers(std::make_unique<checkin_test::FakeTimers>());
    waitTask(checkin().ensureInit(kPhone));
    ASSERT_TRUE(waitUntil([] { return !checkin().syncing() && checkin().pendingDates().isEmpty(); }));
    EXPECT_EQ(checkin().today()->actionText, QStringLiteral("给朋友打电话"));
    EXPECT_EQ(serverStep(), QStringLiteral("给朋友打电话"));
}

// A device that starts with its offline step unsent reads the account's day
// first: the day another device took is not taken over, the conflict is shown.
TEST_F(TwoDeviceListsTest, AnUnsentStepMeetingTheAccountsDayAtStartIsKeptAndShown) {
    useDevice(a);
    waitTask(app().registerAccount({.name = QStringLiteral("两台设备"), .password = kPassword, .phone = kPhone}));
    startCheckin(b);
    drawStep(QStringLiteral("给朋友打电话"));
    startCheckin(a);
    drawStep(QStringLiteral("散步二十分钟"));
    flushCheckin();

    useDevice(b);
    goOnline();
    signIn();
    checkin().resetForTests();
    checkin().setTimers(std::make_unique<checkin_test::FakeTimers>());
    waitTask(checkin().ensureInit(kPhone));
    ASSERT_TRUE(waitUntil([] { return !checkin().syncing() && checkin().conflictDate(); }));
    EXPECT_EQ(checkin().today()->actionText, QStringLiteral("给朋友打电话"));
    EXPECT_EQ(serverStep(), QStringLiteral("散步二十分钟"));
}

// Each device edits the shopping list it loaded: one ticks an item and adds
// one, the other removes an item and adds one. The second save meets the
// first and merges item by item: the list keeps all four changes, on the
// account and on both devices.
TEST_F(TwoDeviceListsTest, TwoDevicesEditingTheShoppingListKeepBothDevicesChanges) {
    registerAccount();
    ShoppingList onA({}, [](const QString&) {});
    ShoppingList onB({}, [](const QString&) {});
    onA.add(QStringLiteral("面包"));
    onA.add(QStringLiteral("盐"));
    settleList(onA);
    onDevice(b);
    load(onB, "shopping");
    ASSERT_EQ(shoppingLines(onB.items()), (QStringList{QStringLiteral("面包"), QStringLiteral("盐")}));

    onDevice(a);
    onA.toggle(rowOf(onA, QStringLiteral("面包")));
    onA.add(QStringLiteral("牛奶"));
    settleList(onA);
    onDevice(b);
    onB.removeItem(rowOf(onB, QStringLiteral("盐")));
    onB.add(QStringLiteral("鸡蛋"));
    settleList(onB);

    const QStringList all{QStringLiteral("面包✓"), QStringLiteral("牛奶"), QStringLiteral("鸡蛋")};
    EXPECT_EQ(shoppingLines(onB.items()), all);
    EXPECT_EQ(shoppingLines(listOf<ShoppingItem>(cookData().value(QStringLiteral("shopping")))), all);
    onDevice(a);
    load(onA, "shopping");
    EXPECT_EQ(shoppingLines(onA.items()), all);
    // Every row has the id the account gave it, once.
    QSet<QString> ids;
    for (const ShoppingItem& i : onA.items()) ids.insert(i.id);
    EXPECT_EQ(ids.size(), 3);
    EXPECT_FALSE(ids.contains(QString()));
}

// The fridge the same way: an item edited on one device, another added on the other.
TEST_F(TwoDeviceListsTest, TwoDevicesEditingTheFridgeKeepBothDevicesChanges) {
    registerAccount();
    FridgeList onA({}, [](const QString&) {});
    FridgeList onB({}, [](const QString&) {});
    FridgeItem milk;
    milk.name = QStringLiteral("牛奶");
    onA.add(milk);
    settleList(onA);
    onDevice(b);
    load(onB, "fridge");
    ASSERT_EQ(onB.size(), 1);

    onDevice(a);
    FridgeItem more = onA.entries()[0].item;
    more.qty = QStringLiteral("3");
    onA.edit(onA.entries()[0].key, more);
    settleList(onA);
    onDevice(b);
    FridgeItem eggs;
    eggs.name = QStringLiteral("鸡蛋");
    onB.add(eggs);
    settleList(onB);

    const auto lines = [](const QList<FridgeItem>& items) {
        QStringList out;
        for (const FridgeItem& i : items) out.append(i.name + i.qty);
        return out;
    };
    const QStringList all{QStringLiteral("牛奶3"), QStringLiteral("鸡蛋1")};
    EXPECT_EQ(lines(onB.items()), all);
    EXPECT_EQ(lines(listOf<FridgeItem>(cookData().value(QStringLiteral("fridge")))), all);
}

// Both devices write a diary entry into the same recipe, each from the copy
// it loaded; then one renames the recipe in the editor from its old copy.
// Both entries and the new name stand.
TEST_F(TwoDeviceListsTest, DiaryEntriesFromTwoDevicesAndAnEditAllStand) {
    registerAccount();
    Recipe dish;
    dish.name = QStringLiteral("番茄炒蛋");
    dish.cuisine = QStringLiteral("家常");
    dish.dishType = QStringLiteral("热菜");
    dish.servings = 2;
    dish.cover = QStringLiteral("/storage/cook/cover.jpg");
    dish.ingredients = {{QStringLiteral("番茄"), QStringLiteral("2个"), QStringLiteral("main")},
                        {QStringLiteral("盐"), {}, QStringLiteral("season")}};
    dish.steps = {{QStringLiteral("炒"), {}, 0}};
    const Recipe saved = waitTask(Api::saveRecipe(dish));
    onDevice(b);
    const Recipe onB = listOf<Recipe>(cookData().value(QStringLiteral("recipes"))).value(0);
    ASSERT_EQ(onB.id, saved.id);

    const auto entry = [](const QString& text, qint64 ts) {
        CookDiary d;
        d.date = QStringLiteral("2026-12-15");
        d.rating = 4;
        d.result = text;
        d.ts = ts;
        return d;
    };
    onDevice(a);
    waitTask(CookDiarySave::append(std::make_shared<Recipe>(saved), entry(QStringLiteral("咸了"), 1), CookDiarySave::backEnd()));
    onDevice(b);
    const Recipe both =
        waitTask(CookDiarySave::append(std::make_shared<Recipe>(onB), entry(QStringLiteral("刚好"), 2), CookDiarySave::backEnd()));
    const auto results = [](const Recipe& r) {
        QStringList out;
        for (const CookDiary& d : r.diary) out.append(d.result);
        return out;
    };
    EXPECT_EQ(results(both), (QStringList{QStringLiteral("咸了"), QStringLiteral("刚好")}));

    // The editor opened on a's copy from before either entry.
    onDevice(a);
    RecipeEditorModel editor(saved, {.toast = [](const QString&) {}});
    editor.name = QStringLiteral("西红柿炒鸡蛋");
    ASSERT_TRUE(waitTask(editor.save())) << editor.error().value_or(QString()).toStdString();
    const Recipe stored = listOf<Recipe>(cookData().value(QStringLiteral("recipes"))).value(0);
    EXPECT_EQ(stored.name, QStringLiteral("西红柿炒鸡蛋"));
    EXPECT_EQ(results(stored), (QStringList{QStringLiteral("咸了"), QStringLiteral("刚好")}));
}
