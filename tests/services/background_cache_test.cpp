/*
 * Runs the background picture cache and the store for the one home background against real files
 * in a temporary folder. Coroutines are run to their end with QCoro::waitFor, then the returned
 * values and the files left on disk are checked. The cache keeps state for the whole process,
 * namely its remembered folder and the fact that it has pruned, so the fixture resets it around
 * each test together with the cache roots and the clock.
 */
#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/background_cache.h"
#include "services/home_background_store.h"
#include "support/test_env.h"
#include "toolkit/clock.h"

namespace {

// The bytes have to be a whole, decodable JPEG, because readBytes drops pictures it cannot decode.
// Tests compare these encoded bytes, not pixels.
QByteArray picture() {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(qRgb(10, 120, 200));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "jpeg");
    return out;
}

class BgCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        CacheFiles::setRootsForTests(m_dir.filePath("cache"), m_dir.filePath("support"));
        BackgroundCache::resetForTests();
        // Fixed at the real time rather than an invented date, because files written by the tests
        // get their times from the file system and are weighed against this clock.
        Clock::setFixed(QDateTime::currentDateTime());
    }
    void TearDown() override {
        BackgroundCache::resetForTests();
        CacheFiles::setRootsForTests({}, {});
        Clock::reset();
    }
    QString bgDir() const { return m_dir.filePath("cache/bg-cache"); }
    QStringList files() const { return QDir(bgDir()).entryList(QDir::Files, QDir::Name); }
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(BgCacheTest, MetaParsing) {
    // Width and height must be whole JSON numbers above zero, or the whole record is refused.
    // Colours are lenient: a bad r, g or b becomes 0, while a bad or missing ar, ag or ab becomes
    // an empty optional.
    const struct {
        const char* json;
        std::optional<BackgroundMeta> meta;
    } cases[] = {
        {R"({"w":10,"h":20,"r":1,"g":2,"b":3,"ar":4,"ag":5,"ab":6})", BackgroundMeta{10, 20, 1, 2, 3, 4, 5, 6}},
        {R"({"w":0,"h":20,"r":1,"g":2,"b":3})", std::nullopt},
        {R"({"w":10,"h":-1})", std::nullopt},
        {R"({"w":"10","h":20})", std::nullopt},
        {R"({"w":10.5,"h":20})", std::nullopt},
        {R"({"h":20})", std::nullopt},
        {R"({"w":10,"h":20,"r":1,"g":2,"b":3})", BackgroundMeta{10, 20, 1, 2, 3, {}, {}, {}}},
        {R"({"w":10,"h":20,"r":"red","g":2.5,"b":null,"ar":7,"ag":"x","ab":null})",
         BackgroundMeta{10, 20, 0, 0, 0, 7, {}, {}}},
        {R"([10,20])", std::nullopt},
        {R"({"w":10,)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BackgroundCache::parseMeta(c.json), c.meta) << c.json;
    // An absent value is written as null, which parseMeta reads back as absent.
    EXPECT_EQ(BackgroundCache::metaJson(1, 2, 3, 4, 5, 6, std::nullopt, 8),
              QByteArray(R"({"w":1,"h":2,"r":3,"g":4,"b":5,"ar":6,"ag":null,"ab":8})"));
}

TEST_F(BgCacheTest, BytesAndMetaRoundTrip) {
    const QString key = QStringLiteral("https://oss.example/card/a.jpg");
    EXPECT_FALSE(QCoro::waitFor(BackgroundCache::readBytes(key)).has_value());
    EXPECT_FALSE(QCoro::waitFor(BackgroundCache::readMeta(key)).has_value());
    QCoro::waitFor(BackgroundCache::writeBytes(key, {}));
    EXPECT_TRUE(files().isEmpty());

    const QByteArray pic = picture();
    QCoro::waitFor(BackgroundCache::writeBytes(key, pic));
    QCoro::waitFor(BackgroundCache::writeMeta(key, 40, 30, 10, 120, 200, 1, 2, 3));
    EXPECT_EQ(QCoro::waitFor(BackgroundCache::readBytes(key)), pic);
    EXPECT_EQ(QCoro::waitFor(BackgroundCache::readMeta(key)), (BackgroundMeta{40, 30, 10, 120, 200, 1, 2, 3}));
    const QString sha = CacheFiles::sha1Name(key);
    // Both files carry the SHA-1 of the key and differ only in suffix; .bg sorts before .meta.
    EXPECT_EQ(files(), (QStringList{sha + ".bg", sha + ".meta"}));
}

TEST_F(BgCacheTest, BrokenPictureIsDroppedSoItIsFetchedAgain) {
    const QString key = QStringLiteral("https://oss.example/b.jpg");
    const QByteArray pic = picture();
    // Writing does not check the picture, so the half file does reach the disk; it is the read
    // that decodes it, finds it broken and deletes it.
    QCoro::waitFor(BackgroundCache::writeBytes(key, pic.left(pic.size() / 2)));
    ASSERT_TRUE(QFile::exists(BackgroundCache::bytesPath(key)));
    EXPECT_FALSE(QCoro::waitFor(BackgroundCache::readBytes(key)).has_value());
    EXPECT_FALSE(QFile::exists(BackgroundCache::bytesPath(key)));
    // An empty file reads as nothing too.
    QFile(BackgroundCache::bytesPath(key)).open(QIODevice::WriteOnly);
    EXPECT_FALSE(QCoro::waitFor(BackgroundCache::readBytes(key)).has_value());
}

TEST_F(BgCacheTest, TouchMovesOnlyTheMetadata) {
    const QString key = QStringLiteral("assets/bg/dawn.jpg");
    QCoro::waitFor(BackgroundCache::writeBytes(key, picture()));
    QCoro::waitFor(BackgroundCache::writeMeta(key, 40, 30, 0, 0, 0, {}, {}, {}));
    const QDateTime bgTime = QFileInfo(BackgroundCache::bytesPath(key)).lastModified();
    // Five days on, so a time set by touch cannot be mistaken for the time of writing.
    Clock::advance(5LL * 86400 * 1000);
    QCoro::waitFor(BackgroundCache::touch(key));
    // Compared in whole seconds, since a file system may store times more coarsely than the clock.
    EXPECT_EQ(QFileInfo(BackgroundCache::metaPath(key)).lastModified().toSecsSinceEpoch(),
              Clock::now().toSecsSinceEpoch());
    EXPECT_EQ(QFileInfo(BackgroundCache::bytesPath(key)).lastModified(), bgTime);
    // Touching a key without metadata creates nothing.
    QCoro::waitFor(BackgroundCache::touch(QStringLiteral("other")));
    EXPECT_EQ(files().size(), 2);
}

TEST_F(BgCacheTest, PrunesOnceAtFirstUse) {
    ASSERT_TRUE(QDir().mkpath(bgDir()));
    for (int i = 0; i < 60; ++i) {
        QFile f(QDir(bgDir()).filePath(QStringLiteral("%1.bg").arg(i, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();  // a later flush would set the time again
        // File 00 is the newest and each next one is a minute older, so the order of pruning is
        // known.
        f.setFileTime(Clock::now().addSecs(-i * 60), QFileDevice::FileModificationTime);
    }
    QCoro::waitFor(BackgroundCache::readMeta(QStringLiteral("k")));
    // Pruning runs apart from the read that started it, so its end must be awaited before files
    // are counted.
    BackgroundCache::pruneForTests().waitForFinished();
    EXPECT_EQ(files().size(), 48);
    EXPECT_TRUE(files().contains("00.bg"));
    // The 48 newest are 00 to 47, which makes 48 the first to go.
    EXPECT_FALSE(files().contains("48.bg"));
    // Later uses in the same process do not prune again.
    for (int i = 0; i < 5; ++i) QFile(QDir(bgDir()).filePath(QStringLiteral("n%1.bg").arg(i))).open(QIODevice::WriteOnly);
    QCoro::waitFor(BackgroundCache::readMeta(QStringLiteral("k")));
    BackgroundCache::pruneForTests().waitForFinished();
    // 48 + 5 = 53: a second prune would have brought the count back to 48.
    EXPECT_EQ(files().size(), 53);
}

TEST_F(BgCacheTest, FailedWriteForgetsTheFolder) {
    const QString key = QStringLiteral("k");
    QCoro::waitFor(BackgroundCache::writeMeta(key, 1, 1, 0, 0, 0, {}, {}, {}));
    // Removes the folder behind the cache's back, after the first write made it remember the path.
    ASSERT_TRUE(QDir(bgDir()).removeRecursively());
    // The remembered folder is gone: the write fails and the folder is looked up again next time.
    QCoro::waitFor(BackgroundCache::writeBytes(key, picture()));
    EXPECT_FALSE(QFileInfo::exists(bgDir()));
    QCoro::waitFor(BackgroundCache::writeBytes(key, picture()));
    EXPECT_TRUE(QCoro::waitFor(BackgroundCache::readBytes(key)).has_value());
}

TEST_F(BgCacheTest, HomeBackgroundStore) {
    EXPECT_FALSE(QCoro::waitFor(HomeBackgroundStore::read()).has_value());
    QCoro::waitFor(HomeBackgroundStore::write({}));
    EXPECT_FALSE(QFile::exists(HomeBackgroundStore::filePath()));
    QCoro::waitFor(HomeBackgroundStore::write("first"));
    QCoro::waitFor(HomeBackgroundStore::write("second picture"));
    EXPECT_EQ(QCoro::waitFor(HomeBackgroundStore::read()), QByteArray("second picture"));
    EXPECT_EQ(QFileInfo(HomeBackgroundStore::filePath()).fileName(), QStringLiteral("home-background.jpg"));
    EXPECT_EQ(QDir(m_dir.filePath("support")).entryList(QDir::Files), QStringList{"home-background.jpg"});
    QCoro::waitFor(HomeBackgroundStore::clear());
    EXPECT_FALSE(QCoro::waitFor(HomeBackgroundStore::read()).has_value());
    QCoro::waitFor(HomeBackgroundStore::clear());  // a second clear does nothing
    EXPECT_FALSE(QCoro::waitFor(HomeBackgroundStore::read()).has_value());

    // Asked in this order without waiting: the clear comes after the write.
    auto w = HomeBackgroundStore::write("third");
    // Both tasks are started before either is awaited. Were they to run side by side, the write
    // could land after the clear and the file would come back.
    auto c = HomeBackgroundStore::clear();
    QCoro::waitFor(w);
    QCoro::waitFor(c);
    EXPECT_FALSE(QFile::exists(HomeBackgroundStore::filePath()));
}
