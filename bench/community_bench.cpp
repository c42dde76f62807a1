// The community feed offscreen at 1440 x 900 with 200 posts whose pictures
// are already decoded: the first paint (the page built, the loaded feed
// handed to it, laid out and rendered) and one scroll frame (the feed moved
// by one step and the whole page rendered).
#include <QApplication>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "community/ui/community_page.h"
#include "services/api.h"
#include "services/credential_store.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "theme/fonts.h"
#include "theme/motion.h"
#include "toolkit/image_cache.h"
#include "widgets/app_image.h"

namespace {

constexpr int kBenchPosts = 200;
const QSize kBenchSize(1440, 900);

// The look depends on the index alone, so runs draw the same pixels. The hue moves on by 47
// degrees per index and wraps at 360: index 8 gives 376, which becomes 16. The height is cut to a
// whole number, so a width of 900 gives 620 rows and 132 gives 91.
QImage benchPicture(int i, int w) {
    QImage img(w, int(w / 1.45), QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor::fromHsv((i * 47) % 360, 90, 230));
    QPainter p(&img);
    p.fillRect(img.rect().adjusted(w / 5, w / 8, -w / 4, -w / 6), QColor::fromHsv((i * 47 + 120) % 360, 120, 180));
    return img;
}

// The fields come from remainders of the post's index, so the feed is the same in each run while
// the cards differ in height. Post 9 gets avatar 4, one sentence, the single picture pic-1, no
// comments and nine likes.
QList<Post> benchFeed() {
    const QString sentences[] = {
        QStringLiteral("今天早上沿着河边慢跑了五公里，风有点凉但是很舒服。"),
        QStringLiteral("午饭做了番茄炒蛋和紫菜汤，简单但很香。"),
        QStringLiteral("下午把拖了一周的报告写完了，奖励自己一杯热可可。"),
        QStringLiteral("晚上和朋友视频聊天，约好明年春天一起去山里露营。"),
    };
    QList<Post> posts;
    for (int i = 0; i < kBenchPosts; ++i) {
        Post p;
        p.id = QStringLiteral("bench-%1").arg(i);
        p.nick = QStringLiteral("用户%1").arg(i % 17);
        if (i % 3 == 0) p.av = QStringLiteral("/media/av-%1.png").arg(i % 5);
        p.mine = i % 11 == 0;
        // The bound is inclusive, so even a post with remainder 0 has one sentence; the longest,
        // such as post 8, have nine.
        for (int s = 0; s <= i % 9; ++s) p.text += sentences[(i + s) % 4];
        // Names wrap at 8, the number of pictures benchWarmPictures prepares. Post 7 takes pic-7,
        // pic-0 and pic-1. A larger divisor here would name pictures the cache doesn't hold.
        for (int k = 0; k < i % 4; ++k) p.imgs.append(QStringLiteral("/media/pic-%1.png").arg((i + k) % 8));
        p.likes = i % 13;
        p.liked = i % 5 == 0;
        for (int c = 0; c < i % 3; ++c) {
            PostComment cm;
            cm.id = QStringLiteral("c-%1-%2").arg(i).arg(c);
            cm.nick = QStringLiteral("路人%1").arg(c);
            cm.text = QStringLiteral("说得真好，我也想试试！");
            cm.ts = 1765700000000;
            p.comments.append(cm);
        }
        p.nComments = int(p.comments.size());
        // One hour older per post, so the list runs from newest to oldest.
        p.ts = 1765700000000 - qint64(i) * 3'600'000;
        posts.append(p);
    }
    return posts;
}

// Every picture of the feed decoded at the widths the cards ask for.
void benchWarmPictures() {
    ImageCache::instance().setLimits(400, 512ll << 20);
    for (int i = 0; i < 8; ++i) {
        // The cache key is built from this address, and main sets the base URL before warming.
        // Keep that order, so that the keys match those of the cards.
        const QString url = Api::imageUrl(QStringLiteral("/media/pic-%1.png").arg(i));
        for (int w : {900, 720}) ImageCache::instance().insert(AppImage::cacheKey(url, w), benchPicture(i, w));
    }
    for (int i = 0; i < 5; ++i) {
        const QString url = Api::imageUrl(QStringLiteral("/media/av-%1.png").arg(i));
        ImageCache::instance().insert(AppImage::cacheKey(url, 132), benchPicture(i + 3, 132));
    }
}

// Handling one event can post another, so a single pass may leave work behind. Twenty passes of at
// most 5 ms each let such chains run out.
void benchSettle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The page has no parent, so the caller must delete it. It gets its size and is shown before the
// posts arrive, so they are laid out at the final width.
CommunityPage* benchPage(const QList<Post>& posts) {
    auto* page = new CommunityPage(std::make_unique<SteppedCommunityPollTimer>());
    page->resize(kBenchSize);
    page->show();
    page->feed()->applyLoaded(posts);
    return page;
}

}  // namespace

static void BM_FirstPaint(benchmark::State& state) {
    const QList<Post> posts = benchFeed();
    delete benchPage(posts);  // fonts and icons warm
    benchSettle();
    QImage frame(kBenchSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        CommunityPage* page = benchPage(posts);
        QPainter p(&frame);
        page->render(&p);
        // The painter lives until the end of the iteration, after the page is deleted, so painting
        // is closed here, inside the timed part. Deleting the page and settling are left out of
        // the time.
        p.end();
        state.PauseTiming();
        delete page;
        benchSettle();
        state.ResumeTiming();
    }
    state.counters["posts"] = kBenchPosts;
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

[[gnu::noinline]] void benchPaintFrame(QWidget& w, QImage& frame) {
    QPainter p(&frame);
    w.render(&p);
}

static void BM_ScrollFrame(benchmark::State& state) {
    const QList<Post> posts = benchFeed();
    CommunityPage* page = benchPage(posts);
    benchSettle();
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    // Deep in the feed, where both positions' cards are built.
    const int at = std::min(bar->maximum() - 64, 4000);
    // Visiting both positions and settling at each leaves the building of cards outside the timed
    // loop. The limit of maximum minus 64 keeps the second position in range: a maximum of 3000
    // gives 2936 and 2952.
    for (int v : {at, at + 16, at}) {
        bar->setValue(v);
        benchSettle();
    }
    QImage frame(kBenchSize, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // Even steps go to the first position and odd ones 16 px further, so from the second
        // iteration on each frame follows a real move.
        bar->setValue(at + (step++ % 2) * 16);
        benchPaintFrame(*page, frame);
    }
    state.counters["built"] = page->body()->builtCards().size();
    frame.save(QStringLiteral("community_bench_1440x900.png"));
    delete page;
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Qt reads the platform name while the application object is built, so this has to be set
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TOVRA_TEST", "1");
    QApplication app(argc, argv);
    installTovraFonts();
    TovraMotion::setReduced(true);
    // A back end that is never there: the feed is handed in, not fetched.
    Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9/plenkapi"));
    benchWarmPictures();
    QTemporaryDir dir;
    QCoro::waitFor(Prefs::init(dir.path() + QStringLiteral("/tovra.db")));
    // The in-memory store is put in place before the login below, so the login meets this store
    // and not another one.
    CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
    QCoro::waitFor(AppState::instance().applyQrLogin(QStringLiteral("bench"), QJsonObject{{QStringLiteral("name"), QStringLiteral("用户0")}}));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
