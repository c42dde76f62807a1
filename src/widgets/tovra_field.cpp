/*
 * Draws the frame, label and colours of the text inputs, while Qt's editors handle the typing.
 * TovraField builds a QLineEdit or, from two lines up, a QPlainTextEdit; TovraTextField has a line
 * editor with an optional icon. Each editor is stripped of its own background and placed in a
 * TovraFieldFrame, which must both be told of it through setEditor and be installed as its event
 * filter, since the border is worked out from the editor's state on every paint. Colours and fonts
 * come from the TovraContext of the widget, and a skin change event applies them again.
 */
#include "widgets/tovra_field.h"
#include "theme/box_painter.h"

#include "theme/ui/native.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Editors draw no frame or fill of their own; our frame paints both.
void bare(QWidget* e) {
    // The style sheet goes on the editor itself, so a call that clears it has to be followed by
    // bare() again, as the obscured field does.
    e->setAttribute(Qt::WA_TranslucentBackground);
    e->setAutoFillBackground(false);
    e->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
}

// Base is transparent so that the frame's fill shows through the editor. Selected text keeps the
// ink colour, so only the highlight behind it changes.
void colour(QWidget* editor, const TovraColors& c, const TovraTextStyle& text, const QColor& hint) {
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Text, c.ink);
    pal.setColor(QPalette::PlaceholderText, hint);
    pal.setColor(QPalette::Highlight, c.hl);
    pal.setColor(QPalette::HighlightedText, c.ink);
    pal.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(pal);
    editor->setFont(text.font());
}

// Overrides the one hint that picks the password character and leaves all else to the proxied
// style.
class BulletStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }
};

// One style serves all obscured fields, because QWidget::setStyle takes no ownership. The QPointer
// goes null if the style is ever deleted, and the next call then makes a new one.
QStyle* bulletStyle() {
    static QPointer<QStyle> s;
    if (!s) s = new BulletStyle;  // lives for the whole process
    return s;
}

}  // namespace

// ---------------------------------------------------------------- frame

TovraFieldFrame::TovraFieldFrame(Look look, QWidget* parent) : QWidget(parent), m_look(look) {}

// The null check covers the time before setEditor, when only the preview flag can give focus.
bool TovraFieldFrame::editorFocused() const { return m_previewFocus || (m_editor && m_editor->hasFocus()); }

// Disabled wins over focused, and focused over the look's resting colour. The editor's own enabled
// state is tested too, because setFieldEnabled disables the editor and not the frame.
QColor TovraFieldFrame::borderColor() const {
    const TovraColors c = TovraContext::c(this);
    if (!isEnabled() || (m_editor && !m_editor->isEnabled())) return c.line;
    if (editorFocused()) return c.accent;
    return m_look.restStrong ? c.line2 : c.line;
}

double TovraFieldFrame::borderWidth() const {
    if (editorFocused() && isEnabled()) return m_look.focusWidth;
    return m_look.restWidth;
}

void TovraFieldFrame::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    TovraBoxPainter::paint(p, QRectF(rect()), AppRadii::field(),
                           {.fill = c.surface2, .border = borderColor(), .borderWidth = borderWidth()});
}

bool TovraFieldFrame::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent() || e->type() == QEvent::EnabledChange) update();
    return QWidget::event(e);
}

// Watches the editor without consuming anything: the base result is returned, so the event still
// reaches the editor. The filter runs before the editor handles the event, but update() only
// schedules a paint, which then reads the new state.
bool TovraFieldFrame::eventFilter(QObject* o, QEvent* e) {
    if (o == m_editor && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut ||
                          e->type() == QEvent::EnabledChange))
        update();
    return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------- TovraField

TovraField::TovraField(const Options& o, QWidget* parent) : QWidget(parent), m_options(o) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // Rests at 1 px in line2 and grows to 1.6 px when focused.
    m_frame = new TovraFieldFrame({1, 1.6, true}, this);
    m_row = new QHBoxLayout(m_frame);
    m_row->setSpacing(8);
    if (isMultiLine()) {
        m_multi = new QPlainTextEdit(m_frame);
        bare(m_multi);
        m_multi->setPlaceholderText(o.hint);
        m_multi->setFrameShape(QFrame::NoFrame);
        m_multi->document()->setDocumentMargin(0);
        // Tab moves to the next widget instead of typing a tab character.
        m_multi->setTabChangesFocus(true);
        m_multi->setCursorWidth(2);
        // Lines wrap at the field's width: a sideways bar would only ever be empty.
        m_multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_row->setContentsMargins(16, 12, 16, 12);
        m_row->addWidget(m_multi);
        // As tall as its lines, never under 96.
        const double lh = TovraNativeType::ui(this, 15).lineHeight();
        // The 24 is the row's top and bottom margin of 12 each. With a line height of 20, four
        // lines give 4 * 20 * 1.25 + 24 = 124, while two give 74 and are raised to 96.
        m_frame->setFixedHeight(std::max(96, int(std::ceil(o.maxLines * lh * 1.25)) + 24));
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            QString t = m_multi->toPlainText();
            // QPlainTextEdit has no length limit of its own, so the text is cut after the change.
            // It is cut at its end, wherever the insertion was: with a limit of 10, a paste that
            // makes 14 characters loses the last 4.
            if (m_options.maxLength > 0 && t.size() > m_options.maxLength) {
                // The limit holds for pasted text too.
                QSignalBlocker b(m_multi);
                // With the editor's signals blocked, setPlainText does not run this handler again,
                // and the change is reported once, below, with the shortened text.
                t.truncate(m_options.maxLength);
                m_multi->setPlainText(t);
                // setPlainText puts the cursor at the start, so it is moved back to where typing
                // can go on.
                m_multi->moveCursor(QTextCursor::End);
            }
            emit textChanged(t);
        });
        m_multi->installEventFilter(m_frame);
        m_frame->setEditor(m_multi);
    } else {
        m_line = new QLineEdit(m_frame);
        bare(m_line);
        m_line->setPlaceholderText(o.hint);
        m_line->setFrame(false);
        if (o.maxLength > 0) m_line->setMaxLength(o.maxLength);
        if (o.obscure) {
            // Obscured text shows "•" whatever the platform style prefers.
            m_line->setStyleSheet(QString());
            m_line->setStyle(bulletStyle());
            // The sheet was cleared before setStyle and is put back now, so that it lies on top of
            // the bullet style.
            bare(m_line);
            m_line->setEchoMode(QLineEdit::Password);
        }
        m_row->setContentsMargins(16, 0, 16, 0);
        m_row->addWidget(m_line);
        m_frame->setMinimumHeight(44);
        // textEdited fires for the user's edits only, so setText on a single-line field emits no
        // textChanged.
        connect(m_line, &QLineEdit::textEdited, this, &TovraField::textChanged);
        m_line->installEventFilter(m_frame);
        m_frame->setEditor(m_line);
    }
    // Focus given to the field lands in the editor. This and the calls below need the editor and
    // the frame to exist already.
    setFocusProxy(editor());
    col->addWidget(m_frame);
    setFieldEnabled(o.enabled);
    restyle();
}

