/*
 * Builds a vertical navigation rail from small custom-painted widgets set in a glass panel. The
 * constructor creates and wires everything once; later calls change only the title and the
 * selection. Text styles are made by the caller's function at paint time, from the colours current
 * at that moment. Clicks leave as signals and do not move the selection by themselves, so the
 * owner answers `selected` with setSelectedId.
 */
#include "widgets/module_rail.h"

#include <QDate>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/desktop_visual.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_button.h"

namespace {

const char* kBack = "<path d=\"M19 12H5\"/><path d=\"M12 19l-7-7 7-7\"/>";
const char* kSparkle =
    "<path d=\"M12 3l1.9 5.8a2 2 0 0 0 1.3 1.3L21 12l-5.8 1.9a2 2 0 0 0-1.3 1.3L12 21l-1.9-5.8a2 2 0 0 0-1.3-1.3L3 12l5.8-1.9a2 2 0 0 0 1.3-1.3L12 3z\"/>";

// A line of text in a style made at paint time (palette changes follow).
class RailText : public QWidget {
public:
    RailText(QString text, std::function<TovraTextStyle(const QWidget*)> style, QWidget* parent)
        : QWidget(parent), m_text(std::move(text)), m_style(std::move(style)) {
        // The height is taken from the style once, rounded up so that a fractional line height
        // such as 31.2 gives 32 and is not clipped.
        setFixedHeight(int(std::ceil(m_style(this).lineHeight())));
        setAccessibleName(m_text);
    }
    void setText(const QString& t) {
        m_text = t;
        setAccessibleName(t);
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        TovraText::paint(p, QRectF(rect()), m_text, m_style(this), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    }
    bool event(QEvent* e) override {
        // A repaint is enough on a skin change, because paintEvent asks m_style for its colours
        // afresh.
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }

private:
    QString m_text;
    std::function<TovraTextStyle(const QWidget*)> m_style;
};

}  // namespace

// One row of the rail: icon and label, the selected one on an accent fill.
class ModuleRailButton : public Pressable {
public:
    ModuleRailButton(const ModuleRailItem& item, bool assistant, ModuleRail::TextStyleMaker style, std::optional<QColor> selColor,
                     QWidget* parent)
        : Pressable(parent), m_item(item), m_assistant(assistant), m_style(std::move(style)), m_selColor(selColor) {
        // The radius is chosen at construction and kept by the pressable style; paintContent reads
        // it back so that the accent fill has the same corners.
        const double r = assistant ? AppRadii::small() : (TovraDesktopVisual::active() ? 32 : 12);
        setStyle({.pressedScale = 0.96, .radius = r, .hoverLift = 2});
        setActive(true);
        setAccessibleName(item.label);
        setObjectName(QStringLiteral("rail-") + item.id);
        // 48 pixels for the assistant entry and 52 for a module row.
        setFixedHeight(assistant ? 12 + 24 + 12 : 14 + 24 + 14);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_sel = new MotionValue(static_cast<QWidget*>(this), 0.0);
    }
    // Two things change at different speeds: m_sel fades the accent fill, while m_on switches the
    // ink and the weight at once.
    void setSelected(bool on, bool animate) {
        if (animate) m_sel->animateTo(on ? 1 : 0, TovraMotion::guard(160), TovraCurves::softOut());
        else m_sel->jumpTo(on ? 1 : 0);
        m_on = on;
        update();
    }
    bool isOn() const { return m_on; }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = pressableStyle().radius.value_or(12);
        QColor fill = c.accent;
        // The fill is faint even when fully on, with alpha 30 of 255. Halfway through the fade it
        // is 15, and a value that truncates to 0 skips the drawing.
        fill.setAlpha(int(30 * m_sel->value()));
        if (fill.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), r, r);
        }
        const QColor sel = m_selColor.value_or(c.accentInk);
        // The assistant entry ignores m_on and keeps the accent ink.
        const QColor iconColor = m_assistant ? c.accentInk : m_on ? sel : c.inkSoft;
        const double cy = height() / 2.0;
        AppIcon::paint(p, QRectF(16, cy - 10, 20, 20), strokeSvg(m_item.svg, 1.9), iconColor);
        const TovraTextStyle ts = m_assistant ? m_style(this, 18, 700, c.accentInk)
                                              : m_style(this, 18, m_on ? 700 : 400, m_on ? sel : c.ink2);
        // The label starts at 50, after the icon and its gap, and stops 8 short of the right edge.
        // A row 162 wide leaves it 104.
        TovraText::paint(p, QRectF(16 + 20 + 14, 0, width() - 50 - 8, height()), m_item.label, ts,
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    }

