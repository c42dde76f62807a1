#pragma once
// The design tokens every screen reads: the palette of 29 colour roles, corner
// radii, page spacing and shadow levels.

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <optional>

// The roles to change in TovraColors::copyWith, by name:
// c.copyWith({.accent = x, .dark = true}).
struct TovraColorsPatch {
    std::optional<QColor> bg = std::nullopt;
    std::optional<QColor> bg2 = std::nullopt;
    std::optional<QColor> surface = std::nullopt;
    std::optional<QColor> surface2 = std::nullopt;
    std::optional<QColor> ink = std::nullopt;
    std::optional<QColor> ink2 = std::nullopt;
    std::optional<QColor> inkSoft = std::nullopt;
    std::optional<QColor> line = std::nullopt;
    std::optional<QColor> line2 = std::nullopt;
    std::optional<QColor> accent = std::nullopt;
    std::optional<QColor> accent2 = std::nullopt;
    std::optional<QColor> accentLt = std::nullopt;
    std::optional<QColor> accentInk = std::nullopt;
    std::optional<QColor> onAccent = std::nullopt;
    std::optional<QColor> mint = std::nullopt;
    std::optional<QColor> mintInk = std::nullopt;
    std::optional<QColor> mintSoft = std::nullopt;
    std::optional<QColor> mintLine = std::nullopt;
    std::optional<QColor> stamp = std::nullopt;
    std::optional<QColor> hl = std::nullopt;
    std::optional<QColor> hlInk = std::nullopt;
    std::optional<QColor> tintYellow = std::nullopt;
    std::optional<QColor> tintPink = std::nullopt;
    std::optional<QColor> tintBlue = std::nullopt;
    std::optional<QColor> tintGreen = std::nullopt;
    std::optional<QColor> tintNeutral = std::nullopt;
    std::optional<bool> dark = std::nullopt;
};

// One palette. Immutable by convention: change a role with copyWith.
struct TovraColors {
    QColor bg;           // page background
    QColor bg2;          // deeper background
    QColor surface;      // translucent card and sheet surface
    QColor surface2;     // quiet fill: chips, switch tracks
    QColor ink;          // main text and icons
    QColor ink2;         // secondary text, icons
    QColor inkSoft;      // faint text, hints, scroll bar thumb
    QColor line;         // hairlines and dividers
    QColor line2;        // stronger outlines
    QColor accent;       // cursor, selected switch track, highlights
    QColor accent2;      // filled controls
    QColor accentLt;     // pale accent background
    QColor accentInk;    // accent-coloured text and icons
    QColor onAccent;     // text and icons on accent fills
    QColor mint;
    QColor mintInk;
    QColor mintSoft;
    QColor mintLine;
    QColor stamp;        // orange accent
    QColor danger;       // destructive actions, errors, badges
    QColor dangerSoft;
    QColor hl;           // text selection
    QColor hlInk;        // strong highlight
    QColor tintYellow;
    QColor tintPink;
    QColor tintBlue;
    QColor tintGreen;
    QColor tintNeutral;
    bool dark = false;

    static const TovraColors& lightPalette();
    static const TovraColors& darkPalette();

    // Every role but danger and dangerSoft, which always come from the receiver.
    using Patch = TovraColorsPatch;
    TovraColors copyWith(const Patch& p = {}) const;

    // Blend of two palettes: every colour channel by channel; dark switches
    // at t = 0.5.
    static TovraColors lerp(const TovraColors& a, const TovraColors& b, double t);

    // The opaque sheet colour: surface painted over bg.
    QColor sheet() const;

    bool operator==(const TovraColors& o) const;
    bool operator!=(const TovraColors& o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(TovraColors)

// Corner radii in logical pixels; all but chip become 32 on a desktop-wide
// window (TovraDesktopVisual).
struct AppRadii {
    static double xs();
    static double small();
    static double inner();
    static double field();
    static double card();
    static double modal();
    static constexpr double chip = 999;
};

struct AppSpacing {
    // Horizontal page margin: 32 from 700 wide (else 20), or more, so the
    // content never grows beyond maxContentWidth.
    static double pageSide(double width, double maxContentWidth);
    static double pageTopRoomy(double width);
    // coveredByTabBar: a bottom tab bar lies over the page.
    static double pageBottom(bool coveredByTabBar);
};

struct TovraShadow {
    QColor color;
    QPointF offset;
    double blur = 0;
    double spread = 0;
    bool operator==(const TovraShadow& o) const {
        return color == o.color && offset == o.offset && blur == o.blur && spread == o.spread;
    }
};
using TovraShadows = QList<TovraShadow>;

// Shadow levels: each but glow is a small and a large shadow, in that order.
struct AppShadows {
    static TovraShadows sm(const TovraColors& c);
    static TovraShadows card(const TovraColors& c);
    static TovraShadows floating(const TovraColors& c);  // the "float" level
    static TovraShadows lg(const TovraColors& c);
    static TovraShadows glow(const TovraColors& c);
    // Black on a dark palette; on a light one black tinted 45 % toward accentInk.
    static QColor tone(const TovraColors& c);
};
