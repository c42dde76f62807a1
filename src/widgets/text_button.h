#pragma once
// A flat text action (dialog actions, "重新加载"): the label in a colour of
// the theme on no fill, a pale pill behind it while hovered or pressed.

#include "widgets/pressable.h"

#include <optional>

class TovraTextButton : public Pressable {
    Q_OBJECT
public:
    explicit TovraTextButton(const QString& label, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // The theme's primary colour (accentInk) unless given.
    void setColor(std::optional<QColor> c);
    void setFontSize(double size);
    void setBold(bool on);
    // Room left and right of the label; inline links in a sentence take less.
    void setSidePadding(int px) {
        m_side = px;
        updateGeometry();
    }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override { return height() / 2.0; }
    bool event(QEvent* e) override;

private:
    void sync();
    QString m_label;
    std::optional<QColor> m_color;
    double m_size = 14;
    bool m_bold = true;
    int m_side = 14;
};
