/*
 * Draws a test result as a poster and works out its height with the same routine, so that the two
 * can't drift apart. The size queries run lay() without a painter, which measures the text,
 * advances y block by block and returns the height; paintEvent runs it with one. Each block
 * measures first and stores its drawing as a deferred operation holding the positions found so
 * far, because the paper behind the blocks needs the final y. The result, prototype, accent and
 * code are fixed in the constructor.
 */
#include "kei/ui/kei_share_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <cmath>
#include <functional>

#include "kei/kei_report_rules.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "utils/web_site.h"

using namespace Qt::StringLiterals;

namespace {

// The paper's colours, the same in light and dark.
const QColor kKeiPaper(0xFA, 0xF6, 0xEB);
const QColor kKeiPaperEnd(0xF0, 0xE5, 0xCF);
const QColor kKeiRule(0xD9, 0xCB, 0xAB);
const QColor kKeiInk(0x24, 0x21, 0x1B);
const QColor kKeiMuted(0x6A, 0x62, 0x54);

QColor keiCardWhite() { return QColor(255, 255, 255, 122); }  // 0.48
QColor keiCardTrack() {
    QColor c = kKeiRule;
    c.setAlphaF(0.55);
    return c;
}

// Process-wide, and read in the constructor alone: cards already built keep their code, and a test
// that turns it on has to turn it off again for the next.
bool& keiQrFails() {
    static bool on = false;
    return on;
}

// Space between the paper's edge and the content. With the margin of 2 the content starts at 22,
// and a card 420 wide leaves 420 - 4 - 40 = 376 for it.
constexpr double kKeiCardPad = 20;

TovraTextOptions keiOneLine(Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
    return {.alignment = a, .maxLines = 1, .wrap = false, .ellipsis = true};
}

}  // namespace

KeiShareCard::KeiShareCard(const KeiResult& result, std::optional<KeiPrototype> prototype, const QColor& accent,
                           QWidget* parent)
    : QWidget(parent), m_result(result), m_prototype(std::move(prototype)), m_accent(accent) {
    setObjectName(u"kei-share-card"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(kMaxWidth);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // Made once per card, as the link doesn't depend on the result. When the matrix is empty,
    // lay() prints a notice in the tile instead.
    if (!keiQrFails()) m_qr = qrEncode(testLink(), QrLevel::L);
    setAccessibleName(u"分享卡片 "_s + result.typeName);
}

QString KeiShareCard::testLink() { return tovraWebLink(u"/#/kei"_s); }

QString KeiShareCard::shortLink() { return QUrl(testLink()).host() + u"/kei"_s; }

void KeiShareCard::failQrForTests(bool on) { keiQrFails() = on; }

QStringList KeiShareCard::chips() const { return KeiReport::shareChips(m_result); }

// Widths above 420 count as 420, since the widget can't grow past its maximum: 600 gives the
// height of 420. Rounding up keeps a fractional last pixel row from being cut off.
int KeiShareCard::heightForWidth(int w) const { return int(std::ceil(lay(nullptr, std::min(w, kMaxWidth)))); }

QSize KeiShareCard::sizeHint() const { return QSize(kMaxWidth, heightForWidth(kMaxWidth)); }

void KeiShareCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    lay(&p, width());
}

