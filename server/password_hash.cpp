/*
 * Turns a password into a self-describing salted hash string and checks passwords against such
 * strings. Hashing draws a fresh salt, derives the key and writes scheme, count, salt and hash
 * into one text; verifying parses that text and derives again with the salt, count and length
 * found there. A failed derivation gives an empty result, which callers of hashPassword() must
 * test for before storing it.
 */
#include "password_hash.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <optional>

namespace devserver {

namespace {
constexpr int kPwSaltBytes = 16;
constexpr int kPwHashBytes = 32;
constexpr int kPwMaxIterations = 10'000'000;
const QLatin1String kPwScheme("pbkdf2-sha256");

struct PwParsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
    bool current = false;
};

// Splitting on '$' tells the two forms apart: the current one starts with '$', so it yields five
// parts with an empty first one, and the earlier one yields four.
std::optional<PwParsed> pwParse(const QString& stored) {
    PwParsed p;
    QStringList parts = stored.split(QLatin1Char('$'));
    QString rounds;
    if (parts.size() == 5 && parts[0].isEmpty() && parts[1] == kPwScheme && parts[2].startsWith(QLatin1String("i="))) {
        p.current = true;
        rounds = parts[2].mid(2);
        parts = parts.mid(3);
    } else if (parts.size() == 4 && parts[0] == kPwScheme) {
        rounds = parts[1];
        parts = parts.mid(2);
    } else {
        return std::nullopt;
    }
    bool ok = false;
    p.iterations = rounds.toInt(&ok);
    // The upper bound keeps a damaged record from tying up the process in a huge derivation.
    if (!ok || p.iterations < 1 || p.iterations > kPwMaxIterations) return std::nullopt;
    p.salt = QByteArray::fromBase64(parts[0].toLatin1());
    p.hash = QByteArray::fromBase64(parts[1].toLatin1());
    if (p.salt.isEmpty() || p.hash.isEmpty() || p.hash.size() > 64) return std::nullopt;
    return p;
}

QByteArray pwDerive(const QString& password, const QByteArray& salt, int iterations, int length) {
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), length, reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}

QString pwBase64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}
}  // namespace

QString hashPassword(const QString& password, int iterations) {
    QByteArray salt(kPwSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kPwSaltBytes) != 1) return {};
    const QByteArray hash = pwDerive(password, salt, iterations, kPwHashBytes);
    if (hash.isEmpty()) return {};
    return QStringLiteral("$%1$i=%2$%3$%4").arg(kPwScheme).arg(iterations).arg(pwBase64(salt), pwBase64(hash));
}

bool verifyPassword(const QString& password, const QString& stored) {
    const auto p = pwParse(stored);
    if (!p) return false;
    // Derives as many bytes as the record holds, so a hash of another length still verifies.
    const QByteArray actual = pwDerive(password, p->salt, p->iterations, int(p->hash.size()));
    // The size test rejects a failed, empty derivation and must precede the comparison, which
    // reads that many bytes from both.
    return actual.size() == p->hash.size() && CRYPTO_memcmp(actual.constData(), p->hash.constData(), size_t(actual.size())) == 0;
}

bool needsRehash(const QString& stored, int iterations) {
    const auto p = pwParse(stored);
    // An unreadable record also counts as needing a new hash, so call this only after
    // verifyPassword() has succeeded.
    return !p || !p->current || p->iterations != iterations || p->salt.size() != kPwSaltBytes || p->hash.size() != kPwHashBytes;
}

}  // namespace devserver
