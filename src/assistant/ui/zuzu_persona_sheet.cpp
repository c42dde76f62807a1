/*
 * Builds and runs the personality editor: preset chips, a free text field, a length counter, and
 * reset and save buttons. The field's text is the one source of state. A chip tap, the reset
 * button and typing change the field, and sync() then works out chip selection, the reset button
 * and the counter from it. Saving hands the text to AppState in a coroutine that can outlive the
 * sheet, then shows a toast and closes the route.
 */
#include "assistant/ui/zuzu_persona_sheet.h"

#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "assistant/ui/zuzu_chat_sheet.h"
#include "assistant/zuzu_persona.h"
#include "state/app_state.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

using namespace Qt::StringLiterals;

// A preset: selected while its text is the field's trimmed text.
class ZuzuPersonaChip : public Pressable {
public:
    ZuzuPersonaChip(QString label, QString text) : m_label(std::move(label)), m_text(std::move(text)) {
        setAccessibleName(m_label);
        setActive(true);
        setStyle({.pressedScale = 0.96, .radius = 999, .hoverLift = 1, .hoverShadow = false});
        // Measured at weight 500, the heavier of the two weights paintContent() uses, so a chip
        // keeps its width when it becomes selected. A label 51.3 wide gives 52 + 32 = 84 pixels.
        const QSizeF t = TovraText::measure(m_label, TovraContext::body(this, {.size = 13, .weight = 500}), -1,
                                            {.maxLines = 1, .wrap = false});
        setFixedSize(int(std::ceil(t.width())) + 32, 34);
    }
    QSize sizeHint() const override { return size(); }
    const QString& presetText() const { return m_text; }
    const QString& label() const { return m_label; }
    void setSelected(bool on) {
        // sync() calls this for each chip on every text change, so an unchanged state returns
        // before it costs a repaint.
        if (on == m_selected) return;
        m_selected = on;
        setAccessibleDescription(on ? u"已选中"_s : QString());
        update();
    }
    bool selected() const { return m_selected; }

protected:
    double surfaceRadius() const override { return height() / 2.0; }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        // The half-pixel inset keeps the 1-pixel outline, which is centred on its path, inside the
        // content box.
        const QRectF box = contentRect().adjusted(0.5, 0.5, -0.5, -0.5);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_selected ? c.accent : c.line2, 1));
        p.setBrush(m_selected ? c.accentLt : c.surface2);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        TovraText::paint(p, box, m_label,
                         TovraContext::body(c, {.color = m_selected ? c.accentInk : c.ink2, .size = 13,
                                                .weight = m_selected ? 500 : 400}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }

private:
    QString m_label;
    QString m_text;
    bool m_selected = false;
};

namespace {
const QString kPersonaCross = u"<path d=\"M6 6l12 12M18 6L6 18\"/>"_s;
}

