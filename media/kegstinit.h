#pragma once

namespace KeGst {
// GStreamer initialised once per process; false when it cannot start.
bool init();
} // namespace KeGst
