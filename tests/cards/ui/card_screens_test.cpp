// The card screens as a user meets them: a face's picture found in the
// asset, the shipped copy, the cache or the storage (a real HTTP server on
// 127.0.0.1), the placeholder when none has it; the prompt after seven game
// rounds; the draw dialog turning on a stepped clock; the collection's grids
// with grey locked tiles; the zoom; and the home card. Pictures at the phone,
// tablet and wide sizes in both looks land under test-shots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include "app/shell_hooks.h"
#include "app/tovra_app.h"
#include "cards/card_catalog.h"
#include "cards/card_draw.h"
#include "cards/ui/card_collection.h"
#include "cards/ui/card_draw_dialog.h"
#include "cards/ui/card_face_image.h"
#include "home/ui/cards/home_cards.h"
#include "services/cache_files.h"
#include "services/image_store.h"
#include "services/prefs.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "support/wait_task.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/image_cache.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_toast.h"
#include "widgets/fit_text.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// A picture of one flat colour, so a single sampled pixel tells whether it is on screen. The PNG
// is written through the buffer straight into the returned bytes, and the default 60 x 80 matches
// the size kIndex states for test/1.
QByteArray pngOf(QColor colour, int w = 60, int h = 80) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "png");
    return out;
}

// The shipped catalogue plus three storage faces only the test server has.
const char* kIndex = R"({"categories":[
  {"id":"spring","name":"春日絮语","cards":[{"id":"spring/01","file":"spring/01.webp"},{"id":"spring/02","file":"spring/02.webp"}]},
  {"id":"test","name":"测试","cards":[{"id":"test/1","file":"t/red.png","w":60,"h":80},{"id":"test/2","file":"t/卡 面.png"},
                                     {"id":"test/3","file":"t/missing.png"}]},
  {"id":"welcome","name":"初见","cards":[{"id":"welcome/first","file":"assets/images/logo.webp","w":512,"h":512}]}]})";

