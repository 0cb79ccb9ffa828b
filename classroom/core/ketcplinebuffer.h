#pragma once

#include "kewirecodec.h"

#include <QByteArray>
#include <QStringList>

// The receive side of the TCP transport: bytes arrive in arbitrary pieces,
// complete lines come out as decoded messages, the unfinished tail waits for
// the next read. The buffer has a cap: a peer that never sends a line feed
// loses that line (with a log line) instead of growing memory without limit.
class KeTcpLineBuffer
{
public:
    static constexpr int kDefaultCap = 16 * 1024 * 1024;

    explicit KeTcpLineBuffer(const KeWireCodec &codec = KeWireCodec(), int cap = kDefaultCap);

    // Lines from the classroom to the server start with "AES"; the server's
    // side of the link sets that prefix here to have it taken off.
    void setLinePrefix(const QByteArray &prefix) { m_prefix = prefix; }

    // Appends a read and returns the messages of every line it completed, in
    // order. Lines that are not Base64 are dropped with a log line.
    QStringList feed(const QByteArray &bytes);

    // Bytes held for the unfinished line.
    int pending() const { return m_buffer.size(); }
    // Lines dropped so far (not Base64, or over the cap).
    int dropped() const { return m_dropped; }
    void clear();

private:
    void takeLine(const char *data, int size, QStringList *out);

    KeWireCodec m_codec;
    QByteArray m_prefix;
    int m_cap;
    QByteArray m_buffer;
    bool m_discarding = false; // inside an over-long line: skip to its line feed
    int m_dropped = 0;
};
