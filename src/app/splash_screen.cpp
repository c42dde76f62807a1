/*
 * Provides the three plain boot views. SplashScreen paints everything itself on each frame from
 * three values: an entrance that runs once, and a breath and a dots clock that loop. The first
 * show event starts them, and paintEvent() measures the texts and places every element anew, so
 * resizing needs no extra work. EnteringHome and BootError are ordinary layouts of child widgets
 * over a filled page colour, and BootError hands a press of its button to the callback it was
 * given.
 */
#include "app/splash_screen.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/brand_logo.h"
#include "widgets/window_insets.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using ColorMath::withAlpha;

namespace {

const QString kSparkle = QStringLiteral(
    R"(<path d="M12 3l1.9 5.8a2 2 0 0 0 1.3 1.3L21 12l-5.8 1.9a2 2 0 0 0-1.3 1.3L12 21l-1.9-5.8a2 2 0 0 0-1.3-1.3L3 12l5.8-1.9a2 2 0 0 0 1.3-1.3L12 3z"/>)");

void paintBlob(QPainter& p, const QPointF& topLeft, double d, const QColor& color, int alpha) {
    // The gradient ends at the circle's rim with the same colour at alpha 0, so the blob has no
    // visible edge. topLeft is the corner of its bounding square, not its centre.
    QRadialGradient g(topLeft + QPointF(d / 2, d / 2), d / 2);
    g.setColorAt(0, withAlpha(color, alpha));
    g.setColorAt(1, withAlpha(color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(topLeft, QSizeF(d, d)));
}

// A tint's colour at full strength: the palette's tints are pale washes.
QColor solid(const QColor& tint) {
    QColor c = tint;
    c.setAlpha(255);
    return c;
}

}  // namespace

// ---------------------------------------------------------------- splash

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splash"));
    setAccessibleName(QStringLiteral("Tovra 今天也要开心"));
    m_enter = new MotionValue(this, 0);
    m_breath = new MotionValue(this, 0);
    m_dots = new MotionValue(this, 0);
}

const QString& SplashScreen::smallPrint() {
    static const QString s = QStringLiteral("TOVRA · 每天一点小美好");
    return s;
}

void SplashScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    start();
}

bool SplashScreen::event(QEvent* e) {
    // Colours are read afresh in every paint, so a repaint is all a skin change needs.
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}

void SplashScreen::start() {
    // A show event comes again whenever the widget is hidden and reshown; the entrance must not
    // replay.
    if (m_started) return;
    m_started = true;
    // With reduced motion the motion layer ends the entrance at once and
    // keeps the loops at rest.
    m_enter->animate(0, 1, 560, TovraCurves::easeOutQuint());
    m_breath->loop(4800);
    m_dots->loop(1200);
}

double SplashScreen::enterValue() const { return m_enter->value(); }

double SplashScreen::breathValue() const {
    // Back and forth over 2400 ms each way, starting halfway.
    double t = std::fmod(m_breath->value() + 0.25, 1.0);
    // Folds the clock into a triangle. Clock 0 becomes t = 0.25 and gives 0.5, clock 0.25 gives
    // the peak of 1, and clock 0.75 wraps to t = 0 and gives 0. A loop resting at 0 therefore
    // shows a half-strength glow.
    const double tri = t < 0.5 ? t * 2 : 2 - t * 2;
    return TovraCurves::easeInOut().valueForProgress(tri);
}

double SplashScreen::dotsValue() const { return m_dots->value(); }

