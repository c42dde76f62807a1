// Start-up, sign-in and sign-out of the app state.
#include <QJsonDocument>
#include <QRandomGenerator>

#include "calendar/calendar_store.h"
#include "checkin/checkin_store.h"
#include "kei/kei_store.h"
#include "ledger/ledger_store.h"
#include "mbti/mbti_store.h"
#include "services/api.h"
#include "services/credential_store.h"
#include "services/notifications.h"
#include "services/platform_native.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "state/synced_document.h"
#include "todo/todo_store.h"

namespace {
const QString kTokenKey = QStringLiteral("vorel_auth_token");
const QString kUserKey = QStringLiteral("vorel_auth_user");
const QString kCardOwnerKey = QStringLiteral("tovra_card_owner");

// The guest id is an identity on leaderboards, not a secret; it still comes
// from the system's random source so two installs never collide by seed.
QString makeGid() {
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    QString id;
    for (int i = 0; i < 10; ++i) id += alphabet[int(QRandomGenerator::system()->bounded(36))];
    return id;
}

std::optional<QString> tokenOf(const QJsonObject& reply) {
    const QJsonValue t = reply.value(QStringLiteral("token"));
    if (t.isNull() || t.isUndefined()) return std::nullopt;
    const QString s = t.isString() ? t.toString() : t.toVariant().toString();
    return s;
}
}  // namespace

std::chrono::milliseconds& AppState::confirmTimeout() {
    static std::chrono::milliseconds t{8000};
    return t;
}

QCoro::Task<> AppState::init() {
    // 1. Preferences.
    co_await Prefs::init();
    // 2. Card catalogue, loading in the background.
    _startCardCatalog();
    // 3.–7. Stored settings.
    m_notificationsEnabled = Prefs::getBool(QStringLiteral("tovra_notifications_enabled"), true);
    Notifications::setEnabled(m_notificationsEnabled);
    m_reduceMotion = Prefs::getBool(QStringLiteral("tovra_reduce_motion"), false);
    m_zuzuPersona = Prefs::getString(QStringLiteral("tovra_zuzu_persona")).value_or(QString());
    const QString mode = Prefs::getString(QStringLiteral("vr-theme-mode")).value_or(QString());
    m_themeMode = mode == QLatin1String("light") ? ThemeModeSetting::Light
                  : mode == QLatin1String("dark") ? ThemeModeSetting::Dark
                                                  : ThemeModeSetting::System;
    const QString glass = Prefs::getString(QStringLiteral("tovra_glass_variant")).value_or(QString());
    m_glassVariant = (glass == QLatin1String("transparent") || glass == QLatin1String("frosted")) ? TovraGlassVariant::transparent
                                                                                                  : TovraGlassVariant::tinted;
    glassVariantNotifier().setValue(m_glassVariant);
    // 8.–9. Guest identity, made once per installation.
    m_gid = Prefs::getString(QStringLiteral("tovra_gid")).value_or(QString());
    if (m_gid.isEmpty()) {
        m_gid = makeGid();
        co_await Prefs::setString(QStringLiteral("tovra_gid"), m_gid);
    }
    m_guestName = Prefs::getString(QStringLiteral("tovra_guest_name")).value_or(QString());
    if (m_guestName.isEmpty()) {
        m_guestName = QStringLiteral("游客·") + guestNames()[int(QRandomGenerator::system()->bounded(guestNames().size()))];
        co_await Prefs::setString(QStringLiteral("tovra_guest_name"), m_guestName);
    }
    // 10. Blocked nicknames.
    m_blocked.clear();
    for (const QString& n : Prefs::getStringList(QStringLiteral("tovra_blocked_users"))) {
        const QString t = n.trimmed();
        if (!t.isEmpty()) m_blocked.insert(t);
    }
    // 11. Weather place.
    _loadWeatherPlace();
    // 12. Stored sign-in: the keychain, or a token an earlier version left in the preferences.
    std::optional<QString> token = co_await CredentialStore::instance().read();
    if (!token || token->isEmpty()) {
        const QString legacy = Prefs::getString(kTokenKey).value_or(QString());
        if (!legacy.isEmpty()) {
            token = legacy;
            // Removed only once the keychain holds it; without a keychain the
            // token stays where it already was, so the next start is still signed in.
            const bool moved = co_await CredentialStore::instance().write(legacy);
            if (moved) {
                co_await Prefs::remove(kTokenKey);
                // The old token's bytes must not linger in the files until quit.
                co_await Prefs::checkpoint();
            }
        }
    }
    if (token && !token->isEmpty()) {
        m_hadStoredToken = true;
        Api::setToken(*token);
        if (const auto stored = Prefs::getString(kUserKey)) {
            QJsonParseError err{};
            const auto doc = QJsonDocument::fromJson(stored->toUtf8(), &err);
            if (err.error == QJsonParseError::NoError) m_user = User::fromJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue());
        }
        notify();
        _restoreUser();
    }
    // 13. The check-in store of this account (guest when none).
    // (named first: GCC 12 mishandles a conditional temporary inside co_await)
    const std::optional<QString> account = userName();
    co_await _initCheckinFor(account);
    // 14.
    notify();
    refreshWeather();
}

