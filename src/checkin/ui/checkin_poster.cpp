/*
 * Draws a check-in volume as a fixed-size picture and runs the sheet that previews, saves and
 * shares it. paintCheckinPoster() is the single drawing routine: the preview calls it scaled to
 * its box, and the export calls it at three times the size. It reads card faces from the image
 * cache without waiting, so the sheet loads them first in precache() and repaints when that ends.
 * Saving and sharing both start in beginExport(), which sets the busy flag that keeps a second
 * export out until the first clears it. After each wait the sheet checks that it still exists
 * before touching its members.
 */
#include "checkin/ui/checkin_poster.h"

#include <QBuffer>
#include <QFuture>
#include <QPromise>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "cards/card_catalog.h"
#include "checkin/checkin_scroll.h"
#include "cards/ui/card_face_image.h"
#include "toolkit/image_cache.h"
#include "toolkit/motion_timer.h"
#include "widgets/app_image.h"
#include "services/share_sheet.h"
#include "services/refresh_rate.h"
#include "theme/shadow_painter.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/modal.h"
#include "widgets/toggles.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace CheckinPosterUi {

// The picture's own palette: the same in light and dark.
constexpr QRgb kPaper = 0xFFFFF8EC;
// The palette values are 0xAARRGGBB, and some are translucent. They go through QColor::fromRgba
// because building a QColor straight from a QRgb drops the alpha.
constexpr QRgb kAccent = 0xFFB6553B;
constexpr QRgb kFrame = 0x55B6553B;
constexpr QRgb kStampBorder = 0x99B6553B;
constexpr QRgb kGlowCentre = 0x22B6553B;
// The centre's colour with alpha 0, so the glow fades out without shifting in hue.
constexpr QRgb kGlowRim = 0x00B6553B;
constexpr QRgb kMain = 0xFF5E4A42;
constexpr QRgb kSecondary = 0xFF8C786C;
constexpr QRgb kFaint = 0xFFA99586;
constexpr QRgb kEmpty = 0xFFB7A595;
constexpr QRgb kDone = 0xFF3E7C6B;
constexpr QRgb kRule = 0xFFE3D3BB;
constexpr QRgb kThumb = 0xFFF0E2CC;

// The logical size the layout below is written in. Its 3 : 4 shape is repeated in
// PosterPreview::box(), which keeps the preview's horizontal and vertical scale equal.
constexpr double kW = 360;
constexpr double kH = 480;

QStringList families(const QString& first) {
    QStringList f{first, u"RoundedCN"_s, u"Noto Sans SC"_s, u"Noto Sans CJK SC"_s, u"PingFang SC"_s,
                  u"Microsoft YaHei"_s, u"Segoe UI"_s};
    // With RoundedCN as the first family the list names it twice; the first mention stays, so the
    // order of preference holds.
    f.removeDuplicates();
    return f;
}

TovraTextStyle text(double size, QRgb colour = kMain, int weight = 500, std::optional<double> height = std::nullopt,
                    std::optional<double> spacing = std::nullopt) {
    TovraTextStyle s;
    s.families = families(u"RoundedCN"_s);
    s.size = size;
    s.weight = weight;
    s.color = QColor::fromRgba(colour);
    s.height = height;
    s.letterSpacing = spacing;
    return s;
}

TovraTextStyle num(double size, QRgb colour = kSecondary) {
    TovraTextStyle s;
    s.families = families(u"XiaolaiMono"_s);
    s.size = size;
    s.weight = 500;
    s.color = QColor::fromRgba(colour);
    s.letterSpacing = 0.4;
    return s;
}

// One line that is cut with an ellipsis instead of wrapping, so a long title cannot push into the
// row below.
TovraTextOptions line(Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
    return {.alignment = a, .maxLines = 1, .wrap = false, .ellipsis = true};
}

// The extra 1 is slack, so text placed in a box of exactly this width is not elided over a
// fraction of a pixel.
double textWidth(const QString& t, const TovraTextStyle& s) { return TovraText::measure(t, s, 0, line()).width() + 1; }

void rule(QPainter& p, double x, double y, double w) { p.fillRect(QRectF(x, y, w, 1), QColor::fromRgba(kRule)); }