// Runs the whole app window against a local server. Two kinds of time are kept apart: animations
// and timers move with the stepped clock, while loading and saving are real work that has to be
// waited for. A test therefore uses settle for the first and waitUntil, waitForDraw or settled for
// the second.
class CardScreensTest : public AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        // The file roots move to the temporary directory and both image caches are emptied before
        // the window exists. A picture left from an earlier test would otherwise be found locally,
        // and the origin and request checks would no longer hold.
        CacheFiles::setRootsForTests(tempPath(u"cache"_s), tempPath(u"support"_s));
        ImageStore::resetForTests();
        ImageCache::instance().clearLiveImages();
        CardCatalog::resetForTests();
        // Storage pictures now resolve to the test server, so the base has to be set before a face
        // image is created.
        CardCatalog::setStorageBase(server.url(u"/storage"_s));
        waitTask(CardCatalog::ensureLoaded());  // the shipped index, then the test's over it
        ASSERT_TRUE(CardCatalog::_applyRaw(QString::fromUtf8(kIndex)));
        // Paths are compared in their encoded form, so the face whose file name holds Chinese
        // characters and a space gets its picture only if the client encodes it exactly so. Other
        // storage paths answer 404, which is how test/3 comes to fail, and the remaining paths get
        // an empty JSON object.
        server.setHandler([](const HttpRequest& r) -> HttpReply {
            if (r.path() == "/storage/card/t/red.png" || r.path() == "/storage/card/t/%E5%8D%A1%20%E9%9D%A2.png")
                return {.headers = {{"Content-Type", "image/png"}}, .body = pngOf(QColor(220, 30, 30))};
            if (r.path().startsWith("/storage/")) return {.status = 404, .body = "{}"};
            return {.body = "{}"};
        });
        // Registers the prompt that the tests later raise through ShellHooks; TearDown takes the
        // hooks out again.
        installCardDrawPrompt();
        TovraApp::setThemeApplier([](bool dark) { TovraContext::applyAppTheme(dark); });
        root = std::make_unique<TovraApp>();
        root->resize(390, 844);
        root->show();
        settle(400);
        // Requests sent while the window started do not belong to the test.
        server.clearRequests();
    }
    // The window goes first, since its widgets still use the hooks, the catalogue and the caches
    // reset after it. The theme and the reduced motion flag are put back because they are global
    // and would colour the next test.
    void TearDown() override {
        root.reset();
        ShellHooks::reset();
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        spin(20);
        CardCatalog::resetForTests();
        ImageStore::resetForTests();
        ImageCache::instance().clearLiveImages();
        CacheFiles::setRootsForTests({}, {});
        AppStateFixture::TearDown();
    }
    // Moves the stepped clock by ms, then lets the event loop run briefly so that work queued by
    // the animations gets done. The short spin does not move the stepped clock.
    void settle(int ms) {
        clock.advanceInFrames(ms);
        spin(10);
    }
    // The id must be in the installed index: the result of byId is dereferenced without a check.
    static CardFace faceOf(const QString& id) { return *CardCatalog::byId(id); }
    Navigator* nav() const { return root->navigator(); }
    // Finds a T on the topmost route, either as the route's own widget or somewhere below it. Null
    // means that there is no route, no widget or no T, so the tests use it both to fetch a dialog
    // and to prove that one is closed.
    template <typename T>
    T* top() const {
        Route* r = nav()->top();
        if (!r || !r->widget()) return nullptr;
        if (auto* d = qobject_cast<T*>(r->widget())) return d;
        return r->widget()->findChild<T*>();
    }
    // Empty when no toast is up, which lets a wait poll for the text.
    QString toast() const {
        auto* t = qobject_cast<ToastBubble*>(AppToast::current());
        return t ? t->message() : QString();
    }
    // A null point stands for the centre of the widget. QPoint(0, 0) is null as well, so the very
    // corner cannot be clicked this way.
    static void click(QWidget* w, QPoint at = {}) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
    }
    // The draw saves through the preferences' writer before its dialog opens:
    // wait for that (real work, not time), without moving the stepped clock.
    CardDrawDialog* waitForDraw() {
        CardDrawDialog* d = nullptr;
        // The condition stores the dialog while testing for it, so d is still null if the wait
        // gives up; callers check for that.
        waitUntil([&] { return (d = top<CardDrawDialog>()) != nullptr; });
        return d;
    }
    // Waits for a face image to leave its loading phase.
    bool settled(CardFaceImage* img) {
        // Each poll also steps the clock by a frame, so loading that depends on a timer can go on.
        // Shown and failed both count as settled; the caller has to tell them apart.
        return waitUntil([&] {
            clock.advance(16);
            return img->phase() == CardFaceImage::Phase::shown || img->phase() == CardFaceImage::Phase::failed;
        });
    }
    // Every size and look, saved as test-shots/<name>-<size>-<look>.png.
    void shots(const QString& name, const std::function<QWidget*()>& show, int settleMs) {
        // Takes six pictures: three sizes in each of two looks. The show callback runs anew for
        // each of them, because the popups are closed after every shot, so it must open its dialog
        // and set up again whatever the last run used up.
        const QList<std::pair<QString, QSize>> sizes = {
            {u"phone"_s, QSize(390, 844)}, {u"tablet"_s, QSize(1024, 768)}, {u"wide"_s, QSize(1440, 900)}};
        for (const bool dark : {false, true}) {
            TovraContext::applyAppTheme(dark);
            for (const auto& [label, size] : sizes) {
                root->resize(size);
                settle(50);
                QWidget* w = show();
                // A fatal assertion returns from this helper only: the remaining shots are
                // skipped, but the calling test goes on.
                ASSERT_NE(w, nullptr) << qPrintable(name);
                settle(settleMs);
                // With settleMs 0 the caller has stopped the clock at a chosen moment, so waiting
                // for pictures may only spin the event loop. A clock step here would carry a
                // half-turned card further.
                waitUntil([&] {
                    if (settleMs > 0) clock.advance(16);
                    else spin(5);
                    for (auto* img : w->findChildren<CardFaceImage*>())
                        if (img->phase() == CardFaceImage::Phase::loading) return false;
                    return true;
                });
                // Time for pictures that have just loaded to finish fading in.
                if (settleMs > 0) settle(300);
                saveShot(root.get(), name + u"-"_s + label + (dark ? u"-dark"_s : u"-light"_s));
                // Closes whatever show opened, down to the first route that is not a popup, so the
                // next size starts from the bare page.
                nav()->popUntil([](Route* r) { return !r->isPopup(); });
                settle(400);
            }
        }
    }

    // Declared before root, so it is destroyed after it: the window's animations never outlive
    // their clock.
    SteppingAnimationDriver clock;
    std::unique_ptr<TovraApp> root;
};

}  // namespace

