/*
 * Drives the lantern dialog, its controller and the welcome popup against a test server, with the
 * clock fixed inside the 2026 window. Controller tests create a LanternDialogController, wait for
 * its first snapshot and then read its texts, feedback and signals. Widget tests open the sheet or
 * the welcome on a root navigator and find the controls by object name. The state reply must be
 * routed before a controller or sheet is created, because the first fetch starts without a further
 * call. Clock and the root navigator are process-wide: the fixture resets the first, Screen clears
 * the second.
 */
#include <QJsonDocument>
#include <QLineEdit>
#include <QTimeZone>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "app/feature_entries.h"
#include "lantern/lantern_dialog_controller.h"
#include "lantern/ui/lantern_dialog.h"
#include "services/prefs.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;
using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {
// A click as the user makes it, in the middle of the control.
void lanternTap(QWidget* w) {
    // ASSERT_NE returns from this helper only; the test is marked as failed, but the caller
    // carries on with its next line.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
}  // namespace

namespace {

// 2026-09-25 12:00 at UTC+8: inside that year's window.
const QDateTime kFestivalNoon(QDate(2026, 9, 25), QTime(12, 0), QTimeZone(8 * 3600));

// Splices the arguments into the reply as raw text, so each must be valid JSON. The emoji member
// is written only when given, since an absent one and an empty object parse differently. "Me" has
// uid 7, so a solver or board entry with that uid is the user.
QByteArray state(const char* board = "[]", const char* riddles = "[]", const char* emoji = "") {
    QByteArray j = R"({"date":"2026-09-25","open":true,"closedAfter":"2026-09-26 03:00","riddles":)";
    j += riddles;
    j += R"(,"board":)";
    j += board;
    j += R"(,"me":{"uid":"7","name":"小满","solved":[],"score":0})";
    if (*emoji) j += QByteArray(R"(,"emoji":)") + emoji;
    return j + "}";
}

class LanternDialogTest : public tovra::test::AppStateFixture {
protected:
    // The base fixture is set up first and torn down last, so the clock is fixed and released
    // while the base state exists.
    void SetUp() override {
        AppStateFixture::SetUp();
        Clock::setFixed(kFestivalNoon);
    }
    void TearDown() override {
        Clock::reset();
        AppStateFixture::TearDown();
    }
    // Counts the state requests since the test began. The path is matched in full, so posts to the
    // answer and emoji paths are left out.
    int stateRequests() const {
        int n = 0;
        for (const auto& r : server.requests())
            if (r.path() == "/plenkapi/api/lantern") ++n;
        return n;
    }
};

// The host of a dialog: a window with the root navigator.
struct Screen {
    QWidget root;
    Navigator* nav;
    explicit Screen(int w = 1000, int h = 800) {
        root.resize(w, h);
        // The navigator is a child of root and is deleted with it, so nav is a plain pointer. The
        // blank route pushed below gives popups a page to lie on, and without a transition it is
        // there at once.
        nav = new Navigator(&root);
        nav->setGeometry(root.rect());
        Navigator::setRoot(nav);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QWidget; }));
        root.show();
        spin(10);
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while the navigator still exists and never dangles.
    ~Screen() { Navigator::setRoot(nullptr); }
    // The top popup has finished its entry.
    bool settled() const { return nav->top() && nav->top()->animationValue() >= 1.0; }
    template <typename T>
    T* find(const QString& name) const {
        // Gives nullptr when nothing matches both type and name. Hidden widgets are found too, so
        // being found does not mean being visible.
        return root.findChild<T*>(name);
    }
};

}  // namespace

