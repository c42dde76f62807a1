#include "toolkit/epoch_ms.h"

namespace {

constexpr qint64 kEpochMsDay = 86'400'000;
// Stretches are learnt between 1971 and 2037 only, where the C library's
// local time is defined on every system.
constexpr qint64 kEpochMsFirst = 365 * kEpochMsDay;
constexpr qint64 kEpochMsLast = 2'145'916'800'000;
// Each stretch checks the offset on this many days either side of the
// instant it was learnt at; the outermost day is only a margin.
constexpr int kEpochMsReach = 8;
// A batch converting times spread over decades stops learning at some point.
constexpr int kEpochMsMaxLearnt = 256;

thread_local EpochMsBatch* t_epochMsBatch = nullptr;

// The local wall-clock time of a local date-time as if it were UTC.
qint64 epochMsLocalOf(const QDateTime& t) {
    return (t.date().toJulianDay() - 2440588) * kEpochMsDay + t.time().msecsSinceStartOfDay();
}

}  // namespace

EpochMsBatch::EpochMsBatch() : m_outer(t_epochMsBatch) { t_epochMsBatch = this; }

EpochMsBatch::~EpochMsBatch() { t_epochMsBatch = m_outer; }

qint64 EpochMsBatch::of(const QDateTime& t) {
    EpochMsBatch* batch = t_epochMsBatch;
    if (!batch || !t.isValid() || t.timeSpec() != Qt::LocalTime) return t.toMSecsSinceEpoch();
    return batch->convert(t, epochMsLocalOf(t));
}

qint64 EpochMsBatch::convert(const QDateTime& t, qint64 local) {
    const auto inside = [local](const Stretch& s) {
        const qint64 utc = local - s.offset;
        return utc >= s.from && utc < s.to;
    };
    if (m_last < m_stretches.size() && inside(m_stretches[m_last])) return local - m_stretches[m_last].offset;
    for (size_t i = 0; i < m_stretches.size(); ++i) {
        if (!inside(m_stretches[i])) continue;
        m_last = i;
        return local - m_stretches[i].offset;
    }
    const qint64 utc = t.toMSecsSinceEpoch();
    if (m_learnt < kEpochMsMaxLearnt) learn(utc, local - utc);
    return utc;
}

void EpochMsBatch::learn(qint64 utc, qint64 offset) {
    ++m_learnt;
    if (utc < kEpochMsFirst + kEpochMsReach * kEpochMsDay || utc > kEpochMsLast - kEpochMsReach * kEpochMsDay) return;
    // The offset must be the same on every day of the stretch and at its
    // ends: a local time well inside it then names this one instant only.
    for (int day = -kEpochMsReach; day <= kEpochMsReach; ++day) {
        const qint64 at = utc + day * kEpochMsDay;
        if (epochMsLocalOf(QDateTime::fromMSecsSinceEpoch(at)) - at != offset) return;
    }
    const qint64 margin = (kEpochMsReach - 1) * kEpochMsDay;
    m_stretches.push_back(Stretch{utc - margin, utc + margin, offset});
    m_last = m_stretches.size() - 1;
}
