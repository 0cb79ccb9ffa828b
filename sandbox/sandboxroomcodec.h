#pragma once

#include <kewirecodec.h>

#include <QByteArray>
#include <QString>

// The classroom server's side of the room protocol: it reads what the
// classroom sends ("AES" lines, datagrams with the id header) and writes what
// the classroom reads (plain Base64 lines, records without ids).
class SandboxRoomCodec
{
public:
    SandboxRoomCodec() = default;
    explicit SandboxRoomCodec(const KeWireCodec &codec);

    // One line from the classroom, without its line feed. False when it is not
    // an "AES" line of Base64.
    bool decodeClientLine(const QByteArray &line, QString *message) const;
    QByteArray encodeServerLine(const QString &message) const;

    struct ClientDatagram
    {
        bool valid = false;
        quint64 roomIdentityId = 0;
        quint64 lessonId = 0;
        QString message;
    };
    // A datagram from the classroom: its length must match, end in a line feed
    // and hold the 12 id bytes.
    ClientDatagram decodeClientDatagram(const QByteArray &datagram) const;
    // One server record (length, scrambled text, line feed); empty when too long.
    QByteArray encodeServerRecord(const QString &message) const;

    // "seq#{sender:time}#body", the frame the server delivers.
    static QString serverFrame(const QString &seq, const QString &senderId, qint64 serverTime, const QString &body);
    // A classroom frame is "seq#body".
    static QString clientSeq(const QString &frame);
    static QString clientBody(const QString &frame);

    const KeWireCodec &codec() const { return m_codec; }

private:
    KeWireCodec m_codec;
};
