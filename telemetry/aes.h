#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

// Block cipher with the chaining modes the services need (encryption only).
// The rounds come from libcrypto; modes, chaining state and size checks are
// ours. Only 16-byte blocks (AES proper) are keyed: libcrypto has no wider
// Rijndael blocks, and no caller uses them.
class AES
{
public:
    enum Mode { ECB = 0, CBC = 1, CFB = 2 };
    static constexpr int kMaxBlock = 32;

    AES();
    virtual ~AES();
    AES(const AES &) = delete;
    AES &operator=(const AES &) = delete;

    // keyLength 16, 24 or 32; blockSize 16. Any other size leaves the object
    // unkeyed. Reads exactly keyLength bytes of key and blockSize of chain.
    void MakeKey(const unsigned char *key, const unsigned char *chain, int keyLength = 16, int blockSize = 16);
    // The same from byte strings: refused (false, unkeyed) when key or chain
    // is shorter than the sizes ask for, so nothing is read past their end.
    bool MakeKey(const QByteArray &key, const QByteArray &chain, int keyLength = 16, int blockSize = 16);
    // Does nothing when unkeyed, for length 0 or a length that is not a whole
    // number of blocks. CBC and CFB carry their chaining block to the next call.
    void Encrypt(const unsigned char *in, unsigned char *out, size_t length, int mode = ECB);

    bool isKeyed() const { return m_keyed; }
    int keyLength() const { return m_keyLength; }
    int blockSize() const { return m_blockSize; }
    int rounds() const { return m_rounds; }
    // Restores the chaining block given at MakeKey.
    void ResetChain();

    static int roundsFor(int keyLength, int blockSize);

private:
    void encryptBlock(const unsigned char *in, unsigned char *out);

    bool m_keyed = false;
    int m_keyLength = 0;
    int m_blockSize = 0;
    int m_rounds = 0;
    struct Schedule;
    std::unique_ptr<Schedule> m_schedule; // the expanded round keys
    unsigned char m_initialChain[kMaxBlock] = {};
    unsigned char m_chain[kMaxBlock] = {};
};
