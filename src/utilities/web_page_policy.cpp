/*
 * Sorts each address a page wants to open into one of three outcomes: load it here, hand it to the
 * system, or refuse it, which is a decision with neither field set. The tests run in order:
 * download ending, then scheme, then host against the allow-list. The injected script steers
 * clicks and window.open into ordinary navigations, so that they meet the same tests.
 */
#include "utilities/web_page_policy.h"

#include "utils/links.h"

using namespace Qt::StringLiterals;

#ifndef TOVRA_LIVE_HOST
// Applies only when the build defines no host. A replacement must be a string literal in lower
// case, because hosts are lowered before they are compared with it.
#define TOVRA_LIVE_HOST "live.vorel.cn"
#endif

namespace InAppWebPolicy {

// Built on the first call and shared afterwards. Entries must be in lower case, since hostAllowed
// lowers only the host it is given.
const QList<WebAllowEntry>& allowList() {
    static const QList<WebAllowEntry> list = {
        {u"vorel.cn"_s, true},     // our web domain, the object storage among it
        {u"vorel.com"_s, true},    // our second domain
        {u"localhost"_s, false},
        {u"127.0.0.1"_s, false},
        {u"shuntou.gg"_s, true},   // 瞬投
        {liveHost(), false},       // 视野live
        {u"mslab.gg"_s, true},     // MsLab
    };
    return list;
}

QString liveHost() { return QStringLiteral(TOVRA_LIVE_HOST); }

bool hostAllowed(const QString& rawHost) {
    const QString host = rawHost.toLower();
    if (host.isEmpty()) return false;
    for (const WebAllowEntry& e : allowList()) {
        if (host == e.host) return true;
        // The added dot ties the match to a whole label: "cdn.vorel.cn" passes, "myvorel.cn" does
        // not.
        if (e.subdomains && host.endsWith(u'.' + e.host)) return true;
    }
    return false;
}

bool isLiveHost(const QString& rawHost) {
    const QString host = rawHost.toLower();
    return host == liveHost() || host == liveHost() + u'.';
}

WebNavigationDecision decide(const QUrl& url) {
    // Without this an empty address would fall through to the last return and be handed to the
    // system.
    if (url.isEmpty()) return {.allow = true};
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == u"http" || scheme == u"https";
    if (isDownloadLink(url.toString())) {
        if (web) return {.allow = false, .external = url};
        return {};
    }
    if (scheme == u"intent" || scheme == u"file" || scheme == u"content" || scheme == u"android-app" ||
        scheme == u"javascript")
        return {};
    // These addresses carry no host to look up, so they are settled before the allow-list.
    if (scheme == u"about" || scheme == u"blob" || scheme == u"data") return {.allow = true};
    if (web) {
        if (hostAllowed(url.host())) return {.allow = true};
        return {.allow = false, .external = url};
    }
    return {.allow = false, .external = url};
}

// The flag on window keeps a repeated injection from adding a second listener to the same
// document. The listener runs in the capture phase, ahead of handlers on the clicked element. The
// list of endings repeats the one in isDownloadLink, so a change belongs in both.
QString linkGuardScript() {
    // No bridge: a download address becomes a navigation of this window,
    // which the policy hands to the system and cancels.
    return uR"JS((function () {
  if (window.__tovraLinkGuard) return;
  window.__tovraLinkGuard = true;
  var isDownload = function (u) { return /\.(exe|zip|7z|apk|msi)(\?|#|$)/i.test(String(u)); };
  var handOver = function (u) { try { window.location.assign(String(u)); } catch (e) {} };
  document.addEventListener('click', function (ev) {
    var t = ev.target;
    var a = t && t.closest ? t.closest('a[href]') : null;
    if (!a) return;
    if (isDownload(a.href)) {
      ev.preventDefault();
      ev.stopPropagation();
      handOver(a.href);
      return;
    }
    if (a.target === '_blank') a.target = '_self';
  }, true);
  window.open = function (u) {
    if (!u) return null;
    if (isDownload(u)) { handOver(u); return null; }
    window.location.href = String(u);
    return null;
  };
})();)JS"_s;
}

QString barTitle(const QString& title, const QString& url) {
    const QString t = title.trimmed();
    if (!t.isEmpty()) return t;
    const QUrl u(url);
    // "about:blank" is valid but has no host, so it is shown whole.
    return u.isValid() && !u.host().isEmpty() ? u.host() : url;
}

}  // namespace InAppWebPolicy
