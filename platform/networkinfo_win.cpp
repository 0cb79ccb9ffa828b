/*
 * Windows KeNetworkInfo. The gateway comes from running "route print" through cmd.exe and reading
 * its output. The link kind comes from the names of the first running non-loopback interface.
 */
#include "netparse.h"
#include "networkinfo.h"

#include <QNetworkInterface>
#include <QProcess>

namespace {

class WinNetworkInfo final : public KeNetworkInfo
{
public:
    QString defaultGateway() override
    {
        QProcess route;
        route.setProcessChannelMode(QProcess::MergedChannels);
        route.start(QStringLiteral("cmd.exe"), { QStringLiteral("/c"), QStringLiteral("route print") });
        // Each wait is capped at 30 seconds. A run that does not finish is killed and given a
        // short wait to end, and yields an empty gateway.
        if (!route.waitForStarted(30000))
            return QString();
        if (!route.waitForFinished(30000)) {
            route.kill();
            route.waitForFinished(2000);
            return QString();
        }
        // Decoded with the local 8-bit encoding.
        return KeNetParse::windowsDefaultGateway(QString::fromLocal8Bit(route.readAll()));
    }

    LinkKind activeLinkKind() override
    {
        const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface &i : all) {
            const auto flags = i.flags();
            if (!i.isValid() || !flags.testFlag(QNetworkInterface::IsRunning)
                || flags.testFlag(QNetworkInterface::IsLoopBack))
                continue;
            // name() is the system's kind-and-index name ("wireless_32768"),
            // humanReadableName() what the user called it.
            QString names = i.name() + QLatin1Char(' ') + i.humanReadableName();
            // '#' and line breaks are removed from the joined names before the check.
            names.remove(QLatin1Char('#')).remove(QLatin1Char('\n'));
            // Only the first running interface in Qt's order decides.
            return KeNetParse::isWirelessName(names) ? Wireless : Wired;
        }
        return NoLink;
    }
};

} // namespace

std::shared_ptr<KeNetworkInfo> createSystemNetworkInfo()
{
    return std::make_shared<WinNetworkInfo>();
}
