/*
 * Keeps one process-wide set of room timings and overwrites chosen fields of it from a
 * comma-separated name=value text, either all of the text or none of it.
 */
#include "keroomtimings.h"

#include <QStringList>

#include <utility>

KeRoomTimings &KeRoomTimings::defaults()
{
    // A function-local static: it is built on the first call and shared by every caller, so
    // changes made through the reference reach sockets that are built afterwards.
    static KeRoomTimings timings;
    return timings;
}

bool KeRoomTimings::parse(const QString &text, KeRoomTimings *timings)
{
    // The work is done on a copy, so an error halfway leaves *timings as it was: "pump=10,bogus=1"
    // changes nothing.
    KeRoomTimings result = *timings;
    const std::pair<const char *, int *> fields[] = {
        { "heartbeat", &result.socket.heartbeat },
        { "reconnect", &result.socket.reconnect },
        { "udpPoll", &result.socket.udpPoll },
        { "watchdog", &result.socket.udpWatchdog },
        { "connectWait", &result.socket.connectWait },
        { "reconnectWait", &result.socket.reconnectWait },
        { "pump", &result.pump },
        { "resend", &result.resend },
        { "entry", &result.entry },
    };
    // Empty items are skipped, so "" or a trailing comma is accepted and changes nothing.
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        if (!item.contains(QLatin1Char('=')))
            return false;
        const QString name = item.section(QLatin1Char('='), 0, 0).trimmed();
        bool ok = false;
        // section(1) keeps everything after the first '=': "pump=1=2" yields "1=2", which toInt
        // rejects.
        const int value = item.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
        if (!ok || value <= 0)
            return false;
        int *field = nullptr;
        // Each item writes its field, so with a repeated name the last one wins: "pump=10,pump=20"
        // leaves 20.
        for (const auto &f : fields) {
            if (name == QLatin1String(f.first))
                field = f.second;
        }
        if (!field)
            return false;
        *field = value;
    }
    *timings = result;
    return true;
}
