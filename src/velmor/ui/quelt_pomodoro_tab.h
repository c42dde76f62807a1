#pragma once
// The mixer's 专注 tab: the pomodoro card beside the pomodoro settings, and
// the focus records with a chart of the last seven days. It keeps no state:
// it follows PomodoroState (and the mixer, for the play switch's subtitle)
// on every notification. The durations panel and the typed-length dialog
// open from the settings card.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>
#include <optional>

class MotionValue;
class PomodoroCard;
class QGridLayout;
class QueltHome;
class QueltPill;
class TovraChip;
class TovraLabel;
class TovraSlider;
class TovraSwitch;
class TovraTextButton;

// Seven bars of focus minutes, six days ago first and today last.
class PomodoroWeekChart : public QWidget {
    Q_OBJECT
public:
    explicit PomodoroWeekChart(QWidget* parent = nullptr);
    void setDays(const QList<int>& minutes);
    const QList<int>& days() const { return m_days; }
    // The bar's height at rest.
    double barHeight(int i) const;
    QSize sizeHint() const override { return QSize(300, 88); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QList<int> m_days;
    QList<MotionValue*> m_bars;
};

// One switch row: icon, title, subtitle and the switch.
class QueltPomoSwitchRow : public QWidget {
    Q_OBJECT
public:
    QueltPomoSwitchRow(const QString& icon, const QString& title, std::function<void(bool)> onChange,
                       QWidget* parent = nullptr);
    void setState(bool on, const QString& subtitle);
    TovraSwitch* toggle() const { return m_switch; }
    QString subtitle() const;

private:
    TovraSwitch* m_switch = nullptr;
    TovraLabel* m_sub = nullptr;
};

class QueltPomodoroTab : public QWidget {
    Q_OBJECT
public:
    explicit QueltPomodoroTab(QueltHome* home, QWidget* parent = nullptr);
    void sync();

    PomodoroCard* card() const { return m_card; }
    bool sideBySide() const { return m_wide; }
    QWidget* settingsCard() const { return m_settings; }
    QWidget* statsCard() const { return m_stats; }
    QString rhythmText() const;
    QueltPomoSwitchRow* switchRow(const QString& key) const { return m_switches.value(key); }
    QWidget* chimeOptions() const { return m_chimeBox; }
    QueltPill* kindButton(bool wood) const { return wood ? m_wood : m_bell; }
    TovraSlider* volumeSlider() const { return m_volume; }
    PomodoroWeekChart* chart() const { return m_chart; }
    // "今天分钟", "完成次数", "连续天数", "本周", the empty note.
    QString statText(const QString& key) const;
    TovraTextButton* clearButton() const { return m_clear; }

    // The durations panel and the typed-length dialog.
    static QCoro::Task<> openDurations(const QWidget* context);
    static QCoro::Task<> editDuration(const QWidget* context, QString mode);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    void arrange();
    void restyle();
    QWidget* buildSettings();
    QWidget* buildStats();
    QCoro::Task<> clearAll();

    QueltHome* m_home;
    PomodoroCard* m_card = nullptr;
    QWidget* m_settings = nullptr;
    QWidget* m_stats = nullptr;
    QGridLayout* m_grid = nullptr;
    std::optional<bool> m_wideShown;
    bool m_wide = false;
    TovraChip* m_todayPill = nullptr;
    TovraLabel* m_rhythm = nullptr;
    QHash<QString, QueltPomoSwitchRow*> m_switches;
    QWidget* m_chimeBox = nullptr;
    QueltPill* m_bell = nullptr;
    QueltPill* m_wood = nullptr;
    TovraSlider* m_volume = nullptr;
    TovraLabel* m_volumeText = nullptr;
    QHash<QString, TovraLabel*> m_stat;
    TovraLabel* m_weekTotal = nullptr;
    TovraLabel* m_empty = nullptr;
    PomodoroWeekChart* m_chart = nullptr;
    TovraTextButton* m_clear = nullptr;
};
