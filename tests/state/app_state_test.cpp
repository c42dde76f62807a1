/*
 * Exercises the app's central state object with a local test server, a credential store held in
 * memory and real preferences. The tests cover start-up from stored data, sign-in and sign-out,
 * settings, blocking and the cleaning of one account's data when another signs in. The state
 * object is a single shared instance, so it is reset around each test, and a second reset followed
 * by init stands in for an app restart. Several tests overlap slow operations on purpose and check
 * that the later sign-in wins.
 */
#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "checkin/checkin_store.h"
#include "services/api.h"
#include "services/credential_store.h"
#include "services/notifications.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"

using tovra::test::HttpReply;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// The form in which a signed-in user lies in the preferences, for tests that start with an earlier
// sign-in.
const char* kUserJson = R"({"name":"alice","av":null,"bday":null,"profileDone":true})";

// The token fills the first marker and the name the second, the reverse of the parameter order.
// Both go in with one arg call, so a marker inside the token would not be replaced by the name.
HttpReply loginReply(const QString& name, const QString& token) {
    return {.body = QStringLiteral(R"({"token":"%1","user":{"name":"%2","profileDone":true}})").arg(token, name).toUtf8()};
}

class AppStateTest : public tovra::test::AppFixture {
protected:
    // The server address and the credential store are in place before the app is reset, so nothing
    // in the test reaches a real server or the system keychain.
    void SetUp() override {
        AppFixture::SetUp();
        Api::setBaseUrl(server.url(QStringLiteral("/plenkapi")));
        auto store = std::make_unique<MemoryCredentialStore>();
        // Taken before the store is moved away. The pointer does not own the store and is good
        // only while that store stays installed.
        keychain = store.get();
        CredentialStore::setInstance(std::move(store));
        app().resetForTests();
        // This is shared static state that some tests shorten, so each test starts again from 8 s.
        AppState::confirmTimeout() = std::chrono::milliseconds(8000);
        // Answers requests a test has no route for, such as follow-ups of a sign-in.
        server.setDefaultReply({.body = "{}"});
    }
    void TearDown() override {
        // A stored sign-in's check or its sign-out ends before the next test.
        EXPECT_TRUE(waitUntil([] { return !app().authWorkRunning(); }));
        tovra::test::spin(20);  // let background follow-ups finish
        // The app is reset while its credential store is still installed; the store goes next,
        // then the address.
        app().resetForTests();
        CredentialStore::setInstance(nullptr);
        Api::setBaseUrl({});
        AppFixture::TearDown();
    }
    static AppState& app() { return AppState::instance(); }
    // init ends by starting a weather refresh; let it end so its
    // notifications fall before the test counts its own.
    void initApp() {
        waitTask(app().init());
        waitTask(app().refreshWeather());
    }
    // Counts notifications while alive.
    int notifications() const { return m_notes; }
    // Counting starts at this call, so call it after initApp to leave start-up changes out. Call
    // it once per test, as a second connection would count each change twice.
    void countNotifications() {
        QObject::connect(&app(), &AppState::changed, &m_ctx, [this] { ++m_notes; });
    }

    tovra::test::TestServer server;
    MemoryCredentialStore* keychain = nullptr;
    QObject m_ctx;
    int m_notes = 0;
};

}  // namespace

TEST_F(AppStateTest, LegacyTokenMovesIntoTheKeychain) {
    // Puts the token in the preferences, where start-up has to find it and move it to the
    // credential store.
    waitTask(Prefs::setString("vorel_auth_token", QStringLiteral("old-token")));
    waitTask(Prefs::setString("vorel_auth_user", QString::fromUtf8(kUserJson)));
    server.route("GET", "/plenkapi/api/auth/me", {.body = R"({"user":{"name":"alice","profileDone":true}})"});
    initApp();
    EXPECT_EQ(keychain->value, QStringLiteral("old-token"));
    EXPECT_FALSE(Prefs::contains("vorel_auth_token"));
    ASSERT_TRUE(app().user());
    EXPECT_EQ(app().user()->name, QStringLiteral("alice"));
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.lastRequest().header("X-Plenk-Token"), QByteArray("old-token"));
    // The server's answer carries no new token, so confirming the user must leave the moved one in
    // place.
    EXPECT_TRUE(waitUntil([&] { return app().signedIn() && keychain->value == QStringLiteral("old-token"); }));
}

