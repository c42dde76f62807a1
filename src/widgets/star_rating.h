#pragma once
// TovraStarRating: a row of stars that picks a rating from 1 to the count,
// never 0. Each star is a tap target ("★" up to the rating, "☆" after it, in
// the accent ink); Left and Right (Home and End) move the rating and the
// focus along with it.

#include <QList>
#include <QWidget>

#include "widgets/pressable.h"

class TovraStarButton : public Pressable {
    Q_OBJECT
public:
    TovraStarButton(int index, double size, QWidget* parent = nullptr);
    int index() const { return m_index; }
    void setLit(bool on);
    bool lit() const { return m_lit; }
    QString glyph() const;
    QSize sizeHint() const override;

signals:
    // Left (-1), Right (+1), Home and End (as far as it goes).
    void stepRequested(int delta);

protected:
    void paintContent(QPainter& p) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    int m_index;
    double m_size;
    bool m_lit = false;
};

class TovraStarRating : public QWidget {
    Q_OBJECT
public:
    explicit TovraStarRating(int value = 3, int count = 5, double size = 20, QWidget* parent = nullptr);
    int value() const { return m_value; }
    int count() const { return int(m_stars.size()); }
    // Clamped to 1..count; signals only a real change.
    void setValue(int v);
    // Star i, counted from 1.
    TovraStarButton* star(int i) const { return m_stars.value(i - 1); }
    // The stars as text, "★★★☆☆".
    QString text() const;

signals:
    void valueChanged(int value);

private:
    void sync();
    QList<TovraStarButton*> m_stars;
    int m_value = 1;
};
