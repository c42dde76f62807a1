#pragma once
// The fridge item dialog: name (typed or from the ingredient library),
// quantity with its stepper, unit chips and the buy and expiry dates. It only
// builds the item; the fridge tab puts it in the list and saves.

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

#include "cook/fridge_form.h"
#include "services/models.h"

class QLineEdit;
class TovraChoiceChip;
class TovraField;
class TovraTintBox;
class TovraLabel;
class Pressable;

// The quantity stepper: minus, the quantity text, plus; the step follows the unit.
class CookQtyStepper : public QWidget {
    Q_OBJECT
public:
    explicit CookQtyStepper(const QString& text, QWidget* parent = nullptr);
    void setStep(double step) { m_step = step; }
    double step() const { return m_step; }
    QString text() const;
    QLineEdit* lineEdit() const { return m_edit; }
    Pressable* minus() const { return m_minus; }
    Pressable* plus() const { return m_plus; }

signals:
    void textChanged(const QString& text);

private:
    QLineEdit* m_edit;
    Pressable* m_minus;
    Pressable* m_plus;
    double m_step = 1;
};

class CookFridgeDialog : public QWidget {
    Q_OBJECT
public:
    explicit CookFridgeDialog(const std::optional<FridgeItem>& item, QWidget* parent = nullptr);
    FridgeForm& form() { return m_form; }
    TovraField* nameField() const { return m_name; }
    CookQtyStepper* stepper() const { return m_qty; }
    TovraChoiceChip* unitChip(const QString& unit) const;
    TovraTintBox* buyBox() const { return m_buyBox; }
    TovraTintBox* expBox() const { return m_expBox; }
    QString buyText() const;
    QString expText() const;
    Pressable* libraryButton() const { return m_library; }
    Pressable* saveButton() const { return m_save; }
    Pressable* cancelButton() const { return m_cancel; }
    // "保存": the item, or the toast when the name is blank.
    void save();
    QCoro::Task<> pickLibrary();
    QCoro::Task<> pickDate(bool expiry);
    // The item a save handed back.
    const std::optional<FridgeItem>& result() const { return m_result; }
    // Where a save also puts the item (it outlives the dialog).
    void setSink(std::shared_ptr<std::optional<FridgeItem>> sink) { m_sink = std::move(sink); }

private:
    void sync();

    FridgeForm m_form;
    TovraField* m_name = nullptr;
    CookQtyStepper* m_qty = nullptr;
    QList<TovraChoiceChip*> m_units;
    TovraTintBox* m_buyBox = nullptr;
    TovraTintBox* m_expBox = nullptr;
    TovraLabel* m_buyValue = nullptr;
    TovraLabel* m_expValue = nullptr;
    Pressable* m_library = nullptr;
    Pressable* m_save = nullptr;
    Pressable* m_cancel = nullptr;
    std::optional<FridgeItem> m_result;
    std::shared_ptr<std::optional<FridgeItem>> m_sink;
};

// The new or edited item, or none when cancelled or dismissed.
QCoro::Task<std::optional<FridgeItem>> showFridgeDialog(QWidget* context, std::optional<FridgeItem> item);
