#include "theme/app_theme.h"

#include "theme/color_math.h"
#include "theme/fonts.h"

#include <cmath>

using ColorMath::argb;
using ColorMath::withAlpha;
using ColorMath::withOpacity;

TovraSkin TovraSkin::lerp(const TovraSkin* other, double t) const {
    if (!other || other == this) return *this;
    return {TovraColors::lerp(colors, other->colors, t)};
}

namespace {

TovraTextStyle _uiText(const TovraColors& c, double size, int weight, const QColor& color,
                       std::optional<double> height = std::nullopt) {
    TovraTextStyle s;
    s.families = TovraFonts::uiFamilies();
    s.size = size;
    s.weight = weight;
    s.color = color;
    s.height = height;
    return s;
}

QString _css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

QString _px(double v) { return QString::number(v, 'g', 6) + QStringLiteral("px"); }

QString _fontFamilies(const TovraTextStyle& s) {
    QStringList quoted;
    for (const QString& f : s.families) quoted << QLatin1Char('"') + f + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

QString _font(const TovraTextStyle& s) {
    return QStringLiteral("font-family: %1; font-size: %2; font-weight: %3;")
        .arg(_fontFamilies(s), _px(s.size))
        .arg(s.weight);
}

}  // namespace

TovraTheme buildTovraTheme(const TovraColors& c) {
    TovraTheme t;
    t.dark = c.dark;
    const QColor sheet = c.sheet();
    const QColor transparent(0, 0, 0, 0);

    TovraColorScheme& s = t.scheme;
    s.dark = c.dark;
    s.primary = c.accent2;
    s.onPrimary = c.onAccent;
    s.primaryContainer = c.surface2;
    s.onPrimaryContainer = c.ink;
    s.secondary = c.accent;
    s.onSecondary = c.onAccent;
    s.secondaryContainer = c.accentLt;
    s.onSecondaryContainer = c.accentInk;
    s.tertiary = c.mint;
    s.onTertiary = c.onAccent;
    s.error = c.danger;
    s.onError = c.onAccent;
    s.errorContainer = c.dangerSoft;
    s.onErrorContainer = c.danger;
    s.surface = sheet;
    s.onSurface = c.ink;
    s.surfaceContainerHighest = c.surface2;
    s.onSurfaceVariant = c.ink2;
    s.outline = c.line2;
    s.outlineVariant = c.line;
    s.shadow = QColor(0, 0, 0);
    s.scrim = argb(c.dark ? 0x99000000 : 0x66000000);

    t.scaffoldBackground = c.bg;
    t.highlight = transparent;
    t.splash = transparent;
    t.divider = c.line;
    t.icon = c.ink2;
    t.text = _uiText(c, 15, 400, c.ink);
    t.skin = {c};

    t.scrollbar = {6, 3, 2, withAlpha(c.inkSoft, 110), transparent, transparent};

    t.bottomSheet.background = sheet;
    t.bottomSheet.modalBackground = sheet;
    t.bottomSheet.surfaceTint = transparent;
    t.bottomSheet.dragHandle = c.line2;
    t.bottomSheet.topRadius = AppRadii::modal();

    t.selection = {c.accent, c.hl, c.accent};

    t.progress.color = c.accent2;
    t.progress.linearTrack = c.accentLt;
    t.progress.circularTrack = transparent;
    t.progress.refreshBackground = sheet;

    t.switchLook.thumb = QColor(255, 255, 255);
    t.switchLook.trackSelected = c.accent;
    t.switchLook.trackUnselected = withOpacity(c.surface2, c.dark ? 0.5 : 0.32);
    t.switchLook.outlineSelected = transparent;
    t.switchLook.outlineUnselected = c.line2;

    t.slider.activeTrack = c.accent2;
    t.slider.thumb = c.accent2;
    t.slider.inactiveTrack = c.accentLt;
    t.slider.overlay = withAlpha(c.accent, 41);
    t.slider.valueIndicator = c.ink;
    t.slider.valueText = _uiText(c, 12, 400, c.bg);
    t.slider.valueText.families = TovraFonts::figureFamilies();

    t.checkbox.fillSelected = c.accent2;
    t.checkbox.fillUnselected = transparent;
    t.checkbox.check = c.onAccent;
    t.checkbox.border = c.line2;

    t.radio = {c.accent2, c.line2};
    t.textButton = {c.accentInk, withAlpha(c.accent, 31)};
    t.filledButton = {c.accent2, c.onAccent};

    t.snackBar.background = c.ink;
    t.snackBar.action = c.accent;
    t.snackBar.content = _uiText(c, 14, 400, c.bg);
    t.snackBar.radius = AppRadii::inner();

    t.tooltip.background = withAlpha(c.ink, 235);
    t.tooltip.radius = AppRadii::xs();
    t.tooltip.text = _uiText(c, 12, 400, c.bg);

    t.dialog.background = sheet;
    t.dialog.surfaceTint = transparent;
    t.dialog.radius = AppRadii::modal();
    t.dialog.border = c.line;
    t.dialog.borderWidth = c.dark ? 1 : 0;
    t.dialog.title = _uiText(c, 18, 700, c.ink);
    t.dialog.content = _uiText(c, 15, 400, c.ink2, 1.5);

    t.popupMenu.background = sheet;
    t.popupMenu.border = c.line;
    t.popupMenu.shadow = argb(0x33000000);
    t.popupMenu.surfaceTint = transparent;
    t.popupMenu.radius = AppRadii::inner();
    t.popupMenu.text = _uiText(c, 15, 400, c.ink);

    t.chip.background = c.surface2;
    t.chip.selected = c.accentLt;
    t.chip.checkmark = c.accentInk;
    t.chip.border = c.line;
    t.chip.label = _uiText(c, 14, 400, c.ink2);
    t.chip.secondaryLabel = _uiText(c, 14, 400, c.accentInk);
    return t;
}

TovraPageTransition TovraTheme::pageTransitionFor(TovraPlatform platform, bool reducedMotion) const {
    return tovraPageTransitionFor(platform, reducedMotion);
}

TovraTheme TovraTheme::lerp(const TovraTheme& a, const TovraTheme& b, double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    return buildTovraTheme(TovraColors::lerp(a.colors(), b.colors(), t));
}

QPalette TovraTheme::palette() const {
    const TovraColors& c = colors();
    const QColor sheet = c.sheet();
    QPalette p;
    auto both = [&p](QPalette::ColorRole role, const QColor& col) {
        p.setColor(QPalette::Active, role, col);
        p.setColor(QPalette::Inactive, role, col);
    };
    both(QPalette::Window, c.bg);
    both(QPalette::WindowText, c.ink);
    both(QPalette::Base, sheet);
    both(QPalette::AlternateBase, ColorMath::alphaBlend(c.surface2, sheet));
    both(QPalette::Text, c.ink);
    both(QPalette::PlaceholderText, c.inkSoft);
    both(QPalette::Button, sheet);
    both(QPalette::ButtonText, c.ink);
    both(QPalette::BrightText, c.onAccent);
    both(QPalette::Highlight, ColorMath::alphaBlend(c.hl, sheet));
    both(QPalette::HighlightedText, c.ink);
    both(QPalette::Link, c.accentInk);
    both(QPalette::LinkVisited, c.accentInk);
    both(QPalette::ToolTipBase, tooltip.background);
    both(QPalette::ToolTipText, tooltip.text.color);
    both(QPalette::Light, ColorMath::alphaBlend(c.surface2, sheet));
    both(QPalette::Midlight, ColorMath::alphaBlend(c.line, sheet));
    both(QPalette::Mid, ColorMath::alphaBlend(c.line2, sheet));
    both(QPalette::Dark, ColorMath::alphaBlend(c.line2, c.bg));
    both(QPalette::Shadow, popupMenu.shadow);

    // Disabled: the same roles, faded the way the filled controls fade.
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
        const auto role = static_cast<QPalette::ColorRole>(r);
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, withOpacity(c.ink, 0.38));
    p.setColor(QPalette::Disabled, QPalette::Text, withOpacity(c.ink, 0.38));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, withOpacity(c.ink, 0.38));
    return p;
}

