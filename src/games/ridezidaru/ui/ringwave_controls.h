#pragma once
// The ring-wave game's small controls, drawn for its dark pond board: the
// charge dot, the circular labelled button, the pill start button, the
// heavy-knock button, the level tile and chapter row of the level select,
// the dark water overlay that carries the level select and end card, and
// the sideways shake of the knock button. Their colours belong to the pond
// scene, so they look the same in the light and the dark theme.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "theme/text_style.h"
#include "widgets/pressable.h"

class MotionValue;
class Notifier;

namespace RingLook {
inline constexpr QRgb gold = 0xFFE3B878;
inline constexpr QRgb paper = 0xFFF2E9D8;
inline constexpr QRgb mint = 0xFFA9F5E6;
inline constexpr QRgb deepWater = 0xFF030A0B;
inline constexpr QRgb coral = 0xFFFF9E7A;
QColor at(QRgb rgb, double alpha);
// The game's serif face: "Songti SC" and its fallbacks.
QStringList serifFamilies();
TovraTextStyle serif(double size, const QColor& color, int weight = 600, double letterSpacing = 0);
TovraTextStyle sans(double size, const QColor& color, int weight = 500, double letterSpacing = 0);
}  // namespace RingLook

// One dot of the HUD's charge row: filled 6 s wide with a glow, hollow 5 s;
// the change animates over 220 ms.
class RingChargeDot : public QWidget {
    Q_OBJECT
public:
    explicit RingChargeDot(bool filled, double scale, QWidget* parent = nullptr);
    void setFilled(bool filled);
    bool filled() const { return m_filled; }
    void setScale(double scale);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_filled;
    double m_scale;
    MotionValue* m_fill;
};

