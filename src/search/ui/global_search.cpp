/*
 * Paints the search field and its floating panel, and passes keys, focus, taps and hovers to a
 * GlobalSearchController that decides what they lead to. The controller answers with signals:
 * opened puts a panel on a navigator's overlay, changed has it rebuilt and placed again, closed
 * lets it fade out. Field and panel have different parents, so the field measures itself, moves
 * the panel to match, and watches its ancestors and the application while the panel is open. A new
 * panel goes through rebuild, place and enter in that order, since each step uses what the one
 * before it set.
 */
#include "search/ui/global_search.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "app/assistant_entry.h"
#include "app/feature_entries.h"
#include "app/resource_open.h"
#include "coin/ui/coin_dialog.h"
#include "account/ui/me_page.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/motion_views.h"
#include "widgets/pressable.h"
#include "widgets/text_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kRadius = 14;
// One cubic segment from (0, 0) to (1, 1) that climbs fast and settles slowly. It is built on
// first use and shared by the panel's entry and exit.
const QEasingCurve& easeOutQuint() {
    static const QEasingCurve c = [] {
        QEasingCurve e(QEasingCurve::BezierSpline);
        e.addCubicBezierSegment(QPointF(0.23, 1.0), QPointF(0.32, 1.0), QPointF(1, 1));
        return e;
    }();
    return c;
}

// The dashed outline: 7 px dashes every 12 px along the rounded rectangle.
class SearchOutline : public QWidget {
public:
    // The outline covers the whole field and is raised above the line edit, so it has to let the
    // mouse through or the field could not be clicked.
    explicit SearchOutline(GlobalSearch* field) : QWidget(field), m_field(field) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The pen is 1.2 wide and reaches 0.6 to each side of the path; the 0.75 inset keeps the
        // whole stroke inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
        const double length = path.length();
        QPen pen(m_field->outlineColor(), 1.2);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        // Each pass draws 7 px and skips 5. The last dash is cut at the end of the path: with a
        // length of 100 it runs from 96 to 100 instead of 103.
        for (double at = 0; at < length; at += 12) {
            const double end = std::min(at + 7, length);
            QPainterPath dash;
            // Seven points per dash let it bend with the rounded corners. percentAtLength is
            // needed because on curves pointAtPercent does not advance evenly with distance.
            const int steps = 6;
            for (int i = 0; i <= steps; ++i) {
                const QPointF pt = path.pointAtPercent(path.percentAtLength(at + (end - at) * i / steps));
                if (i == 0) dash.moveTo(pt);
                else dash.lineTo(pt);
            }
            p.drawPath(dash);
        }
    }

private:
    GlobalSearch* m_field;
};

// The clear button: the cross at 14 px in inkSoft.
class ClearButton : public Pressable {
public:
    explicit ClearButton(QWidget* parent) : Pressable(parent) {
        setActive(true);
        // The button must not take the focus when clicked, or the line edit would get a FocusOut
        // and report it to the controller.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(28, 28);
        setAccessibleName(u"清空输入"_s);
        setObjectName(u"globalSearchClear"_s);
        PressableStyle s;
        s.radius = 14;
        s.hoverLift = 0;
        s.hoverShadow = false;
        setStyle(s);
    }

protected:
    void paintContent(QPainter& p) override {
        const QRectF r(7, 7, 14, 14);
        AppIcon::paint(p, r, strokeSvg(u"<path d=\"M18 6 6 18\"/><path d=\"m6 6 12 12\"/>"_s),
                       TovraContext::c(this).inkSoft);
    }
};

