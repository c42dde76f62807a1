/*
 * Builds the small widgets of the recipe screens: pills, glass buttons, pictures, check marks and
 * a two-way segment bar. Colours are mostly held as functions of the current skin's colours and
 * resolved while painting, so a skin change usually needs just a repaint; pills also measure again
 * and glass buttons resolve their tint again. Pictures come from a hidden loader inside
 * CookRoundImage, which CookCoverArt and the owner's avatar place over their own fallback drawing.
 * The larger controls are put together from the smaller ones, and the icon fragments at the end
 * feed those that paint a symbol.
 */
#include "cook/ui/cook_controls.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "cook/recipe_list.h"
#include "services/api.h"
#include "theme/color_math.h"
#include "theme/fonts.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace CookControlsUi {

// Takes the opacity as 0 to 1 and rounds it to the 0 to 255 scale: 0.16 gives 40.8, so 41.
QColor cookAlpha(const QColor& c, double a) { return ColorMath::withAlpha(c, int(std::lround(a * 255))); }

// Both sizeHint and paintEvent take their font from here, so a pill is measured with the font it
// is painted in. A heading look leaves the weight out, and a look without a text colour falls back
// to ink2.
TovraTextStyle pillStyle(const QWidget* w, const CookPill::Look& l) {
    const TovraColors c = TovraContext::c(w);
    const QColor color = l.text ? l.text(c) : c.ink2;
    if (l.heading) return TovraContext::heading(c, {.color = color, .size = l.size});
    return TovraContext::body(c, {.color = color, .size = l.size, .weight = l.weight});
}

}  // namespace CookControlsUi

using namespace CookControlsUi;

// ---------------------------------------------------------------- pill

