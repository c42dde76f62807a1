/*
 * Asks for the text of a recipe request and hands it back trimmed. The example chips just write
 * into the field, so typed and example text leave the same way: submit() closes the route with the
 * text, while the cancel and close buttons close it without a value. showAiRecipePrompt() puts the
 * dialog on its paper, waits for the route and turns the value into a text or none.
 */
#include "cook/ui/recipe_ai_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "cook/ui/cook_controls.h"
#include "cook/ui/editor_controls.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace RecipeAiDialogUi {

// Built on first use and kept for the whole run, so the returned reference stays valid.
const QString& aiSparkle() {
    static const QString s =
        u"<path d=\"M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z\"/><path d=\"M19 15l.7 2 2 .7-2 .7-.7 2-.7-2-2-.7 2-.7z\"/>"_s;
    return s;
}

}  // namespace RecipeAiDialogUi

using namespace RecipeAiDialogUi;

// The order matters: a text's position is the index example() takes and the number in its chip's
// object name.
const QStringList& CookAiPromptDialog::examples() {
    static const QStringList s = {u"冰箱里只有鸡蛋、番茄和面条"_s, u"想做一道快手的两人晚餐"_s, u"低卡高蛋白便当"_s,
                                  u"只用空气炸锅能做的小吃"_s};
    return s;
}

CookAiPromptDialog::CookAiPromptDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(u"cook-ai-dialog"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* spark = new CookIconView(aiSparkle(), 20, [](const TovraColors& c) { return c.accentInk; });
    spark->setFixedSize(20, 20);
    head->addWidget(spark);
    head->addWidget(new TovraLabel(u"AI 快速创建食谱"_s, TovraLabel::heading(20)), 1);
    auto* close = new CookRoundButton(CookIcons::cross(), 32, 18,
                                      {.fill = {}, .border = {}, .icon = [](const TovraColors& c) { return c.ink2; }},
                                      u"关闭"_s);
    close->setToolTip(u"关闭"_s);
    close->setObjectName(u"cook-ai-close"_s);
    connect(close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    m_close = close;
    head->addWidget(close);
    col->addLayout(head);
    col->addSpacing(6);
    auto* line = new TovraLabel(u"说说现有的食材、口味或想要的做法，Zuzu 会先写一版草稿，你再改。"_s,
                                TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }, 400, 0, 1.6));
    line->setWordWrap(true);
    col->addWidget(line);
    col->addSpacing(14);
    m_field = new TovraField({.hint = u"例如：冰箱里有鸡蛋、番茄和半颗洋葱，想做两人份的晚饭"_s, .maxLines = 4, .labelRoom = false});
    m_field->setObjectName(u"cook-ai-field"_s);
    col->addWidget(m_field);
    col->addSpacing(10);
    auto* wrap = new TovraWrap(8);
    for (int i = 0; i < examples().size(); ++i) {
        const QString text = examples()[i];
        auto* chip = new CookChoiceChip(text, {}, {.size = 11, .weight = 400, .height = 30, .padH = 12, .radius = 10});
        chip->setObjectName(u"cook-ai-example:"_s + QString::number(i));
        connect(chip, &Pressable::activated, this, [this, text] {
            // Replaces whatever was typed before; nothing is sent until submit().
            m_field->setText(text);
            // The field may have no multi-line edit, hence the check. With the cursor at the end,
            // typing carries on after the example.
            if (QPlainTextEdit* e = m_field->textEdit()) e->moveCursor(QTextCursor::End);
        });
        m_examples.append(chip);
        wrap->addWidget(chip);
    }
    col->addWidget(wrap);
    col->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* cancel = new AccentButton(u"取消"_s);
    cancel->setOutline(true);
    cancel->setHeight(44);
    cancel->setObjectName(u"cook-ai-cancel"_s);
    connect(cancel, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    m_cancel = cancel;
    m_submit = new AccentButton(u"生成草稿"_s);
    m_submit->setHeight(44);
    m_submit->setObjectName(u"cook-ai-submit"_s);
    connect(m_submit, &Pressable::activated, this, &CookAiPromptDialog::submit);
    row->addWidget(cancel, 1);
    row->addWidget(m_submit, 2);
    col->addLayout(row);
    setFocusProxy(m_field);
}

// Text of spaces alone trims to nothing, so the dialog stays open and keeps what was typed.
void CookAiPromptDialog::submit() {
    const QString text = m_field->text().trimmed();
    if (!text.isEmpty()) tovraCloseRoute(this, text);
}

QCoro::Task<std::optional<QString>> showAiRecipePrompt(QWidget* context) {
    auto build = [](Route&) -> QWidget* {
        auto* body = new CookAiPromptDialog;
        auto* paper = new PaperDialog(body, {.padding = QMargins(24, 40, 24, 24), .maxWidth = 376, .showClose = false});
        paper->setDefaultButton(body->submitButton());
        // Runs once the event loop turns again, after this builder has returned and the dialog can
        // be put on screen. The field is the timer's context, so the call is dropped if the field
        // is destroyed first.
        QTimer::singleShot(0, body->field(), [f = body->field()] { f->setFocus(Qt::OtherFocusReason); });
        return paper;
    };
    const QVariant v = co_await showTovraDialog(context, build);
    // The cancel and close buttons pass no value, so the type is not a string and the answer is
    // none.
    if (v.typeId() != QMetaType::QString) co_return std::nullopt;
    // Trimmed and tested here again, so the promise of a non-empty text does not depend on which
    // path closed the route.
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) co_return std::nullopt;
    co_return text;
}