QCoro::Task<> AppState::_initCheckinFor(std::optional<QString> account) {
    co_await CheckinStore::instance().ensureInit(std::move(account));
}

QCoro::Task<> AppState::_clearTestHistories() {
    co_await MbtiStore::clearLocal();
    co_await KeiStore::clearLocal();
}

namespace {
// Counts a background sign-in step for as long as its frame lives.
struct AuthWorkCount {
    explicit AuthWorkCount(int& n) : count(n) { ++count; }
    ~AuthWorkCount() { --count; }
    AuthWorkCount(const AuthWorkCount&) = delete;
    AuthWorkCount& operator=(const AuthWorkCount&) = delete;
    int& count;
};
}  // namespace

QCoro::Task<> AppState::_restoreUser() {
    const AuthWorkCount working(m_authWork);
    bool unauthorized = false;
    try {
        // Named first: GCC 12 destroys aggregate temporaries of a co_await expression twice.
        ApiRequestOptions options{.timeout = confirmTimeout()};
        const QJsonValue replyValue = co_await Api::request(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), std::move(options));
        if (m_authCleared) co_return;
        const QJsonObject reply = replyValue.toObject();
        if (const auto t = tokenOf(reply); t && !t->isEmpty()) Api::setToken(*t);
        const QJsonValue userJson = reply.value(QStringLiteral("user"));
        const auto user = User::fromJson(userJson);
        if (!user) {
            co_await _clearTestHistories();
            co_await _clearAuth();
            co_return;
        }
        m_user = user;
        const QJsonValue checkin = userJson.toObject().value(QStringLiteral("checkin"));
        if (checkin.isObject()) {
            m_serverStreak = _i(checkin.toObject().value(QStringLiteral("streak")));
            m_serverCheckedInToday = checkin.toObject().value(QStringLiteral("checkedInToday")) == QJsonValue(true);
        }
        co_await _persistAuth();
        notify();
        const std::optional<QString> account = m_user->name;
        _initCheckinFor(account);
        _startNotifyPolling();
        syncCardsFromCloud();
        MbtiStore::syncFromAccount(account, true);
        KeiStore::syncFromAccount(account, true);
    } catch (const ApiException& e) {
        unauthorized = e.status == 401;
    } catch (...) {
    }
    // A 401 ends the sign-in even when the stored user was unreadable, so a
    // token the back end refused is never sent again.
    if (unauthorized && !m_authCleared) co_await _clearAuth();
}

std::optional<QString> AppState::_previousAccount() const {
    if (auto owner = Prefs::getString(kCardOwnerKey)) return owner;
    if (m_user) return m_user->name;
    return std::nullopt;
}

