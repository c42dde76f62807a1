/*
 * Drives the community page inside a real app window, from the sign-in gate through feed, search,
 * likes, comments, voice clips, inbox, reports and composing. A test routes the server's answers,
 * signs in, opens the page, fires a control, and then checks the widgets, the toast and the
 * requests the server recorded. Time has two sources: animations move when the test steps the
 * clock, while network answers and coroutines need the event loop to run, so many waits do both.
 * Routes must be in place before the action that asks for them, and the request log is cleared
 * before an absence or an exact count is checked where earlier traffic could blur it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "app/tovra_app.h"
#include "community/community_rules.h"
#include "community/ui/community_avatar.h"
#include "community/ui/community_page.h"
#include "community/ui/community_sheets.h"
#include "community/community_composer.h"
#include "community/ui/community_hooks.h"
#include "community/ui/composer_sheet.h"
#include "community/ui/report_sheet.h"
#include "community/voice_recorder.h"
#include "services/media.h"
#include "services/recording_audio.h"
#include "widgets/voice_bubble.h"
#include "community/ui/post_card.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_toast.h"
#include "widgets/foldable_text.h"
#include "widgets/hint_chip.h"
#include "widgets/image_viewer.h"
#include "widgets/pill_action.h"
#include "widgets/pull_refresh.h"
#include "toolkit/clock.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// Long enough for a post card to fold it, which PostCardsAtEverySize asserts, and for four such
// posts to make a scrollable feed in the refresh test.
const QString kPageLongText = QStringLiteral(
    "今天早上六点起床，沿着河边慢跑了五公里，风有点凉但是很舒服。回来煮了一锅小米粥，配上昨天腌好的黄瓜。"
    "上午把拖了一周的报告写完了，下午去图书馆还书，顺便借了两本关于城市植物的书。晚上和朋友视频聊天，"
    "聊到以前一起露营的事情，约好明年春天再去一次山里。睡前整理了一下明天的待办，感觉这一天过得很踏实。"
    "写下来提醒自己：慢慢来，比较快。明天的计划是早点出门，去菜市场买些新鲜的蔬菜，中午试着做一道没做过的菜，"
    "下午在阳台晒晒太阳读几页书，傍晚给家里打个电话。");

// Encodes a small PNG in memory. The painter is ended before the image is saved, so that nothing
// is still drawing on it while it is encoded.
QByteArray pagePng(QColor c) {
    QImage img(120, 90, QImage::Format_RGB32);
    img.fill(c);
    QPainter p(&img);
    p.fillRect(20, 20, 40, 30, c.darker(140));
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Picture paths cycle through the three files that SetUp serves: five images become 0, 1, 2, 0, 1.
// nComments is taken from the comments array, so the label and the rows cannot disagree in the
// test data.
QJsonObject pagePost(const QString& id, const QString& nick, const QString& text, int images, bool mine = false,
                     QJsonArray comments = {}, int likes = 0, bool liked = false) {
    QJsonArray imgs;
    for (int i = 0; i < images; ++i) imgs.append(QStringLiteral("/media/%1.png").arg(i % 3));
    return {{"id", id}, {"nick", nick}, {"text", text}, {"imgs", imgs}, {"mine", mine}, {"likes", likes},
            {"liked", liked}, {"comments", comments}, {"nComments", int(comments.size())}, {"ts", qint64(1797325200000)}};
}

// Wraps the posts in the object the feed endpoint answers with, in the order given.
QByteArray pageFeed(const QList<QJsonObject>& posts) {
    QJsonArray a;
    for (const QJsonObject& p : posts) a.append(p);
    return QJsonDocument(QJsonObject{{"posts", a}}).toJson(QJsonDocument::Compact);
}

// Holds the app window and the stepped clock for each test, on top of the fixture that supplies
// the server and the app state. The window goes in TearDown, while the clock and that base are
// still there, because pages and sheets use them until they are destroyed.
class CommunityPageTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        // Installed before the app is created, so that a theme the app applies from its first
        // moment goes through TovraContext.
        TovraApp::setThemeApplier([](bool dark) { TovraContext::applyAppTheme(dark); });
        const QColor tones[] = {QColor("#f4b8a8"), QColor("#a8d0f4"), QColor("#b8e4b0")};
        for (int i = 0; i < 3; ++i)
            server.route("GET", QStringLiteral("/plenkapi/media/%1.png").arg(i).toUtf8(),
                         {.headers = {{"Content-Type", "image/png"}}, .body = pagePng(tones[i])});
        // An empty inbox by default, so the page can load in tests that do not care about it. The
        // inbox test routes its own answer before signing in.
        server.route("GET", "/plenkapi/api/notifications", {.body = R"({"notifications":[],"unread":0})"});
        root = std::make_unique<TovraApp>();
        root->resize(1440, 900);
        root->show();
        // Qt gives a widget keyboard focus only in an active window; before that, setFocus is
        // merely remembered. Several tests depend on focus arriving and leaving.
        QApplication::setActiveWindow(root.get());
        QApplication::processEvents();
    }
    // The composer and reporter hooks, the picker, the reduced-motion switch and the theme outlive
    // a single window, so they are put back here. Without that, a test expecting no compose button
    // or no report action could fail depending on which test ran before it.
    void TearDown() override {
        CommunityHooks::composer() = {};
        CommunityHooks::reporter() = {};
        MediaService::setPickerForTests(nullptr);
        root.reset();
        TovraMotion::setReduced(false);
        TovraContext::applyAppTheme(false);
        AppStateFixture::TearDown();
    }
    Navigator* nav() const { return root->navigator(); }
    // Pushes the page without a transition and gives it a poll timer that ticks only when a test
    // advances it, so no background poll adds requests. The result is null if no page is found.
    CommunityPage* openPage() {
        Route::Options o;
        o.transition = Route::Transition::None;
        nav()->push(new Route(o, [](Route&) { return new CommunityPage(std::make_unique<SteppedCommunityPollTimer>()); }));
        clock.advanceInFrames(30);
        // findChild searches descendants and not the widget itself, so the route's own widget is
        // tried second.
        auto* page = nav()->top()->widget()->findChild<CommunityPage*>();
        if (!page) page = qobject_cast<CommunityPage*>(nav()->top()->widget());
        return page;
    }
    // The feed is routed first because signing in may start the load at once. Tests that want to
    // see the gate open the page before they sign in.
    void signInWithFeed(const QList<QJsonObject>& posts) {
        server.route("GET", "/plenkapi/api/posts", {.body = pageFeed(posts)});
        signInAs(QStringLiteral("me"));
    }
    // Needs all three conditions: a feed that has loaded once can be loading again, and the page
    // can still show the skeleton after the data is in. Stepping the clock inside the wait lets
    // the change of state play out.
    bool loaded(CommunityPage* page) {
        return waitUntil([&] {
            clock.advanceInFrames(2);
            return page->feed()->loaded() && !page->feed()->loading() && page->state() != QLatin1String("skeleton");
        });
    }
    // Gives an empty string when no toast is up or the current one is not a ToastBubble, so a
    // comparison fails plainly instead of crashing.
    QString toast() const {
        auto* t = qobject_cast<ToastBubble*>(AppToast::current());
        return t ? t->message() : QString();
    }
    // Looks in the top route only, so a button with the same label on the page underneath is not
    // picked up. Null means the popup is not there or has no such button.
    template <typename T>
    T* popupButton(const QString& label) const {
        for (auto* b : nav()->top()->widget()->findChildren<T*>())
            if (b->label() == label) return b;
        return nullptr;
    }
    QStringList shownIds(CommunityPage* page) const {
        QStringList out;
        for (const Post& p : page->feed()->visiblePosts()) out.append(p.id);
        return out;
    }
    // Saves six pictures, three sizes in each theme, then returns to light at 1440 by 900. Checks
    // made after a call therefore see the same width as those made before it.
    void shots(const QString& name) {
        for (bool dark : {false, true}) {
            TovraContext::applyAppTheme(dark);
            for (auto [size, w] : {std::pair{"phone", QSize(390, 844)}, std::pair{"tablet", QSize(1024, 768)},
                                   std::pair{"wide", QSize(1440, 900)}}) {
                root->resize(w);
                clock.advanceInFrames(40);
                spin(30);
                clock.advanceInFrames(20);
                tovra::test::saveShot(root.get(),
                                      QStringLiteral("%1-%2-%3").arg(name, QString::fromUtf8(size), dark ? "dark" : "light"));
            }
        }
        TovraContext::applyAppTheme(false);
        root->resize(1440, 900);
        clock.advanceInFrames(20);
    }
    // A sheet at every size, light and dark, opened in each theme (popups take
    // their colours when they open), then closed again.
    void sheetShots(const QString& name, const std::function<QWidget*()>& open) {
        for (bool dark : {false, true}) {
            TovraContext::applyAppTheme(dark);
            for (auto [size, w] : {std::pair{"phone", QSize(390, 844)}, std::pair{"tablet", QSize(1024, 768)},
                                   std::pair{"wide", QSize(1440, 900)}}) {
                root->resize(w);
                clock.advanceInFrames(30);
                QWidget* sheet = open();
                ASSERT_NE(sheet, nullptr);
                clock.advanceInFrames(30);
                spin(20);
                // A popup still moving would be caught halfway in the picture and would make the
                // close button act during a transition.
                ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(2); return !nav()->isAnimating(); }));
                tovra::test::saveShot(root.get(), QStringLiteral("%1-%2-%3").arg(name, QString::fromUtf8(size), dark ? "dark" : "light"));
                closeSheet(sheet);
            }
        }
        // Only the theme needs restoring: the last size in the loop is the 1440 by 900 that SetUp
        // chose.
        TovraContext::applyAppTheme(false);
    }
    // Closes a sheet by its close button and waits until it has gone.
    void closeSheet(QWidget* sheet) {
        // QPointer turns null when the sheet is destroyed. After this returns, the caller's plain
        // pointer is dangling and must not be used.
        QPointer<QWidget> alive(sheet);
        emit sheet->findChild<Pressable*>(QStringLiteral("sheet-close"))->activated();
        ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(2); return alive.isNull(); }));
        clock.advanceInFrames(10);
    }
    std::unique_ptr<TovraApp> root;
    tovra::test::SteppingAnimationDriver clock;
};

}  // namespace

TEST_F(CommunityPageTest, GateSkeletonFeedSearchAndCounts) {
    CommunityPage* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->state(), QStringLiteral("gate"));
    shots(QStringLiteral("community-gate"));

    // The 200 ms delay leaves a gap between signing in and the answer, in which the skeleton can
    // be observed.
    server.route("GET", "/plenkapi/api/posts",
                 {.body = pageFeed({pagePost("p1", "me", "我的晨跑", 0, true, {}, 3), pagePost("p2", "Amy", "Coffee time", 1),
                                    pagePost("p3", "小鱼", "晚安", 0, false, {}, 5), pagePost("p4", "me", "读书", 0, true, {}, 2)}),
                  .delayMs = 200});
    // Signing in with the page already open checks that the page reacts to the change by itself,
    // moving from gate to skeleton to feed.
    signInAs(QStringLiteral("me"));
    clock.advanceInFrames(2);
    EXPECT_EQ(page->state(), QStringLiteral("skeleton"));
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(page->state(), QStringLiteral("feed"));
    // Posts p1 and p4 are the user's own, with 3 + 2 = 5 likes; the 5 likes on p3 belong to
    // somebody else and are not added.
    EXPECT_EQ(page->coverCounts(), QStringLiteral("2 动态  ·  5 获赞"));
    EXPECT_EQ(page->body()->builtCards().size(), 4);

    // The search filters as one types; a blank query filters nothing.
    emit page->searchToggle()->activated();
    clock.advanceInFrames(4);
    ASSERT_TRUE(page->searchOpen());
    EXPECT_EQ(root->focusWidget(), page->searchField()->lineEdit());
    EXPECT_EQ(page->searchToggle()->accessibleName(), QStringLiteral("关闭搜索"));
    QTest::keyClicks(page->searchField()->lineEdit(), QStringLiteral("   "));
    EXPECT_EQ(shownIds(page).size(), 4);
    page->searchField()->lineEdit()->setText(QStringLiteral("COFFEE"));
    EXPECT_EQ(shownIds(page), QStringList{"p2"});
    // A search without matches gives the "empty" state even though the feed holds four posts,
    // because the state follows what is visible.
    page->searchField()->lineEdit()->setText(QStringLiteral("没有这个"));
    clock.advanceInFrames(2);
    EXPECT_EQ(page->state(), QStringLiteral("empty"));
    // Esc closes the search and forgets its text.
    QTest::keyClick(page->searchField()->lineEdit(), Qt::Key_Escape);
    clock.advanceInFrames(4);
    EXPECT_FALSE(page->searchOpen());
    EXPECT_EQ(shownIds(page).size(), 4);
    EXPECT_EQ(page->state(), QStringLiteral("feed"));
    EXPECT_FALSE(page->composeButton()->isVisible()) << "no composer installed: no compose button";
}

TEST_F(CommunityPageTest, BlockAndDeleteAskFirst) {
    // One comment under Amy's post is by zed, so blocking him has to change a card that stays on
    // the page as well as remove his own.
    const QJsonArray comments{QJsonObject{{"id", "c1"}, {"nick", "zed"}, {"text", "路过"}},
                              QJsonObject{{"id", "c2"}, {"nick", "Amy"}, {"text", "好看"}}};
    signInWithFeed({pagePost("p1", "zed", "zed 的动态", 0), pagePost("p2", "Amy", "Amy 的动态", 0, false, comments),
                    pagePost("p3", "me", "我的动态", 0, true)});
    CommunityPage* page = openPage();
    ASSERT_TRUE(loaded(page));
    CommunityPostCard* amy = page->body()->card(QStringLiteral("p2"));
    ASSERT_NE(amy, nullptr);
    EXPECT_EQ(amy->commentLabel(), QStringLiteral("评论 2"));

    // Block zed from his post's menu: the menu, then the confirmation.
    CommunityPostCard* zed = page->body()->card(QStringLiteral("p1"));
    // The two controls depend on ownership: another user's card has the menu and no bin, while the
    // user's own card further down has the bin.
    ASSERT_NE(zed->moreButton(), nullptr);
    EXPECT_EQ(zed->deleteButton(), nullptr);
    // The refusal comes first, since it must leave everything as it was; the second pass then
    // opens the same menu on the same card and goes through with it.
    for (bool confirm : {false, true}) {
        emit zed->moreButton()->activated();
        clock.advanceInFrames(30);
        auto* sheet = nav()->top()->widget()->findChild<QWidget*>(QStringLiteral("community-actions"));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->findChild<TovraButton*>(QStringLiteral("action-report")), nullptr) << "no report sheet yet";
        auto* block = sheet->findChild<TovraButton*>(QStringLiteral("action-block"));
        ASSERT_NE(block, nullptr);
        emit block->activated();
        clock.advanceInFrames(40);
        auto* yes = popupButton<AccentButton>(QStringLiteral("拉黑"));
        auto* no = popupButton<AccentButton>(QStringLiteral("取消"));
        ASSERT_NE(yes, nullptr);
        emit (confirm ? yes : no)->activated();
        clock.advanceInFrames(40);
        spin(20);
        EXPECT_EQ(app().isBlocked(QStringLiteral("zed")), confirm);
    }
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("已拉黑 zed"); }));
    clock.advanceInFrames(4);
    // The block filters the visible list locally; the route still returns zed's post, so its
    // absence does not come from the server.
    EXPECT_EQ(shownIds(page), (QStringList{"p2", "p3"}));
    EXPECT_EQ(page->body()->card(QStringLiteral("p1")), nullptr);
    EXPECT_EQ(amy->commentLabel(), QStringLiteral("评论 1")) << "blocked comments vanish at once";
    EXPECT_EQ(amy->commentRows().size(), 1);

    // One's own post: the bin asks first; "取消" sends nothing.
    CommunityPostCard* mine = page->body()->card(QStringLiteral("p3"));
    ASSERT_NE(mine->deleteButton(), nullptr);
    // Starts the log afresh, so the counts below can only come from the bin.
    server.clearRequests();
    for (bool confirm : {false, true}) {
        emit mine->deleteButton()->activated();
        clock.advanceInFrames(40);
        auto* button = popupButton<AccentButton>(confirm ? QStringLiteral("删除") : QStringLiteral("取消"));
        ASSERT_NE(button, nullptr);
        emit button->activated();
        clock.advanceInFrames(40);
        if (confirm) {
            EXPECT_TRUE(waitUntil([&] { return requestsTo("/plenkapi/api/posts/p3").size() == 1; }));
        } else {
            // Gives a request sent by mistake time to reach the server before its absence is
            // checked.
            spin(20);
            EXPECT_TRUE(requestsTo("/plenkapi/api/posts/p3").isEmpty());
        }
    }
    // The card leaves only after the server's answer and some frames, so the wait runs the event
    // loop and steps the clock together.
    ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(1); return page->body()->card(QStringLiteral("p3")) == nullptr; }));
    EXPECT_EQ(shownIds(page), QStringList{"p2"});
}

TEST_F(CommunityPageTest, CardsLikeCommentAndOpenPictures) {
    signInWithFeed({pagePost("p1", "Amy", "五张图", 5), pagePost("p2", "Bob", "一张图", 1)});
    CommunityPage* page = openPage();
    ASSERT_TRUE(loaded(page));
    CommunityPostCard* five = page->body()->card(QStringLiteral("p1"));
    ASSERT_EQ(five->imageTiles().size(), 3) << "three of five pictures laid out";
    EXPECT_EQ(page->body()->card(QStringLiteral("p2"))->imageTiles().size(), 1);

    // The third square opens the viewer on the third of all five.
    emit five->imageTiles()[2]->activated();
    clock.advanceInFrames(40);
    auto* viewer = nav()->top()->widget()->findChild<TovraImageViewer*>();
    if (!viewer) viewer = qobject_cast<TovraImageViewer*>(nav()->top()->widget());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->count(), 5);
    EXPECT_EQ(viewer->current(), 2);
    // The viewer is popped because the following steps work on the page beneath it.
    nav()->maybePop();
    clock.advanceInFrames(40);

    // Like: the label follows at once, then the server's count.
    EXPECT_EQ(five->likeLabel(), QStringLiteral("点赞"));
    // With the answer held back by 50 ms, the label read straight after the tap can only be the
    // page's own guess of 0 + 1.
    server.enqueue({.body = R"({"liked":true,"likes":1})", .delayMs = 50});
    emit five->likeAction()->activated();
    // Looked up again after the tap, so the checks read the card the page shows now and not one
    // that may have been replaced.
    five = page->body()->card(QStringLiteral("p1"));
    EXPECT_EQ(five->likeLabel(), QStringLiteral("点赞 1"));
    EXPECT_TRUE(five->likeAction()->isOn());
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/plenkapi/api/posts/p1/like").isEmpty(); }));

    // A comment from the keyboard: open, type, Enter.
    emit five->commentAction()->activated();
    clock.advanceInFrames(4);
    ASSERT_TRUE(five->composerOpen());
    ASSERT_TRUE(waitUntil([&] { return root->focusWidget() == five->commentField()->lineEdit(); }));
    // Blank text sends nothing.
    QTest::keyClicks(five->commentField()->lineEdit(), QStringLiteral("   "));
    QTest::keyClick(five->commentField()->lineEdit(), Qt::Key_Return);
    spin(20);
    EXPECT_TRUE(requestsTo("/plenkapi/api/posts/p1/comment").isEmpty());
    // Takes out the three spaces typed above, so the next comment starts from an empty field.
    five->commentField()->lineEdit()->clear();
    // The 50 ms delay keeps the first comment on its way while the second Enter arrives; an
    // instant answer would not exercise the guard against sending twice.
    server.route("POST", "/plenkapi/api/posts/p1/comment",
                 {.body = R"({"comment":{"id":"c9","nick":"me","text":"真好看","mine":true},"nComments":1})", .delayMs = 50});
    five->commentField()->lineEdit()->insert(QStringLiteral("真好看"));
    QTest::keyClick(five->commentField()->lineEdit(), Qt::Key_Return);
    QTest::keyClick(five->commentField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(1); return !five->composerOpen(); }));
    EXPECT_EQ(requestsTo("/plenkapi/api/posts/p1/comment").size(), 1) << "Enter twice sends once";
    EXPECT_EQ(five->commentRows().size(), 1);
    EXPECT_EQ(five->commentLabel(), QStringLiteral("评论 1"));
    EXPECT_TRUE(five->commentField()->text().isEmpty());

    // A failed comment keeps the text and says so.
    server.route("POST", "/plenkapi/api/posts/p1/comment", {.status = 500, .body = R"({"err":"服务繁忙"})"});
    emit five->commentRows().first()->activated();  // a reply to the comment
    clock.advanceInFrames(4);
    ASSERT_TRUE(five->replyTarget().has_value());
    EXPECT_EQ(five->commentField()->lineEdit()->placeholderText(), QStringLiteral("回复 me…"));
    five->commentField()->lineEdit()->setText(QStringLiteral("再说一句"));
    // Calling send directly and waiting for its task means the failure has been handled in full
    // before the checks run.
    waitTask(five->send());
    EXPECT_TRUE(five->composerOpen());
    EXPECT_EQ(five->commentField()->text(), QStringLiteral("再说一句"));
    EXPECT_TRUE(five->replyTarget().has_value());
    EXPECT_EQ(toast(), QStringLiteral("评论发送失败，内容已保留"));
}

TEST_F(CommunityPageTest, CommentWithAVoiceClip) {
    signInWithFeed({pagePost("p1", "Amy", "听听这个", 0)});
    // The factory hands each ticker to its caller and keeps a bare pointer here. Such a pointer is
    // good only while the card keeps that ticker, so the test uses just the latest one, and only
    // during a recording.
    std::vector<SteppedCommunityPollTimer*> tickers;
    CommunityPostCard::setRecordTickerFactory([&tickers] {
        auto t = std::make_unique<SteppedCommunityPollTimer>();
        tickers.push_back(t.get());
        return t;
    });
    // The recorder's own limit timer, separate from the card's ticker; the test later fires both
    // for the same recording.
    SteppedCommunityPollTimer* limit = nullptr;
    VoiceRecorder::setLimitTimer([&limit] {
        auto t = std::make_unique<SteppedCommunityPollTimer>();
        limit = t.get();
        return t;
    });
    // A non-empty reason makes the capture refuse to start, and clearing it later lets the same
    // object record. The recorder takes ownership, so mic is valid until setCapture is called
    // again.
    auto ownMic = std::make_unique<ScriptedVoiceCapture>();
    ownMic->reason = QStringLiteral("没有可用的麦克风");
    ScriptedVoiceCapture* mic = ownMic.get();
    VoiceRecorder::setCapture(std::move(ownMic));
    // Declared after tickers and limit and so destroyed before them, which removes the factories
    // that capture those locals by reference. Being a destructor, it also runs when an ASSERT ends
    // the test early.
    struct Restore {
        ~Restore() {
            CommunityPostCard::setRecordTickerFactory({});
            VoiceRecorder::setLimitTimer({});
            VoiceRecorder::setCapture(nullptr);
        }
    } restore;

    CommunityPage* page = openPage();
    ASSERT_TRUE(loaded(page));
    CommunityPostCard* card = page->body()->card(QStringLiteral("p1"));
    emit card->commentAction()->activated();
    clock.advanceInFrames(4);
    ASSERT_TRUE(card->composerOpen());
    EXPECT_FALSE(card->recordingLine()->isVisible());

    // No microphone: said so, nothing records.
    emit card->micButton()->activated();
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("无法录音，请检查麦克风权限"); }));
    EXPECT_FALSE(card->recording());

    // Recording: the line counts seconds, the composer stays open when the focus leaves, and sending waits.
    mic->reason.clear();
    emit card->micButton()->activated();
    ASSERT_TRUE(card->recording());
    ASSERT_FALSE(tickers.empty());
    EXPECT_TRUE(card->recordingLine()->isVisible());
    // Three seconds pass on the ticker alone, without real waiting.
    tickers.back()->advance(std::chrono::seconds(3));
    EXPECT_EQ(card->recordedSeconds(), 3);
    clock.advanceInFrames(10);
    tovra::test::saveShot(root.get(), QStringLiteral("community-comment-recording"));
    // Moving the focus to the like button is the ordinary way to leave the field; the recording
    // must outweigh it, or the clip would vanish with the composer.
    card->likeAction()->setFocus(Qt::OtherFocusReason);
    spin(20);
    EXPECT_TRUE(card->composerOpen()) << "losing the focus while recording keeps the composer";
    waitTask(card->send());
    EXPECT_EQ(toast(), QStringLiteral("请先结束录音"));
    EXPECT_TRUE(requestsTo("/plenkapi/api/posts/p1/comment").isEmpty());

    // The same button starts and stops. Stopping finishes asynchronously, so the clip is read
    // after the wait.
    emit card->micButton()->activated();
    ASSERT_TRUE(waitUntil([&] { return !card->recording(); }));
    ASSERT_TRUE(card->pendingClip().has_value());
    ASSERT_NE(card->pendingClipBubble(), nullptr);
    EXPECT_TRUE(card->pendingClipBubble()->isVisible());
    card->commentField()->lineEdit()->setText(QStringLiteral("这段是海边的浪声"));
    shots(QStringLiteral("community-comment-clip"));
    // The window changed size and theme six times, so the card is looked up again; the pending
    // clip must have come through all of it.
    card = page->body()->card(QStringLiteral("p1"));
    ASSERT_TRUE(card->pendingClip().has_value());
    card->commentField()->lineEdit()->clear();

    // "清除" takes the picture and the clip together.
    card->setPendingImage(MediaService::dataUrl(pagePng(QColor("#f4b8a8"))));
    auto* clear = card->findChild<Pressable*>(QStringLiteral("comment-clear"));
    ASSERT_NE(clear, nullptr);
    emit clear->activated();
    EXPECT_FALSE(card->pendingImage().has_value());
    EXPECT_FALSE(card->pendingClip().has_value());
    EXPECT_EQ(card->pendingClipBubble(), nullptr);

    // Left running, the recording stops at 60 s once, though both the card's ticker and the recorder's timer fire.
    emit card->micButton()->activated();
    ASSERT_TRUE(card->recording());
    // The first recording already added a stop, so the check compares with the count before this
    // one instead of with 1.
    const qsizetype stopsBefore = mic->calls.count(QStringLiteral("stop"));
    // Both timers reach 60 s. Whichever acts first stops the recording, and the other must find
    // nothing left to stop; a second stop would show up as stopsBefore + 2.
    tickers.back()->advance(std::chrono::seconds(60));
    if (limit) limit->advance(std::chrono::seconds(60));
    ASSERT_TRUE(waitUntil([&] { return !card->recording() && card->pendingClip().has_value(); }));
    spin(20);
    EXPECT_EQ(mic->calls.count(QStringLiteral("stop")), stopsBefore + 1);
    EXPECT_LE(card->recordedSeconds(), 60);

    // A clip alone is a comment: it goes out as voice and voiceDur.
    server.route("POST", "/plenkapi/api/posts/p1/comment",
                 {.body = R"({"comment":{"id":"c7","nick":"me","text":"","mine":true,"voice":"/media/c7.m4a","voiceDur":2},"nComments":1})"});
    // Read before sending, because a successful send drops the pending clip and with it the length
    // to compare against.
    const int seconds = card->pendingClip()->seconds;
    waitTask(card->send());
    const auto sent = requestsTo("/plenkapi/api/posts/p1/comment");
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.first().json().toObject();
    EXPECT_TRUE(body.value("voice").toString().startsWith(QStringLiteral("data:audio/mp4;base64,")));
    EXPECT_EQ(body.value("voiceDur").toInt(), seconds);
    EXPECT_EQ(body.value("text").toString(), QString());
    EXPECT_FALSE(card->composerOpen());
    EXPECT_FALSE(card->pendingClip().has_value());

    // A card that goes while recording throws the recording away.
    emit card->commentAction()->activated();
    emit card->micButton()->activated();
    ASSERT_TRUE(card->recording());
    // Cleared so that a "cancel" seen below can come only from the page being popped. The card
    // goes with the page, so from there on only mic is used.
    mic->calls.clear();
    nav()->maybePop();
    ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(2); return mic->calls.contains(QStringLiteral("cancel")); }));
}

TEST_F(CommunityPageTest, InboxBadgeSheetAndUserPosts) {
    // The count is 12 although the list has two entries: the badge must show the server's unread
    // number and not the length of the list.
    server.route("GET", "/plenkapi/api/notifications",
                 {.body = R"({"unread":12,"notifications":[
                    {"id":"n1","type":"like","nick":"Amy","postText":"我的晨跑","unread":true,"ts":1797327000000},
                    {"id":"n2","type":"reply","nick":"Bob","text":"同意！","unread":true,"ts":1797327000000}]})"});
    signInWithFeed({pagePost("p1", "me", "我的晨跑", 0, true, {}, 4), pagePost("p2", "Amy", "Amy 的动态", 0)});
    CommunityPage* page = openPage();
    ASSERT_TRUE(loaded(page));
    // The app's own poll may bring the count before the page's inbox lands.
    ASSERT_TRUE(waitUntil([&] { return page->inboxButton()->badge() == QStringLiteral("12") && page->feed()->inbox().size() == 2; }));
    EXPECT_EQ(app().unread(), 12);

    // Routed before the inbox opens, so a reload afterwards cannot bring the 12 back. The sheet
    // still lists two items, which shows that it displays what the page had already loaded.
    server.route("GET", "/plenkapi/api/notifications", {.body = R"({"unread":0,"notifications":[]})"});
    page->openInbox();
    ASSERT_TRUE(waitUntil([&] {
        clock.advanceInFrames(2);
        return nav()->top()->widget()->findChild<CommunityInboxSheet*>() != nullptr;
    }));
    EXPECT_TRUE(page->inboxButton()->badge().isEmpty()) << "read before the sheet opens";
    EXPECT_EQ(app().unread(), 0);
    auto* sheet = nav()->top()->widget()->findChild<CommunityInboxSheet*>();
    EXPECT_EQ(sheet->items().size(), 2);
    clock.advanceInFrames(30);
    shots(QStringLiteral("community-inbox"));
    // Empties the log before the close button, so a request found afterwards is the reload and not
    // the load that came before.
    server.clearRequests();
    emit sheet->findChild<Pressable*>(QStringLiteral("sheet-close"))->activated();
    ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(2); return !requestsTo("/plenkapi/api/notifications").isEmpty(); }))
        << "loaded again after the sheet closes";

    // Own posts from the cover's avatar; a like there reloads the feed after.
    page->openUserPosts(std::nullopt, true, std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        clock.advanceInFrames(2);
        return nav()->top()->widget()->findChild<CommunityUserPostsSheet*>() != nullptr;
    }));
    auto* own = nav()->top()->widget()->findChild<CommunityUserPostsSheet*>();
    EXPECT_EQ(own->title(), QStringLiteral("我的发布"));
    EXPECT_EQ(own->countLine(), QStringLiteral("1 条动态 · 4 获赞"));
    ASSERT_EQ(own->cards().size(), 1);
    server.route("POST", "/plenkapi/api/posts/p1/like", {.body = R"({"liked":true,"likes":7})"});
    emit own->cards().first()->likeAction()->activated();
    EXPECT_EQ(own->countLine(), QStringLiteral("1 条动态 · 5 获赞")) << "at once";
    ASSERT_TRUE(waitUntil([&] { return own->countLine() == QStringLiteral("1 条动态 · 7 获赞"); })) << "then the server's count";
    server.clearRequests();
    auto* ownClose = own->findChild<Pressable*>(QStringLiteral("sheet-close"));
    ASSERT_NE(ownClose, nullptr);
    emit ownClose->activated();
    // Searches for the sheet by type, because the own pointer is no longer usable once the sheet
    // has been destroyed.
    ASSERT_TRUE(waitUntil([&] {
        clock.advanceInFrames(2);
        return nav()->top()->widget()->findChild<CommunityUserPostsSheet*>() == nullptr;
    })) << "the sheet closes";
    ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(2); return !requestsTo("/plenkapi/api/posts").isEmpty(); }))
        << "a change in the sheet reloads the feed";
}

TEST_F(CommunityPageTest, PostCardsAtEverySize) {
    const QJsonArray comments{QJsonObject{{"id", "c1"}, {"nick", "Bob"}, {"text", "早起的人最厉害"}, {"ts", qint64(1797327000000)}},
                              QJsonObject{{"id", "c2"}, {"nick", "Amy"}, {"text", "一起跑！"}, {"replyTo", "Bob"},
                                          {"ts", qint64(1797327000000)}}};
    // The posts have 0, 1, 2 and 3 pictures, so the screenshots cover each picture layout along
    // with folded text, a liked post and a reply between comments.
    signInWithFeed({pagePost("p0", "Amy", kPageLongText, 0, false, comments, 3, true),
                    pagePost("p1", "小鱼", "一张图的动态", 1), pagePost("p2", "Bob", "两张图", 2, false, {}, 1),
                    pagePost("p3", "me", "三张图，我的", 3, true)});
    CommunityPage* page = openPage();
    ASSERT_TRUE(loaded(page));
    spin(100);
    CommunityPostCard* longCard = page->body()->card(QStringLiteral("p0"));
    ASSERT_TRUE(longCard->textView()->isLong());
    EXPECT_FALSE(longCard->textView()->isExpanded());
    // Taken at 1440 by 900, the size shots returns to, so the later comparison measures the
    // unfolding and not a change of width.
    const int folded = page->body()->tileRect(QStringLiteral("p0")).height();
    shots(QStringLiteral("community-feed"));
    emit longCard->textView()->link()->activated();
    clock.advanceInFrames(10);
    EXPECT_TRUE(longCard->textView()->isExpanded());
    EXPECT_GT(page->body()->tileRect(QStringLiteral("p0")).height(), folded) << "the tile grows when unfolded";
    shots(QStringLiteral("community-feed-unfolded"));
}

namespace {

// Answers the picker's question at once with one fixed path, so no system dialog opens and
// repeated picks give the same picture.
class PageTestPicker : public MediaPicker {
public:
    explicit PageTestPicker(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> pickImageFile() override { co_return std::optional<QString>(m_path); }

private:
    QString m_path;
};

}  // namespace

TEST_F(CommunityPageTest, ReportFromThePostMenu) {
    // Makes the report and compose sheets available, which puts the report action into the post
    // menu; the block test runs without this and finds none. TearDown clears the hooks again.
    installCommunitySheets();
    // 4 + 90 = 94 units, more than the 80 that the quote keeps, so the quote must be cut and end
    // in an ellipsis: 80 + 1 = 81.
    QJsonObject zedPost = pagePost("p1", "zed", QStringLiteral("买买买！") + QString(90, QChar(0x4E70)), 0);
    signInWithFeed({zedPost});
    CommunityPage* page = openPage();
    ASSERT_TRUE(loaded(page));
    // Walks the user's way through the post menu and returns null as soon as a step is missing.
    // ASSERT macros cannot be used in a lambda that returns a value, so the caller does the
    // asserting.
    auto openReport = [&]() -> CommunityReportSheet* {
        CommunityPostCard* zed = page->body()->card(QStringLiteral("p1"));
        if (!zed || !zed->moreButton()) return nullptr;
        emit zed->moreButton()->activated();
        clock.advanceInFrames(30);
        auto* actions = nav()->top()->widget()->findChild<QWidget*>(QStringLiteral("community-actions"));
        if (!actions) return nullptr;
        auto* report = actions->findChild<TovraButton*>(QStringLiteral("action-report"));
        if (!report) return nullptr;
        emit report->activated();
        clock.advanceInFrames(40);
        spin(10);
        clock.advanceInFrames(20);
        return nav()->top()->widget()->findChild<CommunityReportSheet*>();
    };
    CommunityReportSheet* sheet = openReport();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), QStringLiteral("举报动态"));
    EXPECT_EQ(sheet->quote().size(), 81) << "80 units and the ellipsis";
    EXPECT_TRUE(sheet->quote().endsWith(QStringLiteral("…")));
    ASSERT_EQ(sheet->chips().size(), 6);

    // Submitting without a reason: the line, nothing sent; a reason clears it.
    server.clearRequests();
    emit sheet->submitButton()->activated();
    spin(10);
    EXPECT_EQ(sheet->errorText(), QStringLiteral("请选择举报原因"));
    EXPECT_TRUE(requestsTo("/plenkapi/api/report").isEmpty());
    // By keyboard: Tab runs through the reasons, the note and the button; Space chooses.
    QList<QWidget*> chain;
    for (QWidget* w = sheet->chips()[0]; w && chain.size() < 12; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus && w->isVisible()) chain.append(w);
        if (w == sheet->submitButton()) break;
    }
    QList<QWidget*> wanted;
    for (TovraChoiceChip* chip : sheet->chips()) wanted.append(chip);
    wanted << sheet->note()->editor() << sheet->submitButton();
    EXPECT_EQ(chain, wanted);
    // Chip 1 is the reason that must turn up as "辱骂攻击" in the request body below.
    QTest::keyClick(sheet->chips()[1], Qt::Key_Space);
    clock.advanceInFrames(4);
    EXPECT_TRUE(sheet->chips()[1]->isSelected());
    EXPECT_EQ(sheet->errorText(), QString());
    sheet->note()->textEdit()->insertPlainText(QStringLiteral("天天刷屏"));

    // While it is on its way the close button does nothing.
    server.route("POST", "/plenkapi/api/report", {.body = R"({"ok":true})", .held = true});
    emit sheet->submitButton()->activated();
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/plenkapi/api/report").isEmpty(); }));
    emit sheet->findChild<Pressable*>(QStringLiteral("sheet-close"))->activated();
    clock.advanceInFrames(30);
    // The same sheet object must still be on top; a closed and reopened one would not compare
    // equal.
    ASSERT_EQ(nav()->top()->widget()->findChild<CommunityReportSheet*>(), sheet);
    EXPECT_TRUE(sheet->draft()->submitting());
    server.release();
    ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(2); return nav()->top()->widget()->findChild<CommunityReportSheet*>() == nullptr; }));
    EXPECT_EQ(toast(), QStringLiteral("举报已提交，我们会尽快处理"));
    // Compares the raw bytes, so the names of the fields, their order and the compact form are all
    // fixed here. The note travels as "detail".
    EXPECT_EQ(requestsTo("/plenkapi/api/report").first().body,
              QByteArray(R"({"type":"post","postId":"p1","targetNick":"zed","reason":"辱骂攻击","detail":"天天刷屏"})"));

    // A refusal stays on the sheet with the back end's words.
    server.route("POST", "/plenkapi/api/report", {.status = 429, .body = R"({"err":"举报太频繁，请稍后再试"})"});
    sheet = openReport();
    ASSERT_NE(sheet, nullptr);
    emit sheet->chips()[5]->activated();
    waitTask(sheet->submit());
    EXPECT_EQ(sheet->errorText(), QStringLiteral("举报太频繁，请稍后再试"));
    EXPECT_TRUE(sheet->chips()[5]->isSelected());
    EXPECT_FALSE(sheet->submitButton()->isBusy());
    closeSheet(sheet);

    // The sheet at every size, light and dark; opened straight, so no closing menu sits in the picture.
    sheetShots(QStringLiteral("community-report"), [&]() -> QWidget* {
        showCommunityReportSheet(page, {.postId = "p1", .preview = zedPost.value("text").toString(), .targetNick = "zed",
                                        .type = "post"});
        clock.advanceInFrames(40);
        spin(10);
        auto* shot = nav()->top()->widget()->findChild<CommunityReportSheet*>();
        if (shot) emit shot->chips()[0]->activated();
        return shot;
    });
}

TEST_F(CommunityPageTest, ComposeWithTextAndPictures) {
    installCommunitySheets();
    // Owns the picture the picker points to and deletes it when the test body ends, so it has to
    // outlive every pick.
    QTemporaryDir dir;
    QImage big(2400, 1600, QImage::Format_RGB32);
    big.fill(QColor("#c8a0e0"));
    ASSERT_TRUE(big.save(dir.filePath(QStringLiteral("p.png")), "PNG"));
    MediaService::setPickerForTests(std::make_unique<PageTestPicker>(dir.filePath(QStringLiteral("p.png"))));
    signInWithFeed({pagePost("p1", "Amy", "旧的动态", 0)});
    CommunityPage* page = openPage();
    ASSERT_TRUE(loaded(page));
    ASSERT_TRUE(page->composeButton()->isVisible());
    // Returns null when no sheet opened. The extra frames and the short spin let the popup finish
    // arriving before it is used.
    auto openComposer = [&]() -> CommunityComposerSheet* {
        emit page->composeButton()->activated();
        clock.advanceInFrames(40);
        spin(10);
        clock.advanceInFrames(10);
        return nav()->top()->widget()->findChild<CommunityComposerSheet*>();
    };
    CommunityComposerSheet* sheet = openComposer();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return root->focusWidget() == sheet->textField()->editor(); }))
        << "writing starts in the text";
    EXPECT_EQ(sheet->counterText(), QStringLiteral("0 字"));

    // Blank: the error line and nothing sent.
    QTest::keyClicks(sheet->textField()->editor(), QStringLiteral("  "));
    // Loading the feed and publishing use the same path, so the earlier load must be out of the
    // log before "nothing sent" means anything.
    server.clearRequests();
    waitTask(sheet->publish());
    EXPECT_EQ(sheet->errorText(), QStringLiteral("内容不能为空"));
    EXPECT_TRUE(requestsTo("/plenkapi/api/posts").isEmpty());

    // The counter works in UTF-16 units: 2 spaces, 5 characters and an emoji of 2 units make 9.
    // The published text below lacks the spaces, so it is trimmed on sending.
    sheet->textField()->textEdit()->insertPlainText(QStringLiteral("周末去爬山😀"));
    EXPECT_EQ(sheet->counterText(), QStringLiteral("9 字"));
    // Picking is asynchronous, so each round waits for its own thumbnail before the next begins.
    // The same file is accepted twice; duplicates are not merged.
    for (int i = 0; i < 2; ++i) {
        emit sheet->pictureButton()->activated();
        ASSERT_TRUE(waitUntil([&] { return sheet->thumbnailCrosses().size() == i + 1; }));
    }
    // The camera button goes through the same picker here and brings the count to the limit of
    // three, so the next attempt has to be refused with the toast.
    emit sheet->cameraButton()->activated();
    ASSERT_TRUE(waitUntil([&] { return sheet->thumbnailCrosses().size() == 3; }));
    emit sheet->pictureButton()->activated();
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("最多上传 3 张图片"); }));
    // Removing one of three leaves two, which is the number of pictures the request must carry.
    emit sheet->thumbnailCrosses()[0]->activated();
    clock.advanceInFrames(2);
    EXPECT_EQ(sheet->thumbnailCrosses().size(), 2);
    clock.advanceInFrames(30);
    spin(20);
    tovra::test::saveShot(root.get(), QStringLiteral("community-composer-wide-light"));

    // Published: the post tops the feed and the sheet closes.
    const QJsonObject created{{"id", "n1"}, {"nick", "me"}, {"text", "周末去爬山😀"}, {"mine", true},
                              {"imgs", QJsonArray{"/media/0.png", "/media/1.png"}}, {"ts", qint64(1797325300000)}};
    server.route("POST", "/plenkapi/api/posts", {.body = QJsonDocument(QJsonObject{{"post", created}}).toJson(QJsonDocument::Compact)});
    server.route("POST", "/plenkapi/api/cards/grant", {.body = R"({"granted":false})"});
    // Watches the sheet's destruction, since the plain pointer cannot tell whether the sheet is
    // gone.
    QPointer<CommunityComposerSheet> published(sheet);
    QTest::keyClick(sheet->publishButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(2); return published.isNull(); })) << "the sheet closes and goes";
    // The first request to this path since the log was cleared, because the blank attempt sent
    // nothing.
    const QJsonObject body = requestsTo("/plenkapi/api/posts").first().json().toObject();
    EXPECT_EQ(body.value("text").toString(), QStringLiteral("周末去爬山😀"));
    EXPECT_EQ(body.value("imgs").toArray().size(), 2);
    EXPECT_EQ(requestsTo("/plenkapi/api/cards/grant").size(), 1);
    EXPECT_EQ(toast(), QStringLiteral("发布成功"));
    ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(2); return shownIds(page).value(0) == QStringLiteral("n1"); }));

    // No microphone on this machine: the composer says so and still works.
    auto mic = std::make_unique<ScriptedVoiceCapture>();
    mic->reason = QStringLiteral("没有可用的麦克风");
    VoiceRecorder::setCapture(std::move(mic));
    sheet = openComposer();
    ASSERT_NE(sheet, nullptr);
    emit sheet->micButton()->activated();
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("无法录音，请检查麦克风权限"); }));
    EXPECT_EQ(sheet->recordingText(), QString());
    // Drops the scripted capture, so the next press on the same sheet no longer meets its refusal.
    VoiceRecorder::setCapture(nullptr);
    // A clip recorded with the harness's microphone shows as a bubble to try.
    emit sheet->micButton()->activated();
    spin(5);
    // Only the ends of the text are compared; the seconds between them depend on how long the
    // recording has run.
    EXPECT_TRUE(sheet->recordingText().startsWith(QStringLiteral("● 录音中 ")));
    EXPECT_TRUE(sheet->recordingText().endsWith(QStringLiteral("s / 60s")));
    emit sheet->micButton()->activated();
    ASSERT_TRUE(waitUntil([&] { return sheet->clipBubble() != nullptr; }));
    sheet->textField()->textEdit()->setPlainText(QStringLiteral("听听山里的风"));
    ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(2); return !nav()->isAnimating(); }));
    spin(20);
    tovra::test::saveShot(root.get(), QStringLiteral("community-composer-clip-wide-light"));
    // Closing throws everything away.
    closeSheet(sheet);

    sheetShots(QStringLiteral("community-composer"), [&]() -> QWidget* {
        CommunityComposerSheet* shot = openComposer();
        if (!shot) return nullptr;
        shot->textField()->textEdit()->setPlainText(QStringLiteral("今天的晚霞特别好看，分享给大家"));
        // Added straight to the composer, since picking files again in each of the six rounds
        // would only test the picker once more.
        shot->composer()->addImage(MediaService::dataUrl(pagePng(QColor("#f4b8a8"))));
        shot->composer()->addImage(MediaService::dataUrl(pagePng(QColor("#a8d0f4"))));
        return shot;
    });
}

TEST_F(CommunityPageTest, VoiceBubblesPlayClips) {
    // The post's clip is 12 s long and its comment's clip 3 s, two paths and two lengths, so
    // neither bubble can pass for the other.
    QJsonObject withClip = pagePost("p1", "Amy", "听我唱", 0);
    withClip.insert("voice", "/media/v1.m4a");
    withClip.insert("voiceDur", 12);
    withClip.insert("comments", QJsonArray{QJsonObject{{"id", "c1"}, {"nick", "Bob"}, {"text", ""}, {"voice", "/media/v2.m4a"}, {"voiceDur", 3}}});
    signInWithFeed({withClip, pagePost("p2", "Bob", "没有语音", 0)});
    CommunityPage* page = openPage();
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(page->body()->card(QStringLiteral("p2"))->voiceBubble(), nullptr);
    VoiceBubble* bubble = page->body()->card(QStringLiteral("p1"))->voiceBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->label(), QStringLiteral("12\""));
    // The cast gives null unless the fixture's recording layer is installed; that layer is what
    // lets the test reach the players and set their positions.
    auto* layer = dynamic_cast<RecordingAudioLayer*>(&AudioLayer::instance());
    ASSERT_NE(layer, nullptr);
    layer->setDurations([](const AudioSource&) { return std::optional<qint64>(); });  // the player knows no length yet
    // Players are found by their source, written as "url:" and the full address that Api::imageUrl
    // makes from the stored path.
    const QString url = QStringLiteral("url:") + Api::imageUrl(QStringLiteral("/media/v1.m4a"));

    // Play from the back end; the bar uses the stored seconds until the player says more.
    waitTask(bubble->toggle());
    ASSERT_TRUE(bubble->playing());
    auto player = layer->find(url);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->playing());
    // 3000 ms of the stored 12 s is 0.25. poll reads the position from the player, so the bar does
    // not move before it is called.
    player->setPositionMs(3000);
    bubble->poll();
    EXPECT_DOUBLE_EQ(bubble->progress(), 0.25);

    // The comment's clip plays too, beside the first.
    auto rows = page->body()->card(QStringLiteral("p1"))->findChildren<VoiceBubble*>();
    ASSERT_EQ(rows.size(), 2);
    // Picks whichever bubble is not the first, without relying on the order in which findChildren
    // returns them.
    VoiceBubble* second = rows[0] == bubble ? rows[1] : rows[0];
    waitTask(second->toggle());
    EXPECT_TRUE(second->playing());
    EXPECT_TRUE(bubble->playing());
    EXPECT_EQ(layer->playingCount(), 2);

    // Pause keeps the bar; the end returns to the start.
    waitTask(bubble->toggle());
    EXPECT_FALSE(bubble->playing());
    EXPECT_DOUBLE_EQ(bubble->progress(), 0.25);
    // Ends the second player only. The bubble learns of it on the next poll and goes back to 0,
    // unlike a pause, which keeps its 0.25.
    layer->find(QStringLiteral("url:") + Api::imageUrl(QStringLiteral("/media/v2.m4a")))->finish();
    second->poll();
    EXPECT_FALSE(second->playing());
    EXPECT_DOUBLE_EQ(second->progress(), 0.0);

    // A clip that cannot play says so and can be tapped again.
    layer->setFailing([](const AudioSource&) { return true; });
    waitTask(bubble->toggle());
    EXPECT_FALSE(bubble->playing());
    EXPECT_EQ(toast(), QStringLiteral("语音播放失败"));
    // Built outside the page with a source that is no usable clip. The layer's failure is lifted
    // first, so the refusal has to come from the source itself.
    VoiceBubble local(QStringLiteral("no comma here"), 2, true, 148);
    layer->setFailing({});
    waitTask(local.toggle());
    EXPECT_FALSE(local.playing());
}

namespace {

// The ways a user asks the feed to load again.
enum class FeedRefreshWay { Button, Wheel, Drag, F5 };

// One event of 120 units per notch, positive turning the wheel up and negative down. sendEvent
// delivers directly, so the page has handled every notch when this returns.
void sendFeedWheel(QWidget* to, int notches) {
    const QPointF at(to->width() / 2.0, 120);
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent e(at, to->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(to, &e);
    }
}

// Presses, moves in eight equal steps and releases: a dy of 200 moves 25 pixels at a time. The
// steps imitate a hand, so the pull is seen growing instead of jumping to its end.
void sendFeedDrag(QWidget* to, int dy) {
    const QPointF from(to->width() / 2.0, 160);
    auto send = [&](QEvent::Type t, QPointF at, Qt::MouseButtons held) {
        QMouseEvent e(t, at, to->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 8; ++step) send(QEvent::MouseMove, from + QPointF(0, dy * step / 8.0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPointF(0, dy), Qt::NoButton);
}

}  // namespace

// A desktop user finds the refresh: the button by the title, the wheel
// turned on past the top, a drag down from the top, F5. Each shows the
// spinner while the feed loads and brings another user's new post in; a
// short wheel turn or drag springs back without a request.
TEST_F(CommunityPageTest, TheFeedLoadsAgainByButtonWheelDragAndKey) {
    signInWithFeed({pagePost("p1", "Amy", "第一条", 0)});
    CommunityPage* page = openPage();
    ASSERT_TRUE(loaded(page));
    ASSERT_TRUE(page->refreshButton()->isVisible());
    EXPECT_EQ(page->refreshButton()->accessibleName(), QStringLiteral("刷新动态"));
    QWidget* viewport = page->scrollArea()->viewport();
    // Counts the loads since the log was last cleared.
    auto feedLoads = [&] { return int(requestsTo("/plenkapi/api/posts").size()); };

    const struct {
        FeedRefreshWay way;
        const char* what;
    } ways[] = {{FeedRefreshWay::Button, "the button"}, {FeedRefreshWay::Wheel, "the wheel"},
                {FeedRefreshWay::Drag, "a drag"}, {FeedRefreshWay::F5, "F5"}};
    // Numbers the rounds, so each way waits for a post that no earlier round brought in; an old
    // card cannot pass for a new load.
    int round = 0;
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        const QString id = QStringLiteral("new%1").arg(++round);
        // The 150 ms delay keeps the load running long enough for the spinner to be checked.
        server.route("GET", "/plenkapi/api/posts",
                     {.body = pageFeed({pagePost(id, "Bob", "新的动态", 0), pagePost("p1", "Amy", "第一条", 0)}), .delayMs = 150});
        // Lets requests still under way arrive before the log is cleared, so that they are not
        // counted in this round.
        spin(20);
        server.clearRequests();
        switch (w.way) {
        case FeedRefreshWay::Button: QTest::mouseClick(page->refreshButton(), Qt::LeftButton); break;
        case FeedRefreshWay::Wheel:
            // The wheel has no release, so the refresh starts once it has rested for kWheelRestMs;
            // the clock steps just past that. A drag needs no such wait, because letting go of the
            // button ends it.
            sendFeedWheel(viewport, 3);
            EXPECT_GT(page->pullRefresh()->pull(), 0) << "the spinner follows the wheel";
            EXPECT_EQ(feedLoads(), 0) << "nothing until the wheel rests";
            clock.advance(TovraPullRefresh::kWheelRestMs + 20);
            break;
        case FeedRefreshWay::Drag: sendFeedDrag(viewport, 200); break;
        case FeedRefreshWay::F5: QTest::keyClick(page, Qt::Key_F5); break;
        }
        EXPECT_TRUE(page->pullRefresh()->refreshing()) << "the spinner turns while it loads";
        clock.advanceInFrames(10);
        if (round == 1) tovra::test::saveShot(root.get(), QStringLiteral("community-refreshing"));
        ASSERT_TRUE(waitUntil([&] {
            clock.advanceInFrames(2);
            return page->body()->card(id) != nullptr;
        })) << "the new post shows";
        // Exactly one load for each way: a wheel of three notches or a drag of eight moves must
        // not ask more than once.
        EXPECT_EQ(feedLoads(), 1);
        clock.advanceInFrames(400);
        EXPECT_FALSE(page->pullRefresh()->refreshing());
        EXPECT_EQ(page->pullRefresh()->pull(), 0) << "the spinner went back up";
    }

    // Too short a pull goes back and asks nothing.
    server.clearRequests();
    // One notch where three were enough, and 60 pixels where 200 were. Both stay under the
    // threshold and must spring back.
    sendFeedWheel(viewport, 1);
    clock.advance(TovraPullRefresh::kWheelRestMs + 20);
    sendFeedDrag(viewport, 60);
    clock.advanceInFrames(400);
    spin(50);
    EXPECT_EQ(feedLoads(), 0);
    EXPECT_FALSE(page->pullRefresh()->refreshing());
    // Scrolled down, the wheel scrolls the list and pulls nothing.
    server.route("GET", "/plenkapi/api/posts", {.body = pageFeed({pagePost("a", "Bob", kPageLongText, 2), pagePost("b", "Bob", kPageLongText, 2),
                                                                  pagePost("c", "Bob", kPageLongText, 2), pagePost("d", "Bob", kPageLongText, 2)})});
    page->refresh();
    ASSERT_TRUE(waitUntil([&] { clock.advanceInFrames(2); return page->body()->card("d") || page->body()->tileCount() == 4; }));
    root->resize(1024, 600);
    clock.advanceInFrames(10);
    // Off the top by 200, so the wheel has a list to scroll. The log is cleared after the reload
    // above, which would otherwise count as a load.
    page->scrollArea()->verticalScrollBar()->setValue(200);
    server.clearRequests();
    sendFeedWheel(viewport, 3);
    clock.advance(TovraPullRefresh::kWheelRestMs + 20);
    spin(50);
    EXPECT_EQ(feedLoads(), 0);
    EXPECT_EQ(page->pullRefresh()->pull(), 0);
}

// Relative times move on with the page's poll and when the tab comes back;
// the cover's inbox pill shows the count the app's own poll read.
TEST_F(CommunityPageTest, TimesStayLiveAndThePillShowsTheAppsUnreadCount) {
    const QJsonArray comments{QJsonObject{{"id", "c1"}, {"nick", "Bob"}, {"text", "早"}, {"ts", qint64(1797325200000)}}};
    QJsonObject post = pagePost("p1", "Amy", "刚发的", 0, false, comments);
    const qint64 now = Clock::nowMs();
    // One minute old at the start, which makes the later labels simple sums: the age is 60 s plus
    // whatever the clock is moved on.
    post["ts"] = now - 60 * 1000;
    signInWithFeed({post});
    CommunityPage* page = openPage();
    ASSERT_TRUE(loaded(page));
    // The app in front, as a user's window is (an offscreen one never is).
    page->feed()->setResumed(true);
    CommunityPostCard* card = page->body()->card(QStringLiteral("p1"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->shownTime(), timeAgoAt(now - 60 * 1000, now));
    const QString commentBefore = card->commentRows().first()->shownTime();

    // Three minutes on: the poll's next tick moves every time on screen.
    const QDateTime start = Clock::now();
    // 60 + 180 = 240 s, so the label must become four minutes, but only after the poll ticks;
    // moving the clock alone repaints nothing.
    Clock::setFixed(start.addSecs(180));
    EXPECT_EQ(card->shownTime(), timeAgoAt(now - 60 * 1000, now)) << "until the tick";
    ASSERT_TRUE(page->feed()->polling());
    // The cast holds because openPage built the page with this timer type. Advancing by one whole
    // period gives the tick.
    static_cast<SteppedCommunityPollTimer*>(page->feed()->pollTimer())->advance(CommunityFeed::kPollPeriod);
    EXPECT_EQ(card->shownTime(), QStringLiteral("4分钟前"));
    EXPECT_EQ(card->commentRows().first()->shownTime(), commentBefore) << "an hour-old comment still reads the same";

    // Hidden for ten minutes and shown again: the times move at once.
    page->hide();
    // Counted from the original start and not from the last step: 60 + 780 = 840 s is fourteen
    // minutes, and 780 - 180 = 600 s is the time spent hidden.
    Clock::setFixed(start.addSecs(780));
    page->show();
    clock.advanceInFrames(5);
    card = page->body()->card(QStringLiteral("p1"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->shownTime(), QStringLiteral("14分钟前"));
    // Showing the page again may start a load; it is left to finish so that a late answer cannot
    // disturb the badge checks.
    ASSERT_TRUE(loaded(page));

    // The app state's poll read two unread: the pill says so.
    EXPECT_TRUE(page->inboxButton()->badge().isEmpty());
    // Sets the count in the app state directly, without a request, so the pill can have it only by
    // following that state and not from the page's own inbox, which is empty.
    app().setUnread(2);
    clock.advanceInFrames(2);
    EXPECT_EQ(page->inboxButton()->badge(), QStringLiteral("2"));
    EXPECT_EQ(page->inboxButton()->accessibleName(), QStringLiteral("收件箱，2 条未读"));
}
