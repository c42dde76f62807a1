/*
 * Builds the form for one diary entry and runs its two waits, the date picker and the save, as
 * coroutines. Input flows from the widgets into m_form, and sync() writes the date and rating back
 * to the screen. save() turns the form into an entry, sends it with the shared recipe and, on
 * success, puts the returned recipe into the sink before closing the route with true.
 * showDiaryDialog() waits for that close and then reads the sink, so the sink has to be filled
 * first. A wait can outlast the dialog, hence the QPointer checks.
 */
#include "cook/ui/diary_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "cook/ui/cook_seams.h"
#include "cook/ui/timer_sheet.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/failure_text.h"
#include "widgets/app_toast.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/star_rating.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

TovraLabel* diaryCaption(const QString& text) {
    return new TovraLabel(text, TovraLabel::body(13, [](const TovraColors& c) { return c.ink2; }, 600));
}

}  // namespace

CookDiaryDialog::CookDiaryDialog(std::shared_ptr<Recipe> recipe, QWidget* parent)
    : QWidget(parent), m_recipe(std::move(recipe)), m_form(Clock::now()) {
    setObjectName(u"cook-diary-dialog"_s);
    auto* col = new QVBoxLayout(this);
    // Room for the focus rings.
    col->setContentsMargins(5, 0, 5, 5);
    col->setSpacing(10);
    auto* title = new TovraLabel(u"记一笔下厨日记"_s, TovraLabel::heading(20));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    // The parameter was moved into m_recipe by the initialiser list, so the name must come from
    // the member.
    auto* name = new TovraLabel(m_recipe->name, TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    col->addWidget(name);
    col->addSpacing(4);

    // Transparent, so that the fill of the tint box around it shows through.
    auto* dateRow = new QWidget;
    dateRow->setAttribute(Qt::WA_TranslucentBackground);
    auto* dr = new QHBoxLayout(dateRow);
    dr->setContentsMargins(0, 0, 0, 0);
    dr->addWidget(diaryCaption(u"日期"_s));
    dr->addStretch(1);
    // Stays empty until sync() at the end of the constructor fills it.
    m_dateValue = new TovraLabel(QString(), TovraLabel::body(14, {}, 600));
    m_dateValue->setObjectName(u"cook-diary-date-value"_s);
    dr->addWidget(m_dateValue);
    m_dateBox = new TovraTintBox(dateRow, {.fill = [](const TovraColors& c) { return c.surface2; },
                                           .border = [](const TovraColors& c) { return c.line; },
                                           .radius = AppRadii::field(),
                                           .padding = QMargins(14, 12, 14, 12)});
    m_dateBox->setTappable(true);
    m_dateBox->setObjectName(u"cook-diary-date"_s);
    m_dateBox->setAccessibleName(u"日期"_s);
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    // The same holds for save() below.
    connect(m_dateBox, &Pressable::activated, this, [this] { pickDate(); });
    col->addWidget(m_dateBox);

    auto* rateRow = new QHBoxLayout;
    rateRow->setSpacing(10);
    rateRow->addWidget(diaryCaption(u"评分"_s));
    m_stars = new TovraStarRating(m_form.rating, CookDiaryForm::kStars, 20);
    m_stars->setObjectName(u"cook-diary-stars"_s);
    connect(m_stars, &TovraStarRating::valueChanged, this, [this](int v) {
        // The form has the last word on the rating: sync() sets the stars from what setRating()
        // kept, not from v.
        m_form.setRating(v);
        sync();
    });
    rateRow->addWidget(m_stars);
    rateRow->addStretch(1);
    col->addLayout(rateRow);

    m_tweaks = new TovraField({.label = u"本次改动"_s, .hint = u"例如：少放了盐，多炖了 10 分钟"_s,
                               .maxLength = CookDiaryForm::kTweaksMax});
    m_tweaks->setObjectName(u"cook-diary-tweaks"_s);
    connect(m_tweaks, &TovraField::textChanged, this, [this](const QString& t) { m_form.tweaks = t; });
    col->addWidget(m_tweaks);
    m_result = new TovraField({.label = u"成品 / 心得"_s, .hint = u"味道怎么样？"_s, .maxLines = 3});
    m_result->setObjectName(u"cook-diary-result"_s);
    connect(m_result, &TovraField::textChanged, this, [this](const QString& t) { m_form.result = t; });
    col->addWidget(m_result);
    col->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancel = new AccentButton(u"取消"_s);
    m_cancel->setOutline(true);
    m_cancel->setObjectName(u"cook-diary-cancel"_s);
    m_save = new AccentButton(u"保存"_s);
    m_save->setObjectName(u"cook-diary-save"_s);
    // The stretch factors share the row 1 to 2: 310 wide less 10 of spacing gives 100 and 200.
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_save, 2);
    col->addLayout(buttons);
    connect(m_cancel, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    connect(m_save, &Pressable::activated, this, [this] { save(); });

    // The chain names the inner widgets that take the keys, single stars and editors, not their
    // containers. It comes after the layouts are filled because setTabOrder() needs both widgets
    // in one window.
    setTabOrder(m_dateBox, m_stars->star(1));
    setTabOrder(m_stars->star(CookDiaryForm::kStars), m_tweaks->editor());
    setTabOrder(m_tweaks->editor(), m_result->editor());
    setTabOrder(m_result->editor(), m_cancel);
    setTabOrder(m_cancel, m_save);
    sync();
}

QString CookDiaryDialog::dateText() const { return m_dateValue->text(); }

void CookDiaryDialog::sync() {
    m_dateValue->setText(CookDiaryForm::dateText(m_form.date));
    m_stars->setValue(m_form.rating);
}

QCoro::Task<> CookDiaryDialog::pickDate() {
    QPointer<CookDiaryDialog> self(this);
    const QDate initial = m_form.date;
    const QDate first = CookDiaryForm::firstDate();
    // Worked out at each opening, so the limit follows the clock when the dialog stays open past
    // midnight.
    const QDate last = CookDiaryForm::lastDate(Clock::now());
    const std::optional<QDate> d = co_await showTovraDatePicker(this, initial, first, last);
    // Without a picked day the form keeps its date.
    if (!self || !d) co_return;
    m_form.date = *d;
    sync();
}

QCoro::Task<> CookDiaryDialog::save() {
    // One save at a time: a second tap must not append a second entry.
    if (m_saving) co_return;
    // Read from the fields again, so the entry does not depend on textChanged having kept the form
    // up to date.
    m_form.tweaks = m_tweaks->text();
    m_form.result = m_result->text();
    const CookDiary entry = m_form.entry(Clock::nowMs());
    // Set before the first co_await, so a tap that arrives during the wait already meets the check
    // above.
    m_saving = true;
    m_save->setBusy(true);
    QPointer<CookDiaryDialog> self(this);
    // Local copies live in the coroutine frame, so recipe and sink stay valid even if the dialog
    // is deleted during the wait.
    const std::shared_ptr<Recipe> recipe = m_recipe;
    const std::shared_ptr<std::optional<Recipe>> sink = m_sink;
    std::exception_ptr failure;
    try {
        QCoro::Task<Recipe> sending = CookDiarySave::append(recipe, entry, CookDiarySave::backEnd());
        Recipe saved = co_await std::move(sending);
        // Closed meanwhile: the success is not handed back.
        if (!self) co_return;
        if (sink) *sink = std::move(saved);
        // m_saving stays true on this path, so a further tap while the route closes still returns
        // early.
        tovraCloseRoute(this, true);
        co_return;
    } catch (...) {
        // Kept for after the handler, where one path restores the button and shows the reason.
        failure = std::current_exception();
    }
    if (!self) co_return;
    m_saving = false;
    m_save->setBusy(false);
    AppToast::show(this, failureText(failure));
}

QCoro::Task<std::optional<Recipe>> showDiaryDialog(QWidget* context, Recipe recipe) {
    auto shared = std::make_shared<Recipe>(std::move(recipe));
    auto sink = std::make_shared<std::optional<Recipe>>();
    auto build = [shared, sink](Route&) -> QWidget* {
        auto* body = new CookDiaryDialog(shared);
        body->setSink(sink);
        // The side padding of 19 and the dialog's own margin of 5 put the content 24 from the
        // paper's edge; the bottom adds up the same way.
        auto* paper = new PaperDialog(body, {.padding = QMargins(19, 40, 19, 19), .maxWidth = 420});
        paper->setDefaultButton(body->saveButton());
        return paper;
    };
    const QVariant answer = co_await showTovraDialog(context, build);
    // Cancelling closes without a value, which reads as false. The sink is tested as well, because
    // dereferencing an empty optional is undefined.
    if (!answer.toBool() || !*sink) co_return std::nullopt;
    co_return **sink;
}

void installCookDiaryAndTimer() {
    // Both lambdas are plain functions that pass on the callee's task; nothing is awaited here.
    CookSeams::setDiary([](QWidget* context, Recipe recipe) { return showDiaryDialog(context, std::move(recipe)); });
    CookSeams::setMinutes([](QWidget* context, int initial) { return showTimerMinutesSheet(context, initial); });
}
