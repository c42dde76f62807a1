/*
 * Paints and opens the dialog shown when a pomodoro phase runs out, and decides when it may
 * appear. A notice goes from the finished value of PomodoroState through onFinished, which empties
 * that value, then straight to presentLater or into the waiting list until the app is in the
 * foreground. present pushes the route, suspends until it closes and then settles the phase. The
 * main button moves the phase on before it closes the route, and the settling afterwards relies on
 * that order.
 */
#include "velmor/ui/pomodoro_done_watcher.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "state/app_state.h"
#include "theme/motion.h"
#include "theme/ui/native.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kBadge = 64;
// Room above the badge for its glow.
constexpr int kGlow = 10;
// Counted in heightForWidth as well as painted, so both change together.
constexpr int kPillHeight = 32;

// Badge, title, message and today's count, painted as plain text.
class DoneSummary : public QWidget {
public:
    DoneSummary(QString badge, QString title, QString message, QString count, QWidget* parent = nullptr)
        : QWidget(parent), m_badge(std::move(badge)), m_title(std::move(title)), m_message(std::move(message)),
          m_count(std::move(count)) {
        // The message can wrap, so the height depends on the width; the layout must ask
        // heightForWidth instead of trusting the size hint.
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        // The texts are painted and not child labels, so a screen reader gets them only through
        // these two properties.
        setAccessibleName(m_title);
        setAccessibleDescription(m_message + u' ' + m_count);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        // Must add up the same blocks and gaps that paintEvent walks down. A 30 px title and a 23
        // px message give 10 + 64 + 14 + 30 + 8 + 23 + 16 + 32 = 197.
        return int(std::ceil(kGlow + kBadge + 14 + titleHeight(w) + 8 + messageHeight(w) + 16 + kPillHeight));
    }
    // 312 is the dialog's largest width of 360 less its side padding of 24 + 24, both set in push.
    QSize sizeHint() const override { return QSize(312, heightForWidth(312)); }

protected:
    bool event(QEvent* e) override {
        // Another skin can change the text metrics, so the layout has to ask for the height again.
        if (e->type() == TovraContext::skinChangeEvent()) {
            updateGeometry();
            update();
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const QPointF centre(w / 2, kGlow + kBadge / 2.0);
        const double glowRadius = kBadge / 2.0 + kGlow;

        // The badge: the emoji in a pale accent circle with a soft glow.
        QRadialGradient glow(centre, glowRadius);
        QColor g = c.accent;
        g.setAlphaF(c.dark ? 0.34 : 0.26);
        // The fade starts at 0.7 × 42 = 29.4 px, just inside the badge's rim at 32 px, and ends at
        // 42 px, which is exactly the widget's top edge.
        glow.setColorAt(0.7, g);
        g.setAlphaF(0);
        glow.setColorAt(1, g);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, glowRadius, glowRadius);
        p.setBrush(c.accentLt);
        p.drawEllipse(centre, kBadge / 2.0, kBadge / 2.0);
        QFont emoji(u"Noto Color Emoji"_s);
        emoji.setPixelSize(30);
        p.setFont(emoji);
        p.setPen(c.ink);
        p.drawText(QRectF(0, kGlow, w, kBadge), Qt::AlignCenter, m_badge);

        double y = kGlow + kBadge + 14;
        // The box height is measured with the same integer width that heightForWidth gets, so the
        // painted lines break where the layout expected them.
        y += TovraText::paint(p, QRectF(0, y, w, titleHeight(width())), m_title, titleStyle(),
                              {.alignment = Qt::AlignHCenter | Qt::AlignTop});
        y += 8;
        y += TovraText::paint(p, QRectF(0, y, w, messageHeight(width())), m_message, messageStyle(),
                              {.alignment = Qt::AlignHCenter | Qt::AlignTop});
        y += 16;

        // The count pill on an accent tint.
        const TovraTextStyle ps = pillStyle();
        // Leaves 14 px on each side of the text even when it is cut. In a 312 px widget a 150 px
        // count gives a pill 178 px wide that starts at 67.
        const double tw = std::ceil(TovraText::measure(m_count, ps, w - 28, {.maxLines = 1}).width());
        const QRectF pill((w - tw - 28) / 2, y, tw + 28, kPillHeight);
        QPainterPath path;
        path.addRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
        QColor tint = c.accent;
        tint.setAlphaF(c.dark ? 0.22 : 0.14);
        p.fillPath(path, tint);
        // Centres the single line by moving its top down: a 20 px line in the 32 px pill starts 6
        // px below its edge.
        TovraText::paint(p, pill.adjusted(14, (kPillHeight - ps.lineHeight()) / 2, -14, 0), m_count, ps,
                         {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
    }

private:
    TovraTextStyle titleStyle() const { return TovraContext::heading(this, {.size = 22}); }
    TovraTextStyle messageStyle() const {
        const TovraColors c = TovraContext::c(this);
        return TovraContext::body(c, {.color = c.inkSoft, .height = 1.5, .size = 15});
    }
    TovraTextStyle pillStyle() const {
        return TovraNativeType::ui(this, 13, {.color = TovraContext::c(this).accentInk, .weight = 600});
    }
    // Rounded up so that a fraction of a pixel does not cut the last line.
    double titleHeight(int w) const { return std::ceil(TovraText::measure(m_title, titleStyle(), w).height()); }
    double messageHeight(int w) const { return std::ceil(TovraText::measure(m_message, messageStyle(), w).height()); }

    QString m_badge, m_title, m_message, m_count;
};

}  // namespace

// ---------------------------------------------------------------- dialog

QString PomodoroDoneDialog::badgeFor(const QString& next) { return next == u"focus" ? u"🌿"_s : u"🍅"_s; }

// A coming focus phase means that a break has just ended; any other value counts as a finished
// focus phase.
QString PomodoroDoneDialog::titleFor(const QString& next) { return next == u"focus" ? u"休息结束"_s : u"专注完成"_s; }

// Tells the two breaks apart, unlike the title. A value other than long or focus falls through to
// the short break, here and in actionFor.
QString PomodoroDoneDialog::messageFor(const QString& next) {
    if (next == u"long") return u"已经攒够一轮番茄，好好长休一会儿。"_s;
    if (next == u"focus") return u"把心收回来，继续下一轮专注。"_s;
    return u"站起来走两步，喝口水，看看远处。"_s;
}

QString PomodoroDoneDialog::actionFor(const QString& next) {
    if (next == u"long") return u"开始长休"_s;
    if (next == u"focus") return u"继续专注"_s;
    return u"开始短休"_s;
}

QString PomodoroDoneDialog::countText(int n) { return u"今日已完成 "_s + QString::number(n) + u" 颗番茄"_s; }

PomodoroDoneDialog::PomodoroDoneDialog(const QString& next, QWidget* parent) : QWidget(parent), m_next(next) {
    setObjectName(u"pomodoroDoneDialog"_s);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Today's count is read once, so an open dialog keeps the number it started with.
    auto* summary = new DoneSummary(badgeFor(next), titleFor(next), messageFor(next),
                                    countText(PomodoroState::instance().todayCount()), this);
    summary->setObjectName(u"pomodoroDoneSummary"_s);
    v->addWidget(summary);
    v->addSpacing(22);
    m_main = new AccentButton(actionFor(next), this);
    m_main->setObjectName(u"pomodoroDoneStart"_s);
    m_main->setAccessibleName(actionFor(next));
    m_main->setGradient(true);
    v->addWidget(m_main);
    v->addSpacing(6);
    m_later = new TovraTextButton(u"稍后再说"_s, this);
    m_later->setObjectName(u"pomodoroDoneLater"_s);
    m_later->setAccessibleName(u"稍后再说"_s);
    v->addWidget(m_later, 0, Qt::AlignHCenter);
    setTabOrder(m_main, m_later);

    connect(m_main, &Pressable::activated, this, [this] {
        // Must come before the close: closing resumes present, whose settleFinished would
        // otherwise meet a phase that has not moved on.
        PomodoroState::instance().beginNext(true);
        tovraCloseRoute(this, true);
    });
    // Only closes; present then settles the phase.
    connect(m_later, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
}

Route* PomodoroDoneDialog::push(const QWidget* context, const QString& next) {
    Navigator* nav = Navigator::root();
    // The context's own navigator is just the fallback. With neither, the caller gets null and has
    // to do without a dialog.
    if (!nav && context) nav = Navigator::of(context);
    if (!nav) return nullptr;
    const bool dark = TovraContext::c(context ? context : nav).dark;
    TovraGeneralDialogArgs args;
    // The dialog barrier colours of the design system, as the scrim.
    args.barrierColor = dark ? QColor::fromRgba(0x99000000) : QColor::fromRgba(0x66000000);
    // A tap beside the card therefore ends like the later button.
    args.barrierDismissible = true;
    args.barrierLabel = "稍后";
    args.transitionDuration = 280;
    // Captures next by value, because the builder is moved into the route and must not refer to
    // this call's argument.
    TovraContentBuilder build = [next](Route&) -> QWidget* {
        auto* body = new PomodoroDoneDialog(next);
        auto* d = new PaperDialog(body, {.padding = QMargins(24, 28, 24, 14), .maxWidth = 360, .showClose = false});
        d->setDefaultButton(body->mainButton());
        const TovraColors c = TovraContext::c(d);
        d->card()->setShadows(AppShadows::lg(c));
        QColor tint = c.accent;
        tint.setAlphaF(c.dark ? 0.06 : 0.04);
        d->card()->setTint(tint);
        return d;
    };
    TovraTransitionBuilder look = [](double t) {
        static const QEasingCurve fade = TovraCurves::easeOutQuint();
        static const QEasingCurve grow(QEasingCurve::OutBack);
        // OutBack overshoots near its end, so the card grows from 0.9 to about 1.01 and settles at
        // 1, while the opacity only rises.
        const double k = std::clamp(t, 0.0, 1.0);
        return PopupLook{.opacity = fade.valueForProgress(k), .scale = 0.9 + 0.1 * grow.valueForProgress(k)};
    };
    return pushTovraGeneralDialog(context ? context : nav, args, std::move(build), std::move(look));
}

// ---------------------------------------------------------------- watcher

PomodoroDoneWatcher::PomodoroDoneWatcher(QWidget* parent) : QWidget(parent) {
    setObjectName(u"pomodoroDoneWatcher"_s);
    // Takes no room and no clicks; it is a widget so that it can be the context for push.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    auto& pomodoro = PomodoroState::instance();
    connect(&pomodoro.finished, &Notifier::changed, this, &PomodoroDoneWatcher::onFinished);
    // After the memory guard has told the app state (queued).
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &PomodoroDoneWatcher::onAppChanged,
                Qt::QueuedConnection);
    onFinished();  // a notice that came before the watcher
}

PomodoroDoneWatcher::~PomodoroDoneWatcher() = default;

void PomodoroDoneWatcher::onFinished() {
    auto& finished = PomodoroState::instance().finished;
    const std::optional<QString> next = finished.value();
    // Also ends the nested call if the reset below notifies again. The local copy keeps the phase
    // after that reset.
    if (!next) return;
    // Taken: each notice opens one dialog.
    finished.setValue(std::nullopt);
    if (!AppState::instance().foreground()) {
        m_waiting.append(*next);
        return;
    }
    presentLater(*next);
}

void PomodoroDoneWatcher::onAppChanged() {
    if (m_waiting.isEmpty() || !AppState::instance().foreground()) return;
    // Emptied before anything is presented, so another state change cannot open the same notices
    // twice.
    const QStringList waiting = std::exchange(m_waiting, {});
    for (const QString& next : waiting) presentLater(next);
}

void PomodoroDoneWatcher::presentLater(const QString& next) {
    // Lets the notifier's callback return before a dialog opens. With this as the context, Qt
    // drops the call if the watcher is destroyed first.
    QTimer::singleShot(0, this, [this, next] { present(next); });
}

// Takes next by value because the coroutine can outlive its caller's argument. Several waiting
// notices run several of these, each suspended on its own route.
QCoro::Task<> PomodoroDoneWatcher::present(QString next) {
    Route* route = PomodoroDoneDialog::push(this, next);
    // Without a navigator there is nothing to wait for and the phase is settled at once.
    if (route) {
        auto closed = tovraAwaitRoute(route);
        co_await closed;
    }
    // However it closed; a main button that already moved on leaves nothing to settle.
    PomodoroState::instance().settleFinished();
}