CookPill::CookPill(const QString& text, Look look, QWidget* parent) : QWidget(parent), m_text(text), m_look(std::move(look)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CookPill::setText(const QString& text) {
    // Setting the same text again must not cost a new layout pass, so it ends here.
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// A look can't be compared cheaply, since its colours are functions, so each call measures and
// repaints. The geometry update is needed because padding, font size and maxWidth all feed
// sizeHint.
void CookPill::setLook(Look look) {
    m_look = std::move(look);
    updateGeometry();
    update();
}

QSize CookPill::sizeHint() const {
    const QFontMetricsF fm(pillStyle(this, m_look).font());
    // The extra 1 leaves room for rounding, so a text that fits isn't elided. A text 30.4 wide
    // with padH 6 asks for 43.4, which is rounded up to 44.
    double w = fm.horizontalAdvance(m_text) + 2 * m_look.padH + 1;
    // The cap covers the padding as well as the text; 0 or less means no cap. What doesn't fit is
    // elided in paintEvent.
    if (m_look.maxWidth > 0) w = std::min(w, m_look.maxWidth);
    return QSize(int(std::ceil(w)), int(std::ceil(fm.height() + 2 * m_look.padV)));
}

void CookPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    // The half pixel inset puts the middle of the 1 wide border on pixel centres, so the line
    // stays sharp and isn't cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A negative radius asks for fully round ends, which depend on the height the pill really got.
    const double r = m_look.radius < 0 ? box.height() / 2 : m_look.radius;
    if (m_look.fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_look.fill(c));
        p.drawRoundedRect(box, r, r);
    }
    if (m_look.border) {
        p.setPen(QPen(m_look.border(c), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, r, r);
    }
    const TovraTextStyle st = pillStyle(this, m_look);
    p.setFont(st.font());
    p.setPen(st.color);
    const QRectF textBox = QRectF(rect()).adjusted(m_look.padH, 0, -m_look.padH, 0);
    // The text may overrun its box by 1 before it is shortened, so a fraction lost in layout
    // doesn't bring in an ellipsis.
    const QString shown = QFontMetricsF(st.font()).elidedText(m_text, Qt::ElideRight, textBox.width() + 1);
    p.drawText(textBox, m_look.align, shown);
}

bool CookPill::event(QEvent* e) {
    // The style is read from the skin, so the text may measure differently afterwards; a repaint
    // alone could leave the pill with its old size.
    if (TovraContext::isSkinChange(e)) {
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------- icon

CookIconView::CookIconView(const QString& icon, double size, CookColor color, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_color(std::move(color)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Fractional sizes are rounded up to whole pixels, because a widget can't be 14.5 wide; the
    // icon is then painted over the full widget.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void CookIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    AppIcon::paint(p, QRectF(rect()), strokeSvg(m_icon, 2), m_color ? m_color(c) : c.ink2);
}

bool CookIconView::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- glass button

CookGlassButton::CookGlassButton(QWidget* content, Options o, QWidget* parent) : Pressable(parent), m_o(std::move(o)) {
    // The glass takes the content in and is itself the single item of the button's layout. A
    // negative radius becomes 999 here, while the press style further down needs a figure that
    // fits the button's height.
    m_glass = new TovraGlass(content, m_o.radius < 0 ? 999 : m_o.radius);
    m_glass->setPadding(m_o.padding);
    // Without this the glass would take the clicks meant for the button around it.
    m_glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_glass);
    PressableStyle st;
    st.pressedScale = 0.96;
    // The press shape follows the glass: a button 34 high with no radius set gets 17, and one with
    // neither height nor radius gets 16.
    st.radius = m_o.radius < 0 ? (m_o.height > 0 ? m_o.height / 2.0 : 16) : m_o.radius;
    st.hoverShadow = false;
    st.hoverLift = 0;
    setStyle(st);
    setActive(true);
    if (m_o.height > 0) setFixedHeight(m_o.height);
    if (m_o.width > 0) setFixedWidth(m_o.width);
    if (!m_o.label.isEmpty()) setAccessibleName(m_o.label);
    // Without a set width the button may shrink below its size hint but never grows past it, so a
    // wide row doesn't stretch it.
    setSizePolicy(m_o.width > 0 ? QSizePolicy::Fixed : QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Has to come after m_glass is made, since sync writes the tint into it.
    sync();
}

// Returns a widget without a parent, ready to be passed as the content of a glass button; until a
// layout or parent takes it, the caller owns it. The icon is made 2 larger than the text size, and
// an empty icon leaves just the label without a gap before it.
QWidget* CookGlassButton::iconText(const QString& icon, const QString& text, double size, CookColor color, int weight) {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (!icon.isEmpty()) row->addWidget(new CookIconView(icon, size + 2, color), 0, Qt::AlignVCenter);
    row->addWidget(new TovraLabel(text, TovraLabel::body(size, color, weight)), 0, Qt::AlignVCenter);
    return w;
}

// Starts from what the glass and its content need, then lets a set height or width win. Options of
// 0 leave that side to the content.
QSize CookGlassButton::sizeHint() const {
    QSize s = m_glass->sizeHint();
    if (m_o.height > 0) s.setHeight(m_o.height);
    if (m_o.width > 0) s.setWidth(m_o.width);
    return s;
}

void CookGlassButton::setTint(std::optional<CookColor> tint) {
    m_o.tint = std::move(tint);
    sync();
}

// The glass holds a finished colour, not a function, so the tint has to be worked out again on
// each skin change and each setTint. No tint is passed on as nullopt, which clears an earlier one.
void CookGlassButton::sync() {
    const TovraColors c = TovraContext::c(this);
    m_glass->setTint(m_o.tint ? std::optional<QColor>((*m_o.tint)(c)) : std::nullopt);
}

bool CookGlassButton::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) sync();
    return Pressable::event(e);
}

// ---------------------------------------------------------------- section title

QWidget* cookSectionTitle(const QString& title) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The accent bar is a pill without text, used for its fill that follows the skin. The fixed
    // size below overrides the height its font would ask for.
    auto* bar = new CookPill(QString(), {.fill = [](const TovraColors& c) { return c.accent; }, .padH = 2, .padV = 0, .radius = 2});
    bar->setFixedSize(4, 14);
    row->addWidget(bar, 0, Qt::AlignVCenter);
    auto* label = new TovraLabel(title, TovraLabel::heading(16));
    row->addWidget(label, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the bar and title stay together at the left.
    row->addStretch(1);
    w->setAccessibleName(title);
    return w;
}

// ---------------------------------------------------------------- round image

CookRoundImage::CookRoundImage(const QString& url, double radius, int decodeWidth, QWidget* parent)
    : QWidget(parent), m_radius(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The picture is decoration: clicks go through to the widget it lies on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each step of the fade repaints this widget, which reads the value as its opacity. It starts
    // at 0, so nothing is visible until a picture arrives.
    m_fade = new MotionValue(this, [this] { update(); }, 0);
    // Loads and decodes; this widget paints what it holds.
    m_loader = new AppImage(this);
    m_loader->hide();
    m_loader->setDecodeWidth(decodeWidth);
    // An empty widget takes the place of the loader's error view, because the owner draws its own
    // fallback when failedToLoad arrives.
    m_loader->setErrorBuilder([](const QString&) { return new QWidget; });
    connect(m_loader, &AppImage::shown, this, [this] {
        m_fade->animate(0, 1, 200, TovraCurves::easeOut());
        update();
    });
    connect(m_loader, &AppImage::failed, this, [this] {
        update();
        emit failedToLoad();
    });
    // The signals are connected before the source is set, so a result reported during this call
    // isn't missed.
    m_loader->setSource(url);
    // A picture that is ready as soon as the source is set appears at once, without the 200 ms
    // fade.
    if (m_loader->phase() == AppImage::Phase::shown) m_fade->jumpTo(1);
}

int CookRoundImage::phase() const { return int(m_loader->phase()); }
bool CookRoundImage::shown() const { return m_loader->phase() == AppImage::Phase::shown; }
// Also true before anything has loaded, as the value is then still 0. A caller that wants to know
// whether the picture is fully visible has to ask shown as well, as CookCoverArt does.
bool CookRoundImage::fading() const { return m_fade->isRunning() || m_fade->value() < 1.0; }
bool CookRoundImage::failed() const { return m_loader->phase() == AppImage::Phase::failed; }
QImage CookRoundImage::image() const { return m_loader->image(); }

void CookRoundImage::paintEvent(QPaintEvent*) {
    const QImage img = m_loader->image();
    if (img.isNull()) return;
    // The scaled, rounded picture is made once per size: a scroll frame only copies it.
    const qreal dpr = devicePixelRatioF();
    // The copy is made again when the size, the picture or the screen's pixel ratio changes. The
    // fade isn't part of it, so its steps reuse the same copy.
    if (m_cache.isNull() || m_cacheSize != size() || m_cacheImage != img.cacheKey() || m_cache.devicePixelRatio() != dpr) {
        // The pixmap is allocated in device pixels and then given the ratio, so the drawing below
        // can use widget units and still come out sharp: 100 wide at ratio 2 gives 200 pixels.
        m_cache = QPixmap(size() * dpr);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter c(&m_cache);
        c.setRenderHint(QPainter::Antialiasing);
        c.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(rect());
        QPainterPath clip;
        clip.addRoundedRect(box, m_radius, m_radius);
        c.setClipPath(clip);
        const QSizeF is = img.deviceIndependentSize();
        // The larger of the two scales fills the box and lets the excess fall outside the clip. A
        // 400 x 300 picture in a 100 x 100 box is scaled by 1/3 to about 133 x 100, losing about
        // 17 at the left and right.
        const double s = std::max(box.width() / is.width(), box.height() / is.height());
        const QSizeF d(is.width() * s, is.height() * s);
        c.drawImage(QRectF(box.center().x() - d.width() / 2, box.center().y() - d.height() / 2, d.width(), d.height()), img);
        m_cacheSize = size();
        m_cacheImage = img.cacheKey();
    }
    QPainter p(this);
    // The opacity is applied to the finished copy and held within 0 to 1, whatever value the
    // animation gives.
    p.setOpacity(std::clamp(m_fade->value(), 0.0, 1.0));
    p.drawPixmap(0, 0, m_cache);
}

// ---------------------------------------------------------------- cover art

CookCoverArt::CookCoverArt(const Recipe& r, double radius, int decodeWidth, QWidget* parent)
    : QWidget(parent), m_emoji(r.emoji.isEmpty() ? u"🍳"_s : r.emoji), m_radius(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
    // m_image stays null for a recipe without a cover, and the other methods use that to tell "no
    // cover" from "cover not loaded yet".
    if (!r.cover.isEmpty()) {
        m_image = new CookRoundImage(Api::imageUrl(r.cover), radius, decodeWidth, this);
        connect(m_image, &CookRoundImage::failedToLoad, this, [this] { update(); });
    }
}

// The widget stays visible to the layout and keeps its place, but paints nothing. The picture is a
// child that paints itself, so it has to be hidden separately.
void CookCoverArt::setHiddenCover(bool hidden) {
    if (hidden == m_hidden) return;
    m_hidden = hidden;
    if (m_image) m_image->setVisible(!hidden);
    update();
}

// Draws the cover into a pixmap of the given size, apart from what the screen shows at that
// moment: neither m_hidden nor the fade has a say. Unlike paintEvent, it puts surface2 behind the
// picture and draws the emoji whenever no picture is loaded, also for a cover that is still
// loading or has failed.
QPixmap CookCoverArt::picture(const QSize& size) const {
    const qreal dpr = devicePixelRatioF();
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(QPointF(0, 0), QSizeF(size));
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    p.setClipPath(clip);
    const TovraColors c = TovraContext::c(this);
    p.fillRect(box, c.surface2);
    const QImage img = m_image ? m_image->image() : QImage();
    if (!img.isNull()) {
        const QSizeF is = img.deviceIndependentSize();
        // Same fill and centring as in CookRoundImage, worked out again because the requested size
        // may differ from the widget's.
        const double s = std::max(box.width() / is.width(), box.height() / is.height());
        const QSizeF d(is.width() * s, is.height() * s);
        p.drawImage(QRectF(box.center().x() - d.width() / 2, box.center().y() - d.height() / 2, d.width(), d.height()), img);
    } else {
        QFont f = TovraContext::body(c, {.size = 48}).font();
        p.setFont(f);
        p.setPen(c.ink);
        p.drawText(box, Qt::AlignCenter, m_emoji);
    }
    return pm;
}

void CookCoverArt::paintEvent(QPaintEvent*) {
    if (m_hidden) return;
    // A picture shown in full covers the box.
    if (m_image && m_image->shown() && !m_image->fading()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    // This faint box is what shows while a cover loads, and it stays beneath the picture during
    // the fade.
    p.setBrush(cookAlpha(c.ink, 0.05));
    p.drawRoundedRect(box, m_radius, m_radius);
    // Without a cover: the emoji; a cover that fails leaves the box empty.
    if (!m_image) {
        p.setFont(TovraContext::body(c, {.size = 48}).font());
        p.setPen(c.ink);
        p.drawText(box, Qt::AlignCenter, m_emoji);
    }
}

void CookCoverArt::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The picture has no layout to place it, so it has to follow each resize here.
    if (m_image) m_image->setGeometry(rect());
}

bool CookCoverArt::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- pill box

CookPillBox::CookPillBox(std::optional<CookColor> tint, QWidget* parent) : QWidget(parent), m_tint(std::move(tint)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void CookPillBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    p.setPen(QPen(c.line, 1));
    // An alpha of 200 out of 255 lets a little of the background through in both skins, about a
    // fifth.
    p.setBrush(c.dark ? QColor(30, 34, 40, 200) : QColor(255, 255, 255, 200));
    p.drawRoundedRect(box, r, r);
    // The tint goes over the base as a second layer, so a translucent tint colours the pill
    // without replacing its base or hiding the grid behind it any less evenly at the edges.
    if (m_tint) {
        p.setPen(Qt::NoPen);
        p.setBrush((*m_tint)(c));
        p.drawRoundedRect(box, r, r);
    }
}

bool CookPillBox::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- owner pill

namespace CookControlsUi {

// A round avatar that draws the owner's initial on a disc until the picture is shown. The initial
// stays when there is no address, while the picture loads and after it fails, so the spot is never
// blank for those cases.
class CookAvatar : public QWidget {
public:
    CookAvatar(const QString& initial, const std::optional<QString>& av) : m_initial(initial) {
        setFixedSize(17, 17);
        setAttribute(Qt::WA_TranslucentBackground);
        if (av && !av->isEmpty()) {
            // A radius of 8.5, half of the 17 wide box, turns the rounded square into a circle.
            m_image = new CookRoundImage(Api::imageUrl(*av), 8.5, 54, this);
            m_image->setGeometry(rect());
            connect(m_image, &CookRoundImage::failedToLoad, this, [this] { update(); });
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_image && m_image->shown()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        p.setPen(Qt::NoPen);
        p.setBrush(c.surface2);
        p.drawEllipse(QRectF(rect()));
        p.setFont(TovraContext::body(c, {.size = 9, .weight = 700}).font());
        p.setPen(c.ink2);
        p.drawText(QRectF(rect()), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
    CookRoundImage* m_image = nullptr;
};

}  // namespace CookControlsUi

// Resolves the name once and uses it for the initial, the label and the accessible name, so the
// three can't disagree. The returned pill has no parent; the caller has to place it in a layout or
// give it one.
QWidget* cookOwnerPill(const Recipe& r, const std::optional<QString>& userName, double maxWidth) {
    const QString name = CookList::ownerName(r, userName);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new CookAvatar(CookList::ownerInitial(name), r.ownerAv));
    // The label's cap follows the pill's: a maxWidth of 96 leaves 67 for the name, and a longer
    // name is elided by CookPill. The accessible name keeps it in full.
    auto* label = new CookPill(name, {.text = [](const TovraColors& c) { return c.ink2; }, .size = 9, .padH = 0, .padV = 1,
                                      .maxWidth = std::max(0.0, maxWidth - 29)});
    row->addWidget(label);
    // Painted, not a glass surface: a grid shows dozens of these while it scrolls.
    auto* pill = new CookPillBox;
    auto* l = new QHBoxLayout(pill);
    l->setContentsMargins(3, 2, 8, 2);
    l->addWidget(content);
    pill->setMaximumWidth(int(maxWidth));
    pill->setObjectName(u"cook-owner-pill"_s);
    pill->setAccessibleName(name);
    return pill;
}

// ---------------------------------------------------------------- category chip

namespace CookControlsUi {

// Builds the inside of a category chip: the label and a small count pill. Selection is built into
// the colours here, so content made for one state doesn't turn into the other by itself.
QWidget* categoryContent(const QString& label, int count, bool selected) {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const CookColor text = selected ? CookColor([](const TovraColors& c) { return c.ink; })
                                    : CookColor([](const TovraColors& c) { return c.inkSoft; });
    row->addWidget(new CookPill(label, {.text = text, .size = 11, .weight = 700, .padH = 0, .padV = 0}), 0, Qt::AlignVCenter);
    const double a = selected ? 0.10 : 0.05;
    row->addWidget(new CookPill(QString::number(count),
                                {.text = text, .fill = [a](const TovraColors& c) { return cookAlpha(c.ink, a); }, .size = 9,
                                 .padH = 6, .padV = 1}),
                   0, Qt::AlignVCenter);
    return w;
}

}  // namespace CookControlsUi

CookCategoryChip::CookCategoryChip(const QString& value, const QString& label, int count, bool selected, QWidget* parent)
    : CookGlassButton(categoryContent(label, count, selected),
                      {.tint = selected ? std::optional<CookColor>([](const TovraColors& c) { return cookAlpha(c.ink, 0.16); })
                                        : std::nullopt,
                       .height = 34,
                       .padding = QMargins(12, 0, 10, 0),
                       .label = label},
                      parent),
      m_value(value),
      m_selected(selected) {
    // The chip for all recipes has an empty value, so it gets "cook-cat:all" to keep its object
    // name readable.
    setObjectName(u"cook-cat:"_s + (value.isEmpty() ? u"all"_s : value));
}

// ---------------------------------------------------------------- ingredient check

CookIngredientCheck::CookIngredientCheck(const QString& name, const QString& amount, QWidget* parent)
    : Pressable(parent), m_name(name), m_amount(amount) {
    PressableStyle st;
    // A scale of 1 keeps the row still when pressed; the tick alone answers the press.
    st.pressedScale = 1;
    st.hoverShadow = false;
    st.hoverLift = 0;
    st.radius = 6;
    setStyle(st);
    setActive(true);
    setAccessibleName(name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The press flips the tick in the widget itself and repaints; this handler stores nothing
    // elsewhere.
    connect(this, &Pressable::activated, this, [this] {
        m_ticked = !m_ticked;
        update();
    });
}

// The width is just a starting point, since the row expands; the height of 42 is fixed by the size
// policy.
QSize CookIngredientCheck::sizeHint() const { return QSize(200, 42); }

void CookIngredientCheck::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    // Centred in the row's height: at 42 the box starts at 12, the same as its distance from the
    // left.
    const QRectF box(12, (height() - 18) / 2.0, 18, 18);
    p.setPen(QPen(m_ticked ? c.ink : c.line2, 1.2));
    p.setBrush(m_ticked ? cookAlpha(c.ink, 0.16) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 5, 5);
    if (m_ticked) AppIcon::paint(p, box.adjusted(2, 2, -2, -2), strokeSvg(CookIcons::check(), 3), c.ink);
    const TovraTextStyle amountStyle = [&] {
        TovraTextStyle s = TovraContext::body(c, {.color = c.ink2, .size = 13});
        s.families = TovraFonts::figureFamilies();
        return s;
    }();
    const QFontMetricsF am(amountStyle.font());
    // The amount is measured first and gets at most 45% of the row, so a long one can't push the
    // name out. At a width of 300 the limit is 135, and the rest is elided.
    const double aw = std::min(am.horizontalAdvance(m_amount) + 2, width() * 0.45);
    p.setFont(amountStyle.font());
    p.setPen(amountStyle.color);
    p.drawText(QRectF(width() - 12 - aw, 0, aw, height()), Qt::AlignRight | Qt::AlignVCenter,
               am.elidedText(m_amount, Qt::ElideRight, aw));
    const TovraTextStyle ns = TovraContext::body(c, {.color = m_ticked ? c.inkSoft : c.ink2, .size = 15});
    p.setFont(ns.font());
    p.setPen(ns.color);
    // The name takes what is left between the box and the amount. In a row 300 wide with an amount
    // of 60 that is 300 - 40 - 12 - 60 - 8 = 180; the floor of 0 keeps a very narrow row from
    // giving a negative width.
    const QRectF nameBox(40, 0, std::max(0.0, width() - 40 - 12 - aw - 8), height());
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(ns.font()).elidedText(m_name, Qt::ElideRight, nameBox.width()));
}

// ---------------------------------------------------------------- check box

CookCheckBox::CookCheckBox(bool done, QWidget* parent) : Pressable(parent), m_done(done) {
    // Nothing is connected to activated here, so unlike CookIngredientCheck a press doesn't change
    // m_done by itself; whoever uses the box has to react.
    PressableStyle st;
    st.pressedScale = 0.9;
    st.hoverShadow = false;
    st.hoverLift = 0;
    st.radius = AppRadii::small();
    setStyle(st);
    setActive(true);
    setFixedSize(22, 22);
    setAccessibleName(done ? u"已买到"_s : u"未买"_s);
}

void CookCheckBox::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The skin's small radius is limited to 8, so the 22 wide box doesn't turn into a circle.
    const double r = std::min(AppRadii::small(), 8.0);
    p.setPen(QPen(m_done ? c.ink : c.line2, 1));
    p.setBrush(m_done ? cookAlpha(c.ink, 0.16) : QColor(Qt::transparent));
    p.drawRoundedRect(box, r, r);
    // A 15 wide mark in the 22 wide box leaves 3.5 on each side.
    if (m_done) AppIcon::paint(p, QRectF(3.5, 3.5, 15, 15), strokeSvg(CookIcons::check(), 2.6), c.ink);
}

// ---------------------------------------------------------------- round button

CookRoundButton::CookRoundButton(const QString& icon, int diameter, double iconSize, Look look, const QString& label,
                                 QWidget* parent)
    : Pressable(parent), m_icon(icon), m_d(diameter), m_iconSize(iconSize), m_look(std::move(look)) {
    PressableStyle st;
    st.pressedScale = 0.94;
    // Half the diameter makes the press shape the same circle that paintContent draws.
    st.radius = diameter / 2.0;
    st.hoverShadow = false;
    st.hoverLift = 0;
    setStyle(st);
    setActive(true);
    setFixedSize(diameter, diameter);
    setAccessibleName(label);
}

void CookRoundButton::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Each part of the look may be missing: then there is no outline, no fill, and the icon is
    // drawn in ink.
    p.setPen(m_look.border ? QPen(m_look.border(c), 1) : Qt::NoPen);
    p.setBrush(m_look.fill ? m_look.fill(c) : QColor(Qt::transparent));
    p.drawEllipse(box);
    const double s = m_iconSize;
    // Centres the icon by its own size: one of 16 in a button of 36 starts at 10.
    AppIcon::paint(p, QRectF((m_d - s) / 2, (m_d - s) / 2, s, s), strokeSvg(m_icon, 2.2),
                   m_look.icon ? m_look.icon(c) : c.ink);
}

// ---------------------------------------------------------------- segment bar

namespace CookControlsUi {

// One half of the segment bar. It draws its label alone and asks the bar for the current key and
// the text at each paint, so it holds no state that could fall out of step; the sliding fill
// belongs to the bar.
class CookSegment : public Pressable {
public:
    CookSegment(CookSegmentBar* bar, int index) : m_bar(bar), m_index(index) {
        PressableStyle st;
        st.pressedScale = 0.98;
        st.radius = 18;
        st.hoverShadow = false;
        st.hoverLift = 0;
        setStyle(st);
        setActive(true);
        setFixedHeight(36);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        // The bar's keys are read through its dynamic properties "k0" and "k1", so those names
        // have to match the ones the bar's constructor sets.
        const bool on = m_bar->current() == (m_index == 0 ? m_bar->property("k0").toString() : m_bar->property("k1").toString());
        const TovraTextStyle st = TovraContext::body(c, {.color = on ? c.ink : c.inkSoft, .size = 13, .weight = 700});
        p.setFont(st.font());
        p.setPen(st.color);
        p.drawText(QRectF(rect()), Qt::AlignCenter, m_bar->label(m_index));
    }

private:
    CookSegmentBar* m_bar;
    int m_index;
};

}  // namespace CookControlsUi

CookSegmentBar::CookSegmentBar(QString firstKey, QString firstLabel, QString secondKey, QString secondLabel, QString current,
                               QWidget* parent)
    : QWidget(parent), m_firstLabel(std::move(firstLabel)), m_secondLabel(std::move(secondLabel)), m_current(std::move(current)) {
    m_keys[0] = std::move(firstKey);
    m_keys[1] = std::move(secondKey);
    // The segments look up their keys under these names; without them neither would find itself
    // selected.
    setProperty("k0", m_keys[0]);
    setProperty("k1", m_keys[1]);
    setFixedHeight(44);
    m_glass = new TovraGlass(nullptr, 999, TovraGlassMaterial::regular, this);
    // The glass has to lie below the segments, or it would cover their labels.
    m_glass->lower();
    m_glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (int i = 0; i < 2; ++i) {
        m_seg[i] = new CookSegment(this, i);
        // The segment's constructor passes no parent on, so the bar takes it as a child here and
        // owns it from then on.
        m_seg[i]->setParent(this);
        m_seg[i]->setAccessibleName(label(i));
        m_seg[i]->setObjectName(u"cook-seg:"_s + m_keys[i]);
        // A press only announces the key, and pressing the current segment does nothing. m_current
        // and the slide aren't touched here, so the bar moves when its current key is changed, not
        // on the press itself.
        connect(m_seg[i], &Pressable::activated, this, [this, i] {
            if (m_current != m_keys[i]) emit selected(m_keys[i]);
        });
    }
    // The position runs from 0, left, to 1, right, and starts at its end without a slide. A
    // current key that matches neither segment puts the fill at the left.
    m_pos = new MotionValue(this, [this] { update(); }, m_current == m_keys[1] ? 1.0 : 0.0);
}

// The segments fetch their text from the bar when they paint, so they need a repaint, and the
// accessible names have to be set by hand. Both halves have set widths, so no new layout is
// needed.
void CookSegmentBar::setLabels(const QString& first, const QString& second) {
    m_firstLabel = first;
    m_secondLabel = second;
    m_seg[0]->setAccessibleName(first);
    m_seg[1]->setAccessibleName(second);
    m_seg[0]->update();
    m_seg[1]->update();
}

// An index out of range gives the nearest segment, never a read past the array.
Pressable* CookSegmentBar::segment(int i) const { return m_seg[std::clamp(i, 0, 1)]; }

void CookSegmentBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const double w = (width() - 8) / 2.0;
    // The fill is placed by the animated value: in a bar 208 wide each half is 100, so halfway
    // through the slide it starts at 4 + 0.5 * 100 = 54. A widget paints before its children, so
    // it lies beneath the glass and the labels.
    const QRectF fill(4 + m_pos->value() * w, 4, w, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(cookAlpha(c.ink, 0.14));
    p.drawRoundedRect(fill, 18, 18);
}

void CookSegmentBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_glass->setGeometry(rect());
    // Whole pixels here: in a bar 109 wide the first segment gets 50 and the second the remaining
    // 51, so no gap is left at the right.
    const int w = (width() - 8) / 2;
    m_seg[0]->setGeometry(4, 4, w, 36);
    m_seg[1]->setGeometry(4 + w, 4, width() - 8 - w, 36);
    // Keeps the segments above the glass, whatever the stacking was before.
    m_seg[0]->raise();
    m_seg[1]->raise();
}

