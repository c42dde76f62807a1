/*
 * Checks how background pictures are measured and cached. A request for a key is answered from
 * memory, then from the files on disk, and only then by decoding the asset or downloading the
 * picture. The decode and download counters show which of these layers gave the answer.
 * freshProcess() drops the memory but keeps the disk, so a test has to wait for the files before
 * calling it. Failures are remembered in memory at most and must leave no files.
 */
#include <QCoro/QCoroTask>
#include <QFile>
#include <gtest/gtest.h>

#include "home_bg_support.h"
#include "support/test_server.h"

using namespace tovra::test;

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class BlendStateTest : public HomeBgFixture {};

}  // namespace

TEST_F(BlendStateTest, AnAssetIsMeasuredOnceAndReusedFromDiskAfterARestart) {
    const QString key = TovraTimeBackground::dusk();
    const BgInfo first = QCoro::waitFor(BlendImageState::ensureReady(key));
    ASSERT_TRUE(first.readable());
    EXPECT_EQ(first.key, key);
    EXPECT_EQ(first.size, QSize(2400, 1600));
    EXPECT_EQ(first.color.alpha(), 255);
    EXPECT_EQ(BlendImageState::decodeCount(), 1);
    // The one decode also left the soft copy, in memory and on disk.
    EXPECT_FALSE(BlendImageState::softImage(key).isNull());
    EXPECT_TRUE(BlendImageState::softStats(key).has_value());

    // Two calls in one process: the second comes from memory.
    const BgInfo again = QCoro::waitFor(BlendImageState::ensureReady(key));
    EXPECT_EQ(again.size, first.size);
    EXPECT_EQ(again.color, first.color);
    EXPECT_EQ(BlendImageState::decodeCount(), 1);
    // The files are written after the result is handed out, so they are waited for before the
    // restart below.
    EXPECT_TRUE(waitForFiles(key, {QStringLiteral(".meta"), QStringLiteral(".soft")}));

    // A new process reads the facts and the soft copy back without decoding.
    const auto stats = BlendImageState::softStats(key);
    freshProcess();
    const BgInfo cached = QCoro::waitFor(BlendImageState::ensureReady(key));
    EXPECT_EQ(cached.size, first.size);
    EXPECT_EQ(cached.color, first.color);
    const auto png = QCoro::waitFor(BlendImageState::softFor(key));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(BlendImageState::softStats(key), stats);
    // The counter starts at zero in the new process and must stay there: both the facts and the
    // soft copy came from files.
    EXPECT_EQ(BlendImageState::decodeCount(), 0);
}

TEST_F(BlendStateTest, ConcurrentRequestsShareOneMeasurement) {
    const QString key = TovraTimeBackground::day();
    // All three are started before any is awaited, so they overlap. The facts and the soft copy
    // must come out of the same decode.
    auto a = BlendImageState::ensureReady(key);
    auto b = BlendImageState::ensureReady(key);
    auto c = BlendImageState::softFor(key);
    const BgInfo ia = QCoro::waitFor(std::move(a));
    const BgInfo ib = QCoro::waitFor(std::move(b));
    EXPECT_TRUE(QCoro::waitFor(std::move(c)).has_value());
    EXPECT_EQ(ia.color, ib.color);
    EXPECT_EQ(BlendImageState::decodeCount(), 1);
}

TEST_F(BlendStateTest, AMissingAssetMeasuresAsZeroSizeAndWritesNothing) {
    const QString key = QStringLiteral("assets/images/backgrounds/nowhere.webp");
    const BgInfo info = QCoro::waitFor(BlendImageState::ensureReady(key));
    EXPECT_FALSE(info.readable());
    // A default QSize is -1 x -1, not 0 x 0, so compare with QSize() when looking for a failed
    // measurement.
    EXPECT_EQ(info.size, QSize());
    // 10:00 in the fixture: the day base colour.
    EXPECT_EQ(info.color, QColor::fromRgba(0xFFFAEEDC));
    // Leaves time for a late write to show up before the folder is checked.
    spin(30);
    EXPECT_TRUE(cacheFiles().isEmpty());
    // Not tried again until the memory is cleared.
    ASSERT_TRUE(BlendImageState::cachedInfo(key).has_value());
    EXPECT_FALSE(QCoro::waitFor(BlendImageState::softFor(key)).has_value());
    BlendImageState::clearMemory();
    EXPECT_FALSE(BlendImageState::cachedInfo(key).has_value());
}

