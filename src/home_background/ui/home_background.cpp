/*
 * Loads background pictures and paints them over the page colour, with tints, veils and
 * cross-fades on top. A layer looks for its picture in memory first and otherwise starts a
 * coroutine; whatever arrives is announced by its changed signal. The widgets that own layers
 * answer that signal by repainting and by passing the picture's bottom edge to a shared notifier.
 * The ambient widget holds up to two layers while one picture fades into the next, and keeps the
 * settled result as one image until something invalidates it.
 */
#include "home_background/ui/home_background.h"

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "home_background/ambient_background_state.h"
#include "state/app_state.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/image_cache.h"
#include "toolkit/motion_value.h"
#include "widgets/figures.h"

namespace {

// The part of the picture that fills `box` when it covers it, centred.
QRectF coverSource(const QSizeF& image, const QSizeF& box) {
    // An empty size yields a null rectangle and keeps zero out of the divisions below.
    if (image.isEmpty() || box.isEmpty()) return {};
    // The larger ratio makes both sides reach the box, and the surplus is cropped evenly. A 400 x
    // 200 image in a 100 x 100 box gets scale 0.5, so the source is 200 x 200 starting at x = 100.
    const double scale = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF src(box.width() / scale, box.height() / scale);
    return QRectF(QPointF((image.width() - src.width()) / 2, (image.height() - src.height()) / 2), src);
}

void drawCover(QPainter& p, const QImage& img, const QRectF& box) {
    if (img.isNull() || box.isEmpty()) return;
    p.drawImage(box, img, coverSource(QSizeF(img.size()), box.size()));
}

QRectF cardFrame(const QRectF& box) {
    // The largest 3:4 (width:height) rectangle centred in the box.
    double w = box.width(), h = w / 0.75;
    // Full width is tried first. A 300 x 300 box would need a height of 400, so it falls back to
    // height 300 and width 225.
    if (h > box.height()) {
        h = box.height();
        w = h * 0.75;
    }
    return QRectF(box.center().x() - w / 2, box.center().y() - h / 2, w, h);
}

}  // namespace

// ---------------------------------------------------------------- layer

BlendLayer::BlendLayer(const BlendParams& params, QObject* parent) : QObject(parent), m_params(params) {
    // The soft copy of a key lives in BlendImageState, so this revision is the only sign of its
    // arrival. It rises for other keys too, which costs a spare repaint. Soft bytes are left out
    // because they come through setImage.
    connect(&BlendImageState::softRevision(), &Notifier::changed, this, [this] {
        if (m_params.soft && !m_params.bytes) emit changed();
    });
    restart();
}

BlendLayer::~BlendLayer() { unpin(); }

// With no source set, the answer depends on the clock and can change between two calls, for
// example at 20:00 when dusk gives way to night. The loaders therefore read it once, before their
// first await, and keep that copy.
QString BlendLayer::sourceKey() const {
    if (m_params.bytes) return m_params.bytesKey;
    if (!m_params.asset.isEmpty()) return m_params.asset;
    if (!m_params.url.isEmpty()) return m_params.url;
    return TovraTimeBackground::assetFor(Clock::now());
}

void BlendLayer::setParams(const BlendParams& params) {
    // bytesKey counts as part of the source because the cache key is built from it, even when the
    // bytes are equal.
    const bool sameSource = params.url == m_params.url && params.asset == m_params.asset &&
                            params.bytes == m_params.bytes && params.bytesKey == m_params.bytesKey;
    // Soft and sharp are different images, so switching between them reloads. Framing and tint are
    // read only in paint, so for them a repaint is enough.
    const bool reload = !sameSource || params.soft != m_params.soft;
    m_params = params;
    if (reload) {
        restart();
    } else {
        emit changed();
    }
}

bool BlendLayer::hasPicture() const {
    // In this mode m_image stays null and the copy is looked up on each call, so the answer can
    // turn true without this layer doing anything.
    if (m_params.soft && !m_params.bytes) return !BlendImageState::softImage(sourceKey()).isNull();
    return !m_image.isNull();
}

// Clearing m_pinned pairs each pin with one unpin and makes a second call do nothing.
void BlendLayer::unpin() {
    if (!m_pinned.isEmpty()) ImageCache::instance().unpin(m_pinned);
    m_pinned.clear();
}