bool CookSegmentBar::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- icons

namespace CookIcons {
// Each icon is a string of bare SVG shapes, without the enclosing svg element or any colour. The
// widgets pass it through strokeSvg and give the colour to AppIcon::paint, so a new icon needs the
// same form.
QString back() { return u"<path d=\"M15 18l-6-6 6-6\"/>"_s; }
QString plus() { return u"<path d=\"M12 5v14\"/><path d=\"M5 12h14\"/>"_s; }
QString cart() {
    // Adjacent literals join into one, so the u in front and the _s at the end hold for the whole
    // text; the break has to fall where the path data stays valid.
    return u"<circle cx=\"9\" cy=\"21\" r=\"1\"/><circle cx=\"20\" cy=\"21\" r=\"1\"/><path d=\"M1 1h4l2.68 13.39a2 2 0 0 0 2 "
           "1.61h9.72a2 2 0 0 0 2-1.61L23 6H6\"/>"_s;
}
QString clock() { return u"<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7v5l3 2\"/>"_s; }
QString cross() { return u"<path d=\"M18 6L6 18\"/><path d=\"M6 6l12 12\"/>"_s; }
QString check() { return u"<path d=\"M20 6L9 17l-5-5\"/>"_s; }
QString info() { return u"<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 11v5\"/><path d=\"M12 7.5v.5\"/>"_s; }
QString book() {
    return u"<path d=\"M4 19.5A2.5 2.5 0 0 1 6.5 17H20\"/><path d=\"M6.5 2H20v20H6.5A2.5 2.5 0 0 1 4 19.5v-15A2.5 2.5 0 0 1 "
           "6.5 2z\"/>"_s;
}
QString forkKnife() {
    return u"<path d=\"M3 2v7c0 1.1.9 2 2 2h0a2 2 0 0 0 2-2V2\"/><path d=\"M5 2v20\"/><path d=\"M21 15V2a5 5 0 0 0-5 5v6c0 "
           "1.1.9 2 2 2h3zm0 0v7\"/>"_s;
}
QString search() { return u"<circle cx=\"11\" cy=\"11\" r=\"8\"/><path d=\"M21 21l-4.3-4.3\"/>"_s; }
QString picture() {
    return u"<rect x=\"3\" y=\"3\" width=\"18\" height=\"18\" rx=\"2\"/><circle cx=\"8.5\" cy=\"8.5\" r=\"1.5\"/><path d=\"M21 "
           "15l-5-5L5 21\"/>"_s;
}
}  // namespace CookIcons
