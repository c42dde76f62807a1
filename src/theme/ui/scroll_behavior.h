#pragma once
// The app's scrolling: touch drags scroll with a spring over-scroll at the
// ends and stay scrollable even when the content fits; the wheel scrolls as
// Qt does; a mouse drag does not scroll; no scroll bars are shown.

class QAbstractScrollArea;
class QScrollerProperties;

struct TovraScrollBehavior {
    static void apply(QAbstractScrollArea* area);
    // The scroller settings behind apply().
    static QScrollerProperties properties();
};
