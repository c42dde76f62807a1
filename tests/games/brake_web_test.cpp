// The brake game's host side: the assembled document, the shared cache,
// the score answer, the board rows and the bridge's checks.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <gtest/gtest.h>

#include "games/brake_web.h"
#include "games/liquid_web.h"
#include "games/web_bridge.h"
#include "support/app_state_fixture.h"
#include "toolkit/notifier.h"

#include <QCoro/QCoroSignal>

using namespace Qt::StringLiterals;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// Text that does not parse gives an empty object, not an error, so a typo in an expected literal
// turns up as a comparison with {}.
QJsonObject brakeObj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// BrakeBundle is used through static calls and keeps its page between them, so it is reset on both
// sides of each test. Without that, a page cached by one test would answer the next, and the
// assembly counts would not start from zero.
class BrakeWebTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        BrakeBundle::resetForTests();
    }
    void TearDown() override {
        BrakeBundle::resetForTests();
        AppStateFixture::TearDown();
    }
    // Only the calls to the score address, so other traffic to the test server does not disturb
    // the counts.
    QList<tovra::test::HttpRequest> scoreRequests() const { return requestsTo("/plenkapi/api/games/score"); }
};

// Answers the asset texts below; while held, every read waits for release.
struct BrakeFakeAssets {
    QHash<QString, QString> files = {
        {u"assets/shache/index.html"_s, u"<html><head><title>t</title><link rel=\"stylesheet\" crossorigin=\"\" href=\"app.css\"><script src=\"tovra-bridge.js\"></script></head><body><script type=\"module\" crossorigin=\"\" src=\"app.js\"></script></body></html>"_s},
        {u"assets/shache/app.js"_s, u"let a = '</script>';"_s},
        {u"assets/shache/app.css"_s, u"body{margin:0}"_s},
        {u"assets/shache/tovra-bridge.js"_s, u"window.b='</script';"_s},
    };
    // Paths in the order they were asked for, noted before any waiting or failing, so held and
    // failed reads are in it too.
    QStringList reads;
    bool held = false;
    Notifier released;
    // The one path whose read throws; while it is empty, no asset path matches and all reads
    // succeed.
    QString failOn;

    BrakeBundle::Reader reader() {
        // The path is taken by value because the coroutine may be suspended, and it is needed
        // again afterwards.
        return [this](QString path) -> QCoro::Task<QString> {
            reads << path;
            // The wait comes before the failure check, so that a failing read can also be held
            // back until several callers have joined it.
            if (held) co_await qCoro(&released, &Notifier::changed);
            if (path == failOn) throw WebBridgeError(u"无法读取 "_s + path);
            co_return files.value(path);
        };
    }
    void release() {
        // The flag is cleared before the signal. A resumed assembly goes straight on to its next
        // file, and if that read still found `held` set it would wait for a second signal that
        // does not come.
        held = false;
        released.notify();
    }
};

}  // namespace

TEST_F(BrakeWebTest, TheDocumentIsAssembledWithTheExactReplacements) {
    BrakeFakeAssets fake;
    const QString doc = BrakeWeb::assembleDocument({fake.files[u"assets/shache/index.html"_s], u"let a = '</script>';"_s,
                                                    u"body{margin:0}"_s, u"window.b='</script';"_s});
    // The storage guard right after <head>, on lines of its own.
    ASSERT_TRUE(doc.startsWith(u"<html><head>\n<script>\n(function () {\n  try {\n    window.localStorage.setItem('__tovra_t', '1');"_s));
    // 15 is the length of the text searched for: five characters, a line break and the nine of the
    // closing tag. guardEnd is thus the first character after the guard.
    const qsizetype guardEnd = doc.indexOf(u"})();\n</script>"_s) + 15;
    // Comparing the whole rest in one go fixes the places too: the style replaces its link, the
    // bridge its own tag in the head, and the game stays a module in the body. In both scripts
    // "</script" has become "<\/script", which means the same inside a JavaScript string but does
    // not end the element.
    EXPECT_EQ(doc.mid(guardEnd),
              u"<title>t</title><style>\nbody{margin:0}\n</style><script>\nwindow.b='<\\/script';\n</script>\n</head>"
              "<body><script type=\"module\">\nlet a = '<\\/script>';\n</script></body></html>"_s);
    EXPECT_FALSE(doc.contains(u"tovra-bridge.js"_s));
    EXPECT_FALSE(doc.contains(u"app.js 内联"_s));
    // The guard's replacement storage has to offer these methods as well, not just reading and
    // writing.
    EXPECT_TRUE(doc.contains(u"removeItem: function (k)"_s));
    EXPECT_TRUE(doc.contains(u"key: function (i)"_s));

    // No style-sheet link: the style still comes, before </head>; the
    // escape is case-sensitive.
    const QString bare = BrakeWeb::assembleDocument({u"<html><head></head><body></body></html>"_s, u"x"_s, u"p{}"_s, u"</SCRIPT>"_s});
    // With neither a link nor a bridge tag to replace, both parts go in before </head>, the bridge
    // first and the style after it.
    EXPECT_TRUE(bare.endsWith(u"<script>\n</SCRIPT>\n</script>\n<style>\np{}\n</style></head><body></body></html>"_s)) << bare.right(120).toStdString();
}

