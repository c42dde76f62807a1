/*
 * Checks which addresses the in-app web view may load, which go to the system and which are
 * refused outright. A table of URLs is run through one decision call, comparing both the
 * permission and the optional external target. A second test covers how the live host is
 * recognised and how the title bar text is chosen.
 */
#include <gtest/gtest.h>

#include "utilities/web_page_policy.h"

using namespace Qt::StringLiterals;

TEST(WebPagePolicy, NavigationTable) {
    // The host is taken from the policy itself, so the rows built from it keep matching if it
    // changes.
    const QString live = InAppWebPolicy::liveHost();
    const struct {
        QString url;
        bool allow;
        // With allow and toSystem both false, the URL must be dropped: it neither loads nor leaves
        // the app. No row sets both to true.
        bool toSystem;
    } cases[] = {
        {u"https://www.shuntou.gg/map/1"_s, true, false},    // allow-listed, subdomain
        {u"https://shuntou.gg/"_s, true, false},              // allow-listed, the host itself
        {u"https://mslab.gg/sens"_s, true, false},
        {u"https://"_s + live + u"/room"_s, true, false},     // the live host, exact
        {u"https://x."_s + live + u"/"_s, true, false},       // under our own domain all the same
        {u"http://127.0.0.1:8080/page"_s, true, false},
        {u"http://localhost/page"_s, true, false},
        {u"https://notshuntou.gg/"_s, false, true},           // only ends with the name
        {u"https://www.kookapp.cn/"_s, false, true},          // any other host: the system browser
        {u"https://oss.vorel.cn/res/tool.exe"_s, false, true},  // a download never loads here
        {u"https://oss.vorel.cn/res/pack.ZIP#top"_s, false, true},
        {u"javascript:alert(1)"_s, false, false},
        {u"file:///etc/passwd"_s, false, false},
        {u"intent://scan#Intent;end"_s, false, false},
        {u"about:blank"_s, true, false},
        {u"data:text/html,hi"_s, true, false},
        {u"mailto:a@b.cn"_s, false, true},                    // another scheme: the system
        {u"ftp://files.example.com/a.zip"_s, false, false},   // a download off the web: refused
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url.toStdString());
        const WebNavigationDecision d = InAppWebPolicy::decide(QUrl(k.url));
        EXPECT_EQ(d.allow, k.allow);
        EXPECT_EQ(d.external.has_value(), k.toSystem);
        // The external target must be the same URL, so the fragment in "pack.ZIP#top" has to
        // survive.
        if (d.external) EXPECT_EQ(*d.external, QUrl(k.url));
    }
    // An empty QUrl is allowed to load.
    EXPECT_TRUE(InAppWebPolicy::decide(QUrl()).allow);
}

TEST(WebPagePolicy, LiveHostAndTitles) {
    const QString live = InAppWebPolicy::liveHost();
    EXPECT_TRUE(InAppWebPolicy::isLiveHost(live));
    // One trailing dot and any letter case still name the live host, but a subdomain or a second
    // dot does not.
    EXPECT_TRUE(InAppWebPolicy::isLiveHost(live + u"."_s));
    EXPECT_TRUE(InAppWebPolicy::isLiveHost(live.toUpper()));
    EXPECT_FALSE(InAppWebPolicy::isLiveHost(u"x."_s + live));
    EXPECT_FALSE(InAppWebPolicy::isLiveHost(live + u".."_s));
    // The page title is trimmed first. A blank one falls back to the URL's host, and text without
    // a host is shown as it stands.
    EXPECT_EQ(InAppWebPolicy::barTitle(u"  瞬投 "_s, u"https://shuntou.gg/"_s), u"瞬投"_s);
    EXPECT_EQ(InAppWebPolicy::barTitle(u" "_s, u"https://shuntou.gg/a"_s), u"shuntou.gg"_s);
    EXPECT_EQ(InAppWebPolicy::barTitle(QString(), u"not a url"_s), u"not a url"_s);
    EXPECT_TRUE(InAppWebPolicy::linkGuardScript().contains(u"__tovraLinkGuard"_s));
}
