// The mood card and the two keyed cards (one game, one resource).
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include "app/feature_entries.h"
#include "app/resource_open.h"
#include "games/game_identity.h"
#include "games/game_registry.h"
#include "games/ui/game_card_art.h"
#include "home/ui/cards/home_card_parts.h"
#include "home/ui/cards/home_cards.h"
#include "home/home_day_tick.h"
#include "home/home_bento_layout.h"
#include "theme/color_math.h"
#include "theme/ui/native.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_store.h"
#include "toolkit/clock.h"
#include "utils/links.h"
#include "widgets/app_icon.h"
#include "todo/ui/mood_face.h"

using namespace Qt::StringLiterals;
using namespace HomeCardParts;
using namespace HomeCardRules;

namespace {

// Bare shape markup without an svg root. RoleIcon takes it in this raw form along with a stroke
// width, while the empty mood face passes it through strokeSvg before AppIcon::paint can draw it.
const QString kSmile = uR"(<circle cx="12" cy="12" r="9"/><path d="M8.5 14.5a4.5 4.5 0 0 0 7 0M9 9.5h.01M15 9.5h.01"/>)"_s;

QWidget* moodTitle() {
    auto* w = new QWidget;
    auto* row = hbox();
    w->setLayout(row);
    row->addWidget(new RoleIcon(kSmile, 18, role(&TovraColors::accentInk), 1.9));
    row->addSpacing(6);
    row->addWidget(text(u"心情"_s, heading(14, role(&TovraColors::accentInk))));
    // Mouse events pass through the icon and the text to whatever lies beneath, so the heading
    // does not swallow taps meant for the card.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The title keeps its width; the texts beside it give way.
    w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return w;
}

// A whole-row tap target holding a layout.
Pressable* rowPress(const QString& name) {
    // The row is returned without a parent, so the caller must put it into a layout, which hands
    // ownership to the widget holding that layout. The same goes for the other helpers here that
    // return a bare widget.
    auto* p = new Pressable;
    p->setObjectName(name);
    p->setStyle({.pressedScale = 0.99, .radius = 10, .hoverLift = 2, .hoverShadow = false});
    p->setActive(true);
    p->setFocusPolicy(Qt::StrongFocus);
    return p;
}

}  // namespace

// ---------------------------------------------------------------- mood

MoodHomeCard::MoodHomeCard(QWidget* parent) : HomeCardBase(u"home-card:mood"_s, QMargins(14, 12, 14, 12), parent) {
    setAccessibleName(u"心情"_s);
    // The list depends on both the store and the date. At midnight the same store yields a
    // different list for the new day without any edit, so the day tick has to be followed as well
    // as the store.
    follow(TodoStore::instance());
    follow(HomeDayTick::instance());
    refresh();
}

// Compares today's entries by value with the snapshot and reports whether they differ. build() and
// open() both read m_records and not the store, so what a tap opens matches what is drawn.
bool MoodHomeCard::reread() {
    const QList<MoodEntry> list = TodoStore::instance().moodsOn(Clock::today());
    if (list == m_records) return false;
    m_records = list;
    return true;
}

