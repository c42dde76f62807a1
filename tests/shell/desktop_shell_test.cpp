// The window frame: hit areas of the drag strip and the resize frame, the
// fades, the one close, and the chrome driven through a recording window.
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "services/prefs.h"
#include "shell/unsaved_quit_dialog.h"
#include "state/unsaved_quit.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/storage_faults.h"
#include "support/test_env.h"
#include "support/wait_task.h"
#include "toolkit/ui/navigator.h"
#include "shell/desktop_shell.h"
#include "shell/windows_title_bar.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

using namespace Qt::StringLiterals;
using tovra::test::spin;
using tovra::test::waitUntil;

namespace {

// Stands in for the native window: it notes what the shell asks of it and answers with the signals
// a real window would send. Most requests land in calls, in order, so a test can check which came
// before which; opacities and resize edges have lists of their own because their values matter.
class RecordingWindow : public DesktopWindow {
public:
    void setOpacity(double o) override { opacities.push_back(o); }
    void show() override { calls << "show"; }
    void focus() override { calls << "focus"; }
    void setMinimumSize(QSize s) override { minimum = s; }
    void setPreventClose(bool on) override {
        preventClose = on;
        calls << (on ? "prevent-on" : "prevent-off");
    }
    void minimize() override { calls << "minimize"; }
    void maximize() override {
        calls << "maximize";
        // The state changes before the signal goes out, so a slot that asks isMaximized() gets the
        // new answer.
        maxed = true;
        emit maximizedChanged(true);
    }
    void unmaximize() override {
        calls << "unmaximize";
        maxed = false;
        emit maximizedChanged(false);
    }
    bool isMaximized() const override { return maxed; }
    bool isFullScreen() const override { return false; }
    void maximizeVertically() override { calls << "maximize-vertically"; }
    // While preventClose is on, a close is only a request: the signal goes out and nothing is
    // counted. The window counts as closed only when close() is called with preventClose off, so
    // whoever handles the request has to turn it off first.
    void close() override {
        if (preventClose) {
            emit closeRequested();
            return;
        }
        ++closes;
        calls << "close";
    }
    void setBrightness(bool dark) override { calls << (dark ? "dark" : "light"); }
    void setBackgroundColor(const QColor&) override { calls << "background"; }
    void startDragging() override { calls << "drag"; }
    void startResizing(Qt::Edges e) override { resizes.append(e); }

    std::vector<double> opacities;
    QStringList calls;
    QList<Qt::Edges> resizes;
    QSize minimum;
    bool preventClose = false;
    bool maxed = false;
    int closes = 0;
};

// Makes a route that shows a label with its own name. Having no transition, it needs no animation
// time when it is pushed or popped.
Route* page(const QString& name) {
    Route::Options o;
    o.name = name;
    o.transition = Route::Transition::None;
    return new Route(o, [name](Route&) { return new QLabel(name); });
}

}  // namespace

// The points sit on both sides of each border. In a window of 1200 by 720 the resize frame is 6
// pixels deep: x = 5 is in it and x = 6 is not, and on the far sides it starts at 1194 and 714.
// The drag strip covers x up to 1081 and y up to 35, and where it meets the frame the frame wins,
// as at (600, 2).
TEST(DesktopShellGeometry, HitAreas) {
    const QSize w(1200, 720);
    struct Case {
        QPoint at;
        Qt::Edges edges;
        bool drag;
    };
    const Case cases[] = {
        {{0, 0}, Qt::TopEdge | Qt::LeftEdge, false},      {{5, 300}, Qt::LeftEdge, false},
        {{6, 300}, {}, false},                           {{1194, 300}, Qt::RightEdge, false},
        {{1199, 719}, Qt::RightEdge | Qt::BottomEdge, false}, {{600, 2}, Qt::TopEdge, false},
        {{600, 714}, Qt::BottomEdge, false},             {{600, 20}, {}, true},
        {{1081, 20}, {}, true},                          {{1082, 20}, {}, false},  // the window buttons' band
        {{600, 36}, {}, false},                          {{1199, 0}, Qt::TopEdge | Qt::RightEdge, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.at.x()).arg(c.at.y()).toStdString());
        EXPECT_EQ(DesktopShellGeometry::resizeEdgesAt(w, c.at), c.edges);
        EXPECT_EQ(DesktopShellGeometry::inDragStrip(w, c.at), c.drag);
    }
    // The rectangle itself starts at y = 0 and so includes the top of the resize frame;
    // inDragStrip() is what leaves those points out. Its width is 1200 less 118 for the window
    // buttons.
    EXPECT_EQ(DesktopShellGeometry::dragStrip(w), QRect(0, 0, 1082, 36));
    // The cursor follows the diagonal its corner moves along: top left runs like a backslash,
    // bottom left like a slash.
    EXPECT_EQ(DesktopShellGeometry::cursorFor(Qt::TopEdge | Qt::LeftEdge), Qt::SizeFDiagCursor);
    EXPECT_EQ(DesktopShellGeometry::cursorFor(Qt::BottomEdge | Qt::LeftEdge), Qt::SizeBDiagCursor);
}

