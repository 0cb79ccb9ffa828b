/*
 * Resolves a domain through an HTTP DNS service. queryUrl encrypts the domain with KeDes under
 * key() and builds the request address, and addressFromAnswer turns the hex answer back into the
 * first IP address it holds. Both resolve overloads fetch through KeHttpClient, one blocking and
 * one with a callback, and hand the body to readAnswer. readAnswer also reports the decrypted text
 * or, failing that, the first 200 bytes of the raw answer.
 */
#include "kehttpdns.h"

#include "kedes.h"
#include "kehttpclient.h"
#include "keservicehosts.h"

#include <kedeployment.h>

#include <QHostAddress>
#include <QRegularExpression>

namespace KeHttpDns {

QByteArray key()
{
    return QByteArray(KeDeployment::kHttpDnsKey);
}

QString queryUrl(const QString &host, const QString &domain)
{
    // The domain's UTF-8 bytes are encrypted and then hex-encoded, so they can travel in the query
    // string.
    const QByteArray dn = KeDes::encryptEcb(key(), domain.toUtf8()).toHex();
    return QStringLiteral("http://") + host + QStringLiteral("/d?dn=") + QString::fromLatin1(dn)
        + QStringLiteral("&id=") + QString::fromLatin1(KeDeployment::kHttpDnsAccountId) + QStringLiteral("&ttl=1");
}

QString addressFromAnswer(const QByteArray &answer, QString *decrypted)
{
    if (decrypted)
        decrypted->clear();
    // Surrounding whitespace is dropped before the check; odd-length input or any non-hex
    // character returns empty and leaves decrypted cleared.
    const QByteArray hex = answer.trimmed();
    static const QRegularExpression hexOnly(QStringLiteral("^(?:[0-9A-Fa-f]{2})+$"));
    if (!hexOnly.match(QString::fromLatin1(hex)).hasMatch())
        return {};
    // A well-formed fill is dropped; the cut below removes it anyway when the
    // answer carries a separator, but an answer without one must not keep it.
    const QByteArray plain = KeDes::stripFill(KeDes::decryptEcbBlocks(key(), QByteArray::fromHex(hex)));
    QString text = QString::fromUtf8(plain);
    if (decrypted)
        *decrypted = text;
    text = text.section(QLatin1Char(','), 0, 0).section(QLatin1Char(';'), 0, 0).trimmed();
    QHostAddress address;
    // Only text that QHostAddress accepts as an address is returned.
    if (text.isEmpty() || !address.setAddress(text))
        return {};
    return text;
}

namespace {

QString readAnswer(const QByteArray &answer, QString *decrypted)
{
    QString text;
    const QString address = addressFromAnswer(answer, &text);
    if (decrypted)
        *decrypted = text.isEmpty() ? QString::fromUtf8(answer.left(200)) : text;
    return address;
}

} // namespace

QString resolve(KeHttpClient *http, const QString &domain, QString *decrypted)
{
    return readAnswer(http->httpGet(queryUrl(KeServiceHosts::host(KeServiceHosts::HttpDns), domain)), decrypted);
}

void resolve(KeHttpClient *http, const QString &domain, QObject *context,
    std::function<void(const QString &address, const QString &decrypted)> done)
{
    // The callback runs only while context lives, with an empty address on any failure.
    http->get(
        queryUrl(KeServiceHosts::host(KeServiceHosts::HttpDns), domain), context, [done](const QByteArray &answer) {
            QString decrypted;
            const QString address = readAnswer(answer, &decrypted);
            done(address, decrypted);
        });
}

} // namespace KeHttpDns
