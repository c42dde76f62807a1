#include "todo/ui/todo_mood_sheets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/feature_entries.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_board_rules.h"
#include "todo/todo_store.h"
#include "todo/ui/mood_face.h"
#include "todo/ui/todo_shared.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

// Duration for a tile's change of look after a choice; sync(false) passes 0 instead, so the first
// state appears without motion.
constexpr int kMoodTileMs = 160;

// Both looks share one padding, so choosing a tile does not move its content. The colours are
// given as functions of the theme because a mood's colour depends on c.dark and has to be worked
// out anew for each skin.
TovraTintBox::Look moodTileLook(MoodKind kind, bool selected) {
    const QMargins pad(2, 10, 2, 8);
    if (!selected)
        return {.fill = [](const TovraColors& c) { return ColorMath::withAlpha(c.ink, 6); },
                .border = [](const TovraColors& c) { return ColorMath::withAlpha(c.line, 160); },
                .padding = pad};
    return {.fill = [kind](const TovraColors& c) { return ColorMath::withAlpha(ColorMath::argb(MoodKindX::colorFor(kind, c.dark)), 34); },
            .border = [kind](const TovraColors& c) { return ColorMath::argb(MoodKindX::colorFor(kind, c.dark)); },
            .padding = pad};
}

// A day of the trend without a record: an empty circle the size of a face.
class MoodEmptyCircle : public QWidget {
public:
    // The object name is the same for every empty day; rebuild() gives only the marks with a mood
    // a name of their own.
    explicit MoodEmptyCircle(int size) {
        setFixedSize(size, size);
        setObjectName(u"todo-mood-trend-empty"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.bg2);
        // The 1 px pen is centred on its path, so the half-pixel inset keeps the outline inside
        // the widget: at size 28 the path is 27 wide and the drawn circle 28.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The colours are read in paintEvent, so a repaint is all a skin change needs.
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }
};

TovraGlassIconButton* moodArrow(const QString& glyph, const QString& label, const QString& name) {
    auto* b = new TovraGlassIconButton(strokeSvg(glyph, 2.2), label, 34);
    b->setObjectName(name);
    return b;
}

}  // namespace

// ---------------------------------------------------------------- sheet

TodoMoodSheet::TodoMoodSheet(const QDateTime& day, QWidget* parent) : QWidget(parent), m_day(day) {
    setObjectName(u"todo-mood-sheet"_s);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 8, 20, 20);
    col->setSpacing(14);
    col->addWidget(new TodoDragHandle);
    auto* head = new QHBoxLayout;
    head->addWidget(new TovraLabel(u"记录心情"_s, TovraLabel::body(20, {}, 700)), 1);
    auto* date = new TovraLabel(TodoMoodRules::sheetDate(dayOf(day)), TovraLabel::body(14, [](const TovraColors& c) { return c.inkSoft; }));
    date->setObjectName(u"todo-mood-sheet-date"_s);
    head->addWidget(date);
    col->addLayout(head);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // One tile is built for each kind, and its tile, face and label are stored under int(k), as
    // sync() needs all three. Every tile starts with the unselected look; the sync(false) at the
    // end of the constructor marks the current one.
    for (MoodKind k : TodoMoodRules::kinds()) {
        auto* inner = new QWidget;
        auto* tcol = new QVBoxLayout(inner);
        tcol->setContentsMargins(0, 0, 0, 0);
        tcol->setSpacing(6);
        auto* face = new MoodFace(k, 34, k == m_kind);
        tcol->addWidget(face, 0, Qt::AlignHCenter);
        auto* label = new TovraLabel(MoodKindX::label(k), TovraLabel::body(13));
        label->setAlignment(Qt::AlignHCenter);
        tcol->addWidget(label);
        auto* tile = new TovraTintBox(inner, moodTileLook(k, false));
        tile->setTappable(true);
        tile->setObjectName(u"todo-mood-"_s + MoodKindX::name(k));
        tile->setAccessibleName(MoodKindX::label(k));
        connect(tile, &Pressable::activated, this, [this, k] { choose(k); });
        tiles->addWidget(tile, 1);
        m_tiles.insert(int(k), tile);
        m_faces.insert(int(k), face);
        m_labels.insert(int(k), label);
    }
    col->addLayout(tiles);

    m_note = new TovraField({.label = u"发生了什么（可选）"_s, .hint = u"一句话记下原因，之后回看更有用"_s, .maxLength = 120, .maxLines = 3});
    m_note->setObjectName(u"todo-mood-note"_s);
    col->addWidget(m_note);
    m_save = new AccentButton(u"记下"_s);
    m_save->setObjectName(u"todo-mood-save"_s);
    // The entry is stored before the route closes, and the route carries just its id. A sheet
    // closed any other way stores nothing.
    connect(m_save, &Pressable::activated, this, [this] {
        const MoodEntry m = save();
        tovraCloseRoute(this, m.id);
    });
    col->addWidget(m_save);

    auto* panel = new TovraGlassPanel(body, AppRadii::modal(), TovraGlassMaterial::regular);
    panel->setPadding(QMargins(0, 0, 0, 0));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    // Has to come after the loop, since sync() uses the tile, face and label of every kind. The
    // proxy set next is the tile of the initial kind and does not follow later choices.
    sync(false);
    setFocusProxy(m_tiles.value(int(m_kind)));
}

