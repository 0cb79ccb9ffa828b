#include "keservicehosts.h"

#include "keprocessvalues.h"
#include "kerunconfig.h"

#include <kedeployment.h>

#include <QFile>
#include <QHash>
#include <QSettings>
#include <QStringList>

namespace KeServiceHosts {
namespace {

struct Table
{
    bool loaded = false;
    QHash<int, QString> hosts;
    QString stages;
};

Table &table()
{
    static Table t;
    if (!t.loaded) {
        t.loaded = true;
        const QString path = KeRunConfig::pathFor(keProcessValues().exePath);
        if (QFile::exists(path)) {
            QSettings settings(path, QSettings::IniFormat);
            for (int s = LiveRoom; s <= Homework; ++s) {
                const QString value = settings.value(QStringLiteral("Hosts/") + key(Service(s))).toString().trimmed();
                if (!value.isEmpty())
                    t.hosts.insert(s, value);
            }
            t.stages = settings.value(QStringLiteral("Hosts/stages")).toString().trimmed();
        }
    }
    return t;
}

QString builtIn(Service service)
{
    switch (service) {
    case LiveRoom:
        return QString::fromUtf8(KeDeployment::kLiveRoomHost);
    case IpLocation:
        return QString::fromUtf8(KeDeployment::kIpLocationHost);
    case HttpDns:
        return QString::fromUtf8(KeDeployment::kHttpDnsHost);
    case Tracking:
        return QString::fromUtf8(KeDeployment::kTrackingHost);
    case Qos:
        return QString::fromUtf8(KeDeployment::kQosHost);
    case Clock:
        return QString::fromUtf8(KeDeployment::kClockHost);
    case LogUpload:
        return QString::fromUtf8(KeDeployment::kLogUploadHost);
    case Homework:
        return QString::fromUtf8(KeDeployment::kHomeworkHost);
    }
    return {};
}

} // namespace

QString key(Service service)
{
    switch (service) {
    case LiveRoom:
        return QStringLiteral("liveroom");
    case IpLocation:
        return QStringLiteral("iplocation");
    case HttpDns:
        return QStringLiteral("httpdns");
    case Tracking:
        return QStringLiteral("tracking");
    case Qos:
        return QStringLiteral("qos");
    case Clock:
        return QStringLiteral("clock");
    case LogUpload:
        return QStringLiteral("logupload");
    case Homework:
        return QStringLiteral("homework");
    }
    return {};
}

QString host(Service service)
{
    return table().hosts.value(service, builtIn(service));
}

QString configuredHost(Service service)
{
    return table().hosts.value(service);
}

QString stageAddress(const QString &hostText)
{
    const Table &t = table();
    if (t.stages.isEmpty())
        return hostText;
    const int slash = hostText.indexOf(QLatin1Char('/'));
    const QString hostPart = slash < 0 ? hostText : hostText.left(slash);
    const int dash = hostPart.indexOf(QLatin1Char('-'));
    if (dash <= 0)
        return hostText;
    // The hosts a stage name is put in front of: the built-in service hosts
    // (the environment switch writes those) and the configured ones.
    QStringList known = { QString::fromUtf8(KeDeployment::kApiHost), QString::fromUtf8(KeDeployment::kStudyHost),
        QString::fromUtf8(KeDeployment::kMiniApiHost), QString::fromUtf8(KeDeployment::kMiniH5Host) };
    for (int s = LiveRoom; s <= Homework; ++s)
        known << host(Service(s));
    if (!known.contains(hostPart.mid(dash + 1)))
        return hostText;
    return t.stages + (slash < 0 ? QString() : hostText.mid(slash));
}

QString liveRoomUrl(const QString &stageName, const QString &path)
{
    QString h = host(LiveRoom);
    if (!stageName.isEmpty() && stageName != QLatin1String("api"))
        h = stageAddress(stageName + QLatin1Char('-') + h);
    return QStringLiteral("http://") + h + path;
}

void reload()
{
    table() = Table();
}

} // namespace KeServiceHosts