// A null image takes no pin but still emits changed, so owners also hear of a failed load.
void BlendLayer::setImage(const QImage& image, const QString& cacheKey) {
    unpin();
    m_image = image;
    if (!image.isNull()) {
        ImageCache::instance().pin(cacheKey);
        m_pinned = cacheKey;
    }
    emit changed();
}

void BlendLayer::restart() {
    // Running loads are not cancelled. Each carries the number it was started with and drops its
    // result once m_generation has moved on.
    const int generation = ++m_generation;
    unpin();
    m_image = QImage();
    m_info.reset();
    const QString key = sourceKey();
    if (m_params.soft) {
        if (m_params.bytes) {
            // The soft form of given bytes is a 48 px wide picture under its own cache key;
            // stretching it over the box makes it look soft.
            const QString ck = BlendImageState::sharpCacheKey(key, BlendImageState::kCustomSoftWidth);
            if (QImage hit = ImageCache::instance().find(ck); !hit.isNull()) {
                setImage(hit, ck);
            } else {
                loadSoftBytes(generation);
            }
        } else if (BlendImageState::softImage(key).isNull()) {
            BlendImageState::softFor(key);  // softRevision tells when it is there
        }
        emit changed();
        return;
    }
    // Known facts let bottomEdgeFor answer before anything is awaited. Bytes have none, as
    // infoForBytes caches nothing.
    if (!m_params.bytes) m_info = BlendImageState::cachedInfo(key);
    const QString ck = BlendImageState::sharpCacheKey(key, BlendImageState::kSharpWidth);
    // A hit is shown at once. loadSharp still has to run for the facts, but finds m_image set and
    // skips the decode.
    if (QImage hit = ImageCache::instance().find(ck); !hit.isNull()) setImage(hit, ck);
    loadSharp(generation);
    emit changed();
}

QCoro::Task<> BlendLayer::loadSoftBytes(int generation) {
    // The layer can be deleted while the worker decodes. The QPointer then turns null and the
    // coroutine ends without touching members.
    QPointer<BlendLayer> self(this);
    const QString key = sourceKey();
    const int w = BlendImageState::kCustomSoftWidth;
    const QString none;
    const std::optional<QByteArray> bytes = m_params.bytes;
    const QImage img = co_await BlendImageState::sharpFor(none, none, bytes, key, w);
    // self has to be tested first, because m_generation belongs to the object that may be gone.
    if (!self || generation != m_generation) co_return;
    setImage(img, BlendImageState::sharpCacheKey(key, w));
}

QCoro::Task<> BlendLayer::loadSharp(int generation) {
    QPointer<BlendLayer> self(this);
    // Copied before the first await, since setParams may replace m_params while this coroutine is
    // suspended.
    const BlendParams prm = m_params;
    const QString key = sourceKey();
    const int w = BlendImageState::kSharpWidth;
    const QString ck = BlendImageState::sharpCacheKey(key, w);
    const bool haveImage = !m_image.isNull();

    // Assets and bytes at hand decode while the facts are measured; a URL
    // whose bytes are not held waits for the facts, which fetch them.
    const QString asset = prm.bytes ? QString() : (!prm.asset.isEmpty() ? prm.asset : (prm.url.isEmpty() ? key : QString()));
    const bool early = prm.bytes || !asset.isEmpty() || BlendImageState::peekBytes(prm.url).has_value();
    // QCoro tasks start running when they are created, so filling this early lets the decode run
    // beside the measuring; the await further down only collects the result.
    std::optional<QCoro::Task<QImage>> image;
    if (early && !haveImage) image.emplace(BlendImageState::sharpFor(asset, prm.url, prm.bytes, key, w));

    BgInfo info;
    if (prm.bytes) {
        info = co_await BlendImageState::infoForBytes(*prm.bytes);
    } else {
        info = co_await BlendImageState::ensureReady(key);
    }
    if (!self || generation != m_generation) co_return;
    // The facts are published before the picture, so the bottom edge can be reported while the
    // decode is still going.
    m_info = info;
    emit changed();
    if (haveImage) co_return;
    // Reached without a task only for a URL whose bytes were not held at the start; ensureReady
    // has had its turn to fetch them by now.
    if (!image) image.emplace(BlendImageState::sharpFor(asset, prm.url, prm.bytes, key, w));
    const QImage img = co_await std::move(*image);
    if (!self || generation != m_generation) co_return;
    setImage(img, ck);
}

