// Entry point of every test program: an offscreen application with its own
// temporary config, cache and data folders, and the test flag set.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/api.h"
#include "support/test_env.h"
#include "toolkit/process_end.h"

// A sanitized build (TOVRA_SANITIZE) gives every test program its run-time
// options here, so listing the tests and running one by hand report alike.
extern "C" {
#ifdef TOVRA_ASAN_DEFAULTS
const char* __asan_default_options() { return TOVRA_ASAN_DEFAULTS; }
#endif
#ifdef TOVRA_LSAN_DEFAULTS
const char* __lsan_default_options() { return TOVRA_LSAN_DEFAULTS; }
#endif
#ifdef TOVRA_UBSAN_DEFAULTS
const char* __ubsan_default_options() { return TOVRA_UBSAN_DEFAULTS; }
#endif
}

namespace {
// Runs every test with the application object standing; it is gone when this returns.
int runAll(int argc, char** argv) {
    // Every folder a test program writes lies in one folder of its own, gone
    // when it ends: programs run side by side never share Qt's test-mode
    // folders (which live under HOME), and what a child program it started
    // and ended mid-way left (its temporary folders) goes with it.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tovra-tests-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "test_main: no temporary folder: %s\n", qPrintable(root.errorString()));
        return 2;
    }
    const QString home = root.path() + QStringLiteral("/home");
    const QString temp = root.path() + QStringLiteral("/tmp");
    QDir().mkpath(home);
    QDir().mkpath(temp);
    tovra::test::setHome(home);
    qputenv("HOME", home.toUtf8());
    qputenv("TMPDIR", temp.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = root.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    }
    QStandardPaths::setTestModeEnabled(true);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vorel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tovra-test"));
    const int result = RUN_ALL_TESTS();
    // What a test dropped is found now; what the last test left running (an
    // update check's pause, a page's last report) is still held by the event
    // loop here, and would only look lost once the application is gone.
    std::fflush(nullptr);
    checkLeaksNow();
    // Requests still in flight end while everything stands.
    Api::endNetwork();
    return result;
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qputenv("TOVRA_TEST", "1");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const auto giveOn = [](const char* name, const char* value) {
        if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
    };
    // A test never reaches the real back end: what it does not point at a
    // server of its own is refused on the spot by a closed loopback port.
    giveOn("TOVRA_API_BASE", "http://127.0.0.1:9/plenkapi");
    // Programs a test starts (the snapshot tool, the local back end) are
    // sanitized too and read their options only from the environment.
#ifdef TOVRA_ASAN_DEFAULTS
    giveOn("ASAN_OPTIONS", TOVRA_ASAN_DEFAULTS);
#endif
#ifdef TOVRA_LSAN_DEFAULTS
    giveOn("LSAN_OPTIONS", TOVRA_LSAN_DEFAULTS);
#endif
#ifdef TOVRA_UBSAN_DEFAULTS
    giveOn("UBSAN_OPTIONS", TOVRA_UBSAN_DEFAULTS);
#endif
    ::testing::InitGoogleTest(&argc, argv);

    endProcess(runAll(argc, argv));
}
