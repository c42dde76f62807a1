#pragma once
// What the desktop window's chrome keeps free on every page: the drag strip
// along the top and the window buttons at its right end. Nothing under the
// test harness, where the window has no chrome (shell/desktop_shell.h).

struct TovraWindowInsets {
    static constexpr int kBand = 36;       // drag strip height
    static constexpr int kControls = 118;  // width the window buttons take
    static int top();
    static int controls();
};
