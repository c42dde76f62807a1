#pragma once
// Every modal surface goes through these functions, so they share one
// barrier, one entry motion, one reduced-motion rule and opaque surfaces:
// a centred dialog, a full-window general dialog, a bottom sheet and the
// date picker. Each pushes a popup route on the root navigator and the
// caller awaits the result:
//
//     const QVariant v = co_await showTovraDialog(this, [](Route& r) { return new MyDialog(r); });
//
// GCC 12 destroys temporaries of a co_await expression twice: a builder
// passed inline may capture only pointers and numbers; name any other
// builder first and pass it by name.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

#include "theme/tokens.h"
#include "toolkit/ui/navigator.h"

class QWidget;

using TovraContentBuilder = std::function<QWidget*(Route&)>;
using TovraTransitionBuilder = std::function<PopupLook(double t)>;

// The palette inside a modal: translucent surfaces made opaque (bg and
// surface become the sheet colour, the tints are laid over it); an opaque
// palette comes back unchanged.
TovraColors tovraOpaqueColors(const TovraColors& c);
// Re-colours child with the opaque palette of context, when needed.
QWidget* tovraOpaqueSurface(const QWidget* context, QWidget* child);

// Completes with the route's result; invalid when it closed without one.
QCoro::Task<QVariant> tovraAwaitRoute(Route* route);
// Closes the route that holds w with a result (a dialog's own buttons).
void tovraCloseRoute(const QWidget* w, const QVariant& result = {});

// ---------------------------------------------------------------- dialog

// Barrier black at 60 % over a dark palette, 40 % over a light one; 280 ms
// in and 200 ms out on ease-out-quint, scaling from 0.965 and rising 2.2 %
// of the height, over a blurred picture of the window (sigma 18). Reduced
// motion at opening: no motion, no blur. A content that is not a
// PaperDialog is centred, and a tap outside it closes it when dismissible.
Route* pushTovraDialog(const QWidget* context, TovraContentBuilder build, bool dismissible = true);
template <typename F>
QCoro::Task<QVariant> showTovraDialog(const QWidget* context, F&& build, bool dismissible = true) {
    return tovraAwaitRoute(pushTovraDialog(context, TovraContentBuilder(std::forward<F>(build)), dismissible));
}

// ---------------------------------------------------------------- general dialog

struct TovraGeneralDialogArgs {
    QColor barrierColor = QColor(0, 0, 0, 0);
    bool barrierDismissible = true;
    const char* barrierLabel = "";  // UTF-8
    int transitionDuration = 280;   // closing always takes 200 ms
};

// A full-window page; `transition` says how it looks at each moment of the
// route's progress (0 closed, 1 open; linear). Without one it fades.
Route* pushTovraGeneralDialog(const QWidget* context, const TovraGeneralDialogArgs& args, TovraContentBuilder page,
                              TovraTransitionBuilder transition = {});
template <typename F, typename T>
QCoro::Task<QVariant> showTovraGeneralDialog(const QWidget* context, const TovraGeneralDialogArgs& args, F&& page,
                                             T&& transition) {
    return tovraAwaitRoute(pushTovraGeneralDialog(context, args, TovraContentBuilder(std::forward<F>(page)),
                                                  TovraTransitionBuilder(std::forward<T>(transition))));
}
template <typename F>
QCoro::Task<QVariant> showTovraGeneralDialog(const QWidget* context, const TovraGeneralDialogArgs& args, F&& page) {
    return tovraAwaitRoute(pushTovraGeneralDialog(context, args, TovraContentBuilder(std::forward<F>(page))));
}

// ---------------------------------------------------------------- sheet

struct TovraSheetArgs {
    // Transparent: the content draws its own panel. Default: the theme's
    // modal sheet colour with rounded top corners.
    std::optional<QColor> backgroundColor = std::nullopt;
    std::optional<QColor> barrierColor = std::nullopt;  // default black at 54 %
    int maxWidth = 0;                                   // 0: the theme's limit
    bool enableDrag = true;
    bool isDismissible = true;
    // Tall sheets may take the whole height; others at most 9/16 of it.
    bool isScrollControlled = false;
    bool useSafeArea = false;  // no insets on the desktop
};

// 300 ms in on (0.32, 0.72, 0, 1), 220 ms out on (0.4, 0, 1, 1); none with
// reduced motion.
Route* pushTovraSheet(const QWidget* context, const TovraSheetArgs& args, TovraContentBuilder build);
template <typename F>
QCoro::Task<QVariant> showTovraSheet(const QWidget* context, const TovraSheetArgs& args, F&& build) {
    return tovraAwaitRoute(pushTovraSheet(context, args, TovraContentBuilder(std::forward<F>(build))));
}

// ---------------------------------------------------------------- date picker

// The calendar dialog for days from `first` to `last`; the picked day, or
// nullopt when cancelled. An initial day outside the range is moved into it.
Route* pushTovraDatePicker(const QWidget* context, QDate initial, QDate first, QDate last);
QCoro::Task<std::optional<QDate>> showTovraDatePicker(const QWidget* context, QDate initial, QDate first, QDate last);
