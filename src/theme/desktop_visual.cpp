/*
 * Keeps one process-wide window size that starts empty; until setSize() fills it, and again after
 * reset(), active() is false and no size test runs.
 */
#include "theme/desktop_visual.h"

#include <algorithm>

std::optional<QSizeF>& TovraDesktopVisual::stored() {
    static std::optional<QSizeF> s;
    return s;
}

std::optional<QSizeF> TovraDesktopVisual::size() { return stored(); }

void TovraDesktopVisual::setSize(const QSizeF& s) { stored() = s; }

bool TovraDesktopVisual::active() { return stored() && computerWide(*stored()); }

bool TovraDesktopVisual::computerWide(const QSizeF& s) {
    return s.width() >= 900 && std::min(s.width(), s.height()) >= 600;
}

void TovraDesktopVisual::reset() { stored().reset(); }
