/*
 * Splits a TCP byte stream into newline-ended lines and decodes each through the codec, keeping an
 * incomplete tail between feed calls. A line longer than the cap is dropped whole: its buffered
 * bytes are cleared and the rest is skipped up to the next newline. Every dropped line, whether
 * too long or undecodable, adds to m_dropped.
 */
#include "ketcplinebuffer.h"

#include "keroomcorelog.h"

#include <QDebug>

// A cap of zero or less falls back to kDefaultCap.
KeTcpLineBuffer::KeTcpLineBuffer(const KeWireCodec &codec, int cap)
    : m_codec(codec)
    , m_cap(cap > 0 ? cap : kDefaultCap)
{ }

void KeTcpLineBuffer::clear()
{
    // Neither m_dropped nor m_prefix is reset here.
    m_buffer.clear();
    m_discarding = false;
}

void KeTcpLineBuffer::takeLine(const char *data, int size, QStringList *out)
{
    if (size == 0)
        return;
    // The prefix is stripped only when the line starts with it.
    if (!m_prefix.isEmpty() && size >= m_prefix.size()
        && memcmp(data, m_prefix.constData(), size_t(m_prefix.size())) == 0) {
        data += m_prefix.size();
        size -= m_prefix.size();
    }
    QString message;
    if (m_codec.decodeTcpLine(QByteArray::fromRawData(data, size), &message)) {
        out->append(message);
        return;
    }
    ++m_dropped;
    qCWarning(lcRoomCore).noquote()
        << QStringLiteral("KeTcpLineBuffer::feed dropped a line that is not Base64 (%1 bytes)").arg(size);
}

QStringList KeTcpLineBuffer::feed(const QByteArray &bytes)
{
    QStringList out;
    const char *data = bytes.constData();
    const int size = bytes.size();
    int start = 0;
    // Only the new bytes are searched for line feeds, so a long line costs
    // time in proportion to its length however finely it arrives.
    while (start < size) {
        const char *nl = static_cast<const char *>(memchr(data + start, '\n', size_t(size - start)));
        if (!nl) {
            // Bytes of a line already over the cap are ignored until its newline arrives.
            if (m_discarding)
                return out;
            // The cap is checked before appending, so the buffer never holds more than m_cap
            // bytes.
            if (m_buffer.size() + (size - start) > m_cap) {
                ++m_dropped;
                qCWarning(lcRoomCore).noquote()
                    << QStringLiteral("KeTcpLineBuffer::feed dropped a line longer than %1 bytes").arg(m_cap);
                m_buffer.clear();
                m_discarding = true;
                return out;
            }
            m_buffer.append(data + start, size - start);
            return out;
        }
        const int end = int(nl - data);
        if (m_discarding) {
            // The newline ends a discarded line; nothing is emitted for it.
            m_discarding = false;
        } else if (m_buffer.isEmpty()) {
            // With nothing buffered, the line is decoded in place without copying.
            takeLine(data + start, end - start, &out);
        } else if (m_buffer.size() + (end - start) > m_cap) {
            ++m_dropped;
            qCWarning(lcRoomCore).noquote()
                << QStringLiteral("KeTcpLineBuffer::feed dropped a line longer than %1 bytes").arg(m_cap);
            m_buffer.clear();
        } else {
            m_buffer.append(data + start, end - start);
            takeLine(m_buffer.constData(), m_buffer.size(), &out);
            m_buffer.clear();
        }
        start = end + 1;
    }
    return out;
}
