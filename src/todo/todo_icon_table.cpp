/*
 * Looks up icon drawings by key and wraps them into complete SVG documents. One ordered list holds
 * the drawings; the key list and a hash for look-ups are derived from it, so a new icon is entered
 * in one place. The tables are function-local statics, built on first use and then returned by
 * reference. document() gets its inner elements from paths(), which falls back to the flag, so an
 * unknown key still draws something.
 */
#include "todo/todo_icon_table.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// The paths text is a run of SVG elements without the svg element around them; colour and line
// width are left to document().
struct TodoGlyph {
    QString key;
    QString paths;
};

// The order here becomes the order of keys(). Coordinates must fit the 24 by 24 viewBox that
// document() declares, or the drawing is cut off.
const QList<TodoGlyph>& todoGlyphs() {
    static const QList<TodoGlyph> glyphs = {
        {u"list"_s, u"<path d=\"M9 6.5h11M9 12h11M9 17.5h11\"/><circle cx=\"4.8\" cy=\"6.5\" r=\"0.9\"/>"
                     "<circle cx=\"4.8\" cy=\"12\" r=\"0.9\"/><circle cx=\"4.8\" cy=\"17.5\" r=\"0.9\"/>"_s},
        {u"check"_s, u"<path d=\"M5 12.5l4.5 4.5L19 7.5\"/>"_s},
        {u"board"_s, u"<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"3\"/><path d=\"M9 4v16M15 4v16\"/>"_s},
        {u"smile"_s, u"<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M8.5 14.5a4.5 4.5 0 0 0 7 0M9 9.5h.01M15 9.5h.01\"/>"_s},
        {u"flag"_s, u"<path d=\"M6 21V4.5\"/><path d=\"M6 5h11.5l-2.8 4.2 2.8 4.3H6\"/>"_s},
        {u"repeat"_s, u"<path d=\"M17 2.5l3 3-3 3\"/><path d=\"M4 11.5v-1a5 5 0 0 1 5-5h11\"/><path d=\"M7 21.5l-3-3 3-3\"/>"
                       "<path d=\"M20 12.5v1a5 5 0 0 1-5 5H4\"/>"_s},
        {u"target"_s, u"<circle cx=\"12\" cy=\"12\" r=\"9\"/><circle cx=\"12\" cy=\"12\" r=\"5.5\"/><circle cx=\"12\" cy=\"12\" r=\"2\"/>"_s},
        {u"book"_s, u"<path d=\"M5 4.5A1.5 1.5 0 0 1 6.5 3H19v15H6.5A1.5 1.5 0 0 0 5 19.5z\"/><path d=\"M5 19.5A1.5 1.5 0 0 0 6.5 21H19\"/>"
                     "<path d=\"M9 7.5h6M9 11h4.5\"/>"_s},
        {u"note"_s, u"<path d=\"M6 3h8.5L19 7.5V21H6z\"/><path d=\"M14.5 3v4.5H19\"/><path d=\"M9 12.5h6.5M9 16.5h4.5\"/>"_s},
        {u"heart"_s, u"<path d=\"M12 20.5s-7.5-4.6-7.5-10.2A4.3 4.3 0 0 1 12 7.6a4.3 4.3 0 0 1 7.5 2.7c0 5.6-7.5 10.2-7.5 10.2z\"/>"_s},
        {u"star"_s, u"<circle cx=\"12\" cy=\"12\" r=\"9\"/><circle cx=\"12\" cy=\"12\" r=\"1.8\"/>"
                     "<path d=\"M12 3v3M12 18v3M3 12h3M18 12h3M5.6 5.6l2.1 2.1M16.3 16.3l2.1 2.1M5.6 18.4l2.1-2.1M16.3 7.7l2.1-2.1\"/>"_s},
        {u"sun"_s, u"<circle cx=\"12\" cy=\"12\" r=\"3.8\"/><path d=\"M12 2.5v2.2M12 19.3v2.2M2.5 12h2.2M19.3 12h2.2"
                    "M5.3 5.3l1.6 1.6M17.1 17.1l1.6 1.6M5.3 18.7l1.6-1.6M17.1 6.9l1.6-1.6\"/>"_s},
        {u"moon"_s, u"<path d=\"M20 14.5A8.5 8.5 0 1 1 9.5 4a6.8 6.8 0 0 0 10.5 10.5z\"/>"_s},
        {u"clock"_s, u"<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7v5l3.2 2\"/>"_s},
        {u"calendar"_s, u"<rect x=\"3.5\" y=\"5\" width=\"17\" height=\"16\" rx=\"3\"/><path d=\"M8 3v3.5M16 3v3.5M3.5 9.5h17\"/>"
                         "<path d=\"M8.8 14.6l2.2 2.2 4.2-4.4\"/>"_s},
        {u"fork"_s, u"<path d=\"M7 3v6a2 2 0 0 0 2 2v10M11 3v6a2 2 0 0 1-2 2M9 3v5\"/>"
                     "<path d=\"M17 21V3c-2 1.5-3 4-3 7v2.5h3\"/>"_s},
        {u"camera"_s, u"<path d=\"M4 7.5h3.2L9 5h6l1.8 2.5H20a1 1 0 0 1 1 1V19a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V8.5a1 1 0 0 1 1-1z\"/>"
                       "<circle cx=\"12\" cy=\"13.5\" r=\"3.6\"/>"_s},
        {u"image"_s, u"<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"2.5\"/><circle cx=\"8.5\" cy=\"9.5\" r=\"1.8\"/>"
                      "<path d=\"M3.5 18l5.5-5.5 4 4 2.5-2.5 5 5\"/>"_s},
        {u"send"_s, u"<path d=\"M21 3L10.5 13.5\"/><path d=\"M21 3l-6.5 18-4-7.5-7.5-4z\"/>"_s},
        {u"sparkle"_s, u"<path d=\"M12 3c.6 4.6 2.4 6.4 7 7-4.6.6-6.4 2.4-7 7-.6-4.6-2.4-6.4-7-7 4.6-.6 6.4-2.4 7-7z\"/>"
                        "<path d=\"M19 16.5v4M17 18.5h4\"/>"_s},
        {u"trophy"_s, u"<path d=\"M7 4h10v5a5 5 0 0 1-10 0z\"/><path d=\"M7 6H4.5a2.5 2.5 0 0 0 2.8 4.2M17 6h2.5a2.5 2.5 0 0 1-2.8 4.2\"/>"
                       "<path d=\"M12 14v4M8 21h8M9.5 18h5\"/>"_s},
        {u"cart"_s, u"<path d=\"M2.5 3.5h2.6l2.3 11.2a1.5 1.5 0 0 0 1.5 1.2h8.3a1.5 1.5 0 0 0 1.5-1.1L20.5 8H6\"/>"
                     "<circle cx=\"9.5\" cy=\"20\" r=\"1.3\"/><circle cx=\"17\" cy=\"20\" r=\"1.3\"/>"_s},
        {u"globe"_s, u"<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M3 12h18\"/><path d=\"M12 3c2.6 2.6 3.9 5.6 3.9 9s-1.3 6.4-3.9 9"
                      "c-2.6-2.6-3.9-5.6-3.9-9S9.4 5.6 12 3z\"/>"_s},
        {u"lock"_s, u"<rect x=\"4.5\" y=\"10.5\" width=\"15\" height=\"10.5\" rx=\"2.5\"/><path d=\"M8 10.5V7.5a4 4 0 0 1 8 0v3\"/>"
                     "<path d=\"M12 14.5v2.5\"/>"_s},
        {u"bell"_s, u"<path d=\"M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15z\"/><path d=\"M10 20.5h4\"/>"_s},
        {u"flash"_s, u"<path d=\"M13 2.5L4.5 13.5H11L10 21.5l8.5-11H12z\"/>"_s},
    };
    return glyphs;
}

