/*
 * Builds the evening sheet as a scrolling form above a fixed block of actions, and turns the way
 * it closes into a three-way answer. Input goes to the ReflectionForm, whose changed signal calls
 * sync(), which reads the form back into the chips, counter, notices and buttons. save() awaits
 * the form and closes the route with true on success; the later button closes it with false, and
 * the close button passes no value. showReflectionSheet() builds the sheet inside a route, waits
 * for that result and maps it to an optional bool.
 */
#include "checkin/ui/reflection_sheet.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

#include "checkin/daily_actions.h"
#include "checkin/reflection_form.h"
#include "theme/color_math.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

const QString kReflectPersonIcon = u"<circle cx='12' cy='8' r='4'/><path d='M4 21a8 8 0 0 1 16 0'/>"_s;
const QString kReflectLockIcon = u"<rect x='5' y='11' width='14' height='10' rx='2'/><path d='M8 11V7a4 4 0 0 1 8 0v4'/>"_s;

TovraLabel* reflectLabel(const QString& text, double size, std::function<QColor(const TovraColors&)> color,
                         int weight = 400, const QString& name = {}) {
    auto* l = new TovraLabel(text, TovraLabel::body(size, std::move(color), weight));
    l->setWordWrap(true);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

QWidget* reflectTag(const QString& text, bool mint) {
    auto* tag = new TovraChip(text);
    tag->setFontSize(11);
    tag->setPadding(8, 3);
    tag->setObjectName(mint ? u"reflect-status-done"_s : u"reflect-tag"_s);
    return tag;
}

}  // namespace