int SplashScreen::dotAlpha(double t, int i) {
    double f = t - 0.18 * i;
    // Subtracting the floor wraps negative phases into 0..1. At t = 0, dot 1 has -0.18, which
    // becomes 0.82 and gives alpha 156, while dot 0 is at its lowest, 70. Alpha stays within
    // 70..230, and each dot trails the one before by 0.18 of the cycle, 216 ms.
    f -= std::floor(f);
    return int(std::lround(70 + 160 * std::sin(M_PI * f)));
}

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const TovraColors c = TovraContext::c(this);
    const double w = width(), h = height();

    // Background: radial wash from the yellow tint into the page colour.
    p.fillRect(rect(), c.bg);
    {
        // The centre lies above the middle by 0.35 of half the height. In a 1200 x 720 window that
        // is y = 234, with a radius of 450 taken from the shorter side.
        const QPointF centre(w / 2, h / 2 - 0.35 * h / 2);
        const double radius = 1.25 * std::min(w, h) / 2;
        QRadialGradient g(centre, radius);
        QColor y = c.tintYellow;
        // Scales the tint's own alpha instead of replacing it, so an already pale tint gets paler
        // still: 255 becomes 160, 128 becomes 80.
        y.setAlpha(int(std::lround(y.alpha() * 160.0 / 255.0)));
        g.setColorAt(0, y);
        g.setColorAt(0.78, c.bg);
        g.setColorAt(1, c.bg);
        p.fillRect(rect(), g);
    }
    // Both blobs hang over the window's sides, the blue one by 72 px on the left and the pink one
    // by 64 px on the right. Their heights follow the window.
    paintBlob(p, QPointF(-72, 0.14 * h), 240, solid(c.tintBlue), 50);
    paintBlob(p, QPointF(w + 64 - 200, 0.42 * h), 200, solid(c.tintPink), 45);

    const double e = m_enter->value();
    const double b = breathValue();

    const TovraTextStyle title = TovraContext::heading(c, {.letterSpacing = 0.5, .size = 34});
    const TovraTextStyle slogan = TovraContext::body(c, {.color = c.ink2, .letterSpacing = 3, .size = 16});
    const TovraTextStyle pillText =
        TovraContext::body(c, {.color = c.accentInk, .letterSpacing = 1.2, .size = 11, .weight = 500});
    const QSizeF titleSize = TovraText::measure(QStringLiteral("Tovra"), title, -1);
    const QSizeF sloganSize = TovraText::measure(QStringLiteral("今天也要开心"), slogan, -1);
    const QString pillLabel = QStringLiteral("记录 · 收藏 · 陪伴");
    const QSizeF pillTextSize = TovraText::measure(pillLabel, pillText, -1);
    // The 16 is 8 px of padding above and below the text; the label is drawn 8 px below the pill's
    // top to match.
    const double pillH = pillTextSize.height() + 16;
    const double textBlock = titleSize.height() + 10 + sloganSize.height() + 18 + pillH;
    // 176 is the side of the logo block and 28 the gap below it. Both numbers return where the
    // text block is placed, so change them together.
    const double column = 176 + 28 + textBlock;
    const double top = TovraWindowInsets::top();
    // Centres the column in the space below the top inset, but at least 24 px under it. With no
    // inset, a height of 720 and a column of 400, y0 is 160; at a height of 400 it is 24 and the
    // column runs past the bottom.
    const double y0 = std::max(top + 24, top + (h - top - column) / 2);
    const double cx = w / 2;

    // Logo block.
    {
        p.save();
        p.setOpacity(e);
        // The origin moves to the corner of the 176 px logo block, so (88, 88) is its centre from
        // here on. The block starts 16 px low and rises as e goes to 1.
        p.translate(cx - 88, y0 + (1 - e) * 16);
        // The breath widens the glow from 148 to 172 px and lifts its alpha from 70 to 125.
        const double glow = 148 + 24 * b;
        QRadialGradient g(QPointF(88, 88), glow / 2);
        g.setColorAt(0, withAlpha(c.accentLt, int(std::lround(70 + 55 * b))));
        g.setColorAt(1, withAlpha(c.accentLt, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(88, 88), glow / 2, glow / 2);
        // Still decoding at the entrance's invisible start: the first frame
        // goes out without waiting, and the next one draws the mark.
        const bool unseen = e * 255 < 1;
        // At e = 0.003 the product is 0.765, so an undecoded logo is put off; at 0.004 it is 1.02
        // and the logo is fetched whether decoded or not.
        if (!unseen || tovraLogoDecoded(kSplashLogoWidth)) {
            const QImage logo = tovraLogoImage(kSplashLogoWidth);
            // The logo grows from 94 % to its full 148 px around the block's centre.
            const double s = 148 * (0.94 + 0.06 * e);
            if (!logo.isNull()) p.drawImage(QRectF(88 - s / 2, 88 - s / 2, s, s), logo);
        } else {
            update();
        }
        // setOpacity() replaces the earlier value and does not multiply it, so e is included
        // again; without it the sparkle would show before the logo.
        p.setOpacity(e * (0.35 + 0.45 * b));
        AppIcon::paint(p, QRectF(176 - 12 - 18, 8, 18, 18), strokeSvg(kSparkle, 2), c.accent);
        p.restore();
    }

    // Text block, fading in and rising 12 % of its height.
    {
        p.save();
        p.setOpacity(e);
        double y = y0 + 176 + 28 + (1 - e) * 0.12 * textBlock;
        // The title, an 8 px gap and the 7 px dot are centred as one row, which puts the word
        // itself 7.5 px left of the middle.
        const double rowW = titleSize.width() + 8 + 7;
        double x = cx - rowW / 2;
        TovraText::paint(p, QRectF(x, y, titleSize.width() + 2, titleSize.height()), QStringLiteral("Tovra"), title);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(QRectF(x + titleSize.width() + 8, y + titleSize.height() * 0.62 - 3.5, 7, 7));
        y += titleSize.height() + 10;
        TovraText::paint(p, QRectF(cx - sloganSize.width() / 2 - 2, y, sloganSize.width() + 4, sloganSize.height()),
                         QStringLiteral("今天也要开心"), slogan, {.alignment = Qt::AlignHCenter | Qt::AlignTop});
        y += sloganSize.height() + 18;
        // Left padding 14, dot 5, gap 8, the text, right padding 14. The first three add up to the
        // 27 px at which the label starts.
        const double pillW = 14 + 5 + 8 + pillTextSize.width() + 14;
        const QRectF pill(cx - pillW / 2, y, pillW, pillH);
        p.setBrush(withAlpha(c.accentLt, c.dark ? 70 : 120));
        p.setPen(QPen(withAlpha(c.accent, 60), 1));
        // The half-pixel inset keeps the 1 px outline on whole pixels and inside the pill.
        p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pillH / 2, pillH / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(QRectF(pill.left() + 14, pill.center().y() - 2.5, 5, 5));
        TovraText::paint(p, QRectF(pill.left() + 27, pill.top() + 8, pillTextSize.width() + 2, pillTextSize.height()),
                         pillLabel, pillText);
        p.restore();
    }

    // Bottom: loading dots and the small print.
    {
        // This block does not use e: the dots and small print are at full strength from the first
        // frame, while the rest fades in.
        const TovraTextStyle small = TovraContext::body(c, {.color = c.inkSoft, .letterSpacing = 1.2, .size = 9});
        const QSizeF smallSize = TovraText::measure(smallPrint(), small, -1);
        // Placed upwards from the window's bottom edge: 34 px of margin, the print, a 12 px gap,
        // then the 7 px dots.
        const double smallTop = h - 34 - smallSize.height();
        TovraText::paint(p, QRectF(cx - smallSize.width() / 2 - 2, smallTop, smallSize.width() + 4, smallSize.height()),
                         smallPrint(), small, {.alignment = Qt::AlignHCenter | Qt::AlignTop});
        const double dotsY = smallTop - 12 - 7;
        const double t = m_dots->value();
        for (int i = 0; i < 3; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(c.accent, dotAlpha(t, i)));
            // Each dot sits in a 15 px slot with 4 px on either side. Three slots make 45 px, so
            // the row starts 22.5 px left of the centre.
            p.drawEllipse(QRectF(cx - 22.5 + i * 15 + 4, dotsY, 7, 7));
        }
    }
}