// The constructor creates exactly one of the two editors, so a null m_line means m_multi is set.
QWidget* TovraField::editor() const { return m_line ? static_cast<QWidget*>(m_line) : m_multi; }

QString TovraField::text() const { return m_line ? m_line->text() : m_multi->toPlainText(); }

void TovraField::setText(const QString& t) {
    if (m_line) m_line->setText(t);
    else m_multi->setPlainText(t);
}

// The row puts the widget under the frame, which then owns it. The old suffix is deleted once
// control is back in the event loop, and null just removes it.
void TovraField::setSuffix(QWidget* w) {
    if (m_suffix) m_suffix->deleteLater();
    m_suffix = w;
    if (w) m_row->addWidget(w, 0, Qt::AlignVCenter);
}

void TovraField::setPrefix(QWidget* w) {
    if (m_prefix) m_prefix->deleteLater();
    m_prefix = w;
    // Index 0 keeps the prefix ahead of the editor, whether or not a suffix was set first.
    if (w) m_row->insertWidget(0, w, 0, Qt::AlignVCenter);
}

// Only the editor is disabled, so the frame and a suffix or prefix stay enabled. The frame finds
// the faded border by asking the editor.
void TovraField::setFieldEnabled(bool on) {
    m_options.enabled = on;
    editor()->setEnabled(on);
    m_frame->update();
    update();
}

void TovraField::restyle() {
    const TovraColors c = TovraContext::c(this);
    colour(editor(), c, TovraNativeType::ui(this, 15), c.inkSoft);
    if (m_line) {
        // The hint is a size smaller than the text.
        QFont f = TovraNativeType::ui(this, 15).font();
        m_line->setFont(f);
    }
    if (m_multi) m_multi->setCursorWidth(2);
    update();
}

void TovraField::paintEvent(QPaintEvent*) {
    // The label: 12 px bold inkSoft, above the frame.
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    const TovraTextStyle ts = TovraNativeType::ui(this, 12, {.color = c.inkSoft, .weight = 700});
    // The frame's y is the top margin that event() sets, so taking off the 8 px gap leaves the
    // label's line: a margin of 24 gives a height of 16.
    TovraText::paint(p, QRectF(0, 0, width(), m_frame->y() - 8), m_options.label, ts, {.maxLines = 1});
}

bool TovraField::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) restyle();
    // Makes room for the label: a line height of 15.2 rounds up to 16, plus the 8 px gap is 24.
    // With labelRoom on, an empty label keeps that room, so its frame lines up with labelled
    // neighbours. The margin is set only when it differs, to spare a needless new layout.
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show) {
        const TovraTextStyle ts = TovraNativeType::ui(this, 12, {.weight = 700});
        const bool room = m_options.labelRoom || !m_options.label.isEmpty();
        const int top = room ? int(std::ceil(ts.lineHeight())) + 8 : 0;
        if (auto* l = layout(); l && l->contentsMargins().top() != top) l->setContentsMargins(0, top, 0, 0);
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------- TovraTextField

TovraTextField::TovraTextField(const QString& hint, const QString& icon, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Quieter than TovraField's frame: at rest the border is line instead of line2.
    m_frame = new TovraFieldFrame({1, 1.5, false}, this);
    auto* row = new QHBoxLayout(m_frame);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    if (!icon.isEmpty()) {
        m_icon = new AppIcon(icon, 20, std::nullopt, m_frame);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    m_line = new QLineEdit(m_frame);
    bare(m_line);
    m_line->setFrame(false);
    m_line->setPlaceholderText(hint);
    row->addWidget(m_line);
    m_line->installEventFilter(m_frame);
    m_frame->setEditor(m_line);
    // The text is read when Enter is pressed, so submitted carries what the editor holds at that
    // moment.
    connect(m_line, &QLineEdit::returnPressed, this, [this] { emit submitted(m_line->text()); });
    outer->addWidget(m_frame);
    setFocusProxy(m_line);
    restyle();
}

QString TovraTextField::text() const { return m_line->text(); }

void TovraTextField::restyle() {
    const TovraColors c = TovraContext::c(this);
    colour(m_line, c, TovraContext::body(c, {.size = 15}), c.inkSoft);
}

// Only the editor needs new colours here; the frame repaints itself on the same event.
bool TovraTextField::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) restyle();
    return QWidget::event(e);
}
