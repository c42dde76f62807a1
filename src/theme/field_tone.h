#pragma once
// Coloured fields: a card area can sit on one of five tones derived from the
// palette's accent2, with a palette re-toned so everything on it stays
// readable.

#include "theme/tokens.h"

#include <QColor>

enum class FieldTone { primary, light, warm, deep, glass };

struct FieldSwatch {
    QColor fill;      // background of the field
    QColor ink;       // text on the fill
    QColor accent;    // accent on the field
    QColor onAccent;  // text on that accent

    // Relative luminance of the fill below 0.36.
    bool isDark() const;
};

struct TovraFieldX {
    static FieldSwatch field(const TovraColors& colors, FieldTone tone);
    static TovraColors onField(const TovraColors& colors, FieldTone tone);
};
