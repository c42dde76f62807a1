/*
 * Shows one day's review for editing, together with the settings of the automatic review. The text
 * is loaded once, when the sheet is built, and written back by save(). The switch and the time
 * chip write straight to the store, whose changed signal runs sync() to redraw caption, chip and
 * switch. save() and pickTime() are coroutines that can resume after the sheet has been destroyed,
 * so both check a QPointer before touching it again.
 */
#include "todo/ui/todo_review_sheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_board_rules.h"
#include "todo/todo_store.h"
#include "todo/ui/todo_pickers.h"
#include "todo/ui/todo_shared.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/toggles.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {
// The look is returned as a function of the colours, not as fixed values. The second argument is
// ignored, so the chip looks the same in both states.
TodoPillStyle reviewTimeChipStyle() {
    return [](const TovraColors& c, bool) {
        TodoPillLook l;
        l.fill = ColorMath::withAlpha(c.accent, 30);
        l.border = ColorMath::withAlpha(c.accent, 90);
        l.text = c.accentInk;
        l.weight = 700;
        l.size = 14;
        return l;
    };
}
}  // namespace

TodoReviewSheet::TodoReviewSheet(const QDate& day, QWidget* parent) : QWidget(parent), m_day(day) {
    setObjectName(u"todo-review-sheet"_s);
    TodoStore& store = TodoStore::instance();
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 8, 20, 20);
    col->setSpacing(14);
    col->addWidget(new TodoDragHandle);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new TovraLabel(u"今日复盘"_s, TovraLabel::body(20, {}, 700)));
    auto* date = new TovraLabel(TodoMoodRules::sheetDate(day), TovraLabel::body(14, [](const TovraColors& c) { return c.inkSoft; }));
    date->setObjectName(u"todo-review-date"_s);
    head->addWidget(date, 1, Qt::AlignBottom);
    m_close = makeTodoCloseButton(32);
    connect(m_close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    head->addWidget(m_close);
    col->addLayout(head);

    m_field = new TovraField({.label = u"复盘"_s, .hint = u"今天做了什么，哪里卡住了，明天先做哪一件"_s, .maxLength = 1200, .maxLines = 7});
    m_field->setObjectName(u"todo-review-field"_s);
    // A day without a stored review leaves the field empty, so its hint shows. sync() does not
    // touch the field, which keeps a store change from overwriting what is being typed.
    if (const auto r = store.reviewFor(day)) m_field->setText(r->text);
    col->addWidget(m_field);

    // The automatic review: a clock, two lines, the time chip while on, the switch.
    auto* rowHost = new QWidget;
    auto* row = new QHBoxLayout(rowHost);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new AppIcon(strokeSvg(TodoIcons::clock(), 2), 20, std::nullopt), 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(new TovraLabel(u"每日自动复盘"_s, TovraLabel::body(15, {}, 600)));
    m_caption = new TovraLabel(QString(), TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
    m_caption->setObjectName(u"todo-review-auto-caption"_s);
    lines->addWidget(m_caption);
    row->addLayout(lines, 1);
    m_chip = new TodoPill(QString(), reviewTimeChipStyle(), 30);
    m_chip->setObjectName(u"todo-review-time"_s);
    connect(m_chip, &Pressable::activated, this, [this] { pickTime(); });
    row->addWidget(m_chip, 0, Qt::AlignVCenter);
    m_switch = new TovraSwitch(store.autoReviewEnabled());
    m_switch->setObjectName(u"todo-review-auto"_s);
    m_switch->setAccessibleName(u"每日自动复盘"_s);
    m_switch->setFocusPolicy(Qt::StrongFocus);
    // Passes the on/off state and nullopt for the time; pickTime() does the reverse. The caption
    // and chip are not updated here but follow through the store's changed signal.
    connect(m_switch, &TovraSwitch::toggled, this, [](bool on) { TodoStore::instance().setAutoReview(on, std::nullopt); });
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    auto* autoBox = new TovraTintBox(rowHost, {.fill = [](const TovraColors& c) { return ColorMath::withAlpha(c.ink, 8); },
                                               .border = [](const TovraColors& c) { return c.line; },
                                               .radius = double(AppRadii::field()),
                                               .padding = QMargins(14, 10, 12, 10)});
    autoBox->setObjectName(u"todo-review-auto-row"_s);
    col->addWidget(autoBox);

    m_save = new AccentButton(u"保存复盘"_s);
    m_save->setObjectName(u"todo-review-save"_s);
    connect(m_save, &Pressable::activated, this, [this] { save(); });
    col->addWidget(m_save);

    auto* panel = new TovraGlassPanel(body, AppRadii::modal(), TovraGlassMaterial::regular);
    panel->setPadding(QMargins(0, 0, 0, 0));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    // The store is a singleton that outlives the sheet. Naming this as the receiver makes Qt drop
    // the connection when the sheet is destroyed.
    connect(&store, &TodoStore::changed, this, &TodoReviewSheet::sync);
    // The caption and chip were created with empty text and get their first contents here.
    sync();
    setFocusProxy(m_field->editor());
}

// The width is pinned to the same 620 that showReviewEditor gives as the route's maximum, so
// change the two together. The height still comes from the layout.
QSize TodoReviewSheet::sizeHint() const { return QSize(620, QWidget::sizeHint().height()); }

void TodoReviewSheet::sync() {
    const TodoStore& store = TodoStore::instance();
    const bool on = store.autoReviewEnabled();
    m_caption->setText(on ? u"到 "_s + store.autoReviewTime() + u" 生成一版草稿"_s : u"关闭后不再自动生成"_s);
    m_chip->setLabel(store.autoReviewTime());
    // With the automatic review off the chip is hidden, so the time can be changed from this sheet
    // only while it is on.
    m_chip->setVisible(on);
    m_switch->setOn(on);
}

QCoro::Task<> TodoReviewSheet::save() {
    // A second press while the first save is still waiting returns at once, so one review is not
    // written twice in parallel.
    if (m_saving) co_return;
    m_saving = true;
    m_save->setBusy(true);
    QPointer<TodoReviewSheet> self(this);
    // Taken before the coroutine suspends, so the save uses the text as it was when the button was
    // pressed.
    const QString text = m_field->text();
    co_await TodoStore::instance().saveReview(m_day, text);
    // The sheet may have been closed during the wait. Its members, m_saving included, must not be
    // touched in that case.
    if (!self) co_return;
    m_saving = false;
    m_save->setBusy(false);
    // The toast has to outlast the sheet, so it is attached to the navigator's root and not to
    // this widget, whose route is closed just before.
    const QWidget* context = Navigator::root();
    tovraCloseRoute(this);
    AppToast::show(context, u"已保存"_s);
}

QCoro::Task<> TodoReviewSheet::pickTime() {
    QPointer<TodoReviewSheet> self(this);
    const auto hm = co_await showTodoTimePicker(this, TodoStore::instance().autoReviewTime());
    // A dismissed picker gives nullopt, and the stored time then stays as it was.
    if (!self || !hm) co_return;
    TodoStore::instance().setAutoReview(std::nullopt, *hm);
}

QCoro::Task<> showReviewEditor(const QWidget* context, QDate day) {
    auto build = [day](Route&) -> QWidget* {
        auto* sheet = new TodoReviewSheet(dayOf(day.startOfDay()));
        QMetaObject::invokeMethod(sheet, [s = QPointer<TodoReviewSheet>(sheet)] {
            if (s) s->field()->editor()->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
        return new TodoScope(sheet);
    };
    // The route's own background is fully transparent because the sheet brings its own glass panel
    // as its surface.
    co_await showTovraSheet(context, {.backgroundColor = QColor(0, 0, 0, 0), .maxWidth = 620, .isScrollControlled = true}, build);
}
