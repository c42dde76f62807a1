// The home card of the card collection.
#include <QPainter>

#include "cards/card_draw.h"
#include "cards/ui/card_collection.h"
#include "cards/ui/card_face_image.h"
#include "home/ui/cards/home_card_parts.h"
#include "home/ui/cards/home_cards.h"
#include "state/app_state.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"

using namespace Qt::StringLiterals;
using namespace HomeCardParts;

namespace HomeCardCollection {

// Bare path elements in a 24-unit style of coordinates; strokeSvg receives them together with the
// stroke width when the arrow is painted.
const QString kForward = u"<path d='M5 12h14'/><path d='m13 6 6 6-6 6'/>"_s;

// The rounded yellow square with the sparkle.
class EntryTile : public QWidget {
public:
    // The widget's side is cut to whole pixels while painting uses the unrounded size, so a whole
    // number such as the card's 26 or 32 keeps the two equal.
    EntryTile(double size, QWidget* parent = nullptr) : QWidget(parent), m_size(size) {
        setFixedSize(int(size), int(size));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.tintYellow);
        // The corner radius is a share of the side, so both tile sizes keep the same shape: 32
        // gives 9.6 and 26 gives 7.8.
        p.drawRoundedRect(QRectF(rect()), 0.3 * m_size, 0.3 * m_size);
        const double s = 0.5 * m_size;
        // The icon takes half the side and is centred by splitting the rest: on a 32 tile it is 16
        // wide and starts at 8.
        AppIcon::paint(p, QRectF((m_size - s) / 2, (m_size - s) / 2, s, s), strokeSvg(CardFaceImage::sparkleIcon(), 2),
                       c.accentInk);
    }
    bool event(QEvent* e) override {
        // paintEvent looks the palette up afresh, so asking for a repaint is enough to take on the
        // new colours. The event still goes on to QWidget.
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }

private:
    double m_size;
};

// The round forward arrow.
class EntryArrow : public QWidget {
public:
    explicit EntryArrow(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(26, 26); }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accentLt);
        p.drawEllipse(QRectF(rect()));
        // The 26 here must match the fixed size set in the constructor, or the arrow drifts off
        // centre. It comes out 12.48 wide with a margin of 6.76 on each side.
        const double s = 0.48 * 26;
        AppIcon::paint(p, QRectF((26 - s) / 2, (26 - s) / 2, s, s), strokeSvg(kForward, 2.2), c.accentInk);
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }
};

// A thin rounded bar filled with accent to the progress.
class ProgressBar : public QWidget {
public:
    // Only the height is fixed; the layout decides the width. The height of 6 is twice the corner
    // radius used in painting, which makes the ends half circles.
    ProgressBar(double progress, QWidget* parent = nullptr) : QWidget(parent), m_progress(progress) {
        setFixedHeight(6);
        setObjectName(u"card-entry-progress"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.line);
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        // Zero leaves just the empty track. Above zero the fill is at least 6 wide, room for both
        // rounded ends: on a bar 200 wide, a progress of 0.01 would be 2 and is drawn as 6.
        if (m_progress > 0) {
            p.setBrush(c.accent);
            p.drawRoundedRect(QRectF(0, 0, std::max(6.0, width() * m_progress), height()), 3, 3);
        }
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }

private:
    double m_progress;
};

}  // namespace HomeCardCollection


CardCollectionEntry::CardCollectionEntry(QWidget* parent)
    : HomeCardBase(u"home-card:cardCollection"_s, QMargins(14, 12, 14, 12), parent) {
    setAccessibleName(u"卡面收藏"_s);
    follow(AppState::instance());
    // The first build happens here and not in the base constructor, where reread, formFor and
    // build are still pure virtual.
    refresh();
}

bool CardCollectionEntry::reread() {
    const QList<CardFace> all = CardCatalog::all();
    // The two counts are the whole model, so a different set of owned cards of the same number
    // does not cause a rebuild.
    const int owned = CardRules::ownedCount(all, CardRules::ownedIds());
    const int total = int(all.size());
    if (owned == m_owned && total == m_total) return false;
    m_owned = owned;
    m_total = total;
    return true;
}

void CardCollectionEntry::build() {
    // Unpacks the two bits set by formFor: bit 1 for a narrow card, bit 2 for one tall enough for
    // the hint line. Form 3 is both, form 0 neither.
    const bool narrow = form() & 1;
    const bool hint = form() & 2;
    auto* col = vbox();
    host()->setLayout(col);
    auto* head = hbox();
    head->addWidget(new HomeCardCollection::EntryTile(narrow ? 26 : 32));
    head->addSpacing(8);
    auto* title = text(u"卡面收藏"_s, heading(15, role(&TovraColors::ink)));
    // Ignoring the title's own width lets it take whatever the tile and arrow leave, so a long
    // title cannot widen the card.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(title, 1, Qt::AlignVCenter);
    if (!narrow) head->addWidget(new HomeCardCollection::EntryArrow, 0, Qt::AlignVCenter);
    col->addLayout(head);
    // The stretch takes the spare height, keeping the heading at the top and the figures at the
    // bottom.
    col->addStretch();
    // Besides choosing the placeholder for an empty catalogue, this test keeps the division for
    // the progress bar from having a zero divisor.
    if (m_total > 0) {
        auto* figure = hbox();
        auto* number = text(QString::number(m_owned), hand(34, role(&TovraColors::ink), 600, 1.0));
        number->setObjectName(u"card-entry-owned"_s);
        figure->addWidget(number, 0, Qt::AlignBottom);
        figure->addSpacing(4);
        auto* of = text(u"/ "_s + QString::number(m_total), body(12, role(&TovraColors::inkSoft)));
        of->setObjectName(u"card-entry-total"_s);
        of->setRaise(4);
        figure->addWidget(of, 0, Qt::AlignBottom);
        figure->addStretch();
        col->addLayout(figure);
        col->addSpacing(6);
        // The cast keeps the division in floating point; 3 of 12 gives 0.25, where integers would
        // give 0 for every incomplete collection.
        col->addWidget(new HomeCardCollection::ProgressBar(double(m_owned) / m_total));
        if (hint) {
            col->addSpacing(6);
            auto* line = text(u"抽到才会点亮"_s, body(11, role(&TovraColors::inkSoft)));
            line->setObjectName(u"card-entry-hint"_s);
            line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            col->addWidget(line);
        }
    } else {
        auto* line = text(u"正在整理卡面…"_s, body(12, role(&TovraColors::inkSoft)));
        line->setObjectName(u"card-entry-empty"_s);
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        col->addWidget(line);
    }
}

void CardCollectionEntry::open() { showCardCollection(this); }