void BlendLayer::paint(QPainter& p, const QRectF& box, const TovraColors& colors) const {
    p.save();
    p.setClipRect(box, Qt::IntersectClip);  // inside any clip the owner set
    // Fills the parts the picture leaves free, and is all there is to see until the picture
    // arrives.
    p.fillRect(box, colors.bg);
    const QColor wash = m_params.tintColor.value_or(colors.bg);
    if (m_params.soft) {
        if (m_params.bytes) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            drawCover(p, m_image, box);
            if (m_params.tint) {
                QColor c = wash;
                // For given bytes the tint is the alpha as it stands. The branch for keys passes
                // it to washAlpha as a base, to be adjusted to the soft copy.
                c.setAlphaF(float(std::clamp(*m_params.tint, 0.0, 1.0)));
                p.fillRect(box, c);
            }
        } else {
            const QString key = sourceKey();
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            drawCover(p, BlendImageState::softImage(key), box);
            if (m_params.tint) {
                QColor c = wash;
                const double a = BlendImageState::washAlpha(key, wash, colors.dark, *m_params.tint);
                c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
                p.fillRect(box, c);
            }
        }
        p.restore();
        return;
    }
    if (!m_image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (m_params.cover) {
            drawCover(p, m_image, box);
        } else if (m_params.cardFrame) {
            drawCover(p, m_image, cardFrame(box));
        } else {
            // Scaled down only, at the top centre, by the picture's own size.
            QSizeF natural = m_info && m_info->readable() ? QSizeF(m_info->size) : QSizeF(m_image.size());
            // The measured size is used because m_image is at most 512 px wide. In a 400 x 800 box
            // a 2000 x 1000 picture shrinks to 400 x 200, while a 300 x 200 one keeps its size and
            // starts at x = 50.
            if (natural.width() > box.width() || natural.height() > box.height())
                natural.scale(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.center().x() - natural.width() / 2, box.top(), natural.width(), natural.height());
            p.drawImage(target, m_image);
        }
    }
    p.restore();
}

std::optional<double> BlendLayer::bottomEdgeFor(const QSizeF& window) const {
    if (m_params.soft || !m_info || !m_info->readable() || window.isEmpty()) return std::nullopt;
    const double W = m_info->size.width(), H = m_info->size.height();
    // The height after fitting the width, never enlarged and capped at 55 percent of the window.
    // In a 400 x 800 window a 2000 x 1000 picture ends at 200; a 1000 x 3000 one would end at 1200
    // and is capped at 440.
    return std::min(H * std::min(W, window.width()) / W, 0.55 * window.height());
}

// ---------------------------------------------------------------- blend image view

TovraBlendImage::TovraBlendImage(const BlendParams& params, QWidget* parent)
    : QWidget(parent), m_layer(new BlendLayer(params, this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The signal stands for new facts as well as a new picture, so both the painting and the edge
    // are refreshed.
    connect(m_layer, &BlendLayer::changed, this, [this] {
        update();
        reportBottomEdge();
    });
}

// No update() is needed here: both paths in the layer end in changed, which repaints.
void TovraBlendImage::setParams(const BlendParams& params) { m_layer->setParams(params); }

void TovraBlendImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_layer->paint(p, QRectF(rect()), TovraContext::c(this));
}

void TovraBlendImage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    reportBottomEdge();
}

bool TovraBlendImage::event(QEvent* e) {
    // Colours are read at paint time, so a new skin needs only a repaint.
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}

void TovraBlendImage::reportBottomEdge() {
    const auto edge = m_layer->bottomEdgeFor(QSizeF(window()->size()));
    // Without facts the notifier keeps its last value instead of falling back to 0.
    if (!edge) return;
    // After the frame, as the page reads it while laying out.
    QTimer::singleShot(0, this, [v = *edge] { BlendImageState::bottomEdge().setValue(v); });
}

// ---------------------------------------------------------------- ambient background

TovraAmbientBackground::TovraAmbientBackground(const AmbientParams& params, QWidget* parent)
    : QWidget(parent), m_params(params) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // 1.0 means no fade is running, so the first picture is drawn at full strength.
    m_fade = new MotionValue(this, 1.0);
    connect(&AmbientBackgroundState::revision(), &Notifier::changed, this, &TovraAmbientBackground::onRevision);
    connect(&AppState::instance(), &Notifier::changed, this, [] { AmbientBackgroundState::syncOwned(); });
    // Gives the widget a layer to paint before pick has finished. While m_ready is false, a change
    // of picture replaces it without a fade.
    rebuild();
    pick();
}

