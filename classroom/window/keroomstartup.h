#pragma once

#include <QString>

class StudentData;

// The start-up steps of roomview, in the order main() runs them.
namespace KeRoomStartup {

// The program's path and file name into the launch record. The client starts
// us by a Windows path; elsewhere "/" separates.
void setProgramPath(StudentData *data, const QString &path);

// Reads the launch file into the launch record. False (after logging the
// reason) when the program is to end quietly: no data folder, no file or an
// empty one. Test runs shorten the link's intervals (KE_ROOM_TIMING) here.
bool loadLaunchParameters(StudentData *data);

// The UI types, each under its own import name, version 1.0.
void registerTypes();

} // namespace KeRoomStartup
