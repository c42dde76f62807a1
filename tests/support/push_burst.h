#pragma once
// A burst of local changes to a synced document, told without racing the
// clock: while the burst runs the push waits far longer than any pause of a
// loaded machine, and every change after the first is seen to start that
// wait anew on the timer itself. The last change is made with `lastDelay`,
// so the burst goes up that long after it.

#include <chrono>
#include <functional>
#include <gtest/gtest.h>

#include "state/synced_document.h"
#include "support/test_env.h"

namespace tovra::test {

inline void burstOfChanges(const SyncedDocumentCore& doc, int changes, std::chrono::milliseconds lastDelay,
                           const std::function<void()>& change) {
    SyncedDocumentCore::setPushDelayForTests(std::chrono::hours(1));
    for (int i = 0; i + 1 < changes; ++i) {
        const int before = doc.pushDueInMs();
        change();
        if (i == 0) {
            ASSERT_TRUE(waitUntil([&] { return doc.pushPending(); })) << "scheduled once the save has run";
        } else {
            ASSERT_TRUE(waitUntil([&] { return doc.pushDueInMs() > before; })) << "change " << i + 1 << " restarts the wait";
        }
        spin(30);  // the wait runs down a little before the next change
    }
    SyncedDocumentCore::setPushDelayForTests(lastDelay);
    change();
}

}  // namespace tovra::test
