#pragma once
// The rules of the month plan sheet: the total budget, the income target and
// one field per active expense category (fixed when the sheet opens), the
// category total and its over-budget warning, copying last month's plan and
// saving. Fields are texts; they are read as money only when used.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "ledger/ledger_models.h"

class LedgerPlanForm : public QObject {
    Q_OBJECT
public:
    explicit LedgerPlanForm(const QString& monthKey, QObject* parent = nullptr);

    QString monthKey() const { return m_month; }
    QString budgetText() const { return m_budget; }
    QString incomeText() const { return m_income; }
    // The categories that have a field, in the order they had when opened.
    QList<QString> categoryIds() const { return m_order; }
    QString categoryText(const QString& id) const { return m_fields.value(id); }

    void setBudgetText(const QString& t);
    void setIncomeText(const QString& t) { m_income = t; }
    void setCategoryText(const QString& id, const QString& t);

    qint64 totalBudget() const;
    qint64 categoryTotal() const;
    bool overBudget() const;
    QString totalText() const;    // "合计 ¥1,100"
    QString warningText() const;  // empty unless over budget
    // The footer's note, from the stored plan.
    QString footerNote() const;
    QString monthLabel() const;

    // Fills every field from last month's plan; the toast text.
    QString copyLastMonth();
    // Stores the plan; the toast text, which names the month.
    QString save();

signals:
    void changed();
    // The texts were replaced from outside the fields (copying).
    void refilled();

private:
    static qint64 read(const QString& t);
    QString m_month;
    QString m_budget, m_income;
    QList<QString> m_order;
    QMap<QString, QString> m_fields;
};
