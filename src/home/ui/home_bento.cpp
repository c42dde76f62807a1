/*
 * Places the home cards in a grid, brings each in with a fade and a short rise, and moves the
 * focus between them with the arrow keys. The constructor wraps each built card in a
 * BentoEntrance, and resizeEvent() later matches entrances to placements by index, so the layout
 * has to list the slots in the same order each time. setForm() moves the existing cards and builds
 * none.
 */
#include "home/ui/home_bento.h"

#include "theme/motion.h"
#include "toolkit/motion_timer.h"
#include "toolkit/motion_value.h"
#include "widgets/motion_views.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <cmath>

BentoEntrance::BentoEntrance(int entranceIndex, QWidget* card, QWidget* parent)
    : QWidget(parent), m_index(entranceIndex), m_card(card) {
    card->setParent(this);
    m_value = new MotionValue(this, [this] { sync(); }, 1.0);
    m_delay = new MotionTimer(this);
}

// The pending callback uses m_value, so the delay is stopped before the children go.
BentoEntrance::~BentoEntrance() { m_delay->stop(); }

double BentoEntrance::progress() const { return m_value->value(); }

void BentoEntrance::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_started) return;
    m_started = true;
    // m_started is already set, so a card first shown in lite mode stays at 1 and does not animate
    // on a later show.
    if (TovraMotion::lite()) return;
    m_value->jumpTo(0);
    sync();
    m_delay->start(HomeBentoLayout::entranceDelayMs(m_index), [this] {
        m_value->animate(0, 1, HomeBentoLayout::kEntranceMs, TovraCurves::easeOutQuint());
    });
}

void BentoEntrance::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_card->setGeometry(rect());
    sync();
}

void BentoEntrance::sync() {
    const double t = std::clamp(m_value->value(), 0.0, 1.0);
    MotionLook look;
    look.opacity = t;
    // The shift follows the height, hence the sync() on resize: at 200 high and t = 0.5 the card
    // sits 6 pixels low.
    look.offset = QPointF(0, 0.06 * (1 - t) * height());
    applyMotionLook(this, look);
}

HomeBento::HomeBento(HomeForm form, Builder builder, QWidget* parent) : QWidget(parent), m_form(form) {
    setObjectName(QStringLiteral("home-bento"));
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // The width of 1000 has no effect on the result, as only the slots and entrance indices are
    // read here; resizeEvent() sets the real rectangles.
    const auto placed = HomeBentoLayout::layout(form, 1000);
    for (const HomeCardPlacement& pl : placed) {
        auto* box = new BentoEntrance(pl.entranceIndex, builder(pl.slot, nullptr), this);
        box->setObjectName(QStringLiteral("home-card:") + homeCardName(pl.slot.id) +
                           (pl.slot.key.isEmpty() ? QString() : QLatin1Char(':') + pl.slot.key));
        m_entrances.append(box);
    }
    setFixedHeight(int(std::ceil(gridHeight())));
}

void HomeBento::setForm(HomeForm form) {
    if (form == m_form) return;
    m_form = form;
    setFixedHeight(int(std::ceil(gridHeight())));
    // Two forms may share a height, and then no resize would follow, so the handler is called
    // directly to place the cards for the new form.
    QResizeEvent e(size(), size());
    resizeEvent(&e);
}

double HomeBento::gridHeight() const { return homeGridHeight(HomeBentoLayout::table(m_form)); }

int HomeBento::heightForWidth(int) const { return int(std::ceil(gridHeight())); }

QSize HomeBento::sizeHint() const { return QSize(600, heightForWidth(600)); }

void HomeBento::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const auto placed = HomeBentoLayout::layout(m_form, width());
    for (int i = 0; i < placed.size() && i < m_entrances.size(); ++i) {
        const QRectF r = placed[i].rect;
        // Whole pixels on both edges, so the gaps stay even.
        const int x0 = int(std::round(r.left())), x1 = int(std::round(r.right()));
        // Edges from 10.4 to 110.6 become 10 and 111, a width of 101. Rounding the width of 100.2
        // by itself would end the card at 110.
        m_entrances[i]->setGeometry(x0, int(std::round(r.top())), x1 - x0, int(std::round(r.height())));
    }
}

bool HomeBento::moveFocus(int key) {
    QWidget* focus = QApplication::focusWidget();
    BentoEntrance* from = nullptr;
    for (BentoEntrance* e : m_entrances)
        if (focus && e->isAncestorOf(focus)) from = e;
    if (!from) return false;
    const QPointF c = from->geometry().center();
    auto focusable = [](BentoEntrance* e) {
        for (QWidget* w : e->findChildren<QWidget*>())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) return true;
        return false;
    };
    BentoEntrance* best = nullptr;
    double bestScore = 0;
    for (BentoEntrance* e : m_entrances) {
        if (e == from || !focusable(e)) continue;
        const QPointF d = e->geometry().center() - c;
        // Positive when the other card lies in the direction of the key, so cards behind or level
        // with this one are skipped below.
        const double along = key == Qt::Key_Left ? -d.x() : key == Qt::Key_Right ? d.x() : key == Qt::Key_Up ? -d.y() : d.y();
        const double across = key == Qt::Key_Left || key == Qt::Key_Right ? std::abs(d.y()) : std::abs(d.x());
        if (along <= 1) continue;
        // Sideways distance counts double: for Right, a card 300 away in line scores 300 and beats
        // one 200 right and 80 down, which scores 360. On a tie the earlier entrance stays.
        const double score = along + 2 * across;
        if (!best || score < bestScore) {
            best = e;
            bestScore = score;
        }
    }
    if (!best) return false;
    // The first control of that card that takes the focus.
    for (QWidget* w : best->findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

void HomeBento::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    // When no card can take the focus, the key goes on to the base handler, which leaves it to the
    // parent.
    if ((k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down) && moveFocus(k)) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
