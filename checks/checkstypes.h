#pragma once

// The UI types of the device and network checks.
namespace KeChecks {

// Registers PingThreadManagerAdapter 1.0 and Kedevicetesting 1.1 with the UI
// engine and makes "qrc:/KeDevicetesting.qml" available.
void registerTypes();

} // namespace KeChecks
