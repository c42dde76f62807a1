#pragma once
// What the desktop window's chrome keeps free on every page: the drag strip
// along the top and the window buttons at its right end. Nothing under the
// test harness, where the window has no chrome (shell/desktop_shell.h),
// unless a test turns the band on to check that pages keep clear of it.

#include <QList>
#include <optional>

class QWidget;

struct TovraWindowInsets {
    static constexpr int kBand = 36;       // drag strip height
    static constexpr int kControls = 118;  // width the window buttons take
    static int top();
    static int controls();
    // Lays pages out as the chrome's window would (or not) under the harness.
    static void overrideForTests(std::optional<bool> shown);

    // The controls inside `root` a mouse could use whose visible part reaches
    // into the band of root's window: the drag strip and the window buttons
    // take every click there, so no page, sheet or overlay may put one there.
    static QList<QWidget*> controlsInBand(const QWidget* root);
    // Whether a widget takes clicks as a control (a tap target, a field).
    static bool isControl(const QWidget* w);
};
