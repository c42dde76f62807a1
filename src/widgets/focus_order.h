#pragma once
// The keyboard's way through a screen. Where the focus goes when a page or
// sheet is given it (the navigator focuses a route's widget on open), and a
// Tab order that follows the layout, for screens whose controls are made
// anew (chips rebuilt from a store join the window's focus chain at its end,
// after everything that was there before them).

class QWidget;

// Focus that `page` itself receives goes on to `target`, the control where
// typing goes. Unlike a focus proxy this leaves the Tab order as it is: a
// proxy makes the page a Tab stop of its own that jumps to the proxy, and
// the controls between the page's start and the proxy are never reached.
// `page` stays out of the Tab order.
void tovraFocusEntry(QWidget* page, QWidget* target);

// Orders the Tab stops under `root` as its layouts place them, top to bottom
// and in each row from the start: a layout's items in their order, a widget
// without a layout by its children's order.
void tovraTabInLayoutOrder(QWidget* root);