// The counts fit one step for every 16 ms: 160 / 16 = 10, and 120 / 16 = 7.5 becomes 8. A length
// of 0 still gives one step, and a very long fade stops at 60.
TEST(DesktopShellFade, StepsAndEndValues) {
    EXPECT_EQ(WindowFade::steps(160), 10);
    EXPECT_EQ(WindowFade::steps(120), 8);
    EXPECT_EQ(WindowFade::steps(0), 1);
    EXPECT_EQ(WindowFade::steps(5000), 60);
    const auto in = WindowFade::values(160, 0, 1);
    // There is one value more than there are steps, 11 for 10. The size is asserted first because
    // the lines below read the first and last values.
    ASSERT_EQ(in.size(), 11u);
    EXPECT_DOUBLE_EQ(in.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(in.begin(), in.end()));
    EXPECT_GT(in[0], 0.1);  // eased out: a quick start
    const auto out = WindowFade::values(120, 1, 0);
    EXPECT_EQ(out.size(), 9u);
    // The last value has to be exactly the end value, or the window would be left slightly
    // visible.
    EXPECT_DOUBLE_EQ(out.back(), 0.0);
}

TEST(DesktopShellWindow, MinimumSizeHolds) {
    QWidget w;
    QtDesktopWindow win(&w);
    win.setMinimumSize(TovraDesktopShell::kMinimumSize);
    // The request is below the minimum in both directions, so both are raised, to 780 and 560.
    w.resize(500, 400);
    EXPECT_EQ(w.size(), QSize(780, 560));
    EXPECT_EQ(TovraDesktopShell::kSize, QSize(1200, 720));
    EXPECT_FALSE(TovraDesktopShell::enabled());  // never under the harness
    EXPECT_EQ(TovraDesktopShell::topInset(), 0);
}

// Three close requests arrive while preventClose is on: two through the window's signal and one by
// a direct call. They must share a single fade and end in a single close.
TEST(DesktopShellWindow, CloseFadesOutOnceThenCloses) {
    RecordingWindow win;
    WindowLifecycle life(&win);
    win.setPreventClose(true);
    win.close();
    win.close();  // a second click while the fade runs
    life.onWindowClose();
    ASSERT_TRUE(waitUntil([&] { return win.closes == 1; }));
    // Gives a second close, if one were on its way, time to show up before the count is checked
    // again.
    spin(50);
    EXPECT_EQ(win.closes, 1);
    // Nine opacities are the values of one 120 ms fade, 8 steps and the end value. A second fade
    // would add more.
    EXPECT_EQ(win.opacities.size(), 9u);
    EXPECT_DOUBLE_EQ(win.opacities.back(), 0.0);
    // preventClose has to go off right before the last close(); with it still on, that call would
    // only raise another close request.
    EXPECT_EQ(win.calls.indexOf("prevent-off"), win.calls.indexOf("close") - 1);
}

// The app shows its window first and puts the chrome on it afterwards.
TEST(DesktopShellChrome, ChromeAddedToAShownWindowIsOnScreen) {
    RecordingWindow win;
    QWidget root;
    root.resize(1200, 720);
    root.show();
    // Qt does not show a child that is added to a parent already on screen, so the chrome has to
    // show itself and its parts.
    auto* chrome = new DesktopChrome(&root, &win);
    spin(10);
    EXPECT_TRUE(chrome->dragStrip()->isVisible());
    EXPECT_TRUE(chrome->controls()->isVisible());
    for (QWidget* h : chrome->resizeHandles()) EXPECT_TRUE(h->isVisible());
}

