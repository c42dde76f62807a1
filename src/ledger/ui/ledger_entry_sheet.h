#pragma once
// The entry sheet: edit or delete one stored entry, over LedgerEntryForm.
// It shows the entry as it was when its row was tapped and does not listen
// to the store.

#include <QCoro/QCoroTask>
#include <QWidget>

#include "ledger/ledger_entry_form.h"

class AccentButton;
class LedgerAmountEdit;
class LedgerCategoryPicker;
class LedgerChip;
class LedgerKindToggle;
class Pressable;
class TovraField;

QCoro::Task<> showLedgerEntrySheet(const QWidget* context, LedgerEntry entry);

class LedgerEntrySheet : public QWidget {
    Q_OBJECT
public:
    explicit LedgerEntrySheet(const LedgerEntry& entry, QWidget* parent = nullptr);

    LedgerEntryForm& form() { return m_form; }
    LedgerKindToggle* kindToggle() const { return m_toggle; }
    LedgerAmountEdit* amountEdit() const { return m_amount; }
    LedgerChip* timeChip() const { return m_time; }
    LedgerCategoryPicker* picker() const { return m_picker; }
    TovraField* noteField() const { return m_note; }
    Pressable* deleteButton() const { return m_delete; }
    AccentButton* saveButton() const { return m_save; }

    void save();
    void remove();

private:
    void refresh();
    void pickTime();

    LedgerEntryForm m_form;
    LedgerKindToggle* m_toggle = nullptr;
    LedgerAmountEdit* m_amount = nullptr;
    LedgerChip* m_time = nullptr;
    LedgerCategoryPicker* m_picker = nullptr;
    TovraField* m_note = nullptr;
    Pressable* m_delete = nullptr;
    AccentButton* m_save = nullptr;
};

// Sheets of the ledger open at this share of the window height.
int ledgerSheetHeight(const QWidget* context, double share);
// "删除这笔账单？"-style question: true only for "删除".
QCoro::Task<bool> confirmLedgerDelete(const QWidget* context, QString title, QString line);