// One case for each place a picture can come from. Origin, phase and the exact list of requests
// are checked together, so a face that looks right but was fetched needlessly still fails.
TEST_F(CardScreensTest, FacePicturesComeFromAssetCopyCacheStorageOrThePlaceholder) {
    // One face already in the image store's cache; it must not be fetched.
    const QString cachedUrl = server.url(u"/storage/card/t/cached.png"_s);
    // The server has no cached.png and would answer 404, so this face can only be shown from the
    // store.
    waitTask(ImageStore::put(cachedUrl, pngOf(QColor(20, 160, 40))));
    CardFace cached = faceOf(u"test/1"_s);
    cached.id = u"test/cached"_s;
    cached.file = u"t/cached.png"_s;
    struct Case {
        const char* what;
        CardFace face;
        CardFaceImage::Origin origin;
        QByteArray fetched;  // the one request expected, empty for none
    } cases[] = {
        {"an asset face reads the app asset", faceOf(u"welcome/first"_s), CardFaceImage::Origin::asset, {}},
        {"a shipped face reads its copy", faceOf(u"spring/02"_s), CardFaceImage::Origin::bundled, {}},
        {"a cached face reads the cache", cached, CardFaceImage::Origin::cache, {}},
        {"any other is fetched", faceOf(u"test/1"_s), CardFaceImage::Origin::remote, "/storage/card/t/red.png"},
        {"through the encoded path", faceOf(u"test/2"_s), CardFaceImage::Origin::remote,
         "/storage/card/t/%E5%8D%A1%20%E9%9D%A2.png"},
        {"a missing picture keeps the placeholder", faceOf(u"test/3"_s), CardFaceImage::Origin::none,
         "/storage/card/t/missing.png"},
    };
    for (const Case& c : cases) {
        // The list of requests must cover this case alone.
        server.clearRequests();
        CardFaceImage img(c.face, 240, 8.0);
        img.resize(120, 160);
        ASSERT_TRUE(settled(&img)) << c.what;
        EXPECT_EQ(img.origin(), c.origin) << c.what;
        const bool shown = c.origin != CardFaceImage::Origin::none;
        EXPECT_EQ(img.phase(), shown ? CardFaceImage::Phase::shown : CardFaceImage::Phase::failed) << c.what;
        // The 240 given to the constructor bounds the decoded width: the asset face, listed as 512
        // wide, must come out no wider than that.
        EXPECT_LE(img.image().width(), 240) << c.what;
        QStringList paths;
        for (const HttpRequest& r : server.requests()) paths << QString::fromUtf8(r.path());
        EXPECT_EQ(paths, c.fetched.isEmpty() ? QStringList() : QStringList{QString::fromUtf8(c.fetched)}) << c.what;
        // What the user sees in the middle: the picture, or the placeholder's surface.
        settle(400);
        const QImage seen = img.grab().toImage();
        // The server's pictures have a red of 220, so above 180 means the fetched picture and
        // below 140 means it is absent, with room for blending at either side.
        const QColor mid = seen.pixelColor(seen.width() / 2, seen.height() / 4);
        if (c.origin == CardFaceImage::Origin::remote) EXPECT_GT(mid.red(), 180) << c.what;
        if (!shown) EXPECT_LT(mid.red(), 140) << c.what << ": the placeholder, not a picture";
    }
    // Decoded once: a second view of a face shows at once, without a fade.
    CardFaceImage again(faceOf(u"test/1"_s), 240);
    EXPECT_EQ(again.phase(), CardFaceImage::Phase::shown);
    EXPECT_DOUBLE_EQ(again.fade(), 1.0);
}

