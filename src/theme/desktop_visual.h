#pragma once
// The last window size seen by the app root, so tokens that depend on the
// window (the radii) can be read without a widget.

#include <QSizeF>
#include <optional>

class TovraDesktopVisual {
public:
    // Stored by the app root on every build; unset until then.
    static std::optional<QSizeF> size();
    static void setSize(const QSizeF& s);
    // True once a size is stored and that size is desktop-wide.
    static bool active();
    // Width at least 900 and shortest side at least 600.
    static bool computerWide(const QSizeF& s);
    // Tests: back to the state before the first build.
    static void reset();

private:
    static std::optional<QSizeF>& stored();
};