TovraAmbientBackground::~TovraAmbientBackground() = default;

double TovraAmbientBackground::fade() const { return m_fade->value(); }

BlendParams TovraAmbientBackground::blendParams() const {
    BlendParams b;
    if (const auto& c = AmbientBackgroundState::custom()) {
        b.bytes = *c;
        // The same identity names the bytes in the image cache and decides in rebuild whether the
        // current layer can stay.
        b.bytesKey = AmbientBackgroundState::identityKey();
    } else {
        const AmbientSource src = AmbientBackgroundState::source();
        b.asset = src.asset;
        b.url = src.url;
    }
    b.cover = m_params.cover;
    b.cardFrame = m_params.cardFrame;
    b.soft = m_params.soft;
    b.tint = m_params.tint;
    b.tintColor = m_params.tintColor;
    return b;
}

void TovraAmbientBackground::setParams(const AmbientParams& params) {
    m_params = params;
    invalidate();
    if (m_current) m_current->setParams(blendParams());
    // The outgoing layer still has the old framing and tint, so it is dropped. Without it
    // paintPicture draws the current layer at full opacity, whatever the fade value is.
    if (m_previous) {
        delete m_previous;
        m_previous = nullptr;
    }
    update();
}

QCoro::Task<> TovraAmbientBackground::pick() {
    QPointer<TovraAmbientBackground> self(this);
    co_await AmbientBackgroundState::pickForView();
    if (!self) co_return;
    // Set before rebuild, so that a newly picked picture may fade in over the first one.
    m_ready = true;
    rebuild();
    AmbientBackgroundState::prefetchCurrent();
    AmbientBackgroundState::prefetchNext();
}

void TovraAmbientBackground::onRevision() {
    rebuild();
    AmbientBackgroundState::prefetchCurrent();
    AmbientBackgroundState::prefetchNext();
}

void TovraAmbientBackground::rebuild() {
    const QString id = AmbientBackgroundState::identityKey();
    // Same picture: the layer stays and only takes the new parameters, so nothing fades.
    if (m_current && id == m_identity) {
        m_current->setParams(blendParams());
        return;
    }
    m_identity = id;
    auto* next = new BlendLayer(blendParams(), this);
    connect(next, &BlendLayer::changed, this, [this] {
        invalidate();
        update();
        reportBottomEdge();
    });
    // The new layer may have taken a cached image in its constructor, before the connection above
    // existed, so that signal was missed and the kept image is dropped here.
    invalidate();
    const int ms = TovraMotion::guard(kFadeMs);
    // The first layer, a change before pick is done, or a duration of zero or less switches at
    // once.
    if (!m_ready || !m_current || ms <= 0) {
        delete m_previous;
        m_previous = nullptr;
        delete m_current;
        m_current = next;
        m_fade->jumpTo(1.0);
        update();
        reportBottomEdge();
        return;
    }
    // The old picture stays until the new one can be drawn, then the new
    // one fades in over it.
    if (m_previous && m_fade->value() < 0.5) {
        delete m_current;  // never seen: the older picture is still the one on screen
    } else {
        // If C arrives while B is fading in over A at 0.7, A goes and C fades in over B. At 0.3 it
        // is B that goes, and C fades in over A.
        delete m_previous;
        m_previous = m_current;
    }
    m_current = next;
    // At 0 the old layer shows fully and the new one not at all, which holds the screen while the
    // new picture loads.
    m_fade->jumpTo(0.0);
    auto start = [this, next] {
        // A later rebuild may have deleted next, so the pointer is only compared here and not
        // followed.
        if (m_current != next) return;
        m_fade->animate(0.0, 1.0, TovraMotion::guard(kFadeMs), TovraMotion::curveFor(TovraCurves::easeInOutQuart()),
                        [this, next] {
                            // After another switch m_previous belongs to the newer fade and must
                            // not be deleted by this one.
                            if (m_current != next) return;
                            delete m_previous;
                            m_previous = nullptr;
                            update();
                        });
    };
    if (next->hasPicture()) {
        start();
    } else {
        // The connection is shared with its own lambda so that it can disconnect itself; otherwise
        // later changed signals would start the fade again.
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = connect(next, &BlendLayer::changed, this, [next, start, conn] {
            // changed also comes for facts or a failed decode. Until there is a picture, the old
            // one stays.
            if (!next->hasPicture()) return;
            QObject::disconnect(*conn);
            start();
        });
    }
    update();
}

