#include "netparse.h"
#include "networkinfo.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>

namespace {

QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

// The kernel knows: a wireless device has a "wireless" or "phy80211" entry and
// says DEVTYPE=wlan.
bool kernelSaysWireless(const QString &iface)
{
    const QString dir = QStringLiteral("/sys/class/net/") + iface;
    if (QFileInfo::exists(dir + QStringLiteral("/wireless")) || QFileInfo::exists(dir + QStringLiteral("/phy80211")))
        return true;
    return readFile(dir + QStringLiteral("/uevent")).split(QLatin1Char('\n')).contains(QStringLiteral("DEVTYPE=wlan"));
}

class UnixNetworkInfo final : public KeNetworkInfo
{
public:
    QString defaultGateway() override
    {
        return KeNetParse::linuxDefaultGateway(readFile(QStringLiteral("/proc/net/route")));
    }

    LinkKind activeLinkKind() override
    {
        // The device of the default route is the one the machine is online
        // through; without one, the first running interface as on Windows.
        QString iface;
        KeNetParse::linuxDefaultGateway(readFile(QStringLiteral("/proc/net/route")), &iface);
        if (iface.isEmpty()) {
            const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
            for (const QNetworkInterface &i : all) {
                const auto flags = i.flags();
                if (i.isValid() && flags.testFlag(QNetworkInterface::IsUp)
                    && flags.testFlag(QNetworkInterface::IsRunning) && !flags.testFlag(QNetworkInterface::IsLoopBack)) {
                    iface = i.name();
                    break;
                }
            }
        }
        if (iface.isEmpty())
            return NoLink;
        return kernelSaysWireless(iface) ? Wireless : Wired;
    }
};

} // namespace

std::shared_ptr<KeNetworkInfo> createSystemNetworkInfo()
{
    return std::make_shared<UnixNetworkInfo>();
}
