/*
 * Keeps the player's level progress in the preferences store and turns a level in play into JSON
 * text and back. Loading checks each stored value and then lifts the unlocked level so that the
 * values agree. Each later change goes to the fields in memory first and is written only when the
 * store was open at load time. The checkpoint text has its own key and is written apart from the
 * other four values. Restoring one fills a fresh engine and hands it out only after every check
 * has passed.
 */
#include "games/ridezidaru/progress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "games/ridezidaru/engine.h"
#include "services/prefs.h"
#include "toolkit/ordered_json.h"

namespace ridezidaru {

using namespace Qt::StringLiterals;

const QString ProgressStore::kUnlockedKey = u"kw_unlocked"_s;
const QString ProgressStore::kLastPlayedKey = u"kw_last_played"_s;
const QString ProgressStore::kCompletedKey = u"kw_completed"_s;
const QString ProgressStore::kStarsKey = u"kw_stars"_s;
const QString ProgressStore::kCheckpointKey = u"kw_checkpoint"_s;

QStringList ProgressStore::keys() { return {kUnlockedKey, kLastPlayedKey, kCompletedKey, kStarsKey, kCheckpointKey}; }

namespace {

// Reads 64 bits first, so the range test comes before the narrowing: " 3 " gives 3, while
// "2147483648" gives nothing instead of a wrapped number.
std::optional<int> parseInt(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
    return int(n);
}

// An integer key, or the fallback when it is absent or holds anything else.
int readInt(const QString& key, int fallback) {
    const std::optional<QString> text = Prefs::getString(key);
    if (!text) return fallback;
    return parseInt(*text).value_or(fallback);
}

// Replaces the value in place or appends a new pair, so a level has one entry and keeps its first
// position. starsFor() relies on this when it returns the first match.
void setStars(QList<std::pair<int, int>>& stars, int number, int value) {
    for (auto& entry : stars) {
        if (entry.first == number) {
            entry.second = value;
            return;
        }
    }
    stars.append({number, value});
}

}  // namespace

ProgressStore ProgressStore::memory() { return ProgressStore(); }

ProgressStore ProgressStore::load(int levelCount) {
    ProgressStore s;
    // The object returned here stays non-persistent, so later changes never reach the store. A
    // level count below 1 must leave here too, since std::clamp needs its lower bound of 1 not to
    // exceed the upper one.
    if (!Prefs::isReady() || levelCount < 1) return s;
    s.m_persistent = true;
    s.unlocked = std::clamp(readInt(kUnlockedKey, 1), 1, levelCount);
    s.lastPlayed = std::clamp(readInt(kLastPlayedKey, 1), 1, levelCount);
    // Prefs reads a plain text as a one-item list, which is what earlier
    // stores wrote for a single entry.
    for (const QString& item : Prefs::getStringList(kCompletedKey)) {
        // An unreadable or out-of-range item is skipped alone, and the set merges duplicates.
        const std::optional<int> n = parseInt(item);
        if (n && *n >= 1 && *n <= levelCount) s.completed.insert(*n);
    }
    if (const std::optional<QString> text = Prefs::getString(kStarsKey)) {
        for (const QString& piece : text->split(u',')) {
            const QStringList parts = piece.split(u':');
            // With at least two levels, "1:3,x,2:9" gives level 1 three stars, drops "x" and cuts
            // level 2 to three. When a level appears twice, the later piece wins.
            if (parts.size() != 2) continue;
            const std::optional<int> number = parseInt(parts[0]);
            const std::optional<int> stars = parseInt(parts[1]);
            if (!number || !stars || *number < 1 || *number > levelCount) continue;
            setStars(s.bestStars, *number, std::clamp(*stars, 1, 3));
        }
    }
    // Taken over unchecked; restoreCheckpoint() judges the text when a level is resumed.
    s.checkpoint = Prefs::getString(kCheckpointKey);
    int highest = 0;
    for (int n : std::as_const(s.completed)) highest = std::max(highest, n);
    // The keys are read one by one and may disagree, so the unlocked level is raised to cover the
    // others. With 10 levels, unlocked 2, last played 1 and level 4 completed, the result is 5.
    s.unlocked = std::max({s.unlocked, s.lastPlayed, std::min(levelCount, highest + 1)});
    return s;
}

QString ProgressStore::starsText(const QList<std::pair<int, int>>& stars) {
    QStringList pieces;
    for (const auto& [number, value] : stars) pieces.append(QString::number(number) + u':' + QString::number(value));
    return pieces.join(u',');
}

// Leaves the checkpoint out, so a method that changes it must write or remove its key itself.
void ProgressStore::persist() const {
    if (!m_persistent) return;
    QList<int> numbers(completed.cbegin(), completed.cend());
    // QSet has no fixed order; sorting gives the same set the same stored list.
    std::sort(numbers.begin(), numbers.end());
    QStringList texts;
    for (int n : numbers) texts.append(QString::number(n));
    // Queued in this order on the one writer; a failed write only loses itself.
    Prefs::setInt(kUnlockedKey, unlocked);
    Prefs::setInt(kLastPlayedKey, lastPlayed);
    Prefs::setStringList(kCompletedKey, texts);
    Prefs::setString(kStarsKey, starsText(bestStars));
}

void ProgressStore::markPlayed(int index, int levelCount) {
    const int n = index + 1;
    // A level that is still locked cannot become the last played one, because resuming starts from
    // that value.
    if (n < 1 || n > levelCount || n > unlocked) return;
    lastPlayed = n;
    persist();
}

void ProgressStore::complete(int index, qint64 stars, int levelCount) {
    const int n = index + 1;
    if (n < 1 || n > levelCount) return;
    completed.insert(n);
    // Clamped while still 64 bits wide, so the narrowing cannot overflow. A completed level earns
    // at least one star.
    const int earned = int(std::clamp<qint64>(stars, 1, 3));
    // A weaker replay keeps the old best: with 3 stored and 1 earned, 3 stays.
    setStars(bestStars, n, std::max(starsFor(index), earned));
    unlocked = std::max(unlocked, std::min(levelCount, n + 1));
    // Points at the next level, so resuming goes on from there; the last level points at itself.
    lastPlayed = n < levelCount ? n + 1 : n;
    // Goes whichever level the checkpoint belongs to, since there is only one.
    checkpoint.reset();
    persist();
    if (m_persistent) Prefs::remove(kCheckpointKey);
}

void ProgressStore::saveCheckpoint(const QString& json) {
    checkpoint = json;
    if (m_persistent) Prefs::setString(kCheckpointKey, json);
}

void ProgressStore::clearCheckpoint() {
    checkpoint.reset();
    if (m_persistent) Prefs::remove(kCheckpointKey);
}

// Uses the same blank test as restoreCheckpoint(), but does not parse: a malformed text still
// counts here and is refused only on restoring.
bool ProgressStore::hasCheckpoint() const { return checkpoint && !checkpoint->trimmed().isEmpty(); }

int ProgressStore::starsFor(int index) const {
    for (const auto& [number, value] : bestStars)
        if (number == index + 1) return value;
    return 0;
}

int ProgressStore::starTotal(int levelCount) const {
    int total = 0;
    for (const auto& [number, value] : bestStars)
        if (number >= 1 && number <= levelCount) total += value;
    return total;
}

// The level is written 1-based, so index 2 is stored as 3, and restoreCheckpoint() compares it the
// same way. A field added here needs its counterpart there.
QString checkpointJson(const Engine& engine, int levelIndex) {
    OrderedJson petals = OrderedJson::array();
    for (const Petal& p : engine.petals) {
        petals.append(OrderedJson::object({
            {u"x"_s, p.x},
            {u"y"_s, p.y},
            {u"vx"_s, p.vx},
            {u"vy"_s, p.vy},
            {u"spin"_s, p.spin},
            {u"stranded"_s, p.stranded},
            {u"settled"_s, p.settled},
            {u"bayTime"_s, p.bayTime},
        }));
    }
    const OrderedJson doc = OrderedJson::object({
        {u"v"_s, 1},
        {u"level"_s, levelIndex + 1},
        {u"charges"_s, engine.charges},
        {u"cellX"_s, engine.cellX},
        {u"cellY"_s, engine.cellY},
        {u"steps"_s, engine.steps},
        {u"petals"_s, petals},
    });
    return doc.toJsonString();
}

namespace {

// A JSON number as an integer (fractions cut toward zero), else nothing.
std::optional<qint64> wholeNumber(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // The limit lies just below 2^53 (about 9.007e15), where a double still holds every integer
    // exactly, so the cast neither overflows nor loses a unit. NaN and infinities stop here too.
    if (!std::isfinite(d) || std::abs(d) > 9.0e15) return std::nullopt;
    return qint64(std::trunc(d));
}

// A number, the fallback when absent; nothing for any other value.
std::optional<double> numberOr(const QJsonObject& o, const QString& key, double fallback) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined()) return fallback;
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

}  // namespace

