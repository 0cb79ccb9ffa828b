#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

class KeHttpClient;

// The HTTP DNS resolver of the classroom servers: the domain goes out DES
// encrypted in hexadecimal, the answer comes back the same way.
namespace KeHttpDns {

// "http://" + host + "/d?dn=<hex of DES(domain)>&id=<account>&ttl=1".
QString queryUrl(const QString &host, const QString &domain);

// The address in a resolver answer: hexadecimal, decrypted block by block,
// cut before the first "," and then before the first ";". Empty when the
// answer is not hexadecimal, decrypts to nothing, or the result is not an
// IP address. `decrypted` receives the decrypted text (for the report).
QString addressFromAnswer(const QByteArray &answer, QString *decrypted = nullptr);

// Asks the resolver of this deployment (blocking, through the HTTP client).
QString resolve(KeHttpClient *http, const QString &domain, QString *decrypted = nullptr);

// The same without waiting: `done` gets the address (empty on failure) and
// the decrypted text, unless the context is gone by then.
void resolve(KeHttpClient *http, const QString &domain, QObject *context,
    std::function<void(const QString &address, const QString &decrypted)> done);

QByteArray key();

} // namespace KeHttpDns
