/*
 * Gives a test its own preferences store and a fixed time, and offers helpers that wait for work
 * to end, picture a widget and find a label. SetUp drops any earlier store before opening the new
 * one, and TearDown releases the clock and then the store.
 */
#include "support/app_fixture.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QLabel>

#include "services/api.h"
#include "services/prefs.h"
#include "state/synced_document.h"
#include "support/test_env.h"
#include "toolkit/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace tovra::test {

QDateTime defaultNow() { return QDateTime(QDate(2026, 12, 15), QTime(10, 0)); }

void AppFixture::SetUp() {
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(prefsPath()));
    Clock::setFixed(defaultNow());
}

void AppFixture::TearDown() {
    Clock::reset();
    Prefs::resetForTests();
}

QString saveShot(QWidget* w, const QString& name) {
    const QString dir = QDir::currentPath() + QStringLiteral("/test-shots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

bool waitUntilQuiet(int timeoutMs) {
    const auto quiet = [] {
        // A reply stays a child of its network manager until it is deleted, so a finished request
        // counts until then.
        return Api::network()->findChildren<QNetworkReply*>().isEmpty() && SyncedDocumentCore::allWritesDone();
    };
    if (!waitUntil(quiet, timeoutMs)) return false;
    QCoro::waitFor(Prefs::flushWrites());
    // What the last answers started (a follow-up request, a write) ends too.
    spin(20);
    // This wait has the full limit again, so a call can take about twice timeoutMs.
    return waitUntil(quiet, timeoutMs);
}

QLabel* findLabel(QWidget* root, const QString& text) {
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == text) return l;
    return nullptr;
}

}  // namespace tovra::test
