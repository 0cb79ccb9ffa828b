/*
 * Default list of the machine's IPv4 addresses, used by any platform that does not override it.
 */
#include "networkinfo.h"

#include <QHostAddress>
#include <QNetworkInterface>

KeNetworkInfo::~KeNetworkInfo() = default;

QStringList KeNetworkInfo::ipv4Addresses()
{
    QStringList out;
    const QList<QHostAddress> all = QNetworkInterface::allAddresses();
    for (const QHostAddress &a : all) {
        // IPv6, null and loopback entries are skipped; the rest keep Qt's order, duplicates
        // included.
        if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isNull() || a.isLoopback())
            continue;
        out << a.toString();
    }
    return out;
}