QList<TovraAmbientBackground::Layer> TovraAmbientBackground::veilLayers(const AmbientParams& params, bool darkTheme) {
    QList<Layer> out;
    auto fill = [](QRgb c) {
        Layer l;
        l.kind = Layer::Fill;
        l.colors[0] = QColor::fromRgba(c);
        return l;
    };
    if (params.veil) {
        Layer g;
        g.kind = Layer::Gradient;
        const bool darkVeil = params.darkVeil || darkTheme;
        // In AARRGGBB order this is black at alpha 64, 10 and 46 of 255 for top, middle and
        // bottom, so the centre stays nearly clear. The light set is white at 64, 13 and 51.
        const QRgb dark[3] = {0x40000000, 0x0A000000, 0x2E000000};
        const QRgb light[3] = {0x40FFFFFF, 0x0DFFFFFF, 0x33FFFFFF};
        for (int i = 0; i < 3; ++i) g.colors[i] = QColor::fromRgba(darkVeil ? dark[i] : light[i]);
        out.append(g);
        if (!darkVeil) out.append(fill(qRgba(0, 0, 0, 13)));
        // Applies in the dark theme only, and not merely because darkVeil is set. A darkDim of 0.5
        // becomes alpha 128.
        if (params.darkDim > 0 && darkTheme)
            out.append(fill(qRgba(0, 0, 0, int(std::lround(std::clamp(params.darkDim, 0.0, 1.0) * 255)))));
    } else {
        // Without a veil a plain black dim remains, about 35 percent in the dark theme and 7
        // percent in the light one; darkDim has no effect here.
        out.append(fill(qRgba(0, 0, 0, darkTheme ? 89 : 18)));
    }
    return out;
}

// With no outgoing layer the fade value does not matter, as after setParams has cut a fade short.
bool TovraAmbientBackground::isSettled() const { return !m_previous || m_fade->value() >= 1.0; }

// Schedules no repaint; callers follow it with update().
void TovraAmbientBackground::invalidate() {
    m_cacheValid = false;
    ++m_revision;
}

void TovraAmbientBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box(rect());
    const TovraColors colors = TovraContext::c(this);
    p.setClipRect(box);
    if (m_clipPath) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(*m_clipPath, Qt::IntersectClip);
    }
    if (!isSettled()) {
        m_cacheValid = false;
        ++m_revision;
        paintPicture(p, box, colors);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const bool picture = m_current && m_current->hasPicture();
    // Opaque when the page colour is laid under the picture: copied, not blended.
    const bool opaque = colors.bg.alpha() == 255 && (!m_current || picture || !m_previous);
    // Holds what can alter the result without a call to invalidate. The clip path is absent
    // because it limits the final drawing and is not part of the kept image.
    const CacheKey key{size(), dpr, colors.bg.rgba(), colors.dark, picture};
    if (!picture && opaque && !m_clipPath) {
        // Until the picture is in, the page colour and the veils go straight
        // on: a kept copy of them would be dropped when it arrives.
        if (m_cacheValid || !(key == m_cacheKey)) ++m_revision;
        // Remembering the key lets the next identical frame leave the revision alone.
        m_cacheKey = key;
        m_cacheValid = false;
        m_cache = QImage();
        paintPicture(p, box, colors);
        return;
    }
    if (!m_cacheValid || !(key == m_cacheKey)) {
        // The alpha format serves the case where an outgoing layer is left and the current one has
        // no picture: only the veils are drawn then, and what lies behind must show through.
        m_cache = QImage((QSizeF(size()) * dpr).toSize(),
                         opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        // An empty widget or a failed allocation gives a null image, so the frame is painted
        // directly.
        if (m_cache.isNull()) {
            paintPicture(p, box, colors);
            return;
        }
        // Has to be set before the painter opens, so that box can stay in logical pixels. At a
        // ratio of 2 a 300 x 200 widget gets a 600 x 400 image.
        m_cache.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels, so it is cleared before anything is blended onto
        // it.
        m_cache.fill(Qt::transparent);
        QPainter cp(&m_cache);
        paintPicture(cp, box, colors);
        m_cacheKey = key;
        m_cacheValid = true;
        ++m_revision;
    }
    p.drawImage(QPointF(0, 0), m_cache);
}

void TovraAmbientBackground::paintPicture(QPainter& p, const QRectF& box, const TovraColors& colors) const {
    if (!m_current) {
        p.fillRect(box, colors.bg);
        return;
    }
    const double t = m_fade->value();
    if (m_previous && t < 1.0) {
        m_previous->paint(p, box, colors);
        p.setOpacity(std::clamp(t, 0.0, 1.0));
        m_current->paint(p, box, colors);
        // Set back to full, or the veils below would take on the opacity of the fade.
        p.setOpacity(1.0);
    } else if (m_current->hasPicture() || !m_previous) {
        m_current->paint(p, box, colors);
    }
    // The veils go over both layers at full strength, so they hold steady during a cross-fade.
    for (const Layer& l : veilLayers(m_params, colors.dark)) {
        if (l.kind == Layer::Fill) {
            p.fillRect(box, l.colors[0]);
        } else {
            QLinearGradient g(box.topLeft(), box.bottomLeft());
            g.setColorAt(0, l.colors[0]);
            g.setColorAt(0.5, l.colors[1]);
            g.setColorAt(1, l.colors[2]);
            p.fillRect(box, g);
        }
    }
}

void TovraAmbientBackground::setClipPath(const std::optional<QPainterPath>& path) {
    if (path == m_clipPath) return;
    // Without a path the widget covers its whole rectangle. Old and new areas are joined so that
    // pixels the new path leaves free are repainted too.
    const QRect old = m_clipPath ? m_clipPath->boundingRect().toAlignedRect() : rect();
    m_clipPath = path;
    // With a path some pixels stay unpainted, so Qt has to draw what is behind the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent, !path);
    update(old.united(path ? path->boundingRect().toAlignedRect() : rect()));
}

void TovraAmbientBackground::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    reportBottomEdge();
}