// A page's controls in the top band keep their clicks; its background there
// moves the window; Tab never reaches the window buttons.
TEST(DesktopShellChrome, BandPressesReachThePageControlsUnderThem) {
    RecordingWindow win;
    QWidget root;
    root.resize(1200, 720);
    auto* nav = new Navigator(&root);
    nav->setGeometry(root.rect());
    // The root navigator is global state that the chrome's back handling relies on. It is cleared
    // at the end of the test, before root and the navigator inside it are destroyed.
    Navigator::setRoot(nav);
    // Created after the navigator, the chrome lies above it in Qt's stacking order, so a press in
    // the band meets the chrome before the page.
    auto* chrome = new DesktopChrome(&root, &win);
    int backs = 0;
    Route::Options o;
    o.name = QStringLiteral("/sudoku");
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [&backs](Route&) {
        auto* page = new QWidget;
        auto* back = new TovraButton(QStringLiteral("返回"), TovraButtonStyle::surface, page);
        back->setObjectName(QStringLiteral("pageBack"));
        back->setGeometry(12, 4, 80, 40);  // reaches into the band and below it
        QObject::connect(back, &Pressable::activated, page, [&backs] { ++backs; });
        auto* field = new TovraField(TovraField::Options{}, page);
        field->setGeometry(200, 200, 200, 44);
        auto* label = new QLabel(QStringLiteral("背景"), page);
        label->setGeometry(400, 0, 200, 30);
        return page;
    }));
    root.show();
    root.activateWindow();
    // Focus and Tab work only in an active window, so the test stops here if the window does not
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    // Clicks go to the native window handle, so Qt itself finds the widget under the point. A
    // click sent straight to a widget would skip the very choice this test is about.
    QWindow* handle = root.windowHandle();

    struct Case {
        QPoint at;
        int backs;
        bool drag;
    };
    const Case cases[] = {
        {{40, 10}, 1, false},   // the back button's upper half, inside the band
        {{40, 40}, 1, false},   // its lower half, under the band
        {{300, 18}, 0, true},   // the page's background in the band
        {{500, 12}, 0, true},   // a plain label in the band
        {{300, 80}, 0, false},  // the page below the band
        {{600, 2}, 0, false},   // the resize frame
        {{1150, 18}, 0, false}, // the window buttons' end of the band
    };
    for (const Case& c : cases) {
        // Everything recorded is cleared before each click, so each case sees only its own
        // effects.
        backs = 0;
        win.calls.clear();
        win.resizes.clear();
        QTest::mouseClick(handle, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(backs, c.backs) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(win.calls.contains("drag"), c.drag) << c.at.x() << "," << c.at.y();
    }

    // Tab goes round the page's stops and never lands on a window button
    // (a Space there would close the window); a click on one leaves the
    // focus where it was.
    auto* controls = static_cast<TovraWindowControls*>(chrome->controls());
    auto* back = root.findChild<QWidget*>(QStringLiteral("pageBack"));
    back->setFocus(Qt::TabFocusReason);
    QStringList order;
    // Eight presses are enough to go round the page's stops and come back to the first. Each key
    // goes to whatever has the focus at that moment.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        order << (f == controls->minimizeButton() ? u"min"_s
                  : f == controls->maximizeButton() ? u"max"_s
                  : f == controls->closeButton()    ? u"close"_s
                  : f == back                       ? u"back"_s
                                                    : u"page"_s);
    }
    EXPECT_TRUE(order.contains(u"back"_s)) << "the round comes back to the first stop: " << order.join(u',').toStdString();
    for (const QString& b : {u"min"_s, u"max"_s, u"close"_s}) EXPECT_FALSE(order.contains(b)) << order.join(u',').toStdString();
    // Puts the focus back on a known widget, so the click below can show that it does not take it.
    back->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(controls->maximizeButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), back);
    Navigator::setRoot(nullptr);
}

