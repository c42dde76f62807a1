/*
 * Drives the account page inside a running app window and checks what it shows and what it changes
 * in the app state, the preference store and the ledger. A fixture builds a fresh TovraApp for
 * each test, opens the page through the navigator and steps animations by hand, while network
 * replies come from routes registered on a test server. Tests mostly press controls by emitting
 * their activated() signal, then wait for the asynchronous outcome in a toast, a popup or the
 * stored data. Preferences, ledger, theme, motion and sync switches are reached through statics or
 * singletons, so what one test leaves behind can reach the next unless it is reset.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <sqlite3.h>

#include "account/ui/kept_versions_sheet.h"
#include "account/ui/unreadable_records_sheet.h"
#include "app/routes.h"
#include "ledger/ledger_store.h"
#include "services/prefs.h"
#include "shell/tablet_shell.h"
#include "support/storage_faults.h"
#include "state/synced_document.h"
#include "toolkit/clock.h"
#include "widgets/text_view.h"
#include "app/tovra_app.h"
#include "account/ui/blocked_users_sheet.h"
#include "account/ui/delete_account_dialog.h"
#include "account/ui/legal_page.h"
#include "account/ui/me_page.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "widgets/app_toast.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/feedback.h"
#include "widgets/motion_views.h"
#include "widgets/tab_bar.h"
#include "widgets/toggles.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

using tovra::test::spin;
using tovra::test::waitUntil;
using tovra::test::waitTask;

namespace {

// Holds one app window per test plus the stepping clock that moves its animations. The helpers
// look at the navigator's topmost route, so they must be called after the popup or page in
// question has been pushed and the clock advanced.
class MePageTest : public tovra::test::AppStateFixture {
protected:
    // The base fixture goes first because the app is built on the state it prepares. The theme
    // applier is installed before TovraApp is constructed, so a theme applied during construction
    // already goes through TovraContext.
    void SetUp() override {
        AppStateFixture::SetUp();
        TovraApp::setThemeApplier([](bool dark) { TovraContext::applyAppTheme(dark); });
        root = std::make_unique<TovraApp>();
        root->resize(1200, 800);
        root->show();
        QApplication::processEvents();
    }
    // Reverse order of SetUp: the widgets go first, while the state they refer to still exists.
    // Reduced motion and the dark theme are static settings that some tests change, so both are
    // put back before the base fixture finishes.
    void TearDown() override {
        root.reset();
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        AppStateFixture::TearDown();
    }
    Navigator* nav() const { return root->navigator(); }
    // Pushes the named route and steps the clock by 400 so the transition has run before a test
    // looks at the page. Returns null if the top route holds no MePage, which is why callers
    // assert on the result. The navigator's widget tree owns the page; callers must not delete it.
    MePage* openPage() {
        nav()->pushNamed(QStringLiteral("/me"));
        clock.advanceInFrames(400);
        return nav()->top()->widget()->findChild<MePage*>();
    }
    // Gives an empty string when there is no toast, or when the current one is not a ToastBubble.
    // That lets it be polled inside waitUntil, where "not there yet" simply compares unequal to
    // the expected message.
    QString toast() const {
        auto* t = qobject_cast<ToastBubble*>(AppToast::current());
        return t ? t->message() : QString();
    }
    // The button of the topmost popup with this label.
    AccentButton* popupButton(const QString& label) const {
        // The search stays within the top route, so a button with the same label on the page
        // underneath is not picked up. The first match wins, and null means the popup is not open
        // yet or has no such button; the sign-out test polls for exactly that.
        for (auto* b : nav()->top()->widget()->findChildren<AccentButton*>())
            if (b->label() == label) return b;
        return nullptr;
    }
    // The window as it stands at the phone, tablet and wide sizes (popups take
    // their colours as they open, so each theme is pictured on a fresh one).
    void shotsAtEverySize(const QString& name, bool dark) {
        // std::pair deduces const char* for the names here, not arrays of different lengths, so
        // the three pairs share one type and can form a single initializer list. The theme is part
        // of the file name, for example "kept-versions-sheet-phone-dark", so the two passes do not
        // overwrite each other.
        for (auto [size, w] : {std::pair{"phone", QSize(390, 844)}, std::pair{"tablet", QSize(1024, 768)},
                               std::pair{"wide", QSize(1440, 900)}}) {
            root->resize(w);
            // Two kinds of time have to pass before the picture: stepped animation time for
            // anything the resize sets moving, then a short spin of the real event loop for layout
            // and paint events.
            clock.advanceInFrames(60);
            spin(20);
            tovra::test::saveShot(root.get(), QStringLiteral("%1-%2-%3").arg(name, QString::fromUtf8(size), dark ? "dark" : "light"));
        }
        // Back to the size SetUp chose, so that the steps after the pictures run in the same
        // layout as the ones before them.
        root->resize(1200, 800);
        clock.advanceInFrames(60);
    }
    bool popupShows(const QString& text) const {
        // Needs the whole text to match, not a part of it, and looks at the top route alone. Texts
        // drawn by other widget classes are not found.
        for (auto* t : nav()->top()->widget()->findChildren<TovraTextView*>())
            if (t->text() == text) return true;
        return false;
    }
    std::unique_ptr<TovraApp> root;
    // Constructed with the fixture, before SetUp builds the app, so animations run under it from
    // the start. Members are destroyed in reverse order, which would take the clock away before
    // root; TearDown's root.reset() destroys the window while the clock still exists.
    tovra::test::SteppingAnimationDriver clock;
};

}  // namespace

TEST_F(MePageTest, AccountRowsOnlyForASignedInUser) {
    MePage* page = openPage();
    ASSERT_NE(page, nullptr);
    // The same pointer is used before and after signing in further down, so this also checks that
    // the open page updates its profile cell in place instead of needing to be reopened.
    Pressable* profile = page->profileCell();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->accessibleName(), QStringLiteral("未登录"));
    // isVisibleTo(page) asks whether the row would show if the page did, so the answer does not
    // depend on a popup or another route covering the page. The account rows exist while signed
    // out and are merely hidden; otherwise row() would have nothing to return here.
    EXPECT_FALSE(page->row(QStringLiteral("退出登录"))->isVisibleTo(page));
    EXPECT_FALSE(page->row(QStringLiteral("注销账号（永久删除）"))->isVisibleTo(page));
    for (const char* title : {"黑名单", "检查更新", "当前版本", "隐私政策", "用户协议", "KOOK", "微信", "邮箱"})
        EXPECT_TRUE(page->row(QString::fromUtf8(title))->isVisibleTo(page)) << title;
    // Emitting the signal runs whatever is connected to it, without a mouse event or hit test. A
    // press on a hidden or covered control would therefore still work here, which is why
    // visibility is checked separately.
    emit profile->activated();
    clock.advanceInFrames(400);
    ASSERT_TRUE(waitUntil([&] { return nav()->findChild<QWidget*>(QStringLiteral("authDialog")) != nullptr; }))
        << "signed out, the cell opens the sign-in dialog";
    ASSERT_TRUE(nav()->maybePop());
    clock.advanceInFrames(400);
    // Waits until the dialog object itself is gone, not just popped. Later lookups search the
    // whole navigator, so a leftover widget could be mistaken for a newly opened one.
    ASSERT_TRUE(waitUntil([&] { return nav()->findChild<QWidget*>(QStringLiteral("authDialog")) == nullptr; }));
    emit page->row(QStringLiteral("隐私政策"))->activated();
    clock.advanceInFrames(400);
    LegalPage* legal = nullptr;
    // The assignment inside the condition stores the page as soon as it appears, so legal is set
    // once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (legal = nav()->findChild<LegalPage*>()) != nullptr; }));
    EXPECT_EQ(legal->doc(), LegalDoc::privacy);
    ASSERT_TRUE(nav()->maybePop());
    clock.advanceInFrames(400);
    ASSERT_TRUE(waitUntil([&] { return nav()->findChild<LegalPage*>() == nullptr; }));

    // Signing in happens while the page is already open: the name and the two account rows have to
    // follow the change of state without a new openPage().
    signInAs(QStringLiteral("小林"));
    EXPECT_EQ(profile->accessibleName(), QStringLiteral("小林"));
    EXPECT_TRUE(page->row(QStringLiteral("退出登录"))->isVisibleTo(page));
    EXPECT_TRUE(page->row(QStringLiteral("注销账号（永久删除）"))->isVisibleTo(page));
}

TEST_F(MePageTest, ThemeGlassAndMotionRowsChangeTheAppAtOnce) {
    MePage* page = openPage();
    ASSERT_NE(page, nullptr);
    // Segment index and setting are tied together here: index 2 is Dark, and the same index picks
    // the theme icon compared below. Reordering the segments would break both checks.
    emit page->themeSegments()->segmentButton(2)->activated();
    EXPECT_EQ(app().themeMode(), ThemeModeSetting::Dark);
    QCoreApplication::sendPostedEvents();  // the re-theme runs on the next turn, before any paint
    EXPECT_TRUE(TovraContext::theme().colors().dark) << "the app re-themed";
    EXPECT_EQ(page->currentThemeIcon(), MePage::themeIcon(2));
    EXPECT_EQ(page->themeSegments()->selectedIndex(), 2);
    emit page->glassSegments()->segmentButton(1)->activated();
    EXPECT_EQ(app().glassVariant(), TovraGlassVariant::transparent);
    // The next step toggles the switch, so the test must start from motion not reduced; if an
    // earlier test had left it on, the press would turn it off and the wait would fail.
    ASSERT_FALSE(TovraMotion::reduced());
    emit page->reducedMotionSwitch()->activated();
    EXPECT_TRUE(waitUntil([] { return TovraMotion::reduced(); })) << "the one motion switch";
    EXPECT_TRUE(app().reduceMotion());
    emit page->notificationSwitch()->activated();
    // The toast is waited for first because it follows the change asynchronously; the setting is
    // read once the message has appeared.
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("已关闭通知提醒"); }));
    EXPECT_FALSE(app().notificationsEnabled());
}

TEST_F(MePageTest, SidePanelOpensFromTheLeftAndCloses) {
    // Three width ranges: at 1000 the panel is 420 and not half (500), so it is capped; at 700 it
    // is half, 350; at 500 half would be just 250, and the panel takes 440 instead.
    EXPECT_EQ(MeSidebar::panelWidthFor(1000), 420);
    EXPECT_EQ(MeSidebar::panelWidthFor(700), 350);
    EXPECT_NEAR(MeSidebar::panelWidthFor(500), 440, 1e-9);
    // The first argument is how far the panel has been dragged, negative to the left, and the
    // second the release speed. Without speed the limit lies between 0.30 and 0.34; a fast
    // leftward release closes it even after 0.05.
    EXPECT_FALSE(MeSidebar::closesOnRelease(-0.30, 0));
    EXPECT_TRUE(MeSidebar::closesOnRelease(-0.34, 0));
    EXPECT_TRUE(MeSidebar::closesOnRelease(-0.05, -800));
    pushMeSidebar(root.get());
    clock.advanceInFrames(400);
    ASSERT_EQ(nav()->top()->name(), QStringLiteral("/me"));
    auto* panel = nav()->top()->widget()->findChild<MeSidebar*>();
    // findChild looks at descendants and not at the widget it is called on, so when the panel is
    // itself the route's widget it has to be reached by the cast. The sheet tests further down use
    // the same two steps.
    if (!panel) panel = qobject_cast<MeSidebar*>(nav()->top()->widget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->panel()->width(), 420);
    EXPECT_EQ(panel->panel()->x(), 12) << "floats 12 from the left";
    // The panel covers 12 to 432 horizontally in a window 1200 wide, so x = 1100 is well outside
    // it. The click goes to the MeSidebar widget, which takes in the area around the panel as
    // well.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(1100, 400));
    clock.advanceInFrames(400);
    EXPECT_NE(nav()->top()->name(), QStringLiteral("/me")) << "a tap outside closes it";
}

TEST_F(MePageTest, DeletionFlowAgainstTheBackEnd) {
    signInAs(QStringLiteral("阿青"));
    MePage* page = openPage();
    ASSERT_NE(page, nullptr);
    emit page->row(QStringLiteral("注销账号（永久删除）"))->activated();
    clock.advanceInFrames(400);
    auto* dialog = nav()->top()->widget()->findChild<DeleteAccountDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Submitting checks the tick first and the password second, each with its own message. Neither
    // attempt may reach the server, which the request count of exactly 1 after the wrong password
    // confirms.
    emit dialog->submitButton()->activated();
    EXPECT_EQ(dialog->errorText(), QStringLiteral("请先勾选确认永久注销"));
    emit dialog->tick()->activated();
    EXPECT_TRUE(dialog->errorText().isEmpty()) << "ticking clears the error";
    emit dialog->submitButton()->activated();
    EXPECT_EQ(dialog->errorText(), QStringLiteral("请输入登录密码"));

    // Registered just before the submit that needs it. A later route() call for the same method
    // and path takes its place, which is how the test moves from refusal to success.
    server.route("POST", "/plenkapi/api/auth/delete", {.status = 403, .body = R"({"err":"密码不正确"})"});
    dialog->password()->setText(QStringLiteral("wrong"));
    emit dialog->submitButton()->activated();
    // The busy flag must be set in the same call as the press, before any event runs, because it
    // is what keeps Escape and a second submit out while the request is under way.
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(nav()->handleEscape()) << "no way out while it runs";
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("密码不正确"));
    EXPECT_TRUE(app().signedIn());
    // A refused deletion leaves the user signed in, sends one request, and carries the typed
    // password unchanged in the JSON body.
    ASSERT_EQ(requestsTo("/plenkapi/api/auth/delete").size(), 1);
    EXPECT_EQ(requestsTo("/plenkapi/api/auth/delete").first().json().toObject().value("password").toString(), QStringLiteral("wrong"));
    // A real key press, since the error is cleared by editing. It shortens the password but leaves
    // it non-empty, so the next submit gets past the empty-password check.
    QTest::keyClick(dialog->password()->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(dialog->errorText().isEmpty()) << "typing clears the error";

    server.route("POST", "/plenkapi/api/auth/delete", {.body = R"({"ok":true})"});
    // Taken before submitting, because afterwards top() is a different route. The route may be
    // deleted once it closes; the QPointer then turns null, and the wait below accepts that as
    // closed.
    QPointer<Route> route(nav()->top());
    emit dialog->submitButton()->activated();
    ASSERT_TRUE(waitUntil([&] { return !app().signedIn(); }));
    EXPECT_TRUE(waitUntil([&] { return route.isNull() || route->isCompleted(); }, 20000)) << "closed with true";
    EXPECT_EQ(toast(), QStringLiteral("账号已注销，所有个人数据已删除"));
    // The page stayed open beneath the dialog, so it must hide the account rows again by itself.
    EXPECT_FALSE(page->row(QStringLiteral("退出登录"))->isVisibleTo(page));
}

TEST_F(MePageTest, BlockedUsersAreSortedAndUnblocked) {
    // Blocked in an order that differs from the expected one, so the check below fails if the list
    // merely keeps insertion order.
    waitTask(app().blockUser(QStringLiteral("zed")));
    waitTask(app().blockUser(QStringLiteral("Amy")));
    waitTask(app().blockUser(QStringLiteral("小米")));
    // Latin names come before the Chinese one, and "Amy" before "zed". An empty name still gets a
    // badge, "?", instead of a blank circle.
    EXPECT_EQ(BlockedUsersSheet::sortedNames(), (QStringList{"Amy", "zed", "小米"}));
    EXPECT_EQ(BlockedUsersSheet::badgeText(QString()), QStringLiteral("?"));
    MePage* page = openPage();
    emit page->row(QStringLiteral("黑名单"))->activated();
    clock.advanceInFrames(400);
    auto* sheet = nav()->top()->widget()->findChild<BlockedUsersSheet*>();
    if (!sheet) sheet = qobject_cast<BlockedUsersSheet*>(nav()->top()->widget());
    ASSERT_NE(sheet, nullptr);
    tovra::test::saveShot(root.get(), QStringLiteral("blocked-users-sheet"));
    for (const char* nick : {"Amy", "zed", "小米"}) {
        Pressable* button = nullptr;
        // The buttons are looked up again for each name, so no pointer is carried over from before
        // an unblock, when the sheet may have rebuilt its rows. The accessible name contains the
        // user's name, which is what tells the otherwise equal buttons apart.
        for (auto* b : sheet->findChildren<TovraButton*>())
            if (b->accessibleName() == QStringLiteral("解除 ") + QString::fromUtf8(nick)) button = b;
        ASSERT_NE(button, nullptr) << nick;
        emit button->activated();
        EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("已解除 ") + QString::fromUtf8(nick); })) << nick;
        spin(20);
    }
    EXPECT_TRUE(app().blockedUsers().isEmpty());
    // The open sheet has to switch to its empty state after the last name goes, without being
    // closed and reopened.
    auto* empty = sheet->findChild<TovraEmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("还没有拉黑任何人"));
}

// A plain TEST, since versionLabel is static and needs no window. "dev" has its own wording, a
// number gets a "v" in front, and an empty version stays empty instead of becoming a lone "v".
TEST(MePageRules, VersionLabel) {
    EXPECT_EQ(MePage::versionLabel(QStringLiteral("dev")), QStringLiteral("开发版"));
    EXPECT_EQ(MePage::versionLabel(QStringLiteral("3.9.5")), QStringLiteral("v3.9.5"));
    EXPECT_EQ(MePage::versionLabel(QString()), QString());
}

TEST_F(MePageTest, RendersAtEverySizeLightAndDark) {
    signInAs(QStringLiteral("小林"));
    // Must come before the page opens: with motion reduced, the short real-time spins below are
    // enough for pushes and pops to settle without stepping the clock each time.
    Motion::setReduced(true);
    MePage* page = openPage();
    ASSERT_NE(page, nullptr);
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (auto [name, size] : {std::pair{"phone", QSize(390, 844)}, std::pair{"tablet", QSize(1024, 768)},
                                  std::pair{"wide", QSize(1440, 900)}}) {
            root->resize(size);
            spin(30);
            const QString tag = QStringLiteral("%1-%2").arg(QString::fromUtf8(name), dark ? "dark" : "light");
            tovra::test::saveShot(root.get(), QStringLiteral("me-page-") + tag);
            // Wrapped in std::string so that the characters are compared; name is a const char*,
            // and == on it would compare addresses. Phones skip the side panel, so the loop gives
            // six page pictures and four panel pictures.
            if (std::string(name) == "phone") continue;
            pushMeSidebar(root.get());
            spin(30);
            tovra::test::saveShot(root.get(), QStringLiteral("me-panel-") + tag);
            // The panel is closed before the next size, otherwise panels would pile up and the
            // next page picture would show one.
            nav()->maybePop();
            spin(30);
        }
    }
}

// While the disk refuses changes the account badge and the Me page say so,
// naming the cause, and stop once everything is written.
TEST_F(MePageTest, TheBadgeAndThePageSayWhatKeepsChangesOffTheDisk) {
    signInAs(QStringLiteral("小林"));
    MePage* page = openPage();
    ASSERT_NE(page, nullptr);
    // A sidebar of its own, outside the app window. It and the page have to learn of the unsaved
    // changes independently and show the same title.
    TovraTabletSidebar bar(0);
    bar.resize(208, 800);
    bar.show();
    // Declared outside the cases because the fault and mend lambdas share it by reference. Should
    // an assertion end the test early, its destructor still runs when the test returns.
    std::optional<tovra::test::FileSizeLimit> limit;
    // One way for storage to fail: fault causes it and leaves changes unwritten, mend removes the
    // cause, and badge and detail are the exact texts expected in between.
    struct Case {
        const char* name;
        std::function<void()> fault, mend;
        QString badge, detail;
    };
    const Case cases[] = {
        {"a file that may not grow",
         [&] {
             // The value is 300 * 1024 characters, each three bytes in UTF-8, about 900 KiB
             // against a limit of 64 KiB, so it cannot fit whatever the file already holds.
             limit.emplace(64 * 1024);
             QCoro::waitFor(Prefs::checkpoint());
             waitTask(Prefs::setString(QStringLiteral("bulky"), QString(300 * 1024, u'满')));
         },
         [&] { limit.reset(); }, QStringLiteral("有 1 条改动未保存"),
         QStringLiteral("写入本机数据时出现读写错误，有 1 条改动还没有写入本机。应用会自动重试。")},
        {"a full disk",
         [] {
             // Two different keys are written, so the detail text must count 2. The badge names
             // the cause and carries no number, unlike the read/write error above.
             Prefs::failWritesForTests(PrefsFault::diskFull, -1);
             waitTask(Prefs::setString(QStringLiteral("k"), QStringLiteral("一")));
             waitTask(Prefs::setString(QStringLiteral("k2"), QStringLiteral("二")));
         },
         [] { Prefs::failWritesForTests(PrefsFault::none); }, QStringLiteral("磁盘已满"),
         QStringLiteral("磁盘没有剩余空间，有 2 条改动还没有写入本机。腾出空间后会自动保存。")},
        {"a database opened for reading only",
         [&] {
             // The fault is armed between reset and init because it acts on opening the database.
             // This case has an empty mend step: the retry in the loop has to get the change
             // written by itself.
             Prefs::resetForTests();
             Prefs::failOpenForTests(PrefsFault::readOnly);
             QCoro::waitFor(Prefs::init(prefsPath()));
             waitTask(Prefs::setString(QStringLiteral("k"), QStringLiteral("三")));
         },
         [] {}, QStringLiteral("本机数据只能读取"),
         QStringLiteral("数据文件只能读取，有 1 条改动还没有写入本机。文件可以写入后会自动保存。")},
    };
    auto* card = page->dataStateCard();
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isVisibleTo(page));
    EXPECT_EQ(bar.accountStatus(), QStringLiteral("账号已同步"));
    // Each case must end with nothing unsaved before the next begins, because the texts contain
    // exact counts: 1, then 2, then 1. A change left over would raise the next number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        // Lets queued notifications reach the sidebar and the card before their texts are read.
        QApplication::processEvents();
        EXPECT_EQ(bar.accountStatus(), c.badge);
        EXPECT_EQ(bar.accountCard()->accessibleDescription(), c.badge);
        EXPECT_TRUE(card->isVisibleTo(page));
        EXPECT_EQ(card->findChild<TovraTextView*>(QStringLiteral("me-data-state-title"))->text(), c.badge);
        EXPECT_EQ(card->findChild<TovraTextView*>(QStringLiteral("me-data-state-detail"))->text(), c.detail);
        // Later edits keep it up, counted.
        c.mend();
        // retryUnsaved answers whether everything is written, so it is repeated until it says yes.
        // The card and badge must then fall back to their normal state without the page being
        // reopened.
        ASSERT_TRUE(waitUntil([] { return waitTask(Prefs::retryUnsaved()); }));
        QApplication::processEvents();
        EXPECT_FALSE(card->isVisibleTo(page));
        EXPECT_EQ(bar.accountStatus(), QStringLiteral("账号已同步"));
    }
}

// The sidebar's and the rail's avatars fly into the Me panel's profile card
// as it opens, and back as it closes.
TEST_F(MePageTest, TheSidebarAndRailAvatarsFlyIntoTheMePanel) {
    signInAs(QStringLiteral("小林"));
    struct Case {
        const char* name;
        // Builds the view on the page and answers what opens the panel.
        std::function<Pressable*(QWidget* page)> make;
    } cases[] = {
        {"sidebar",
         [](QWidget* page) {
             auto* bar = new TovraTabletSidebar(0, page);
             bar->setGeometry(0, 0, 208, 800);
             return bar->accountCard();
         }},
        {"rail",
         [](QWidget* page) {
             auto* rail = new TovraDuoRightRail(0, 112, page);
             rail->setGeometry(1100, 0, 84, 800);
             return rail->findChild<Pressable*>(QStringLiteral("duo-rail-avatar"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set from inside the route's builder below. The QPointer makes the assertion after the
        // push meaningful: it is null if the builder has not run or the widget is already gone.
        QPointer<Pressable> opener;
        Route::Options o;
        // The host page appears without a transition, so the avatar stands at its final place when
        // its rectangle is measured and no other movement mixes with the flight.
        o.transition = Route::Transition::None;
        nav()->push(new Route(o, [&](Route&) {
            auto* page = new QWidget;
            opener = c.make(page);
            return page;
        }));
        clock.advanceInFrames(30);
        ASSERT_NE(opener, nullptr);
        auto* hero = opener->findChild<TovraHero*>();
        ASSERT_NE(hero, nullptr);
        EXPECT_EQ(hero->tag(), QStringLiteral("profile::me"));
        // Measured in the navigator's coordinates before the press. The flight is read before the
        // clock moves, so its first rectangle must equal the avatar's exactly; a difference would
        // show as a jump.
        const QRectF from(hero->mapTo(nav(), QPoint(0, 0)), hero->size());
        emit opener->activated();
        ASSERT_EQ(TovraHero::flightCount(), 1);
        EXPECT_EQ(TovraHero::currentFlightRect(), from);
        clock.advanceInFrames(400);
        EXPECT_EQ(TovraHero::flightCount(), 0);
        ASSERT_EQ(nav()->top()->name(), QStringLiteral("/me"));
        // Closing the panel starts the return flight at once, hence a count of 1 before any
        // stepping and 0 after it.
        ASSERT_TRUE(nav()->maybePop());
        EXPECT_EQ(TovraHero::flightCount(), 1) << "back to where it came from";
        clock.advanceInFrames(400);
        EXPECT_EQ(TovraHero::flightCount(), 0);
        // Removes the host page with its sidebar or rail, so the second case starts with the same
        // route stack and just one avatar carrying this tag on the page.
        ASSERT_TRUE(nav()->maybePop());
        clock.advanceInFrames(30);
    }
}

// The badge and the card as the user sees them, at every size, light and dark.
TEST_F(MePageTest, TheDataStateRendersAtEverySizeLightAndDark) {
    signInAs(QStringLiteral("小林"));
    Motion::setReduced(true);
    // The writes fail before the page opens, so the card has to be right from the page's first
    // build, not just after a later change notice.
    Prefs::failWritesForTests(PrefsFault::diskFull, -1);
    for (const char* k : {"a", "b", "c"}) waitTask(Prefs::setString(QString::fromLatin1(k), QStringLiteral("值")));
    MePage* page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->dataStateCard()->isVisibleTo(page));
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (auto [name, size] : {std::pair{"phone", QSize(390, 844)}, std::pair{"tablet", QSize(1024, 768)},
                                  std::pair{"wide", QSize(1440, 900)}}) {
            root->resize(size);
            spin(30);
            tovra::test::saveShot(root.get(), QStringLiteral("me-data-state-%1-%2").arg(QString::fromUtf8(name), theme));
        }
        // Built anew in each pass, after the theme was applied, so the picture shows a sidebar
        // created under that theme.
        TovraTabletSidebar bar(0);
        bar.resize(208, 800);
        bar.show();
        spin(30);
        EXPECT_EQ(bar.accountStatus(), QStringLiteral("磁盘已满"));
        tovra::test::saveShot(&bar, QStringLiteral("sidebar-data-state-") + theme);
    }
    // The fault is lifted and the three changes are written before the test ends, so neither
    // reaches the next one.
    Prefs::failWritesForTests(PrefsFault::none);
    EXPECT_TRUE(waitTask(Prefs::retryUnsaved()));
}

// Signing out while the back end refuses the last push: the user is told how
// many changes would stay behind and keeps them for the next sign-in.
TEST_F(MePageTest, SigningOutWithUnsyncedChangesAsksWhatToKeep) {
    // Synchronisation is switched on and the push delay cut to 20 ms before signing in, so that
    // the account's first sync already runs under them. Both are static and are undone at the end
    // of the test.
    SyncedDocumentCore::setSyncInTests(true);
    SyncedDocumentCore::setPushDelayForTests(std::chrono::milliseconds(20));
    LedgerStore::instance().resetForTests();
    signInAs(QStringLiteral("小林"));
    // The account has no ledger yet and refuses every push with 503, so the one entry added below
    // stays unsynced however often it is tried.
    server.route("GET", "/plenkapi/api/ledger", {.body = R"({"ledger":null,"at":0})"});
    server.route("POST", "/plenkapi/api/ledger", {.status = 503, .body = R"({"err":"维护中"})"});
    waitTask(LedgerStore::instance().syncFromAccount(true));
    const LedgerEntry entry =
        LedgerStore::instance().addEntry(1200, QStringLiteral("food"), LedgerKind::expense, QStringLiteral("面"), Clock::now());
    MePage* page = openPage();
    // The light pass cancels and the dark pass leaves the question open: the break keeps the popup
    // on screen for the final choice after the loop. Both passes need the pending change, so
    // cancelling must not lose it.
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        emit page->row(QStringLiteral("退出登录"))->activated();
        clock.advanceInFrames(400);
        ASSERT_NE(popupButton(QStringLiteral("退出")), nullptr);
        emit popupButton(QStringLiteral("退出"))->activated();
        // The clock is stepped inside the condition because the second popup depends on two things
        // at once: the refused push, which needs real time, and the first popup's closing
        // animation, which needs stepped time.
        ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(2); return popupButton(QStringLiteral("保留在本机并退出")) != nullptr; }));
        clock.advanceInFrames(400);
        EXPECT_TRUE(popupShows(QStringLiteral("还有 1 处改动没有同步")));
        EXPECT_TRUE(app().signedIn()) << "nothing happens before the user chooses";
        shotsAtEverySize(QStringLiteral("me-unsynced-sign-out"), dark);
        if (dark) break;
        // "取消" keeps the user signed in, the change pending.
        emit popupButton(QStringLiteral("取消"))->activated();
        clock.advanceInFrames(400);
        spin(20);
        EXPECT_TRUE(app().signedIn());
    }
    emit popupButton(QStringLiteral("保留在本机并退出"))->activated();
    ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(2); return !app().signedIn(); }));
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("已退出登录，改动保留在本机"); }));
    // The change leaves the visible ledger on sign-out but is parked on the device, so it is
    // neither shown to whoever uses the app next nor lost.
    EXPECT_TRUE(LedgerStore::instance().entries().isEmpty());
    EXPECT_TRUE(LedgerStore::instance().syncedDocument().hasParked());

    // The same account signing in again finds its change and pushes it.
    server.route("POST", "/plenkapi/api/ledger", {.body = R"({"ok":true,"at":1})"});
    // The server accepts pushes by now. Comparing ids shows that the parked entry itself came back
    // and not a new one with similar contents.
    signInAs(QStringLiteral("小林"));
    ASSERT_EQ(LedgerStore::instance().entries().size(), 1);
    EXPECT_EQ(LedgerStore::instance().entries().first().id(), entry.id());
    SyncedDocumentCore::setSyncInTests(false);
    SyncedDocumentCore::setPushDelayForTests(std::nullopt);
    LedgerStore::instance().resetForTests();
}

TEST_F(MePageTest, AReplacedVersionIsListedAndRestored) {
    LedgerStore& ledger = LedgerStore::instance();
    ledger.resetForTests();
    const LedgerEntry entry = ledger.addEntry(3200, QStringLiteral("food"), LedgerKind::expense, QStringLiteral("另一台改的"), Clock::now());
    // The store's own writes are finished first, so nothing it still had queued can land after the
    // kept version is written below.
    waitTask(ledger.syncedDocument().flushWrites());
    // A copy of the real entry with just the note changed, so id, amount and the rest match and
    // the kept version is recognised as an older state of the same entry.
    QJsonObject mine = QJsonDocument::fromJson(entry.toJson().toJson()).object();
    mine.insert(QStringLiteral("note"), QStringLiteral("我改的午饭"));
    const QJsonArray kept{QJsonObject{{"key", QStringLiteral("entry/") + entry.id()}, {"member", "entries"}, {"record", mine},
                                      {"at", double(Clock::nowMs())}, {"fromThisDevice", true}}};
    // Written directly under the document's key for kept versions, which produces the state after
    // a lost conflict without needing a second device. The row on the page then depends on this
    // list.
    waitTask(Prefs::setString(ledger.syncedDocument().keptKey(), QString::fromUtf8(QJsonDocument(kept).toJson())));
    MePage* page = openPage();
    Pressable* row = page->row(QStringLiteral("找回被替换的内容"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisibleTo(page));
    KeptVersionsSheet* sheet = nullptr;
    // Dark first and light last: the break leaves the light sheet open, and the restore step after
    // the loop uses that sheet. The amount 3200 must be listed as 32.00.
    for (bool dark : {true, false}) {
        TovraContext::applyAppTheme(dark);
        emit row->activated();
        clock.advanceInFrames(400);
        sheet = nav()->top()->widget()->findChild<KeptVersionsSheet*>();
        if (!sheet) sheet = qobject_cast<KeptVersionsSheet*>(nav()->top()->widget());
        ASSERT_NE(sheet, nullptr);
        bool listed = false;
        for (auto* t : sheet->findChildren<TovraTextView*>()) listed |= t->text() == QStringLiteral("账目 · 32.00 元 · 我改的午饭");
        EXPECT_TRUE(listed);
        shotsAtEverySize(QStringLiteral("kept-versions-sheet"), dark);
        if (!dark) break;
        ASSERT_TRUE(nav()->maybePop());
        clock.advanceInFrames(400);
        spin(20);
    }
    TovraButton* restore = nullptr;
    for (auto* b : sheet->findChildren<TovraButton*>())
        if (b->accessibleName().startsWith(QStringLiteral("恢复"))) restore = b;
    ASSERT_NE(restore, nullptr);
    // Restoring replaces the current note with the kept one and takes the version off the list,
    // which leaves the sheet empty.
    emit restore->activated();
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("已恢复"); }));
    EXPECT_EQ(ledger.entries().first().note(), QStringLiteral("我改的午饭"));
    EXPECT_TRUE(waitUntil([&] { return sheet->findChild<TovraEmptyState*>() != nullptr; }));
    ledger.resetForTests();
}

// A record the ledger cannot read is listed on the Me page with its text;
// restored as it is it still does not read, mended by keyboard it does.
TEST_F(MePageTest, AnUnreadableRecordIsListedMendedAndRestored) {
    LedgerStore& ledger = LedgerStore::instance();
    ledger.resetForTests();
    // The second record has text where the amount should be a number, so it cannot be read, while
    // its neighbour can. One bad record must not cost the others: the ledger loads 1 entry and
    // sets the other aside.
    waitTask(Prefs::setString(LedgerStore::kPrefKey, QString::fromUtf8(R"({"entries":[{"id":"ok","amount":100,"occurredAt":1765000000000},)"
                                                                         R"({"id":"odd","amount":"十二元","note":"午饭","occurredAt":1765000000000}],"updatedAt":5})")));
    waitTask(ledger.ensureInit());
    ASSERT_EQ(ledger.entries().size(), 1);
    MePage* page = openPage();
    page->show();
    Pressable* row = page->row(QStringLiteral("无法读取的记录"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisibleTo(page));
    UnreadableRecordsSheet* sheet = nullptr;
    for (bool dark : {true, false}) {
        TovraContext::applyAppTheme(dark);
        emit row->activated();
        clock.advanceInFrames(400);
        sheet = nav()->top()->widget()->findChild<UnreadableRecordsSheet*>();
        if (!sheet) sheet = qobject_cast<UnreadableRecordsSheet*>(nav()->top()->widget());
        ASSERT_NE(sheet, nullptr);
        bool listed = false;
        for (auto* t : sheet->findChildren<TovraTextView*>()) listed |= t->text() == QStringLiteral("账本 · 一条账目");
        EXPECT_TRUE(listed);
        shotsAtEverySize(QStringLiteral("unreadable-records-sheet"), dark);
        if (!dark) break;
        ASSERT_TRUE(nav()->maybePop());
        clock.advanceInFrames(400);
        spin(20);
    }
    auto* field = sheet->findChild<TovraField*>(QStringLiteral("unreadable-text:0"));
    ASSERT_NE(field, nullptr);
    // The field holds the record's original text, including the part that could not be read, so
    // the user can see what to mend.
    EXPECT_TRUE(field->text().contains(QStringLiteral("十二元")));
    TovraButton* restore = nullptr;
    for (auto* b : sheet->findChildren<TovraButton*>())
        if (b->accessibleName().startsWith(QStringLiteral("恢复"))) restore = b;
    ASSERT_NE(restore, nullptr);
    // Restoring without an edit must refuse right away: the toast is read without waiting, and the
    // record stays out of the ledger.
    emit restore->activated();
    EXPECT_EQ(toast(), QStringLiteral("这一条仍无法读取：请修改后再试"));
    EXPECT_EQ(ledger.entries().size(), 1);
    // Mended by keyboard: everything selected and typed over, then Tab to the button and Enter.
    QPlainTextEdit* edit = field->textEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // Selects the whole text so the typed JSON replaces it; without this the new text would be
    // inserted into the old and the result would not parse.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // (Typed keys are ASCII: the note's characters as JSON escapes.)
    QTest::keyClicks(edit, QStringLiteral(R"({"id":"odd","amount":1200,"note":"\u5348\u996d","occurredAt":1765000000000})"));
    restore->setFocus();
    QTest::keyClick(restore, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("已恢复"); }));
    ASSERT_EQ(ledger.entries().size(), 2);
    bool mended = false;
    for (const LedgerEntry& e : ledger.entries()) mended |= e.id() == QStringLiteral("odd") && e.amountCents() == 1200 && e.note() == QStringLiteral("午饭");
    EXPECT_TRUE(mended);
    EXPECT_TRUE(waitUntil([&] { return sheet->findChild<TovraEmptyState*>() != nullptr; }));
    ledger.resetForTests();
}

// A record whose row is damaged on this device offers the account's copy it
// last agreed on; Enter on "恢复" puts that copy back.
TEST_F(MePageTest, ADamagedRecordOffersTheAccountsCopyBack) {
    LedgerStore& ledger = LedgerStore::instance();
    ledger.resetForTests();
    const QString document = QStringLiteral(R"({"entries":[{"id":"lunch","kind":"expense","amount":1800,"category":"food","note":"午饭",)"
                                            R"("occurredAt":1765000000000,"createdAt":1765000000000,"source":"manual"}],"updatedAt":5})");
    waitTask(Prefs::setString(LedgerStore::kPrefKey, document));
    // The same document is stored a second time as the base, the copy last agreed with the
    // account. It is the source of the offer once the local row is damaged.
    waitTask(Prefs::setString(LedgerStore::kPrefKey + QStringLiteral("_base"), document));
    waitTask(ledger.ensureInit());
    // Makes sure the entry has been written as a row of its own before the database is changed by
    // hand.
    waitTask(ledger.syncedDocument().flushWrites());
    // Prefs is reset before the raw SQL and initialised again after it, and the ledger is reset
    // too, so the damaged row is read from the file and not answered from memory.
    Prefs::resetForTests();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(prefsPath()).constData(), &db), SQLITE_OK);
    // The new value breaks off after "amount":, so it is not valid JSON. An UPDATE that matches no
    // row also returns SQLITE_OK; the check that the ledger is empty after reloading is what shows
    // that the row was really hit.
    ASSERT_EQ(sqlite3_exec(db, R"(UPDATE records SET value = CAST('{"id": "lunch", "amount": ' AS BLOB) WHERE slot = 'lunch')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    waitTask(Prefs::init(prefsPath()));
    ledger.resetForTests();
    waitTask(ledger.ensureInit());
    ASSERT_TRUE(ledger.entries().isEmpty());
    MePage* page = openPage();
    page->show();
    Pressable* row = page->row(QStringLiteral("无法读取的记录"));
    ASSERT_NE(row, nullptr);
    UnreadableRecordsSheet* sheet = nullptr;
    for (bool dark : {true, false}) {
        TovraContext::applyAppTheme(dark);
        emit row->activated();
        clock.advanceInFrames(400);
        sheet = nav()->top()->widget()->findChild<UnreadableRecordsSheet*>();
        if (!sheet) sheet = qobject_cast<UnreadableRecordsSheet*>(nav()->top()->widget());
        ASSERT_NE(sheet, nullptr);
        bool told = false;
        for (auto* t : sheet->findChildren<TovraTextView*>()) told |= t->text().startsWith(QStringLiteral("本机这一条已损坏，下面是账号里完好的一份"));
        EXPECT_TRUE(told);
        shotsAtEverySize(QStringLiteral("unreadable-records-damaged"), dark);
        if (!dark) break;
        ASSERT_TRUE(nav()->maybePop());
        clock.advanceInFrames(400);
        spin(20);
    }
    auto* field = sheet->findChild<TovraField*>(QStringLiteral("unreadable-text:0"));
    ASSERT_NE(field, nullptr);
    // The damaged row no longer contains a note, so finding it in the field shows that the text
    // comes from the base copy.
    EXPECT_TRUE(field->text().contains(QStringLiteral("午饭")));
    TovraButton* restore = nullptr;
    for (auto* b : sheet->findChildren<TovraButton*>())
        if (b->accessibleName().startsWith(QStringLiteral("恢复"))) restore = b;
    ASSERT_NE(restore, nullptr);
    restore->setFocus();
    QTest::keyClick(restore, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("已恢复"); }));
    ASSERT_EQ(ledger.entries().size(), 1);
    EXPECT_EQ(ledger.entries().first().note(), QStringLiteral("午饭"));
    // Restoring must also clear the record from the unreadable list, or the page would go on
    // offering it beside the healthy entry.
    EXPECT_TRUE(ledger.syncedDocument().unreadableRecords().isEmpty());
    ledger.resetForTests();
}
