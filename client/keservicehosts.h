#pragma once

#include <QString>

// Hosts of the services outside the API (no scheme, no path). They are built
// in at configure time; a run configuration may name others in its group
// "Hosts" (the local sandbox does, as it runs on a port of its choosing).
namespace KeServiceHosts {

enum Service { LiveRoom, IpLocation, HttpDns, Tracking, Qos, Clock, LogUpload, Homework };

QString host(Service service);
// The host the run configuration names for service; empty when it names none.
QString configuredHost(Service service);
// The key of a service in the group "Hosts".
QString key(Service service);
// The live-room address of path: outside production the host carries the
// stage name in front ("sit01-" + host).
QString liveRoomUrl(const QString &stageName, const QString &path);
// Forgets what was read, so the next look-up reads the file again.
void reload();

} // namespace KeServiceHosts
