#pragma once

#include <QByteArrayList>
#include <QString>

class QUrl;

// Pictures and files that peers or servers name (board backgrounds, long
// question pictures, emoticons) are fetched over the web only: an http or
// https address with a host, never file:, qrc:, image: or a bare path that
// would read something of this computer.
namespace KeWebAddress {
bool isWeb(const QString &address);
// The address when it is a web one, "" otherwise.
QString webOnly(const QString &address);

// A stage name (the "envType" the client passes on) goes in front of a
// service's host name: letters, digits, "_" and "-" only, so that it can
// never name another host, port or path. Empty (production) is one too.
bool isStageName(const QString &envType);

// Where a redirect from `from` to `location` leads: the resolved address when
// it is an http or https one, an empty address otherwise (not followed).
QUrl redirectTarget(const QUrl &from, const QUrl &location);
// The request headers that must not follow a redirect from `from` to `to`:
// the login token and the signed parameters stay with the host and port they
// were made for.
QByteArrayList credentialsToDrop(const QUrl &from, const QUrl &to);
} // namespace KeWebAddress