// The seventh round returns true, ticks the notifier once and grants one credit. That single
// credit then serves all three answers, so the drawing case has to come last: the first two must
// leave it unspent for the next prompt.
TEST_F(CardScreensTest, SevenGameRoundsRaiseOnePromptAndItsAnswersDecideTheDraw) {
    int ticks = 0;
    QObject::connect(&app().cardPromptTick, &Notifier::changed, [&] { ++ticks; });
    for (int round = 1; round <= 6; ++round) EXPECT_FALSE(waitTask(app().noteGameRound()));
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(waitTask(app().noteGameRound()));
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(app().cardCredits(), 1);

    struct Case {
        const char* what;
        const char* press;  // object name, or "outside"
        bool draws;
    } cases[] = {{"later", "card-draw-later", false}, {"outside", "outside", false}, {"now", "card-draw-now", true}};
    for (const Case& c : cases) {
        ShellHooks::openCardDrawPrompt(root.get(), app().cardCredits());
        settle(400);
        auto* dialog = top<PaperDialog>();
        ASSERT_NE(dialog, nullptr) << c.what;
        EXPECT_NE(findLabel(dialog, u"完成 7 局游戏"_s), nullptr);
        EXPECT_NE(findLabel(dialog, u"获得一次卡面抽取机会，现在翻开一张吗？\n当前待抽 1 次"_s), nullptr);
        // The point (5, 5) lies in the dialog widget but off its paper, so the click counts as one
        // outside.
        if (std::string(c.press) == "outside") click(dialog, QPoint(5, 5));
        else click(dialog->findChild<AccentButton*>(QString::fromLatin1(c.press)));
        // The refusing answers get the same time to settle as the drawing one, so a dialog opened
        // by mistake would have appeared by the check.
        settle(600);
        if (c.draws) waitForDraw();
        settle(400);
        EXPECT_EQ(top<CardDrawDialog>() != nullptr, c.draws) << c.what;
        EXPECT_EQ(app().cardCredits(), c.draws ? 0 : 1) << c.what;
    }
    // Drawn through the prompt: owned now, the dialog shows it.
    auto* drawn = top<CardDrawDialog>();
    ASSERT_NE(drawn, nullptr);
    // The id is saved before the dialog opens, so it can be read back at once.
    EXPECT_TRUE(Prefs::getStringList(u"tovra_cards_owned"_s).contains(drawn->face().id));
}