QString TovraTheme::styleSheet() const {
    const TovraColors& c = colors();
    const QString accent2 = _css(filledButton.background);
    QString css;
    // Scroll bars: a thin thumb on a transparent track.
    const double extent = scrollbar.thickness + 2 * scrollbar.crossAxisMargin;
    css += QStringLiteral(
               "QScrollBar:vertical { background: transparent; border: none; width: %1; margin: 0; }"
               "QScrollBar:horizontal { background: transparent; border: none; height: %1; margin: 0; }"
               "QScrollBar::handle { background: %2; border-radius: %3; margin: %4; }"
               "QScrollBar::handle:vertical { min-height: 24px; }"
               "QScrollBar::handle:horizontal { min-width: 24px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
               .arg(_px(extent), _css(scrollbar.thumb), _px(scrollbar.radius), _px(scrollbar.crossAxisMargin));
    // Tool tips.
    css += QStringLiteral("QToolTip { color: %1; background-color: %2; border: none; border-radius: %3; "
                          "padding: %4 %5; %6 }")
               .arg(_css(tooltip.text.color), _css(tooltip.background), _px(tooltip.radius),
                    _px(tooltip.padding.top()), _px(tooltip.padding.left()), _font(tooltip.text));
    // Pop-up menus.
    css += QStringLiteral("QMenu { background-color: %1; border: %2 solid %3; border-radius: %4; padding: 6px; "
                          "color: %5; %6 }"
                          "QMenu::item { padding: 8px 16px; border-radius: %7; background: transparent; }"
                          "QMenu::item:selected { background-color: %8; }"
                          "QMenu::item:disabled { color: %9; }"
                          "QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }")
               .arg(_css(popupMenu.background), _px(popupMenu.borderWidth), _css(popupMenu.border),
                    _px(popupMenu.radius), _css(popupMenu.text.color), _font(popupMenu.text),
                    _px(std::max(0.0, popupMenu.radius - 6)), _css(withAlpha(c.ink, 20)),
                    _css(withOpacity(c.ink, 0.38)));
    // Text selection.
    css += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit { selection-background-color: %1; "
                          "selection-color: %2; }")
               .arg(_css(ColorMath::alphaBlend(selection.selection, c.sheet())), _css(c.ink));
    // Progress bars: a 4 px pill without text.
    css += QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: %2; "
                          "min-height: %3; max-height: %3; color: transparent; qproperty-textVisible: false; }"
                          "QProgressBar::chunk { background-color: %4; border-radius: %2; }")
               .arg(_css(progress.linearTrack), _px(progress.linearMinHeight / 2), _px(progress.linearMinHeight),
                    _css(progress.color));
    // Sliders: a 4 px track, the active part and the thumb in accent2.
    const double half = slider.trackHeight / 2;
    css += QStringLiteral("QSlider::groove:horizontal { height: %1; background: %2; border-radius: %3; }"
                          "QSlider::groove:vertical { width: %1; background: %2; border-radius: %3; }"
                          "QSlider::sub-page:horizontal, QSlider::add-page:vertical { background: %4; "
                          "border-radius: %3; }"
                          "QSlider::handle:horizontal { background: %5; width: 20px; height: 20px; "
                          "margin: -8px 0; border-radius: 10px; }"
                          "QSlider::handle:vertical { background: %5; width: 20px; height: 20px; "
                          "margin: 0 -8px; border-radius: 10px; }"
                          "QSlider::handle:hover, QSlider::handle:pressed { border: 3px solid %6; "
                          "margin: -11px -3px; border-radius: 13px; }"
                          "QSlider::handle:vertical:hover, QSlider::handle:vertical:pressed { "
                          "margin: -3px -11px; }")
               .arg(_px(slider.trackHeight), _css(slider.inactiveTrack), _px(half), _css(slider.activeTrack),
                    _css(slider.thumb), _css(ColorMath::alphaBlend(slider.overlay, c.bg)));
    // Buttons: filled by default, text buttons when flat; both stadiums.
    css += QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 20px; "
                          "min-height: 40px; padding: 0 24px; %3 }"
                          "QPushButton:pressed { background-color: %4; }"
                          "QPushButton:disabled { background-color: %5; color: %6; }"
                          "QPushButton[flat=\"true\"] { background-color: transparent; color: %7; padding: 0 12px; }"
                          "QPushButton[flat=\"true\"]:pressed { background-color: %8; }"
                          "QPushButton[flat=\"true\"]:disabled { background-color: transparent; color: %6; }")
               .arg(accent2, _css(filledButton.text),
                    _font(_uiText(c, 14, 500, filledButton.text)),
                    _css(ColorMath::alphaBlend(withOpacity(filledButton.text, 0.1), filledButton.background)),
                    _css(withOpacity(c.ink, 0.12)), _css(withOpacity(c.ink, 0.38)), _css(textButton.text),
                    _css(textButton.pressOverlay));
    // Dialog windows.
    css += QStringLiteral("QDialog { background-color: %1; }").arg(_css(dialog.background));
    return css;
}
