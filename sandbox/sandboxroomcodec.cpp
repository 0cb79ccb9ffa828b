/*
 * Wraps a KeWireCodec with the server's half of the room protocol. Client lines must start with
 * "AES", which decodeClientLine strips before handing the rest to the codec. Server lines are the
 * codec's TCP encoding with its first three bytes removed. Client datagrams carry a little-endian
 * length, a scrambled payload starting with 12 id bytes, and a final line feed; server records
 * have the same layout without ids. The static helpers build and split the text frames inside.
 */
#include "sandboxroomcodec.h"

SandboxRoomCodec::SandboxRoomCodec(const KeWireCodec &codec)
    : m_codec(codec)
{ }

bool SandboxRoomCodec::decodeClientLine(const QByteArray &line, QString *message) const
{
    // Anything not starting with "AES" clears message and fails.
    if (!line.startsWith("AES")) {
        if (message)
            message->clear();
        return false;
    }
    return m_codec.decodeTcpLine(line.mid(3), message);
}

QByteArray SandboxRoomCodec::encodeServerLine(const QString &message) const
{
    return m_codec.encodeTcp(message).mid(3);
}

SandboxRoomCodec::ClientDatagram SandboxRoomCodec::decodeClientDatagram(const QByteArray &datagram) const
{
    ClientDatagram out;
    const int size = datagram.size();
    if (size < KeWireCodec::kUdpHeaderSize + 1)
        return out;
    const auto *p = reinterpret_cast<const unsigned char *>(datagram.constData());
    // Little-endian length over the first two bytes. It must equal the whole datagram, counting
    // itself and the final line feed.
    const int length = p[0] | (p[1] << 8);
    if (length != size || p[size - 1] != '\n')
        return out;
    // Unscrambles what lies between the length bytes and the line feed.
    const QByteArray clear = m_codec.unscramble(datagram.mid(2, size - 3));
    const auto *c = reinterpret_cast<const unsigned char *>(clear.constData());
    // Two 6-byte little-endian ids: bytes 0 to 5 are the room identity and bytes 6 to 11 the
    // lesson. Bytes 01 02 00 00 00 00 give 513.
    for (int i = 5; i >= 0; --i) {
        out.roomIdentityId = (out.roomIdentityId << 8) | c[i];
        out.lessonId = (out.lessonId << 8) | c[6 + i];
    }
    // The text follows the 12 id bytes.
    out.message = QString::fromUtf8(clear.mid(12));
    out.valid = true;
    return out;
}

QByteArray SandboxRoomCodec::encodeServerRecord(const QString &message) const
{
    const QByteArray text = message.toUtf8();
    // The length counts the two length bytes and the line feed: "hi" gives 5, written as bytes 5
    // and 0. Above 0xFFFF it cannot fit the two-byte field.
    const int length = text.size() + 3;
    if (length > 0xFFFF)
        return QByteArray();
    QByteArray record;
    record.reserve(length);
    record.append(char(length & 0xFF)).append(char((length >> 8) & 0xFF));
    record.append(m_codec.scramble(text));
    record.append('\n');
    return record;
}

QString SandboxRoomCodec::serverFrame(
    const QString &seq, const QString &senderId, qint64 serverTime, const QString &body)
{
    return seq + QStringLiteral("#{") + senderId + QLatin1Char(':') + QString::number(serverTime) + QStringLiteral("}#")
        + body;
}

QString SandboxRoomCodec::clientSeq(const QString &frame)
{
    // The text before the first '#', or the whole frame when there is none.
    return frame.section(QLatin1Char('#'), 0, 0);
}

QString SandboxRoomCodec::clientBody(const QString &frame)
{
    const int hash = frame.indexOf(QLatin1Char('#'));
    // Empty when there is no '#'.
    return hash < 0 ? QString() : frame.mid(hash + 1);
}