// One row of the panel: tag box, title and subtitle.
class SearchRowWidget : public Pressable {
public:
    // The index is the row's place in the controller's rows(), not in the search index. It holds
    // only for the list the widget was built from, so rebuild makes new widgets when the rows
    // differ.
    SearchRowWidget(GlobalSearchController* ctl, int index, SearchRowText text, QWidget* parent)
        : Pressable(parent), m_ctl(ctl), m_index(index), m_text(std::move(text)) {
        setActive(true);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(u"globalSearchRow"_s);
        setAccessibleName(m_text.title);
        setAccessibleDescription(m_text.subtitle);
        PressableStyle s;
        s.pressedScale = 1;
        s.hoverLift = 0;
        s.hoverShadow = false;
        setStyle(s);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(rowHeight());
        connect(this, &Pressable::activated, this, [this] { m_ctl->run(m_index); });
    }
    // 10 px above and below, the title line, and with a subtitle 2 px more plus its line. Lines of
    // 16.9 and 14.3 give 53.2, rounded up to 54 so nothing is clipped. paintContent uses the same
    // 10 and 2, so change them together.
    int rowHeight() const {
        const TovraColors c = TovraContext::c(this);
        double h = 20 + titleStyle(c).lineHeight();
        if (!m_text.subtitle.isEmpty()) h += 2 + subStyle(c).lineHeight();
        return int(std::ceil(h));
    }
    const SearchRowText& text() const { return m_text; }

protected:
    static TovraTextStyle titleStyle(const TovraColors& c) { return TovraContext::body(c, {.color = c.ink, .size = 13, .weight = 700}); }
    static TovraTextStyle subStyle(const TovraColors& c) { return TovraContext::body(c, {.color = c.inkSoft, .size = 11}); }
    // The row keeps no hover state of its own for the fill: it reports its index, and paintContent
    // compares that index with the controller's highlight, which the arrow keys also work through.
    void enterEvent(QEnterEvent* e) override {
        Pressable::enterEvent(e);
        m_ctl->hover(m_index);
    }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_ctl->highlight() == m_index) p.fillRect(rect(), c.surface2);
        // The tag.
        const TovraTextStyle tag = TovraContext::body(c, {.color = c.ink2, .size = 9});
        const double tagH = tag.lineHeight() + 8;
        // The tag box spans 12 to 55, so the text starts at 65 and, with 12 px kept free on the
        // right, a 400 px row leaves it 323 px.
        const QRectF box(12, (height() - tagH) / 2, 43, tagH);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface2);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), AppRadii::xs(), AppRadii::xs());
        TovraText::paint(p, box, m_text.tag, tag, {.alignment = Qt::AlignCenter, .maxLines = 1});
        // Title and subtitle.
        const double x = box.right() + 10, w = width() - 12 - x;
        const TovraTextStyle ts = titleStyle(c), ss = subStyle(c);
        double y = 10;
        TovraText::paint(p, QRectF(x, y, w, ts.lineHeight()), m_text.title, ts, {.maxLines = 1, .wrap = false});
        y += ts.lineHeight() + 2;
        if (!m_text.subtitle.isEmpty())
            TovraText::paint(p, QRectF(x, y, w, ss.lineHeight()), m_text.subtitle, ss, {.maxLines = 1, .wrap = false});
    }

private:
    GlobalSearchController* m_ctl;
    int m_index;
    SearchRowText m_text;
};

}  // namespace

// The actions may be run after the widget they were made for is gone, so each closure holds a
// QPointer rather than a plain pointer. The feature helper wraps one FeatureEntry in such a
// guarded closure.
SearchActions searchActionsFor(QWidget* context) {
    QPointer<QWidget> at(context);
    auto feature = [at](FeatureEntry e) {
        return [at, e] {
            if (at) openFeature(e, at);
        };
    };
    SearchActions a;
    // A web page can still open once the widget is gone: the root navigator then stands in for it.
    a.openWebPage = [at](const QString& url, const QString& title) {
        QWidget* w = at ? at.data() : Navigator::root();
        openTovraPage(w, url, title);
    };
    a.pushRoute = [at](const QString& route) {
        if (Navigator* nav = Navigator::of(at)) nav->pushNamed(route);
    };
    a.showMeSidebar = [at] {
        if (at) showMeSidebar(at);
    };
    a.showFortune = feature(FeatureEntry::fortune);
    a.showWeather = feature(FeatureEntry::weather);
    a.showPomodoro = feature(FeatureEntry::pomodoro);
    a.showLantern = feature(FeatureEntry::lantern);
    a.showAppreciation = [at] {
        if (at) showAppreciationSheet(at);
    };
    a.showAssistant = [at] {
        if (at) showAiChat(at);
    };
    a.showCoin = [at] {
        if (at) showCoinSheet(at);
    };
    a.openTool = [at](const ToolItem& t) {
        if (at) openTovraTool(at, t);
    };
    a.openResource = [at](const QString& title, const QString& url) {
        if (at) openTovraResource(at, title, url);
    };
    return a;
}