std::unique_ptr<Engine> restoreCheckpoint(const std::optional<QString>& json, int levelIndex) {
    if (!json || json->trimmed().isEmpty() || levelIndex < 0 || levelIndex >= kLevelCount) return nullptr;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return nullptr;
    const QJsonObject o = doc.object();
    // An empty optional never equals a number, so a missing or non-numeric version is refused by
    // the same comparison; the level test below works alike.
    if (wholeNumber(o.value(u"v"_s)) != 1) return nullptr;
    if (wholeNumber(o.value(u"level"_s)) != levelIndex + 1) return nullptr;
    if (!o.value(u"petals"_s).isArray()) return nullptr;
    const QJsonArray petals = o.value(u"petals"_s).toArray();

    // Built before the remaining checks because the expected petal count and the charge limit come
    // from the level's own engine.
    auto engine = std::make_unique<Engine>(levelIndex);
    if (petals.size() != qsizetype(engine->petals.size())) return nullptr;
    const std::optional<qint64> cellX = wholeNumber(o.value(u"cellX"_s));
    const std::optional<qint64> cellY = wholeNumber(o.value(u"cellY"_s));
    const std::optional<qint64> charges = wholeNumber(o.value(u"charges"_s));
    if (!cellX || !cellY || !charges) return nullptr;
    if (*cellX < 0 || *cellX >= kGridColumns || *cellY < 0 || *cellY >= kGridRows) return nullptr;
    if (*charges < 0 || *charges > engine->maxCharges) return nullptr;
    // The step count may be absent and is then 0, but a present value that is not a valid count
    // refuses the whole text.
    qint64 steps = 0;
    if (!o.value(u"steps"_s).isUndefined()) {
        const std::optional<qint64> s = wholeNumber(o.value(u"steps"_s));
        // A negative count is no count the game can reach.
        if (!s || *s < 0) return nullptr;
        steps = *s;
    }

    Engine& e = *engine;
    e.charges = *charges;
    e.cellX = *cellX;
    e.cellY = *cellY;
    // The bell stands at the centre of its cell, so cell 4 becomes 4.5. Position, start and target
    // are equal, which leaves no glide to finish.
    e.bellX = e.fromX = e.toX = double(e.cellX) + 0.5;
    e.bellY = e.fromY = e.toY = double(e.cellY) + 0.5;
    e.moving = false;
    e.moveT = 0;
    e.charging = false;
    e.chargeTime = 0;
    e.steps = steps;
    e.status = GameStatus::playing;
    e.loseReason = LoseReason::none;
    e.bayHoldTime = e.strandTime = e.emptyTime = e.endDelay = 0;
    e.winTime = -1;
    e.knockFlash = e.bloom = 0;
    e.time = 0;
    e.waves.clear();
    e.pendingWaves.clear();
    e.sparks.clear();

    for (qsizetype i = 0; i < petals.size(); ++i) {
        // Returning from inside the loop destroys the half-filled engine with its unique_ptr, so
        // the caller gets a complete engine or none.
        if (!petals[i].isObject()) return nullptr;
        const QJsonObject po = petals[i].toObject();
        const QJsonValue x = po.value(u"x"_s);
        const QJsonValue y = po.value(u"y"_s);
        // The position is required, while speed, spin and bay time fall back to 0 when absent.
        if (!x.isDouble() || !y.isDouble()) return nullptr;
        const std::optional<double> vx = numberOr(po, u"vx"_s, 0);
        const std::optional<double> vy = numberOr(po, u"vy"_s, 0);
        const std::optional<double> spin = numberOr(po, u"spin"_s, 0);
        const std::optional<double> bayTime = numberOr(po, u"bayTime"_s, 0);
        if (!vx || !vy || !spin || !bayTime) return nullptr;
        const bool stranded = po.value(u"stranded"_s) == QJsonValue(true);
        if (stranded) return nullptr;
        Petal& p = e.petals[size_t(i)];
        p.x = x.toDouble();
        p.y = y.toDouble();
        p.vx = *vx;
        p.vy = *vy;
        p.spin = *spin;
        p.bayTime = *bayTime;
        p.stranded = false;
        p.settled = po.value(u"settled"_s) == QJsonValue(true);
        // Not stored but worked out from the position. With a bay radius of 1.5 the petal must lie
        // closer than 1.45 to the centre.
        p.inBay = std::hypot(p.x - e.bay.x, p.y - e.bay.y) < e.bay.radius - 0.05;
    }
    return engine;
}

}  // namespace ridezidaru
