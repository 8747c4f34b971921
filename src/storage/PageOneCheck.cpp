#include "storage/PageOneCheck.h"

#include "storage/DerivedKey.h"
#include "storage/FileKind.h"
#include "storage/SqlCipherSettings.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstring>
#include <optional>

namespace PageOneCheck {

namespace {

using namespace SqlCipherSettings;

using Key = std::array<unsigned char, kKeySize>;

// Wipes a key when it goes out of scope.
struct ScopedKey {
    Key bytes{};
    ~ScopedKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

} // namespace

Outcome check(const QString& path, const QString& key)
{
    // A raw key (x'...') is used by the library as it stands, without derivation.
    if (key.isEmpty() || key.startsWith(QLatin1String("x'"), Qt::CaseInsensitive))
        return Outcome::NotChecked;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::NotChecked;
    const QByteArray page = file.read(kPageSize);
    if (page.size() < kPageSize)
        return Outcome::NotChecked;
    const auto* in = reinterpret_cast<const unsigned char*>(page.constData());

    DerivedKey::Salt salt{};
    std::memcpy(salt.data(), in, salt.size());
    const std::optional<DerivedKey::Key> derived = DerivedKey::derive(key, salt);
    if (!derived)
        return Outcome::NotChecked;
    ScopedKey cipher;
    ScopedKey hmac;
    cipher.bytes = *derived;
    std::array<unsigned char, kSaltSize> hmacSalt{};
    for (int i = 0; i < kSaltSize; ++i)
        hmacSalt[i] = in[i] ^ kHmacSaltMask;
    if (PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(cipher.bytes.data()), kKeySize,
                               hmacSalt.data(), kSaltSize, kHmacKdfIterations, kKeySize,
                               hmac.bytes.data()) != 1)
        return Outcome::NotChecked;

    // HMAC-SHA1 over the cipher text and IV after the salt, then the page number (1).
    QByteArray message(page.constData() + kSaltSize, kDataSize - kSaltSize + kIvSize);
    message.append(QByteArray("\x01\x00\x00\x00", 4));
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int macSize = 0;
    if (!HMAC(EVP_sha1(), hmac.bytes.data(), kKeySize,
              reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
              mac.data(), &macSize) ||
        macSize < unsigned(kHmacSize))
        return Outcome::NotChecked;
    if (CRYPTO_memcmp(mac.data(), in + kDataSize + kIvSize, kHmacSize) != 0)
        return Outcome::NotDecryptable;

    // Only the first block after the salt is needed: it holds the header's fields.
    std::array<unsigned char, 32> plain{};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    const bool decrypted = ctx
                           && EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                                                 cipher.bytes.data(), in + kDataSize) == 1
                           && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1
                           && EVP_DecryptUpdate(ctx, plain.data(), &written, in + kSaltSize,
                                                int(plain.size())) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!decrypted || written < 8)
        return Outcome::NotChecked;
    // Offsets 16 and 20 of the file header: page size (big-endian) and reserved bytes.
    const int pageSize = (plain[0] << 8) | plain[1];
    const int reserve = plain[4];
    return pageSize == kPageSize && reserve == kReserve ? Outcome::Sound : Outcome::BadHeader;
}

std::optional<Refusal> refusal(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return std::nullopt;
    // What can be told from outside is said (a CSV put in its place, a file cut short), not
    // taken for another key.
    if (const QString kind = describeContents(file.read(4096)); !kind.isEmpty())
        return Refusal{Refusal::Kind::Foreign, QStringLiteral("it is %1").arg(kind)};
    // The engine writes whole pages only; a journal left by a write that died is rolled back
    // first, and that may set the size right. Less than a page is no file at all.
    const qint64 size = file.size();
    if (size < kPageSize ||
        (size % kPageSize != 0 && QFileInfo(path + QStringLiteral("-journal")).size() == 0)) {
        return Refusal{Refusal::Kind::CutShort,
                       QStringLiteral("it is cut short (%1 bytes, not a whole number of pages)")
                           .arg(size)};
    }
    switch (check(path, key)) {
    case Outcome::NotDecryptable:
        return Refusal{Refusal::Kind::NotDecryptable,
                       QStringLiteral("it cannot be decrypted with the configured key")};
    case Outcome::BadHeader:
        return Refusal{Refusal::Kind::BadHeader,
                       QStringLiteral("its first page is not one this program writes")};
    case Outcome::Sound:
    case Outcome::NotChecked:
        break;
    }
    return std::nullopt;
}

} // namespace PageOneCheck
