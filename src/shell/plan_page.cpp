/*
 * Builds the Plan tab's widgets once in the constructor and afterwards changes just the column's
 * margins and the height of the card row. The numbers come from metricsFor, a pure function of
 * width and navigation style. relayout feeds it the layout published by the enclosing scope, and
 * runs on construction, resize, show and a change of that scope.
 */
#include "shell/plan_page.h"

#include "calendar/ui/calendar_today_card.h"
#include "home/ui/cards/home_cards.h"
#include "theme/ui/layout_scope.h"
#include "widgets/field_scope.h"
#include "widgets/figures.h"
#include "widgets/window_insets.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

PlanPage::Metrics PlanPage::metricsFor(double width, bool sideNav) {
    Metrics m;
    m.contentMax = width >= 780 ? 1120 : 760;
    // The minimum margin, or half the spare width once that is larger. At 1200 it is max(32, 40) =
    // 40, leaving 1120; at 390 the spare is negative, so 20 holds and 350 is left.
    m.side = std::max(width >= 700 ? 32.0 : 20.0, (width - m.contentMax) / 2);
    m.top = width >= 700 ? 56 : 24;
    m.bottom = sideNav ? 56 : 128;
    const double content = std::max(0.0, width - 2 * m.side);
    // A content width of 350 gives 252, raised to 300; 460 gives 331.2; 1120 gives 806.4, cut to
    // 360.
    m.cardsHeight = std::clamp(0.72 * content, 300.0, 360.0);
    return m;
}

PlanPage::PlanPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("plan-page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(new TovraBackground(m_scroll, QColor(Qt::transparent)));

    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setSpacing(0);
    m_column->addWidget(new TovraPageTitle(QStringLiteral("计划"), QString()));
    m_column->addSpacing(28);
    m_today = new TovraFieldScope(FieldTone::light, new CalendarTodayCard);
    m_today->setObjectName(QStringLiteral("plan-today"));
    m_today->setMinimumHeight(160);
    m_column->addWidget(m_today);
    m_column->addSpacing(28);
    m_cardsRow = new QWidget;
    auto* row = new QHBoxLayout(m_cardsRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    m_todo = new TodoHomeCard(true);
    m_ledger = new LedgerHomeCard;
    row->addWidget(m_todo, 1);
    row->addWidget(m_ledger, 1);
    m_column->addWidget(m_cardsRow);
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    relayout();
}

void PlanPage::relayout() {
    const TovraLayoutScope* scope = TovraLayoutScope::maybeOf(this);
    // Without a scope above the page, as can happen during construction, the window's width is
    // used.
    const double w = scope ? scope->layout().width : window()->width();
    m_metrics = metricsFor(w, scope && scope->layout().hasSideNav);
    const int side = int(m_metrics.side);
    // Below the window's title band.
    m_column->setContentsMargins(side, int(m_metrics.top) + TovraWindowInsets::top(), side, int(m_metrics.bottom));
    m_cardsRow->setFixedHeight(int(m_metrics.cardsHeight));
}

void PlanPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

void PlanPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Looked up on show, since the page may get its place in the tree after construction; the
    // unique connection keeps repeated shows from stacking calls.
    if (auto* scope = TovraLayoutScope::maybeOf(this))
        connect(scope, &TovraLayoutScope::changed, this, &PlanPage::relayout, Qt::UniqueConnection);
    relayout();
}
