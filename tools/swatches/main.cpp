// Renders a sheet of both palettes (every role, the sheet colour, field tones,
// shadows, an ambient palette) and every text style to a PNG, offscreen:
//   QT_QPA_PLATFORM=offscreen swatches [out.png] [--seed RRGGBB]
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "theme/ambient_palette.h"
#include "theme/app_theme.h"
#include "theme/color_math.h"
#include "theme/field_tone.h"
#include "theme/fonts.h"
#include "theme/ui/native.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"

namespace {

// With a margin on both sides, each column leaves 760 - 64 = 696 px of content width; the section
// painters divide that into their tiles, so changing either constant moves every section and the
// image width together.
constexpr int _columnWidth = 760;
constexpr int _margin = 32;

// Pairs a printed label with a pointer to a colour member, so one table can read the same role out
// of whichever palette is being drawn.
struct Role {
    const char* name;
    QColor TovraColors::*field;
};

// Order here is the order on the sheet, filled row by row. roles() walks the whole array and
// counts tiles as it goes, so a new entry needs no other change.
const Role _roles[] = {
    {"bg", &TovraColors::bg},           {"bg2", &TovraColors::bg2},
    {"surface", &TovraColors::surface}, {"surface2", &TovraColors::surface2},
    {"ink", &TovraColors::ink},         {"ink2", &TovraColors::ink2},
    {"inkSoft", &TovraColors::inkSoft}, {"line", &TovraColors::line},
    {"line2", &TovraColors::line2},     {"accent", &TovraColors::accent},
    {"accent2", &TovraColors::accent2}, {"accentLt", &TovraColors::accentLt},
    {"accentInk", &TovraColors::accentInk}, {"onAccent", &TovraColors::onAccent},
    {"mint", &TovraColors::mint},       {"mintInk", &TovraColors::mintInk},
    {"mintSoft", &TovraColors::mintSoft}, {"mintLine", &TovraColors::mintLine},
    {"stamp", &TovraColors::stamp},     {"danger", &TovraColors::danger},
    {"dangerSoft", &TovraColors::dangerSoft}, {"hl", &TovraColors::hl},
    {"hlInk", &TovraColors::hlInk},     {"tintYellow", &TovraColors::tintYellow},
    {"tintPink", &TovraColors::tintPink}, {"tintBlue", &TovraColors::tintBlue},
    {"tintGreen", &TovraColors::tintGreen}, {"tintNeutral", &TovraColors::tintNeutral},
};

// QColor::rgba() packs alpha first, so the result is AARRGGBB: an opaque E0783C gives "FFE0783C".
// Callers that want only RRGGBB cut the first two characters.
QString hex(const QColor& c) { return QString::asprintf("%08X", c.rgba()); }

// Lays a grey and white board under a swatch so that a translucent colour shows as such. The
// squares start at the rectangle's own corner, so every chip gets the same pattern.
void checker(QPainter& p, const QRectF& r) {
    p.save();
    // Whole squares are drawn until they pass the edge: a 40 px chip takes seven of 6 px, which is
    // 42 px, and the clip cuts the extra 2 px. The save and restore keep this clip from reaching
    // later drawing.
    p.setClipRect(r);
    const int s = 6;
    for (int y = 0; y * s < r.height(); ++y)
        for (int x = 0; x * s < r.width(); ++x)
            p.fillRect(QRectF(r.left() + x * s, r.top() + y * s, s, s), ((x + y) % 2) ? QColor(0xCC, 0xCC, 0xCC)
                                                                                      : QColor(0xFF, 0xFF, 0xFF));
    p.restore();
}

// Like each section painter below, takes the top y and returns the y where the next block starts,
// here one line height plus 12 px further down.
double heading(QPainter& p, const TovraColors& c, double y, const QString& text) {
    const TovraTextStyle s = TovraContext::heading(c, {.size = 18});
    TovraText::paint(p, QRectF(_margin, y, _columnWidth - 2 * _margin, 40), text, s);
    return y + s.lineHeight() + 12;
}

double roles(QPainter& p, const TovraColors& c, double y) {
    const int cols = 4;
    const double gap = 10;
    // Three gaps of 10 px leave 666 px for four tiles, 166.5 px each.
    const double w = (_columnWidth - 2 * _margin - (cols - 1) * gap) / cols;
    const double h = 62;
    int i = 0;
    // The running index i is captured by reference and raised once per tile, so the position
    // follows from call order alone. The sixth tile has i = 5, which is column 1, row 1: x = 32 +
    // 176.5 and 72 px below the top.
    auto tile = [&](const QString& name, const QColor& col) {
        const double x = _margin + (i % cols) * (w + gap);
        const double ty = y + (i / cols) * (h + gap);
        const QRectF chip(x, ty, 40, 40);
        // The board has to go down before the colour, or it would hide it.
        checker(p, chip);
        p.fillRect(chip, col);
        p.setPen(QPen(c.line2, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1 px pen inside the chip's edge, so the outline does
        // not spill over the 40 px square.
        p.drawRect(chip.adjusted(0.5, 0.5, -0.5, -0.5));
        TovraText::paint(p, QRectF(x + 48, ty + 2, w - 48, 20), name, TovraNativeType::ui(13, {.color = c.ink, .weight = 700}));
        TovraText::paint(p, QRectF(x + 48, ty + 22, w - 48, 20), hex(col), TovraContext::hand(c, c.ink2, 12));
        ++i;
    };
    for (const Role& r : _roles) tile(r.name, c.*r.field);
    // These extra tiles are not plain colour members of the table: a label for the palette's dark
    // flag, and two colours obtained through calls.
    tile(c.dark ? "dark: true" : "dark: false", c.bg);
    tile("sheet", c.sheet());
    tile("shadow tone", AppShadows::tone(c));
    // Rounds the tile count up to whole rows. With 28 roles and 3 extras, (31 + 3) / 4 gives 8
    // rows, so the section takes 8 * 72 + 8 = 584 px.
    return y + ((i + cols - 1) / cols) * (h + gap) + 8;
}

double fields(QPainter& p, const TovraColors& c, double y) {
    // The tones and names arrays are matched by index and the loop and width assume five entries,
    // so a new tone means changing all of these together.
    const FieldTone tones[] = {FieldTone::primary, FieldTone::light, FieldTone::warm, FieldTone::deep, FieldTone::glass};
    const char* names[] = {"primary", "light", "warm", "deep", "glass"};
    const double gap = 10;
    const double w = (_columnWidth - 2 * _margin - 4 * gap) / 5;
    const double h = 108;
    for (int i = 0; i < 5; ++i) {
        const FieldSwatch s = TovraFieldX::field(c, tones[i]);
        // Text on the tile is styled from this derived palette rather than from c, since it sits
        // on the field's fill and not on the page background.
        const TovraColors on = TovraFieldX::onField(c, tones[i]);
        const QRectF r(_margin + i * (w + gap), y, w, h);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(s.fill);
        p.drawRoundedRect(r, AppRadii::card(), AppRadii::card());
        TovraText::paint(p, r.adjusted(12, 10, -12, 0), names[i], TovraContext::body(on, {.size = 14, .weight = 700}));
        TovraText::paint(p, r.adjusted(12, 32, -12, 0), "次要文字", TovraContext::body(on, {.color = on.ink2, .size = 12}));
        // The pill starts 40 px above the tile's bottom and is 28 px high, leaving 12 px below it,
        // the same as at its sides. A radius of 14 is half the height, so its ends are full half
        // circles.
        const QRectF pill(r.left() + 12, r.bottom() - 40, w - 24, 28);
        p.setBrush(s.accent);
        p.drawRoundedRect(pill, 14, 14);
        TovraText::paint(p, pill, "强调", TovraContext::body(on, {.color = s.onAccent, .size = 13, .weight = 700}),
                         {.alignment = Qt::AlignCenter});
    }
    return y + h + 18;
}

double shadows(QPainter& p, const TovraColors& c, double y) {
    struct Level { const char* name; TovraShadows s; } levels[] = {
        {"sm", AppShadows::sm(c)},     {"card", AppShadows::card(c)}, {"float", AppShadows::floating(c)},
        {"lg", AppShadows::lg(c)},     {"glow", AppShadows::glow(c)},
    };
    // Wider gaps than in the field row, and a larger step after the section, leave room for
    // shadows that reach beyond their tiles.
    const double gap = 22;
    const double w = (_columnWidth - 2 * _margin - 4 * gap) / 5;
    const double h = 70;
    for (int i = 0; i < 5; ++i) {
        const QRectF r(_margin + i * (w + gap), y, w, h);
        // The shadow is painted first and the tile over it, so only the part outside the tile's
        // shape stays visible under an opaque fill.
        TovraShadowPainter::paint(p, r, AppRadii::card(), levels[i].s);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Index 4 is the glow entry, which gets an accent fill and matching text colour instead of
        // the sheet colour. Reordering the levels means moving this test and the one for the label
        // below.
        p.setBrush(i == 4 ? c.accent2 : c.sheet());
        p.drawRoundedRect(r, AppRadii::card(), AppRadii::card());
        TovraText::paint(p, r, levels[i].name,
                         TovraContext::body(c, {.color = i == 4 ? c.onAccent : c.ink, .size = 14, .weight = 700}),
                         {.alignment = Qt::AlignCenter});
    }
    return y + h + 36;
}

double texts(QPainter& p, const TovraColors& c, double y) {
    const TovraTheme t = buildTovraTheme(c);
    // Mixes Chinese, Latin letters, digits and emoji in one string, so each style shows how its
    // fonts work side by side.
    const QString sample = QStringLiteral("今天也要好好生活 Tovra 2024 ✨🍊");
    struct Line { QString name; TovraTextStyle style; } lines[] = {
        {"body", TovraContext::body(c)},
        {"body 13 soft", TovraContext::body(c, {.color = c.inkSoft, .size = 13})},
        {"heading", TovraContext::heading(c)},
        {"page title (display 34)", TovraContext::display(c.ink, 34, {.height = 1.15, .letterSpacing = -0.8})},
        {"display 28", TovraContext::display(c.accentInk, 28)},
        {"hand 18", TovraContext::hand(c, std::nullopt, 18)},
        {"hand 28", TovraContext::hand(c, c.accentInk, 28)},
        {"ui 24 (tight)", TovraNativeType::ui(24, {.color = c.ink})},
        {"ui 15", TovraNativeType::ui(15, {.color = c.ink})},
        {"ui 12 bold", TovraNativeType::ui(12, {.color = c.inkSoft, .weight = 700})},
        {"tab label 10.5", TovraNativeType::ui(10.5, {.color = c.accentInk, .height = 1.0, .weight = 700})},
        {"dialog title", t.dialog.title},
        {"dialog content", t.dialog.content},
        {"chip label", t.chip.label},
        {"chip secondary", t.chip.secondaryLabel},
    };
    for (const Line& l : lines) {
        TovraText::paint(p, QRectF(_margin, y, 170, 30), l.name, TovraNativeType::ui(12, {.color = c.inkSoft}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
        // A row is at least 30 px high, the height of its name label, and grows for larger styles.
        // The label and the sample share the row's top.
        const double h = std::max(30.0, l.style.lineHeight());
        TovraText::paint(p, QRectF(_margin + 180, y, _columnWidth - 2 * _margin - 180, h), sample, l.style,
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
        y += h + 6;
    }
    // Inverse styles on their own fills.
    struct Inv { QString name; TovraTextStyle style; QColor fill; double radius; } inv[] = {
        {"snack bar", t.snackBar.content, t.snackBar.background, t.snackBar.radius},
        {"tool tip", t.tooltip.text, t.tooltip.background, t.tooltip.radius},
        {"slider value", t.slider.valueText, t.slider.valueIndicator, 6},
    };
    double x = _margin;
    for (const Inv& i : inv) {
        const QString label = i.name + QStringLiteral(" 已保存 42");
        const QSizeF sz = TovraText::measure(label, i.style, 0);
        // The box is the measured text plus 24 px across and 14 px down; centring the text then
        // gives 12 px at each side and 7 px above and below.
        const QRectF r(x, y, sz.width() + 24, sz.height() + 14);
        p.setPen(Qt::NoPen);
        p.setBrush(i.fill);
        p.drawRoundedRect(r, i.radius, i.radius);
        TovraText::paint(p, r, label, i.style, {.alignment = Qt::AlignCenter});
        x = r.right() + 14;
    }
    return y + 48;
}

// Stock Qt controls under the palette's app theme.
double stock(QPainter& p, const TovraColors& c, double y) {
    // Installs the theme for the whole application, not just for this box, so it must run before
    // the controls are built and again for each palette. The last palette drawn stays installed.
    TovraContext::installApp(buildTovraTheme(c));
    QWidget box;
    box.setAttribute(Qt::WA_TranslucentBackground);
    box.resize(_columnWidth - 2 * _margin, 96);
    // The controls are children of the stack-allocated box, which deletes them when the function
    // returns.
    auto* filled = new QPushButton(QStringLiteral("保存"), &box);
    filled->setGeometry(0, 0, 110, 40);
    auto* flat = new QPushButton(QStringLiteral("取消"), &box);
    flat->setFlat(true);
    flat->setGeometry(120, 0, 90, 40);
    auto* off = new QPushButton(QStringLiteral("不可用"), &box);
    off->setEnabled(false);
    off->setGeometry(220, 0, 110, 40);
    auto* on = new QCheckBox(QStringLiteral("提醒"), &box);
    on->setChecked(true);
    on->setGeometry(350, 8, 80, 24);
    auto* unchecked = new QCheckBox(QStringLiteral("静音"), &box);
    unchecked->setGeometry(440, 8, 80, 24);
    auto* radio = new QRadioButton(QStringLiteral("每天"), &box);
    radio->setChecked(true);
    radio->setGeometry(530, 8, 80, 24);
    auto* slider = new QSlider(Qt::Horizontal, &box);
    slider->setRange(0, 100);
    slider->setValue(60);
    slider->setGeometry(0, 56, 220, 28);
    auto* progress = new QProgressBar(&box);
    progress->setRange(0, 100);
    progress->setValue(35);
    progress->setGeometry(240, 68, 180, 4);
    auto* edit = new QLineEdit(QStringLiteral("选中的文字"), &box);
    edit->setGeometry(440, 52, 200, 36);
    edit->selectAll();
    edit->setFocus();
    box.ensurePolished();
    // Polishing normally happens when a widget is first shown. The box never is, so it and its
    // children are polished by hand before being rendered.
    for (QWidget* w : box.findChildren<QWidget*>()) w->ensurePolished();
    QImage shot(box.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first. Rendering with DrawChildren
    // alone leaves out the box's own background, and the page colour shows between the controls.
    shot.fill(Qt::transparent);
    box.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    p.drawImage(QPointF(_margin, y), shot);
    return y + box.height() + 16;
}

// Paints one full palette sheet and returns the y below it. Only x is translated; y stays
// absolute, so the caller puts the row offset into yTop. Each section's result is the next one's
// start, which makes the call order the layout.
double column(QPainter& p, const TovraColors& c, const QString& title, double x, double yTop) {
    p.save();
    p.translate(x, 0);
    double y = yTop;
    TovraText::paint(p, QRectF(_margin, y, _columnWidth, 48), title, TovraContext::display(c.ink, 30, {.letterSpacing = -0.6}));
    y += 56;
    y = heading(p, c, y, QStringLiteral("颜色角色"));
    y = roles(p, c, y);
    y = heading(p, c, y, QStringLiteral("字段色调"));
    y = fields(p, c, y);
    y = heading(p, c, y, QStringLiteral("阴影"));
    y = shadows(p, c, y);
    y = heading(p, c, y, QStringLiteral("文字样式"));
    y = texts(p, c, y);
    y = heading(p, c, y, QStringLiteral("标准控件"));
    y = stock(p, c, y);
    p.restore();
    return y;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    installTovraFonts();
    const TovraFontReport fonts = tovraFontReport();
    QString out = QStringLiteral("swatches.png");
    QColor seed(0xE0, 0x78, 0x3C);
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // The value is given without the hash sign, which is added here; the index also steps past
        // it so it is not taken for the output name. Any other argument sets the output path, the
        // last one winning.
        if (args[i] == "--seed" && i + 1 < args.size()) seed = QColor(QLatin1Char('#') + args[++i]);
        else out = args[i];
    }
    // Must come before the table below, which reads the ambient palettes as it is built. If one is
    // absent, its column falls back to the built-in palette.
    AmbientPalette::apply(seed);

    struct Col { TovraColors c; QString title; } cols[] = {
        {TovraColors::lightPalette(), QStringLiteral("浅色 Light")},
        {TovraColors::darkPalette(), QStringLiteral("深色 Dark")},
        {AmbientPalette::light().value_or(TovraColors::lightPalette()), QStringLiteral("环境 Light #") + hex(seed).mid(2)},
        {AmbientPalette::dark().value_or(TovraColors::darkPalette()), QStringLiteral("环境 Dark #") + hex(seed).mid(2)},
    };
    const int n = 4;
    // Measure the height on a scratch image first.
    double height = 0;
    {
        QImage scratch(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&scratch);
        // The scratch image is tiny because only the returned y matters; drawing outside it is
        // clipped away. Measuring with the same function that paints keeps both in step, and the
        // tallest of the four columns sets the height for both rows.
        for (const Col& col : cols) height = std::max(height, column(p, col.c, col.title, 0, _margin) + _margin);
    }
    // Built-in palettes on the first row, the ambient ones below.
    const int rowHeight = static_cast<int>(height);
    QImage img(_columnWidth * 2, rowHeight * 2, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < n; ++i) {
        // Index 2, for example, gives x = 0 and top = rowHeight, the left cell of the second row.
        // The four background fills cover the whole image, which is why it is not cleared
        // beforehand.
        const int x = (i % 2) * _columnWidth, top = (i / 2) * rowHeight;
        p.fillRect(QRect(x, top, _columnWidth, rowHeight), cols[i].c.bg);
        column(p, cols[i].c, cols[i].title, x, top + _margin);
    }
    // Finishes painting while img is still to be read, so that the save below sees the completed
    // picture.
    p.end();
    if (!img.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s  %dx%d  ui=%s figures=%s emoji=%s\n", qPrintable(out), img.width(), img.height(),
                qPrintable(fonts.ui), qPrintable(fonts.figures), qPrintable(fonts.emoji));
    return 0;
}
