/*
 * A row of star buttons that share one rating, held by the row. A tap or a key on a star does not
 * change the star itself: it signals the row, whose setValue() clamps the number, lights the stars
 * through sync() and then reports the change. Keys also move the focus to the star that now ends
 * the rating.
 */
#include "widgets/star_rating.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "theme/color_math.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"

using namespace Qt::StringLiterals;

TovraStarButton::TovraStarButton(int index, double size, QWidget* parent) : Pressable(parent), m_index(index), m_size(size) {
    setActive(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::number(index) + u" 星"_s);
    setStyle({.pressedScale = 0.86, .radius = 8, .hoverLift = 0, .hoverShadow = false});
}

void TovraStarButton::setLit(bool on) {
    if (m_lit == on) return;
    m_lit = on;
    update();
}

QString TovraStarButton::glyph() const { return m_lit ? u"★"_s : u"☆"_s; }

QSize TovraStarButton::sizeHint() const {
    // The target is half as large again as the glyph: a size of 20 gives a square of 30.
    const int side = int(std::ceil(m_size * 1.5));
    return QSize(side, side);
}

void TovraStarButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    if (isHovered()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(c.accent, 26));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const TovraTextStyle st = TovraContext::body(c, {.color = c.accentInk, .height = 1.0, .size = m_size});
    TovraText::paint(p, QRectF(rect()), glyph(), st, {.alignment = Qt::AlignCenter, .maxLines = 1});
}

void TovraStarButton::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Left: emit stepRequested(-1); return;
    case Qt::Key_Right: emit stepRequested(1); return;
    // A step larger than the row; setValue() clamps it, so from 4 the sum -996 ends at 1.
    case Qt::Key_Home: emit stepRequested(-1000); return;
    case Qt::Key_End: emit stepRequested(1000); return;
    default: Pressable::keyPressEvent(e);
    }
}

bool TovraStarButton::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return Pressable::event(e);
}

TovraStarRating::TovraStarRating(int value, int count, double size, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // Room for the focus ring of the first and the last star.
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    for (int i = 1; i <= std::max(1, count); ++i) {
        auto* s = new TovraStarButton(i, size, this);
        connect(s, &Pressable::activated, this, [this, i] { setValue(i); });
        connect(s, &TovraStarButton::stepRequested, this, [this](int d) {
            // The step counts from the rating, not from the star with the focus: with a rating of
            // 4 and the focus on star 2, Right goes to 5. m_value is read again afterwards because
            // it holds the clamped result.
            setValue(m_value + d);
            if (TovraStarButton* at = star(m_value)) at->setFocus(Qt::TabFocusReason);
        });
        m_stars.append(s);
        row->addWidget(s);
    }
    for (int i = 1; i < m_stars.size(); ++i) setTabOrder(m_stars[i - 1], m_stars[i]);
    // Set directly, so construction emits nothing. sync() is called here because setValue(1) would
    // return early on the default m_value of 1 and leave the first star unlit.
    m_value = std::clamp(value, 1, int(m_stars.size()));
    sync();
}

void TovraStarRating::setValue(int v) {
    v = std::clamp(v, 1, int(m_stars.size()));
    if (v == m_value) return;
    m_value = v;
    // The stars are brought up to date before the signal, so a listener that reads text() sees the
    // new rating.
    sync();
    emit valueChanged(v);
}

QString TovraStarRating::text() const {
    QString out;
    for (TovraStarButton* s : m_stars) out += s->glyph();
    return out;
}

void TovraStarRating::sync() {
    for (TovraStarButton* s : m_stars) s->setLit(s->index() <= m_value);
    setAccessibleName(QString::number(m_value) + u" 星"_s);
}
