// SIGTERM and SIGINT end the app like a normal quit: a child process books
// ledger entries in a loop, is sent the signal, exits 0, and the stored
// document is whole with every entry it booked.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

#include "app/clean_quit.h"
#include "ledger/ledger_store.h"
#include "services/prefs.h"
#include "state/synced_document.h"
#include "support/test_env.h"

namespace {
const char* kChildDir = "TOVRA_QUIT_CHILD_DIR";
}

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
