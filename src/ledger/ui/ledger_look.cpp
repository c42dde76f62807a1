/*
 * Turns the ledger's size, weight and colour requests into text styles and supplies its icons as
 * strings of bare SVG elements. Callers pass nominal sizes: three of the four style functions
 * enlarge them before handing over to the app-wide style builders. Small helpers assemble the icon
 * shapes; category glyphs sit in a table that is built once and looked up by key, and the frame's
 * wallet icon is taken from the same table. The scope at the end is a wrapper without margins
 * around one child.
 */
#include "ledger/ui/ledger_look.h"

#include <QHash>
#include <QVBoxLayout>

#include "theme/fonts.h"
#include "theme/ui/native.h"
#include "theme/ui/tovra_context.h"

// Not idempotent: 400 gives 500, and a second pass would give 700. lui() already applies it, so
// callers of lui() pass the plain weight.
int LedgerTypeX::heavierWeight(int weight) {
    if (weight == 400) return 500;
    if (weight == 500 || weight == 600) return 700;
    return weight;
}

// A size of 26 is drawn at 28 with a letter spacing of -0.56. The tightening starts at a drawn
// size of 20, so a nominal 18 gets -0.4 and a nominal 17 gets 0. An explicit spacing of 0 counts
// as given and switches the tightening off, because the optional is tested for presence and not
// for its value.
TovraTextStyle LedgerTypeX::lui(const QWidget* w, double size, const LedgerUiArgs& a) {
    const double drawn = size + 2;
    const TovraColors c = TovraContext::c(w);
    TovraTextStyle s = TovraNativeType::ui(w, drawn,
                                           {.color = a.color.value_or(c.ink),
                                            .height = a.height,
                                            .letterSpacing = a.letterSpacing ? a.letterSpacing
                                                                             : std::optional<double>(drawn >= 20 ? -0.02 * drawn : 0.0),
                                            .weight = heavierWeight(a.weight)});
    // Set after the builder has run, so the ledger's families replace whatever ui() chose.
    s.families = TovraFonts::uiFamilies();
    return s;
}

// Draws two sizes up like lui(), but with the letter spacing fixed at 0 whatever the size. Without
// a colour it uses the ink of the widget's palette.
TovraTextStyle LedgerTypeX::lheading(const QWidget* w, double size, std::optional<QColor> color) {
    const TovraColors c = TovraContext::c(w);
    TovraTextStyle s = TovraContext::heading(c, {.color = color.value_or(c.ink), .height = 1.25, .letterSpacing = 0, .size = size + 2});
    // Overrides the weight that heading() put into the style.
    s.weight = 700;
    return s;
}

// Passes size and weight on as given, without the enlargement or the heavier weight of lui().
TovraTextStyle LedgerTypeX::lhand(const QWidget* w, std::optional<QColor> color, double size, const LedgerHandArgs& a) {
    return TovraContext::hand(w, color, size, {.height = a.height, .weight = a.weight});
}

// Takes no widget and so has no palette to fall back on; the caller must supply the colour. A size
// of 20 is drawn at 23.
TovraTextStyle LedgerTypeX::ldisplay(const QColor& color, double size) {
    return TovraContext::display(color, size + 3, {.weight = 700, .height = 1.0});
}

