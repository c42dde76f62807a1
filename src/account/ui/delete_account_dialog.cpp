/*
 * Asks for a tick and the password, then has AppState delete the account. submit is the main path:
 * it checks the input, locks the controls, awaits the deletion, and then either closes the route
 * with true or unlocks the form and shows the failure. m_busy is the shared gate that holds back a
 * second submit, the cancel button and the tick while a request runs. The tick box alone holds the
 * confirmation state; its text asks for it through callbacks. showDeleteAccountDialog wraps the
 * form in paper and turns the route's result into a bool.
 */
#include "account/ui/delete_account_dialog.h"

#include "services/api.h"
#include "state/app_state.h"
#include "widgets/app_toast.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_view.h"
#include "widgets/toggles.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kBinIcon = QStringLiteral("<path d=\"M3 6h18\"/><path d=\"M8 6V4h8v2\"/><path d=\"M19 6l-1 14H6L5 6\"/>"
                                        "<path d=\"M10 11v5M14 11v5\"/>");

// The round warning badge with the waste bin.
class StampBadge : public QWidget {
public:
    explicit StampBadge(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(c.stamp, 38));
        p.drawEllipse(QRectF(rect()));
        // The 24 px icon is centred in the 56 px badge: (56 - 24) / 2 = 16 on each side. Changing
        // either size means changing the offset too.
        AppIcon::paint(p, QRectF(16, 16, 24, 24), strokeSvg(kBinIcon, 2), c.stamp);
    }
};

// The deleted-data list on its tinted box.
class TintBox : public QWidget {
public:
    // Adding the child to the layout makes this box its parent, so the child is deleted along with
    // it.
    explicit TintBox(QWidget* child, QWidget* parent = nullptr) : QWidget(parent) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(14, 12, 14, 12);
        l->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(c.stamp, 22));
        p.drawRoundedRect(QRectF(rect()), AppRadii::small(), AppRadii::small());
    }
};

// Returns a function instead of a finished style, so the colours come from the widget's context
// whenever it is called. size and soft are captured by value because the function outlives this
// call.
TovraTextView::StyleOf bodyStyle(double size, bool soft = false) {
    return [size, soft](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = soft ? c.ink2 : c.ink, .height = 1.5, .size = size});
    };
}

}  // namespace

// The confirmation text; a tap on it toggles the tick like the box.
class TickText : public TovraTextView {
public:
    // The text keeps no copy of the tick state: the style function calls on() each time and picks
    // the stamp colour when it is set. Whoever changes the tick must therefore also call update()
    // on this widget.
    TickText(std::function<bool()> on, std::function<void()> toggle, QWidget* parent = nullptr)
        : TovraTextView(QStringLiteral("我已了解注销不可恢复，并确认永久删除账号"),
                        [on](const QWidget* w) {
                            const TovraColors c = TovraContext::c(w);
                            return TovraContext::body(c, {.color = on() ? c.stamp : c.ink2, .height = 1.4, .size = 13});
                        },
                        {}, parent),
          m_toggle(std::move(toggle)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override { m_toggle(); }

private:
    std::function<void()> m_toggle;
};

DeleteAccountDialog::DeleteAccountDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("delete-account-dialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new StampBadge, 0, Qt::AlignHCenter);
    col->addSpacing(14);
    col->addWidget(new TovraTextView(QStringLiteral("注销账号"),
                                     [](const QWidget* w) { return TovraContext::heading(w, {.size = 20}); },
                                     {.alignment = Qt::AlignHCenter | Qt::AlignTop}));
    col->addSpacing(10);
    col->addWidget(new TovraTextView(QStringLiteral("注销后，以下数据会被永久删除且无法恢复："), bodyStyle(14)));
    col->addSpacing(10);
    col->addWidget(new TintBox(new TovraTextView(QStringLiteral("账号与登录信息 · 帖子 / 评论 / 图片 / 语音\n"
                                                                "笔记 · 食谱 / 冰箱 / 购物清单 · 游戏成绩\n"
                                                                "头像 · 星座绑定与相关缓存"),
                                                 bodyStyle(13, true))));
    col->addSpacing(14);
    auto* tickRow = new QWidget;
    auto* tr = new QHBoxLayout(tickRow);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(10);
    m_tick = new TovraTickBox(false);
    m_tick->setObjectName(QStringLiteral("delete-confirm"));
    m_tick->setAccessibleName(QStringLiteral("我已了解注销不可恢复，并确认永久删除账号"));
    m_tick->setOnColor(TovraContext::c(this).stamp);
    // The two functions given to TickText are plain stored callbacks, which Qt does not disconnect
    // when the dialog goes away, so they check this pointer first.
    QPointer<DeleteAccountDialog> self(this);
    // Setting the tick clears the message, which may be the request to tick the box; removing the
    // tick leaves it. The text is repainted either way, as its colour depends on the state. The
    // null check is there because this connection is made before m_tickText is created.
    connect(m_tick, &TovraTickBox::toggled, this, [this](bool on) {
        if (on) setError({});
        if (m_tickText) m_tickText->update();
    });
    m_tickText = new TickText([self] { return self && self->m_tick->isOn(); }, [self] {
        if (self) self->toggleTick();
    });
    tr->addWidget(m_tick, 0, Qt::AlignTop);
    tr->addWidget(m_tickText, 1);
    col->addWidget(tickRow);
    col->addSpacing(14);
    m_password = new TovraField({.label = QStringLiteral("登录密码"), .hint = QStringLiteral("输入密码确认注销"),
                                 .obscure = true, .maxLength = 32});
    m_password->setObjectName(QStringLiteral("delete-password"));
    // Typing withdraws the old message, since it spoke of the previous input. The check spares the
    // label an update on each further key.
    connect(m_password, &TovraField::textChanged, this, [this] {
        if (!m_error.isEmpty()) setError({});
    });
    col->addWidget(m_password);
    m_errorLabel = new TovraTextView(QString(), [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.stamp, .height = 1.4, .size = 13});
    });
    m_errorLabel->setObjectName(QStringLiteral("delete-error"));
    col->addSpacing(8);
    col->addWidget(m_errorLabel);
    // While hidden, the label takes no room, but the spacings around it remain: 8 + 12 = 20 px
    // between the field and the buttons.
    m_errorLabel->hide();
    col->addSpacing(12);
    auto* buttons = new QWidget;
    auto* br = new QHBoxLayout(buttons);
    br->setContentsMargins(0, 0, 0, 0);
    br->setSpacing(12);
    m_cancel = new AccentButton(QStringLiteral("取消"));
    m_cancel->setOutline(true);
    m_submit = new AccentButton(QStringLiteral("永久注销"));
    m_submit->setDanger(true);
    br->addWidget(m_cancel, 1);
    br->addWidget(m_submit, 1);
    col->addWidget(buttons);
    // Closing is refused while a deletion runs, so the dialog is still there to show a failure.
    // The false tells the caller that nothing was deleted.
    connect(m_cancel, &Pressable::activated, this, [this] {
        if (!m_busy) tovraCloseRoute(this, false);
    });
    connect(m_submit, &Pressable::activated, this, [this] { submit(); });
    // Focus goes from tick to password to cancel to submit, so the button that cannot be undone
    // comes last. The password step names the inner editor because that is the widget taking the
    // keys.
    setTabOrder(m_tick, m_password->editor());
    setTabOrder(m_password->editor(), m_cancel);
    setTabOrder(m_cancel, m_submit);
}