TEST_F(AppStateTest, StoredSettingsAreParsed) {
    // Names must match exactly, so "Dark" falls back to the system theme. "frosted" is still
    // accepted and means transparent, while the unknown "glassy" gives tinted.
    struct Case { const char* theme; ThemeModeSetting mode; const char* glass; TovraGlassVariant variant; } cases[] = {
        {"dark", ThemeModeSetting::Dark, "transparent", TovraGlassVariant::transparent},
        {"Dark", ThemeModeSetting::System, "frosted", TovraGlassVariant::transparent},
        {"light", ThemeModeSetting::Light, "tinted", TovraGlassVariant::tinted},
        {"", ThemeModeSetting::System, "glassy", TovraGlassVariant::tinted},
    };
    for (const auto& c : cases) {
        // Drops the values of the previous row, so init has to read the newly stored ones.
        app().resetForTests();
        waitTask(Prefs::setString("vr-theme-mode", QString::fromUtf8(c.theme)));
        waitTask(Prefs::setString("tovra_glass_variant", QString::fromUtf8(c.glass)));
        initApp();
        EXPECT_EQ(app().themeMode(), c.mode) << c.theme;
        EXPECT_EQ(app().glassVariant(), c.variant) << c.glass;
        // The static notifier has to agree with the app's own value after loading.
        EXPECT_EQ(AppState::glassVariantNotifier().value(), c.variant);
    }
}

TEST_F(AppStateTest, GuestIdentityIsMadeOnceAndSurvivesSignOut) {
    // An empty stored id counts as missing, so a new one is made.
    waitTask(Prefs::setString("tovra_gid", QString()));
    initApp();
    const QString gid = app().gid();
    EXPECT_EQ(gid.size(), 10);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9]{10}$")).match(gid).hasMatch());
    EXPECT_TRUE(app().guestName().startsWith(QStringLiteral("游客·")));
    // The prefix is three characters long, so mid(3) leaves just the name, which must come from
    // the app's list.
    EXPECT_TRUE(AppState::guestNames().contains(app().guestName().mid(3)));
    EXPECT_EQ(app().displayName(), app().guestName());

    server.route("POST", "/plenkapi/api/auth/login", loginReply("bob", "t1"));
    waitTask(app().login("bob", "pw"));
    waitTask(app().logout());
    // After the reset the id can only come from storage, which shows that the sign-out left it
    // there.
    app().resetForTests();
    initApp();
    EXPECT_EQ(app().gid(), gid);
}

TEST_F(AppStateTest, BlockRules) {
    initApp();
    server.route("POST", "/plenkapi/api/auth/login", loginReply("me", "t"));
    waitTask(app().login("me", "pw"));
    // What the sign-in started settles first, so only the block rules count.
    ASSERT_TRUE(tovra::test::waitUntilQuiet());
    countNotifications();
    // Neither the user's own name nor a blank one may be blocked, and a refused call does not
    // notify.
    waitTask(app().blockUser("me"));
    waitTask(app().blockUser("   "));
    EXPECT_TRUE(app().blockedUsers().isEmpty());
    EXPECT_EQ(notifications(), 0);
    waitTask(app().blockUser("  troll  "));
    EXPECT_TRUE(app().isBlocked("troll"));
    // Lookups trim the name just as blocking does, so spaces around it make no difference.
    EXPECT_TRUE(app().isBlocked(" troll "));
    EXPECT_EQ(Prefs::getStringList("tovra_blocked_users"), QStringList{"troll"});
    EXPECT_EQ(notifications(), 1);
    waitTask(app().blockUser("troll"));  // already blocked
    EXPECT_EQ(notifications(), 1);
    waitTask(app().unblockUser(" troll"));
    EXPECT_FALSE(app().isBlocked("troll"));
    // One change for the block and one for the unblock; the repeated block added none.
    EXPECT_EQ(notifications(), 2);
}

