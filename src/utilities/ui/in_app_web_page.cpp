// Part of the web engine module, loaded on the first web page.
#include "utilities/ui/in_app_web_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "app/resource_open.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "utilities/ui/in_app_web_error.h"
#include "utilities/web_page_policy.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/pressable.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace InAppWebUi {

// Bare path elements; strokeSvg() receives them with the stroke width when a button paints.
const QString kBackIcon = u"<path d=\"M19 12H5\"/><path d=\"M12 19l-7-7 7-7\"/>"_s;
const QString kRefreshIcon =
    u"<path d=\"M20 11a8 8 0 1 0-2.3 5.7\"/><path d=\"M20 4v7h-7\"/>"_s;

// A page that follows the policy: allowed hosts load here, the rest go to
// the system; a new window loads in place.
class PolicyPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // The engine asks here before a navigation, and false stops it. Frames inside the page are
    // refused only for javascript and file addresses; the main frame follows the policy's
    // decision.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // Frames of an allowed page may load what they load; the page itself
        // is what the policy guards.
        if (!isMainFrame) {
            const QString scheme = url.scheme().toLower();
            return scheme != u"javascript" && scheme != u"file";
        }
        const WebNavigationDecision d = InAppWebPolicy::decide(url);
        // Handing over to the system and loading here are separate answers, so a refused address
        // without an external target is simply dropped.
        if (d.external) openExternalUrl(*d.external);
        return d.allow;
    }
    // Returning this page gives the engine a target for the new window without creating a second
    // view.
    QWebEnginePage* createWindow(WebWindowType) override { return this; }
};

// The bar's glass buttons: a circle, or a pill with the label.
class PageButton : public Pressable {
public:
    // The label also serves as the accessible name, so a button showing only its icon can still be
    // read out. The final call sets the first width.
    PageButton(QString icon, QString label, bool iconOnly) : m_icon(std::move(icon)), m_label(std::move(label)), m_iconOnly(iconOnly) {
        setActive(true);
        setStyle({.pressedScale = 0.96, .radius = 17, .hoverLift = 2, .hoverShadow = true});
        setAccessibleName(m_label);
        setFixedHeight(34);
        setShowLabel(!iconOnly);
    }
    // Switches between icon and label and fixes the width to match. An icon-only button ignores a
    // request for its label and stays 34 px wide, equal to its height, which makes it a circle.
    void setShowLabel(bool on) {
        m_showLabel = on && !m_iconOnly;
        if (m_iconOnly || !m_showLabel) setFixedWidth(m_iconOnly ? 34 : 15 + 20);
        else {
            // Measured with the same size and weight as the painted text; if the two differ, the
            // label is cut off or sits unevenly.
            const double tw = TovraText::measure(m_label, TovraContext::body(TovraContext::c(this), {.size = 12, .weight = 700}), 0,
                                                 {.maxLines = 1, .wrap = false}).width();
            // Icon 15, gap 3 and text, plus 10 px at each end: a 24 px label gives 42 + 20 = 62.
            setFixedWidth(int(std::ceil(15 + 3 + tw)) + 20);
        }
        update();
    }
    bool labelShown() const { return m_showLabel; }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1 px outline on whole pixels and keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        if (!m_showLabel) {
            AppIcon::paint(p, QRectF((width() - 15) / 2.0, (height() - 15) / 2.0, 15, 15), strokeSvg(m_icon, 2.2), c.ink2);
            return;
        }
        AppIcon::paint(p, QRectF(10, (height() - 15) / 2.0, 15, 15), strokeSvg(m_icon, 2.2), c.ink2);
        // Text starts at 10 + 15 + 3 = 28. The width less 36 leaves 2 px more than was measured,
        // so rounding does not clip the label.
        TovraText::paint(p, QRectF(28, 0, width() - 36, height()), m_label, TovraContext::body(c, {.color = c.ink2, .size = 12, .weight = 700}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    }
    double surfaceRadius() const override { return height() / 2.0; }

private:
    QString m_icon, m_label;
    bool m_iconOnly;
    bool m_showLabel = true;
};

// An opaque cover in the surface colour.
class Cover : public QWidget {
public:
    Cover() { setAutoFillBackground(false); }

protected:
    // Rounded like the panel it covers, so the panel's hairline stays whole.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(TovraContext::c(this).sheet());
        // One pixel less than the panel's radius, to match the cover's 1 px inset.
        const double r = AppRadii::card() - 1;
        p.drawRoundedRect(QRectF(rect()), r, r);
    }
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }
};

