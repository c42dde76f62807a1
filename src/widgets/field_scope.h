#pragma once
// A subtree on a coloured field: its palette re-toned for one of the field
// tones, so text, icons, the cursor and every painted control below stay
// readable on the fill.

#include "theme/field_tone.h"

#include <QWidget>
#include <optional>

class TovraFieldScope : public QWidget {
    Q_OBJECT
public:
    explicit TovraFieldScope(FieldTone tone, QWidget* child = nullptr, QWidget* parent = nullptr);
    void setTone(FieldTone tone);
    FieldTone tone() const { return m_tone; }
    // Paint the field's fill behind the child (the scope itself is only a
    // palette otherwise).
    void setPaintsFill(bool on);

    // The tone of the nearest scope above w (w included), or none.
    static std::optional<FieldTone> toneOf(const QWidget* w);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void apply();
    FieldTone m_tone;
    bool m_fill = false;
    bool m_applying = false;
};