TEST_F(AppStateTest, SignInKeepsOrClearsThePreviousOwnersData) {
    initApp();
    // The first round signs in the recorded owner, whose data stays. The second signs in carol
    // over alice's data, which must go.
    for (auto [owner, login, kept] : {std::tuple{"alice", "alice", true}, std::tuple{"alice", "carol", false}}) {
        waitTask(Prefs::setString("tovra_card_owner", QString::fromUtf8(owner)));
        waitTask(Prefs::setString("tovra_ledger_v1", QStringLiteral("{\"at\":1}")));
        waitTask(Prefs::setString("tovra_todo_v1", QStringLiteral("{\"at\":1}")));
        waitTask(app().setZuzuPersona("cheerful"));
        server.route("POST", "/plenkapi/api/auth/login", loginReply(QString::fromUtf8(login), "tok"));
        waitTask(app().login(QString::fromUtf8(login), "pw"));
        EXPECT_EQ(Prefs::contains("tovra_ledger_v1"), kept) << login;
        // Compares the text instead of asking whether the key exists, so the check holds even if
        // something new is stored under it for carol.
        EXPECT_EQ(Prefs::getString("tovra_todo_v1").value_or("") == QStringLiteral("{\"at\":1}"), kept) << login;
        EXPECT_EQ(app().zuzuPersona().isEmpty(), !kept);
        EXPECT_EQ(app().user()->name, QString::fromUtf8(login));
        EXPECT_EQ(keychain->value, QStringLiteral("tok"));
        const auto stored = QJsonDocument::fromJson(Prefs::getString("vorel_auth_user").value_or("").toUtf8());
        EXPECT_EQ(stored.object().value("name").toString(), QString::fromUtf8(login));
    }
}

TEST_F(AppStateTest, SignInDuringASlowSignOutKeepsTheNewAccount) {
    initApp();
    waitTask(app().applyQrLogin(QStringLiteral("t-alice"), QJsonObject{{"name", "alice"}}));
    // Filling every account key gives the sign-out a long list of removals, so the new sign-in can
    // land in the middle of it.
    for (const auto& k : Prefs::accountKeys()) waitTask(Prefs::setString(k, QStringLiteral("x")));
    // With "x" as recorded owner, signing in as alice would count as a change of owner and clear
    // the data itself. That would hide how far the sign-out's clean-up had got.
    waitTask(Prefs::remove("tovra_card_owner"));

    // Sign out without waiting; a QR sign-in lands while the clean-up runs.
    auto out = app().logout();
    waitTask(app().applyQrLogin(QStringLiteral("t-new"), QJsonObject{{"name", "alice"}}));
    // The sign-out has to finish before its result is judged, as a late removal could still hit
    // the new account.
    EXPECT_TRUE(waitUntil([&] { return out.isReady(); }));
    tovra::test::spin(50);
    EXPECT_TRUE(app().signedIn());
    EXPECT_EQ(keychain->value, QStringLiteral("t-new"));
    EXPECT_EQ(Api::token(), QStringLiteral("t-new"));
    EXPECT_TRUE(Prefs::contains("vorel_auth_user"));
    // The old clean-up stopped early: the last key of the list is still there.
    EXPECT_TRUE(Prefs::contains("vorel_search_hist"));
}

