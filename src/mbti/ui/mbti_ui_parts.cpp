/*
 * Builds the shared pieces and runs the waits behind the quit dialog and the card export. Colours
 * travel as pointers to palette members and are looked up when needed, which lets icons and pills
 * recolour on a skin change. Builders return widgets without a parent, for the caller to place in
 * a layout. The coroutines hold what they touch after a wait in guarded pointers, because a page
 * can close in the meantime. For an export, bringCardIntoView scrolls and pauses, and renderPng
 * draws the widget into an image.
 */
#include "mbti/ui/mbti_ui_parts.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QImage>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <memory>

#include "theme/tokens.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace MbtiUi {

namespace {
// Room around the column for card shadows, which would otherwise be clipped at the column's edge.
// The frame takes it off its outer margins again, so the cards don't move.
constexpr int kFrameBleed = 18;
}

// Stores which palette member to read, not a colour, so the same function gives the new colour
// when it is called with another palette.
ColorFn role(QColor TovraColors::*r) {
    return [r](const TovraColors& c) { return c.*r; };
}

namespace Glyph {
// The header's extern declarations give these constants external linkage; a const at namespace
// scope would otherwise be private to this file. They are set up during static initialisation, so
// a static initialiser in another file can't count on them being ready.
const QString psychology =
    uR"(<path d="M9 21v-3.2A7 7 0 1 1 19 12l1.6 3.2a.6.6 0 0 1-.5.8H18.5V18a2 2 0 0 1-2 2H14v1"/><circle cx="12" cy="9.6" r="1.7"/><path d="M12 6v1.2M12 12v1.2M8.8 9.6H10M14 9.6h1.2M9.8 7.4l.8.8M13.4 11l.8.8M14.2 7.4l-.8.8M10.6 11l-.8.8"/>)"_s;
const QString heart =
    uR"(<path d="M12 20s-7.5-4.6-7.5-10.2A4.3 4.3 0 0 1 12 7.3a4.3 4.3 0 0 1 7.5 2.5C19.5 15.4 12 20 12 20z"/>)"_s;
const QString fingerprint =
    uR"(<path d="M6.2 7.6A7.5 7.5 0 0 1 19.4 11"/><path d="M4.5 12.5a7.5 7.5 0 0 1 .4-2.4"/><path d="M8 19.5a9 9 0 0 1-1.5-5.2 5.5 5.5 0 0 1 11 0v.7"/><path d="M12 14.3c0 2.6.8 4.6 2.2 6"/><path d="M9.4 14.3a2.6 2.6 0 0 1 5.2 0c0 1.4.3 2.7.9 3.8"/><path d="M17.4 18.4c.2-1 .2-2 .1-3"/>)"_s;
const QString star = uR"(<path d="M12 3.8l2.5 5.1 5.6.8-4 3.9 1 5.6-5.1-2.7-5 2.7 1-5.6-4.1-3.9 5.6-.8z"/>)"_s;
const QString warning = uR"(<path d="M12 4 2.8 19.5h18.4z"/><path d="M12 10v4.4"/><path d="M12 17.2v.1"/>)"_s;
const QString place =
    uR"(<path d="M12 21s-6.5-6-6.5-11.2a6.5 6.5 0 0 1 13 0C18.5 15 12 21 12 21z"/><circle cx="12" cy="9.8" r="2.4"/>)"_s;
const QString leaf = uR"(<path d="M5 19c0-8 5-13.5 15-14-.5 10-6 15-14 15"/><path d="M5 19c3-4 6-6.5 9.5-8.5"/>)"_s;
const QString shield = uR"(<path d="M12 3.5 19 6v5.4c0 4.4-2.9 7.7-7 9.1-4.1-1.4-7-4.7-7-9.1V6z"/>)"_s;
const QString shieldFilled =
    uR"(<path d="M12 3.5 19 6v5.4c0 4.4-2.9 7.7-7 9.1-4.1-1.4-7-4.7-7-9.1V6z" fill="#000"/>)"_s;
const QString calendar =
    uR"(<rect x="3.5" y="5" width="17" height="15.5" rx="3"/><path d="M8 3v3.5M16 3v3.5M3.5 10h17"/>)"_s;
const QString sparkle =
    uR"(<path d="M11 3.5c.6 4 2.4 5.9 6.5 6.5-4.1.6-5.9 2.5-6.5 6.5-.6-4-2.4-5.9-6.5-6.5 4.1-.6 5.9-2.5 6.5-6.5z"/><path d="M18 15.5c.3 1.7 1 2.4 2.5 2.7-1.5.3-2.2 1-2.5 2.7-.3-1.7-1-2.4-2.5-2.7 1.5-.3 2.2-1 2.5-2.7z"/>)"_s;
const QString chevron = uR"(<path d="m9.5 6 6 6-6 6"/>)"_s;
const QString arrow = uR"(<path d="M5 12h14"/><path d="m13 6 6 6-6 6"/>)"_s;
const QString cross = uR"(<path d="M18 6 6 18"/><path d="m6 6 12 12"/>)"_s;
}  // namespace Glyph

