/*
 * Builds and checks request signs. signText joins every field except "sign" in the map's key
 * order, so {b:2, a:1, sign:x} gives "a=1&b=2". verify then compares that text's MD5 hex, in upper
 * or lower case, exactly with "sign".
 */
#include "sandboxsigning.h"

#include <QCryptographicHash>

namespace SandboxSigning {

std::string signText(const Fields &fields)
{
    std::string text;
    for (const auto &[key, value] : fields) {
        if (key == "sign")
            continue;
        if (!text.empty())
            text += '&';
        text += key + '=' + value;
    }
    return text;
}

std::string md5Hex(const std::string &bytes, bool upperCase)
{
    QByteArray hex = QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex();
    if (upperCase)
        hex = hex.toUpper();
    return hex.toStdString();
}

bool verify(const Fields &fields, Case expected)
{
    const auto it = fields.find("sign");
    if (it == fields.end())
        return false;
    return it->second == md5Hex(signText(fields), expected == Case::Upper);
}

} // namespace SandboxSigning