TEST_F(BrakeWebTest, OneAssemblyIsSharedAndAFailureIsNotKept) {
    BrakeFakeAssets fake;
    // Set before anyone asks, so that the assembly stops at its first read and the callers below
    // really overlap.
    fake.held = true;
    BrakeBundle::setReaderForTests(fake.reader());

    // The warm-up starts it; two pages asking meanwhile join it.
    bool warmed = false;
    // The coroutine lambdas here take pointers as parameters instead of capturing. The lambda
    // object is gone at the end of the statement, and its captures with it, while parameters live
    // on in the coroutine's frame until it ends.
    [](bool* done) -> QCoro::Task<> {
        co_await BrakeBundle::prewarm();
        *done = true;
    }(&warmed);
    EXPECT_TRUE(BrakeBundle::pending());
    QString a, b;
    [](QString* out) -> QCoro::Task<> { *out = co_await BrakeBundle::text(); }(&a);
    [](QString* out) -> QCoro::Task<> { *out = co_await BrakeBundle::text(); }(&b);
    // Three callers so far, the warm-up and two pages, and one assembly between them.
    EXPECT_EQ(BrakeBundle::assemblies(), 1);
    fake.release();
    ASSERT_TRUE(waitUntil([&] { return warmed && !a.isEmpty() && !b.isEmpty(); }))
        << warmed << " " << a.size() << " " << b.size() << " reads " << fake.reads.size() << " pending " << BrakeBundle::pending();
    EXPECT_EQ(a, b);
    // Equal lists mean that each file was read once and in the order of assetPaths(), however many
    // callers were waiting.
    EXPECT_EQ(fake.reads, BrakeWeb::assetPaths());
    EXPECT_EQ(BrakeBundle::cached(), a);
    EXPECT_FALSE(BrakeBundle::pending());
    // Cached: no reads, no assembly.
    EXPECT_EQ(waitTask(BrakeBundle::text()), a);
    EXPECT_EQ(BrakeBundle::assemblies(), 1);
    EXPECT_EQ(fake.reads.size(), 4);

    // A failure reaches every sharer and is not cached.
    BrakeBundle::resetForTests();
    BrakeFakeAssets broken;
    broken.failOn = u"assets/shache/app.css"_s;
    broken.held = true;
    BrakeBundle::setReaderForTests(broken.reader());
    QStringList errors;
    for (int i = 0; i < 2; ++i)
        [](QStringList* out) -> QCoro::Task<> {
            // Each caller catches for itself; two entries in `errors` show that the one failure
            // was passed to both and not just to the caller that started the assembly.
            try {
                co_await BrakeBundle::text();
            } catch (const std::exception& e) {
                out->append(QString::fromUtf8(e.what()));
            }
        }(&errors);
    broken.release();
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 2; }));
    EXPECT_EQ(errors[0], u"无法读取 assets/shache/app.css"_s);
    EXPECT_EQ(errors[1], errors[0]);
    EXPECT_FALSE(BrakeBundle::cached());
    waitTask(BrakeBundle::prewarm());  // never raises
    // Failed attempts count as well: the shared one was the first, this warm-up the second. The
    // third, after failOn is cleared, succeeds with the same reader, so a failure does not block
    // later calls.
    EXPECT_EQ(BrakeBundle::assemblies(), 2);
    broken.failOn.clear();
    EXPECT_FALSE(waitTask(BrakeBundle::text()).isEmpty());
    EXPECT_EQ(BrakeBundle::assemblies(), 3);
}