// The sign-out removes the stored sign-in key by key; a sign-in landing
// between two of them keeps what it stored, wherever it lands.
TEST_F(AppStateTest, SignInLandingBetweenTheSignOutsRemovalsKeepsItsStoredUser) {
    // Each round lets the new sign-in land after a different key has gone, so both gaps in the
    // removal order are tried.
    for (const char* landsWhenGone : {"vorel_auth_token", "vorel_auth_user"}) {
        SCOPED_TRACE(landsWhenGone);
        initApp();
        waitTask(app().applyQrLogin(QStringLiteral("t-alice"), QJsonObject{{"name", "alice"}}));
        // A signed-in app need not have this key, so one is planted; otherwise the wait for its
        // removal would be over before the sign-out began.
        waitTask(Prefs::setString("vorel_auth_token", QStringLiteral("legacy")));
        Prefs::setWriteDelayForTests(20);  // each removal waits on the disk a while
        auto out = app().logout();
        // Returns as soon as the key is gone, while the 20 ms write delay still holds back the
        // steps after it.
        ASSERT_TRUE(waitUntil([&] { return !Prefs::contains(QString::fromLatin1(landsWhenGone)); }));
        waitTask(app().applyQrLogin(QStringLiteral("t-new"), QJsonObject{{"name", "alice"}}));
        // Takes the delay away so the remaining steps run quickly and the next round starts
        // without it.
        Prefs::setWriteDelayForTests(0);
        EXPECT_TRUE(waitUntil([&] { return out.isReady() && !app().authWorkRunning(); }));
        EXPECT_TRUE(app().signedIn());
        EXPECT_EQ(keychain->value, QStringLiteral("t-new"));
        EXPECT_TRUE(Prefs::contains("vorel_auth_user"));
    }
}

TEST_F(AppStateTest, StartUpConfirmation) {
    struct Case { const char* name; HttpReply reply; bool signedIn; const char* token; } cases[] = {
        // Each answer comes a little later, so the stored user is seen first.
        {"401 signs out", {.status = 401, .body = R"({"err":"请先登录"})", .delayMs = 150}, false, ""},
        {"no user signs out", {.body = R"({"user":null})", .delayMs = 150}, false, ""},
        {"renewed token", {.body = R"({"token":"renewed","user":{"name":"alice"}})", .delayMs = 150}, true, "renewed"},
    };
    // Far longer than the 150 ms the replies take, so the answer decides each case and not the
    // time limit.
    AppState::confirmTimeout() = std::chrono::milliseconds(3000);
    for (const auto& c : cases) {
        app().resetForTests();
        // Written straight into the store, as if an earlier run of the app had signed in.
        keychain->value = QStringLiteral("stored");
        waitTask(Prefs::setString("vorel_auth_user", QString::fromUtf8(kUserJson)));
        server.route("GET", "/plenkapi/api/auth/me", c.reply);
        initApp();
        EXPECT_TRUE(app().signedIn()) << c.name;  // the stored user shows at once
        // The result is not checked here: if the wait runs out, the expectations below say which
        // part is wrong and for which case. In the last row the user is signed in from the start,
        // so the wait is really for the renewed token.
        tovra::test::waitUntil([&] {
            return app().signedIn() == c.signedIn && keychain->value.value_or(QString()) == QString::fromUtf8(c.token);
        });
        // Gives the remaining writes time to finish, and a wrong late change time to show.
        tovra::test::spin(50);
        EXPECT_EQ(app().signedIn(), c.signedIn) << c.name;
        EXPECT_EQ(keychain->value.value_or(QString()), QString::fromUtf8(c.token)) << c.name;
        EXPECT_EQ(Prefs::contains("vorel_auth_user"), c.signedIn) << c.name;
    }
}

