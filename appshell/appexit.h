#pragma once

// Ends the program's main loop with code. QCoreApplication::exit() alone is
// forgotten when it is called from a nested event loop (a blocking request
// waiting for its reply) or before the main loop runs; this repeats the
// request until the main loop has taken it.
namespace KeAppExit {

void request(int code);

} // namespace KeAppExit
