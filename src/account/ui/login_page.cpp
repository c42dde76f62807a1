/*
 * Hosts the sign-in form in two places, as a full page and as a dialog, and carries a successful
 * sign-in through to what follows. Both hosts fill an AuthFormArgs with callbacks and leave the
 * form itself to AuthFormKit. On the page, password and QR sign-in both end in enter(), which
 * shows a busy state, gives the home background a limited time to prepare and then reports whether
 * the profile is still due. In the dialog, success closes the route and calls onDone, and
 * showAuthModal asks for the profile afterwards. Callbacks hold the host through a QPointer,
 * because it can be deleted while they wait.
 */
#include "account/ui/login_page.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QFuture>
#include <QHBoxLayout>
#include <QPromise>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "home_background/ambient_background_state.h"
#include "account/ui/legal_page.h"
#include "account/ui/profile_dialog.h"
#include "state/app_state.h"
#include "widgets/app_toast.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"
#include "widgets/brand_logo.h"
#include "widgets/window_insets.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_label.h"

namespace {

QColor loginSoftInk(const TovraColors& c) { return c.ink2; }

// Takes work by value so that the callable and its captures live in this coroutine's frame until
// the task ends. An exception is swallowed, so done runs whether the work succeeds or throws.
QCoro::Task<> runQuietly(std::function<QCoro::Task<>()> work, std::shared_ptr<std::function<void()>> done) {
    try {
        QCoro::Task<> t = work();
        co_await std::move(t);
    } catch (...) {
    }
    (*done)();
}

// The white tile with the mark.
class BrandTile : public QWidget {
public:
    // The 60 px tile gets 12 px of room on each side for its shadow, which would otherwise be cut
    // at the widget's edge.
    explicit BrandTile(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(60 + 24, 60 + 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const TovraColors c = TovraContext::c(this);
        const QRectF tile(12, 12, 60, 60);
        TovraShadowPainter::paint(p, tile, 15, AppShadows::floating(c));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(tile, 15, 15);
        const QImage logo = tovraLogoImage(kLoginLogoWidth);
        // The inset of 12 leaves the logo a 36 px square in the middle of the tile. Without an
        // image the white tile stays blank.
        if (!logo.isNull()) p.drawImage(tile.adjusted(12, 12, -12, -12), logo);
    }
};

QWidget* brandMark() {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addStretch();
    auto* tile = new BrandTile(row);
    h->addWidget(tile);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addStretch();
    words->addWidget(new TovraLabel(QStringLiteral("Tovra"), TovraLabel::heading(28, {}, -0.4), row));
    words->addWidget(new TovraLabel(QStringLiteral("今天也要开心"), TovraLabel::body(12, loginSoftInk, 400, 1.5), row));
    words->addStretch();
    h->addLayout(words);
    h->addSpacing(12);  // balances the tile's shadow room
    h->addStretch();
    return row;
}

QWidget* brandRow() {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addStretch();
    auto* dot = new QWidget(row);
    dot->setFixedSize(8, 8);
    // Paints the dot from an event filter, so no widget subclass is needed. The accent is looked
    // up at each paint, and returning true stops the widget's own paint handling.
    struct Dot : QObject {
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() != QEvent::Paint) return false;
            auto* w = static_cast<QWidget*>(o);
            QPainter p(w);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(TovraContext::c(w).accent);
            p.drawEllipse(w->rect());
            return true;
        }
    };
    auto* painter = new Dot;
    // The dot owns its filter, so the two are deleted together.
    painter->setParent(dot);
    dot->installEventFilter(painter);
    h->addWidget(dot, 0, Qt::AlignVCenter);
    h->addWidget(new TovraLabel(QStringLiteral("TOVRA"), TovraLabel::body(11, loginSoftInk, 500, 2.4), row));
    h->addStretch();
    return row;
}

}  // namespace

// Waits for the work or the limit, whichever comes first, and never passes on the work's
// exception. The limit does not cancel anything: with a limit of 300 ms and work of 1000 ms the
// caller resumes at 300, and the work runs on to its end.
QCoro::Task<> awaitWithin(std::function<QCoro::Task<>()> work, int limitMs) {
    auto finished = std::make_shared<bool>(false);
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // Both the timer and the work call this, and only the first call may finish the promise. The
    // flag is a plain bool, so both have to arrive on the same thread. Shared ownership keeps flag
    // and promise alive for the late caller after awaitWithin has returned.
    auto done = std::make_shared<std::function<void()>>([finished, promise] {
        if (*finished) return;
        *finished = true;
        promise->finish();
    });
    QTimer::singleShot(limitMs, qApp, [done] { (*done)(); });
    // The task is dropped on purpose; a QCoro task starts at once and runs on without its handle.
    // If the work ends without suspending, the future is already finished when it is awaited
    // below.
    runQuietly(std::move(work), done);
    co_await qCoro(future).waitForFinished();
}

