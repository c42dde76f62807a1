/*
 * Drives the cook page as a user would, inside a real Navigator, against a test server and an
 * animation clock moved by hand. The server answers from the fixture's lists and flags at the
 * moment a request arrives, so a test fills them before it opens the page. Two kinds of waiting
 * are needed: settle() moves animations on, and waitUntil() lets network replies come in. Most
 * tests call openLoaded(), act on the page or its widgets, then check the page's state, the
 * widgets and the requests sent. A few plain tests at the side cover the fridge form and the
 * random draw without any page.
 */
#include <QApplication>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <iostream>

#include <gtest/gtest.h>

#include "widgets/lazy_page.h"

#include "app/routes.h"
#include "cook/food_draw.h"
#include "cook/fridge_form.h"
#include "cook/recipe_list.h"
#include "cook/ui/cook_controls.h"
#include "cook/ui/cook_page.h"
#include "cook/ui/cook_seams.h"
#include "cook/ui/cook_views.h"
#include "cook/ui/food_sheet.h"
#include "cook/ui/fridge_dialog.h"
#include "services/cache_files.h"
#include "services/image_store.h"
#include "services/prefs.h"
#include "toolkit/motion_value.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/image_cache.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_image.h"
#include "widgets/app_toast.h"
#include "widgets/cover_flight.h"
#include "widgets/glass_tab_bar.h"
#include "widgets/hint_chip.h"
#include "widgets/pull_refresh.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;
using namespace tovra::test;

namespace {

// A plate seen from above in the recipe's colour, for the covers.
QByteArray cookCoverPng(int seed) {
    // The hue steps by 47 per seed and wraps at 360, so neighbouring seeds look clearly different:
    // seed 1 gives 47, seed 8 gives 376 - 360 = 16.
    QImage img(360, 360, QImage::Format_RGB32);
    const QColor base = QColor::fromHsv((seed * 47) % 360, 110, 230);
    img.fill(base.lighter(130));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 248, 242));
    p.drawEllipse(QPointF(180, 185), 150, 150);
    p.setBrush(base);
    p.drawEllipse(QPointF(180, 185), 105, 100);
    p.setBrush(base.darker(140));
    // The factors 37 and 53 scatter the seven spots without a random source. For i = 3 the centre
    // is x = 130 + 11 and y = 140 + 69, and the remainders keep every spot inside the inner plate.
    for (int i = 0; i < 7; ++i) p.drawEllipse(QPointF(130 + (i * 37) % 100, 140 + (i * 53) % 90), 16, 12);
    p.setBrush(QColor(90, 160, 80));
    p.drawEllipse(QPointF(215, 220), 14, 9);
    // The painter must let go of the image before it is encoded.
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "png");
    return out;
}

// The cover's path is made from the id, and reply() draws a picture for any path of that kind.
// Without a cover the field stays empty and nothing is requested for it.
Recipe cookRecipe(const QString& id, const QString& name, qint64 updated, QList<CookIngredient> ings = {}, bool cover = true) {
    Recipe r;
    r.id = id;
    r.name = name;
    r.updatedAt = updated;
    r.ingredients = std::move(ings);
    if (cover) r.cover = u"/img/"_s + id + u".png"_s;
    return r;
}

// Each recipe goes through its own JSON text and is parsed again, so the reply has the form the
// app itself writes, with fields added on top.
QJsonArray cookJson(const QList<Recipe>& list) {
    QJsonArray out;
    for (const Recipe& r : list) {
        // The back end's own fields ride along.
        QJsonObject o = QJsonDocument::fromJson(r.toJson().toJson()).object();
        o.insert(u"updatedAt"_s, r.updatedAt);
        if (r.owner) o.insert(u"owner"_s, *r.owner);
        out.append(o);
    }
    return out;
}

class CookPageTest : public AppStateFixture {
protected:
    void SetUp() override {
        // The base fixture goes first, as the server and the app state used below are its own.
        AppStateFixture::SetUp();
        // The disk caches move into a temporary directory before the image store is reset, so no
        // cover from another test or from the user's real cache can be found.
        CacheFiles::setRootsForTests(m_cache.filePath(u"cache"_s), m_cache.filePath(u"support"_s));
        ImageStore::resetForTests();
        // The handler reads the fixture's fields on each request, so a flag flipped in the middle
        // of a test applies to the next one.
        server.setHandler([this](const HttpRequest& r) { return reply(r); });
        nav = new Navigator;
        nav->setRouteFactory(&TovraRoutes::onGenerateRoute);
        nav->resize(390, 844);
        Route::Options o;
        o.transition = Route::Transition::None;
        // A plain page lies at the bottom so the cook page has something to be popped off to.
        nav->push(new Route(o, [](Route&) { return new QLabel(u"底页"_s); }));
        nav->show();
        // Focus belongs to the active window, and the keyboard checks ask QApplication for the
        // focused widget.
        QApplication::setActiveWindow(nav);
        Navigator::setRoot(nav);
        QApplication::processEvents();
    }
    void TearDown() override {
        // The global pointer is cleared before the navigator is deleted, so nothing can reach a
        // dead one in between.
        Navigator::setRoot(nullptr);
        delete nav;
        // Reduced motion, the theme, the image caches and the cache roots are global and would
        // otherwise leak into the next test.
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        ImageStore::resetForTests();
        ImageCache::instance().clearLiveImages();
        CacheFiles::setRootsForTests({}, {});
        AppStateFixture::TearDown();
    }

    // Answers every request of these tests. Paths not listed get an empty object, so side requests
    // such as those of the sign-in need no entry of their own.
    HttpReply reply(const HttpRequest& r) {
        const QByteArray p = r.path();
        // The path's hash picks one of 13 seeds, so a given cover keeps its colour however often
        // it is fetched.
        if (p.startsWith("/plenkapi/img/"))
            return {.headers = {{"Content-Type", "image/png"}}, .body = cookCoverPng(int(qHash(p) % 13))};
        // A held reply stays open until server.release(). Its body is an empty object, so the load
        // that was held brings no recipes.
        if (p == "/plenkapi/api/cook" && holdCookLoad) return {.body = "{}", .held = true};
        if (p == "/plenkapi/api/cook")
            return {.body = QJsonDocument(QJsonObject{{u"recipes"_s, cookJson(own)},
                                                      {u"shopping"_s, shoppingJson},
                                                      {u"fridge"_s, fridgeJson}})
                                .toJson(QJsonDocument::Compact)};
        if (p == "/plenkapi/api/cook/square")
            return {.body = QJsonDocument(QJsonObject{{u"recipes"_s, cookJson(square)}}).toJson(QJsonDocument::Compact)};
        if (p == "/plenkapi/api/cook/shopping" || p == "/plenkapi/api/cook/fridge") {
            // The failure comes before the items are looked at, so a refused save hands out no
            // ids.
            if (failSaves) return {.status = 500, .body = R"({"err":"服务器忙"})"};
            const QString key = p.endsWith("shopping") ? u"shopping"_s : u"fridge"_s;
            QJsonArray items = r.json().toObject().value(key).toArray();
            // Entries that arrive without an id get the next number, whichever of the two lists
            // they belong to, and the others keep theirs. The whole list goes back, as the page
            // replaces its own with it.
            for (qsizetype i = 0; i < items.size(); ++i) {
                QJsonObject o = items[i].toObject();
                if (o.value(u"id"_s).toString().isEmpty()) o.insert(u"id"_s, u"id"_s + QString::number(++ids));
                items[i] = o;
            }
            return {.body = QJsonDocument(QJsonObject{{u"ok"_s, true}, {key, items}}).toJson(QJsonDocument::Compact)};
        }
        if (p == "/plenkapi/api/cook/recipe/delete") return {.body = R"({"ok":true})"};
        return {.body = "{}"};
    }

