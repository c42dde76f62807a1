#pragma once
// The daily check-in store as the app state and home see it: bound to one
// account (or "guest"), its day entries and the home card's view.

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <optional>

#include "toolkit/notifier.h"

enum class CheckinHomePhase { notChecked, actionPending, actionDone, pendingReflection, reflected };

struct CheckinHomeView {
    CheckinHomePhase phase = CheckinHomePhase::notChecked;
    QString title;
    QString hint;
    bool syncing = false;
    bool syncProblem = false;
};

class CheckinStore : public Notifier {
    Q_OBJECT
public:
    static CheckinStore& instance();

    QCoro::Task<> ensureInit(std::optional<QString> account = std::nullopt);
    QCoro::Task<> clearLocalForDeletedAccount();
    QString boundAccount() const { return m_account; }
    bool isBound() const { return m_bound; }
    int streak() const;
    CheckinHomeView homeViewFor(int streak) const;

    // Day keys with an entry; tests and the daily sign add to it.
    void markDay(const QString& dayKey);

private:
    CheckinStore() = default;
    bool m_bound = false;
    QString m_account;
    QSet<QString> m_days;
};
