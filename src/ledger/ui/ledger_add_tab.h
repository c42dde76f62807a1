/*
 * Declares a widget that edits one LedgerAddForm and owns a LedgerScanner, both held by value,
 * next to raw pointers to the widgets that make up the page. The public accessors hand out those
 * widgets and mutable references to the form and scanner, while refreshing, chip building and the
 * date and time picks stay private. The pointers start null and must be set before an accessor's
 * result is used.
 */
#pragma once
// The add-entry tab: kind, amount with quick amounts, category, date and
// time, note, the saved banner and the save button, over LedgerAddForm.

#include <QWidget>

#include "ledger/ledger_add_form.h"
#include "ledger/ledger_drafts.h"

class AccentButton;
class LedgerCategoryPicker;
class LedgerChip;
class LedgerKindToggle;
class LedgerSectionTitle;
class LedgerText;
class Pressable;
class QLineEdit;
class QScrollArea;
class TovraField;
class TovraGlassIconButton;

class LedgerAddTab : public QWidget {
    Q_OBJECT
public:
    explicit LedgerAddTab(QWidget* parent = nullptr);

    // A write through this reference changes the tab's own form, and the accessor itself refreshes
    // nothing on screen.
    LedgerAddForm& form() { return m_form; }
    LedgerKindToggle* kindToggle() const { return m_toggle; }
    QLineEdit* amountEdit() const { return m_amount; }
    QLineEdit* noteEdit() const;
    QList<LedgerChip*> quickChips() const { return m_chips; }
    LedgerCategoryPicker* picker() const { return m_picker; }
    Pressable* dateButton() const { return m_dateButton; }
    Pressable* timeButton() const { return m_timeButton; }
    // Turning a TovraGlassIconButton pointer into a Pressable pointer needs the full class, which
    // is only forward declared here, so the body cannot be inline.
    Pressable* manageButton() const;
    AccentButton* saveButton() const { return m_save; }
    QWidget* savedBanner() const { return m_banner; }
    Pressable* bannerLink() const { return m_bannerLink; }
    QScrollArea* scrollArea() const { return m_scroll; }
    Pressable* scanCard() const { return m_scanCard; }
    LedgerScanner& scanner() { return m_scanner; }
    // The scan options, then the pick and the scan (nothing while scanning).
    void showScanOptions();

signals:
    // The saved banner's "看首页".
    void openHome();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void refresh();
    void rebuildChips();
    void pickDate();
    void pickTime();

    // The form and scanner are destroyed before the QWidget base deletes its children, so a
    // child's destructor must not reach either of them.
    LedgerAddForm m_form;
    LedgerScanner m_scanner;
    Pressable* m_scanCard = nullptr;
    QScrollArea* m_scroll = nullptr;
    LedgerKindToggle* m_toggle = nullptr;
    TovraGlassIconButton* m_manage = nullptr;
    LedgerText* m_caption = nullptr;
    QLineEdit* m_amount = nullptr;
    QWidget* m_chipRow = nullptr;
    QList<LedgerChip*> m_chips;
    LedgerKind m_chipKind = LedgerKind::expense;
    LedgerSectionTitle* m_categoryTitle = nullptr;
    LedgerCategoryPicker* m_picker = nullptr;
    Pressable* m_dateButton = nullptr;
    Pressable* m_timeButton = nullptr;
    TovraField* m_note = nullptr;
    QWidget* m_banner = nullptr;
    LedgerText* m_bannerText = nullptr;
    Pressable* m_bannerLink = nullptr;
    AccentButton* m_save = nullptr;
};
