/*
 * Holds the texts of the plan sheet between opening and saving. The constructor fills them from
 * the stored plan, the setters replace them, and the totals and the warning parse them anew on
 * each call through read. Nothing reaches the store before save, which turns the texts into one
 * plan and hands it over.
 */
#include "ledger/ledger_plan_form.h"

#include "ledger/ledger_dates.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_store.h"

using namespace Qt::StringLiterals;

LedgerPlanForm::LedgerPlanForm(const QString& monthKey, QObject* parent) : QObject(parent), m_month(monthKey) {
    const LedgerStore& store = LedgerStore::instance();
    const LedgerPlan plan = store.planFor(monthKey);
    m_budget = ledgerCentsInput(plan.budget);
    m_income = ledgerCentsInput(plan.income);
    for (const LedgerCategory& c : store.expenseCategories()) {
        // The map iterates by id, so the store's order of categories is kept apart in m_order.
        m_order.append(c.id);
        m_fields.insert(c.id, ledgerCentsInput(plan.categoryBudgets.value(c.id, 0)));
    }
}

// Text that does not parse counts as 0, the same as an empty field, and larger amounts are cut to
// the store's limit. "1,200" reads as 120000 cents.
qint64 LedgerPlanForm::read(const QString& t) { return std::clamp<qint64>(ledgerParseAmount(t).value_or(0), 0, LedgerStore::kMaxAmountCents); }

void LedgerPlanForm::setBudgetText(const QString& t) {
    m_budget = t;
    emit changed();
}

void LedgerPlanForm::setCategoryText(const QString& id, const QString& t) {
    if (!m_fields.contains(id)) return;
    m_fields[id] = t;
    emit changed();
}

qint64 LedgerPlanForm::totalBudget() const { return read(m_budget); }

qint64 LedgerPlanForm::categoryTotal() const {
    qint64 sum = 0;
    for (const QString& t : m_fields) sum += read(t);
    return sum;
}

bool LedgerPlanForm::overBudget() const {
    const qint64 total = totalBudget();
    // A total of 0 means no budget is set, so there is nothing to exceed.
    return total > 0 && categoryTotal() > total;
}

QString LedgerPlanForm::totalText() const { return u"合计 "_s + ledgerMoney(categoryTotal()); }

QString LedgerPlanForm::warningText() const {
    if (!overBudget()) return {};
    return u"分类预算合计超过总预算 "_s + ledgerMoney(categoryTotal() - totalBudget()) + u"，保存后仍可继续使用。"_s;
}

QString LedgerPlanForm::footerNote() const {
    // Reads the stored plan, not the fields, so typing does not alter the note until save.
    const LedgerPlan stored = LedgerStore::instance().planFor(m_month);
    if (stored.budget < 1) return u"设置后，首页会显示预算进度与日均可用"_s;
    return u"当前总预算 "_s + ledgerMoney(stored.budget);
}

QString LedgerPlanForm::monthLabel() const { return LedgerDates::monthLabel(m_month); }

QString LedgerPlanForm::copyLastMonth() {
    const QString previous = LedgerDates::monthKeyOfOffset(m_month, -1);
    const LedgerPlan plan = LedgerStore::instance().planFor(previous);
    if (plan.budget < 1 && plan.income < 1 && plan.categoryBudgets.isEmpty()) return u"上个月还没有设置预算"_s;
    m_budget = ledgerCentsInput(plan.budget);
    m_income = ledgerCentsInput(plan.income);
    // A category last month's plan did not cover gets 0, which ledgerCentsInput turns into an
    // empty text, so no earlier typing survives the copy.
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) it.value() = ledgerCentsInput(plan.categoryBudgets.value(it.key(), 0));
    emit refilled();
    emit changed();
    return u"已填入 "_s + LedgerDates::shortMonthLabel(previous) + u" 的预算"_s;
}

QString LedgerPlanForm::save() {
    LedgerStore& store = LedgerStore::instance();
    LedgerPlan plan;
    plan.monthKey = m_month;
    plan.budget = totalBudget();
    plan.income = read(m_income);
    // Budgets of categories without a field here (hidden ones) stay.
    plan.categoryBudgets = store.planFor(m_month).categoryBudgets;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        // An emptied field removes its category's budget instead of storing a 0.
        const qint64 cents = read(it.value());
        if (cents < 1) plan.categoryBudgets.remove(it.key());
        else plan.categoryBudgets.insert(it.key(), cents);
    }
    store.setPlan(plan);
    return u"本月预算已保存"_s;
}
