#pragma once
// MoodFace: a round face for a mood kind, in the kind's colour, its mouth
// and eyes telling the six moods apart. Selected draws a ring around it.

#include <QWidget>

#include "todo/todo_models.h"

class QPainter;

class MoodFace : public QWidget {
    Q_OBJECT
public:
    MoodFace(MoodKind kind, double size, bool selected = false, QWidget* parent = nullptr);
    MoodKind kind() const { return m_kind; }
    QSize sizeHint() const override;
    static void paint(QPainter& p, const QRectF& r, MoodKind kind, bool dark, bool selected = false);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    MoodKind m_kind;
    double m_size;
    bool m_selected;
};
