/*
 * Declares the sheet widget that edits the plan of one month. The sheet owns its form object and
 * keeps pointers to its inputs and labels, which the accessors hand out so that code outside can
 * read or drive them.
 */
#pragma once
// The month plan sheet: total budget, income target and one budget per
// active expense category, over LedgerPlanForm; nothing is stored before
// "保存预算".

#include <QCoro/QCoroTask>
#include <QMap>
#include <QWidget>

#include "ledger/ledger_plan_form.h"

class AccentButton;
class LedgerAmountEdit;
class LedgerChip;
class LedgerText;

// monthKey is taken by value, so the coroutine holds its own copy after the caller's string is
// gone; context stays a borrowed pointer.
QCoro::Task<> showLedgerPlanSheet(const QWidget* context, QString monthKey);

class LedgerPlanSheet : public QWidget {
    Q_OBJECT
public:
    explicit LedgerPlanSheet(const QString& monthKey, QWidget* parent = nullptr);

    LedgerPlanForm& form() { return m_form; }
    LedgerAmountEdit* budgetEdit() const { return m_budget; }
    LedgerAmountEdit* incomeEdit() const { return m_income; }
    // Null for an id that has no field here, so check before use.
    LedgerAmountEdit* categoryEdit(const QString& id) const { return m_fields.value(id); }
    LedgerChip* copyChip() const { return m_copy; }
    LedgerText* totalLabel() const { return m_total; }
    LedgerText* warningLabel() const { return m_warning; }
    LedgerText* footerNote() const { return m_note; }
    AccentButton* saveButton() const { return m_save; }

    void save();
    void copyLastMonth();

private:
    void refresh();
    void refill();

    LedgerPlanForm m_form;
    LedgerAmountEdit* m_budget = nullptr;
    LedgerAmountEdit* m_income = nullptr;
    // Keyed by category id; QMap iterates in id order, which need not be the order on screen.
    QMap<QString, LedgerAmountEdit*> m_fields;
    LedgerChip* m_copy = nullptr;
    LedgerText* m_total = nullptr;
    LedgerText* m_warning = nullptr;
    LedgerText* m_note = nullptr;
    AccentButton* m_save = nullptr;
};