// Starts with two credits. Opening the dialog spends one, which is why the button offers one more
// draw, and the second draw spends the other.
TEST_F(CardScreensTest, TheDrawDialogTurnsRevealsAndDrawsAgainOnTheNextCredit) {
    waitTask(Prefs::setInt(u"tovra_card_credits"_s, 2));
    showCardDrawOverlay(root.get());
    auto* d = waitForDraw();
    ASSERT_NE(d, nullptr);
    settle(300);
    EXPECT_EQ(d->titleText(), u"卡面抽取"_s);
    EXPECT_TRUE(d->hintShown());
    EXPECT_FALSE(d->keepButton()->isHidden());
    EXPECT_EQ(d->againButton()->label(), u"再抽一次 (1)"_s);
    // About 1300 ms have now passed on the stepped clock, which must stay short of kAutoTurnMs;
    // otherwise the card would turn by itself before the tap.
    settle(1000);  // risen, still face down
    ASSERT_FALSE(d->controller()->flipping());
    saveShot(root.get(), u"card-draw-back-phone-light"_s);
    // A tap on the back turns it at once.
    click(d, d->cardRect().center().toPoint());
    settle(CardDrawController::kFlipMs + 100);
    EXPECT_TRUE(d->controller()->revealed());
    EXPECT_EQ(d->titleText(), u"卡面已收下"_s);
    EXPECT_FALSE(d->hintShown());
    EXPECT_EQ(d->statusText(), u"已收入卡面收藏"_s);
    // Both pills side by side under the card, inside the window.
    ASSERT_TRUE(d->againButton()->isVisible());
    EXPECT_GT(d->againButton()->y(), d->cardRect().bottom());
    EXPECT_EQ(d->againButton()->y(), d->keepButton()->y());
    EXPECT_LT(d->againButton()->geometry().right(), d->keepButton()->x());
    EXPECT_GT(d->againButton()->x(), 0);
    settle(400);
    saveShot(root.get(), u"card-draw-revealed-phone-light"_s);
    // The pointer turns null when the dialog is destroyed, so it proves a real close; d must not
    // be used after that.
    QPointer<CardDrawDialog> first(d);
    // "再抽一次" closes it and, 200 ms later, opens the next draw, which has no such button.
    click(d->againButton());
    // Still inside the 200 ms gap: the next draw has not started, so its credit is unspent.
    settle(150);
    EXPECT_EQ(app().cardCredits(), 1);
    settle(600);
    // Both halves are needed: until the old dialog is gone, top could return it in place of the
    // new one.
    waitUntil([&] { return first.isNull() && top<CardDrawDialog>() != nullptr; });
    auto* next = top<CardDrawDialog>();
    ASSERT_NE(next, nullptr);
    settle(300);
    EXPECT_TRUE(first.isNull()) << "the first dialog has closed";
    EXPECT_EQ(app().cardCredits(), 0);
    EXPECT_TRUE(next->againButton()->isHidden());
    click(next->keepButton());
    settle(400);
    EXPECT_EQ(top<CardDrawDialog>(), nullptr);
    // Nothing left: the toast and no dialog.
    showCardDrawOverlay(root.get());
    waitUntil([&] { return !toast().isEmpty(); });
    settle(300);
    EXPECT_EQ(top<CardDrawDialog>(), nullptr);
    EXPECT_EQ(toast(), u"还没有抽卡机会"_s);
}