    // The window is sized before the page is built, so its first layout is already the one under
    // test. Without a transition the page stands at once.
    CookPage* openPage(int w = 390, int h = 844) {
        nav->resize(w, h);
        Route::Options o;
        o.transition = Route::Transition::None;
        o.name = u"/cook"_s;
        nav->push(new Route(o, [](Route&) { return new CookPage; }));
        settle();
        // Gives null when something other than a bare cook page is on top.
        return qobject_cast<CookPage*>(nav->top()->widget());
    }
    // Signs in before the page exists, so the page opens into a loaded library and not the login
    // gate.
    CookPage* openLoaded(int w = 390, int h = 844) {
        signInAs(u"阿梨"_s);
        CookPage* page = openPage(w, h);
        EXPECT_TRUE(waitUntil([&] { return page->loaded() && !page->loading(); }));
        // The square arrives with a request of its own and may lag behind the recipes. Its size is
        // compared with the fixture's, so an empty square needs no waiting.
        waitUntil([&] { return page->square().size() == square.size(); });
        settle();
        return page;
    }
    // Moves animation time on in frames, so intermediate frames run as well. It does not wait for
    // the server.
    void settle(int ms = 400) { clock.advanceInFrames(ms); }
    void tap(QWidget* w) {
        // A failed assertion leaves just this helper, and the test itself goes on. A missing
        // widget is therefore reported without being clicked.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    static QString toast() {
        // An empty string stands for no toast on screen.
        auto* bubble = qobject_cast<ToastBubble*>(AppToast::current());
        return bubble ? bubble->message() : QString();
    }
    int requestsOf(const QByteArray& path) const { return int(requestsTo(path).size()); }

    QTemporaryDir m_cache;
    SteppingAnimationDriver clock;
    Navigator* nav = nullptr;
    // What the server holds. A change here reaches the page with its next load and not before.
    QList<Recipe> own;
    QList<Recipe> square;
    QJsonArray shoppingJson;
    QJsonArray fridgeJson;
    // Makes the shopping and the fridge save answer with status 500; loads still work.
    bool failSaves = false;
    // The recipes' load is answered only on release(), whatever else the
    // sign-in sends first.
    bool holdCookLoad = false;
    // The last id handed out to a saved entry. The first new one in a test becomes id1.
    int ids = 0;
};

}  // namespace

TEST_F(CookPageTest, SignedOutShowsTheGateAndSigningInAndOutLoadsAndEmpties) {
    own = {cookRecipe(u"a"_s, u"番茄牛腩"_s, 5)};
    shoppingJson = {QJsonObject{{u"id"_s, u"s1"_s}, {u"text"_s, u"牛奶"_s}, {u"done"_s, false}}};
    CookPage* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleLabel()->text(), u"食谱日记"_s);
    EXPECT_EQ(page->subtitleLabel()->text(), u"登录后开始"_s);
    EXPECT_FALSE(page->searchRow()->isVisible());
    EXPECT_FALSE(page->newButton()->isVisible());
    EXPECT_EQ(page->bodyKind(), CookPageRules::Body::loginGate);
    // Signed out, the tab does change but the gate stays in front of it, and no load is sent.
    page->switchTab(u"shopping"_s);
    EXPECT_EQ(page->tab(), u"shopping"_s);
    EXPECT_EQ(page->bodyKind(), CookPageRules::Body::loginGate);
    EXPECT_EQ(requestsOf("/plenkapi/api/cook"), 0);

    // The first load shows the skeleton until its reply.
    holdCookLoad = true;
    // Switches back to the recipes while still signed out. The hold is already set, because
    // signing in starts the load.
    page->switchTab(u"recipes"_s);
    signInAs(u"阿梨"_s);
    settle();
    EXPECT_EQ(page->bodyKind(), CookPageRules::Body::skeleton);
    // The request has now reached the server. The skeleton is checked again after more time has
    // passed, so it hangs on the reply and not on a timer.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    settle();
    EXPECT_EQ(page->bodyKind(), CookPageRules::Body::skeleton);
    // Lowered before the release, so the load further down is answered straight away.
    holdCookLoad = false;
    server.release();
    ASSERT_TRUE(waitUntil([&] { return page->loaded() && !page->loading(); }));
    settle();
    EXPECT_EQ(page->bodyKind(), CookPageRules::Body::grid);
    EXPECT_EQ(page->titleLabel()->text(), u"食谱库"_s);
    EXPECT_TRUE(page->searchRow()->isVisible());
    EXPECT_TRUE(page->newButton()->isVisible());
    // The released reply was an empty object, so a second load is needed to bring the recipe and
    // the shopping entry.
    page->load();
    ASSERT_TRUE(waitUntil([&] { return page->recipes().size() == 1 && !page->loading(); }));
    // The server sent no owner with the recipe. The page marks its own recipes as mine and fills
    // in the name of the signed-in user.
    EXPECT_TRUE(page->recipes()[0].mine);
    EXPECT_EQ(page->recipes()[0].owner, u"阿梨"_s);
    EXPECT_EQ(page->shopping().size(), 1);

    waitTask(app().logout());
    settle();
    EXPECT_TRUE(page->recipes().isEmpty());
    EXPECT_TRUE(page->square().isEmpty());
    EXPECT_TRUE(page->shopping().isEmpty());
    // Logging out also takes back the loaded state, not just the lists.
    EXPECT_FALSE(page->loaded());
    EXPECT_EQ(page->bodyKind(), CookPageRules::Body::loginGate);
}

TEST_F(CookPageTest, TabsSlideClearTheFilterAndFetchTheSquareAgain) {
    own = {cookRecipe(u"a"_s, u"番茄牛腩"_s, 5)};
    own[0].tags = {u"家常"_s};
    square = {cookRecipe(u"q"_s, u"广场菜"_s, 3)};
    CookPage* page = openLoaded();
    // A category and a search text are set so that the first change of tab has something to clear.
    page->setCategory(u"家常"_s);
    page->searchField()->lineEdit()->setText(u"牛"_s);
    EXPECT_EQ(page->query(), u"牛"_s);

    struct Step {
        QString tab;
        int dir;
        CookPageRules::Body body;
    };
    // Each step starts from the tab of the one before: from recipes to shopping slides by 1, from
    // there back to the square by -1, and so on.
    const QList<Step> steps = {{u"shopping"_s, 1, CookPageRules::Body::shopping},
                               {u"square"_s, -1, CookPageRules::Body::grid},
                               {u"find"_s, 1, CookPageRules::Body::find},
                               {u"recipes"_s, -1, CookPageRules::Body::grid}};
    for (const Step& s : steps) {
        // Counted before the switch, so the square's tab must add exactly one request to whatever
        // was fetched earlier.
        const int fetched = requestsOf("/plenkapi/api/cook/square");
        page->switchTab(s.tab);
        EXPECT_EQ(page->slideDir(), s.dir) << s.tab.toStdString();
        // Checked before any time passes: the slide has begun but not ended, and settle() then
        // carries it to its end.
        EXPECT_TRUE(page->switching());
        settle();
        EXPECT_FALSE(page->switching());
        EXPECT_EQ(page->bodyKind(), s.body);
        EXPECT_TRUE(page->category().isEmpty());
        EXPECT_TRUE(page->query().isEmpty());
        EXPECT_TRUE(page->searchField()->lineEdit()->text().isEmpty());
        if (s.tab == u"square") EXPECT_TRUE(waitUntil([&] { return requestsOf("/plenkapi/api/cook/square") == fetched + 1; }));
    }
    // The find segments slide too.
    page->switchTab(u"find"_s);
    settle();
    // The fridge is the segment shown first, so going to the dishes slides forward and returning
    // slides back.
    page->setFindSeg(u"dish"_s);
    EXPECT_EQ(page->slideDir(), 1);
    page->setFindSeg(u"fridge"_s);
    EXPECT_EQ(page->slideDir(), -1);
    settle();

    // "吃什么" opens the draw and keeps the tab; its entry shows as selected meanwhile.
    tap(page->tabBar()->strip()->findChildren<Pressable*>().value(2));
    EXPECT_TRUE(page->foodOpen());
    EXPECT_EQ(page->tab(), u"find"_s);
    // The third entry is lit while the draw is open, although the tab beneath is still find. Once
    // the draw closes, the fourth is lit again.
    EXPECT_EQ(page->tabBar()->currentIndex(), 2);
    ASSERT_NE(nav->top()->widget()->findChild<CookFoodSheet*>(), nullptr);
    nav->maybePop();
    settle();
    EXPECT_FALSE(page->foodOpen());
    EXPECT_EQ(page->tabBar()->currentIndex(), 3);
}

