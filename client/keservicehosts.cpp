/*
 * Resolves the host of each service outside the API. A run-configuration file beside the
 * executable may name one per service in its group "Hosts"; any service it leaves unnamed falls
 * back to the value built in at configure time. The file is read lazily, once, into a process-wide
 * table on the first lookup, and reload empties the table so the next lookup reads it again.
 */
#include "keservicehosts.h"

#include "keprocessvalues.h"
#include "kerunconfig.h"

#include <kedeployment.h>

#include <QFile>
#include <QHash>
#include <QSettings>

namespace KeServiceHosts {
namespace {

struct Table
{
    bool loaded = false;
    QHash<int, QString> hosts;
};

Table &table()
{
    static Table t;
    return t;
}

QString builtIn(Service service)
{
    switch (service) {
    case LiveRoom: return QString::fromUtf8(KeDeployment::kLiveRoomHost);
    case IpLocation: return QString::fromUtf8(KeDeployment::kIpLocationHost);
    case HttpDns: return QString::fromUtf8(KeDeployment::kHttpDnsHost);
    case Tracking: return QString::fromUtf8(KeDeployment::kTrackingHost);
    case Qos: return QString::fromUtf8(KeDeployment::kQosHost);
    case Clock: return QString::fromUtf8(KeDeployment::kClockHost);
    case LogUpload: return QString::fromUtf8(KeDeployment::kLogUploadHost);
    case Homework: return QString::fromUtf8(KeDeployment::kHomeworkHost);
    }
    return {};
}

} // namespace

QString key(Service service)
{
    switch (service) {
    case LiveRoom: return QStringLiteral("liveroom");
    case IpLocation: return QStringLiteral("iplocation");
    case HttpDns: return QStringLiteral("httpdns");
    case Tracking: return QStringLiteral("tracking");
    case Qos: return QStringLiteral("qos");
    case Clock: return QStringLiteral("clock");
    case LogUpload: return QStringLiteral("logupload");
    case Homework: return QStringLiteral("homework");
    }
    return {};
}

namespace {

// loaded is set before reading, so a missing file is not looked for again until reload; blank or
// whitespace-only values are skipped and leave the built-in host in force.
Table &loaded()
{
    Table &t = table();
    if (!t.loaded) {
        t.loaded = true;
        const QString path = KeRunConfig::pathFor(keProcessValues().exePath);
        if (QFile::exists(path)) {
            QSettings settings(path, QSettings::IniFormat);
            // Iterates the enum by value, relying on LiveRoom being first and Homework last.
            for (int s = LiveRoom; s <= Homework; ++s) {
                const QString value = settings.value(QStringLiteral("Hosts/") + key(Service(s))).toString().trimmed();
                if (!value.isEmpty())
                    t.hosts.insert(s, value);
            }
        }
    }
    return t;
}

} // namespace

QString host(Service service) { return loaded().hosts.value(service, builtIn(service)); }

QString configuredHost(Service service) { return loaded().hosts.value(service); }

QString liveRoomUrl(const QString &stageName, const QString &path)
{
    QString h = host(LiveRoom);
    if (!stageName.isEmpty() && stageName != QLatin1String("api"))
        h = stageName + QLatin1Char('-') + h;
    return QStringLiteral("http://") + h + path;
}

void reload() { table() = Table(); }

} // namespace KeServiceHosts
