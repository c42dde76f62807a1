// A worker's result reaches its receiver on a later turn, and never a
// receiver that is gone.
#include <QCoreApplication>
#include <QPromise>
#include <gtest/gtest.h>

#include <memory>

#include "toolkit/when_done.h"

namespace {

// Several rounds, so a call that is posted by another posted call still gets its turn, and an
// unwanted call has time to show itself.
void whenDoneDrain() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(WhenDone, CallsOnALaterTurnAndNeverAReceiverThatIsGone) {
    struct Case {
        const char* name;
        bool finishedFirst;
        bool receiverGone;
        int calls;
    };
    // The four rows are all the combinations of the two flags; only the receiver being gone
    // changes the expected number of calls.
    const Case cases[] = {
        {"finishes later", false, false, 1},
        {"already finished", true, false, 1},
        {"receiver gone before the end", false, true, 0},
        {"receiver gone after the end, before the turn", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPromise<int> promise;
        promise.start();
        if (c.finishedFirst) {
            promise.addResult(7);
            promise.finish();
        }
        auto receiver = std::make_unique<QObject>();
        int calls = 0;
        int seen = 0;
        const QFuture<int> job = promise.future();
        // The future is captured by value, so the callback can read the result itself.
        WhenDone::call(job, receiver.get(), [&calls, &seen, job] {
            ++calls;
            seen = job.result();
        });
        EXPECT_EQ(calls, 0) << "never in the call itself";
        // No event loop has run since the call, so even for a finished job the receiver dies
        // before its turn comes.
        if (c.receiverGone) receiver.reset();
        if (!c.finishedFirst) {
            promise.addResult(7);
            promise.finish();
        }
        whenDoneDrain();
        EXPECT_EQ(calls, c.calls);
        if (c.calls) EXPECT_EQ(seen, 7);
    }
}
