/*
 * Parses incoming frames and frames outgoing ones. cut splits text on the first two "#" into seq,
 * header and body; numbered prepends a seq to a queued body; addressed appends the userId and
 * lessonId members and, for enterRoom, inserts the entry fields. The remaining builders return
 * constant texts.
 */
#include "keroomframe.h"

#include "kejsontext.h"

KeRoomFrame KeRoomFrame::cut(const QString &text)
{
    KeRoomFrame frame;
    const int first = text.indexOf(QLatin1Char('#'));
    // With no "#", the whole text becomes the seq and the body stays empty.
    if (first < 0) {
        frame.seq = text;
        return frame;
    }
    frame.seq = text.left(first);
    const int second = text.indexOf(QLatin1Char('#'), first + 1);
    // With a single "#", only seq is set; body, sender and time keep their defaults.
    if (second < 0)
        return frame;
    frame.body = text.mid(second + 1);

    // The header is "{sender:time}" between the two "#".
    const QStringRef header = text.midRef(first + 1, second - first - 1);
    const int colon = header.indexOf(QLatin1Char(':'));
    // Tracing "5#{42:1000}#x": the header is "{42:1000}" and colon is 3, so the sender is "42"
    // (mid skips the "{"). A colon at 0 yields no sender.
    if (colon >= 1)
        frame.senderId = header.mid(1, colon - 1).toString();
    if (colon >= 0) {
        const int close = header.indexOf(QLatin1Char('}'), colon + 1);
        bool ok = false;
        // close is 8, so "1000" is read. With no "}", the rest of the header is read; text that
        // does not parse gives 0.
        const qint64 time = header.mid(colon + 1, close < 0 ? -1 : close - colon - 1).trimmed().toLongLong(&ok);
        frame.serverTime = ok ? time : 0;
    }
    return frame;
}

QString KeRoomFrame::acknowledgement(const QString &seq)
{
    return QStringLiteral("0#SYSTEM{\"doamin\":\"system\",\"command\":\"response\",\"content\":{\"currentIndex\":%1}}")
        .arg(KeJsonText::quoted(seq));
}

QString KeRoomFrame::udpAcknowledgement()
{
    return QStringLiteral(
        "0#SYSTEM{\"domain\":\"system\",\"command\":\"response\",\"content\":{\"currentIndex\":\"0\"}}");
}

bool KeRoomFrame::needsUdpAcknowledgement(const QString &record)
{
    return record.startsWith(QLatin1String("0#")) && !record.contains(QLatin1String("heartBeat"))
        && !record.contains(QLatin1String("response"));
}

QString KeRoomFrame::tcpHeartbeat()
{
    return QStringLiteral("0#{\"command\":\"heartBeat\",\"domain\":\"system\"}");
}

QString KeRoomFrame::udpHeartbeat()
{
    return QStringLiteral("0#SYSTEM{\"domain\":\"system\",\"command\":\"heartBeat\"}");
}

QString KeRoomFrame::reLoginMarker()
{
    return QStringLiteral("0#{null:1540127389}#{\"domain\":\"server\",\"command\":\"reLogin\"}");
}

QString KeRoomFrame::numbered(qint64 seq, const QString &body)
{
    return QString::number(seq) + QLatin1Char('#') + body;
}

QString KeRoomFrame::addressed(
    const QString &message, const QString &roomIdentityId, const QString &lessonId, const EntryFields &entry)
{
    // The last "}" and anything after it are dropped, to be replaced by the tail built below.
    const int close = message.lastIndexOf(QLatin1Char('}'));
    if (close < 0)
        return message;
    QString out = message.left(close);

    static const QString enterRoom = QStringLiteral("\"command\":\"enterRoom\"");
    static const QString content = QStringLiteral("\"content\":{");
    // Fields are inserted just after the first "\"content\":{"; they get a trailing comma only
    // when content already has members.
    if (out.contains(enterRoom)) {
        const int at = out.indexOf(content);
        if (at >= 0) {
            const int insertAt = at + content.size();
            QString fields = QStringLiteral("\"flag\":%1,\"logTime\":%2,\"plat\":\"T\",\"userName\":%3")
                                 .arg(KeJsonText::quoted(entry.flag), KeJsonText::quoted(entry.logTime),
                                     KeJsonText::quoted(entry.userName));
            // An empty content object takes no separating comma.
            if (!out.midRef(insertAt).trimmed().startsWith(QLatin1Char('}')) && insertAt < out.size())
                fields += QLatin1Char(',');
            out.insert(insertAt, fields);
        }
    }
    // An empty object takes the members without a separating comma.
    const bool empty = out.trimmed().endsWith(QLatin1Char('{'));
    out += QStringLiteral("%1\"userId\":%2,\"lessonId\":%3}")
               .arg(empty ? QString() : QStringLiteral(","), KeJsonText::quoted(roomIdentityId),
                   KeJsonText::quoted(lessonId));
    return out;
}
