/*
 * Drives the mixer page on a real Navigator with clicks, key presses and committed text, then
 * checks the widgets together with the QueltController state behind them. open() pushes a page and
 * by default waits for the mixer; settle() then runs events and steps the animations, so that
 * layouts and popups are at rest before they are read. Mixer commands may finish later than the
 * tap that sent them, so the tests wait on controller state or the snack bar before checking. The
 * navigator root, theme, PomodoroState and Clock are shared by the whole process, so TearDown or
 * the test that changed them puts them back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QInputMethodEvent>
#include <QTest>
#include <QFile>
#include <QTimer>

#include "support/stepping_driver.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "velmor/quelt_fixture.h"
#include "velmor/ui/quelt_controls.h"
#include "velmor/ui/quelt_mix_panel.h"
#include "velmor/ui/quelt_tabs.h"
#include "velmor/ui/velmor_page.h"
#include "widgets/glass_tab_bar.h"
#include "widgets/snack_bar.h"
#include "widgets/text_button.h"
#include "widgets/toggles.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"
#include "widgets/tovra_slider.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// Answers a pick at once with a fixed path, so an import runs without a file dialog. The returned
// optional always holds a value.
class PagePicker final : public SoundFilePicker {
public:
    explicit PagePicker(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> pickSoundFile() override { co_return m_path; }

private:
    QString m_path;
};

// The page on a shown root navigator, the mixer over the recording layer.
class VelmorPageTest : public QueltFixture {
protected:
    // The base fixture comes first, and the shared state is reset before a page can read it. The
    // navigator is made the root before it is shown.
    void SetUp() override {
        QueltFixture::SetUp();
        PomodoroState::resetForTests();
        nav = new Navigator;
        nav->resize(390, 844);
        Navigator::setRoot(nav);
        nav->show();
        QApplication::setActiveWindow(nav);
    }
    // Undoes SetUp in reverse: the snack bar goes while the navigator still exists, and the root
    // pointer is cleared before the navigator is deleted, so nothing can reach a dead root. The
    // base fixture is torn down last.
    void TearDown() override {
        TovraSnackBar::hideCurrent();
        Navigator::setRoot(nullptr);
        delete nav;
        QApplication::processEvents();
        PomodoroState::resetForTests();
        TovraContext::applyAppTheme(false);
        QueltFixture::TearDown();
    }
    // Sizes the navigator before the push, so the page is laid out for that size from the start.
    // Checks here are EXPECTs because a fatal assertion cannot be used in a function that returns
    // a value. With ready false it does not wait for the mixer.
    VelmorPage* open(QSize size, bool ready = true) {
        nav->resize(size);
        Route::Options o;
        o.transition = Route::Transition::None;
        o.name = u"/velmor"_s;
        nav->push(new Route(o, [](Route&) { return new VelmorPage; }));
        QApplication::processEvents();
        page = nav->top()->widget()->findChild<VelmorPage*>();
        // findChild looks only at descendants, so this cast covers the case where the route's
        // widget is the page itself.
        if (!page) page = qobject_cast<VelmorPage*>(nav->top()->widget());
        EXPECT_TRUE(page);
        if (ready) EXPECT_TRUE(waitUntil([] { return QueltController::instance().ready(); }));
        settle();
        return page;
    }
    QueltHome* home() const { return page->home(); }
    // The first pass lets posted events start their animations, the driver then steps through 400
    // of animation time without real waiting, and the last pass delivers what those frames posted.
    void settle() {
        QApplication::processEvents();
        driver.advanceInFrames(400);
        QApplication::processEvents();
    }
    template <typename T = QWidget>
    T* find(const QString& name, QWidget* root = nullptr) const {
        // Without a root this searches the whole navigator. Pass one where an object name occurs
        // more than once, as quelt-play does.
        return (root ? root : nav)->findChild<T*>(name);
    }
    // The content of the popup on top (sheet or dialog).
    QWidget* popup() const {
        Route* top = nav->top();
        // A plain page on top gives null, so a test can assert that a dialog really opened.
        return top && top->kind() != Route::Kind::Page ? top->widget() : nullptr;
    }
    void tap(QWidget* w) {
        // A fatal assertion in a helper leaves only the helper: with a null widget the failure is
        // recorded, but the calling test goes on.
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Types as an input method commits text, so Chinese needs no key codes.
    void type(QLineEdit* e, const QString& text) {
        e->setFocus();
        // Backspace over the full selection empties the field, so the commit below replaces the
        // old text instead of adding to it.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(e, &commit);
        QApplication::processEvents();
    }
    // An empty result means either no snack bar or one without text; tests use it as "no message".
    QString snack() const { return TovraSnackBar::current() ? TovraSnackBar::current()->text() : QString(); }
    // Ids in the order of the mix, so a comparison also checks that order.
    QStringList trackIds() const {
        QStringList out;
        for (const QVariant& t : QueltController::instance().tracks()) out << t.toMap().value(u"id"_s).toString();
        return out;
    }

    // As a member it exists before SetUp builds the navigator and lives until after TearDown has
    // deleted it.
    SteppingAnimationDriver driver;
    Navigator* nav = nullptr;
    VelmorPage* page = nullptr;
};

// Tests both sides of each edge: 849 against 850 for the tab bar giving way to the sidebar, and
// 1199 against 1200 for the right panel taking over from the mini player.
TEST_F(VelmorPageTest, LayoutBandsAtTheirEdges) {
    open({849, 900});
    struct Case {
        int width;
        bool tabBar, sidebar, right, miniOnHome;
    };
    const Case cases[] = {{849, true, false, false, false}, {850, false, true, false, true},
                          {1199, false, true, false, true}, {1200, false, false, true, false}};
    for (const Case& c : cases) {
        nav->resize(c.width, 900);
        settle();
        // The expectations below are only meaningful if the home view really has the tested width,
        // so a mismatch stops the test.
        ASSERT_EQ(home()->width(), c.width);
        EXPECT_EQ(home()->tabBar()->isVisible(), c.tabBar) << c.width;
        // The 1200 row holds false for the sidebar, and the width check turns that into true: the
        // widest band shows the sidebar and the right panel together.
        EXPECT_EQ(home()->sidebar()->isVisible(), c.sidebar || c.width == 1200) << c.width;
        EXPECT_EQ(home()->rightPanel()->isVisible(), c.right) << c.width;
        EXPECT_EQ(home()->miniPlayer()->isVisible(), c.miniOnHome) << c.width;
        // The home tab keeps its own copy of the mix only while there is no panel at the right.
        auto* tab = find<QueltHomeTab>(u"quelt-home-tab"_s);
        EXPECT_EQ(tab->mixPanel()->isVisible(), !c.right) << c.width;
    }
    // A page too short to scroll shows its lower part once it is in view.
    EXPECT_TRUE(waitUntil([this] { return find<QueltHomeTab>(u"quelt-home-tab"_s)->sceneGrid()->isBuilt(); }));
    // 700 lies in the tab bar band, where page 0 hid the mini player at 849; page 2 must show it.
    nav->resize(700, 900);
    settle();
    home()->setPage(2);
    settle();
    EXPECT_TRUE(home()->miniPlayer()->isVisible()) << "narrow: the mini player is on every page but 此刻";
    saveShot(nav, u"velmor-narrow-library"_s);
}

TEST_F(VelmorPageTest, TheTopClockFiresOnTheSecondWithASteppedClock) {
    // The clock stands 250 ms past a second, so the first wait must be 1000 - 250 = 750 ms.
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0, 250)));
    QueltTopClock clock(false);
    EXPECT_TRUE(clock.timer()->isActive());
    EXPECT_EQ(clock.timer()->interval(), 750);
    EXPECT_EQ(clock.shownTime().time(), QTime(10, 0, 0, 250));
    // Moves the fixed time to exactly 10:00:01.000. tick() is then called by hand, so the test
    // does not wait for the timer.
    Clock::advance(750);
    clock.tick();
    EXPECT_EQ(clock.shownTime().time(), QTime(10, 0, 1));
    EXPECT_EQ(clock.timer()->interval(), 1000) << "armed exactly on a second it waits a whole second";
    // The width is measured on the widest digits, so it never changes with the time.
    const int w = clock.sizeHint().width();
    // Ones are narrow in many fonts, so a width taken from the current text would be likely to
    // shrink here.
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(11, 11, 11)));
    clock.tick();
    EXPECT_EQ(clock.sizeHint().width(), w);
    QueltTopClock compact(true);
    EXPECT_LT(compact.sizeHint().width(), w);
    // Only EXPECTs come before this line, so the fixed time is released even after a failed check.
    Clock::reset();
}

// Collects every region painted under a widget, in its coordinates.
class PaintRecorder : public QObject {
public:
    // Watches the root and the descendants it has at this moment. Widgets created later are not
    // recorded, so build the recorder once the page is complete.
    explicit PaintRecorder(QWidget* root) : m_root(root) {
        root->installEventFilter(this);
        for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    QRegion painted;
    int events = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(o);
            // A paint region is in the painted widget's own coordinates. Mapping it to the root
            // lets regions of different widgets be joined and compared. The cast holds because the
            // filter is installed on widgets only.
            painted += static_cast<QPaintEvent*>(e)->region().translated(w->mapTo(m_root, QPoint(0, 0)));
            ++events;
        }
        // Returning false passes the event on, so watching does not stop the painting.
        return false;
    }

private:
    QWidget* m_root;
};

// Compares two regions in page coordinates: the rectangles of the visible clocks and everything
// painted after a tick. Whatever is left after subtracting the first from the second was repainted
// needlessly.
TEST_F(VelmorPageTest, TheClockTickRepaintsOnlyTheClock) {
    open({1440, 900});
    ASSERT_TRUE(send(u"load"_s, {{u"tracks"_s, QVariantList{track(u"rain"_s, 40), track(u"fire"_s, 30)}}, {u"autoplay"_s, true}}));
    settle();
    QRegion clocks;
    QList<QueltTopClock*> shown;
    for (QueltTopClock* c : page->findChildren<QueltTopClock*>())
        if (c->isVisible()) {
            shown << c;
            clocks += QRect(c->mapTo(page, QPoint(0, 0)), c->size());
        }
    ASSERT_FALSE(shown.isEmpty());
    // Delivers paints still pending from the loading, so that they are not counted as part of the
    // tick.
    QApplication::processEvents();
    PaintRecorder recorder(page);
    // Fixes the time one second ahead, so every shown clock has a new second to draw and all of
    // them read the same one.
    Clock::setFixed(Clock::now().addSecs(1));
    for (QueltTopClock* c : shown) c->tick();
    QApplication::processEvents();
    QApplication::processEvents();
    Clock::reset();
    EXPECT_GT(recorder.events, 0) << "the new second is painted";
    EXPECT_TRUE((recorder.painted - clocks).isEmpty())
        << "painted outside the clock: " << (recorder.painted - clocks).boundingRect().x() << ","
        << (recorder.painted - clocks).boundingRect().y() << " " << (recorder.painted - clocks).boundingRect().width() << "x"
        << (recorder.painted - clocks).boundingRect().height();
}

TEST_F(VelmorPageTest, ArrowKeysMoveTheFocusInTheLibraryGridAndTheFavouritesList) {
    open({1440, 900});
    home()->openLibrary();
    settle();
    auto* lib = find<QueltLibraryTab>(u"quelt-library-tab"_s);
    const QStringList ids = lib->shownIds();
    const int cols = lib->columns();
    ASSERT_GE(cols, 2);
    // More than two full rows are needed, so that the card below the second one surely exists.
    ASSERT_GT(ids.size(), 2 * cols);
    // Sends the key to whatever holds the focus now, as a real keyboard would, so each step starts
    // where the last one ended.
    auto press = [](int key) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_TRUE(f);
        QTest::keyClick(f, Qt::Key(key));
    };
    lib->card(ids[0])->setFocus(Qt::TabFocusReason);
    struct Step {
        int key;
        int expected;  // index of the card that has the focus after the key
    };
    // With 3 columns the focus goes from card 0 to 1, down to 4, left to 3, stays at 3 because
    // Left does not wrap to the row above, goes up to 0 and stays there in the top row.
    const Step grid[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 1 + cols}, {Qt::Key_Left, cols},
                         {Qt::Key_Left, cols}, {Qt::Key_Up, 0}, {Qt::Key_Up, 0}};
    for (const Step& s : grid) {
        press(s.key);
        EXPECT_EQ(QApplication::focusWidget(), lib->card(ids[s.expected])) << "key " << s.key << " to " << s.expected;
    }
    // The favourites, one card under another.
    const std::pair<QString, QString> mixes[] = {{u"晨读"_s, u"rain"_s}, {u"午后"_s, u"forest"_s}, {u"夜雨"_s, u"fire"_s}};
    // Pins the clock so that each advance below gives the next favourite a time of its own; two
    // saves in the same instant could share an id.
    Clock::setFixed(Clock::now());
    for (const auto& [name, sound] : mixes) {
        Clock::advance(1000);  // a favourite's id is its time
        ASSERT_TRUE(send(u"load"_s, {{u"tracks"_s, QVariantList{track(sound, 30)}}}));
        ASSERT_TRUE(q().saveFavorite(name, false, false));
    }
    Clock::reset();
    home()->setPage(3);
    settle();
    auto* favs = find<QueltFavoritesTab>(u"quelt-favorites-tab"_s);
    const QList<QWidget*> cards = favs->cards();
    ASSERT_EQ(cards.size(), 3);
    cards[0]->setFocus(Qt::TabFocusReason);
    // Down on the last card stays at 2, and Right does nothing because the list has a single
    // column.
    const Step list[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Right, 2}, {Qt::Key_Up, 1}};
    for (const Step& s : list) {
        press(s.key);
        EXPECT_EQ(QApplication::focusWidget(), cards[s.expected]) << "key " << s.key << " to " << s.expected;
    }
}

TEST_F(VelmorPageTest, BeforeTheMixerIsReadyOnlyTheLoadingViewShowsAndPlayIsOff) {
    // The mixer starts after the first frame: before the event loop runs it is not ready.
    nav->resize(1440, 900);
    // Pushes the route by hand, because open() runs the event loop and the mixer could become
    // ready before the checks.
    Route::Options o;
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [](Route&) { return new VelmorPage; }));
    page = nav->findChild<VelmorPage*>();
    ASSERT_TRUE(page);
    ASSERT_FALSE(q().ready());
    // isHidden() reads the widget's own state and does not depend on its ancestors being on
    // screen. The isVisible() checks come after the event loop has run.
    EXPECT_FALSE(find(u"quelt-loading"_s)->isHidden());
    EXPECT_TRUE(home()->currentPageWidget()->isHidden());
    auto* play = find<QueltPlayButton>(u"quelt-play"_s);
    EXPECT_FALSE(play->isActive());
    ASSERT_TRUE(waitUntil([this] { return q().ready(); }));
    settle();
    EXPECT_FALSE(find(u"quelt-loading"_s)->isVisible());
    EXPECT_TRUE(home()->currentPageWidget()->isVisible());
    EXPECT_TRUE(play->isActive());
    // Both play buttons carry the same object name, so the search root picks one: 96 wide in the
    // right panel, 124 in the home tab.
    EXPECT_EQ(find<QueltPlayButton>(u"quelt-play"_s, home()->rightPanel())->width(), 96);
    EXPECT_EQ(find<QueltPlayButton>(u"quelt-play"_s, find(u"quelt-home-tab"_s))->width(), 124);
}

// The mix is filled to its limit of six, so adding one more sound must be refused with a message
// that offers a way to the mix.
TEST_F(VelmorPageTest, ASeventhSoundKeepsTheSnackBarUntilItsActionShowsTheMix) {
    open({390, 844});
    ASSERT_TRUE(send(u"load"_s, {{u"tracks"_s, QVariantList{track(u"rain"_s, 30), track(u"forest"_s, 30), track(u"brown"_s, 30),
                                                             track(u"ocean"_s, 30), track(u"cafe"_s, 30), track(u"fire"_s, 30)}}}));
    home()->setPage(2);
    settle();
    auto* lib = find<QueltLibraryTab>(u"quelt-library-tab"_s);
    auto* add = lib->card(u"stream"_s)->findChild<QueltPill*>(u"quelt-sound-add"_s);
    tap(add);
    ASSERT_TRUE(waitUntil([this] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), u"最多同时播放 6 种声音。"_s);
    TovraSnackBar* bar = TovraSnackBar::current();
    ASSERT_TRUE(bar->actionButton());
    EXPECT_EQ(bar->actionButton()->label(), u"调整混音"_s);
    // Waits up to 6000 ms for the display time to run out. This bar has an action, so running out
    // marks it as timed out but must not remove it.
    EXPECT_TRUE(waitUntil([bar] { return bar->timedOut(); }, 6000));
    EXPECT_EQ(TovraSnackBar::current(), bar) << "kept after its display time";
    // The refused sound neither joined the mix nor pushed another one out.
    EXPECT_EQ(trackIds().size(), 6);
    // The action leads to page 0, where the mix panel is, and takes the bar away with it.
    tap(bar->actionButton());
    EXPECT_EQ(home()->page(), 0);
    EXPECT_FALSE(TovraSnackBar::current());
    // The failure also stays as the panel's last line until a command succeeds.
    auto* panel = find<QueltHomeTab>(u"quelt-home-tab"_s)->mixPanel();
    EXPECT_EQ(panel->failureLabel()->text(), u"最多同时播放 6 种声音。"_s);
}

TEST_F(VelmorPageTest, TheMuteRulePausesOnlyWhenTheLastVolumeReachesZero) {
    open({1440, 900});
    ASSERT_TRUE(send(u"load"_s, {{u"tracks"_s, QVariantList{track(u"rain"_s, 40), track(u"forest"_s, 30)}}, {u"autoplay"_s, true}}));
    ASSERT_TRUE(q().playing());
    EXPECT_TRUE(waitTask(home()->setTrackVolume(u"rain"_s, 0)));
    EXPECT_TRUE(q().playing()) << "another track is still above 0";
    EXPECT_TRUE(snack().isEmpty());
    // Rain is already at 0, so this brings the last audible track to silence: playback pauses and
    // the message appears.
    EXPECT_TRUE(waitTask(home()->setTrackVolume(u"forest"_s, 0)));
    EXPECT_FALSE(q().playing());
    EXPECT_EQ(snack(), u"当前已静音。调高音量后，再点击播放。"_s);
    // Clears the first message, so that the next check can tell whether a new one comes.
    TovraSnackBar::hideCurrent();
    EXPECT_TRUE(waitTask(home()->setMasterVolume(0)));
    EXPECT_TRUE(snack().isEmpty()) << "master 0 while paused sends only master";
    // The right panel's rows follow the mix; a slider drag sends volume commands.
    auto* panel = find<QueltMixPanel>(u"quelt-mix-full"_s);
    ASSERT_EQ(panel->rows().size(), 2);
    TovraSlider* slider = panel->rows()[0]->slider();
    // Clicks at three quarters of the slider's width. The track stood at 0, so any volume over 50
    // proves that the click arrived, without tying the test to an exact value.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(int(slider->width() * 0.75), slider->height() / 2));
    ASSERT_TRUE(waitUntil([this] { return q().tracks()[0].toMap().value(u"volume"_s).toInt() > 50; }));
    // The expected label is built from the mixer's own value, for example 75 gives "75%", so the
    // row is checked against the state and not against the click position.
    const QString shown = QString::number(q().tracks()[0].toMap().value(u"volume"_s).toInt()) + u'%';
    EXPECT_TRUE(waitUntil([panel, shown] { return panel->rows()[0]->volumeButton()->label() == shown; }));
}

TEST_F(VelmorPageTest, ASceneWithAnUnplayableSoundIsRefusedAndABuiltInOneLoadsWithItsTimer) {
    open({390, 844});
    q().markLoaded();
    const QVariantList before = q().tracks();
    // Rain can be played and ghost is no known sound. One such sound refuses the whole scene, so
    // not even rain may reach the mix.
    QueltRules::Scene ghost{u"幽灵"_s, u""_s, u"spa"_s, 10, 30, {{u"rain"_s, 20}, {u"ghost"_s, 20}}};
    waitTask(home()->loadScene(ghost));
    EXPECT_EQ(snack(), u"这个场景还有声音未就绪，请先试听其他声音。"_s);
    EXPECT_EQ(q().tracks(), before);
    // Scroll far enough for the scene grid, then tap 午后小憩.
    auto* tab = find<QueltHomeTab>(u"quelt-home-tab"_s);
    // The scene grid is built only when scrolled into view, so its cards must not be asked for
    // before the scroll below.
    EXPECT_FALSE(tab->sceneGrid()->isBuilt());
    home()->scrollOffset().setValue(500);
    settle();
    ASSERT_TRUE(tab->sceneGrid()->isBuilt());
    // Also guards the index used for the tap.
    ASSERT_EQ(tab->sceneCards().size(), 4);
    EXPECT_EQ(tab->sceneColumns(), 2);
    tap(tab->sceneCards()[1]);
    ASSERT_TRUE(waitUntil([this] { return q().title() == u"午后小憩"_s && q().status() == u"running"_s; }));
    EXPECT_EQ(q().tracks(), (QVariantList{track(u"forest"_s, 45), track(u"stream"_s, 30)}));
    EXPECT_TRUE(q().playing());
    // 1800 seconds are the scene's 30 minutes; the timer is set and running from the one tap.
    EXPECT_EQ(q().timerSeconds(), 1800);
    EXPECT_EQ(q().timerFade(), 30);
    // Loading a scene is not an edit, so neither the flag nor the status text may speak of unsaved
    // changes.
    EXPECT_FALSE(q().dirty());
    EXPECT_FALSE(tab->hero()->status().contains(u"有未保存修改"_s));
}

TEST_F(VelmorPageTest, LibrarySearchAndChips) {
    open({1024, 768});
    home()->openLibrary();
    settle();
    auto* lib = find<QueltLibraryTab>(u"quelt-library-tab"_s);
    EXPECT_EQ(lib->chipLabels().first(), u"全部"_s);
    EXPECT_TRUE(lib->chipLabels().contains(u"本地"_s)) << "shown even with no imported sound";
    // The full count with no filter set; the same 28 must come back once the search is cleared.
    EXPECT_EQ(lib->shownIds().size(), 28);
    EXPECT_EQ(lib->columns(), 3);
    type(lib->searchField()->lineEdit(), u"雨"_s);
    // The query is held by the home view and not only by the field, which is why the clear button
    // further down can be checked through it.
    EXPECT_EQ(home()->query(), u"雨"_s);
    EXPECT_TRUE(lib->shownIds().contains(u"rain_roof"_s));
    EXPECT_FALSE(lib->shownIds().contains(u"cafe"_s));
    type(lib->searchField()->lineEdit(), u"zzz"_s);
    EXPECT_TRUE(lib->shownIds().isEmpty());
    EXPECT_TRUE(findLabel(lib, u"没有找到这个声音"_s));
    tap(find(u"quelt-empty-clear"_s));
    EXPECT_EQ(home()->query(), QString());
    EXPECT_EQ(lib->shownIds().size(), 28);
    // With nothing imported this category has no sounds to list, so the import card and its
    // invitation stand in their place.
    tap(lib->chip(u"本地"_s));
    EXPECT_EQ(home()->category(), u"本地"_s);
    EXPECT_TRUE(lib->importCard()->isVisible());
    EXPECT_TRUE(findLabel(lib, u"把喜欢的声音，收进这一页"_s));
    tap(lib->chip(u"篝火"_s));
    EXPECT_EQ(lib->shownIds(), (QStringList{u"fire"_s, u"fireplace"_s}));
    EXPECT_FALSE(lib->importCard()->isVisible());
    // Preview counts down on the card; adding turns the button into 已加入.
    auto* card = lib->card(u"fire"_s);
    tap(card->findChild<QueltPill*>(u"quelt-sound-preview"_s));
    // The preview starts some time after the tap, so the label is read only once the controller
    // reports a preview.
    ASSERT_TRUE(waitUntil([this] { return q().previewId().has_value(); }));
    settle();
    EXPECT_EQ(card->findChild<QueltPill*>(u"quelt-sound-preview"_s)->label(), u"10s"_s);
    tap(card->findChild<QueltPill*>(u"quelt-sound-add"_s));
    auto* addButton = card->findChild<QueltPill*>(u"quelt-sound-add"_s);
    EXPECT_TRUE(waitUntil([addButton] { return addButton->label() == u"已加入"_s; }));
    EXPECT_TRUE(q().contains(u"fire"_s));
    saveShot(nav, u"velmor-tablet-library"_s);
}

TEST_F(VelmorPageTest, TheTimerSheetOpensAtThirtyMinutesAndChecksItsFields) {
    open({1440, 900});
    ASSERT_TRUE(send(u"load"_s, {{u"tracks"_s, QVariantList{track(u"rain"_s, 40)}}}));
    settle();
    // The task is held and not waited for: the sheet stays open until the taps below finish it, so
    // waiting here would block the test.
    auto t = home()->timerSheet();
    settle();
    QWidget* sheet = find(u"quelt-timer-sheet"_s);
    ASSERT_TRUE(sheet);
    auto* hours = find<TovraField>(u"quelt-timer-hours"_s, sheet);
    auto* minutes = find<TovraField>(u"quelt-timer-minutes"_s, sheet);
    EXPECT_EQ(hours->text(), u"0"_s);
    EXPECT_EQ(minutes->text(), u"30"_s);
    EXPECT_TRUE(find<QueltPill>(u"quelt-timer-preset:30"_s, sheet)->isSelected());
    EXPECT_TRUE(find<QueltPill>(u"quelt-timer-fade:30"_s, sheet)->isSelected());
    // The load above had no autoplay, so nothing is playing and the button announces a start that
    // follows playback.
    EXPECT_EQ(find<QueltPill>(u"quelt-timer-start"_s, sheet)->label(), u"播放后开始"_s);
    // 12 hours and 1 minute make 721 minutes, one more than the limit of 720.
    type(hours->lineEdit(), u"12"_s);
    type(minutes->lineEdit(), u"1"_s);
    tap(find(u"quelt-timer-start"_s, sheet));
    EXPECT_EQ(find<TovraLabel>(u"quelt-timer-error"_s, sheet)->text(), u"请输入 1 到 720 分钟的时长。"_s);
    type(hours->lineEdit(), u"0"_s);
    type(minutes->lineEdit(), u"1"_s);
    // A fade of 60 seconds would fill the whole one-minute timer, so it is cut to 30 and a note
    // says so. The new input also hides the earlier error.
    tap(find(u"quelt-timer-fade:60"_s, sheet));
    EXPECT_EQ(find<TovraLabel>(u"quelt-timer-note"_s, sheet)->text(), u"时长较短，渐弱已调整为 30 秒。"_s);
    EXPECT_TRUE(find<TovraLabel>(u"quelt-timer-error"_s, sheet)->isHidden());
    saveShot(nav, u"velmor-timer-sheet"_s);
    tap(find(u"quelt-timer-start"_s, sheet));
    // With the mix paused the timer is armed and does not run yet.
    ASSERT_TRUE(waitUntil([this] { return q().status() == u"armed"_s; }));
    EXPECT_EQ(q().timerSeconds(), 60);
    EXPECT_EQ(q().timerFade(), 30);
    ASSERT_TRUE(waitUntil([this] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), u"计时已准备，播放后开始。"_s);
}

TEST_F(VelmorPageTest, AFavouriteWithAMissingSoundLoadsTheRestOnlyAfterAsking) {
    open({1440, 900});
    const qint64 now = Clock::nowMs();
    ASSERT_TRUE(send(u"load"_s, {{u"tracks"_s, QVariantList{track(u"rain"_s, 20)}}}));
    ASSERT_TRUE(q().saveFavorite(u"临时"_s, false, false));
    // Built by hand, with a local sound that does not exist between two that do, and a master
    // volume above 100.
    QVariantMap fav{{u"id"_s, u"77"_s}, {u"name"_s, u"夜读"_s},
                    {u"tracks"_s, QVariantList{track(u"rain"_s, 40), track(u"local:404"_s, 20), track(u"fire"_s, 25)}},
                    {u"master"_s, 140}, {u"createdAt"_s, now}, {u"updatedAt"_s, now}, {u"lastUsedAt"_s, now}};
    auto t = home()->loadFavorite(fav, true);
    settle();
    QWidget* dialog = popup();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(findLabel(dialog, u"有声音暂时不可用"_s));
    EXPECT_TRUE(findLabel(dialog, u"这份配方有 1 个本地声音缺失。仅播放其余可用声音？"_s));
    saveShot(nav, u"velmor-missing-dialog"_s);
    // Confirming drops only local:404. Rain and fire keep their order and volumes, and the master
    // of 140 is limited to 100.
    tap(find(u"quelt-dialog:confirm"_s, dialog));
    ASSERT_TRUE(waitUntil([this] { return q().title() == u"夜读"_s && q().currentFavoriteId() == u"77"_s; }));
    EXPECT_EQ(q().tracks(), (QVariantList{track(u"rain"_s, 40), track(u"fire"_s, 25)}));
    EXPECT_EQ(q().master(), 100);
    EXPECT_TRUE(q().playing());
    // Refusing the question changes nothing.
    q().markLoaded(u"77"_s);
    const QVariantList before = q().tracks();
    auto t2 = home()->loadFavorite(fav, false);
    settle();
    ASSERT_TRUE(popup());
    tap(find(u"quelt-dialog:cancel"_s, popup()));
    settle();
    EXPECT_EQ(q().tracks(), before);
}

TEST_F(VelmorPageTest, AMixMadeAndSavedComesBackAfterTheQueltRestarts) {
    open({1440, 900});
    // Empties the mix, so that it ends up holding just the two sounds added below.
    ASSERT_TRUE(send(u"load"_s, {{u"tracks"_s, QVariantList{}}}));
    home()->openLibrary();
    settle();
    auto* lib = find<QueltLibraryTab>(u"quelt-library-tab"_s);
    for (const QString& id : {u"rain_soft"_s, u"cafe"_s}) {
        tap(lib->card(id)->findChild<QueltPill*>(u"quelt-sound-add"_s));
        // Waiting for each sound before tapping the next fixes their order, which is checked again
        // after the restart.
        ASSERT_TRUE(waitUntil([this, id] { return q().contains(id); }));
    }
    settle();
    tap(find(u"quelt-save-mix"_s));
    QWidget* sheet = find(u"quelt-save-sheet"_s);
    ASSERT_TRUE(sheet);
    auto* name = find<TovraField>(u"quelt-save-name"_s, sheet);
    // A name made only of spaces counts as empty: the sheet stays open with an error and nothing
    // is saved.
    type(name->lineEdit(), u"   "_s);
    tap(find(u"quelt-save-confirm"_s, sheet));
    EXPECT_EQ(find<TovraLabel>(u"quelt-save-error"_s, sheet)->text(), u"给这份混音起个名字。"_s);
    type(name->lineEdit(), u"午后咖啡"_s);
    saveShot(nav, u"velmor-save-sheet"_s);
    tap(find(u"quelt-save-confirm"_s, sheet));
    ASSERT_TRUE(waitUntil([this] { return snack() == u"已保存到收藏。"_s; }));
    ASSERT_EQ(q().favorites().size(), 1);
    // Kept to prove after the restart that the favourite played is the same record and not merely
    // one with the same name.
    const QString favId = q().favoriteId().value_or(QString());
    // Close the page and start the mixer afresh, as after a restart.
    nav->pop();
    settle();
    restart();
    // This sets page to a new object. Widgets found earlier, such as lib, belonged to the closed
    // page and must not be used from here on.
    open({1440, 900});
    EXPECT_EQ(trackIds(), (QStringList{u"rain_soft"_s, u"cafe"_s}));
    home()->setPage(3);
    settle();
    auto* favs = find<QueltFavoritesTab>(u"quelt-favorites-tab"_s, page);
    ASSERT_EQ(favs->cards().size(), 1);
    EXPECT_TRUE(findLabel(favs, u"午后咖啡"_s));
    saveShot(nav, u"velmor-favorites"_s);
    // Puts a different mix in place first, so that playing the favourite has something to replace.
    ASSERT_TRUE(send(u"load"_s, {{u"tracks"_s, QVariantList{track(u"ocean"_s, 50)}}}));
    q().markLoaded();
    settle();
    tap(favs->cards().first()->findChild<QueltPill*>(u"quelt-favorite-play"_s));
    ASSERT_TRUE(waitUntil([this] { return q().title() == u"午后咖啡"_s; }));
    EXPECT_EQ(trackIds(), (QStringList{u"rain_soft"_s, u"cafe"_s}));
    EXPECT_EQ(q().currentFavoriteId().value_or(QString()), favId);
}

TEST_F(VelmorPageTest, ImportGoesThroughTheMixerChecksAndShowsTheLocalSounds) {
    open({1024, 768});
    home()->openLibrary();
    settle();
    // The file is 4096 bytes with no real audio in it, since the length comes from the durations
    // set below. Each call installs a new picker for its path.
    auto pick = [this](const QString& name) {
        const QString path = tempPath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.resize(4096);
        QueltController::setFilePicker(std::make_unique<PagePicker>(path));
    };
    qint64 duration = 3000;
    // Captures duration by reference, so changing the variable later changes the answer without
    // setting the function again. 3000 ms is under the 5 second minimum.
    audio->setDurations([&duration](const AudioSource&) { return std::optional<qint64>(duration); });
    pick(u"短.wav"_s);
    waitTask(home()->importAudio());
    EXPECT_EQ(snack(), u"音频时长需在 5 秒到 10 分钟之间。"_s);
    EXPECT_EQ(home()->category(), u"全部"_s);
    EXPECT_TRUE(q().locals().isEmpty());
    duration = 60000;
    pick(u"夜雨.wav"_s);
    waitTask(home()->importAudio());
    EXPECT_EQ(snack(), u"声音已保存在此设备，可以加入混音了。"_s);
    // A successful import opens the library on the local category, while the refused one above
    // left the category alone.
    EXPECT_EQ(home()->page(), 2);
    EXPECT_EQ(home()->category(), u"本地"_s);
    auto* lib = find<QueltLibraryTab>(u"quelt-library-tab"_s, page);
    // Exactly one sound: the refused file left no entry behind.
    ASSERT_EQ(lib->shownIds().size(), 1);
    EXPECT_TRUE(lib->shownIds().first().startsWith(u"local:"_s));
    EXPECT_TRUE(findLabel(lib->card(lib->shownIds().first()), u"夜雨.wav"_s));
}

// Takes six pictures, two themes by three sizes, under names such as velmor-390x844-dark. It
// compares nothing itself.
TEST_F(VelmorPageTest, ShotsAtEverySizeInBothThemes) {
    for (bool dark : {false, true}) {
        // Set before the page is created, so that it is built in the theme. TearDown returns to
        // the light one.
        TovraContext::applyAppTheme(dark);
        for (const QSize size : {QSize(390, 844), QSize(1024, 768), QSize(1440, 900)}) {
            open(size);
            home()->scrollOffset().setValue(1000);
            settle();
            saveShot(nav, u"velmor-%1x%2%3"_s.arg(size.width()).arg(size.height()).arg(dark ? u"-dark"_s : QString()));
            nav->pop();
            settle();
        }
    }
}

}  // namespace

// A scene switch, then a track replace, in the wide mix panel: only the new
// rows are on show, one under the other, each with its own name and knob;
// nothing of the old rows is left drawn where the new ones are.
TEST_F(VelmorPageTest, MixRowsAfterASceneSwitchShowOnlyTheNewTracks) {
    open({1440, 900});
    q().markLoaded();
    auto* panel = find<QueltMixPanel>(u"quelt-mix-full"_s);
    ASSERT_TRUE(panel && panel->isVisible());
    const auto shownNames = [panel] {
        QStringList names;
        QList<QRect> places;
        for (QueltTrackRow* r : panel->findChildren<QueltTrackRow*>()) {
            // Skips rows that are hidden but still children of the panel; only rows on show may
            // count.
            if (!r->isVisibleTo(panel)) continue;
            const QRect at(r->mapTo(panel, QPoint(0, 0)), r->size());
            // Rows that merely touch are fine: one 40 high at y 0 ends at pixel 39 and does not
            // intersect the next at y 40.
            for (const QRect& other : places) EXPECT_FALSE(at.intersects(other)) << "rows drawn over each other";
            places << at;
            names << r->findChild<TovraLabel*>(u"quelt-track-name"_s)->text();
        }
        return names;
    };
    // The names a scene should show, resolved through the controller as ids alone are stored in
    // the scene. An unknown title gives an empty list.
    const auto sceneNames = [this](const QString& title) {
        QStringList names;
        for (const QueltRules::Scene& s : QueltRules::scenes())
            if (s.title == title)
                for (const auto& [id, volume] : s.tracks) names << q().sound(id).name;
        return names;
    };
    // The order matters: the last scene stays loaded, and the replacement below relies on its
    // forest and stream tracks.
    for (const QString& title : {u"专注一页"_s, u"慢慢入夜"_s, u"午后小憩"_s}) {
        SCOPED_TRACE(title.toStdString());
        for (const QueltRules::Scene& s : QueltRules::scenes())
            if (s.title == title) waitTask(home()->loadScene(s));
        settle();
        ASSERT_EQ(q().title(), title);
        QStringList shown = shownNames(), wanted = sceneNames(title);
        // Both lists are sorted because only the set of names is compared, not the order of the
        // rows.
        shown.sort();
        wanted.sort();
        EXPECT_EQ(shown, wanted);
    }
    // A track replaced in place: 午后小憩's second sound for another.
    ASSERT_TRUE(send(u"remove"_s, {{u"id"_s, u"stream"_s}}));
    ASSERT_TRUE(send(u"add"_s, {{u"id"_s, u"cafe"_s}}));
    settle();
    QStringList shown = shownNames();
    shown.sort();
    QStringList wanted{q().sound(u"forest"_s).name, q().sound(u"cafe"_s).name};
    wanted.sort();
    EXPECT_EQ(shown, wanted);
    saveShot(nav, u"velmor-mix-after-scene-switch"_s);
}
