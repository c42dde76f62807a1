#pragma once
// The ingredient library sheet: search over the fourteen categories, tick
// several names and add them with one button, or take the first one tapped.
// Every chip is built once; a search only hides what does not match.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "cook/cook_library.h"

class AccentButton;
class CookChoiceChip;
class QHBoxLayout;
class QScrollArea;
class TovraField;
class TovraLabel;
class Pressable;

class CookLibrarySheet : public QWidget {
    Q_OBJECT
public:
    CookLibrarySheet(bool multi, QStringList selected, QWidget* parent = nullptr);

    const IngredientPicker& picker() const { return m_picker; }
    TovraField* searchField() const { return m_search; }
    void setSearch(const QString& text);
    CookChoiceChip* chip(const QString& name) const { return m_chips.value(name); }
    // The names whose chips show now, in table order.
    QStringList shownNames() const;
    QStringList shownCategories() const;
    QString countLine() const;
    // The no-match text while it shows, else empty.
    QString emptyText() const;
    QStringList stripNames() const;
    AccentButton* confirmButton() const { return m_confirm; }
    Pressable* clearButton() const { return m_clearAll; }
    Pressable* closeButton() const { return m_close; }
    void toggle(const QString& name);

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    struct Section {
        QString name;
        QWidget* box = nullptr;
        TovraLabel* count = nullptr;
    };
    void sync();
    void rebuildStrip();
    void moveFocus(int delta);

    IngredientPicker m_picker;
    TovraField* m_search = nullptr;
    Pressable* m_clearSearch = nullptr;
    Pressable* m_close = nullptr;
    QScrollArea* m_stripScroll = nullptr;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_stripRow = nullptr;
    TovraLabel* m_count = nullptr;
    QScrollArea* m_list = nullptr;
    TovraLabel* m_empty = nullptr;
    QList<Section> m_sections;
    QHash<QString, CookChoiceChip*> m_chips;
    QList<CookChoiceChip*> m_order;
    Pressable* m_clearAll = nullptr;
    AccentButton* m_confirm = nullptr;
};

// The chosen names (a new list), or none when the sheet was closed.
QCoro::Task<std::optional<QStringList>> showIngredientLibrary(QWidget* context, QStringList selected = {},
                                                              bool multi = true);