// A circle with a short label (or an icon), a faint gold ring on dark water.
// Taps reach the handler also while disabled: the page checks its own rules.
class RingCircleButton : public Pressable {
    Q_OBJECT
public:
    RingCircleButton(const QString& label, double diameter, double scale, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // SVG path elements or a shipped icon name instead of the label.
    void setIcon(const QString& svg, const QColor& color);
    void setDisabledLook(bool disabled);
    bool disabledLook() const { return m_disabled; }
    void setMetrics(double diameter, double scale);
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    double surfaceOpacity() const override;
    double surfaceRadius() const override { return m_diameter / 2; }

private:
    QString m_label;
    QString m_icon;
    QColor m_iconColor;
    double m_diameter;
    double m_scale;
    bool m_disabled = false;
    MotionValue* m_opacity;
};

// The title's pill button: serif label with wide letter spacing, a gold rim
// and glow. Without a handler it shows at 0.55 and takes no taps.
class RingPrimaryButton : public Pressable {
    Q_OBJECT
public:
    RingPrimaryButton(const QString& label, double scale, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setScale(double scale);
    void setHasHandler(bool on);
    bool hasHandler() const { return m_hasHandler; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    double surfaceOpacity() const override { return m_hasHandler ? 1.0 : 0.55; }
    double surfaceRadius() const override { return height() / 2.0; }
    TovraShadows surfaceShadows() const override;

private:
    QString m_label;
    double m_scale;
    bool m_hasHandler = true;
};

// The heavy-knock button: a dark round shell with a gold rim whose glow
// follows the state, a ring drawn by the page inside it, and two labels.
// It reports raw presses: down, up and cancel (a keyboard activation is a
// press followed by a release).
class RingKnockButton : public Pressable {
    Q_OBJECT
public:
    enum class Glow { rest, coaching, held };
    RingKnockButton(double diameter, double scale, QWidget* parent = nullptr);

    void setMetrics(double diameter, double scale);
    void setRingPainter(std::function<void(QPainter&, QSizeF)> ring) { m_ring = std::move(ring); }
    // The glow state and, while coaching, the pulse 0..1.
    void setGlow(Glow g, double pulse = 0);
    Glow glow() const { return m_glow; }
    void setHeld(bool held);
    void setAvailable(bool available);
    bool available() const { return m_available; }
    void setSubLabel(const QString& text, bool coaching);
    QString subLabel() const { return m_sub; }
    // The sideways shake, in logical px.
    void setShakeOffset(double px);
    double shakeOffset() const { return m_shake; }
    QSize sizeHint() const override;
    QTransform contentTransform() const override;

signals:
    void pressedDown();
    void releasedUp();
    void cancelled();

protected:
    void paintContent(QPainter& p) override;
    double surfaceOpacity() const override;
    double surfaceRadius() const override { return m_diameter / 2; }
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    double m_diameter;
    double m_scale;
    Glow m_glow = Glow::rest;
    double m_pulse = 0;
    bool m_held = false;
    bool m_available = true;
    bool m_down = false;
    QString m_sub = QStringLiteral("3");
    bool m_coaching = false;
    double m_shake = 0;
    MotionValue* m_heldScale;
    MotionValue* m_opacity;
    std::function<void(QPainter&, QSizeF)> m_ring;
};

// One tile of the level select: number, name and its mark (lock, stars or
// tick); locked tiles are faint and take no taps.
class RingLevelTile : public Pressable {
    Q_OBJECT
public:
    enum class Mark { none, lock, stars, tick };
    RingLevelTile(int number, const QString& name, double scale, QWidget* parent = nullptr);
    void setState(bool unlocked, bool current, bool completed, int stars);
    bool unlocked() const { return m_unlocked; }
    Mark mark() const;
    QString markText() const;
    void setScale(double scale);
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    double surfaceOpacity() const override { return m_unlocked ? 1.0 : 0.42; }
    double surfaceRadius() const override;

private:
    int m_number;
    QString m_name;
    double m_scale;
    bool m_unlocked = false;
    bool m_current = false;
    bool m_completed = false;
    int m_stars = 0;
};

// A chapter's header line in the level select: title, done count and the
// fold arrow.
class RingChapterRow : public Pressable {
    Q_OBJECT
public:
    RingChapterRow(const QString& title, double scale, QWidget* parent = nullptr);
    void setState(const QString& doneText, bool open);
    bool isOpen() const { return m_open; }
    QString doneText() const { return m_done; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override { return 8; }

private:
    QString m_title;
    QString m_done;
    bool m_open = false;
    double m_scale;
};

// The dark water that carries the level select and the end card: fills its
// parent, fades in over 300 ms (ease-out cubic) when first shown, darkens to
// 0.93 and swallows every tap; the content fades in with it.
class RingWaterOverlay : public QWidget {
    Q_OBJECT
public:
    explicit RingWaterOverlay(QWidget* parent = nullptr);
    // The content: placed by `place` on every resize (centred by default).
    void setContent(QWidget* content, std::function<QRect(QSize)> place = {});
    QWidget* content() const { return m_content; }
    double value() const;
    // Rounds the darkening to the board's corners.
    void setCornerRadius(double r) {
        m_radius = r;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void sync();
    void relayout();
    MotionValue* m_v;
    double m_radius = 0;
    bool m_started = false;
    QPointer<QWidget> m_content;
    std::function<QRect(QSize)> m_place;
};

// The knock button's shake: while the frame clock is before `shakeUntil`,
// an offset of sin(72 t) * 5 px fading linearly over the last 0.36 s. It
// listens to the frame notifier only while a shake lasts and reports only
// changed offsets.
class RingShake : public QObject {
    Q_OBJECT
public:
    static constexpr double kSeconds = 0.36;
    RingShake(Notifier* frame, std::function<double()> clock, std::function<void(double)> onOffset,
              QObject* parent = nullptr);
    void setShakeUntil(double until);
    double offset() const { return m_offset; }
    bool listening() const { return m_listening; }
    double shakeOffset() const;

private:
    void syncListener();
    void stop();
    void onFrame();

    QPointer<Notifier> m_frame;
    std::function<double()> m_clock;
    std::function<void(double)> m_onOffset;
    double m_until = 0;
    double m_offset = 0;
    bool m_listening = false;
    QMetaObject::Connection m_conn;
};