RoleIcon::RoleIcon(const QString& glyph, double size, QColor TovraColors::*color, double stroke, QWidget* parent)
    : AppIcon(strokeSvg(glyph, stroke), size, std::nullopt, parent), m_role(color) {
    // Rounds a fractional size up so the glyph isn't clipped: 18.5 gives a box of 19.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setColor(TovraContext::c(this).*m_role);
}

void RoleIcon::setRole(QColor TovraColors::*color) {
    m_role = color;
    setColor(TovraContext::c(this).*m_role);
}

bool RoleIcon::event(QEvent* e) {
    // The palette is looked up through the widget, so an icon built without a parent reads its
    // colour again once it is placed.
    if (TovraContext::isSkinChange(e) || e->type() == QEvent::ParentChange) setColor(TovraContext::c(this).*m_role);
    return AppIcon::event(e);
}

RolePill::RolePill(const QString& label, QColor TovraColors::*fill, QColor TovraColors::*ink, QWidget* parent)
    : TovraChip(label, parent), m_fill(fill), m_ink(ink) {
    apply();
}

// Looks both roles up in the current palette. Runs at construction, on a skin change and on a new
// parent. The border is set to transparent explicitly instead of leaving the chip's own setting.
void RolePill::apply() {
    const TovraColors c = TovraContext::c(this);
    setFill(c.*m_fill);
    setTextColor(c.*m_ink);
    setBorder(QColor(Qt::transparent));
}

bool RolePill::event(QEvent* e) {
    if (TovraContext::isSkinChange(e) || e->type() == QEvent::ParentChange) apply();
    return TovraChip::event(e);
}

// Wraps by default, so the label's height depends on the width its layout gives it.
TovraLabel* text(const QString& t, double size, ColorFn color, int weight, double height) {
    auto* l = new TovraLabel(t, TovraLabel::body(size, std::move(color), weight, 0, height));
    l->setWordWrap(true);
    return l;
}

TovraLabel* heading(const QString& t, double size, ColorFn color) {
    auto* l = new TovraLabel(t, TovraLabel::heading(size, std::move(color)));
    l->setWordWrap(true);
    return l;
}

// Hands back two things: the card to place in the page, and through column the layout to fill.
// column must not be null. The card takes no focus, as it is only a container.
TovraCard* card(QVBoxLayout** column, int spacing, const QMargins& padding) {
    auto* inner = new QWidget;
    auto* box = new QVBoxLayout(inner);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    auto* c = new TovraCard(inner);
    c->setPadding(padding);
    c->setFocusPolicy(Qt::NoFocus);
    *column = box;
    return c;
}

QWidget* tile(const QString& glyph, double side, double iconSize, QColor TovraColors::*fill) {
    auto* inner = new RoleIcon(glyph, iconSize, &TovraColors::accentInk);
    // Equal padding centres the glyph: a side of 44 with a 22 icon gives 11. Fractions are cut
    // off, and the fixed size below keeps the tile square regardless.
    const int pad = int((side - iconSize) / 2);
    auto* box = new TovraTintBox(inner, {.fill = role(fill), .border = {}, .radius = 14,
                                         .padding = QMargins(pad, pad, pad, pad)});
    box->setFocusPolicy(Qt::NoFocus);
    box->setFixedSize(int(side), int(side));
    return box;
}

