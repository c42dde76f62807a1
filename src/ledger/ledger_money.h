#pragma once
// Money text of the ledger. Amounts are integer cents; no floating point
// touches them, on screen or in storage.

#include <QString>
#include <optional>

struct LedgerMoneyOptions {
    // From 10,000 yuan on: "¥1.3万" (one decimal, none from 100万 on).
    bool compact = false;
    bool symbol = true;
};

// "-¥1,234.50": sign, yuan sign, grouped yuan, and the fen only when not zero.
// The compact form rounds halves away from zero.
QString ledgerMoney(qint64 cents, LedgerMoneyOptions options = {});

// What the user typed into an amount field, in cents. Blanks around, "¥",
// "￥", "," and "，" are ignored; the rest must be ASCII digits with at most
// two decimals. nullopt for anything else, and for amounts whose cents would
// not fit into 64 bits. May be 0: callers treat below 1 as no amount.
std::optional<qint64> ledgerParseAmount(const QString& text);

// The text that pre-fills an amount field; reads back through
// ledgerParseAmount to the same cents. Empty below 1 cent.
QString ledgerCentsInput(qint64 cents);
