/*
 * Keeps the app-wide theme and the per-widget colour overrides, and answers which colours apply at
 * a given widget. Installing a theme or changing an override stores the new colours first, then
 * schedules repaints and sends the skin-change event, so handlers that ask again already get the
 * new values. The text style builders only combine their arguments with a palette and touch no
 * shared state.
 */
#include "theme/ui/tovra_context.h"

#include "theme/ambient_palette.h"
#include "theme/fonts.h"
#include "theme/ui/tovra_style.h"

#include <QApplication>
#include <QHash>
#include <QVariant>
#include <QWidget>

namespace {

// Widgets with colours of their own. Every paint asks for its colours, so
// the walk up the parents is a hash look-up per level, not a property read.
QHash<const QWidget*, TovraColors>& _skins() {
    static QHash<const QWidget*, TovraColors> h;
    return h;
}

// Starts out light, so theme() works before installApp(). Later themes are assigned into the same
// object, so a reference from theme() shows the new one.
TovraTheme& _appTheme() {
    static TovraTheme t = buildTovraTheme(TovraColors::lightPalette());
    return t;
}

void _send(QWidget* w) {
    w->update();
    // The event is delivered at once, while update() only queues a paint, so a widget can refresh
    // what it derived from the colours before it is drawn.
    QEvent e(TovraContext::skinChangeEvent());
    QCoreApplication::sendEvent(w, &e);
}

}  // namespace

const TovraTheme& TovraContext::theme() { return _appTheme(); }

void TovraContext::installApp(const TovraTheme& t, bool withStyleSheet) {
    _appTheme() = t;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication the theme is still stored and can be read; only the widget side is
    // skipped.
    if (!app) return;
    if (!qobject_cast<TovraStyle*>(QApplication::style())) QApplication::setStyle(new TovraStyle);
    QApplication::setPalette(t.palette());
    QApplication::setFont(t.font());
    if (withStyleSheet) {
        const QString css = t.styleSheet();
        // Setting a style sheet makes Qt restyle the widgets, so an unchanged one is not set
        // again.
        if (app->styleSheet() != css) app->setStyleSheet(css);
    }
    for (QWidget* w : QApplication::allWidgets()) _send(w);
}

TovraTheme TovraContext::appThemeFor(bool dark) {
    if (dark) return buildTovraTheme(AmbientPalette::dark().value_or(TovraColors::darkPalette()));
    return buildTovraTheme(AmbientPalette::light().value_or(TovraColors::lightPalette()));
}

// The widget's own override comes first, then the nearest parent's, then the app theme, which a
// null widget gets too. The result is a copy, so later changes to the hash cannot affect it.
TovraColors TovraContext::c(const QWidget* w) {
    const auto& skins = _skins();
    if (!skins.isEmpty()) {
        for (; w; w = w->parentWidget()) {
            const auto it = skins.constFind(w);
            if (it != skins.cend()) return *it;
        }
    }
    return _appTheme().colors();
}

void TovraContext::recolor(QWidget* w, const TovraColors& colors) {
    if (!w) return;
    auto& skins = _skins();
    const auto it = skins.find(w);
    if (it != skins.end()) {
        if (*it == colors) return;
        *it = colors;
    } else {
        skins.insert(w, colors);
        // The hash is keyed by address. An entry that outlived its widget could colour a new
        // widget created at the same address. The pointer is used only as a key here, never
        // followed.
        QObject::connect(w, &QObject::destroyed, [w] { _skins().remove(w); });
    }
    notifyTree(w);
}

void TovraContext::clearRecolor(QWidget* w) {
    if (!w || !_skins().remove(w)) return;
    notifyTree(w);
}

// Reaches the whole subtree, including widgets under an override of their own, whose colours may
// not have changed.
void TovraContext::notifyTree(QWidget* root) {
    _send(root);
    for (QWidget* child : root->findChildren<QWidget*>()) _send(child);
}

QEvent::Type TovraContext::skinChangeEvent() {
    // Registered once and kept, since each registration yields a new number and receivers compare
    // against this one.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TovraTextStyle TovraContext::body(const TovraColors& c, const BodyArgs& a) {
    TovraTextStyle s;
    s.families = TovraFonts::uiFamilies();
    s.size = a.size;
    s.weight = a.weight;
    s.color = a.color.value_or(c.ink);
    s.height = a.height;
    s.letterSpacing = a.letterSpacing;
    return s;
}

TovraTextStyle TovraContext::heading(const TovraColors& c, const HeadingArgs& a) {
    TovraTextStyle s;
    s.families = TovraFonts::uiFamilies();
    s.size = a.size;
    s.weight = 700;
    s.color = a.color.value_or(c.ink);
    s.height = a.height;
    s.letterSpacing = a.letterSpacing;
    return s;
}

TovraTextStyle TovraContext::display(const QColor& color, double size, const DisplayArgs& a) {
    TovraTextStyle s;
    s.families = TovraFonts::uiFamilies();
    s.size = size;
    s.weight = a.weight;
    s.color = color;
    s.height = a.height;
    s.letterSpacing = a.letterSpacing;
    return s;
}

// Uses the figure families and leaves letter spacing unset, so the font's own spacing applies.
TovraTextStyle TovraContext::hand(const TovraColors& c, std::optional<QColor> color, double size, const HandArgs& a) {
    TovraTextStyle s;
    s.families = TovraFonts::figureFamilies();
    s.size = size;
    s.weight = a.weight;
    s.color = color.value_or(c.ink);
    s.height = a.height;
    s.italic = false;  // upright
    return s;
}
