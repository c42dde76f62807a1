/*
 * Draws the greeting, the phrase of the day and the bar above them. The header renders its text
 * with blurred shadows into an image on the thread pool: render() copies the inputs and starts a
 * job, takeBlock() collects the result, and paintEvent() only draws the cached picture. The
 * profile chip follows AppState and repaints whenever it changes. The top bar places its chip,
 * lantern entry and date pill by hand in relayout(), from the right edge inwards, and shows none
 * of them in split mode.
 */
#include "home/ui/home_header.h"
#include "account/ui/me_page.h"

#include "app/feature_entries.h"
#include "lantern/lantern_api.h"
#include "home/ui/home_card_factory.h"
#include "home/ui/home_icons.h"
#include "home/home_texts.h"
#include "services/api.h"
#include "state/app_state.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/image_blur.h"
#include "toolkit/when_done.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/window_insets.h"
#include "widgets/glass_surface.h"
#include "widgets/motion_views.h"
#include "widgets/tovra_label.h"

#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {

TovraTextStyle _greetingStyle(const TovraColors& c) {
    return TovraContext::heading(c, {.color = QColor(255, 255, 255, int(0.92 * 255)), .height = 1.2, .size = 20});
}

TovraTextStyle _phraseStyle() {
    return TovraContext::display(Qt::white, 40, {.height = 1.12, .letterSpacing = -0.8});
}

// Shared by measuring and painting, so the heights measured are those of the lines as they are
// painted.
constexpr TovraTextOptions kLeft{.alignment = Qt::AlignLeft | Qt::AlignTop, .maxLines = 0, .wrap = true, .ellipsis = false};

// A box shadow's blur radius as a Gaussian sigma.
double _sigma(double blur) { return blur * 0.57735 + 0.5; }

