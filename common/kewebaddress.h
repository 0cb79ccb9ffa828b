#pragma once

#include <QString>

// Pictures and files that peers or servers name (board backgrounds, long
// question pictures, emoticons) are fetched over the web only: an http or
// https address with a host, never file:, qrc:, image: or a bare path that
// would read something of this computer.
namespace KeWebAddress {
bool isWeb(const QString &address);
// The address when it is a web one, "" otherwise.
QString webOnly(const QString &address);
} // namespace KeWebAddress
