/*
 * Shows one joke sign at a time on a bottom sheet and swaps in another at each press of the main
 * button. The constructor lays out the fixed parts once and leaves an empty column inside the
 * card, which showSign() clears and refills from m_current. reroll() picks the next sign, refills
 * the card and then starts two motions; both report to syncShake(), which turns their values into
 * one transform and one opacity. The graphics effect on the card exists only while one of the
 * motions runs.
 */
#include "fortune/ui/fun_sign_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtMath>
#include <cmath>

#include "fortune/ui/sign_dialog.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

const QString kFunDiceIcon =
    u"<rect x='3' y='3' width='18' height='18' rx='4'/><circle cx='8.5' cy='8.5' r='1.2'/><circle cx='15.5' "
    u"cy='15.5' r='1.2'/><circle cx='12' cy='12' r='1.2'/>"_s;

// Wrapping is on by default here, so a caller that needs a single row has to turn it off again. An
// empty name leaves the object name unset.
TovraLabel* funLabel(const QString& text, TovraLabel::StyleFn style, const QString& name = {}) {
    auto* l = new TovraLabel(text, std::move(style));
    l->setWordWrap(true);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

QWidget* funBadgeRow(const QString& badge, const QString& text, bool good) {
    // The colour lambdas take `good` by value, because the label and the box may ask for their
    // colours after this function has returned.
    auto* b = new TovraTintBox(
        new TovraLabel(badge, TovraLabel::body(12, [good](const TovraColors& c) { return good ? c.mintInk : c.stamp; }, 700)),
        {.fill = [good](const TovraColors& c) { return good ? c.mintSoft : c.dangerSoft; },
         .border = {},
         .radius = AppRadii::xs(),
         .padding = QMargins(6, 2, 6, 2)});
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The badge stays at the top, level with the first row of a text that wraps; the text gets the
    // stretch and so all the width left over.
    row->addWidget(b, 0, Qt::AlignTop);
    row->addWidget(funLabel(text, TovraLabel::body(13, [](const TovraColors& c) { return c.ink2; }, 500),
                            good ? u"fun-yi"_s : u"fun-ji"_s),
                   1);
    return w;
}

}  // namespace

// Keeps the address of the sign and no copy, so the sign behind the returned reference has to
// outlive the sheet.
FunSignSheet::FunSignSheet(QWidget* parent) : QWidget(parent), m_current(&funSignOfDay(Clock::today())) {
    setObjectName(u"fun-sign-sheet"_s);
    // The start values are the resting ones: 0 gives no sway and 1 gives full opacity.
    m_shake = new MotionValue(this, [this] { syncShake(); }, 0.0);
    m_fade = new MotionValue(this, [this] { syncShake(); }, 1.0);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 6, 20, 20);
    col->setSpacing(12);
    col->addWidget(new TovraDragHandle, 0, Qt::AlignHCenter);

    auto* header = new QWidget;
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(8);
    hr->addWidget(new AppIcon(kFunDiceIcon, 20));
    hr->addWidget(new TovraLabel(u"趣签筒"_s, TovraLabel::heading(18)));
    hr->addStretch(1);
    hr->addWidget(new TovraChip(u"80 支 · 16 种"_s));
    col->addWidget(header);
    col->addWidget(funLabel(u"这一筒不算命，只负责好玩。想看今天顺不顺，还是回上面那支运签。"_s,
                            TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; })));

    auto* cardInner = new QWidget;
    m_cardBox = new QVBoxLayout(cardInner);
    m_cardBox->setContentsMargins(0, 0, 0, 0);
    m_cardBox->setSpacing(8);
    auto* card = new TovraTintBox(cardInner, {.fill = [](const TovraColors& c) { return c.tintYellow; },
                                              .border = [](const TovraColors& c) { return ColorMath::withAlpha(c.accent, 60); },
                                              .radius = AppRadii::card(),
                                              .padding = QMargins(18, 16, 18, 16)});
    card->setMinimumHeight(208);
    card->setObjectName(u"fun-sign-card"_s);
    m_card = card;
    col->addWidget(card);

    m_shakeButton = new TovraButton(u"再摇一签"_s, TovraButtonStyle::primary);
    m_shakeButton->setIcon(kFunDiceIcon);
    m_shakeButton->setExpand(true);
    m_shakeButton->setAccessibleName(u"再摇一签"_s);
    auto* keep = new TovraButton(u"收好"_s, TovraButtonStyle::ghost);
    keep->setAccessibleName(u"收好"_s);
    connect(m_shakeButton, &Pressable::activated, this, &FunSignSheet::reroll);
    connect(keep, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    auto* buttons = new QWidget;
    auto* br = new QHBoxLayout(buttons);
    br->setContentsMargins(0, 0, 0, 0);
    br->setSpacing(10);
    br->addWidget(m_shakeButton, 1);
    br->addWidget(keep);
    col->addWidget(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(body);
    // Needs m_cardBox and m_card, both set above.
    showSign();
    setTabOrder(m_shakeButton, keep);
    m_shakeButton->setFocus(Qt::OtherFocusReason);
}

void FunSignSheet::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The sheet's host sized it before its fonts settled: grow upwards to
    // the whole jar when it came out short.
    QWidget* frame = parentWidget();
    // QWidget answers -1 here when its layout has no height for width; the test below then returns
    // and leaves the frame alone.
    const int need = heightForWidth(width());
    if (!frame || need <= height()) return;
    const int grow = need - height();
    QRect g = frame->geometry();
    // setTop() moves the upper edge only, so the bottom stays where it was. The edge stops at 0:
    // with the top at 20 and 50 pixels wanted, the frame grows by 20.
    g.setTop(std::max(0, g.top() - grow));
    frame->setGeometry(g);
}

