#include "ledger/ledger_money.h"

#include <QRegularExpression>
#include <limits>

namespace {

QString _groupDigits(quint64 n) {
    const QString digits = QString::number(n);
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

// Drops a run of zeros at the end (and the point before it) of a decimal text.
QString _trimZero(const QString& text) {
    if (!text.contains(QLatin1Char('.'))) return text;
    static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
    QString out = text;
    const auto m = trailing.match(out);
    if (m.hasMatch()) out.remove(m.capturedStart(), m.capturedLength());
    return out;
}

// Ten-thousands of yuan as a double, one decimal below 100万 and none from
// there on, written from its exact binary value (11,500 yuan is 1.1499…:
// 1.1万), ties away from zero.
QString _wan(quint64 yuan) {
    const double x = double(yuan) / 10000.0;
    return _trimZero(QString::number(x, 'f', x < 100 ? 1 : 0));
}

}  // namespace

QString ledgerMoney(qint64 cents, LedgerMoneyOptions options) {
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    // The magnitude in unsigned arithmetic, so the most negative amount has one too.
    const quint64 m = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    const quint64 yuan = m / 100;
    const quint64 fen = m % 100;
    QString number;
    if (options.compact && yuan >= 10'000) {
        number = _wan(yuan) + QStringLiteral("万");
    } else {
        number = _groupDigits(yuan);
        if (fen != 0) number += QStringLiteral(".%1").arg(fen, 2, 10, QLatin1Char('0'));
    }
    return sign + (options.symbol ? QStringLiteral("¥") : QString()) + number;
}

std::optional<qint64> ledgerParseAmount(const QString& text) {
    QString s = text.trimmed();
    s.remove(QChar(0x00A5)).remove(QChar(0xFFE5)).remove(QLatin1Char(',')).remove(QChar(0xFF0C));
    if (s.isEmpty()) return std::nullopt;
    static const QRegularExpression shape(QStringLiteral("^[0-9]+(\\.[0-9]{0,2})?$"));
    if (!shape.match(s).hasMatch()) return std::nullopt;
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? s : s.left(point);
    const QString frac = point < 0 ? QString() : s.mid(point + 1);
    bool ok = false;
    const qint64 yuan = whole.toLongLong(&ok);
    if (!ok) return std::nullopt;
    const qint64 fen = frac.isEmpty() ? 0 : (frac + QStringLiteral("0")).left(2).toLongLong();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    if (yuan > (kMax - fen) / 100) return std::nullopt;
    return yuan * 100 + fen;
}

QString ledgerCentsInput(qint64 cents) {
    if (cents < 1) return {};
    if (cents % 100 != 0) return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
    return QString::number(cents / 100);
}
