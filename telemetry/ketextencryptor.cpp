/*
 * Pads bytes to whole 16-byte blocks with PKCS#7 padding and encrypts them with the AES class in
 * CBC mode. encrypt() adds UTF-8 encoding before and Base64 after. An invalid key or IV yields
 * empty output.
 */
#include "ketextencryptor.h"

#include "aes.h"

KeTextEncryptor::KeTextEncryptor(const QByteArray &key, const QByteArray &iv)
    : m_key(key.left(16))
    , m_iv(iv.left(16))
    , m_valid(key.size() >= 16 && iv.size() >= 16)
{ }

QByteArray KeTextEncryptor::encryptBytes(const QByteArray &plain) const
{
    if (!m_valid)
        return {};
    // For example, 20 bytes get a pad of 12, giving 32 bytes, and 32 bytes get a pad of 16, giving
    // 48 bytes.
    const int pad = 16 - plain.size() % 16; // always 1..16: a full block when aligned
    QByteArray data = plain;
    data.append(pad, char(pad));

    AES aes;
    // A refused key gives empty output, the same result as an invalid encryptor.
    if (!aes.MakeKey(m_key, m_iv, 16, 16))
        return {};
    QByteArray out(data.size(), '\0');
    aes.Encrypt(reinterpret_cast<const unsigned char *>(data.constData()),
        reinterpret_cast<unsigned char *>(out.data()), size_t(data.size()), AES::CBC);
    return out;
}

QString KeTextEncryptor::encrypt(const QString &text) const
{
    if (!m_valid)
        return {};
    return QString::fromLatin1(encryptBytes(text.toUtf8()).toBase64());
}
