// The daily-sign dialog as a user meets it: opened from the sign entry,
// the card turning by itself, taps and keys, the reading arriving, the step
// done by a tap, the jar shaken, and pictures of the front, the back and the
// middle of the turn at the three sizes in both themes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "app/feature_entries.h"
#include "app/tovra_app.h"
#include "fortune/sign_dialog_controller.h"
#include "fortune/ui/fun_sign_sheet.h"
#include "fortune/ui/sign_dialog.h"
#include "fortune/ui/sign_front.h"
#include "../sign_test_support.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_toast.h"
#include "widgets/tovra_button.h"
#include "widgets/tab_bar.h"
#include "widgets/tovra_label.h"

using namespace tovra::test;
using namespace sign_test;
using namespace Qt::StringLiterals;

namespace {

// Runs the dialog inside a real TovraApp sized 390 by 844, so a test gets the phone layout unless
// it resizes the window. Animation time comes from the fixture's clock, which moves on when a test
// calls settle(), so the delays below are exact steps and not real waiting.
class SignDialogTest : public SignFixture {
protected:
    // installSignDialog() and the theme applier come before the app is built, and the window is
    // shown before a test looks for anything, because named() skips widgets that are not visible.
    void SetUp() override {
        SignFixture::SetUp();
        installSignDialog();
        TovraApp::setThemeApplier([](bool dark) { TovraContext::applyAppTheme(dark); });
        root = std::make_unique<TovraApp>();
        root->resize(390, 844);
        root->show();
        settle(400);
    }
    // Undoes SetUp in reverse. The app's widgets go first, while the base fixture they ran on is
    // still up; the opener and the theme are set through global calls, so they are put back by
    // hand or they would carry over into the next test.
    void TearDown() override {
        root.reset();
        setFeatureOpener(FeatureEntry::fortune, {});
        TovraContext::applyAppTheme(false);
        SignFixture::TearDown();
    }
    // Runs the clock forward in frames, so that animations pass through their middle states, then
    // spins the event loop for work that was queued meanwhile.
    void settle(int ms) {
        clock.advanceInFrames(ms);
        spin(10);
    }
    Navigator* nav() const { return root->navigator(); }
    // The route's widget may be the dialog itself or may hold it, so both are tried. A null result
    // means the dialog is not on the top route, which is how the tests below tell that it has
    // closed.
    SignDialog* dialog() const {
        Route* top = nav()->top();
        if (!top || !top->widget()) return nullptr;
        if (auto* d = qobject_cast<SignDialog*>(top->widget())) return d;
        return top->widget()->findChild<SignDialog*>();
    }
    // Goes through the feature entry as a user would. The 350 ms let the dialog come in but end
    // before the card starts to turn, so a caller still finds the back showing.
    SignDialog* open() {
        openFeature(FeatureEntry::fortune, root.get());
        settle(350);
        return dialog();
    }
    // Matches either the accessible name, for buttons known by their text, or the object name, for
    // parts such as "sign-tabs". Hidden widgets are passed over, so a null result can also prove
    // that something is not shown.
    template <typename T>
    static T* named(QWidget* in, const QString& name) {
        for (auto* w : in->findChildren<T*>())
            if ((w->accessibleName() == name || w->objectName() == name) && w->isVisible()) return w;
        return nullptr;
    }
    // A null point means the centre. QPoint(0, 0) counts as null in Qt, so the exact top left
    // corner cannot be asked for; tests that need a corner use a point such as (4, 4).
    static void click(QWidget* w, QPoint at = {}) {
        if (at.isNull()) at = w->rect().center();
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    }
    // Gives an empty string when no toast is up, so a comparison simply fails and needs no null
    // check.
    QString toast() const {
        auto* t = qobject_cast<ToastBubble*>(AppToast::current());
        return t ? t->message() : QString();
    }
    std::unique_ptr<TovraApp> root;
};

}  // namespace

TEST_F(SignDialogTest, TheSignEntryOpensTheDialogWhichTurnsItsCardByItself) {
    storeLevel(1, 0);
    // The reply is set up before opening, because the dialog asks for the reading by itself, with
    // no tap from the test.
    gateway.stream(signReplyLines());
    SignDialog* d = open();
    ASSERT_NE(d, nullptr);
    SignDialogController* c = d->controller();
    EXPECT_FALSE(c->front());
    EXPECT_TRUE(d->card()->back()->isVisible());
    // With the 350 ms spent in open(), 1630 ms have passed since the entry was used: enough for
    // the pause before the turn and the turn itself.
    settle(680 + 600);
    EXPECT_TRUE(c->front());
    EXPECT_TRUE(d->card()->front()->isVisible());
    EXPECT_FALSE(d->card()->back()->isVisible());
    // The labels below come from the reading, so the test waits for its end and not just for its
    // first piece.
    ASSERT_TRUE(waitUntil([&] { return c->ai() && c->ai()->finished; }));
    settle(1200);
    // The reading as the user sees it (phone layout: the sign tab).
    EXPECT_NE(named<QWidget>(d, u"sign-title"_s), nullptr);
    EXPECT_NE(findLabel(d, u"案头积了三日的稿"_s), nullptr);
    EXPECT_NE(findLabel(d, u"今日一签"_s), nullptr);
    EXPECT_NE(named<QWidget>(d, u"sign-tabs"_s), nullptr);
}