// Walks the chrome through its duties on one window: moving, maximizing, resizing, full screen,
// closing, the theme and the back keys. The steps build on one another, so their order matters.
TEST(DesktopShellChrome, DragStripButtonsAndBackKeys) {
    RecordingWindow win;
    QWidget root;
    root.resize(1200, 720);
    auto* nav = new Navigator(&root);
    nav->setGeometry(root.rect());
    Navigator::setRoot(nav);
    nav->push(page(QStringLiteral("/home")));
    auto* chrome = new DesktopChrome(&root, &win);
    root.show();
    spin(10);

    EXPECT_EQ(chrome->dragStrip()->geometry(), QRect(0, 0, 1082, 36));
    EXPECT_EQ(chrome->resizeHandles().size(), 8u);
    QWindow* handle = root.windowHandle();
    ASSERT_TRUE(handle);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(300, 18));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(300, 18));
    EXPECT_TRUE(win.calls.contains("drag"));
    auto* controls = static_cast<TovraWindowControls*>(chrome->controls());
    // The first double click maximizes and the second restores. The button's label follows through
    // maximizedChanged, which the recording window emits from both calls.
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(300, 18));
    EXPECT_EQ(controls->maximizeButton()->label(), QStringLiteral("还原"));
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(300, 18));
    EXPECT_EQ(controls->maximizeButton()->label(), QStringLiteral("最大化"));
    // The handles are pressed directly, and each of the eight must start exactly one resize.
    for (QWidget* h : chrome->resizeHandles()) QTest::mousePress(h, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(win.resizes.size(), 8);

    // The signal is emitted by hand, as the recording window has no full screen of its own. The
    // window buttons hide for it and come back after it.
    emit win.fullScreenChanged(true);
    EXPECT_FALSE(controls->closeButton()->isVisible());
    emit win.fullScreenChanged(false);
    EXPECT_TRUE(controls->closeButton()->isVisible());
    QTest::mouseClick(controls->closeButton(), Qt::LeftButton);
    // preventClose is off here and no lifecycle is attached, so the button's close goes through at
    // once without a fade.
    EXPECT_EQ(win.closes, 1);
    spin(10);
    // The brightness is passed to the window once, however many events the steps above have
    // caused.
    EXPECT_EQ(controls->nativeThemePushes(), 1);
    EXPECT_TRUE(win.calls.contains("light"));

    // Back: nothing with no route above the first; a pushed page closes.
    QTest::keyClick(&root, Qt::Key_Escape);
    EXPECT_FALSE(nav->canPop());
    nav->push(page(QStringLiteral("/ledger")));
    // Alt+Left closes the pushed page. The wait allows for a pop that is not finished when the key
    // event returns.
    QTest::keyClick(&root, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return !nav->canPop(); }));
    Navigator::setRoot(nullptr);
}

// ---------------------------------------------------------------- unwritten changes at quit

namespace {

// Sets up a shown window, a navigator and a lifecycle whose quit check is the real question about
// unwritten changes. A test calls win.close(), the recording window turns that into a close
// request, and the lifecycle asks the check before it fades and closes. The preferences are the
// real ones on disk, so a refused write is refused by the file system.
class UnsavedQuitTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        root.resize(1200, 720);
        nav = new Navigator(&root);
        nav->setGeometry(root.rect());
        Navigator::setRoot(nav);
        nav->push(page(u"home"_s));
        root.show();
        root.activateWindow();
        QApplication::setActiveWindow(&root);
        spin(20);
        life.setQuitCheck([this] { return confirmQuitWithUnsaved(&root); });
        // Without this the recording window would close straight away and the quit check would
        // never be asked.
        win.setPreventClose(true);
    }
    void TearDown() override {
        // The size limit goes first, so the fixture's own teardown runs with normal file writes
        // again.
        limit.reset();
        // The navigator is a member's child and still alive here, so the global pointer is cleared
        // before it can dangle.
        Navigator::setRoot(nullptr);
        AppFixture::TearDown();
    }
    // Looks the dialog up anew at each call and gives null when there is none, so it also serves
    // to check that the dialog has gone.
    UnsavedQuitDialog* dialog() const { return root.findChild<UnsavedQuitDialog*>(); }
    // A real fault: the log may not grow, so a large value is refused at COMMIT.
    void refuseOneWrite() {
        // The checkpoint comes before the limit, so that earlier writes are out of the log and
        // only the large one below can be refused.
        ASSERT_TRUE(tovra::test::waitTask(Prefs::checkpoint()));
        limit.emplace(64 * 1024);
        // The value holds 307,200 characters, which is 600 KiB even at two bytes each, far above
        // the limit of 64 KiB. The write must report failure, and the change must then count as
        // one unsaved.
        ASSERT_FALSE(tovra::test::waitTask(Prefs::setString(u"bulky"_s, QString(300 * 1024, u'存'))));
        ASSERT_EQ(Prefs::health().value().unsaved, 1);
    }
    QWidget root;
    Navigator* nav = nullptr;
    RecordingWindow win;
    // Declared after win because it keeps a pointer to it: members are destroyed in reverse order,
    // so the lifecycle goes first.
    WindowLifecycle life{&win};
    std::optional<tovra::test::FileSizeLimit> limit;
    tovra::test::SteppingAnimationDriver clock;
};

}  // namespace