// Lays the card out at the given width; paints when a painter is given.
// Returns the height, margin included.
double KeiShareCard::lay(QPainter* p, double width) const {
    const TovraColors c = TovraContext::c(this);
    const auto body = [&](double size, const QColor& color, int weight = 400, std::optional<double> height = {},
                          std::optional<double> spacing = {}) {
        return TovraContext::body(c, {.color = color, .height = height, .letterSpacing = spacing, .size = size,
                                      .weight = weight});
    };
    const auto head = [&](double size, const QColor& color) {
        return TovraContext::heading(c, {.color = color, .size = size});
    };
    const QColor accent = m_accent;
    const double m = kMargin;
    const double x0 = m + kKeiCardPad;
    const double inner = std::max(0.0, width - 2 * m - 2 * kKeiCardPad);
    double y = m + kKeiCardPad;
    QList<std::function<void(QPainter&)>> ops;

    // 1. Brand row.
    const TovraTextStyle brand = body(9, accent, 700, std::nullopt, 1.2);
    const TovraTextStyle small = body(9, kKeiMuted);
    const double brandH = std::max(brand.lineHeight(), small.lineHeight());
    // Captures by value: y moves on right after, and the operation runs at the end of lay(), when
    // it must still see this row's top.
    ops.append([=](QPainter& q) {
        TovraText::paint(q, QRectF(x0, y, inner, brandH), u"TOVRA · TWELVE KEI"_s, brand, keiOneLine());
        TovraText::paint(q, QRectF(x0, y, inner, brandH), u"40 题 · 十二系"_s, small,
                         keiOneLine(Qt::AlignRight | Qt::AlignVCenter));
    });
    y += brandH + 14;

    // 2. The archetype and its English name; the quadrant pill at the right, bottoms aligned.
    const TovraTextStyle type = TovraContext::display(accent, 36, {.height = 1.05});
    const TovraTextStyle en = body(10, kKeiMuted, 500, std::nullopt, 1.4);
    const TovraTextStyle pillStyle = body(9.5, kKeiPaper, 500);
    // 18 is 9 of padding on either side. The pill takes its width first; the name gets the rest
    // less a gap of 8 and ends in an ellipsis if too long.
    const double pillW = TovraText::measure(m_result.attachment, pillStyle, 0, keiOneLine()).width() + 18;
    const double pillH = pillStyle.lineHeight() + 8;
    const double typeH = type.lineHeight();
    const double enH = m_prototype ? en.lineHeight() : 0;
    // The row is as high as the taller of text and pill. With a type line of 38, an English line
    // of 14 and a pill of 22 it is max(38 + 2 + 14, 22) = 54: the text starts at y, the pill at y
    // + 32, and both end at y + 54.
    const double blockH = std::max(typeH + (m_prototype ? 2 + enH : 0), pillH);
    const double textW = std::max(0.0, inner - pillW - 8);
    ops.append([=, this](QPainter& q) {
        const double top = y + blockH - typeH - (m_prototype ? 2 + enH : 0);
        TovraText::paint(q, QRectF(x0, top, textW, typeH), m_result.typeName, type, keiOneLine());
        if (m_prototype)
            TovraText::paint(q, QRectF(x0, top + typeH + 2, textW, enH), m_prototype->en.toUpper(), en, keiOneLine());
        const QRectF pill(x0 + inner - pillW, y + blockH - pillH, pillW, pillH);
        q.setPen(Qt::NoPen);
        q.setBrush(accent);
        q.drawRoundedRect(pill, pillH / 2, pillH / 2);
        TovraText::paint(q, pill, m_result.attachment, pillStyle, keiOneLine(Qt::AlignCenter));
    });
    y += blockH + 10;

    // 3. The tagline, with a prototype (an empty one keeps its line).
    if (m_prototype) {
        const TovraTextStyle tag = body(11.5, kKeiInk, 400, 1.55);
        const double tagH = std::max(TovraText::measure(m_prototype->tagline, tag, inner).height(), tag.lineHeight());
        const QString tagline = m_prototype->tagline;
        ops.append([=](QPainter& q) { TovraText::paint(q, QRectF(x0, y, inner, tagH + 1), tagline, tag); });
        y += tagH + 10;
    }

    // 4. The chips, wrapping.
    const TovraTextStyle chipStyle = body(9.5, accent, 500);
    const double chipH = chipStyle.lineHeight() + 8;
    double cx = 0, cy = 0;
    QList<std::pair<QRectF, QString>> chipBoxes;
    for (const QString& t : KeiReport::shareChips(m_result)) {
        const double w = std::min(inner, TovraText::measure(t, chipStyle, 0, keiOneLine()).width() + 18);
        // cx > 0 keeps a full-width chip from wrapping off an empty row, which would leave a gap.
        // At 376 wide, chips of 120 start at 0, 126 and 252; the fourth would start at 378 and
        // goes to the next row.
        if (cx > 0 && cx + w > inner) {
            cx = 0;
            cy += chipH + 6;
        }
        chipBoxes.append({QRectF(x0 + cx, y + cy, w, chipH), t});
        cx += w + 6;
    }
    ops.append([=](QPainter& q) {
        for (const auto& [r, t] : chipBoxes) {
            q.setPen(QPen(kKeiRule, 1));
            q.setBrush(keiCardWhite());
            q.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
            TovraText::paint(q, r.adjusted(9, 0, -9, 0), t, chipStyle, keiOneLine(Qt::AlignCenter));
        }
    });
    // cy is the top of the last row, so that row's height is added. Without chips neither row nor
    // gap is used.
    if (!chipBoxes.isEmpty()) y += cy + chipH + 12;

    // 5. The dimension box.
    const double boxPad = 14;
    const TovraTextStyle boxHead = head(12, kKeiInk);
    const TovraTextStyle dimName = body(9.5, kKeiInk, 500);
    const TovraTextStyle pole = body(9, accent, 700);
    const double rowH = std::max(dimName.lineHeight(), 16.0);
    // Must match the steps of ry in the operation below: padding, heading, then 8 and one row per
    // dimension, padding. Changing one without the other lets rows spill out of the box or leaves
    // it too tall.
    const double boxH = boxPad + boxHead.lineHeight() + m_result.dims.size() * (8 + rowH) + boxPad;
    const double boxTop = y;
    ops.append([=, this](QPainter& q) {
        const QRectF box(x0, boxTop, inner, boxH);
        q.setPen(Qt::NoPen);
        q.setBrush(keiCardWhite());
        q.drawRoundedRect(box, 16, 16);
        const double px = box.left() + boxPad, pw = box.width() - 2 * boxPad;
        double ry = box.top() + boxPad;
        TovraText::paint(q, QRectF(px, ry, pw, boxHead.lineHeight()), u"五维关系坐标"_s, boxHead, keiOneLine());
        ry += boxHead.lineHeight();
        for (const KeiDimensionScore& d : m_result.dims) {
            ry += 8;
            const KeiReport::ShareDim row = KeiReport::shareDim(d);
            TovraText::paint(q, QRectF(px, ry, 48, rowH), d.name, dimName, keiOneLine());
            // Name and pole take 48 each, with 6 between them and the track. At 376 wide the box
            // has pw = 348, so the track is 348 - 96 - 12 = 240 and a fraction of 0.5 fills 120.
            const double trackX = px + 48 + 6, trackW = std::max(0.0, pw - 2 * 48 - 12);
            const QRectF track(trackX, ry + rowH / 2 - 2, trackW, 4);
            q.setPen(Qt::NoPen);
            q.setBrush(keiCardTrack());
            q.drawRoundedRect(track, 2, 2);
            q.setBrush(accent);
            q.drawRoundedRect(QRectF(track.left(), track.top(), trackW * row.fraction, 4), 2, 2);
            TovraText::paint(q, QRectF(px + pw - 48, ry, 48, rowH), row.pole, pole,
                             keiOneLine(Qt::AlignRight | Qt::AlignVCenter));
            ry += rowH;
        }
    });
    y += boxH + 14;

    // 6. The code box and the lines beside it, bottoms aligned.
    const double tile = 90;
    const TovraTextStyle scan = head(13, kKeiInk);
    const TovraTextStyle link = body(10, accent, 500);
    const TovraTextStyle note = body(9.5, kKeiMuted, 400, 1.5);
    const QString noteText = u"结果映照当下的关系姿态，\n不是给亲密贴死的标签。"_s;
    const double textsH = scan.lineHeight() + 4 + link.lineHeight() + 6 + TovraText::measure(noteText, note, 0).height();
    const double rowTop = y;
    const double rowH2 = std::max(tile, textsH);
    ops.append([=, this](QPainter& q) {
        const QRectF t(x0, rowTop + rowH2 - tile, tile, tile);
        q.setPen(QPen(kKeiRule, 1));
        q.setBrush(Qt::white);
        q.drawRoundedRect(t.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (m_qr.size > 0) {
            const double quiet = 10;
            // The modules share the 70 left inside the quiet border: a matrix of 25 gives cells of
            // 2.8. Cells are drawn 0.02 larger, so that antialiasing at fractional edges shows no
            // hairlines between dark neighbours.
            const double cell = (tile - 2 * quiet) / m_qr.size;
            q.setPen(Qt::NoPen);
            q.setBrush(kKeiInk);
            for (int yy = 0; yy < m_qr.size; ++yy)
                for (int xx = 0; xx < m_qr.size; ++xx)
                    if (m_qr.at(xx, yy))
                        q.drawRect(QRectF(t.left() + quiet + xx * cell, t.top() + quiet + yy * cell, cell + 0.02,
                                          cell + 0.02));
        } else {
            TovraText::paint(q, t, u"二维码生成失败"_s, body(8, kKeiMuted), keiOneLine(Qt::AlignCenter));
        }
        const double lx = x0 + tile + 14, lw = std::max(0.0, inner - tile - 14);
        double ly = rowTop + rowH2 - textsH;
        TovraText::paint(q, QRectF(lx, ly, lw, scan.lineHeight()), u"扫码测你的十二系"_s, scan, keiOneLine());
        ly += scan.lineHeight() + 4;
        TovraText::paint(q, QRectF(lx, ly, lw, link.lineHeight()), shortLink(), link, keiOneLine());
        ly += link.lineHeight() + 6;
        TovraText::paint(q, QRectF(lx, ly, lw, textsH), noteText, note);
    });
    y += rowH2 + kKeiCardPad;

    if (p) {
        // The half-pixel inset puts the 1-wide outline on whole pixels: at 420 the rectangle runs
        // from 2.5 to 417.5 across.
        const QRectF paper(m + 0.5, m + 0.5, width - 2 * m - 1, y - m - 1);
        QLinearGradient g(paper.topLeft(), paper.bottomRight());
        g.setColorAt(0, kKeiPaper);
        g.setColorAt(1, kKeiPaperEnd);
        p->setPen(QPen(kKeiRule, 1));
        p->setBrush(g);
        p->drawRoundedRect(paper, 24, 24);
        for (const auto& op : ops) op(*p);
    }
    return y + m;
}
