/*
 * Derives a file's cipher key from a passphrase and salt, and remembers it for the life of the
 * process. derive looks in a mutex-guarded map first and runs the slow derivation only on a miss.
 * fileSalt supplies the salt from an existing file, and rawKeyText writes key and salt in the form
 * the library takes without deriving.
 */
#include "storage/DerivedKey.h"

#include <QByteArray>
#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <map>
#include <mutex>

namespace DerivedKey {

namespace {

using namespace SqlCipherSettings;

// A passphrase is held only as its digest: the cache never keeps the secret itself.
using PassDigest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;
using CacheKey = std::pair<PassDigest, Salt>;

// A window opens a handful of files, a long watch one or two: a small bound is plenty.
constexpr std::size_t kMaxKept = 64;

struct Cache {
    std::mutex mutex;
    std::map<CacheKey, Key> keys;
    // Runs at normal process exit, when the static in cache() is destroyed.
    ~Cache()
    {
        for (auto& [id, key] : keys)
            OPENSSL_cleanse(key.data(), key.size());
    }
};

Cache& cache()
{
    // Built on first use; C++ lets only one thread build it.
    static Cache instance;
    return instance;
}

} // namespace

std::optional<Key> derive(const QString& passphrase, const Salt& salt)
{
    QByteArray pass = passphrase.toUtf8();
    CacheKey id{};
    SHA256(reinterpret_cast<const unsigned char*>(pass.constData()), size_t(pass.size()),
           id.first.data());
    id.second = salt;
    Cache& kept = cache();
    {
        // The lock covers the lookup alone, so a slow derivation does not hold up other threads.
        // Two threads may then derive the same pair; both get the same key, and the later emplace
        // changes nothing.
        const std::lock_guard lock(kept.mutex);
        if (const auto found = kept.keys.find(id); found != kept.keys.end()) {
            OPENSSL_cleanse(pass.data(), size_t(pass.size()));
            return found->second;
        }
    }
    Key key{};
    const bool derived = PKCS5_PBKDF2_HMAC_SHA1(pass.constData(), int(pass.size()), salt.data(),
                                                int(salt.size()), kKdfIterations, int(key.size()),
                                                key.data()) == 1;
    // Wiped before the result is checked, so failure clears it too.
    OPENSSL_cleanse(pass.data(), size_t(pass.size()));
    if (!derived)
        return std::nullopt;
    const std::lock_guard lock(kept.mutex);
    // The entry that makes room is the first in map order, not the oldest. Losing one costs only a
    // new derivation.
    if (kept.keys.size() >= kMaxKept) {
        OPENSSL_cleanse(kept.keys.begin()->second.data(), kKeySize);
        kept.keys.erase(kept.keys.begin());
    }
    kept.keys.emplace(id, key);
    return key;
}

std::optional<Salt> fileSalt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kPageSize)
        return std::nullopt;
    const QByteArray bytes = file.read(kSaltSize);
    if (bytes.size() != kSaltSize)
        return std::nullopt;
    Salt salt{};
    std::memcpy(salt.data(), bytes.constData(), salt.size());
    return salt;
}

QByteArray rawKeyText(const Key& key, const Salt& salt)
{
    // Written in place: no intermediate copy of the key is left in freed memory.
    static constexpr char kDigits[] = "0123456789abcdef";
    // Sized exactly: x, two quotes and two digits per byte. A 32-byte key with a 16-byte salt
    // would take 3 + 2 * 48 = 99 characters.
    QByteArray text(qsizetype(3 + 2 * (key.size() + salt.size())), '\0');
    qsizetype at = 0;
    text[at++] = 'x';
    text[at++] = '\'';
    const auto put = [&](const unsigned char* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            text[at++] = kDigits[bytes[i] >> 4];
            text[at++] = kDigits[bytes[i] & 0xf];
        }
    };
    put(key.data(), key.size());
    put(salt.data(), salt.size());
    text[at++] = '\'';
    return text;
}

} // namespace DerivedKey