TEST_F(SignDialogTest, TapsTurnTheCardOutsideTapsCloseAndDragsDoNot) {
    storeLevel(1, 4);
    gatewayDown();
    SignDialog* d = open();
    ASSERT_NE(d, nullptr);
    SignDialogController* c = d->controller();
    // The first turn has to be over before the taps start, or a tap would land in the middle of
    // it.
    settle(1300);
    ASSERT_TRUE(c->front());
    // A tap on the card turns it to its back; another back to the front.
    click(d->card(), QPoint(d->card()->width() / 2, 30));
    // The pictures test puts 190 ms at about a third of a turn, so a whole one takes some 570 ms
    // and 700 leaves room.
    settle(700);
    EXPECT_FALSE(c->front());
    click(d->card(), QPoint(d->card()->width() / 2, 30));
    settle(700);
    EXPECT_TRUE(c->front());
    // A drag that ends outside the card keeps the dialog.
    const QPoint outside(4, 4);
    // Press at (4, 4) and release at (4, 34): both points are off the card, so it is the distance
    // between them that keeps the dialog open. The click further down presses and releases at one
    // point and does close it.
    QTest::mousePress(d, Qt::LeftButton, Qt::NoModifier, outside);
    QTest::mouseRelease(d, Qt::LeftButton, Qt::NoModifier, outside + QPoint(0, 30));
    settle(300);
    EXPECT_EQ(dialog(), d);
    // A tap outside closes it.
    click(d, outside);
    settle(400);
    EXPECT_EQ(dialog(), nullptr);
}

// A failed reading: the step block waits for one ("解签中", no buttons).
TEST_F(SignDialogTest, AFailedReadingLeavesTheStepToBeSolved) {
    storeLevel(1, 4);
    gatewayDown();
    SignDialog* d = open();
    ASSERT_NE(d, nullptr);
    SignDialogController* c = d->controller();
    // The step block depends on how the reading ended, so the failure has to have reached the
    // controller before the pill is read.
    ASSERT_TRUE(waitUntil([&] { return c->aiFailed(); }));
    settle(1300);
    auto* tabs = named<TovraSegmentedControl>(d, u"sign-tabs"_s);
    ASSERT_NE(tabs, nullptr);
    // Raises the control's own signal instead of clicking a segment. That tests how the dialog
    // answers a tab change, without relying on where the segments are drawn.
    emit tabs->changed(1);
    settle(300);
    auto* pill = named<QWidget>(d, u"sign-step-pill"_s);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->accessibleName(), u"解签中"_s);
    EXPECT_EQ(named<TovraButton>(d, u"标记为完成"_s), nullptr);
    // The day's sign is stored even though its reading failed; the step text is what stays empty.
    ASSERT_TRUE(store().today().has_value());
    EXPECT_EQ(store().today()->actionText, QString());
}

