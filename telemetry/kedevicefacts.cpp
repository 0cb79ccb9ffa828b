/*
 * Gathers device facts once per process: a session id, a network hardware address, the active link
 * kind, a BIOS-based device description and the OS name. current() builds them through read() on
 * first use and returns the same values afterwards, so the session id stays fixed for the process.
 */
#include "kedevicefacts.h"

#include <networkinfo.h>
#include <systemvalues.h>

#include <QDateTime>
#include <QDebug>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QUuid>

namespace {

QString firstHardwareAddress()
{
    // The first pass prefers an interface that is up, running, not loopback and has addresses.
    // Failing that, the first non-loopback interface is used, and an empty string comes back when
    // there is none.
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
            return i.hardwareAddress();
    }
    for (const QNetworkInterface &i : interfaces) {
        if (!i.flags().testFlag(QNetworkInterface::IsLoopBack))
            return i.hardwareAddress();
    }
    return {};
}

} // namespace

QString KeDeviceFacts::clean(QString text)
{
    // Every occurrence of each listed character is removed: "A/B:C" becomes "ABC". '|' is not in
    // the list.
    for (const QChar c : { QChar('\r'), QChar('\n'), QChar('\\'), QChar(0x02), QChar('/'), QChar('}'), QChar('{'),
             QChar(';'), QChar(':'), QChar(','), QChar('"'), QChar(']'), QChar('[') })
        text.remove(c);
    return text;
}

QString KeDeviceFacts::newSessionId(qint64 secondsSinceEpoch)
{
    // Id128 gives 32 hex digits without braces, and 16 are kept. Seconds 1000 give those digits
    // followed by "1000001".
    return QUuid::createUuid().toString(QUuid::Id128).left(16) + QString::number(secondsSinceEpoch)
        + QStringLiteral("001");
}

KeDeviceFacts KeDeviceFacts::read()
{
    KeDeviceFacts facts;
    facts.sessionId = newSessionId(QDateTime::currentSecsSinceEpoch());
    facts.hardwareAddress = firstHardwareAddress();
    qDebug().noquote() << "KeQosManager::getMacString()" << facts.hardwareAddress;
    // Any link kind other than Wireless is reported as "cable".
    facts.connectionKind = createSystemNetworkInfo()->activeLinkKind() == KeNetworkInfo::Wireless
        ? QStringLiteral("wifi")
        : QStringLiteral("cable");
    QString manufacturer = KeSystemValues::biosValue(QStringLiteral("SystemManufacturer"));
    QString sku = KeSystemValues::biosValue(QStringLiteral("SystemSKU"));
    manufacturer.remove(QLatin1Char('#'));
    sku.remove(QLatin1Char('#'));
    facts.deviceDescription = clean(manufacturer + QLatin1Char('|') + sku);
    facts.osName = clean(QSysInfo::prettyProductName());
    return facts;
}

const KeDeviceFacts &KeDeviceFacts::current()
{
    static const KeDeviceFacts facts = read();
    return facts;
}
