// Each endpoint group's happy path through the app's own client, and the
// rules the server decides (credits, revisions, cooldowns, ownership).
#include <QImage>
#include <QJsonArray>
#include <QTimeZone>

#include "devserver_fixture.h"
#include "toolkit/clock.h"

using namespace devserver_test;
using tovra::test::waitTask;

namespace {

// A tiny but real JPEG header: enough for the server's type check.
QString jpegDataUrl() {
    // The opening bytes ff d8 ff are the same three the avatar test looks for in the picture it
    // downloads, so changing the start of this string breaks that check too. There is no image
    // data here, so a server that decoded uploads would refuse it.
    const QByteArray bytes = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

}  // namespace

// SetUp gives each test its own in-memory server, so accounts, posts and scores don't carry over
// from one test to the next. The client's token is process-wide: a test acts as an account by
// calling Api::setToken, and as a guest while the token is empty.
class DevServerGroupsTest : public DevServerFixture {};

// Walks one account from registration to deletion. The order matters: the second session is opened
// before the first is signed out, because it is needed afterwards to delete the account.
TEST_F(DevServerGroupsTest, AccountsRegisterSignInProfileAvatarSignOutAndDelete) {
    const QString token = signUp(QStringLiteral("13900000001"), QStringLiteral("临时名"));
    // Base64url carries 6 bits per character, so 256 bits need 43 characters (42 would hold 252).
    // A padded encoding would be 44 long and fail here.
    ASSERT_EQ(token.size(), 43);  // 256 bits, Base64url
    // The message is compared as well as the failure, because the app can show the server's text
    // to the user; rewording it on the server breaks this test.
    EXPECT_EQ(failure(Api::registerAccount({.name = QStringLiteral("另一个"), .password = QStringLiteral("secret-2"),
                                            .phone = QStringLiteral("13900000001")}))
                  .message,
              QStringLiteral("该手机号已注册"));
    EXPECT_EQ(failure(Api::login(QStringLiteral("13900000001"), QStringLiteral("wrong-pw"))).message,
              QStringLiteral("账号或密码错误"));
    // This phone was not registered in this test. An unknown account is answered with 401, not
    // with a status of its own such as 404.
    EXPECT_EQ(failure(Api::login(QStringLiteral("13900000009"), QStringLiteral("secret-1"))).status, 401);

    const QJsonObject login = waitTask(Api::login(QStringLiteral("13900000001"), QStringLiteral("secret-1")));
    // Neither signUp nor Api::login leaves a token in the client, so it has to be set here before
    // the calls that need a signed-in user.
    Api::setToken(login.value(QStringLiteral("token")).toString());
    EXPECT_FALSE(User::fromJson(login.value(QStringLiteral("user")))->profileDone);

    // The day comes before the month: 3, 7 is the third of July, as the checks on month and day
    // below confirm. Swapped arguments would still form a valid date, so only those checks catch
    // it.
    const QJsonObject profile = waitTask(Api::saveProfile(3, 7, QStringLiteral("小满")));
    const auto user = User::fromJson(profile.value(QStringLiteral("user")));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->name, QStringLiteral("小满"));
    EXPECT_EQ(user->month, 7);
    EXPECT_EQ(user->day, 3);
    EXPECT_TRUE(user->profileDone);

    const QJsonObject avatar = waitTask(Api::uploadAvatar(jpegDataUrl()));
    const QString av = avatar.value(QStringLiteral("user")).toObject().value(QStringLiteral("av")).toString();
    ASSERT_TRUE(av.startsWith(QLatin1String("/media/")));
    // No token is passed, so this also shows that an uploaded picture can be fetched without
    // signing in.
    const RawReply picture = raw("GET", Api::imageUrl(av));
    EXPECT_EQ(picture.status, 200);
    EXPECT_TRUE(picture.body.startsWith("\xFF\xD8\xFF"));

