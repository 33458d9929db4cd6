#pragma once

#include <QString>

// Passwords of USER_M are stored as salted Argon2id hashes in libsodium's encoded form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash", at most 127 characters), never in the clear.
namespace PasswordHash {

// A new hash of `password` with a fresh random salt. Throws AppError when hashing fails
// (out of memory).
QString make(const QString& password);

// True when `stored` is an encoded hash (as opposed to a password left in the clear by an
// older version of the program).
bool isHash(const QString& stored);

// Checks `password` against a stored value: a hash is verified; a value in the clear is
// compared in constant time.
bool verify(const QString& stored, const QString& password);

// True when both hold the same bytes; the time taken does not depend on where they differ
// (secrets such as session tokens).
bool sameBytes(const QByteArray& a, const QByteArray& b);

} // namespace PasswordHash
