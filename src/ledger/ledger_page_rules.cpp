/*
 * Picks the tab a route opens, falling back to the first one, and names the tabs.
 */
#include "ledger/ledger_page_rules.h"

#include <algorithm>

int LedgerPageRules::initialTab(const QVariant& argument) {
    if (argument.typeId() != QMetaType::Int) return 0;
    return std::clamp(argument.toInt(), 0, 1);
}

QString LedgerPageRules::title(int tab) { return tab == 1 ? QStringLiteral("记一笔") : QStringLiteral("账单"); }
