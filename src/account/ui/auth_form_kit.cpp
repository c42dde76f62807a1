/*
 * Builds the sign-in and registration form and keeps it in step with AuthFormController, which
 * holds the mode, method, inputs, agreement and error. Edits and clicks go to the controller; its
 * changed signal comes back to sync(), which updates the widgets in place, and contentChanged to
 * rebuild(), which replaces the whole content with the password or the QR page. Pages are built
 * from the controller's state, so the fields are refilled after a rebuild. Old content is deleted
 * a turn later, since the click that caused the switch may still be running in it.
 */
#include "account/ui/auth_form_kit.h"

#include <QPointer>

#include <QApplication>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "account/ui/auth_icons.h"
#include "account/ui/qr_login_view.h"
#include "widgets/app_toast.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/menu.h"
#include "widgets/tab_bar.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

namespace {

QColor softInk(const TovraColors& c) { return c.ink2; }

// The agreement tick box.
class AgreeBox : public Pressable {
public:
    // The motion value starts at the current state, so a box made by a rebuild appears ticked or
    // empty without animating.
    AgreeBox(bool on, QWidget* parent) : Pressable(parent), m_on(this, on ? 1.0 : 0.0) {
        setObjectName(QStringLiteral("auth-agree"));
        setAccessibleName(QStringLiteral("我已阅读并同意用户协议和隐私政策"));
        setFixedSize(18, 18);
        PressableStyle s;
        s.radius = 5;
        s.hoverLift = 0;
        s.hoverShadow = false;
        s.pressedScale = 0.9;
        setStyle(s);
        setActive(true);
    }
    void setOn(bool on) { m_on.animateTo(on ? 1.0 : 0.0, 140, TovraCurves::easeOutQuint()); }
    // Reads the target, not the moving value: right after setOn(true) this is already true while
    // the value is still near 0.
    bool on() const { return m_on.target() > 0.5; }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const double v = m_on.value();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(ColorMath::lerp(c.line2, c.accent, v), 1.4));
        p.setBrush(ColorMath::withOpacity(c.accent, v));
        p.drawRoundedRect(r, 5, 5);
        if (v > 0.01) {
            p.setOpacity(p.opacity() * v);
            AppIcon::paint(p, r.adjusted(2, 2, -2, -2), strokeSvg(AuthIcons::tick, 3), c.onAccent);
        }
    }

private:
    MotionValue m_on;
};

// The registration method pill inside the account field.
class MethodSelector : public Pressable {
public:
    // The label is fixed for the pill's life; a new method gets a new pill through sync() and
    // rebuild().
    MethodSelector(QString label, QWidget* parent) : Pressable(parent), m_label(std::move(label)) {
        setObjectName(QStringLiteral("auth-method-select"));
        setAccessibleName(QStringLiteral("注册方式，") + m_label);
        setFixedSize(92, 36);
        PressableStyle s;
        s.radius = 18;
        s.hoverLift = 0;
        s.hoverShadow = false;
        setStyle(s);
        setActive(true);
    }
    // Changes only the cursor and the hover look. The click still arrives, and pickMethod() is
    // what refuses it.
    void setBusy(bool busy) {
        setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
        m_busy = busy;
    }
    bool busy() const { return m_busy; }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(2, 3, -2, -3);
        p.setPen(QPen(isHovered() && !m_busy ? c.line2 : c.line, 1));
        p.setBrush(isHovered() && !m_busy ? c.surface2 : QColor(0, 0, 0, 0));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const TovraTextStyle st = TovraContext::body(c, {.color = c.ink, .size = 12, .weight = 500});
        // The pill is 88 wide from x = 2. Text runs from 14 to 68, the chevron from 68 to 82,
        // leaving 8 at the right end.
        TovraText::paint(p, QRectF(r.left() + 12, r.top(), r.width() - 34, r.height()), m_label, st,
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
        AppIcon::paint(p, QRectF(r.right() - 22, r.center().y() - 7, 14, 14), strokeSvg(AuthIcons::chevronDown), c.ink2);
    }

private:
    QString m_label;
    bool m_busy = false;
};

