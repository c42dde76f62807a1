// Card credits, the day's card, draws and grants, and their account sync.
#include <QJsonArray>
#include <QTimeZone>
#include <climits>

#include "cards/card_catalog.h"
#include "services/api.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "toolkit/clock.h"

namespace {

// Value formats under these keys: the owned cards are a string list, today is "day:cardId", rounds
// and draws are "day:count", and the three reward keys hold a bare day. Nothing needs to reset
// them at the change of day, because readers ignore a value whose day is not the current one.
const QString kOwnedKey = QStringLiteral("tovra_cards_owned");
const QString kTodayKey = QStringLiteral("tovra_cards_today");
const QString kCreditsKey = QStringLiteral("tovra_card_credits");
const QString kRoundsKey = QStringLiteral("tovra_card_game_rounds");
const QString kDrawsKey = QStringLiteral("tovra_card_game_draws");
const QString kPostDayKey = QStringLiteral("tovra_card_post_day");
const QString kRecipeDayKey = QStringLiteral("tovra_card_recipe_day");
const QString kChatDayKey = QStringLiteral("tovra_card_chat_day");
// The same string as kCardOwnerKey in app_state_auth.cpp, where _previousAccount reads it and
// _clearAuth removes it. Change both together, or a change of account goes unnoticed.
const QString kOwnerKey = QStringLiteral("tovra_card_owner");

// Game rounds that earn a credit, and the most credits rounds earn per card day.
constexpr int kRoundsPerCredit = 7;
constexpr int kRoundCreditsPerDay = 2;

QString currentCardDay() { return AppState::_cardDayKey(Clock::now()); }

// "day:rest" split at the first colon; a colon at position 0 leaves no day.
std::optional<std::pair<QString, QString>> splitDayValue(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    const qsizetype at = value->indexOf(QLatin1Char(':'));
    if (at <= 0) return std::nullopt;
    return std::make_pair(value->left(at), value->mid(at + 1));
}

// A "day:count" value counts only on the current card day.
int todayCount(const QString& key) {
    // A missing value, a malformed one, one from another day and a non-numeric count all read as
    // 0, so counting starts afresh each card day.
    const auto parts = splitDayValue(Prefs::getString(key));
    if (!parts || parts->first != currentCardDay()) return 0;
    bool ok = false;
    const int n = parts->second.toInt(&ok, 10);
    return ok ? n : 0;
}

// The first occurrence of an id keeps its place, so the order of the list survives; passing
// through a QSet alone would lose it.
QStringList uniqueIds(const QStringList& ids) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    return out;
}

// Reflects what the catalogue holds at this moment, which is why the draws await ensureLoaded
// before asking.
QStringList candidateIds() {
    QStringList ids;
    for (const CardFace& f : CardCatalog::all()) ids.append(f.id);
    return ids;
}

QSet<QString> ownedSet() {
    const QStringList owned = Prefs::getStringList(kOwnedKey);
    return QSet<QString>(owned.begin(), owned.end());
}

// An absent state must stay distinct from an empty one: _applyCardCloud would take an empty object
// as an order to wipe the owned cards.
std::optional<QJsonObject> stateOf(const QJsonObject& reply) {
    const QJsonValue s = reply.value(QLatin1String("state"));
    if (s.isObject()) return s.toObject();
    return std::nullopt;
}

QString cardIdOf(const QJsonObject& reply) {
    const QJsonValue c = reply.value(QLatin1String("card"));
    if (c.isUndefined() || c.isNull()) return {};
    return jsonTextForm(c);
}

// No answer, or an endpoint this back end lacks: the local rules apply.
bool fallsBackLocally(int status) { return status == 0 || status == 404; }

}  // namespace

// ---------------------------------------------------------------- reads

QString AppState::_cardDayKey(const QDateTime& t) {
    // The card day turns at 16:00 UTC whatever the device's time zone: 15:59 UTC plus 8 hours is
    // 23:59 of the same date, 16:00 UTC is 00:00 of the next. Without toUTC, date() would give the
    // date in the zone of the argument.
    const QDate d = t.toUTC().addSecs(8 * 3600).date();
    return Clock::dayKey(d);
}

