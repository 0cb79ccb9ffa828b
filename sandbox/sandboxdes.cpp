/*
 * Wraps the KeDes ECB routines and Qt's hex conversion so callers work in std::string bytes. Each
 * call goes through QByteArray and back by size, so zero bytes inside keys or text are kept.
 */
#include "sandboxdes.h"

#include <kedes.h>

namespace SandboxDes {

std::string encrypt(const std::string &key, const std::string &plain)
{
    return KeDes::encryptEcb(QByteArray::fromStdString(key), QByteArray::fromStdString(plain)).toStdString();
}

std::string decrypt(const std::string &key, const std::string &cipher)
{
    return KeDes::decryptEcb(QByteArray::fromStdString(key), QByteArray::fromStdString(cipher)).toStdString();
}

std::string toHex(const std::string &bytes)
{
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

std::string fromHex(const std::string &hex)
{
    // The hex is checked first because QByteArray::fromHex skips characters it does not know
    // rather than failing. An odd length or a single bad character gives an empty string.
    if (hex.size() % 2)
        return {};
    for (const char c : hex) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit)
            return {};
    }
    return QByteArray::fromHex(QByteArray::fromStdString(hex)).toStdString();
}

} // namespace SandboxDes
