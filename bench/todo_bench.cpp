// The planner store over 20,000 tasks (years of heavy use): loading and
// saving the document, and the today and schedule views; the today screen
// with 500 tasks of the day at 1440 x 900: built, and one tick repainted;
// the planner page opened over the 20,000 on each day of a week.
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "app/routes.h"
#include "todo/todo_store.h"
#include "todo/ui/todo_page.h"
#include "todo/ui/todo_today_view.h"
#include "services/notifications.h"
#include "services/prefs.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "widgets/lazy_page.h"

#include "support/ui_thread_watch.h"
#include "todo_bench/rows.h"

#include <QProcess>
#include <cstdio>

namespace {

constexpr int kTasks = 20'000;
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 0));

// A deterministic mix of the four kinds over two years, a third of them done.
TodoData makeData() {
    TodoData data = TodoStore::defaults();
    const QDateTime start = kNow.addDays(-700);
    quint64 seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    data.tasks.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        TodoTask t;
        t.id = QStringLiteral("t-%1-%2").arg(1767225600000000 + qint64(i) * 1000).arg(i);
        t.title = QStringLiteral("整理第 %1 份资料").arg(i);
        t.note = i % 3 ? QString() : QStringLiteral("记得带上笔记本");
        t.kind = TodoKind(next() % 4);
        t.categoryId = data.categories[int(next() % 4)].id;
        t.createdAt = start.addSecs(qint64(next() % (720ull * 86400)));
        const QDateTime at = t.createdAt.addSecs(qint64(next() % (14ull * 86400)));
        if (t.kind == TodoKind::reminder) t.remindAt = at;
        if (t.kind == TodoKind::task) {
            t.dueAt = at;
            t.leadMinutes = {15, 60};
        } else {
            t.leadMinutes = {};
        }
        if (t.kind == TodoKind::habit) t.habitDays = {1, 3, 5};
        t.done = next() % 3 == 0;
        if (t.done) t.doneAt = at;
        t.subtasks = {{QStringLiteral("s-%1-a").arg(i), QStringLiteral("第一步"), false}};
        data.tasks.append(t);
    }
    return data;
}

QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}

// Which document the store holds: the big one or the day of 500.
enum class BenchDoc { none, big, today };
BenchDoc benchDoc = BenchDoc::none;

void loadBenchDoc(const TodoData& data) {
    static bool prefs = false;
    Clock::setFixed(kNow);
    if (!prefs) {
        QCoro::waitFor(Prefs::init(dir().path() + QStringLiteral("/tovra.ini")));
        prefs = true;
    }
    TodoStore::instance().resetForTests();
    QCoro::waitFor(Prefs::setString(TodoStore::kPrefKey, TodoStore::documentOf(data, 1767225600000).toJsonString()));
    QCoro::waitFor(TodoStore::instance().ensureInit());
}

// 500 tasks of today: every kind, a third done, some doing, some with steps.
TodoData todayData() {
    TodoData data = TodoStore::defaults();
    for (int i = 0; i < 500; ++i) {
        TodoTask t;
        t.id = QStringLiteral("t-%1-%2").arg(1767225600000000 + qint64(i) * 1000).arg(i);
        t.title = QStringLiteral("今天的第 %1 件事：整理资料并回复邮件").arg(i);
        t.note = i % 4 ? QString() : QStringLiteral("记得带上笔记本");
        t.kind = i % 5 == 0 ? TodoKind::reminder : i % 7 == 0 ? TodoKind::quick : TodoKind::task;
        t.categoryId = data.categories[i % 4].id;
        t.createdAt = kNow.addSecs(-3600 - i);
        const QDateTime at(kNow.date(), QTime(8 + i % 14, i % 60));
        if (t.kind == TodoKind::reminder) t.remindAt = at;
        if (t.kind == TodoKind::task) t.dueAt = at;
        t.done = i % 3 == 0;
        t.doing = !t.done && i % 4 == 1;
        if (t.done) t.doneAt = kNow;
        if (i % 6 == 0) t.subtasks = {{QStringLiteral("s-%1-a").arg(i), QStringLiteral("第一步"), false}};
        t.priority = i % 9 == 0 ? 1 : 0;
        data.tasks.append(t);
    }
    return data;
}

