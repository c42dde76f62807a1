#pragma once
// The app-wide state object: one instance, a change notifier. Screens reach
// it through AppScope and rebuild when it notifies; services use instance().
// The class is split over several source files by concern: settings and
// flags (app_state.cpp), sign-in (app_state_auth.cpp), notification polling,
// card credits, the daily draw, game scores and the weather place, each in
// its own app_state_<feature>.cpp.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

#include "cards/card_catalog.h"
#include "services/models.h"
#include "state/synced_clear.h"
#include "toolkit/notifier.h"
#include "utilities/weather_api.h"

enum class ThemeModeSetting { System, Light, Dark };
enum class TovraGlassVariant { tinted, transparent };

struct AppRegisterForm {
    QString email;
    QString name;
    QString password;
    QString phone;
};

class AppState : public Notifier {
    Q_OBJECT
public:
    static AppState& instance();

    // ---- start-up and sign-in
    QCoro::Task<> init();
    QCoro::Task<> login(QString account, QString password);
    QCoro::Task<> registerAccount(AppRegisterForm form);
    QCoro::Task<> applyQrLogin(QString token, QJsonValue user);
    // Pushes every store's pending changes while the sign-in still holds, each
    // for at most `limit`; the number of changes that are still only here.
    QCoro::Task<int> pushBeforeSignOut(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    // Pushes first, then signs out. Changes that could not reach the account
    // stay on this device for its next sign-in unless `keepUnsynced` is false.
    QCoro::Task<> logout(bool keepUnsynced = true);
    QCoro::Task<> deleteAccount(QString password);
    QCoro::Task<> updateUser(User user);

    const std::optional<User>& user() const { return m_user; }
    bool signedIn() const { return m_user.has_value(); }
    std::optional<QString> userName() const { return m_user ? std::optional<QString>(m_user->name) : std::nullopt; }
    // The stored token that was found at start (non-empty means a sign-in to confirm).
    bool hadStoredToken() const { return m_hadStoredToken; }

    // ---- settings
    ThemeModeSetting themeMode() const { return m_themeMode; }
    TovraGlassVariant glassVariant() const { return m_glassVariant; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    QString zuzuPersona() const { return m_zuzuPersona; }
    void setThemeMode(ThemeModeSetting mode);
    void setGlassVariant(TovraGlassVariant variant);
    QCoro::Task<> setReduceMotion(bool on);
    QCoro::Task<> setNotificationsEnabled(bool on);
    QCoro::Task<> setZuzuPersona(QString text);
    QCoro::Task<> updateGuestName(QString name);
    // Every glass surface listens to this one (set at start and by the setter).
    static ValueNotifier<TovraGlassVariant>& glassVariantNotifier();

    // ---- guest and people
    QString gid() const { return m_gid; }
    QString guestName() const { return m_guestName; }
    QString displayName() const { return m_user ? m_user->name : m_guestName; }
    bool canBlock(const QString& nick) const;
    bool isBlocked(const QString& nick) const;
    QCoro::Task<> blockUser(QString nick);
    QCoro::Task<> unblockUser(QString nick);
    const QSet<QString>& blockedUsers() const { return m_blocked; }
    static const QStringList& guestNames();

    // ---- flags
    ValueNotifier<bool> popupActiveNotifier{false};
    ValueNotifier<int> cardPromptTick{0};
    // Rises when the 60 s poll finds posts of others newer than it had seen.
    ValueNotifier<int> communityPostsTick{0};
    bool popupActive() const { return popupActiveNotifier.value(); }
    void setPopupActive(bool on) { popupActiveNotifier.setValue(on); }
    bool foreground() const { return m_foreground; }
    void setForeground(bool on);
    int unread() const { return m_unread; }
    void setUnread(int n);
    int serverStreak() const { return m_serverStreak; }
    bool serverCheckedInToday() const { return m_serverCheckedInToday; }

    // ---- notification polling
    // Period of the unread and new-post polls (60 s; tests shorten it).
    static std::chrono::milliseconds& notifyPollInterval();
    static QString _inboxTitle(const InboxItem& item);
    static QString _inboxBody(const InboxItem& item, int count);

    // ---- card credits and the day's card
    int cardCredits() const;
    std::optional<QString> todayCardId() const;
    QCoro::Task<std::optional<CardFace>> ensureTodayCard();
    QCoro::Task<std::optional<CardFace>> redrawTodayCard();
    QCoro::Task<std::optional<CardFace>> drawCardFromCredit();
    // True when the round earned a credit (then cardPromptTick rises).
    QCoro::Task<bool> noteGameRound();
    QCoro::Task<bool> grantPostCardDraw();
    QCoro::Task<bool> grantRecipeCardDraw();
    QCoro::Task<bool> grantChatCardDraw();
    QCoro::Task<> syncCardsFromCloud(bool force = false);
    // The card day: the date in UTC+8, "yyyy-MM-dd".
    static QString _cardDayKey(const QDateTime& t);

    // ---- daily sign draw and check-in streak
    std::optional<int> todayFortuneIdx() const;
    std::optional<int> todayFortuneSlot() const;
    bool fortuneIsBad() const;
    bool fortuneTransferReady() const;
    bool fortuneTransferUsed() const;
    QCoro::Task<> grantFortuneTransfer();
    QCoro::Task<std::optional<int>> useFortuneTransfer();
    QCoro::Task<int> drawFortuneIdx();
    int checkinStreak() const;
    bool checkedInToday() const;
    // Device id of the draw endpoints: the guest id, plus a hash of the account name when signed in.
    QString _drawId() const;

    // ---- game scores and local bests
    int localBest(const QString& game) const;
    QCoro::Task<> saveLocalBest(QString game, int score);
    int localBestTime(const QString& game) const;
    QCoro::Task<> saveLocalBestTime(QString game, int time);
    // The back end's reply, or {"ok": false, "err": text}; never throws.
    QCoro::Task<QJsonObject> submitScore(QString game, int score, bool countRound = true);
    QCoro::Task<QJsonObject> fetchBoard();

    // ---- weather place
    const WeatherNow& weather() const { return m_weather; }
    bool weatherLoading() const { return m_weatherLoading; }
    const std::optional<QString>& weatherError() const { return m_weatherError; }
    // When `weather` was fetched for the current place; none while it still
    // holds the start-up placeholder or a reading of another place.
    const std::optional<QDateTime>& weatherReadAt() const { return m_weatherReadAt; }
    double weatherLat() const { return m_weatherLat; }
    double weatherLon() const { return m_weatherLon; }
    QString weatherCity() const { return m_weatherCity; }
    bool weatherCityManual() const { return m_weatherCityManual; }
    // Refreshes the weather of the current place; callers asking for the
    // same place while a refresh runs share it. Never fails.
    QCoro::Task<> refreshWeather();
    // A place chosen by hand.
    QCoro::Task<> setWeatherCity(QString name, double lat, double lon);
    // Moves the place to the device's location; true when it did. Without
    // fromUser it acts once per run and never replaces a hand-chosen place.
    QCoro::Task<bool> refreshWeatherWithLocation(bool fromUser = false);
    // Latitude and longitude with 3 decimals each, joined by ",".
    QString _weatherKey() const;
    static WeatherNow _defaultWeather();

    // ---- helpers
    static QString _dayKey(const QDateTime& t);
    static QString _todayKey();
    static int _i(const QJsonValue& v);

    // Limit of the start-up confirmation of a stored sign-in (8 s).
    static std::chrono::milliseconds& confirmTimeout();

    // Tests: forget everything, as in a fresh process.
    void resetForTests();
    int authEpoch() const { return m_authEpoch; }
    // A stored sign-in's check or a sign-out still running in the background
    // (tests let it end before the next one starts).
    bool authWorkRunning() const { return m_authWork > 0; }

signals:
    // The back end took a score of this board key (a leaderboard shown for
    // it reloads).
    void scoreAccepted(const QString& game);

private:
    AppState();

    // sign-in steps
    std::optional<QString> _previousAccount() const;
    QCoro::Task<> _completeSignIn(std::optional<QString> previous, std::optional<QString> token, std::optional<User> user);
    QCoro::Task<> _restoreUser();
    QCoro::Task<> _dropPreviousAccountData(std::optional<QString> previous);
    QCoro::Task<> _clearAccountLocalData(SyncedClearOptions options = {});
    // Whether the keychain took the token.
    QCoro::Task<bool> _persistAuth();
    QCoro::Task<> _clearAuth(SyncedClearOptions options = {});
    QCoro::Task<> _syncPushBinding();
    QCoro::Task<> _initCheckinFor(std::optional<QString> account);
    QCoro::Task<> _clearTestHistories();
    void _startFollowUps();

    // Hooks of the feature files (app_state_<feature>.cpp) for resetForTests.
    void _resetPollingForTests();
    void _resetCardsForTests();
    void _resetFortuneForTests();
    void _resetScoresForTests();
    void _resetWeatherForTests();

    // ---- notification polling (app_state_polling.cpp)
    void _startNotifyPolling();
    void _stopNotifyPolling();
    void _refreshOnForeground();
    void _armNotifyTimer();
    QCoro::Task<> _refreshUnread();
    QCoro::Task<> _refreshCommunityPosts();
    QCoro::Task<> _seedCommunityPosts();
    QCoro::Task<std::optional<QList<Post>>> _postsOfThisSession();

    // ---- card credits and the day's card (app_state_cards.cpp)
    QCoro::Task<> _clearLocalCardState();
    void _startCardCatalog();
    bool _cardSignedIn() const;
    QCoro::Task<> _applyCardCloud(QJsonObject state);
    OrderedJson _localCardPayload(bool migrate) const;
    QCoro::Task<std::optional<CardFace>> _cloudToday(bool reroll);
    QCoro::Task<bool> _grantCardDraw(QString source, QString dayKey);
    // The server's grant decision, or nothing when the local rules apply.
    QCoro::Task<std::optional<bool>> _cloudGrant(QString source);
    QCoro::Task<bool> _firstToday(QString dayKey);
    QCoro::Task<> _addCardCredit();
    QCoro::Task<> _unlockCard(QString id);

    // ---- daily sign draw and check-in streak (app_state_fortune.cpp)
    QCoro::Task<> _loadCheckin();
    QCoro::Task<> _syncCloudCheckin();
    static std::optional<int> _fortuneSlotValue(const QJsonValue& v);
    std::optional<QStringList> _fortuneCacheParts() const;
    QCoro::Task<> _saveTodayFortune(int level, int slot);
    QString _fortuneOwner() const;
    QString _transferStamp() const;
    int _localStreak() const;

    // ---- game scores and local bests (app_state_scores.cpp)

    // ---- weather place (app_state_weather.cpp)
    struct _WeatherRun;
    void _loadWeatherPlace();
    QCoro::Task<> _doRefreshWeather(int g);
    QCoro::Task<> _runWeather(std::shared_ptr<_WeatherRun> run, int g);

    // ---- fields of the settings and sign-in

    ThemeModeSetting m_themeMode = ThemeModeSetting::System;
    TovraGlassVariant m_glassVariant = TovraGlassVariant::tinted;
    std::optional<User> m_user;
    int m_unread = 0;
    bool m_notificationsEnabled = true;
    bool m_authCleared = false;
    int m_authEpoch = 0;
    int m_authWork = 0;
    bool m_reduceMotion = false;
    bool m_foreground = true;
    QString m_zuzuPersona;
    int m_serverStreak = 0;
    bool m_serverCheckedInToday = false;
    QSet<QString> m_blocked;
    QString m_gid;
    QString m_guestName;
    bool m_hadStoredToken = false;

    // ---- fields of notification polling
    QTimer* m_notifyTimer = nullptr;
    std::optional<qint64> m_lastPostTs;
    bool m_postsSeeded = false;

    // ---- fields of card credits

    // ---- fields of the daily sign draw

    // ---- fields of game scores

    // ---- fields of the weather place
    WeatherNow m_weather = _defaultWeather();
    bool m_weatherLoading = false;
    std::optional<QString> m_weatherError;
    std::optional<QDateTime> m_weatherReadAt;
    double m_weatherLat = 21.4735;
    double m_weatherLon = 109.1193;
    QString m_weatherCity = QStringLiteral("北海");
    bool m_weatherCityManual = false;
    bool m_locationTried = false;  // the automatic location was asked for in this run
    std::shared_ptr<_WeatherRun> m_weatherRun;  // the running refresh
    QString m_weatherRunKey;
    int m_weatherGen = 0;
};

// Screens reach the app state through this scope.
class AppScope {
public:
    static AppState& of() { return AppState::instance(); }
    // Calls onChange on every app-state notification while context lives.
    static AppState& watch(QObject* context, std::function<void()> onChange) {
        QObject::connect(&AppState::instance(), &AppState::changed, context, std::move(onChange));
        return AppState::instance();
    }
};
