#pragma once
// Number rounding and decimal text shared by the scoring engines and the
// screens. Every rounding here takes halves away from zero, unlike printf
// and QString::number, which round exact ties to even.

#include <QString>
#include <QtGlobal>

namespace NumberFormat {

// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3). NaN gives 0;
// values beyond the 64-bit range saturate.
qint64 roundHalfAway(double x);

// num / den rounded to the nearest integer, halves away from zero, computed
// exactly in integers (no floating-point error at the halfway point).
// den must not be 0.
qint64 roundRatio(qint64 num, qint64 den);

// The decimal text of x with exactly `decimals` digits after the point
// (none and no point for 0). Rounds the double's exact value, halves away
// from zero: fixed(0.125, 2) == "0.13", fixed(2.5, 0) == "3". A result that
// rounds to zero carries no minus sign ("0.00", not "-0.00").
// NaN and infinities give "NaN", "Infinity", "-Infinity".
QString fixed(double x, int decimals);

// x rounded to `decimals` places: the value of fixed(x, decimals) read back.
double roundTo(double x, int decimals);

// The shortest decimal text that reads back as the same double, in plain
// (non-exponent) notation and always with at least one decimal:
// 0.8 -> "0.8", 1.0 -> "1.0", 0.35 -> "0.35", -0.4 -> "-0.4".
QString shortest(double x);

}  // namespace NumberFormat