    const QJsonObject me = waitTask(Api::me());
    EXPECT_EQ(me.value(QStringLiteral("user")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("小满"));
    EXPECT_TRUE(me.value(QStringLiteral("user")).toObject().value(QStringLiteral("checkin")).isObject());

    // Sign-out ends that token only.
    const QString second = waitTask(Api::login(QStringLiteral("13900000001"), QStringLiteral("secret-1")))
                               .value(QStringLiteral("token")).toString();
    // The token to end is passed explicitly. The second session, opened just above, has to survive
    // this call.
    waitTask(Api::logoutWithToken(Api::token()));
    EXPECT_EQ(failure(Api::me()).status, 401);
    Api::setToken(second);
    // 403 rather than 401 tells two things: the second token is still accepted, and the wrong
    // password alone is what stops the deletion.
    EXPECT_EQ(failure(Api::deleteAccount(QStringLiteral("not-it"))).status, 403);
    waitTask(Api::deleteAccount(QStringLiteral("secret-1")));
    EXPECT_EQ(failure(Api::me()).status, 401);
    // After deletion the right password gets the same 401 as a phone that was never registered.
    EXPECT_EQ(failure(Api::login(QStringLiteral("13900000001"), QStringLiteral("secret-1"))).status, 401);
    EXPECT_EQ(raw("GET", Api::imageUrl(av)).status, 404);  // their uploads went too
}

// The code is created and polled by a client without a token, while the confirming device sends
// its own token through raw(). That keeps the two sides apart although both share one process and
// one network manager.
TEST_F(DevServerGroupsTest, QrCodeIsConfirmedByASignedInDeviceAndSignsInOnce) {
    // Despite its name, this holds the sign-in token that signUp returns, not a phone number. It
    // stands for the signed-in device that scans the code.
    const QString phone = signUp(QStringLiteral("13900000002"), QStringLiteral("扫码人"));
    const QJsonObject created = waitTask(Api::qrCreate());
    const QString id = created.value(QStringLiteral("id")).toString();
    EXPECT_EQ(created.value(QStringLiteral("expiresIn")).toInt(), 300);
    EXPECT_EQ(waitTask(Api::qrPoll(id)).value(QStringLiteral("status")).toString(), QStringLiteral("pending"));

    // The pieces join to {"id":"..."}. A refused confirmation must leave the code usable, since
    // the next line confirms the same id with a token.
    EXPECT_EQ(raw("POST", QStringLiteral("/api/auth/qr/confirm"), R"({"id":")" + id.toUtf8() + "\"}").status, 401);
    EXPECT_EQ(raw("POST", QStringLiteral("/api/auth/qr/confirm"), R"({"id":")" + id.toUtf8() + "\"}", phone).status, 200);
    // This poll is the one that hands over the token and the user. It uses the code up, which is
    // why the later poll of the same id reports expired.
    const QJsonObject confirmed = waitTask(Api::qrPoll(id));
    EXPECT_EQ(confirmed.value(QStringLiteral("status")).toString(), QStringLiteral("confirmed"));
    EXPECT_EQ(confirmed.value(QStringLiteral("user")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("扫码人"));
    // Goes through the app state rather than Api::setToken, so the Api::me call below proves that
    // applying a QR sign-in leaves the client with a working token.
    waitTask(AppState::instance().applyQrLogin(confirmed.value(QStringLiteral("token")).toString(),
                                               confirmed.value(QStringLiteral("user"))));
    EXPECT_EQ(waitTask(Api::me()).value(QStringLiteral("user")).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("扫码人"));
    EXPECT_EQ(waitTask(Api::qrPoll(id)).value(QStringLiteral("status")).toString(), QStringLiteral("expired"));

    // The page that confirms with a password, and its code expiring.
    const RawReply page = raw("GET", QStringLiteral("/qr?id=x"));
    // The id x belongs to no code, yet the page is served: loading it does not depend on the code
    // existing.
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("确认扫码登录"));
    const QString late = waitTask(Api::qrCreate()).value(QStringLiteral("id")).toString();
    // The page identifies the user by account and password in the body, with no token header. The
    // failed attempt leaves the code unconfirmed, so the poll below can only find it expired.
    EXPECT_EQ(raw("POST", QStringLiteral("/qr/confirm"),
                  R"({"id":")" + late.toUtf8() + R"(","account":"13900000002","password":"nope-nope"})").status, 401);
    // One second past the 300 seconds announced in expiresIn. The server runs in this process, so
    // moving the shared clock moves its idea of the time as well.
    Clock::advance(301'000);
    EXPECT_EQ(waitTask(Api::qrPoll(late)).value(QStringLiteral("status")).toString(), QStringLiteral("expired"));
}

TEST_F(DevServerGroupsTest, DocumentsKeepTheirStampsAndHistoriesTheirRecords) {
    Api::setToken(signUp(QStringLiteral("13900000003"), QStringLiteral("存档")));
    // The three document endpoints have the same shape, so one loop covers them. The field is the
    // key under which the get reply carries the document; a new endpoint fits here if it follows
    // the same pattern.
    const struct {
        QCoro::Task<QJsonObject> (*save)(OrderedJson);
        QCoro::Task<QJsonValue> (*get)();
        const char* field;
    } docs[] = {{&Api::todoSave, &Api::todoGet, "todo"},
                {&Api::ledgerSave, &Api::ledgerGet, "ledger"},
                {&Api::calendarSave, &Api::calendarGet, "calendar"}};
    for (const auto& d : docs) {
        SCOPED_TRACE(d.field);
        // QJsonValue::isNull is true for an explicit null but false for a missing key, so the
        // reply for an account without a document has to contain the key with the value null.
        EXPECT_TRUE(waitTask(d.get()).toObject().value(QLatin1String(d.field)).isNull());
        waitTask(d.save(OrderedJson::object({{"items", OrderedJson::array()}, {"updatedAt", 1765766400000LL}})));
        const QJsonObject got = waitTask(d.get()).toObject();
        // The stamp comes back as the client's own updatedAt, not as the time of the save. It
        // needs toInteger: a value of this size does not fit an int, and toInt would return its
        // default of 0.
        EXPECT_EQ(got.value(QStringLiteral("at")).toInteger(), 1765766400000LL);
        EXPECT_TRUE(got.value(QLatin1String(d.field)).toObject().value(QStringLiteral("items")).isArray());
    }
    waitTask(Api::keiSave({OrderedJson::object({{"id", "k1"}}), OrderedJson::object({{"id", "k2"}})}));
    EXPECT_EQ(waitTask(Api::keiGet()).value(QStringLiteral("history")).toArray().size(), 2);
}