private:
    ModuleRailItem m_item;
    bool m_assistant;
    ModuleRail::TextStyleMaker m_style;
    std::optional<QColor> m_selColor;
    MotionValue* m_sel;
    bool m_on = false;
};

QString ModuleRail::dateLine(const QDate& d) {
    static const QStringList week = {"一", "二", "三", "四", "五", "六", "日"};
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one. The date must be
    // valid, as QDate returns 0 for an invalid one.
    return QStringLiteral("%1 月 %2 日 · 周").arg(d.month()).arg(d.day()) + week[d.dayOfWeek() - 1];
}

ModuleRail::ModuleRail(const QString& title, const QList<ModuleRailItem>& items, const QString& selectedId, const QString& footer,
                       std::optional<QColor> selectedColor, TextStyleMaker textStyle, QWidget* parent)
    : QWidget(parent), m_selected(selectedId) {
    setObjectName(QStringLiteral("ModuleRail"));
    setFixedWidth(kWidth + kFrameLeft);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* back = new TovraGlassIconButton(strokeSvg(QString::fromLatin1(kBack), 2.2), QStringLiteral("返回"), 34, body);
    m_back = back;
    col->addWidget(back, 0, Qt::AlignLeft);
    col->addSpacing(18);
    auto* titleText = new RailText(title, [textStyle](const QWidget* w) { return textStyle(w, 26, 700, TovraContext::c(w).ink); }, body);
    m_title = titleText;
    col->addWidget(titleText);
    col->addSpacing(4);
    col->addWidget(new RailText(dateLine(Clock::now().date()),
                                [textStyle](const QWidget* w) { return textStyle(w, 12, 400, TovraContext::c(w).inkSoft); }, body));
    col->addSpacing(20);
    for (const ModuleRailItem& it : items) {
        auto* b = new ModuleRailButton(it, false, textStyle, selectedColor, body);
        // Set without animation, so the rail opens with its selection already filled.
        b->setSelected(it.id == selectedId, false);
        // The id is copied for the lambda, since `it` refers into the caller's list, which may be
        // gone by the time of a click.
        const QString id = it.id;
        connect(b, &Pressable::activated, this, [this, id] { emit selected(id); });
        m_items.append(b);
        col->addWidget(b);
        col->addSpacing(10);
    }
    col->addSpacing(6);
    // The assistant entry is kept out of m_items, so setSelectedId and item() do not reach it; it
    // is had through assistantEntry().
    auto* zuzu = new ModuleRailButton({QStringLiteral("zuzu"), QStringLiteral("ZuZu"), QString::fromLatin1(kSparkle)}, true, textStyle,
                                      selectedColor, body);
    m_assistant = zuzu;
    col->addWidget(zuzu);
    col->addStretch(1);
    col->addWidget(new RailText(footer, [textStyle](const QWidget* w) { return textStyle(w, 12, 400, TovraContext::c(w).inkSoft); }, body));
    connect(back, &Pressable::activated, this, &ModuleRail::back);
    connect(zuzu, &Pressable::activated, this, &ModuleRail::assistantRequested);

    auto* panel = new TovraGlassPanel(body, AppRadii::card(), TovraGlassMaterial::regular);
    panel->setPadding(QMargins(18, 26, 14, 20));
    auto* frame = new QVBoxLayout(this);
    // The left margin is part of the fixed width: 194 + 12 = 206 in all, which leaves the panel
    // its 194.
    frame->setContentsMargins(kFrameLeft, 12, 0, 12);
    frame->addWidget(panel);
}

// m_title is declared as a plain QWidget because RailText is local to this file. The cast holds as
// long as the constructor stores nothing but a RailText there.
void ModuleRail::setTitle(const QString& title) { static_cast<RailText*>(m_title)->setText(title); }

QString ModuleRail::title() const { return static_cast<RailText*>(m_title)->text(); }

// Buttons are matched by the object name their constructor gave them, so that name must not be
// changed. An id without a row clears the highlight everywhere yet is still what selectedId()
// returns. No signal is emitted, so calling this from a `selected` handler does not loop.
void ModuleRail::setSelectedId(const QString& id) {
    m_selected = id;
    for (ModuleRailButton* b : m_items) b->setSelected(b->objectName() == QStringLiteral("rail-") + id, true);
}

// Returns null for an id that has no row.
Pressable* ModuleRail::item(const QString& id) const {
    for (ModuleRailButton* b : m_items)
        if (b->objectName() == QStringLiteral("rail-") + id) return b;
    return nullptr;
}
