// The search field and its panel driven by keys and the mouse, the search
// page, and their pictures.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include "search/ui/search_page.h"
#include "search/search_index.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "search/ui/global_search.h"
#include "widgets/pressable.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;
using tovra::test::spin;
using tovra::test::waitUntil;

namespace {

// Typing through the input method, as a Chinese keyboard commits text.
void type(QLineEdit* e, const QString& text) {
    // sendEvent delivers the event before it returns, so a test can check the rows on its next
    // line. The commit goes in at the cursor and keeps the text already there, so the tests clear
    // the field before typing a second query.
    QInputMethodEvent ev;
    ev.setCommitString(text);
    QApplication::sendEvent(e, &ev);
}

// A search page on a navigator of its own, shown at a given size. The root widget is a member and
// owns the navigator as its child; the raw pointers only borrow.
struct Screen {
    QWidget root;
    Navigator* nav = nullptr;
    SearchPage* page = nullptr;
    Screen(int w, int h) {
        root.resize(w, h);
        nav = new Navigator(&root);
        nav->setGeometry(root.rect());
        Navigator::setRoot(nav);
        Route::Options o;
        o.transition = Route::Transition::None;
        // The builder also records the page it makes. field(), edit() and panel() dereference that
        // pointer, so the builder must have run before a test uses them.
        nav->push(new Route(o, [this](Route&) { return page = new SearchPage; }));
        root.show();
        spin(20);
    }
    // This body runs before the members are destroyed, so the shared root pointer is cleared while
    // the navigator still exists.
    ~Screen() { Navigator::setRoot(nullptr); }
    GlobalSearch* field() const { return page->search(); }
    QLineEdit* edit() const { return page->search()->lineEdit(); }
    GlobalSearchPanel* panel() const { return page->search()->panel(); }
    QStringList rowTitles() const {
        QStringList t;
        // The panel is null until the field has opened it. An empty list here lets a test poll the
        // titles inside waitUntil.
        if (!panel()) return t;
        for (Pressable* r : panel()->rowWidgets()) t << r->accessibleName();
        return t;
    }
};

// Reduced motion and the theme outlive a single test, so TearDown puts both back; Pictures, for
// one, ends in the dark theme.
class GlobalSearchViewTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        TovraMotion::setReduced(true);
    }
    void TearDown() override {
        TovraContext::applyAppTheme(false);
        TovraMotion::setReduced(false);
        AppFixture::TearDown();
    }
};

}  // namespace

TEST_F(GlobalSearchViewTest, ThePageOpensOnItsFieldAndTabsFromTheBackPill) {
    Screen s(1024, 768);
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks need an active window first.
    s.root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.root));
    spin(5);
    EXPECT_EQ(QApplication::focusWidget(), s.edit()) << "the page opens ready to type";
    ASSERT_TRUE(waitUntil([&] { return s.panel() != nullptr; }));
    // The back pill shows its ring, and Tab goes from it straight to the field.
    auto* back = s.page->findChild<Pressable*>(u"searchBack"_s);
    ASSERT_TRUE(back);
    back->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(back->hasFocusRing());
    int tabs = 0;
    // The cap of four presses ends the loop if Tab does not reach the field; the check below then
    // fails instead of the test hanging.
    while (QApplication::focusWidget() != s.edit() && tabs < 4) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ++tabs;
    }
    EXPECT_EQ(QApplication::focusWidget(), s.edit());
    EXPECT_LE(tabs, 2);
}