TEST_F(BrakeWebTest, TheShippedAssetsAssembleIntoAPageWithItsGame) {
    // No test reader is set here, so text() works on the assets that ship with the app.
    const QString doc = waitTask(BrakeBundle::text());
    EXPECT_TRUE(doc.contains(u"<script type=\"module\">\n// dazo"_s));
    EXPECT_TRUE(doc.contains(u"<style>\n:root"_s));
    EXPECT_TRUE(doc.contains(u"window.tovra = {"_s));
    // The page is loaded from memory as one document, so a script or style still referred to by
    // file name means that a replacement did not match.
    EXPECT_FALSE(doc.contains(u"src=\"app.js\""_s));
    EXPECT_FALSE(doc.contains(u"href=\"app.css\""_s));
    // Measured in UTF-8 bytes. QString::size() counts UTF-16 units and would come out too low,
    // since a Chinese character is one unit but three bytes.
    EXPECT_LT(doc.toUtf8().size(), 2 * 1024 * 1024);  // the web view's limit for documents from memory
}

TEST_F(BrakeWebTest, BothPagesGetTheKeptBestBeforeAnyOfTheirScripts) {
    const QString brake = waitTask(BrakeBundle::text());
    const QString liquid = waitTask(LiquidWeb::buildDocument(false));
    for (const QString& doc : {brake, liquid}) {
        const QString kept = documentWithKeptBest(doc, 4321);
        const qsizetype at = kept.indexOf(u"<script>window.tovraKeptBest=4321;</script>"_s);
        ASSERT_GT(at, kept.indexOf(u"<head>"_s));
        // The first script tag in the page is the inserted one, so the number is already there
        // when the page's own scripts start.
        EXPECT_EQ(kept.indexOf(u"<script"_s), at);
        // The inserted element is 43 characters long with a four-digit best: 8 for the opening
        // tag, 21 up to the equals sign, 5 for "4321;" and 9 for the closing tag. Nothing else in
        // the page may change.
        EXPECT_EQ(kept.size(), doc.size() + 43);
    }
    // Both games read it.
    EXPECT_TRUE(brake.contains(u"Number(window.tovraKeptBest)"_s));
    EXPECT_TRUE(liquid.contains(u"Number(window.tovraKeptBest)"_s));
    // Without a <head> the script goes to the very front, and a negative best is written as 0.
    EXPECT_EQ(documentWithKeptBest(u"<p>x</p>"_s, -5), u"<script>window.tovraKeptBest=0;</script><p>x</p>"_s);
    // The page speaks of itself, not of a browser the user does not have.
    EXPECT_FALSE(brake.contains(u"浏览器"_s));
}

