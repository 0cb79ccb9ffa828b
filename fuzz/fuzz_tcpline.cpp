// The TCP receive path: arbitrary bytes in arbitrary pieces through the line
// buffer (with a small cap so the over-long-line path runs too), then every
// delivered message through the frame cutter.
#include "fuzzquiet.h"

#include <keroomframe.h>
#include <ketcplinebuffer.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the read size, the rest is the stream.
    const int piece = 1 + data[0] % 97;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), int(size - 1));
    KeTcpLineBuffer buffer(KeWireCodec(), 512);
    for (int at = 0; at < stream.size(); at += piece) {
        const QStringList messages = buffer.feed(stream.mid(at, piece));
        for (const QString &m : messages) {
            const KeRoomFrame f = KeRoomFrame::cut(m);
            if (f.seq.size() > m.size() || f.body.size() > m.size())
                abort();
        }
        if (buffer.pending() > 512)
            abort();
    }
    QString whole;
    KeWireCodec().decodeTcpLine(stream, &whole);
    return 0;
}
