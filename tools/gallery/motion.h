#pragma once
#include <QString>

// The motion views caught mid-entrance, a card page and a preview growing out
// of a card and back, a cover flight, and the image viewer (wide, phone,
// zoomed). Light and dark.
void renderMotion(const QString& out);
