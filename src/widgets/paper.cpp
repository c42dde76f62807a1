/*
 * Shows content on a card centred in a see-through, scrollable widget, and builds the yes-or-no
 * question on top of it. The scrolled inner widget has no layout: relayout places the card and the
 * close button by hand, and runs again when the dialog or viewport is resized or the card or
 * content asks for a new layout. The close button and a tap outside both look up the dialog's own
 * route and remove it only while it is active and allows the pop. showTovraConfirm builds such a
 * dialog and waits for its route's result.
 */
#include "widgets/paper.h"

#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/window_insets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kSideRoom = 24;
constexpr int kTopRoom = 32;
constexpr int kCloseArea = 44;
constexpr int kCloseInset = 8;

}  // namespace

PaperDialog::PaperDialog(QWidget* content, const PaperDialogArgs& args, QWidget* parent)
    : QWidget(parent), m_args(args), m_content(content) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::ClickFocus);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout sizes m_inner itself, so the scroll area must not resize it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_inner = new QWidget;
    m_inner->setAutoFillBackground(false);
    m_inner->setAttribute(Qt::WA_NoSystemBackground);
    m_card = new TovraGlass(content, AppRadii::modal(), TovraGlassMaterial::regular, m_inner);
    m_card->setPadding(args.padding);
    m_card->setObjectName(QStringLiteral("paperCard"));
    if (args.showClose) {
        m_close = new TovraGlassIconButton(strokeSvg(QStringLiteral("<path d=\"M18 6 6 18\"/><path d=\"m6 6 12 12\"/>")),
                                           QStringLiteral("关闭"), 32, m_inner);
        m_close->setIconColor(TovraContext::c(this).inkSoft);
        m_close->setActive(true);
        connect(m_close, &Pressable::activated, this, &PaperDialog::closeByButton);
    }
    m_scroll->setWidget(m_inner);
    // setWidget fills the widget's background; the dialog is see-through
    // around its card.
    m_inner->setAutoFillBackground(false);
    // The filters go in last, once the scroll area, the inner widget and the card that relayout
    // uses without null checks all exist.
    m_scroll->viewport()->installEventFilter(this);
    m_card->installEventFilter(this);
    if (content) content->installEventFilter(this);
}

void PaperDialog::setDefaultButton(Pressable* button) {
    // The action may outlive the button, so it holds a guarded pointer: Enter then does nothing
    // once the button is deleted, or while it is inactive. This replaces an action given to
    // setDefaultAction, as both share m_default.
    QPointer<Pressable> b(button);
    m_default = [b] {
        if (b && b->isActive()) emit b->activated();
    };
}

// Mapping through the parents takes in the scroll position and the title band inset, so the
// rectangle is where the card shows now, and may reach beyond the visible area.
QRect PaperDialog::cardRect() const { return QRect(m_card->mapTo(this, QPoint(0, 0)), m_card->size()); }

bool PaperDialog::eventFilter(QObject* watched, QEvent* e) {
    // The card follows its content's size and the window's.
    if ((watched == m_scroll->viewport() && e->type() == QEvent::Resize) ||
        ((watched == m_content || watched == m_card) && e->type() == QEvent::LayoutRequest))
        relayout();
    return QWidget::eventFilter(watched, e);
}

void PaperDialog::relayout() {
    const QSize view = m_scroll->viewport()->size();
    // At least 24 pixels stay free on each side: with the default maximum of 376, a view 400 wide
    // gives a card of 352 and one 800 wide gives 376. The outer max keeps a very narrow view from
    // giving a negative width.
    const int w = std::max(0, std::min(m_args.maxWidth, view.width() - 2 * kSideRoom));
    const int h = m_card->hasHeightForWidth() ? m_card->heightForWidth(w) : m_card->sizeHint().height();
    // The inner widget fills the view or outgrows it. In a view 500 high, a card of 300 is centred
    // at y = 100, while a card of 600 makes the inner widget 664 high, which scrolls with 32 above
    // and below the card.
    const int innerH = std::max(view.height(), h + 2 * kTopRoom);
    m_inner->resize(view.width(), innerH);
    const QRect card((view.width() - w) / 2, (innerH - h) / 2, w, h);
    m_card->setGeometry(card);
    if (m_close) {
        // QRect::right() is the last column inside the card, hence the + 1. For a card spanning
        // columns 0 to 375 the area starts at 324 and ends at 367, leaving 8 columns free; the
        // button is centred in it at its own size.
        const QRect area(card.right() - kCloseInset - kCloseArea + 1, card.top() + kCloseInset, kCloseArea, kCloseArea);
        const QSize b = m_close->sizeHint();
        m_close->setGeometry(QRect(area.topLeft() + QPoint((kCloseArea - b.width()) / 2, (kCloseArea - b.height()) / 2), b));
        m_close->raise();
    }
}