// Paints the leaving and the arriving content while the form switches.
class ContentFade : public QWidget {
public:
    ContentFade(QWidget* parent, QPixmap out, QPixmap in) : QWidget(parent), t(this, 0), m_out(std::move(out)), m_in(std::move(in)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    MotionValue t;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const double v = t.value();
        // t runs linearly from 0 to 1 and each picture gets its own curve: at 0 only the leaving
        // one is visible, at 1 only the arriving one.
        const double outV = TovraCurves::easeIn().valueForProgress(1 - v);
        const double inV = TovraCurves::easeOutQuint().valueForProgress(v);
        const double dpr = devicePixelRatioF();
        p.setOpacity(outV);
        // The leaving picture sinks by up to 3.5% of its height while the arriving one rises from
        // the same share of its own. Pixmap heights are in device pixels, hence the division: 1000
        // at a ratio of 2 moves 17.5.
        p.drawPixmap(QPointF(0, 0.035 * (1 - outV) * m_out.height() / dpr), m_out);
        p.setOpacity(inV);
        p.drawPixmap(QPointF(0, 0.035 * (1 - inV) * m_in.height() / dpr), m_in);
    }

private:
    QPixmap m_out, m_in;
};

TovraTextButton* link(const QString& text, QWidget* parent) {
    auto* b = new TovraTextButton(text, parent);
    b->setFontSize(11);
    b->setBold(false);
    b->setSidePadding(3);
    return b;
}

}  // namespace

// Starts from the controller's app operations and replaces just those the host supplies. The
// controller has to exist before the first rebuild(), which reads what it shows from it.
AuthFormKit::AuthFormKit(AuthFormArgs args, QWidget* parent) : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("authForm"));
    AuthFormController::Ops ops = AuthFormController::appOps(m_args.onSuccess);
    if (m_args.onLogin) ops.login = m_args.onLogin;
    if (m_args.onRegister) ops.registerAccount = m_args.onRegister;
    m_ctl = new AuthFormController(m_args.initialMode, ops, this);
    m_ctl->setOutsideBusy(m_args.busy);
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    m_host->setSpacing(0);
    connect(m_ctl, &AuthFormController::changed, this, &AuthFormKit::sync);
    connect(m_ctl, &AuthFormController::contentChanged, this, [this] { rebuild(true); });
    connect(m_ctl, &AuthFormController::toast, this, [this](const QString& text) { AppToast::show(this, text); });
    rebuild(false);
}

AuthFormKit::~AuthFormKit() {
    // Passwords do not outlive the form.
    m_ctl->clearSecrets();
    // The controller and the fields are children and die only after this body, so both can still
    // be emptied. The field pointers are null on the QR page, and m_confirm also on the login
    // page.
    if (m_password) m_password->setText(QString());
    if (m_confirm) m_confirm->setText(QString());
}

void AuthFormKit::setBusy(bool on) {
    m_args.busy = on;
    m_ctl->setOutsideBusy(on);
}