TEST_F(CookPageTest, GridColumnsFollowTheWidth) {
    // The times fall from 100 to 89, so r0 is the newest and the cards stand in the order r0 to
    // r11. The arrow keys at the end rely on that.
    for (int i = 0; i < 12; ++i) own.append(cookRecipe(u"r"_s + QString::number(i), u"菜"_s + QString::number(i), 100 - i));
    CookPage* page = openLoaded();
    struct Case {
        int width, height;
        int columns;
        bool wide, duo;
    };
    // 700 × 900 is a dual-screen device: the rail, no tab bar, no back button.
    for (const Case& c : {Case{390, 844, 2, false, false}, Case{620, 1100, 3, false, false}, Case{700, 900, 3, false, true},
                          Case{899, 1100, 4, false, false}, Case{1024, 768, 4, true, false}, Case{1440, 900, 5, true, false}}) {
        // One page goes through all sizes, so this also checks that a living page adapts and not
        // just a new one.
        nav->resize(c.width, c.height);
        settle();
        ASSERT_NE(page->gridView(), nullptr);
        // At 1024 there are four columns although gridFor() gives five from 1020 on: the side
        // navigation takes its share, and the grid counts by the width it has left.
        EXPECT_EQ(page->gridView()->columns(), c.columns) << c.width;
        EXPECT_EQ(page->wide(), c.wide) << c.width;
        EXPECT_EQ(page->duo(), c.duo) << c.width;
        EXPECT_EQ(page->sideNav()->isVisible(), c.wide) << c.width;
        EXPECT_EQ(page->tabBar()->isVisible(), !c.wide && !c.duo) << c.width;
        // Beside the rail or the side navigation there is no back button, so a width of 899 has
        // one and 1024 has none.
        EXPECT_EQ(page->backButton()->isVisible(), c.width < 900 && !c.duo) << c.width;
        // Cards are built for the rows in view, not for the whole list.
        EXPECT_LE(page->gridView()->builtCards().size(), 12);
        // At least one full row must exist, or the check above would pass with an empty grid.
        EXPECT_GE(page->gridView()->builtCards().size(), std::min(12, c.columns));
    }
    // Arrows walk the grid (five columns here), Enter opens the focused card.
    CookRecipeCard* first = page->gridView()->cardFor(u"r0"_s);
    // The last size above was 1440 wide, hence the five columns: right leads from r0 to r1, and
    // down from there to 1 + 5, r6.
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), page->gridView()->cardFor(u"r1"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), page->gridView()->cardFor(u"r6"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(page->detail());
    EXPECT_EQ(page->detail()->id, u"r6"_s);
}

// An empty library, then the first saved recipe: its card is in the grid at
// once, at every width, with no chip to click first.
TEST_F(CookPageTest, TheFirstSavedRecipeShowsInTheGridAtOnce) {
    // Every width comes up once in light and once in dark, and each round opens a page of its own.
    for (const auto& [size, dark] : {std::pair{QSize(390, 844), false}, {QSize(1024, 768), true}, {QSize(1440, 900), false},
                                     {QSize(390, 844), true}, {QSize(1024, 768), false}, {QSize(1440, 900), true}}) {
        SCOPED_TRACE(size.width());
        TovraContext::applyAppTheme(dark);
        // The server's list stays empty throughout, so a card can only come from what the editor
        // returned.
        own.clear();
        CookPage* page = openLoaded(size.width(), size.height());
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->gridView(), nullptr);
        // The empty state has to be there first, or its absence at the end would say nothing.
        EXPECT_NE(page->findChild<QWidget*>(u"cook-grid-empty"_s), nullptr);
        // Stands in for the recipe editor: it returns a finished recipe at once, with no form to
        // fill in.
        CookSeams::setEditor([](QWidget*, std::optional<Recipe>) -> QCoro::Task<std::optional<Recipe>> {
            co_return cookRecipe(u"first"_s, u"番茄炒蛋"_s, 200);
        });
        tap(page->newButton());
        // The tap has already run the editor to its end, so the seam is put back before a failed
        // assertion could leave the test early.
        CookSeams::setEditor({});
        settle();
        ASSERT_EQ(page->recipes().size(), 1);
        CookGridView* grid = page->gridView();
        ASSERT_NE(grid, nullptr);
        CookRecipeCard* card = grid->cardFor(u"first"_s);
        ASSERT_NE(card, nullptr) << "the card is built";
        EXPECT_TRUE(card->isVisible());
        EXPECT_EQ(card->titleText(), u"番茄炒蛋"_s);
        // A visible widget may still lie outside the page, so the card's rectangle is mapped onto
        // the page and checked there.
        const QRect onPage(card->mapTo(page, QPoint(0, 0)), card->size());
        EXPECT_TRUE(page->rect().intersects(onPage)) << "inside the page";
        EXPECT_TRUE(grid->scrollArea()->isVisible());
        const QWidget* empty = page->findChild<QWidget*>(u"cook-grid-empty"_s);
        // Both ways of going count, the view deleted or merely hidden.
        EXPECT_TRUE(!empty || !empty->isVisible()) << "the empty state is gone";
        saveShot(nav, u"cook-first-recipe-%1%2"_s.arg(size.width()).arg(dark ? u"-dark"_s : QString()));
        // This round's page is taken off before the next size, so pages do not pile up.
        nav->pop();
        settle();
    }
}

