#pragma once
// The planner's icons of lists and categories: 26 keys mapped to stroke
// drawings on the 24 grid (a key the table lacks draws the flag), the
// eighteen the edit dialog offers, and its eight colours.

#include <QList>
#include <QString>
#include <QStringList>

struct TodoIconTable {
    // Every key, in the table's order.
    static const QStringList& keys();
    static bool has(const QString& key);
    // The path elements of the key's glyph; the flag for an unknown key.
    static QString paths(const QString& key);
    // The whole SVG document: no fill, black stroke 2, round caps and joins.
    static QString document(const QString& key);
    // The eighteen keys the edit dialog offers, in its order.
    static const QStringList& choices();
    // The eight colours, 32-bit ARGB, in the dialog's order.
    static const QList<quint32>& colors();
    static constexpr quint32 kNewColor = 0xFFE8935A;
};
