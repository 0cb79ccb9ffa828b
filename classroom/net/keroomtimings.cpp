#include "keroomtimings.h"

#include <QStringList>

KeRoomTimings &KeRoomTimings::defaults()
{
    static KeRoomTimings timings;
    return timings;
}

bool KeRoomTimings::parse(const QString &text, KeRoomTimings *timings)
{
    KeRoomTimings result = *timings;
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const QString name = item.section(QLatin1Char('='), 0, 0).trimmed();
        bool ok = false;
        const int value = item.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
        if (!ok || value <= 0 || !item.contains(QLatin1Char('=')))
            return false;
        if (name == QLatin1String("heartbeat"))
            result.socket.heartbeat = value;
        else if (name == QLatin1String("reconnect"))
            result.socket.reconnect = value;
        else if (name == QLatin1String("udpPoll"))
            result.socket.udpPoll = value;
        else if (name == QLatin1String("watchdog"))
            result.socket.udpWatchdog = value;
        else if (name == QLatin1String("connectWait"))
            result.socket.connectWait = value;
        else if (name == QLatin1String("reconnectWait"))
            result.socket.reconnectWait = value;
        else if (name == QLatin1String("pump"))
            result.pump = value;
        else if (name == QLatin1String("resend"))
            result.resend = value;
        else if (name == QLatin1String("entry"))
            result.entry = value;
        else
            return false;
    }
    *timings = result;
    return true;
}
