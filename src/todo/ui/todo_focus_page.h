#pragma once
// The planner's focus page: the pomodoro card, the rhythm card (durations,
// a quick control of the mixer and the pomodoro switches in a fold), the
// tasks in progress and recent focus figures. It owns no data: it reads the
// pomodoro service, the mixer and the task store and calls their operations.
// Embedded as the planner's third tab, or the page of "/todo/focus" with its
// own background, back button and, on wide windows, the planner's rail.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <optional>

class MotionValue;
class ModuleRail;
class PomodoroCard;
class QBoxLayout;
class QGridLayout;
class TovraChip;
class TovraLabel;
class TovraSlider;
class TovraSwitch;

// "更多设置": a header row that opens and closes its rows.
class TodoFocusFold : public QWidget {
    Q_OBJECT
public:
    explicit TodoFocusFold(const QList<QWidget*>& rows, QWidget* parent = nullptr);
    bool isOpen() const { return m_open; }
    void toggle();
    QWidget* header() const { return m_header; }
    QWidget* rows() const { return m_rows; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    bool m_open = false;
    QWidget* m_header = nullptr;
    QWidget* m_rows = nullptr;
    MotionValue* m_reveal = nullptr;
};

class TodoFocusPage : public QWidget {
    Q_OBJECT
public:
    explicit TodoFocusPage(bool embedded, QWidget* parent = nullptr);

    bool embedded() const { return m_embedded; }
    PomodoroCard* card() const { return m_card; }
    QString rhythmText() const;
    QString todayPillText() const;
    QString mixToggleText() const;
    TodoFocusFold* fold() const { return m_fold; }
    TovraSwitch* switchFor(const QString& key) const { return m_switches.value(key); }
    // "today", "week", "count".
    QString statValue(const QString& key) const;
    QStringList doingTitles() const;
    QString doingCount() const;
    bool sideBySide() const { return m_wide; }
    ModuleRail* rail() const { return m_rail; }

    static QCoro::Task<> openDurations(const QWidget* context);
    static QCoro::Task<> openMixPicker(const QWidget* context);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    void back();
    void restyle();
    void sync();
    void syncMix();
    void arrange();
    QWidget* buildRhythm();
    QWidget* buildDoing();
    QWidget* buildStats();

    bool m_embedded;
    bool m_wide = false;
    std::optional<bool> m_wideShown;
    PomodoroCard* m_card = nullptr;
    QWidget* m_rhythm = nullptr;
    QWidget* m_doing = nullptr;
    QWidget* m_stats = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_gridHost = nullptr;
    ModuleRail* m_rail = nullptr;
    QWidget* m_backButton = nullptr;
    TovraChip* m_today = nullptr;
    TovraLabel* m_rhythmLine = nullptr;
    class TodoPill* m_mixToggle = nullptr;
    TovraSlider* m_master = nullptr;
    TovraLabel* m_masterText = nullptr;
    TodoFocusFold* m_fold = nullptr;
    QHash<QString, TovraSwitch*> m_switches;
    QHash<QString, TovraLabel*> m_values;
    QStringList m_doingTitles;
    TovraLabel* m_doingCount = nullptr;
};

// The planner's durations dialog: four steppers within their own bounds.
class TodoFocusDurations : public QWidget {
    Q_OBJECT
public:
    explicit TodoFocusDurations(QWidget* parent = nullptr);
    // Row keys: "focus", "short", "long", "every".
    QWidget* stepButton(const QString& row, bool plus) const;
    QString valueText(const QString& row) const;

private:
    void sync();
    QHash<QString, QWidget*> m_minus, m_plus;
    QHash<QString, TovraLabel*> m_value;
};