TEST_F(BrakeWebTest, ScoreReportsAreAnsweredAsTheRulesSay) {
    server.route("POST", "/plenkapi/api/games/score", {.body = R"({"ok":true,"best":900,"rank":3})"});
    // A usable score in the report wins; otherwise it is worked out from the run. Both such cases
    // fit v0 squared over stopTime: 30*30/2 = 450 and 3*3/2 = 4.5. A score of 0.9 does not reach 1
    // and gives way to that result, and a stopTime of 0 yields no score. "failed" has to be the
    // JSON value true; the text "yes" does not count.
    struct Case {
        const char* report;
        const char* answer;
        int submitted;  // 0: nothing sent
    } cases[] = {
        {R"({"v0":30,"stopTime":2})", R"({"ok":true,"score":450,"best":900,"rank":3})", 450},
        {R"({"v0":30,"stopTime":0})", R"({"ok":false,"err":"empty score"})", 0},
        {R"({"score":12,"v0":30,"stopTime":2})", R"({"ok":true,"score":12,"best":900,"rank":3})", 12},
        {R"({"score":0.9,"v0":3,"stopTime":2})", R"({"ok":true,"score":5,"best":900,"rank":3})", 5},  // 4.5 rounds away from zero
        {R"({"failed":true,"score":99})", R"({"ok":false,"failed":true})", 0},
        {R"({"failed":"yes","score":7})", R"({"ok":true,"score":7,"best":900,"rank":3})", 7},
        {R"({})", R"({"ok":false,"err":"empty score"})", 0},
    };
    for (const Case& c : cases) {
        // Forgets the requests of the case before, so that the count below belongs to this report
        // alone.
        server.clearRequests();
        const QJsonObject answer = waitTask(submitBrakeScore(brakeObj(c.report)));
        EXPECT_EQ(answer, brakeObj(c.answer)) << c.report;
        const auto sent = scoreRequests();
        if (c.submitted == 0) {
            // Failed and empty runs are answered on the spot and do not reach the server.
            EXPECT_TRUE(sent.isEmpty()) << c.report;
        } else {
            ASSERT_EQ(sent.size(), 1) << c.report;
            EXPECT_EQ(sent[0].json().toObject().value(u"game"_s).toString(), u"brake"_s);
            EXPECT_EQ(sent[0].json().toObject().value(u"score"_s).toInt(), c.submitted);
        }
    }
    // Not an object: an empty report.
    EXPECT_EQ(waitTask(submitBrakeScore(QJsonValue(5))), brakeObj(R"({"ok":false,"err":"empty score"})"));
    // A value of the wrong type fails the call and sends nothing.
    server.clearRequests();
    EXPECT_THROW(waitTask(submitBrakeScore(brakeObj(R"({"v0":"fast","stopTime":2})"))), WebBridgeError);
    // A score that is present but null is an error, whereas a missing one, as in the cases above,
    // is worked out from the other fields.
    EXPECT_THROW(waitTask(submitBrakeScore(brakeObj(R"({"score":null})"))), WebBridgeError);
    EXPECT_TRUE(scoreRequests().isEmpty());

    // The back end fails: "ok" false, the score as its own best, rank 0.
    server.route("POST", "/plenkapi/api/games/score", {.status = 500, .body = R"({"err":"坏了"})"});
    EXPECT_EQ(waitTask(submitBrakeScore(brakeObj(R"({"score":40})"))), brakeObj(R"({"ok":false,"score":40,"best":40,"rank":0})"));
    // The best kept on the device is the 450 of the first case. It is neither the server's 900 nor
    // lowered by the 40 whose submission failed.
    EXPECT_EQ(app().localBest(u"brake"_s), 450);
}

