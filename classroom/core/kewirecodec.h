#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The transport layer of the room protocol: the keyed scrambling, one TCP
// line per message and UDP datagrams with their header. Pure functions of the
// bytes; the socket owns the connections and the receive buffer.
class KeWireCodec
{
public:
    // The key built into the program (KE_WIRE_KEY at configure time).
    KeWireCodec();
    explicit KeWireCodec(const QByteArray &key);

    QByteArray key() const { return m_key; }

    // XOR with the key characters first to last; unscrambling goes last to
    // first. XOR commutes, so both fold into one byte and never depend on the
    // position in the data.
    QByteArray scramble(const QByteArray &bytes) const;
    QByteArray unscramble(const QByteArray &bytes) const;
    void scrambleInPlace(char *data, int size) const;

    // "AES" + Base64(scrambled UTF-8) + line feed.
    QByteArray encodeTcp(const QString &message) const;
    // One received line without its line feed. False (and an empty text) when
    // the line is not valid Base64: such a line is dropped, not guessed at.
    bool decodeTcpLine(const QByteArray &line, QString *message) const;

    // The 14-byte header (length, room identity, lesson id; 48 bits each,
    // little-endian), the text, a line feed. Empty when the datagram would not
    // fit its 16-bit length: a wrapped length would cut another record short.
    QByteArray encodeUdp(const QString &message, const QString &roomIdentityId, const QString &lessonId) const;

    // The records of one datagram, in order. A record whose length is below
    // 4, beyond the datagram or without its final line feed ends the scan;
    // the records before it are kept. *stoppedAt (optional) gets the offset
    // where the scan ended, equal to the size when every byte was used.
    QStringList scanUdpRecords(const QByteArray &datagram, int *stoppedAt = nullptr) const;

    // Largest message text (UTF-8 bytes) one datagram can carry.
    static constexpr int kUdpHeaderSize = 14;
    static constexpr int kMaxUdpText = 0xFFFF - kUdpHeaderSize - 1;

    // A decimal id as the low 48 bits of an unsigned number (0 when not a number).
    static quint64 idBits(const QString &decimal);

private:
    QByteArray m_key;
    char m_fold = 0;
};