bool FunSignSheet::shaking() const { return m_shake->isRunning(); }

void FunSignSheet::reroll() {
    // A press during the shake is dropped, not queued, so the sign on the card can't change in the
    // middle of a sway.
    if (m_shake->isRunning()) return;
    m_current = &randomFunSign(m_current->id);
    // The new sign is in place before the fade starts from 0, so it is the new one that fades in.
    showSign();
    m_shake->animate(0, 1, 280);
    m_fade->animate(0, 1, TovraMotion::guard(220), TovraCurves::easeOutQuint());
}

void FunSignSheet::showSign() {
    while (QLayoutItem* item = m_cardBox->takeAt(0)) {
        // The layout item doesn't own its widget, so each is disposed of by itself. deleteLater()
        // acts only once control is back in the event loop; hiding at once keeps the old row from
        // showing among the new ones.
        if (QWidget* w = item->widget()) w->deleteLater(), w->hide();
        delete item;
    }
    const FunSign& s = *m_current;
    auto* top = new QWidget;
    auto* tr = new QHBoxLayout(top);
    tr->setContentsMargins(0, 0, 0, 0);
    auto* category = new TovraChip(s.category.toString());
    category->setObjectName(u"fun-category"_s);
    tr->addWidget(category);
    tr->addStretch(1);
    tr->addWidget(new TovraLabel(u"Tovra 趣签"_s, TovraLabel::body(10, [](const TovraColors& c) { return c.inkSoft; }, 600, 1)));
    m_cardBox->addWidget(top);
    m_cardBox->addWidget(funLabel(s.title.toString(),
                                  [](const TovraColors& c) { return TovraContext::display(c.ink, 28); }, u"fun-title"_s));
    for (const QStringView line : {s.line1, s.line2}) {
        auto* l = funLabel(line.toString(), [](const TovraColors& c) { return TovraContext::hand(c, c.ink2, 16); });
        // Undoes the wrapping set by funLabel(), so each of the two lines stays on one row.
        l->setWordWrap(false);
        m_cardBox->addWidget(l);
    }
    // Every sign takes the same room, so the sheet keeps its height from shake to shake.
    auto* text = funLabel(s.text.toString(), TovraLabel::body(13, [](const TovraColors& c) { return c.ink2; }, 400, 0, 1.6),
                          u"fun-text"_s);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Four rows of 13 pixels at a line height of 1.6 make 83.2, rounded up to 84; with 4 to spare
    // the label is 88 high.
    text->setFixedHeight(int(std::ceil(4 * 13 * 1.6)) + 4);
    m_cardBox->addWidget(text);
    m_cardBox->addWidget(funBadgeRow(u"宜"_s, s.yi.toString(), true));
    m_cardBox->addWidget(funBadgeRow(u"忌"_s, s.ji.toString(), false));
    m_card->setAccessibleDescription(s.title.toString());
}

void FunSignSheet::syncShake() {
    const double v = m_shake->value();
    const bool moving = m_shake->isRunning() || m_fade->isRunning();
    // Both motions must have ended before the effect goes, or the one that ends first would cut
    // the other short.
    if (!moving) {
        if (m_effect) {
            // Replacing a widget's effect deletes the old one, so the pointer has to be cleared
            // with it.
            m_card->setGraphicsEffect(nullptr);
            m_effect = nullptr;
        }
        return;
    }
    if (!m_effect) {
        m_effect = new SignTransformEffect(m_card);
        m_card->setGraphicsEffect(m_effect);
    }
    // Two full swings that die away, zero at both ends. At v = 1/8 the sway is 0.875, a shift of
    // about 4.4 pixels to the right; at v = 3/8 it is -0.625, about 3.1 to the left.
    const double sway = (1 - v) * std::sin(4 * M_PI * v);
    const QPointF c(m_card->width() / 2.0, m_card->height() / 2.0);
    QTransform r;
    r.rotateRadians(0.012 * sway);
    // QTransform products apply from left to right: the card's centre goes to the origin, the card
    // is tilted there, then it goes back with the sideways shift added.
    const QTransform t = QTransform::fromTranslate(-c.x(), -c.y()) * r * QTransform::fromTranslate(c.x() + 5 * sway, c.y());
    m_effect->setLook(t, std::max(0.0001, m_fade->value()));
}

QCoro::Task<> showFunSignSheet(const QWidget* context) {
    TovraSheetArgs args;
    args.barrierColor = QColor(0, 0, 0, 60);
    args.isScrollControlled = true;
    TovraContentBuilder build = [](Route&) -> QWidget* { return new FunSignSheet; };
    // The arguments live in the coroutine's frame for as long as the sheet is awaited. A caller
    // that awaits this task goes on only afterwards, as SignDialog::openFunSigns() does to take
    // the focus back.
    co_await showTovraSheet(context, args, build);
}