TEST_F(AppStateTest, UnreadableStoredUserStillSignsOutOn401) {
    keychain->value = QStringLiteral("stored");
    waitTask(Prefs::setString("vorel_auth_user", QStringLiteral("{not json")));
    server.route("GET", "/plenkapi/api/auth/me", {.status = 401, .body = R"({"err":"x"})"});
    initApp();
    // Without a readable user nobody is shown as signed in, yet the token is still sent for
    // checking.
    EXPECT_FALSE(app().signedIn());
    // The 401 must remove the token even though there was no user to sign out.
    EXPECT_TRUE(waitUntil([&] { return !keychain->value.has_value(); }));
    EXPECT_TRUE(Api::token().isEmpty());
}

TEST_F(AppStateTest, DeleteAccountWithAWrongPasswordChangesNothing) {
    initApp();
    server.route("POST", "/plenkapi/api/auth/login", loginReply("alice", "tok"));
    waitTask(app().login("alice", "pw"));
    waitTask(Prefs::setString("tovra_ledger_v1", QStringLiteral("{}")));
    // The refusal is set for two paths and as the default reply, so the test does not depend on
    // which request the deletion sends.
    server.route("POST", "/plenkapi/api/auth/delete", {.status = 403, .body = R"({"err":"密码不正确"})"});
    server.route("DELETE", "/plenkapi/api/auth/account", {.status = 403, .body = R"({"err":"密码不正确"})"});
    server.setDefaultReply({.status = 403, .body = R"({"err":"密码不正确"})"});
    try {
        waitTask(app().deleteAccount("wrong"));
        // Reached only if no exception came, which would mean that the refusal was lost.
        ADD_FAILURE() << "deleteAccount returned";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message, QStringLiteral("密码不正确"));
    }
    EXPECT_TRUE(app().signedIn());
    EXPECT_EQ(keychain->value, QStringLiteral("tok"));
    // Local data may go only after the server has agreed, so a refused deletion leaves the account
    // and its records alone.
    EXPECT_TRUE(Prefs::contains("tovra_ledger_v1"));
}

TEST_F(AppStateTest, SetterNotifyRules) {
    initApp();
    countNotifications();
    app().setThemeMode(app().themeMode());  // same mode still notifies
    // The expected numbers are running totals, so a new step in the middle shifts the ones after
    // it.
    EXPECT_EQ(notifications(), 1);
    app().setGlassVariant(app().glassVariant());  // same variant does not
    EXPECT_EQ(notifications(), 1);
    app().setGlassVariant(TovraGlassVariant::transparent);
    EXPECT_EQ(notifications(), 2);
    // Reduced motion is off at the start, so switching it off changes nothing and the total stays
    // at 2.
    waitTask(app().setReduceMotion(false));
    EXPECT_EQ(notifications(), 2);
    waitTask(app().setReduceMotion(true));
    EXPECT_EQ(notifications(), 3);
    EXPECT_TRUE(Prefs::getBool("tovra_reduce_motion"));
    waitTask(app().setZuzuPersona("  hi  "));
    waitTask(app().setZuzuPersona("hi"));
    // The persona is trimmed before it is compared: "  hi  " becomes "hi", and the second call
    // finds the same text. The two calls add one notification.
    EXPECT_EQ(notifications(), 4);
    EXPECT_EQ(Prefs::getString("tovra_zuzu_persona"), QStringLiteral("hi"));
    waitTask(app().setNotificationsEnabled(false));
    EXPECT_EQ(notifications(), 5);
    app().setPopupActive(true);  // listeners of the flag only
    EXPECT_EQ(notifications(), 5);
    EXPECT_TRUE(app().popupActive());
    app().setUnread(3);
    app().setUnread(3);
    // The first call changes the count to 3 and notifies; the second finds 3 already there.
    EXPECT_EQ(notifications(), 6);
}

