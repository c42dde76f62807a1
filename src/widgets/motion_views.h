#pragma once
// Small views that make content arrive gently, each usable around any child
// widget: a staggered column, a reveal, a pop, a column whose keyed rows grow
// in and shrink out, and the shared-element hero. While a child moves it is
// drawn as a picture of itself (faded, scaled, moved) through a graphics
// effect on its wrapper; at rest the effect is gone and the live child paints
// plainly. All of them run on the motion layer, so reduced motion shows every
// child at rest from the first frame.

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class MotionValue;
class Navigator;
class QVBoxLayout;

// How a wrapped view is drawn at one moment.
struct MotionLook {
    double opacity = 1;
    double scale = 1;  // about the centre
    QPointF offset;    // logical pixels
    bool atRest() const { return opacity >= 1 && scale == 1 && offset.isNull(); }
};

// Draws its widget (children included) as one picture with a look. Used on
// wrappers only: a control's own effect stays untouched inside.
class TovraMotionEffect : public QGraphicsEffect {
public:
    explicit TovraMotionEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    void setLook(const MotionLook& look);
    const MotionLook& look() const { return m_look; }
    // The widget stays as it is while it moves: its picture is taken on the
    // first frame and reused, instead of painting the widget every frame.
    void setStill(bool on);
    // A still widget pictured now (on a tap, say) rather than on its first
    // frame; nothing when it has no size yet or a picture of its size.
    void takePicture(QWidget* w);
    // A picture of the still widget taken by its owner (at rest, before this
    // effect was installed; transparent where the widget paints nothing).
    void setPicture(QPixmap pm);
    QRectF boundingRectFor(const QRectF& r) const override;

protected:
    void draw(QPainter* p) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    MotionLook m_look;
    bool m_still = false;
    QPixmap m_shot;
    QPoint m_shotAt;
};

// w and its children as a still motion effect pictures them: no background,
// transparent where nothing paints (w itself not drawn through an effect).
QPixmap motionPictureOf(QWidget* w);

// Puts the look on w: installs the effect while the look moves, removes it
// once the look is at rest (w is then painted plainly). `still`: w does not
// change while it moves (see TovraMotionEffect::setStill).
void applyMotionLook(QWidget* w, const MotionLook& look, bool still = false);
// The look w is drawn with now (at rest when it has none).
MotionLook motionLookOf(const QWidget* w);

// A column whose children rise and fade in one after another when it is
// first shown. The timing is fixed at creation; children added later follow
// the same clock, so once it has run they appear at rest. It never replays.
class TovraStagger : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double rise = 10;
        double shift = 0;
        int itemMs = 220;
        int stepMs = 28;
        bool animate = true;
    };
    explicit TovraStagger(const QList<QWidget*>& children = {}, QWidget* parent = nullptr);
    TovraStagger(const QList<QWidget*>& children, const Options& options, QWidget* parent = nullptr);

    void addChild(QWidget* child);
    int count() const { return int(m_slots.size()); }
    // n x step + item - step, with n taken as 1 when there are no children.
    int totalMs() const { return m_totalMs; }
    // The look of child i now.
    MotionLook lookOf(int i) const;
    bool isRunning() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void sync();

    Options m_options;
    int m_totalMs = 0;
    bool m_started = false;
    MotionValue* m_controller;
    QVBoxLayout* m_box;
    QList<QWidget*> m_slots;
};

// One child that rises and fades in after a delay, once, when first shown.
class TovraReveal : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double dy = 8;
        double dx = 0;
        int delayMs = 0;
        int durationMs = 220;
        bool enabled = true;
    };
    explicit TovraReveal(QWidget* child, QWidget* parent = nullptr);
    TovraReveal(QWidget* child, const Options& options, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // 0..1 after the delay (0 during it).
    double progress() const;
    MotionLook look() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void sync();
    Options m_options;
    bool m_started = false;
    MotionValue* m_controller;
    QPointer<QWidget> m_child;
};

// One child that pops in with a scale from 0.72 when first shown with motion
// allowed; with reduced motion it waits at rest for the first moment motion
// is allowed again.
class TovraPop : public QWidget {
    Q_OBJECT
public:
    explicit TovraPop(QWidget* child, QWidget* parent = nullptr, double fromScale = 0.72, bool enabled = true);

