// The widget owner's constructor of MotionValue lives with the widget code,
// so the motion layer itself builds without QtWidgets (headless controllers
// run values too).
#include <QWidget>

#include "toolkit/motion_value.h"

MotionValue::MotionValue(QWidget* owner, double initial)
    : MotionValue(static_cast<QObject*>(owner), [owner] { owner->update(); }, initial) {}
