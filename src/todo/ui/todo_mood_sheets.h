#pragma once
// The mood journal: the sheet that records one mood with an optional note
// for a day, and the dialog that lists a day's records, deletes them, steps
// from day to day, shows the last seven days and records for the day shown.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>
#include <optional>

#include "todo/todo_models.h"

class AccentButton;
class MoodFace;
class Pressable;
class QVBoxLayout;
class TovraField;
class TovraLabel;
class TovraTintBox;

class TodoMoodSheet : public QWidget {
    Q_OBJECT
public:
    explicit TodoMoodSheet(const QDateTime& day, QWidget* parent = nullptr);
    MoodKind kind() const { return m_kind; }
    void choose(MoodKind kind);
    TovraTintBox* tile(MoodKind kind) const { return m_tiles.value(int(kind)); }
    MoodFace* face(MoodKind kind) const { return m_faces.value(int(kind)); }
    TovraField* noteField() const { return m_note; }
    AccentButton* saveButton() const { return m_save; }
    MoodEntry save();
    QSize sizeHint() const override;

private:
    void sync(bool animate);
    QDateTime m_day;
    MoodKind m_kind = MoodKind::calm;
    QHash<int, TovraTintBox*> m_tiles;
    QHash<int, MoodFace*> m_faces;
    QHash<int, TovraLabel*> m_labels;
    TovraField* m_note = nullptr;
    AccentButton* m_save = nullptr;
};

class TodoMoodDetail : public QWidget {
    Q_OBJECT
public:
    explicit TodoMoodDetail(const QDate& day, QWidget* parent = nullptr);
    QDate day() const { return m_day; }
    void step(int days);
    Pressable* backButton() const { return m_back; }
    Pressable* forwardButton() const { return m_forward; }
    TovraLabel* dateLabel() const { return m_date; }
    // The rows on show, in order, and their delete buttons.
    QList<QWidget*> rows() const { return m_rows; }
    Pressable* deleteButton(int row) const { return m_deletes.value(row); }
    TovraLabel* emptyLabel() const { return m_empty; }
    // The seven trend cells, oldest first: a face or the empty circle.
    QList<QWidget*> trendCells() const { return m_trend; }
    AccentButton* recordButton() const { return m_record; }
    QCoro::Task<> record();

protected:
    bool event(QEvent* e) override;

private:
    void rebuild();
    QDate m_day;
    Pressable* m_back = nullptr;
    Pressable* m_forward = nullptr;
    TovraLabel* m_date = nullptr;
    QVBoxLayout* m_list = nullptr;
    QList<QWidget*> m_rows;
    QList<Pressable*> m_deletes;
    TovraLabel* m_empty = nullptr;
    QWidget* m_trendRow = nullptr;
    QList<QWidget*> m_trend;
    AccentButton* m_record = nullptr;
};

// Completes with the saved record, or none when dismissed.
QCoro::Task<std::optional<MoodEntry>> showMoodSheet(const QWidget* context, std::optional<QDateTime> day = std::nullopt);
QCoro::Task<> showMoodDetail(const QWidget* context, QDateTime day);
// The home mood card's "记录" and its records open these.
void installTodoMoodSheets();
