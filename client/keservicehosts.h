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
// A host text ("host[/path]", no scheme) with the host of a test stage,
// "<stage>-<known host>", turned into the host that the run configuration's
// "Hosts/stages" gives every stage; unchanged when it gives none or the host
// is no stage host. A platform on one machine (the local sandbox) has no
// names for its stages, and a stage name put in front of an address would
// only reach the name service.
QString stageAddress(const QString &hostText);
// Forgets what was read, so the next look-up reads the file again.
void reload();

} // namespace KeServiceHosts
