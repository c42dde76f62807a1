/*
 * Sets up a scroll area for touch by hiding its bars and putting a QScroller with always-on
 * overshoot on its viewport.
 */
#include "theme/ui/scroll_behavior.h"

#include <QAbstractScrollArea>
#include <QScroller>
#include <QScrollerProperties>
#include <QVariant>

QScrollerProperties TovraScrollBehavior::properties() {
    QScrollerProperties p;  // Qt's defaults: the normal deceleration
    const QVariant always = QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn);
    p.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, always);
    p.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, always);
    return p;
}

void TovraScrollBehavior::apply(QAbstractScrollArea* area) {
    if (!area) return;
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* viewport = area->viewport();
    // The gesture and the settings must go to the same object, because QScroller keeps one
    // scroller per target; settings put on the area itself would not affect these drags.
    QScroller::grabGesture(viewport, QScroller::TouchGesture);
    QScroller::scroller(viewport)->setScrollerProperties(properties());
}
