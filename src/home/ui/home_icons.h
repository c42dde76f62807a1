#pragma once
// Stroke icons of the home page and the weather dialogs (path elements on
// the 24-unit grid, see strokeSvg).

#include <QString>

namespace HomeIcons {
inline const QString sun = QStringLiteral(
    R"(<circle cx="12" cy="12" r="4"/><path d="M12 2v2M12 20v2M4.93 4.93l1.41 1.41M17.66 17.66l1.41 1.41M2 12h2M20 12h2M4.93 19.07l1.41-1.41M17.66 6.34l1.41-1.41"/>)");
inline const QString mapPin =
    QStringLiteral(R"(<path d="M20 10c0 6-8 12-8 12s-8-6-8-12a8 8 0 0 1 16 0z"/><circle cx="12" cy="10" r="3"/>)");
inline const QString globe = QStringLiteral(
    R"(<circle cx="12" cy="12" r="9"/><path d="M3 12h18"/><path d="M12 3a15 15 0 0 1 0 18a15 15 0 0 1 0-18z"/>)");
inline const QString person =
    QStringLiteral(R"(<path d="M20 21v-2a4 4 0 0 0-4-4H8a4 4 0 0 0-4 4v2"/><circle cx="12" cy="7" r="4"/>)");
inline const QString chevronRight = QStringLiteral(R"(<path d="m9 6 6 6-6 6"/>)");
inline const QString cross = QStringLiteral(R"(<path d="M18 6 6 18M6 6l12 12"/>)");
inline const QString search = QStringLiteral(R"(<circle cx="11" cy="11" r="7"/><path d="m20 20-3.5-3.5"/>)");
}  // namespace HomeIcons