// Fixes the preferred width at 520, the same as the route's maxWidth, and leaves the height to the
// layout.
QSize TodoMoodSheet::sizeHint() const { return QSize(520, QWidget::sizeHint().height()); }

// A press on the tile already chosen changes nothing: there is no way to unselect, so save()
// always has a kind.
void TodoMoodSheet::choose(MoodKind kind) {
    if (kind == m_kind) return;
    m_kind = kind;
    sync(true);
}

// Updates all tiles, not just the old and the new one, so it is right from any earlier state. The
// hashes are read without a null check, which holds because the constructor filled them from the
// same kinds().
void TodoMoodSheet::sync(bool animate) {
    for (MoodKind k : TodoMoodRules::kinds()) {
        const bool on = k == m_kind;
        m_tiles.value(int(k))->setLook(moodTileLook(k, on), animate ? kMoodTileMs : 0);
        m_tiles.value(int(k))->setProperty("tovraChecked", on);
        m_faces.value(int(k))->setSelected(on);
        // The style is a function, so a selected label finds its mood's colour again for a light
        // or dark skin; kind and state are captured by value since the loop variables do not
        // outlive the pass.
        m_labels.value(int(k))->setStyleFn([k, on](const TovraColors& c) {
            return TovraContext::body(c, {.color = on ? ColorMath::argb(MoodKindX::colorFor(k, c.dark)) : c.ink2,
                                          .size = 13,
                                          .weight = on ? 700 : 400});
        });
    }
}

MoodEntry TodoMoodSheet::save() {
    const QDateTime at = TodoMoodRules::recordTime(dayOf(m_day), Clock::now());
    return TodoStore::instance().addMood(m_kind, at, m_note->text());
}

// ---------------------------------------------------------------- detail

TodoMoodDetail::TodoMoodDetail(const QDate& day, QWidget* parent) : QWidget(parent), m_day(day) {
    setObjectName(u"todo-mood-detail"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(new TovraLabel(u"心情记录"_s, TovraLabel::body(19, {}, 700)));
    auto* dayRow = new QHBoxLayout;
    m_back = moodArrow(TodoBoardIcons::chevronBack(), u"前一天"_s, u"todo-mood-back"_s);
    m_forward = moodArrow(TodoBoardIcons::chevronForward(), u"后一天"_s, u"todo-mood-forward"_s);
    m_date = new TovraLabel(QString(), TovraLabel::body(15, {}, 600));
    m_date->setObjectName(u"todo-mood-detail-date"_s);
    m_date->setAlignment(Qt::AlignCenter);
    dayRow->addWidget(m_back);
    dayRow->addWidget(m_date, 1);
    dayRow->addWidget(m_forward);
    col->addLayout(dayRow);
    connect(m_back, &Pressable::activated, this, [this] { step(-1); });
    connect(m_forward, &Pressable::activated, this, [this] { step(1); });

    auto* listHost = new QWidget;
    // Rows go into a layout of their own, so rebuild() can append them without disturbing the
    // label and the trend below.
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    col->addWidget(listHost);
    m_empty = new TovraLabel(u"这一天还没有记录"_s, TovraLabel::body(14, [](const TovraColors& c) { return c.inkSoft; }));
    m_empty->setObjectName(u"todo-mood-none"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 10, 0, 10);
    col->addWidget(m_empty);
    col->addWidget(new TovraLabel(u"最近 7 天"_s, TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }, 600)));
    m_trendRow = new QWidget;
    auto* trend = new QHBoxLayout(m_trendRow);
    trend->setContentsMargins(0, 0, 0, 0);
    trend->setSpacing(4);
    col->addWidget(m_trendRow);
    m_record = new AccentButton(u"记录这一天的心情"_s);
    m_record->setOutline(true);
    m_record->setObjectName(u"todo-mood-record"_s);
    connect(m_record, &Pressable::activated, this, [this] { record(); });
    col->addWidget(m_record);
    // Covers additions and deletions made anywhere, including the delete buttons here, which only
    // call the store. The direct rebuild() after it fills the dialog the first time.
    connect(&TodoStore::instance(), &TodoStore::changed, this, &TodoMoodDetail::rebuild);
    rebuild();
}

