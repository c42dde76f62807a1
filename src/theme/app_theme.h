#pragma once
// The theme built from one palette: the colour scheme, the fonts, the skin
// that painted controls read through TovraContext, and the look of the stock
// controls; plus the QPalette and style sheet that stock Qt widgets get.

#include "theme/crisp_page_route.h"
#include "theme/text_style.h"
#include "theme/tokens.h"

#include <QColor>
#include <QMarginsF>
#include <QMetaType>
#include <QPalette>
#include <QString>

// The palette that travels with a theme or a re-coloured subtree.
struct TovraSkin {
    TovraColors colors = TovraColors::lightPalette();

    // This skin when other is absent or the same; else the blended palettes.
    TovraSkin lerp(const TovraSkin* other, double t) const;
    bool operator==(const TovraSkin& o) const { return colors == o.colors; }
};
Q_DECLARE_METATYPE(TovraSkin)

struct TovraColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceContainerHighest, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim;
};

struct TovraScrollbarLook {
    double thickness = 6;
    double radius = 3;
    double crossAxisMargin = 2;
    QColor thumb, track, trackBorder;
};

struct TovraBottomSheetLook {
    QColor background, modalBackground, surfaceTint, dragHandle;
    double elevation = 0, modalElevation = 0;
    double topRadius = 28;  // bottom corners square
    bool showDragHandle = false;
    bool antiAliasClip = true;
    double maxWidth = 760;
};

struct TovraSelectionLook {
    QColor cursor, selection, handle;
};

struct TovraProgressLook {
    QColor color, linearTrack, circularTrack, refreshBackground;
    double linearMinHeight = 4;
    double radius = 999;
};

struct TovraSwitchLook {
    QColor thumb, trackSelected, trackUnselected, outlineSelected, outlineUnselected;
    bool thumbIcon = false;
};

struct TovraSliderLook {
    double trackHeight = 4;
    QColor activeTrack, inactiveTrack, thumb, overlay, valueIndicator;
    TovraTextStyle valueText;
};

struct TovraCheckboxLook {
    bool circular = true;
    QColor fillSelected, fillUnselected, check, border;
    double borderWidth = 1.5;
};

struct TovraRadioLook {
    QColor fillSelected, fillUnselected;
};

struct TovraTextButtonLook {
    QColor text, pressOverlay;
    double radius = 999;
};

struct TovraFilledButtonLook {
    QColor background, text;
    double radius = 999;
    double elevation = 0;
};

struct TovraSnackBarLook {
    QColor background, action;
    TovraTextStyle content;
    double elevation = 0;
    double radius = 14;
    bool floating = true;
};

struct TovraTooltipLook {
    QMarginsF padding{10, 6, 10, 6};
    QColor background;
    double radius = 8;
    TovraTextStyle text;
    int waitMs = 400;
};

struct TovraDialogLook {
    QColor background, surfaceTint, border;
    double elevation = 0;
    double radius = 28;
    double borderWidth = 0;  // 1 in the dark theme
    TovraTextStyle title, content;
};

struct TovraPopupMenuLook {
    QColor background, border, shadow, surfaceTint;
    double radius = 14;
    double borderWidth = 1;
    double elevation = 6;
    TovraTextStyle text;
};

struct TovraChipLook {
    QColor background, selected, checkmark, border;
    double borderWidth = 1;
    double radius = 999;
    TovraTextStyle label, secondaryLabel;
};

class TovraTheme {
public:
    bool dark = false;
    TovraColorScheme scheme;
    QColor scaffoldBackground;
    QColor highlight;  // transparent: no ink highlight
    QColor splash;     // transparent: no splash
    QColor divider;
    QColor icon;
    TovraTextStyle text;  // body and display text: UI font in ink
    TovraSkin skin;       // the one extension

    TovraScrollbarLook scrollbar;
    TovraBottomSheetLook bottomSheet;
    TovraSelectionLook selection;
    TovraProgressLook progress;
    TovraSwitchLook switchLook;
    TovraSliderLook slider;
    TovraCheckboxLook checkbox;
    TovraRadioLook radio;
    TovraTextButtonLook textButton;
    TovraFilledButtonLook filledButton;
    TovraSnackBarLook snackBar;
    TovraTooltipLook tooltip;
    TovraDialogLook dialog;
    TovraPopupMenuLook popupMenu;
    TovraChipLook chip;

    const TovraColors& colors() const { return skin.colors; }
    // Page transitions for a platform, none while motion is reduced.
    TovraPageTransition pageTransitionFor(TovraPlatform platform, bool reducedMotion) const;

    // What stock Qt widgets get from this theme.
    QPalette palette() const;
    QString styleSheet() const;
    QFont font() const { return text.font(); }

    // The theme between two others (the light/dark switch animates it).
    static TovraTheme lerp(const TovraTheme& a, const TovraTheme& b, double t);
};

// The theme for a palette. Radii are read from AppRadii now, so they follow
// the window's desktop-wide state at the moment of building.
TovraTheme buildTovraTheme(const TovraColors& colors);
