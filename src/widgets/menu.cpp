/*
 * Shows a list of choices on a popup route and hands the chosen id back through a coroutine. The
 * two public functions turn an anchor or a global point into a rectangle in navigator coordinates;
 * runTovraMenu() pushes a route that builds a MenuLayer and waits. The layer places the glass list
 * when it is resized, and closes its route with a row's id, or without a result on a press outside
 * the list. That close resumes the waiting caller.
 */
#include "widgets/menu.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/window_insets.h"

TovraMenuRow::TovraMenuRow(const TovraMenuItem& item, bool checked, int height, QWidget* parent)
    : Pressable(parent), m_item(item), m_checked(checked) {
    setObjectName(item.objectName.isEmpty() ? item.id : item.objectName);
    setAccessibleName(item.label);
    setFixedHeight(height);
    PressableStyle s;
    s.pressedScale = 0.98;
    s.radius = 10;
    s.hoverLift = 0;
    s.hoverShadow = false;
    setStyle(s);
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TovraMenuRow::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered() || hasFocusRing()) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.surface2);
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 10, 10);
    }
    // A coloured row: a 24 px square from x = 12 to 36, then the label at 46. The dot wins over an
    // icon; with neither, the square stays bare. The label leaves 30 px on the right for the
    // check, or 10 without one, so at width 120 a checked row has 44 px of text.
    if (m_item.color) {
        const QColor tone = *m_item.color;
        const QRectF box(12, height() / 2.0 - 12, 24, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(tone, 40));
        p.drawRoundedRect(box, 7, 7);
        if (m_item.dot) {
            p.setBrush(tone);
            p.drawEllipse(box.center(), 4, 4);
        } else if (!m_item.icon.isEmpty()) {
            AppIcon::paint(p, box.adjusted(5, 5, -5, -5), m_item.icon, tone);
        }
        const TovraTextStyle st = TovraContext::body(c, {.color = tone, .size = 13, .weight = 700});
        TovraText::paint(p, QRectF(46, 0, width() - 46 - (m_checked ? 30 : 10), height()), m_item.label, st,
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
        if (m_checked) AppIcon::paint(p, QRectF(width() - 28, height() / 2.0 - 8, 16, 16), QStringLiteral("check"), tone);
        return;
    }
    const QColor ink = m_checked ? c.accentInk : c.ink;
    double x = 12;
    if (!m_item.icon.isEmpty()) {
        AppIcon::paint(p, QRectF(x, height() / 2.0 - 8, 16, 16), m_item.icon, ink);
        x += 24;
    }
    const TovraTextStyle st = TovraContext::body(c, {.color = ink, .size = 13, .weight = m_checked ? 600 : 400});
    // The 30 px for the check stay reserved even when it is absent, so label width does not depend
    // on the choice. At width 120 that leaves 54 px after an icon, 78 without.
    TovraText::paint(p, QRectF(x, 0, width() - x - 30, height()), m_item.label, st,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    if (m_checked) AppIcon::paint(p, QRectF(width() - 28, height() / 2.0 - 8, 16, 16), QStringLiteral("check"), c.accentInk);
}

void TovraMenuRow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
        // The cast stops the move at the ends of the list: a neighbour in the focus chain that is
        // not a menu row gets no focus. The key is accepted all the same.
        if (QWidget* w = e->key() == Qt::Key_Down ? nextInFocusChain() : previousInFocusChain();
            w && qobject_cast<TovraMenuRow*>(w))
            w->setFocus(Qt::TabFocusReason);
        e->accept();
        return;
    }
    Pressable::keyPressEvent(e);
}

