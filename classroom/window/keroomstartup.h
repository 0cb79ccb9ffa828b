#pragma once

#include <QString>

class StudentData;
struct DebugLogUpload;

// The start-up steps of roomview, in the order main() runs them.
namespace KeRoomStartup {

// The program's path and file name into the launch record. The client starts
// us by a Windows path; elsewhere "/" separates.
void setProgramPath(StudentData *data, const QString &path);

// Reads the launch file into the launch record. False (after logging the
// reason) when the program is to end quietly: no data folder, no file or an
// empty one. Test runs shorten the link's intervals (KE_ROOM_TIMING) here.
// launchText receives the file's text when given.
bool loadLaunchParameters(StudentData *data, QString *launchText = nullptr);
// The room link's intervals from KE_ROOM_TIMING (end-to-end runs shorten
// them); a text that cannot be read keeps the usual ones. Part of
// loadLaunchParameters().
void applyTimingsFromEnvironment();

// The UI types, each under its own import name, version 1.0.
void registerTypes();

// The crash handler: first thing after the application object.
void installCrashHandler();
// Opens today's debug log beside the program and takes over Qt's messages;
// the log that an earlier run of today left is uploaded off the UI thread.
void openDebugLog(const StudentData &data);
// What a log upload sends: the launch token and versions, the upload name.
DebugLogUpload debugLogUpload(const StudentData &data);
// After the window has closed: today's log to the log service (two attempts).
void uploadDebugLogAtExit(const StudentData &data);

} // namespace KeRoomStartup