// Follows the revision of one day: creating it gives 1, the finished action makes it 2, and the
// reflection is then saved against 2. A request naming an outdated revision gets 409 with the
// server's day, so the client can catch up.
TEST_F(DevServerGroupsTest, CheckinDaysCarryRevisionsAndConflictsReturnTheServersDay) {
    const QString token = signUp(QStringLiteral("13900000004"), QStringLiteral("打卡"));
    Api::setToken(token);
    // The device last checked in on the 14th with a streak of 4, and the test's day is the 15th.
    // The days are consecutive, so today's check-in makes it 4 + 1 = 5.
    const QJsonObject first = waitTask(Api::checkinTake({.deviceId = QStringLiteral("dev-1"),
                                                         .last = QStringLiteral("2026-12-14"), .streak = 4}));
    EXPECT_EQ(first.value(QStringLiteral("streak")).toInt(), 5);  // the device's running streak came along
    EXPECT_TRUE(first.value(QStringLiteral("checkedInToday")).toBool());

    // Sent as raw bytes so that the body can leave out rev altogether, and later name one,
    // independently of what the client would send.
    const QByteArray create = R"({"date":"2026-12-15","signId":"s1","signTitle":"小吉","levelIndex":2,"kind":"study",)"
                              R"("cardId":null,"transferUsed":false,"actionText":"读十页书","actionType":"manual"})";
    const RawReply created = raw("POST", QStringLiteral("/api/checkin"), create, token);
    ASSERT_EQ(created.status, 200);
    EXPECT_EQ(created.json().value(QStringLiteral("day")).toObject().value(QStringLiteral("rev")).toInt(), 1);
    // A create that names a revision is refused over a change it has not seen.
    QByteArray unseen = create;
    // Both patterns must match the text of create exactly. replace() leaves the bytes alone when
    // it finds nothing, and without the added rev the request would no longer test a conflict.
    unseen.replace("读十页书", "跑步").replace(R"("manual"})", R"("manual","rev":0})");
    const RawReply refused = raw("POST", QStringLiteral("/api/checkin"), unseen, token);
    EXPECT_EQ(refused.status, 409);
    // The day in the refusal still has the first text, which shows that the refused create changed
    // nothing.
    EXPECT_EQ(refused.json().value(QStringLiteral("day")).toObject().value(QStringLiteral("actionText")).toString(),
              QStringLiteral("读十页书"));

    // The same conflict through the app's client: the day is at revision 1 and the request names
    // 0. The exception has to carry the reply's body, since that is where the client finds the
    // current day.
    const ApiException stale = failure(Api::checkinAction({.actionText = QStringLiteral("读十页书"),
                                                           .actionType = QStringLiteral("manual"),
                                                           .date = QStringLiteral("2026-12-15"), .done = true, .rev = 0}));
    EXPECT_EQ(stale.status, 409);
    ASSERT_TRUE(stale.body);
    EXPECT_EQ(stale.body->value(QStringLiteral("day")).toObject().value(QStringLiteral("rev")).toInt(), 1);

    const QJsonObject done = waitTask(Api::checkinAction({.actionText = QStringLiteral("读十页书"),
                                                          .actionType = QStringLiteral("manual"),
                                                          .date = QStringLiteral("2026-12-15"), .done = true, .rev = 1}));
    EXPECT_EQ(done.value(QStringLiteral("day")).toObject().value(QStringLiteral("actionStatus")).toString(), QStringLiteral("done"));
    // No record was created for this date, so the answer is 404 rather than a 409 about its
    // revision.
    EXPECT_EQ(failure(Api::checkinAction({.date = QStringLiteral("2026-12-01"), .rev = 0})).status, 404);

    // Revision 2 is what the finished action left behind. If an edit stopped raising the revision
    // by exactly one, this request would be refused.
    const RawReply reflected = raw("PUT", QStringLiteral("/api/checkin/reflection"),
                                   R"({"date":"2026-12-15","mood":"same","text":"不错","rev":2})", token);
    EXPECT_EQ(reflected.status, 200);
    const QJsonObject boot = waitTask(Api::checkinBootstrap());
    EXPECT_EQ(boot.value(QStringLiteral("date")).toString(), QStringLiteral("2026-12-15"));
    ASSERT_EQ(boot.value(QStringLiteral("days")).toArray().size(), 1);
    EXPECT_EQ(boot.value(QStringLiteral("days")).toArray()[0].toObject().value(QStringLiteral("reflectionText")).toString(),
              QStringLiteral("不错"));
    // Creating the day, finishing its action and adding the reflection all fall on the same date
    // as the check-in, so the streak stays at 5.
    EXPECT_EQ(waitTask(Api::checkinStats()).value(QStringLiteral("streak")).toInt(), 5);
}