TEST_F(BrakeWebTest, BoardRowsBecomeEntriesThroughTheHandler) {
    QJsonArray rows;
    for (int i = 0; i < 60; ++i) rows.append(QJsonObject{{u"name"_s, u"车手%1"_s.arg(i)}, {u"score"_s, 1000 - i}});
    // Each insert pushes the later rows down, so the board begins with 车手0, the number, the row
    // named 7 and the row with "best", and has 63 rows in all.
    rows.insert(1, 42);  // not a row: skipped
    rows.insert(2, QJsonObject{{u"nickname"_s, 7}});
    rows.insert(3, QJsonObject{{u"best"_s, 88.9}, {u"v0"_s, 31.5}, {u"stopTime"_s, u"2.1"_s}});
    server.route("GET", "/plenkapi/api/games/board",
                 {.body = QJsonDocument(QJsonObject{{u"board"_s, rows}}).toJson(QJsonDocument::Compact)});

    WebBridge bridge;
    bridge.add(u"tovraLeaderboard"_s, brakeLeaderboardAnswer);
    const WebBridgeResult all = waitTask(bridge.dispatch(u"tovraLeaderboard"_s, u"[]"_s));
    ASSERT_TRUE(all.ok) << all.error.toStdString();
    const QJsonArray entries = all.value.toObject().value(u"entries"_s).toArray();
    // The cut to 50 comes first and the bad row is dropped afterwards, with no later row moved up
    // in its place: 50 - 1 = 49.
    EXPECT_EQ(entries.size(), 49);  // 50 rows asked, one of them no object
    EXPECT_EQ(entries[0].toObject(), brakeObj(R"({"nickname":"车手0","score":1000,"v0":0,"stopTime":0})"));
    // A name that is a number becomes text, and a missing score counts as 0.
    EXPECT_EQ(entries[1].toObject(), brakeObj(R"({"nickname":"7","score":0,"v0":0,"stopTime":0})"));
    // Without a name the row gets 游客. "best" stands in for a missing score and is cut to a whole
    // number, 88.9 to 88, while v0 and stopTime pass through as they came, even as text.
    EXPECT_EQ(entries[2].toObject(), brakeObj(R"({"nickname":"游客","score":88,"v0":31.5,"stopTime":"2.1"})"));
    const QString guestQuery = QString::fromUtf8(server.lastRequest().query());
    EXPECT_TRUE(guestQuery.startsWith(u"game=brake&name="_s)) << guestQuery.toStdString();

    const WebBridgeResult ten = waitTask(bridge.dispatch(u"tovraLeaderboard"_s, u"[10.7]"_s));
    // 10.7 is cut to 10 rows, and one of those is the number that is no row, which leaves 9.
    EXPECT_EQ(ten.value.toObject().value(u"entries"_s).toArray().size(), 9);
    const WebBridgeResult text = waitTask(bridge.dispatch(u"tovraLeaderboard"_s, u"[\"3\"]"_s));
    EXPECT_EQ(text.value.toObject().value(u"entries"_s).toArray().size(), 49);  // not a number: 50
    const WebBridgeResult negative = waitTask(bridge.dispatch(u"tovraLeaderboard"_s, u"[-1]"_s));
    EXPECT_FALSE(negative.ok);
    EXPECT_EQ(negative.error, u"排行行数不能为负"_s);

    // Rows under "list" come first; rows that are no list answer nothing.
    EXPECT_TRUE(brakeBoardEntries(QJsonObject{{u"name"_s, u"x"_s}}, 50).isEmpty());
    server.route("GET", "/plenkapi/api/games/board", {.body = R"({"list":[{"name":"甲"}],"board":[{"name":"乙"}]})"});
    const WebBridgeResult listed = waitTask(bridge.dispatch(u"tovraLeaderboard"_s, u"[5]"_s));
    // The two lists hold different names, so the answer tells which of them was read.
    EXPECT_EQ(listed.value.toObject().value(u"entries"_s).toArray()[0].toObject().value(u"nickname"_s).toString(), u"甲"_s);
    // A failed fetch: no entries.
    server.route("GET", "/plenkapi/api/games/board", {.status = 503, .body = "down"});
    EXPECT_EQ(waitTask(bridge.dispatch(u"tovraLeaderboard"_s, u"[]"_s)).value.toObject(), brakeObj(R"({"entries":[]})"));
}

