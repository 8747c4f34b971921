#include "SqlCipherPages.h"

#include "storage/SqlCipherSettings.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstring>
#include <map>
#include <utility>

namespace SqlCipherPages {

namespace {

using namespace SqlCipherSettings;

using Key = std::array<unsigned char, kKeySize>;

struct Keys {
    Key cipher{};
    Key hmac{};
};

// PBKDF2 costs milliseconds and every input of the fuzz target uses the same salt.
const Keys& keysFor(const QString& passphrase, const QByteArray& salt)
{
    static std::map<std::pair<QString, QByteArray>, Keys> cache;
    auto [it, added] = cache.try_emplace({passphrase, salt});
    if (added) {
        const QByteArray pass = passphrase.toUtf8();
        PKCS5_PBKDF2_HMAC_SHA1(pass.constData(), int(pass.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()), kSaltSize,
                               kKdfIterations, kKeySize, it->second.cipher.data());
        QByteArray hmacSalt = salt;
        for (char& c : hmacSalt)
            c = char(c ^ kHmacSaltMask);
        PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(it->second.cipher.data()), kKeySize,
                               reinterpret_cast<const unsigned char*>(hmacSalt.constData()),
                               kSaltSize, kHmacKdfIterations, kKeySize, it->second.hmac.data());
    }
    return it->second;
}

// AES-256-CBC without padding over whole blocks.
bool crypt(bool encrypting, const Key& key, const unsigned char* iv, const unsigned char* in,
           int size, unsigned char* out)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    int last = 0;
    const bool ok = ctx
                    && EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv,
                                         encrypting ? 1 : 0) == 1
                    && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1
                    && EVP_CipherUpdate(ctx, out, &written, in, size) == 1
                    && EVP_CipherFinal_ex(ctx, out + written, &last) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok && written + last == size;
}

// HMAC-SHA1 over the encrypted bytes and IV of a page, then its number, little-endian.
std::array<unsigned char, kHmacSize> pageHmac(const Key& key, const unsigned char* from, int size,
                                              quint32 pageNumber)
{
    QByteArray message(reinterpret_cast<const char*>(from), size);
    for (int i = 0; i < 4; ++i)
        message.append(char((pageNumber >> (8 * i)) & 0xff));
    std::array<unsigned char, kHmacSize> mac{};
    unsigned int macSize = 0;
    HMAC(EVP_sha1(), key.data(), kKeySize, reinterpret_cast<const unsigned char*>(message.constData()),
         size_t(message.size()), mac.data(), &macSize);
    return mac;
}

QByteArray fixedSalt()
{
    return QByteArray("vantrel-fuzz-slt", kSaltSize);
}

} // namespace

bool isPlainImage(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArray(kPlainHeader, sizeof kPlainHeader));
}

QByteArray encrypt(const QByteArray& plain, const QString& passphrase)
{
    const QByteArray salt = fixedSalt();
    const Keys& keys = keysFor(passphrase, salt);
    QByteArray image = plain;
    const qsizetype pages = qMax<qsizetype>(1, (image.size() + kPageSize - 1) / kPageSize);
    image.resize(pages * kPageSize, '\0');
    QByteArray file(image.size(), '\0');
    for (qsizetype index = 0; index < pages; ++index) {
        const quint32 pageNumber = quint32(index + 1);
        auto* in = reinterpret_cast<const unsigned char*>(image.constData()) + index * kPageSize;
        auto* out = reinterpret_cast<unsigned char*>(file.data()) + index * kPageSize;
        // Page 1 keeps the salt in place of the plain header, outside the encryption.
        const int offset = index == 0 ? kSaltSize : 0;
        if (index == 0)
            std::memcpy(out, salt.constData(), kSaltSize);
        unsigned char* iv = out + kDataSize;
        for (int i = 0; i < kIvSize; ++i)
            iv[i] = static_cast<unsigned char>((pageNumber * 131 + quint32(i) * 7) & 0xff);
        crypt(true, keys.cipher, iv, in + offset, kDataSize - offset, out + offset);
        const auto mac = pageHmac(keys.hmac, out + offset, kDataSize - offset + kIvSize, pageNumber);
        std::memcpy(out + kDataSize + kIvSize, mac.data(), kHmacSize);
    }
    return file;
}

std::optional<QByteArray> decrypt(const QByteArray& file, const QString& passphrase)
{
    if (file.isEmpty() || file.size() % kPageSize != 0)
        return std::nullopt;
    const QByteArray salt = file.first(kSaltSize);
    const Keys& keys = keysFor(passphrase, salt);
    QByteArray plain(file.size(), '\0');
    for (qsizetype index = 0; index < file.size() / kPageSize; ++index) {
        const quint32 pageNumber = quint32(index + 1);
        auto* in = reinterpret_cast<const unsigned char*>(file.constData()) + index * kPageSize;
        auto* out = reinterpret_cast<unsigned char*>(plain.data()) + index * kPageSize;
        const int offset = index == 0 ? kSaltSize : 0;
        const auto mac = pageHmac(keys.hmac, in + offset, kDataSize - offset + kIvSize, pageNumber);
        if (std::memcmp(mac.data(), in + kDataSize + kIvSize, kHmacSize) != 0)
            return std::nullopt;
        if (!crypt(false, keys.cipher, in + kDataSize, in + offset, kDataSize - offset, out + offset))
            return std::nullopt;
        if (index == 0)
            std::memcpy(out, kPlainHeader, sizeof kPlainHeader);
    }
    return plain;
}

} // namespace SqlCipherPages
