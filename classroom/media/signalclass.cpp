/*
 * Keeps one process-wide instance that emits the generic wake-up before the wait-specific
 * completion.
 */
#include "signalclass.h"

SignalClass *SignalClass::instance()
{
    static SignalClass *s = new SignalClass; // lives until the process ends
    return s;
}

void SignalClass::complete(quint64 waitId, int kind, bool ok, int code)
{
    emit sigEventLoop();
    emit sigWayBDone(waitId, kind, ok, code);
}
