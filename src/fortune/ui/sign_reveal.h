#pragma once
// The small views that bring the sign card to life: the staged fade and rise
// of the front's items, the handwritten title, the stamped seal, the plain
// skeleton bars, the overlay with the circling beam and the sparkles, the
// aura painter and the "已回签" mark. Each reads the dialog controller's
// motion values; at rest each paints its plain end state.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class SignDialogController;
class QPainter;

// Fades its child in and lifts it into place inside the item's reveal
// window; at rest the child paints plainly.
class SignRevealItem : public QWidget {
    Q_OBJECT
public:
    SignRevealItem(SignDialogController* controller, QWidget* child, int delayMs, double rise,
                   QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    double local() const;

private:
    void sync();
    bool isStill() const;
    QPointer<SignDialogController> m_controller;
    QWidget* m_child;
    int m_delayMs;
    double m_rise;
};

// The reading's title written from left to right (display 23, bold, two
// lines at most, ellipsis), its leading edge a soft fade.
class SignWritingTitle : public QWidget {
    Q_OBJECT
public:
    SignWritingTitle(SignDialogController* controller, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    double progress() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(40, 30); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QPointer<SignDialogController> m_controller;
    QString m_text;
    bool m_lastDrawnPartial = false;
};

// The red seal of the level, stamped on at the start of a reveal.
class SignSeal : public QWidget {
    Q_OBJECT
public:
    SignSeal(SignDialogController* controller, bool compact, QWidget* parent = nullptr);
    void setLevel(const QString& level);
    QString level() const { return m_level; }
    double progress() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QPointer<SignDialogController> m_controller;
    bool m_compact;
    QString m_level;
    bool m_lastDrawnPartial = false;
};

// A still placeholder bar: a fixed width, or a fraction of the parent's
// width placed at the left, or the full width.
class SignSkeletonBar : public QWidget {
    Q_OBJECT
public:
    struct Size {
        int width = 0;          // used when no factor and not fill
        double widthFactor = 0; // fraction of the available width
        int height = 10;
        bool fill = false;
    };
    explicit SignSkeletonBar(const Size& size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QRectF barRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    Size m_size;
};

// Over the whole card, ignoring the pointer: the circling beam and the
// sparkle burst of a reveal (a turning card adds its light bands itself).
class SignCardOverlay : public QWidget {
    Q_OBJECT
public:
    SignCardOverlay(SignDialogController* controller, std::function<double()> radius, QWidget* parent = nullptr);
    // Whether anything is drawn at the controller's current values.
    bool drawsSomething() const;
    // What it draws, in its own coordinates (a turning card paints it over its picture).
    void paintOn(QPainter& p) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<SignDialogController> m_controller;
    std::function<double()> m_radius;
    bool m_drew = false;
};

// The aura's still picture for a box of that size in that colour: the soft
// disc, 24 rays and 16 dots on a golden-angle spiral.
void paintSignAura(QPainter& p, const QSizeF& box, const QColor& color);

// "已回签": a small tilted ink stamp.
class SignReflectedStamp : public QWidget {
    Q_OBJECT
public:
    explicit SignReflectedStamp(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(52, 22); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
};