TEST_F(CookPageTest, PullingDownAtTheTopReloadsTheListOrTheSquare) {
    for (int i = 0; i < 12; ++i) own.append(cookRecipe(u"r"_s + QString::number(i), u"菜"_s + QString::number(i), 100 - i));
    square = {cookRecipe(u"q"_s, u"广场菜"_s, 3)};
    CookPage* page = openLoaded();
    // The reload's reply waits for the test.
    QByteArray hold;
    // Wraps the usual replies and holds back the first request for the named path. The name is
    // then cleared, so a later fetch of the same path passes.
    server.setHandler([this, &hold](const HttpRequest& r) {
        HttpReply rep = reply(r);
        if (!hold.isEmpty() && r.path() == hold) {
            rep.held = true;
            hold.clear();
        }
        return rep;
    });
    struct Case {
        QString tab;
        int drag;  // pointer travel down, from the middle of the first card
        bool reduced;
        bool scrolled;
        QByteArray path;
        bool reloads;
    };
    const QList<Case> cases = {
        {u"recipes"_s, 200, false, false, "/plenkapi/api/cook", true},
        {u"recipes"_s, 90, false, false, "/plenkapi/api/cook", false},  // short of the threshold
        {u"recipes"_s, 200, true, false, "/plenkapi/api/cook", true},
        {u"recipes"_s, 200, false, true, "/plenkapi/api/cook", false},  // not at the top
        {u"square"_s, 200, false, false, "/plenkapi/api/cook/square", true},
    };
    for (const Case& c : cases) {
        const std::string what = c.tab.toStdString() + " " + std::to_string(c.drag) + (c.reduced ? " reduced" : "");
        Motion::setReduced(c.reduced);
        // Taken before the switch. For the square a load newer than this must come in; for the
        // other tab any earlier one will do.
        const int squareLoads = page->squareLoads();
        page->switchTab(c.tab);
        settle();
        // Opening the square asks for it again: its reply must be in before the drag starts.
        ASSERT_TRUE(waitUntil([&] {
            return page->squareLoads() > (c.tab == u"square"_s ? squareLoads : 0) && !page->square().isEmpty();
        })) << what;
        settle();
        CookGridView* grid = page->gridView();
        ASSERT_NE(grid, nullptr) << what;
        TovraPullRefresh* pull = grid->pullRefresh();
        ASSERT_NE(pull, nullptr);
        // Scrolled by 60 the list is no longer at its top, which alone must keep the drag from
        // becoming a pull.
        grid->scrollArea()->verticalScrollBar()->setValue(c.scrolled ? 60 : 0);
        CookRecipeCard* card = grid->builtCards().value(0);
        // With the list scrolled, the drag starts on a card further down, as the first row is
        // partly out of view.
        if (c.scrolled) card = grid->builtCards().value(grid->columns() * 2);
        ASSERT_NE(card, nullptr) << what;
        const int before = requestsOf(c.path);
        // Set just before the drag and for reloading cases alone, so the spinner can be watched
        // while its reply is outstanding.
        if (c.reloads) hold = c.path;
        const QPoint at = card->rect().center();
        QTest::mousePress(card, Qt::LeftButton, {}, at);
        // Moves in steps of 10, as a real pointer would, so the pull grows over several events: 20
        // of them for 200, 9 for 90.
        for (int y = 10; y <= c.drag; y += 10) QTest::mouseMove(card, at + QPoint(0, y));
        // The short drag of 90 counts as a pull as well. Whether it reloads is decided on release.
        EXPECT_EQ(pull->pulling(), !c.scrolled) << what;
        // The press that became a pull is no tap on the card.
        EXPECT_FALSE(card->isPressed()) << what;
        QTest::mouseRelease(card, Qt::LeftButton, {}, at + QPoint(0, c.drag));
        QApplication::processEvents();
        EXPECT_FALSE(page->detail()) << what;
        EXPECT_EQ(pull->refreshing(), c.reloads) << what;
        // With reduced motion the pull jumps to its resting place on release. No animation time
        // has passed at this point.
        if (c.reduced) EXPECT_EQ(pull->pull(), TovraPullRefresh::kThreshold) << what;
        if (c.reloads) {
            // The spinner stays until the reply is in, then goes.
            ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; })) << what;
            EXPECT_EQ(requestsOf(c.path), before + 1) << what;
            settle();
            EXPECT_TRUE(pull->isVisible()) << what;
            server.release();
            ASSERT_TRUE(waitUntil([&] { return !pull->refreshing(); })) << what;
            // With reduced motion the spinner has to be gone without any time passing. Otherwise
            // it may still be animating out here and is checked after the settle below.
            if (c.reduced) {
                EXPECT_EQ(pull->pull(), 0) << what;
                EXPECT_FALSE(pull->isVisible()) << what;
            }
            settle();
            EXPECT_FALSE(pull->isVisible()) << what;
            EXPECT_EQ(grid->shown().size(), c.tab == u"square"_s ? square.size() : own.size()) << what;
        } else {
            settle();
            // A pull that fell short, or never began, sends nothing and leaves no gap at the top.
            EXPECT_EQ(requestsOf(c.path), before) << what;
            EXPECT_EQ(pull->pull(), 0) << what;
        }
        // Back to the top, so the next case does not inherit the scroll position.
        grid->scrollArea()->verticalScrollBar()->setValue(0);
    }
}

TEST_F(CookPageTest, PinnedRecipesComeFirstOnTheOwnListOnly) {
    Prefs::setString(QString::fromUtf16(PrefsCook::kPinnedKey), u",old,"_s);
    // The pinned recipe has the older time, 1 against 9, so without the pin it would come second.
    own = {cookRecipe(u"new"_s, u"新菜"_s, 9), cookRecipe(u"old"_s, u"老菜"_s, 1)};
    square = {cookRecipe(u"new"_s, u"新菜"_s, 9), cookRecipe(u"old"_s, u"老菜"_s, 1)};
    CookPage* page = openLoaded();
    ASSERT_NE(page->gridView(), nullptr);
    EXPECT_EQ(page->gridView()->shown()[0].id, u"old"_s);
    EXPECT_EQ(page->gridView()->cardFor(u"old"_s)->titleText(), u"置顶 · 老菜"_s);
    EXPECT_EQ(page->gridView()->cardFor(u"new"_s)->titleText(), u"新菜"_s);
    page->switchTab(u"square"_s);
    settle();
    // The square holds the same two recipes in its own order. The pin does not move the card
    // there, but its title still carries the mark.
    EXPECT_EQ(page->gridView()->shown()[0].id, u"new"_s);
    EXPECT_EQ(page->gridView()->cardFor(u"old"_s)->titleText(), u"置顶 · 老菜"_s);
}

TEST_F(CookPageTest, TheCoverFliesIntoTheDetailAndBackToItsCard) {
    own = {cookRecipe(u"a"_s, u"番茄牛腩"_s, 5), cookRecipe(u"b"_s, u"青椒炒蛋"_s, 4)};
    CookPage* page = openLoaded(1024, 768);
    CookRecipeCard* card = page->gridView()->cardFor(u"b"_s);
    ASSERT_NE(card, nullptr);
    // Remembered before the click, while the card is still in its place. The rectangle is in
    // global coordinates and is mapped into the navigator below.
    const QRectF cardCover = *card->coverRect();
    // Clicked directly and not with tap(), which would settle and so skip the flight.
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    ASSERT_TRUE(page->detail());
    EXPECT_EQ(page->detail()->id, u"b"_s);
    EXPECT_TRUE(page->flying());
    EXPECT_TRUE(page->detailCoverHidden());
    // After the frame the cover takes off from the card.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // Events were processed but the clock stood still, so the flight is caught exactly where it
    // starts.
    ASSERT_EQ(TovraCoverFlight::activeCount(), 1);
    EXPECT_EQ(TovraCoverFlight::firstLook()->rect.topLeft().toPoint(),
              nav->mapFromGlobal(cardCover.topLeft().toPoint()));
    // The real cover stays hidden while its picture is in the air, so it is not seen twice.
    EXPECT_TRUE(page->detailView()->cover()->hiddenCover());
    // 340 ms of frames are enough for the way in, after which the detail's own cover takes over.
    settle(340);
    EXPECT_EQ(TovraCoverFlight::activeCount(), 0);
    EXPECT_FALSE(page->flying());
    EXPECT_FALSE(page->detailCoverHidden());
    EXPECT_FALSE(page->detailView()->cover()->hiddenCover());
    EXPECT_EQ(page->titleLabel()->text(), u"青椒炒蛋"_s);

    page->back();
    // The detail is closed at once, and the flight back runs over the grid that is already there
    // again.
    EXPECT_FALSE(page->detail());
    EXPECT_EQ(page->hiddenCoverId(), u"b"_s);
    EXPECT_TRUE(page->flying());
    clock.advance(16);
    EXPECT_EQ(TovraCoverFlight::activeCount(), 1);
    ASSERT_NE(page->gridView(), nullptr);
    // On the way back it is the card that hides its cover, until the flight has landed on it.
    EXPECT_TRUE(page->gridView()->cardFor(u"b"_s)->cover()->hiddenCover());
    settle(300);
    EXPECT_EQ(TovraCoverFlight::activeCount(), 0);
    EXPECT_FALSE(page->hiddenCoverId());
    EXPECT_FALSE(page->flying());
    EXPECT_FALSE(page->gridView()->cardFor(u"b"_s)->cover()->hiddenCover());

    // Reduced motion: straight in and out, the cover never hidden.
    Motion::setReduced(true);
    // The card is looked up again, because the grid was left and returned to since the last
    // lookup.
    card = page->gridView()->cardFor(u"a"_s);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_TRUE(page->detail());
    EXPECT_FALSE(page->flying());
    EXPECT_FALSE(page->detailCoverHidden());
    page->back();
    EXPECT_FALSE(page->detail());
    EXPECT_FALSE(page->hiddenCoverId());
    EXPECT_EQ(TovraCoverFlight::activeCount(), 0);
}