TEST_F(SignDialogTest, TheStepTabTapsInTheStepAndTheKeyboard) {
    storeLevel(1, 4);  // a small task done by hand
    gateway.stream(signReplyLines());
    SignDialog* d = open();
    ASSERT_NE(d, nullptr);
    SignDialogController* c = d->controller();
    ASSERT_TRUE(waitUntil([&] { return c->ai() && c->ai()->finished; }));
    settle(1300);
    ASSERT_TRUE(c->front());
    // Phone layout: the step lives on the second tab.
    auto* tabs = named<TovraSegmentedControl>(d, u"sign-tabs"_s);
    ASSERT_NE(tabs, nullptr);
    emit tabs->changed(1);
    settle(300);
    EXPECT_EQ(c->phoneTab(), 1);
    QWidget* stepBox = named<QWidget>(d, u"sign-step-box"_s);
    ASSERT_NE(stepBox, nullptr);
    // A tap inside the step block never turns the card.
    click(d->card(), stepBox->mapTo(d->card(), QPoint(6, 6)));
    // The click went to the card itself at a point inside the step box, hence the mapTo(). The
    // card must therefore tell by position that the point belongs to the step; 700 ms would be
    // enough for a wrong turn to show.
    settle(700);
    EXPECT_TRUE(c->front());
    auto* done = named<TovraButton>(d, u"标记为完成"_s);
    ASSERT_NE(done, nullptr);
    click(done);
    // The stored day is the proof that the step was done; the toast and the pill are read after
    // it.
    ASSERT_TRUE(waitUntil([&] { return store().today() && store().today()->done(); }));
    settle(100);
    EXPECT_EQ(toast(), u"已收进今天的打卡记录"_s);
    auto* pill = named<QWidget>(d, u"sign-step-pill"_s);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->accessibleName(), u"已完成"_s);
    EXPECT_EQ(named<TovraButton>(d, u"标记为完成"_s), nullptr);

    // Keyboard: Enter on the card turns it, Esc closes the dialog.
    d->card()->setFocus();
    QTest::keyClick(d->card(), Qt::Key_Return);
    settle(700);
    EXPECT_FALSE(c->front());
    // Esc goes to the card, which has the focus, and must still close the whole dialog from there.
    QTest::keyClick(d->card(), Qt::Key_Escape);
    settle(400);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(SignDialogTest, WideAndPhoneLayoutsSplitAt760) {
    storeLevel(2, 2);
    gatewayDown();
    // The first two cases sit on either side of the limit: 760 is already wide, 759 is still the
    // phone layout with its tabs. The 1440 case shows that the card stops at 680 however wide the
    // window gets.
    struct Case { int width; const char16_t* title; bool tabs; int maxCard; } cases[] = {
        {760, u"今日打卡", false, 680}, {759, u"今日一签", true, 400}, {1440, u"今日打卡", false, 680},
    };
    for (const auto& k : cases) {
        root->resize(k.width, 900);
        settle(100);
        SignDialog* d = open();
        ASSERT_NE(d, nullptr) << k.width;
        settle(1300);
        EXPECT_NE(findLabel(d, QString::fromUtf16(k.title)), nullptr) << k.width;
        EXPECT_EQ(named<QWidget>(d, u"sign-tabs"_s) != nullptr, k.tabs) << k.width;
        EXPECT_LE(d->card()->width(), k.maxCard) << k.width;
        // Closes the dialog before the next resize, so each width is tested on a newly opened one.
        nav()->maybePop();
        settle(400);
    }
}

TEST_F(SignDialogTest, TheJarOpensOnTheDaysSignAndShakesOutAnother) {
    storeLevel(1, 4);
    gatewayDown();
    gatewayDown();
    // The dark picture first: a modal keeps the palette it opened with.
    TovraContext::applyAppTheme(true);
    settle(400);
    {
        SignDialog* d = open();
        ASSERT_NE(d, nullptr);
        settle(1300);
        click(named<TovraButton>(d, u"趣签筒"_s));
        settle(400);
        saveShot(root.get(), u"sign-jar-phone-dark"_s);
        // Two pops: the first takes away the jar, the second the dialog beneath it.
        nav()->maybePop();
        settle(400);
        nav()->maybePop();
        settle(400);
    }
    TovraContext::applyAppTheme(false);
    settle(400);
    SignDialog* d = open();
    ASSERT_NE(d, nullptr);
    settle(1300);
    auto* jarButton = named<TovraButton>(d, u"趣签筒"_s);
    ASSERT_NE(jarButton, nullptr);
    click(jarButton);
    settle(400);
    auto* jar = qobject_cast<FunSignSheet*>(nav()->top()->widget());
    // As in dialog(), the sheet may sit inside the route's widget instead of being that widget.
    if (!jar) jar = nav()->top()->widget()->findChild<FunSignSheet*>();
    ASSERT_NE(jar, nullptr);
    EXPECT_EQ(jar->current().id, funSignOfDay(Clock::today()).id);
    const QString first = jar->current().id.toString();
    click(jar->shakeButton());
    EXPECT_TRUE(jar->shaking());
    // The next sign is already picked while the jar is still shaking, so current() can be read
    // before the shake ends.
    const QString second = jar->current().id.toString();
    EXPECT_NE(second, first);
    click(jar->shakeButton());  // still shaking: nothing
    EXPECT_EQ(jar->current().id.toString(), second);
    settle(300);
    EXPECT_FALSE(jar->shaking());
    click(jar->shakeButton());
    // A shake must not give the same sign twice running. It may bring back the first one, so the
    // comparison is with the second alone.
    EXPECT_NE(jar->current().id.toString(), second);
    settle(300);
    saveShot(root.get(), u"sign-jar-phone-light"_s);
}

