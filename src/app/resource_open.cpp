#include "app/resource_open.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

#include "services/platform_native.h"
#include "toolkit/ui/navigator.h"
#include "utils/links.h"
#include "widgets/stand_in.h"

using namespace Qt::StringLiterals;

namespace {

InAppPageOpener& pageOpener() {
    static InAppPageOpener o;
    return o;
}

std::function<bool(const QString&)>& liveHostCheck() {
    static std::function<bool(const QString&)> f = [](const QString&) { return false; };
    return f;
}

ExternalOpener& externalOpener() {
    static ExternalOpener o;
    return o;
}

void openOutside(const QUrl& url) {
    // An installed opener is asked before the test check, so it also receives addresses under the
    // harness.
    if (externalOpener()) {
        externalOpener()(url);
        return;
    }
    // The harness never launches a browser.
    if (Platform::isTest()) return;
    QDesktopServices::openUrl(url);
}

}  // namespace

bool isResourceDownload(const QString& url, bool download) {
    // The ending must be followed by a query or the end: "a.ZIP?v=2" matches, "a.zipx" and
    // "a.zip#top" do not.
    static const QRegularExpression re(u"\\.(exe|zip|7z|apk|msi)(\\?|$)"_s, QRegularExpression::CaseInsensitiveOption);
    return download || re.match(url).hasMatch();
}

QString resourceTarget(const QString& url, const QList<ResourceVersion>& versions) {
    if (versions.isEmpty()) return url;
    for (const ResourceVersion& v : versions)
        if (v.preferred) return v.url;
    return versions.first().url;
}

void openTovraTool(QWidget* context, const ToolItem& tool) {
    if (tool.route) {
        QString route = *tool.route;
        if (const qsizetype at = route.indexOf(u'#'); at >= 0) route.remove(at, 1);
        if (Navigator* nav = Navigator::of(context)) nav->pushNamed(route);
        return;
    }
    if (tool.url) openTovraResource(context, tool.name, *tool.url, false, tool.versions);
}

void openTovraResource(QWidget* context, const QString& title, const QString& url, bool download,
                       const QList<ResourceVersion>& versions) {
    // The download test looks at the original url, even when a version's address is the one
    // opened. openTovraPage then applies isDownloadLink to the chosen address.
    openTovraPage(context, resourceTarget(url, versions), title, isResourceDownload(url, download));
}

void openTovraPage(QWidget* context, const QString& url, const QString& title, bool download) {
    const std::optional<QString> address = normalizeWebUrl(url);
    if (!address) return;
    if (download || isDownloadLink(*address)) {
        const QUrl u(*address);
        if (u.isValid()) openOutside(u);
        return;
    }
    // Checked only after the download branch, because handing an address to the system needs no
    // widget.
    if (!context) return;
    if (pageOpener()) {
        const QUrl parsed(*address);
        // The host is lowered before the check, as setLiveHostCheck promises; an address that does
        // not parse counts as not live.
        pageOpener()(context, *address, title, parsed.isValid() && liveHostCheck()(parsed.host().toLower()));
        return;
    }
    Navigator* nav = Navigator::of(context);
    if (!nav) return;
    // The page's own name, else its site's; the address is no title.
    const QString heading = title.trimmed().isEmpty() ? QUrl(*address).host() : title;
    pushStandInPage(*nav, u"web"_s, heading, u"应用内网页暂未开放"_s, *address);
}

void setInAppPageOpener(InAppPageOpener opener) { pageOpener() = std::move(opener); }
void setExternalOpener(ExternalOpener opener) { externalOpener() = std::move(opener); }
void openExternalUrl(const QUrl& url) { openOutside(url); }
void setLiveHostCheck(std::function<bool(const QString&)> check) { liveHostCheck() = std::move(check); }
