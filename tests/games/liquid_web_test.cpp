// The jelly game's host side: its document, the live state behind the
// pills, the single score submission and the board box.
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "games/liquid_board_metrics.h"
#include "games/liquid_web.h"
#include "games/web_bridge.h"
#include "support/app_state_fixture.h"

using namespace Qt::StringLiterals;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// The text is wrapped in an array so that a bare string such as "not a map" also parses, then
// unwrapped. Text that does not parse leaves an empty array, and at(0) then gives an undefined
// value.
QJsonValue liquidJson(const char* text) {
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return d.array().at(0);
}

class LiquidWebTest : public tovra::test::AppStateFixture {};

// Two icon links stand in the head, and the expected document keeps the second: one link is cut,
// not every match.
const QString kLiquidSkeleton =
    u"<!doctype html>\n<html lang=\"zh-CN\">\n<head><link rel=\"icon\" href=\"a.png\"><link rel=\"icon\" href=\"b.png\">"
    "<link rel=\"stylesheet\" href=\"styles.css\"></head>\n<body><script src=\"js/audio.js\"></script>"
    "<script src=\"js/softbody.js\"></script><script src=\"js/game.js\"></script></body></html>"_s;

}  // namespace

TEST_F(LiquidWebTest, TheDocumentInlinesEverythingAndFailsWhenAScriptIsLeft) {
    // The fields are page, styles and the three scripts in the order of their tags. The first two
    // scripts hold a closing script tag inside a string. Inlined as it stands, it would end the
    // script element early, so the slash is escaped, which JavaScript reads as the same string.
    // The match ignores case and keeps the letters as written.
    const LiquidWeb::Assets a{kLiquidSkeleton, u"p{}"_s, u"var a='</script>';"_s, u"var s='</SCRIPT';"_s, u"g()"_s};
    EXPECT_EQ(LiquidWeb::assembleDocument(a, false),
              u"<!doctype html>\n<html lang=\"zh-CN\">\n<head><link rel=\"icon\" href=\"b.png\"><style>p{}</style></head>\n"
              "<body><script>var a='<\\/script>';</script><script>var s='<\\/SCRIPT';</script><script>g()</script></body></html>"_s);
    EXPECT_TRUE(LiquidWeb::assembleDocument(a, true).contains(u"<html lang=\"zh-CN\" class=\"tovra-dark\">"_s));

    // A script tag the assembly does not know stays: the page would need a
    // file it cannot have.
    LiquidWeb::Assets extra = a;
    // The added tag is put last, so the known tags before it are still replaced and the leftover
    // alone causes the failure.
    extra.html.replace(u"</body>"_s, u"<script src=\"js/extra.js\"></script></body>"_s);
    try {
        LiquidWeb::assembleDocument(extra, false);
        ADD_FAILURE() << "assembled";
    } catch (const WebBridgeError& e) {
        EXPECT_STREQ(e.what(), "liquid2048 脚本内联失败");
    }

    // The shipped assets assemble.
    const QString doc = waitTask(LiquidWeb::buildDocument(true));
    // With one icon link cut, the check for no icon link also requires that the shipped page
    // carries no second one.
    EXPECT_TRUE(doc.contains(u"class=\"tovra-dark\""_s));
    EXPECT_FALSE(doc.contains(u"<link rel=\"icon\""_s));
    EXPECT_FALSE(doc.contains(u"styles.css"_s));
    // Both spellings pass, spaced or minified. This is the object the host scripts call, so
    // without it theme and restart would do nothing.
    EXPECT_TRUE(doc.contains(u"window.__gulu"_s) || doc.contains(u"__gulu="_s));
}

