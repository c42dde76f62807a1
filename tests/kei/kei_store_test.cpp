// The relationship-test history: its record form and the cap of twenty.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "kei/kei_store.h"
#include "mbti/mbti_store.h"
#include "state/history_store.h"
#include "support/app_fixture.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// A result with a few fields set; vec, dims and ranked stay empty, which still reads back because
// empty lists are valid.
KeiResult result() {
    KeiResult r;
    r.typeId = u"harbor"_s;
    r.typeName = u"港湾型"_s;
    r.attachment = u"安全型"_s;
    r.profileMode = u"单核"_s;
    r.stabilityPct = 80;
    r.sharpness = 60;
    return r;
}

class KeiStoreTest : public AppFixture {
protected:
    // The base fixture is set up first and torn down last, so both stores are reset while it is in
    // place.
    void SetUp() override {
        AppFixture::SetUp();
        KeiStore::resetForTests();
        MbtiStore::resetForTests();
    }
    void TearDown() override {
        KeiStore::resetForTests();
        MbtiStore::resetForTests();
        AppFixture::TearDown();
    }
};

}  // namespace

TEST_F(KeiStoreTest, RecordWithoutInsightLeavesTheKeyOut) {
    KeiRecord r;
    r.id = u"5"_s;
    r.takenAt = 5;
    r.result = result();
    const QJsonObject json = QJsonDocument::fromJson(r.toJson().toJson()).object();
    EXPECT_FALSE(json.contains(u"aiInsight"));
    // Only takenAt was set, so the written updatedAt takes its value, 5.
    EXPECT_EQ(json.value(u"updatedAt").toInteger(), 5);
    const auto back = KeiRecord::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->aiInsight);
    EXPECT_EQ(back->result.typeName, u"港湾型"_s);
    QJsonObject broken = json;
    broken.insert(u"result"_s, u"x"_s);
    // A result that isn't an object makes the record reader return nothing, so a caller has to
    // test the optional.
    EXPECT_FALSE(KeiRecord::fromJson(broken));
}

TEST_F(KeiStoreTest, KeepsTwentyAndStaysApartFromTheOtherTest) {
    // With this one, 21 records are added for a cap of twenty. The clock moves on a second before
    // each later add, so this record is the oldest and the one dropped.
    const QString first = waitTask(KeiStore::add(result()));
    for (int i = 0; i < 20; ++i) {
        Clock::advance(1000);
        waitTask(KeiStore::add(result()));
    }
    const auto all = KeiStore::load();
    ASSERT_EQ(all.size(), 20);
    for (const auto& r : all) EXPECT_NE(r.id, first);
    EXPECT_TRUE(MbtiStore::load().isEmpty());

    KeiRecord local = all.first();
    KeiRecord remote = local;
    // Equal update times make the merge a tie, and the insight, set on one side only, shows which
    // record was kept.
    local.updatedAtMs = remote.updatedAtMs = 300;
    local.aiInsight = u"本机"_s;
    EXPECT_EQ(KeiStore::mergeRecords({local}, {remote}).first().aiInsight, u"本机"_s);  // a tie keeps the local one
}