// SourceIn keeps the glyphs' coverage and replaces their colour, so the result's alpha is the
// glyph alpha times the colour's alpha. The painter works on out's own copy; the caller's image is
// untouched.
QImage _tinted(const QImage& alpha, const QColor& color) {
    QImage out = alpha;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- header

HomeHeader::HomeHeader(double margin, QWidget* parent) : QWidget(parent), m_margin(margin) {
    setObjectName(QStringLiteral("home-header"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The first refresh fills in both texts, but the header is not visible yet, so render() only
    // marks it stale.
    refresh();
}

HomeHeader::~HomeHeader() = default;

void HomeHeader::setMargin(double margin) {
    // Layout passes set the margin again and again; an unchanged one must not start another
    // drawing job.
    if (margin == m_margin) return;
    m_margin = margin;
    render();
}

void HomeHeader::refresh() {
    const QDateTime now = Clock::now();
    const QString g = HomeTexts::greeting(now.time().hour());
    const QString ph = HomeTexts::phraseOf(now.date());
    // With the same greeting and phrase the picture still holds, so a refresh within the same hour
    // and day costs no drawing.
    if (g == m_greeting && ph == m_phrase) return;
    m_greeting = g;
    m_phrase = ph;
    setAccessibleName(m_greeting + QLatin1Char(' ') + m_phrase);
    render();
}

// Adds the same gaps that paintBlock uses (2 between the lines, 24 below) plus 8 above. A greeting
// of 24 and a phrase of 45 give 8 + 24 + 2 + 45 + 24 = 103.
int HomeHeader::textBlockHeight() const {
    const TovraColors c = TovraContext::c(this);
    const double w = std::max(1.0, width() - 2 * m_margin);
    const double gh = TovraText::measure(m_greeting, _greetingStyle(c), w, kLeft).height();
    const double ph = TovraText::measure(m_phrase, _phraseStyle(), w, kLeft).height();
    return int(std::ceil(8 + gh + 2 + ph + 24));
}

void HomeHeader::resizeEvent(QResizeEvent*) { render(); }

void HomeHeader::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Makes up for the renders that were put off while the header was hidden.
    if (m_stale) render();
}

// Runs on a pool thread, so it is static and works from its input alone, never from the widget.
// The text is placed from the bottom up: in a box 300 high, with a phrase of 45 and a greeting of
// 24, the phrase starts at 231 and the greeting at 205.
HomeHeader::Block HomeHeader::paintBlock(const BlockInput& in) {
    const double w = std::max(1.0, in.size.width() - 2 * in.margin);
    const double gh = TovraText::measure(in.greeting, in.greetingStyle, w, kLeft).height();
    const double ph = TovraText::measure(in.phrase, in.phraseStyle, w, kLeft).height();
    const double phraseTop = in.size.height() - 24 - ph;
    const double greetTop = phraseTop - 2 - gh;

    // Only the block of text and the reach of its shadows is drawn.
    const double reach = std::ceil(3 * _sigma(18)) + 2;
    const double gw = TovraText::measure(in.greeting, in.greetingStyle, w, kLeft).width();
    const double pw = TovraText::measure(in.phrase, in.phraseStyle, w, kLeft).width();
    // The wide shadow has a sigma of about 10.9, so reach is 33 + 2 = 35 px on each side. The
    // bottom gets 2 more because that shadow is drawn 2 px lower. The intersection keeps the image
    // within the header.
    const QRectF block = QRectF(in.margin, greetTop, std::max(gw, pw), in.size.height() - 24 - greetTop)
                             .adjusted(-reach, -reach, reach, reach + 2)
                             .intersected(QRectF(QPointF(0, 0), QSizeF(in.size)));
    Block out;
    out.origin = block.topLeft();
    const double dpr = in.dpr;
    QImage text(QSize(int(std::ceil(block.width() * dpr)), int(std::ceil(block.height() * dpr))),
                QImage::Format_ARGB32_Premultiplied);
    // Without an image the block goes back empty, and paintEvent then draws nothing.
    if (text.isNull()) return out;
    text.setDevicePixelRatio(dpr);
    text.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the finished text is copied and blurred below.
        QPainter p(&text);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Lets the drawing keep the header's own coordinates although the image starts at the
        // block's corner.
        p.translate(-out.origin);
        TovraText::paint(p, QRectF(in.margin, greetTop, w, gh), in.greeting, in.greetingStyle, kLeft);
        TovraText::paint(p, QRectF(in.margin, phraseTop, w, ph), in.phrase, in.phraseStyle, kLeft);
    }
    QImage image(text.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // The image's pixels are device pixels, so the sigmas are scaled by dpr: at 2 the wide
        // shadow blurs with about 21.8. The wide and the tight shadow go under the text, which is
        // drawn last.
        const QImage wide = blurredImage(_tinted(text, QColor(0, 0, 0, 0x59)), _sigma(18) * dpr);
        const QImage tight = blurredImage(_tinted(text, QColor(0, 0, 0, 0x33)), _sigma(3) * dpr);
        p.drawImage(QPointF(0, 2), wide);
        p.drawImage(QPointF(0, 1), tight);
        p.drawImage(QPointF(0, 0), text);
    }
    out.image = image;
    return out;
}

void HomeHeader::render() {
    // Hidden, the size is not final yet: drawn when shown.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    // Counted up before the empty-size exit as well, so the callback of any earlier job no longer
    // matches and is ignored.
    const int generation = ++m_generation;
    if (width() <= 0 || height() <= 0) {
        m_jobPending = false;
        m_cache = {};
        return;
    }
    // The styles depend on this widget's theme, so they are resolved here; the job gets copies of
    // everything it needs.
    const TovraColors c = TovraContext::c(this);
    const BlockInput in{size(), devicePixelRatioF(), m_margin, m_greeting, m_phrase, _greetingStyle(c), _phraseStyle()};
    // The text and both blurs of its shadow are drawn on the thread pool
    // while the page is built; the paint takes the block, waiting if it
    // must.
    QFuture<Block> job = QtConcurrent::run([in] { return paintBlock(in); });
    // Replaces the future of an older job, which may still run to its end with nobody taking its
    // result. The old picture stays in m_cache until the new one is taken.
    m_job = job;
    m_jobPending = true;
    // Covers the case where no paint comes before the job is done: the block is taken then, and
    // update() asks for the paint.
    WhenDone::call(job, this, [this, generation] {
        if (generation == m_generation) takeBlock();
    });
}

// Called by the callback and by paintEvent; whichever comes first clears the flag and takes the
// block, and the other finds nothing to do. result() blocks until the job has finished.
void HomeHeader::takeBlock() {
    if (!m_jobPending) return;
    m_jobPending = false;
    const Block b = m_job.result();
    m_cache = b.image;
    m_origin = b.origin;
    update();
}

void HomeHeader::paintEvent(QPaintEvent*) {
    // Both steps come before the null check, so a paint shows the current text, not the picture of
    // an earlier size or phrase.
    if (m_stale) render();
    takeBlock();
    if (m_cache.isNull()) return;
    QPainter p(this);
    p.drawImage(m_origin, m_cache);
}

// ---------------------------------------------------------------- profile chip

// The 40 px white circle: the avatar picture, else the name's first
// letter, else the person icon.
class ProfileCircle : public QWidget {
public:
    explicit ProfileCircle(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(40, 40);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void refresh() {
        const auto& u = AppState::instance().user();
        const QString url = u ? Api::imageUrl(u->av) : QString();
        // The picture is rebuilt only when its address changes. AppState reports other changes
        // too, and those must not load the avatar again.
        if (url != m_url) {
            m_url = url;
            delete m_image;
            m_image = nullptr;
            if (!url.isEmpty()) {
                m_image = new AppImage(this);
                m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
                m_image->setFit(AppImage::Fit::cover);
                m_image->setDecodeWidth(120);
                m_image->setGeometry(1, 1, 38, 38);
                QPainterPath path;
                path.addEllipse(QRectF(0, 0, 38, 38));
                // Clips the picture to a circle of 38 px set 1 px inside the widget, which leaves
                // the rim painted by paintEvent visible around it.
                m_image->setMask(QRegion(path.toFillPolygon().toPolygon()));
                m_image->setSource(url);
                m_image->show();
                connect(m_image, &AppImage::shown, this, [this] { update(); });
            }
        }
        update();
    }
    // While the picture is loading the letter is shown, if the name gives one. A picture that
    // failed leads to the icon, even when there is a name.
    QString content() const {
        if (m_image && m_image->phase() == AppImage::Phase::shown) return QStringLiteral("image");
        const auto& u = AppState::instance().user();
        const bool failed = m_image && m_image->phase() == AppImage::Phase::failed;
        if (failed || HomeTexts::profileInitial(u.has_value(), u ? u->name : QString()).isEmpty())
            return QStringLiteral("icon");
        return QStringLiteral("letter");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0.5, 0.5, 39, 39);
        // On a pale picture a white rim vanishes: the light theme's rim is ink.
        p.setPen(QPen(c.dark ? QColor(255, 255, 255, int(0.54 * 255)) : QColor(0, 0, 0, 36), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(circle);
        // For "image" nothing more is painted: the child widget covers the white disc.
        const QString what = content();
        if (what == QLatin1String("icon")) {
            AppIcon::paint(p, QRectF(10, 10, 20, 20), strokeSvg(HomeIcons::person), c.ink2);
        } else if (what == QLatin1String("letter")) {
            const auto& u = AppState::instance().user();
            TovraText::paint(p, circle, HomeTexts::profileInitial(true, u ? u->name : QString()),
                             TovraContext::heading(c, {.color = c.ink, .height = 1.0, .size = 18}),
                             {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
        }
    }

private:
    AppImage* m_image = nullptr;
    QString m_url;
};

HomeProfileChip::HomeProfileChip(QWidget* parent) : Pressable(parent) {
    setObjectName(QStringLiteral("home-profile-chip"));
    setActive(true);
    setStyle({.pressedScale = 0.96, .radius = 23, .hoverLift = 0, .hoverShadow = false});
    setFixedHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_circle = new ProfileCircle;
    m_hero = new TovraHero(QStringLiteral("profile::me"), m_circle, this);
    // The circle and its hero let the mouse through, so a press on the avatar presses the chip.
    m_hero->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hero->setFixedSize(40, 40);
    connect(this, &Pressable::activated, this, [this] { showMeSidebar(this); });
    connect(&AppState::instance(), &AppState::changed, this, &HomeProfileChip::refresh);
    refresh();
}

QString HomeProfileChip::nameText() const {
    const auto& u = AppState::instance().user();
    return HomeTexts::profileName(u.has_value(), u ? u->name : QString());
}

QString HomeProfileChip::initial() const {
    const auto& u = AppState::instance().user();
    return HomeTexts::profileInitial(u.has_value(), u ? u->name : QString());
}

QString HomeProfileChip::circleContent() const { return m_circle->content(); }

void HomeProfileChip::refresh() {
    m_circle->refresh();
    setAccessibleName(nameText());
    updateGeometry();
    update();
}

// Left padding 8, circle 40, gap 8, name, gap 4, chevron 15, right padding 8: a name 50 px wide
// asks for 133.
QSize HomeProfileChip::sizeHint() const {
    const TovraColors c = TovraContext::c(this);
    const double nameW = TovraText::measure(nameText(), TovraContext::body(c, {.size = 14, .weight = 500}), 0,
                                            {.maxLines = 1, .wrap = false}).width();
    return QSize(int(std::ceil(8 + 40 + 8 + nameW + 4 + 15 + 8)), 46);
}

// Leaves out the name and the gap after it, which makes 79. HomeTopBar::relayout counts on this
// when it works out the room for the name.
QSize HomeProfileChip::minimumSizeHint() const { return QSize(8 + 40 + 8 + 15 + 8, 46); }

void HomeProfileChip::resizeEvent(QResizeEvent* e) {
    Pressable::resizeEvent(e);
    // Centres the 40 px circle in the chip's height of 46.
    m_hero->move(8, 3);
}

void HomeProfileChip::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double nameLeft = 8 + 40 + 8;
    const double chevron = 15;
    // The sum of sizeHint turned round: a chip 133 wide leaves 50 for the name, and a chip too
    // narrow leaves 0.
    const double nameW = std::max(0.0, width() - nameLeft - 4 - chevron - 8);
    const QColor nameColor = c.dark ? QColor(Qt::white) : c.ink;
    const TovraTextStyle ns = TovraContext::body(c, {.color = nameColor, .size = 14, .weight = 500});
    // The chevron follows the end of the name, not the right edge, so a short name in a wide chip
    // keeps it close.
    const double used = std::min(nameW, TovraText::measure(nameText(), ns, 0, {.maxLines = 1, .wrap = false}).width());
    TovraText::paint(p, QRectF(nameLeft, 0, nameW, height()), nameText(), ns,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    const QColor chevronColor = c.dark ? QColor(255, 255, 255, int(0.7 * 255)) : c.inkSoft;
    AppIcon::paint(p, QRectF(nameLeft + used + 4, (height() - chevron) / 2, chevron, chevron),
                   strokeSvg(HomeIcons::chevronRight), chevronColor);
}

// ---------------------------------------------------------------- top bar

HomeTopBar::HomeTopBar(double margin, bool split, QWidget* parent) : QWidget(parent), m_margin(margin), m_split(split) {
    setObjectName(QStringLiteral("home-top-bar"));
    setFixedHeight(kHeight);
    m_chip = new HomeProfileChip(this);
    m_pillText = new TovraLabel(QString(), TovraLabel::body(11, [](const TovraColors& c) { return c.ink; }));
    m_pillText->setAlignment(Qt::AlignCenter);
    m_pill = new TovraGlass(m_pillText, 999, TovraGlassMaterial::regular, this);
    m_pill->setObjectName(QStringLiteral("home-date-pill"));
    m_pill->setPadding(QMargins(14, 0, 14, 0));
    refresh();
}

void HomeTopBar::setMargin(double margin) {
    m_margin = margin;
    relayout();
}

void HomeTopBar::setSplit(bool split) {
    m_split = split;
    relayout();
}

QString HomeTopBar::dateText() const { return HomeTexts::datePill(Clock::now().date()); }

void HomeTopBar::refresh() {
    m_pillText->setText(dateText());
    m_pill->setAccessibleName(dateText());
    const bool open = LanternApi::currentWindow().has_value();
    if (open && !m_lantern) {
        m_lantern = makeLanternEntry(this);
        m_lantern->show();
    } else if (!open && m_lantern) {
        // m_lantern is a QPointer and turns null with the delete, so relayout() below skips the
        // entry and a later refresh can build a new one.
        delete m_lantern.data();
    }
    relayout();
}

void HomeTopBar::resizeEvent(QResizeEvent*) { relayout(); }

// Places the row from the right. With right at 386, a pill of 100 starts at 286, a lantern of 60
// at 218, and a chip with its left edge at 14 gets 218 - 8 - 14 = 196.
void HomeTopBar::relayout() {
    m_chip->setVisible(!m_split);
    m_pill->setVisible(!m_split);
    if (m_lantern) m_lantern->setVisible(!m_split);
    if (m_split) return;
    const int left = int(m_margin);
    const int right = width() - int(m_margin) - TovraWindowInsets::controls();
    const int top = 8;
    const int rowH = 46;
    // A narrow bar gives the name its room before the weekday.
    const QDate today = Clock::now().date();
    const int lanternW = m_lantern && m_lantern->sizeHint().isValid() ? 8 + m_lantern->sizeHint().width() : 0;
    // The chip's minimum width covers all but the name, so this is the room shared by the name and
    // the pill.
    const int nameRoom = right - lanternW - left - 8 - m_chip->minimumSizeHint().width();
    // The long date goes in first because its width is read back from the label; 28 is the pill's
    // padding of 14 on both sides. With a nameRoom of 199 and a label of 100, 71 is left for the
    // name, less than 84, so the short date replaces it.
    m_pillText->setText(HomeTexts::datePill(today));
    if (nameRoom - (m_pillText->sizeHint().width() + 28) < kNameRoom) m_pillText->setText(HomeTexts::datePillShort(today));
    const int pillW = m_pillText->sizeHint().width() + 28;
    int x = right - pillW;
    m_pill->setBoxSize(pillW, 40);
    m_pill->setGeometry(x, top + (rowH - 40) / 2, pillW, 40);
    if (m_lantern) {
        const QSize ls = m_lantern->sizeHint().isValid() ? m_lantern->sizeHint() : QSize(0, 0);
        x -= 8 + ls.width();
        m_lantern->setGeometry(x, top + (rowH - ls.height()) / 2, ls.width(), ls.height());
    }
    m_chip->setGeometry(left, top, std::max(0, x - 8 - left), rowH);
}