// ---------------------------------------------------------------- entering

EnteringHome::EnteringHome(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("enteringHome"));
    auto* col = new QVBoxLayout(this);
    col->setAlignment(Qt::AlignCenter);
    col->setSpacing(0);
    // This stretch and the equal one at the end hold the group in the middle vertically.
    col->addStretch();
    auto* tile = new TovraGlassPanel(new TovraLogo(40, 140), 20);
    tile->setPadding(QMargins(12, 12, 12, 12));
    // 64 px less 12 px of padding on each side leaves 40 px, the first size given to the logo.
    tile->setBoxSize(64, 64);
    col->addWidget(tile, 0, Qt::AlignHCenter);
    col->addSpacing(20);
    col->addWidget(new TovraSpinner(20, this), 0, Qt::AlignHCenter);
    col->addSpacing(14);
    auto* text = new TovraLabel(QStringLiteral("正在进入…"),
                                TovraLabel::body(12, [](const TovraColors& c) { return c.ink2; }), this);
    text->setObjectName(QStringLiteral("enteringText"));
    col->addWidget(text, 0, Qt::AlignHCenter);
    col->addStretch();
}

void EnteringHome::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), TovraContext::c(this).bg);
}

// ---------------------------------------------------------------- failure

BootError::BootError(const std::optional<QString>& error, std::function<void()> retry, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("bootError"));
    auto* col = new QVBoxLayout(this);
    // Only the top margin grows by the window inset, keeping the content clear of it.
    col->setContentsMargins(28, 28 + TovraWindowInsets::top(), 28, 28);
    col->setSpacing(0);
    col->addStretch();
    auto* emoji = new QLabel(QStringLiteral("🍊"), this);
    QFont ef = emoji->font();
    ef.setPixelSize(40);
    emoji->setFont(ef);
    emoji->setAlignment(Qt::AlignCenter);
    col->addWidget(emoji);
    col->addSpacing(12);
    auto* title = new TovraLabel(QStringLiteral("Tovra 启动失败"), TovraLabel::heading(22), this);
    title->setObjectName(QStringLiteral("bootErrorTitle"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(8);
    // A missing error and an empty one are treated alike, so the view never shows a blank reason.
    QString text = error && !error->isEmpty() ? *error : QStringLiteral("未知错误");
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Long messages are cut by lines: nine lines become the first six with an ellipsis, while
    // exactly six stay as they are.
    if (lines.size() > 6) text = lines.mid(0, 6).join(QLatin1Char('\n')) + QStringLiteral("…");
    auto* detail = new TovraLabel(text, TovraLabel::body(12, [](const TovraColors& c) { return c.ink2; }, 400, 0, 1.5), this);
    detail->setObjectName(QStringLiteral("bootErrorText"));
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    detail->setMaximumWidth(420);
    // A wrapping label given a centre alignment in the column is sized to its
    // one-line hint and clipped; a row with stretches keeps it centred at its width.
    auto* detailRow = new QHBoxLayout;
    detailRow->addStretch(0);
    detailRow->addWidget(detail, 1);
    detailRow->addStretch(0);
    col->addLayout(detailRow);
    col->addSpacing(20);
    auto* button = new TovraButton(QStringLiteral("重试"), TovraButtonStyle::primary, this);
    button->setObjectName(QStringLiteral("bootRetry"));
    button->setAccessibleName(QStringLiteral("重试"));
    button->setHeight(44);
    button->setWidth(120);
    connect(button, &Pressable::activated, this, [retry] {
        // The callback is held by copy, so it lives as long as the connection; an empty one makes
        // the button do nothing.
        if (retry) retry();
    });
    col->addWidget(button, 0, Qt::AlignHCenter);
    col->addStretch();
    // Focus given to this view goes to the retry button, so the gate's setFocus() call makes it
    // ready for the keyboard.
    setFocusProxy(button);
}

void BootError::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), TovraContext::c(this).bg);
}
