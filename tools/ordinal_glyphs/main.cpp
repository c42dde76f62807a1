// Traces the four numerals of the word games' rules list (壹 贰 叁 肆) from
// the app's interface font into straight-line outlines in a 1000-unit square
// with y up, and writes them as src/games/word_ordinal_glyphs.cpp:
//   ordinal_glyphs [--out src/games/word_ordinal_glyphs.cpp]
// Run offscreen: QT_QPA_PLATFORM=offscreen build/tools/ordinal_glyphs/ordinal_glyphs
#include <QCommandLineParser>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>
#include <cmath>

#include "theme/fonts.h"

namespace {

// Drops points that lie within tolerance of the line through their
// neighbours (Ramer-Douglas-Peucker on an open run).
void simplifyRun(const QList<QPoint>& pts, int a, int b, double tol, QList<bool>& keep) {
    // Neighbouring points have nothing between them, which ends the recursion. The points at a and
    // b are never marked here; the caller must have kept them.
    if (b <= a + 1) return;
    const QPointF pa = pts[a], pb = pts[b];
    const double dx = pb.x() - pa.x(), dy = pb.y() - pa.y();
    const double len = std::hypot(dx, dy);
    double worst = -1;
    int at = -1;
    for (int i = a + 1; i < b; ++i) {
        const QPointF p = pts[i];
        // When both ends are the same point there is no line to measure from, and the division
        // would be by zero, so the distance to that point is used. The first call on a closed
        // outline is such a case. Otherwise it is the distance to the line: for ends (0,0) and
        // (10,0), the point (5,4) gives 40 / 10 = 4.
        const double d = len < 1e-9 ? std::hypot(p.x() - pa.x(), p.y() - pa.y())
                                    : std::abs(dy * p.x() - dx * p.y() + pb.x() * pa.y() - pb.y() * pa.x()) / len;
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    // A point exactly at the tolerance is dropped. The farthest point becomes an end of both
    // halves, so each is measured against its own closer line.
    if (worst > tol) {
        keep[at] = true;
        simplifyRun(pts, a, at, tol, keep);
        simplifyRun(pts, at, b, tol, keep);
    }
}

QString outlineOf(const QString& ch, const QFont& font) {
    QPainterPath path;
    path.addText(0, 0, font, ch);
    const QRectF box = path.boundingRect();
    // Centre the glyph on x 460 (the numerals span about 25..895).
    double shift = 460 - box.center().x();
    // The left margin wins over centring: a glyph 900 wide would start at 10 when centred on 460,
    // so it is moved to start at 25 and ends at 925.
    if (box.left() + shift < 25) shift = 25 - box.left();
    QString out;
    // Curves arrive here already flattened into short lines, with one polygon per contour, so
    // holes stay separate outlines.
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        QList<QPoint> pts;
        for (const QPointF& p : poly) {
            // Qt's y grows downwards, so the sign is turned. Rounding can make neighbours equal,
            // and the next line drops such repeats.
            const QPoint q(int(std::lround(p.x() + shift)), int(std::lround(-p.y())));
            if (pts.isEmpty() || pts.last() != q) pts.append(q);
        }
        if (pts.size() > 1 && pts.first() == pts.last()) pts.removeLast();
        if (pts.size() < 3) continue;
        QList<bool> keep(pts.size(), false);
        keep.first() = true;
        // The start is repeated at the end so that the closing side is simplified too; the loop
        // below leaves this copy out, and Z closes the shape.
        pts.append(pts.first());
        keep.append(true);
        simplifyRun(pts, 0, int(pts.size()) - 1, 3.0, keep);
        QList<QPoint> kept;
        for (int i = 0; i + 1 < pts.size(); ++i)
            if (keep[i]) kept.append(pts[i]);
        if (kept.size() < 3) continue;
        out += QStringLiteral("M%1,%2").arg(kept[0].x()).arg(kept[0].y());
        for (int i = 1; i < kept.size(); ++i) out += QStringLiteral("L%1,%2").arg(kept[i].x()).arg(kept[i].y());
        out += QLatin1Char('Z');
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is made, so this must come first. A value
    // set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installTovraFonts();
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({QStringLiteral("out"), QStringLiteral("The C++ file to write."), QStringLiteral("file"),
                   QStringLiteral("src/games/word_ordinal_glyphs.cpp")});
    cli.process(app);

    QFont font;
    font.setFamilies(TovraFonts::uiFamilies());
    // With an em of 1000 pixels, path coordinates are already in the 1000-unit square and need no
    // scaling.
    font.setPixelSize(1000);
    font.setWeight(QFont::Bold);

    QFile f(cli.value(QStringLiteral("out")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fprintf(stderr, "ordinal_glyphs: cannot write %s\n", qPrintable(f.fileName()));
        return 1;
    }
    QTextStream s(&f);
    s << "// Made by tools/ordinal_glyphs from the app's interface font; run it again\n"
         "// to remake the outlines.\n"
         "#include \"games/word_kit.h\"\n\n"
         "QString ordinalGlyphOutline(const QString& character) {\n";
    for (const QString ch : {QStringLiteral("壹"), QStringLiteral("贰"), QStringLiteral("叁"), QStringLiteral("肆")}) {
        const QString d = outlineOf(ch, font);
        s << "    if (character == QStringLiteral(\"" << ch << "\"))\n        return QStringLiteral(\n";
        // Neighbouring string literals are joined by the compiler, so the outline can be cut
        // anywhere: 200 characters become pieces of 96, 96 and 8.
        for (int i = 0; i < d.size(); i += 96) s << "            \"" << d.mid(i, 96) << "\"\n";
        s << "        );\n";
    }
    // The written function returns an empty string for any other character.
    s << "    return {};\n}\n";
    return 0;
}
