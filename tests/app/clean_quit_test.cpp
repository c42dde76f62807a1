// SIGTERM and SIGINT end the app like a normal quit: a child process books
// ledger entries in a loop, is sent the signal, exits 0, and the stored
// document is whole with every entry it booked.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/clean_quit.h"
#include "ledger/ledger_store.h"
#include "services/prefs.h"
#include "state/synced_document.h"
#include "support/test_env.h"

namespace {
const char* kChildDir = "TOVRA_QUIT_CHILD_DIR";
const char* kLockChildDir = "TOVRA_QUIT_LOCK_CHILD_DIR";

QCoro::Task<> writeAndReport(QString key) {
    const bool ok = co_await Prefs::setString(key, QStringLiteral("值"));
    if (ok) {
        std::printf("ack %s\n", qPrintable(key));
        std::fflush(stdout);
    }
}
}  // namespace

// Runs only as the child of the test below.
TEST(CleanQuitChild, BooksUntilSignalled) {
    const QString dir = qEnvironmentVariable(kChildDir);
    if (dir.isEmpty()) GTEST_SKIP() << "runs as a child process only";
    QCoro::waitFor(Prefs::init(dir + QStringLiteral("/tovra.db")));
    CleanQuit::install(*QCoreApplication::instance());
    auto& store = LedgerStore::instance();
    QCoro::waitFor(store.ensureInit());
    // every write is slow, so the signal always meets writes in flight
    SyncedDocumentCore::setWriteDelayForTests(std::chrono::milliseconds(2));
    int booked = 0;
    QTimer loop;
    QObject::connect(&loop, &QTimer::timeout, [&] {
        store.addEntry(100 + booked, QStringLiteral("food"), LedgerKind::expense, QStringLiteral("午饭"), QDateTime::currentDateTime());
        if (++booked == 20) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    });
    loop.start(1);
    const int result = QCoreApplication::exec();
    loop.stop();
    const int status = CleanQuit::finish(result);
    std::printf("booked=%d\n", booked);
    std::fflush(stdout);
    std::_Exit(status);
}

TEST(CleanQuit, SignalsQuitCleanlyWithTheDocumentWhole) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildDir), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CleanQuitChild.*")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray out;
        ASSERT_TRUE(tovra::test::waitUntil([&] {
            out += child.readAllStandardOutput();
            return out.contains("ready\n");
        }, 20000)) << out.toStdString();
        ::kill(pid_t(child.processId()), sig);
        ASSERT_TRUE(child.waitForFinished(10000));
        out += child.readAllStandardOutput();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        const int at = out.indexOf("booked=");
        ASSERT_GE(at, 0) << out.toStdString();
        const int booked = out.mid(at + 7).trimmed().toInt();
        ASSERT_GE(booked, 20);

        // the child's store, opened as the next start would
        Prefs::resetForTests();
        QCoro::waitFor(Prefs::init(dir.path() + QStringLiteral("/tovra.db")));
        QJsonParseError err{};
        const auto doc = QJsonDocument::fromJson(Prefs::getString(LedgerStore::kPrefKey).value_or(QString()).toUtf8(), &err);
        EXPECT_EQ(err.error, QJsonParseError::NoError);
        EXPECT_EQ(doc.object().value(QStringLiteral("entries")).toArray().size(), booked);
        Prefs::resetForTests();
    }
}

// Runs only as the child of the test below: writes a value every 20 ms and
// says which ones the store acknowledged, and when writes start to be refused.
TEST(CleanQuitChild, WritesUntilSignalled) {
    const QString dir = qEnvironmentVariable(kLockChildDir);
    if (dir.isEmpty()) GTEST_SKIP() << "runs as a child process only";
    QCoro::waitFor(Prefs::init(dir + QStringLiteral("/tovra.db")));
    CleanQuit::install(*QCoreApplication::instance());
    int n = 0;
    QTimer loop;
    QObject::connect(&loop, &QTimer::timeout, [&] { writeAndReport(QStringLiteral("k%1").arg(n++, 5, 10, QChar(u'0'))); });
    QObject::connect(&Prefs::health(), &Notifier::changed, [] {
        if (Prefs::health().value().fault != PrefsFault::busy) return;
        std::printf("refused\n");
        std::fflush(stdout);
    });
    loop.start(20);
    const int result = QCoreApplication::exec();
    loop.stop();
    std::_Exit(CleanQuit::finish(result));
}

// Another program holds the database's write lock while the app is asked to
// quit: the quit ends within a few seconds, whatever is queued, and every
// write the store acknowledged before is in the file.
TEST(CleanQuit, QuitUnderAHeldLockEndsWithinItsBound) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/tovra.db");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kLockChildDir), dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CleanQuitChild.WritesUntilSignalled")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    const auto read = [&](const char* what) {
        return tovra::test::waitUntil([&] {
            out += child.readAllStandardOutput();
            return out.contains(what);
        }, 20000);
    };
    ASSERT_TRUE(read("ack k00010")) << out.toStdString();

    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
    // The child may be in the middle of a write: wait for it as another program would.
    sqlite3_busy_timeout(holder, 20000);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(holder, 0);
    ASSERT_TRUE(read("refused")) << out.toStdString();
    // A few more seconds of writes pile up behind the lock.
    tovra::test::spin(3000);
    QElapsedTimer quit;
    quit.start();
    ::kill(pid_t(child.processId()), SIGTERM);
    const bool ended = child.waitForFinished(20000);
    const qint64 took = quit.elapsed();
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(ended);
    EXPECT_LT(took, 8000);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    out += child.readAllStandardOutput();
    const QByteArray errors = child.readAllStandardError();
    EXPECT_TRUE(errors.contains("changes could not be saved")) << errors.toStdString();

    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(path));
    int acked = 0;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.startsWith("ack ")) continue;
        ++acked;
        EXPECT_EQ(Prefs::getString(QString::fromLatin1(line.mid(4))), QStringLiteral("值")) << line.toStdString();
    }
    EXPECT_GE(acked, 11);
    Prefs::resetForTests();
}
