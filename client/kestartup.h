#pragma once

#include <QJsonArray>
#include <QJsonObject>

// The start-up steps that belong to other pieces of the client (account,
// telemetry, location). Start-up calls them in its fixed order; each stays a
// no-op until its piece lands.
namespace KeStartup {

// Registers the client's UI types.
void registerTypes();
// Initialises the QoS reporters, the tracking records and the crash filter.
void initTelemetry();
// Creates the account manager, and with it the HTTP client that reads the
// run configuration (ends the process when the file is missing).
void createAccountManager();
// The synchronous version check: {version, update, status}.
QJsonObject checkVersion();
// The saved login record (seven strings), empty when none is saved.
QJsonArray savedLoginRecord();
// Opens the daily debug log for this executable and takes over Qt's messages.
void initDebugLog(const QString &exeFileName);
// Locates the machine by its public address and collects its description.
void locate();
// Reports the launch ("appLanuch") with the seconds it took.
void reportLaunch(qint64 seconds);

} // namespace KeStartup
