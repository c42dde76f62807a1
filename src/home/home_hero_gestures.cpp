/*
 * Detects a long press with a timer that moving too far or releasing stops, and a double tap by
 * comparing each press with the stored previous one.
 */
#include "home/home_hero_gestures.h"

#include "toolkit/motion_timer.h"

#include <QLineF>

HomeHeroGestures::HomeHeroGestures(QObject* parent) : QObject(parent), m_longPress(new MotionTimer(this)) {}

HomeHeroGestures::~HomeHeroGestures() { m_longPress->stop(); }

void HomeHeroGestures::pointerDown(const QPointF& pos, qint64 timeUs) {
    m_pressStart = pos;
    m_longPress->start(kLongPressMs, [this] { emit longPressed(); });
    if (m_lastDownUs && timeUs - *m_lastDownUs < kDoubleTapUs &&
        QLineF(*m_lastDownPos, pos).length() < kDoubleTapSlop) {
        // Forgetting the earlier press makes a third quick one count as a first, and stopping the
        // timer keeps this press from also becoming a long press.
        m_lastDownUs.reset();
        m_lastDownPos.reset();
        m_longPress->stop();
        emit doubleTapped();
        return;
    }
    m_lastDownUs = timeUs;
    m_lastDownPos = pos;
}

void HomeHeroGestures::pointerMove(const QPointF& pos) {
    if (m_pressStart && QLineF(*m_pressStart, pos).length() > kMoveSlop) m_longPress->stop();
}

void HomeHeroGestures::pointerUp() {
    m_longPress->stop();
    m_pressStart.reset();
}

bool HomeHeroGestures::longPressPending() const { return m_longPress->isActive(); }
