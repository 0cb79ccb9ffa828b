#pragma once

// The UI types of the device and network checks.
namespace KeChecks {

// Registers PingThreadManagerAdapter 1.0 with the UI engine.
void registerTypes();

} // namespace KeChecks
