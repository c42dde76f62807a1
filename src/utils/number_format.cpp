/*
 * Rounds and prints numbers with halves going away from zero, independent of the locale. For fixed
 * decimals the double is first written out exactly and then rounded on its decimal digits, so no
 * scaling error enters; roundTo reads that text back into a double. Rounding to integers is
 * separate and saturates or works on magnitudes to stay in range.
 */
#include "utils/number_format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace NumberFormat {

namespace {

QString nonFiniteText(double x) {
    if (std::isnan(x)) return QStringLiteral("NaN");
    return x < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

// Every finite double has at most 1074 digits after the point, so this
// precision prints its exact value.
constexpr int kExactDigits = 1074;

}  // namespace

qint64 roundHalfAway(double x) {
    if (std::isnan(x)) return 0;
    // 2^63 as a double; anything at or past it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Converting a double outside the range of qint64 is undefined behaviour, so such values are
    // pinned to the nearest limit before the cast.
    if (x >= kLimit) return std::numeric_limits<qint64>::max();
    if (x <= -kLimit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::round(x));  // std::round takes halves away from zero
}

qint64 roundRatio(qint64 num, qint64 den) {
    Q_ASSERT(den != 0);
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const bool negative = num < 0;
    // Work on magnitudes in unsigned arithmetic so the doubling cannot overflow.
    const quint64 n = negative ? quint64(0) - quint64(num) : quint64(num);
    const quint64 d = quint64(den);
    quint64 q = n / d;
    const quint64 r = n % d;
    // Same as 2 * r >= d, but without a doubling that could overflow. For -7 / 2, n is 7, q is 3
    // and r is 1; 1 >= 2 - 1 raises q to 4, and the result is -4.
    if (r >= d - r) ++q;  // r / d >= 1/2
    return negative ? -qint64(q) : qint64(q);
}

QString fixed(double x, int decimals) {
    if (!std::isfinite(x)) return nonFiniteText(x);
    if (decimals < 0) decimals = 0;
    const bool negative = std::signbit(x);
    // The largest double has 309 digits before the point, so 400 leaves room for them and the
    // point.
    std::string buf(400 + kExactDigits, '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x),
                                   std::chars_format::fixed, kExactDigits);
    buf.resize(size_t(res.ptr - buf.data()));

    const size_t point = buf.find('.');
    std::string intPart = buf.substr(0, point);
    std::string frac = point == std::string::npos ? std::string() : buf.substr(point + 1);
    if (frac.size() < size_t(decimals)) frac.append(size_t(decimals) - frac.size(), '0');
    // The digits are exact, so the first dropped one decides alone. 0.125 to two decimals gives
    // 0.13, but 2.675 is stored slightly below its written value and gives 2.67.
    const bool roundUp = frac.size() > size_t(decimals) && frac[size_t(decimals)] >= '5';
    std::string digits = intPart + frac.substr(0, size_t(decimals));
    // The carry runs left through nines: 9.996 to two decimals starts as "999", turns into "000"
    // and gains a leading 1, giving "10.00".
    if (roundUp) {
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[size_t(i)] == '9') digits[size_t(i--)] = '0';
        if (i < 0) digits.insert(digits.begin(), '1');
        else ++digits[size_t(i)];
    }
    // Counted after the carry, which may have added a digit.
    const size_t intLen = digits.size() - size_t(decimals);
    std::string out = digits.substr(0, intLen);
    if (decimals > 0) out += '.' + digits.substr(intLen);
    // A value rounded to nothing loses its sign: -0.001 to two decimals is "0.00".
    const bool allZero = digits.find_first_not_of('0') == std::string::npos;
    if (negative && !allZero) out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

double roundTo(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    const std::string text = fixed(x, decimals).toStdString();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

QString shortest(double x) {
    if (!std::isfinite(x)) return nonFiniteText(x);
    char buf[400];
    // Without a precision this writes the fewest digits that read back as the same double, and the
    // fixed format rules out an exponent.
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    QString s = QString::fromLatin1(buf, qsizetype(res.ptr - buf));
    if (!s.contains(QLatin1Char('.'))) s += QStringLiteral(".0");
    return s;
}

}  // namespace NumberFormat