// Lays the row out from both ends: the thumbnail on the left, the state on the right, and the date
// and title in what remains between them. The state has to be measured first because its width
// sets the room for the text.
void entryRow(QPainter& p, const QRectF& r, const CheckinDayEntry& e) {
    // Thumbnail: the day's face, else "空".
    const QRectF thumb(r.left(), r.center().y() - 20, 30, 40);
    QPainterPath clip;
    clip.addRoundedRect(thumb, 4, 4);
    p.fillPath(clip, QColor::fromRgba(kThumb));
    const std::optional<CardFace> face = CardCatalog::byId(e.cardId.value_or(QString()));
    if (face) {
        // The face once it is loaded; until then the paper ground stands in.
        const QImage image = ImageCache::instance().find(AppImage::cacheKey(CardFaceImage::sourceOf(*face), 90));
        if (!image.isNull()) {
            p.save();
            p.setClipPath(clip, Qt::IntersectClip);
            // Fills the thumbnail and crops the rest: a 90 × 150 picture gets max(30/90, 40/150) =
            // 1/3, is drawn 30 × 50, and loses 5 at top and bottom to the clip.
            const double scale = std::max(thumb.width() / image.width(), thumb.height() / image.height());
            const QSizeF drawn(image.width() * scale, image.height() * scale);
            p.drawImage(QRectF(thumb.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image);
            p.restore();
        }
    } else {
        TovraText::paint(p, thumb, u"空"_s, text(8, kFaint), line(Qt::AlignCenter));
    }

    // The state at the right end.
    const QString state = checkinPosterState(e);
    double stateW = 0;
    if (e.reflected()) {
        const TovraTextStyle s = text(7.5, kAccent, 700);
        // The 10 leaves about 5 of padding on each side of the words inside the stamp border.
        stateW = textWidth(state, s) + 10;
        const QRectF box(r.right() - stateW, r.center().y() - 8, stateW, 16);
        p.setPen(QPen(QColor::fromRgba(kStampBorder), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        TovraText::paint(p, box, state, s, line(Qt::AlignCenter));
    } else {
        const TovraTextStyle s = e.done() ? text(8, kDone, 700) : text(8, kFaint);
        stateW = textWidth(state, s);
        TovraText::paint(p, QRectF(r.right() - stateW, r.top(), stateW, r.height()), state, s,
                         line(Qt::AlignRight | Qt::AlignVCenter));
    }

    const double x = thumb.right() + 9;
    // With a row from 22 to 338 the thumbnail ends at 52 and the text starts at 61; a state 40
    // wide then leaves 338 - 40 - 8 - 61 = 229 for the date and title.
    const double w = r.right() - stateW - 8 - x;
    const TovraTextStyle date = num(7.5, kFaint);
    const TovraTextStyle title = text(10.5, kMain, 700, 1.2);
    // Date and title are centred as one block, with 1 between the two lines.
    const double block = date.lineHeight() + 1 + title.lineHeight();
    double y = r.center().y() - block / 2;
    TovraText::paint(p, QRectF(x, y, w, date.lineHeight()), checkinPosterDateLine(e), date, line());
    y += date.lineHeight() + 1;
    TovraText::paint(p, QRectF(x, y, w, title.lineHeight()), e.signTitle, title, line());
}

// Order matters here: the dashes go down first, then paper patches cover them where the words will
// stand, then the words.
void emptyRow(QPainter& p, const QRectF& r, int i) {
    // A dashed rule through the middle: 4 long every 8.
    const double mid = std::round(r.center().y()) + 0.5;
    p.setPen(QPen(QColor::fromRgba(kRule), 1));
    // The end is capped at the row's width so that no dash sticks out. At 316 wide the last dash
    // starts at 312 and ends at 316.
    for (double x = 0; x < r.width(); x += 8) p.drawLine(QPointF(r.left() + x, mid), QPointF(r.left() + std::min(x + 4, r.width()), mid));
    const TovraTextStyle left = text(8, kEmpty, 500, std::nullopt, 0.5);
    const TovraTextStyle right = text(8, kEmpty);
    const QString a = u"第 "_s + QString::number(i + 1) + u" 格"_s;
    const QString b = u"还空着"_s;
    // The words sit on the paper, over the rule.
    const double aw = textWidth(a, left) + 6, bw = textWidth(b, right) + 6;
    // Each patch is 6 wider than its text and pushed 3 outwards, so the words themselves start and
    // end about 8 from the row's edges.
    const QRectF ar(r.left() + 8 - 3, r.top(), aw, r.height()), br(r.right() - 8 - bw + 3, r.top(), bw, r.height());
    p.fillRect(QRectF(ar.left(), mid - 6, ar.width(), 12), QColor::fromRgba(kPaper));
    p.fillRect(QRectF(br.left(), mid - 6, br.width(), 12), QColor::fromRgba(kPaper));
    TovraText::paint(p, ar, a, left, line(Qt::AlignCenter));
    TovraText::paint(p, br, b, right, line(Qt::AlignCenter));
}

// Loads the faces into the decoded cache, waiting at most `limit` on the
// motion clock; failures and the time running out are ignored.
QCoro::Task<> preloadFaces(QList<CardFace> faces, int width, int limitMs) {
    // Without this an empty list would start no load, nothing would bring the count to zero, and
    // the caller would wait out the whole limit.
    if (faces.isEmpty()) co_return;
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    auto release = [](QPromise<void>& g) {
        // A promise may be finished by the last load or by the timer, whichever comes first; the
        // later one finds it finished and does nothing.
        if (!g.future().isFinished()) g.finish();
    };
    // Shared by the loads, which may outlive this coroutine when the time runs out. A face listed
    // twice counts twice and is loaded twice, so the count still comes out even.
    auto left = std::make_shared<int>(int(faces.size()));
    auto timer = std::make_shared<MotionTimer>();
    timer->start(limitMs, [gate, release] { release(*gate); });
    for (const CardFace& f : faces) {
        // The lambda captures nothing: it is a temporary, and a coroutine that resumed later would
        // find its captures gone, whereas parameters live in the coroutine's own frame.
        [](CardFace face, int w, std::shared_ptr<QPromise<void>> g, std::shared_ptr<int> n) -> QCoro::Task<> {
            QCoro::Task<CardFaceImage::Loaded> loading = CardFaceImage::load(face, w);
            co_await std::move(loading);
            if (--*n == 0 && !g->future().isFinished()) g->finish();
        }(f, width, gate, left);
    }
    QFuture<void> done = gate->future();
    co_await done;
    timer->stop();
}

}  // namespace CheckinPosterUi


// Works down the page with y as a cursor, each block adding its height and gap. The header and the
// bottom block take their natural heights, and the seven rows divide the rest. It changes neither
// the volume nor the cache, so calling it again after more faces have loaded simply gives a fuller
// picture.
void paintCheckinPoster(QPainter& p, const CheckinVolume& volume, bool showExcerpt) {
    using namespace CheckinPosterUi;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Intersecting keeps a clip the caller has set, such as the preview's rounded corners.
    p.setClipRect(QRectF(0, 0, kW, kH), Qt::IntersectClip);
    p.fillRect(QRectF(0, 0, kW, kH), QColor::fromRgba(kPaper));

    // The glow over the top right corner.
    const QRectF glow(kW + 58 - 180, -70, 180, 180);
    // The circle is centred at (328, 20) with radius 90, so it runs past the top and right edges
    // and the clip cuts it there.
    QRadialGradient g(glow.center(), 90);
    g.setColorAt(0, QColor::fromRgba(kGlowCentre));
    g.setColorAt(1, QColor::fromRgba(kGlowRim));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(glow);

    // The frame.
    p.setPen(QPen(QColor::fromRgba(kFrame), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset puts the 1 wide pen on whole logical pixels, from 10 to 11 on the left
    // side.
    p.drawRoundedRect(QRectF(10.5, 10.5, kW - 21, kH - 21), 10, 10);

    const double left = 22, right = kW - 22, width = right - left;
    double y = 20;
    // Brand row.
    const TovraTextStyle brand = text(13, kAccent, 700, std::nullopt, 1.4);
    const TovraTextStyle vol = text(12, kSecondary, 500, std::nullopt, 0.8);
    const double brandH = brand.lineHeight();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kAccent));
    // The dot's lower edge sits 4 above the bottom of the brand row, since the text beside it is
    // bottom aligned.
    p.drawEllipse(QRectF(left, y + brandH - 4 - 7, 7, 7));
    TovraText::paint(p, QRectF(left + 7 + 6, y, 80, brandH), u"Tovra"_s, brand, line(Qt::AlignLeft | Qt::AlignBottom));
    TovraText::paint(p, QRectF(left, y, width, brandH), volume.title(), vol, line(Qt::AlignRight | Qt::AlignBottom));
    y += brandH + 6;
    const TovraTextStyle head = text(19, kMain, 700, 1.2);
    TovraText::paint(p, QRectF(left, y, width, head.lineHeight()),
                     u"七天里，收进了 "_s + QString::number(volume.entries.size()) + u" 天"_s, head, line());
    y += head.lineHeight() + 3;
    const TovraTextStyle range = num(10);
    TovraText::paint(p, QRectF(left, y, width, range.lineHeight()), volume.rangeLabel(), range, line());
    y += range.lineHeight() + 9;
    rule(p, left, y, width);
    y += 1 + 7;

    // The bottom block, measured first so the rows share what is left.
    const QString excerpt = checkinPosterExcerpt(volume);
    // The excerpt needs both the caller's consent and some text; otherwise a fixed closing line
    // takes its place, so the block is never blank.
    const bool quote = showExcerpt && !excerpt.isEmpty();
    const QString quoteText = quote ? u"「"_s + excerpt + u"」"_s : u"日子不必连续，来过就有痕迹。"_s;
    const TovraTextStyle quoteStyle = quote ? text(10, kSecondary, 500, 1.5) : text(10, kSecondary, 500, std::nullopt, 0.6);
    const TovraTextOptions quoteOpts{.alignment = Qt::AlignLeft | Qt::AlignTop, .maxLines = 2, .wrap = true, .ellipsis = true};
    const double quoteH = quote ? TovraText::measure(quoteText, quoteStyle, width, quoteOpts).height() : quoteStyle.lineHeight();
    const TovraTextStyle foot = num(8, kFaint);
    const double bottom = kH - 16;
    // These terms must match the steps taken after the rows: gap 6, rule 1, gap 7, quote, gap 2,
    // footer. If one side changes alone, the footer no longer ends at 480 - 16 = 464.
    const double bottomBlock = 6 + 1 + 7 + quoteH + 2 + foot.lineHeight();
    const double rowsH = bottom - bottomBlock - y;
    // A taller quote is paid for by the rows: 14 more in quoteH takes 2 from each of the seven.
    const double rowH = rowsH / 7;
    for (int i = 0; i < 7; ++i) {
        // The inset of 3 above and below leaves 6 between neighbouring rows.
        const QRectF r(left, y + i * rowH + 3, width, rowH - 6);
        // Entries fill the slots from the top and the remaining slots become numbered empty rows,
        // so the layout is the same for one day as for seven.
        if (i < volume.entries.size()) entryRow(p, r, volume.entries.at(i));
        else emptyRow(p, r, i);
    }
    y += rowsH + 6;
    rule(p, left, y, width);
    y += 1 + 7;
    TovraText::paint(p, QRectF(left, y, width, quoteH), quoteText, quoteStyle, quote ? quoteOpts : line(Qt::AlignLeft | Qt::AlignTop));
    y += quoteH + 2;
    TovraText::paint(p, QRectF(left, y, width, foot.lineHeight()), u"tovra · 每日打卡"_s, foot, line(Qt::AlignLeft | Qt::AlignTop));
    p.restore();
}

QImage renderCheckinPoster(const CheckinVolume& volume, bool showExcerpt) {
    using namespace CheckinPosterUi;
    // Pixel ratio 3, whatever the screen.
    QImage image(int(kW * 3), int(kH * 3), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(kPaper));
    QPainter p(&image);
    // The image keeps a device pixel ratio of 1 and the painter does the scaling, so 360 × 480
    // logical units cover exactly 1080 × 1440 pixels.
    p.scale(3, 3);
    paintCheckinPoster(p, volume, showExcerpt);
    p.end();
    return image;
}

QByteArray checkinPosterPng(const CheckinVolume& volume, bool showExcerpt) {
    using namespace CheckinPosterUi;
    QByteArray bytes;
    {
        // Four bytes a pixel make this 1080 × 1440 × 4 = 6,220,800 bytes while it is being
        // encoded.
        QImage image = renderCheckinPoster(volume, showExcerpt);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // An empty array is the failure signal that beginExport() tests for, so partly written
        // data must not be returned.
        if (!image.save(&buffer, "PNG")) bytes.clear();
    }  // the picture is let go as soon as it is encoded
    return bytes;
}

// ---------------------------------------------------------------- the sheet

namespace CheckinPosterUi {

// The picture scaled into a 3 : 4 box with a large shadow.
class PosterPreview : public QWidget {
public:
    PosterPreview(const CheckinVolume& volume, const bool* excerpt, QWidget* parent = nullptr)
        : QWidget(parent), m_volume(volume), m_excerpt(excerpt) {
        setObjectName(u"checkin-poster-preview"_s);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The box: at most 360 wide on a window of at least 520, else the window less 64.
    QRectF box() const {
        const QWidget* win = window();
        const double windowW = win ? win->width() : width();
        const double maxW = windowW >= 520 ? 360 : windowW - 64;
        // A 390 wide sheet in a window of the same width gets min(326, 358) = 326, about 435 high.
        // The floor of 120 keeps the box from collapsing before the layout has given the widget a
        // real width.
        const double w = std::max(120.0, std::min<double>(maxW, width() - 32));
        return QRectF((width() - w) / 2, 24, w, w * 4 / 3);
    }
    void refresh() {
        // The box begins 24 down, so the added 60 leaves about 36 under it for the shadow. The
        // height has to be set again whenever the window's width may have changed, as box()
        // depends on it.
        setFixedHeight(int(box().height()) + 60);
        update();
    }

protected:
    // Setting the height from inside a resize settles at once, because box() takes its height from
    // widths and not from the widget's own height.
    void resizeEvent(QResizeEvent*) override { setFixedHeight(int(box().height()) + 60); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = box();
        // Painted before the clip is set; afterwards the rounded clip would cut the shadow off.
        TovraShadowPainter::paint(p, b, 18, AppShadows::lg(TovraContext::c(this)));
        QPainterPath clip;
        clip.addRoundedRect(b, 18, 18);
        p.setClipPath(clip);
        p.translate(b.topLeft());
        p.scale(b.width() / kW, b.height() / kH);
        paintCheckinPoster(p, m_volume, *m_excerpt);
    }

private:
    CheckinVolume m_volume;
    // Points at the sheet's own flag and is read at each paint, so a toggle needs just an
    // update(). The flag must outlive any painting done here.
    const bool* m_excerpt;
};

QWidget* padded(QWidget* w) {
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(22, 0, 22, 0);
    l->addWidget(w);
    return box;
}
// Takes over the layout and replaces its margins, so margins set on it beforehand are lost.
QWidget* padded(QLayout* inner) {
    auto* box = new QWidget;
    inner->setContentsMargins(22, 0, 22, 0);
    box->setLayout(inner);
    return box;
}

}  // namespace CheckinPosterUi

// The excerpt is read from m_volume, since the parameter has been moved from by then. This relies
// on m_volume being declared before m_excerpt in the class.
CheckinPosterSheet::CheckinPosterSheet(CheckinVolume volume, QWidget* parent)
    : QWidget(parent), m_volume(std::move(volume)), m_excerpt(checkinPosterExcerpt(m_volume)) {
    using namespace CheckinPosterUi;
    setObjectName(u"checkin-poster-sheet"_s);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    // The preview spans the sheet so its shadow has room; other rows sit 22 in.
    col->setContentsMargins(0, 8, 0, 20);
    col->setSpacing(0);
    col->addWidget(new TovraDragHandle, 0, Qt::AlignHCenter);
    col->addSpacing(12);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* title = new TovraLabel(m_volume.title() + u" · 纪念图"_s, TovraLabel::heading(19));
    title->setObjectName(u"checkin-poster-title"_s);
    titles->addWidget(title);
    auto* sub = new TovraLabel(u"七天的签、行动与回签，收在一张 1080 × 1440 的图里。"_s,
                               TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
    sub->setWordWrap(true);
    titles->addWidget(sub);
    head->addLayout(titles, 1);
    auto* close = new TovraGlassIconButton(AppIcon::named(u"close"_s), u"关闭"_s, 44);
    close->setObjectName(u"checkin-poster-close"_s);
    connect(close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    head->addWidget(close, 0, Qt::AlignTop);
    col->addWidget(padded(head));
    col->addSpacing(8);

    auto* preview = new PosterPreview(m_volume, &m_excerptOn);
    m_preview = preview;
    col->addWidget(preview);

    m_loading = new TovraLabel(u"卡面还在加载，生成时会用纸质占位卡补上。"_s,
                               TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
    m_loading->setObjectName(u"checkin-poster-loading"_s);
    m_loading->setWordWrap(true);
    m_loading->setAlignment(Qt::AlignHCenter);
    col->addWidget(padded(m_loading));
    col->addSpacing(10);

    if (!m_excerpt.isEmpty()) {
        auto* row = new QHBoxLayout;
        auto* label = new TovraLabel(u"带一句回签"_s, TovraLabel::body(14, [](const TovraColors& c) { return c.ink; }, 600));
        row->addWidget(label, 1);
        // Created just when there is an excerpt to offer, and off at first. Otherwise m_switch
        // stays null, so code using it has to check.
        m_switch = new TovraSwitch(false);
        m_switch->setObjectName(u"checkin-poster-excerpt"_s);
        m_switch->setAccessibleName(u"带一句回签"_s);
        connect(m_switch, &TovraSwitch::toggled, this, [this](bool on) {
            m_excerptOn = on;
            m_preview->update();
        });
        row->addWidget(m_switch);
        col->addWidget(padded(row));
    } else {
        auto* none = new TovraLabel(u"回签里还没有留下文字，纪念图只收签与行动。"_s,
                                    TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
        none->setObjectName(u"checkin-poster-no-excerpt"_s);
        none->setWordWrap(true);
        col->addWidget(padded(none));
    }
    col->addSpacing(14);

    m_save = new TovraButton(u"保存纪念图"_s, TovraButtonStyle::primary);
    m_save->setObjectName(u"checkin-poster-sheet-save"_s);
    m_save->setHeight(50);
    m_save->setExpand(true);
    // The returned task is dropped here; the coroutine runs on by itself and reports through
    // toasts and the busy flag.
    connect(m_save, &Pressable::activated, this, [this] { save(); });
    col->addWidget(padded(m_save));
    col->addSpacing(10);
    m_share = new TovraButton(u"分享"_s, TovraButtonStyle::outline);
    m_share->setObjectName(u"checkin-poster-sheet-share"_s);
    m_share->setHeight(48);
    m_share->setExpand(true);
    connect(m_share, &Pressable::activated, this, [this] { share(); });
    col->addWidget(padded(m_share));
    col->addSpacing(12);
    auto* note = new TovraLabel(u"默认只放签、日期与行动状态，不放昵称、账目、任务标题与位置；只有打开「带一句回签」才会加入一条摘录。"_s,
                                TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; }));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    col->addWidget(padded(note));

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Comes after the widgets have been put into the sheet, because Qt sets a tab order just
    // between widgets of one window. Without the switch, focus goes from close straight to save.
    setTabOrder(close, m_switch ? static_cast<QWidget*>(m_switch) : m_save);
    if (m_switch) setTabOrder(m_switch, m_save);
    setTabOrder(m_save, m_share);
    m_save->setFocus(Qt::OtherFocusReason);
    sync();
}

QSize CheckinPosterSheet::sizeHint() const {
    using namespace CheckinPosterUi;
    const QWidget* win = window();
    const int w = width() > 0 ? width() : 390;
    // In a window 844 high this gives int(776.48) = 776. The fixed 760 applies while the sheet is
    // its own window.
    const int h = win && win != this ? int(win->height() * 0.92) : 760;
    return QSize(w, h);
}

QRect CheckinPosterSheet::previewRect() const {
    using namespace CheckinPosterUi;
    auto* p = static_cast<PosterPreview*>(m_preview);
    // The result is in the sheet's coordinates, so it moves as the content scrolls.
    return p->box().translated(p->mapTo(this, QPoint(0, 0))).toRect();
}

// Brings the widgets in line with m_ready and m_busy; call it after changing either flag.
void CheckinPosterSheet::sync() {
    using namespace CheckinPosterUi;
    m_loading->setVisible(!m_ready);
    m_save->setBusy(m_busy);
    m_share->setHasHandler(!m_busy);
}

void CheckinPosterSheet::showEvent(QShowEvent* e) {
    using namespace CheckinPosterUi;
    QWidget::showEvent(e);
    // The constructor cannot know the final window width, so the preview's height is worked out
    // again at each show.
    static_cast<PosterPreview*>(m_preview)->refresh();
    if (m_started) return;
    // Showing the sheet again must not start a second preload.
    m_started = true;
    QPointer<CheckinPosterSheet> self(this);
    // Loading starts from the event loop, after the show event has been handled.
    QTimer::singleShot(0, this, [self] {
        if (self) self->precache();
    });
}

QCoro::Task<> CheckinPosterSheet::precache() {
    using namespace CheckinPosterUi;
    QPointer<CheckinPosterSheet> self(this);
    QList<CardFace> faces;
    for (const CheckinDayEntry& e : m_volume.entries)
        if (const std::optional<CardFace> f = CardCatalog::byId(e.cardId.value_or(QString()))) faces.append(*f);
    // The 90 must equal the width entryRow() looks up, or the loaded faces would not be found. It
    // is three times the 30 wide thumbnail, matching the export scale.
    QCoro::Task<> loading = preloadFaces(faces, 90, kPreloadLimitMs);
    co_await std::move(loading);
    if (!self) co_return;
    // Also set when the limit ran out or a face failed, so it means that waiting is over and not
    // that the pictures are present.
    m_ready = true;
    sync();
    m_preview->update();
}

std::optional<QByteArray> CheckinPosterSheet::beginExport(const QString& failure) {
    using namespace CheckinPosterUi;
    // One flag guards both saving and sharing; a press during an export is dropped without a
    // message.
    if (m_busy) return std::nullopt;
    m_busy = true;
    sync();
    QByteArray png = checkinPosterPng(m_volume, m_excerptOn);
    // Busy stays on here: the caller that receives a picture has to clear it and call sync() once
    // its own work ends.
    if (!png.isEmpty()) return png;
    m_busy = false;
    sync();
    AppToast::show(this, failure);
    return std::nullopt;
}

QCoro::Task<> CheckinPosterSheet::save() {
    using namespace CheckinPosterUi;
    const std::optional<QByteArray> picture = beginExport(u"纪念图保存失败，可以稍后再试"_s);
    if (!picture) co_return;
    const QByteArray png = *picture;
    QPointer<CheckinPosterSheet> self(this);
    const ShareFile file{png, u"image/png"_s, checkinPosterSaveName(m_volume)};
    std::optional<QString> path;
    bool failed = false;
    try {
        QCoro::Task<std::optional<QString>> saving = ShareSheet::saveFile(file);
        path = co_await std::move(saving);
    } catch (const std::exception&) {
        failed = true;
    }
    // The sheet may have been closed during the wait, and then even the busy flag is no longer
    // there to reset.
    if (!self) co_return;
    if (failed) AppToast::show(this, u"保存没有成功，可以再试一次"_s);
    else if (path) AppToast::show(this, u"已保存到 "_s + QDir::toNativeSeparators(*path));
    m_busy = false;
    sync();
}

QCoro::Task<> CheckinPosterSheet::share() {
    using namespace CheckinPosterUi;
    const std::optional<QByteArray> picture = beginExport(u"纪念图生成失败，可以稍后再试"_s);
    if (!picture) co_return;
    const QByteArray png = *picture;
    QPointer<CheckinPosterSheet> self(this);
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    ShareRequest request;
    request.text = checkinPosterShareText(m_volume);
    // The share button's rectangle in global coordinates, taken before the wait while the button
    // is known to exist.
    request.origin = m_share->rect().translated(m_share->mapToGlobal(QPoint(0, 0)));
    request.files.append(ShareFile{png, u"image/png"_s, checkinPosterShareName(m_volume)});
    bool failed = false;
    try {
        QCoro::Task<> sharing = ShareSheet::present(std::move(request));
        co_await std::move(sharing);
    } catch (const std::exception&) {
        // Just noted here, because C++ does not allow co_await inside a catch block and the
        // clipboard fallback below needs one.
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        QCoro::Task<bool> copying = copyImageToClipboard(png);
        const bool copied = co_await std::move(copying);
        // Checked again, since copying was another wait during which the sheet could have closed.
        if (!self) co_return;
        const QString copiedText = u"当前设备不支持直接分享，已复制到剪贴板"_s;
        const QString failedText = u"分享没有成功，可以改用保存图片"_s;
        AppToast::show(this, copied ? copiedText : failedText);
    }
    m_busy = false;
    sync();
}

QCoro::Task<> showCheckinPoster(const QWidget* context, CheckinVolume volume) {
    using namespace CheckinPosterUi;
    const bool dark = context ? TovraContext::c(context).dark : false;
    TovraSheetArgs args;
    // The barrier is black at 60% in the dark theme (0x99 is 153 of 255) and at 40% in the light
    // one.
    args.barrierColor = dark ? QColor::fromRgba(0x99000000) : QColor::fromRgba(0x66000000);
    args.isScrollControlled = true;
    // The builder holds its own copy of the volume, so it does not depend on the caller's.
    TovraContentBuilder build = [volume](Route&) -> QWidget* { return new CheckinPosterSheet(volume); };
    co_await showTovraSheet(context, args, build);
}