// Both halves are needed. At start-up the token is set even when the stored user cannot be read,
// so a token may exist without a user, and syncCardsFromCloud dereferences m_user after this test.
bool AppState::_cardSignedIn() const { return m_user.has_value() && !Api::token().isEmpty(); }

int AppState::cardCredits() const {
    // Clamped before narrowing, so a stored count beyond the int range saturates instead of
    // wrapping.
    return int(std::clamp<qint64>(Prefs::getInt(kCreditsKey, 0), INT_MIN, INT_MAX));
}

std::optional<QString> AppState::todayCardId() const {
    const auto parts = splitDayValue(Prefs::getString(kTodayKey));
    if (!parts || parts->first != currentCardDay() || parts->second.isEmpty()) return std::nullopt;
    return parts->second;
}

// ---------------------------------------------------------------- the day's card

QCoro::Task<std::optional<CardFace>> AppState::ensureTodayCard() {
    co_await CardCatalog::ensureLoaded();
    if (_cardSignedIn()) {
        // The server's card comes first, then the card stored for today, then a fresh local pick.
        // An empty answer here covers a failed request as well as a card id the catalogue does not
        // know.
        const std::optional<CardFace> cloud = co_await _cloudToday(false);
        if (cloud) co_return cloud;
    }
    if (const auto id = todayCardId()) {
        if (auto face = CardCatalog::byId(*id)) co_return face;
    }
    const std::optional<CardFace> face = CardCatalog::pick(ownedSet());
    // With no face nothing is written, so a later call on the same day tries again.
    if (face) {
        co_await Prefs::setString(kTodayKey, currentCardDay() + QLatin1Char(':') + face->id);
        co_await _unlockCard(face->id);
        notify();
    }
    co_return face;
}

QCoro::Task<std::optional<CardFace>> AppState::redrawTodayCard() {
    co_await CardCatalog::ensureLoaded();
    if (_cardSignedIn()) {
        const std::optional<CardFace> cloud = co_await _cloudToday(true);
        if (cloud) co_return cloud;
    }
    // The current card is handed to the pick. It also stays in the owned list after the redraw,
    // since _unlockCard only appends.
    const std::optional<QString> current = todayCardId();
    const std::optional<CardFace> face = CardCatalog::pick(ownedSet(), current);
    if (face) {
        co_await Prefs::setString(kTodayKey, currentCardDay() + QLatin1Char(':') + face->id);
        co_await _unlockCard(face->id);
        notify();
    }
    co_return face;
}

QCoro::Task<std::optional<CardFace>> AppState::_cloudToday(bool reroll) {
    if (!_cardSignedIn()) co_return std::nullopt;
    co_await CardCatalog::ensureLoaded();
    const QStringList candidates = candidateIds();
    if (candidates.isEmpty()) co_return std::nullopt;
    std::optional<QJsonObject> reply;
    try {
        reply = co_await Api::cardsToday(candidates, reroll);
    } catch (...) {
        // the caller draws locally
    }
    // No credit is at stake here, so any failure may lead to a local draw; drawCardFromCredit has
    // to be stricter.
    if (!reply) co_return std::nullopt;
    if (const auto state = stateOf(*reply)) co_await _applyCardCloud(*state);
    co_return CardCatalog::byId(cardIdOf(*reply));
}

// ---------------------------------------------------------------- draws

