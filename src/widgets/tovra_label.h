#pragma once
// Plain-text labels in a text style of the theme, and the small progress
// ring. Both follow light, dark and the palette of their subtree live.

#include <QLabel>
#include <QWidget>
#include <functional>

#include "theme/text_style.h"
#include "theme/tokens.h"

class MotionValue;

class TovraLabel : public QLabel {
    Q_OBJECT
public:
    using StyleFn = std::function<TovraTextStyle(const TovraColors&)>;
    // Always plain text: labels may show user or server text.
    TovraLabel(const QString& text, StyleFn style, QWidget* parent = nullptr);
    void setStyleFn(StyleFn style);
    // Shorthands: the body and heading styles in a palette role.
    static StyleFn body(double size, std::function<QColor(const TovraColors&)> color = {}, int weight = 400,
                        double letterSpacing = 0, double height = 0);
    static StyleFn heading(double size, std::function<QColor(const TovraColors&)> color = {},
                           double letterSpacing = 0);

protected:
    bool event(QEvent* e) override;

private:
    void restyle();
    StyleFn m_style;
};

class TovraSpinner : public QWidget {
    Q_OBJECT
public:
    explicit TovraSpinner(int size = 20, QWidget* parent = nullptr);
    // The accent colour unless given.
    void setColorFn(std::function<QColor(const TovraColors&)> color) { m_color = std::move(color); }
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    int m_size;
    MotionValue* m_turn;
    std::function<QColor(const TovraColors&)> m_color;
};
