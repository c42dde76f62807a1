#include "app/clean_quit.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "services/api.h"
#include "services/prefs.h"
#include "state/synced_document.h"
#include "utilities/location_service.h"

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_signalled{false};

void onSignal(int) {
    g_signalled = true;
    const char c = 1;
    // Only async-signal-safe calls here.
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &c, 1);
}

}  // namespace

void CleanQuit::install(QCoreApplication& app) {
    if (g_pipe[0] < 0) {
        if (::pipe(g_pipe) != 0) {
            qWarning("quit: no pipe for the quit signals; they end the app the hard way");
            return;
        }
        for (int fd : g_pipe) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char buf[16];
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        qInfo("quit: asked to quit by a signal; closing cleanly");
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    // The session's quit: what is pending is written before the session ends.
    if (auto* gui = qobject_cast<QGuiApplication*>(&app)) {
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [](QSessionManager&) {
            QElapsedTimer t;
            t.start();
            while (!SyncedDocumentCore::allWritesDone() && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The session may still cancel its end: the store stays open.
            QCoro::waitFor(Prefs::flushWrites());
        });
    }
}

bool CleanQuit::signalled() { return g_signalled; }

int CleanQuit::finish(int execResult) {
    QElapsedTimer t;
    t.start();
    // A database another program keeps locked holds the quit a few seconds at
    // most: every write waits for it until then, not 1.5 s each.
    Prefs::shortenLockWaits(kLockWaitMs);
    // A weather lookup waiting on a position service that never answers ends
    // now, then what is still on the network.
    LocationService::endAll();
    while (LocationService::running() > 0 && t.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Api::endNetwork();
    while (!SyncedDocumentCore::allWritesDone() && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!SyncedDocumentCore::allWritesDone()) qWarning("quit: some document writes did not finish in time");
    if (const int unwritten = Prefs::close(); unwritten > 0)
        qWarning("quit: %d changes could not be saved (%s)", unwritten, qPrintable(Prefs::healthText(Prefs::health().value())));
    return g_signalled ? 0 : execResult;
}
