/*
 * Sends the account button one of two ways: a signed-in player gets the side panel, a guest gets a
 * dialog around a nickname form. The form's button and its Enter key both lead to one save
 * routine, which checks the text, waits for the app state to store it and then closes the dialog.
 * An invalid name ends in a toast and leaves the dialog open.
 */
#include "games/ui/game_account.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "games/game_guest.h"
#include "account/ui/me_page.h"
#include "state/app_state.h"
#include "widgets/app_toast.h"
#include "theme/ui/tovra_context.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

GameGuestDialog::GameGuestDialog(const QString& nickname, QWidget* parent) : QWidget(parent) {
    setObjectName(u"gameGuestDialog"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new TovraLabel(u"修改游客昵称"_s, TovraLabel::heading(20)));
    col->addSpacing(8);
    auto* hint = new TovraLabel(u"前缀「游客·」固定，后面填 2-5 个中文"_s,
                                TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }));
    hint->setWordWrap(true);
    col->addWidget(hint);
    col->addSpacing(16);
    m_field = new TovraField({.label = {}, .hint = {}, .maxLength = kGuestNicknameMaxChars});
    m_field->setObjectName(u"guestNickname"_s);
    m_field->setPrefix(new TovraLabel(kGuestNicknamePrefix, TovraLabel::body(15, [](const TovraColors& c) { return c.ink2; }, 500)));
    m_field->setText(guestNicknameFieldText(nickname));
    m_field->lineEdit()->setAccessibleName(u"游客昵称"_s);
    col->addWidget(m_field);
    col->addSpacing(18);
    m_save = new AccentButton(u"保存"_s);
    m_save->setObjectName(u"guestSave"_s);
    col->addWidget(m_save);
    connect(m_save, &Pressable::activated, this, [this] { save(); });
    connect(m_field->lineEdit(), &QLineEdit::returnPressed, this, [this] { save(); });
    // Focus given to the form as a whole lands in the line edit, so typing can start at once.
    setFocusProxy(m_field->lineEdit());
}

QCoro::Task<> GameGuestDialog::save() {
    // The dialog can be closed and deleted while the update is awaited. The guarded pointer turns
    // null then, so nothing after the wait may touch members without checking it.
    QPointer<GameGuestDialog> self(this);
    const std::optional<QString> name = guestNicknameFromField(m_field->text());
    if (!name) {
        AppToast::show(this, kGuestNicknameInvalidText);
        co_return;
    }
    QCoro::Task<> saving = AppState::instance().updateGuestName(*name);
    co_await std::move(saving);
    if (self) tovraCloseRoute(self, true);
}

QCoro::Task<> showGameAccount(const QWidget* context) {
    AppState& app = AppState::instance();
    if (app.signedIn()) {
        showMeSidebar(context);
        co_return;
    }
    // The name is read once and captured by value, so the builder holds its own copy and doesn't
    // refer back to the app state.
    const QString nickname = app.guestName();
    auto build = [nickname](Route&) -> QWidget* {
        PaperDialogArgs a;
        a.maxWidth = 376;
        auto* content = new GameGuestDialog(nickname);
        // Enter in the field saves (the field's own return key).
        return new PaperDialog(content, a);
    };
    co_await showTovraDialog(context, build);
}
