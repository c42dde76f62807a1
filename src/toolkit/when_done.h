#pragma once
// A worker's result handed back to an object that may be gone by then.
// QFuture::then(context, …) of the Qt we build on reads the context from the
// worker and calls into it even after it was destroyed; a watcher owned by
// the receiver dies with it instead.
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <utility>

namespace WhenDone {

// Calls `done` on `receiver`'s thread, in a later turn of its event loop
// (also when `job` has already finished), and never once `receiver` is gone.
// Call it on `receiver`'s thread.
template <typename T, typename F>
void call(const QFuture<T>& job, QObject* receiver, F&& done) {
    auto* watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, done = std::forward<F>(done)]() mutable {
                         watcher->deleteLater();
                         done();
                     });
    watcher->setFuture(job);
}

}  // namespace WhenDone
