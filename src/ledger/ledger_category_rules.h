#pragma once
// The rules of the category manager and its editor: the choices, the
// editor's draft, and each action with the toast that ends it.

#include <QList>
#include <QString>
#include <optional>

#include "ledger/ledger_models.h"

struct LedgerCategoryRecord {
    quint32 color = 0;
    QString icon;
    LedgerKind kind = LedgerKind::expense;
    QString name;
};

// The editor's fields, from an existing category or the defaults.
class LedgerCategoryDraft {
public:
    LedgerCategoryDraft(const std::optional<LedgerCategory>& existing, LedgerKind kind);
    bool isEditing() const { return m_editing; }
    QString title() const;
    QString name;
    LedgerKind kind;
    quint32 color;
    QString icon;
    // The record to close with, or the error toast in `error`.
    std::optional<LedgerCategoryRecord> finish(QString* error) const;

    static const QList<quint32>& colorChoices();
    static constexpr int kNameMax = 8;

private:
    bool m_editing;
};

// The manager's actions on the store; each answers its toast (empty: none).
struct LedgerCategoryActions {
    static QString create(const LedgerCategoryRecord& r);
    static QString edit(const LedgerCategory& c, const LedgerCategoryRecord& r);
    // Built-in: hidden at once. Custom: only call after the confirmation.
    static QString remove(const LedgerCategory& c);
    static void restore(const LedgerCategory& c);
    static QList<LedgerCategory> hidden();
    static QString hiddenLine(const LedgerCategory& c);
    static QString confirmLine(const LedgerCategory& c);
};