QCoro::Task<std::optional<CardFace>> AppState::drawCardFromCredit() {
    // The local count decides even for a signed-in user: at zero the server is not asked at all.
    if (cardCredits() <= 0) co_return std::nullopt;
    co_await CardCatalog::ensureLoaded();

    if (_cardSignedIn() && !CardCatalog::all().isEmpty()) {
        // Once the server has answered for this draw, it has decided: no
        // local draw may follow, or one credit would be spent twice.
        std::optional<QJsonObject> reply;
        // The handlers only record the outcome, because co_await is not allowed inside a catch
        // block. Status 400 leads to a resync, another error carrying a state applies that state,
        // and 0 or 404 without one draws locally. A 500 without a state sets nothing, and the
        // function ends with no card and no credit taken.
        std::optional<QJsonObject> errorState;
        bool local = false;
        bool resync = false;
        try {
            const QStringList candidates = candidateIds();
            reply = co_await Api::cardsDraw(candidates);
        } catch (const ApiException& e) {
            if (e.status == 400) resync = true;  // local and server states disagree
            else if (e.body && stateOf(*e.body)) errorState = stateOf(*e.body);
            else local = fallsBackLocally(e.status);
        } catch (...) {
            local = true;
        }
        if (reply) {
            if (const auto state = stateOf(*reply)) co_await _applyCardCloud(*state);
            co_return CardCatalog::byId(cardIdOf(*reply));
        }
        if (resync) {
            // The state in the sync reply overwrites the local credits, which settles the
            // disagreement. This attempt still yields no card.
            co_await syncCardsFromCloud(true);
            co_return std::nullopt;
        }
        if (errorState) {
            co_await _applyCardCloud(*errorState);
            co_return std::nullopt;
        }
        if (!local) co_return std::nullopt;
    }

    const std::optional<CardFace> face = CardCatalog::pick(ownedSet());
    if (!face) co_return std::nullopt;
    // Taken only after a face was found, so an empty pick costs nothing. The count is read again
    // because it may have changed during the awaits above.
    co_await Prefs::setInt(kCreditsKey, cardCredits() - 1);
    co_await _unlockCard(face->id);
    notify();
    co_return face;
}

// ---------------------------------------------------------------- grants

QCoro::Task<bool> AppState::noteGameRound() {
    if (_cardSignedIn()) {
        const QString source = QStringLiteral("gameRound");
        const std::optional<bool> decided = co_await _cloudGrant(source);
        // A refusal is also a decision: false returns here without counting the round locally.
        // Only an empty optional goes on to the local rules.
        if (decided) {
            if (*decided) cardPromptTick.setValue(cardPromptTick.value() + 1);
            co_return *decided;
        }
    }

    // Read once, so both counters are written under the same day even if the card day turns during
    // an await.
    const QString day = currentCardDay();
    const int rounds = todayCount(kRoundsKey) + 1;
    Prefs::setString(kRoundsKey, day + QLatin1Char(':') + QString::number(rounds));  // not awaited
    const int draws = todayCount(kDrawsKey);
    // With 7 rounds per credit and 2 credits a day, round 7 pays with draws at 0 and round 14 with
    // draws at 1. Round 21 is a multiple of 7 too, but draws is then 2 and it earns nothing.
    if (rounds % kRoundsPerCredit != 0 || draws >= kRoundCreditsPerDay) co_return false;
    co_await Prefs::setString(kDrawsKey, day + QLatin1Char(':') + QString::number(draws + 1));
    co_await _addCardCredit();
    cardPromptTick.setValue(cardPromptTick.value() + 1);
    co_return true;
}

QCoro::Task<bool> AppState::grantPostCardDraw() { return _grantCardDraw(QStringLiteral("post"), kPostDayKey); }

QCoro::Task<bool> AppState::grantRecipeCardDraw() { return _grantCardDraw(QStringLiteral("recipe"), kRecipeDayKey); }

QCoro::Task<bool> AppState::grantChatCardDraw() { return _grantCardDraw(QStringLiteral("chat"), kChatDayKey); }

// Three results: true for granted, false for refused, empty when the local rules should decide. An
// error status other than 0 or 404 counts as refused, so no local credit is added on top of one
// the server may have booked.
QCoro::Task<std::optional<bool>> AppState::_cloudGrant(QString source) {
    std::optional<QJsonObject> reply;
    bool local = false;
    try {
        reply = co_await Api::cardsGrant(source);
    } catch (const ApiException& e) {
        local = fallsBackLocally(e.status);
    } catch (...) {
        local = true;
    }
    if (reply) {
        if (const auto state = stateOf(*reply)) co_await _applyCardCloud(*state);
        co_return reply->value(QLatin1String("granted")).toBool(false);
    }
    if (!local) co_return false;
    co_return std::nullopt;
}

