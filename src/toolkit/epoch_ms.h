#pragma once
// Milliseconds since the epoch of many local date-times in a row. Qt turns
// a local date-time into an instant through mktime, which has the C library
// look at the zone file again on every call: a document of 100,000 records
// with a few local date-times each spent most of its writing there.
//
// While an EpochMsBatch lives on a thread, EpochMsBatch::of there reads the
// instant off an offset learnt once per stretch of days in which the local
// offset is checked to stay the same (day by day, through Qt's own local
// time); a time within a day of a stretch's ends, or of any other kind
// (UTC, a zone of its own), goes through Qt as before. The result is always
// what toMSecsSinceEpoch gives.

#include <QDateTime>
#include <vector>

class EpochMsBatch {
public:
    EpochMsBatch();
    ~EpochMsBatch();
    EpochMsBatch(const EpochMsBatch&) = delete;
    EpochMsBatch& operator=(const EpochMsBatch&) = delete;

    // t.toMSecsSinceEpoch(), through the innermost batch of this thread if any.
    static qint64 of(const QDateTime& t);

private:
    // Instants [from, to) whose local time is the instant plus offset, and
    // only there (no change of offset within a day of them).
    struct Stretch {
        qint64 from = 0;
        qint64 to = 0;
        qint64 offset = 0;
    };
    qint64 convert(const QDateTime& t, qint64 local);
    void learn(qint64 utc, qint64 offset);

    std::vector<Stretch> m_stretches;
    size_t m_last = 0;
    int m_learnt = 0;
    EpochMsBatch* m_outer = nullptr;
};