TEST_F(CookPageTest, ACoverScrolledAwayFliesBackAsAStripFromTheNearerEdge) {
    Recipe r = cookRecipe(u"a"_s, u"长菜谱"_s, 5);
    // Thirty steps make the detail far taller than the window, so scrolling to the end takes the
    // cover out of sight.
    for (int i = 0; i < 30; ++i) r.steps.append({u"第 "_s + QString::number(i + 1) + u" 步，慢慢炖。"_s, {}, 0});
    own = {r};
    CookPage* page = openLoaded(390, 844);
    CookRecipeCard* card = page->gridView()->cardFor(u"a"_s);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    settle(400);
    QScrollBar* bar = page->detailView()->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle(50);
    page->back();
    // The flight takes off without time moving on, so its look is where it
    // starts (a step here could land before or after its first frame).
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ASSERT_EQ(TovraCoverFlight::activeCount(), 1);
    const QRectF start = TovraCoverFlight::firstLook()->rect;
    // A cover out of view has no place to start from, so the flight begins as a strip 14 high.
    EXPECT_NEAR(start.height(), 14, 0.5);
    // Scrolled up out of the window: the strip stands at its top.
    EXPECT_NEAR(start.top(), nav->mapFromGlobal(nav->window()->mapToGlobal(QPoint(0, 0))).y() + 2, 0.5);
    settle(300);
    EXPECT_EQ(TovraCoverFlight::activeCount(), 0);
}

TEST_F(CookPageTest, ShoppingEditsShowAtOnceTheReplyReplacesThemAndAFailureKeepsThem) {
    CookPage* page = openLoaded();
    page->switchTab(u"shopping"_s);
    settle();
    CookShoppingView* view = page->shoppingView();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->emptyView(), nullptr);
    view->input()->lineEdit()->setText(u"   "_s);
    QTest::keyClick(view->input()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(page->shopping().size(), 0);
    // A blank entry is refused and stays in the field, whereas an accepted one clears it.
    EXPECT_EQ(view->input()->lineEdit()->text(), u"   "_s);
    view->input()->lineEdit()->setText(u"鸡蛋 一盒"_s);
    QTest::keyClick(view->input()->lineEdit(), Qt::Key_Return);
    // The entry is on the list before any reply has come.
    EXPECT_EQ(page->shopping().size(), 1);
    EXPECT_TRUE(view->input()->lineEdit()->text().isEmpty());
    ASSERT_EQ(page->shoppingView()->rows().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !page->shopping().saving(); }));
    // The saved reply has replaced the local list, which shows in the id that the server gave out.
    EXPECT_EQ(page->shopping().items()[0].id, u"id1"_s);

    failSaves = true;
    tap(page->shoppingView()->rows()[0].check);
    ASSERT_TRUE(waitUntil([&] { return !page->shopping().saving(); }));
    // The save failed, yet the tick stays. The user is told by the toast and nothing is rolled
    // back.
    EXPECT_TRUE(page->shopping().items()[0].done);
    EXPECT_EQ(toast(), u"清单保存失败"_s);
    EXPECT_TRUE(page->shoppingView()->rows()[0].text->property("cookStruck").toBool());
    EXPECT_TRUE(page->shoppingView()->rows()[0].text->font().strikeOut());
    // A save sends the whole list and not the one change, with the id from the earlier reply in
    // it.
    EXPECT_EQ(requestsTo("/plenkapi/api/cook/shopping").last().body,
              R"({"shopping":[{"id":"id1","text":"鸡蛋 一盒","done":true}]})");
    // Saves are still failing here, and the removal shows all the same.
    tap(page->shoppingView()->rows()[0].remove);
    EXPECT_TRUE(page->shopping().isEmpty());
    EXPECT_NE(page->shoppingView()->emptyView(), nullptr);
}

TEST_F(CookPageTest, FridgeExpiryTurnsAtMidnightAndTheListIsSavedWhole) {
    fridgeJson = {QJsonObject{{u"id"_s, u"f1"_s}, {u"name"_s, u"牛奶"_s}, {u"qty"_s, u"1"_s}, {u"unit"_s, u"盒"_s}, {u"expDate"_s, u"2026-12-14"_s}},
                  QJsonObject{{u"id"_s, u"f2"_s}, {u"name"_s, u"鸡蛋"_s}, {u"qty"_s, u"6"_s}, {u"unit"_s, u"个"_s}, {u"expDate"_s, u"2026-12-15"_s}},
                  QJsonObject{{u"id"_s, u"f3"_s}, {u"name"_s, u"紫菜"_s}, {u"qty"_s, u"2"_s}, {u"unit"_s, u"袋"_s}}};
    CookPage* page = openLoaded();
    page->switchTab(u"find"_s);
    settle();
    CookFindView* view = page->findView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->segments()->label(0), u"我的冰箱 3"_s);
    EXPECT_EQ(view->segments()->label(1), u"做什么菜"_s);
    const auto expiredFlags = [&] {
        // Asks the page for its view on each call, so the flags come from the rows as they are
        // now.
        QList<bool> out;
        for (const auto& row : page->findView()->fridgeRows()) out.append(row.qtyLine->property("cookExpired").toBool());
        return out;
    };
    // An item is still good on its expiry day: the one dated the 14th is expired and the one dated
    // the 15th is not. An item without a date is not flagged.
    EXPECT_EQ(expiredFlags(), (QList<bool>{true, false, false}));
    EXPECT_EQ(view->fridgeRows()[2].qtyLine->text(), u"2 袋"_s);
    // Five seconds into the 16th, the item dated the 15th has to turn.
    Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(0, 0, 5)));
    // The fixed clock does not run, so the view is told to look at the date again.
    page->findView()->refresh();
    EXPECT_EQ(expiredFlags(), (QList<bool>{true, true, false}));

    failSaves = true;
    tap(page->findView()->fridgeRows()[0].remove);
    ASSERT_TRUE(waitUntil([&] { return !page->fridge().saving(); }));
    // The failed save keeps the removal, so two entries are left for the two taps below.
    EXPECT_EQ(page->fridge().size(), 2);
    EXPECT_EQ(toast(), u"冰箱保存失败"_s);
    failSaves = false;
    // The first row goes each time, as the next one moves up into its place.
    tap(page->findView()->fridgeRows()[0].remove);
    tap(page->findView()->fridgeRows()[0].remove);
    ASSERT_TRUE(waitUntil([&] { return !page->fridge().saving(); }));
    // The last save carries an empty list in full; there is no separate request for deleting one
    // entry.
    EXPECT_EQ(requestsTo("/plenkapi/api/cook/fridge").last().body, R"({"fridge":[]})");
    EXPECT_NE(page->findView()->fridgeEmpty(), nullptr);
    EXPECT_EQ(page->findView()->segments()->label(0), u"我的冰箱 0"_s);
}