// Asks the host for a fresh footer and swaps it in; null from the factory leaves the slot empty.
// The old footer is deleted later, so a button inside it may cause this call. The cast relies on
// buildPasswordMode() giving the slot a QVBoxLayout.
void AuthFormKit::refreshFooter() {
    if (!m_footerSlot) return;
    auto* box = static_cast<QVBoxLayout*>(m_footerSlot->layout());
    while (QLayoutItem* it = box->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
    if (m_args.footer)
        if (QWidget* f = m_args.footer()) box->addWidget(f);
}

QWidget* AuthFormKit::modeSwitch() {
    auto* seg = new TovraSegmentedControl({{QStringLiteral("登录"), {}, {}, QStringLiteral("登录")},
                                           {QStringLiteral("注册"), {}, {}, QStringLiteral("注册")}},
                                          m_ctl->isRegister() ? 1 : 0);
    seg->setObjectName(QStringLiteral("auth-mode"));
    connect(seg, &TovraSegmentedControl::changed, this, [this, seg](int i) {
        // If this switches the page at once, seg is already out of the form but not yet deleted,
        // so the lines below may still use it.
        m_ctl->selectMode(i == 1 ? QStringLiteral("register") : QStringLiteral("login"));
        // Ignored while busy: the chip goes back.
        const int now = m_ctl->isRegister() ? 1 : 0;
        if (seg->selectedIndex() != now) seg->setSelectedIndex(now);
    });
    m_modes = seg;
    return seg;
}

QWidget* AuthFormKit::legalLine(const QString& lead) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);  // the links' focus ring
    h->setSpacing(0);
    // This stretch must stay the first item: together with the one at the end it centres the line,
    // and buildPasswordMode() collapses it by index to align the registration line left.
    h->addStretch();
    const auto small = TovraLabel::body(11, softInk);
    h->addWidget(new TovraLabel(lead, small, row));
    auto* terms = link(QStringLiteral("《用户协议》"), row);
    terms->setObjectName(QStringLiteral("auth-terms"));
    h->addWidget(terms);
    h->addWidget(new TovraLabel(QStringLiteral("和"), small, row));
    auto* privacy = link(QStringLiteral("《隐私政策》"), row);
    privacy->setObjectName(QStringLiteral("auth-privacy"));
    h->addWidget(privacy);
    h->addStretch();
    connect(terms, &Pressable::activated, this, [this] {
        if (m_args.onOpenLegal) m_args.onOpenLegal(AuthLegalDoc::terms);
    });
    connect(privacy, &Pressable::activated, this, [this] {
        if (m_args.onOpenLegal) m_args.onOpenLegal(AuthLegalDoc::privacy);
    });
    return row;
}