QWidget* MoodHomeCard::recordChip() {
    // The chip is sized before it can paint, so the probe must keep the size and weight used in
    // the paint lambda below. The added 18 leaves 9 on either side of the centred text: a label 24
    // wide gives a chip 42 wide.
    const TovraTextStyle probe = TovraNativeType::ui(this, 12, {.weight = 700});
    const int w = int(std::ceil(TovraText::measure(u"记录"_s, probe, 0).width() + 18));
    auto* chip = new PaintedPress(
        QSize(w, 26),
        [](QPainter& p, const QRectF& r, const TovraColors& c) {
            // Fill and border share the accent hue and differ in opacity alone, 30 against 80 out
            // of 255, so the card's background tints the chip.
            QColor fill = c.accent, border = c.accent;
            fill.setAlpha(30);
            border.setAlpha(80);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            TovraText::paint(p, r, u"记录"_s, TovraNativeType::ui(12, {.color = c.accentInk, .weight = 700}),
                             {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
        },
        {.pressedScale = 0.94, .radius = 8, .hoverLift = 2, .hoverShadow = false});
    chip->setObjectName(u"mood-record"_s);
    chip->setAccessibleName(u"记录"_s);
    connect(chip, &Pressable::activated, this, [this] { openFeature(FeatureEntry::moodSheet, this); });
    return chip;
}

void MoodHomeCard::build() {
    // The form number is cast straight to the enum, so the values delivered as form() must match
    // its enumerators. Whatever is neither tiny nor many ends in the layout at the bottom.
    const auto size = MoodCardSize(form());
    // The last entry is taken as the latest, which relies on the store handing the list over
    // oldest first. last() must not be called on an empty list, hence the optional.
    const std::optional<MoodEntry> latest = m_records.isEmpty() ? std::nullopt : std::optional(m_records.last());
    auto* col = vbox();
    host()->setLayout(col);
    if (size == MoodCardSize::tiny) {
        if (!latest) {
            auto* row = hbox();
            row->addWidget(moodTitle());
            row->addSpacing(8);
            auto* none = text(u"今天还没记录"_s, ui(12, role(&TovraColors::inkSoft)));
            // An Ignored width keeps the label's text from setting a minimum for the row. Together
            // with the stretch of 1 it takes what the title and the chip leave over, so a narrow
            // card squeezes this text and not the chip.
            none->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            row->addWidget(none, 1);
            row->addWidget(recordChip());
            col->addStretch();
            col->addLayout(row);
            col->addStretch();
            return;
        }
        auto* press = rowPress(u"mood-latest"_s);
        auto* row = hbox();
        press->setLayout(row);
        row->addWidget(new MoodFace(latest->kind, 30));
        row->addSpacing(8);
        auto* label = text(MoodKindX::label(latest->kind) + u" · "_s + moodTimeText(latest->ts),
                           ui(16, role(&TovraColors::ink2), 700));
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(label, 1);
        // The chip sits inside the row's own tap target but keeps its separate handler: the chip
        // leads to the mood sheet, the row to the detail of the latest entry.
        row->addWidget(recordChip());
        // The timestamp is copied for the handler because latest is a local that is gone once
        // build() returns. It is also what tells openMoodDetail which entry to show.
        const QDateTime ts = latest->ts;
        connect(press, &Pressable::activated, this, [this, ts] { openMoodDetail(this, ts); });
        col->addStretch();
        col->addWidget(press);
        col->addStretch();
        return;
    }
    auto* head = hbox();
    head->addWidget(moodTitle());
    if (size == MoodCardSize::many) {
        head->addSpacing(6);
        // With no entries the label stays in the row with empty text. Its stretch still fills the
        // middle and holds the chip at the right edge.
        auto* count = text(m_records.isEmpty() ? QString() : u"今天 %1 次"_s.arg(m_records.size()),
                           ui(12, role(&TovraColors::inkSoft)));
        count->setObjectName(u"mood-count"_s);
        count->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        head->addWidget(count, 1);
        head->addWidget(recordChip());
        col->addLayout(head);
        col->addSpacing(6);
        if (m_records.isEmpty()) {
            auto* invite = text(u"今天还没有记录，点「记录」选一个此刻的心情。"_s, ui(12, role(&TovraColors::inkSoft), 400, 1.6));
            invite->setMaxLines(0);
            invite->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            invite->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            col->addWidget(invite);
            col->addStretch();
            return;
        }
        auto* scroll = new QScrollArea;
        scroll->setObjectName(u"mood-list"_s);
        scroll->setFrameShape(QFrame::NoFrame);
        // The list is resized to the viewport's width, so the rows span the card and their
        // stretched labels push the times to the right. This is also why no horizontal bar is
        // needed.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        // setWidget() turns on autoFillBackground for the list, so this rule is what lets the
        // card's own background show behind the rows.
        scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
        auto* list = new QWidget;
        list->setAutoFillBackground(false);
        auto* rows = vbox(6);
        list->setLayout(rows);
        // Walks the snapshot backwards to put the newest entry on top. For entries at 9:00, 12:00
        // and 18:00 the rows read 18:00, 12:00, 9:00.
        for (auto it = m_records.crbegin(); it != m_records.crend(); ++it) {
            auto* press = rowPress(u"mood-row"_s);
            auto* row = hbox();
            press->setLayout(row);
            row->addWidget(new MoodFace(it->kind, 26));
            row->addSpacing(8);
            auto* label = text(MoodKindX::label(it->kind), ui(15, role(&TovraColors::ink2)));
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            row->addWidget(label, 1);
            row->addWidget(text(moodTimeText(it->ts), ui(12, role(&TovraColors::inkSoft))));
            const QDateTime ts = it->ts;
            connect(press, &Pressable::activated, this, [this, ts] { openMoodDetail(this, ts); });
            rows->addWidget(press);
        }
        // Takes up the spare height when there are few rows, which would otherwise be spread apart
        // over the viewport.
        rows->addStretch();
        // The list must have its layout before it is handed over, or it would not show up in the
        // scroll area. From here on the scroll area owns it.
        scroll->setWidget(list);
        col->addWidget(scroll, 1);
        return;
    }
    // One.
    head->addStretch();
    // On an empty day this form has no chip, just the hint. open() covers that case by passing the
    // current time.
    if (latest) head->addWidget(recordChip());
    else head->addWidget(text(u"今天还没记录"_s, ui(12, role(&TovraColors::inkSoft))));
    col->addLayout(head);
    col->addSpacing(10);
    auto* row = hbox();
    if (latest) {
        row->addWidget(new MoodFace(latest->kind, 38));
    } else {
        // The markup is built once here and captured by value, because the lambda runs at paint
        // time, long after this scope has ended.
        const QString smile = strokeSvg(kSmile, 1.8);
        row->addWidget(new PaintedView(QSize(38, 38), [smile](QPainter& p, const QRectF& r, const TovraColors& c) {
            QColor fill = c.accent;
            fill.setAlpha(20);
            p.setPen(QPen(c.line, 1));
            p.setBrush(fill);
            p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
            // An offset of 10 on both axes centres the 18 wide icon in the 38 wide circle: 10 + 18
            // + 10.
            AppIcon::paint(p, QRectF(10, 10, 18, 18), smile, c.inkSoft);
        }));
    }
    row->addSpacing(12);
    auto* lines = vbox(3);
    auto* first = text(latest ? MoodKindX::label(latest->kind) : u"今天还没有记录"_s, ui(18, role(&TovraColors::ink), 700));
    auto* second = text(latest ? u"最近一次 "_s + moodTimeText(latest->ts) : u"记下此刻，方便以后回看。"_s,
                        ui(12, role(&TovraColors::inkSoft)));
    first->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    second->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lines->addWidget(first);
    lines->addWidget(second);
    row->addLayout(lines, 1);
    col->addLayout(row);
    col->addStretch();
}

// The detail is opened by time. An empty day has no entry to point at, so the present moment
// stands in and last() is not reached.
void MoodHomeCard::open() { openMoodDetail(this, m_records.isEmpty() ? Clock::now() : m_records.last().ts); }

// ---------------------------------------------------------------- game

namespace {

// fromRgba keeps the alpha stored in the value, which the plain QColor constructor for a QRgb
// would drop.
QColor mixed(QRgb a, QRgb b, double t) { return ColorMath::lerp(QColor::fromRgba(a), QColor::fromRgba(b), t); }

// The identity gradient behind the game's illustration, fitted inside
// `inset` from the edge.
void paintArt(QPainter& p, const QRectF& r, const GameIdentity& id, double radius, bool dark, double circle,
              QPointF circleAt, double inset, double edgeAlpha) {
    // The gradient runs from corner to corner and shifts from the soft colour towards the primary
    // one. For a channel of 200 in soft and 100 in primary it goes from 188 at the top left to 166
    // at the bottom right.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, mixed(id.soft, id.primary, 0.12));
    g.setColorAt(1, mixed(id.soft, id.primary, 0.34));
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    // The clip cuts both the halo, which the callers place partly outside the tile, and the
    // illustration at the rounded corners. restore() then lifts it, so the edge below is stroked
    // without the clip shaving its outer side.
    p.save();
    p.setClipPath(clip);
    p.fillPath(clip, g);
    QColor halo(255, 255, 255);
    halo.setAlphaF(dark ? 0.05 : 0.2);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    // circleAt is in painter coordinates and is not shifted by r, so callers work it out for a
    // tile that starts at the origin.
    p.drawEllipse(QRectF(circleAt, QSizeF(circle, circle)));
    paintGameCardArt(p, r.adjusted(inset, inset, -inset, -inset), id);
    p.restore();
    QColor edge(255, 255, 255);
    edge.setAlphaF(dark ? 0.1 : edgeAlpha);
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    // Moving the outline in by half a unit keeps the whole 1 wide stroke inside the tile. Drawn on
    // the bare bounds, half of it would fall outside.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace

HomeGameCard::HomeGameCard(const QString& key, QWidget* parent)
    : HomeCardBase(u"home-card:game:"_s + key, QMargins(14, 14, 14, 14), parent), m_key(key) {
    // A key that is not in the catalogue leaves the card inert: it cannot be tapped, has no
    // accessible name, builds no content, paints nothing and opens nothing. m_known carries that
    // decision to the other methods, so it must be set before refresh().
    const auto entry = catalogEntry(key);
    m_known = entry.has_value();
    setTappable(m_known);
    if (m_known) setAccessibleName(entry->title + u"，"_s + identityOf(key).tag);
    setStyle({.pressedScale = 0.98, .radius = radius(), .hoverLift = 2, .hoverShadow = false});
    refresh();
}

// The form doubles as a measurement. In the wide layout it is the side of the art tile, and 0
// stands for the tall layout, which is how build() tells the two apart.
int HomeGameCard::formFor(const QSizeF& room) const {
    const GameCardForm f = gameForm(room.width() + 16, room.height() + 16);
    return f.wide ? f.tile : 0;
}

// Skipping the base painting as well leaves an unknown game blank and not an empty card frame.
void HomeGameCard::paintContent(QPainter& p) {
    if (m_known) HomeCardBase::paintContent(p);
}

void HomeGameCard::build() {
    if (!m_known) return;
    // The dereference relies on the m_known check above. The entry is copied into a local because
    // the optional returned here lasts just for this statement.
    const GameCardData entry = *catalogEntry(m_key);
    const GameIdentity id = identityOf(m_key);
    auto* col = vbox();
    host()->setLayout(col);
    // The ink is picked at paint time from the palette passed in, so it follows a switch between
    // light and dark. The identity is captured by value since the lambda outlives build().
    const auto pillInk = [id](const TovraColors& c) { return c.dark ? id.onDark() : QColor::fromRgba(id.deep); };
    if (form() > 0) {
        const int s = form();
        auto* row = hbox();
        row->addWidget(new PaintedView(QSize(s, s), [id, s](QPainter& p, const QRectF& r, const TovraColors& c) {
                           // The proportions scale with the tile. At a side of 100 the corner
                           // radius is 28 and the halo is 62 wide, placed at 58, -22, so it runs
                           // 20 past the right edge and 22 past the top.
                           paintArt(p, r, id, 0.28 * s, c.dark, 0.62 * s, QPointF(r.width() - 0.42 * s, -0.22 * s), 7, 0.38);
                       }),
                       0, Qt::AlignVCenter);
        row->addSpacing(16);
        auto* lines = vbox();
        lines->addStretch();
        auto* tagRow = hbox();
        tagRow->addWidget(new Dot(5, [id](const TovraColors&) { return QColor::fromRgba(id.primary); }), 0, Qt::AlignVCenter);
        tagRow->addSpacing(5);
        tagRow->addWidget(text(id.tag, body(11, role(&TovraColors::inkSoft))));
        tagRow->addStretch();
        lines->addLayout(tagRow);
        lines->addSpacing(3);
        auto* name = text(entry.title, heading(20, role(&TovraColors::ink), -0.3, 1.15));
        name->setMaxLines(2);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lines->addWidget(name);
        lines->addSpacing(8);
        const QString arrow = strokeSvg(uR"(<path d="M5 12h14"/><path d="m13 6 6 6-6 6"/>)"_s, 2.2);
        const TovraTextStyle probe = TovraContext::body(this, {.size = 9, .weight = 500});
        // The width adds 12 of padding on either side, the text, a gap of 3 and the 13 wide arrow.
        // Text 18 wide gives 58: the arrow starts at 33, ends at 46 and leaves 12 free. The probe
        // must keep the size and weight used inside the lambda.
        const int pw = int(std::ceil(24 + TovraText::measure(u"开局"_s, probe, 0).width() + 3 + 13));
        lines->addWidget(new PaintedView(QSize(pw, 26), [id, pillInk, arrow](QPainter& p, const QRectF& r, const TovraColors& c) {
            QColor fill = QColor::fromRgba(id.primary), edge = QColor::fromRgba(id.primary);
            fill.setAlphaF(c.dark ? 0.22 : 0.12);
            edge.setAlphaF(0.2);
            p.setPen(QPen(edge, 1));
            p.setBrush(fill);
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
            const QColor ink = pillInk(c);
            const TovraTextStyle s = TovraContext::body(c, {.color = ink, .size = 9, .weight = 500});
            const double tw = TovraText::measure(u"开局"_s, s, 0).width();
            TovraText::paint(p, QRectF(12, 0, tw + 1, r.height()), u"开局"_s, s,
                             {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
            AppIcon::paint(p, QRectF(12 + tw + 3, (r.height() - 13) / 2, 13, 13), arrow, ink);
        }));
        lines->addStretch();
        row->addLayout(lines, 1);
        col->addLayout(row, 1);
        return;
    }
    auto* art = new PaintedView(QSize(10, 10), [id](QPainter& p, const QRectF& r, const TovraColors& c) {
        paintArt(p, r, id, 16, c.dark, 104, QPointF(r.width() - 104 + 28, -34), 14, 0.34);
        // Tag pill and arrow disc.
        QColor paper = QColor::fromRgba(0xFFFFFDF8);
        paper.setAlphaF(c.dark ? 0.78 : 0.66);
        const TovraTextStyle s = TovraContext::body(c, {.color = QColor::fromRgba(id.deep), .height = 1.1, .size = 8, .weight = 700});
        const double tw = TovraText::measure(id.tag, s, 0).width();
        // The pill follows the tag's width with 7 to spare on either side. Its height is the 8.8
        // line plus 6, so 14.8, and half of that as radius gives fully round ends.
        const QRectF pill(7, 7, tw + 14, 8 * 1.1 + 6);
        p.setPen(Qt::NoPen);
        p.setBrush(paper);
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        TovraText::paint(p, pill, id.tag, s, {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
        // The painter took a copy of the colour at setBrush, so the pill keeps its opacity while
        // the same variable is thinned for the disc. The brush has to be set again for the change
        // to count.
        paper.setAlphaF(c.dark ? 0.68 : 0.54);
        p.setBrush(paper);
        const QRectF disc(r.width() - 7 - 23, 7, 23, 23);
        p.drawEllipse(disc);
        AppIcon::paint(p, disc.adjusted(6, 6, -6, -6), strokeSvg(kArrowUpRight, 2.2), QColor::fromRgba(id.deep));
    });
    // These limits replace the nominal 10 by 10 size, so that the layout can stretch the art over
    // the height left above the 38 high strip.
    art->setMinimumSize(10, 10);
    art->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    art->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    col->addWidget(art, 1);
    auto* strip = hbox();
    strip->setContentsMargins(9, 0, 9, 0);
    auto* name = text(entry.title, heading(14.5, role(&TovraColors::ink), -0.2));
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    strip->addWidget(name, 1);
    strip->addWidget(new Dot(5, [id](const TovraColors&) { return QColor::fromRgba(id.primary); }), 0, Qt::AlignVCenter);
    auto* stripBox = new QWidget;
    stripBox->setFixedHeight(38);
    stripBox->setLayout(strip);
    col->addWidget(stripBox);
}

void HomeGameCard::open() {
    if (m_known) openByMorph(this, u"/"_s + m_key);
}

// ---------------------------------------------------------------- resource

HomeResCard::HomeResCard(const QString& key, QWidget* parent)
    : HomeCardBase(u"home-card:res:"_s + key, QMargins(12, 10, 12, 10), parent), m_key(key) {
    // Tools are looked up before drivers, so a key found in both is shown as a tool. open()
    // repeats the same order and must keep it, or a tap would lead somewhere other than the texts
    // suggest. The texts are read once and the item pointer is not kept.
    if (const ToolItem* t = toolByItem(key)) {
        m_known = true;
        m_texts = resTexts(*t);
    } else if (const DriverItem* d = driverByItem(key)) {
        m_known = true;
        m_texts = resTexts(*d);
    }
    setTappable(m_known);
    if (m_known) setAccessibleName(m_texts.title);
    refresh();
}

int HomeResCard::formFor(const QSizeF& room) const {
    // The room is measured with the row padding; the rule reads the card.
    const ResCardForm f = resForm(room.width() + 24, room.height() + 20);
    // Packs the three flags into one number that build() unpacks with the same masks. A large card
    // gives 4, a short narrow one gives 3. A new flag needs the next free bit and a matching test
    // there.
    return (f.narrow ? 1 : 0) | (f.shortRow ? 2 : 0) | (f.large ? 4 : 0);
}

void HomeResCard::paintContent(QPainter& p) {
    if (m_known) HomeCardBase::paintContent(p);
}

namespace {

PaintedView* resTile(const QString& icon, double s) {
    const QString svg = strokeSvg(icon, 2.0);
    const int n = int(std::ceil(s));
    // The widget is 4 taller than the tile to make room for the glow, which sits 3 lower. At a
    // side of 50 the glow ends at 53 within a height of 54.
    return new PaintedView(QSize(n, n + 4), [svg, s](QPainter& p, const QRectF&, const TovraColors& c) {
        QColor glow = c.onAccent;
        glow.setAlpha(26);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawRoundedRect(QRectF(1, 3, s - 2, s), 0.3 * s, 0.3 * s);
        p.setBrush(c.accent);
        p.drawRoundedRect(QRectF(0, 0, s, s), 0.3 * s, 0.3 * s);
        AppIcon::paint(p, QRectF(s * 0.25, s * 0.25, s * 0.5, s * 0.5), svg, c.onAccent);
    });
}

PaintedView* resChip(const QString& kind) {
    // No widget exists yet to take the style from, so the theme's current colours are used for the
    // probe. Colour has no effect on the measured size, but the size, weight and line height must
    // match those in the paint lambda.
    const TovraTextStyle probe = TovraContext::body(TovraContext::theme().colors(), {.height = 1.0, .size = 9, .weight = 500});
    const QSizeF t = TovraText::measure(kind, probe, 0);
    // Leaves 8 at either side and 3 above and below: text of 18 by 9 gives a chip of 34 by 15.
    return new PaintedView(QSize(int(std::ceil(t.width() + 16)), int(std::ceil(t.height() + 6))),
                           [kind](QPainter& p, const QRectF& r, const TovraColors& c) {
                               p.setPen(Qt::NoPen);
                               p.setBrush(c.accent);
                               p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
                               TovraText::paint(p, r, kind,
                                                TovraContext::body(c, {.color = c.onAccent, .height = 1.0, .size = 9, .weight = 500}),
                                                {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
                           });
}

PaintedView* resArrow(double s, double icon) {
    const int n = int(std::ceil(s));
    return new PaintedView(QSize(n, n), [s, icon](QPainter& p, const QRectF& r, const TovraColors& c) {
        QColor edge = c.line;
        // Scales the alpha the line colour already has, so a translucent line stays fainter than
        // an opaque one. An alpha of 255 becomes 140, and 128 becomes 70.
        edge.setAlpha(edge.alpha() * 140 / 255);
        p.setPen(QPen(edge, 1));
        p.setBrush(c.accent);
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        // Centres the icon in the disc: for a side of 26 and an icon of 12 the offset is 7.
        const double o = (s - icon) / 2;
        AppIcon::paint(p, QRectF(o, o, icon, icon), strokeSvg(kArrowUpRight, 2.2), c.onAccent);
    });
}

}  // namespace

void HomeResCard::build() {
    if (!m_known) return;
    const bool narrow = form() & 1, shortRow = form() & 2, large = form() & 4;
    auto* outer = vbox();
    host()->setLayout(outer);
    // Narrow is tested first and returns, so the short and large flags have no effect on this
    // stacked layout.
    if (narrow) {
        outer->setContentsMargins(0, 0, 0, 0);
        auto* top = hbox();
        top->addWidget(resTile(m_texts.icon, 36));
        top->addStretch();
        top->addWidget(resArrow(26, 12));
        outer->addLayout(top);
        outer->addStretch();
        auto* title = text(m_texts.title, heading(16, role(&TovraColors::ink), 0, 1.15));
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        outer->addWidget(title);
        outer->addSpacing(2);
        auto* desc = text(m_texts.description, body(11.5, role(&TovraColors::inkSoft), 400, 1.35));
        desc->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        outer->addWidget(desc);
        return;
    }
    // Short wins over large when both are set, which gives the 38 tile. The spacing and the title
    // size below follow the same order.
    const double tile = shortRow ? 38 : (large ? 50 : 44);
    auto* row = hbox();
    row->addWidget(resTile(m_texts.icon, tile), 0, Qt::AlignVCenter);
    row->addSpacing(shortRow ? 9 : 12);
    auto* lines = vbox();
    lines->addStretch();
    auto* title = text(m_texts.title, heading(shortRow ? 18 : (large ? 21 : 19), role(&TovraColors::ink), 0, 1.15));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lines->addWidget(title);
    lines->addSpacing(5);
    lines->addWidget(resChip(m_texts.kind), 0, Qt::AlignLeft);
    // A short row keeps the title and the kind chip and leaves the description out to save height.
    if (!shortRow) {
        lines->addSpacing(3);
        auto* desc = text(m_texts.description, body(large ? 12.5 : 11.5, role(&TovraColors::inkSoft), 400, 1.35));
        desc->setMaxLines(large ? 4 : 2);
        desc->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lines->addWidget(desc);
    }
    if (large) {
        lines->addSpacing(8);
        const QString action = m_texts.action;
        const TovraTextStyle probe = TovraContext::body(this, {.height = 1.0, .size = 12, .weight = 700});
        // Made up of 10 of padding on either side, a gap of 3 and the 11 wide arrow. An action
        // text 48 wide gives 82: the arrow spans 61 to 72 and 10 remain.
        const int w = int(std::ceil(TovraText::measure(action, probe, 0).width() + 20 + 3 + 11));
        const QString arrow = strokeSvg(uR"(<path d="M5 12h14"/><path d="m13 6 6 6-6 6"/>)"_s, 2.2);
        lines->addWidget(new PaintedView(QSize(w, 22), [action, arrow](QPainter& p, const QRectF& r, const TovraColors& c) {
                             QColor edge = c.onAccent;
                             edge.setAlpha(46);
                             p.setPen(QPen(edge, 1));
                             p.setBrush(c.accent);
                             p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
                             const TovraTextStyle s = TovraContext::body(c, {.color = c.onAccent, .height = 1.0, .size = 12, .weight = 700});
                             const double tw = TovraText::measure(action, s, 0).width();
                             TovraText::paint(p, QRectF(10, 0, tw + 1, r.height()), action, s,
                                              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
                             AppIcon::paint(p, QRectF(10 + tw + 3, (r.height() - 11) / 2, 11, 11), arrow, c.onAccent);
                         }),
                         0, Qt::AlignLeft);
    }
    lines->addStretch();
    row->addLayout(lines, 1);
    // The large layout already carries an arrow in its action pill, so the round one is left to
    // the smaller rows.
    if (!large) {
        row->addSpacing(6);
        row->addWidget(resArrow(shortRow ? 26 : 30, shortRow ? 12 : 14), 0, Qt::AlignVCenter);
    }
    outer->addLayout(row, 1);
}

void HomeResCard::open() {
    // The item is looked up again by key at the moment of the tap. If neither lookup finds it,
    // nothing happens.
    if (const ToolItem* t = toolByItem(m_key)) {
        openTovraTool(this, *t);
        return;
    }
    if (const DriverItem* d = driverByItem(m_key))
        openTovraPage(this, d->url, d->name, d->isClient || isDownloadLink(d->url));
}