TEST_F(BrakeWebTest, TheBridgeChecksEveryCallBeforeAHandlerSeesIt) {
    WebBridge bridge;
    int seen = 0;
    // Gives back its arguments and counts its runs; the count is what shows later that refused
    // calls did not get this far.
    bridge.add(u"echo"_s, [&seen](QJsonArray args) -> QCoro::Task<QJsonValue> {
        ++seen;
        co_return args;
    });
    // The co_return after the throw is not reached, but it makes the lambda a coroutine. The error
    // is then raised inside the task, as with a real handler, and not while the handler is being
    // called.
    bridge.add(u"boom"_s, [](QJsonArray) -> QCoro::Task<QJsonValue> {
        throw WebBridgeError(u"坏参数"_s);
        co_return QJsonValue();
    });
    // Well-formed JSON that is four bytes over the limit, for the brackets and quotes, so size is
    // the one reason to refuse it.
    const QString big = u"[\""_s + QString(WebBridge::kMaxArgsBytes, u'x') + u"\"]"_s;
    // An empty argument text counts as an empty list and goes through, while a JSON object is
    // refused although it parses, since arguments must be a list.
    struct Case {
        QString name, args;
        bool ok;
        QString error;
    } cases[] = {
        {u"echo"_s, u"[1,{\"a\":2}]"_s, true, {}},
        {u"echo"_s, QString(), true, {}},
        {u"echo"_s, u"[1,"_s, false, u"调用参数格式有误"_s},
        {u"echo"_s, u"{\"a\":1}"_s, false, u"调用参数格式有误"_s},
        {u"echo"_s, big, false, u"调用参数过大"_s},
        {u"nope"_s, u"[]"_s, false, u"未知的调用：nope"_s},
        {u"boom"_s, u"[]"_s, false, u"坏参数"_s},
    };
    for (const Case& c : cases) {
        const WebBridgeResult r = waitTask(bridge.dispatch(c.name, c.args));
        EXPECT_EQ(r.ok, c.ok) << c.name.toStdString() << " " << c.args.left(20).toStdString();
        EXPECT_EQ(r.error, c.error) << c.name.toStdString();
    }
    // The two good echo calls. The malformed, non-list and oversized ones were turned away before
    // the handler.
    EXPECT_EQ(seen, 2);

    // The page's side: replies carry the id, the answer or the error as JSON.
    QList<std::tuple<int, bool, QString>> replies;
    // call() returns nothing to wait for; its answer comes through this signal, matched to the
    // call by its id.
    QObject::connect(&bridge, &WebBridge::reply, [&](int id, bool ok, const QString& json) { replies.append({id, ok, json}); });
    bridge.call(7, u"echo"_s, u"[\"hi\"]"_s);
    bridge.call(8, u"nope"_s, u"[]"_s);
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies[0], std::make_tuple(7, true, u"[\"hi\"]"_s));
    // The error text is sent as a JSON string, hence the quotes inside it, so the page can parse a
    // failure the same way as an answer.
    EXPECT_EQ(replies[1], std::make_tuple(8, false, u"\"未知的调用：nope\""_s));

    // Calls beyond the limit at once are refused.
    Notifier gate;
    // Stays suspended until the gate opens, which keeps the calls in flight for as long as the
    // test needs.
    bridge.add(u"slow"_s, [&gate](QJsonArray) -> QCoro::Task<QJsonValue> {
        co_await qCoro(&gate, &Notifier::changed);
        co_return true;
    });
    for (int i = 0; i < WebBridge::kMaxInFlight; ++i) bridge.call(100 + i, u"slow"_s, u"[]"_s);
    EXPECT_EQ(bridge.inFlight(), WebBridge::kMaxInFlight);
    // The refusal comes at once. A call that was let in would wait for the gate, which is still
    // closed at this point.
    EXPECT_EQ(waitTask(bridge.dispatch(u"slow"_s, u"[]"_s)).error, u"调用过于频繁"_s);
    // One signal wakes all the waiting handlers, and each must give back its place, so the count
    // has to return to zero.
    gate.notify();
    ASSERT_TRUE(waitUntil([&] { return bridge.inFlight() == 0; }));
}

TEST_F(BrakeWebTest, PresenceReportsTheBrakeGameAndFallsBackToAnEmptyList) {
    server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[{"name":"游客·阿福"}]})"});
    const QJsonValue answer = waitTask(brakeLiveAnswer());
    EXPECT_EQ(answer.toObject(), brakeObj(R"({"list":[{"name":"游客·阿福"}]})"));
    const QJsonObject body = server.lastRequest().json().toObject();
    // Presence goes under "gbrake", while scores and the board use "brake"; the two names are not
    // interchangeable.
    EXPECT_EQ(body.value(u"game"_s).toString(), u"gbrake"_s);
    EXPECT_EQ(body.value(u"progress"_s).toString(), QString());
    // toBool() and toString() give false and an empty string for a missing key too, so these
    // checks hold whether the fields are sent empty or left out.
    EXPECT_FALSE(body.value(u"leave"_s).toBool());
    EXPECT_EQ(body.value(u"gid"_s).toString(), app().gid());
    // Here there is no reply at all, not even an error status, and the caller still gets an object
    // with a list in it.
    server.route("POST", "/plenkapi/api/games/live", {.dropConnection = true});
    EXPECT_EQ(waitTask(brakeLiveAnswer()).toObject(), brakeObj(R"({"list":[]})"));
}
