#pragma once

#include <QByteArray>
#include <QString>

// Turns a text into Base64 AES-128-CBC cipher text with PKCS#7 padding, as
// the services expect in their encrypted request fields.
class KeTextEncryptor
{
public:
    // Key and initialisation vector: their first 16 bytes are used. Shorter
    // ones are refused: encrypt() then returns an empty text.
    KeTextEncryptor(const QByteArray &key, const QByteArray &iv);

    bool isValid() const { return m_valid; }
    QString encrypt(const QString &text) const;
    QByteArray encryptBytes(const QByteArray &plain) const; // raw cipher bytes

private:
    QByteArray m_key;
    QByteArray m_iv;
    bool m_valid = false;
};
