#pragma once

#include "ketcpsocket.h"

#include <QString>

// Every interval of the live room in one place: the link's timers and the
// handler's pump, resend and entry time-outs. New sockets and handlers start
// from the process-wide defaults, which a test run of the classroom can
// shorten through the environment (KE_ROOM_TIMING) so that a lost link is
// noticed in a second instead of ten.
struct KeRoomTimings
{
    KeTCPSocket::Intervals socket;
    int pump = 100;
    int resend = 3000;
    int entry = 5000;

    static KeRoomTimings &defaults();

    // "heartbeat=200,reconnect=50,udpPoll=2,watchdog=600,connectWait=2000,
    // reconnectWait=1000,pump=10,resend=60,entry=300": any subset, in any
    // order. False, with nothing changed, when a name or a value is not
    // understood (values are positive milliseconds).
    static bool parse(const QString &text, KeRoomTimings *timings);
};