TEST_F(GlobalSearchViewTest, KeyboardFlow) {
    Screen s(390, 844);
    QStringList calls;
    SearchActions a;
    // The actions write down their calls instead of carrying them out, so Enter leaves a URL to
    // compare.
    a.openWebPage = [&](const QString& url, const QString&) { calls << url; };
    a.showWeather = [&] { calls << u"weather"_s; };
    s.field()->controller()->setActions(a);

    // Focus with no history: the four features, no header, no note.
    s.edit()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return s.panel() != nullptr; }));
    EXPECT_EQ(s.rowTitles(), (QStringList{u"每日打卡"_s, u"食谱日记"_s, u"天气详情"_s, u"番茄钟"_s}));
    EXPECT_FALSE(s.panel()->findChild<QWidget*>(u"globalSearchHeader"_s));
    EXPECT_FALSE(s.panel()->findChild<QWidget*>(u"globalSearchNote"_s));
    EXPECT_EQ(s.field()->outlineColor(), TovraContext::c(s.field()).accent);

    // Type 天气: the web search first and highlighted, then the app's own
    // matches; Down twice and Up twice come back to it, and Enter searches
    // the web although the app has a 天气 entry.
    type(s.edit(), u"天气"_s);
    ASSERT_EQ(s.rowTitles().size(), 3);
    EXPECT_EQ(s.rowTitles(), (QStringList{u"必应搜索：天气"_s, u"天气详情"_s, u"首页"_s}));
    EXPECT_EQ(s.field()->controller()->highlight(), 0);
    QTest::keyClick(s.edit(), Qt::Key_Down);
    QTest::keyClick(s.edit(), Qt::Key_Down);
    EXPECT_EQ(s.field()->controller()->highlight(), 2);
    QTest::keyClick(s.edit(), Qt::Key_Up);
    QTest::keyClick(s.edit(), Qt::Key_Up);
    QTest::keyClick(s.edit(), Qt::Key_Return);
    // The query goes into the URL as percent-encoded UTF-8: 天 is E5 A4 A9 and 气 is E6 B0 94.
    EXPECT_EQ(calls, QStringList{u"https://cn.bing.com/search?q=%E5%A4%A9%E6%B0%94"_s});
    EXPECT_FALSE(s.edit()->hasFocus());
    EXPECT_FALSE(s.field()->controller()->isOpen());

    // Again with history: header, the stored query, the features; Up wraps to the last row.
    s.edit()->clear();
    s.edit()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return s.panel() != nullptr; }));
    EXPECT_TRUE(s.panel()->findChild<QWidget*>(u"globalSearchHeader"_s));
    EXPECT_EQ(s.rowTitles().first(), u"天气"_s);
    QTest::keyClick(s.edit(), Qt::Key_Up);
    // The rows are one stored query and four features, indexes 0 to 4, so wrapping upwards gives
    // 4.
    EXPECT_EQ(s.field()->controller()->highlight(), 4);

    // No local hits: the note, and Enter searches the web.
    type(s.edit(), u"xyzzy"_s);
    auto* note = s.panel()->findChild<TovraLabel*>(u"globalSearchNote"_s);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), u"站内无匹配，回车直接必应搜索"_s);
    QTest::keyClick(s.edit(), Qt::Key_Return);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1], u"https://cn.bing.com/search?q=xyzzy"_s);
    // The newest query comes first.
    EXPECT_EQ(SearchHistory::read(), (QStringList{u"xyzzy"_s, u"天气"_s}));

    // Esc closes; a click on "清空" empties the history.
    s.edit()->clear();
    s.edit()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return s.panel() != nullptr; }));
    auto* clear = s.panel()->findChild<Pressable*>(u"globalSearchClearHistory"_s);
    ASSERT_TRUE(clear);
    QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
    EXPECT_TRUE(SearchHistory::read().isEmpty());
    // Two stored queries and four features made six rows; clearing leaves the four. The focus
    // stays in the field although a button was clicked.
    ASSERT_TRUE(waitUntil([&] { return s.rowTitles().size() == 4; }));
    EXPECT_TRUE(s.edit()->hasFocus());
    QTest::keyClick(s.edit(), Qt::Key_Escape);
    EXPECT_FALSE(s.field()->controller()->isOpen());
    EXPECT_FALSE(s.edit()->hasFocus());
}

TEST_F(GlobalSearchViewTest, MouseRunsARowAndOutsideClicksClose) {
    Screen s(1024, 768);
    QStringList calls;
    SearchActions a;
    a.pushRoute = [&](const QString& r) { calls << r; };
    s.field()->controller()->setActions(a);
    s.edit()->setFocus();
    type(s.edit(), u"蛇"_s);
    ASSERT_TRUE(s.panel());
    const QList<Pressable*> rows = s.panel()->rowWidgets();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->accessibleName(), u"必应搜索：蛇"_s);
    EXPECT_EQ(rows[1]->accessibleName(), u"贪吃蛇"_s);
    // The panel sits under the field.
    const QPoint fieldBottom = s.field()->mapTo(s.nav, QPoint(0, s.field()->height()));
    EXPECT_EQ(s.panel()->geometry().top(), fieldBottom.y() + 8);
    EXPECT_EQ(s.panel()->width(), s.field()->width());
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, rows[1]->rect().center());
    EXPECT_EQ(calls, QStringList{u"/gsnake"_s});
    // A row run by the mouse stores the typed query, not the row's title.
    EXPECT_EQ(SearchHistory::read(), QStringList{u"蛇"_s});
    // A press outside takes the focus away and closes the panel.
    s.edit()->setFocus();
    ASSERT_TRUE(s.field()->controller()->isOpen());
    QTest::mouseClick(s.page, Qt::LeftButton, {}, QPoint(5, s.page->height() - 5));
    EXPECT_FALSE(s.field()->controller()->isOpen());
}

TEST_F(GlobalSearchViewTest, Pictures) {
    struct Size {
        const char* name;
        int w, h;
    } sizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};
    // Two themes by three sizes with three shots each give 18 pictures, tagged like phone-light.
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const Size& z : sizes) {
            const QString tag = u"%1-%2"_s.arg(QString::fromLatin1(z.name), dark ? u"dark"_s : u"light"_s);
            {
                // The inner block destroys the screen before the next size or theme, so a
                // picture's widgets are built under the theme it shows.
                Screen s(z.w, z.h);
                EXPECT_TRUE(s.page->findChild<QWidget*>(u"searchHints"_s));
                tovra::test::saveShot(&s.root, u"search-page-"_s + tag);
                // A stored query gives the panel a history row to show while the field is still
                // empty.
                SearchHistory::save(u"数独"_s);
                s.edit()->setFocus();
                spin(20);
                tovra::test::saveShot(&s.root, u"search-panel-empty-"_s + tag);
                type(s.edit(), u"游戏"_s);
                QTest::keyClick(s.edit(), Qt::Key_Down);
                spin(20);
                tovra::test::saveShot(&s.root, u"search-panel-"_s + tag);
                SearchHistory::clear();
            }
        }
    }
}