// The 2 px strip under the bar: the progress, or a running segment.
class Strip : public QWidget {
public:
    Strip() {
        setFixedHeight(2);
        m_run = new MotionValue(this, 0.0);
    }
    // A progress strictly between 0 and 1 is drawn as a bar, so 0.4 fills 40 percent. At 0 or 1
    // there is no useful fraction, and a visible strip shows the moving segment instead.
    void set(bool visible, double progress) {
        m_visible = visible;
        m_value = progress;
        const bool running = visible && !(progress > 0 && progress < 1);
        // The loop starts only on the change to running; repeated calls during one load would
        // otherwise restart the movement.
        if (running && !m_running) m_run->loop(1400);
        if (!running && m_running) m_run->jumpTo(0);
        m_running = running;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_visible) return;
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.fillRect(rect(), c.accentLt);
        if (m_running) {
            const double seg = width() * 0.3;
            // The segment enters from beyond the left edge and leaves past the right one: at width
            // 1000 it is 300 wide and starts at -300 for value 0, 350 for 0.5 and 1000 for 1.
            p.fillRect(QRectF(-seg + m_run->value() * (width() + seg), 0, seg, height()), c.accent);
        } else {
            p.fillRect(QRectF(0, 0, width() * m_value, height()), c.accent);
        }
    }

private:
    MotionValue* m_run;
    bool m_visible = false;
    bool m_running = false;
    double m_value = 0;
};

// The rounded, hairline-bordered panel that holds the web view.
class Panel : public QWidget {
public:
    Panel() {
        auto* l = new QVBoxLayout(this);
        // One pixel on each side leaves the painted hairline uncovered by the web view.
        l->setContentsMargins(1, 1, 1, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = AppRadii::card();
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.sheet());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
    // Cuts the web view to the panel's rounded inside, since a child widget would otherwise paint
    // square corners over the curve. It must be redone at every size.
    void resizeEvent(QResizeEvent*) override {
        QPainterPath path;
        const double r = AppRadii::card();
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r - 1, r - 1);
        // The path is in panel coordinates while a mask uses the child's own, which begin at (1,
        // 1), hence the shift by -1. Only the laid-out view is masked; the covers are outside the
        // layout and round themselves.
        if (auto* l = layout(); l && l->count() > 0)
            if (QWidget* w = l->itemAt(0)->widget()) w->setMask(QRegion(path.toFillPolygon().toPolygon()).translated(-1, -1));
    }
};

}  // namespace InAppWebUi