TEST_F(CookPageTest, TheFridgeDialogStartsEmptyRefusesABlankNameAndAddsTheItem) {
    CookPage* page = openLoaded();
    page->switchTab(u"find"_s);
    settle();
    tap(page->findView()->addButton());
    auto* dialog = nav->top()->widget()->findChild<CookFridgeDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(findLabel(dialog, u"添加食材"_s), nullptr);
    EXPECT_TRUE(dialog->nameField()->text().isEmpty());
    EXPECT_EQ(dialog->stepper()->text(), u"1"_s);
    EXPECT_TRUE(dialog->unitChip(u"个"_s)->isSelected());
    EXPECT_EQ(dialog->buyText(), u"未设置"_s);
    EXPECT_EQ(dialog->expText(), u"未设置"_s);
    // The step depends on the unit: whole pieces count by 1, grams further down by 0.5, which
    // takes the amount from 1 to 1.5.
    EXPECT_EQ(dialog->stepper()->step(), 1);
    tap(dialog->unitChip(u"克"_s));
    EXPECT_EQ(dialog->stepper()->step(), 0.5);
    tap(dialog->stepper()->plus());
    EXPECT_EQ(dialog->stepper()->text(), u"1.5"_s);

    dialog->nameField()->setText(u"   "_s);
    tap(dialog->saveButton());
    EXPECT_EQ(toast(), u"请填写食材名称"_s);
    // The refused save leaves the very same dialog open, so nothing that was typed is lost.
    ASSERT_EQ(nav->top()->widget()->findChild<CookFridgeDialog*>(), dialog);
    dialog->nameField()->setText(u" 牛腩 "_s);
    tap(dialog->saveButton());
    settle();
    ASSERT_EQ(page->fridge().size(), 1);
    const FridgeItem added = page->fridge().items()[0];
    // The name is stored without its outer blanks, and dates that were not picked are stored as
    // empty strings.
    EXPECT_EQ(added.name, u"牛腩"_s);
    EXPECT_EQ(added.qty, u"1.5"_s);
    EXPECT_EQ(added.unit, u"克"_s);
    EXPECT_TRUE(added.buyDate.isEmpty());
    EXPECT_TRUE(added.expDate.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !page->fridge().saving(); }));
    EXPECT_EQ(page->fridge().items()[0].id, u"id1"_s);
}

TEST(CookFridgeFormTest, DefaultsDatesAndBounds) {
    // This test has no fixture, so it sets the clock itself and resets it at the end.
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    FridgeForm fresh;
    EXPECT_EQ(fresh.heading(), u"添加食材"_s);
    EXPECT_EQ(fresh.buyPickerStart(), QDate(2026, 12, 15));
    // The expiry picker starts a week after today: the 15th plus 7 days is the 22nd.
    EXPECT_EQ(fresh.expPickerStart(), QDate(2026, 12, 22));
    EXPECT_EQ(FridgeForm::firstDate(), QDate(2020, 1, 1));
    EXPECT_EQ(FridgeForm::lastDate(), QDate(2100, 1, 1));
    // Without a name there is no item to return.
    EXPECT_FALSE(fresh.result());
    // An existing item with awkward values: padded name, blank amount, a purchase date without
    // leading zeros and an expiry date with a time behind it.
    FridgeForm edit(FridgeItem{u"x"_s, u" 糖浆 "_s, u"  "_s, u"个"_s, u"2025-3-7"_s, u"2025-03-07T08:00:00"_s});
    EXPECT_EQ(edit.heading(), u"编辑食材"_s);
    EXPECT_FALSE(edit.buyDate);  // no ISO date: unset
    EXPECT_EQ(edit.expPickerStart(), QDate(2025, 3, 7));
    const FridgeItem out = *edit.result();
    EXPECT_EQ(out.id, u"x"_s);
    EXPECT_EQ(out.name, u"糖浆"_s);
    // A blank amount falls back to 1, and the expiry date loses its time and comes back as a plain
    // date.
    EXPECT_EQ(out.qty, u"1"_s);
    EXPECT_EQ(out.buyDate, u""_s);
    EXPECT_EQ(out.expDate, u"2025-03-07"_s);
    // Picking a name also sets its usual unit. Assigning the name directly, as typing does, leaves
    // the unit alone.
    edit.pickName(u"酱油"_s);
    EXPECT_EQ(edit.unit, u"毫升"_s);
    edit.pickName(u"糖浆"_s);
    EXPECT_EQ(edit.unit, u"克"_s);
    edit.name = u"鸡精"_s;  // typed by hand: the unit stays
    EXPECT_EQ(edit.unit, u"克"_s);
    Clock::reset();
}