TEST_F(BlendStateTest, StoredMetadataWinsAndItsAccentFallsBackToTheBottomColour) {
    const QString key = TovraTimeBackground::night();
    // The numbers after the key are width, height, the bottom colour 1, 2, 3 and the accent 4, 5,
    // 6. The accent is the colour reported.
    QCoro::waitFor(BackgroundCache::writeMeta(key, 1000, 2000, 1, 2, 3, 4, 5, 6));
    EXPECT_EQ(QCoro::waitFor(BlendImageState::ensureReady(key)).color, QColor(4, 5, 6));
    // Needed because the first answer is now in memory and would hide the rewritten file.
    freshProcess();
    // One accent channel is missing, so the whole accent is dropped: the result is 1, 2, 3, never
    // a mix such as 4, 2, 6.
    QCoro::waitFor(BackgroundCache::writeMeta(key, 1000, 2000, 1, 2, 3, 4, std::nullopt, 6));
    const BgInfo info = QCoro::waitFor(BlendImageState::ensureReady(key));
    // The shipped picture is larger than this, so the size can only come from the stored record.
    EXPECT_EQ(info.size, QSize(1000, 2000));
    EXPECT_EQ(info.color, QColor(1, 2, 3));
    EXPECT_EQ(BlendImageState::decodeCount(), 0);
}

