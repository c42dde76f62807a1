/*
 * Builds the poster in one layout routine that serves both measuring and painting. heightForWidth
 * runs lay without a painter to learn the height, and paintEvent runs it with one, so the two
 * can't drift apart. On its way down lay advances y block by block and queues a drawing step for
 * each, then paints the paper and replays the queue over it. The letters come from the confirmed
 * type if there is one, otherwise from the result's own type, and the percentages stay those of
 * the result.
 */
#include "mbti/ui/mbti_share_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "utils/web_site.h"

using namespace Qt::StringLiterals;

namespace {

// The paper's colours, the same in light and dark.
const QColor kShareCream(0xFA, 0xF6, 0xEB);
const QColor kShareCreamEnd(0xF0, 0xE5, 0xCF);
const QColor kShareBorder(0xD9, 0xCB, 0xAB);
const QColor kShareGreen(0x36, 0x5D, 0x4B);
const QColor kShareInk(0x24, 0x21, 0x1B);
const QColor kShareMuted(0x6A, 0x62, 0x54);

// Alpha 115 of 255 is about 45 %, so the paper's gradient shows through the pills and the panel.
QColor shareWhite() { return QColor(255, 255, 255, 115); }
QColor shareTrack() {
    QColor c = kShareBorder;
    c.setAlphaF(0.5);
    return c;
}

// One flag for the whole process, read when a card is constructed. Switching it leaves cards that
// already exist as they are.
bool& shareQrFails() {
    static bool on = false;
    return on;
}

constexpr double kSharePad = 20;
// The order matters: a dimension's index here is also the position of its letter in the type, so
// TF at index 2 reads the third letter.
const QStringList& shareDims() {
    static const QStringList d = {u"EI"_s, u"SN"_s, u"TF"_s, u"JP"_s};
    return d;
}

// Options for text that must stay on one line and ends in an ellipsis when it is too wide. The
// tagline, the headline and the note are painted without them, since they may take several lines.
TovraTextOptions shareOne(Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
    return {.alignment = a, .maxLines = 1, .wrap = false, .ellipsis = true};
}

}  // namespace

// Copies all its inputs, so the card doesn't depend on the caller's objects later. m_shown decides
// the letters of the dimension rows, while displayType is the text painted large; the two are
// passed separately and nothing here checks that they agree.
MbtiShareCard::MbtiShareCard(const MbtiResult& result, const TypeContent& content, const MbtiPersona& persona,
                             const QString& displayType, const MbtiBank& bank,
                             const std::optional<QString>& confirmedType, QWidget* parent)
    : QWidget(parent), m_result(result), m_content(content), m_persona(persona), m_displayType(displayType),
      m_bank(bank), m_shown(confirmedType.value_or(result.typeRaw)) {
    setObjectName(u"mbti-share-card"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(kMaxWidth);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, because the tagline, headline and trait pills take more
    // lines on a narrow card.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // The code is made once here, not on each paint. When this is skipped, lay finds no positive
    // size in m_qr and writes the failure line in the tile.
    if (!shareQrFails()) m_qr = qrEncode(testLink());
    setAccessibleName(u"分享卡片 "_s + displayType);
}

QString MbtiShareCard::testLink() { return tovraWebLink(u"/#/mbti"_s); }

QString MbtiShareCard::linkCaption() { return QUrl(testLink()).host() + u"/mbti"_s; }

void MbtiShareCard::failQrForTests(bool on) { shareQrFails() = on; }

// Takes the letter at position i of the shown type: INFP with i = 1 gives N. A shown type too
// short for i falls back to the scored letter, and without a score the result is empty. The caller
// must rule out a negative i first.
QString MbtiShareCard::letterAt(int i, const QString& dim) const {
    if (m_shown.size() > i) return m_shown.mid(i, 1);
    const DimScore* s = m_result.score(dim);
    return s ? s->letter : QString();
}

// Picks the name and percentage of the side the shown letter stands for, even when the score
// leaned the other way. With 55 left and 45 right, a confirmed right letter gives the right name
// and 45. Gives nullopt for a dimension outside the four, or one without a score or bank entry;
// lay then leaves the row out and the panel gets shorter.
std::optional<MbtiShareCard::DimRow> MbtiShareCard::dimRow(const QString& dim) const {
    const int i = int(shareDims().indexOf(dim));
    const DimScore* s = m_result.score(dim);
    const DimMeta* meta = m_bank.dimension(dim);
    if (i < 0 || !s || !meta) return std::nullopt;
    const bool left = letterAt(i, dim) == meta->left;
    return DimRow{left ? meta->leftName : meta->rightName, left ? s->pctLeft : s->pctRight};
}

// Rounds up so that a fractional height doesn't cut off the bottom margin. The width is capped
// just as setMaximumWidth caps the widget, so measuring and painting use the same width.
int MbtiShareCard::heightForWidth(int w) const { return int(std::ceil(lay(nullptr, std::min(w, kMaxWidth)))); }

QSize MbtiShareCard::sizeHint() const { return QSize(kMaxWidth, heightForWidth(kMaxWidth)); }

void MbtiShareCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    lay(&p, width());
}

