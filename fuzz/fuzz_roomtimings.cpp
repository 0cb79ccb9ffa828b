// The room timings a test run sets through the environment: any text is
// taken whole, every value a positive number of milliseconds, or refused
// with nothing changed.
#include "fuzzquiet.h"

#include <keroomtimings.h>

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const KeRoomTimings before;
    KeRoomTimings timings;
    if (!KeRoomTimings::parse(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)), &timings)) {
        if (timings.pump != before.pump || timings.resend != before.resend || timings.entry != before.entry
            || timings.socket.heartbeat != before.socket.heartbeat
            || timings.socket.reconnect != before.socket.reconnect)
            abort();
        return 0;
    }
    if (timings.pump <= 0 || timings.resend <= 0 || timings.entry <= 0 || timings.socket.heartbeat <= 0
        || timings.socket.reconnect <= 0 || timings.socket.connectWait <= 0 || timings.socket.reconnectWait <= 0)
        abort();
    return 0;
}
