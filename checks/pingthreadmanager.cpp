#include "pingthreadmanager.h"

#include <netparse.h>
#include <pingrunner.h>

#include <QDebug>

PingThreadManager::PingThreadManager(std::shared_ptr<KePingRunner> runner)
    : m_runner(std::move(runner))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

PingThreadManager::~PingThreadManager() = default;

void PingThreadManager::startPing(const QString &target, int mode, const QString &echoCount)
{
    m_target = target;
    m_mode = mode;
    m_echoCount = echoCount;
    start(QThread::InheritPriority);
}

void PingThreadManager::run()
{
    bool countOk = false;
    const int count = m_echoCount.toInt(&countOk);
    const KePingResult result
        = (m_runner && countOk && count > 0) ? m_runner->ping(m_target, count, kReplyTimeoutMs) : KePingResult();

    // Called off (the check is closing or the program quits): nobody waits
    // for the answer, and the run did not fail.
    if (isInterruptionRequested())
        return;
    if (result.status == KePingResult::Failed) {
        qDebug() << "===ping::fail====" << m_mode << m_target;
        // A failed router run still answers as a router run, so whoever waits
        // for the router delay hears the failure.
        if (m_mode == RouterDelay)
            emit sigPingRouting(result.delayText());
        else
            emit sigPingInfo(result.delayText());
    } else if (m_mode == ProbeDelay) {
        emit sigPingInfo(result.delayText());
    } else if (m_mode == RouterDelay) {
        emit sigPingRouting(result.delayText());
    } else if (m_mode == SubnetSweep && result.status == KePingResult::Answered) {
        emit sigDeviceCount();
    }

    if (m_mode != SubnetSweep)
        return;
    // The block marks go out whatever the run gave: a failed run must not stop
    // the sweep.
    int parts[4];
    if (!KeNetParse::isIPv4(m_target, parts))
        return;
    const int n = parts[3];
    if (n > 0 && n % 20 == 0 && n <= 254)
        emit sigPingTowRouting(n + 1, qMin(n + 20, 255));
    if (n == 255)
        emit sigPingComplete();
}