// Built from the list on the first look-up. Keys must be unique: insert() replaces an earlier
// entry, so of two equal keys the later drawing would win, while keys() would list both.
const QHash<QString, QString>& todoGlyphIndex() {
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> h;
        for (const TodoGlyph& g : todoGlyphs()) h.insert(g.key, g.paths);
        return h;
    }();
    return index;
}

}  // namespace

const QStringList& TodoIconTable::keys() {
    // The lambda runs once, when the static is initialised, which C++ makes thread-safe; later
    // calls return the same list.
    static const QStringList k = [] {
        QStringList out;
        for (const TodoGlyph& g : todoGlyphs()) out.append(g.key);
        return out;
    }();
    return k;
}

// Tells a known key from an unknown one, which the result of paths() cannot, since an unknown key
// and "flag" give the same text there.
bool TodoIconTable::has(const QString& key) { return todoGlyphIndex().contains(key); }

QString TodoIconTable::paths(const QString& key) {
    const auto it = todoGlyphIndex().constFind(key);
    // The fallback relies on the table having a "flag" entry; if that key were renamed, unknown
    // keys would yield an empty string and document() an empty picture.
    return it != todoGlyphIndex().cend() ? *it : todoGlyphIndex().value(u"flag"_s);
}

QString TodoIconTable::document(const QString& key) {
    // The style sits on the root element and is inherited by the shapes, so the table needs no
    // colours. For "check" the result is this opening tag, one path element and the closing tag.
    return u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\" "
           "stroke-linecap=\"round\" stroke-linejoin=\"round\">"_s +
           paths(key) + u"</svg>"_s;
}

const QStringList& TodoIconTable::choices() {
    // A selection kept by hand, separate from the table's order. Each entry must also be a key of
    // the table, otherwise the dialog would show the flag in its place. Eight keys, among them
    // "board", "bell" and "lock", can be drawn but are not offered.
    static const QStringList c = {u"list"_s, u"check"_s, u"flag"_s,  u"target"_s, u"book"_s,  u"note"_s,
                                  u"heart"_s, u"repeat"_s, u"clock"_s, u"calendar"_s, u"star"_s, u"smile"_s,
                                  u"fork"_s, u"sun"_s,   u"moon"_s,  u"cart"_s,   u"globe"_s, u"sparkle"_s};
    return c;
}

const QList<quint32>& TodoIconTable::colors() {
    // The top byte is the alpha, FF for opaque: 0xFFE8935A is red E8, green 93 and blue 5A. That
    // first entry has the same value as kNewColor, so change both together if a new entry's colour
    // is to stay among the choices.
    static const QList<quint32> c = {0xFFE8935A, 0xFFC08A4A, 0xFF6F8CA8, 0xFF6E9A78, 0xFFB5717A, 0xFF9A8FA6, 0xFF8A7F6A, 0xFF4F7F8C};
    return c;
}