// Builds the bar, the strip, the engine page with its view, and then the covers. sync() uses the
// strip and both covers, so it comes after them, and the address is set last so that no signal of
// the first load is missed.
InAppWebPage::InAppWebPage(QString url, QString title, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_title(std::move(title)) {
    using namespace InAppWebUi;
    setObjectName(u"in-app-web"_s);

    // The bar.
    m_bar = new QWidget(this);
    m_bar->setObjectName(u"web-bar"_s);
    m_titleLine = new TovraLabel(InAppWebPolicy::barTitle(m_title, m_url), TovraLabel::heading(16));
    m_titleLine->setObjectName(u"web-title"_s);
    m_titleLine->setAlignment(Qt::AlignCenter);
    m_titleLine->setParent(m_bar);
    m_urlLine = new TovraLabel(m_url, TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; }));
    m_urlLine->setObjectName(u"web-url"_s);
    m_urlLine->setAlignment(Qt::AlignCenter);
    m_urlLine->setParent(m_bar);
    auto* back = new PageButton(kBackIcon, u"返回"_s, false);
    back->setObjectName(u"web-back"_s);
    back->setParent(m_bar);
    m_back = back;
    auto* refresh = new PageButton(kRefreshIcon, u"刷新"_s, true);
    refresh->setObjectName(u"web-refresh"_s);
    refresh->setParent(m_bar);
    m_refresh = refresh;
    // The handlers check this pointer before use; it turns null once the page is destroyed.
    QPointer<InAppWebPage> self(this);
    connect(m_back, &Pressable::activated, this, [self] {
        if (self) popOrHome(self);
    });
    connect(m_refresh, &Pressable::activated, this, [self] {
        if (self) self->refresh();
    });

    m_strip = new Strip;
    m_strip->setParent(this);

    // The web view on a profile of its own: off the record, nothing on disk.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, [](QWebEngineDownloadRequest* download) {
        // The address is read before the download is cancelled. Nothing is saved here: http and
        // https addresses go to the system, while others, such as blob addresses, are just
        // cancelled.
        const QUrl u = download->url();
        download->cancel();
        if (u.scheme() == u"http" || u.scheme() == u"https") openExternalUrl(u);
    });
    // The page is bound to the profile for life, which is why the destructor has to take them down
    // in order.
    auto* page = new PolicyPage(m_profile, this);
    QWebEngineSettings* s = page->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Sites that need local storage work, but on an off-the-record profile the data does not
    // outlive the profile.
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    // A page asks for a camera, a microphone or a location: no.
    connect(page, &QWebEnginePage::featurePermissionRequested, page, [page](const QUrl& origin, QWebEnginePage::Feature f) {
        page->setFeaturePermission(origin, f, QWebEnginePage::PermissionDeniedByUser);
    });
    m_panel = new Panel;
    m_panel->setParent(this);
    m_view = new QWebEngineView;
    m_view->setObjectName(u"web-view"_s);
    // The view does not take ownership, because the page already has this widget as its parent.
    m_view->setPage(page);
    m_panel->layout()->addWidget(m_view);
    // A start is also reported by loadingChanged, so onLoadStarted() can run twice for one load
    // and must stay harmless when repeated. loadingChanged is needed as well, because it brings
    // the error text.
    connect(page, &QWebEnginePage::loadStarted, this, &InAppWebPage::onLoadStarted);
    connect(page, &QWebEnginePage::loadProgress, this, &InAppWebPage::onProgress);
    connect(page, &QWebEnginePage::loadingChanged, this, &InAppWebPage::onLoadingChanged);

    // Covers over the view.
    m_loadingCover = new Cover;
    m_loadingCover->setObjectName(u"web-loading"_s);
    // Children of the panel but not in its layout, so the covers can lie over the view;
    // resizeEvent() has to place them.
    m_loadingCover->setParent(m_panel);
    auto* ll = new QVBoxLayout(m_loadingCover);
    ll->addWidget(new TovraSpinner(22), 0, Qt::AlignCenter);

    auto* errorView = new InAppWebErrorView(m_panel);
    m_errorCover = errorView;
    connect(errorView, &InAppWebErrorView::retryRequested, this, [self] {
        if (self) self->retry();
    });
    // A renderer that ends (or never starts) leaves the page's error view, not a blank panel.
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [self](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
        // A normal end of the renderer is no failure and leaves the state alone.
        if (self && status != QWebEnginePage::NormalTerminationStatus) self->onEngineEnded(code);
    });

    setTabOrder(m_back, m_refresh);
    setTabOrder(m_refresh, m_view);
    sync();
    m_view->setUrl(QUrl(m_url));
}

// QObject deletes children in the order they were added, which would take the profile before the
// page that still uses it. Deleting the page by hand also removes it from the child list, so it is
// not deleted twice.
InAppWebPage::~InAppWebPage() {
    // The page goes before its profile.
    if (m_view) delete m_view->page();
}

// The progress keeps its last value until the first report. After a finished load that is 1, for
// which the strip shows its moving segment.
void InAppWebPage::onLoadStarted() {
    m_loading = true;
    m_error.reset();
    sync();
}

void InAppWebPage::onProgress(int percent) {
    m_progress = percent / 100.0;
    // 100 percent already lifts the loading cover, without waiting for the success signal.
    if (percent > 99) m_loading = false;
    sync();
}

// Runs only after a successful load. The script belongs to the document, so it has to be injected
// again after the next one loads.
void InAppWebPage::onLoadFinished() {
    m_loading = false;
    m_error.reset();
    sync();
    // The guard is installed in every finished document; a failure leaves the
    // policy, which still catches download links.
    if (m_view && m_view->page()) m_view->page()->runJavaScript(InAppWebPolicy::linkGuardScript());
}

