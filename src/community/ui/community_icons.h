#pragma once
// Icon paths the community's composers share (stroked by strokeSvg).

#include <QString>

inline QString communityMicIcon() {
    return QStringLiteral("<rect x=\"9\" y=\"3\" width=\"6\" height=\"11\" rx=\"3\"/><path d=\"M5 11a7 7 0 0 0 14 0M12 18v3\"/>");
}
