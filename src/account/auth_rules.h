#pragma once
// The sign-in form's local rules: which account kind was typed, the account
// as sent, the checks in their order and the temporary name of a new account.

#include <QString>
#include <optional>

struct AuthInput {
    QString mode = QStringLiteral("login");    // "login" or "register"
    QString method = QStringLiteral("phone");  // "phone" or "email" (register mode)
    QString account;                           // as typed
    QString password;                          // as typed, never trimmed
    QString confirm;
    bool agreed = false;
};

// Register mode: the chosen method; login mode: whether the text has "@".
bool authIsEmail(const AuthInput& in);
// Trimmed; a phone number keeps its digits only.
QString authAccount(const AuthInput& in);
// The first failing check's message, or nothing when the input may be sent.
std::optional<QString> validateAuth(const AuthInput& in);
// "新友" + the time in ms in base 36 + one base-36 digit.
QString authTemporaryName(qint64 epochMs, int digit);
QString authTemporaryName();
