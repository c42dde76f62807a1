/*
 * Holds the inner SVG markup of the sign-in icons as string constants, without an enclosing svg
 * element, so the drawing code has to supply the 24 by 24 view box and the stroke. Being inline,
 * each constant is one object shared by all sources that include the header.
 */
#pragma once
// Stroke icons of the sign-in screens (path elements on a 24-unit grid).

#include <QString>

namespace AuthIcons {
// Three corner squares plus loose modules in the fourth corner. The ".01" segments are dots: they
// have almost no length, so what shows comes from the stroke width and caps.
inline const QString qr = QStringLiteral(
    R"(<rect x="3" y="3" width="7" height="7" rx="1"/><rect x="14" y="3" width="7" height="7" rx="1"/><rect x="3" y="14" width="7" height="7" rx="1"/><path d="M14 14h3v3h-3zM20 14v.01M14 20h.01M17 20h4v-3"/>)");
inline const QString scan = QStringLiteral(
    R"(<path d="M3 7V5a2 2 0 0 1 2-2h2M17 3h2a2 2 0 0 1 2 2v2M21 17v2a2 2 0 0 1-2 2h-2M7 21H5a2 2 0 0 1-2-2v-2M7 12h10"/>)");
inline const QString refresh = QStringLiteral(
    R"(<path d="M21 12a9 9 0 1 1-3-6.7L21 8"/><path d="M21 3v5h-5"/>)");
inline const QString phone = QStringLiteral(R"(<rect x="6" y="2" width="12" height="20" rx="2.5"/><path d="M11 18h2"/>)");
inline const QString mail = QStringLiteral(R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="m3 7 9 6 9-6"/>)");
inline const QString info = QStringLiteral(R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v5M12 8h.01"/>)");
inline const QString chevronDown = QStringLiteral(R"(<path d="m6 9 6 6 6-6"/>)");
inline const QString arrowLeft = QStringLiteral(R"(<path d="M19 12H5M11 18l-6-6 6-6"/>)");
inline const QString person = QStringLiteral(R"(<circle cx="12" cy="8" r="4"/><path d="M4 21a8 8 0 0 1 16 0"/>)");
inline const QString tick = QStringLiteral(R"(<path d="m5 12 5 5 9-10"/>)");
}  // namespace AuthIcons