TEST_F(LanternDialogTest, PollStoresTheStateButWaitsForTheTypistToLeave) {
    // The poll follows this driver, so time passes only through advance() and the interval can be
    // tested to the millisecond.
    tovra::test::SteppingAnimationDriver driver;
    server.route("GET", "/plenkapi/api/lantern", {.body = state()});
    bool typing = false;
    LanternDialogController c;
    // The probe holds a reference to typing, which is declared before the controller and so
    // outlives it.
    c.setTypingProbe([&] { return typing; });
    ASSERT_TRUE(waitUntil([&] { return c.snapshot().has_value() && !c.fetching(); }));
    EXPECT_TRUE(c.isOpen());
    EXPECT_TRUE(c.snapshot()->board.isEmpty());

    // A poll while an answer field has the focus: stored, not shown.
    server.route("GET", "/plenkapi/api/lantern", {.body = state(R"([{"uid":"9","name":"阿秋","score":2}])")});
    typing = true;
    const int rebuilds = c.rebuilds();
    // With the interval at 15 s, 14,999 ms bring no request and one more millisecond brings the
    // second. The short spin gives a poll that came too early the time to reach the server.
    driver.advance(LanternDialogController::kPollMs - 1);
    spin(20);
    EXPECT_EQ(stateRequests(), 1) << "no poll before 15 s";
    driver.advance(1);
    ASSERT_TRUE(waitUntil([&] { return stateRequests() == 2 && !c.fetching(); }));
    EXPECT_EQ(c.snapshot()->board.size(), 1);
    EXPECT_EQ(c.rebuilds(), rebuilds) << "the screen must not change under the typist";

    // The next poll after the focus left rebuilds.
    typing = false;
    // The route is unchanged, so this reply equals the snapshot already stored. The rebuild must
    // come all the same: skipping it because the data is equal would leave the screen without the
    // board that arrived during typing.
    driver.advance(LanternDialogController::kPollMs);
    ASSERT_TRUE(waitUntil([&] { return stateRequests() == 3 && !c.fetching(); }));
    EXPECT_GT(c.rebuilds(), rebuilds);

    // A failing poll shows nothing.
    server.route("GET", "/plenkapi/api/lantern", {.status = 502, .body = "<html>"});
    driver.advance(LanternDialogController::kPollMs);
    // The fourth request proves that the poll ran, so the empty error below is not just the result
    // of nothing having been sent.
    ASSERT_TRUE(waitUntil([&] { return stateRequests() == 4 && !c.fetching(); }));
    EXPECT_FALSE(c.error().has_value());
}

TEST_F(LanternDialogTest, AnswersAndTheirFeedback) {
    server.route("GET", "/plenkapi/api/lantern", {.body = state()});
    LanternDialogController c;
    int logins = 0;
    QList<qint64> cleared;
    QObject::connect(&c, &LanternDialogController::loginRequested, [&] { ++logins; });
    QObject::connect(&c, &LanternDialogController::clearAnswer, [&](qint64 id) { cleared << id; });
    ASSERT_TRUE(waitUntil([&] { return c.snapshot().has_value() && !c.fetching(); }));

    // Signed out: nothing is sent.
    waitTask(c.answer(1, u"正大光明"_s));
    EXPECT_EQ(c.feedback(1), u"先登录再猜"_s);
    EXPECT_EQ(logins, 1);
    // The single request is the state fetch made when the controller started.
    EXPECT_EQ(server.requests().size(), 1);

    signInAs(u"小满"_s);
    // All cases use riddle 2, and each overwrites the feedback of the one before. A reason from
    // the server replaces the stock text for a wrong answer, except on 401, where the login prompt
    // is shown instead. Blank text is answered with a request to write something.
    struct Case {
        const char* name;
        tovra::test::HttpReply reply;
        const char* text;
        const char* feedback;
    } cases[] = {
        {"right", {.body = R"({"ok":true})"}, " 正大光明 ", "猜中啦！"},
        {"wrong", {.body = R"({"ok":false})"}, "月饼", "菜！"},
        {"refused", {.body = R"({"ok":false,"err":"今天已经猜过啦"})"}, "月饼", "今天已经猜过啦"},
        {"server error", {.status = 500, .body = R"({"err":"服务忙"})"}, "月饼", "服务忙"},
        {"signed out there", {.status = 401, .body = R"({"err":"请先登录"})"}, "月饼", "先登录再猜"},
        {"empty", {}, "   ", "写个答案呀"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        server.route("POST", "/plenkapi/api/lantern/answer", k.reply);
        waitTask(c.answer(2, QString::fromUtf8(k.text)));
        EXPECT_EQ(c.feedback(2), QString::fromUtf8(k.feedback));
        EXPECT_FALSE(c.busy(2));
    }
    EXPECT_EQ(cleared, QList<qint64>{2}) << "only a right answer empties its field";
    // One request for login came from the signed-out press, the other from the 401 case.
    EXPECT_EQ(logins, 2);
    // Kept in a local so that begin, end and the iterator found all belong to the same list.
    const auto sent = server.requests();
    const auto first = std::find_if(sent.begin(), sent.end(), [](const auto& r) { return r.path() == "/plenkapi/api/lantern/answer"; });
    ASSERT_NE(first, sent.end());
    // The text was typed with a space on either side, so this also shows that answers are trimmed
    // before they are sent.
    EXPECT_EQ(first->json().toObject().value(u"answer").toString(), u"正大光明"_s);

    // Two presses in a row: one request.
    server.route("POST", "/plenkapi/api/lantern/answer", {.body = R"({"ok":false})", .held = true});
    // The held reply keeps the first answer under way while the second press arrives, which
    // busy(3) must then refuse. The returned tasks are dropped on purpose: a QCoro task starts at
    // once and runs on without its handle.
    const qsizetype before = server.requests().size();
    c.answer(3, u"嫦娥"_s);
    c.answer(3, u"嫦娥"_s);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == before + 1; }));
    EXPECT_TRUE(c.busy(3));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return !c.busy(3); }));
    // Leaves time for a second request to turn up. The count goes by path and riddle id because
    // other requests, such as a state fetch, may have been recorded meanwhile.
    spin(30);
    int answers3 = 0;
    for (const auto& r : server.requests())
        if (r.path() == "/plenkapi/api/lantern/answer" && r.json().toObject().value(u"id").toInt() == 3) ++answers3;
    EXPECT_EQ(answers3, 1);
}

