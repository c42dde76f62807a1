#pragma once
// The built-in ingredient library (fourteen categories, 215 names in display
// order), the normal form of an ingredient name that its search uses, and the
// picker's rules (search, picked names, single and multiple choice).

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct CookCategory {
    QString name;
    QStringList names;
};

const QList<CookCategory>& cookLibrary();

// Blank characters removed, bracketed parts "(…)" / "（…）" dropped (the
// nearest closing bracket of either kind ends one), then lower case.
QString cookNormName(const QString& text);

// The categories with at least one name matching the search, in table order.
QList<CookCategory> cookLibraryFilter(const QString& search);

// The picker of the library sheet; views show its state and forward taps.
class IngredientPicker {
public:
    explicit IngredientPicker(bool multi = true, QStringList selected = {});

    bool multi() const { return m_multi; }
    const QStringList& picked() const { return m_picked; }
    bool isPicked(const QString& name) const { return m_picked.contains(name); }

    void setSearch(const QString& text) { m_search = text; }
    const QString& search() const { return m_search; }
    QList<CookCategory> sections() const { return cookLibraryFilter(m_search); }
    int shownCount() const;
    // "找到 n 样食材" while searching, else "共 n 样食材".
    QString countLine() const;
    // The text that replaces an empty list.
    QString noMatchText() const;
    QString subtitle() const;

    // Multiple choice: ticks or unticks, nothing to return. Single choice: the
    // sheet's result, just that name.
    std::optional<QStringList> toggle(const QString& name);
    void clear() { m_picked.clear(); }
    bool canConfirm() const { return !m_picked.isEmpty(); }
    QString confirmLabel() const;
    QStringList result() const { return m_picked; }

private:
    bool m_multi;
    QStringList m_picked;
    QString m_search;
};
