#pragma once
// What the in-app web page lets a page do. It runs untrusted sites: only
// hosts of the allow-list load inside it, every other web address opens in
// the system browser, downloads always go to the system, and script,
// file and app schemes are refused. The link guard injected into each
// document turns new-window links into same-window ones and hands download
// links to the navigation (which gives them to the system): the page has no
// bridge to the app.

#include <QString>
#include <QUrl>
#include <optional>

struct WebAllowEntry {
    QString host;
    bool subdomains = false;
};

struct WebNavigationDecision {
    bool allow = false;
    // Handed to the system (the default browser or handler).
    std::optional<QUrl> external;
};

namespace InAppWebPolicy {
const QList<WebAllowEntry>& allowList();
QString liveHost();
// Exactly an entry, or below an entry that takes its subdomains.
bool hostAllowed(const QString& host);
// The live host, also with one trailing dot.
bool isLiveHost(const QString& host);
WebNavigationDecision decide(const QUrl& url);
// Installed once per document after each finished load.
QString linkGuardScript();
// The bar's first line: the title, else the address's host, else the address.
QString barTitle(const QString& title, const QString& url);
}  // namespace InAppWebPolicy
