/*
 * Resolves telemetry service URLs from the INI run configuration. A non-empty "Hosts/<service>"
 * entry wins. Otherwise EnvironmentType/type picks production when it is 1 and the test hosts when
 * it is anything else. When the file is missing, production is used. request() gives every call
 * the same TLS settings.
 */
#include "ketelemetryconfig.h"

#include <kedeployment.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSslConfiguration>

namespace KeTelemetryConfig {
namespace {

// The key under the INI group "Hosts" for each service.
QString hostKey(Service service)
{
    switch (service) {
    case Tracking:
        return QStringLiteral("tracking");
    case Qos:
        return QStringLiteral("qos");
    case Clock:
        return QStringLiteral("clock");
    }
    return {};
}

QString builtInHost(Service service, bool production)
{
    switch (service) {
    case Tracking:
        return QString::fromUtf8(production ? KeDeployment::kTrackingHost : KeDeployment::kTrackingTestHost);
    case Qos:
        return QString::fromUtf8(production ? KeDeployment::kQosHost : KeDeployment::kQosTestHost);
    case Clock:
        // The clock has one built-in host whatever the environment.
        return QString::fromUtf8(KeDeployment::kClockHost);
    }
    return {};
}

QString host(Service service, const QString &configPath)
{
    if (!QFile::exists(configPath))
        return builtInHost(service, true);
    const QSettings settings(configPath, QSettings::IniFormat);
    // Trimmed, so a value of only spaces counts as unset.
    const QString configured = settings.value(QStringLiteral("Hosts/") + hostKey(service)).toString().trimmed();
    if (!configured.isEmpty())
        return configured;
    // An absent type reads as 0 and so selects the test hosts.
    return builtInHost(service, settings.value(QStringLiteral("EnvironmentType/type")).toInt() == 1);
}

} // namespace

QString folder(const QString &dir)
{
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

QString runConfigPath(const QString &dir)
{
    return QDir(folder(dir)).filePath(QStringLiteral("Dezed.dll"));
}

QString serviceUrl(Service service, const QString &scheme, const QString &path, const QString &dir)
{
    const QString h = host(service, runConfigPath(dir));
    if (h.contains(QLatin1String("://")))
        return h + path;
    return scheme + QStringLiteral("://") + h + path;
}

QNetworkRequest request(const QString &url)
{
    QNetworkRequest r { QUrl(url) };
    // sslConfiguration() returns a copy, so the changed copy must be set back on the request.
    QSslConfiguration tls = r.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_0OrLater);
    r.setSslConfiguration(tls);
    return r;
}

} // namespace KeTelemetryConfig