TodoStore& todayStore() {
    if (benchDoc != BenchDoc::today) {
        loadBenchDoc(todayData());
        benchDoc = BenchDoc::today;
    }
    return TodoStore::instance();
}

TodoStore& bigStore() {
    static bool ready = false;
    if (benchDoc == BenchDoc::today) ready = false;
    if (!ready) {
        loadBenchDoc(makeData());
        benchDoc = BenchDoc::big;
        ready = true;
    }
    return TodoStore::instance();
}

// Reading the stored text, parsing it and reading every record.
void BM_Load(benchmark::State& state) {
    auto& store = bigStore();
    for (auto _ : state) {
        store.syncedDocument().load();
        benchmark::DoNotOptimize(store.tasks().size());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// One change, written whole to the preferences.
void BM_Save(benchmark::State& state) {
    auto& store = bigStore();
    for (auto _ : state) {
        TodoTaskInput in;
        in.title = QStringLiteral("新任务");
        const TodoTask t = store.createTask(in);
        QCoro::waitFor(store.syncedDocument().flushWrites());
        state.PauseTiming();
        store.deleteTask(t.id);
        QCoro::waitFor(store.syncedDocument().flushWrites());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TodayTasks(benchmark::State& state) {
    auto& store = bigStore();
    for (auto _ : state) benchmark::DoNotOptimize(store.todayTasks().size());
}
BENCHMARK(BM_TodayTasks)->Unit(benchmark::kMillisecond);

// The schedule view: the seven days of a week, one tasksOn each.
void BM_ScheduleWeek(benchmark::State& state) {
    auto& store = bigStore();
    for (auto _ : state) {
        qsizetype n = 0;
        for (int d = 0; d < 7; ++d) n += store.tasksOn(kNow.date().addDays(d)).size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ScheduleWeek)->Unit(benchmark::kMillisecond);

void BM_StreakAndWeek(benchmark::State& state) {
    auto& store = bigStore();
    for (auto _ : state) benchmark::DoNotOptimize(store.streak() + store.weekDone().size());
}
BENCHMARK(BM_StreakAndWeek)->Unit(benchmark::kMillisecond);

void BM_ReminderPlan(benchmark::State& state) {
    auto& store = bigStore();
    for (auto _ : state) benchmark::DoNotOptimize(TodoReminders::plan(store.tasks(), kNow).size());
}
BENCHMARK(BM_ReminderPlan)->Unit(benchmark::kMillisecond);

// The planner's 20,000-task plan handed to the notifications, as a pull or a
// start does (every reminder armed, one by one), then each cancelled; the
// time of the whole round on the UI thread.
void BM_ArmAndCancelReminders(benchmark::State& state) {
    auto& store = bigStore();
    const QMap<int, TodoReminder> plan = TodoReminders::plan(store.tasks(), kNow);
    for (auto _ : state) {
        for (const TodoReminder& r : plan) {
            auto armed = Notifications::schedule(r.id, r.title, r.body, r.at);
            Q_UNUSED(armed);
        }
        for (const TodoReminder& r : plan) {
            auto gone = Notifications::cancel(r.id);
            Q_UNUSED(gone);
        }
        QCoreApplication::processEvents();
    }
    state.counters["reminders"] = double(plan.size());
}
BENCHMARK(BM_ArmAndCancelReminders)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_DocumentToJson(benchmark::State& state) {
    const TodoData data = makeData();
    for (auto _ : state) benchmark::DoNotOptimize(TodoStore::documentOf(data, 1).toJson().size());
}
BENCHMARK(BM_DocumentToJson)->Unit(benchmark::kMillisecond);

void BM_DocumentFromJson(benchmark::State& state) {
    const QByteArray text = TodoStore::documentOf(makeData(), 1).toJson();
    state.counters["bytes"] = double(text.size());
    for (auto _ : state) {
        SyncedReadReport report;
        const auto data = TodoStore::readDocument(QJsonDocument::fromJson(text).object(), report);
        benchmark::DoNotOptimize(data->tasks.size());
    }
}
BENCHMARK(BM_DocumentFromJson)->Unit(benchmark::kMillisecond);

constexpr QSize kTodayScreen(1440, 900);

// Building the wide today view over 500 tasks and painting its first frame
// (through the window's backing store, as the screen gets it).
void BM_TodayViewBuild(benchmark::State& state) {
    todayStore();
    for (auto _ : state) {
        TodoTodayView view(true);
        view.resize(kTodayScreen);
        view.show();
        QCoreApplication::processEvents();
        view.repaint();
    }
}
BENCHMARK(BM_TodayViewBuild)->Unit(benchmark::kMillisecond);

// The wide view over the day of 500, shown and settled.
struct TodayScreen {
    TodayScreen() {
        view.resize(kTodayScreen);
        view.show();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        view.repaint();
    }
    bool loaded = (todayStore(), true);  // before the view reads it
    TodoTodayView view{true};
};

// One focus tick: the view rebuilds from the store and the window paints
// what the tick changed (its frame, as the screen gets it).
void BM_TodayViewTick(benchmark::State& state) {
    TodayScreen screen;
    for (auto _ : state) {
        emit PomodoroState::instance().changed();
        QCoreApplication::processEvents();
    }
    state.counters["tiles"] = double(TodoStore::instance().todayTasks().size());
    state.counters["rebuilds"] = double(screen.view.rebuildCount());
}
BENCHMARK(BM_TodayViewTick)->Unit(benchmark::kMillisecond);

// A tick followed by a repaint of the whole screen: more than a tick ever
// dirties, the upper bound of its frame.
void BM_TodayViewTickFullRepaint(benchmark::State& state) {
    TodayScreen screen;
    for (auto _ : state) {
        emit PomodoroState::instance().changed();
        QCoreApplication::processEvents();
        screen.view.repaint();
    }
    state.counters["tiles"] = double(TodoStore::instance().todayTasks().size());
}
BENCHMARK(BM_TodayViewTickFullRepaint)->Unit(benchmark::kMillisecond);


// ---- opening the planner page at 20,000 tasks

// The route of "/todo" pushed in a 1440 x 900 window with the clock on one
// day of the week of 14 December 2026 (1 Monday .. 7 Sunday; habits fall on
// Mondays, Wednesdays and Fridays, thousands of them): the longest stretch the
// UI thread went without turning its loop (its CPU time is the reported
// time), from the push until the page has shown for a second; beside it the
// same until the page shows its views and in the second after.
void BM_PlannerPageOpen(benchmark::State& state) {
    auto& store = bigStore();
    const QDate day = QDate(2026, 12, 14).addDays(state.range(0) - 1);
    Clock::setFixed(QDateTime(day, QTime(10, 0)));
    state.SetLabel(day.toString(QStringLiteral("ddd")).toStdString());
    double worstWall = 0, shownMs = 0, worstUntilShown = 0, worstAfterShown = 0;
    for (auto _ : state) {
        auto nav = std::make_unique<Navigator>();
        nav->resize(kTodayScreen);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QWidget; }));
        nav->show();
        Navigator::setRoot(nav.get());
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        UiThreadWatch watch;
        QElapsedTimer wall;
        wall.start();
        watch.start();
        nav->push(TovraRoutes::onGenerateRoute(QStringLiteral("/todo")));
        watch.mark();
        TodoPage* page = nullptr;
        watch.spinUntil([&] {
            page = nav->topPage() ? qobject_cast<TodoPage*>(TovraLazyPage::contentOf(nav->topPage()->widget())) : nullptr;
            return page && page->isVisible() && !page->showsSkeleton();
        });
        nav->repaint();
        watch.stop();
        shownMs = double(wall.nsecsElapsed()) / 1e6;
        // What follows on its own: the rest of the views, the lists, the question.
        UiThreadWatch after;
        after.start();
        const qint64 until = wall.elapsed() + 1000;
        after.spinUntil([&] { return wall.elapsed() >= until; });
        after.stop();
        state.SetIterationTime(std::max(watch.worstCpuMs(), after.worstCpuMs()) / 1000.0);
        worstWall = std::max({worstWall, watch.worstWallMs(), after.worstWallMs()});
        worstUntilShown = std::max(worstUntilShown, watch.worstCpuMs());
        worstAfterShown = std::max(worstAfterShown, after.worstCpuMs());
        state.counters["todayTasks"] = double(store.todayTasks().size());
        Navigator::setRoot(nullptr);
        nav.reset();
        QCoreApplication::processEvents();
    }
    state.counters["worstWallMs"] = worstWall;
    state.counters["shownMs"] = shownMs;
    state.counters["untilShownCpuMs"] = worstUntilShown;
    state.counters["afterShownCpuMs"] = worstAfterShown;
    Clock::setFixed(kNow);
}
BENCHMARK(BM_PlannerPageOpen)->DenseRange(1, 7)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

// ---- the UI thread at 20,000 tasks: a cold start and one edit

// A fresh process opens the closed database (the planner kept in rows, as
// every run after the first finds it), dropped from the page cache, and
// loads the 20,000 tasks, reminders planned and armed; time until loaded.
void BM_ColdLoadFreshProcess(benchmark::State& state) {
    runColdLoads(state, "TOVRA_TODO_BENCH_PREPARE", "TOVRA_TODO_BENCH_COLD");
}
BENCHMARK(BM_ColdLoadFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// One edit at 20,000 tasks (a due time moved), from the call until its
// write, its reminder and its notification are done: the longest stretch
// the UI thread went without turning its loop, in its own CPU time (the
// reported time) and in wall time.
void BM_EditLongestUiStall(benchmark::State& state) {
    auto& store = bigStore();
    UiThreadWatch settle;
    settle.spinUntil([&] { return !store.remindersPending() && SyncedDocumentCore::allWritesDone(); });
    QString id;
    for (const auto& t : store.tasks())
        if (!t.done && t.kind == TodoKind::task && t.dueAt > kNow) id = t.id;
    if (id.isEmpty()) {
        state.SkipWithError("no task ahead");
        return;
    }
    double worstWall = 0;
    int step = 0;
    for (auto _ : state) {
        TodoTask t = *store.taskById(id);
        t.dueAt = t.dueAt.addSecs(++step % 2 ? 600 : -600);
        UiThreadWatch watch;
        watch.start();
        store.updateTask(t);
        watch.mark();
        watch.spinUntil([&] { return !store.remindersPending() && SyncedDocumentCore::allWritesDone(); });
        watch.stop();
        state.SetIterationTime(watch.worstCpuMs() / 1000.0);
        worstWall = std::max(worstWall, watch.worstWallMs());
    }
    state.counters["worstWallMs"] = worstWall;
    state.counters["reminders"] = double(store.scheduledReminders().size());
}
BENCHMARK(BM_EditLongestUiStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);

// The children of the cold load: the database made once, then read.
int todoColdChild() {
    if (const QString path = qEnvironmentVariable("TOVRA_TODO_BENCH_PREPARE"); !path.isEmpty()) {
        Clock::setFixed(kNow);
        QCoro::waitFor(Prefs::init(path));
        QCoro::waitFor(Prefs::setString(TodoStore::kPrefKey, TodoStore::documentOf(makeData(), 1767225600000).toJsonString()));
        QCoro::waitFor(TodoStore::instance().ensureInit());
        // The first load moves the text into rows.
        QCoro::waitFor(TodoStore::instance().syncedDocument().flushWrites());
        QCoro::waitFor(Prefs::flushWrites());
        QCoro::waitFor(Prefs::checkpoint());
        Prefs::resetForTests();
        return 0;
    }
    const QString path = qEnvironmentVariable("TOVRA_TODO_BENCH_COLD");
    if (path.isEmpty()) return -1;
    Clock::setFixed(kNow);
    QElapsedTimer t;
    t.start();
    UiThreadWatch watch;
    watch.start();
    QCoro::waitFor(Prefs::init(path));
    watch.mark();
    TodoStore& store = TodoStore::instance();
    auto init = store.ensureInit();
    watch.mark();
    watch.spinUntil([&] { return store.loaded(); });
    const double loadedMs = double(t.nsecsElapsed()) / 1e6;
    watch.spinUntil([&] { return !store.remindersPending(); });
    watch.stop();
    std::printf("%.3f %.3f %.3f\n", loadedMs, watch.worstCpuMs(), watch.worstWallMs());
    const bool all = store.tasks().size() >= kTasks;
    Prefs::resetForTests();
    return all ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    // As the app starts.
    Clock::keepStartZone();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (const int child = todoRowsBenchChild(); child >= 0) return child;
    if (const int child = todoColdChild(); child >= 0) return child;
    TovraContext::applyAppTheme(false);
    // `make bench` runs with the test harness's environment, which keeps the
    // planner from arming reminders: an edit's stall must include them.
    TodoStore::setRemindersInTests(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
