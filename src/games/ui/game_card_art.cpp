/*
 * Colours an SVG template for a game identity and paints it through stacked caches.
 * gameCardArtSvg() swaps the template's colour tokens for the identity's colours, rendererFor()
 * keeps one parsed renderer per identity, and paintGameCardArt() keeps finished pixmaps per
 * identity and pixel size. The caches are static and unlocked, so the painting belongs on the GUI
 * thread. Two of them are keyed by the identity's address, so an identity must stay at its
 * address, unchanged, while the program runs.
 */
#include "games/ui/game_card_art.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

#include "toolkit/memory_trim.h"

namespace {

QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

QString templateFor(const QString& key) {
    static QHash<QString, QString> cache;
    if (auto it = cache.constFind(key); it != cache.cend()) return *it;
    QFile f(QStringLiteral(":/assets/games/card_art/%1.svg").arg(key));
    QString text;
    if (f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.readAll());
    // A file that cannot be opened is cached as empty text too: it is not tried again, and
    // hasArt() reads the emptiness as "no picture".
    cache.insert(key, text);
    return text;
}

bool hasArt(const QString& key) { return !templateFor(key).isEmpty(); }

QSvgRenderer* rendererFor(const GameIdentity& id) {
    // Identities are constants, so the address names the colours.
    static QHash<const GameIdentity*, std::shared_ptr<QSvgRenderer>> cache;
    if (auto it = cache.constFind(&id); it != cache.cend()) return it->get();
    auto r = std::make_shared<QSvgRenderer>(gameCardArtSvg(id).toUtf8());
    cache.insert(&id, r);
    // The raw pointer stays valid because entries are never removed; growing the hash moves the
    // shared pointers, not the renderers.
    return r.get();
}

// The size is in device pixels, so one card on two screens gets two pictures: 100 px wide at scale
// 1.5 is stored as 150.
struct ArtKey {
    const GameIdentity* id;
    QSize px;
    bool operator==(const ArtKey& o) const { return id == o.id && px == o.px; }
};
size_t qHash(const ArtKey& k, size_t seed = 0) { return qHashMulti(seed, quintptr(k.id), k.px.width(), k.px.height()); }

constexpr int kArtCacheSize = 96;

QHash<ArtKey, QPixmap>& artCache() {
    static QHash<ArtKey, QPixmap> cache;
    // The comma expression registers the trim handler once, when the static is initialised on
    // first use. Clearing loses only finished pictures, which the next paint makes again.
    static const bool trimmed = (MemoryTrim::addHandler(QStringLiteral("gameCardArt"), [] { cache.clear(); }), true);
    Q_UNUSED(trimmed);
    return cache;
}

}  // namespace

QString gameCardArtSvg(const GameIdentity& id) {
    QString svg = templateFor(hasArt(id.key) ? id.key : QStringLiteral("g2048"));
    const QColor lite = gameColorLerp(id.soft, id.primary, 0.45);
    // Blends of soft toward primary by whole percents.
    for (int pct = 0; pct <= 100; ++pct) {
        // The percentage is padded to four digits, so 45 looks for "#f10045", itself a well-formed
        // colour.
        const QString token = QStringLiteral("#f1%1").arg(pct, 4, 10, QLatin1Char('0'));
        if (svg.contains(token)) svg.replace(token, hex(gameColorLerp(id.soft, id.primary, pct / 100.0)));
    }
    svg.replace(QStringLiteral("#f00001"), hex(QColor(id.primary)));
    svg.replace(QStringLiteral("#f00002"), hex(QColor(id.deep)));
    svg.replace(QStringLiteral("#f00003"), hex(QColor(id.soft)));
    svg.replace(QStringLiteral("#f00004"), hex(QColor(id.ink)));
    svg.replace(QStringLiteral("#f00005"), hex(lite));
    svg.replace(QStringLiteral("#f00006"), hex(id.onPrimary()));
    svg.replace(QStringLiteral("#f00007"), hex(QColor(id.accent.value_or(id.deep))));
    return svg;
}

QSizeF gameCardArtSize(const GameIdentity& id) { return rendererFor(id)->defaultSize(); }

QList<QColor> gameCardGradient(const GameIdentity& id) {
    return {QColor(id.soft), gameColorLerp(id.soft, id.primary, 0.45)};
}

void paintGameCardArt(QPainter& p, const QRectF& rect, const GameIdentity& id) {
    QSvgRenderer* r = rendererFor(id);
    const QSizeF natural = r->defaultSize();
    // An SVG that failed to parse has an empty size; leaving here also keeps the divisions below
    // away from zero.
    if (natural.isEmpty() || rect.isEmpty()) return;
    // The 1.0 stops enlargement. A 200 x 100 picture in a 100 x 100 rect gets min(1, 0.5, 1) = 0.5
    // and is drawn 100 x 50, centred.
    const double scale = std::min({1.0, rect.width() / natural.width(), rect.height() / natural.height()});
    const QSizeF s = natural * scale;
    const QRectF to(rect.center().x() - s.width() / 2, rect.center().y() - s.height() / 2, s.width(), s.height());
    // Drawn from a picture of the art at this size: rendering the vectors
    // again on every frame of a screen of cards costs it its budget.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Rounded up so the picture has no fewer pixels than it covers: 66.7 px at scale 1.5 is
    // 100.05, stored as 101.
    const QSize px(int(std::ceil(s.width() * dpr)), int(std::ceil(s.height() * dpr)));
    const ArtKey key{&id, px};
    QPixmap pm = artCache().value(key);
    if (pm.isNull()) {
        QImage img(px, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is moved into the pixmap.
            QPainter ip(&img);
            ip.setRenderHint(QPainter::Antialiasing);
            ip.setRenderHint(QPainter::SmoothPixmapTransform);
            r->render(&ip, QRectF(QPointF(0, 0), QSizeF(px)));
        }
        pm = QPixmap::fromImage(std::move(img));
        // A handful of sizes per card at most: a full cache starts again.
        if (artCache().size() >= kArtCacheSize) artCache().clear();
        artCache().insert(key, pm);
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The pixmap carries no pixel ratio, so its full pixel rect is the source and the logical rect
    // `to` scales it back.
    p.drawPixmap(to, pm, QRectF(pm.rect()));
    p.restore();
}

// Keeps the address, not a copy, so the identity must outlive the widget.
GameCardArt::GameCardArt(const GameIdentity& id, QWidget* parent) : QWidget(parent), m_id(&id) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize GameCardArt::sizeHint() const { return gameCardArtSize(*m_id).toSize(); }

void GameCardArt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGameCardArt(p, QRectF(rect()), *m_id);
}
