#pragma once
// Views of the relationship report: the radar and the attachment plane
// (painted from kei/kei_figures.h, repainted only when their values change),
// the hero block that puts the radar beside the text from 560 wide, the
// summary strip of four or two columns, and the labelled bars.

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <cmath>
#include <functional>

#include "kei/kei_report_rules.h"
#include "theme/tokens.h"

class QPainter;
class TovraLabel;
class TovraProgressBar;

// The five-axis radar: the user's shape over the archetype's dashed one.
struct KeiRadarSpec {
    QList<double> values;
    QList<double> prototypeVec;
    QStringList labels;
    QColor accent;
    QColor labelColor;
    QColor gridColor;
    bool operator==(const KeiRadarSpec&) const = default;
};
void paintKeiRadar(QPainter& p, const QSizeF& size, const KeiRadarSpec& spec);

struct KeiPlaneSpec {
    double anxiety = 0, avoidance = 0, anxietySe = 0, avoidanceSe = 0;
    QColor accent, ink, inkSoft, line, danger, safe;
    // A NaN differs from everything, itself included.
    bool operator==(const KeiPlaneSpec&) const = default;
};
void paintKeiPlane(QPainter& p, const QSizeF& size, const KeiPlaneSpec& spec);

class KeiRadarView : public QWidget {
    Q_OBJECT
public:
    // Colours other than the accent come from the palette (inkSoft, line).
    KeiRadarView(QList<double> values, QList<double> prototypeVec, QStringList labels, QColor accent,
                 QWidget* parent = nullptr);
    const KeiRadarSpec& spec() const { return m_spec; }
    int paints() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void setSpec(const KeiRadarSpec& spec);
    KeiRadarSpec m_spec;
    int m_paints = 0;
};

// The adult-attachment plane at width : height = 155 : 137.
class KeiPlaneView : public QWidget {
    Q_OBJECT
public:
    KeiPlaneView(double anxiety, double avoidance, double anxietySe, double avoidanceSe, QColor accent,
                 QWidget* parent = nullptr);
    const KeiPlaneSpec& spec() const { return m_spec; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(std::round(w * 137.0 / 155.0)); }
    QSize sizeHint() const override { return QSize(310, heightForWidth(310)); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void restyle();
    KeiPlaneSpec m_spec;
};

// The hero's text beside the 210 × 210 radar from 560 wide, else above it.
class KeiHeroBlock : public QWidget {
    Q_OBJECT
public:
    KeiHeroBlock(QWidget* info, QWidget* radar, QWidget* parent = nullptr);
    bool sideBySide() const { return KeiReport::heroSideBySide(width()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(210, heightForWidth(210)); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* m_info;
    QWidget* m_radar;
};

// The four summary cells in 4 columns from 620 wide, else 2.
class KeiTelemetryStrip : public QWidget {
    Q_OBJECT
public:
    explicit KeiTelemetryStrip(const QList<KeiReport::Cell>& cells, QWidget* parent = nullptr);
    int columns() const { return KeiReport::telemetryColumns(width()); }
    const QList<QWidget*>& cellViews() const { return m_cells; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(640, heightForWidth(640)); }
    QSize minimumSizeHint() const override { return QSize(160, heightForWidth(160)); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int cellHeight() const;
    QList<QWidget*> m_cells;
};

using KeiColorFn = std::function<QColor(const TovraColors&)>;

// A label and value over a 6-high track; the value shows at the right.
// name: object-name stem of the bar ("<name>-bar") and the value ("<name>-value").
QWidget* keiBar(const QString& name, const QString& label, const QString& value, double fraction, KeiColorFn fill);
