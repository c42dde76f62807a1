// The recipe page offscreen at 1440 x 900 with 300 own recipes whose covers
// are already decoded: the first paint (the page built, the loaded lists
// handed to it, laid out and rendered), one scroll frame of the grid, and
// one frame of the cover flight into the detail view (the window with the
// flying cover in its overlay, half-way).
#include <QApplication>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "cook/ui/cook_page.h"
#include "cook/ui/cook_views.h"
#include "services/api.h"
#include "services/credential_store.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "theme/fonts.h"
#include "theme/motion.h"
#include "toolkit/image_cache.h"
#include "toolkit/stepping_driver.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_image.h"
#include "widgets/cover_flight.h"

namespace {

constexpr int kCookRecipes = 300;
// Fewer covers than recipes, so pictures repeat: recipe 24 shows cover 0 again. cookBenchWarm uses
// the same constant, which keeps each named cover in the cache.
constexpr int kCookCovers = 24;
const QSize kCookSize(1440, 900);

// A square with a pale plate and a slightly flattened dish in the middle. At width 540 the plate's
// radius is 226.8, the dish's 156.6 across and 151.2 down. The colours depend on the index alone.
QImage cookBenchCover(int i, int w) {
    QImage img(w, w, QImage::Format_ARGB32_Premultiplied);
    const QColor base = QColor::fromHsv((i * 47) % 360, 110, 230);
    img.fill(base.lighter(130));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 248, 242));
    p.drawEllipse(QPointF(w / 2.0, w / 2.0), w * 0.42, w * 0.42);
    p.setBrush(base);
    p.drawEllipse(QPointF(w / 2.0, w / 2.0), w * 0.29, w * 0.28);
    return img;
}

// Built from the index without chance, so runs compare like with like. Recipe 7 takes the second
// name with a 7 after it, the second cuisine, 127 calories and cover 7, is private, and is seven
// minutes older than recipe 0.
QList<Recipe> cookBenchRecipes() {
    const QString names[] = {QStringLiteral("番茄牛腩"), QStringLiteral("青椒炒蛋"), QStringLiteral("清蒸鲈鱼"),
                             QStringLiteral("麻婆豆腐"), QStringLiteral("冬瓜丸子汤"), QStringLiteral("蒜蓉西兰花")};
    const QString cuisines[] = {QStringLiteral("川菜"), QStringLiteral("粤菜"), QStringLiteral("家常")};
    QList<Recipe> out;
    for (int i = 0; i < kCookRecipes; ++i) {
        Recipe r;
        r.id = QStringLiteral("bench-%1").arg(i);
        r.name = names[i % 6] + QString::number(i);
        r.cuisine = cuisines[i % 3];
        r.dishType = QStringLiteral("主菜");
        // One recipe in four has 0 calories, so the grid also holds cards with that value.
        r.calories = i % 4 == 0 ? 0 : 120 + i;
        r.tags = {cuisines[i % 3], QStringLiteral("快手")};
        r.cover = QStringLiteral("/media/cover-%1.png").arg(i % kCookCovers);
        r.visibility = i % 3 == 0 ? QStringLiteral("public") : QStringLiteral("private");
        r.updatedAt = 1765700000000 - qint64(i) * 60000;
        r.ingredients = {{QStringLiteral("番茄"), QStringLiteral("2个"), QStringLiteral("main")},
                         {QStringLiteral("盐"), QStringLiteral("适量"), QStringLiteral("season")}};
        r.steps = {{QStringLiteral("切块，下锅翻炒。"), {}, 5}};
        out.append(r);
    }
    return out;
}

// Every cover decoded at the widths the cards and the detail ask for.
void cookBenchWarm() {
    ImageCache::instance().setLimits(400, 512ll << 20);
    for (int i = 0; i < kCookCovers; ++i) {
        const QString url = Api::imageUrl(QStringLiteral("/media/cover-%1.png").arg(i));
        // The width is part of the key, so a cover is stored once per width. If the cards or the
        // detail view ask for another width, add it here, or those lookups miss.
        for (int w : {540, 720}) ImageCache::instance().insert(AppImage::cacheKey(url, w), cookBenchCover(i, w));
    }
}

// Several short passes, because handling one batch of events can post the next.
void cookBenchSettle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The lists are applied before the page is shown, so the first layout already has its recipes.
// Without a parent, the caller owns the page.
CookPage* cookBenchPage(const QList<Recipe>& recipes, QWidget* parent = nullptr) {
    auto* page = new CookPage(parent);
    page->resize(kCookSize);
    page->applyLoaded(recipes, {}, {});
    page->show();
    return page;
}