TEST_F(LiquidWebTest, LiveReportsDriveThePillsAndOnlyChangesNotify) {
    LiquidLiveState live;
    int changes = 0, progress = 0;
    QObject::connect(&live, &LiquidLiveState::changed, [&] { ++changes; });
    QObject::connect(&live.liveProgress(), &Notifier::changed, [&] { ++progress; });
    EXPECT_EQ(live.liveProgress().value(), u"开局准备中"_s);
    EXPECT_EQ(live.nextText(), u"—"_s);

    // The report mixes forms on purpose: progress is trimmed, "120" is read as a number, 90.9
    // loses its fraction. In the next list 2 and "4" stay, while 0, -1 and "x" (which counts as 0)
    // drop out, as only positive values are kept.
    const QJsonValue report = liquidJson(R"({"progress":"  第 3 关  ","score":"120","best":90.9,"next":[2,"4",0,-1,"x"]})");
    EXPECT_TRUE(live.applyLiveState(report));
    EXPECT_EQ(live.liveProgress().value(), u"第 3 关"_s);
    EXPECT_EQ(live.liveScore(), 120);
    EXPECT_EQ(live.liveBest(), 90);
    EXPECT_EQ(live.liveNext(), (QList<int>{2, 4}));
    EXPECT_EQ(live.scoreText(), u"120"_s);
    EXPECT_EQ(live.bestText(), u"120"_s);  // the higher of best and score
    EXPECT_EQ(live.nextText(), u"2·4"_s);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(progress, 1);

    // The same report again changes nothing.
    EXPECT_FALSE(live.applyLiveState(report));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(progress, 1);

    // The rows run in order on the same live state, so each expectation builds on the row before.
    // In the first, score and best are as they were and an empty progress keeps the old text; the
    // emptied next list is the one change. A report that is no object leaves everything as it was,
    // unlike an object with bad fields, which resets the numbers to 0.
    struct Case {
        const char* report;
        bool changed;
        int score, best;
        QString next, progress;
    } cases[] = {
        {R"({"score":120,"best":90,"progress":""})", true, 120, 90, u"—"_s, u"第 3 关"_s},  // no "next": none
        {R"({"score":[1],"best":{"a":1},"next":"2,4"})", true, 0, 0, u"—"_s, u"第 3 关"_s},  // wrong types count 0
        {R"("not a map")", false, 0, 0, u"—"_s, u"第 3 关"_s},
        {R"({"progress":7,"score":8.7,"best":"  9 ","next":[16.9,"32",true]})", true, 8, 9, u"16·32"_s, u"7"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(live.applyLiveState(liquidJson(c.report)), c.changed) << c.report;
        EXPECT_EQ(live.liveScore(), c.score) << c.report;
        EXPECT_EQ(live.liveBest(), c.best) << c.report;
        EXPECT_EQ(live.nextText(), c.next) << c.report;
        EXPECT_EQ(live.liveProgress().value(), c.progress) << c.report;
    }
}

TEST_F(LiquidWebTest, OneSubmissionAtATimeWithItsToast) {
    LiquidLiveState live;
    QStringList toasts;
    auto toast = [&](const QString& t) { toasts << t; };
    // The reply is held back until release(), which keeps the first submission in flight while the
    // second is tried.
    server.enqueue({.body = R"({"ok":true,"best":300,"rank":3})", .held = true});
    std::optional<QJsonObject> first;
    // The coroutine lambda takes its inputs as parameters because those are copied into the
    // coroutine frame. Captures would live in the temporary lambda, which is gone by the time the
    // reply resumes it. The task starts at once, so the submitting flag can be checked on the next
    // line.
    [](LiquidLiveState* l, std::function<void(QString)> t, std::optional<QJsonObject>* out) -> QCoro::Task<> {
        *out = co_await l->submitLiquidScore(300, t);
    }(&live, toast, &first);
    EXPECT_TRUE(live.scoreSubmitting());
    // A second finish while the first is out: refused, not queued.
    EXPECT_EQ(waitTask(live.submitLiquidScore(280, toast)), (QJsonObject{{u"ok"_s, false}}));
    ASSERT_TRUE(server.waitForRequests(1));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    // The reply's "best" is not passed on; the page gets ok and rank.
    EXPECT_EQ(*first, (QJsonObject{{u"ok"_s, true}, {u"rank"_s, 3}}));
    EXPECT_EQ(toasts, QStringList{u"已计入排行榜 · 第 3 名"_s});
    EXPECT_FALSE(live.scoreSubmitting());
    const auto sent = requestsTo("/plenkapi/api/games/score");
    // One request in the list shows that the refused score of 280 never reached the server.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json().toObject().value(u"game"_s).toString(), u"liquid"_s);
    EXPECT_EQ(sent[0].json().toObject().value(u"score"_s).toInt(), 300);

    // Nothing scored: only the round counts, nothing is sent.
    server.clearRequests();
    EXPECT_EQ(waitTask(live.submitLiquidScore(0, toast)), (QJsonObject{{u"ok"_s, false}}));
    EXPECT_TRUE(requestsTo("/plenkapi/api/games/score").isEmpty());
    // A failed submission: recorded without a rank.
    server.route("POST", "/plenkapi/api/games/score", {.status = 500, .body = R"({"err":"x"})"});
    // A failed request answers with rank 0, while a refused one or a zero score has no rank at
    // all.
    EXPECT_EQ(waitTask(live.submitLiquidScore(50, toast)), (QJsonObject{{u"ok"_s, false}, {u"rank"_s, 0}}));
    EXPECT_EQ(toasts.last(), u"成绩已记录"_s);
}

TEST_F(LiquidWebTest, BoardBoxesAndHostScripts) {
    // The height is one and a half times the width, the width stops at 430 and the height does not
    // go under 360. So 300 gives 450, while 200 would give 300 and is raised to 360. A negative
    // offer counts as width 0.
    struct Case {
        double offered;
        QSizeF box;
    } cases[] = {{1000, {430, 645}}, {300, {300, 450}}, {200, {200, 360}}, {-5, {0, 360}}, {480, {430, 645}}};
    for (const Case& c : cases) EXPECT_EQ(LiquidBoardMetrics::boardSizeFor(c.offered), c.box) << c.offered;
    // One and a half times 600 would be 900, but the height comes out at 720. boardSizeFor cannot
    // show this, since its width ends at 430.
    EXPECT_EQ(LiquidBoardMetrics::boardHeightFor(600), 720);

    // The class is toggled in any case, while the call to the game is guarded, so the script also
    // runs before the game object exists.
    EXPECT_EQ(LiquidWeb::themeScript(true),
              u"document.documentElement.classList.toggle('tovra-dark', true);window.__gulu && window.__gulu.setDarkMode(true);"_s);
    // From the start screen a restart begins the game; in any other state it begins a new round.
    EXPECT_EQ(LiquidWeb::restartScript(),
              u"window.__gulu && (window.__gulu.state === 'start' ? window.__gulu.startGame() : window.__gulu.startNewRound('restart'));"_s);
    EXPECT_EQ(LiquidLiveState::asInt(QJsonValue(u" 42 "_s)), 42);
    // Numbers are cut toward zero, not rounded down. A string has to hold a whole number, so "4.5"
    // counts as 0 although the number 4.5 would give 4.
    EXPECT_EQ(LiquidLiveState::asInt(QJsonValue(-3.9)), -3);
    EXPECT_EQ(LiquidLiveState::asInt(QJsonValue(u"4.5"_s)), 0);
    EXPECT_EQ(LiquidLiveState::asInt(QJsonValue()), 0);
}
