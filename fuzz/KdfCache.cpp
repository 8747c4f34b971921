// Linked into the fuzz target that opens test data files only. SQLCipher derives the key
// of every file it opens with 64,000 rounds of PBKDF2, which would take nearly all of each
// run. The result depends on its inputs alone, so this definition, which the dynamic
// linker prefers to libcrypto's, computes it once per password, salt, rounds and length
// and keeps it: the library sees the same keys, only sooner.

#include <openssl/evp.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using Pbkdf2 = int (*)(const char*, int, const unsigned char*, int, int, int, unsigned char*);

// Fuzzed salts each make a new entry; the cache is emptied rather than left to grow.
constexpr std::size_t kMaxEntries = 4096;

Pbkdf2 libraryPbkdf2()
{
    static const auto real = reinterpret_cast<Pbkdf2>(dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC_SHA1"));
    if (!real) {
        std::fprintf(stderr, "PKCS5_PBKDF2_HMAC_SHA1 not found in libcrypto\n");
        std::abort();
    }
    return real;
}

} // namespace

extern "C" int PKCS5_PBKDF2_HMAC_SHA1(const char* pass, int passlen, const unsigned char* salt,
                                      int saltlen, int iter, int keylen, unsigned char* out)
{
    static std::map<std::string, std::string> cache;
    if (passlen < 0 || saltlen < 0 || keylen <= 0 || (passlen > 0 && !pass) || (saltlen > 0 && !salt))
        return libraryPbkdf2()(pass, passlen, salt, saltlen, iter, keylen, out);
    std::string key(pass, std::size_t(passlen));
    key += '\0';
    key.append(reinterpret_cast<const char*>(salt), std::size_t(saltlen));
    key += '\0' + std::to_string(iter) + '\0' + std::to_string(keylen);
    if (const auto found = cache.find(key); found != cache.end()) {
        found->second.copy(reinterpret_cast<char*>(out), std::size_t(keylen));
        return 1;
    }
    const int ok = libraryPbkdf2()(pass, passlen, salt, saltlen, iter, keylen, out);
    if (ok == 1) {
        if (cache.size() >= kMaxEntries)
            cache.clear();
        cache.emplace(std::move(key), std::string(reinterpret_cast<const char*>(out), std::size_t(keylen)));
    }
    return ok;
}
