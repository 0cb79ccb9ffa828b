#pragma once

#include <QNetworkRequest>
#include <QString>

// Where the telemetry services are. The run configuration "Dezed.dll" in the
// application directory chooses production or the test hosts; its group
// "Hosts" may name others (the local sandbox does, with a plain "http://").
namespace KeTelemetryConfig {

enum Service { Tracking, Qos, Clock };

// The folder of the run configuration and of the local QoS buffer: dir, or
// the application directory when dir is empty. Never the current directory,
// which is wherever the program was started from.
QString folder(const QString &dir = QString());
QString runConfigPath(const QString &dir = QString());

// scheme + "://" + host + path. A configured host that carries its own scheme
// ("http://127.0.0.1:17480") keeps it.
QString serviceUrl(Service service, const QString &scheme, const QString &path, const QString &dir = QString());

// A request to a telemetry service: TLS without peer verification, as the
// services have always been reached, from TLS 1.0 on (the system's TLS
// library refuses a connection pinned to 1.0 alone).
QNetworkRequest request(const QString &url);

} // namespace KeTelemetryConfig