TEST_F(BlendStateTest, BytesAreMeasuredWithoutCaching) {
    const QByteArray jpeg = encodeImage(bandedPicture(400, 300, qRgb(220, 80, 40)), "png");
    const BgInfo info = QCoro::waitFor(BlendImageState::infoForBytes(jpeg));
    // The key is a plain word that says nothing about the bytes, so an entry stored under it could
    // not tell two pictures apart.
    EXPECT_EQ(info.key, QStringLiteral("custom"));
    EXPECT_EQ(info.size, QSize(400, 300));
    EXPECT_EQ(info.color, QColor(220, 80, 40));
    const BgInfo bad = QCoro::waitFor(BlendImageState::infoForBytes("garbage"));
    EXPECT_FALSE(bad.readable());
    EXPECT_EQ(bad.color, TovraTimeBackground::baseColor());
    spin(20);
    EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(BlendStateTest, RemotePicturesDownloadOnceAndTheThirteenthEvictsTheOldest) {
    TestServer server;
    int served = 0;
    server.setHandler([&](const HttpRequest&) {
        ++served;
        return HttpReply{.status = 200,
                         .headers = {{"Content-Type", "image/png"}},
                         .body = encodeImage(bandedPicture(60, 80, qRgb(30, 140, 90)), "png")};
    });
    const QString first = server.url(QStringLiteral("/card/0.png"));
    // Three callers at once, one download.
    auto a = BlendImageState::ensureReady(first);
    auto b = BlendImageState::ensureReady(first);
    // Asks for the pixels rather than the facts, yet must join the download already under way.
    auto c = BlendImageState::sharpFor({}, first, std::nullopt, first, BlendImageState::kSharpWidth);
    EXPECT_EQ(QCoro::waitFor(std::move(a)).color, QColor(30, 140, 90));
    QCoro::waitFor(std::move(b));
    EXPECT_FALSE(QCoro::waitFor(std::move(c)).isNull());
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(BlendImageState::peekBytes(first).has_value());

    // With the first picture this makes thirteen, one more than the memory holds.
    for (int i = 1; i <= 12; ++i)
        QCoro::waitFor(BlendImageState::ensureReady(server.url(QStringLiteral("/card/%1.png").arg(i))));
    // Thirteen pictures were downloaded but the counter says 12: it follows the downloads still
    // held, not those ever made.
    EXPECT_EQ(BlendImageState::downloadCount(), 12);
    EXPECT_FALSE(BlendImageState::peekBytes(first).has_value());
    EXPECT_TRUE(BlendImageState::peekBytes(server.url(QStringLiteral("/card/1.png"))).has_value());

    // The next start reads the ".bg" file instead of downloading.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(BackgroundCache::bytesPath(first)); }));
    spin(30);
    freshProcess();
    served = 0;
    const QImage img = QCoro::waitFor(BlendImageState::sharpFor({}, first, std::nullopt, first, 512));
    EXPECT_FALSE(img.isNull());
    EXPECT_EQ(served, 0);
}

TEST_F(BlendStateTest, AFailedDownloadIsUnreadableAndLeavesNoFiles) {
    TestServer server;
    server.setDefaultReply({.status = 404, .body = ""});
    const QString url = server.url(QStringLiteral("/card/gone.webp"));
    const BgInfo info = QCoro::waitFor(BlendImageState::ensureReady(url));
    EXPECT_FALSE(info.readable());
    // A successful status with an empty body must count as a failure just like the 404.
    server.setDefaultReply({.status = 200, .body = ""});
    const QString empty = server.url(QStringLiteral("/card/empty.webp"));
    EXPECT_FALSE(QCoro::waitFor(BlendImageState::ensureReady(empty)).readable());
    spin(30);
    EXPECT_TRUE(cacheFiles().isEmpty());
    EXPECT_EQ(BlendImageState::downloadCount(), 0);
}

TEST_F(BlendStateTest, ClearMemoryKeepsTheSoftCopies) {
    const QString key = TovraTimeBackground::dawn();
    QCoro::waitFor(BlendImageState::ensureReady(key));
    const int revision = BlendImageState::softRevision().value();
    // The decode that measured the picture also made its soft copy, which has already raised this
    // counter.
    EXPECT_GE(revision, 1);
    BlendImageState::clearMemory();
    EXPECT_FALSE(BlendImageState::cachedInfo(key).has_value());
    EXPECT_FALSE(BlendImageState::softImage(key).isNull());
    // The soft copies did not change, so the counter must not move and announce a change.
    EXPECT_EQ(BlendImageState::softRevision().value(), revision);
}

TEST_F(BlendStateTest, WashAlphaByKeyUsesTheStoredStatistics) {
    const QString key = TovraTimeBackground::night();
    // No statistics are loaded yet, so the base alpha comes back unchanged.
    EXPECT_DOUBLE_EQ(BlendImageState::washAlpha(key, Qt::black, true, 0.2), 0.2);
    QCoro::waitFor(BlendImageState::softFor(key));
    const auto stats = BlendImageState::softStats(key);
    ASSERT_TRUE(stats.has_value());
    // The lookup by key must add nothing of its own: same statistics, same alpha as the plain
    // function.
    EXPECT_DOUBLE_EQ(BlendImageState::washAlpha(key, QColor(0xF5, 0xF0, 0xE8), false, 0.4),
                     BgAnalysis::washAlpha(stats, QColor(0xF5, 0xF0, 0xE8), false, 0.4));
    // The night picture is dark: a light wash must be strong before dark
    // text can be read on it.
    EXPECT_GT(BlendImageState::washAlpha(key, QColor(0xF5, 0xF0, 0xE8), false, 0.4), 0.5);
}

TEST_F(BlendStateTest, ABrokenSoftFileIsDroppedAndMadeAgain) {
    const QString key = TovraTimeBackground::day();
    const QString path = BackgroundCache::softPath(key);
    ASSERT_FALSE(path.isEmpty());
    // Planted before the first request, so the broken file is what softFor() finds on disk.
    ASSERT_TRUE(CacheFiles::writeAtomic(path, "not a png"));
    ASSERT_TRUE(QCoro::waitFor(BlendImageState::softFor(key)).has_value());
    // The one decode shows that the broken file was not accepted and the copy was made from the
    // picture itself.
    EXPECT_EQ(BlendImageState::decodeCount(), 1);
    // The new file may be written after softFor() has answered, so the PNG signature is polled
    // for.
    ASSERT_TRUE(waitUntil([&] { return CacheFiles::readAll(path).startsWith("\x89PNG"); }));
}
