#pragma once
// A card face as the check-in shows it: decoded at a given width, cropped to
// fill its box, and washed out while its day has no reflection.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QWidget>
#include <chrono>

#include "cards/card_catalog.h"

// The colour matrix of a muted face: each channel takes a little of the
// others and is lifted by 8.
QImage checkinMutedImage(const QImage& image);

// Paints the face into box (cropped to fill, rounded); its placeholder while
// the picture is not loaded yet.
void paintCheckinFace(QPainter& p, const QRectF& box, const CardFace& face, int decodeWidth, double radius, bool muted);

// Loads the faces' pictures, waiting at most `limit` on the motion clock;
// failures and the time running out are ignored.
QCoro::Task<> preloadCheckinFaces(QList<CardFace> faces, int decodeWidth, std::chrono::milliseconds limit);

class CheckinFaceView : public QWidget {
    Q_OBJECT
public:
    CheckinFaceView(CardFace face, int decodeWidth, double radius, QWidget* parent = nullptr);
    void setMuted(bool on);
    bool muted() const { return m_muted; }
    const CardFace& face() const { return m_face; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;

private:
    CardFace m_face;
    int m_width;
    double m_radius;
    bool m_muted = false;
};