QCoro::Task<bool> AppState::_grantCardDraw(QString source, QString dayKey) {
    if (_cardSignedIn()) {
        const std::optional<bool> decided = co_await _cloudGrant(source);
        if (decided) co_return *decided;
    }
    // The day is marked before the credit is added, so an interruption in between loses a credit
    // instead of allowing a second one.
    const bool first = co_await _firstToday(dayKey);
    if (!first) co_return false;
    co_await _addCardCredit();
    co_return true;
}

// Tests and marks in one call: asking uses up the day's reward for this key, so call it only when
// the credit follows.
QCoro::Task<bool> AppState::_firstToday(QString dayKey) {
    const QString day = currentCardDay();
    if (Prefs::getString(dayKey) == day) co_return false;
    co_await Prefs::setString(dayKey, day);
    co_return true;
}

QCoro::Task<> AppState::_addCardCredit() {
    // Widened before adding, because at INT_MAX an int sum would overflow; cardCredits clamps the
    // larger stored value when reading it back.
    co_await Prefs::setInt(kCreditsKey, qint64(cardCredits()) + 1);
    notify();
}

QCoro::Task<> AppState::_unlockCard(QString id) {
    if (id.isEmpty()) co_return;
    QStringList owned = Prefs::getStringList(kOwnedKey);
    // Keeps the list free of duplicates and spares a write when a known card is drawn again.
    if (owned.contains(id)) co_return;
    owned.append(id);
    co_await Prefs::setStringList(kOwnedKey, owned);
}

// ---------------------------------------------------------------- account sync

QCoro::Task<> AppState::_applyCardCloud(QJsonObject state) {
    // Every value changes in memory at once; the disk follows in order.
    QStringList owned;
    // The server's list replaces the local one and is not merged with it. A state without "owned"
    // therefore empties the collection, so callers must pass a real state.
    for (const QJsonValue& v : state.value(QLatin1String("owned")).toArray())
        if (v.isString()) owned.append(v.toString());
    (void)Prefs::setStringList(kOwnedKey, uniqueIds(owned));
    (void)Prefs::setInt(kCreditsKey, _i(state.value(QLatin1String("credits"))));

    const QJsonValue date = state.value(QLatin1String("date"));
    const QString dateText = (date.isUndefined() || date.isNull()) ? QString() : jsonTextForm(date);
    // The server's own date labels the values. A state dated yesterday is stored under yesterday,
    // so todayCount reads 0 and todayCardId finds no card.
    const QString day = dateText.isEmpty() ? currentCardDay() : dateText;

    const QJsonValue todayValue = state.value(QLatin1String("today"));
    const QString today = (todayValue.isUndefined() || todayValue.isNull()) ? QString() : jsonTextForm(todayValue);
    if (!today.isEmpty()) (void)Prefs::setString(kTodayKey, day + QLatin1Char(':') + today);
    else (void)Prefs::remove(kTodayKey);

    (void)Prefs::setString(kRoundsKey, day + QLatin1Char(':') + QString::number(_i(state.value(QLatin1String("gameRounds")))));
    (void)Prefs::setString(kDrawsKey, day + QLatin1Char(':') + QString::number(_i(state.value(QLatin1String("gameDraws")))));

    const QJsonValue flagsValue = state.value(QLatin1String("flags"));
    const QJsonObject flags = flagsValue.isObject() ? flagsValue.toObject() : QJsonObject();
    const std::pair<const char*, QString> rewardKeys[] = {
        {"post", kPostDayKey}, {"recipe", kRecipeDayKey}, {"chat", kChatDayKey}};
    for (const auto& [flag, key] : rewardKeys) {
        // A set flag stores the day, which makes _firstToday refuse a second reward. A false or
        // missing flag removes the mark and opens the reward again.
        if (flags.value(QLatin1String(flag)).toBool(false)) (void)Prefs::setString(key, day);
        else (void)Prefs::remove(key);
    }
    // The writes above were started without waiting. This waits for them, so listeners and the
    // caller go on after the flush.
    co_await Prefs::flushWrites();
    notify();
}

