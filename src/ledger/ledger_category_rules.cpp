/*
 * Turns the category editor's fields into changes on the shared LedgerStore and answers the text
 * to show afterwards. A draft starts from an existing category or from defaults, and finish()
 * gives a record only when the trimmed name is not blank. That record goes to create() for a new
 * category or to edit() for an existing one. Restoring sets the same active flag that hidden()
 * filters on.
 */
#include "ledger/ledger_category_rules.h"

#include "ledger/ledger_store.h"

// With an existing category k is ignored; it decides the kind only for a new one.
LedgerCategoryDraft::LedgerCategoryDraft(const std::optional<LedgerCategory>& existing, LedgerKind k)
    : name(existing ? existing->name : QString()),
      kind(existing ? existing->kind : k),
      color(existing ? existing->color : colorChoices().first()),
      icon(existing ? existing->iconKey : QStringLiteral("flag")),
      m_editing(existing.has_value()) {}

QString LedgerCategoryDraft::title() const { return m_editing ? QStringLiteral("编辑分类") : QStringLiteral("新增分类"); }

std::optional<LedgerCategoryRecord> LedgerCategoryDraft::finish(QString* error) const {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        if (error) *error = QStringLiteral("给分类起个名字");
        return std::nullopt;
    }
    // The braces fill the record by position, so the values must stay in the order of its fields.
    return LedgerCategoryRecord{color, icon, kind, trimmed};
}

const QList<quint32>& LedgerCategoryDraft::colorChoices() {
    static const QList<quint32> c = {0xFFC08A4A, 0xFF6F8CA8, 0xFFB5717A, 0xFF6E9A78, 0xFF9A8FA6, 0xFFC4855D, 0xFF8FA6BE, 0xFFA79E8C};
    return c;
}

QString LedgerCategoryActions::create(const LedgerCategoryRecord& r) {
    const LedgerCategory made = LedgerStore::instance().addCategory(r.color, r.icon, r.kind, r.name);
    return QStringLiteral("已新增分类「") + made.name + QStringLiteral("」");
}

QString LedgerCategoryActions::edit(const LedgerCategory& c, const LedgerCategoryRecord& r) {
    // Setting active means that saving an edit also brings a hidden category back. r.kind is not
    // among the changes.
    LedgerStore::instance().updateCategory(c.copyWith({.active = true, .name = r.name, .color = r.color, .iconKey = r.icon}));
    return QStringLiteral("分类已更新");
}

QString LedgerCategoryActions::remove(const LedgerCategory& c) {
    LedgerStore::instance().removeCategory(c.id);
    // The store call is the same for both sorts of category; builtIn only picks the toast.
    if (c.builtIn) return QStringLiteral("已隐藏「") + c.name + QStringLiteral("」，可在下方恢复");
    return QStringLiteral("分类已删除");
}

void LedgerCategoryActions::restore(const LedgerCategory& c) { LedgerStore::instance().updateCategory(c.copyWith({.active = true})); }

QList<LedgerCategory> LedgerCategoryActions::hidden() {
    QList<LedgerCategory> out;
    for (const LedgerCategory& c : LedgerStore::instance().categories())
        if (!c.active) out.append(c);
    return out;
}

QString LedgerCategoryActions::hiddenLine(const LedgerCategory& c) {
    return c.name + QStringLiteral(" · ") + (c.kind == LedgerKind::expense ? QStringLiteral("支出") : QStringLiteral("收入"));
}

QString LedgerCategoryActions::confirmLine(const LedgerCategory& c) {
    return QStringLiteral("「") + c.name + QStringLiteral("」下已有的账单会迁移到「其他」，不会丢失。");
}