// Path for taps on the text. Emitting toggled by hand runs the constructor's handler, so the error
// is cleared and the text recoloured as with a click on the box. The busy check is needed here
// because the text itself is never disabled.
void DeleteAccountDialog::toggleTick() {
    if (m_busy) return;
    m_tick->setOn(!m_tick->isOn());
    emit m_tick->toggled(m_tick->isOn());
}

// Keeps m_error and the label in step; an empty string both clears the message and hides the
// label. Set errors only through here, as the textChanged handler relies on m_error.
void DeleteAccountDialog::setError(const QString& e) {
    m_error = e;
    m_errorLabel->setText(e);
    m_errorLabel->setVisible(!e.isEmpty());
}

// Locks or frees all the controls together with the flag. After a success it is never undone,
// because the dialog closes.
void DeleteAccountDialog::setBusy(bool on) {
    m_busy = on;
    m_tick->setActive(!on);
    m_password->setFieldEnabled(!on);
    m_cancel->setHasHandler(!on);
    m_submit->setBusy(on);
}

QCoro::Task<> DeleteAccountDialog::submit() {
    // A second press during the wait would otherwise send another deletion.
    if (m_busy) co_return;
    // The tick is checked before the password, so with both missing only the tick message appears.
    // Both checks run before setBusy, so returning early leaves the form usable.
    if (!m_tick->isOn()) {
        setError(QStringLiteral("请先勾选确认永久注销"));
        co_return;
    }
    const QString password = m_password->text();
    if (password.isEmpty()) {
        setError(QStringLiteral("请输入登录密码"));
        co_return;
    }
    setBusy(true);
    setError({});
    // Taken before the wait because the dialog may be destroyed during it; afterwards members may
    // be touched only once this has been checked.
    QPointer<DeleteAccountDialog> self(this);
    QString failure;
    bool ok = false;
    try {
        co_await AppState::instance().deleteAccount(password);
        // Reached only when the awaited call did not throw, so ok stays false on every failure.
        ok = true;
    } catch (const ApiException& e) {
        failure = e.message;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Runs before the check of self and passes no widget, so the message does not depend on this
    // dialog still existing.
    if (ok) AppToast::show(nullptr, QStringLiteral("账号已注销，所有个人数据已删除"));
    if (!self) co_return;
    if (ok) {
        tovraCloseRoute(this, true);
        co_return;
    }
    // Unlocks the form and leaves the tick and the typed password as they are, so the user can
    // correct the password and try again.
    setBusy(false);
    setError(failure);
}

QCoro::Task<bool> showDeleteAccountDialog(const QWidget* context) {
    auto build = [](Route&) -> QWidget* {
        auto* d = new DeleteAccountDialog;
        auto* paper = new PaperDialog(d, {.padding = QMargins(24, 28, 24, 24), .maxWidth = 376, .showClose = false});
        return paper;
    };
    const QVariant result = co_await showTovraDialog(context, build, false);
    // Only a real bool counts. A route that ends without a value gives an invalid QVariant and so
    // false, and the type check stops toBool from accepting, say, the text "true".
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}
