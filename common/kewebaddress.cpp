/*
 * Checks addresses and redirects against a web-only rule: only http or https with a host is
 * accepted. It also decides which credential headers must be dropped when a redirect crosses to
 * another scheme, host or port.
 */
#include "kewebaddress.h"

#include <QUrl>

namespace KeWebAddress {

bool isWeb(const QString &address)
{
    // StrictMode makes malformed text invalid instead of corrected. A scheme-only or relative
    // address has no host and is rejected.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString webOnly(const QString &address)
{
    return isWeb(address) ? address : QString();
}

bool isStageName(const QString &envType)
{
    // An empty name never enters the loop and is accepted.
    for (const QChar c : envType) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!plain)
            return false;
    }
    return true;
}

QUrl redirectTarget(const QUrl &from, const QUrl &location)
{
    const QUrl target = from.resolved(location);
    const QString scheme = target.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || target.host().isEmpty())
        return {};
    return target;
}

QByteArrayList credentialsToDrop(const QUrl &from, const QUrl &to)
{
    const auto port = [](const QUrl &url) {
        return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    // Both headers are kept only when scheme, host (case-insensitive) and effective port all
    // match. A redirect from http to https on the same host therefore drops them.
    if (from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && port(from) == port(to)
        && from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0)
        return {};
    return { QByteArrayLiteral("X-AUTH-TOKEN"), QByteArrayLiteral("Common-Params") };
}

} // namespace KeWebAddress
