#pragma once
// The rules of the ledger page's frame: the first tab from a route argument,
// the layout by width and the header title per tab.

#include <QString>
#include <QVariant>

struct LedgerPageRules {
    // An int argument clamped to 0..1; anything else opens the overview.
    static int initialTab(const QVariant& argument);
    static double topGap(double width, double safeTop = 0) { return (width >= 700 ? 48 : 24) + safeTop; }
    // The rail instead of the header's back button and the bottom bar.
    static bool wide(double width, bool shellSideNav) { return width >= 900 || shellSideNav; }
    static QString title(int tab);
};
