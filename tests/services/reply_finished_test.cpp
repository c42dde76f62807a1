#include <QCoro/QCoroTask>
#include <QNetworkReply>
#include <gtest/gtest.h>

#include "services/reply_finished.h"

namespace {

// A reply the test finishes by hand, as often as Qt may say it finished.
class HandFinishedReply : public QNetworkReply {
public:
    void finishWithSaying(int times) {
        setFinished(true);
        for (int i = 0; i < times; ++i) emit finished();
    }
    void abort() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

QCoro::Task<> countWhenFinished(QNetworkReply* reply, int* resumed) {
    co_await ReplyFinished(reply);
    ++*resumed;
}

}  // namespace

// A reply that says finished twice (Qt does, for one aborted while its
// failure was on its way) resumes its waiter once; one already finished
// does not wait at all.
TEST(ReplyFinished, ResumesItsWaiterOnceHoweverOftenTheReplySaysFinished) {
    for (const int sayings : {1, 2, 3}) {
        HandFinishedReply reply;
        int resumed = 0;
        countWhenFinished(&reply, &resumed);
        EXPECT_EQ(resumed, 0);
        reply.finishWithSaying(sayings);
        EXPECT_EQ(resumed, 1) << sayings;
    }
    HandFinishedReply done;
    done.finishWithSaying(0);
    int resumed = 0;
    countWhenFinished(&done, &resumed);
    EXPECT_EQ(resumed, 1);
}