ZuzuPersonaSheet::ZuzuPersonaSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(u"zuzu-persona-sheet"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 0, 20, 20);
    col->setSpacing(12);
    col->addWidget(new TovraDragHandle);
    auto* head = new QHBoxLayout;
    head->addWidget(new TovraTextView(u"ZuZu 的性格"_s, [](const QWidget* w) { return TovraContext::heading(w, {.size = 20}); },
                                      {.maxLines = 1, .wrap = false}),
                    1, Qt::AlignVCenter);
    auto* close = new TovraGlassIconButton(strokeSvg(kPersonaCross, 2), u"关闭"_s, 38);
    connect(close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    head->addWidget(close, 0, Qt::AlignVCenter);
    col->addLayout(head);
    col->addWidget(new TovraTextView(
        u"选一个喜欢的说话方式，或者在下面写你想要的性格。保存后从下一句话开始生效，留空就是默认的嘴硬心软。"_s,
        [](const QWidget* w) {
            const TovraColors c = TovraContext::c(w);
            return TovraContext::body(c, {.color = c.ink2, .height = 1.5, .size = 13});
        }));
    auto* wrap = new TovraWrap(8);
    for (const auto& [label, text] : ZuzuPersona::presets()) {
        auto* chip = new ZuzuPersonaChip(label, text);
        chip->setObjectName(u"zuzu-persona-chip"_s);
        // Goes through setText(), so a preset is ordinary field text that can be edited further;
        // the cursor moves to the end for that. Once edited, the text no longer equals the preset
        // and the chip loses its selection.
        connect(chip, &Pressable::activated, this, [this, chip] {
            setText(chip->presetText());
            m_field->textEdit()->moveCursor(QTextCursor::End);
        });
        m_chips.append(chip);
        wrap->addWidget(chip);
    }
    col->addWidget(wrap);
    m_field = new TovraField({.hint = u"例如：说话像邻居姐姐，爱用「呀」「啦」结尾，会主动关心我今天吃了什么。"_s,
                              .maxLength = kMaxLength,
                              .maxLines = 4});
    m_field->setObjectName(u"zuzu-persona-input"_s);
    m_field->textEdit()->setAccessibleName(u"ZuZu 的性格"_s);
    col->addWidget(m_field);
    m_counter = new TovraTextView(QString(), [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.inkSoft, .size = 11});
    }, {.alignment = Qt::AlignRight | Qt::AlignTop, .maxLines = 1, .wrap = false});
    m_counter->setObjectName(u"zuzu-persona-counter"_s);
    col->addWidget(m_counter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_reset = new AccentButton(u"恢复默认"_s);
    m_reset->setOutline(true);
    m_save = new AccentButton(u"保存"_s);
    connect(m_reset, &Pressable::activated, this, [this] { setText(QString()); });
    connect(m_save, &Pressable::activated, this, [this] { save(); });
    buttons->addWidget(m_reset, 1);
    buttons->addWidget(m_save, 2);
    col->addLayout(buttons);
    connect(m_field, &TovraField::textChanged, this, [this] { sync(); });
    // Loaded last, because sync() touches the chips, the counter and the reset button. The direct
    // sync() call fills the counter, which starts as an empty string, whether or not setting the
    // text emitted a change.
    m_field->setText(AppState::instance().zuzuPersona());
    sync();
}

QString ZuzuPersonaSheet::text() const { return m_field->text(); }

void ZuzuPersonaSheet::setText(const QString& text) {
    m_field->setText(text);
    sync();
}

QString ZuzuPersonaSheet::selectedLabel() const {
    for (const ZuzuPersonaChip* c : m_chips)
        if (c->selected()) return c->label();
    return {};
}

bool ZuzuPersonaSheet::canReset() const { return !m_field->text().trimmed().isEmpty(); }

// Chips are compared with the trimmed text, while the counter shows the untrimmed length in UTF-16
// units. A field holding a preset plus two trailing spaces still selects its chip, but counts two
// more.
void ZuzuPersonaSheet::sync() {
    const QString t = m_field->text().trimmed();
    for (ZuzuPersonaChip* c : m_chips) c->setSelected(c->presetText() == t);
    // Text of nothing but spaces counts as empty in canReset(), so the button gets no handler for
    // it.
    m_reset->setHasHandler(canReset());
    m_counter->setText(QString::number(m_field->text().size()) + u"/"_s + QString::number(kMaxLength));
}

void ZuzuPersonaSheet::save() {
    QPointer<ZuzuPersonaSheet> self(this);
    const QString text = m_field->text();
    // The lambda captures nothing and takes its values as parameters, since parameters are copied
    // into the coroutine frame. Captures would live in the temporary closure, which is gone once
    // this statement ends, while the coroutine may still be waiting.
    [](QPointer<ZuzuPersonaSheet> sheet, QString value) -> QCoro::Task<> {
        QCoro::Task<> saving = AppState::instance().setZuzuPersona(value);
        co_await std::move(saving);
        // The sheet may have been destroyed during the save. The toast and the close are then
        // skipped, while the save itself has already finished.
        if (!sheet) co_return;
        AppToast::show(sheet, u"ZuZu 的性格已更新"_s);
        tovraCloseRoute(sheet);
    }(self, text);  // not awaited
}

QCoro::Task<> showZuzuPersonaSheet(const QWidget* context) {
    // Without a context widget the brightness comes from the application theme. The barrier is
    // black at 60% (0x99 of 255) in dark mode and 40% (0x66) in light mode.
    const bool dark = context ? TovraContext::c(context).dark : TovraContext::theme().colors().dark;
    TovraSheetArgs args;
    args.barrierColor = dark ? QColor(0, 0, 0, 0x99) : QColor(0, 0, 0, 0x66);
    args.isScrollControlled = true;
    args.maxWidth = 560;
    // Kept as a named local, so the builder stays alive in this coroutine's frame until the sheet
    // closes.
    TovraContentBuilder build = [](Route&) -> QWidget* { return new ZuzuPersonaSheet; };
    co_await showTovraSheet(context, args, build);
}
