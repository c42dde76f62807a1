/*
 * Checks the three conversions between cents and text: amounts formatted for display, typed
 * amounts parsed, and input fields filled from a stored amount. Amounts are whole cents in 64
 * bits, and the tables include the limits of that range. The last test joins two of the functions
 * by parsing what the input text gives.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ledger/ledger_money.h"

namespace {

struct MoneyCase {
    qint64 cents;
    bool compact;
    bool symbol;
    const char* text;
};

}  // namespace

// Decimals appear as a pair or not at all: 99900 cents is ¥999, 1850 is ¥18.50. In compact form
// 1250000 cents is 12,500 yuan, or 1.25万, which rounds to 1.3万.
TEST(LedgerMoney, Table) {
    // Negating this value overflows qint64, so its magnitude cannot be had by a plain sign change.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    const MoneyCase cases[] = {
        {0, false, true, "¥0"},
        {5, false, true, "¥0.05"},
        {1850, false, true, "¥18.50"},
        {99900, false, true, "¥999"},
        {123456700, false, true, "¥1,234,567"},
        {-1230, false, true, "-¥12.30"},
        {123450, false, false, "1,234.50"},
        // compact: only from 10,000 yuan on, fen dropped, halves away from zero
        {999999, true, true, "¥9,999.99"},
        {1000000, true, true, "¥1万"},
        {1500099, true, true, "¥1.5万"},
        {1250000, true, true, "¥1.3万"},
        {1150000, true, true, "¥1.1万"},  // 1.15 is 1.1499… in binary: no tie
        {1249999, true, true, "¥1.2万"},
        {10000000, true, true, "¥10万"},
        {99995000, true, true, "¥100万"},
        {123456700, true, true, "¥123万"},
        {123500000, true, true, "¥124万"},
        {-1500000, true, true, "-¥1.5万"},
        {-1250000, true, false, "-1.3万"},
        // the most negative amount still has a magnitude
        {kMin, false, true, "-¥92,233,720,368,547,758.08"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ledgerMoney(c.cents, {.compact = c.compact, .symbol = c.symbol}), QString::fromUtf8(c.text)) << c.cents;
}

TEST(LedgerParseAmount, Table) {
    struct Case {
        const char* text;
        // No value means refused, which differs from a valid zero such as "0.00".
        std::optional<qint64> cents;
    } cases[] = {
        {"18.5", 1850},
        {"  ¥1,234.56 ", 123456},
        {"￥1，000", 100000},
        {"12.", 1200},
        {"0", 0},
        {"0.00", 0},
        {"0.05", 5},
        {"007", 700},
        {"92233720368547758.07", std::numeric_limits<qint64>::max()},
        // refused: shapes, signs, other digits
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"¥", std::nullopt},
        {".5", std::nullopt},
        {"1.234", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1e3", std::nullopt},
        {"１２", std::nullopt},
        {"¥ 12", std::nullopt},
        {"12 3", std::nullopt},
        {"0x10", std::nullopt},
        // refused: cents beyond 64 bits
        {"92233720368547758.08", std::nullopt},
        {"92233720368547759", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ledgerParseAmount(QString::fromUtf8(c.text)), c.cents) << c.text;
}

// Zero and negative amounts fill the field with empty text, which the parser refuses, so only
// positive amounts make the round trip. The text has no symbol or grouping: 123456700 cents gives
// "1234567".
TEST(LedgerCentsInput, FillsFieldsThatReadBack) {
    const std::pair<qint64, const char*> cases[] = {{0, ""}, {-5, ""}, {1800, "18"}, {1805, "18.05"}, {1850, "18.50"}, {5, "0.05"},
                                                    {123456700, "1234567"}};
    for (const auto& [cents, text] : cases) {
        EXPECT_EQ(ledgerCentsInput(cents), QString::fromUtf8(text)) << cents;
        if (cents > 0) EXPECT_EQ(ledgerParseAmount(ledgerCentsInput(cents)), cents);
    }
    // The largest amount must survive as well; one cent more is refused in the parse table.
    EXPECT_EQ(ledgerParseAmount(ledgerCentsInput(std::numeric_limits<qint64>::max())), std::numeric_limits<qint64>::max());
}
