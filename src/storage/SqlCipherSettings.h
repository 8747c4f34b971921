#pragma once

// How test data files and the history are encrypted: SQLCipher 3's defaults, which every file
// this program wrote uses. SQLCipher 4 has other defaults, so every open states these (see
// kPragmas); the page 1 check decrypts with them, and so does the fuzz target that makes files
// with the key: one place, so they cannot drift apart.
namespace SqlCipherSettings {

inline constexpr int kPageSize = 1024;
inline constexpr int kReserve = 48; // per page: IV and HMAC
inline constexpr int kSaltSize = 16;
inline constexpr int kKeySize = 32;
inline constexpr int kIvSize = 16;
inline constexpr int kHmacSize = 20;
inline constexpr int kKdfIterations = 64000;
inline constexpr int kHmacKdfIterations = 2;
inline constexpr unsigned char kHmacSaltMask = 0x3a;
// The bytes of a page that are encrypted: all but the reserved ones.
inline constexpr int kDataSize = kPageSize - kReserve;

// SQLCipher 4 fixes a connection's reserved bytes per page when the key is set, from the
// defaults of that moment: settings stated only after the key still leave pages with 80
// reserved bytes (its SHA-512 layout) where SQLCipher 3 has 48. So the defaults are stated
// before the key (process-wide, and every connection of this program wants the same), and the
// connection's own settings after it. cipher_compatibility (SQLCipher 4) sets all of SQLCipher
// 3's settings at once; the others state them one by one for both versions. A version ignores
// the pragmas it does not know, so none of this depends on a library default.
inline constexpr char kDefaultPragmas[] = "PRAGMA cipher_default_compatibility = 3;"
                                          "PRAGMA cipher_default_page_size = 1024;"
                                          "PRAGMA cipher_default_kdf_iter = 64000;"
                                          "PRAGMA cipher_default_use_hmac = ON;"
                                          "PRAGMA cipher_default_hmac_algorithm = HMAC_SHA1;"
                                          "PRAGMA cipher_default_kdf_algorithm = PBKDF2_HMAC_SHA1;";
inline constexpr char kPragmas[] = "PRAGMA cipher_compatibility = 3;"
                                   "PRAGMA cipher_page_size = 1024;"
                                   "PRAGMA kdf_iter = 64000;"
                                   "PRAGMA cipher_use_hmac = ON;"
                                   "PRAGMA cipher_hmac_algorithm = HMAC_SHA1;"
                                   "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;";

} // namespace SqlCipherSettings