TovraCard* historyCard(const QString& label, const QString& date, double labelHeight) {
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(label, 16, role(&TovraColors::ink), 700, labelHeight));
    texts->addWidget(text(date, 11, role(&TovraColors::inkSoft)));
    // The stretch gives the texts all spare width and so pushes the chevron to the right edge.
    row->addLayout(texts, 1);
    row->addWidget(new RoleIcon(Glyph::chevron, 18, &TovraColors::inkSoft, 2), 0, Qt::AlignVCenter);
    auto* c = new TovraCard(inner);
    c->setPadding(QMargins(18, 12, 14, 12));
    c->setTappable(true);
    c->setFocusPolicy(Qt::StrongFocus);
    // Joins both lines into one name, because the whole card is a single control for keyboard and
    // screen reader users.
    c->setAccessibleName(label + u' ' + date);
    return c;
}

MbtiFrame::MbtiFrame(int maxWidth, QWidget* parent) : QWidget(parent) {
    // Lies under the scroll view and belongs to no layout, so resizeEvent has to size it.
    auto* bg = new TovraBackground(nullptr, std::nullopt, this);
    bg->lower();
    bg->setObjectName(u"mbti-background"_s);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without this the scroll area and its content would paint over the page background.
    m_scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    TovraScrollBehavior::apply(m_scroll);
    auto* outer = new QWidget;
    auto* row = new QHBoxLayout(outer);
    // The column adds kFrameBleed inside its own margins, so the first card still starts 56 below
    // the window inset and the last ends 32 above the bottom.
    row->setContentsMargins(0, 56 + TovraWindowInsets::top() - kFrameBleed, 0, 32 - kFrameBleed);
    row->setSpacing(0);
    m_body = new QWidget;
    m_body->setObjectName(u"mbti-column"_s);
    // The column is maxWidth at most; the cards' shadows get room inside it.
    m_body->setMaximumWidth(maxWidth + 2 * kFrameBleed);
    m_body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(kFrameBleed, kFrameBleed, kFrameBleed, kFrameBleed);
    m_column->setSpacing(14);
    row->addStretch(1);
    // The large stretch gives the column nearly all the width until it reaches its maximum, then
    // the side stretches share the rest. With maxWidth 640 the column stops at 676, and a viewport
    // of 1000 leaves 162 on each side.
    row->addWidget(m_body, 1000, Qt::AlignTop);
    row->addStretch(1);
    m_scroll->setWidget(outer);
    m_close = new TovraGlassIconButton(strokeSvg(Glyph::cross, 2.2), u"关闭"_s, 40, this);
    m_close->setObjectName(u"mbti-close"_s);
    m_close->setToolTip(u"关闭"_s);
    connect(m_close, &Pressable::activated, this, &MbtiFrame::closeRequested);
    // Focus given to the page goes to the close button.
    setFocusProxy(m_close);
}

// Widgets are deleted through the event loop, so a button inside the column can trigger this from
// its own signal.
void MbtiFrame::clear() {
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A widget taken out of the layout is still a child of the body. Hiding it at once
            // keeps it from showing among the new content until it is deleted.
            w->hide();
            w->deleteLater();
        }
        else if (QLayout* l = item->layout()) {
            // Deleting a layout doesn't delete the widgets it manages, so they are taken out
            // first. The layout is its own item and goes with the delete below.
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
}

void MbtiFrame::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    for (QObject* o : children())
        if (auto* bg = qobject_cast<TovraBackground*>(o)) bg->setGeometry(rect());
    m_scroll->setGeometry(rect());
    m_close->move(8, 8 + TovraWindowInsets::top());
    // The button overlaps the scroll view and must stay above it to be seen and clicked.
    m_close->raise();
}

