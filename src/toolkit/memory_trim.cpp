/*
 * Keeps a named set of clean-up handlers and hands freed heap memory back to the system. Requests
 * to release memory are gathered on one timer in the application's thread, and the trim itself
 * runs on a worker.
 */
#include "toolkit/memory_trim.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
QMap<QString, std::function<void()>>& memoryTrimHandlers() {
    static QMap<QString, std::function<void()>> h;
    return h;
}

constexpr int kMemoryTrimQuietMs = 1000;

// A QPointer turns null when the application deletes the timer, so no dangling pointer is left
// here.
QPointer<QTimer>& memoryTrimTimer() {
    static QPointer<QTimer> t;
    return t;
}
}  // namespace

void MemoryTrim::addHandler(const QString& name, std::function<void()> handler) {
    memoryTrimHandlers().insert(name, std::move(handler));
}

void MemoryTrim::removeHandler(const QString& name) { memoryTrimHandlers().remove(name); }

void MemoryTrim::runAll() {
    // The loop walks a copy, so a handler can change the shared map while it runs.
    const auto copy = memoryTrimHandlers();
    for (const auto& h : copy) h();
}

void MemoryTrim::releaseFreedSoon() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [] { releaseFreedSoon(); }, Qt::QueuedConnection);
        return;
    }
    QPointer<QTimer>& timer = memoryTrimTimer();
    if (!timer) {
        timer = new QTimer(app);
        timer->setSingleShot(true);
        timer->setInterval(kMemoryTrimQuietMs);
        QObject::connect(timer, &QTimer::timeout, [] { releaseFreedNow(); });
    }
    // Starting again restarts the wait: requests at 0 and 600 ms give one trim at about 1600 ms.
    timer->start();
}

QFuture<void> MemoryTrim::releaseFreedNow() {
    // On a worker: trimming walks every arena, page by page.
    return QtConcurrent::run([] {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}
