#pragma once
// The quote card's fixed list: 79 short lines, each in Chinese with an
// English rendering. The order is part of the data: the card picks the
// entry by the day of the year.

#include <QString>
#include <span>

struct Quote {
    QString zh;
    QString en;
};

std::span<const Quote> homeQuotes();