// The credits run through the whole test: 10 after migration, 11 after the chat grant, 12 after
// the game round, 11 after the first draw, then 0 after eleven more. Adding a grant or a draw in
// between shifts the later numbers.
TEST_F(DevServerGroupsTest, TheServerDecidesCardCreditsAndChecksWhatADeviceBringsAlong) {
    Api::setToken(signUp(QStringLiteral("13900000005"), QStringLiteral("集卡")));
    // What a device claims to have from before. The second owned card is not in the server's index
    // and is dropped, the credits are far too high, and the post flag says today's credit for
    // posting was already given.
    const OrderedJson migrate = OrderedJson::object({
        {"owned", QStringList{QStringLiteral("spring/01"), QStringLiteral("made/up")}},
        {"today", OrderedJson()},
        {"migrate", true},
        {"credits", 999},
        {"gameRounds", 3},
        {"gameDraws", 0},
        {"flags", OrderedJson::object({{"post", true}, {"recipe", false}, {"chat", false}})},
    });
    const QJsonObject state = waitTask(Api::cardsSync(migrate)).value(QStringLiteral("state")).toObject();
    EXPECT_EQ(state.value(QStringLiteral("credits")).toInt(), 10);  // clamped
    EXPECT_EQ(state.value(QStringLiteral("owned")).toArray(), QJsonArray{QStringLiteral("spring/01")});
    // A second migration brings nothing more.
    EXPECT_EQ(waitTask(Api::cardsSync(migrate)).value(QStringLiteral("state")).toObject().value(QStringLiteral("credits")).toInt(), 10);

    // Refused although this account has not asked before: the migrated post flag counts as today's
    // grant. The chat flag came as false, so chat is granted once and then refused.
    EXPECT_FALSE(waitTask(Api::cardsGrant(QStringLiteral("post"))).value(QStringLiteral("granted")).toBool());
    EXPECT_TRUE(waitTask(Api::cardsGrant(QStringLiteral("chat"))).value(QStringLiteral("granted")).toBool());
    EXPECT_FALSE(waitTask(Api::cardsGrant(QStringLiteral("chat"))).value(QStringLiteral("granted")).toBool());
    int granted = 0;
    // Three rounds came with the migration, so these four are rounds 4 to 7, and only the last
    // earns a credit. The bool results are added up as 0 or 1.
    for (int i = 0; i < 4; ++i) granted += waitTask(Api::cardsGrant(QStringLiteral("gameRound"))).value(QStringLiteral("granted")).toBool();
    EXPECT_EQ(granted, 1);  // the 7th round of the day
    // An unknown reason is an error, unlike a used-up one, which succeeds with granted set to
    // false.
    EXPECT_EQ(failure(Api::cardsGrant(QStringLiteral("free"))).status, 400);

    const QStringList pool = {QStringLiteral("spring/01"), QStringLiteral("spring/02")};
    const QJsonObject drawn = waitTask(Api::cardsDraw(pool));
    EXPECT_EQ(drawn.value(QStringLiteral("card")).toString(), QStringLiteral("spring/02"));  // unowned first
    EXPECT_EQ(drawn.value(QStringLiteral("state")).toObject().value(QStringLiteral("credits")).toInt(), 11);
    // The refused draw costs nothing; otherwise the eleven draws further down would run out of
    // credits early and throw.
    EXPECT_EQ(failure(Api::cardsDraw({QStringLiteral("made/up")})).status, 400);

    // Asking again with false returns the same card for the day, while true swaps it. With two
    // cards in the pool the swap has just one other card to choose. None of these calls spends a
    // credit.
    const QString today = waitTask(Api::cardsToday(pool, false)).value(QStringLiteral("card")).toString();
    EXPECT_EQ(waitTask(Api::cardsToday(pool, false)).value(QStringLiteral("card")).toString(), today);
    EXPECT_NE(waitTask(Api::cardsToday(pool, true)).value(QStringLiteral("card")).toString(), today);

    // Out of credits: 409 carrying the state, which the app applies.
    for (int i = 0; i < 11; ++i) waitTask(Api::cardsDraw(pool));
    const ApiException none = failure(Api::cardsDraw(pool));
    EXPECT_EQ(none.status, 409);
    ASSERT_TRUE(none.body);
    EXPECT_EQ(none.body->value(QStringLiteral("state")).toObject().value(QStringLiteral("credits")).toInt(), 0);
}

