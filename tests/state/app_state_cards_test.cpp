/*
 * Exercises the card rules of AppState: earning credits, drawing faces, keeping a card of the day
 * and sharing that state with an account on the server. A test seeds preference keys, scripts the
 * replies of an HTTP server, awaits AppState calls and compares keys, credits and request bodies.
 * Guests run on local rules, while a signed-in account asks the server first and falls back to
 * those rules on a 404 or a lost connection. Daily limits hang on the card day, so moving the
 * fixed clock to 16:00 UTC is what renews them.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include "state/card_state_fixture.h"
#include "toolkit/clock.h"

using tovra::test::HttpReply;
using tovra::test::HttpRequest;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// Three faces are few enough to make a random pick predictable: with a/1 and b/1 owned, a/2 is the
// sole new face. The order here is also the order of the candidates expected in a draw request.
const char* kIndex = R"({"categories":[{"id":"a","name":"甲","cards":[{"id":"a/1","file":"a/1.webp"},{"id":"a/2","file":"a/2.webp"}]},
                          {"id":"b","name":"乙","cards":[{"id":"b/1","file":"b/1.webp"}]}]})";

// 10:00 local on 2026-12-15 in the test zone; the card day below is derived, never assumed.
QDateTime utc(int day, int h, int m = 0) { return QDateTime(QDate(2026, 12, day), QTime(h, m), QTimeZone::utc()); }

class CardsTest : public tovra::test::CardStateFixture {
protected:
    void SetUp() override {
        CardStateFixture::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an
        // empty or stale catalogue.
        ASSERT_TRUE(CardCatalog::_applyRaw(QString::fromUtf8(kIndex)));
        // 04:00 UTC is noon in UTC+8, the middle of the card day, which leaves room to step
        // forward to 16:00 UTC, the first moment of the next one.
        Clock::setFixed(utc(15, 4));  // card day 2026-12-15
    }
    // Takes the key from the code under test, so expectations built on it check that stored values
    // agree with it; the literal dates elsewhere check the key itself.
    static QString cardDay() { return AppState::_cardDayKey(Clock::now()); }
    static QStringList owned() { return Prefs::getStringList(QStringLiteral("tovra_cards_owned")); }
    // Waits for the write to finish, so the next AppState call finds the new count.
    static void setCredits(int n) { waitTask(Prefs::setInt(QStringLiteral("tovra_card_credits"), n)); }
};

// The card is pasted in as raw JSON, so the caller supplies the quotes: "a/2" with its quotes
// becomes a string, and null stays a JSON null. The two-argument arg() fills both places in one
// pass and does not search the inserted text for markers.
QByteArray stateBody(const char* card, const char* state) {
    return QStringLiteral(R"({"card":%1,"state":%2})").arg(QString::fromUtf8(card), QString::fromUtf8(state)).toUtf8();
}

}  // namespace

TEST_F(CardsTest, CardDayIsTheDateInUtc8WhateverTheZone) {
    // Adding eight hours to UTC gives the day: 15:59 becomes 23:59 on the 15th, while 16:00
    // becomes 00:00 on the 16th. The zone carried by the QDateTime must not matter, and a year
    // below 1000 is padded to four digits so that keys keep their width.
    struct Case { QDateTime t; const char* day; } cases[] = {
        {utc(15, 15, 59), "2026-12-15"},
        {utc(15, 16, 0), "2026-12-16"},
        {QDateTime(QDate(2026, 12, 15), QTime(23, 30), QTimeZone(-5 * 3600)), "2026-12-16"},  // 04:30 UTC next day
        {QDateTime(QDate(2026, 12, 16), QTime(0, 30), QTimeZone(9 * 3600)), "2026-12-15"},    // 15:30 UTC
        {QDateTime(QDate(99, 1, 1), QTime(0, 0), QTimeZone::utc()), "0099-01-01"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppState::_cardDayKey(c.t), QString::fromUtf8(c.day)) << c.t.toString(Qt::ISODate).toStdString();

    // Counts of the previous card day read as 0 once 16:00 UTC has passed.
    Clock::setFixed(utc(15, 15, 59));
    // Six rounds stop one short of the seventh, which would earn a credit. If the count survived
    // the day change, the next round would return true.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(waitTask(app().noteGameRound()));
    Clock::setFixed(utc(15, 16, 0));
    EXPECT_FALSE(waitTask(app().noteGameRound())) << "round 7 overall, but the first of a new card day";
    // The value is the card day, a colon and the count, so a count is worth something only
    // together with its date.
    EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_card_game_rounds")), QStringLiteral("2026-12-16:1"));
    EXPECT_EQ(app().cardCredits(), 0);
}

TEST_F(CardsTest, GuestGameRoundsEarnAtMostTwoCreditsADay) {
    const int tick0 = app().cardPromptTick.value();
    QList<int> earned;
    // A credit falls due on each seventh round. Going on to 21 reaches a third multiple of seven,
    // which the limit of two a day must refuse, so 21 is absent from the list.
    for (int round = 1; round <= 21; ++round)
        if (waitTask(app().noteGameRound())) earned.append(round);
    EXPECT_EQ(earned, QList<int>({7, 14}));
    EXPECT_EQ(app().cardCredits(), 2);
    // The prompt counter is compared with its starting value, so whatever it held before does not
    // matter. It rises once per credit earned, not once per round.
    EXPECT_EQ(app().cardPromptTick.value(), tick0 + 2);
    EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_card_game_draws")), cardDay() + QStringLiteral(":2"));
    EXPECT_EQ(server.requestCount(), 0) << "a guest's rules are local";
}

TEST_F(CardsTest, DailyGrantsGiveOneCreditPerCardDay) {
    using Grant = QCoro::Task<bool> (AppState::*)();
    // Member function pointers let one loop drive the three grants. Each has its own day key, so
    // using one up does not block the others.
    struct Case { const char* what; Grant grant; const char* key; } cases[] = {
        {"post", &AppState::grantPostCardDraw, "tovra_card_post_day"},
        {"recipe", &AppState::grantRecipeCardDraw, "tovra_card_recipe_day"},
        {"chat", &AppState::grantChatCardDraw, "tovra_card_chat_day"},
    };
    // Runs on across the cases because the stored credits are not reset: the cases end at 2, 4 and
    // 6.
    int credits = 0;
    for (const auto& c : cases) {
        // The previous case left the clock on the next card day, so it goes back before the first
        // grant.
        Clock::setFixed(utc(15, 4));
        const int tick = app().cardPromptTick.value();
        EXPECT_TRUE(waitTask((app().*c.grant)())) << c.what;
        EXPECT_FALSE(waitTask((app().*c.grant)())) << c.what << ": second on the same card day";
        EXPECT_EQ(app().cardCredits(), ++credits) << c.what;
        Clock::setFixed(utc(15, 16));
        EXPECT_TRUE(waitTask((app().*c.grant)())) << c.what << ": first of the next card day";
        EXPECT_EQ(app().cardCredits(), ++credits) << c.what;
        // A once-a-day grant needs no count, so its key holds the bare date, unlike the keys for
        // game rounds.
        EXPECT_EQ(Prefs::getString(QString::fromUtf8(c.key)), QStringLiteral("2026-12-16")) << c.what;
        EXPECT_EQ(app().cardPromptTick.value(), tick) << c.what << ": grants raise no prompt";
    }
}

TEST_F(CardsTest, LocalDraws) {
    // Without a credit the draw must fail before it changes anything, so both the owned list and
    // the credits are checked afterwards.
    EXPECT_FALSE(waitTask(app().drawCardFromCredit())) << "no credits";
    EXPECT_TRUE(owned().isEmpty());
    EXPECT_EQ(app().cardCredits(), 0);

    // Prefers faces not owned yet.
    waitTask(Prefs::setStringList(QStringLiteral("tovra_cards_owned"), {"a/1", "b/1"}));
    setCredits(2);
    auto face = waitTask(app().drawCardFromCredit());
    ASSERT_TRUE(face);
    EXPECT_EQ(face->id, QStringLiteral("a/2"));
    EXPECT_EQ(app().cardCredits(), 1);
    // A new face goes to the end of the list, and the existing order is kept.
    EXPECT_EQ(owned(), QStringList({"a/1", "b/1", "a/2"}));

    // Everything owned: still a face, still one credit.
    face = waitTask(app().drawCardFromCredit());
    ASSERT_TRUE(face);
    EXPECT_EQ(app().cardCredits(), 0);
    // The second draw repeats a face already owned. It costs its credit, but the list stays at
    // three because no duplicate is added.
    EXPECT_EQ(owned().size(), 3);
}

TEST_F(CardsTest, GuestTodayCardIsKeptForTheCardDayAndRedrawReplacesIt) {
    const auto first = waitTask(app().ensureTodayCard());
    ASSERT_TRUE(first);
    EXPECT_EQ(app().todayCardId(), first->id);
    // Today's card is stored as day, colon and face id. The same face also joins the owned list,
    // although this guest was given no credits.
    EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_cards_today")), cardDay() + QLatin1Char(':') + first->id);
    EXPECT_TRUE(owned().contains(first->id));
    EXPECT_EQ(waitTask(app().ensureTodayCard())->id, first->id);

    const auto redrawn = waitTask(app().redrawTodayCard());
    ASSERT_TRUE(redrawn);
    // A redraw has to leave out the current card. A plain random pick among three faces would
    // repeat it now and then, and this line would fail at random.
    EXPECT_NE(redrawn->id, first->id);
    EXPECT_EQ(app().todayCardId(), redrawn->id);

    // Nothing is rewritten here. The stored date is compared with the current card day on reading,
    // so moving the clock is enough to retire the card.
    Clock::setFixed(utc(15, 16));
    EXPECT_FALSE(app().todayCardId()) << "a new card day has no card yet";
}

TEST_F(CardsTest, FirstSyncOfAnAccountMigratesTheGuestState) {
    // The repeated a/1 is deliberate: the upload below must carry it once.
    waitTask(Prefs::setStringList(QStringLiteral("tovra_cards_owned"), {"a/1", "a/1", "b/1"}));
    waitTask(Prefs::setString(QStringLiteral("tovra_cards_today"), cardDay() + QStringLiteral(":b/1")));
    setCredits(2);
    waitTask(Prefs::setString(QStringLiteral("tovra_card_game_rounds"), cardDay() + QStringLiteral(":9")));
    // This count belongs to the day before, so it has to go up as 0, while today's nine rounds go
    // up as they are. Yesterday's chat date likewise turns into a false flag.
    waitTask(Prefs::setString(QStringLiteral("tovra_card_game_draws"), QStringLiteral("2026-12-14:2")));
    waitTask(Prefs::setString(QStringLiteral("tovra_card_post_day"), cardDay()));
    waitTask(Prefs::setString(QStringLiteral("tovra_card_chat_day"), QStringLiteral("2026-12-14")));
    // The answer differs from the upload on purpose, with 3 credits instead of 2, an extra a/2 and
    // chat set. Finding these values locally later shows that the answer was stored.
    server.route("POST", "/plenkapi/api/cards/sync",
                 {.body = R"({"state":{"owned":["a/1","b/1","a/2"],"credits":3,"date":"2026-12-15","today":"b/1",
                              "gameRounds":9,"gameDraws":1,"flags":{"post":true,"recipe":false,"chat":true}}})"});

    waitTask(app().applyQrLogin(QStringLiteral("t"), QJsonObject{{"name", "alice"}}));
    // Signing in starts the sync without the test asking for it, so its request has to be waited
    // for. Its arrival does not mean the answer has been applied, hence the second wait for the
    // credits.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/plenkapi/api/cards/sync").isEmpty(); }));
    // Raw bytes are compared, so key order counts. QJsonObject would sort the keys by name, which
    // this order does not follow.
    EXPECT_EQ(requestsTo("/plenkapi/api/cards/sync").first().body,
              QByteArray(R"({"owned":["a/1","b/1"],"today":"b/1","migrate":true,"credits":2,"gameRounds":9,)"
                         R"("gameDraws":0,"flags":{"post":true,"recipe":false,"chat":false}})"));
    ASSERT_TRUE(waitUntil([&] { return app().cardCredits() == 3; }));
    EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_card_owner")), QStringLiteral("alice"));
    EXPECT_EQ(owned(), QStringList({"a/1", "b/1", "a/2"}));
    // The server sends bare counts and flags together with one date. Storing them joins the two
    // again: gameDraws 1 becomes 2026-12-15:1, a true flag becomes the date, and a false one
    // leaves no key.
    EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_card_game_draws")), QStringLiteral("2026-12-15:1"));
    EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_card_chat_day")), QStringLiteral("2026-12-15"));
    EXPECT_FALSE(Prefs::contains(QStringLiteral("tovra_card_recipe_day")));

    server.clearRequests();
    waitTask(app().syncCardsFromCloud());
    ASSERT_EQ(requestsTo("/plenkapi/api/cards/sync").size(), 1);
    // The owner now matches the account, so migrate is false and the body shrinks to owned and
    // today. Credits, counts and flags are no longer uploaded; the server holds them.
    EXPECT_EQ(requestsTo("/plenkapi/api/cards/sync").first().body,
              QByteArray(R"({"owned":["a/1","b/1","a/2"],"today":"b/1","migrate":false})"));
}

TEST_F(CardsTest, AnotherOwnersCardsAreNeverUploaded) {
    signIn(QStringLiteral("alice"));
    struct Case { const char* what; bool force; bool cleared; } cases[] = {
        {"plain sync clears first", false, true},
        {"forced sync keeps the keys but sends nothing", true, false},
    };
    for (const auto& c : cases) {
        // Set again in each pass, because a finished sync writes alice as the owner.
        waitTask(Prefs::setString(QStringLiteral("tovra_card_owner"), QStringLiteral("bob")));
        waitTask(Prefs::setStringList(QStringLiteral("tovra_cards_owned"), {"a/1"}));
        setCredits(4);
        // Stays at -1 if the handler sees no sync, which matches neither expected value.
        int creditsSeen = -1;
        server.clearRequests();
        server.setHandler([&](const HttpRequest& r) -> HttpReply {
            // Credits are read while the request is being handled, the one moment when the cases
            // differ: 0 if the keys were cleared first, 4 if they were kept. Afterwards both show
            // the server's 1.
            if (r.path() == "/plenkapi/api/cards/sync") creditsSeen = AppState::instance().cardCredits();
            return {.body = R"({"state":{"owned":["b/1"],"credits":1}})"};
        });
        waitTask(app().syncCardsFromCloud(c.force));
        ASSERT_EQ(requestsTo("/plenkapi/api/cards/sync").size(), 1) << c.what;
        EXPECT_EQ(requestsTo("/plenkapi/api/cards/sync").first().body, QByteArray("{}")) << c.what;
        EXPECT_EQ(creditsSeen, c.cleared ? 0 : 4) << c.what;
        EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_card_owner")), QStringLiteral("alice")) << c.what;
        EXPECT_EQ(owned(), QStringList({"b/1"})) << c.what;
        EXPECT_EQ(app().cardCredits(), 1) << c.what;
    }
}

TEST_F(CardsTest, SyncAnswerAfterASignOutIsDropped) {
    signIn(QStringLiteral("alice"));
    // The delay keeps the answer outstanding long enough for the sign-out to overtake it.
    server.route("POST", "/plenkapi/api/cards/sync", {.body = R"({"state":{"owned":["a/1"],"credits":5}})", .delayMs = 300});
    auto sync = app().syncCardsFromCloud();
    // The request must have reached the server before the logout; otherwise there would be no late
    // answer to drop.
    ASSERT_TRUE(server.waitForRequests(1));
    waitTask(app().logout());
    // The checks below mean something only after the sync has ended. Had its answer been applied,
    // there would be 5 credits and a/1 in the list.
    EXPECT_TRUE(waitUntil([&] { return sync.isReady(); }));
    EXPECT_EQ(app().cardCredits(), 0);
    EXPECT_TRUE(owned().isEmpty());
    EXPECT_FALSE(Prefs::contains(QStringLiteral("tovra_card_owner")));
}

TEST_F(CardsTest, SignedInDrawOutcomes) {
    // Each case starts with one credit and a/1 owned. State in the answer is taken over whatever
    // the status, even a 503. Without state, 400 asks for a sync, 500 and a 200 leave the credit
    // alone, and 404 or a lost connection spends it by the local rules. A card of "*" means some
    // face not owned yet; the owned column is then not read, since the pick is random.
    struct Case {
        const char* what;
        HttpReply reply;
        const char* card;  // expected face id, "" for none
        int credits;       // afterwards
        QStringList owned; // afterwards
        bool resync;
    } cases[] = {
        {"known card", {.body = stateBody(R"("a/2")", R"({"owned":["a/1","a/2"],"credits":0})")}, "a/2", 0, {"a/1", "a/2"}, false},
        {"unknown card: the server's state stands, no local spend",
         {.body = stateBody(R"("zz/9")", R"({"owned":["a/1","zz/9"],"credits":0})")}, "", 0, {"a/1", "zz/9"}, false},
        {"answer without state: nothing spent here", {.body = R"({"card":"nope"})"}, "", 1, {"a/1"}, false},
        {"error carrying state", {.status = 503, .body = stateBody("null", R"({"owned":["a/1"],"credits":7})")}, "", 7, {"a/1"}, false},
        {"400 resyncs", {.status = 400, .body = R"({"err":"state"})"}, "", 2, {"b/1"}, true},
        {"500 gives up", {.status = 500, .body = R"({"err":"x"})"}, "", 1, {"a/1"}, false},
        {"404 draws locally", {.status = 404, .body = R"({"err":"x"})"}, "*", 0, {}, false},
        {"no answer draws locally", {.dropConnection = true}, "*", 0, {}, false},
    };
    signIn(QStringLiteral("alice"));
    for (const auto& c : cases) {
        waitTask(Prefs::setStringList(QStringLiteral("tovra_cards_owned"), {"a/1"}));
        setCredits(1);
        server.clearRequests();
        server.route("POST", "/plenkapi/api/cards/draw", c.reply);
        // Routed in each pass, so an unwanted sync would show up both in the request count and as
        // 2 credits.
        server.route("POST", "/plenkapi/api/cards/sync", {.body = R"({"state":{"owned":["b/1"],"credits":2}})"});
        const auto face = waitTask(app().drawCardFromCredit());
        const QString expected = QString::fromUtf8(c.card);
        // Qt resends once when a reused connection closes unanswered.
        ASSERT_GE(requestsTo("/plenkapi/api/cards/draw").size(), 1) << c.what;
        // The candidates are the whole catalogue, including the face already owned.
        EXPECT_EQ(requestsTo("/plenkapi/api/cards/draw").first().body, QByteArray(R"({"candidates":["a/1","a/2","b/1"]})"));
        if (expected == QLatin1String("*")) {
            ASSERT_TRUE(face) << c.what;
            // The local rule prefers new faces, which leaves a/2 or b/1.
            EXPECT_NE(face->id, QStringLiteral("a/1")) << c.what;
            EXPECT_EQ(owned(), QStringList({"a/1", face->id})) << c.what;
        } else {
            EXPECT_EQ(face ? face->id : QString(), expected) << c.what;
            EXPECT_EQ(owned(), c.owned) << c.what;
        }
        EXPECT_EQ(app().cardCredits(), c.credits) << c.what;
        EXPECT_EQ(requestsTo("/plenkapi/api/cards/sync").size(), c.resync ? 1 : 0) << c.what;
    }
}

TEST_F(CardsTest, SignedInTodayCardAndGrants) {
    signIn(QStringLiteral("alice"));
    server.route("POST", "/plenkapi/api/cards/today",
                 {.body = stateBody(R"("b/1")", R"({"owned":["b/1"],"credits":0,"date":"2026-12-15","today":"b/1"})")});
    auto face = waitTask(app().ensureTodayCard());
    ASSERT_TRUE(face);
    EXPECT_EQ(face->id, QStringLiteral("b/1"));
    EXPECT_EQ(requestsTo("/plenkapi/api/cards/today").last().json().toObject().value("reroll"), QJsonValue(false));
    // The route still answers b/1, so this step looks just at the flag sent, not at a change of
    // card.
    waitTask(app().redrawTodayCard());
    EXPECT_EQ(requestsTo("/plenkapi/api/cards/today").last().json().toObject().value("reroll"), QJsonValue(true));

    // An unreachable server: today's card comes from the local rules.
    server.route("POST", "/plenkapi/api/cards/today", {.dropConnection = true});
    // A stored card for today could be returned as it is, which would hide the fallback.
    waitTask(Prefs::remove(QStringLiteral("tovra_cards_today")));
    face = waitTask(app().ensureTodayCard());
    ASSERT_TRUE(face);
    EXPECT_EQ(app().todayCardId(), face->id);

    // The cases build on one another: the first leaves 4 credits, the second 3, and the last two
    // must not change that. The 404 case counts a round locally, but four calls cannot reach the
    // seventh round, so no credit falls due.
    struct Case { const char* what; HttpReply reply; bool granted; int credits; bool tick; } cases[] = {
        {"granted", {.body = R"({"granted":true,"state":{"credits":4}})"}, true, 4, true},
        {"refused", {.body = R"({"granted":false,"state":{"credits":3}})"}, false, 3, false},
        {"server error gives up", {.status = 500, .body = "{}"}, false, 3, false},
        {"404 uses the local rule", {.status = 404, .body = "{}"}, false, 3, false},
    };
    for (const auto& c : cases) {
        server.route("POST", "/plenkapi/api/cards/grant", c.reply);
        const int tick = app().cardPromptTick.value();
        EXPECT_EQ(waitTask(app().noteGameRound()), c.granted) << c.what;
        EXPECT_EQ(app().cardCredits(), c.credits) << c.what;
        // The prompt follows the granted answer, not a change in credits: the refusal moves them
        // from 4 to 3 without raising it.
        EXPECT_EQ(app().cardPromptTick.value(), tick + (c.tick ? 1 : 0)) << c.what;
    }
    EXPECT_EQ(requestsTo("/plenkapi/api/cards/grant").last().body, QByteArray(R"({"source":"gameRound"})"));

    server.route("POST", "/plenkapi/api/cards/grant", {.status = 404, .body = "{}"});
    EXPECT_TRUE(waitTask(app().grantRecipeCardDraw())) << "offline: the local daily rule";
    // The first call stored today's date by the local rule, so the second is refused although the
    // server still answers 404.
    EXPECT_FALSE(waitTask(app().grantRecipeCardDraw()));
    EXPECT_EQ(requestsTo("/plenkapi/api/cards/grant").last().body, QByteArray(R"({"source":"recipe"})"));
}

TEST_F(CardsTest, ClearingResetsEveryCardKeyButTheOwner) {
    signIn(QStringLiteral("alice"));
    // One value serves for six keys, although the day keys normally hold a bare date, because the
    // test asks only whether they are gone.
    for (const char* k : {"tovra_cards_today", "tovra_card_game_rounds", "tovra_card_game_draws", "tovra_card_post_day",
                          "tovra_card_recipe_day", "tovra_card_chat_day"})
        waitTask(Prefs::setString(QString::fromUtf8(k), QStringLiteral("2026-12-15:1")));
    waitTask(Prefs::setStringList(QStringLiteral("tovra_cards_owned"), {"a/1"}));
    setCredits(3);
    waitTask(app().logout());
    EXPECT_TRUE(owned().isEmpty());
    EXPECT_EQ(app().cardCredits(), 0);
    // Signing out removes the owner as well, so the list has one key more than the one written
    // above.
    for (const char* k : {"tovra_cards_today", "tovra_card_game_rounds", "tovra_card_game_draws", "tovra_card_post_day",
                          "tovra_card_recipe_day", "tovra_card_chat_day", "tovra_card_owner"})
        EXPECT_FALSE(Prefs::contains(QString::fromUtf8(k))) << k;
}

TEST_F(CardsTest, CatalogueChangesNotifyTheAppState) {
    int notes = 0;
    QObject ctx;
    // The connection is made after SetUp, so the first load is not counted. Using ctx as the
    // context cuts it when the test ends; without that, a later signal would call a lambda whose
    // counter no longer exists.
    QObject::connect(&app(), &AppState::changed, &ctx, [&] { ++notes; });
    // This is the same index as in SetUp, so even an unchanged catalogue notifies, and exactly
    // once.
    ASSERT_TRUE(CardCatalog::_applyRaw(QString::fromUtf8(kIndex)));
    EXPECT_EQ(notes, 1);
}