TEST_F(CookPageTest, TheDishFinderRanksOwnAndSquareRecipesByWhatIsAtHand) {
    const auto ing = [](const QString& n, const QString& g = u"main"_s) { return CookIngredient{n, {}, g}; };
    // Against eggs alone, m1 and m2 hit one of their two main ingredients, s1 hits its only one by
    // containment, and s2 hits nothing. m2 is both in the library and on the square.
    own = {cookRecipe(u"m1"_s, u"番茄炒蛋"_s, 1, {ing(u"番茄"_s), ing(u"鸡蛋"_s), ing(u"盐"_s, u"season"_s)}),
           cookRecipe(u"m2"_s, u"蛋炒饭"_s, 2, {ing(u"米饭"_s), ing(u"鸡蛋"_s)})};
    square = {cookRecipe(u"m2"_s, u"蛋炒饭"_s, 2, {ing(u"米饭"_s), ing(u"鸡蛋"_s)}),
              cookRecipe(u"s1"_s, u"土鸡蛋羹"_s, 3, {ing(u"土鸡蛋"_s)}),
              cookRecipe(u"s2"_s, u"清炒时蔬"_s, 4, {ing(u"青菜"_s)})};
    for (int i = 0; i < 31; ++i) square.append(cookRecipe(u"x"_s + QString::number(i), u"蛋"_s + QString::number(i), 0, {ing(u"鸡蛋"_s), ing(u"葱"_s)}));
    fridgeJson = {QJsonObject{{u"id"_s, u"f1"_s}, {u"name"_s, u"鸡蛋"_s}, {u"qty"_s, u"6"_s}, {u"unit"_s, u"个"_s}}};
    CookPage* page = openLoaded();
    page->switchTab(u"find"_s);
    settle();
    page->setFindSeg(u"dish"_s);
    settle();
    CookFindView* view = page->findView();
    ASSERT_NE(view, nullptr);
    // With nothing entered there are no results and no heading for them.
    EXPECT_EQ(view->resultsTitle(), nullptr);
    view->dishInput()->lineEdit()->setText(u" 鸡蛋 "_s);
    QTest::keyClick(view->dishInput()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(page->dishItems(), QStringList{u"鸡蛋"_s});
    // The view is fetched again because the added item changes what it shows.
    view = page->findView();
    EXPECT_EQ(view->segments()->label(1), u"做什么菜 1"_s);
    view->dishInput()->lineEdit()->setText(u"鸡蛋"_s);
    QTest::keyClick(view->dishInput()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(toast(), u"已经在列表里了"_s);
    // The refused duplicate stays in the field, unlike an accepted entry.
    EXPECT_EQ(view->dishInput()->lineEdit()->text(), u"鸡蛋"_s);
    EXPECT_EQ(page->dishItems().size(), 1);
    // The fridge chip of the same name is lit.
    ASSERT_EQ(view->fridgeChips().size(), 1);
    EXPECT_TRUE(view->fridgeChips()[0]->property("cookOn").toBool());
    // 34 candidates hit; the card list stops at 30, the all-there ones first.
    ASSERT_EQ(view->results().size(), 30);
    // s1 has all its main ingredients at hand, so it leads although it comes from the square. The
    // 34 are m1, m2 once, s1 and the 31 fillers.
    EXPECT_EQ(view->results()[0]->objectName(), u"cook-dish-result:s1"_s);
    int m2 = 0;
    for (Pressable* r : view->results()) m2 += r->objectName() == u"cook-dish-result:m2"_s;
    // The recipe found in both lists may fill one card and no more.
    EXPECT_EQ(m2, 1);
    tap(view->results()[0]);
    ASSERT_TRUE(page->detail());
    EXPECT_EQ(page->detail()->id, u"s1"_s);
    // The detail remembers which list its recipe came from.
    EXPECT_EQ(page->detailFrom(), u"square"_s);
    page->back();
    settle();
    // Tapping the fridge chip takes the typed entry away again.
    tap(page->findView()->fridgeChips()[0]);
    // The chip works as a switch on the same list that typing adds to, so one tap empties it.
    EXPECT_TRUE(page->dishItems().isEmpty());
    EXPECT_EQ(page->findView()->resultsTitle(), nullptr);
}

TEST(CookFoodDrawTest, NeverTheSameTwiceInOneSheet) {
    // A fixed seed makes the draws the same on every run.
    FoodDraw::Drawer d(GameRandom::create(7));
    QString last;
    for (int i = 0; i < 200; ++i) {
        const QString dish = d.drawDish(u"晚餐"_s);
        // No dish comes twice in a row; it may come back later.
        EXPECT_NE(dish, last);
        EXPECT_TRUE(FoodDraw::table()[2].dishes.contains(dish));
        last = dish;
    }
    const QList<Recipe> one = {cookRecipe(u"a"_s, u"一道"_s, 1)};
    // With one recipe there is nothing else to draw, so the repeat is allowed.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d.drawRecipe(one)->id, u"a"_s);
    const QList<Recipe> two = {cookRecipe(u"a"_s, u"一道"_s, 1), cookRecipe(u"b"_s, u"两道"_s, 1)};
    QString lastId = d.drawRecipe(two)->id;
    for (int i = 0; i < 50; ++i) {
        const QString id = d.drawRecipe(two)->id;
        // With two recipes the rule forces them to alternate.
        EXPECT_NE(id, lastId);
        lastId = id;
    }
    EXPECT_FALSE(d.drawRecipe({}));
    int total = 0;
    for (int i = 0; i < FoodDraw::kRollFrames; ++i) total += FoodDraw::rollWaitMs(i);
    // The waits of all frames together. The sheet test below moves its clock just past this sum to
    // catch the end of a roll.
    EXPECT_EQ(total, 929);
    EXPECT_EQ(FoodDraw::rollWaitMs(17), 62);
    struct Drag {
        double dy, vy;
        bool dismiss;
    };
    // More than 90 down dismisses, exactly 90 does not. A quick flick does so after a short way
    // too, as 10 at a speed of 701 shows, while 80 at 100 is neither far nor fast.
    for (const Drag& g : {Drag{91, 0, true}, Drag{90, 0, false}, Drag{80, 100, false}, Drag{10, 701, true}})
        EXPECT_EQ(FoodDraw::dismisses(g.dy, g.vy), g.dismiss) << g.dy << " " << g.vy;
    // A recipe without an emoji gets the pan.
    EXPECT_EQ(FoodDraw::recipeText(cookRecipe(u"a"_s, u"空"_s, 1)), u"🍳 空"_s);
}

TEST_F(CookPageTest, TheDrawRollsEighteenFramesAndOpensADrawnRecipe) {
    own = {cookRecipe(u"a"_s, u"番茄牛腩"_s, 5)};
    CookPage* page = openLoaded();
    page->switchTab(u"food"_s);
    settle();
    auto* sheet = nav->top()->widget()->findChild<CookFoodSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->category(), u"午餐"_s);
    EXPECT_EQ(sheet->text(), u"点一下下面的按钮，今日菜单马上揭晓"_s);
    EXPECT_EQ(sheet->drawButton()->label(), u"开始抽取"_s);
    sheet->draw();
    // Checked before any time passes: the roll starts with the call and the button changes its
    // label with it.
    EXPECT_TRUE(sheet->rolling());
    EXPECT_EQ(sheet->drawButton()->label(), u"正在抽取…"_s);
    sheet->select(u"早餐"_s);  // ignored while rolling
    EXPECT_EQ(sheet->category(), u"午餐"_s);
    // Longer than the 929 ms that the waits add up to, so the roll is over.
    clock.advanceInFrames(1000);
    EXPECT_FALSE(sheet->rolling());
    EXPECT_EQ(sheet->framesShown(), 18);
    const QString first = sheet->text();
    sheet->select(u"午餐"_s);
    // Choosing a category again, even the same one, clears the result and brings back the prompt.
    EXPECT_EQ(sheet->text(), u"点一下下面的按钮，今日菜单马上揭晓"_s);

    // Drags: back into place when short and slow, away when far.
    sheet->dragStart();
    // 80 down at a speed of 100 stays below both limits, so the sheet returns to 0.
    sheet->dragUpdate(80);
    sheet->dragEnd(100);
    settle(200);
    ASSERT_EQ(nav->top()->widget()->findChild<CookFoodSheet*>(), sheet);
    EXPECT_EQ(sheet->dragY(), 0);

    // The user's own recipes form a category of their own, and its prompt counts them.
    sheet->select(QString::fromUtf16(FoodDraw::kMine));
    EXPECT_EQ(sheet->text(), u"从你的 1 道食谱里抽一道"_s);
    sheet->draw();
    // 15 ms past the end of the roll: the recipe is drawn and shown, but its detail is not open
    // yet.
    clock.advanceInFrames(944);
    EXPECT_TRUE(sheet->opening());
    EXPECT_EQ(sheet->text(), u"🍳 番茄牛腩"_s);
    EXPECT_EQ(sheet->drawButton()->label(), u"正在打开…"_s);
    // The drawn name stays readable for a moment. After this time the sheet has closed and the
    // detail is open.
    settle(950);
    ASSERT_TRUE(page->detail());
    EXPECT_EQ(page->detail()->id, u"a"_s);
    EXPECT_FALSE(page->foodOpen());
    Q_UNUSED(first);

    page->switchTab(u"food"_s);
    settle();
    sheet = nav->top()->widget()->findChild<CookFoodSheet*>();
    ASSERT_NE(sheet, nullptr);
    sheet->dragStart();
    // One past the limit of 90, without any speed, is enough to send the sheet away.
    sheet->dragUpdate(91);
    sheet->dragEnd(0);
    settle();
    EXPECT_EQ(nav->top()->widget()->findChild<CookFoodSheet*>(), nullptr);
    EXPECT_FALSE(page->foodOpen());
}

TEST_F(CookPageTest, DeletingAsksNamesTheRecipeAndForgetsItsPin) {
    // Both recipes are pinned, so the end can show that one pin goes and the other stays.
    Prefs::setString(QString::fromUtf16(PrefsCook::kPinnedKey), u"a,b"_s);
    own = {cookRecipe(u"a"_s, u"番茄牛腩"_s, 5), cookRecipe(u"b"_s, u"青椒炒蛋"_s, 4)};
    own[0].mine = true;
    CookPage* page = openLoaded();
    page->openDetail(page->recipes()[0], u"mine"_s);
    settle();
    ASSERT_TRUE(page->detail());
    tap(page->detailView()->findChild<Pressable*>(u"cook-detail-delete"_s));
    QWidget* dialog = nav->top()->widget();
    EXPECT_NE(findLabel(dialog, u"删除《番茄牛腩》？"_s), nullptr);
    tap(dialog->findChild<Pressable*>(u"cook-delete-cancel"_s));
    // Cancelling leaves the list as it was, and the same button must ask again afterwards.
    EXPECT_EQ(page->recipes().size(), 2);
    tap(page->detailView()->findChild<Pressable*>(u"cook-detail-delete"_s));
    tap(nav->top()->widget()->findChild<Pressable*>(u"cook-delete-confirm"_s));
    // The recipe leaves the list after the server's reply, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return page->recipes().size() == 1; }));
    EXPECT_FALSE(page->detail());
    EXPECT_EQ(PrefsCook::pinned(), QStringList{u"b"_s});
    EXPECT_EQ(requestsTo("/plenkapi/api/cook/recipe/delete").last().body, R"({"id":"a"})");
}

TEST_F(CookPageTest, OpensFromItsRouteAndTheSystemBackClosesTheDetailFirst) {
    own = {cookRecipe(u"a"_s, u"番茄牛腩"_s, 5)};
    signInAs(u"阿梨"_s);
    nav->pushNamed(u"/cook"_s);
    // A route opened by name brings its own transition, so it gets more time than the pages that
    // openPage() pushes without one.
    settle(800);
    // A deferred route: the page arrives inside its lazy holder.
    QWidget* holder = nav->top()->widget();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CookPage*>(TovraLazyPage::contentOf(holder)) != nullptr; }));
    auto* page = qobject_cast<CookPage*>(TovraLazyPage::contentOf(holder));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->loaded() && !page->loading(); }));
    page->openDetail(page->recipes()[0], u"mine"_s);
    settle();
    nav->maybePop();
    settle();
    // The first back is used up by closing the detail: the same holder is still on top. The second
    // one leaves the page.
    EXPECT_EQ(nav->top()->widget(), holder);
    EXPECT_FALSE(page->detail());
    nav->maybePop();
    settle(800);
    EXPECT_NE(nav->top()->widget(), holder);
}

