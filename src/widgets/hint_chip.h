#pragma once
// TovraHintChip: a pill (surface2, a 1 px line border) holding a title and a
// softer subtitle. TovraWrap: children in rows that wrap at the width, with
// one gap between chips and between lines; it answers height-for-width.
// TovraChoiceChip: a pill that is one of a few choices (a check mark and
// bold accent ink while selected). TovraTintBox: a rounded box in a fill and
// a border around one child, optionally a tap target.

#include <QWidget>
#include <optional>

#include "widgets/pressable.h"

class MotionValue;
class QVBoxLayout;

class TovraHintChip : public QWidget {
    Q_OBJECT
public:
    TovraHintChip(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_title, m_subtitle;
};

class TovraWrap : public QWidget {
    Q_OBJECT
public:
    explicit TovraWrap(int spacing = 8, QWidget* parent = nullptr);
    void addWidget(QWidget* w);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int place(int width, bool apply) const;
    int m_spacing;
    QList<QWidget*> m_items;
};

class TovraChoiceChip : public Pressable {
    Q_OBJECT
public:
    explicit TovraChoiceChip(const QString& label, QWidget* parent = nullptr);
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override { return height() / 2.0; }
    bool event(QEvent* e) override;

private:
    QString m_label;
    bool m_selected = false;
    MotionValue* m_on;
};

class TovraTintBox : public Pressable {
    Q_OBJECT
public:
    struct Look {
        std::function<QColor(const TovraColors&)> fill;
        std::function<QColor(const TovraColors&)> border;  // none: no border
        double radius = 16;
        QMargins padding = QMargins(14, 12, 14, 12);
    };
    TovraTintBox(QWidget* child, Look look, QWidget* parent = nullptr);
    // A tap target (pressed scale 0.96, hover lift 2) or a plain box.
    void setTappable(bool on);
    QWidget* child() const { return m_child; }
    // A new fill and border, blended from the old ones over blendMs (at once
    // with reduced motion or 0).
    void setLook(Look look, int blendMs = 0);
    QColor fillColor() const;
    QColor borderColor() const;

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override { return m_look.radius; }
    bool event(QEvent* e) override;

private:
    QWidget* m_child;
    Look m_look;
    QColor m_fromFill, m_fromBorder;
    MotionValue* m_blend = nullptr;
};
