#pragma once
// On/off controls: TovraSwitch (a track with a sliding knob, accent when on)
// and TovraTickBox (a small square that fills and shows a check mark). Both
// keep their value; a tap flips it and signals toggled(new value). Screen
// readers see them as checkable buttons.

#include "widgets/pressable.h"

#include <optional>

class MotionValue;

class TovraSwitch : public Pressable {
    Q_OBJECT
public:
    explicit TovraSwitch(bool on = false, QWidget* parent = nullptr);
    bool isOn() const { return m_on; }
    // Sets the value without signalling (the owner's state changed).
    void setOn(bool on);
    // The track's colour when on; accent unless given.
    void setOnColor(std::optional<QColor> c);
    // The knob's position now: 0 off, 1 on.
    double knobPosition() const;
    QSize sizeHint() const override { return QSize(kWidth, kHeight); }
    static constexpr int kWidth = 50;
    static constexpr int kHeight = 30;

signals:
    void toggled(bool on);

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override { return kHeight / 2.0; }

private:
    bool m_on;
    std::optional<QColor> m_onColor;
    MotionValue* m_knob;
};

class TovraTickBox : public Pressable {
    Q_OBJECT
public:
    explicit TovraTickBox(bool on = false, QWidget* parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    // The fill when ticked; accent unless given.
    void setOnColor(std::optional<QColor> c);
    QColor onColor() const;
    QSize sizeHint() const override { return QSize(kSize, kSize); }
    static constexpr int kSize = 20;

signals:
    void toggled(bool on);

protected:
    void paintContent(QPainter& p) override;

private:
    bool m_on;
    std::optional<QColor> m_onColor;
    MotionValue* m_fill;
};
