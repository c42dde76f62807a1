/*
 * Produces the observation lines for one month: refresh() reads the store, asks the analyzer or
 * falls back to rules, and keeps the raw text, which lines() cleans on each read. The entry ids
 * and plan key recorded when a run starts are what storeChanged() later compares with the store.
 * While m_analyzing is set no second run begins; setMonth() and storeChanged() then only set
 * m_queued, and the end of the run starts the follow-up.
 */
#include "ledger/ledger_insight.h"

#include <QPointer>
#include <QRegularExpression>
#include <cmath>

#include "ledger/ledger_ai.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_overview.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {
// An empty function selects the real assistant. The static sits inside the function, so it is
// built on first use.
LedgerInsight::Analyzer& analyzerOverride() {
    static LedgerInsight::Analyzer a;
    return a;
}
}  // namespace

void LedgerInsight::setAnalyzerForTests(Analyzer analyzer) { analyzerOverride() = std::move(analyzer); }

LedgerInsight::LedgerInsight(const QString& month, QObject* parent) : QObject(parent), m_month(month) {}

// The bullet is matched at the very start of the line, before the trim: "- a " gives "a", and a
// lone "-" becomes empty and is dropped.
QStringList LedgerInsight::cleanLines(const QString& text) {
    static const QRegularExpression bullet(u"^[·\\-\\*]\\s*"_s);
    QStringList out;
    for (QString line : text.split(u'\n')) {
        line.remove(bullet);
        line = line.trimmed();
        if (!line.isEmpty()) out.append(line);
    }
    return out;
}

QStringList LedgerInsight::lines() const { return cleanLines(m_insight.value_or(QString())).mid(0, 3); }

QString LedgerInsight::placeholder() const {
    return m_analyzing ? u"正在分析本月账单…"_s : u"记两笔之后，zuzu 会在这里给出观察。"_s;
}

// QMap iterates in key order, so equal plans give equal text, such as "300000:0:food=50000".
QString LedgerInsight::planKey(const LedgerPlan& plan) {
    QStringList parts;
    for (auto it = plan.categoryBudgets.cbegin(); it != plan.categoryBudgets.cend(); ++it)
        parts.append(it.key() + u'=' + QString::number(it.value()));
    return QString::number(plan.budget) + u':' + QString::number(plan.income) + u':' + parts.join(u',');
}

// Only ids are collected, so editing an entry's amount or note leaves the set unchanged and starts
// no refresh.
QSet<QString> LedgerInsight::entryIds(const LedgerStore& store, const QString& month) {
    QSet<QString> ids;
    for (const LedgerEntry& e : store.entriesInMonth(month)) ids.insert(e.id());
    return ids;
}

QString LedgerInsight::fallback(const LedgerStore& store, const QString& month, const QDateTime& now) {
    const LedgerSummary s = store.summaryFor(month);
    if (s.count == 0) return u"· 本月还没有账单，先记一笔，zuzu 才能看出你的消费习惯。"_s;
    QStringList lines;
    const qint64 E = s.expense, B = s.budget;
    if (B >= 1) {
        if (E > B) {
            lines.append(u"· 本月已超预算 "_s + ledgerMoney(E - B) + u"，接下来先停掉非必要支出。"_s);
        } else {
            const int d = LedgerOverview::budgetDaysLeft(month, now);
            lines.append(u"· 预算还剩 "_s + ledgerMoney(B - E) + u"，按 "_s + QString::number(d) + u" 天算每天可用 "_s +
                         ledgerMoney(LedgerOverview::divRound(B - E, d)) + u"。"_s);
        }
    }
    const auto items = LedgerOverview::sortedExpense(s);
    if (!items.isEmpty()) {
        const auto& [id, amount] = items.first();
        // With 3333 of 10000 cents this gives 33; the guard avoids dividing by zero.
        const qint64 share = E > 0 ? std::llround(double(amount) * 100.0 / double(E)) : 0;
        lines.append(u"· "_s + store.categoryOf(id).name + u"是本月最大支出，"_s + ledgerMoney(amount) + u"，占 "_s +
                     QString::number(share) + u"%。"_s);
    }
    // Reached with entries but neither a budget nor an expense, for example a month of income
    // only.
    if (lines.isEmpty()) lines.append(u"· 本月收支平稳，保持现在的记录节奏就好。"_s);
    return lines.mid(0, 3).join(u'\n');
}

QCoro::Task<> LedgerInsight::refresh(bool force) {
    if (m_analyzing) co_return;
    LedgerStore& store = LedgerStore::instance();
    // A copy, because setMonth() may change m_month while the coroutine is suspended.
    const QString month = m_month;
    const QSet<QString> ids = entryIds(store, month);
    const QString key = planKey(store.planFor(month));
    if (!force && m_insightMonth == month && m_insight && ids == m_ids && key == m_planKey) co_return;
    m_analyzing = true;
    m_queued = false;
    m_ids = ids;
    m_planKey = key;
    emit changed();
    if (store.summaryFor(month).count == 0) {
        m_insight = fallback(store, month, Clock::now());
        m_insightMonth = month;
        m_analyzing = false;
        emit changed();
        co_return;
    }
    // The object may be destroyed during the wait, so after it no member may be touched before
    // this pointer is checked.
    QPointer<LedgerInsight> self(this);
    std::optional<QString> reply;
    try {
        const Analyzer& fake = analyzerOverride();
        QCoro::Task<QString> pending = fake ? fake(store.categoryBudgets(month), store.categories(), store.entriesInMonth(month), month,
                                                   store.planFor(month), store.recentEntries(8), store.summaryFor(month))
                                            : LedgerAi::analyze(store.categoryBudgets(month), store.categories(),
                                                                store.entriesInMonth(month), month, store.planFor(month),
                                                                store.recentEntries(8), store.summaryFor(month));
        reply = co_await std::move(pending);
    } catch (...) {
        reply.reset();
    }
    if (!self) co_return;
    // A reply for a month no longer shown is dropped; setMonth() has already queued a run for the
    // new one.
    if (m_month == month) {
        m_insight = reply ? *reply : fallback(store, month, Clock::now());
        m_insightMonth = month;
    }
    m_analyzing = false;
    emit changed();
    // This must follow the reset of m_analyzing, or the nested refresh() would return at once.
    if (m_queued) {
        m_queued = false;
        // QCoro tasks start eagerly and outlive their Task object, so the run continues without
        // being awaited.
        auto next = refresh();
        Q_UNUSED(next);
    }
}

void LedgerInsight::storeChanged() {
    const LedgerStore& store = LedgerStore::instance();
    const bool idsChanged = entryIds(store, m_month) != m_ids;
    const bool planChanged = m_insightMonth == m_month && planKey(store.planFor(m_month)) != m_planKey;
    if (!idsChanged && !planChanged) return;
    if (m_analyzing) {
        m_queued = true;
        return;
    }
    auto task = refresh();
    Q_UNUSED(task);
}

void LedgerInsight::setMonth(const QString& month) {
    if (month == m_month) return;
    m_month = month;
    m_insight.reset();
    m_insightMonth.reset();
    m_ids.clear();
    // A plan key contains at least two colons, so the cleared one matches no plan and the next
    // refresh() cannot be skipped, even after switching away and back during a run.
    m_planKey.clear();
    emit changed();
    if (m_analyzing) {
        m_queued = true;
        return;
    }
    auto task = refresh();
    Q_UNUSED(task);
}