// Not inlined, so the painting stays a function of its own in a profile. The painter ends on
// return, which leaves the frame complete for saving.
[[gnu::noinline]] void cookBenchPaint(QWidget& w, QImage& frame) {
    QPainter p(&frame);
    w.render(&p);
}

}  // namespace

static void BM_FirstPaint(benchmark::State& state) {
    const QList<Recipe> recipes = cookBenchRecipes();
    delete cookBenchPage(recipes);  // fonts and icons warm
    cookBenchSettle();
    QImage frame(kCookSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        CookPage* page = cookBenchPage(recipes);
        cookBenchPaint(*page, frame);
        // Tearing the page down and handling what that leaves behind is not part of a first paint,
        // so the clock stands still until the next page is due.
        state.PauseTiming();
        delete page;
        cookBenchSettle();
        state.ResumeTiming();
    }
    state.counters["recipes"] = kCookRecipes;
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

static void BM_ScrollFrame(benchmark::State& state) {
    const QList<Recipe> recipes = cookBenchRecipes();
    CookPage* page = cookBenchPage(recipes);
    cookBenchSettle();
    QScrollBar* bar = page->gridView()->scrollArea()->verticalScrollBar();
    // Deep in the grid, where both positions' cards are built.
    const int at = std::min(bar->maximum() - 64, 4000);
    // Both positions are visited once and settled, so their cards exist before timing starts. The
    // last stop is the one the loop begins with.
    for (int v : {at, at + 16, at}) {
        bar->setValue(v);
        cookBenchSettle();
    }
    QImage frame(kCookSize, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        bar->setValue(at + (step++ % 2) * 16);
        cookBenchPaint(*page, frame);
    }
    // Shows how many cards existed at the end; a much larger number would mean the grid builds far
    // beyond what is seen.
    state.counters["built"] = page->gridView()->builtCards().size();
    frame.save(QStringLiteral("cook_bench_1440x900.png"));
    delete page;
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

// Sets up a window with the grid, opens the first built card's detail, moves the animation time
// part of the way and then paints that one moment again and again. The stepping is done before the
// loop, so the timing covers painting alone.
static void BM_CoverFlightFrame(benchmark::State& state) {
    const QList<Recipe> recipes = cookBenchRecipes();
    // main turns reduced motion on for the other benchmarks. The flight needs it off, and the end
    // of this function turns it on again.
    TovraMotion::setReduced(false);
    auto* driver = new SteppingAnimationDriver;
    auto* nav = new Navigator;
    nav->resize(kCookSize);
    Route::Options o;
    o.transition = Route::Transition::None;
    CookPage* page = nullptr;
    // The route's builder fills in the page pointer, so nothing may use it before the route has
    // been built. The page belongs to the navigator's tree from then on and is not deleted
    // separately.
    nav->push(new Route(o, [&](Route&) {
        page = new CookPage;
        page->applyLoaded(recipes, {}, {});
        return page;
    }));
    nav->show();
    Navigator::setRoot(nav);
    cookBenchSettle();
    driver->advanceInFrames(400);
    // The settling and stepping above must have built a card by now, because the next line uses it
    // unchecked. Its rectangle is where the flight starts, so it is read while the grid is still
    // in place.
    CookRecipeCard* card = page->gridView()->builtCards().value(0);
    page->openDetail(card->recipe(), QStringLiteral("mine"), card->coverRect());
    cookBenchSettle();
    driver->advance(16);
    driver->advance(120);  // half-way
    QImage frame(kCookSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) cookBenchPaint(*nav, frame);
    // Read before the time moves on, so a count above zero confirms that a flight was still under
    // way while the frames were painted.
    state.counters["flights"] = TovraCoverFlight::activeCount();
    frame.save(QStringLiteral("cook_bench_flight_1440x900.png"));
    // Lets the flight run out before its window goes. The root is then cleared so that it doesn't
    // point to a deleted navigator, and the driver goes last because the window's animations may
    // still use it.
    driver->advanceInFrames(400);
    Navigator::setRoot(nullptr);
    delete nav;
    delete driver;
    TovraMotion::setReduced(true);
}
BENCHMARK(BM_CoverFlightFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TOVRA_TEST", "1");
    QApplication app(argc, argv);
    installTovraFonts();
    TovraMotion::setReduced(true);
    // A back end that is never there: the lists are handed in, not fetched.
    Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9/plenkapi"));
    // Comes after the base URL is set, since the keys are built from full addresses.
    cookBenchWarm();
    QTemporaryDir dir;
    QCoro::waitFor(Prefs::init(dir.path() + QStringLiteral("/tovra.db")));
    CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
    QCoro::waitFor(AppState::instance().applyQrLogin(QStringLiteral("bench"), QJsonObject{{QStringLiteral("name"), QStringLiteral("阿梨")}}));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
