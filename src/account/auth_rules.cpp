/*
 * Decides what kind of account was typed, brings it into the form that is sent, and finds the
 * first rule the input breaks. validateAuth tests the result of authAccount and not the raw text,
 * so a caller must send that same result.
 */
#include "account/auth_rules.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include "toolkit/clock.h"

namespace {
const QRegularExpression& phoneRe() {
    // Eleven digits in all: a 1, then 3 to 9, then nine more.
    static const QRegularExpression re(QStringLiteral("^1[3-9]\\d{9}$"));
    return re;
}
const QRegularExpression& emailRe() {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}$"));
    return re;
}
}  // namespace

bool authIsEmail(const AuthInput& in) {
    if (in.mode == QLatin1String("register")) return in.method == QLatin1String("email");
    return in.account.contains(QLatin1Char('@'));
}

QString authAccount(const AuthInput& in) {
    const QString t = in.account.trimmed();
    if (authIsEmail(in)) return t;
    QString digits;
    // "139-0000 0000" becomes "13900000000", while a typed "+86" leaves 86 in front and the phone
    // check then fails on 13 digits.
    for (QChar ch : t)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) digits.append(ch);
    return digits;
}

std::optional<QString> validateAuth(const AuthInput& in) {
    const bool email = authIsEmail(in);
    const QString account = authAccount(in);
    const bool reg = in.mode == QLatin1String("register");
    // Signing in takes a phone number or an e-mail address: an empty field names both.
    if (!reg && in.account.trimmed().isEmpty()) return QStringLiteral("请填写手机号或邮箱");
    if (email && !emailRe().match(account).hasMatch()) return QStringLiteral("请填写正确的邮箱地址");
    if (!email && !phoneRe().match(account).hasMatch()) return QStringLiteral("请填写正确的 11 位手机号");
    if (reg && !in.agreed) return QStringLiteral("请先阅读并同意《用户协议》和《隐私政策》");
    // Spaces count towards the length, since the password is not trimmed.
    if (in.password.size() < 6 || in.password.size() > 32) return QStringLiteral("密码需 6-32 位");
    if (reg && in.confirm != in.password) return QStringLiteral("两次输入的密码不一致");
    return std::nullopt;
}

QString authTemporaryName(qint64 epochMs, int digit) {
    // A time of 36 and a digit of 37 give "10" and "1", so the name ends in "101".
    return QStringLiteral("新友") + QString::number(epochMs, 36) + QString::number(digit % 36, 36);
}

QString authTemporaryName() { return authTemporaryName(Clock::nowMs(), int(QRandomGenerator::global()->bounded(36))); }
