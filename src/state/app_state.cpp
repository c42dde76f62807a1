/*
 * Holds the settings, blocked names and flags of the app state. Most setters follow one path:
 * leave if nothing changes, update the field, store it in Prefs, then notify listeners. Where a
 * setter is a coroutine, the field changes before the write is awaited and the notification comes
 * after it, so getters may already return a value that listeners have not yet been told about.
 */
#include "state/app_state.h"
#include "toolkit/json_number.h"

#include <QRandomGenerator>

#include "services/notifications.h"
#include "services/prefs.h"
#include "toolkit/clock.h"

#include <climits>
#include <cmath>

AppState& AppState::instance() {
    static auto* s = new AppState;  // lives for the whole process
    return *s;
}

AppState::AppState() = default;

// Starts as tinted, the same default as m_glassVariant; setGlassVariant() must keep the two equal.
ValueNotifier<TovraGlassVariant>& AppState::glassVariantNotifier() {
    static auto* n = new ValueNotifier<TovraGlassVariant>(TovraGlassVariant::tinted);
    return *n;
}

const QStringList& AppState::guestNames() {
    static const QStringList n = {QStringLiteral("青松明月"), QStringLiteral("蜜桃汽水"), QStringLiteral("晚风微醺"),
                                  QStringLiteral("山野拾光"), QStringLiteral("海盐芝士"), QStringLiteral("云朵收藏家"),
                                  QStringLiteral("林间小鹿"), QStringLiteral("一颗青柠")};
    return n;
}

// ---------------------------------------------------------------- settings

void AppState::setThemeMode(ThemeModeSetting mode) {
    m_themeMode = mode;
    const QString v = mode == ThemeModeSetting::Dark ? QStringLiteral("dark")
                      : mode == ThemeModeSetting::Light ? QStringLiteral("light")
                                                        : QStringLiteral("system");
    Prefs::setString(QStringLiteral("vr-theme-mode"), v);  // not awaited
    notify();
}

void AppState::setGlassVariant(TovraGlassVariant variant) {
    if (variant == m_glassVariant) return;
    m_glassVariant = variant;
    glassVariantNotifier().setValue(variant);
    Prefs::setString(QStringLiteral("tovra_glass_variant"),
                     variant == TovraGlassVariant::transparent ? QStringLiteral("transparent") : QStringLiteral("tinted"));
    notify();
}

QCoro::Task<> AppState::setReduceMotion(bool on) {
    if (on == m_reduceMotion) co_return;
    // Set before the await, so a second call with the same value during the write returns at once.
    m_reduceMotion = on;
    co_await Prefs::setBool(QStringLiteral("tovra_reduce_motion"), on);
    notify();
}

QCoro::Task<> AppState::setNotificationsEnabled(bool on) {
    if (on == m_notificationsEnabled) co_return;
    m_notificationsEnabled = on;
    Notifications::setEnabled(on);
    co_await Prefs::setBool(QStringLiteral("tovra_notifications_enabled"), on);
    // Started but not awaited: listeners are notified without waiting for the binding to finish.
    _syncPushBinding();
    notify();
}

// The text is taken by value because the coroutine can outlive the caller's string. Spaces at the
// ends are dropped before comparing, so adding only those changes nothing.
QCoro::Task<> AppState::setZuzuPersona(QString text) {
    const QString t = text.trimmed();
    if (t == m_zuzuPersona) co_return;
    m_zuzuPersona = t;
    co_await Prefs::setString(QStringLiteral("tovra_zuzu_persona"), t);
    notify();
}

QCoro::Task<> AppState::updateGuestName(QString name) {
    m_guestName = name;
    co_await Prefs::setString(QStringLiteral("tovra_guest_name"), name);
    notify();
}

// ---------------------------------------------------------------- blocked nicknames

bool AppState::canBlock(const QString& nick) const {
    const QString n = nick.trimmed();
    return !n.isEmpty() && !(m_user && m_user->name == n);
}

bool AppState::isBlocked(const QString& nick) const {
    const QString n = nick.trimmed();
    return !n.isEmpty() && m_blocked.contains(n);
}

QCoro::Task<> AppState::blockUser(QString nick) {
    const QString n = nick.trimmed();
    if (!canBlock(n) || m_blocked.contains(n)) co_return;
    m_blocked.insert(n);
    // The whole set is rewritten each time; QSet has no fixed order, so the stored list has none
    // either.
    co_await Prefs::setStringList(QStringLiteral("tovra_blocked_users"), QStringList(m_blocked.begin(), m_blocked.end()));
    notify();
}

QCoro::Task<> AppState::unblockUser(QString nick) {
    const QString n = nick.trimmed();
    // No canBlock() here, so an entry that now equals the user's own name can still be removed.
    if (!m_blocked.remove(n)) co_return;
    co_await Prefs::setStringList(QStringLiteral("tovra_blocked_users"), QStringList(m_blocked.begin(), m_blocked.end()));
    notify();
}

// ---------------------------------------------------------------- flags

void AppState::setUnread(int n) {
    if (n == m_unread) return;
    m_unread = n;
    notify();
}

// Going to the background stops polling for everyone, but coming back refreshes only for a
// signed-in user. Listeners are not notified.
void AppState::setForeground(bool on) {
    if (on == m_foreground) return;
    m_foreground = on;
    if (!on) _stopNotifyPolling();
    else if (m_user) _refreshOnForeground();
}

// ---------------------------------------------------------------- helpers

QString AppState::_dayKey(const QDateTime& t) {
    const QDate d = t.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString AppState::_todayKey() { return _dayKey(Clock::now()); }

// Reads a count leniently and falls back to 0. Numbers are rounded; the text " 42 " gives 42,
// while "4.5", "true" or a number too large for int gives 0.
int AppState::_i(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined()) return 0;
    if (v.isDouble()) return readJsonInt(v, {.fraction = JsonNumberRules::Fraction::round}).value_or(0);
    bool ok = false;
    const int n = v.toVariant().toString().trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}