// The form is created in the initialiser list, ahead of the body, because the widgets are filled
// from it while they are built. It is a child of the sheet, so it lives as long as the handlers
// that use it.
ReflectionSheet::ReflectionSheet(std::optional<QString> date, QWidget* parent)
    : QWidget(parent), m_form(new ReflectionForm(std::move(date), this)) {
    setObjectName(u"reflection-sheet"_s);
    // The entry is read once. Without one the sign card is left out, and sync() does not rebuild
    // the card later.
    const std::optional<CheckinDayEntry> entry = m_form->entry();

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 6, 20, 12);
    col->setSpacing(12);

    // Header.
    auto* tile = new TovraTintBox(new AppIcon(kReflectPersonIcon, 18),
                                  {.fill = [](const TovraColors& c) { return c.accentLt; },
                                   .border = {},
                                   .radius = 12,
                                   .padding = QMargins(9, 9, 9, 9)});
    auto* titles = new QWidget;
    auto* tl = new QVBoxLayout(titles);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    tl->addWidget(new TovraLabel(u"给今天收个尾"_s, TovraLabel::heading(18)));
    tl->addWidget(reflectLabel(m_form->dateLabel(), 12, [](const TovraColors& c) { return c.inkSoft; }, 400,
                               u"reflect-date"_s));
    auto* close = new TovraGlassIconButton(AppIcon::named(u"close"_s), u"关闭"_s, 44);
    // Closing without a value leaves the route's result invalid, which showReflectionSheet()
    // reports as nullopt rather than false.
    connect(close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    auto* header = new QWidget;
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(10);
    hr->addWidget(tile);
    hr->addWidget(titles, 1);
    hr->addWidget(close, 0, Qt::AlignTop);

    // The day's sign.
    QWidget* signCard = nullptr;
    if (entry) {
        auto* inner = new QWidget;
        auto* il = new QVBoxLayout(inner);
        il->setContentsMargins(0, 0, 0, 0);
        il->setSpacing(6);
        auto* title = new TovraLabel(entry->signTitle, TovraLabel::body(14, [](const TovraColors& c) { return c.ink; }, 700));
        title->setObjectName(u"reflect-sign-title"_s);
        // The Ignored policy drops the title's width hint, so a long sign title gives way instead
        // of pushing the two chips out of the row.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* status = new TovraChip(entry->done() ? u"已行动"_s : u"待行动"_s);
        status->setObjectName(u"reflect-status"_s);
        status->setFontSize(11);
        status->setPadding(8, 3);
        if (entry->done()) {
            const TovraColors c = TovraContext::c(this);
            status->setFill(c.mintSoft);
            status->setTextColor(c.mintInk);
            status->setBorder(c.mintLine);
        }
        auto* top = new QWidget;
        auto* tr = new QHBoxLayout(top);
        tr->setContentsMargins(0, 0, 0, 0);
        tr->setSpacing(8);
        tr->addWidget(title, 1);
        tr->addWidget(reflectTag(entry->kindLabel(), false));
        tr->addWidget(status);
        il->addWidget(top);
        // A finished day shows the action that was really done, but only when that text is present
        // and not empty. A done entry with an empty completedActionText falls back to actionText,
        // as does a day still open.
        const QString step = entry->done() && entry->completedActionText && !entry->completedActionText->isEmpty()
                                 ? *entry->completedActionText
                                 : entry->actionText;
        il->addWidget(reflectLabel(u"今天的一小步："_s + step, 12, [](const TovraColors& c) { return c.ink2; }, 400,
                                   u"reflect-step"_s));
        signCard = new TovraTintBox(inner, {.fill = [](const TovraColors& c) { return c.surface2; },
                                            .border = [](const TovraColors& c) { return c.line; },
                                            .radius = AppRadii::inner()});
    }

    // Mood chips.
    auto* chips = new TovraWrap(8);
    // The order here is a contract with sync(), which matches m_chips to its own key list by
    // index. Reordering or adding a mood means changing both lists.
    const QList<std::pair<QString, QString>> moods{
        {u"same"_s, u"如签所说"_s}, {u"different"_s, u"走了自己的路"_s}, {u"unrated"_s, u"不想归类"_s}};
    for (const auto& [mood, label] : moods) {
        auto* chip = new TovraChoiceChip(label);
        chip->setObjectName(u"reflect-mood-"_s + mood);
        // The handler only tells the form. The chip's selected look comes from sync(), so it
        // follows what the form holds rather than the click.
        connect(chip, &Pressable::activated, this, [this, mood] { m_form->setMood(mood); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }

    // The line.
    m_field = new TovraField({.hint = u"今天有什么小事，值得留一句？"_s, .maxLines = 5});
    m_field->setObjectName(u"reflect-field"_s);
    m_field->setText(m_form->text());
    // Room for three lines of 22 px plus 16 px, 82 px in total, before the field has to grow.
    if (QPlainTextEdit* edit = m_field->textEdit()) edit->setMinimumHeight(3 * 22 + 16);
    // The form decides what is kept, so its text is compared with the typed one after each edit.
    // When they are equal the field is left alone, which keeps the cursor where the user is
    // typing.
    connect(m_field, &TovraField::textChanged, this, [this](const QString& text) {
        m_form->setText(text);
        if (m_form->text() != text) {
            // Over the limit: the field shows what is kept.
            const QSignalBlocker block(m_field);
            // Signals of the field are blocked while it is rewritten, otherwise this handler would
            // be entered again from its own setText(). The cursor is then moved to the end,
            // because replacing the text does not keep its place.
            m_field->setText(m_form->text());
            if (QPlainTextEdit* edit = m_field->textEdit()) edit->moveCursor(QTextCursor::End);
        }
        sync();
    });
    m_counter = reflectLabel(QString(), 11, [](const TovraColors& c) { return c.inkSoft; }, 400, u"reflect-counter"_s);
    m_counter->setAlignment(Qt::AlignRight);

    auto* privacy = new QWidget;
    auto* pr = new QHBoxLayout(privacy);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->setSpacing(6);
    pr->addWidget(new AppIcon(kReflectLockIcon, 14), 0, Qt::AlignTop);
    pr->addWidget(reflectLabel(u"回签只存在你的打卡记录与同步服务里，不会发到社区、Zuzu 或任何公开位置。"_s, 11,
                               [](const TovraColors& c) { return c.inkSoft; }),
                  1);

    // This line, the error and the conflict notice are always created and placed in the column;
    // sync() shows or hides them, so the layout order stays fixed.
    m_savedLine = reflectLabel(u"今天已经收好过一次，修改会保留最新的落点与文字。"_s, 11,
                               [](const TovraColors& c) { return c.inkSoft; }, 400, u"reflect-saved"_s);
    m_error = reflectLabel(QString(), 12, [](const TovraColors& c) { return c.danger; }, 500, u"reflect-error"_s);
    m_conflict = reflectLabel(u"另一台设备也改过这一天，已保留你这一版的文字。"_s, 11,
                              [](const TovraColors& c) { return c.inkSoft; }, 400, u"reflect-conflict"_s);

    col->addWidget(new TovraDragHandle, 0, Qt::AlignHCenter);
    col->addWidget(header);
    if (signCard) col->addWidget(signCard);
    auto* question = new QWidget;
    auto* ql = new QVBoxLayout(question);
    ql->setContentsMargins(0, 4, 0, 0);
    ql->setSpacing(2);
    ql->addWidget(new TovraLabel(u"今天落在哪里？"_s, TovraLabel::body(14, [](const TovraColors& c) { return c.ink; }, 700)));
    ql->addWidget(reflectLabel(u"选一个最接近的就好，也可以不归类。"_s, 11, [](const TovraColors& c) { return c.inkSoft; }));
    col->addWidget(question);
    col->addWidget(chips);
    auto* lineHead = new QWidget;
    auto* lh = new QHBoxLayout(lineHead);
    lh->setContentsMargins(0, 4, 0, 0);
    lh->setSpacing(8);
    lh->addWidget(new TovraLabel(u"留一句话"_s, TovraLabel::body(14, [](const TovraColors& c) { return c.ink; }, 700)));
    lh->addWidget(new TovraLabel(u"可留可不留"_s, TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; })));
    lh->addStretch(1);
    col->addWidget(lineHead);
    col->addWidget(m_field);
    col->addWidget(m_counter);
    col->addWidget(privacy);
    col->addWidget(m_savedLine);
    col->addWidget(m_error);
    col->addWidget(m_conflict);
    // The stretch takes up spare height when the sheet is taller than the form, so the rows stay
    // together at the top.
    col->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport, the scroll area and the body each give up their own background, so the panel
    // behind the sheet shows through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);

    // The two actions sit outside the scroll area, so they stay in view however far the form is
    // scrolled.
    m_save = new TovraButton(u"收好今天"_s, TovraButtonStyle::primary);
    m_save->setHeight(52);
    m_save->setExpand(true);
    m_save->setAccessibleName(u"收好今天"_s);
    connect(m_save, &Pressable::activated, this, [this] { save(); });
    m_later = new TovraTextButton(u"今天先不写"_s);
    m_later->setMinimumHeight(44);
    m_later->setAccessibleName(u"今天先不写"_s);
    // An explicit false tells the caller that the user declined, unlike a plain close. It is
    // ignored during a save, so a false answer cannot overtake one still being stored.
    connect(m_later, &Pressable::activated, this, [this] {
        if (!m_form->saving()) tovraCloseRoute(this, false);
    });
    auto* bottom = new QWidget;
    auto* bl = new QVBoxLayout(bottom);
    bl->setContentsMargins(20, 6, 20, 14);
    bl->setSpacing(4);
    bl->addWidget(m_save);
    bl->addWidget(m_later, 0, Qt::AlignHCenter);

    auto* panelBody = new QWidget;
    auto* pb = new QVBoxLayout(panelBody);
    pb->setContentsMargins(0, 0, 0, 0);
    pb->setSpacing(0);
    pb->addWidget(scroll, 1);
    pb->addWidget(bottom);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panelBody);
    // sizeHint() dereferences both pointers without a check, so they have to be set before the
    // sheet is measured.
    m_body = body;
    m_bottom = bottom;

    // The first sync() is called by hand because the counter and the error start with empty text
    // and the notices start unhidden; later changes arrive through the signal.
    connect(m_form, &Notifier::changed, this, &ReflectionSheet::sync);
    sync();
    // The tab chain is set after the layouts have made these widgets descendants of the sheet,
    // since setTabOrder() needs both widgets in the same window. It runs close, three chips,
    // editor, save, later.
    setTabOrder(close, m_chips.value(0));
    for (int i = 1; i < m_chips.size(); ++i) setTabOrder(m_chips.at(i - 1), m_chips.at(i));
    // The chain uses the field's inner editor, the widget that takes the keys, not the TovraField
    // around it.
    setTabOrder(m_chips.last(), m_field->editor());
    setTabOrder(m_field->editor(), m_save);
    setTabOrder(m_save, m_later);
    m_chips.value(0)->setFocus(Qt::OtherFocusReason);
}

