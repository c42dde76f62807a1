/*
 * Runs the home cards as real widgets against the app's stores and checks what they show after a
 * change, a tap or a new day. The fixture resets the shared stores, installs a recording audio
 * layer and puts an empty page on a navigator; a test then places cards on that page. Two kinds of
 * time are moved by hand: Clock holds the date and hour the cards read, and the stepping driver
 * moves animations. After a store changes, events must be processed before the card's labels are
 * read. After Clock is moved across midnight, the day tick must be asked to look.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include "calendar/calendar_store.h"
#include "checkin/checkin_store.h"
#include "ledger/ledger_store.h"
#include "home/ui/cards/home_cards.h"
#include "services/object_storage.h"
#include "services/recording_audio.h"
#include "home/home_day_tick.h"
#include "home/ui/home_card_factory.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "support/wait_task.h"
#include "widgets/app_toast.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_store.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "velmor/quelt_controller.h"
#include "widgets/field_scope.h"
#include "widgets/figures.h"
#include "widgets/fit_text.h"
#include "toolkit/motion_value.h"

using namespace Qt::StringLiterals;
using tovra::test::findLabel;
using tovra::test::saveShot;

namespace {

class HomeCardsTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The stores are single instances shared by the whole test program, so entries from an
        // earlier test would otherwise show up in the counts here.
        TodoStore::instance().resetForTests();
        LedgerStore::instance().resetForTests();
        CalendarStore::instance().resetForTests();
        CheckinStore::instance().resetForTests();
        PomodoroState::resetForTests();
        AudioLayer::setInstance(std::make_unique<RecordingAudioLayer>());
        ObjectStorage::setBase(u"http://storage.test"_s);
        QueltController::resetForTests();
        // Loading is asynchronous. Waiting for it here means that cards and tests find the stores
        // ready.
        tovra::test::waitTask(TodoStore::instance().ensureInit());
        tovra::test::waitTask(LedgerStore::instance().ensureInit());
        tovra::test::waitTask(CalendarStore::instance().ensureInit());
        PomodoroState::instance().ensureInit();
        nav = new Navigator;
        nav->resize(900, 700);
        Route::Options o;
        o.transition = Route::Transition::None;
        // The builder keeps the page it creates, since the placed cards need it as their parent.
        nav->push(new Route(o, [this](Route&) {
            page = new QWidget;
            return page;
        }));
        nav->show();
        Navigator::setRoot(nav);
        QApplication::processEvents();
    }
    void TearDown() override {
        // The static root is cleared before the navigator is deleted, so nothing can reach it
        // through a dead pointer.
        Navigator::setRoot(nullptr);
        delete nav;
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        // The controller is reset while the recording layer is still installed; the layer goes
        // after it.
        QueltController::resetForTests();
        AudioLayer::setInstance(nullptr);
        ObjectStorage::setBase(QString());
        AppFixture::TearDown();
    }
    // Shows the card alone on the page at a size, in a field scope.
    template <typename T>
    T* place(T* card, QSize size) {
        // A second card lands on the same spot and covers the first. That does no harm, because
        // clicks are sent straight to a widget and labels are found by name.
        auto* scope = new TovraFieldScope(FieldTone::light, card, page);
        scope->setGeometry(QRect(QPoint(10, 10), size));
        scope->show();
        card->setGeometry(QRect(QPoint(0, 0), size));
        QApplication::processEvents();
        // Lets the opening animations run on, so that a test starts from a settled card.
        clock.advanceInFrames(300);
        return card;
    }
    // A missing label and an empty one both give an empty string, so an expected text also proves
    // that the label exists.
    static QString textOf(QWidget* root, const QString& name) {
        auto* l = root->findChild<QLabel*>(name);
        return l ? l->text() : QString();
    }
    // The cast gives null when there is no toast or when it is of another type, and the text is
    // then empty.
    static QString toast() {
        auto* bubble = qobject_cast<ToastBubble*>(AppToast::current());
        return bubble ? bubble->message() : QString();
    }

    tovra::test::SteppingAnimationDriver clock;
    Navigator* nav = nullptr;
    QWidget* page = nullptr;
};

TEST_F(HomeCardsTest, EveryCardInEachSizeFormBuildsAndPaints) {
    using F = std::function<HomeCardBase*()>;
    // The number beside a size is what form() must return. Its meaning differs by card: for the
    // quote it is the text size and for the game the 60 or 68 of gameForm. Sizes are those of the
    // whole card, and the rules see less: a quote card 270 wide expects 18, although quoteLineSize
    // gives 20 from 250 on.
    const struct { const char* name; F make; QList<std::pair<QSize, int>> sizes; } rows[] = {
        {"checkin", [] { return new CheckinCard; }, {{{300, 178}, 0}}},
        {"velmor", [] { return new VelmorCard; }, {{{300, 178}, 0}}},
        {"cook", [] { return new CookCard; }, {{{400, 114}, 1}, {{200, 178}, 0}}},
        {"quote", [] { return new QuoteCard; }, {{{600, 114}, 20}, {{270, 150}, 18}}},
        {"mood", [] { return new MoodHomeCard; }, {{{300, 140}, 0}, {{300, 150}, 1}, {{300, 178}, 2}}},
        {"ledger", [] { return new LedgerHomeCard; }, {{{300, 170}, 0}, {{300, 150}, 1}, {{360, 240}, 2}}},
        {"todo", [] { return new TodoHomeCard; }, {{{300, 200}, 0}, {{460, 300}, 1}, {{240, 150}, 2}}},
        {"calendar", [] { return new CalendarCard; }, {{{360, 400}, 2}, {{300, 280}, 6}, {{200, 300}, 1}}},
        {"game", [] { return new HomeGameCard(u"gsudoku"_s); }, {{{400, 178}, 68}, {{250, 150}, 60}, {{178, 178}, 0}}},
        {"res", [] { return new HomeResCard(u"tool:玩法抽签"_s); }, {{{400, 114}, 2}, {{400, 200}, 4}, {{300, 160}, 0}, {{200, 114}, 3}}},
    };
    // Some content, so the forms show figures, lists and marks.
    TodoTaskInput in;
    // The tasks are due today, because the card counts today's work. One of them is finished
    // below, so that both states are drawn.
    in.dueAt = QDateTime(Clock::today(), QTime(18, 30));
    for (const QString& t : {u"整理周报"_s, u"给妈妈打电话"_s, u"买菜"_s, u"读二十页书"_s}) {
        in.title = t;
        TodoStore::instance().createTask(in);
    }
    TodoStore::instance().setTaskState(TodoStore::instance().tasks().first(), TodoTaskState::done);
    TodoStore::instance().addMood(MoodKind::happy, QDateTime(Clock::today(), QTime(9, 30)), {});
    TodoStore::instance().addMood(MoodKind::tired, QDateTime(Clock::today(), QTime(8, 0)), {});
    LedgerStore& ledger = LedgerStore::instance();
    ledger.addEntry(1200000, u"salary"_s, LedgerKind::income, u"工资"_s, QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    // Eight days of expenses fill the seven-day chart that ends on the 15th, with one day to
    // spare. The fixed dates rely on the fixture's clock standing at 15 December 2026. Odd days
    // count as food and even ones as transport; the 8th costs 1800 + 8 * 230 = 3640, or ¥36.40.
    for (int d = 8; d <= 15; ++d)
        ledger.addEntry(1800 + d * 230, d % 2 ? u"food"_s : u"transport"_s, LedgerKind::expense, {}, QDateTime(QDate(2026, 12, d), QTime(12, 0)));
    ledger.addEntry(39900, u"shopping"_s, LedgerKind::expense, {}, QDateTime(QDate(2026, 12, 12), QTime(20, 0)));
    LedgerPlan plan;
    plan.monthKey = u"2026-12"_s;
    // ¥3,000, well above the roughly ¥755 spent, so the card shows a budget that is partly used.
    plan.budget = 300000;
    ledger.setPlan(plan);
    CalendarMark mark;
    mark.id = u"m"_s;
    mark.title = u"冬至聚餐"_s;
    mark.date = QDate(2026, 12, 22);
    tovra::test::waitTask(CalendarStore::instance().saveMark(mark));
    for (const bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        auto* sheet = new QWidget(page);
        sheet->setAutoFillBackground(true);
        QPalette pal = sheet->palette();
        // The colour is read after the theme has been switched, so the sheet's ground matches the
        // cards on it.
        pal.setColor(QPalette::Window, TovraContext::theme().colors().bg);
        sheet->setPalette(pal);
        int x = 12, y = 12, rowH = 0;
        for (const auto& r : rows) {
            for (const auto& [size, form] : r.sizes) {
                SCOPED_TRACE(std::string(r.name) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
                // Cards flow from left to right and wrap once they would pass 1400. The next row
                // starts below the tallest card of the row before.
                if (x + size.width() > 1400) {
                    x = 12;
                    y += rowH + 14;
                    rowH = 0;
                }
                HomeCardBase* card = r.make();
                auto* scope = new TovraFieldScope(FieldTone::light, card, sheet);
                scope->setGeometry(QRect(QPoint(x, y), size));
                card->setGeometry(QRect(QPoint(0, 0), size));
                // Refreshing by hand makes the card choose its form for the size it was just
                // given, as the form is read before any event is processed.
                card->refresh();
                EXPECT_EQ(card->form(), form);
                x += size.width() + 14;
                rowH = std::max(rowH, size.height());
            }
        }
        sheet->resize(1412, y + rowH + 12);
        sheet->show();
        QApplication::processEvents();
        clock.advanceInFrames(1200);
        const QImage shot = sheet->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        saveShot(sheet, dark ? u"home-cards-dark"_s : u"home-cards-light"_s);
        // Takes the scopes and cards with it, so the second theme starts with new widgets on the
        // same store content.
        delete sheet;
    }
}

TEST_F(HomeCardsTest, FactoryGivesEveryKindAView) {
    for (int k = 0; k < kHomeCardKinds; ++k) {
        HomeSlot slot;
        slot.id = HomeCardId(k);
        // Game and resource cards look their content up by key, so those two kinds get one that
        // exists; the others do not need it.
        slot.key = slot.id == HomeCardId::game ? u"g2048"_s : (slot.id == HomeCardId::res ? u"tool:视野live"_s : QString());
        QWidget* w = makeHomeCard(slot, HomeForm::wide, page);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), page);
        delete w;
    }
    // An unknown key draws nothing and opens nothing.
    auto* unknown = place(new HomeGameCard(u"gnothing"_s), QSize(300, 178));
    EXPECT_FALSE(unknown->known());
    EXPECT_FALSE(unknown->isActive());
    QWidget* lantern = makeLanternEntry(page);
    EXPECT_EQ(lantern->accessibleName(), u"灯谜"_s);
    EXPECT_EQ(lantern->sizeHint().height(), 44);
}

TEST_F(HomeCardsTest, TodoCardFollowsTheStoreAndThePomodoroTick) {
    TodoStore& store = TodoStore::instance();
    TodoTaskInput in;
    in.dueAt = QDateTime(Clock::today(), QTime(15, 0));
    for (const QString& t : {u"交报告"_s, u"买牛奶"_s, u"跑步"_s}) {
        in.title = t;
        store.createTask(in);
    }
    auto* card = place(new TodoHomeCard, QSize(360, 260));
    EXPECT_EQ(textOf(card, u"todo-done"_s), u"完成 0/3"_s);
    // The value is the target and moves at once. The text further down is what is drawn and counts
    // towards it, which is why the animation is run on before "2" is expected.
    EXPECT_EQ(card->openCount()->value(), 3);
    store.setTaskState(store.tasks().first(), TodoTaskState::done);
    QApplication::processEvents();
    clock.advanceInFrames(1200);
    EXPECT_EQ(textOf(card, u"todo-done"_s), u"完成 1/3"_s);
    EXPECT_EQ(card->openCount()->text(), u"2"_s);
    EXPECT_EQ(textOf(card, u"todo-focus"_s), u"专注 0 分"_s);

    // A running phase ticks without rebuilding; the finished session shows.
    PomodoroState& pomo = PomodoroState::instance();
    pomo.start();
    // The build count is the measure here: a tick within a running phase must leave it alone,
    // since rebuilding the card on each tick would be wasteful.
    const int builds = card->builds();
    Clock::advance(30'000);
    // Moving the clock does nothing by itself; the timer notices the elapsed time in its tick.
    pomo.tick();
    EXPECT_EQ(card->builds(), builds);
    // Read while the phase is still running, because the total may belong to another phase once
    // this one has finished.
    const int minutes = pomo.totalSeconds() / 60;
    // Thirty seconds have already passed, so adding the full length is sure to go past the end.
    Clock::advance(qint64(pomo.totalSeconds()) * 1000);
    pomo.tick();
    // The service notifies once the finished session is stored.
    tovra::test::waitUntil([&] { return textOf(card, u"todo-focus"_s) == u"专注 %1 分"_s.arg(minutes); });
    EXPECT_EQ(textOf(card, u"todo-focus"_s), u"专注 %1 分"_s.arg(minutes));
    // The timer is shared, so it is stopped before the next test.
    pomo.reset();
}

TEST_F(HomeCardsTest, EmptyTodoAndLedgerCards) {
    auto* todo = place(new TodoHomeCard, QSize(300, 200));
    EXPECT_EQ(textOf(todo, u"todo-done"_s), u"今天空着"_s);
    EXPECT_EQ(textOf(todo, u"todo-unit"_s), u"件待办"_s);
    auto* ledger = place(new LedgerHomeCard, QSize(300, 170));
    EXPECT_EQ(textOf(ledger, u"ledger-expense"_s), u"¥0"_s);
    EXPECT_NE(findLabel(ledger, u"点开设置预算，zuzu 会帮你盯着"_s), nullptr);
    EXPECT_NE(findLabel(ledger, u"未设置"_s), nullptr);
    // 4200 hundredths show as ¥42, without decimals. The new entry reaches the expense, today's
    // sum and the entry count of a card that is already on screen.
    LedgerStore::instance().addEntry(4200, u"food"_s, LedgerKind::expense, u"午饭"_s, Clock::now());
    QApplication::processEvents();
    EXPECT_EQ(textOf(ledger, u"ledger-expense"_s), u"¥42"_s);
    EXPECT_EQ(textOf(ledger, u"ledger-today"_s), u"今日 ¥42"_s);
    EXPECT_NE(findLabel(ledger, u"1 笔"_s), nullptr);
}

TEST_F(HomeCardsTest, CheckinCardShowsThePhaseAndStreak) {
    auto* card = place(new CheckinCard, QSize(300, 178));
    EXPECT_EQ(card->view().phase, CheckinHomePhase::notChecked);
    auto* pill = card->findChild<QWidget*>(u"checkin-pill"_s);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->accessibleName(), u"待打卡"_s);
    EXPECT_EQ(textOf(card, u"checkin-hint"_s), u"翻开今天的签"_s);
    EXPECT_EQ(textOf(card, u"checkin-streak"_s), u"0"_s);
    // A tap opens the daily sign (its stand-in until the dialog exists).
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 150));
    clock.advanceInFrames(600);
    // The route's name is enough to tell which page the tap has opened.
    EXPECT_EQ(nav->top()->name(), u"每日打卡"_s);
}

TEST_F(HomeCardsTest, QuoteTapCopiesAndToasts) {
    auto* card = place(new QuoteCard, QSize(600, 114));
    const Quote& q = HomeCardRules::quoteFor(Clock::today());
    // 15 December is day 349 of 2026, and 349 - 4 * 79 = 33. This also ties the fixture's clock to
    // that date.
    EXPECT_EQ(card->index(), HomeCardRules::quoteIndexFor(QDate(2026, 12, 15)));
    auto* body = card->findChild<QWidget*>(u"quote-body"_s);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->accessibleName(), u"「"_s + q.zh + u"」"_s);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(300, 60));
    QApplication::processEvents();
    // The corner brackets belong to the display alone; the clipboard gets the bare sentence and
    // its English text.
    EXPECT_EQ(QApplication::clipboard()->text(), q.zh + u" — "_s + q.en);
    EXPECT_EQ(toast(), u"已复制每日一言"_s);
}

TEST_F(HomeCardsTest, TheDayBoundaryRefreshesTodayCards) {
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(23, 59, 50)));
    // Brings the tick to the 15th before any card is built, so that the second check below sees a
    // change of day.
    HomeDayTick::instance().check();
    TodoTaskInput in;
    in.title = u"今晚的事"_s;
    in.dueAt = QDateTime(QDate(2026, 12, 15), QTime(23, 0));
    TodoStore::instance().createTask(in);
    LedgerStore::instance().addEntry(990, u"food"_s, LedgerKind::expense, u"夜宵"_s, Clock::now());
    auto* todo = place(new TodoHomeCard, QSize(360, 220));
    auto* ledger = place(new LedgerHomeCard, QSize(300, 170));
    auto* quote = place(new QuoteCard, QSize(600, 114));
    auto* calendar = place(new CalendarCard, QSize(200, 300));
    EXPECT_NE(findLabel(todo, u"12月15日"_s), nullptr);
    EXPECT_EQ(textOf(todo, u"todo-done"_s), u"完成 0/1"_s);
    EXPECT_EQ(textOf(ledger, u"ledger-today"_s), u"今日 ¥9.90"_s);
    const int quoteBefore = quote->index();

    Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(0, 0, 1)));
    // Setting the clock sends no signal. This check finds the new date and makes the cards
    // refresh.
    HomeDayTick::instance().check();
    QApplication::processEvents();
    EXPECT_NE(findLabel(todo, u"12月16日"_s), nullptr);
    // The task due on the 15th is still open, but it is no longer one of today's tasks, so the
    // card reads as empty.
    EXPECT_EQ(textOf(todo, u"todo-done"_s), u"今天空着"_s);
    EXPECT_EQ(textOf(ledger, u"ledger-today"_s), u"今日 ¥0"_s);
    // The quote moves on by one, from 33 to 34. The remainder covers a day on which the index
    // wraps after 78.
    EXPECT_EQ(quote->index(), (quoteBefore + 1) % 79);
    EXPECT_EQ(textOf(calendar, u"calendar-day"_s), u"16"_s);
    // The next look is armed for the next midnight, at most an hour away.
    EXPECT_LE(HomeDayTick::instance().msUntilNextLook(), 3'600'000);
}

TEST_F(HomeCardsTest, CalendarArrowsStepMonthsAndMarksShowDots) {
    // The mark on the 20th is for the end of the test, when the clock is moved to that day.
    CalendarMark m;
    m.id = u"m1"_s;
    m.title = u"看展"_s;
    m.date = QDate(2026, 12, 20);
    tovra::test::waitTask(CalendarStore::instance().saveMark(m));
    auto* card = place(new CalendarCard, QSize(360, 400));
    EXPECT_EQ(textOf(card, u"calendar-month"_s), u"2026年12月"_s);
    auto* today = card->findChild<QWidget*>(u"calendar-today"_s);
    ASSERT_NE(today, nullptr);
    EXPECT_TRUE(today->accessibleName().startsWith(u"15"_s));
    QTest::mouseClick(card->findChild<QWidget*>(u"calendar-next"_s), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(card->offset(), 1);
    EXPECT_EQ(textOf(card, u"calendar-month"_s), u"2027年1月"_s);
    // The marker for today must be gone in January, since it belongs to the current month's grid
    // alone.
    EXPECT_EQ(card->findChild<QWidget*>(u"calendar-today"_s), nullptr);
    auto* prev = card->findChild<QWidget*>(u"calendar-prev"_s);
    QTest::mouseClick(prev, Qt::LeftButton);
    QApplication::processEvents();
    // The button is looked up afresh, so the test does not depend on the old one surviving the
    // step. Two steps back from January lead to November, one month before the current one.
    QTest::mouseClick(card->findChild<QWidget*>(u"calendar-prev"_s), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(textOf(card, u"calendar-month"_s), u"2026年11月"_s);
    // The today view names the first mark of the day.
    Clock::setFixed(QDateTime(QDate(2026, 12, 20), QTime(9, 0)));
    HomeDayTick::instance().check();
    // This card is built after the clock has moved, and its width of 200 gives the compact form
    // with the today view.
    auto* small = place(new CalendarCard, QSize(200, 300));
    EXPECT_EQ(textOf(small, u"calendar-title"_s), u"看展"_s);
    EXPECT_NE(findLabel(small, u"就是今天"_s), nullptr);
}

TEST_F(HomeCardsTest, MixerCardToggleAndTexts) {
    // Stops the playing state from animating while the test waits; the fixture switches motion
    // back on afterwards.
    Motion::setReduced(true);
    auto* card = place(new VelmorCard, QSize(300, 178));
    EXPECT_EQ(textOf(card, u"velmor-title"_s), u"白噪音 · 混音"_s);
    EXPECT_EQ(textOf(card, u"velmor-hint"_s), u"已就绪，点右上角开始"_s);
    auto* toggle = card->findChild<Pressable*>(u"velmor-toggle"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->accessibleName(), u"播放栖岚"_s);
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The controller notifies once the command has finished (its draft written).
    tovra::test::waitUntil([&] { return card->texts().toggleLabel == u"暂停栖岚"_s; });
    QApplication::processEvents();
    // The same button is read again, so it has to be updated in place and not replaced.
    EXPECT_EQ(toggle->accessibleName(), u"暂停栖岚"_s);
    EXPECT_EQ(textOf(card, u"velmor-hint"_s), u"正在播放 · 卡片上可暂停"_s);
    EXPECT_EQ(textOf(card, u"velmor-title"_s), QueltController::instance().title());
    // Playback is stopped and the command waited for, so none is still running when the fixture
    // takes the audio layer away.
    tovra::test::waitTask(QueltController::instance().send(u"pause"_s));
}

TEST_F(HomeCardsTest, MoodCardSizesAndTaps) {
    auto* one = place(new MoodHomeCard, QSize(300, 160));
    EXPECT_NE(findLabel(one, u"今天还没有记录"_s), nullptr);
    EXPECT_EQ(one->findChild<QWidget*>(u"mood-record"_s), nullptr);
    TodoStore::instance().addMood(MoodKind::calm, QDateTime(Clock::today(), QTime(8, 5)), {});
    // The later mood is the one the single view names, with its time; the calm entry of 08:05
    // shows up in the list and the count.
    TodoStore::instance().addMood(MoodKind::happy, QDateTime(Clock::today(), QTime(9, 30)), {});
    QApplication::processEvents();
    EXPECT_NE(findLabel(one, u"开心"_s), nullptr);
    EXPECT_NE(findLabel(one, u"最近一次 09:30"_s), nullptr);
    // At 178 high there is room for the list, so both moods get a row. This card is built after
    // they were added and needs no event to show them.
    auto* many = place(new MoodHomeCard, QSize(300, 178));
    EXPECT_EQ(many->findChildren<Pressable*>(u"mood-row"_s).size(), 2);
    EXPECT_NE(findLabel(many, u"今天 2 次"_s), nullptr);
    auto* tiny = place(new MoodHomeCard, QSize(300, 100));
    EXPECT_NE(findLabel(tiny, u"开心 · 09:30"_s), nullptr);
    // The chip inside the tiny row opens the picker, not the detail.
    QTest::mouseClick(tiny->findChild<QWidget*>(u"mood-record"_s), Qt::LeftButton);
    clock.advanceInFrames(600);
    // The chip lies inside a row that can be tapped as well, so the route's name shows which of
    // the two took the click.
    EXPECT_EQ(nav->top()->name(), u"记录心情"_s);
}

}  // namespace
