#include "pingthread.h"

#include "keroomprobelog.h"

#include "keroutegrade.h"

#include <pingrunner.h>

#include <QDebug>

PingThread::PingThread(std::shared_ptr<KePingRunner> runner)
    : m_runner(std::move(runner))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

PingThread::~PingThread() = default;

void PingThread::run()
{
    KeRouteGrade::Measure measure = KeRouteGrade::dead();
    // The address comes from a service answer or a settings file: only an
    // address or a host name becomes an argument of the ping command.
    if (!KeRouteGrade::isPingTarget(m_address))
        qCDebug(lcRoomProbe) << "PingThread::run refused address" << m_address;
    else if (m_runner)
        measure = KeRouteGrade::fromPing(m_runner->ping(m_address, kEchoCount, kReplyTimeoutMs));
    if (isInterruptionRequested())
        return; // called off: nobody waits for it
    emit sigSendPingInfor(m_address, measure.lost, measure.delay);
}
