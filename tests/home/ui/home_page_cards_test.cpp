// The home page in the shell with real data in every card, at the phone,
// tablet and wide sizes, light and dark, scrolled to the top and to the cards.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "checkin/checkin_store.h"
#include "home_background/ambient_background_state.h"
#include "home/ui/cards/home_cards.h"
#include "home/ui/home_page.h"
#include "home_background/ui/home_background.h"
#include "shell/root_shell.h"
#include "services/object_storage.h"
#include "services/recording_audio.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/wait_task.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_store.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "velmor/quelt_controller.h"

using namespace Qt::StringLiterals;
using tovra::test::spin;

namespace {

// Builds the shell over stores that already hold data, checks that the home cards show that data,
// and saves pictures for each pair of theme and window size. The fixture puts process-wide state
// (motion, audio layer, storage base, stores, controller) into a known condition before the test
// and puts it back afterwards. The test fills the stores before any page exists, because each pass
// builds a fresh shell that reads them. Within a pass the order is build, wait for the background,
// check, picture, scroll, picture, then unset the navigator before its widgets go.
class HomePageCardsTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        TovraMotion::setReduced(true);
        AudioLayer::setInstance(std::make_unique<RecordingAudioLayer>());
        ObjectStorage::setBase(u"http://storage.test"_s);
        QueltController::resetForTests();
        TodoStore::instance().resetForTests();
        CheckinStore::instance().resetForTests();
        // ensureInit() returns a task, so it is waited for here; the moods added in the test then
        // go into a store that has finished starting.
        tovra::test::waitTask(TodoStore::instance().ensureInit());
    }
    void TearDown() override {
        // Repeated from the test body, since a failed ASSERT returns from there before reaching
        // its own call.
        Navigator::setRoot(nullptr);
        TovraContext::applyAppTheme(false);
        TovraMotion::setReduced(false);
        QueltController::resetForTests();
        AudioLayer::setInstance(nullptr);
        ObjectStorage::setBase(QString());
        AppFixture::TearDown();
    }
};

TEST_F(HomePageCardsTest, ShotsWithLiveCards) {
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(19, 30)));
    AmbientBackgroundState::resetForTests();
    // Whatever range is asked for, the answer is index 2, so all passes pick the same background.
    AmbientBackgroundState::randomIndex() = [](int) { return 2; };
    TodoStore::instance().addMood(MoodKind::calm, QDateTime(Clock::today(), QTime(8, 10)), {});
    TodoStore::instance().addMood(MoodKind::happy, QDateTime(Clock::today(), QTime(12, 40)), {});
    // Playback starts before any page is built; the hint checked below is the one for a playing
    // state.
    tovra::test::waitTask(QueltController::instance().send(u"play"_s));
    const struct { const char* name; int w, h; } sizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};
    for (const bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const auto& sz : sizes) {
            auto root = std::make_unique<QWidget>();
            root->resize(sz.w, sz.h);
            auto* nav = new Navigator(root.get());
            nav->setGeometry(root->rect());
            Navigator::setRoot(nav);
            Route::Options o;
            o.transition = Route::Transition::None;
            nav->push(new Route(o, [](Route&) { return new RootShell(0); }));
            root->show();
            spin(60);
            auto* home = root->findChild<HomePage*>();
            ASSERT_NE(home, nullptr);
            // The picture arrives after the page, so each step is checked for null first; a fade
            // of 1 means it is fully shown.
            tovra::test::waitUntil([&] {
                auto* bg = home->pageBackground();
                return bg && bg->current() && bg->current()->hasPicture() && bg->fade() >= 1;
            });
            spin(60);
            // Every slotted card is a live card with its data.
            auto* velmor = root->findChild<VelmorCard*>();
            ASSERT_NE(velmor, nullptr);
            EXPECT_EQ(velmor->texts().hint, u"正在播放 · 卡片上可暂停"_s);
            auto* mood = root->findChild<MoodHomeCard*>();
            ASSERT_NE(mood, nullptr);
            // The two moods added above, at 8:10 and 12:40 on the fixed day.
            EXPECT_EQ(mood->records().size(), 2);
            EXPECT_NE(root->findChild<CheckinCard*>(), nullptr);
            EXPECT_NE(root->findChild<QuoteCard*>(), nullptr);
            EXPECT_NE(root->findChild<CookCard*>(), nullptr);
            EXPECT_EQ(root->findChildren<HomeResCard*>().size(), 2);
            const QString look = dark ? u"dark"_s : u"light"_s;
            tovra::test::saveShot(root.get(), u"home-cards-page-%1-%2-top"_s.arg(QString::fromLatin1(sz.name), look));
            if (QScrollArea* s = home->scrollArea()) {
                s->verticalScrollBar()->setValue(s->verticalScrollBar()->maximum());
                spin(60);
                tovra::test::saveShot(root.get(), u"home-cards-page-%1-%2-cards"_s.arg(QString::fromLatin1(sz.name), look));
            }
            // The navigator is a child of root, which is destroyed at the end of this pass, so the
            // global pointer is cleared first.
            Navigator::setRoot(nullptr);
        }
    }
    tovra::test::waitTask(QueltController::instance().send(u"pause"_s));
}

}  // namespace
