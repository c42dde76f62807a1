#pragma once
// MoodFace: one mood kind as a small round face: a disc tinted with the
// kind's colour, a ring of the same colour, and eyes, brows and mouth drawn
// in the theme's ink. The features alone tell the six kinds apart; being
// selected only deepens the disc and the ring.

#include <QWidget>

#include "theme/tokens.h"
#include "todo/todo_models.h"

class QPainter;

class MoodFace : public QWidget {
    Q_OBJECT
public:
    MoodFace(MoodKind kind, double size, bool selected = false, QWidget* parent = nullptr);
    MoodKind kind() const { return m_kind; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool on);
    QSize sizeHint() const override;
    // The disc and ring, then the features, in the square r.
    static void paint(QPainter& p, const QRectF& r, MoodKind kind, const TovraColors& c, bool selected = false);
    // The features alone over an area w by h, in the ink colour.
    static void paintFeatures(QPainter& p, const QRectF& r, MoodKind kind, const QColor& ink);
    static double strokeWidth(double w) { return std::max(0.045 * w, 1.2); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    MoodKind m_kind;
    double m_size;
    bool m_selected;
};