// ---------------------------------------------------------------- field

GlobalSearch::GlobalSearch(const QString& hint, QWidget* parent) : QWidget(parent) {
    setObjectName(u"globalSearch"_s);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The index is built once, here, so whether it holds the lantern entry depends on the event's
    // clock at the moment the field is constructed.
    m_ctl = new GlobalSearchController(buildSearchIndex(), this);
    m_ctl->setActions(searchActionsFor(this));

    // Siblings stack in the order they are created, so the glass comes first to lie behind the
    // line edit, the clear button and the outline.
    auto* glass = new TovraGlassPanel(nullptr, kRadius, TovraGlassMaterial::regular, this);
    glass->setReadableText(false);
    glass->setWhiteVeil(false);
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_glass = glass;
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(u"globalSearchInput"_s);
    m_edit->setAccessibleName(u"全站搜索"_s);
    m_edit->setPlaceholderText(hint);
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(u"QLineEdit { background: transparent; border: none; padding: 0 0 1px 0; }"_s);
    m_edit->installEventFilter(this);
    // Focus given to the field as a whole lands in the line edit, whose focus events drive the
    // controller.
    setFocusProxy(m_edit);
    m_clear = new ClearButton(this);
    m_outline = new SearchOutline(this);

    // textChanged also fires for setText, so a textReset from the controller comes back through
    // here and refreshes the font and the clear button. The exchange ends by itself because
    // QLineEdit stays silent when the text is the same.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Every change rebuilds the rows; only a focused field opens the panel.
        if (m_edit->hasFocus()) m_ctl->textEdited(t);
        else m_ctl->syncText(t);
        refresh();
    });
    connect(m_edit, &QLineEdit::returnPressed, m_ctl, &GlobalSearchController::submit);
    connect(m_clear, &Pressable::activated, m_ctl, &GlobalSearchController::clearText);
    connect(m_ctl, &GlobalSearchController::textReset, m_edit, &QLineEdit::setText);
    connect(m_ctl, &GlobalSearchController::focusRequested, this, [this] { m_edit->setFocus(Qt::OtherFocusReason); });
    connect(m_ctl, &GlobalSearchController::unfocusRequested, this, [this] { m_edit->clearFocus(); });
    connect(m_ctl, &GlobalSearchController::opened, this, &GlobalSearch::opened);
    connect(m_ctl, &GlobalSearchController::closed, this, &GlobalSearch::closed);
    // rebuild must come before place, which reads the content height that rebuild may have
    // changed. A panel on its way out keeps the rows it had.
    connect(m_ctl, &GlobalSearchController::changed, this, [this] {
        if (m_panel && !m_panel->isLeaving()) {
            m_panel->rebuild();
            place();
        }
    });
    refresh();
}

// The panel is not a child of the field but holds a plain pointer to the field's controller, so it
// is deleted here, before the controller goes with the field's children. The application filter
// and the ancestors' filters are taken off first.
GlobalSearch::~GlobalSearch() {
    m_ctl->setMounted(false);
    watchAncestors(false);
    if (m_appFilter) qApp->removeEventFilter(this);
    if (m_panel) delete m_panel.data();
}

QColor GlobalSearch::outlineColor() const {
    const TovraColors c = TovraContext::c(this);
    return m_edit && m_edit->hasFocus() ? c.accent : c.line2;
}

// Runs at construction, on each text change and on a skin change, because the font weight and the
// clear button follow the text while the colours follow the skin.
void GlobalSearch::refresh() {
    const TovraColors c = TovraContext::c(this);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, c.ink);
    pal.setColor(QPalette::PlaceholderText, c.inkSoft);
    pal.setColor(QPalette::Highlight, c.hl);
    pal.setColor(QPalette::HighlightedText, c.ink);
    pal.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(pal);
    // Typed text is bold, the hint regular.
    m_edit->setFont(TovraContext::body(c, {.color = c.ink, .size = 14, .weight = m_edit->text().isEmpty() ? 400 : 700}).font());
    m_clear->setVisible(!m_edit->text().isEmpty());
    m_outline->update();
}