// Wrapped labels make the height depend on the width, so the body is asked for its height at a
// given width. Before the first layout width() can be 0, and 390 stands in for it. The action
// block is added on top, since it does not scroll.
QSize ReflectionSheet::sizeHint() const {
    // The whole form when it fits; the sheet's host keeps it inside the window.
    const int w = width() > 0 ? width() : 390;
    const int body = m_body->hasHeightForWidth() ? m_body->heightForWidth(w) : m_body->sizeHint().height();
    return QSize(w, body + m_bottom->sizeHint().height());
}

// Writes the form's whole state to the widgets each time, so it can be called after any change and
// in any order.
void ReflectionSheet::sync() {
    const QString shown = m_form->shownMood();
    const QStringList keys{u"same"_s, u"different"_s, u"unrated"_s};
    // A shown mood that matches none of the keys, such as an empty string, leaves the three chips
    // unselected.
    for (int i = 0; i < m_chips.size(); ++i) m_chips.at(i)->setSelected(keys.at(i) == shown);
    m_counter->setText(m_form->counterText());
    m_savedLine->setVisible(m_form->alreadySaved());
    m_error->setVisible(m_form->error().has_value());
    m_error->setText(m_form->error().value_or(QString()));
    m_conflict->setVisible(m_form->showsConflict());
    m_save->setBusy(m_form->saving());
    m_later->setActive(!m_form->saving());
}

