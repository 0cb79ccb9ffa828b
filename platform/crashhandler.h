#pragma once

#include <QString>

// The crash report of a program that dies of a fault: the error line
// ("ErrorCode: %08X, Address: %08X, Flags: %08X"), "CallStack:" and one line
// per frame ("function () : [ module ] (File:  file , Line  n )"), each
// written as a debug line of the daily log, appended to the report file.
// Codes are those of the Windows exceptions (C0000005 access violation,
// C00000FD stack overflow, ...), so reports read alike on every system.
namespace KeCrashHandler {

// Installs the handler for the process (once; later calls do nothing).
void install();
// Where the next report goes; empty: standard error only. Any thread.
void setReportPath(const QString &path);
// The frame line of a report, as the handler writes it ("N/A" for an empty piece).
QString frameLine(const QString &function, const QString &module, const QString &file, const QString &line);

} // namespace KeCrashHandler
