#pragma once

// How test data files are encrypted: SQLCipher 3's defaults, which every file this program
// wrote uses. The page 1 check decrypts with them, and so does the fuzz target that makes
// files with the key: one place, so the two cannot drift apart.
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

} // namespace SqlCipherSettings