    QWidget* child() const { return m_child; }
    bool started() const { return m_started; }
    MotionLook look() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void maybeStart();
    void sync();
    double m_from;
    bool m_enabled;
    bool m_started = false;
    MotionValue* m_controller;
    QPointer<QWidget> m_child;
};

// A column of keyed rows: a new key grows and fades in (200 ms), a removed
// one shrinks and fades out (160 ms) in its old place, kept keys stay as
// they are. The column owns its children; a removed child is deleted once
// its exit ends, unless it is handed back in the meantime.
class TovraAnimatedColumn : public QWidget {
    Q_OBJECT
public:
    struct Child {
        QString key;
        QWidget* widget = nullptr;
    };
    static constexpr int exitMs = 160;

    explicit TovraAnimatedColumn(const QList<Child>& children = {}, QWidget* parent = nullptr, int enterMs = 200);
    ~TovraAnimatedColumn() override;

    // instant: rows come and go at once, as under reduced motion (a view's
    // first fill, which has nothing to animate from).
    void setChildren(const QList<Child>& children, bool instant = false);
    // Keys in display order, leaving rows included.
    QStringList keys() const;
    bool isLeaving(const QString& key) const;
    // The row's animation value (1 at rest; entering 0 -> 1, leaving 1 -> 0).
    double rowValue(const QString& key) const;
    // The row widget of a key (its child sits inside), or null.
    QWidget* rowOf(const QString& key) const;
    QWidget* childOf(const QString& key) const;

    struct Entry;

private:
    void relayout();
    void startEntry(const std::shared_ptr<Entry>& e, bool leaving);
    void dropRow(const std::shared_ptr<Entry>& e, const QList<QWidget*>& keepAlive);

    int m_enterMs;
    QVBoxLayout* m_box;
    QList<std::shared_ptr<Entry>> m_entries;
};

// One child at a time. A new child fades in (ease-out) while the old one
// fades out beneath it in its place (ease-in, taking no input), both over the
// same duration; while both show the switcher is at least as tall as the old
// one, then as tall as the new child. The old child is deleted once it has
// faded. Reduced motion switches at once.
class TovraCrossFade : public QWidget {
    Q_OBJECT
public:
    explicit TovraCrossFade(int durationMs, QWidget* parent = nullptr);

    // Takes ownership; animate false switches at once (a first fill).
    void setChild(QWidget* child, bool animate = true);
    QWidget* child() const { return m_child; }
    bool isRunning() const;
    // The new child's and the old picture's opacity now (1 and 0 at rest).
    double incomingOpacity() const;
    double outgoingOpacity() const;

private:
    void sync();
    void dropOutgoing();
    int m_durationMs;
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_outgoing;
    QVBoxLayout* m_box;
    MotionValue* m_t;
};

// A shared element: between two routes, a hero whose tag matches a hero on
// the route below flies from one place to the other while the route opens,
// and back when it closes, drawn from a picture of the destination's child
// with an opacity of 0.92 -> 1 on fast-out-slow-in. With reduced motion it is
// just its child.
class TovraHero : public QWidget {
    Q_OBJECT
public:
    TovraHero(const QString& tag, QWidget* child, QWidget* parent = nullptr);
    ~TovraHero() override;

    static QString tagOf(const QString& prefix, const QString& id) { return prefix + QStringLiteral("::") + id; }

    QString tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }
    QWidget* child() const { return m_child; }
    // Off: this hero takes no part in flights (pages of a pager off screen).
    void setFlightEnabled(bool on) { m_flightEnabled = on; }
    bool flightEnabled() const { return m_flightEnabled; }
    // Whether a flight is drawing this hero's place right now.
    bool inFlight() const;

    // Flights running now on any navigator (tests).
    static int flightCount();
    // The flying rectangle of the first running flight, in the navigator's
    // coordinates (empty when none).
    static QRectF currentFlightRect();
    // Follows a navigator's transitions; heroes do it themselves when shown.
    static void attach(Navigator* nav);

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString m_tag;
    QPointer<QWidget> m_child;
    bool m_flightEnabled = true;
};