void GlobalSearch::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_glass->setGeometry(rect());
    // The 44 px on the right hold the 28 px clear button with 8 px on either side. At a width of
    // 400 the text runs from 18 to 356 and the button from 364 to 392. The max keeps a very narrow
    // field from getting a negative width.
    m_edit->setGeometry(18, 0, std::max(0, width() - 18 - 44), height());
    m_clear->move(width() - 8 - m_clear->width(), (height() - m_clear->height()) / 2);
    m_outline->setGeometry(rect());
    m_outline->raise();
    place();
}

void GlobalSearch::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // The panel sits on an overlay and would stay on screen when the field's page is hidden, so it
    // is closed explicitly.
    if (m_ctl->isOpen()) m_ctl->closePanel();
}

bool GlobalSearch::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) refresh();
    return QWidget::event(e);
}

// Serves three sources: the line edit at all times and, while a panel is open, the ancestors and
// the whole application. Up, Down and Escape are swallowed so the line edit does not act on them
// too; everything else passes on. Return is not handled here but through returnPressed.
bool GlobalSearch::eventFilter(QObject* o, QEvent* e) {
    if (o == m_edit) {
        switch (e->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Down) {
                m_ctl->moveDown();
                return true;
            }
            if (k->key() == Qt::Key_Up) {
                m_ctl->moveUp();
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                m_ctl->escape();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
            m_outline->update();
            m_ctl->focusChanged(true);
            break;
        case QEvent::FocusOut:
            m_outline->update();
            m_ctl->focusChanged(false);
            break;
        case QEvent::MouseButtonPress: m_ctl->tapped(); break;
        default: break;
        }
        return false;
    }
    // The application filter also sees objects that are not widgets, such as windows, hence the
    // type check before the cast.
    if (e->type() == QEvent::MouseButtonPress && o->isWidgetType()) {
        // A press outside the field and its panel takes the focus away.
        auto* w = static_cast<QWidget*>(o);
        // The panel has to be tested separately because it is no descendant of the field. The
        // press itself is not swallowed, so whatever was clicked still reacts.
        const bool inside = w == this || isAncestorOf(w) || (m_panel && (w == m_panel || m_panel->isAncestorOf(w)));
        if (!inside && m_edit->hasFocus()) m_edit->clearFocus();
        return false;
    }
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize) place();
    return false;
}

// Moving an ancestor shifts the field on screen without sending the field a Move, so each parent
// up to and including the nearest Navigator is filtered. The old list is released first, which
// makes repeated calls harmless, and it holds QPointers because an ancestor may be destroyed
// meanwhile.
void GlobalSearch::watchAncestors(bool on) {
    for (const QPointer<QObject>& w : std::as_const(m_watched))
        if (w) w->removeEventFilter(this);
    m_watched.clear();
    if (!on) return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
        if (qobject_cast<Navigator*>(w)) break;
    }
}

// Prefers the root navigator, and takes the nearest one when there is no root or the field is not
// visible. Without either, no panel is made.
void GlobalSearch::opened() {
    Navigator* nav = Navigator::root();
    if (!nav || !isVisible()) nav = Navigator::of(this);
    if (!nav) return;
    if (m_panel) {
        // A panel still fading out finishes on its own; the new one starts fresh.
        m_panel->leave();
        m_panel = nullptr;
    }
    auto* panel = new GlobalSearchPanel(m_ctl);
    nav->addOverlay(panel, false);
    // A click in the panel meets the field (through the proxy) while Qt looks
    // for a widget to focus, so the field keeps its focus.
    panel->setFocusProxy(m_edit);
    // m_panel is set before place, which does nothing without it. The panel is filled before it is
    // placed, for its height, and placed before enter, whose slide is a share of that height.
    m_panel = panel;
    panel->rebuild();
    place();
    panel->enter();
    watchAncestors(true);
    if (!m_appFilter) {
        qApp->installEventFilter(this);
        m_appFilter = true;
    }
}

// Undoes what opened installed. m_panel is dropped at once, so panel() returns null while the old
// panel finishes its fade and deletes itself.
void GlobalSearch::closed() {
    watchAncestors(false);
    if (m_appFilter) {
        qApp->removeEventFilter(this);
        m_appFilter = false;
    }
    if (!m_panel) return;
    m_panel->leave();
    m_panel = nullptr;
}