// Each button closes the route with its answer, and the coroutine resumes with that value. After
// the wait neither context nor prefix is used, which matters because both may be gone by then.
QCoro::Task<bool> askQuitTest(QWidget* context, const QString& prefix) {
    Route* route = pushTovraDialog(context, [prefix](Route&) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(prefix + u"-quit-dialog"_s);
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        col->addWidget(heading(u"退出测试？"_s, 18));
        col->addWidget(text(u"本次作答不会保存。"_s, 14, role(&TovraColors::ink2)));
        auto* row = new QHBoxLayout;
        row->addStretch();
        auto* stay = new TovraTextButton(u"继续作答"_s);
        stay->setObjectName(prefix + u"-quit-stay"_s);
        auto* leave = new TovraTextButton(u"退出"_s);
        leave->setObjectName(prefix + u"-quit-leave"_s);
        leave->setColor(TovraContext::c(leave).danger);
        row->addWidget(stay);
        row->addWidget(leave);
        col->addLayout(row);
        auto* dialog = new PaperDialog(body, {.padding = QMargins(24, 22, 24, 16), .maxWidth = 340, .showClose = false});
        dialog->card()->setRadius(AppRadii::modal());
        // The default is the harmless choice, so confirming by keyboard doesn't throw the answers
        // away.
        dialog->setDefaultButton(stay);
        QObject::connect(stay, &Pressable::activated, dialog, [dialog] { tovraCloseRoute(dialog, false); });
        QObject::connect(leave, &Pressable::activated, dialog, [dialog] { tovraCloseRoute(dialog, true); });
        return dialog;
    });
    const QVariant v = co_await tovraAwaitRoute(route);
    // A dialog closed without an answer gives an invalid variant, which counts as staying.
    co_return v.isValid() && v.toBool();
}

// Uses an animation from 0 to 1 with an empty callback purely as a timer.
QCoro::Task<> motionWait(QObject* owner, int ms) {
    QPointer<MotionValue> wait = new MotionValue(owner, [] {}, 0);
    wait->animateTo(1, ms);
    // An animation that has already ended won't emit finished again, so waiting for it would never
    // resume. The pointer is checked again afterwards because the value may have been deleted
    // during the wait.
    if (wait && wait->isRunning()) co_await qCoro(wait.data(), &MotionValue::finished);
    if (wait) wait->deleteLater();
}

namespace {
// Scrolls the bar to target over 240 ms, easing out.
QCoro::Task<> partsScrollTo(QObject* owner, QScrollBar* bar, int target) {
    QPointer<QScrollBar> barRef = bar;
    // The callback needs the value that is still being constructed, so it reaches it through this
    // shared slot, which is null until the assignment. The slot holds a QPointer and doesn't own
    // the value, so there is no ownership cycle.
    auto holder = std::make_shared<QPointer<MotionValue>>();
    *holder = new MotionValue(
        owner,
        [holder, barRef] {
            if (*holder && barRef) barRef->setValue(int(std::round((*holder)->value())));
        },
        bar->value());
    QPointer<MotionValue> run = *holder;
    run->animateTo(target, 240, QEasingCurve(QEasingCurve::OutCubic));
    if (run && run->isRunning()) co_await qCoro(run.data(), &MotionValue::finished);
    // Lands exactly on the target even if the animation was cut short or never ran.
    if (barRef) barRef->setValue(target);
    if (run) run->deleteLater();
}
}  // namespace

QCoro::Task<> bringCardIntoView(QObject* owner, QScrollArea* scroll, QWidget* card) {
    QPointer<QObject> self = owner;
    QScrollBar* bar = scroll->verticalScrollBar();
    const int viewport = scroll->viewport()->height();
    // Measured in the scrolled content's coordinates, so the current scroll position doesn't
    // matter. The card must be a descendant of the scroll area's widget.
    const QPoint top = card->mapTo(scroll->widget(), QPoint(0, 0));
    // With a viewport of 800, a card of 500 and its top at 1000, the free height is 300 and the
    // target is 1000 - 24 = 976. A card taller than the viewport makes the free height negative
    // and scrolls slightly past its top. The clamp keeps cards near either end within the bar's
    // range.
    const int target = std::clamp(int(std::round(top.y() - 0.08 * (viewport - card->height()))), bar->minimum(),
                                  bar->maximum());
    co_await partsScrollTo(owner, bar, target);
    // The owner may have been destroyed while scrolling, and motionWait would use it.
    if (!self) co_return;
    co_await motionWait(owner, 160);
}

QByteArray renderPng(QWidget* w, qreal ratio) {
    QByteArray png;
    {
        // The image is in device pixels: a widget of 420 by 600 at ratio 3 gives 1260 by 1800. The
        // ratio set on the image lets the widget still paint in its own coordinates.
        QImage img(w->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(ratio);
        // A new QImage holds uninitialised memory, so it has to be cleared before drawing.
        img.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, so areas the widget doesn't paint,
        // such as the share card's rounded corners, stay transparent in the PNG.
        w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
    }
    return png;
}

}  // namespace MbtiUi
