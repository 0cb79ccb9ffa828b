// The UDP receive path: one datagram of arbitrary bytes through the record
// scan, every record through the frame cutter.
#include "fuzzquiet.h"

#include <keroomframe.h>
#include <kewirecodec.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A real datagram, copied so that the sanitizer sees its exact end.
    const QByteArray datagram(reinterpret_cast<const char *>(data), int(size));
    int stoppedAt = -1;
    const QStringList records = KeWireCodec().scanUdpRecords(datagram, &stoppedAt);
    if (stoppedAt < 0 || stoppedAt > datagram.size())
        abort();
    if (records.size() > datagram.size() / 4)
        abort();
    for (const QString &r : records) {
        KeRoomFrame::cut(r);
        KeRoomFrame::needsUdpAcknowledgement(r);
    }
    return 0;
}
