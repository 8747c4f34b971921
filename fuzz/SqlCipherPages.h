#pragma once

#include <QByteArray>
#include <QString>

#include "storage/SqlCipherSettings.h"

#include <optional>

// The page encryption of test data files, done by hand: SQLCipher 3 defaults (1024-byte
// pages, AES-256-CBC, a 16-byte salt in front of page 1, per page a 16-byte IV and an
// HMAC-SHA1 over the cipher text, IV and little-endian page number, in 48 reserved bytes;
// keys from PBKDF2-HMAC-SHA1). The key of test data files ships with every build, so anyone
// can make a file that decrypts into database pages of their choosing: the fuzz target
// encrypts a plain page image so that its mutations reach the database engine.
namespace SqlCipherPages {

inline constexpr int kPageSize = SqlCipherSettings::kPageSize;
inline constexpr int kReserve = SqlCipherSettings::kReserve;
inline constexpr char kPlainHeader[] = "SQLite format 3"; // and its terminating zero

// Whether bytes start like a plain SQLite database file.
bool isPlainImage(const QByteArray& bytes);

// Encrypts a plain image (pages of kPageSize; a short last page is filled with zeros)
// with passphrase, as SQLCipher would store it. Deterministic: fixed salt and IVs.
QByteArray encrypt(const QByteArray& plain, const QString& passphrase);

// Decrypts a file SQLCipher wrote; none when a page fails its HMAC. The first 16 bytes
// become the plain header again, reserved bytes become zeros.
std::optional<QByteArray> decrypt(const QByteArray& file, const QString& passphrase);

} // namespace SqlCipherPages
