/*
 * Gives a subtree its own palette, derived from the parent's palette and a tone. The constructor,
 * a new tone, a new parent and a palette change above all lead to apply(), which stores the result
 * on this widget. The optional fill is painted from the parent's palette as well, so neither step
 * builds on colours that are already re-toned.
 */
#include "widgets/field_scope.h"

#include "theme/ui/tovra_context.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

TovraFieldScope::TovraFieldScope(FieldTone tone, QWidget* child, QWidget* parent) : QWidget(parent), m_tone(tone) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (child) l->addWidget(child);
    apply();
}

void TovraFieldScope::setTone(FieldTone tone) {
    if (tone == m_tone) return;  // dependants rebuild only for a new tone
    m_tone = tone;
    apply();
}

void TovraFieldScope::setPaintsFill(bool on) {
    m_fill = on;
    update();
}

// While m_applying is set, event() ignores skin changes, so one raised by the recolouring cannot
// start apply() again.
void TovraFieldScope::apply() {
    // Re-tone the palette found above, not our own re-toned one.
    m_applying = true;
    const TovraColors base = TovraContext::c(parentWidget());
    TovraContext::recolor(this, TovraFieldX::onField(base, m_tone));
    // Stock text inputs below take the new ink and cursor colour.
    QPalette pal = palette();
    // Read after recolor(), so these are the toned colours.
    const TovraColors c = TovraContext::c(this);
    pal.setColor(QPalette::Text, c.ink);
    pal.setColor(QPalette::WindowText, c.ink);
    pal.setColor(QPalette::Highlight, c.hl);
    setPalette(pal);
    m_applying = false;
}

std::optional<FieldTone> TovraFieldScope::toneOf(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* s = qobject_cast<const TovraFieldScope*>(w)) return s->tone();
    return std::nullopt;
}

void TovraFieldScope::paintEvent(QPaintEvent*) {
    if (!m_fill) return;
    const TovraColors base = TovraContext::c(parentWidget());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 26, 26);
    p.fillPath(path, TovraFieldX::field(base, m_tone).fill);
}

bool TovraFieldScope::event(QEvent* e) {
    // The palette above changed (theme, ambient palette): re-tone from it.
    if (e->type() == TovraContext::skinChangeEvent() && !m_applying) {
        // Comparing first means a notice that leaves the result unchanged causes no further
        // recolouring.
        const TovraColors want = TovraFieldX::onField(TovraContext::c(parentWidget()), m_tone);
        if (want != TovraContext::c(this)) apply();
    }
    // A new parent may carry another palette.
    if (e->type() == QEvent::ParentChange) apply();
    return QWidget::event(e);
}
