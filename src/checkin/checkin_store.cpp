#include "checkin/checkin_store.h"

#include "services/prefs.h"
#include "toolkit/clock.h"

CheckinStore& CheckinStore::instance() {
    static auto* s = new CheckinStore;
    return *s;
}

QCoro::Task<> CheckinStore::ensureInit(std::optional<QString> account) {
    const QString trimmed = account.value_or(QString()).trimmed();
    const QString name = trimmed.isEmpty() ? QStringLiteral("guest") : trimmed;
    if (m_bound && m_account == name) co_return;
    m_bound = true;
    m_account = name;
    m_days.clear();
    notify();
}

QCoro::Task<> CheckinStore::clearLocalForDeletedAccount() {
    m_days.clear();
    co_await Prefs::remove(QStringLiteral("tovra_checkin_days_v1_") + m_account);
    co_await Prefs::remove(QStringLiteral("tovra_checkin_guest_merge_v1_") + m_account);
    co_await Prefs::remove(QStringLiteral("tovra_checkin_listen_v1_") + Clock::dayKey(Clock::today()));
    notify();
}

void CheckinStore::markDay(const QString& dayKey) {
    m_days.insert(dayKey);
    notify();
}

int CheckinStore::streak() const {
    QDate d = Clock::today();
    if (!m_days.contains(Clock::dayKey(d))) d = d.addDays(-1);
    int n = 0;
    while (n < 3650 && m_days.contains(Clock::dayKey(d))) {
        ++n;
        d = d.addDays(-1);
    }
    return n;
}

CheckinHomeView CheckinStore::homeViewFor(int) const {
    if (!m_days.contains(Clock::dayKey(Clock::today())))
        return {CheckinHomePhase::notChecked, QStringLiteral("待打卡"), QStringLiteral("翻开今天的签"), false, false};
    return {CheckinHomePhase::actionPending, QStringLiteral("已打卡"), QStringLiteral("今日一小步还等着你"), false, false};
}
