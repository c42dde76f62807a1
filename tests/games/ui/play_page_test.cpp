// "/play" on screen against a real back end on 127.0.0.1: what the page
// shows before, during and after a draw, the cooldown line, the list with
// its own-draw row, the screenshot saved as a PNG, and shots of the page.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "games/ui/game_loader.h"
#include "games/ui/play_page.h"
#include "services/share_sheet.h"
#include "services/prefs.h"
#include "support/app_state_fixture.h"
#include "support/game_page_shots.h"
#include "support/stepping_driver.h"
#include "toolkit/clock.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;
using tovra::test::SteppingAnimationDriver;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// Fixture that fixes the stored identity, the back end's answers and the animation time, so that
// open() gives a loaded page and frames() moves it on by known steps. Replies still arrive through
// the real event loop, so a draw needs both: frames() for the animation and waitUntil() for the
// answer.
class PlayPageTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        // The id and guest name are stored before init() runs, so the app starts up with them
        // already in place.
        waitTask(Prefs::setString(u"tovra_gid"_s, u"dev-play"_s));
        waitTask(Prefs::setString(u"tovra_guest_name"_s, u"游客·松"_s));
        waitTask(app().init());
        const qint64 now = Clock::nowMs();
        // One clock reading serves all three records, which are one minute, one hour and one day
        // old. The second has no name, which brings out the guest word in its row.
        server.route("GET", "/plenkapi/api/play",
                     {.body = QStringLiteral(R"({"cd":0,"records":[
                        {"t":"只能刀人","ts":%1,"name":"游客·阿木"},
                        {"t":"螃蟹（只能AD移动）","ts":%2},
                        {"t":"哑巴甜双（有路人的情况下，选一位路人与其哑巴甜双互动，不打字不说话，只给枪贴图、蹲下、摇头、点头等）","ts":%3,"name":"小鹿"}]})")
                                  .arg(now - 60000)
                                  .arg(now - 3600000)
                                  .arg(now - 86400000)
                                  .toUtf8()});
        // The cooldown is in milliseconds: 300000 is the 5:00 that the button shows after a draw.
        server.route("POST", "/plenkapi/api/play",
                     {.body = QStringLiteral(R"({"t":"全程只能使用鬼魅","ts":%1,"cd":300000,"records":[]})").arg(now).toUtf8()});
    }
    // Time moves in whole 16 ms steps, so the span is rounded up: frames(700) makes 44 steps, 704
    // ms. The clock moves before the driver, so animation callbacks already read the new time.
    void frames(int ms) {
        for (int t = 0; t < ms; t += 16) {
            Clock::advance(16);
            driver.advance(16);
        }
    }
    std::unique_ptr<PlayPage> open(QSize size = {390, 844}) {
        auto page = std::make_unique<PlayPage>(std::optional<std::uint64_t>(11));
        page->resize(size);
        page->show();
        QApplication::processEvents();
        // EXPECT, because ASSERT returns without a value and does not compile in a function that
        // returns a page. After a timeout the test goes on with a page that is still loading.
        EXPECT_TRUE(waitUntil([&] { return !page->controller().loading(); }));
        QApplication::processEvents();
        return page;
    }
    SteppingAnimationDriver driver;
};

}  // namespace

TEST_F(PlayPageTest, TheRouteOpensThePage) {
    std::unique_ptr<QWidget> page(buildPlayPage());
    EXPECT_NE(dynamic_cast<PlayPage*>(page.get()), nullptr);
}