TEST_F(LanternDialogTest, ClosedUntilBothSidesAreOpen) {
    // Before the first reply: the built-ins, all closed.
    server.route("GET", "/plenkapi/api/lantern", {.body = state(), .held = true});
    LanternDialogController c;
    EXPECT_EQ(c.visibleRiddles().size(), 30);
    EXPECT_EQ(c.visibleRiddles().first().q, u"十五的月亮（打一成语）"_s);
    // The local window is open at this hour, yet without a reply the event counts as closed. The
    // closing time in the status text can only come from the local side, as no snapshot has
    // arrived.
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(c.statusText(), u"已收卷 · 2026-09-26 03:00 截止"_s);
    // The request has to reach the server before release(), so that there is a held reply to let
    // go.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return c.snapshot().has_value(); }));
    EXPECT_EQ(c.statusText(), u"灯谜日 2026-09-25 · 可作答 · 2026-09-26 03:00 收卷"_s);
    // The back end says open, the local clock says over.
    Clock::setFixed(QDateTime(QDate(2026, 9, 26), QTime(3, 0), QTimeZone(8 * 3600)));
    // No new reply arrives here: isOpen() and the status text consult the clock on each call, and
    // 03:00 itself is already outside the window.
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(c.statusText(), u"已收卷 · 2026-09-26 03:00 截止"_s);
}

