#pragma once

#include <QString>

// What the telemetry says about the machine and this run. Read once: a later
// change of network does not change what the records carry.
struct KeDeviceFacts
{
    QString sessionId; // 16 hex digits, seconds since 1970, "001"
    QString hardwareAddress; // "AA:BB:CC:DD:EE:FF"
    QString connectionKind; // "wifi" or "cable"
    QString deviceDescription; // "manufacturer|SKU", cleaned
    QString osName; // the system's product name, cleaned

    // The facts of this process, read on first use.
    static const KeDeviceFacts &current();
    static KeDeviceFacts read();

    // Removes the characters the tracking service splits its lines on.
    static QString clean(QString text);
    static QString newSessionId(qint64 secondsSinceEpoch);
};
