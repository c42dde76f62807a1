#pragma once
// The jar of joke signs beside the daily sign: a fixed table, the sign of
// the day and a random other one. Nothing is stored or sent.

#include <QDate>
#include <QStringView>
#include <array>

struct FunSign {
    QStringView category;  // "摸鱼签"
    QStringView id;        // "mo-1"
    QStringView title;
    QStringView line1;
    QStringView line2;
    QStringView text;
    QStringView yi;
    QStringView ji;
};

inline constexpr int kFunSignCount = 80;
inline constexpr int kFunSignCategories = 16;

// 16 categories of 5, the rows of a category together.
extern const std::array<FunSign, kFunSignCount> kFunSigns;

// The same sign all day, whoever asks.
const FunSign& funSignOfDay(const QDate& date);
// Any sign but, as a rule, not the one on show.
const FunSign& randomFunSign(QStringView currentId);
