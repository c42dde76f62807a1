#pragma once
// The ledger's two charts, painted from plain records in one pass: the
// daily bars of spending (with income caps) and the category donut. Both
// read the palette on every paint, so they follow theme and ambient changes.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QWidget>

#include "ledger/ledger_store.h"
#include "theme/tokens.h"

struct LedgerDonutSegment {
    QColor color;
    QString label;
    qint64 value = 0;
};

// The bars' and marks' colours: the app's accent, stamp and mint. A field
// re-tones all three to its own ink, and spending, today and income would
// be one block of one colour; the grid and labels keep the field's.
const TovraColors& ledgerSeriesColors();

class LedgerBarChart : public QWidget {
    Q_OBJECT
public:
    LedgerBarChart(const QList<LedgerDayTotal>& days, double height, QWidget* parent = nullptr);
    void setDays(const QList<LedgerDayTotal>& days);
    const QList<LedgerDayTotal>& days() const { return m_days; }
    // Draws the chart into p at size (tests paint onto an image).
    void paintChart(QPainter& p, const QSizeF& size) const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QList<LedgerDayTotal> m_days;
};

class LedgerDonutChart : public QWidget {
    Q_OBJECT
public:
    LedgerDonutChart(const QList<LedgerDonutSegment>& segments, double size, const QString& caption, const QString& centerText,
                     QWidget* parent = nullptr);
    void setData(const QList<LedgerDonutSegment>& segments, const QString& centerText);
    void paintChart(QPainter& p, const QSizeF& size) const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QList<LedgerDonutSegment> m_segments;
    QString m_caption, m_center;
};
