#pragma once
// Colours as the theme tests compare them, and the two palettes.

#include <QColor>
#include <QString>

#include "theme/tokens.h"

inline QString hex(const QColor& c) { return QString::asprintf("%08X", c.rgba()); }
inline const TovraColors& L() { return TovraColors::lightPalette(); }
inline const TovraColors& D() { return TovraColors::darkPalette(); }
