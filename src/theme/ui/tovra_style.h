#pragma once
// The widget style of the app: Fusion, with the theme's tool-tip delay,
// round check boxes and radio buttons, and translucent menu windows so their
// corners can be round.

#include <QProxyStyle>

class TovraStyle : public QProxyStyle {
    Q_OBJECT
public:
    TovraStyle();

    int styleHint(StyleHint hint, const QStyleOption* opt = nullptr, const QWidget* w = nullptr,
                  QStyleHintReturn* ret = nullptr) const override;
    int pixelMetric(PixelMetric m, const QStyleOption* opt = nullptr, const QWidget* w = nullptr) const override;
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* w = nullptr) const override;
    void polish(QWidget* w) override;
    using QProxyStyle::polish;
};
