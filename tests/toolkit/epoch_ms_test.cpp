#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "toolkit/epoch_ms.h"

namespace {

// The process's local zone for one test, put back after it.
class EpochMsZone {
public:
    explicit EpochMsZone(const char* zone) {
        if (const char* was = std::getenv("TZ")) m_was = was;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~EpochMsZone() {
        if (m_was) setenv("TZ", m_was->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_was;
};

}  // namespace

// Inside a batch every date-time converts exactly as Qt converts it: local
// times either side of every change of offset (made from an instant, or from
// a date and a time that may fall in a gap or an overlap), UTC, fixed
// offsets, and times before 1971 and after 2037.
TEST(EpochMsBatch, GivesWhatQtGivesInEveryZone) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/Santiago", "Australia/Lord_Howe", "Asia/Shanghai"}) {
        SCOPED_TRACE(zone);
        const EpochMsZone local(zone);
        // The zone is the one Qt's local time uses now.
        const bool inUtc = std::string(zone) == "UTC";
        EXPECT_EQ(QDateTime(QDate(2026, 1, 15), QTime(12, 0)).offsetFromUtc() == 0 && QDateTime(QDate(2026, 7, 15), QTime(12, 0)).offsetFromUtc() == 0, inUtc);
        const EpochMsBatch batch;
        const qint64 from = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        const qint64 to = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        int checked = 0;
        for (qint64 ms = from; ms < to; ms += 17 * 60 * 1000 + 321) {
            const QDateTime instant = QDateTime::fromMSecsSinceEpoch(ms);
            ASSERT_EQ(EpochMsBatch::of(instant), instant.toMSecsSinceEpoch()) << instant.toString(Qt::ISODateWithMs).toStdString();
            const QDateTime wall(instant.date(), instant.time());
            if (wall.isValid()) ASSERT_EQ(EpochMsBatch::of(wall), wall.toMSecsSinceEpoch()) << wall.toString(Qt::ISODateWithMs).toStdString();
            ++checked;
        }
        EXPECT_GT(checked, 60000);
        const QDateTime others[] = {
            QDateTime(QDate(2026, 3, 29), QTime(2, 30)),  // a gap in Berlin
            QDateTime(QDate(2026, 10, 25), QTime(2, 30)),  // an overlap there
            QDateTime(QDate(1900, 6, 1), QTime(12, 0)),
            QDateTime(QDate(2100, 6, 1), QTime(12, 0)),
            QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC),
            QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone(5 * 3600 + 1800)),
            QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone("America/New_York")),
        };
        for (const QDateTime& t : others) EXPECT_EQ(EpochMsBatch::of(t), t.toMSecsSinceEpoch()) << t.toString(Qt::ISODateWithMs).toStdString();
    }
}

// Outside a batch (and after it) nothing is learnt or kept.
TEST(EpochMsBatch, OutsideABatchQtConverts) {
    const EpochMsZone local("Europe/Berlin");
    const QDateTime t(QDate(2026, 7, 1), QTime(9, 0));
    EXPECT_EQ(EpochMsBatch::of(t), t.toMSecsSinceEpoch());
    {
        const EpochMsBatch outer;
        {
            const EpochMsBatch inner;
            EXPECT_EQ(EpochMsBatch::of(t), t.toMSecsSinceEpoch());
        }
        EXPECT_EQ(EpochMsBatch::of(t), t.toMSecsSinceEpoch());
    }
    EXPECT_EQ(EpochMsBatch::of(t), t.toMSecsSinceEpoch());
}
