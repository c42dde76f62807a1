/*
 * Tests the file helpers under the caches on real temporary folders: pruning by size, count and
 * age, atomic writes, the check that a picture decodes, and names made from keys. Pruning takes
 * the present time as an argument, so the tests give files exact ages relative to one value and
 * pass that same value on. Files and pictures are made on the spot, so no stored samples are
 * needed.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/cache_files.h"

namespace {

constexpr qint64 MiB = 1 << 20;

// A file of the given size (sparse, so hundreds of MiB cost nothing) whose
// modification time lies ageSecs before now.
void makeFile(const QString& path, qint64 size, const QDateTime& now, qint64 ageSecs) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
    // Set last, since changing the size would renew the modification time.
    ASSERT_TRUE(f.setFileTime(now.addSecs(-ageSecs), QFileDevice::FileModificationTime));
}

QStringList names(const QString& dir) {
    // Hidden and System entries are listed too, so a leftover dot file or dangling link cannot go
    // unnoticed.
    QStringList l = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return l;
}

QByteArray encoded(const char* format, int w = 64, int h = 48) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(30, 60, 90));
    for (int y = 0; y < std::min(h, 64); ++y)
        for (int x = 0; x < std::min(w, 64); ++x) img.setPixel(x, y, qRgb(x * 4, y * 4, (x ^ y) & 255));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

}  // namespace

TEST(CacheFilesTest, PruneKeepsTheNewestWithinTheLimits) {
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 day = 86400;
    struct Spec {
        qint64 size;
        qint64 age;
    };
    const struct {
        const char* name;
        // In order: total bytes, number of files with -1 for no limit, and age in seconds.
        CacheFiles::PruneLimits limits;
        std::vector<Spec> files;  // f000 newest, listed newest first
        int kept;                 // number of files left
        std::vector<int> deleted; // indexes expected gone (when listed)
    } cases[] = {
        {"300 MiB of fresh files down to 256 MiB", {256 * MiB, -1, 60 * day},
         [] {
             std::vector<Spec> v;
             for (int i = 0; i < 300; ++i) v.push_back({MiB, i * 60});
             return v;
         }(),
         256, {256, 299}},
        {"60 fresh small files down to 48", {48 * MiB, 48, 30 * day},
         [] {
             std::vector<Spec> v;
             for (int i = 0; i < 60; ++i) v.push_back({100, i * 60});
             return v;
         }(),
         48, {48, 59}},
        {"a later, smaller file is still kept", {256 * MiB, -1, 60 * day},
         {{10 * MiB, 0}, {200 * MiB, 60}, {50 * MiB, 120}, {40 * MiB, 180}}, 3, {2}},
        {"old files go although the folder is small", {256 * MiB, -1, 60 * day},
         {{10, 0}, {10, 59 * day}, {10, 61 * day}, {10, 400 * day}}, 2, {2, 3}},
        {"within every limit nothing goes", {48 * MiB, 48, 30 * day},
         {{10, 0}, {10, 29 * day}, {10, 100}}, 3, {}},
        {"the file count counts positions, not kept files", {100, 2, 30 * day},
         {{10, 0}, {200, 60}, {10, 120}}, 1, {1, 2}},
    };
    // Files are weighed from newest to oldest, and one that does not fit is passed over rather
    // than ending the walk. With 256 MiB, 10 + 200 = 210 fits, 50 more would make 260 and goes, 40
    // more makes 250 and stays. The count limit goes by place in that order: with a limit of 2 the
    // third file goes although only one was kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (size_t i = 0; i < c.files.size(); ++i)
            makeFile(dir.filePath(QStringLiteral("f%1.img").arg(i, 3, 10, QLatin1Char('0'))), c.files[i].size, now,
                     c.files[i].age);
        const auto r = CacheFiles::prune(dir.path(), c.limits, now);
        EXPECT_EQ(r.scanned, int(c.files.size()));
        EXPECT_EQ(int(names(dir.path()).size()), c.kept);
        EXPECT_EQ(r.deleted, int(c.files.size()) - c.kept);
        // Long runs are checked at their edges: with 300 files of 1 MiB, 256 fill the limit
        // exactly and are kept, so index 256 is the first to go.
        for (int i : c.deleted)
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("f%1.img").arg(i, 3, 10, QLatin1Char('0'))))) << i;
        EXPECT_LE(r.keptBytes, c.limits.maxBytes);
    }
}

TEST(CacheFilesTest, PruneLeavesLinksAndFoldersAlone) {
    const QDateTime now = QDateTime::currentDateTime();
    QTemporaryDir dir, outside;
    // Far older than the one-day limit used below, so a prune that followed the link would delete
    // it.
    makeFile(outside.filePath("target"), 10, now, 400 * 86400);
    ASSERT_TRUE(QFile::link(outside.filePath("target"), dir.filePath("link")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    makeFile(dir.filePath("sub/inner"), 10, now, 400 * 86400);
    makeFile(dir.filePath("old"), 10, now, 400 * 86400);
    const auto r = CacheFiles::prune(dir.path(), {100, 10, 86400}, now);
    // Links and folders are not even counted: of the three entries only old is scanned.
    EXPECT_EQ(r.scanned, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("old")));
    EXPECT_TRUE(QFileInfo(dir.filePath("link")).isSymLink());
    EXPECT_TRUE(QFile::exists(outside.filePath("target")));
    EXPECT_TRUE(QFile::exists(dir.filePath("sub/inner")));
    // A missing folder is an empty one.
    EXPECT_EQ(CacheFiles::prune(dir.filePath("nope"), {100, 10, 86400}, now).scanned, 0);
}

TEST(CacheFilesTest, AtomicWriteReplacesAndLeavesNoTwin) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.img");
    ASSERT_TRUE(CacheFiles::writeAtomic(path, "old"));
    ASSERT_TRUE(CacheFiles::writeAtomic(path, "new bytes"));
    EXPECT_EQ(CacheFiles::readAll(path), QByteArray("new bytes"));
    ASSERT_TRUE(CacheFiles::writeAtomic(path, "twin", path + ".tmp"));
    EXPECT_EQ(CacheFiles::readAll(path), QByteArray("twin"));
    EXPECT_EQ(names(dir.path()), QStringList{"a.img"});
    // A folder that is not there: nothing written, nothing left.
    EXPECT_FALSE(CacheFiles::writeAtomic(dir.filePath("missing/b.img"), "x"));
    EXPECT_EQ(names(dir.path()), QStringList{"a.img"});
    EXPECT_TRUE(CacheFiles::readAll(dir.filePath("missing/b.img")).isEmpty());
}

TEST(CacheFilesTest, DecodeCheck) {
    // The same bytes serve whole and cut short, because a decoder may return part of a damaged
    // picture and that must count as failure.
    const QByteArray jpeg = encoded("jpeg");
    const QByteArray png = encoded("png");
    const struct {
        const char* name;
        QByteArray bytes;
        int limitMb;
        bool ok;
    } cases[] = {
        {"jpeg", jpeg, 64, true},
        {"png", png, 64, true},
        {"gif", QByteArray("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0!\xf9\x04\x01\0\0\0\0"
                           ",\0\0\0\0\x01\0\x01\0\0\x02\x02D\x01\0;", 43), 64, true},
        {"jpeg cut short", jpeg.left(jpeg.size() * 2 / 3), 64, false},
        {"png cut short", png.left(png.size() * 2 / 3), 64, false},
        {"empty", {}, 64, false},
        {"html error page", "<html><body>502</body></html>", 64, false},
        {"too many pixels", encoded("jpeg", 1200, 1000), 2, false},
        {"just within the pixel limit", encoded("jpeg", 1200, 1000), 8, true},
    };
    // The limit applies to the decoded size: 1200 x 1000 pixels at 4 bytes are 4.8 million bytes,
    // over 2 MB and under 8 MB, however small the JPEG is.
    for (const auto& c : cases) EXPECT_EQ(CacheFiles::decodes(c.bytes, c.limitMb), c.ok) << c.name;
}

TEST(CacheFilesTest, NamesAreSha1OfTheUtf8Key) {
    // The well-known SHA-1 test value for abc, so the naming cannot change without notice; other
    // names would no longer find files already cached.
    EXPECT_EQ(CacheFiles::sha1Name("abc"), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    // 20 hash bytes as hex give 40 characters, also for a key outside ASCII.
    EXPECT_EQ(CacheFiles::sha1Name(QStringLiteral("图")).size(), 40);
}
