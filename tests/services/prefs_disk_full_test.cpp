// A file that cannot grow, as SQLite itself meets it: the process may not grow
// a file past a size, so the write-ahead log's frames are refused while COMMIT
// writes them. No fault is injected: what SQLite answers (an I/O error, as the
// system refuses the write with EFBIG) decides what the user is told.
#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "services/notifications.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "support/storage_faults.h"

using tovra::test::AppFixture;
using tovra::test::FileSizeLimit;

namespace {
// Larger than the limit, small enough for SQLite's page cache: its pages
// reach the log only when COMMIT writes them.
QString bulkyText(QChar c) { return QString(300 * 1024, c); }

RecordRows::Change bulkyRows(QChar c) {
    RecordRows::Change change;
    change.head = QByteArrayLiteral("{\"updatedAt\":1}");
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("r%1").arg(i);
        change.put.append(RecordRows::Row{QStringLiteral("entries"), id, RecordRows::Kind::list, double(i),
                                          QStringLiteral("{\"id\":\"%1\",\"note\":\"%2\"}")
                                              .arg(id, QString(8 * 1024, c))
                                              .toUtf8()});
    }
    return change;
}
}  // namespace

class PrefsDiskFullTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Notifications::setToastSink([this](const QString& text, int) { toasts.append(text); });
        // The log starts empty, so the limit is met inside the next commit.
        ASSERT_TRUE(QCoro::waitFor(Prefs::checkpoint()));
    }
    void TearDown() override {
        Notifications::setToastSink({});
        AppFixture::TearDown();
    }
    void expectRefused() {
        EXPECT_EQ(Prefs::health().value().state, PrefsHealth::State::failing);
        EXPECT_EQ(Prefs::health().value().fault, PrefsFault::ioError);
        EXPECT_EQ(Prefs::health().value().unsaved, 1);
        EXPECT_EQ(toasts, QStringList{QStringLiteral("写入本机数据失败，改动暂未保存")});
        EXPECT_TRUE(Prefs::quarantinedPath().isEmpty());
    }
    QStringList toasts;
};

TEST_F(PrefsDiskFullTest, AValueRefusedAtCommitIsKeptAndWrittenOnceThereIsRoom) {
    ASSERT_TRUE(QCoro::waitFor(Prefs::setString("small", QStringLiteral("先写下的"))));
    ASSERT_TRUE(QCoro::waitFor(Prefs::checkpoint()));
    {
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(QCoro::waitFor(Prefs::setString("bulky", bulkyText(u'满'))));
        EXPECT_EQ(Prefs::getString("bulky"), bulkyText(u'满'));  // the app goes on with it
        expectRefused();
        EXPECT_FALSE(QCoro::waitFor(Prefs::retryUnsaved()));
    }
    EXPECT_TRUE(QCoro::waitFor(Prefs::retryUnsaved()));
    EXPECT_EQ(Prefs::health().value(), PrefsHealth{});

    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(prefsPath()));
    EXPECT_EQ(Prefs::getString("small"), QStringLiteral("先写下的"));
    EXPECT_EQ(Prefs::getString("bulky"), bulkyText(u'满'));
}

TEST_F(PrefsDiskFullTest, RowsRefusedAtCommitAreKeptAndWrittenOnceThereIsRoom) {
    {
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(QCoro::waitFor(Prefs::writeRows("tovra_ledger_v1", bulkyRows(u'账'))));
        EXPECT_EQ(Prefs::rows("tovra_ledger_v1").rows.size(), 40);
        expectRefused();
    }
    EXPECT_TRUE(QCoro::waitFor(Prefs::retryUnsaved()));
    EXPECT_EQ(Prefs::health().value(), PrefsHealth{});

    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(prefsPath()));
    ASSERT_EQ(Prefs::rows("tovra_ledger_v1").rows.size(), 40);
    EXPECT_TRUE(Prefs::rows("tovra_ledger_v1").rows.value(RecordRows::idOf(QStringLiteral("entries"), QStringLiteral("r7"))).bytes.contains("r7"));
}
