#pragma once
// Flies a picture (a recipe's cover) from one rectangle on screen to
// another above every route, while the screen underneath changes: a rounded,
// shadowed copy in the root navigator's overlay that takes no input and is
// gone the moment it lands. Several flights may overlap; each lives on its
// own value, so it keeps flying when the screen that started it closes.

#include <QCoro/QCoroTask>
#include <QEasingCurve>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <optional>

class QWidget;

struct TovraCoverLook {
    QRectF rect;  // in the coordinates the rectangles were given in
    double radius = 0;
    QPointF shadowOffset;
    double shadowBlur = 0;
};

struct TovraCoverFlight {
    using Resolver = std::function<std::optional<QRectF>()>;

    // Global rectangles. Completes once the cover has landed and gone, at
    // once when either rectangle is empty or motion is reduced. resolveTo,
    // asked after the current frame, may replace the target (a list tile
    // found once its list has been rebuilt); none or an empty rectangle
    // keeps `to`.
    static QCoro::Task<> fly(const QWidget* context, QPixmap cover, int ms, QRectF from, QRectF to,
                             QEasingCurve curve = defaultCurve(), Resolver resolveTo = {});
    static QEasingCurve defaultCurve();

    // The look at curved progress e: corners growing by 4 px to the card
    // radius, the shadow deepening from (0, 6) / 16 to (0, 10) / 28.
    static TovraCoverLook lookAt(double e, const QRectF& from, const QRectF& to);
    static constexpr unsigned shadowColor = 0x26000000;

    // Flights in the air now, and the look of the first (tests).
    static int activeCount();
    static std::optional<TovraCoverLook> firstLook();
};
