#pragma once
// The overview tab: a scrolling column of cards about one month (month row,
// balance and budget, the insight, daily bars, the category share, category
// budgets, the newest entries). It reads the ledger store and renders again
// on every notification; edits go through the entry and plan sheets.

#include <QWidget>

class LedgerInsight;
class QScrollArea;
class QVBoxLayout;

class LedgerHomeTab : public QWidget {
    Q_OBJECT
public:
    explicit LedgerHomeTab(const QString& month, QWidget* parent = nullptr);

    QString month() const { return m_month; }
    // A new month from the page: renders and switches the insight.
    void setMonth(const QString& month);
    int chartRange() const { return m_range; }
    void setChartRange(int range);
    LedgerInsight* insight() const { return m_insight; }
    QScrollArea* scrollArea() const { return m_scroll; }
    int renders() const { return m_renders; }
    // Reads the store again.
    void render();

signals:
    void monthChanged(const QString& month);
    void addRequested();

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    QWidget* monthRow();
    QWidget* overviewCard();
    QWidget* insightCard();
    QWidget* chartCard();
    QWidget* shareCard();
    QWidget* budgetCard();
    QWidget* recentCard();
    void openPlan();

    QString m_month;
    int m_range = 0;
    int m_renders = 0;
    bool m_started = false;
    bool m_renderQueued = false;
    LedgerInsight* m_insight = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
};