QCoro::Task<> AppState::login(QString account, QString password) {
    const auto previous = _previousAccount();
    const QJsonObject reply = co_await Api::login(account, password);
    co_await _completeSignIn(previous, tokenOf(reply), User::fromJson(reply.value(QStringLiteral("user"))));
}

QCoro::Task<> AppState::registerAccount(AppRegisterForm form) {
    const auto previous = _previousAccount();
    Api::RegisterArgs args{.email = form.email, .name = form.name, .password = form.password, .phone = form.phone};
    const QJsonObject reply = co_await Api::registerAccount(args);
    co_await _completeSignIn(previous, tokenOf(reply), User::fromJson(reply.value(QStringLiteral("user"))));
}

QCoro::Task<> AppState::applyQrLogin(QString token, QJsonValue user) {
    co_await _completeSignIn(_previousAccount(), token, User::fromJson(user));
}

QCoro::Task<> AppState::_completeSignIn(std::optional<QString> previous, std::optional<QString> token, std::optional<User> user) {
    // 3.
    Api::setToken(token.value_or(QString()));
    m_user = user;
    m_authCleared = false;
    ++m_authEpoch;
    // 4.–5.
    co_await _dropPreviousAccountData(previous);
    // Without a keychain the token lives in memory only: the user hears at
    // once that the next start will ask again.
    // (named first: GCC 12 mishandles temporaries beside a co_await in a condition)
    auto persisting = _persistAuth();
    const bool remembered = co_await std::move(persisting);
    const bool signedIn = !Api::token().isEmpty();
    if (!remembered && signedIn)
        Notifications::toast(QStringLiteral("未找到系统钥匙串：这次登录不会保存在本机，下次打开需要重新登录"), 5000);
    // What this account left unsynced on this device at its last sign-out comes back.
    co_await SyncedDocumentCore::restoreAllParked(SyncedDocumentCore::accountIdentity());
    notify();
    // 6. Follow-ups, not awaited.
    const std::optional<QString> account = userName();
    _initCheckinFor(account);
    _startNotifyPolling();
    _loadCheckin();
    syncCardsFromCloud();
    MbtiStore::syncFromAccount(account, true);
    KeiStore::syncFromAccount(account, true);
}

QCoro::Task<> AppState::_dropPreviousAccountData(std::optional<QString> previous) {
    if (!previous || previous->isEmpty()) co_return;
    if (m_user && m_user->name == *previous) co_return;
    // The same account under a name changed on another device.
    if (m_user && !m_user->id.isEmpty()) {
        if (const auto stored = Prefs::getString(kUserKey)) {
            const auto before = User::fromJson(QJsonDocument::fromJson(stored->toUtf8()).object());
            if (before && before->id == m_user->id) co_return;
        }
    }
    m_postsSeeded = false;
    m_lastPostTs.reset();
    m_unread = 0;
    m_zuzuPersona.clear();
    m_blocked.clear();
    co_await _clearAccountLocalData();
    co_await _clearLocalCardState();
    co_await Prefs::clearAccountData();
}

QCoro::Task<> AppState::_clearAccountLocalData(SyncedClearOptions options) {
    co_await TodoStore::instance().clearLocal(options);
    co_await CalendarStore::instance().clearLocal(options);
    co_await LedgerStore::instance().clearLocal(options);
    co_await CheckinStore::instance().clearLocalForDeletedAccount();
    co_await MbtiStore::clearLocal(options);
    co_await KeiStore::clearLocal(options);
}

QCoro::Task<bool> AppState::_persistAuth() {
    std::optional<QString> token;
    if (!Api::token().isEmpty()) token = Api::token();
    const bool remembered = co_await CredentialStore::instance().write(token);
    std::optional<QString> userJson;
    if (m_user) userJson = m_user->toJson().toJsonString();
    co_await Prefs::setString(kUserKey, userJson);
    co_return remembered;
}

QCoro::Task<int> AppState::pushBeforeSignOut(std::chrono::milliseconds limit) {
    if (!m_user || Api::token().isEmpty()) co_return SyncedDocumentCore::unpushedCountAll();
    co_return co_await SyncedDocumentCore::pushAllPending(limit);
}