namespace {

// The path data goes into a quoted attribute without escaping and is read as Latin-1, so it must
// not contain a double quote, < or &.
QString path(const char* d) { return QStringLiteral("<path d=\"%1\"/>").arg(QLatin1String(d)); }
// arg() formats numbers for %1 in the C locale, so 15.5 keeps its point under any system language,
// as SVG requires.
QString circle(double x, double y, double r) { return QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\"/>").arg(x).arg(y).arg(r); }
QString rect(double x, double y, double w, double h, double rx) {
    return QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\"/>").arg(x).arg(y).arg(w).arg(h).arg(rx);
}
QString line(double x1, double y1, double x2, double y2) {
    return QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\"/>").arg(x1).arg(y1).arg(x2).arg(y2);
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The values are element strings without an <svg> root.
const QHash<QString, QString>& iconTable() {
    static const QHash<QString, QString> t = {
        {QStringLiteral("fork"), path("M3 2v7c0 1.1.9 2 2 2h0a2 2 0 0 0 2-2V2") + path("M5 2v20") +
                                     path("M21 15V2a5 5 0 0 0-5 5v6c0 1.1.9 2 2 2h3zm0 0v7")},
        {QStringLiteral("location"), path("M20 10c0 6-8 12-8 12s-8-6-8-12a8 8 0 0 1 16 0z") + circle(12, 10, 3)},
        {QStringLiteral("cart"), circle(9, 21, 1) + circle(20, 21, 1) +
                                     path("M1 1h4l2.68 13.39a2 2 0 0 0 2 1.61h9.72a2 2 0 0 0 2-1.61L23 6H6")},
        {QStringLiteral("home"), path("M3 10.5 12 3l9 7.5") + path("M5 10v10h14V10")},
        {QStringLiteral("games"), path("M6 12h4M8 10v4") + circle(15.5, 10.5, 1) + circle(17.5, 13.5, 1) + rect(2, 6, 20, 12, 4)},
        {QStringLiteral("heart"),
         path("M20.8 4.6a5.5 5.5 0 0 0-7.8 0L12 5.7l-1.1-1.1a5.5 5.5 0 0 0-7.8 7.8l1.1 1.1L12 21l7.8-7.5 1.1-1.1a5.5 5.5 0 0 0-.1-7.8z")},
        {QStringLiteral("book"), path("M4 19.5A2.5 2.5 0 0 1 6.5 17H20") +
                                     path("M6.5 2H20v20H6.5A2.5 2.5 0 0 1 4 19.5v-15A2.5 2.5 0 0 1 6.5 2z") + path("M9 7h7") +
                                     path("M9 11h5")},
        {QStringLiteral("users"), path("M17 21v-2a4 4 0 0 0-4-4H5a4 4 0 0 0-4 4v2") + path("M23 21v-2a4 4 0 0 0-3-3.87") +
                                      path("M16 3.13a4 4 0 0 1 0 7.75") + circle(9, 7, 4)},
        {QStringLiteral("note"), path("M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z") +
                                     QStringLiteral("<polyline points=\"14 2 14 8 20 8\"/>") + line(9, 13, 15, 13) + line(9, 17, 13, 17)},
        {QStringLiteral("trophy"), path("M8 21h8") + path("M12 17v4") + path("M6 3h12v6a6 6 0 0 1-12 0z") +
                                       path("M18 5h2a2 2 0 0 1 0 6h-2") + path("M6 5H4a2 2 0 0 0 0 6h2")},
        {QStringLiteral("board"), rect(3, 4, 18, 16, 3) + path("M9 4v16M15 4v16")},
        {QStringLiteral("clock"), circle(12, 12, 9) + path("M12 7v5l3 2")},
        {QStringLiteral("wallet"), path("M3 7a2 2 0 0 1 2-2h13a1 1 0 0 1 1 1v2") +
                                       path("M3 7v11a2 2 0 0 0 2 2h14a2 2 0 0 0 2-2V9a1 1 0 0 0-1-1H5") + path("M17 13h.01")},
        {QStringLiteral("trendUp"), path("M3 17 9.5 10.5l4 4L21 7") + path("M15 7h6v6")},
        {QStringLiteral("flag"), path("M5 21V4") + path("M5 4h11l-2 4 2 4H5")},
    };
    return t;
}

}  // namespace

QString ledgerCategoryIcon(const QString& key) {
    const auto& t = iconTable();
    const auto it = t.constFind(key);
    // The fallback relies on the "flag" entry; without it, value() would return an empty string
    // and unknown keys would draw nothing.
    return it != t.constEnd() ? *it : t.value(QStringLiteral("flag"));
}

// Each key here has a glyph in iconTable(); one without would show the flag. The table also holds
// "trendUp", which is not offered here but still resolves through ledgerCategoryIcon().
const QStringList& ledgerEditorIconKeys() {
    static const QStringList keys = {"fork", "cart", "location", "home", "games", "heart", "book",
                                     "users", "note", "trophy", "board", "clock", "wallet", "flag"};
    return keys;
}

namespace LedgerIcons {
// Like the category glyphs, these are bare elements; the page wraps this one with strokeSvg()
// before giving it to a button.
QString backArrow() { return path("M19 12H5") + path("M12 19l-7-7 7-7"); }
// Shares the category table's drawing, so a change to that entry also changes the ledger's rail
// and tab bar.
QString wallet() { return ledgerCategoryIcon(QStringLiteral("wallet")); }
QString plus() { return path("M12 5v14M5 12h14"); }
// Spells out the same shapes as the table's "clock" entry, so a change to one does not reach the
// other.
QString clock() { return circle(12, 12, 9) + path("M12 7v5l3 2"); }
QString calendar() { return rect(3.5, 5, 17, 16, 3.4) + path("M8 3v3M16 3v3M3.5 9.5h17"); }
QString list() { return path("M8 6h13M8 12h13M8 18h13") + path("M3.5 6h.01M3.5 12h.01M3.5 18h.01"); }
QString chevron() { return path("m9 18 6-6-6-6"); }
QString eye() { return path("M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z") + circle(12, 12, 3); }
QString trash() { return path("M3 6h18") + path("M8 6V4h8v2") + path("M19 6l-1 14a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2L5 6") + path("M10 11v6M14 11v6"); }
QString check() { return path("M20 6 9 17l-5-5"); }
}  // namespace LedgerIcons

// The layout reparents the child to the scope, which then deletes it along with itself. A null
// child is accepted and leaves the scope empty. m_child is a plain pointer, so child() is valid
// only while that widget lives.
LedgerScope::LedgerScope(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
    setObjectName(QStringLiteral("LedgerScope"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (child) l->addWidget(child);
}
