#pragma once
// The list and category managers: a sheet of every list or category with
// edit and delete on the unlocked rows and a button for a new one; the edit
// dialog (a name of at most 12 characters, eight colours, eighteen icons);
// the confirmation card the editor shows before it deletes a list; and the
// icon view of the planner's icon table.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "widgets/pressable.h"

class AccentButton;
class TovraField;
class TovraGlassIconButton;
class QVBoxLayout;

enum class TodoManagerKind { list, category };

struct TodoManageItem {
    QString id;  // "" for a new one
    QString name;
    quint32 color = 0xFFE8935A;
    QString icon;
    bool locked = false;
    bool operator==(const TodoManageItem&) const = default;
};

// The rows as the store holds them now.
QList<TodoManageItem> todoManageItems(TodoManagerKind kind);

// A square badge tinted with a colour holding the icon of a key in it.
class TodoIconBadge : public QWidget {
    Q_OBJECT
public:
    TodoIconBadge(const QString& key, quint32 color, int size = 34, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_key;
    quint32 m_color;
    int m_size;
};

class TodoManagerSheet : public QWidget {
    Q_OBJECT
public:
    explicit TodoManagerSheet(TodoManagerKind kind, QWidget* parent = nullptr);
    TodoManagerKind kind() const { return m_kind; }
    // Opens the edit dialog for the item (none: a new one) and applies its result.
    QCoro::Task<> edit(std::optional<TodoManageItem> item);
    void remove(const TodoManageItem& item);
    QList<QWidget*> rows() const { return m_rows; }
    Pressable* editButton(const QString& id) const { return m_edits.value(id); }
    Pressable* deleteButton(const QString& id) const { return m_deletes.value(id); }
    AccentButton* addButton() const { return m_add; }
    TovraGlassIconButton* closeButton() const { return m_close; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;

private:
    void rebuild();
    TodoManagerKind m_kind;
    QVBoxLayout* m_list = nullptr;
    QList<QWidget*> m_rows;
    QHash<QString, Pressable*> m_edits, m_deletes;
    AccentButton* m_add = nullptr;
    TovraGlassIconButton* m_close = nullptr;
};

class TodoEditManageDialog : public QWidget {
    Q_OBJECT
public:
    TodoEditManageDialog(TodoManagerKind kind, std::optional<TodoManageItem> item, QWidget* parent = nullptr);
    TovraField* nameField() const { return m_name; }
    quint32 color() const { return m_color; }
    QString icon() const { return m_icon; }
    Pressable* colorChoice(quint32 argb) const { return m_colors.value(argb); }
    Pressable* iconChoice(const QString& key) const { return m_icons.value(key); }
    AccentButton* saveButton() const { return m_save; }
    // The ringed colour and tinted icon now; none when the value is not offered.
    std::optional<quint32> ringedColor() const;
    std::optional<QString> selectedIcon() const;
    // The item to return, or none while the trimmed name is empty.
    std::optional<TodoManageItem> result() const;

private:
    void sync();
    TodoManagerKind m_kind;
    std::optional<TodoManageItem> m_item;
    quint32 m_color;
    QString m_icon;
    TovraField* m_name = nullptr;
    QHash<quint32, Pressable*> m_colors;
    QHash<QString, Pressable*> m_icons;
    AccentButton* m_save = nullptr;
};

QCoro::Task<> showListManager(const QWidget* context);
QCoro::Task<> showCategoryManager(const QWidget* context);
QCoro::Task<std::optional<TodoManageItem>> showEditManageDialog(const QWidget* context, TodoManagerKind kind,
                                                                 std::optional<TodoManageItem> item);
// The glass card with "取消" and "删除": true for delete, false for cancel,
// none when dismissed.
QCoro::Task<std::optional<bool>> showTodoConfirmCard(const QWidget* context, QString title, QString message);