// The side and the maximum height are worked out in window coordinates, the final geometry in the
// host's. mapTo needs the host to be an ancestor of the field.
void GlobalSearch::place() {
    if (!m_panel || !m_panel->parentWidget() || !isVisible()) return;
    QWidget* host = m_panel->parentWidget();
    const QPoint top = mapTo(window(), QPoint(0, 0));
    const SearchPanelPlacement p = measureSearchPanel(top.y(), height(), width(), window()->height());
    m_panel->setPlacement(p);
    const int h = std::min(m_panel->contentHeight(), int(p.maxHeight));
    const QPoint at = mapTo(host, QPoint(0, 0));
    // There are 8 px between field and panel. A field at y 100 and 44 high puts a panel below it
    // at 152; a 200 px panel above a field at y 400 starts at 192.
    const int y = p.below ? at.y() + height() + 8 : at.y() - 8 - h;
    m_panel->setGeometry(at.x(), y, width(), h);
}

// ---------------------------------------------------------------- panel

GlobalSearchPanel::GlobalSearchPanel(GlobalSearchController* ctl, QWidget* parent) : QWidget(parent), m_ctl(ctl) {
    setObjectName(u"globalSearchPanel"_s);
    setFocusPolicy(Qt::NoFocus);
    auto* glass = new TovraGlassPanel(nullptr, AppRadii::card(), TovraGlassMaterial::regular, this);
    glass->setReadableText(false);
    glass->setWhiteVeil(false);
    m_glass = glass;
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // layoutRows sizes the list itself, so it can grow taller than the viewport and scroll.
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_scrollArea = scroll;
    m_list = new QWidget;
    scroll->setWidget(m_list);
    // setWidget turns the fill on; the glass below shows through.
    m_list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    m_t = new MotionValue(this, [this] { applyLook(); }, 0);
}

int GlobalSearchPanel::contentHeight() const { return m_contentHeight; }

void GlobalSearchPanel::layoutRows() {
    // Rows stack top to bottom with 8 px above and below the list (6 of them
    // are the scroll area's inset).
    const int w = std::max(1, width() > 0 ? width() : m_placement.width > 0 ? int(m_placement.width) : 400);
    int y = 2;
    for (QWidget* child : std::as_const(m_items)) {
        // Rows and the header have a fixed height and are taken as they are. The word-wrapped note
        // depends on the width, so its height is asked for w.
        const int h = child->minimumHeight() == child->maximumHeight() ? child->minimumHeight()
                      : child->hasHeightForWidth()                      ? child->heightForWidth(w)
                                                                        : child->sizeHint().height();
        child->setGeometry(0, y, w, h);
        y += h;
    }
    m_list->resize(w, y + 2);
    // The 12 is the scroll area's inset of 6 at top and bottom. Three rows of 50 make a list of
    // 154 and a content height of 166; no items give 16, the value m_contentHeight starts with.
    m_contentHeight = y + 2 + 12;
}