// The counterpart of the tests below: with its one change safely written, the window closes
// without a dialog.
TEST_F(UnsavedQuitTest, NothingUnwrittenClosesWithoutAQuestion) {
    ASSERT_TRUE(tovra::test::waitTask(Prefs::setString(u"k"_s, u"值"_s)));
    win.close();
    clock.advanceInFrames(400);
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return win.closes == 1; }));
}

// The user waits: the window stays until the refused change is on disk, then
// closes by itself.
TEST_F(UnsavedQuitTest, WaitingClosesOnceTheRefusedChangeIsOnDisk) {
    refuseOneWrite();
    win.close();
    // Steps the animation clock by 400 ms so the dialog is fully open before it is read and used.
    clock.advanceInFrames(400);
    UnsavedQuitDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title(), u"还有 1 条改动没有保存"_s);
    EXPECT_EQ(d->text(), u"写入本机数据时出现读写错误，有 1 条改动还没有写入本机。应用会自动重试。现在退出，这些改动会丢失。"_s);
    EXPECT_TRUE(d->waitButton()->hasFocus()) << "Enter waits";
    QTest::keyClick(d->waitButton(), Qt::Key_Return);
    EXPECT_TRUE(d->controller()->waiting());
    EXPECT_EQ(d->title(), u"正在等待保存…"_s);
    EXPECT_TRUE(d->text().endsWith(u"保存完成后会自动退出。"_s)) << d->text().toStdString();
    win.close();  // asked again while it waits: still one question
    clock.advanceInFrames(100);
    EXPECT_EQ(root.findChildren<UnsavedQuitDialog*>().size(), 1);
    // A retry under the same limit fails again, and the failure must not be taken for a finished
    // save: the window stays open.
    ASSERT_TRUE(tovra::test::waitTask(Prefs::retryUnsaved()) == false) << "the file still may not grow";
    EXPECT_EQ(win.closes, 0);

    // With the limit gone the next retry succeeds, and that alone has to close the dialog and the
    // window. No button is pressed again.
    limit.reset();
    EXPECT_TRUE(tovra::test::waitTask(Prefs::retryUnsaved()));
    clock.advanceInFrames(400);
    ASSERT_TRUE(waitUntil([&] { return win.closes == 1; }));
    EXPECT_EQ(dialog(), nullptr);
    // Drops the values held in memory and opens the same file again, so the value checked below
    // comes from the disk.
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(prefsPath()));
    EXPECT_EQ(Prefs::getString(u"bulky"_s), QString(300 * 1024, u'存'));
}

// Quitting anyway closes at once; cancelling or Esc keeps the app, and the
// next close asks again.
TEST_F(UnsavedQuitTest, TheUserMayQuitAnywayOrStay) {
    // One refused write serves all three cases, since Esc and cancel leave it unsaved and the next
    // close has to ask again. Quitting comes last because it really closes the window, and the
    // count of closes runs on across the cases.
    refuseOneWrite();
    struct Case {
        const char* how;
        std::function<void(UnsavedQuitDialog*)> answer;
        int closes;
    };
    const Case cases[] = {
        {"Esc", [](UnsavedQuitDialog* d) { QTest::keyClick(d->waitButton(), Qt::Key_Escape); }, 0},
        {"取消", [](UnsavedQuitDialog* d) { QTest::keyClick(d->cancelButton(), Qt::Key_Space); }, 0},
        {"仍然退出", [](UnsavedQuitDialog* d) { QTest::keyClick(d->quitButton(), Qt::Key_Space); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        win.close();
        clock.advanceInFrames(400);
        UnsavedQuitDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        c.answer(d);
        clock.advanceInFrames(400);
        // The old dialog has to be gone before the next round, or dialog() would find it instead
        // of a new one.
        EXPECT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
        if (c.closes) ASSERT_TRUE(waitUntil([&] { return win.closes == c.closes; }));
        // Only the last case has a close to wait for; in the others this pause gives an unwanted
        // one time to happen.
        spin(50);
        EXPECT_EQ(win.closes, c.closes);
        // After the user stays, the lifecycle must no longer count as closing, or the next close
        // would be ignored.
        EXPECT_EQ(life.closing(), c.closes > 0);
    }
}
