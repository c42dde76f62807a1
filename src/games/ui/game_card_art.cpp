#include "games/ui/game_card_art.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

namespace {

QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

QString templateFor(const QString& key) {
    static QHash<QString, QString> cache;
    if (auto it = cache.constFind(key); it != cache.cend()) return *it;
    QFile f(QStringLiteral(":/assets/games/card_art/%1.svg").arg(key));
    QString text;
    if (f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.readAll());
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
    return r.get();
}

}  // namespace

QString gameCardArtSvg(const GameIdentity& id) {
    QString svg = templateFor(hasArt(id.key) ? id.key : QStringLiteral("g2048"));
    const QColor lite = gameColorLerp(id.soft, id.primary, 0.45);
    // Blends of soft toward primary by whole percents.
    for (int pct = 0; pct <= 100; ++pct) {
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
    if (natural.isEmpty() || rect.isEmpty()) return;
    const double scale = std::min({1.0, rect.width() / natural.width(), rect.height() / natural.height()});
    const QSizeF s = natural * scale;
    r->render(&p, QRectF(rect.center().x() - s.width() / 2, rect.center().y() - s.height() / 2, s.width(), s.height()));
}

GameCardArt::GameCardArt(const GameIdentity& id, QWidget* parent) : QWidget(parent), m_id(&id) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize GameCardArt::sizeHint() const { return gameCardArtSize(*m_id).toSize(); }

void GameCardArt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGameCardArt(p, QRectF(rect()), *m_id);
}