namespace {

// Covers the navigator; the list sits under the anchor, a tap elsewhere closes.
class MenuLayer : public QWidget {
public:
    MenuLayer(QRect anchor, const QList<TovraMenuItem>& items, const QString& current, const TovraMenuArgs& args,
              bool atPoint = false)
        : m_anchor(anchor), m_args(args), m_atPoint(atPoint) {
        setObjectName(QStringLiteral("tovraMenu"));
        auto* list = new QWidget;
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 4, 0, 4);
        col->setSpacing(0);
        for (const TovraMenuItem& item : items) {
            auto* row = new TovraMenuRow(item, item.id == current, args.rowHeight, list);
            QPointer<MenuLayer> self(this);
            const QString id = item.id;
            connect(row, &Pressable::activated, this, [self, id] {
                if (self) tovraCloseRoute(self, id);
            });
            col->addWidget(row);
            m_rows.append(row);
        }
        m_glass = new TovraFloatingGlass(list, 14, this);
        m_glass->setPadding(QMargins(0, 0, 0, 0));
        // The 8 is the column's top and bottom margin of 4 each; three rows of 38 give 122. Keep
        // it in step with setContentsMargins().
        m_height = int(items.size()) * args.rowHeight + 8;
        // The navigator focuses the layer once it is up: the current row takes it.
        for (TovraMenuRow* r : m_rows)
            if (r->checked()) setFocusProxy(r);
        if (!focusProxy() && !m_rows.isEmpty()) setFocusProxy(m_rows.first());
    }
    void focusFirst() {
        for (TovraMenuRow* r : m_rows)
            if (r->checked()) return r->setFocus(Qt::TabFocusReason);
        if (!m_rows.isEmpty()) m_rows.first()->setFocus(Qt::TabFocusReason);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (m_atPoint) {
            // The inner max keeps the upper bound from falling below 4, which std::clamp does not
            // allow. Vertically the list flips above the point when it would pass the bottom:
            // height 600, list 122, point at 500 gives 622 > 596, so the top moves to 378.
            const int px = std::clamp(m_anchor.left(), 4, std::max(4, width() - m_args.width - 4));
            int py = m_anchor.top();
            if (py + m_height > height() - 4) py = std::max(TovraWindowInsets::top() + 4, m_anchor.top() - m_height);
            m_glass->setGeometry(px, py, m_args.width, m_height);
            return;
        }
        // QRect::right() and bottom() are the last pixel inside, hence the + 1. An anchor at x =
        // 700, 40 wide, has right() 739, so a 120 px list starts at 620 and both end together.
        // When there is no room below, the list goes above the anchor with the same gap, but not
        // higher than 4 px under the title band.
        const int x = std::clamp(m_anchor.right() + 1 - m_args.width, 4, std::max(4, width() - m_args.width - 4));
        int y = m_anchor.bottom() + 1 + m_args.gap;
        if (y + m_height > height() - 4) y = std::max(TovraWindowInsets::top() + 4, m_anchor.top() - m_args.gap - m_height);
        m_glass->setGeometry(x, y, m_args.width, m_height);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (!m_glass->geometry().contains(e->position().toPoint())) tovraCloseRoute(this);
    }
    void showEvent(QShowEvent*) override { focusFirst(); }

private:
    QRect m_anchor;
    TovraMenuArgs m_args;
    bool m_atPoint = false;
    TovraFloatingGlass* m_glass;
    QList<TovraMenuRow*> m_rows;
    int m_height = 0;
};

}  // namespace

namespace {
// The arguments are taken by value because they must outlive the caller's statement while this
// coroutine is suspended; the route's builder holds its own copies.
QCoro::Task<std::optional<QString>> runTovraMenu(Navigator* nav, QRect rect, bool atPoint, QList<TovraMenuItem> items,
                                                 QString current, TovraMenuArgs args) {
    Route::Options o;
    o.name = QStringLiteral("menu");
    o.kind = Route::Kind::Menu;
    o.barrierColor = QColor(0, 0, 0, 0);
    o.barrierDismissible = true;
    o.fillArea = true;
    o.forwardMs = TovraMotion::reduced() ? 0 : 160;
    o.reverseMs = TovraMotion::reduced() ? 0 : 120;
    Route* route = new Route(o, [rect, items, current, args, atPoint](Route&) {
        return new MenuLayer(rect, items, current, args, atPoint);
    });
    nav->push(route);
    const QVariant result = co_await tovraAwaitRoute(route);
    // An invalid variant means that the route closed without a chosen row.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}
}  // namespace

QCoro::Task<std::optional<QString>> showTovraMenu(QWidget* anchor, QList<TovraMenuItem> items, QString current,
                                                  TovraMenuArgs args) {
    Navigator* nav = Navigator::root();
    if (!nav || !anchor) co_return std::nullopt;
    // mapTo() needs an ancestor, and the navigator need not be one of the anchor's, so both are
    // mapped to the window and subtracted. With the anchor at (300, 90) and the navigator at (0,
    // 30) the result is (300, 60). The anchor must therefore be in the navigator's window.
    const QRect rect(anchor->mapTo(nav->window(), QPoint(0, 0)) - nav->mapTo(nav->window(), QPoint(0, 0)), anchor->size());
    co_return co_await runTovraMenu(nav, rect, false, std::move(items), std::move(current), args);
}

QCoro::Task<std::optional<QString>> showTovraMenuAt(QWidget* context, QPoint globalPos, QList<TovraMenuItem> items,
                                                    QString current, TovraMenuArgs args) {
    Navigator* nav = Navigator::root();
    if (!nav || !context) co_return std::nullopt;
    // Only the top left corner counts in point mode, and args.gap is not used. context is merely
    // tested for null.
    const QRect rect(nav->mapFromGlobal(globalPos), QSize(1, 1));
    co_return co_await runTovraMenu(nav, rect, true, std::move(items), std::move(current), args);
}
