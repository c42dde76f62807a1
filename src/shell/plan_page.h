#pragma once
// The Plan tab: the page title, the calendar's today card, then the planner
// and ledger cards side by side, in a column centred at most 1120 (or 760)
// wide.

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

class PlanPage : public QWidget {
    Q_OBJECT
public:
    explicit PlanPage(QWidget* parent = nullptr);

    struct Metrics {
        double contentMax = 760;
        double side = 20;
        double top = 24;
        double bottom = 128;
        double cardsHeight = 300;
    };
    // The layout for a page width; sideNav: the navigation is beside the
    // page, not a bar over its foot.
    static Metrics metricsFor(double width, bool sideNav);
    Metrics metrics() const { return m_metrics; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* todayCard() const { return m_today; }
    QWidget* todoCard() const { return m_todo; }
    QWidget* ledgerCard() const { return m_ledger; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void relayout();
    Metrics m_metrics;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_column;
    QWidget* m_today;
    QWidget* m_cardsRow;
    QWidget* m_todo;
    QWidget* m_ledger;
};
