#include "kewebaddress.h"

#include <QUrl>

namespace KeWebAddress {

bool isWeb(const QString &address)
{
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

} // namespace KeWebAddress
