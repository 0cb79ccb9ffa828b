#include "kedes.h"

#include <QLoggingCategory>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdlib>
#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcDes, "ke.des")

namespace KeDes {
namespace {

// DES lives in the legacy provider. It is loaded into a library context of
// this helper's own, so the rest of the process (TLS above all) keeps
// OpenSSL's default context without the legacy algorithms. Once per process,
// from whichever thread is first; freed at exit, before OpenSSL's own
// clean-up.
OSSL_LIB_CTX *g_context = nullptr;
OSSL_PROVIDER *g_legacy = nullptr;
OSSL_PROVIDER *g_standard = nullptr;

void unloadProviders()
{
    if (g_legacy)
        OSSL_PROVIDER_unload(g_legacy);
    if (g_standard)
        OSSL_PROVIDER_unload(g_standard);
    if (g_context)
        OSSL_LIB_CTX_free(g_context);
    g_legacy = g_standard = nullptr;
    g_context = nullptr;
}

OSSL_LIB_CTX *desContext()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        g_context = OSSL_LIB_CTX_new();
        if (g_context) {
            g_legacy = OSSL_PROVIDER_load(g_context, "legacy");
            g_standard = OSSL_PROVIDER_load(g_context, "default");
        }
        std::atexit(unloadProviders);
        ok = g_context && g_legacy && g_standard;
        if (!ok)
            qCWarning(lcDes) << "KeDes: the OpenSSL legacy provider is unavailable; DES cannot run";
    });
    return ok ? g_context : nullptr;
}

struct CtxFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct CipherFree
{
    void operator()(EVP_CIPHER *cipher) const { EVP_CIPHER_free(cipher); }
};

QByteArray run(const QByteArray &key, const QByteArray &in, bool encrypt)
{
    OSSL_LIB_CTX *context = key.size() == 8 ? desContext() : nullptr;
    if (!context)
        return {};
    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(context, "DES-ECB", nullptr));
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx)
        return {};
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipher.get(), nullptr, k, nullptr, encrypt ? 1 : 0) != 1)
        return {};
    // The fill is done by hand on both sides: decryption must keep it.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    QByteArray out(in.size() + 8, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
            reinterpret_cast<const unsigned char *>(in.constData()), in.size())
            != 1
        || EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &tail) != 1)
        return {};
    out.resize(written + tail);
    return out;
}

} // namespace

QByteArray encryptEcb(const QByteArray &key, const QByteArray &plain)
{
    const int fill = 8 - plain.size() % 8;
    return run(key, plain + QByteArray(fill, char(fill)), true);
}

QByteArray decryptEcbBlocks(const QByteArray &key, const QByteArray &cipher)
{
    const QByteArray whole = cipher.left(cipher.size() - cipher.size() % 8);
    if (whole.isEmpty())
        return {};
    return run(key, whole, false);
}

QByteArray stripFill(const QByteArray &data)
{
    if (data.isEmpty() || data.size() % 8 != 0)
        return data;
    const int fill = static_cast<unsigned char>(data.back());
    if (fill < 1 || fill > 8)
        return data;
    for (int i = data.size() - fill; i < data.size(); ++i)
        if (static_cast<unsigned char>(data.at(i)) != fill)
            return data;
    return data.left(data.size() - fill);
}

QByteArray decryptEcb(const QByteArray &key, const QByteArray &cipher)
{
    if (cipher.isEmpty() || cipher.size() % 8 != 0)
        return {};
    const QByteArray plain = decryptEcbBlocks(key, cipher);
    const QByteArray stripped = stripFill(plain);
    // stripFill leaves a bad fill in place: nothing came off.
    if (plain.isEmpty() || stripped.size() == plain.size())
        return {};
    return stripped;
}

} // namespace KeDes
