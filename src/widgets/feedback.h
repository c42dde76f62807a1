#pragma once
// In-between states of lists and detail pages: TovraSkeleton (shimmering
// placeholder shapes, with presets for lines, a feed and a grid) and
// TovraEmptyState (badge, title, hint and an optional action).
//
// Every skeleton reads its shimmer phase from the one clock, so all of them
// on screen move in step; one shared ticker repaints those on show, and none
// runs with reduced motion (the shapes are then drawn flat).

#include "theme/tokens.h"

#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class TovraSkeleton : public QWidget {
    Q_OBJECT
public:
    // Without a width the shape takes the width it is given; a circle with
    // a width is as tall as it is wide. Radius: the xs radius unless given.
    TovraSkeleton(std::optional<int> width, int height, std::optional<double> radius = std::nullopt,
                  bool circle = false, QWidget* parent = nullptr);
    ~TovraSkeleton() override;

    // Paints only this fraction of its width, from the start edge (bars
    // "across 60 % of the width").
    void setWidthFactor(double f);

    static constexpr int kPeriodMs = 1400;
    // The phase 0..1 of the shimmer at a wall-clock moment (floor modulo).
    static double phaseAt(qint64 epochMs);
    // The phase now, from the app's clock.
    static double phase();
    // Whether the shared ticker runs (off with reduced motion).
    static bool ticking();
    // Whether this skeleton is painted with the moving highlight.
    bool shimmering() const;

    // The base and highlight colours for a palette.
    static QColor baseColor(const TovraColors& c);
    static QColor highlightColor(const TovraColors& c);
    // Where the highlight band starts and ends, in alignment units (-1 the
    // left edge, +1 the right edge).
    static std::pair<double, double> bandAt(double phase) { return {2.4 * phase - 1.8, 2.4 * phase - 0.6}; }

    // A 12 px bar across the width, 10 px, a 12 px bar across 60 %.
    static QWidget* lines(QWidget* parent = nullptr);
    // Three post cards.
    static QWidget* feed(QWidget* parent = nullptr);
    // A grid of tiles: each a shape filling the tile above an 11 px bar.
    static QWidget* grid(int columns, int tiles, double aspect, QMargins padding = QMargins(10, 10, 10, 10),
                         QWidget* parent = nullptr);

    QSize sizeHint() const override;
    double radius() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;

private:
    std::optional<int> m_width;
    int m_height;
    std::optional<double> m_radius;
    bool m_circle;
    double m_factor = 1;
};

class TovraEmptyState : public QWidget {
    Q_OBJECT
public:
    struct Args {
        QString icon;  // a shipped icon name or SVG path elements
        QString title;
        QString hint;         // none when empty
        QString actionLabel;  // a button only with a label and an action
        std::function<void()> action;
        bool compact = false;
    };
    explicit TovraEmptyState(Args args, QWidget* parent = nullptr);

    bool hasAction() const { return m_button != nullptr; }
    class TovraButton* actionButton() const { return m_button; }
    QString title() const { return m_args.title; }
    QString hint() const { return m_args.hint; }

private:
    Args m_args;
    class TovraButton* m_button = nullptr;
};
