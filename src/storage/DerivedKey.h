#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

#include "storage/SqlCipherSettings.h"

// The cipher key SQLCipher 3's settings derive from a passphrase and a file's salt
// (PBKDF2-HMAC-SHA1, kKdfIterations rounds). Deriving it is most of the cost of opening a
// file, so each pair is derived once per process and kept in memory only: never written,
// never logged, wiped when the process ends.
namespace DerivedKey {

using Salt = std::array<unsigned char, SqlCipherSettings::kSaltSize>;
using Key = std::array<unsigned char, SqlCipherSettings::kKeySize>;

// The key for this passphrase and salt; none when the cipher library fails.
std::optional<Key> derive(const QString& passphrase, const Salt& salt);

// The salt a file holds in its first bytes; none when it is shorter than one page (a new or
// empty file, where the library makes a salt of its own).
std::optional<Salt> fileSalt(const QString& path);

// SQLCipher's raw key form with the salt stated ("x'<key><salt>'" in hex): the library
// uses it as it stands, both SQLCipher 3 and 4, without deriving again.
QByteArray rawKeyText(const Key& key, const Salt& salt);

} // namespace DerivedKey
