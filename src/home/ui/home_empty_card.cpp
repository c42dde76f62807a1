/*
 * Builds a placeholder card: a dashed box with the slot's title and a second line under it. The
 * factory function takes the object name from homeCardName and the accessible name from the title.
 */
#include "home/ui/home_empty_card.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "theme/color_math.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"

namespace {

// Two kinds carry their own title here; the others fall back to homeCardName.
QString emptyHomeCardTitle(HomeCardId id) {
    switch (id) {
    case HomeCardId::cardCollection: return QStringLiteral("卡牌收藏");
    case HomeCardId::mbti: return QStringLiteral("性格测试");
    default: return homeCardName(id);
    }
}

// A slot whose screen has not landed: a faint dashed outline with its name,
// no glass, no hover and no pointer, so nothing invites a click it cannot answer.
class EmptyHomeSlot : public QWidget {
public:
    EmptyHomeSlot(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by 1 px so that the 1.2 px outline, 0.6 px of which lies outside the path, is not
        // cut at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPen pen(ColorMath::withAlpha(c.line2, c.line2.alpha() * 3 / 4), 1.2, Qt::DashLine);
        // Dash lengths count in pen widths, so at 1.2 px each step of 4 is 4.8 px long.
        pen.setDashPattern({4, 4});
        p.setPen(pen);
        p.setBrush(ColorMath::withAlpha(c.surface, 40));
        p.drawRoundedRect(r, 18, 18);
        const TovraTextStyle title = TovraContext::body(c, {.color = c.inkSoft, .size = 13, .weight = 500});
        const TovraTextStyle sub = TovraContext::body(c, {.color = c.inkSoft, .size = 11});
        const TovraTextOptions one{.alignment = Qt::AlignHCenter | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
        const double th = title.lineHeight(), sh = sub.lineHeight();
        // Both lines and the 2 px between them are centred as one block: heights of 20 and 16
        // around a centre at 60 start at 41.
        const double top = r.center().y() - (th + 2 + sh) / 2;
        TovraText::paint(p, QRectF(r.left() + 8, top, r.width() - 16, th), m_title, title, one);
        TovraText::paint(p, QRectF(r.left() + 8, top + th + 2, r.width() - 16, sh), QStringLiteral("敬请期待"), sub, one);
    }
    // The colours are read afresh in each paint, so a skin change needs no more than a repaint.
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }

private:
    QString m_title;
};

}  // namespace

QWidget* makeEmptyHomeCard(const HomeSlot& slot, QWidget* parent) {
    auto* card = new EmptyHomeSlot(emptyHomeCardTitle(slot.id), parent);
    card->setObjectName(QStringLiteral("home-card-empty:") + homeCardName(slot.id));
    card->setAccessibleName(emptyHomeCardTitle(slot.id) + QStringLiteral("（敬请期待）"));
    return card;
}