// Lays the card out at the given width; paints when a painter is given.
// Returns the height, margin included.
double MbtiShareCard::lay(QPainter* p, double width) const {
    const TovraColors c = TovraContext::c(this);
    // Both style helpers pass a fixed paper colour explicitly instead of taking one from the
    // palette c.
    const auto body = [&](double size, const QColor& color, int weight = 400, std::optional<double> height = {},
                          std::optional<double> spacing = {}) {
        return TovraContext::body(c, {.color = color, .height = height, .letterSpacing = spacing, .size = size,
                                      .weight = weight});
    };
    const auto head = [&](double size, const QColor& color) {
        return TovraContext::heading(c, {.color = color, .size = size});
    };
    const double m = kMargin;
    // Only the left edge and the width are used, as the height isn't known yet. At 420 px the card
    // is 416 wide and inner is 376.
    const QRectF cardRect(m, m, width - 2 * m, 0);
    const double x0 = cardRect.left() + kSharePad;
    const double inner = cardRect.width() - 2 * kSharePad;
    double y = m + kSharePad;

    // Everything is placed first, then the paper is painted under it; the
    // painter pass repeats the same steps.
    struct Op {
        // The steps capture by value, so each keeps the y of its own block although y moves on
        // afterwards. Capturing y by reference would draw those blocks at the final y. The steps
        // must also run before lay returns, since the copied body helper still refers to the local
        // c.
        std::function<void(QPainter&)> draw;
    };
    QList<Op> ops;

    // 1. Brand row.
    const TovraTextStyle brand = body(9, kShareGreen, 700, std::nullopt, 1.2);
    const TovraTextStyle small = body(9, kShareMuted);
    const double brandH = std::max(brand.lineHeight(), small.lineHeight());
    ops.append({[=](QPainter& q) {
        TovraText::paint(q, QRectF(x0, y, inner, brandH), u"TOVRA · 16 PERSONALITIES"_s, brand, shareOne());
        TovraText::paint(q, QRectF(x0, y, inner, brandH), u"96 题 · 16 型"_s, small,
                         shareOne(Qt::AlignRight | Qt::AlignVCenter));
    }});
    y += brandH + 14;

    // 2. Type and name, group pill at the right.
    const TovraTextStyle type = TovraContext::display(kShareGreen, 42, {.height = 1.0});
    const TovraTextStyle name = head(18, kShareInk);
    const TovraTextStyle groupStyle = body(9, kShareCream, 500);
    // The pill is measured first because the type and name give up its width plus a gap of 8. The
    // 18 leaves 9 on either side of the text.
    const double pillW = TovraText::measure(m_content.group, groupStyle, 0, shareOne()).width() + 18;
    const double pillH = groupStyle.lineHeight() + 8;
    const double typeH = type.lineHeight();
    const double nameH = name.lineHeight();
    const double blockH = typeH + 2 + nameH;
    ops.append({[=, this](QPainter& q) {
        TovraText::paint(q, QRectF(x0, y, inner - pillW - 8, typeH), m_displayType, type, shareOne());
        TovraText::paint(q, QRectF(x0, y + typeH + 2, inner - pillW - 8, nameH), m_content.name, name, shareOne());
        // Sits at the right edge, its bottom 3 above the bottom of the name line.
        const QRectF pill(x0 + inner - pillW, y + blockH - pillH - 3, pillW, pillH);
        q.setPen(Qt::NoPen);
        q.setBrush(kShareGreen);
        q.drawRoundedRect(pill, pillH / 2, pillH / 2);
        TovraText::paint(q, pill, m_content.group, groupStyle, shareOne(Qt::AlignCenter));
    }});
    y += blockH + 10;

    // 3. Tagline.
    const TovraTextStyle tag = body(11.5, kShareInk, 400, 1.55);
    // Measured at the same width it is painted at, so the wrapped lines match. The painting
    // rectangle is 1 taller to leave slack for fractions.
    const double tagH = TovraText::measure(m_content.tagline, tag, inner).height();
    ops.append({[=, this](QPainter& q) { TovraText::paint(q, QRectF(x0, y, inner, tagH + 1), m_content.tagline, tag); }});
    y += tagH + 10;

    // 4. The first four traits as pills, wrapping.
    const TovraTextStyle traitStyle = body(9.5, kShareGreen, 500);
    const double traitH = traitStyle.lineHeight() + 8;
    double tx = 0, ty = 0;
    QList<std::pair<QRectF, QString>> pills;
    for (const QString& t : m_persona.traits.mid(0, 4)) {
        const double w = TovraText::measure(t, traitStyle, 0, shareOne()).width() + 18;
        // A pill that would pass the right edge starts a new row. With inner 376 and pills 100
        // wide, three fit at 0, 106 and 212; the fourth would end at 418 and wraps. The tx > 0
        // test keeps a pill wider than the card from leaving an empty row before it.
        if (tx > 0 && tx + w > inner) {
            tx = 0;
            ty += traitH + 6;
        }
        pills.append({QRectF(x0 + tx, y + ty, w, traitH), t});
        tx += w + 6;
    }
    ops.append({[=](QPainter& q) {
        for (const auto& [r, t] : pills) {
            q.setPen(QPen(kShareBorder, 1));
            q.setBrush(shareWhite());
            q.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
            TovraText::paint(q, r, t, traitStyle, shareOne(Qt::AlignCenter));
        }
    }});
    // ty is the offset of the last row, so one more pill height completes the block. Without
    // traits neither the block nor its gap takes space.
    if (!pills.isEmpty()) y += ty + traitH + 12;

    // 5. The panel: headline and the four dimension rows.
    const double panelPad = 14;
    const TovraTextStyle headline = head(12, kShareInk);
    const double headlineH = TovraText::measure(m_persona.headline, headline, inner - 2 * panelPad).height();
    const TovraTextStyle rowName = body(9.5, kShareGreen, 500);
    const TovraTextStyle rowPct = body(9.5, kShareInk, 700);
    const double rowH = std::max(rowName.lineHeight(), 16.0);
    QList<DimRow> rows;
    for (const QString& d : shareDims())
        if (const auto r = dimRow(d)) rows.append(*r);
    // Must match the steps in the painting code below: padding, headline, then a gap of 8 and a
    // row for each dimension, then padding. With a headline of 18 and four rows of 16 that is 14 +
    // 18 + 96 + 14 = 142.
    const double panelH = panelPad + headlineH + rows.size() * (8 + rowH) + panelPad;
    const double panelTop = y;
    ops.append({[=, this](QPainter& q) {
        const QRectF panel(x0, panelTop, inner, panelH);
        q.setPen(Qt::NoPen);
        q.setBrush(shareWhite());
        q.drawRoundedRect(panel, 16, 16);
        const double px = panel.left() + panelPad, pw = panel.width() - 2 * panelPad;
        double ry = panel.top() + panelPad;
        TovraText::paint(q, QRectF(px, ry, pw, headlineH + 1), m_persona.headline, headline);
        ry += headlineH;
        for (const DimRow& r : rows) {
            ry += 8;
            TovraText::paint(q, QRectF(px, ry, 44, rowH), r.name, rowName, shareOne());
            // The row gives 44 to the name, 30 to the percentage and 8 to the gap before it. On a
            // 420 px card pw is 348, which leaves a track of 266; the max keeps a very narrow card
            // from getting a negative width.
            const double trackX = px + 44, trackW = std::max(0.0, pw - 44 - 8 - 30);
            const QRectF track(trackX, ry + rowH / 2 - 2, trackW, 4);
            q.setPen(Qt::NoPen);
            q.setBrush(shareTrack());
            q.drawRoundedRect(track, 2, 2);
            q.setBrush(kShareGreen);
            // The clamp keeps the fill inside the track; the number beside it is printed as
            // stored. At 62 % of a 266 track the fill is about 165 wide.
            q.drawRoundedRect(QRectF(track.left(), track.top(), trackW * std::clamp(r.pct, 0, 100) / 100.0, 4), 2, 2);
            TovraText::paint(q, QRectF(px + pw - 30, ry, 30, rowH), QString::number(r.pct) + u'%', rowPct,
                             shareOne(Qt::AlignRight | Qt::AlignVCenter));
            ry += rowH;
        }
    }});
    y += panelH + 14;

    // 6. The code tile and the lines beside it.
    const double tile = 90;
    const TovraTextStyle scan = head(13, kShareInk);
    const TovraTextStyle link = body(10, kShareGreen, 500);
    const TovraTextStyle note = body(9.5, kShareMuted, 400, 1.5);
    const QString noteText = u"结果代表你当下的偏好，\n不是给自己贴死的标签。"_s;
    // The height of the whole text stack, needed to line its bottom up with the tile's. It doesn't
    // enter the card's height, which counts the tile alone.
    const double textsH = scan.lineHeight() + 4 + link.lineHeight() + 6 + TovraText::measure(noteText, note, 0).height();
    const double tileTop = y;
    ops.append({[=, this](QPainter& q) {
        const QRectF t(x0, tileTop, tile, tile);
        q.setPen(QPen(kShareBorder, 1));
        q.setBrush(Qt::white);
        q.drawRoundedRect(t.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (m_qr.size > 0) {
            const double quiet = 8;
            // The modules share what the quiet border leaves: 90 - 16 = 74, so a matrix of 25
            // gives cells of 2.96. Each square is drawn 0.02 larger to close the hairline gaps
            // that antialiasing leaves between fractional edges.
            const double cell = (tile - 2 * quiet) / m_qr.size;
            q.setPen(Qt::NoPen);
            q.setBrush(kShareInk);
            for (int yy = 0; yy < m_qr.size; ++yy)
                for (int xx = 0; xx < m_qr.size; ++xx)
                    if (m_qr.at(xx, yy))
                        q.drawRect(QRectF(t.left() + quiet + xx * cell, t.top() + quiet + yy * cell, cell + 0.02,
                                          cell + 0.02));
        } else {
            TovraText::paint(q, t, u"二维码生成失败"_s, body(8, kShareMuted), shareOne(Qt::AlignCenter));
        }
        const double lx = x0 + tile + 14, lw = inner - tile - 14;
        double ly = tileTop + tile - textsH;
        TovraText::paint(q, QRectF(lx, ly, lw, scan.lineHeight()), u"扫码测你的 16 型"_s, scan, shareOne());
        ly += scan.lineHeight() + 4;
        TovraText::paint(q, QRectF(lx, ly, lw, link.lineHeight()), linkCaption(), link, shareOne());
        ly += link.lineHeight() + 6;
        TovraText::paint(q, QRectF(lx, ly, lw, tile), noteText, note);
    }});
    y += tile + kSharePad;

    const double height = y + m;
    if (p) {
        // Painted here because its height is known only once y is final, and before the queued
        // steps because it would cover them. The half-pixel inset puts the 1 px border on whole
        // pixels.
        const QRectF paper(m + 0.5, m + 0.5, width - 2 * m - 1, y - m - 1);
        QLinearGradient g(paper.topLeft(), paper.bottomRight());
        g.setColorAt(0, kShareCream);
        g.setColorAt(1, kShareCreamEnd);
        p->setPen(QPen(kShareBorder, 1));
        p->setBrush(g);
        p->drawRoundedRect(paper, 24, 24);
        for (const Op& op : ops) op.draw(*p);
    }
    return height;
}
