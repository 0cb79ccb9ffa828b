#pragma once

#include <QJsonArray>
#include <QJsonObject>

struct DebugLogUpload;

class QQmlContext;

// The client's start-up steps, called by main() in their fixed order.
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
// Opens the daily debug log for this executable and takes over Qt's messages;
// what earlier runs left is uploaded off the UI thread.
void initDebugLog(const QString &exeFileName);
// What a log upload sends now: the address, the versions, the login token
// and the upload name.
DebugLogUpload debugLogUpload();
// Installs the crash handler (first thing after the application object).
void installCrashHandler();
// At the end of main(): lets the exit upload finish, for at most ms.
void finishDebugLog(int ms);
// Locates the machine by its public address and collects its description.
void locate();
// Reports the launch ("appLanuch") with the seconds it took.
void reportLaunch(qint64 seconds);

// The UI font family of every window.
QString uiFontFamily();
// Lays out a line in the UI font, regular and bold: opens the font faces and
// their shaping tables on this thread, which the first window's texts need.
void openUiFont();
// The context properties of the first document: environment, service links,
// the version check's answer, the saved login record and the user kind.
void publishContext(QQmlContext *context, const QJsonObject &version);

} // namespace KeStartup
