#pragma once
// The category manager: a sheet listing the categories by kind, with add,
// edit, hide, restore and delete; and the small editor dialog for a name,
// kind, colour and icon. Every change goes to the ledger store at once;
// the sheet keeps nothing and reads the store each time it renders.

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "ledger/ledger_category_rules.h"

class Pressable;
class QVBoxLayout;
class TovraField;
class LedgerKindToggle;

QCoro::Task<> showLedgerCategorySheet(const QWidget* context);
QCoro::Task<std::optional<LedgerCategoryRecord>> showLedgerCategoryEditor(const QWidget* context,
                                                                          std::optional<LedgerCategory> existing,
                                                                          LedgerKind kind = LedgerKind::expense);

class LedgerCategorySheet : public QWidget {
    Q_OBJECT
public:
    explicit LedgerCategorySheet(QWidget* parent = nullptr);
    // Reads the store again.
    void render();
    int renders() const { return m_renders; }

    void create(LedgerKind kind);
    void edit(const LedgerCategory& c);
    void remove(const LedgerCategory& c);
    void restore(const LedgerCategory& c);

private:
    QWidget* group(const QString& title, LedgerKind kind, const QList<LedgerCategory>& list);
    QWidget* row(const LedgerCategory& c);
    QWidget* hiddenRow(const LedgerCategory& c);

    QVBoxLayout* m_list = nullptr;
    QWidget* m_body = nullptr;
    int m_renders = 0;
};

class LedgerCategoryEditor : public QWidget {
    Q_OBJECT
public:
    LedgerCategoryEditor(const std::optional<LedgerCategory>& existing, LedgerKind kind, QWidget* parent = nullptr);
    const LedgerCategoryDraft& draft() const { return m_draft; }
    TovraField* nameField() const { return m_name; }
    LedgerKindToggle* kindToggle() const { return m_toggle; }
    QList<Pressable*> colorCircles() const { return m_colors; }
    QList<Pressable*> iconTiles() const { return m_icons; }
    Pressable* saveButton() const { return m_save; }
    // The marked colour circle, -1 when none.
    int markedColor() const;
    void save();

signals:
    void finished(const LedgerCategoryRecord& record);

private:
    void sync();
    LedgerCategoryDraft m_draft;
    TovraField* m_name = nullptr;
    LedgerKindToggle* m_toggle = nullptr;
    QList<Pressable*> m_colors;
    QList<Pressable*> m_icons;
    Pressable* m_save = nullptr;
};