TEST_F(SignDialogTest, PicturesOfTheFrontTheBackAndTheTurn) {
    storeLevel(6, 0);  // a bad sign: the redraw offer shows too
    gateway.stream(signReplyLines());
    gateway.stream(signReplyLines());
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        settle(400);
        for (auto [name, size] : {std::pair{"phone", QSize(390, 844)}, std::pair{"tablet", QSize(1024, 768)},
                                  std::pair{"wide", QSize(1440, 900)}}) {
            root->resize(size);
            settle(100);
            SignDialog* d = open();
            ASSERT_NE(d, nullptr);
            const QString suffix = u"%1-%2"_s.arg(QString::fromUtf8(name), dark ? u"dark"_s : u"light"_s);
            settle(200);
            // Taken 550 ms after the entry was used, while the card still shows its back.
            saveShot(root.get(), u"sign-back-"_s + suffix);
            // Steps the clock by 10 ms, for 2000 ms at most, and stops at the first step where the
            // card is turning. The 190 ms below then count from the start of the turn and give the
            // same tilt in each picture.
            for (int i = 0; i < 200 && !d->controller()->flipping(); ++i) clock.advance(10);
            ASSERT_TRUE(d->controller()->flipping());
            clock.advanceInFrames(190, 10);  // a third into the turn: the front, tilted, under its light band
            spin(5);
            saveShot(root.get(), u"sign-turn-"_s + suffix);
            settle(1600);
            // A failed reading is accepted too, since the pictures only need the front at rest.
            // The loop opens the dialog six times with two streams set up.
            ASSERT_TRUE(waitUntil([&] { return d->controller()->ai() || d->controller()->aiFailed(); }));
            settle(1200);
            saveShot(root.get(), u"sign-front-"_s + suffix);
            if (QString::fromUtf8(name) == u"phone"_s) {
                // Of the three sizes only the phone lies under the 760 limit, so the tabs can be
                // looked up here and nowhere else in the loop.
                emit named<TovraSegmentedControl>(d, u"sign-tabs"_s)->changed(1);
                settle(400);
                saveShot(root.get(), u"sign-steps-"_s + suffix);
            }
            nav()->maybePop();
            settle(400);
        }
    }
}

namespace {

// A task that is already finished, as if the chat had closed at once. The hook below uses no co_
// keyword, so it is an ordinary function and needs a ready task to return.
QCoro::Task<> signTagChatClosed() { co_return; }

// The kind tags the front shows now.
QStringList shownKindTags(QWidget* front) {
    // Returns a list and not the first match, so that an old tag left behind by a rebuild shows up
    // as a second entry. isVisibleTo() asks whether the tag is hidden within the front, whatever
    // the state of the window around it.
    QStringList out;
    for (auto* w : front->findChildren<QWidget*>(u"sign-tag-kind"_s))
        if (w->isVisibleTo(front)) out.append(w->accessibleName());
    return out;
}

}  // namespace

// The kind tag is the sign's, in the phone and the wide layout, and follows
// a redraw: the front builds it again when the sign changes.
TEST_F(SignDialogTest, TheKindTagFollowsTheSignThroughARedraw) {
    storeLevel(6, 0);
    gatewayDown();
    gatewayDown();
    gatewayDown();
    gatewayDown();
    // The redraw's answer carries idx 2, and the day was stored at level 6; the test later waits
    // for levelIdx() to become 2.
    server.route("POST", "/plenkapi/api/draw/reroll", {.body = R"({"idx":2,"slot":1,"rerolled":1})"});
    SignDialogHooks hooks;
    hooks.toast = [](const QString&) {};
    hooks.leaveFor = [](const QString&) {};
    // Reports a good deed before the chat closes, which is what makes the transfer ready for
    // useTransfer().
    hooks.openDeedChat = [](std::function<void()> onGoodDeed) -> QCoro::Task<> {
        onGoodDeed();
        return signTagChatClosed();
    };
    SignDialogController c(hooks);
    c.start();
    ASSERT_TRUE(waitUntil([&] { return !c.loading(); }));
    // Both layouts are built on one controller, so a single redraw has to reach the two of them.
    SignJournalFront phone(&c, true, 390);
    SignJournalFront wide(&c, false, 1200);
    phone.resize(390, 900);
    wide.resize(900, 700);
    phone.show();
    wide.show();
    const QString before = fortuneKindLabel(c.todayFortune().kind);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(shownKindTags(&phone), QStringList{before});
    EXPECT_EQ(shownKindTags(&wide), QStringList{before});

    waitTask(c.openDeedChat());
    // The transfer must be ready before it is used, so the test waits for the shared app state to
    // say so.
    ASSERT_TRUE(waitUntil([] { return AppState::instance().fortuneTransferReady(); }));
    c.useTransfer();
    ASSERT_TRUE(waitUntil([&] { return c.levelIdx() == 2; }));
    settle(200);
    const QString after = fortuneKindLabel(c.todayFortune().kind);
    // If both signs were of one kind, the last two checks would pass without any rebuild, so the
    // test stops here in that case.
    ASSERT_NE(after, before) << "a redraw to another kind of sign";
    EXPECT_EQ(shownKindTags(&phone), QStringList{after});
    EXPECT_EQ(shownKindTags(&wide), QStringList{after});
}
