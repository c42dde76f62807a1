#pragma once
// Salted PBKDF2-HMAC-SHA256 password hashes, derived by OpenSSL and stored as
// "$pbkdf2-sha256$i=<iterations>$<salt>$<hash>" (unpadded Base64). Hashes of
// the earlier form "pbkdf2-sha256$<iterations>$<salt>$<hash>" (padded Base64)
// still verify; needsRehash() tells the caller to store them again.
#include <QString>

namespace devserver {

QString hashPassword(const QString& password, int iterations);
// Constant-time comparison; false for anything that is not such a hash.
bool verifyPassword(const QString& password, const QString& stored);
// True for a hash of the earlier form or of another iteration count.
bool needsRehash(const QString& stored, int iterations);

}  // namespace devserver
