#pragma once
// How a widget finds its palette and text styles. The app theme covers every
// window; a subtree can be re-coloured with its own palette (field scopes,
// opaque sheets, readable text), and every widget below it then reads that
// palette through c().

#include "theme/app_theme.h"

#include <QEvent>
#include <optional>

class QWidget;

// Named arguments of the text styles.
struct TovraBodyArgs {
    std::optional<QColor> color = std::nullopt;  // ink when not given
    std::optional<double> height = std::nullopt;
    std::optional<double> letterSpacing = std::nullopt;
    double size = 15;
    int weight = 400;
};

struct TovraHeadingArgs {
    std::optional<QColor> color = std::nullopt;
    double height = 1.25;
    double letterSpacing = 0;
    double size = 26;
};

struct TovraDisplayArgs {
    int weight = 700;
    std::optional<double> height = std::nullopt;
    std::optional<double> letterSpacing = std::nullopt;
};

struct TovraHandArgs {
    std::optional<double> height = std::nullopt;
    int weight = 500;
};

class TovraContext {
public:
    // The app theme; the light one until installApp() is called.
    static const TovraTheme& theme();
    // Makes t the app theme: every widget's palette and the stock controls'
    // style sheet (pass false while a theme change animates: the palette and
    // skin still follow, the style sheet is left for the final frame).
    static void installApp(const TovraTheme& t, bool withStyleSheet = true);
    // The app's light or dark theme: from the ambient palette when it has
    // derived one, else from the built-in palette.
    static TovraTheme appThemeFor(bool dark);
    // installApp(appThemeFor(dark)): what the app root runs on every theme
    // mode or palette change.
    static void applyAppTheme(bool dark) { installApp(appThemeFor(dark)); }

    // The palette at w: the nearest re-coloured ancestor's (w included), or
    // the app theme's.
    static TovraColors c(const QWidget* w);
    // Re-colours w and everything below it.
    static void recolor(QWidget* w, const TovraColors& colors);
    static void clearRecolor(QWidget* w);

    // Sent to every widget whose palette may have changed (after update()).
    static QEvent::Type skinChangeEvent();
    static bool isSkinChange(const QEvent* e) { return e->type() == skinChangeEvent(); }

    // Text styles, all in the app's fonts.
    using BodyArgs = TovraBodyArgs;
    static TovraTextStyle body(const TovraColors& c, const BodyArgs& a = {});
    static TovraTextStyle body(const QWidget* w, const BodyArgs& a = {}) { return body(c(w), a); }

    // Always bold.
    using HeadingArgs = TovraHeadingArgs;
    static TovraTextStyle heading(const TovraColors& c, const HeadingArgs& a = {});
    static TovraTextStyle heading(const QWidget* w, const HeadingArgs& a = {}) { return heading(c(w), a); }

    // Big numbers and titles.
    using DisplayArgs = TovraDisplayArgs;
    static TovraTextStyle display(const QColor& color, double size, const DisplayArgs& a = {});

    // Figures in the hand-lettered face.
    using HandArgs = TovraHandArgs;
    static TovraTextStyle hand(const TovraColors& c, std::optional<QColor> color, double size,
                               const HandArgs& a = {});
    static TovraTextStyle hand(const QWidget* w, std::optional<QColor> color, double size, const HandArgs& a = {}) {
        return hand(c(w), color, size, a);
    }

private:
    static void notifyTree(QWidget* root);
};
