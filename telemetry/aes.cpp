/*
 * Encrypts whole blocks under one key in ECB, CBC or full-block CFB, handing each single-block
 * encryption to a libcrypto ECB context with padding off. MakeKey must succeed before Encrypt does
 * anything. It stores the expanded key and copies the starting chain into both the kept initial
 * chain and the running chain. CBC and CFB update the running chain after every block, so
 * consecutive Encrypt calls continue one stream until ResetChain copies the initial chain back.
 */
#include "aes.h"

#include <openssl/evp.h>

#include <cstring>

struct AES::Schedule
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~Schedule() { EVP_CIPHER_CTX_free(ctx); }
};

AES::AES() = default;
AES::~AES() = default;

// The larger of the two sizes picks the count: key 16 with block 32 gives 14, key 24 with block 16
// gives 12, and 16 with 16 gives 10. Any other size gives 0.
int AES::roundsFor(int keyLength, int blockSize)
{
    const bool keyOk = keyLength == 16 || keyLength == 24 || keyLength == 32;
    const bool blockOk = blockSize == 16 || blockSize == 24 || blockSize == 32;
    if (!keyOk || !blockOk)
        return 0;
    if (keyLength == 32 || blockSize == 32)
        return 14;
    if (keyLength == 24 || blockSize == 24)
        return 12;
    return 10;
}

void AES::MakeKey(const unsigned char *key, const unsigned char *chain, int keyLength, int blockSize)
{
    // A 24- or 32-byte block passes roundsFor but is refused here; on any refusal the object's
    // earlier key, chain and sizes stay as they were.
    if (!key || !chain || roundsFor(keyLength, blockSize) == 0 || blockSize != 16)
        return;
    const EVP_CIPHER *cipher = keyLength == 16 ? EVP_aes_128_ecb()
        : keyLength == 24                      ? EVP_aes_192_ecb()
                                               : EVP_aes_256_ecb();
    auto schedule = std::make_unique<Schedule>();
    if (!schedule->ctx || EVP_EncryptInit_ex(schedule->ctx, cipher, nullptr, key, nullptr) != 1)
        return;
    // With padding off, each 16-byte update yields exactly one 16-byte output block.
    EVP_CIPHER_CTX_set_padding(schedule->ctx, 0);

    m_schedule = std::move(schedule);
    m_keyLength = keyLength;
    m_blockSize = blockSize;
    m_rounds = roundsFor(keyLength, blockSize);
    std::memcpy(m_initialChain, chain, size_t(blockSize));
    std::memcpy(m_chain, chain, size_t(blockSize));
    m_keyed = true;
}

bool AES::MakeKey(const QByteArray &key, const QByteArray &chain, int keyLength, int blockSize)
{
    if (keyLength <= 0 || blockSize <= 0 || key.size() < keyLength || chain.size() < blockSize)
        return false;
    MakeKey(reinterpret_cast<const unsigned char *>(key.constData()),
        reinterpret_cast<const unsigned char *>(chain.constData()), keyLength, blockSize);
    return m_keyed;
}

void AES::ResetChain()
{
    std::memcpy(m_chain, m_initialChain, sizeof m_chain);
}

void AES::encryptBlock(const unsigned char *in, unsigned char *out)
{
    int written = 0;
    EVP_EncryptUpdate(m_schedule->ctx, out, &written, in, m_blockSize);
}

void AES::Encrypt(const unsigned char *in, unsigned char *out, size_t length, int mode)
{
    if (!m_keyed || length == 0 || length % size_t(m_blockSize) != 0 || !in || !out)
        return;
    const size_t block = size_t(m_blockSize);
    unsigned char buffer[kMaxBlock];
    for (size_t at = 0; at < length; at += block) {
        switch (mode) {
        case ECB:
            encryptBlock(in + at, out + at);
            break;
        case CBC:
            // CBC: the plaintext is XORed into the chain in place, that block is encrypted, and
            // the ciphertext becomes the next chain.
            for (size_t i = 0; i < block; ++i)
                m_chain[i] ^= in[at + i];
            encryptBlock(m_chain, out + at);
            std::memcpy(m_chain, out + at, block);
            break;
        case CFB:
            // CFB: the encrypted chain is the keystream, and the ciphertext block becomes the next
            // chain.
            encryptBlock(m_chain, buffer);
            for (size_t i = 0; i < block; ++i)
                out[at + i] = buffer[i] ^ in[at + i];
            std::memcpy(m_chain, out + at, block);
            break;
        // The mode is fixed for the call, so an unknown mode returns at the first block and writes
        // nothing.
        default:
            return;
        }
    }
}
