#pragma once
// Pull to refresh over a list. At the top of the list a mouse drag down, the
// wheel turned on upwards, or a touch pulled past the top, draws a round
// spinner down from the top edge (below the window's title band);
// let go past the threshold and the list asks to be refreshed, the spinner
// turning until finish(). A shorter pull goes back. A press that turns into
// a pull no longer counts as a tap on what it started on. Reduced motion:
// the spinner comes and goes at once and does not turn.

#include <QWidget>

class MotionValue;
class QAbstractScrollArea;

class TovraPullRefresh : public QWidget {
    Q_OBJECT
public:
    // Pulls start anywhere inside `host` (the list and whatever stands in its
    // place when it is empty); with `area`, only while it is at its top. The
    // spinner is a child of host, over its top edge.
    explicit TovraPullRefresh(QWidget* host, QAbstractScrollArea* area = nullptr);
    ~TovraPullRefresh() override;

    // How far the spinner is pulled down; a drag moves it half its length,
    // up to 1.5 thresholds.
    static constexpr double kThreshold = 64;
    // The drag that starts a pull (shorter ones stay taps).
    static constexpr int kSlop = 10;

    double pull() const;
    bool pulling() const { return m_pulling; }
    bool refreshing() const { return m_refreshing; }
    // A wheel's pull lets go once the wheel has rested this long.
    static constexpr int kWheelRestMs = 240;
    // How far one notch of the wheel pulls, as a drag of this length.
    static constexpr double kWheelNotch = 48;

    // A refresh asked for another way (a button, a key): the spinner comes
    // down and turns as after a pull, without asking again.
    void begin();
    // The refresh ended: the spinner goes back up.
    void finish();
    // Shows a pull without input (the gallery).
    void setPreview(double pulled, bool refreshing);

signals:
    void refreshRequested();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    bool atTop() const;
    bool inside(QObject* o) const;
    void follow(double dragged);
    void release();
    void place();

    QWidget* m_host;
    QAbstractScrollArea* m_area;
    MotionValue* m_pull = nullptr;
    MotionValue* m_spin = nullptr;
    bool m_armed = false;
    bool m_pulling = false;
    bool m_refreshing = false;
    bool m_touchDragging = false;
    double m_startY = 0;
    double m_startX = 0;
    double m_wheelDragged = 0;
    class MotionTimer* m_wheelRest = nullptr;
};
