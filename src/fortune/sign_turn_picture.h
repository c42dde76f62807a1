#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTransform>
#include <optional>
#include <vector>

#include "fortune/sign_faces.h"

// The turning card's picture, filtered by hand. QPainter's perspective
// fill works out a division and a filter per pixel, and hands each batch of
// its runs to worker threads that the frame waits for, many times a fill. A
// card turning about its vertical axis reads one source column per device
// column, so the horizontal taps are found once per column and each pixel
// costs one multiply-add and four reads; the light bands are added in the
// same pass, and the rows are shared with at most one helper, once a frame.
class SignTurnPicture {
public:
    // Clear device pixels around the faces: a tap past the faces' edge
    // reads clear, so the turned edge comes out smoothed as by a clip.
    static constexpr int kMargin = 2;

    // A clear picture for faces of `size` device pixels, and the part of it
    // the faces are drawn into (it shares the picture's memory).
    void resetFaces(const QSize& size, qreal dpr);
    const QImage& faces() const { return m_faces; }
    QImage facesArea();
    QSize facesSize() const { return m_faces.size() - QSize(2 * kMargin, 2 * kMargin); }

    // `source` (a picture laid out as faces()) through `toDevice`, which maps
    // the card's logical coordinates to device pixels, with the light bands
    // of `shine` in `light` over it. Only device pixels inside `bounds` (when
    // valid) are made; `at` receives the device position of the result's
    // top left. The result lives in this object's memory until the next call.
    const QImage& turned(const QImage& source, qreal dpr, const QTransform& toDevice, const QRect& bounds,
                         const std::optional<SignShine>& shine, const QColor& light, QPoint* at);

private:
    QImage m_faces;
    std::vector<quint32> m_out;
    QImage m_turned;
    // Per device column: the left tap (-1: none), its weight in 256ths, the
    // source row as a + b * device row, and each band's offsets.
    std::vector<int> m_x0;
    std::vector<quint32> m_tx;
    std::vector<float> m_a, m_b, m_band[4];
};
