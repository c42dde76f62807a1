#pragma once
// The hero area's two gestures, fed with raw pointer events that it never
// consumes: a press held still for 600 ms asks for a custom background, two
// presses less than 320 ms and 40 px apart ask the background to change.

#include <QObject>
#include <QPointF>
#include <optional>

class MotionTimer;

class HomeHeroGestures : public QObject {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 600;
    static constexpr qint64 kDoubleTapUs = 320000;
    static constexpr double kDoubleTapSlop = 40;
    static constexpr double kMoveSlop = 12;

    explicit HomeHeroGestures(QObject* parent = nullptr);
    ~HomeHeroGestures() override;

    // timeUs: the event's time in microseconds.
    void pointerDown(const QPointF& pos, qint64 timeUs);
    void pointerMove(const QPointF& pos);
    void pointerUp();
    bool longPressPending() const;

signals:
    void doubleTapped();
    void longPressed();

private:
    MotionTimer* m_longPress;
    std::optional<QPointF> m_pressStart;
    std::optional<qint64> m_lastDownUs;
    std::optional<QPointF> m_lastDownPos;
};