TEST_F(PlayPageTest, ADrawFromPressToTheListedResult) {
    auto page = open();
    EXPECT_EQ(page->drawButton()->label(), u"开始抽取"_s);
    EXPECT_EQ(page->drawButton()->buttonStyle(), TovraButtonStyle::accent);
    // isVisible() is also false under a hidden parent; open() has shown the page, so this speaks
    // for the line itself.
    EXPECT_FALSE(page->cooldownLine()->isVisible());
    EXPECT_EQ(page->resultView()->text(), PlayDrawController::initialHint());
    EXPECT_EQ(page->community()->bodyState(), u"rows"_s);
    const QStringList rows = page->community()->rowTexts();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].startsWith(u"游客·阿木 "_s));
    EXPECT_TRUE(rows[1].startsWith(u"游客 "_s));  // no name: the guest word, the disc shows 客
    QTest::mouseClick(page->drawButton(), Qt::LeftButton);
    EXPECT_EQ(page->drawButton()->label(), u"停止抽取"_s);
    frames(700);
    ASSERT_TRUE(waitUntil([&] { return !page->controller().drawing(); }));
    QApplication::processEvents();
    EXPECT_EQ(page->resultView()->text(), u"全程只能使用鬼魅"_s);
    EXPECT_EQ(page->drawButton()->label(), u"冷却中 5:00"_s);
    EXPECT_EQ(page->drawButton()->buttonStyle(), TovraButtonStyle::surface);
    EXPECT_TRUE(page->cooldownLine()->isVisible());
    EXPECT_EQ(page->cooldownLine()->text(), u"冷却中 · 剩余 5:00"_s);
    // Neither reply lists this draw among its records, so the row comes from the page's own
    // result.
    EXPECT_TRUE(page->community()->rowTexts().first().startsWith(u"你 "_s));
    EXPECT_TRUE(page->community()->rowTexts().first().endsWith(u"全程只能使用鬼魅"_s));
    // 94 steps make 1504 ms, more than one second and less than two, so the label drops by one.
    frames(1500);
    EXPECT_EQ(page->drawButton()->label(), u"冷却中 4:59"_s);
}

TEST_F(PlayPageTest, TheListsOwnStates) {
    // Replaces the fixture's route, and has to come before open(), which waits for the first load.
    server.route("GET", "/plenkapi/api/play", {.body = R"({"cd":0,"records":[]})"});
    auto page = open();
    EXPECT_EQ(page->community()->bodyState(), u"empty"_s);
    server.route("GET", "/plenkapi/api/play", {.status = 503, .body = "down"});
    waitTask(page->controller().refreshRemote(false));
    EXPECT_EQ(page->community()->bodyState(), u"error"_s);
}

namespace {
// Keeps what the page hands over.
class PlayRecordingSheet : public ShareSheet {
public:
    // The list is borrowed and has to outlive the sheet.
    explicit PlayRecordingSheet(QList<ShareRequest>* into) : m_into(into) {}
    QCoro::Task<> share(ShareRequest request) override {
        m_into->append(std::move(request));
        co_return;
    }

private:
    QList<ShareRequest>* m_into;
};
}  // namespace

TEST_F(PlayPageTest, TheScreenshotGoesToTheShareSheetAsAPng) {
    auto page = open();
    QList<ShareRequest> shared;
    ShareSheet::setForTests(std::make_unique<PlayRecordingSheet>(&shared));
    waitTask(page->shareShot());
    // Done before the first ASSERT can leave the test, since the sheet points at a local list. It
    // also sets up the share without a sheet at the end.
    ShareSheet::setForTests(nullptr);
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0].text, u"Tovra · 玩法抽签"_s);
    ASSERT_EQ(shared[0].files.size(), 1);
    const ShareFile& file = shared[0].files[0];
    // The name carries the time of the share, so this matches only while the clock stands still in
    // between.
    EXPECT_EQ(file.fileName, u"tovra_play_"_s + QString::number(Clock::nowMs()) + u".png"_s);
    EXPECT_EQ(file.mimeType, u"image/png"_s);
    const QImage shot = QImage::fromData(file.bytes, "PNG");
    // QSize times a factor rounds each side to the nearest pixel: 101 becomes 253.
    EXPECT_EQ(shot.size(), page->resultCard()->size() * 2.5);
    // Without a sheet the page stays as it is (a toast says why).
    waitTask(page->shareShot());
    EXPECT_EQ(page->resultView()->text(), PlayDrawController::initialHint());
}

TEST_F(PlayPageTest, Shots) {
    for (int state = 0; state < 2; ++state) {
        tovra::test::shootGamePage(
            u"play-%1"_s.arg(state == 0 ? u"ready"_s : u"cooling"_s),
            [] { return new PlayPage(std::optional<std::uint64_t>(5)); },
            [&](QWidget* w) {
                auto* page = static_cast<PlayPage*>(w);
                waitUntil([&] { return !page->controller().loading(); });
                if (state == 1) {
                    page->controller().press();
                    frames(700);
                    waitUntil([&] { return !page->controller().drawing(); });
                    // The next size opens ready again, then draws itself.
                    waitTask(Prefs::setInt(u"tovra_play_cooldown"_s, 0));
                }
                QApplication::processEvents();
            });
    }
}