void GlobalSearchPanel::rebuild() {
    const bool header = m_ctl->showsHistoryHeader();
    const QString noteText = m_ctl->note();
    // When rows, header and note are as last built, the widgets stay and are just repainted, which
    // is enough for a moved highlight. m_built is needed because an empty first list would
    // otherwise look already built.
    if (m_built && m_builtRows == m_ctl->rows() && m_builtHeader == header && m_builtNote == noteText) {
        for (Pressable* p : std::as_const(m_rowWidgets)) p->update();
        if (m_ctl->highlight() >= 0 && m_ctl->highlight() < m_rowWidgets.size())
            static_cast<QScrollArea*>(m_scrollArea)->ensureWidgetVisible(m_rowWidgets[m_ctl->highlight()], 0, 0);
        return;
    }
    m_built = true;
    m_builtRows = m_ctl->rows();
    m_builtHeader = header;
    m_builtNote = noteText;
    // deleteLater, since this may run inside a signal from one of these widgets. They are hidden
    // right away so they do not show among the new rows until then.
    for (QWidget* w : std::as_const(m_items)) {
        w->hide();
        w->deleteLater();
    }
    m_items.clear();
    m_rowWidgets.clear();
    if (header) {
        auto* headerRow = new QWidget(m_list);
        headerRow->setObjectName(u"globalSearchHeader"_s);
        auto* row = new QHBoxLayout(headerRow);
        row->setContentsMargins(14, 5, 8, 5);
        row->addWidget(new TovraLabel(u"最近搜索"_s, TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; }), headerRow));
        row->addStretch();
        auto* clear = new TovraTextButton(u"清空"_s, headerRow);
        clear->setObjectName(u"globalSearchClearHistory"_s);
        clear->setFontSize(11);
        clear->setBold(false);
        clear->setColor(TovraContext::c(this).accent);
        clear->setFocusPolicy(Qt::NoFocus);
        connect(clear, &Pressable::activated, m_ctl, &GlobalSearchController::clearHistory);
        row->addWidget(clear);
        // A fixed height makes layoutRows take this value directly.
        headerRow->setFixedHeight(headerRow->sizeHint().height());
        // Children added to a parent that is already visible stay hidden until shown.
        headerRow->show();
        m_items.append(headerRow);
    }
    const QList<SearchRow>& rows = m_ctl->rows();
    for (int i = 0; i < rows.size(); ++i) {
        auto* w = new SearchRowWidget(m_ctl, i, searchRowText(m_ctl->index(), rows[i]), m_list);
        w->show();
        m_items.append(w);
        // The highlight counts rows alone, so it is looked up in m_rowWidgets; m_items also holds
        // the header and the note.
        m_rowWidgets.append(w);
    }
    if (!noteText.isEmpty()) {
        auto* n = new TovraLabel(noteText, TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }), m_list);
        n->setObjectName(u"globalSearchNote"_s);
        n->setWordWrap(true);
        n->setContentsMargins(14, 10, 14, 12);
        n->show();
        m_items.append(n);
    }
    // The rows need their positions before the scroll area can bring one into view.
    layoutRows();
    // Keep the highlighted row in view.
    if (m_ctl->highlight() >= 0 && m_ctl->highlight() < m_rowWidgets.size())
        static_cast<QScrollArea*>(m_scrollArea)->ensureWidgetVisible(m_rowWidgets[m_ctl->highlight()], 0, 0);
    for (Pressable* p : std::as_const(m_rowWidgets)) p->update();
}

void GlobalSearchPanel::enter() {
    m_leaving = false;
    m_t->animate(0, 1, GlobalSearchController::kOpenMs, easeOutQuint());
    // Applies the starting look now, so the panel is not painted fully opaque before the animation
    // moves.
    applyLook();
}

// Later calls return early, and clicks pass through during the fade. A panel that has not begun to
// appear has nothing to fade and is deleted directly. The QPointer covers a panel destroyed before
// its animation ends.
void GlobalSearchPanel::leave() {
    if (m_leaving) return;
    m_leaving = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!m_t->isRunning() && m_t->value() <= 0) {
        deleteLater();
        return;
    }
    QPointer<GlobalSearchPanel> self(this);
    m_t->animateTo(0, GlobalSearchController::kCloseMs, easeOutQuint(), [self] {
        if (self) self->deleteLater();
    });
}

void GlobalSearchPanel::applyLook() {
    const double t = m_t->value();
    MotionLook look;
    look.opacity = std::clamp(t, 0.0, 1.0);
    // The slide is 6% of the height, fading to nothing: a 300 px panel at t = 0.5 is 9 px off. The
    // sign makes the panel come out from the field's side, downwards when below and upwards when
    // above.
    const double slide = (1 - t) * 0.06 * height();
    look.offset = QPointF(0, m_placement.below ? -slide : slide);
    applyMotionLook(this, look);
}

void GlobalSearchPanel::paintEvent(QPaintEvent*) {
    // Flat glass has no backdrop blur: a sheet-coloured base under it keeps
    // the page's text from showing through the rows.
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor base = c.sheet();
    base.setAlphaF(0.9);
    p.setPen(Qt::NoPen);
    p.setBrush(base);
    const double r = AppRadii::card();
    p.drawRoundedRect(QRectF(rect()), r, r);
}

void GlobalSearchPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_glass->setGeometry(rect());
    // The list scrolls inside the rounded ends, not under them.
    m_scrollArea->setGeometry(rect().adjusted(0, 6, 0, -6));
    // Row widths and the note's wrapped height depend on the new width.
    layoutRows();
}
