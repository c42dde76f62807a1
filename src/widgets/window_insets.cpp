#include "widgets/window_insets.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include "services/platform_native.h"
#include "widgets/pressable.h"

namespace {

std::optional<bool>& insetsOverride() {
    static std::optional<bool> shown;
    return shown;
}

bool chromeShown() { return insetsOverride().value_or(!Platform::isTest()); }

// The part of w that its ancestors leave visible, in its window's coordinates.
QRect visibleInWindow(const QWidget* w) {
    const QWidget* win = w->window();
    QRect r(w->mapTo(win, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && !r.isEmpty(); p = p->parentWidget()) {
        r &= QRect(p->mapTo(win, QPoint(0, 0)), p->size());
        if (p == win) break;
    }
    return r;
}

}  // namespace

int TovraWindowInsets::top() { return chromeShown() ? kBand : 0; }

int TovraWindowInsets::controls() { return chromeShown() ? kControls : 0; }

void TovraWindowInsets::overrideForTests(std::optional<bool> shown) { insetsOverride() = shown; }

bool TovraWindowInsets::isControl(const QWidget* w) {
    if (!w || !w->isEnabled() || w->testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
    if (auto* p = qobject_cast<const Pressable*>(w)) return p->isActive();
    if (w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit")) return true;
    // A scroll area's viewport takes wheels, not clicks of its own.
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
        return false;
    if (qobject_cast<const QAbstractScrollArea*>(w) || !(w->focusPolicy() & Qt::ClickFocus)) return false;
    // A focusable page or panel that holds controls is a container, not one.
    for (const QWidget* c : w->findChildren<QWidget*>())
        if (c->isVisibleTo(w) && isControl(c)) return false;
    return true;
}

QList<QWidget*> TovraWindowInsets::controlsInBand(const QWidget* root) {
    QList<QWidget*> out;
    if (!root) return out;
    const QWidget* win = root->window();
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisibleTo(win)) continue;
        const QRect r = visibleInWindow(w);
        if (!r.isEmpty() && r.top() < kBand && isControl(w)) out.append(w);
    }
    return out;
}
