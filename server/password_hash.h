#pragma once
// Salted PBKDF2-HMAC-SHA256 password hashes, stored as
// "pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>".
#include <QString>

namespace devserver {

QString hashPassword(const QString& password, int iterations);
// Constant-time comparison; false for anything that is not such a hash.
bool verifyPassword(const QString& password, const QString& stored);

}  // namespace devserver