// The index holds six cards, two in spring, three in test and one in welcome. The saved gone/1 is
// not among them, so the count reads 1 of 6. The window is 390 wide, below the break at 560, hence
// three columns.
TEST_F(CardScreensTest, TheCollectionShowsOwnedAndGreyLockedTilesAndTheDrawPill) {
    waitTask(Prefs::setStringList(u"tovra_cards_owned"_s, {u"test/1"_s, u"gone/1"_s}));
    waitTask(Prefs::setInt(u"tovra_card_credits"_s, 1));
    showCardCollection(root.get());
    settle(400);
    auto* dialog = top<CardCollectionDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->loaded());
    CardCollectionBody* body = dialog->body();
    EXPECT_EQ(body->columns(), 3);
    EXPECT_EQ(body->countText(), u"已收集 1 / 6 · 抽到才会点亮"_s);
    EXPECT_EQ(body->drawPill()->label(), u"抽卡 1"_s);
    EXPECT_TRUE(body->drawPill()->isVisible());
    // The object name carries both the state and the id, so finding the tile already proves that
    // it was built as owned or locked.
    CardTile* owned = body->findChild<CardTile*>(u"card-tile-owned:test/1"_s);
    CardTile* locked = body->findChild<CardTile*>(u"card-tile-locked:test/2"_s);
    ASSERT_NE(owned, nullptr);
    ASSERT_NE(locked, nullptr);
    ASSERT_TRUE(settled(owned->image()));
    ASSERT_TRUE(settled(locked->image()));
    settle(400);
    // Both pictures are pure red: the owned one stays red, the locked one is grey and dim.
    const QImage o = owned->grab().toImage(), l = locked->grab().toImage();
    const QColor oc = o.pixelColor(o.width() / 2, o.height() * 3 / 4), lc = l.pixelColor(l.width() / 2, l.height() * 3 / 4);
    // The server's red is 220, 30, 30, so an untouched picture keeps its green low. Weighted by
    // luminance the same colour comes to a grey of about 70, well under the 120 allowed for the
    // locked tile.
    EXPECT_GT(oc.red(), 180);
    EXPECT_LT(oc.green(), 80);
    EXPECT_LE(std::abs(lc.red() - lc.green()), 3) << "grey: " << qPrintable(lc.name());
    EXPECT_LE(std::abs(lc.green() - lc.blue()), 3);
    EXPECT_LT(lc.red(), 120);
    // Arrows walk the grids, across categories.
    owned->setFocus(Qt::TabFocusReason);
    // Gives an empty string when the focus is not on a tile, so a lost focus fails the comparison
    // instead of crashing.
    const auto focusedId = [&] {
        auto* t = qobject_cast<CardTile*>(QApplication::focusWidget());
        return t ? t->face().id : QString();
    };
    // From test/1, Right goes to test/2 in the second column; Up keeps that column and lands on
    // spring/02 in the grid above; Left goes to spring/01, and Down returns to test/1 in the first
    // column.
    QTest::keyClick(owned, Qt::Key_Right);
    EXPECT_EQ(focusedId(), u"test/2"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(focusedId(), u"spring/02"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(focusedId(), u"spring/01"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(focusedId(), u"test/1"_s);
    // A locked tile says how to light it; an owned one opens the zoom.
    click(locked);
    settle(100);
    EXPECT_EQ(toast(), u"抽到这张后才会点亮"_s);
    click(owned);
    settle(400);
    auto* zoom = top<CardZoom>();
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->caption(), u"测试 · 1"_s);
    click(zoom->findChild<TovraGlassIconButton*>(u"card-zoom-close"_s));
    settle(400);
    EXPECT_EQ(top<CardZoom>(), nullptr);
    // Drawing from the pill lights a tile and the pill goes with the last credit.
    click(body->drawPill());
    auto* draw = waitForDraw();
    settle(400);
    ASSERT_NE(draw, nullptr);
    // The count rises from 1 to 2 only if the draw brings a card not yet owned. The collection
    // lies open under the dialog, so it has to refresh in place.
    EXPECT_EQ(body->countText(), u"已收集 2 / 6 · 抽到才会点亮"_s);
    EXPECT_FALSE(body->drawPill()->isVisible());
    click(draw->closeButton());
    settle(400);
    // The same dialog as before, not a new one: closing the draw uncovers it.
    EXPECT_EQ(top<CardCollectionDialog>(), dialog);
    click(body->backButton());
    settle(400);
    EXPECT_EQ(top<CardCollectionDialog>(), nullptr);
}

TEST_F(CardScreensTest, TheHomeCardSaysSoWhileTheCatalogueIsEmpty) {
    // Drops the index that SetUp installed. The entry must then show its empty state in place of
    // figures such as 0 of 0.
    CardCatalog::resetForTests();  // nothing loaded yet
    CardCollectionEntry entry(root.get());
    entry.setGeometry(10, 10, 300, 160);
    entry.show();
    settle(50);
    EXPECT_NE(entry.findChild<QWidget*>(u"card-entry-empty"_s), nullptr);
    EXPECT_EQ(entry.findChild<QWidget*>(u"card-entry-owned"_s), nullptr);
    // The catalogue arrives: the card turns to its figures.
    ASSERT_TRUE(CardCatalog::_applyRaw(QString::fromUtf8(kIndex)));
    // The entry is already on screen, so it has to rebuild its content when the app state
    // notifies.
    app().notify();
    settle(50);
    EXPECT_NE(entry.findChild<QWidget*>(u"card-entry-owned"_s), nullptr);
}

TEST_F(CardScreensTest, TheHomeCardShowsTheFiguresAndOpensTheCollection) {
    waitTask(Prefs::setStringList(u"tovra_cards_owned"_s, {u"spring/01"_s, u"test/1"_s}));
    // Width and height act separately: 140 wide loses the arrow but keeps the hint, and 100 high
    // loses the hint but keeps the arrow. The lowest bit of form() is set for the narrow layout.
    struct Case {
        QSize size;
        bool arrow, hint;
    } cases[] = {{{300, 160}, true, true}, {{140, 160}, false, true}, {{300, 100}, true, false}};
    for (const Case& c : cases) {
        CardCollectionEntry entry(root.get());
        entry.setGeometry(QRect(QPoint(10, 10), c.size));
        entry.show();
        settle(50);
        auto* owned = entry.findChild<TovraFitText*>(u"card-entry-owned"_s);
        ASSERT_NE(owned, nullptr);
        EXPECT_EQ(owned->text(), u"2"_s);
        EXPECT_EQ(entry.findChild<TovraFitText*>(u"card-entry-total"_s)->text(), u"/ 6"_s);
        EXPECT_EQ(entry.findChild<QWidget*>(u"card-entry-hint"_s) != nullptr, c.hint) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(entry.total(), 6);
        EXPECT_EQ(entry.form() & 1, c.arrow ? 0 : 1) << "narrow: no arrow, the small tile";
        for (const bool dark : {false, true}) {
            TovraContext::applyAppTheme(dark);
            settle(50);
            saveShot(&entry, u"card-entry-%1x%2-%3"_s.arg(c.size.width()).arg(c.size.height()).arg(dark ? u"dark"_s : u"light"_s));
        }
        // Back to the light look, so the next case is built as the first one was.
        TovraContext::applyAppTheme(false);
    }
    CardCollectionEntry entry(root.get());
    entry.setGeometry(10, 10, 300, 160);
    entry.show();
    settle(50);
    click(&entry);
    settle(400);
    EXPECT_NE(top<CardCollectionDialog>(), nullptr);
}

// Makes pictures for the eye; apart from the dialog having to open, nothing about them is checked.
TEST_F(CardScreensTest, Pictures) {
    waitTask(Prefs::setStringList(u"tovra_cards_owned"_s, {u"spring/01"_s, u"test/1"_s, u"welcome/first"_s}));
    waitTask(Prefs::setInt(u"tovra_card_credits"_s, 3));
    shots(u"card-collection"_s, [&]() -> QWidget* {
        showCardCollection(root.get());
        settle(400);
        return top<CardCollectionDialog>();
    }, 300);
    shots(u"card-zoom"_s, [&]() -> QWidget* {
        // The tile serves only to open the zoom and is given up straight away, so the zoom must
        // manage without it.
        auto* tile = new CardTile(faceOf(u"spring/01"_s), true, root.get());
        tile->setGeometry(40, 200, 90, 120);
        tile->show();
        tile->open();
        tile->deleteLater();
        settle(400);
        return top<CardZoom>();
    }, 300);
    shots(u"card-draw-midflip"_s, [&]() -> QWidget* {
        // Each call spends a credit and adds spring/02 to the owned set, so both are written
        // afresh before every shot.
        waitTask(Prefs::setInt(u"tovra_card_credits"_s, 2));
        // Everything else owned: the draw brings the kite.
        QStringList others;
        for (const CardFace& f : CardCatalog::all())
            if (f.id != u"spring/02"_s) others << f.id;
        waitTask(Prefs::setStringList(u"tovra_cards_owned"_s, others));
        showCardDrawOverlay(root.get());
        auto* d = waitForDraw();
        if (!d) return nullptr;
        settle(300);
        // The 300 ms already settled are taken off the wait for the automatic turn; three fifths
        // of the flip then put the card just past edge-on, with its front showing. The 0 passed to
        // shots keeps the clock there.
        clock.advanceInFrames(CardDrawController::kAutoTurnMs - 300 + CardDrawController::kFlipMs * 3 / 5);
        return d;
    }, 0);
}
