#pragma once
// The daily review sheet: the review text of one day (seven lines, at most
// 1200 characters; blank removes it), and the automatic review's switch and
// time, stored at once. It follows the store while open.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>

class AccentButton;
class TodoPill;
class TovraField;
class TovraGlassIconButton;
class TovraLabel;
class TovraSwitch;

class TodoReviewSheet : public QWidget {
    Q_OBJECT
public:
    explicit TodoReviewSheet(const QDate& day, QWidget* parent = nullptr);
    QDate day() const { return m_day; }
    TovraField* field() const { return m_field; }
    TovraLabel* autoCaption() const { return m_caption; }
    TodoPill* timeChip() const { return m_chip; }
    TovraSwitch* autoSwitch() const { return m_switch; }
    AccentButton* saveButton() const { return m_save; }
    TovraGlassIconButton* closeButton() const { return m_close; }
    QCoro::Task<> save();
    QCoro::Task<> pickTime();
    QSize sizeHint() const override;

private:
    void sync();
    QDate m_day;
    bool m_saving = false;
    TovraField* m_field = nullptr;
    TovraLabel* m_caption = nullptr;
    TodoPill* m_chip = nullptr;
    TovraSwitch* m_switch = nullptr;
    AccentButton* m_save = nullptr;
    TovraGlassIconButton* m_close = nullptr;
};

QCoro::Task<> showReviewEditor(const QWidget* context, QDate day);