void PaperDialog::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The card scrolls and centres below the window's title band.
    m_scroll->setGeometry(rect().adjusted(0, TovraWindowInsets::top(), 0, 0));
    relayout();
}

void PaperDialog::closeByButton() {
    Navigator* nav = Navigator::of(this);
    Route* r = nav ? nav->routeOf(this) : nullptr;
    // Unlike a tap outside, the button does not look at barrierDismissible, so it also closes a
    // dialog that such taps leave open.
    if (!r || !r->isActive()) return;
    // The content's pop guard may refuse.
    if (!r->allowsPop()) return;
    nav->removeRoute(r);
}

void PaperDialog::mousePressEvent(QMouseEvent* e) {
    e->accept();
    m_down = e->position();
}

void PaperDialog::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    // A release counts only after a press recorded here, and each press is used up by one release.
    if (!m_down) return;
    const QPointF down = *m_down;
    m_down.reset();
    const QPointF up = e->position();
    // The distance is straight-line: 10 across and 10 down is about 14.1, already over the limit
    // of 14.
    if (std::hypot(up.x() - down.x(), up.y() - down.y()) > kTapSlop) return;  // a drag or a scroll
    // Before the first layout the card is empty and contains no point, so without the size check
    // every tap would count as outside.
    if (m_card->size().isEmpty() || cardRect().contains(up.toPoint())) return;
    Navigator* nav = Navigator::of(this);
    Route* r = nav ? nav->routeOf(this) : nullptr;
    // A must-confirm dialog stays.
    if (!r || !r->isActive() || !r->options().barrierDismissible || !r->allowsPop()) return;
    nav->removeRoute(r);
}

bool PaperDialog::event(QEvent* e) {
    // The close cross follows the palette of the dialog.
    if (e->type() == TovraContext::skinChangeEvent() && m_close) m_close->setIconColor(TovraContext::c(this).inkSoft);
    return QWidget::event(e);
}

void PaperDialog::keyPressEvent(QKeyEvent* e) {
    // Enter on the number pad carries KeypadModifier and still counts as plain; with Shift, Ctrl
    // or Alt held the key goes on to the base class.
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_default) {
        e->accept();
        m_default();
        return;
    }
    QWidget::keyPressEvent(e);
}


QCoro::Task<bool> showTovraConfirm(const QWidget* context, TovraConfirmArgs args) {
    // The builder keeps its own copy of the arguments, so it does not depend on the caller's
    // strings. Both buttons close the route through content, with false or true as the result.
    auto build = [args](Route&) -> QWidget* {
        auto* content = new QWidget;
        content->setObjectName(args.objectName);
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        col->addWidget(new TovraTextView(args.title, [](const QWidget* w) { return TovraContext::heading(w, {.size = 19}); },
                                         {.alignment = Qt::AlignHCenter | Qt::AlignTop}));
        col->addWidget(new TovraTextView(args.text, [](const QWidget* w) {
            const TovraColors c = TovraContext::c(w);
            return TovraContext::body(c, {.color = c.ink2, .height = 1.55, .size = 14});
        }, {.alignment = Qt::AlignHCenter | Qt::AlignTop}));
        col->addSpacing(8);
        auto* cancel = new AccentButton(args.cancel);
        cancel->setOutline(true);
        cancel->setHeight(48);
        auto* ok = new AccentButton(args.confirm);
        ok->setDanger(args.danger);
        ok->setHeight(48);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(cancel, 1);
        row->addWidget(ok, 1);
        col->addLayout(row);
        QObject::connect(cancel, &Pressable::activated, content, [content] { tovraCloseRoute(content, false); });
        QObject::connect(ok, &Pressable::activated, content, [content] { tovraCloseRoute(content, true); });
        // With no close button the top padding can be smaller than the default 40.
        auto* paper = new PaperDialog(content, {.padding = QMargins(24, 28, 24, 24), .maxWidth = 376, .showClose = false});
        // Cancel is both the default action and the focused control, so a plain Enter answers no,
        // even when the confirming button is not marked as dangerous.
        paper->setDefaultButton(cancel);
        cancel->setFocus();
        return paper;
    };
    const QVariant result = co_await showTovraDialog(context, build);
    // Only a real bool counts. A route closed without a result gives an invalid QVariant and so
    // false, and the type check also keeps out values that toBool would convert, such as a
    // non-zero number.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}
