/*
 * Drives a VelmorPage on a shown root navigator and checks its breathing dialog, its settings tab
 * and the wording of its library. A test calls open(), which pushes a page and waits until the
 * QueltController is ready, then acts through tap() and settle(), which move time on in stepped
 * frames. The controller, the stored preferences, the storage base, the cue sink and the theme are
 * shared, static state. Stored imports or another storage base must therefore be in place, and the
 * controller reset, before open() builds the page.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>

#include "services/object_storage.h"
#include "services/prefs.h"
#include "support/stepping_driver.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ordered_json.h"
#include "toolkit/ui/navigator.h"
#include "velmor/breathing_session.h"
#include "velmor/pomodoro_state.h"
#include "velmor/quelt_fixture.h"
#include "velmor/ui/breathing_page.h"
#include "velmor/ui/quelt_controls.h"
#include "update/update_service.h"
#include "velmor/quelt_home_rules.h"
#include "velmor/ui/quelt_settings_tab.h"
#include "velmor/ui/quelt_tabs.h"
#include "velmor/ui/velmor_page.h"
#include "widgets/snack_bar.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// The mixer page on a shown root navigator, for its breathing dialog and
// its settings tab; breathing cues are recorded.
class QueltPagesTest : public QueltFixture {
protected:
    // The cue sink is set before a page exists, so the cues of a session opened later land in the
    // list. Its lambda holds this fixture's pointer, which is why TearDown has to replace it.
    void SetUp() override {
        QueltFixture::SetUp();
        PomodoroState::resetForTests();
        BreathingSession::setCueSinkForTests([this](BreathingSession::Cue c) { cues << c; });
        nav = new Navigator;
        nav->resize(1024, 768);
        Navigator::setRoot(nav);
        nav->show();
        QApplication::setActiveWindow(nav);
    }
    // The navigator goes first and the events are processed after it, so that deferred deletions
    // can run while the sink is still set. Only then is the sink cleared, before the fixture it
    // points to is destroyed.
    void TearDown() override {
        TovraSnackBar::hideCurrent();
        Navigator::setRoot(nullptr);
        delete nav;
        QApplication::processEvents();
        BreathingSession::setCueSinkForTests({});
        PomodoroState::resetForTests();
        TovraContext::applyAppTheme(false);
        QueltFixture::TearDown();
    }
    // Pushes a further page on every call, so a test that opens several pops the old one itself or
    // leaves it underneath. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    VelmorPage* open(QSize size) {
        nav->resize(size);
        Route::Options o;
        o.transition = Route::Transition::None;
        o.name = u"/velmor"_s;
        nav->push(new Route(o, [](Route&) { return new VelmorPage; }));
        QApplication::processEvents();
        // findChild() looks at descendants only, so the cast covers the case where the route's
        // widget is the page itself.
        page = nav->top()->widget()->findChild<VelmorPage*>();
        if (!page) page = qobject_cast<VelmorPage*>(nav->top()->widget());
        EXPECT_TRUE(page);
        EXPECT_TRUE(waitUntil([] { return QueltController::instance().ready(); }));
        settle();
        return page;
    }
    // The second round of events handles what the frames have posted. Longer times than the
    // default let a breathing session run on, as settle(4000) does.
    void settle(int ms = 400) {
        QApplication::processEvents();
        driver.advanceInFrames(ms);
        QApplication::processEvents();
    }
    // A missing widget ends only this helper, not the test that called it. Every successful tap
    // also lets 400 ms pass, which counts towards a running breathing session.
    void tap(QWidget* w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Searches the whole navigator, pages further down included, so a name can match a widget of
    // an older page. Where several pages may exist, search from page instead.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return nav->findChild<T*>(name);
    }
    // Gives nullptr as well when another page covers the dialog, so a test that covers it must
    // keep the pointer it got before.
    BreathingPage* breathing() const {
        Route* top = nav->top();
        return top && top->isPopup() ? top->widget()->findChild<BreathingPage*>() : nullptr;
    }
    // Starts from the current page, so that the tab of an earlier page that is still alive is not
    // taken by mistake.
    QueltSettingsTab* settings() const { return page->findChild<QueltSettingsTab*>(u"quelt-settings-tab"_s); }
    // Imported sounds as the mixer stored them, read by a fresh mixer.
    void storeLocals(const QList<std::tuple<QString, QString, int, int>>& rows) {
        // The path drops the six characters of "local:" from the id, so "local:1" is stored with a
        // file named 1.wav.
        OrderedJson list = OrderedJson::array();
        for (const auto& [id, name, duration, size] : rows)
            list.append(OrderedJson::object({{"id", id}, {"name", name}, {"duration", duration}, {"size", size},
                                             {"bytes", size}, {"path", tempPath(id.mid(6) + u".wav"_s)}}));
        // The write has to be finished before the reset, because the next controller reads the
        // list from the preferences.
        waitTask(Prefs::setString(QueltController::kPrefix + u"locals"_s, list.toJsonString()));
        QueltController::resetForTests();
    }

    SteppingAnimationDriver driver;
    Navigator* nav = nullptr;
    VelmorPage* page = nullptr;
    QList<BreathingSession::Cue> cues;
};

TEST_F(QueltPagesTest, TheBreathingDialogGuidesPausesChangesLengthAndCloses) {
    open({1024, 768});
    tap(find(u"quelt-header-breathe"_s));
    BreathingPage* b = breathing();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->minutesPill(), u"1 分钟"_s);
    EXPECT_EQ(b->orb()->shownTitle(), u"吸气"_s);
    EXPECT_EQ(b->mainButton()->label(), u"暂停引导"_s);
    EXPECT_TRUE(b->lengthButton(1)->isSelected());
    EXPECT_EQ(b->orb()->side(), BreathingPage::orbSide(nav->size()));
    EXPECT_EQ(b->orb()->side(), 261) << "768 × 0.34";
    // With the 400 ms of the tap about 4.4 s have passed: the guide has turned to breathing out,
    // and that is the only cue so far, so the opening inhale sends none. Some 55.6 s of the minute
    // are left, hence the check on the prefix 00:5 alone.
    settle(4000);
    EXPECT_EQ(cues, QList<BreathingSession::Cue>{BreathingSession::Cue::exhale});
    EXPECT_EQ(b->orb()->shownTitle(), u"呼气"_s);
    EXPECT_TRUE(b->sessionLine().startsWith(u"本次 1 分钟 · 还剩 00:5"_s)) << b->sessionLine().toStdString();

    // The main button pauses and resumes, by mouse and by keyboard.
    tap(b->mainButton());
    EXPECT_EQ(b->mainButton()->label(), u"继续引导"_s);
    EXPECT_EQ(b->orb()->shownTitle(), u"已暂停"_s);
    b->mainButton()->setFocus();
    QTest::keyClick(b->mainButton(), Qt::Key_Return);
    settle();
    EXPECT_EQ(b->mainButton()->label(), u"暂停引导"_s);

    // A length starts a fresh session of that length.
    tap(b->lengthButton(3));
    EXPECT_TRUE(b->lengthButton(3)->isSelected());
    EXPECT_FALSE(b->lengthButton(1)->isSelected());
    EXPECT_EQ(b->minutesPill(), u"3 分钟"_s);
    // The tap has already let 400 ms pass, yet the line must still show the full three minutes.
    EXPECT_EQ(b->sessionLine(), u"本次 3 分钟 · 还剩 03:00"_s);
    tap(b->mainButton());
    tap(b->resetButton());
    // After a reset the guide waits to be started; its label and title differ from those of a
    // paused session.
    EXPECT_EQ(b->mainButton()->label(), u"开始呼吸"_s);
    EXPECT_EQ(b->orb()->shownTitle(), u"准备好了吗"_s);
    EXPECT_EQ(b->resetButton()->toolTip(), u"重新开始本轮"_s);

    // Back closes the dialog; the mix was never touched.
    const QVariantList tracks = q().tracks();
    tap(b->backButton());
    settle();
    EXPECT_FALSE(breathing());
    EXPECT_EQ(q().tracks(), tracks);

    // The side rail's card opens it too, and a tap on the veil closes it.
    nav->resize(1440, 900);
    // The side card is looked up only after the wider layout has settled.
    settle();
    tap(find(u"quelt-side-breathe"_s));
    ASSERT_TRUE(breathing());
    QWidget* veil = nav->top()->widget();
    // The route's widget fills the window, and (4, 4) is in its corner, away from the dialog's
    // content.
    QTest::mouseClick(veil, Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    EXPECT_FALSE(breathing());
}

TEST_F(QueltPagesTest, TheGuideHoldsWhileCoveredAndPausesWhenTheAppLeaves) {
    open({1024, 768});
    page->home()->breathe();
    settle();
    BreathingPage* b = breathing();
    ASSERT_TRUE(b);
    settle(2000);
    // Read once the guide has run for a while, so that later growth can be measured against it.
    const qint64 before = b->session()->elapsedMs();
    // A page pushed over everything hides the dialog.
    Route::Options o;
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [](Route&) { return new QWidget; }));
    settle();
    EXPECT_TRUE(b->session()->suspended());
    settle(5000);
    // The first settle() after the push may still count up to its 400 ms, and 50 ms are slack.
    // Were hidden time counted, the difference would be about 5400 ms.
    EXPECT_LE(b->session()->elapsedMs() - before, 450) << "hidden time is not counted";
    nav->pop();
    settle();
    EXPECT_FALSE(b->session()->suspended());
    // Being covered only suspends the session, so it goes on by itself when the cover is popped.
    // Leaving the app, below, is a real pause that the user has to end.
    EXPECT_TRUE(b->session()->running());
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    settle();
    EXPECT_EQ(b->mainButton()->label(), u"继续引导"_s);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_FALSE(b->session()->running()) << "returning leaves it paused";
}

TEST_F(QueltPagesTest, SettingsShowTheFadeTheImportsAndDeleteOnlyAfterAsking) {
    // The third sound has no name, to check the fallback title in its row. The sizes are chosen to
    // give both KB and MB.
    storeLocals({{u"local:1"_s, u"夜雨.wav"_s, 75, 51200},
                 {u"local:2"_s, u"海浪.wav"_s, 120, 1500000},
                 {u"local:3"_s, QString(), 30, 700000}});
    open({1024, 768});
    // Page 4 is the settings tab.
    page->home()->setPage(4);
    settle();
    QueltSettingsTab* tab = settings();
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->isVisible());

    // The default fade: one choice selected, a tap stores the new one.
    EXPECT_TRUE(tab->fadeButton(30)->isSelected());
    tap(tab->fadeButton(0));
    EXPECT_EQ(q().defaultFade(), 0);
    EXPECT_TRUE(tab->fadeButton(0)->isSelected());
    EXPECT_FALSE(tab->fadeButton(30)->isSelected());
    EXPECT_EQ(tab->fadeButton(0)->label(), u"关闭"_s);
    EXPECT_EQ(tab->fadeButton(120)->label(), u"120 秒"_s);
    // The write may finish a little later, so it is waited for. The value is stored as text, and a
    // missing key reads as an empty string, which cannot be mistaken for "0".
    EXPECT_TRUE(waitUntil([] {
        return Prefs::getString(QueltController::kPrefix + u"defaultFade"_s).value_or(QString()) == u"0"_s;
    })) << "stored at once";

    // The storage: the count, the total and one row per sound.
    EXPECT_EQ(tab->storageLine(), u"3 个本地文件，占用 2.1 MB"_s);
    EXPECT_FALSE(tab->emptyHintShown());
    // An ASSERT, because the lines below index the rows.
    ASSERT_EQ(tab->localRows().size(), 3);
    auto rowText = [](QWidget* row) {
        return row->findChild<TovraTextView*>(u"quelt-local-name"_s)->text() + u" | "_s +
               row->findChild<QLabel*>(u"quelt-local-meta"_s)->text();
    };
    // 75 s becomes 01:15 and 51200 / 1024 gives 50 KB. The next rows round in the same way:
    // 1500000 bytes are 1.43 MB, and 700000 bytes are 683.6 KB, shown as 684.
    EXPECT_EQ(rowText(tab->localRows()[0]), u"夜雨.wav | 01:15 · 50 KB"_s);
    EXPECT_EQ(rowText(tab->localRows()[1]), u"海浪.wav | 02:00 · 1.4 MB"_s);
    EXPECT_EQ(rowText(tab->localRows()[2]), u"本地声音 | 00:30 · 684 KB"_s);
    auto* del = tab->localRows()[0]->findChild<TovraGlassIconButton*>(u"quelt-local-delete"_s);
    ASSERT_TRUE(del);
    EXPECT_EQ(del->accessibleName(), u"删除本地声音夜雨.wav"_s);

    // Cancelling the question sends nothing; confirming deletes the sound.
    tap(del);
    Route* top = nav->top();
    ASSERT_TRUE(top && top->isPopup());
    EXPECT_TRUE(findLabel(top->widget(), u"删除本地声音？"_s));
    EXPECT_TRUE(findLabel(top->widget(),
                          u"删除“夜雨.wav”在应用数据文件夹里的副本。正在播放的这一轨会被移除，关联收藏会标记缺失；原文件不会被改动。"_s));
    tap(top->widget()->findChild<QWidget*>(u"quelt-dialog:cancel"_s));
    EXPECT_EQ(q().locals().size(), 3);
    tap(del);
    // The top route is asked for again, because top belongs to the question that was just
    // cancelled.
    tap(nav->top()->widget()->findChild<QWidget*>(u"quelt-dialog:confirm"_s));
    ASSERT_TRUE(waitUntil([this] { return q().locals().size() == 2; }));
    // The rows follow the controller's next change notice, which may come a turn later.
    EXPECT_TRUE(waitUntil([tab] { return tab->localRows().size() == 2; }));
    // 2200000 bytes are 2.098 MB, so the total still reads 2.1 MB and only the count shows the
    // deletion.
    EXPECT_EQ(tab->storageLine(), u"2 个本地文件，占用 2.1 MB"_s);
}

TEST_F(QueltPagesTest, SettingsWithoutImportsSayHowToAddSome) {
    open({390, 844});
    page->home()->setPage(4);
    settle();
    QueltSettingsTab* tab = settings();
    ASSERT_TRUE(tab);
    // With nothing imported the line stays and gives the size in KB.
    EXPECT_EQ(tab->storageLine(), u"0 个本地文件，占用 0 KB"_s);
    EXPECT_TRUE(tab->emptyHintShown());
    EXPECT_TRUE(tab->localRows().isEmpty());
    EXPECT_TRUE(tab->importButton()->isActive());
}

// What the pages say is true of this desktop build and of the storage the
// sounds come from: the local back end's storage holds synthesised stand-ins.
TEST_F(QueltPagesTest, TheTextsAreTrueOfTheDesktopAppAndOfTheStorageInUse) {
    struct Case {
        QString base;
        bool standIns;
    };
    for (const Case& c : {Case{u"http://storage.test"_s, false}, Case{u"http://127.0.0.1:8123/storage"_s, true}}) {
        SCOPED_TRACE(c.base.toStdString());
        // The base is set before the reset and before open(), so that the new controller and the
        // new page both work with it.
        ObjectStorage::setBase(c.base);
        QueltController::resetForTests();
        open({1024, 768});
        EXPECT_EQ(q().storageStandIns(), c.standIns);
        page->home()->openLibrary();
        settle();
        // This page's own tab: the last page's may not be deleted yet.
        auto* lib = page->findChild<QueltLibraryTab*>(u"quelt-library-tab"_s);
        ASSERT_TRUE(lib);
        // A missing card or label gives "(none)", so an exact comparison fails with a readable
        // text instead of a crash.
        auto text = [](QWidget* card, const char* name) {
            auto* l = card ? card->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
            return l ? l->text() : u"(none)"_s;
        };
        EXPECT_EQ(text(lib->card(u"rain"_s), "quelt-sound-kind"), c.standIns ? u"合成替身 · 雨声"_s : u"环境录音 · 雨声"_s);
        const QString rain = text(lib->card(u"rain"_s), "quelt-sound-description");
        // The word for "real" may appear only where the storage holds recordings: expected for
        // storage.test, forbidden for 127.0.0.1.
        EXPECT_EQ(rain.contains(u"真实"_s), !c.standIns) << rain.toStdString();
        EXPECT_EQ(text(lib->card(u"bubbles"_s), "quelt-sound-description").contains(u"真实"_s), !c.standIns);
        EXPECT_EQ(text(lib->card(u"brown"_s), "quelt-sound-kind"), u"合成音色 · 噪声"_s) << "built in either way";
        EXPECT_TRUE(findLabel(lib, QueltRules::libraryKindsNote(c.standIns)));
        // The line above ties the page to the rule's text; this one checks that the text itself
        // changes with the storage.
        EXPECT_EQ(QueltRules::libraryKindsNote(c.standIns).contains(u"环境录音"_s), !c.standIns);

        page->home()->setPage(4);
        settle();
        QueltSettingsTab* tab = settings();
        ASSERT_TRUE(tab);
        auto* version = tab->findChild<QLabel*>(u"quelt-settings-version"_s);
        ASSERT_TRUE(version);
        EXPECT_EQ(version->text(), u"版本 "_s + UpdateService::installedVersionNow().version + u" · 桌面版"_s);
        // An empty version would let the comparison above pass with nothing between its two fixed
        // parts.
        EXPECT_FALSE(UpdateService::installedVersionNow().version.isEmpty());
        // The tab's wording is spread over two kinds of widget, so both are collected.
        QStringList texts;
        for (QLabel* l : tab->findChildren<QLabel*>()) texts << l->text();
        for (TovraTextView* v : tab->findChildren<TovraTextView*>()) texts << v->text();
        // Joined with line breaks so that the end of one text and the start of the next cannot
        // form a searched word together.
        const QString all = texts.join(u'\n');
        EXPECT_TRUE(all.contains(QueltController::localFolder())) << "where imports are copied";
        for (const QString& web : {u"浏览器"_s, u"网站"_s, u"Web"_s, u"不写入个人音频文件"_s})
            EXPECT_FALSE(all.contains(web)) << web.toStdString();
        EXPECT_EQ(all.contains(u"合成替身"_s), c.standIns);
        EXPECT_EQ(all.contains(u"近水气泡是真实录音"_s), !c.standIns);
        nav->pop();
        settle();
    }
}

TEST_F(QueltPagesTest, ShotsOfTheBreathingDialogAndTheSettingsTab) {
    storeLocals({{u"local:1"_s, u"夜雨.wav"_s, 75, 51200}, {u"local:2"_s, u"海浪.wav"_s, 120, 1500000}});
    // Two themes at three sizes make six rounds of three shots, 18 images in all. The imports are
    // stored once, before the first page, and serve all rounds.
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const QSize size : {QSize(390, 844), QSize(1024, 768), QSize(1440, 900)}) {
            // Gives names such as 390x844 and 390x844-dark, so the light and dark images do not
            // overwrite each other.
            const QString suffix = u"%1x%2%3"_s.arg(size.width()).arg(size.height()).arg(dark ? u"-dark"_s : QString());
            open(size);
            page->home()->setPage(4);
            settle();
            saveShot(nav, u"quelt-settings-"_s + suffix);
            page->home()->breathe();
            // Lets the guide run for 2.6 s so that the shot shows the orb under way and not at its
            // start.
            settle(2600);
            saveShot(nav, u"breathing-"_s + suffix);
            tap(breathing()->mainButton());
            saveShot(nav, u"breathing-paused-"_s + suffix);
            // The first pop closes the breathing dialog, the second one removes the page, so the
            // next round starts from an empty stack again.
            nav->pop();
            settle();
            nav->pop();
            settle();
        }
    }
}

}  // namespace
