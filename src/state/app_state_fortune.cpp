// The daily sign draw, its one redraw, and the check-in streak.
#include <QRandomGenerator>
#include <climits>
#include <cmath>

#include "fortune/fortune_tables.h"
#include "services/api.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "toolkit/clock.h"
#include "toolkit/json_number.h"

namespace {

// Holds day, level, slot and owner joined by colons, so a guest's level 6 in slot 2 ends in
// ":6:2:guest". A shorter form without the slot is still read, and drawFortuneIdx gives such an
// entry its slot later.
const QString kFortuneKey = QStringLiteral("tovra_checkin_fortune");
const QString kLastKey = QStringLiteral("tovra_checkin_last");
const QString kStreakKey = QStringLiteral("tovra_checkin_streak");
// This key and the used key below hold a _transferStamp, the day plus the owner. Neither needs
// clearing at midnight or on a user switch, because an old stamp simply stops matching.
const QString kTransferKey = QStringLiteral("tovra_checkin_transfer");
const QString kTransferUsedKey = QStringLiteral("tovra_checkin_transfer_used");

constexpr int kLevels = kFortuneLevelCount;  // sign levels 0-7
constexpr int kGoodLevels = 6;   // 6 and 7 are the bad signs
constexpr int kSlots = kCardsPerLevel;     // card slots 0-5

// Previous calendar date, so a daylight-saving night never breaks a streak.
QString yesterdayKey() { return Clock::dayKey(Clock::today().addDays(-1)); }

// The bound is exclusive, so eight levels give 0 to 7.
int randomLevel() { return int(QRandomGenerator::global()->bounded(kLevels)); }
int randomSlot() { return int(QRandomGenerator::global()->bounded(kSlots)); }

// A loose value read as decimal text.
std::optional<int> decimalOf(const QJsonValue& v) {
    return readJsonInt(v, {.fraction = JsonNumberRules::Fraction::refuse, .acceptText = true, .saturate = false});
}

// A server level outside 0-7 is no level: the sign views index their tables by it.
std::optional<int> levelOf(const QJsonObject& reply) {
    // A missing, unreadable or out-of-range idx all end as an empty result, which lets callers use
    // one test before falling back.
    const auto n = decimalOf(reply.value(QLatin1String("idx")));
    if (!n || *n < 0 || *n >= kLevels) return std::nullopt;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- identity

QString AppState::_fortuneOwner() const { return m_user ? m_user->name : QStringLiteral("guest"); }

QString AppState::_transferStamp() const { return _todayKey() + QLatin1Char(':') + _fortuneOwner(); }

QString AppState::_drawId() const {
    // Guests and nameless users draw under the bare device id. A named user gets the name's hash
    // in base 36 appended (a hash of 36 is written "10"), so accounts sharing a device do not
    // share the guest's draw.
    if (!m_user || m_user->name.isEmpty() || m_user->name == QLatin1String("guest")) return m_gid;
    // The sign tables' hash, so one name gives one id everywhere.
    return m_gid + QLatin1Char('-') + QString::number(FortuneDetail::_fortuneHash(m_user->name), 36);
}

// ---------------------------------------------------------------- cached draw

std::optional<int> AppState::_fortuneSlotValue(const QJsonValue& v) {
    // Used for server replies and for the cached text alike, so a slot from either source is 0 to
    // 5 or absent.
    const auto n = decimalOf(v);
    if (!n || *n < 0 || *n >= kSlots) return std::nullopt;
    return n;
}

std::optional<QStringList> AppState::_fortuneCacheParts() const {
    const std::optional<QString> raw = Prefs::getString(kFortuneKey);
    if (!raw) return std::nullopt;
    // The owner is matched as a suffix, so a name with a colon in it still
    // finds its own draw; the fields before it never hold one.
    const QString owner = _fortuneOwner();
    const QString suffix = QLatin1Char(':') + owner;
    if (!raw->endsWith(suffix)) return std::nullopt;
    // For owner "a:b", an entry ending in ":6:2:a:b" loses ":a:b" first and then splits into day,
    // 6 and 2. Splitting the whole text would break the name apart.
    QStringList parts = raw->left(raw->size() - suffix.size()).split(QLatin1Char(':'));
    // Three fields are day, level and slot; two are an entry without a slot. The owner is appended
    // afterwards, so callers see four or three parts.
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    parts.append(owner);
    return parts;
}

std::optional<int> AppState::todayFortuneIdx() const {
    const auto parts = _fortuneCacheParts();
    // The day comparison is what expires a draw: yesterday's entry stays in the preferences but
    // reads as no draw.
    if (!parts || parts->at(0) != _todayKey()) return std::nullopt;
    bool ok = false;
    const int level = parts->at(1).toInt(&ok, 10);
    return ok ? std::optional<int>(level) : std::nullopt;
}

std::optional<int> AppState::todayFortuneSlot() const {
    const auto parts = _fortuneCacheParts();
    // Only a four-part entry has a slot. With three parts, position 2 is the owner, and a user
    // named "3" would be read as slot 3.
    if (!parts || parts->size() != 4 || parts->at(0) != _todayKey()) return std::nullopt;
    return _fortuneSlotValue(QJsonValue(parts->at(2)));
}

bool AppState::fortuneIsBad() const {
    const auto level = todayFortuneIdx();
    // No draw today counts as not bad, so a redraw can't be granted before the first draw.
    return level && (*level == 6 || *level == 7);
}

QCoro::Task<> AppState::_saveTodayFortune(int level, int slot) {
    const QString value = QStringList{_todayKey(), QString::number(level), QString::number(slot), _fortuneOwner()}
                              .join(QLatin1Char(':'));
    co_await Prefs::setString(kFortuneKey, value);
}

// ---------------------------------------------------------------- draw

QCoro::Task<int> AppState::drawFortuneIdx() {
    // An empty result means today's sign must be taken and the day counted; otherwise the server
    // is only asked whether the sign has changed. The draw id is fixed here, before the first
    // suspension.
    const std::optional<int> cached = todayFortuneIdx();
    const QString drawId = _drawId();

    if (!cached) {
        std::optional<int> level;
        std::optional<int> slot;
        try {
            const QJsonObject reply = co_await Api::drawTake(drawId);
            level = levelOf(reply);
            slot = _fortuneSlotValue(reply.value(QLatin1String("slot")));
        } catch (...) {
            // drawn locally below
        }
        // Level and slot fall back separately. A reply with idx 9 and slot 2 keeps slot 2 and gets
        // a random level; a failed request leaves both to chance.
        const int finalLevel = level.value_or(randomLevel());
        co_await _saveTodayFortune(finalLevel, slot.value_or(randomSlot()));

        const QString today = _todayKey();
        const QString last = Prefs::getString(kLastKey).value_or(QString());
        // The check-in date is not tied to an owner, so a second user drawing on the same day does
        // not raise the streak again. With 4 stored, a last date of yesterday gives 5, and an
        // older or missing one gives 1.
        if (last != today) {
            const qint64 old = Prefs::getInt(kStreakKey, 0);
            co_await Prefs::setString(kLastKey, today);
            co_await Prefs::setInt(kStreakKey, last == yesterdayKey() ? old + 1 : 1);
        }
        // Must follow the writes above, because the check-in request sends the stored date and
        // streak.
        co_await _syncCloudCheckin();
        notify();
        co_return finalLevel;
    }

    // Repeated on later visits so that a check-in whose request failed at draw time gets sent
    // again.
    co_await _syncCloudCheckin();
    const std::optional<int> cachedSlot = todayFortuneSlot();
    std::optional<QJsonObject> reply;
    try {
        reply = co_await Api::draw(drawId);
    } catch (...) {
        // the cached draw stands
    }
    if (reply) {
        const std::optional<int> level = levelOf(*reply);
        const std::optional<int> slot = _fortuneSlotValue(reply->value(QLatin1String("slot")));
        // The cache is replaced only by a valid level that differs, or by a different slot that
        // the server actually named. With 6 and slot 2 cached, a reply of 6 without a slot changes
        // nothing, while 6 with slot 4 is saved.
        if (level && (*level != *cached || (slot && slot != cachedSlot))) {
            const int finalSlot = slot ? *slot : cachedSlot ? *cachedSlot : randomSlot();
            co_await _saveTodayFortune(*level, finalSlot);
            // Marks the redraw as spent for this day and owner, so fortuneTransferReady turns
            // false on this device too.
            if (reply->value(QLatin1String("transfer")).toBool(false))
                co_await Prefs::setString(kTransferUsedKey, _transferStamp());
            notify();
            co_return *level;
        }
    }
    // Fixes a slot for an entry that has none, so later reads show the same card instead of a new
    // random one.
    if (!cachedSlot) co_await _saveTodayFortune(*cached, randomSlot());
    co_return *cached;
}

// ---------------------------------------------------------------- redraw

bool AppState::fortuneTransferUsed() const { return Prefs::getString(kTransferUsedKey) == _transferStamp(); }

bool AppState::fortuneTransferReady() const {
    if (fortuneTransferUsed()) return false;
    // A grant counts only while today's sign is bad and its stamp matches. Since the used stamp is
    // checked first, a leftover grant can't reopen a spent redraw.
    return fortuneIsBad() && Prefs::getString(kTransferKey) == _transferStamp();
}

QCoro::Task<> AppState::grantFortuneTransfer() {
    if (!fortuneIsBad() || fortuneTransferUsed()) co_return;
    co_await Prefs::setString(kTransferKey, _transferStamp());
    notify();
}

QCoro::Task<std::optional<int>> AppState::useFortuneTransfer() {
    if (!fortuneTransferReady()) co_return std::nullopt;
    const QString drawId = _drawId();
    std::optional<int> level;
    std::optional<int> slot;
    bool local = false;
    bool failed = false;
    bool conflict = false;
    try {
        const QJsonObject reply = co_await Api::drawReroll(drawId);
        level = levelOf(reply);
        slot = _fortuneSlotValue(reply.value(QLatin1String("slot")));
    } catch (const ApiException& e) {
        // Three outcomes are kept apart. A 409 fetches the sign that already stands; a status
        // below 400, or 404, 405 or 501, allows a local redraw; others, such as 403 or 500, end
        // with no result and leave the grant in place.
        if (e.status == 409) conflict = true;  // already redrawn on another device
        else if (e.status < 400 || e.status == 404 || e.status == 405 || e.status == 501) local = true;
        else failed = true;
    } catch (...) {
        local = true;
    }
    if (conflict) {
        try {
            const QJsonObject current = co_await Api::draw(drawId);
            level = levelOf(current);
            slot = _fortuneSlotValue(current.value(QLatin1String("slot")));
        } catch (...) {
        }
        // After a conflict, the sign fetched from the server is the only acceptable result.
        // Without a valid level there is no local draw, since that could contradict the redraw
        // already made.
        failed = !level;
    }
    // Also stops when the request succeeded but carried no valid level. Nothing has been written
    // yet, so the redraw can be tried again.
    if (failed || (!level && !local)) co_return std::nullopt;

    // A local redraw never lands on a bad sign.
    const int finalLevel = level ? *level : int(QRandomGenerator::global()->bounded(kGoodLevels));
    co_await _saveTodayFortune(finalLevel, slot.value_or(randomSlot()));
    // The used stamp is written before the grant is removed, so stopping between the two leaves
    // the redraw spent rather than available again.
    co_await Prefs::setString(kTransferUsedKey, _transferStamp());
    co_await Prefs::remove(kTransferKey);
    notify();
    co_return finalLevel;
}

// ---------------------------------------------------------------- streak

int AppState::_localStreak() const {
    const QString last = Prefs::getString(kLastKey).value_or(QString());
    // A streak stays alive through the day after the last check-in, so today's draw can still
    // extend it. Any older or missing date reads as 0 without touching the stored number.
    if (last != _todayKey() && last != yesterdayKey()) return 0;
    return int(std::clamp<qint64>(Prefs::getInt(kStreakKey, 0), INT_MIN, INT_MAX));
}

int AppState::checkinStreak() const {
    // A server streak of 0 does not hide the local one, which keeps counting when the server can't
    // be reached.
    if (signedIn() && m_serverStreak > 0) return m_serverStreak;
    return _localStreak();
}

bool AppState::checkedInToday() const {
    if (signedIn() && m_serverCheckedInToday) return true;
    return Prefs::getString(kLastKey) == _todayKey();
}

QCoro::Task<> AppState::_loadCheckin() {
    if (!signedIn()) co_return;
    // Compared again after the request, so a reply for an earlier sign-in is not written into the
    // current user's state.
    const int epoch = m_authEpoch;
    std::optional<QJsonObject> stats;
    try {
        const std::optional<QString> deviceId = m_gid;
        stats = co_await Api::checkinStats(deviceId);
    } catch (...) {
    }
    if (!stats || epoch != m_authEpoch || !signedIn()) co_return;
    m_serverStreak = _i(stats->value(QLatin1String("streak")));
    m_serverCheckedInToday = stats->value(QLatin1String("checkedInToday")).toBool(false);
    notify();
    // The server knows of no check-in but this device has a live streak, so the local date and
    // count are sent up. _syncCloudCheckin does not call back here, so this can't loop.
    if (m_serverStreak == 0 && !m_serverCheckedInToday && _localStreak() > 0) co_await _syncCloudCheckin();
}

QCoro::Task<> AppState::_syncCloudCheckin() {
    if (!signedIn()) co_return;
    const int epoch = m_authEpoch;
    std::optional<QJsonObject> reply;
    try {
        // Once today's check-in is known to the server, only the figures are read again; otherwise
        // the stored date and streak are submitted.
        if (m_serverCheckedInToday) {
            const std::optional<QString> deviceId = m_gid;
            reply = co_await Api::checkinStats(deviceId);
        } else {
            Api::CheckinTakeArgs args;
            args.deviceId = m_gid;
            args.last = Prefs::getString(kLastKey);
            args.streak = int(std::clamp<qint64>(Prefs::getInt(kStreakKey, 0), INT_MIN, INT_MAX));
            reply = co_await Api::checkinTake(std::move(args));
        }
    } catch (...) {
        // the local streak keeps counting
    }
    if (!reply || epoch != m_authEpoch || !signedIn()) co_return;
    m_serverStreak = _i(reply->value(QLatin1String("streak")));
    m_serverCheckedInToday = reply->value(QLatin1String("checkedInToday")).toBool(false);
    notify();
}

// The draw keeps all of its state in the preferences, which the fixture renews.
void AppState::_resetFortuneForTests() {}