QCoro::Task<> AppState::logout(bool keepUnsynced) {
    // The last edits go up while the token is still good; only then does the
    // back end hear of the sign-out.
    co_await pushBeforeSignOut();
    m_authCleared = true;
    const QString oldToken = Api::token();
    const std::optional<QString> oldName = userName();
    co_await _clearAuth({.keepUnsynced = keepUnsynced, .pushFirst = false});
    [](QString token) -> QCoro::Task<> {
        try {
            co_await PushNotifications::currentToken();  // the desktop answers at once
            if (!token.isEmpty()) co_await Api::logoutWithToken(token);
        } catch (...) {
        }
    }(oldToken);
    [](std::optional<QString> name) -> QCoro::Task<> {
        try {
            co_await PushNotifications::setActive(name, false);
        } catch (...) {
        }
    }(oldName);
}

QCoro::Task<> AppState::_clearAuth(SyncedClearOptions options) {
    const AuthWorkCount working(m_authWork);
    m_authCleared = true;
    const int epoch = ++m_authEpoch;
    const std::optional<QString> name = userName();
    _stopNotifyPolling();
    m_postsSeeded = false;
    m_lastPostTs.reset();
    m_unread = 0;
    m_serverStreak = 0;
    m_serverCheckedInToday = false;
    try {
        co_await _clearAccountLocalData(options);
    } catch (...) {
    }
    // The stores push what is pending first; a sign-in meanwhile wins.
    if (m_authEpoch != epoch) co_return;
    m_user.reset();
    Api::setToken(QString());
    const std::optional<QString> guest;
    _initCheckinFor(guest);
    notify();
    try {
        co_await PushNotifications::setActive(name, false);
    } catch (...) {
    }
    // A sign-in may land during any of these steps: what it wrote stays.
    if (m_authEpoch != epoch) co_return;
    co_await CredentialStore::instance().write(std::nullopt);
    for (const QString& key : {kTokenKey, kUserKey, kCardOwnerKey}) {
        if (m_authEpoch != epoch) co_return;
        co_await Prefs::remove(key);
    }
    if (m_authEpoch != epoch) co_return;
    co_await _clearLocalCardState();
    co_await Prefs::clearAccountData([this, epoch] { return m_authEpoch != epoch; });
}

QCoro::Task<> AppState::deleteAccount(QString password) {
    co_await Api::deleteAccount(password);
    // The account is gone: nothing of it waits for a next sign-in.
    co_await _clearAuth({.keepUnsynced = false, .pushFirst = false});
    try {
        co_await Prefs::clearAccountData();
    } catch (...) {
    }
    notify();
}

QCoro::Task<> AppState::updateUser(User user) {
    m_user = std::move(user);
    co_await _persistAuth();
    notify();
}

QCoro::Task<> AppState::_syncPushBinding() {
    if (m_authCleared) co_return;
    const std::optional<QString> name = userName();
    const bool active = m_user.has_value() && m_notificationsEnabled;
    try {
        co_await PushNotifications::setActive(name, active);
    } catch (...) {
    }
}

void AppState::resetForTests() {
    _stopNotifyPolling();
    m_themeMode = ThemeModeSetting::System;
    m_glassVariant = TovraGlassVariant::tinted;
    m_user.reset();
    m_unread = 0;
    m_notificationsEnabled = true;
    m_authCleared = false;
    m_authEpoch = 0;
    m_reduceMotion = false;
    m_foreground = true;
    m_zuzuPersona.clear();
    m_serverStreak = 0;
    m_serverCheckedInToday = false;
    m_blocked.clear();
    m_gid.clear();
    m_guestName.clear();
    m_hadStoredToken = false;
    m_lastPostTs.reset();
    m_postsSeeded = false;
    popupActiveNotifier.setValue(false);
    Api::setToken(QString());
    _resetPollingForTests();
    _resetCardsForTests();
    _resetFortuneForTests();
    _resetScoresForTests();
    _resetWeatherForTests();
}
