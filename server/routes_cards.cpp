// Card collection: the server decides credits, draws, grants and the day's
// card. A device's own counts are taken over once per account ("migrate"),
// checked against the catalogue and clamped to what the rules allow.
#include <QRandomGenerator>
#include <QSet>

#include "server_core.h"
#include "toolkit/clock.h"

namespace devserver {

namespace {

// Keeps each account's cards as one JSON document and changes it through four routes. A handler
// loads the document into a CardState, applies its rule to that copy, saves it and answers with
// the public form, so a refused request leaves the stored state as it was. load also performs the
// change of day, which means handlers always work on today's counts. Cards enter the collection
// only through unlock, and random choices are made by pick.
constexpr int kRoundsPerCredit = 7;
constexpr int kRoundCreditsPerDay = 2;
// What one device can have earned on its own and bring along.
constexpr int kMaxMigratedCredits = 10;
// Loading, the public form, migration and grants all go by this list, so a flag under another name
// is dropped on load.
const QStringList kDailySources = {QStringLiteral("post"), QStringLiteral("recipe"), QStringLiteral("chat")};

// owned, credits and migrated last; the other fields belong to the day in date. An empty today
// means no card has been chosen yet. gameDraws counts the credits that game rounds earned today,
// not the cards drawn.
struct CardState {
    QStringList owned;
    int credits = 0;
    QString today;
    QString date;
    int gameRounds = 0;
    int gameDraws = 0;
    QSet<QString> flags;
    bool migrated = false;
};

// An account without a document gets the defaults and today's date. The daily reset happens in
// memory and is stored only when the handler saves.
CardState load(Server& s, qint64 uid) {
    CardState st;
    const QJsonObject o = s.doc(uid, QStringLiteral("cards")).value_or(QJsonValue()).toObject();
    for (const QJsonValue& v : o.value(QLatin1String("owned")).toArray()) st.owned.append(v.toString());
    st.credits = o.value(QLatin1String("credits")).toInt();
    st.today = o.value(QLatin1String("today")).toString();
    st.date = o.value(QLatin1String("date")).toString();
    st.gameRounds = o.value(QLatin1String("gameRounds")).toInt();
    st.gameDraws = o.value(QLatin1String("gameDraws")).toInt();
    const QJsonObject flags = o.value(QLatin1String("flags")).toObject();
    for (const QString& k : kDailySources)
        if (flags.value(k).toBool()) st.flags.insert(k);
    st.migrated = o.value(QLatin1String("migrated")).toBool();
    // A new card day (UTC+8) starts the day's counts afresh.
    const QString day = todayKey();
    if (st.date != day) {
        st.date = day;
        st.today.clear();
        st.gameRounds = 0;
        st.gameDraws = 0;
        st.flags.clear();
    }
    return st;
}

QJsonObject publicJson(const CardState& st) {
    QJsonObject flags;
    for (const QString& k : kDailySources) flags.insert(k, st.flags.contains(k));
    return {{QStringLiteral("owned"), QJsonArray::fromStringList(st.owned)},
            {QStringLiteral("credits"), st.credits},
            {QStringLiteral("today"), st.today.isEmpty() ? QJsonValue() : QJsonValue(st.today)},
            {QStringLiteral("date"), st.date},
            {QStringLiteral("gameRounds"), st.gameRounds},
            {QStringLiteral("gameDraws"), st.gameDraws},
            {QStringLiteral("flags"), flags}};
}

void save(Server& s, qint64 uid, const CardState& st) {
    QJsonObject o = publicJson(st);
    // Stored but kept out of publicJson, so devices do not see it.
    o.insert(QStringLiteral("migrated"), st.migrated);
    s.setDoc(uid, QStringLiteral("cards"), o, Clock::nowMs());
}

// The candidates the device offers, kept to the catalogue's ids.
QStringList candidates(Ctx& c) {
    const QStringList known = c.server.cardIds();
    QStringList out;
    for (const QJsonValue& v : array(c.body, "candidates", 5000, true)) {
        if (!v.isString()) fail(400, QStringLiteral("字段格式有误：candidates"));
        // An empty catalogue turns this filter off, while migration then accepts no card at all.
        if (known.isEmpty() || known.contains(v.toString())) out.append(v.toString());
    }
    if (out.isEmpty()) fail(400, QStringLiteral("没有可抽的卡片"));
    return out;
}

QString pick(const QStringList& pool, const CardState& st, const QString& exclude = {}) {
    QStringList fresh;
    QStringList others;
    for (const QString& id : pool) {
        if (id == exclude) continue;
        (st.owned.contains(id) ? others : fresh).append(id);
    }
    // Unowned cards come first, then owned ones; the whole pool is the last resort when exclude
    // was the only candidate. With pool a, b, c, a owned and b excluded, the result is c. The pool
    // must not be empty, which candidates ensures.
    const QStringList& from = !fresh.isEmpty() ? fresh : !others.isEmpty() ? others : pool;
    return from.at(int(QRandomGenerator::global()->bounded(qint64(from.size()))));
}

void unlock(CardState& st, const QString& id) {
    if (!st.owned.contains(id)) st.owned.append(id);
}

}  // namespace

void addCardRoutes(Server& s) {
    s.add("POST", QStringLiteral("/plenkapi/api/cards/sync"), Access::Required, [](Ctx& c) {
        CardState st = load(c.server, c.uid());
        // Runs once per account, so repeating the request cannot add the credits again.
        if (flag(c.body, "migrate") && !st.migrated) {
            const QStringList known = c.server.cardIds();
            for (const QJsonValue& v : array(c.body, "owned", 5000))
                if (v.isString() && known.contains(v.toString())) unlock(st, v.toString());
            const auto today = optionalText(c.body, "today", 200);
            if (st.today.isEmpty() && today && known.contains(*today)) {
                st.today = *today;
                unlock(st, *today);
            }
            // Added to what the account already has: a claim of 50 adds 10, a claim of -3 adds
            // nothing.
            st.credits += int(std::clamp<qint64>(integer(c.body, "credits", -1'000'000, 1'000'000, 0), 0, kMaxMigratedCredits));
            // The larger count wins instead of the sum, so rounds known to both sides are not
            // counted twice: 3 here and 5 on the device give 5.
            st.gameRounds = std::max(st.gameRounds, int(std::clamp<qint64>(integer(c.body, "gameRounds", -1'000'000, 1'000'000, 0), 0, 1000)));
            st.gameDraws = std::max(st.gameDraws, int(std::clamp<qint64>(integer(c.body, "gameDraws", -1'000'000, 1'000'000, 0), 0, kRoundCreditsPerDay)));
            const QJsonObject flags = object(c.body, "flags");
            for (const QString& k : kDailySources)
                if (flags.value(k).toBool()) st.flags.insert(k);
        }
        // Whatever was offered, the account has now been seen from a device.
        st.migrated = true;
        save(c.server, c.uid(), st);
        return json({{QStringLiteral("state"), publicJson(st)}});
    });

    s.add("POST", QStringLiteral("/plenkapi/api/cards/draw"), Access::Required, [](Ctx& c) {
        const QStringList pool = candidates(c);
        CardState st = load(c.server, c.uid());
        // The refusal carries the current state, so the device can correct its own count.
        if (st.credits <= 0) fail(409, QStringLiteral("没有可用的抽卡次数"), {{QStringLiteral("state"), publicJson(st)}});
        const QString card = pick(pool, st);
        st.credits -= 1;
        unlock(st, card);
        save(c.server, c.uid(), st);
        return json({{QStringLiteral("state"), publicJson(st)}, {QStringLiteral("card"), card}});
    });

    s.add("POST", QStringLiteral("/plenkapi/api/cards/grant"), Access::Required, [](Ctx& c) {
        const QString source = text(c.body, "source", 40, true);
        CardState st = load(c.server, c.uid());
        bool granted = false;
        if (source == QLatin1String("gameRound")) {
            st.gameRounds += 1;
            // Rounds 7 and 14 of a day each earn a credit; round 21 does not, because gameDraws
            // has reached 2. The round is counted and saved either way.
            if (st.gameRounds % kRoundsPerCredit == 0 && st.gameDraws < kRoundCreditsPerDay) {
                st.gameDraws += 1;
                granted = true;
            }
        } else if (kDailySources.contains(source)) {
            // Must be read before the insert below, which would make every grant look already
            // given.
            granted = !st.flags.contains(source);
            st.flags.insert(source);
        } else {
            fail(400, QStringLiteral("未知的奖励来源"));
        }
        if (granted) st.credits += 1;
        save(c.server, c.uid(), st);
        return json({{QStringLiteral("state"), publicJson(st)}, {QStringLiteral("granted"), granted}});
    });

    s.add("POST", QStringLiteral("/plenkapi/api/cards/today"), Access::Required, [](Ctx& c) {
        const QStringList pool = candidates(c);
        const bool reroll = flag(c.body, "reroll");
        CardState st = load(c.server, c.uid());
        // Repeated calls return the same card and need no save, since load clears today when the
        // day changes. A reroll avoids the current card if another candidate exists, and costs no
        // credit.
        if (st.today.isEmpty() || reroll) {
            st.today = pick(pool, st, reroll ? st.today : QString());
            unlock(st, st.today);
            save(c.server, c.uid(), st);
        }
        return json({{QStringLiteral("state"), publicJson(st)}, {QStringLiteral("card"), st.today}});
    });
}

}  // namespace devserver