// Builds the login or registration page from the controller's state and stores the widgets that
// sync() updates later. Registration adds the method pill, the confirmation field and the
// agreement row; login adds its own legal line and the way to the QR page.
QWidget* AuthFormKit::buildPasswordMode() {
    const bool reg = m_ctl->isRegister();
    const bool email = m_ctl->method() == QLatin1String("email");
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    // Room at the sides for a focused or hovered button's growth and ring,
    // which a parent clips to its own rectangle.
    col->setContentsMargins(kSideRoom, 0, kSideRoom, 0);
    col->setSpacing(0);
    // Header and footer come from factories because a rebuild deletes the previous ones along with
    // the page.
    if (m_args.header)
        if (QWidget* h = m_args.header()) {
            col->addWidget(h);
            col->addSpacing(14);
        }
    auto* title = new TovraLabel(reg ? QStringLiteral("加入 Tovra") : QStringLiteral("欢迎回来"), TovraLabel::heading(26), w);
    title->setObjectName(QStringLiteral("auth-title"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(6);
    auto* sub = new TovraLabel(reg ? QStringLiteral("手机号 / 邮箱都可以注册") : QStringLiteral("用手机号或邮箱继续"),
                               TovraLabel::body(12, softInk), w);
    sub->setAlignment(Qt::AlignCenter);
    col->addWidget(sub);
    col->addSpacing(18);
    col->addWidget(modeSwitch());
    col->addSpacing(16);

    TovraField::Options ao;
    if (reg) {
        ao.label = email ? QStringLiteral("邮箱") : QStringLiteral("手机号");
        ao.hint = email ? QStringLiteral("name@example.com") : QStringLiteral("请输入 11 位手机号");
        ao.maxLength = email ? 64 : 11;
    } else {
        ao.label = QStringLiteral("手机号 / 邮箱");
        ao.hint = QStringLiteral("输入手机号或邮箱");
        ao.maxLength = 64;
    }
    auto* account = new TovraField(ao, w);
    account->setObjectName(QStringLiteral("auth-account"));
    account->lineEdit()->setAccessibleName(ao.label);
    // Filled before the signal is connected, so restoring the text does not come back to the
    // controller as an edit.
    account->setText(m_ctl->input().account);
    connect(account, &TovraField::textChanged, m_ctl, &AuthFormController::setAccount);
    // Only registration asks for the kind of account; the login field takes a number or an
    // address, hence its limit of 64 rather than a phone number's 11.
    if (reg) {
        auto* sel = new MethodSelector(email ? QStringLiteral("邮箱") : QStringLiteral("手机号"), account);
        account->setSuffix(sel);
        connect(sel, &Pressable::activated, this, &AuthFormKit::pickMethod);
        m_method = sel;
    }
    m_account = account;
    col->addWidget(account);
    col->addSpacing(12);

    TovraField::Options po;
    po.label = QStringLiteral("密码");
    po.hint = QStringLiteral("6-32 位密码");
    po.obscure = true;
    po.maxLength = 32;
    auto* password = new TovraField(po, w);
    password->setObjectName(QStringLiteral("auth-password"));
    password->lineEdit()->setAccessibleName(QStringLiteral("密码"));
    password->setText(m_ctl->input().password);
    connect(password, &TovraField::textChanged, m_ctl, &AuthFormController::setPassword);
    m_password = password;
    col->addWidget(password);

    if (reg) {
        col->addSpacing(12);
        TovraField::Options co;
        co.label = QStringLiteral("确认密码");
        co.hint = QStringLiteral("再次输入密码");
        co.obscure = true;
        co.maxLength = 32;
        auto* confirm = new TovraField(co, w);
        confirm->setObjectName(QStringLiteral("auth-password-confirm"));
        confirm->lineEdit()->setAccessibleName(QStringLiteral("确认密码"));
        confirm->setText(m_ctl->input().confirm);
        connect(confirm, &TovraField::textChanged, m_ctl, &AuthFormController::setConfirm);
        m_confirm = confirm;
        col->addWidget(confirm);
    }
    // Return in a field submits the form. m_confirm is null when logging in, as rebuild() cleared
    // it before this page was built.
    for (TovraField* f : {m_account.data(), m_password.data(), m_confirm.data()})
        if (f && f->lineEdit()) connect(f->lineEdit(), &QLineEdit::returnPressed, m_ctl, [this] { m_ctl->submit(); });

    // The error line.
    auto* err = new QWidget(w);
    err->setObjectName(QStringLiteral("auth-error"));
    auto* eh = new QHBoxLayout(err);
    eh->setContentsMargins(0, 10, 0, 0);
    eh->setSpacing(6);
    auto* icon = new AppIcon(AuthIcons::info, 14, std::nullopt, err);
    eh->addWidget(icon, 0, Qt::AlignTop);
    auto* etext = new TovraLabel(QString(), TovraLabel::body(12, [](const TovraColors& c) { return c.danger; }), err);
    etext->setObjectName(QStringLiteral("auth-error-text"));
    etext->setWordWrap(true);
    eh->addWidget(etext, 1);
    m_errorRow = err;
    m_errorText = etext;
    // The line keeps its room while hidden, so an error appearing does not
    // move the submit button from under the pointer.
    QSizePolicy keep = err->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    err->setSizePolicy(keep);
    // Without a text the label would reserve next to nothing, so one line of height is held from
    // the start. A message that wraps to a second line still makes the row taller.
    etext->setMinimumHeight(etext->fontMetrics().height());
    col->addWidget(err);

    if (reg) {
        col->addSpacing(14);
        auto* row = new QWidget(w);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* box = new AgreeBox(m_ctl->agreed(), row);
        // The click changes the controller only; the tick follows when sync() reads agreed() back.
        connect(box, &Pressable::activated, m_ctl, &AuthFormController::toggleAgreed);
        m_agree = box;
        h->addWidget(box);
        auto* inner = legalLine(QStringLiteral("我已阅读并同意"));
        // changeSize() also replaces the expanding policy with its default, so only the stretch at
        // the end takes the spare width.
        inner->layout()->itemAt(0)->spacerItem()->changeSize(0, 0);  // left-aligned after the box
        h->addWidget(inner, 1);
        col->addWidget(row);
    }
    col->addSpacing(16);
    auto* submit = new AccentButton(reg ? QStringLiteral("创建账号") : QStringLiteral("登录"), w);
    submit->setObjectName(QStringLiteral("auth-submit"));
    submit->setAccessibleName(reg ? QStringLiteral("创建账号") : QStringLiteral("登录"));
    submit->setHeight(48);
    connect(submit, &Pressable::activated, m_ctl, [this] { m_ctl->submit(); });
    m_submit = submit;
    col->addWidget(submit);
    col->addSpacing(12);
    if (reg) {
        auto* note = new TovraLabel(QStringLiteral("注册后可在个人资料中设置昵称和生日。"), TovraLabel::body(11, softInk), w);
        note->setAlignment(Qt::AlignCenter);
        col->addWidget(note);
    } else {
        col->addWidget(legalLine(QStringLiteral("登录即表示你同意")));
        col->addSpacing(10);
        auto* qr = new TovraButton(QStringLiteral("扫码登录"), TovraButtonStyle::surface, w);
        qr->setObjectName(QStringLiteral("auth-qr"));
        qr->setAccessibleName(QStringLiteral("扫码登录"));
        qr->setIcon(AuthIcons::qr);
        qr->setHeight(36);
        connect(qr, &Pressable::activated, m_ctl, [this] { m_ctl->setQrMode(true); });
        col->addWidget(qr, 0, Qt::AlignHCenter);
    }
    auto* footer = new QWidget(w);
    auto* fcol = new QVBoxLayout(footer);
    fcol->setContentsMargins(0, 0, 0, 0);
    m_footerSlot = footer;
    col->addWidget(footer);
    refreshFooter();
    return w;
}

QWidget* AuthFormKit::buildQrMode() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    // Room at the sides for a focused or hovered button's growth and ring,
    // which a parent clips to its own rectangle.
    col->setContentsMargins(kSideRoom, 0, kSideRoom, 0);
    col->setSpacing(0);
    if (m_args.header)
        if (QWidget* h = m_args.header()) {
            col->addWidget(h);
            col->addSpacing(14);
        }
    auto* title = new TovraLabel(QStringLiteral("扫码登录"), TovraLabel::heading(26), w);
    title->setObjectName(QStringLiteral("auth-title"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(6);
    auto* sub = new TovraLabel(m_args.qrHint, TovraLabel::body(12, softInk), w);
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    col->addWidget(sub);
    col->addSpacing(16);
    // A guarded pointer, since the callback is handed to another object: a confirmation after the
    // form is gone does nothing.
    QPointer<AuthFormKit> self(this);
    auto* qr = new QrLoginView([self] {
        if (self && self->m_args.onQrConfirmed) self->m_args.onQrConfirmed();
    }, m_args.qrOps, true, w);
    m_qr = qr;
    col->addWidget(qr);
    col->addSpacing(12);
    auto* back = new TovraTextButton(QStringLiteral("返回账号登录"), w);
    back->setObjectName(QStringLiteral("auth-qr-back"));
    back->setFontSize(13);
    connect(back, &Pressable::activated, m_ctl, [this] { m_ctl->setQrMode(false); });
    col->addWidget(back, 0, Qt::AlignHCenter);
    return w;
}

// Replaces the page, with a fade when asked. The order matters: picture the old page while it
// still stands, detach it, build and sync the new one, then lay that out and picture it. The first
// build and a hidden form skip the fade, as there is nothing on screen to fade from.
void AuthFormKit::rebuild(bool animate) {
    QPixmap out;
    const bool motion = animate && !TovraMotion::reduced() && isVisible() && m_content;
    if (motion) out = m_content->grab();
    if (m_content) {
        // Out of the tree at once; deleted later, as its own button may be
        // the one that asked for the switch.
        m_host->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // The old fields live until a later turn, so their pointers are cleared by hand; otherwise the
    // focus code below could reach a field that has left the form.
    m_account = m_password = m_confirm = nullptr;
    m_qr = nullptr;
    // Recorded before sync() runs below. With the old method still noted, sync() would call
    // rebuild() again without end.
    m_builtKey = m_ctl->contentKey();
    m_builtMethod = m_ctl->method();
    QWidget* next = m_ctl->qrMode() ? buildQrMode() : buildPasswordMode();
    next->setParent(this);
    m_host->addWidget(next);
    m_content = next;
    sync();
    // Focusing the form focuses its first field.
    setFocusProxy(m_account && !m_ctl->qrMode() ? m_account->lineEdit() : nullptr);
    // A hidden form takes no focus here; event() sees to that when it is shown.
    if (m_account && !m_ctl->qrMode() && isVisible()) m_account->lineEdit()->setFocus();
    if (!motion) return;
    // The new page has not been laid out yet, and grab() pictures it at its current size, so the
    // size is forced first.
    m_host->activate();
    next->resize(width(), next->sizeHint().height());
    const QPixmap in = next->grab();
    // Keeps the live page from painting under the half transparent pictures until the fade ends.
    next->setUpdatesEnabled(false);
    auto* fade = new ContentFade(this, out, in);
    fade->setGeometry(0, 0, std::max(out.width(), in.width()), std::max(out.height(), in.height()) + 20);
    fade->show();
    fade->raise();
    m_switching = true;
    // Another switch within the 200 ms may delete this page before the callback runs, so it is
    // checked there.
    QPointer<QWidget> live(next);
    QPointer<ContentFade> guard(fade);
    fade->t.animateTo(1.0, 200, QEasingCurve(QEasingCurve::Linear), [this, live, guard] {
        m_switching = false;
        if (live) live->setUpdatesEnabled(true);
        if (guard) guard->deleteLater();
    });
}

void AuthFormKit::sync() {
    // A method change that keeps the content key still needs another label, limit and pill, so the
    // page is rebuilt without a fade; rebuild() ends in sync() itself, hence the return. When the
    // key differs nothing is rebuilt here: that is left to contentChanged.
    if (m_ctl->contentKey() == m_builtKey && m_ctl->method() != m_builtMethod) {
        rebuild(false);
        return;
    }
    const bool busy = m_ctl->busy();
    if (m_submit) m_submit->setBusy(busy);
    if (m_errorRow) {
        const auto error = m_ctl->error();
        m_errorRow->setVisible(error.has_value());
        m_errorText->setText(error.value_or(QString()));
        m_errorRow->setAccessibleName(error.value_or(QString()));
    }
    if (m_agree) static_cast<AgreeBox*>(m_agree.data())->setOn(m_ctl->agreed());
    if (m_method) static_cast<MethodSelector*>(m_method.data())->setBusy(busy);
}

void AuthFormKit::pickMethod() {
    if (m_ctl->busy() || !m_method) return;
    QPointer<AuthFormKit> self(this);
    QWidget* anchor = m_method;
    const QList<TovraMenuItem> items = {
        {QStringLiteral("phone"), QStringLiteral("手机号"), strokeSvg(AuthIcons::phone), QStringLiteral("auth-method-option-phone")},
        {QStringLiteral("email"), QStringLiteral("邮箱"), strokeSvg(AuthIcons::mail), QStringLiteral("auth-method-option-email")}};
    const QString current = m_ctl->method();
    // Everything goes in as parameters: the lambda is a temporary that is gone after this
    // statement, and captures would go with it, while the coroutine keeps its own copies of the
    // parameters until the menu answers.
    [](QPointer<AuthFormKit> self, QWidget* anchor, QList<TovraMenuItem> items, QString current) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> menu = showTovraMenu(anchor, items, current);
        const std::optional<QString> chosen = co_await std::move(menu);
        // The form may have closed while the menu was open, and an empty answer leaves the method
        // alone.
        if (self && chosen) self->m_ctl->selectMethod(*chosen);
    }(self, anchor, items, current);
}

bool AuthFormKit::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    if (e->type() == QEvent::Show) {
        // The form opens ready to type the account, unless focus already sits inside.
        QPointer<AuthFormKit> self(this);
        // Waits one turn and checks again, because by then the form may be hidden, on the QR page
        // or deleted.
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->isVisible() || !self->m_account || self->m_ctl->qrMode()) return;
            QWidget* f = QApplication::focusWidget();
            if (f && f != self && self->isAncestorOf(f)) return;
            self->m_account->lineEdit()->setFocus(Qt::OtherFocusReason);
        });
    }
    return QWidget::event(e);
}
