#include "utilities/ui/in_app_web_error.h"

#include <QPainter>
#include <QVBoxLayout>

#include "services/web_engine_module.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "utilities/ui/in_app_web_page.h"
#include "utilities/web_page_policy.h"
#include "widgets/back_pill.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

InAppWebErrorView::InAppWebErrorView(QWidget* parent) : QWidget(parent) {
    setObjectName(u"web-error"_s);
    auto* el = new QVBoxLayout(this);
    el->setContentsMargins(28, 20, 28, 20);
    el->setSpacing(10);
    // This stretch and the equal one at the end centre the column vertically.
    el->addStretch(1);
    auto* heading = new TovraLabel(u"页面没有加载出来"_s, TovraLabel::heading(18));
    heading->setAlignment(Qt::AlignCenter);
    el->addWidget(heading);
    m_text = new TovraLabel(QString(), TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
    m_text->setObjectName(u"web-error-text"_s);
    // The reason is shown literally, so markup characters in an error text are not interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setMaximumHeight(56);
    el->addWidget(m_text);
    m_retry = new AccentButton(u"重试"_s);
    m_retry->setObjectName(u"web-retry"_s);
    m_retry->setWidth(160);
    connect(m_retry, &Pressable::activated, this, &InAppWebErrorView::retryRequested);
    el->addWidget(m_retry, 0, Qt::AlignHCenter);
    el->addStretch(1);
}

void InAppWebErrorView::setReason(const QString& reason) { m_text->setText(reason); }
QString InAppWebErrorView::reason() const { return m_text->text(); }

// Opaque, rounded like the panel it covers, so the panel's hairline stays whole.
void InAppWebErrorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(TovraContext::c(this).sheet());
    // One pixel less than the panel's radius, because the view lies one pixel inside the panel's
    // edge and the two curves must run parallel.
    const double r = AppRadii::card() - 1;
    p.drawRoundedRect(QRectF(rect()), r, r);
}

bool InAppWebErrorView::event(QEvent* e) {
    // Colours are read at paint time, so a skin change needs only a repaint.
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}

InAppWebStandIn::InAppWebStandIn(QString url, QString title, QString reason, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_title(std::move(title)) {
    setObjectName(u"in-app-web"_s);
    m_back = makeTovraBackPill(this);
    m_back->setParent(this);
    // The bar title is worked out from both the title and the address.
    m_heading = new TovraLabel(InAppWebPolicy::barTitle(m_title, m_url), TovraLabel::heading(16));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setParent(this);
    m_error = new InAppWebErrorView(this);
    m_error->setReason(reason);
    connect(m_error, &InAppWebErrorView::retryRequested, this, &InAppWebStandIn::retry);
    setTabOrder(m_back, m_error->retryButton());
}

void InAppWebStandIn::retry() {
    // Once a page exists a further retry does nothing, so there is never a second page.
    if (m_page) return;
    if (!WebEngineModule::ensureLoaded()) {
        m_error->setReason(WebEngineModule::failureText());
        return;
    }
    QWidget* page = makeInAppWebPage(m_url, m_title);
    if (!page) return;
    m_page = page;
    m_page->setParent(this);
    m_page->setGeometry(rect());
    m_page->show();
    // The page has its own back button, title and error view, so these would be duplicates beneath
    // it.
    m_back->hide();
    m_heading->hide();
    m_error->hide();
    // Focus would otherwise be left with the retry button that was just hidden.
    m_page->setFocus();
}

void InAppWebStandIn::resizeEvent(QResizeEvent*) {
    if (m_page) m_page->setGeometry(rect());
    const int margin = 12;
    const int top = TovraWindowInsets::top();
    m_back->move(margin, top + margin + 3);
    const int clear = InAppWebPage::titleClearance(width());
    // The same clearance on both sides keeps the title centred; a narrow window gives width 0, not
    // a negative one.
    m_heading->setGeometry(clear, top + margin + 12, std::max(0, width() - 2 * clear), 22);
    // Matches the place of the real page's panel: with no top inset it starts at 46 + 12 + 4 = 62,
    // and a height of 600 leaves 600 - 62 - 12 = 526.
    const int below = top + 46 + margin + 4;
    m_error->setGeometry(margin, below, width() - 2 * margin, height() - below - margin);
}

void InAppWebStandIn::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Enter tries again at once.
    if (!m_page) m_error->retryButton()->setFocus();
}

void InAppWebStandIn::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), TovraContext::c(this).sheet()); }

bool InAppWebStandIn::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}
