/*
 * Runs an asynchronous loader and switches between three stacked children: the loading bar, the
 * error view and the loaded page. The constructor starts the first run; a failed run shows the
 * error view, whose button leads through retry() to a new run. Each start raises m_generation, and
 * a run whose number is no longer current drops its result. Once built, the widget changes
 * visibility through setState().
 */
#include "widgets/lazy_page.h"

#include "theme/app_theme.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/text_button.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <exception>

namespace {

constexpr int kBarWidth = 84;
constexpr int kBarHeight = 3;
constexpr int kBarPeriodMs = 1800;

// A plain page in the theme's surface colour.
class PlainPage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TovraContext::c(this).sheet());
        paintMore(p);
    }
    virtual void paintMore(QPainter&) {}
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }
};

// The loading page: an indeterminate bar, 84 x 3, accent over accentLt.
class LazyLoading : public PlainPage {
public:
    LazyLoading() {
        setAccessibleName(QStringLiteral("加载中"));
        m_run = new MotionValue(this, 0.0);
    }

protected:
    void showEvent(QShowEvent*) override { m_run->loop(kBarPeriodMs); }
    void hideEvent(QHideEvent*) override { m_run->jumpTo(0); }
    void paintMore(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track((width() - kBarWidth) / 2.0, (height() - kBarHeight) / 2.0, kBarWidth, kBarHeight);
        QPainterPath clip;
        clip.addRoundedRect(track, kBarHeight / 2.0, kBarHeight / 2.0);
        p.fillPath(clip, c.accentLt);
        // A segment of 40 % sweeping across; at rest (reduced motion) it sits
        // at the start.
        const double t = m_run->value();
        const double seg = 0.4 * kBarWidth;
        // seg is 33.6 wide. At t = 0 it lies just left of the track, at 0.5 it starts 25.2 in and
        // is centred, at 1 it begins at the right edge. Both ends fall outside the clip, so the
        // loop restarts without a visible jump.
        const double x = track.left() - seg + t * (kBarWidth + seg);
        p.setClipPath(clip);
        p.fillRect(QRectF(x, track.top(), seg, kBarHeight), c.accent);
    }

private:
    MotionValue* m_run;
};

// The error page: "页面加载失败" and "重新加载".
class LazyError : public PlainPage {
public:
    explicit LazyError(std::function<void()> retry) {
        auto* l = new QVBoxLayout(this);
        l->setAlignment(Qt::AlignCenter);
        l->setSpacing(12);
        // An empty widget that only reserves room in the layout; paintMore() draws the text at its
        // geometry.
        m_label = new QWidget;
        m_label->setFixedSize(240, 24);
        l->addWidget(m_label, 0, Qt::AlignHCenter);
        auto* button = new TovraTextButton(QStringLiteral("重新加载"));
        button->setObjectName(QStringLiteral("lazyRetry"));
        QObject::connect(button, &Pressable::activated, this, [retry = std::move(retry)] { retry(); });
        l->addWidget(button, 0, Qt::AlignHCenter);
        setAccessibleName(QStringLiteral("页面加载失败"));
    }

protected:
    void paintMore(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        TovraText::paint(p, QRectF(m_label->geometry()), QStringLiteral("页面加载失败"),
                         TovraContext::body(c, {.color = c.ink, .size = 15}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1});
    }

private:
    QWidget* m_label;
};

}  // namespace

TovraLazyPage::TovraLazyPage(Loader loader, QWidget* parent) : QWidget(parent), m_loader(std::move(loader)) {
    m_loading = new LazyLoading;
    m_loading->setParent(this);
    m_error = new LazyError([this] { retry(); });
    m_error->setParent(this);
    m_error->hide();
    // Comes last because a QCoro task starts at once: run() calls the loader right here and may
    // reach setState(), which needs both views.
    run(++m_generation);
}

QWidget* TovraLazyPage::contentOf(QWidget* w) {
    if (auto* lazy = qobject_cast<TovraLazyPage*>(w)) return lazy->page();
    return w;
}

void TovraLazyPage::retry() {
    if (m_state == State::ready) return;
    // Set before run(), which may finish at once; the other order would cover its result with the
    // loading view. A retry during loading is allowed and makes the earlier run stale.
    setState(State::loading);
    run(++m_generation);
}

QCoro::Task<> TovraLazyPage::run(int generation) {
    QPointer<TovraLazyPage> self(this);
    ++m_loads;
    QWidget* page = nullptr;
    bool failed = false;
    try {
        if (!m_loader) throw std::runtime_error("no loader");
        page = co_await m_loader();
    } catch (...) {
        failed = true;
    }
    // The widget may have died during the await, hence the QPointer. A page from a stale run has
    // no owner yet, so it is deleted here: once a retry has raised the generation to 2, run 1 ends
    // in this branch, failed or not.
    if (!self || self->m_generation != generation) {
        delete page;
        co_return;
    }
    if (failed) {
        self->setState(State::failed);
        co_return;
    }
    // Finished without a page: the loading view stays.
    if (!page) co_return;
    // Reparenting hides the page and brings no resize event to this widget, so the size is set by
    // hand. m_page must be stored before setState(), which otherwise could not show or focus it.
    page->setParent(self);
    page->setGeometry(self->rect());
    self->m_page = page;
    self->setState(State::ready);
}

void TovraLazyPage::setState(State s) {
    m_state = s;
    m_loading->setVisible(s == State::loading);
    m_error->setVisible(s == State::failed);
    if (m_page) {
        m_page->setVisible(s == State::ready);
        if (s == State::ready) m_page->setFocus(Qt::OtherFocusReason);
    }
    emit stateChanged();
}

void TovraLazyPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    for (QWidget* w : {m_loading, m_error, m_page.data()})
        if (w) w->setGeometry(rect());
}