TEST_F(LanternDialogTest, FiltersSolversAndScores) {
    server.route("GET", "/plenkapi/api/lantern",
                 {.body = state("[]", R"([{"id":1,"q":"甲","solvers":[{"uid":"9","name":"阿秋"},{"uid":"7","name":"小满"}]},
                                          {"id":2,"q":"乙","solvers":[]}])")});
    LanternDialogController c;
    ASSERT_TRUE(waitUntil([&] { return c.snapshot().has_value(); }));
    // The user's own entry, uid 7, is printed as 我 in place of the name, and the solvers keep the
    // order of the reply.
    EXPECT_EQ(c.solversLine(c.visibleRiddles()[0]), u"阿秋 · 我 猜中"_s);
    EXPECT_EQ(c.solversLine(c.visibleRiddles()[1]), u"尚无人猜中"_s);
    // Riddle 1 has solvers, the user among them, and riddle 2 has none, so each filter must leave
    // exactly one riddle.
    c.setFilter(u"solved"_s);
    ASSERT_EQ(c.visibleRiddles().size(), 1);
    EXPECT_EQ(c.visibleRiddles()[0].id, 1);
    c.setFilter(u"open"_s);
    ASSERT_EQ(c.visibleRiddles().size(), 1);
    EXPECT_EQ(c.visibleRiddles()[0].id, 2);
    // A whole score is printed without decimals, a half point with one.
    EXPECT_EQ(LanternDialogController::scoreText(3.0), u"3"_s);
    EXPECT_EQ(LanternDialogController::scoreText(2.5), u"2.5"_s);
}

TEST_F(LanternDialogTest, EmojiRightAnswerDrawsTheNextAtOnce) {
    signInAs(u"小满"_s);
    server.route("GET", "/plenkapi/api/lantern", {.body = state("[]", "[]", R"({"current":{"id":1,"emoji":"🐮🎻"},"solved":[],"total":30,"score":0})")});
    LanternDialogController c;
    int cleared = 0;
    QObject::connect(&c, &LanternDialogController::clearEmoji, [&] { ++cleared; });
    ASSERT_TRUE(waitUntil([&] { return c.snapshot().has_value() && !c.fetching(); }));
    server.route("POST", "/plenkapi/api/lantern/emoji/answer", {.body = R"({"ok":true})"});
    waitTask(c.answerEmoji(u"对牛弹琴"_s));
    EXPECT_EQ(c.emojiMessage(), u"猜中 +0.5！"_s);
    EXPECT_EQ(cleared, 1);
    // No further wait is needed: answerEmoji() includes the draw, so its request is on record once
    // the task has finished. The busy flag must be down by then as well.
    bool drew = false;
    for (const auto& r : server.requests()) drew = drew || r.path() == "/plenkapi/api/lantern/emoji/draw";
    EXPECT_TRUE(drew);
    EXPECT_FALSE(c.emojiBusy());
}

TEST_F(LanternDialogTest, DialogShowsTheCardsAndKnowsWhenTheUserTypes) {
    server.route("GET", "/plenkapi/api/lantern", {.body = state()});
    // The two widths lie on either side of the layout limit: at 719 the tabs are shown, at 720
    // they are hidden. The tab widget exists in both layouts, so visibility is what is compared.
    for (const auto& [width, narrow] : {std::pair{719, true}, std::pair{720, false}}) {
        SCOPED_TRACE(width);
        Screen s(width, 800);
        showLanternSheet(s.nav);
        spin(20);
        // The welcome comes first on the day's first visit; take it.
        auto* go = s.find<AccentButton>(u"lantern-welcome-go"_s);
        // Both outcomes are accepted, since the welcome shows only once a day and the second width
        // runs on the same fixed day. The click waits until the popup has finished its entry.
        if (go) {
            ASSERT_TRUE(waitUntil([&] { return s.settled(); }));
            lanternTap(go);
        }
        ASSERT_TRUE(waitUntil([&] { return s.find<LanternDialog>(u"lantern-dialog"_s) != nullptr; }));
        auto* dialog = s.find<LanternDialog>(u"lantern-dialog"_s);
        ASSERT_TRUE(waitUntil([&] { return dialog->controller()->snapshot().has_value(); }));
        spin(30);
        EXPECT_EQ(s.find<QWidget>(u"lantern-tab-guess"_s)->isVisible(), narrow);
        // The reply's riddle list is empty, yet riddle 30 has a field: the built-in riddles stand
        // in for an empty list.
        EXPECT_TRUE(dialog->answerField(30)->isVisible());
        EXPECT_EQ(s.find<TovraLabel>(u"lantern-status-text"_s)->text(), u"灯谜日 2026-09-25 · 可作答 · 2026-09-26 03:00 收卷"_s);
        // A field gets the keyboard focus only in the active window, so the root is activated
        // first. typing() depends on that focus.
        s.root.activateWindow();
        QApplication::setActiveWindow(&s.root);
        dialog->answerField(5)->lineEdit()->setFocus();
        spin(10);
        EXPECT_TRUE(dialog->controller()->typing());
        tovra::test::saveShot(&s.root, u"lantern-dialog-%1"_s.arg(width));
    }
}

TEST_F(LanternDialogTest, WelcomeOncePerUtc8DayAcrossMidnight) {
    server.route("GET", "/plenkapi/api/lantern", {.body = state()});
    Screen s(900, 800);
    auto welcomeShown = [&] { return s.find<LanternWelcome>(u"lantern-welcome"_s) != nullptr; };
    // The asserts in here leave only the lambda. It returns once the popup is gone from the widget
    // tree, so a later search cannot find the old one.
    auto pressLater = [&] {
        ASSERT_TRUE(waitUntil([&] { return s.settled(); }));
        auto* later = s.find<AccentButton>(u"lantern-welcome-later"_s);
        ASSERT_NE(later, nullptr);
        lanternTap(later);
        ASSERT_TRUE(waitUntil([&] { return !welcomeShown(); }));
    };

    // Outside the window: nothing shown, nothing written.
    Clock::setFixed(QDateTime(QDate(2026, 9, 24), QTime(23, 59), QTimeZone(8 * 3600)));
    showLanternWelcomeIfNeeded(s.nav);
    spin(30);
    EXPECT_FALSE(welcomeShown());
    EXPECT_FALSE(Prefs::getString(u"vorel_lantern_popup_2026-09-24"_s).has_value());

    // The festival day: once, whatever the device's own zone says.
    Clock::setFixed(QDateTime(QDate(2026, 9, 25), QTime(0, 30), QTimeZone(8 * 3600)).toTimeZone(QTimeZone(-7 * 3600)));
    // 00:30 on the 25th at UTC+8 is 09:30 on the 24th at UTC-7. The welcome must still appear and
    // be remembered under 2026-09-25, the date at UTC+8.
    showLanternWelcomeIfNeeded(s.nav);
    ASSERT_TRUE(waitUntil(welcomeShown));
    EXPECT_NE(tovra::test::findLabel(&s.root, u"月圆人圆，灯谜开猜。\n三十道灯谜，答对一题记一分。\n请登录后作答，9月26日 03:00 收卷。"_s), nullptr);
    pressLater();
    ASSERT_TRUE(waitUntil([] { return Prefs::getString(u"vorel_lantern_popup_2026-09-25"_s) == u"1"_s; }));
    EXPECT_EQ(s.find<LanternDialog>(u"lantern-dialog"_s), nullptr) << "稍后再来 opens no riddles";
    showLanternWelcomeIfNeeded(s.nav);
    // An absence cannot be waited for, so the event loop runs briefly to give a wrongly shown
    // popup its chance to appear.
    spin(30);
    EXPECT_FALSE(welcomeShown());

    // The entry the same day goes straight to the riddles.
    installLanternSheet();
    // openFeature() goes through the opener that installLanternSheet() has just registered, so the
    // installation has to come first.
    openFeature(FeatureEntry::lantern, s.nav);
    ASSERT_TRUE(waitUntil([&] { return s.find<LanternDialog>(u"lantern-dialog"_s) != nullptr; }));
    EXPECT_FALSE(welcomeShown());
    ASSERT_TRUE(waitUntil([&] { return s.settled(); }));
    s.nav->removeRoute(s.nav->top());
    // Waits until the old dialog is really gone; otherwise the next search by the same name could
    // find it and pass too early.
    ASSERT_TRUE(waitUntil([&] { return s.find<LanternDialog>(u"lantern-dialog"_s) == nullptr; }));

    // After midnight the next day's key is new: welcomed again, and
    // "进灯谜摊" leads to the riddles.
    Clock::setFixed(QDateTime(QDate(2026, 9, 26), QTime(1, 0), QTimeZone(8 * 3600)));
    // At 01:00 on the 26th the window of the 25th is still open until 03:00, but the day key has
    // moved on to 2026-09-26, which has no mark yet.
    showLanternWelcomeIfNeeded(s.nav);
    ASSERT_TRUE(waitUntil(welcomeShown));
    ASSERT_TRUE(waitUntil([&] { return s.settled(); }));
    lanternTap(s.find<AccentButton>(u"lantern-welcome-go"_s));
    ASSERT_TRUE(waitUntil([&] { return s.find<LanternDialog>(u"lantern-dialog"_s) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return s.settled(); }));
    s.nav->removeRoute(s.nav->top());
    ASSERT_TRUE(waitUntil([&] { return s.find<LanternDialog>(u"lantern-dialog"_s) == nullptr; }));

    // 03:00: the window is over.
    Clock::setFixed(QDateTime(QDate(2026, 9, 26), QTime(3, 0), QTimeZone(8 * 3600)));
    showLanternWelcomeIfNeeded(s.nav);
    spin(30);
    EXPECT_FALSE(welcomeShown());
    // Registered openers outlive the test, so both entries are emptied to keep later tests from
    // opening the sheet through them.
    setFeatureOpener(FeatureEntry::lantern, {});
    setFeatureOpener(FeatureEntry::lanternWelcome, {});
}

TEST_F(LanternDialogTest, ShotsAtEveryFormInBothThemes) {
    signInAs(u"小满"_s);
    server.route("GET", "/plenkapi/api/lantern",
                 {.body = state(R"([{"uid":"9","name":"阿秋","score":5},{"uid":"7","name":"小满","score":3.5},{"uid":"3","name":"团子","score":2}])",
                                "[]", R"({"current":{"id":4,"emoji":"🐍➕🦶"},"solved":[1,2,3],"total":30,"score":1.5})")});
    const struct {
        const char* name;
        int w, h;
    } forms[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};
    for (bool dark : {false, true}) {
        // The theme is applied before Screen is built, so the widgets are created under it.
        TovraContext::applyAppTheme(dark);
        for (const auto& f : forms) {
            Screen s(f.w, f.h);
            // Marks the day as seen so that the sheet opens the dialog directly. Otherwise the
            // welcome would come first and the wait for the dialog below would fail.
            LanternWelcomeMemory::markSeenToday();
            spin(20);
            showLanternSheet(s.nav);
            ASSERT_TRUE(waitUntil([&] { return s.find<LanternDialog>(u"lantern-dialog"_s) != nullptr; }));
            auto* dialog = s.find<LanternDialog>(u"lantern-dialog"_s);
            ASSERT_TRUE(waitUntil([&] { return dialog->controller()->snapshot().has_value() && s.settled(); }));
            spin(50);
            const QString suffix = QString::fromLatin1(f.name) + (dark ? u"-dark"_s : QString());
            tovra::test::saveShot(&s.root, u"lantern-"_s + suffix);
            tovra::test::saveShot(s.find<QWidget>(u"lantern-emoji"_s), u"lantern-emoji-"_s + suffix);
            // Only the phone form, 390 wide, is below the limit of 720 and has tabs, so the board
            // needs a tap and a shot of its own there.
            if (f.w < 720) {
                lanternTap(s.find<QWidget>(u"lantern-tab-board"_s));
                ASSERT_TRUE(waitUntil([&] { return dialog->controller()->showBoard(); }));
                spin(250);
                tovra::test::saveShot(&s.root, u"lantern-board-"_s + suffix);
            }
        }
    }
    // The theme belongs to the whole application, so it goes back to light for the welcome shot
    // and for the tests that follow.
    TovraContext::applyAppTheme(false);
    // The welcome, once.
    Prefs::setString(LanternWelcomeMemory::keyFor(LanternApi::dayKey()), std::nullopt);
    // The loop above marked this same day as seen. Storing nullopt removes that mark; with it in
    // place the welcome would stay away and the wait below would fail.
    spin(20);
    Screen s(390, 844);
    showLanternWelcomeIfNeeded(s.nav);
    ASSERT_TRUE(waitUntil([&] { return s.find<LanternWelcome>(u"lantern-welcome"_s) != nullptr && s.settled(); }));
    tovra::test::saveShot(&s.root, u"lantern-welcome-phone"_s);
}
