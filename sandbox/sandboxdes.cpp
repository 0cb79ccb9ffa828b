#include "sandboxdes.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <mutex>

namespace SandboxDes {
namespace {

bool ready()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = OSSL_PROVIDER_load(nullptr, "legacy") && OSSL_PROVIDER_load(nullptr, "default");
    });
    return ok;
}

std::string run(const std::string &key, const std::string &in, bool encrypt)
{
    if (key.size() != 8 || !ready())
        return {};
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr),
                                                                   &EVP_CIPHER_free);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!cipher || !ctx
        || EVP_CipherInit_ex(ctx.get(), cipher.get(), nullptr, reinterpret_cast<const unsigned char *>(key.data()),
                             nullptr, encrypt ? 1 : 0) != 1)
        return {};
    std::string out(in.size() + 16, '\0');
    int n = 0, tail = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char *>(in.data()), int(in.size())) != 1
        || EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1)
        return {};
    out.resize(size_t(n + tail));
    return out;
}

} // namespace

std::string encrypt(const std::string &key, const std::string &plain) { return run(key, plain, true); }
std::string decrypt(const std::string &key, const std::string &cipher) { return run(key, cipher, false); }

std::string toHex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string fromHex(const std::string &hex)
{
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2)
        return {};
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        out += char(hi * 16 + lo);
    }
    return out;
}

} // namespace SandboxDes
