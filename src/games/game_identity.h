#pragma once
// The fourteen games by their keys: each game's title, two-character tag and
// palette, and the colours derived from it. Constant data; lookups allocate
// nothing because views call them on every paint.

#include <QColor>
#include <QRgb>
#include <QString>
#include <optional>
#include <span>

struct GameIdentity {
    QString key;
    QString title;
    QString tag;
    QRgb primary;
    QRgb deep;
    QRgb soft;
    QRgb ink;
    // A second hue; only the jelly and ring-wave games have one, and every
    // reader falls back to its own colour without it.
    std::optional<QRgb> accent;

    // Text ink that keeps the game's hue: primary 35 % toward 0xFF1A1410.
    QColor primaryInk() const;
    // Text on the primary colour.
    QColor onPrimary() const;
    // The game's colour on dark backgrounds: primary 18 % toward white.
    QColor onDark() const;
};

// The fourteen rows in catalogue order.
std::span<const GameIdentity> gameIdentities();
// Key "missing": the identity of a key that names no game.
const GameIdentity& fallbackIdentity();
// The row of `key` (exact, case-sensitive), else the fallback.
const GameIdentity& identityOf(const QString& key);

// Channel-wise linear blend on fractional ARGB, clamped and not rounded to
// whole 8-bit steps (QColor keeps 16 bits a channel).
QColor gameColorLerp(QRgb a, QRgb b, double t);