bool TovraAmbientBackground::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) {
        // Raises the revision at once, before the next paint compares the colours.
        invalidate();
        update();
    }
    return QWidget::event(e);
}

void TovraAmbientBackground::reportBottomEdge() {
    if (!m_current) return;
    const auto edge = m_current->bottomEdgeFor(QSizeF(window()->size()));
    if (!edge) return;
    // The value is taken now and delivered from the event loop; with this as context, nothing is
    // sent if the widget is deleted first.
    QTimer::singleShot(0, this, [v = *edge] { BlendImageState::bottomEdge().setValue(v); });
}

// ---------------------------------------------------------------- page backgrounds

namespace {

// The plain page form every TovraBackground draws: one soft and one sharp
// layer of the current picture, covering.
class PageAmbient : public QObject {
public:
    PageAmbient() {
        m_soft = new BlendLayer(params(true), this);
        m_sharp = new BlendLayer(params(false), this);
        // Both layers get fresh parameters on each revision, but setParams reloads only when the
        // source differs.
        connect(&AmbientBackgroundState::revision(), &Notifier::changed, this, [this] {
            m_soft->setParams(params(true));
            m_sharp->setParams(params(false));
        });
        for (BlendLayer* l : {m_soft, m_sharp})
            connect(l, &BlendLayer::changed, this, [] { TovraBackground::ambientChanges().notify(); });
    }

    void paint(QPainter& p, const QRectF& rect, bool soft) {
        const TovraColors colors = TovraContext::c(nullptr);
        (soft ? m_soft : m_sharp)->paint(p, rect, colors);
        // The same dim as an ambient view without a veil; it is laid over the soft and the sharp
        // form alike.
        p.fillRect(rect, QColor(0, 0, 0, colors.dark ? 89 : 18));
    }

private:
    // No tint is set, so the soft layer is drawn without a wash.
    static BlendParams params(bool soft) {
        BlendParams b;
        if (const auto& c = AmbientBackgroundState::custom()) {
            b.bytes = *c;
            b.bytesKey = AmbientBackgroundState::identityKey();
        } else {
            const AmbientSource src = AmbientBackgroundState::source();
            b.asset = src.asset;
            b.url = src.url;
        }
        b.cover = true;
        b.soft = soft;
        return b;
    }

    BlendLayer* m_soft;
    BlendLayer* m_sharp;
};

}  // namespace

void TovraAmbientBackground::installPageSource() {
    // Made on the first call and kept for the life of the process. The callback captures nothing
    // and reaches it through the static pointer, so a repeated call only sets the source again.
    static PageAmbient* page = nullptr;
    if (!page) page = new PageAmbient;
    TovraBackground::setAmbientSource([](QPainter& p, const QRectF& rect, bool soft) { page->paint(p, rect, soft); });
}
