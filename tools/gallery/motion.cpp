/*
 * Renders still pictures of animated widgets and page transitions, first in the light look and
 * then in the dark one, and saves them as PNG files. One hand-stepped clock is passed through
 * every renderer, so a frame shows a motion at a chosen millisecond instead of wherever real time
 * happened to be. Each renderer builds live widgets on the stack, shows them, lets Qt work through
 * its pending events, starts a motion, advances the clock and grabs the result at double density.
 * The flight and viewer renderers also register their navigator as the root for as long as it
 * lives. The theme has to be applied before a renderer runs, because the widgets and captions take
 * their colours from it.
 */
#include "motion.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/image_cache.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "toolkit/stepping_driver.h"
#include "widgets/app_image.h"
#include "widgets/card_flight.h"
#include "widgets/cover_flight.h"
#include "widgets/glass_surface.h"
#include "widgets/image_viewer.h"
#include "widgets/motion_views.h"

namespace {

// A caption in the palette's ink.
class Caption : public QWidget {
public:
    // The fixed height keeps the caption rows of the grid equally tall, whatever stands below
    // them.
    explicit Caption(QString text) : m_text(std::move(text)) { setFixedHeight(22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Looked up at each paint rather than stored, so a caption holds no colours of its own
        // that could go stale.
        const TovraColors c = TovraContext::c(this);
        TovraText::paint(p, rect(), m_text, TovraContext::body(c, {.color = c.inkSoft, .size = 12, .weight = 500}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    }

private:
    QString m_text;
};

// Builds a two-line card with a bold title. The result has no parent yet, so the caller must hand
// it to a layout or a view that takes it over.
QWidget* cardOf(const QString& title, const QString& line) {
    auto* inner = new QWidget;
    auto* l = new QVBoxLayout(inner);
    l->setContentsMargins(0, 0, 0, 0);
    auto* a = new QLabel(title);
    // QLabel guesses the format by default; fixing it to plain text keeps a title that looks like
    // markup from being parsed.
    a->setTextFormat(Qt::PlainText);
    QFont f = a->font();
    f.setBold(true);
    f.setPixelSize(15);
    a->setFont(f);
    auto* b = new QLabel(line);
    b->setTextFormat(Qt::PlainText);
    l->addWidget(a);
    l->addWidget(b);
    auto* card = new TovraCard(inner);
    card->setPadding(QMargins(16, 12, 16, 12));
    return card;
}

// Draws the widget as it stands at this moment, without touching the clock, so the caller must
// have advanced it first.
QImage grabAt2x(QWidget* w) {
    QImage img(w->size() * 2, QImage::Format_ARGB32_Premultiplied);
    // Has to be set before render(): with the ratio in place the widget paints in its own units
    // and fills the doubled pixel area. Without it, the drawing would cover only the top left
    // quarter.
    img.setDevicePixelRatio(2);
    // A new QImage holds uninitialised memory, and parts the widget doesn't paint would show it.
    img.fill(Qt::transparent);
    w->render(&img);
    return img;
}

// The format follows from the file suffix. QImage::save creates no folders, so the target
// directory must already exist.
void saveImage(const QImage& img, const QString& path) {
    img.save(path);
    qInfo("%s", qPrintable(path));
}

// Frames in rows of three, each with its caption, on the palette's bg.
QImage strip(const QList<std::pair<QString, QImage>>& frames, double scale) {
    const TovraColors c = TovraContext::c(nullptr);
    // Must come before first() below, which needs a non-empty list; the result is then a null
    // image.
    if (frames.isEmpty()) return {};
    // The first frame sets the cell size for all, in device-independent units. A 1000 x 700 grab
    // at scale 0.5 gives 500 x 350, although the image holds 2000 x 1400 pixels.
    const QSizeF cell = frames.first().second.deviceIndependentSize() * scale;
    const int cols = std::min<int>(3, int(frames.size()));
    // Rounds up, so a part-filled row still gets its space: 5 frames in 3 columns give (5 + 2) / 3
    // = 2 rows.
    const int rows = int((frames.size() + cols - 1) / cols);
    // A margin of 24 on the left and after every column: three cells of 500 make 24 + 3 * 524 =
    // 1596.
    const int w = 24 + cols * (int(cell.width()) + 24);
    const int h = 16 + rows * (int(cell.height()) + 48);
    QImage out(QSize(w, h) * 2, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(2);
    out.fill(c.bg2);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < frames.size(); ++i) {
        const double x = 24 + (i % cols) * (cell.width() + 24);
        const double y = 8 + (i / cols) * (cell.height() + 48);
        TovraText::paint(p, QRectF(x, y, cell.width(), 24), frames[i].first,
                         TovraContext::body(c, {.color = c.ink2, .size = 12, .weight = 600}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
        // The caption takes 24 of the 30 units above the box. The row pitch adds 48 to the cell
        // height, which leaves 18 below the picture. The outline is drawn after the image so that
        // the image can't cover it.
        const QRectF box(QPointF(x, y + 30), cell);
        p.drawImage(box, frames[i].second);
        p.setPen(QPen(c.line2, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
    }
    return out;
}

// The motion views, each caught at a few moments of its entrance.
void renderViews(const QString& out, const QString& look, SteppingAnimationDriver& clock) {
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* g = new QGridLayout(&sheet);
    g->setContentsMargins(24, 24, 24, 24);
    g->setHorizontalSpacing(28);
    g->setVerticalSpacing(10);
    const int times[] = {40, 110, -1};  // ms after its start; -1 at rest
    QList<QWidget*> staggers, reveals, pops;
    for (int i = 0; i < 3; ++i) {
        const QString when = times[i] < 0 ? QStringLiteral("静止") : QStringLiteral("%1 ms").arg(times[i]);
        g->addWidget(new Caption(QStringLiteral("TovraStagger · ") + when), 0, i);
        auto* s = new TovraStagger({cardOf(QStringLiteral("数独"), QStringLiteral("今日挑战")),
                                    cardOf(QStringLiteral("记账"), QStringLiteral("本月 3 笔")),
                                    cardOf(QStringLiteral("日历"), QStringLiteral("12月15日"))});
        s->setFixedWidth(240);
        // An explicitly hidden child stays hidden when its parent is shown, so sheet.show()
        // doesn't start this entrance; start() does so later. The same holds for the other two
        // views of the column.
        s->setVisible(false);
        g->addWidget(s, 1, i, Qt::AlignTop);
        staggers.append(s);
        g->addWidget(new Caption(QStringLiteral("TovraReveal · ") + when), 2, i);
        auto* r = new TovraReveal(cardOf(QStringLiteral("社区"), QStringLiteral("新帖子 12 条")),
                                  {.dy = 14, .dx = 0, .delayMs = 40, .durationMs = 220, .enabled = true});
        r->setFixedWidth(240);
        r->setVisible(false);
        g->addWidget(r, 3, i, Qt::AlignTop);
        reveals.append(r);
        g->addWidget(new Caption(QStringLiteral("TovraPop · ") + when), 4, i);
        auto* badge = new QLabel(QStringLiteral("99+"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(44, 24);
        badge->setStyleSheet(QStringLiteral("background:#e5484d;color:white;border-radius:12px;font-weight:700;"));
        auto* pop = new TovraPop(badge);
        pop->setFixedSize(44, 24);
        pop->setVisible(false);
        g->addWidget(pop, 5, i, Qt::AlignLeft | Qt::AlignTop);
        pops.append(pop);
    }
    g->addWidget(new Caption(QStringLiteral("TovraAnimatedColumn · 插入 n、移除 b，80 ms")), 6, 0, 1, 2);
    auto* col = new TovraAnimatedColumn({{"a", cardOf(QStringLiteral("a 写周报"), QStringLiteral("今天"))},
                                         {"b", cardOf(QStringLiteral("b 买菜"), QStringLiteral("今天"))},
                                         {"c", cardOf(QStringLiteral("c 打电话"), QStringLiteral("明天"))}});
    col->setFixedWidth(240);
    g->addWidget(col, 7, 0, Qt::AlignTop);
    g->addWidget(new Caption(QStringLiteral("TovraCrossFade · 换内容 110 ms")), 6, 2);
    auto* fade = new TovraCrossFade(200);
    // The first content is set with false as second argument; the later call leaves that argument
    // out, and its change is the one to be caught midway.
    fade->setChild(cardOf(QStringLiteral("画像与占比"), QStringLiteral("十二系等半径投影分布")), false);
    fade->setFixedWidth(240);
    g->addWidget(fade, 7, 2, Qt::AlignTop);
    // Reserves height for the column while its rows change, since one row enters as another
    // leaves.
    g->setRowMinimumHeight(7, 260);
    sheet.resize(sheet.sizeHint());
    sheet.show();
    // Lets the pending show and layout events run before the first entrance starts.
    QApplication::processEvents();
    // Started in turn, so each column is caught at its own moment: the last
    // at rest, the middle 110 ms in, the first 40 ms in; the column's rows
    // changed 80 ms before the picture.
    auto start = [&](int i) {
        staggers[i]->show();
        reveals[i]->show();
        pops[i]->show();
    };
    // Columns start from right to left, so the one started first has the longest lead. By the time
    // of the grab its age is 600 + 30 + 40 + 40 = 710 ms.
    start(2);
    clock.advance(600);
    start(1);
    // Changed in the same instant as the middle column starts, so it shares that column's age in
    // the picture: 30 + 40 + 40 = 110 ms.
    fade->setChild(cardOf(QStringLiteral("五维与效度"), QStringLiteral("95% 置信区间 · 依恋平面")));
    clock.advance(30);
    QList<TovraAnimatedColumn::Child> kids;
    // Rows are told apart by key. The widgets for a and c are fetched from the column and passed
    // back under their old keys, while b is left out and n is new.
    kids.append({"a", col->childOf("a")});
    kids.append({"n", cardOf(QStringLiteral("n 新任务"), QStringLiteral("刚刚"))});
    kids.append({"c", col->childOf("c")});
    col->setChildren(kids);
    clock.advance(40);
    start(0);
    clock.advance(40);
    saveImage(grabAt2x(&sheet), QStringLiteral("%1/motion-views-%2.png").arg(out, look));
    // Runs the remaining motions on while the sheet and its children still exist; they are
    // destroyed on return.
    clock.advance(600);
}

// A home page with cards, under a 1000 x 700 navigator.
QWidget* homePage(QWidget** cardOut) {
    // Builds the page and reports its middle card through cardOut. The card belongs to the page,
    // so the pointer is good only as long as the page lives.
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(32, 32, 32, 32);
    l->setSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    for (int i = 0; i < 3; ++i) {
        QWidget* c = cardOf(i == 1 ? QStringLiteral("记账") : i == 0 ? QStringLiteral("待办") : QStringLiteral("专注"),
                            i == 1 ? QStringLiteral("本月支出 ¥1,280") : QStringLiteral("3 项进行中"));
        c->setMinimumHeight(120);
        row->addWidget(c);
        if (i == 1) *cardOut = c;
    }
    l->addLayout(row);
    l->addWidget(cardOf(QStringLiteral("今日"), QStringLiteral("晴 18°，适合出门走走")));
    l->addStretch(1);
    return page;
}

QWidget* featurePage() {
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(40, 48, 40, 40);
    l->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("记账"));
    QFont f = title->font();
    f.setPixelSize(28);
    f.setBold(true);
    title->setFont(f);
    l->addWidget(title);
    // Counts the days down from 15 to 12, so the newest entry is on top.
    for (int i = 0; i < 4; ++i) l->addWidget(cardOf(QStringLiteral("12月%1日").arg(15 - i), QStringLiteral("午餐 ¥32 · 地铁 ¥4")));
    l->addStretch(1);
    return page;
}

void renderFlights(const QString& out, const QString& look, SteppingAnimationDriver& clock) {
    // Card page: grows out of the card, then shrinks back.
    {
        Navigator nav;
        nav.resize(1000, 700);
        QWidget* card = nullptr;
        Route::Options o;
        o.transition = Route::Transition::None;
        // The builder writes to card by reference, so card must outlive this call and may be read
        // only once the page has been built.
        nav.push(new Route(o, [&card](Route&) { return homePage(&card); }));
        nav.show();
        Navigator::setRoot(&nav);
        QApplication::processEvents();
        Motion::settleAll();
        // Measured only after the page is shown, laid out and settled, as the rectangle is the
        // start of every flight below. It is reused for the preview and the cover, so the home
        // page must keep its layout throughout.
        const QRectF r = TovraCardFlight::rectOf(card);
        TovraCardMorph::pushCardPage(card, [](Route&) { return featurePage(); }, QStringLiteral("/ledger"),
                                     TovraCardFlight::snapshotNow(card, r), r);
        QList<std::pair<QString, QImage>> frames;
        int at = 0;
        for (int ms : {0, 45, 100, 300}) {
            // The list holds times since the start, while advance() takes a step: 0, 45, 100, 300
            // become steps of 0, 45, 55 and 200.
            clock.advance(ms - at);
            at = ms;
            frames.append({QStringLiteral("打开 %1 ms").arg(ms), grabAt2x(&nav)});
        }
        nav.pop();
        // The return is timed from the pop, so the count starts again at zero.
        at = 0;
        for (int ms : {60, 150}) {
            clock.advance(ms - at);
            at = ms;
            frames.append({QStringLiteral("返回 %1 ms").arg(ms), grabAt2x(&nav)});
        }
        // Gives the return time to finish before the next motion starts from the same card.
        clock.advance(900);
        saveImage(strip(frames, 0.5), QStringLiteral("%1/card-page-%2.png").arg(out, look));
        // Index 2 is the opening at 100 ms. It has to be saved before the list is cleared for the
        // preview.
        saveImage(frames[2].second, QStringLiteral("%1/card-page-mid-%2.png").arg(out, look));

        // Preview morph.
        frames.clear();
        // The scrim is denser in the dark look: alpha 0x99 is 153 of 255, or 60%, against 0x66, or
        // 40%. fromRgba is needed because the plain QColor constructor from a QRgb ignores alpha.
        TovraCardMorph::pushPreview(card, TovraContext::c(&nav).dark ? QColor::fromRgba(0x99000000) : QColor::fromRgba(0x66000000),
                                    [] { return featurePage(); }, r);
        at = 0;
        for (int ms : {40, 120, 200, 280}) {
            clock.advance(ms - at);
            at = ms;
            frames.append({QStringLiteral("预览 %1 ms").arg(ms), grabAt2x(&nav)});
        }
        nav.pop();
        clock.advance(100);
        frames.append({QStringLiteral("关闭 100 ms"), grabAt2x(&nav)});
        clock.advance(300);
        saveImage(strip(frames, 0.5), QStringLiteral("%1/card-preview-%2.png").arg(out, look));

        // Cover flight from the card to a header.
        frames.clear();
        QPixmap cover(320, 200);
        {
            // The inner block ends the painter before the pixmap is handed to the flight; a pixmap
            // shouldn't be shared while it is being painted on.
            QPainter p(&cover);
            QLinearGradient grad(0, 0, 320, 200);
            grad.setColorAt(0, QColor(255, 170, 90));
            grad.setColorAt(1, QColor(200, 70, 110));
            p.fillRect(cover.rect(), grad);
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setPixelSize(36);
            f.setBold(true);
            p.setFont(f);
            p.drawText(cover.rect(), Qt::AlignCenter, QStringLiteral("番茄炒蛋"));
        }
        const QPointF g(nav.mapToGlobal(QPoint(0, 0)));
        // The target is laid out in the navigator's coordinates and then shifted by its global
        // origin.
        TovraCoverFlight::fly(&nav, cover, 300, r, QRectF(40, 40, 920, 300).translated(g));
        at = 0;
        // The last frame is taken one below the 300 passed to fly, and the step of 50 after the
        // loop carries the clock past it.
        for (int ms : {0, 60, 150, 299}) {
            clock.advance(ms - at);
            at = ms;
            frames.append({QStringLiteral("封面飞行 %1 ms").arg(ms), grabAt2x(&nav)});
        }
        clock.advance(50);
        saveImage(strip(frames, 0.5), QStringLiteral("%1/cover-flight-%2.png").arg(out, look));
        // nav is a local of this block, so the root is cleared while it is still alive; otherwise
        // it would go on pointing at a destroyed navigator.
        Navigator::setRoot(nullptr);
    }
}

QImage picture(int i) {
    // Picture 1 is tall and the others are wide. It is also the one the viewer opens on.
    QImage img(1200, i == 1 ? 1600 : 800, QImage::Format_RGB32);
    QPainter p(&img);
    const QColor a[] = {QColor(70, 120, 200), QColor(230, 140, 70), QColor(60, 160, 110)};
    QLinearGradient grad(0, 0, img.width(), img.height());
    grad.setColorAt(0, a[i % 3].lighter(140));
    grad.setColorAt(1, a[i % 3].darker(130));
    p.fillRect(img.rect(), grad);
    p.setPen(QPen(QColor(255, 255, 255, 160), 6));
    // Radii run from 80 to 430 in steps of 70. In the 800 high pictures the outermost ring is cut
    // at top and bottom, as 430 exceeds half the height.
    for (int k = 0; k < 6; ++k) p.drawEllipse(QPointF(img.width() / 2.0, img.height() / 2.0), 80 + k * 70, 80 + k * 70);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(90);
    f.setBold(true);
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("图 %1").arg(i + 1));
    return img;
}

void renderViewer(const QString& out, const QString& look, SteppingAnimationDriver& clock) {
    QStringList urls;
    for (int i = 0; i < 3; ++i) {
        // Hosts under .invalid never resolve, so the pictures have to come from the cache filled
        // on the next line.
        urls.append(QStringLiteral("https://example.invalid/gallery/%1.png").arg(i));
        // The key is made with the same 900 that is passed to push() below; keep the two in step
        // so that the viewer finds these entries.
        ImageCache::instance().insert(AppImage::cacheKey(urls.last(), 900), picture(i));
    }
    struct Size { const char* name; QSize size; } sizes[] = {{"wide", QSize(1440, 900)}, {"phone", QSize(390, 844)}};
    // Each size gets a fresh navigator and viewer, so the zoom of the wide round doesn't carry
    // over to the phone one.
    for (const Size& s : sizes) {
        Navigator nav;
        nav.resize(s.size);
        QWidget* card = nullptr;
        Route::Options o;
        o.transition = Route::Transition::None;
        nav.push(new Route(o, [&card](Route&) { return homePage(&card); }));
        nav.show();
        Navigator::setRoot(&nav);
        QApplication::processEvents();
        Route* r = TovraImageViewer::push(&nav, urls, 1, [](int i) { return TovraHero::tagOf("post", QStringLiteral("g:%1").arg(i)); },
                                          900);
        // Moves the clock on so that the viewer's opening isn't caught at its first moment.
        clock.advance(300);
        saveImage(grabAt2x(&nav), QStringLiteral("%1/image-viewer-%2-%3.png").arg(out, QString::fromLatin1(s.name), look));
        auto* v = qobject_cast<TovraImageViewer*>(r->widget());
        // The point lies right of and above the centre, (864, 360) in the wide window, so the
        // picture shows a zoom about an off-centre point. The clock isn't advanced before the
        // grab, which therefore shows the state directly after the call.
        v->page(1)->toggleZoomAt(QPointF(s.size.width() * 0.6, s.size.height() * 0.4));
        saveImage(grabAt2x(&nav), QStringLiteral("%1/image-viewer-%2-zoomed-%3.png").arg(out, QString::fromLatin1(s.name), look));
        nav.pop();
        clock.advance(300);
        Navigator::setRoot(nullptr);
    }
}

}  // namespace

void renderMotion(const QString& out) {
    // Created before any widget and shared by both looks, so it outlives every motion it steps.
    SteppingAnimationDriver clock;
    // Each round writes nine files. The look is part of every name, so the dark round doesn't
    // overwrite the light one.
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        renderViews(out, look, clock);
        renderFlights(out, look, clock);
        renderViewer(out, look, clock);
    }
    // Leaves the application in the light theme, whatever was applied last in the loop.
    TovraContext::applyAppTheme(false);
}