// Every tab at the phone, tablet and wide sizes, light and dark, with covers,
// under build/test-shots/cook-*.png. Run by hand:
//   test_cook --gtest_also_run_disabled_tests --gtest_filter='*RendersEveryTab*'
TEST_F(CookPageTest, DISABLED_RendersEveryTab) {
    const auto ing = [](const QString& n, const QString& a, const QString& g = u"main"_s) { return CookIngredient{n, a, g}; };
    const QStringList names = {u"番茄牛腩"_s, u"青椒炒蛋"_s, u"清蒸鲈鱼"_s, u"麻婆豆腐"_s, u"冬瓜丸子汤"_s, u"蒜蓉西兰花"_s,
                               u"可乐鸡翅"_s, u"葱油拌面"_s, u"酸辣土豆丝"_s, u"红烧排骨"_s};
    const QStringList cuisines = {u"家常"_s, u"川菜"_s, u"粤菜"_s};
    // Ten recipes, each a day older than the one before, so the grid keeps the order of the names.
    // The fourth has no cover and shows how a card looks without one.
    for (int i = 0; i < names.size(); ++i) {
        Recipe r = cookRecipe(u"r"_s + QString::number(i), names[i], 1765700000000 - qint64(i) * 86400000,
                              {ing(u"番茄"_s, u"2个"_s), ing(u"鸡蛋"_s, u"3个"_s), ing(u"盐"_s, u"适量"_s, u"season"_s)}, i != 3);
        r.cuisine = cuisines[i % 3];
        r.dishType = u"主菜"_s;
        // Every other recipe has no calories, so cards with and without that line stand side by
        // side; i = 2 gives 130 + 14 = 144.
        r.calories = i % 2 ? 0 : 130 + i * 7;
        r.tags = {cuisines[i % 3], i % 2 ? u"快手"_s : u"下饭"_s};
        r.visibility = i % 3 == 0 ? u"public"_s : u"private"_s;
        r.emoji = u"🍲"_s;
        r.prepMin = 10;
        r.cookMin = 25;
        r.servings = 2;
        r.note = u"牛腩先焯水，番茄分两次下，一半炖烂做汤底，一半出锅前放保留口感。"_s;
        // The three steps show the three forms a step can take: text alone, with a picture, and
        // with a timer of 40 minutes.
        r.steps = {{u"牛腩切块，冷水下锅焯水，撇去浮沫后捞出洗净。"_s, {}, 0},
                   {u"番茄划十字烫去皮，切块；一半先下锅炒出红油。"_s, u"/img/step.png"_s, 0},
                   {u"加入牛腩和热水，小火慢炖。"_s, {}, 40}};
        r.diary = {{u"d1"_s, u"2026-12-10"_s, u"少放了盐"_s, 4, u"汤很浓，下次多放点番茄。"_s, 1}};
        own.append(r);
    }
    Prefs::setString(QString::fromUtf16(PrefsCook::kPinnedKey), u"r2"_s);
    for (int i = 0; i < 6; ++i) {
        // The square starts at the fifth name, so its first cards differ from those of the
        // library.
        Recipe r = cookRecipe(u"q"_s + QString::number(i), names[(i + 4) % names.size()], 50 - i,
                              {ing(u"鸡蛋"_s, u"2个"_s), ing(u"葱"_s, u"1根"_s)});
        r.owner = QStringList{u"小满"_s, u"木木"_s, u"阿青"_s}[i % 3];
        r.visibility = u"public"_s;
        r.cuisine = cuisines[i % 3];
        square.append(r);
    }
    shoppingJson = {QJsonObject{{u"id"_s, u"s1"_s}, {u"text"_s, u"番茄 2个"_s}, {u"done"_s, false}},
                    QJsonObject{{u"id"_s, u"s2"_s}, {u"text"_s, u"牛腩 500克"_s}, {u"done"_s, true}},
                    QJsonObject{{u"id"_s, u"s3"_s}, {u"text"_s, u"香菜"_s}, {u"done"_s, false}}};
    fridgeJson = {QJsonObject{{u"id"_s, u"f1"_s}, {u"name"_s, u"牛奶"_s}, {u"qty"_s, u"1"_s}, {u"unit"_s, u"盒"_s}, {u"expDate"_s, u"2026-12-14"_s}},
                  QJsonObject{{u"id"_s, u"f2"_s}, {u"name"_s, u"鸡蛋"_s}, {u"qty"_s, u"6"_s}, {u"unit"_s, u"个"_s}, {u"expDate"_s, u"2026-12-20"_s}},
                  QJsonObject{{u"id"_s, u"f3"_s}, {u"name"_s, u"番茄"_s}, {u"qty"_s, u"3"_s}, {u"unit"_s, u"个"_s}}};
    CookPage* page = openLoaded();
    struct Size {
        const char* name;
        int w, h;
    };
    // One page is carried through all six pairs of theme and size, so each round has to leave it
    // as the next expects it.
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const Size& s : {Size{"phone", 390, 844}, Size{"tablet", 1024, 768}, Size{"wide", 1440, 900}}) {
            nav->resize(s.w, s.h);
            settle();
            const QString tail = QString::fromLatin1(s.name) + (dark ? u"-dark"_s : u"-light"_s);
            // Takes one picture once the page is at rest. The name joins the view, the size and
            // the theme, as in cook-recipes-phone-dark.
            const auto shot = [&](const QString& what) {
                // Covers load on their own time, so this waits until no visible picture is still
                // loading. Hidden ones are left out.
                waitUntil([&] {
                    for (CookRoundImage* img : page->findChildren<CookRoundImage*>())
                        if (img->isVisible() && img->phase() == int(AppImage::Phase::loading)) return false;
                    return true;
                });
                settle(500);
                saveShot(nav, u"cook-"_s + what + u'-' + tail);
            };
            page->switchTab(u"recipes"_s);
            settle();
            shot(u"recipes"_s);
            page->switchTab(u"square"_s);
            waitUntil([&] { return !page->square().isEmpty(); });
            settle();
            shot(u"square"_s);
            page->switchTab(u"recipes"_s);
            settle();
            page->openDetail(page->recipes()[0], u"mine"_s);
            shot(u"detail"_s);
            page->switchTab(u"shopping"_s);
            shot(u"shopping"_s);
            page->switchTab(u"find"_s);
            page->setFindSeg(u"fridge"_s);
            shot(u"fridge"_s);
            page->setFindSeg(u"dish"_s);
            // The list is changed behind the page's back, so the page has to be told before the
            // picture is taken.
            page->dishItemsRef() = {u"鸡蛋"_s, u"番茄"_s};
            page->dishItemsChanged();
            shot(u"dish"_s);
            page->dishItemsRef().clear();
            // The draw opens over the find tab. Once it closes, the fridge segment beneath has the
            // add button for the last picture.
            page->setFindSeg(u"fridge"_s);
            page->switchTab(u"food"_s);
            shot(u"food"_s);
            nav->maybePop();
            settle();
            tap(page->findView()->addButton());
            shot(u"fridge-dialog"_s);
            nav->maybePop();
            settle();
        }
    }
}