void InAppWebPage::onMainFrameError(const QString& description) {
    m_loading = false;
    // Some failures bring no text; the fallback keeps the error view from appearing without a
    // reason.
    m_error = description.isEmpty() ? u"网络连接失败"_s : description;
    sync();
}

// The exit code goes into the message, and the error view's retry button then reloads the page.
void InAppWebPage::onEngineEnded(int exitCode) {
    m_loading = false;
    m_error = u"网页引擎的进程意外退出了（退出码 %1），点重试再加载一次"_s.arg(exitCode);
    sync();
}

// Turns the engine's load states into the handlers above, the only source here of a failed load's
// text.
void InAppWebPage::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus: onLoadStarted(); break;
    case QWebEngineLoadingInfo::LoadSucceededStatus: onLoadFinished(); break;
    case QWebEngineLoadingInfo::LoadFailedStatus: onMainFrameError(info.errorString()); break;
    case QWebEngineLoadingInfo::LoadStoppedStatus: break;
    }
}

void InAppWebPage::retry() {
    m_error.reset();
    // Set before the reload so the loading cover replaces the error view at once and the failed
    // page does not show in between.
    m_loading = true;
    sync();
    if (m_view) m_view->reload();
}

// Unlike retry(), the loading flag is left to the engine's start signal, so the current document
// stays in sight until then.
void InAppWebPage::refresh() {
    m_error.reset();
    sync();
    if (m_view) m_view->reload();
}

// Brings the strip and covers in line with the loading flag, progress and error. Handlers change
// those fields first and then call this. An error wins over loading, so the two covers are not
// shown together.
void InAppWebPage::sync() {
    using namespace InAppWebUi;
    static_cast<Strip*>(m_strip)->set(m_loading && !m_error, m_progress);
    m_loadingCover->setVisible(m_loading && !m_error);
    m_errorCover->setVisible(m_error.has_value());
    static_cast<InAppWebErrorView*>(m_errorCover)->setReason(m_error.value_or(QString()));
    // isVisible() is false until the window itself is shown; until then the order of creation
    // already keeps the covers above the view.
    if (m_loadingCover->isVisible()) m_loadingCover->raise();
    if (m_errorCover->isVisible()) m_errorCover->raise();
}

void InAppWebPage::resizeEvent(QResizeEvent* e) {
    using namespace InAppWebUi;
    QWidget::resizeEvent(e);
    const int w = width();
    const int margin = 12;
    // The bar sits under the window's drag strip, clear of its buttons.
    const int top = TovraWindowInsets::top();
    m_bar->setGeometry(0, top, w, 46 + margin);
    const int barW = w;
    // The label is settled before the refresh button is placed, because it changes the width of
    // the back button.
    static_cast<PageButton*>(m_back)->setShowLabel(!narrowBar(barW));
    m_back->move(margin, margin + 6);
    // right() is the last pixel inside the button, hence the extra 1: a back button 62 wide at 12
    // ends at 73, and refresh starts at 80.
    m_refresh->move(m_back->geometry().right() + 1 + 6, margin + 6);
    const int clear = titleClearance(barW);
    // Clearing both sides equally centres the title in the window, not between the buttons. A bar
    // narrower than twice the clearance gives width 0.
    m_titleLine->setGeometry(clear, margin + 4, std::max(0, barW - 2 * clear), 22);
    m_urlLine->setGeometry(clear, margin + 26, std::max(0, barW - 2 * clear), 16);
    const int below = top + 46 + margin;
    m_strip->setGeometry(0, below, w, 2);
    // With no top inset the strip lies at 58 to 60 and the panel starts at 62; a window of 800 by
    // 600 gives a panel of 776 by 526.
    m_panel->setGeometry(margin, below + 4, w - 2 * margin, height() - (below + 4) - margin);
    // The covers leave the outer pixel free, so the panel's border stays visible around them.
    m_loadingCover->setGeometry(m_panel->rect().adjusted(1, 1, -1, -1));
    m_errorCover->setGeometry(m_panel->rect().adjusted(1, 1, -1, -1));
}

void InAppWebPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), TovraContext::c(this).sheet()); }

bool InAppWebPage::event(QEvent* e) {
    // This repaints the page's own background; the covers watch for the same event themselves.
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}