// Two accounts take turns by switching the client's token. The flags mine and liked describe the
// viewer, so the same post reads differently for Alice and for Bob.
TEST_F(DevServerGroupsTest, CommunityPostsCommentsLikesInboxAndReports) {
    const QString alice = signUp(QStringLiteral("13900000006"), QStringLiteral("Alice"));
    const QString bob = signUp(QStringLiteral("13900000007"), QStringLiteral("Bob"));
    Api::setToken(alice);
    const Post post = waitTask(Api::createPost({jpegDataUrl()}, QStringLiteral("今天的晚霞")));
    EXPECT_TRUE(post.mine);
    ASSERT_EQ(post.imgs.size(), 1);
    EXPECT_EQ(raw("GET", Api::imageUrl(post.imgs[0])).status, 200);

    Api::setToken(bob);
    const QJsonObject like = waitTask(Api::toggleLike(post.id));
    EXPECT_TRUE(like.value(QStringLiteral("liked")).toBool());
    EXPECT_EQ(like.value(QStringLiteral("likes")).toInt(), 1);
    const QJsonObject c1 = waitTask(Api::comment(post.id, {.text = QStringLiteral("好看")}));
    EXPECT_EQ(c1.value(QStringLiteral("nComments")).toInt(), 1);
    Api::setToken(alice);
    const QString c1Id = c1.value(QStringLiteral("comment")).toObject().value(QStringLiteral("id")).toString();
    // The request names the comment by id, and the reply comes back with the nickname of that
    // comment's author.
    const QJsonObject reply = waitTask(Api::comment(post.id, {.replyId = c1Id, .text = QStringLiteral("谢谢")}));
    EXPECT_EQ(PostComment::fromJson(reply.value(QStringLiteral("comment")).toObject()).replyTo, QStringLiteral("Bob"));

    const QJsonObject aliceInbox = waitTask(Api::notifications());
    // Alice's own reply under her own post adds nothing to her inbox, so the count stays at Bob's
    // two actions.
    EXPECT_EQ(aliceInbox.value(QStringLiteral("unread")).toInt(), 2);  // Bob's like and comment
    const auto items = listOf<InboxItem>(aliceInbox.value(QStringLiteral("notifications")));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].nick, QStringLiteral("Bob"));
    EXPECT_EQ(items[0].postText, QStringLiteral("今天的晚霞"));
    waitTask(Api::readNotifications());
    EXPECT_EQ(waitTask(Api::notifications()).value(QStringLiteral("unread")).toInt(), 0);

    Api::setToken(bob);
    // Alice marked her inbox as read just before, and Bob's entry is still unread: the mark
    // belongs to one account.
    EXPECT_EQ(waitTask(Api::notifications()).value(QStringLiteral("unread")).toInt(), 1);  // Alice's reply
    const QList<Post> feed = waitTask(Api::posts());
    ASSERT_EQ(feed.size(), 1);
    EXPECT_FALSE(feed[0].mine);
    EXPECT_TRUE(feed[0].liked);
    EXPECT_EQ(feed[0].nComments, 2);
    // Bob's comment was written before Alice's reply, so index 0 being his shows that comments are
    // listed oldest first.
    EXPECT_TRUE(feed[0].comments[0].mine);
    waitTask(Api::report({.detail = QStringLiteral("无"), .postId = post.id, .reason = QStringLiteral("广告"),
                          .targetNick = QStringLiteral("Alice"), .type = QStringLiteral("post")}));
    // The same call that set the like takes it back.
    EXPECT_FALSE(waitTask(Api::toggleLike(post.id)).value(QStringLiteral("liked")).toBool());

    Api::setToken(alice);
    waitTask(Api::deletePost(post.id));
    EXPECT_TRUE(waitTask(Api::posts()).isEmpty());
    EXPECT_EQ(failure(Api::comment(post.id, {.text = QStringLiteral("晚了")})).status, 404);
}

