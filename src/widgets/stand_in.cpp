/*
 * Builds placeholder content from a title and a line of detail. One helper makes the column of two
 * labels; the body form returns it as it is, while the page form adds the window's top inset, an
 * optional back pill and a background. The push function wraps the page form in a route, so the
 * page is built by the route's builder and not at the call.
 */
#include "widgets/stand_in.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "toolkit/ui/navigator.h"
#include "widgets/back_pill.h"
#include "widgets/figures.h"
#include "widgets/pressable.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace {
// The title and the line under it, centred in a column with room above.
QWidget* standInColumn(const QString& title, const QString& detail, QVBoxLayout** boxOut) {
    // Made without a parent, so the caller has to put it into a widget tree. The layout goes back
    // through boxOut for callers that add to the column.
    auto* body = new QWidget;
    auto* box = new QVBoxLayout(body);
    box->setContentsMargins(20, 16, 20, 24);
    box->setSpacing(0);
    box->addStretch();
    auto* heading = new TovraLabel(title, TovraLabel::heading(28));
    heading->setObjectName(u"placeholderTitle"_s);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    box->addWidget(heading);
    box->addSpacing(10);
    // An empty detail falls back to a stock line, so the second label is never blank.
    auto* sub = new TovraLabel(detail.isEmpty() ? u"这个页面正在建设中，敬请期待"_s : detail,
                               TovraLabel::body(14, [](const TovraColors& c) { return c.inkSoft; }, 400, 0, 1.5));
    sub->setObjectName(u"placeholderDetail"_s);
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    box->addWidget(sub);
    box->addStretch(2);
    *boxOut = box;
    return body;
}
}  // namespace

QWidget* makeStandInPage(const QString& title, const QString& detail, bool withBack) {
    QVBoxLayout* box = nullptr;
    QWidget* body = standInColumn(title, detail, &box);
    // The window's drag band stays free above the back pill.
    box->setContentsMargins(20, 16 + TovraWindowInsets::top(), 20, 24);
    Pressable* back = withBack ? makeTovraBackPill(body) : nullptr;
    if (back) {
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(0, 0, 0, 0);
        bar->addWidget(back);
        bar->addStretch();
        // Index 0 puts the row above the leading stretch, which keeps the pill at the top; the
        // stretch inside the row keeps it at the left.
        box->insertLayout(0, bar);
    }
    auto* page = new TovraBackground(body);
    page->setObjectName(u"placeholder:"_s + title);
    // The navigator focuses a page as it comes up: the pill is its first stop.
    if (back) page->setFocusProxy(back);
    return page;
}

QWidget* makeStandInBody(const QString& title, const QString& detail) {
    QVBoxLayout* box = nullptr;
    QWidget* body = standInColumn(title, detail, &box);
    body->setObjectName(u"placeholder:"_s + title);
    return body;
}

void pushStandInPage(Navigator& nav, const QString& routeName, const QString& title, const QString& detail,
                     const QVariant& arguments) {
    Route::Options o;
    o.name = routeName;
    o.arguments = arguments;
    // The strings are captured by value because the builder can run after this function has
    // returned and its references are gone.
    nav.push(new Route(o, [title, detail](Route&) { return makeStandInPage(title, detail); }));
}
