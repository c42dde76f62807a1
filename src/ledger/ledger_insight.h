#pragma once
// The month insight of the overview ("zuzu 的观察"): up to three lines the
// assistant writes about the shown month, or rule-made lines when the month
// is empty or the assistant fails. It refreshes only when the month's set of
// entries or its plan changed, the month was switched or the user asks; one
// refresh at a time, later requests collapse into one queued run.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "ledger/ledger_store.h"

class LedgerInsight : public QObject {
    Q_OBJECT
public:
    using Analyzer = std::function<QCoro::Task<QString>(QList<LedgerCategoryBudget>, QList<LedgerCategory>, QList<LedgerEntry>,
                                                        QString, LedgerPlan, QList<LedgerEntry>, LedgerSummary)>;

    explicit LedgerInsight(const QString& month, QObject* parent = nullptr);

    QString month() const { return m_month; }
    const std::optional<QString>& insight() const { return m_insight; }
    const std::optional<QString>& insightMonth() const { return m_insightMonth; }
    bool analyzing() const { return m_analyzing; }
    bool refreshQueued() const { return m_queued; }
    // What the card lists (at most three) and, when that is empty, its line.
    QStringList lines() const;
    QString placeholder() const;

    // Starts a refresh; the task ends with that refresh (not a queued one).
    QCoro::Task<> refresh(bool force = false);
    // The tab shows another month.
    void setMonth(const QString& month);
    // Every notification of the ledger store.
    void storeChanged();

    static QString fallback(const LedgerStore& store, const QString& month, const QDateTime& now);
    static QString planKey(const LedgerPlan& plan);
    static QSet<QString> entryIds(const LedgerStore& store, const QString& month);
    // A reply's lines without bullets and blanks.
    static QStringList cleanLines(const QString& text);

    // Tests put in a fake assistant; none restores LedgerAi::analyze.
    static void setAnalyzerForTests(Analyzer analyzer);

signals:
    void changed();

private:
    QString m_month;
    std::optional<QString> m_insight;
    std::optional<QString> m_insightMonth;
    QSet<QString> m_ids;
    QString m_planKey;
    bool m_analyzing = false;
    bool m_queued = false;
};