OrderedJson AppState::_localCardPayload(bool migrate) const {
    const std::optional<QString> today = todayCardId();
    OrderedJson body = OrderedJson::object({
        {QStringLiteral("owned"), OrderedJson(uniqueIds(Prefs::getStringList(kOwnedKey)))},
        {QStringLiteral("today"), today ? OrderedJson(*today) : OrderedJson()},
        {QStringLiteral("migrate"), migrate},
    });
    // Credits, counters and flags go up only while the local state has no owner yet. Afterwards
    // just the owned cards and today's card are sent, and the reply sets the rest.
    if (migrate) {
        const QString day = currentCardDay();
        body.set(QStringLiteral("credits"), cardCredits());
        body.set(QStringLiteral("gameRounds"), todayCount(kRoundsKey));
        body.set(QStringLiteral("gameDraws"), todayCount(kDrawsKey));
        body.set(QStringLiteral("flags"), OrderedJson::object({
                                              {QStringLiteral("post"), Prefs::getString(kPostDayKey) == day},
                                              {QStringLiteral("recipe"), Prefs::getString(kRecipeDayKey) == day},
                                              {QStringLiteral("chat"), Prefs::getString(kChatDayKey) == day},
                                          }));
    }
    return body;
}

QCoro::Task<> AppState::syncCardsFromCloud(bool force) {
    if (!_cardSignedIn()) co_return;
    // Kept for the check after the request. The epoch changes on sign-in and sign-out; the name
    // also catches updateUser, which replaces the user without raising the epoch.
    const QString name = m_user->name;
    const int epoch = m_authEpoch;
    try {
        const QString owner = Prefs::getString(kOwnerKey).value_or(QString());
        bool migrate = owner.isEmpty();
        if (!force && !owner.isEmpty() && owner != name) {
            // another account's leftovers are never uploaded
            co_await _clearLocalCardState();
            migrate = false;
        }
        // owner still holds the value read before any clearing. With owner "a" and name "b" the
        // body is an empty object, with or without force; with no owner it is the full migration
        // payload.
        OrderedJson body = (owner.isEmpty() || owner == name) ? _localCardPayload(migrate) : OrderedJson::object();
        const QJsonObject reply = co_await Api::cardsSync(std::move(body));
        // A sign-out or another sign-in meanwhile: this answer is not theirs.
        if (epoch != m_authEpoch || !m_user || m_user->name != name) co_return;
        // Written only once a reply has arrived, so a failed first sync leaves the owner empty and
        // the next one migrates again.
        co_await Prefs::setString(kOwnerKey, name);
        const auto state = stateOf(reply);
        // A reply without a "state" object is itself taken as the state.
        const QJsonObject applied = state ? *state : reply;
        co_await _applyCardCloud(applied);
    } catch (...) {
        // background sync: the local state stays as it is
    }
}

QCoro::Task<> AppState::_clearLocalCardState() {
    // The owner key is left alone. If the sync that called this then fails, the next one still
    // sees the other owner and again sends nothing of the local state.
    co_await Prefs::setStringList(kOwnedKey, {});
    co_await Prefs::remove(kTodayKey);
    co_await Prefs::setInt(kCreditsKey, 0);
    const QStringList dayKeys = {kRoundsKey, kDrawsKey, kPostDayKey, kRecipeDayKey, kChatDayKey};
    for (const QString& key : dayKeys) co_await Prefs::remove(key);
    notify();
}

// ---------------------------------------------------------------- start-up

void AppState::_startCardCatalog() {
    // Set before loading starts, so changes during the load reach the listeners. The callback
    // holds this, so the AppState must outlive it or the callback must be replaced.
    CardCatalog::onChanged() = [this] { notify(); };
    CardCatalog::ensureLoaded();  // not awaited
}

void AppState::_resetCardsForTests() { CardCatalog::resetForTests(); }