// The early return keeps a second activation from starting another save while one is under way.
QCoro::Task<> ReflectionSheet::save() {
    if (m_form->saving()) co_return;
    QPointer<ReflectionSheet> self(this);
    // The sheet can be destroyed while the save is awaited, so the guarded pointer is tested
    // before this is used again. A failed save leaves the sheet open with its text, and sync()
    // shows the form's error if it has one.
    const bool saved = co_await m_form->save();
    if (self && saved) tovraCloseRoute(this, true);
}

// The barrier is black at 60% on a dark theme (alpha 0x99) and at 40% on a light one (0x66). A
// null context counts as light.
QCoro::Task<std::optional<bool>> showReflectionSheet(const QWidget* context, std::optional<QString> date) {
    const bool dark = context ? TovraContext::c(context).dark : false;
    TovraSheetArgs args;
    args.barrierColor = dark ? QColor::fromRgba(0x99000000) : QColor::fromRgba(0x66000000);
    args.isScrollControlled = true;
    // The date is captured by value, so the builder does not depend on this function's parameter.
    TovraContentBuilder build = [date](Route&) -> QWidget* { return new ReflectionSheet(date); };
    const QVariant result = co_await showTovraSheet(context, args, build);
    // The validity test must come before toBool(), because an invalid QVariant converts to false
    // and would look like the later button.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toBool();
}
