/*
 * Hashes and checks passwords in libsodium's Argon2id string form. The library is initialised once
 * per process before the first call.
 */
#include "password_hash.h"

#include "app_error.h"

#include <sodium.h>

#include <QByteArray>

namespace {

void initSodium()
{
    // A static local, so sodium_init() runs once and a failure is remembered; every later call
    // then throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError("暗号ライブラリを初期化できません。");
}

} // namespace

namespace PasswordHash {

QString make(const QString& password)
{
    initSodium();
    const QByteArray bytes = password.toUtf8();
    // crypto_pwhash_STRBYTES has room for the encoded string and its terminating zero.
    char encoded[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(encoded, bytes.constData(), quint64(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw AppError("パスワードを保存できません（メモリ不足）。");
    return QString::fromLatin1(encoded);
}

bool isHash(const QString& stored)
{
    return stored.startsWith(QLatin1String(crypto_pwhash_STRPREFIX));
}

bool verify(const QString& stored, const QString& password)
{
    initSodium();
    const QByteArray given = password.toUtf8();
    if (isHash(stored)) {
        const QByteArray encoded = stored.toLatin1();
        return crypto_pwhash_str_verify(encoded.constData(), given.constData(),
                                        quint64(given.size())) == 0;
    }
    // A stored value that is not a hash is compared byte for byte with the UTF-8 password.
    return sameBytes(stored.toUtf8(), given);
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Different lengths return at once, so only the length affects timing. Two empty arrays are
    // equal without calling sodium_memcmp.
    return a.isEmpty() || sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace PasswordHash
