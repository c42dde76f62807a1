#pragma once
// The one control panel of the app-wide pomodoro timer: mode tabs, the ring
// with the remaining time and status, the cycle row and the reset,
// start/pause and skip buttons. It keeps no timer state: it reads
// PomodoroState on every notification and calls its operations. Three hosts
// embed it (the overlay, the mixer's focus tab, the planner's focus page),
// each with its own options. The overlay is `showPomodoroOverlay`.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QWidget>
#include <optional>

#include "velmor/pomodoro_view_rules.h"
#include "widgets/pressable.h"

class MotionValue;
class QHBoxLayout;
class QVBoxLayout;
class TovraGlassPanel;
class TovraLabel;
class TovraSlider;

struct PomodoroCardOptions {
    bool showHeader = false;
    bool showClose = false;  // only with the header
    bool showLongSlider = false;
    int minHeight = 0;
};

// The progress ring: track, 60 ticks, halo, arc and head dot, with the time,
// the status and the mode's hint in its middle. The painted progress follows
// the timer through a 980 ms linear tween.
class PomodoroRing : public QWidget {
    Q_OBJECT
public:
    explicit PomodoroRing(QWidget* parent = nullptr);
    void setSide(int side);
    int side() const { return m_side; }
    // A new progress retargets the tween from the value shown now.
    void setState(double progress, const QString& mode, bool running, const QString& time, const QString& status,
                  const QString& hint);
    double shownProgress() const;
    double targetProgress() const;
    QString timeText() const { return m_time; }
    QString statusText() const { return m_status; }
    QString hintText() const { return m_hint; }
    QSize sizeHint() const override { return QSize(m_side, m_side); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    int m_side = 260;
    MotionValue* m_progress = nullptr;
    MotionValue* m_dot = nullptr;  // 0 idle (soft ink), 1 running (mode colour)
    bool m_started = false;
    QString m_mode = QStringLiteral("focus");
    QString m_time, m_status, m_hint;
    // The blurred halo, made again only when its sweep (whole degrees),
    // size or colour changes.
    QImage m_halo;
    QString m_haloKey;
};

// Four dots for the rounds of a cycle and the round texts.
class PomodoroCycleRow : public QWidget {
    Q_OBJECT
public:
    explicit PomodoroCycleRow(QWidget* parent = nullptr);
    void setState(int todayCount, const QString& mode, bool done);
    const QList<PomodoroViewRules::CycleDot>& dots() const { return m_dots; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QList<PomodoroViewRules::CycleDot> m_dots, m_from;
    QString m_mode = QStringLiteral("focus");
    QString m_round, m_done;
    MotionValue* m_morph = nullptr;
};

// One mode tab: an icon over its label, tinted in its mode colour when selected.
class PomodoroModeTab : public Pressable {
    Q_OBJECT
public:
    PomodoroModeTab(const QString& mode, QWidget* parent = nullptr);
    const QString& mode() const { return m_mode; }
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(96, 62); }

protected:
    void paintContent(QPainter& p) override;

private:
    QString m_mode;
    bool m_selected = false;
};

// The round reset and skip buttons, and the wide start/pause button whose
// icon and label cross-fade when they change.
class PomodoroActionButton : public Pressable {
    Q_OBJECT
public:
    enum Kind { reset, skip, start };
    explicit PomodoroActionButton(Kind kind, QWidget* parent = nullptr);
    void setRunning(bool running, const QString& label);
    QString label() const { return m_label; }
    bool showsPause() const { return m_running; }
    QSize sizeHint() const override { return QSize(m_kind == start ? 180 : 56, 56); }
    QSize minimumSizeHint() const override { return QSize(56, 56); }

protected:
    void paintContent(QPainter& p) override;

private:
    Kind m_kind;
    bool m_running = false;
    bool m_oldRunning = false;
    QString m_label, m_oldLabel;
    MotionValue* m_swapIcon = nullptr;
    MotionValue* m_swapLabel = nullptr;
};

class PomodoroCard : public QWidget {
    Q_OBJECT
public:
    explicit PomodoroCard(const PomodoroCardOptions& options = {}, QWidget* parent = nullptr);
    // Reads the timer again (every notification does).
    void sync();

    const PomodoroCardOptions& options() const { return m_options; }
    PomodoroRing* ring() const { return m_ring; }
    PomodoroCycleRow* cycleRow() const { return m_cycle; }
    PomodoroModeTab* tab(const QString& mode) const;
    PomodoroActionButton* startButton() const { return m_start; }
    PomodoroActionButton* resetButton() const { return m_reset; }
    PomodoroActionButton* skipButton() const { return m_skip; }
    QWidget* longSliderRow() const { return m_longRow; }
    TovraSlider* longSlider() const { return m_longSlider; }
    TovraLabel* note() const { return m_note; }
    QWidget* closeButton() const { return m_close; }
    QWidget* header() const { return m_header; }
    QString todayText() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void syncSide();
    PomodoroCardOptions m_options;
    TovraGlassPanel* m_panel = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_close = nullptr;
    QList<PomodoroModeTab*> m_tabs;
    QWidget* m_longRow = nullptr;
    TovraLabel* m_longValue = nullptr;
    TovraSlider* m_longSlider = nullptr;
    PomodoroRing* m_ring = nullptr;
    PomodoroCycleRow* m_cycle = nullptr;
    PomodoroActionButton* m_reset = nullptr;
    PomodoroActionButton* m_start = nullptr;
    PomodoroActionButton* m_skip = nullptr;
    TovraLabel* m_note = nullptr;
};

// The mode's colour in a palette: accent, second accent or mint.
QColor pomodoroModeColor(const TovraColors& c, const QString& mode);

// The floating pomodoro card over a dimmed, blurred window; completes when
// it has closed. Loads the stored settings first.
QCoro::Task<> showPomodoroOverlay(const QWidget* context);
// The content of the overlay (its card, and taps off the card close it).
class PomodoroOverlay : public QWidget {
    Q_OBJECT
public:
    explicit PomodoroOverlay(QWidget* parent = nullptr);
    PomodoroCard* card() const { return m_card; }
    // Installs the overlay as the search's pomodoro entry.
    static void install();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    PomodoroCard* m_card = nullptr;
    QWidget* m_box = nullptr;
    std::optional<QPointF> m_down;
};
