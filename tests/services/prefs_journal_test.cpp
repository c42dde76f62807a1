// The preferences database's journal files as an earlier run or another
// user left them: real files, real modes, the real store.
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/notifications.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "support/storage_faults.h"

using tovra::test::AppFixture;
using tovra::test::OrdinaryFileRights;

namespace {

bool writableByMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IWUSR);
}

void setMode(const QString& path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString(); }

}  // namespace

class PrefsJournalTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Notifications::setToastSink([this](const QString& text, int) { toasts.append(text); });
        Prefs::resetForTests();
        path = tempPath("cfg/tovra.db");
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    void TearDown() override {
        Prefs::resetForTests();
        ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755);
        Notifications::setToastSink({});
        AppFixture::TearDown();
    }
    // Three values checkpointed into the file, then one change that stays in
    // the log only (committed, not yet copied into the database), as a run
    // that ended without its last checkpoint leaves it.
    void seedWithCommittedLog() {
        QCoro::waitFor(Prefs::init(path));
        for (const char* k : {"a", "b", "c"}) QCoro::waitFor(Prefs::setString(k, QStringLiteral("旧")));
        Prefs::resetForTests();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET value = CAST('只在日志里' AS BLOB) WHERE key = 'b'", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(QFileInfo(path + "-wal").size() > 0);
    }
    QString path;
    QStringList toasts;
};

// A run that could only read (the database itself was read-only) leaves the
// journal files read-only; once the database is writable again the next
// start writes, and nothing the log held is lost.
TEST_F(PrefsJournalTest, JournalFilesLeftReadOnlyAreMendedWhenTheFolderIsWritable) {
    const struct {
        const char* name;
        bool otherOwner;  // left by another user: the mode cannot be given back
    } cases[] = {{"own files", false}, {"another user's files", true}};
    OrdinaryFileRights rights;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files)) QFile::remove(QFileInfo(path).absolutePath() + "/" + f);
        seedWithCommittedLog();
        // The read-only run.
        setMode(path, 0444);
        toasts.clear();
        QCoro::waitFor(Prefs::init(path));
        EXPECT_EQ(Prefs::getString("b"), QStringLiteral("只在日志里"));
        EXPECT_EQ(Prefs::health().value().state, PrefsHealth::State::readOnly);
        EXPECT_EQ(Prefs::health().value().blocker, path);
        EXPECT_EQ(toasts, QStringList{QStringLiteral("数据文件只能读取（无法写入 %1），改动暂时无法保存到本机").arg(path)});
        Prefs::resetForTests();
        setMode(path + "-wal", 0444);
        setMode(path + "-shm", 0444);
        if (c.otherOwner) {
            for (const char* s : {"-wal", "-shm"})
                if (::chown(QFile::encodeName(path + s).constData(), 65534, 65534) != 0) GTEST_SKIP() << "files cannot be given to another user here";
        }
        ASSERT_FALSE(writableByMode(path + "-shm"));

        // The user makes the database writable again.
        setMode(path, 0644);
        QCoro::waitFor(Prefs::init(path));
        EXPECT_EQ(Prefs::health().value(), PrefsHealth{});
        EXPECT_EQ(Prefs::getString("b"), QStringLiteral("只在日志里"));
        EXPECT_TRUE(QCoro::waitFor(Prefs::setString("d", QStringLiteral("新"))));
        Prefs::resetForTests();
        QCoro::waitFor(Prefs::init(path));
        EXPECT_EQ(Prefs::getString("a"), QStringLiteral("旧"));
        EXPECT_EQ(Prefs::getString("b"), QStringLiteral("只在日志里"));
        EXPECT_EQ(Prefs::getString("d"), QStringLiteral("新"));
        EXPECT_EQ(Prefs::health().value(), PrefsHealth{});
        Prefs::resetForTests();
    }
}

// Another user's index in a folder that cannot be written: nothing can be mended, everything is read
// and the user is told exactly which file keeps the writes out.
TEST_F(PrefsJournalTest, AJournalThatCannotBeMendedIsNamed) {
    OrdinaryFileRights rights;
    seedWithCommittedLog();
    // The index as a read-only run left it, in a folder that takes no files.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_exec(db, "SELECT count(*) FROM prefs", nullptr, nullptr, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(db);
    }
    ASSERT_TRUE(QFileInfo::exists(path + "-shm"));
    setMode(path + "-shm", 0444);
    // Another user's: its mode cannot be given back either.
    if (::chown(QFile::encodeName(path + "-shm").constData(), 65534, 65534) != 0) GTEST_SKIP() << "files cannot be given to another user here";
    setMode(QFileInfo(path).absolutePath(), 0555);
    QCoro::waitFor(Prefs::init(path));
    EXPECT_EQ(Prefs::getString("b"), QStringLiteral("只在日志里"));
    EXPECT_EQ(Prefs::health().value().state, PrefsHealth::State::readOnly);
    EXPECT_EQ(Prefs::health().value().blocker, path + "-shm");
    EXPECT_TRUE(toasts.contains(QStringLiteral("数据文件只能读取（无法写入 %1），改动暂时无法保存到本机").arg(path + "-shm")));
    EXPECT_FALSE(QCoro::waitFor(Prefs::setString("d", QStringLiteral("新"))));
    EXPECT_EQ(Prefs::health().value(), (PrefsHealth{PrefsHealth::State::readOnly, PrefsFault::readOnly, 1, path + "-shm"}));
    Prefs::resetForTests();
    setMode(QFileInfo(path).absolutePath(), 0755);
}