TEST(AppStateHelpers, DayKeyAndLooseInts) {
    // The year is padded to four digits, so keys keep one length and sort by date as text.
    EXPECT_EQ(AppState::_dayKey(QDateTime(QDate(7, 3, 5), QTime(1, 0))), QStringLiteral("0007-03-05"));
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Text counts only if it is a
    // whole number: "42" gives 42, but "4.2" gives 0. Null and true also read as 0.
    struct Case { QJsonValue in; int out; } cases[] = {
        {QJsonValue(), 0}, {QJsonValue(2.5), 3}, {QJsonValue(-2.5), -3}, {QJsonValue(QStringLiteral("42")), 42},
        {QJsonValue(QStringLiteral("4.2")), 0}, {QJsonValue(QStringLiteral("x")), 0}, {QJsonValue(true), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(AppState::_i(c.in), c.out);
}

TEST_F(AppStateTest, ConfirmationTimeOutKeepsTheStoredToken) {
    AppState::confirmTimeout() = std::chrono::milliseconds(3000);
    keychain->value = QStringLiteral("stored");
    waitTask(Prefs::setString("vorel_auth_user", QString::fromUtf8(kUserJson)));
    server.route("GET", "/plenkapi/api/auth/me", {.body = R"({"user":{"name":"alice"}})", .delayMs = 600});
    initApp();
    tovra::test::spin(800);
    EXPECT_TRUE(app().signedIn());
    EXPECT_EQ(keychain->value, QStringLiteral("stored"));
}

// No keychain: the sign-in works, and the user is told it will not be remembered.
TEST_F(AppStateTest, SignInWithoutAKeychainSaysItWillNotBeRemembered) {
    // Only writing is replaced and reports failure, as on a system without a keychain. The rest
    // behaves like the store in memory.
    struct NoKeychain : MemoryCredentialStore {
        QCoro::Task<bool> write(std::optional<QString>) override { co_return false; }
    };
    // This takes the place of the fixture's store, so the keychain pointer must not be used in the
    // rest of this test.
    CredentialStore::setInstance(std::make_unique<NoKeychain>());
    QStringList toasts;
    Notifications::setToastSink([&toasts](const QString& text, int) { toasts.append(text); });
    initApp();
    server.route("POST", "/plenkapi/api/auth/login", loginReply("alice", "tok"));
    waitTask(app().login("alice", "pw"));
    // The sink refers to the local list, so it must be gone before the list is, including when an
    // assertion below ends the test early.
    Notifications::setToastSink({});
    ASSERT_TRUE(app().user());
    // The whole list is compared, so the notice must appear exactly once and with no other toast
    // beside it.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("未找到系统钥匙串：这次登录不会保存在本机，下次打开需要重新登录")});
}

// After another account signs in, nothing the first one wrote can be read
// from the database or its log.
TEST_F(AppStateTest, TheFirstAccountsTextIsGoneFromTheFilesAfterASwitch) {
    initApp();
    server.route("POST", "/plenkapi/api/auth/login", loginReply("alice", "tok-a"));
    waitTask(app().login("alice", "pw"));
    // An unusual text, so that finding its bytes in a file can only mean it was left behind.
    const QString secret = QStringLiteral("甲的心事-b3c9");
    waitTask(app().setZuzuPersona(secret));
    // The text is stored in two places, as a persona and inside a list, so the clearing is tried
    // on more than one kind of value.
    waitTask(Prefs::setStringList("vorel_search_hist", {secret + QStringLiteral(" 搜过的")}));
    server.route("POST", "/plenkapi/api/auth/login", loginReply("carol", "tok-c"));
    waitTask(app().login("carol", "pw"));
    // The files are read directly below, so pending writes have to reach them first.
    waitTask(Prefs::flushWrites());
    ASSERT_EQ(app().user()->name, QStringLiteral("carol"));
    // The second file is the write-ahead log of SQLite. Deleted rows can stay in either file as
    // plain bytes that a query no longer shows, which is why the raw contents are searched.
    for (const QString& file : {prefsPath(), prefsPath() + "-wal"}) {
        QFile f(file);
        // The log need not exist at this point; a file that cannot be opened counts as empty.
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << file.toStdString();
    }
}
