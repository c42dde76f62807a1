#pragma once
// A burst of local changes to a synced document, told without racing the
// clock: while the burst runs the push waits far longer than any pause of a
// loaded machine, and every change after the first is seen to start that
// wait anew on the timer itself. The last change is made with `lastDelay`,
// so the burst goes up that long after it.

#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

#include "state/synced_document.h"
#include "support/test_env.h"

namespace tovra::test {

inline void burstOfChanges(const SyncedDocumentCore& doc, int changes, std::chrono::milliseconds lastDelay,
                           const std::function<void()>& change) {
    SyncedDocumentCore::setPushDelayForTests(std::chrono::hours(1));
    // When the push is due, on one clock: it stays put while the wait runs
    // down, however late it is read, and moves on only when the wait restarts.
    QElapsedTimer clock;
    clock.start();
    auto dueAt = [&] { return clock.elapsed() + doc.pushDueInMs(); };
    for (int i = 0; i + 1 < changes; ++i) {
        const qint64 before = dueAt();
        change();
        if (i == 0) {
            ASSERT_TRUE(waitUntil([&] { return doc.pushPending(); })) << "scheduled once the save has run";
        } else {
            // At least the 30 ms below later; a few ms of rounding aside.
            ASSERT_TRUE(waitUntil([&] { return dueAt() > before + 10; })) << "change " << i + 1 << " restarts the wait";
        }
        spin(30);  // the wait runs down a little before the next change
    }
    SyncedDocumentCore::setPushDelayForTests(lastDelay);
    change();
}

}  // namespace tovra::test