void openAuthLegal(QWidget* context, AuthLegalDoc doc) {
    showLegalPage(context, doc == AuthLegalDoc::terms ? LegalDoc::terms : LegalDoc::privacy);
}

// ---------------------------------------------------------------- page

TovraLoginPage::TovraLoginPage(const QString& initialMode, std::function<void(bool)> onAuthenticated, QWidget* parent)
    : QWidget(parent), m_onAuthenticated(std::move(onAuthenticated)) {
    setObjectName(QStringLiteral("loginPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(body);
    m_column->setMaximumWidth(420);
    auto* col = new QVBoxLayout(m_column);
    col->setSpacing(0);
    col->addStretch();
    col->addWidget(brandMark());
    // The tile's widget already ends in 12 px of shadow room, so 12 more make a visible gap of 24.
    col->addSpacing(24 - 12);

    AuthFormArgs args;
    args.initialMode = initialMode;
    QPointer<TovraLoginPage> self(this);
    args.onSuccess = [self](bool) -> QCoro::Task<> {
        if (self) {
            QCoro::Task<> e = self->enter();
            co_await std::move(e);
        }
    };
    args.onQrConfirmed = [self] {
        if (self) self->onQrConfirmed();
    };
    args.onOpenLegal = [self](AuthLegalDoc doc) {
        if (self) openAuthLegal(self, doc);
    };
    args.qrHint = QStringLiteral("用手机 Tovra App 扫一扫，这里立即登录");
    // Gives no footer until enter() has set m_entering, which is why enter() calls refreshFooter()
    // after setting the flag.
    args.footer = [self]() -> QWidget* {
        if (!self || !self->m_entering) return nullptr;
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 12, 0, 0);
        h->setSpacing(8);
        h->addStretch();
        h->addWidget(new TovraSpinner(12, row));
        auto* text = new TovraLabel(QStringLiteral("正在为你准备首页…"), TovraLabel::body(11, loginSoftInk), row);
        text->setObjectName(QStringLiteral("login-entering"));
        h->addWidget(text);
        h->addStretch();
        return row;
    };
    m_form = new AuthFormKit(args);
    // Whoever focuses the page (the start-up gate after its fade) lands in the form.
    setFocusProxy(m_form);
    auto* card = new TovraGlass(m_form, AppRadii::modal(), TovraGlassMaterial::regular);
    card->setObjectName(QStringLiteral("loginCard"));
    // AuthFormKit keeps kSideRoom of its own at each side; taking it off here leaves 24 px between
    // the card's edge and the fields.
    card->setPadding(QMargins(24 - AuthFormKit::kSideRoom, 28, 24 - AuthFormKit::kSideRoom, 22));
    col->addWidget(card);
    col->addSpacing(16);
    auto* notice = new TovraLabel(QStringLiteral("Tovra 由独立运营者维护 · 不含广告与第三方统计"),
                                  TovraLabel::body(9, loginSoftInk, 400, 1.2), m_column);
    notice->setAlignment(Qt::AlignCenter);
    col->addWidget(notice);
    col->addStretch();
    centre->addStretch();
    centre->addWidget(m_column, 10);
    centre->addStretch();
    m_scroll->setWidget(body);
    outer->addWidget(new TovraBackground(m_scroll));
}

void TovraLoginPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int side = width() >= 720 ? 32 : 20;
    // The margins lie inside the 420 px maximum, so on a wide window the card is at most 420 - 2 *
    // 32 = 356 px.
    m_column->layout()->setContentsMargins(side, 24 + TovraWindowInsets::top(), side, 24);
    m_column->setMaximumWidth(420);
}

void TovraLoginPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A page can be hidden and shown again; the preparation is started only the first time.
    if (m_warmed) return;
    m_warmed = true;
    // Warms the home view behind the page.
    QPointer<TovraLoginPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // The page goes in as a parameter, not as a capture: parameters are copied into the
        // coroutine's frame, while captures would die with this temporary lambda at the first
        // suspension.
        [](QPointer<TovraLoginPage> self) -> QCoro::Task<> {
            QCoro::Task<> prep = AmbientBackgroundState::prepare();
            co_await std::move(prep);
            if (self) AmbientBackgroundState::precache();
        }(self);
    });
}

QCoro::Task<> TovraLoginPage::onQrConfirmed() {
    AppToast::show(this, QStringLiteral("扫码登录成功，欢迎回来"));
    QCoro::Task<> e = enter();
    co_await std::move(e);
}

// Runs once per page. m_entering is never cleared here, so a second success, say a QR confirmation
// during a password sign-in, returns at once and onAuthenticated is not called twice.
QCoro::Task<> TovraLoginPage::enter() {
    if (m_entering) co_return;
    m_entering = true;
    m_form->setBusy(true);
    m_form->refreshFooter();
    QPointer<TovraLoginPage> self(this);
    // The gate may already have replaced the page when the preparation ends;
    // it still needs to hear whether the profile is due.
    const auto onAuthenticated = m_onAuthenticated;
    // After this wait the page may be gone, so the code below uses only self and the local copy of
    // the callback, no members.
    QCoro::Task<> wait = awaitWithin([] { return AmbientBackgroundState::prepare(); }, kPrepareLimitMs);
    co_await std::move(wait);
    if (self) AmbientBackgroundState::precache();
    const auto& user = AppState::instance().user();
    // Read after the wait, so it reflects the user as of now. With no user the answer is false.
    const bool needsProfile = user && !user->profileDone;
    if (onAuthenticated) onAuthenticated(needsProfile);
}

// ---------------------------------------------------------------- dialog

namespace {

class AuthDialog : public QWidget {
public:
    AuthDialog(std::function<void()> onDone, QWidget* parent = nullptr) : QWidget(parent), m_onDone(std::move(onDone)) {
        setObjectName(QStringLiteral("authDialog"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        AuthFormArgs args;
        QPointer<AuthDialog> self(this);
        args.onSuccess = [self](bool) -> QCoro::Task<> {
            if (!self) co_return;
            // Copied before the route closes, since closing may delete the dialog and its member
            // with it.
            auto onDone = self->m_onDone;
            tovraCloseRoute(self);
            if (onDone) onDone();
            // Whoever awaits onSuccess resumes only 120 ms after the close. The QR path below has
            // no such wait.
            co_await QCoro::sleepFor(std::chrono::milliseconds(120));
        };
        args.onQrConfirmed = [self] {
            if (!self) return;
            AppToast::show(self, QStringLiteral("扫码登录成功，欢迎回来"));
            auto onDone = self->m_onDone;
            tovraCloseRoute(self);
            if (onDone) onDone();
        };
        args.onOpenLegal = [self](AuthLegalDoc doc) {
            if (self) openAuthLegal(self, doc);
        };
        args.header = [] { return brandRow(); };
        args.qrHint = QStringLiteral("用手机 Tovra App 扫一扫，电脑端立即登录");
        m_form = new AuthFormKit(args, this);
        col->addWidget(m_form);
        setFocusProxy(m_form);
    }
    AuthFormKit* form() const { return m_form; }

private:
    std::function<void()> m_onDone;
    AuthFormKit* m_form;
};

}  // namespace

// Completes after the dialog has closed and, if one was due, the profile dialog too. Dismissing
// the dialog without signing in leaves no user, so the profile step is skipped.
QCoro::Task<> showAuthModal(QWidget* context, std::function<void()> onDone) {
    QPointer<QWidget> ctx(context);
    TovraContentBuilder build = [onDone](Route&) -> QWidget* {
        PaperDialogArgs a;
        a.padding = QMargins(24 - AuthFormKit::kSideRoom, 32, 24 - AuthFormKit::kSideRoom, 22);
        a.maxWidth = 376;
        a.showClose = true;
        return new PaperDialog(new AuthDialog(onDone), a);
    };
    QCoro::Task<QVariant> dialog = showTovraDialog(context, build);
    co_await std::move(dialog);
    const auto& user = AppState::instance().user();
    // context may have been deleted while the dialog was open; ctx is then null and no profile
    // dialog is opened on it.
    if (user && !user->profileDone && ctx) {
        QCoro::Task<> profile = showProfileModal(ctx);
        co_await std::move(profile);
    }
}
