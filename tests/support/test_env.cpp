#include "support/test_env.h"

#include <QEventLoop>
#include <QThread>

namespace tovra::test {

static QString g_home;

void setHome(const QString& path) { g_home = path; }
QString home() { return g_home; }

namespace {
// One turn of the loop as the app's running loop takes it. Test bodies run
// outside any loop, so what they leave to deleteLater (a dialog closed by a
// chain that never had to wait) would otherwise outlive every later turn.
void testEnvTurn() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
}  // namespace

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return false;
        testEnvTurn();
        QThread::msleep(1);
    }
    return true;
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        testEnvTurn();
        QThread::msleep(1);
    }
}

}  // namespace tovra::test