// The delete icons hold a fixed colour, so the new skin's danger colour has to be pushed to them;
// other colours in the rows are given as theme functions.
bool TodoMoodDetail::event(QEvent* e) {
    if (TovraContext::isSkinChange(e))
        for (Pressable* b : std::as_const(m_deletes)) static_cast<TovraGlassIconButton*>(b)->setIconColor(TovraContext::c(this).danger);
    return QWidget::event(e);
}

// Calendar arithmetic carries over months and years: one step back from 1 January gives 31
// December. No limit is applied in either direction. The store has not changed, so the rebuild
// must be called here.
void TodoMoodDetail::step(int days) {
    m_day = m_day.addDays(days);
    rebuild();
}

// Fills the date, the rows of m_day and the trend from scratch, so it can be called at any time
// after construction.
void TodoMoodDetail::rebuild() {
    const TodoStore& store = TodoStore::instance();
    m_date->setText(TodoMoodRules::dialogDate(m_day));
    for (QWidget* r : std::as_const(m_rows)) {
        // The old rows live on until the event loop deletes them; without their names a search by
        // object name will not find the stale children. They are hidden at once so that they do
        // not show beside the new rows.
        for (QWidget* w : r->findChildren<QWidget*>()) w->setObjectName(QString());
        r->hide();
        r->deleteLater();
    }
    m_rows.clear();
    // event() follows these pointers at a skin change, so none may remain to a button that is
    // about to be deleted.
    m_deletes.clear();
    const QList<MoodEntry> moods = store.moodsOn(m_day);
    for (const MoodEntry& m : moods) {
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* time = new TovraLabel(hourMinute(m.ts), TovraLabel::body(14, [](const TovraColors& c) { return c.ink2; }, 700));
        time->setObjectName(u"todo-mood-row-time"_s);
        row->addWidget(time);
        row->addWidget(new MoodFace(m.kind, 26));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* label = new TovraLabel(MoodKindX::label(m.kind), TovraLabel::body(15, {}, 600));
        label->setObjectName(u"todo-mood-row-label"_s);
        texts->addWidget(label);
        // A note of nothing but spaces counts as none and gets no line; any other note is shown
        // untrimmed.
        if (!m.note.trimmed().isEmpty()) {
            auto* note = new TovraTextView(m.note, [](const QWidget* w) {
                return TovraContext::body(w, {.color = TovraContext::c(w).inkSoft, .size = 13});
            });
            note->setObjectName(u"todo-mood-row-note"_s);
            texts->addWidget(note);
        }
        row->addLayout(texts, 1);
        auto* del = new TovraGlassIconButton(strokeSvg(TodoIcons::bin(), 2), u"删除这条记录"_s, 32);
        del->setObjectName(u"todo-mood-row-delete"_s);
        del->setIconColor(TovraContext::c(this).danger);
        // The id is copied because the entry belongs to the local list, which is gone before a
        // click can come.
        const QString id = m.id;
        connect(del, &Pressable::activated, this, [id] { TodoStore::instance().deleteMood(id); });
        row->addWidget(del);
        auto* box = new TovraTintBox(inner, {.fill = [](const TovraColors& c) { return ColorMath::withAlpha(c.ink, 8); },
                                             .border = [](const TovraColors& c) { return c.line; },
                                             .radius = double(AppRadii::inner()),
                                             .padding = QMargins(12, 8, 8, 8)});
        box->setObjectName(u"todo-mood-row"_s);
        m_list->addWidget(box);
        m_rows.append(box);
        m_deletes.append(del);
    }
    m_empty->setVisible(moods.isEmpty());

    // The constructor gave this row a QHBoxLayout, so the cast holds. takeAt hands over the layout
    // item, which is deleted here; the widget is not owned by that item and is released
    // separately.
    auto* trend = static_cast<QHBoxLayout*>(m_trendRow->layout());
    while (QLayoutItem* item = trend->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_trend.clear();
    // moodTrend() takes no day, so this row is not tied to m_day: stepping through the days asks
    // for the same trend each time.
    for (const DayMood& d : store.moodTrend()) {
        auto* cell = new QWidget;
        auto* ccol = new QVBoxLayout(cell);
        ccol->setContentsMargins(0, 0, 0, 0);
        ccol->setSpacing(4);
        // The cast gives both branches of the conditional one type. Face and empty circle are both
        // 28 px, so the day numbers line up whether or not a day has a mood.
        QWidget* mark = d.mood ? static_cast<QWidget*>(new MoodFace(d.mood->kind, 28)) : new MoodEmptyCircle(28);
        if (d.mood) mark->setObjectName(u"todo-mood-trend-"_s + MoodKindX::name(d.mood->kind));
        ccol->addWidget(mark, 0, Qt::AlignHCenter);
        auto* num = new TovraLabel(QString::number(d.day.day()), TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
        num->setAlignment(Qt::AlignHCenter);
        ccol->addWidget(num);
        trend->addWidget(cell, 1);
        m_trend.append(mark);
    }
}

// The start of the day serves only to carry the date, as save() takes the time of day from
// elsewhere. The dialog can be closed while the sheet is open, so self is checked before rebuild()
// touches any member.
QCoro::Task<> TodoMoodDetail::record() {
    QPointer<TodoMoodDetail> self(this);
    const auto saved = co_await showMoodSheet(this, m_day.startOfDay());
    if (!self || !saved) co_return;
    rebuild();
}

// ---------------------------------------------------------------- opening

QCoro::Task<std::optional<MoodEntry>> showMoodSheet(const QWidget* context, std::optional<QDateTime> day) {
    // Without a day the sheet is for now. The moment is fixed here, before the wait, and copied
    // into the builder.
    const QDateTime at = day.value_or(Clock::now());
    auto build = [at](Route&) -> QWidget* {
        auto* sheet = new TodoMoodSheet(at);
        // Queued so that the tile is focused after the builder has returned and the sheet sits in
        // its route. The kind is read when the call runs, and the QPointer covers a sheet already
        // gone.
        QMetaObject::invokeMethod(sheet, [s = QPointer<TodoMoodSheet>(sheet)] {
            if (s) s->tile(s->kind())->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
        return new TodoScope(sheet);
    };
    const QVariant v = co_await showTovraSheet(context, {.backgroundColor = QColor(0, 0, 0, 0), .maxWidth = 520, .isScrollControlled = true}, build);
    // Only the save button closes with a string, so another type means nothing was recorded. The
    // entry is then looked up by id in the store; if it is no longer there, the result is empty as
    // well.
    if (v.typeId() != QMetaType::QString) co_return std::nullopt;
    for (const MoodEntry& m : TodoStore::instance().moods())
        if (m.id == v.toString()) co_return m;
    co_return std::nullopt;
}

QCoro::Task<> showMoodDetail(const QWidget* context, QDateTime day) {
    // The time of day is dropped: any moment on a date opens the same page.
    const QDate d = dayOf(day);
    auto build = [d](Route&) -> QWidget* {
        auto* detail = new TodoMoodDetail(d);
        auto* paper = new PaperDialog(new TodoScope(detail), {.padding = QMargins(22, 40, 22, 22), .maxWidth = 520});
        // Makes the record button the dialog's default one, so the usual next step needs no
        // pointer.
        paper->setDefaultButton(detail->recordButton());
        return paper;
    };
    co_await showTovraDialog(context, build);
}

// Hands the two openers to the app's hooks as plain callbacks. The tasks they start are dropped
// and run on by themselves, so a caller going through these hooks gets no result and cannot wait
// for the sheet to close.
void installTodoMoodSheets() {
    setFeatureOpener(FeatureEntry::moodSheet, [](const QWidget* context) { showMoodSheet(context); });
    setMoodDetailOpener([](QWidget* context, const QDateTime& time) { showMoodDetail(context, time); });
}
