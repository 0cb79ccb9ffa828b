#pragma once

#include <QString>

// One message of the room protocol after transport decoding. From the server:
// seq "#" "{" sender ":" server time "}" "#" body. To the server: seq "#" body.
class KeRoomFrame
{
public:
    QString seq;
    QString senderId;
    qint64 serverTime = 0; // milliseconds since the epoch; 0 when absent
    QString body; // empty when the frame has no second "#"

    // Cuts an incoming frame. Sender and time are read inside the header
    // between the first and second "#" only, so a malformed header never
    // borrows a ":" or "}" from the body.
    static KeRoomFrame cut(const QString &text);

    // Every frame the server sends with a seq other than "0" is acknowledged
    // at once (the member name "doamin" is the server's spelling).
    static QString acknowledgement(const QString &seq);
    // Over UDP every delivered "0#" record that is neither a heartbeat nor a
    // response is answered with this as well.
    static QString udpAcknowledgement();
    static bool needsUdpAcknowledgement(const QString &record);

    static QString tcpHeartbeat();
    static QString udpHeartbeat();
    // Delivered by the socket itself on every (re)connection; never on the wire.
    static QString reLoginMarker();

    // seq "#" body, the form the classroom sends.
    static QString numbered(qint64 seq, const QString &body);

    // The entry fields that go into "content" of an enterRoom message.
    struct EntryFields
    {
        QString flag; // "N" first entry, "R" after a drop, "C" after a server change
        QString logTime;
        QString userName;
    };

    // The addressing tail: the message's final "}" is replaced by
    // ,"userId":<id>,"lessonId":<lesson>} (values escaped as JSON). An
    // enterRoom message also gets flag, logTime, plat "T" and userName at the
    // start of its "content" object. A text without "}" comes back unchanged.
    static QString addressed(const QString &message, const QString &roomIdentityId, const QString &lessonId,
        const EntryFields &entry = EntryFields());
};
