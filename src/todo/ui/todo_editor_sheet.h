#pragma once
// The task editor sheet over TodoEditorForm: kind tabs, title, the time
// block of the kind, priority, category and list chips, steps, note and the
// save bar; and the reminder lead picker it opens from the bell field.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QMap>
#include <QWidget>
#include <optional>

#include "todo/todo_editor_form.h"
#include "todo/todo_planner_rules.h"

class AccentButton;
class MotionValue;
class Pressable;
class QLineEdit;
class QScrollArea;
class TodoPill;
class TodoSegTabs;
class TovraField;
class TovraGlassIconButton;
class TovraLabel;
class TovraWrap;
class QVBoxLayout;

class TodoEditorSheet : public QWidget {
    Q_OBJECT
public:
    TodoEditorSheet(std::optional<TodoTask> initial, std::optional<QDate> day, QWidget* parent = nullptr);

    TodoEditorForm& form() { return m_form; }
    TodoSegTabs* kindTabs() const { return m_kinds; }
    TovraField* titleField() const { return m_title; }
    TovraField* noteField() const { return m_note; }
    TovraLabel* hintLabel() const { return m_hint; }
    TovraLabel* errorLabel() const { return m_error; }
    AccentButton* saveButton() const { return m_save; }
    TovraGlassIconButton* deleteButton() const { return m_delete; }
    TovraGlassIconButton* closeButton() const { return m_close; }
    TodoPill* dateField() const { return m_dateField; }
    TodoPill* timeField() const { return m_timeField; }
    TodoPill* leadField() const { return m_leadField; }
    TodoPill* habitTimeField() const { return m_habitTime; }
    TodoPill* dayChip(int day) const { return m_days.value(day - 1); }
    TodoPill* priorityChip(int p) const { return m_priority.value(p); }
    TodoPill* categoryChip(const QString& id) const { return m_categoryChips.value(id); }
    TodoPill* listChip(const QString& id) const { return m_listChips.value(id); }
    QLineEdit* subtaskInput() const { return m_subInput; }
    TovraGlassIconButton* addSubtaskButton() const { return m_addSub; }
    QWidget* subtaskBlock() const { return m_subBlock; }
    QWidget* priorityBlock() const { return m_priorityBlock; }
    QWidget* datedBlock() const { return m_datedBlock; }
    QWidget* habitBlock() const { return m_habitBlock; }
    QWidget* quickBlock() const { return m_quickBlock; }
    QScrollArea* formScroll() const { return m_scroll; }
    QStringList subtaskTitles() const;

    void switchKind(TodoKind k);
    void save();
    QCoro::Task<> pickDate();
    QCoro::Task<> pickTime();
    QCoro::Task<> pickHabitTime();
    QCoro::Task<> pickLeads();
    QCoro::Task<> confirmDelete();
    QCoro::Task<> confirmDeleteList(QString id);

    // The header, the form's own height and the bottom bar, at most 92 % of
    // the navigator; while the kind's form grows or shrinks, the height on
    // its way there.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void sync();
    void recolor();
    void syncChips();
    void addSubtask();
    void renderSubtasks();
    int naturalHeight(int width) const;
    // Asks the navigator to place the sheet at its wanted height again;
    // `changed`: the widget inside whose own height changed.
    void fit(const QWidget* changed = nullptr);

    TodoEditorForm m_form;
    TodoSegTabs* m_kinds = nullptr;
    TovraLabel* m_hint = nullptr;
    TovraField* m_title = nullptr;
    TovraField* m_note = nullptr;
    TovraLabel* m_error = nullptr;
    AccentButton* m_save = nullptr;
    TovraGlassIconButton* m_delete = nullptr;
    TovraGlassIconButton* m_close = nullptr;
    QWidget* m_datedBlock = nullptr;
    QWidget* m_habitBlock = nullptr;
    QWidget* m_quickBlock = nullptr;
    TodoPill* m_dateField = nullptr;
    TodoPill* m_timeField = nullptr;
    TodoPill* m_leadField = nullptr;
    TodoPill* m_habitTime = nullptr;
    QList<TodoPill*> m_days;
    QList<TodoPill*> m_priority;
    QWidget* m_priorityBlock = nullptr;
    TovraWrap* m_categoryRow = nullptr;
    TovraWrap* m_listRow = nullptr;
    QMap<QString, TodoPill*> m_categoryChips;
    QMap<QString, TodoPill*> m_listChips;
    QWidget* m_subBlock = nullptr;
    QVBoxLayout* m_subRows = nullptr;
    QLineEdit* m_subInput = nullptr;
    TovraGlassIconButton* m_addSub = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_form_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    // 0..1 from the height shown at a kind switch to the new kind's height.
    MotionValue* m_resize = nullptr;
    int m_resizeFrom = 0;
};

// The saved task, or nullopt when the sheet closed without saving or the task was deleted.
QCoro::Task<std::optional<TodoTask>> showTodoEditor(const QWidget* context, std::optional<QDate> day,
                                                    std::optional<TodoTask> initial);

class TodoLeadPicker : public QWidget {
    Q_OBJECT
public:
    explicit TodoLeadPicker(const QList<int>& leads, QWidget* parent = nullptr);
    const TodoLeadSelection& selection() const { return m_selection; }
    TodoPill* row(int minutes) const { return m_rows.value(minutes); }
    Pressable* clearButton() const { return m_clear; }
    AccentButton* okButton() const { return m_ok; }
    QSize sizeHint() const override;

private:
    void sync();
    TodoLeadSelection m_selection;
    QMap<int, TodoPill*> m_rows;
    Pressable* m_clear = nullptr;
    AccentButton* m_ok = nullptr;
};

// The chosen leads ascending, or nullopt when dismissed.
QCoro::Task<std::optional<QList<int>>> showTodoLeadPicker(const QWidget* context, QList<int> leads);