TEST_F(DevServerGroupsTest, BoardsScoresAndLivePresenceForGuestsAndUsers) {
    EXPECT_EQ(waitTask(Api::gameScore(QStringLiteral("snake"), 120, QStringLiteral("g-1"), QStringLiteral("游客·松"))).value(QStringLiteral("best")).toInt(), 120);
    // A lower score is accepted but does not replace the best, so the reply still says 120.
    EXPECT_EQ(waitTask(Api::gameScore(QStringLiteral("snake"), 80, QStringLiteral("g-1"), QStringLiteral("游客·松"))).value(QStringLiteral("best")).toInt(), 120);
    EXPECT_EQ(failure(Api::gameScore(QStringLiteral("snake"), 5)).status, 400);  // a guest needs a guest id

    Api::setToken(signUp(QStringLiteral("13900000008"), QStringLiteral("玩家")));
    waitTask(Api::gameScore(QStringLiteral("snake"), 300));
    const QJsonObject board = waitTask(Api::gameBoard(QStringLiteral("snake")));
    const auto rows = listOf<BoardEntry>(board.value(QStringLiteral("board")));
    // One row for the guest with 120 and one for the account with 300. Guests and accounts share a
    // board, sorted with the highest score first.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, QStringLiteral("玩家"));
    EXPECT_TRUE(rows[0].you);
    EXPECT_EQ(rows[1].score, 120);
    EXPECT_EQ(board.value(QStringLiteral("me")).toObject().value(QStringLiteral("rank")).toInt(), 1);

    // A signed-in player is known by the token, so the guest id and name stay empty.
    waitTask(Api::gameLive(QStringLiteral("snake"), std::nullopt, std::nullopt, {.progress = QStringLiteral("12 分")}));
    Api::setToken({});
    // Asking for the list also reports the caller as present. The guest therefore finds two
    // entries: the account from the call above and itself.
    const QJsonArray list = waitTask(Api::gameLive(QStringLiteral("snake"), QStringLiteral("g-1"), QStringLiteral("游客·松")))
                                .value(QStringLiteral("list")).toArray();
    ASSERT_EQ(list.size(), 2);
    Clock::advance(13'000);  // the signed-in player stopped reporting
    const QJsonArray later = waitTask(Api::gameLive(QStringLiteral("snake"), QStringLiteral("g-1"), QStringLiteral("游客·松")))
                                 .value(QStringLiteral("list")).toArray();
    // The guest's second call renewed its own entry, while the account's last report is 13 seconds
    // old and has dropped out.
    ASSERT_EQ(later.size(), 1);
    EXPECT_TRUE(later[0].toObject().value(QStringLiteral("you")).toBool());
    waitTask(Api::gameLive(QStringLiteral("snake"), QStringLiteral("g-1"), QStringLiteral("游客·松"), {.leave = true}));

    // Boards of games with difficulties carry the difficulty after a colon.
    for (const char* key : {"sudoku:easy", "sudoku:windmill-expert", "sudoku:overlap-5"}) {
        const QString game = QString::fromLatin1(key);
        waitTask(Api::gameScore(game, 900, QStringLiteral("g-1"), QStringLiteral("游客·松")));
        const auto rows = listOf<BoardEntry>(waitTask(Api::gameBoard(game)).value(QStringLiteral("board")));
        // The guest has scored under several sudoku keys by the second pass, yet each board has
        // one row: the full key, difficulty included, separates the boards.
        ASSERT_EQ(rows.size(), 1) << key;
        EXPECT_EQ(rows[0].score, 900) << key;
    }
    // A well-formed key without scores gives an empty board, not an error. The malformed keys
    // below get 400 instead: an empty difficulty, an empty game, a second colon, and characters
    // that belong to a path.
    EXPECT_TRUE(listOf<BoardEntry>(waitTask(Api::gameBoard(QStringLiteral("sudoku:hard"))).value(QStringLiteral("board"))).isEmpty());
    for (const char* bad : {"sudoku:", ":easy", "a:b:c", "sudoku:../x"})
        EXPECT_EQ(failure(Api::gameBoard(QString::fromLatin1(bad))).status, 400) << bad;
}

TEST_F(DevServerGroupsTest, DailySignAndPlayChallengeDraws) {
    const QJsonObject taken = waitTask(Api::drawTake(QStringLiteral("dev-1")));
    // The server picks the sign, so its index differs between runs. The test checks the range 0 to
    // 7 and then follows whichever rule applies to the index it got.
    const int idx = taken.value(QStringLiteral("idx")).toInt();
    EXPECT_GE(idx, 0);
    EXPECT_LT(idx, 8);
    EXPECT_EQ(waitTask(Api::draw(QStringLiteral("dev-1"))).value(QStringLiteral("idx")).toInt(), idx);
    EXPECT_EQ(waitTask(Api::drawTake(QStringLiteral("dev-1"))).value(QStringLiteral("idx")).toInt(), idx);  // once a day
    // Only signs 6 and 7 may be drawn again, once, and the new one comes from 0 to 5. Any lower
    // sign gets 400 because it does not qualify, while a second reroll gets 409. One run covers
    // just one of the two branches.
    if (idx >= 6) {
        const QJsonObject rerolled = waitTask(Api::drawReroll(QStringLiteral("dev-1")));
        EXPECT_LT(rerolled.value(QStringLiteral("idx")).toInt(), 6);
        EXPECT_EQ(failure(Api::drawReroll(QStringLiteral("dev-1"))).status, 409);
    } else {
        EXPECT_EQ(failure(Api::drawReroll(QStringLiteral("dev-1"))).status, 400);
    }

    const QJsonObject play = waitTask(Api::playDraw(QStringLiteral("dev-1"), QStringLiteral("游客·松")));
    EXPECT_FALSE(play.value(QStringLiteral("t")).toString().isEmpty());
    EXPECT_GT(play.value(QStringLiteral("cd")).toInteger(), 0);
    // The device id alone ties the two draws together, as the name is left out here. The refusal
    // carries the time still to wait, so the app can show a countdown.
    const ApiException cooling = failure(Api::playDraw(QStringLiteral("dev-1")));
    EXPECT_EQ(cooling.status, 429);
    ASSERT_TRUE(cooling.body);
    EXPECT_GT(cooling.body->value(QStringLiteral("cd")).toInteger(), 0);
    const QJsonObject records = waitTask(Api::playRecords(QStringLiteral("dev-1")));
    // The draw refused with 429 left no record behind.
    ASSERT_EQ(records.value(QStringLiteral("records")).toArray().size(), 1);
    EXPECT_TRUE(records.value(QStringLiteral("records")).toArray()[0].toObject().value(QStringLiteral("you")).toBool());
    // Five minutes, in milliseconds, are enough for the cooldown to run out. The remaining time is
    // then reported as 0, not as a negative number.
    Clock::advance(5 * 60 * 1000);
    EXPECT_EQ(waitTask(Api::playRecords(QStringLiteral("dev-1"))).value(QStringLiteral("cd")).toInteger(), 0);
}

TEST_F(DevServerGroupsTest, RecipesShoppingFridgeAndPictures) {
    Api::setToken(signUp(QStringLiteral("13900000010"), QStringLiteral("厨子")));
    Recipe r;
    r.name = QStringLiteral("红烧肉");
    r.visibility = QStringLiteral("public");
    r.ingredients = {CookIngredient{QStringLiteral("五花肉"), QStringLiteral("500 克")}};
    // The recipe is sent without an id or an owner; the server fills in both and returns the
    // stored recipe. Later calls must use the returned id.
    const Recipe saved = waitTask(Api::saveRecipe(r));
    EXPECT_FALSE(saved.id.isEmpty());
    EXPECT_TRUE(saved.mine);
    EXPECT_EQ(saved.owner, QStringLiteral("厨子"));
    EXPECT_EQ(saved.ingredients, r.ingredients);
    // The recipe appears here because its visibility is public.
    EXPECT_EQ(waitTask(Api::cookSquare()).size(), 1);

    const QString url = waitTask(Api::uploadCookImage(jpegDataUrl()));
    EXPECT_EQ(raw("GET", Api::imageUrl(url)).status, 200);
    const auto shopping = waitTask(Api::saveShopping({ShoppingItem{QStringLiteral("s1"), QStringLiteral("酱油"), true}}));
    ASSERT_EQ(shopping.size(), 1);
    EXPECT_TRUE(shopping[0].done);
    FridgeItem egg;
    egg.id = QStringLiteral("f1");
    egg.name = QStringLiteral("鸡蛋");
    egg.qty = QStringLiteral("6");
    // The whole item is compared, so a field lost on the way to the server or back fails this
    // line.
    EXPECT_EQ(waitTask(Api::saveFridge({egg})), QList<FridgeItem>{egg});
    const QJsonObject data = waitTask(Api::cookData());
    EXPECT_EQ(data.value(QStringLiteral("recipes")).toArray().size(), 1);
    EXPECT_EQ(data.value(QStringLiteral("fridge")).toArray().size(), 1);
    waitTask(Api::deleteRecipe(saved.id));
    // Deleting is not repeatable without notice: the second call finds no recipe and gets 404.
    EXPECT_EQ(failure(Api::deleteRecipe(saved.id)).status, 404);
}

TEST_F(DevServerGroupsTest, LanternRiddlesOpenOnlyOnTheFestivalAndPushDevicesBind) {
    const QString token = signUp(QStringLiteral("13900000011"), QStringLiteral("猜谜"));
    RawReply state = raw("GET", QStringLiteral("/api/lantern"), {}, token);
    EXPECT_FALSE(state.json().value(QStringLiteral("open")).toBool());
    // This is the answer accepted further down, so the 403 comes from the date and not from the
    // answer.
    EXPECT_EQ(raw("POST", QStringLiteral("/api/lantern/answer"), R"({"id":5,"answer":"月饼"})", token).status, 403);

    // 20:00 at UTC+8 is 12:00 UTC, so the date is 25 September in both zones and the result does
    // not depend on the zone of the machine running the test.
    Clock::setFixed(QDateTime(QDate(2026, 9, 25), QTime(20, 0), QTimeZone(8 * 3600)));
    // A wrong answer is a normal reply with ok set to false, and it does not lock the riddle: the
    // next line solves the same one.
    EXPECT_FALSE(raw("POST", QStringLiteral("/api/lantern/answer"), R"({"id":5,"answer":"汤圆"})", token).json().value(QStringLiteral("ok")).toBool());
    // The spaces around the answer are deliberate: the server has to ignore them.
    EXPECT_TRUE(raw("POST", QStringLiteral("/api/lantern/answer"), R"({"id":5,"answer":" 月饼 "})", token).json().value(QStringLiteral("ok")).toBool());
    const RawReply drawn = raw("POST", QStringLiteral("/api/lantern/emoji/draw"), "{}", token);
    EXPECT_FALSE(drawn.json().value(QStringLiteral("current")).toObject().value(QStringLiteral("emoji")).toString().isEmpty());
    state = raw("GET", QStringLiteral("/api/lantern"), {}, token);
    const QJsonObject s = state.json();
    EXPECT_TRUE(s.value(QStringLiteral("open")).toBool());
    EXPECT_EQ(s.value(QStringLiteral("date")).toString(), QStringLiteral("2026-09-25"));
    // The thirty ids the dialog has answer fields for.
    const QJsonArray riddles = s.value(QStringLiteral("riddles")).toArray();
    ASSERT_EQ(riddles.size(), 30);
    // The ids must run from 1 to 30 in this order, not merely be thirty different numbers.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(riddles[i].toObject().value(QStringLiteral("id")).toInt(), i + 1);
    EXPECT_EQ(s.value(QStringLiteral("me")).toObject().value(QStringLiteral("solved")).toArray(), QJsonArray{5});
    EXPECT_EQ(s.value(QStringLiteral("board")).toArray()[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("猜谜"));
    // Scored as the dialog tells its players: a riddle is 1 point.
    EXPECT_EQ(s.value(QStringLiteral("board")).toArray()[0].toObject().value(QStringLiteral("score")).toDouble(), 1.0);
    // The emoji drawn above adds nothing by itself; one solved riddle gives 1.0 here and on the
    // board.
    EXPECT_EQ(s.value(QStringLiteral("me")).toObject().value(QStringLiteral("score")).toDouble(), 1.0);

    EXPECT_EQ(raw("POST", QStringLiteral("/api/push/devices"), R"({"token":"apns-1","environment":"production"})", token).status, 200);
    // The token to remove travels in the body of the DELETE request, which raw() can send because
    // it uses a custom request.
    EXPECT_EQ(raw("DELETE", QStringLiteral("/api/push/devices"), R"({"token":"apns-1"})", token).status, 200);
}

TEST_F(DevServerGroupsTest, ObjectStorageServesTheCardIndexAndStaysInsideItsFolders) {
    const QString storage = server->storageUrl();
    const RawReply index = raw("GET", storage + QStringLiteral("/card/index.json"));
    EXPECT_EQ(index.status, 200);
    EXPECT_FALSE(index.json().value(QStringLiteral("categories")).toArray().isEmpty());
    // Percent-encoded dots and slashes that would lead out of the served folders once decoded,
    // plus a plain name that does not exist. Either 400 or 404 will do; what counts is that no
    // file is returned.
    for (const char* bad : {"/%2e%2e/CMakeLists.txt", "/card/%2e%2e/%2e%2e/CMakeLists.txt", "/card/..%2F..%2FREADME.md",
                            "/nothing.webp"}) {
        SCOPED_TRACE(bad);
        const RawReply r = raw("GET", storage + QString::fromLatin1(bad));
        EXPECT_TRUE(r.status == 400 || r.status == 404) << r.status;
    }
}

TEST_F(DevServerGroupsTest, ObjectStorageServesEveryFaceOfTheCardIndex) {
    const QString storage = server->storageUrl();
    const QJsonArray categories = raw("GET", storage + QStringLiteral("/card/index.json")).json().value(QStringLiteral("categories")).toArray();
    int served = 0;
    for (const QJsonValue& c : categories)
        for (const QJsonValue& v : c.toObject().value(QStringLiteral("cards")).toArray()) {
            const QJsonObject card = v.toObject();
            const QString file = card.value(QStringLiteral("file")).toString();
            // These entries ship with the app and the storage does not have to hold them, so they
            // are not counted as served either.
            if (file.startsWith(QLatin1String("assets/"))) continue;  // an app asset, never fetched
            SCOPED_TRACE(file.toStdString());
            const RawReply r = raw("GET", storage + QStringLiteral("/card/") + file);
            ASSERT_EQ(r.status, 200);
            // The body is decoded for real. A null image means broken bytes, or a format for which
            // this Qt installation has no image plugin.
            const QImage img = QImage::fromData(r.body);
            ASSERT_FALSE(img.isNull());
            // An index entry may leave out its size; it then stands for 750 by 1000, and the
            // picture must really have those dimensions.
            EXPECT_EQ(img.width(), card.value(QStringLiteral("w")).toInt(750));
            EXPECT_EQ(img.height(), card.value(QStringLiteral("h")).toInt(1000));
            ++served;
        }
    // Without this minimum an empty or unreadable index would pass, because the loops above would
    // not run at all.
    EXPECT_GE(served, 12);
}

TEST_F(DevServerGroupsTest, ObjectStorageListsItsFilesByPrefixForTheUpdateCheck) {
    const QString storage = server->storageUrl();
    // No installer is published locally: the listing is empty, not a 404.
    const RawReply none = raw("GET", storage + QStringLiteral("/?prefix=exe/&max-keys=1000"));  // as the app asks
    EXPECT_EQ(none.status, 200);
    EXPECT_TRUE(none.body.contains("<ListBucketResult>"));
    EXPECT_FALSE(none.body.contains("<Contents>"));
    // Here the query follows the base without a slash, unlike the request above, and both forms
    // must work. The %20 has to be decoded before matching, since the listed keys contain a plain
    // space.
    const RawReply sounds = raw("GET", storage + QStringLiteral("?prefix=ambient%20noise/&max-keys=2"));
    EXPECT_EQ(sounds.status, 200);
    EXPECT_EQ(sounds.body.count("<Key>ambient noise/"), 2);
    // Together with the count above, this shows that max-keys is respected and that both entries
    // lie under the prefix. The folder must hold at least two files for the test to pass.
    EXPECT_EQ(sounds.body.count("<Contents>"), 2);
}
