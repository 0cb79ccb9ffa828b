#include "pingthreadmanageradapter.h"

#include "kecheckslog.h"

#include "kegatewaylookup.h"
#include "pingthreadmanager.h"

#include <kedeployment.h>
#include <netparse.h>
#include <networkinfo.h>
#include <pingrunner.h>
#include <standinpingrunner.h>

#include <QDeadlineTimer>
#include <QDebug>
#include <algorithm>

namespace {

enum class DelayRead { Measured, Lost, Failed };

// A delay text is the average in ms, a loss figure ("4(100%)"), or anything
// else, which is a failed measurement and never 0 ms.
DelayRead readDelay(const QString &delay, int *ms)
{
    if (delay.contains(QLatin1Char('%')))
        return DelayRead::Lost;
    const QString t = delay.trimmed();
    if (t.isEmpty() || t.size() > 9)
        return DelayRead::Failed;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return DelayRead::Failed;
    }
    *ms = t.toInt();
    return DelayRead::Measured;
}

// 3 good up to 60 ms, 2 fair up to 150 ms, 1 poor below 1000 ms; 0 otherwise.
int gradeOf(int ms)
{
    if (ms <= 60)
        return 3;
    if (ms <= 150)
        return 2;
    if (ms <= 999)
        return 1;
    return 0;
}

} // namespace

PingThreadManagerAdapter::Setup PingThreadManagerAdapter::systemSetup()
{
    Setup s;
    s.probeRunner = createSystemPingRunner();
    s.lanRunner = KeStandInPingRunner::fromEnvironment();
    if (!s.lanRunner)
        s.lanRunner = s.probeRunner;
    s.network = createSystemNetworkInfo();
    s.probeHost = QString::fromUtf8(KeDeployment::kProbeHost);
    return s;
}

namespace {

std::function<PingThreadManagerAdapter::Setup()> &uiSetup()
{
    static std::function<PingThreadManagerAdapter::Setup()> setup;
    return setup;
}

} // namespace

void PingThreadManagerAdapter::setUiSetup(std::function<Setup()> setup)
{
    uiSetup() = std::move(setup);
}

PingThreadManagerAdapter::PingThreadManagerAdapter(QObject *parent)
    : PingThreadManagerAdapter(uiSetup() ? uiSetup()() : systemSetup(), parent)
{ }

PingThreadManagerAdapter::PingThreadManagerAdapter(const Setup &setup, QObject *parent)
    : QObject(parent)
    , m_setup(setup)
{
    if (!m_setup.probeRunner)
        m_setup.probeRunner = createSystemPingRunner();
    if (!m_setup.lanRunner)
        m_setup.lanRunner = m_setup.probeRunner;
    if (!m_setup.network)
        m_setup.network = createSystemNetworkInfo();

    connect(&m_probeTimer, &QTimer::timeout, this, &PingThreadManagerAdapter::getPingIpNet);
    connect(&m_statusTimer, &QTimer::timeout, this, &PingThreadManagerAdapter::getInternetStatus);
    m_sweepLimit.setSingleShot(true);
    connect(&m_sweepLimit, &QTimer::timeout, this, [this] {
        qCDebug(lcChecks) << "PingThreadManagerAdapter::sweep time limit reached, devices" << m_deviceCount;
        getDeviceComplete();
    });
    m_probeTimer.start(m_setup.probeIntervalMs);
    m_statusTimer.start(m_setup.statusIntervalMs);

    // The gateway is the first reference address. The look-up runs off the UI
    // thread, so the connection state may already have been asked for when it
    // answers: take the local address of that network right away.
    lookUpGateway([this](const QString &gateway) {
        qCDebug(lcChecks) << "PingThreadManagerAdapter::gateway" << gateway;
        m_gateway = gateway;
        if (m_reference.isEmpty())
            m_reference = gateway;
        adoptLocalAddress();
    });
}

PingThreadManagerAdapter::~PingThreadManagerAdapter()
{
    m_probeTimer.stop();
    m_statusTimer.stop();
    m_sweepLimit.stop();
    // Runs hold their runner themselves; asking them to stop and waiting a
    // little lets the process end without threads still at work.
    for (const QPointer<QThread> &t : qAsConst(m_live)) {
        if (t)
            t->requestInterruption();
    }
    QDeadlineTimer budget(3000);
    for (const QPointer<QThread> &t : qAsConst(m_live)) {
        if (t && !t->wait(budget))
            qCWarning(lcChecks) << "PingThreadManagerAdapter: a network check thread is still running";
    }
}

void PingThreadManagerAdapter::track(QThread *thread)
{
    m_live.erase(std::remove_if(m_live.begin(), m_live.end(), [](const QPointer<QThread> &p) { return p.isNull(); }),
        m_live.end());
    m_live << thread;
}

void PingThreadManagerAdapter::lookUpGateway(std::function<void(const QString &)> then)
{
    auto *lookup = new KeGatewayLookup(m_setup.network);
    connect(lookup, &KeGatewayLookup::found, this, [then = std::move(then)](const QString &gw) { then(gw); });
    track(lookup);
    lookup->start();
}

void PingThreadManagerAdapter::getPingIpNet()
{
    // A probe that has not finished yet (a hanging ping ends at its time
    // limit) is not joined by another one.
    if (m_probe && m_probe->isRunning()) {
        qCDebug(lcChecks) << "PingThreadManagerAdapter::getPingIpNet previous probe still running";
        return;
    }
    auto *run = new PingThreadManager(m_setup.probeRunner);
    connect(run, &PingThreadManager::sigPingInfo, this, &PingThreadManagerAdapter::getCurrentIpNetValue);
    m_probe = run;
    track(run);
    run->startPing(m_setup.probeHost, PingThreadManager::ProbeDelay, QStringLiteral("5"));
}

void PingThreadManagerAdapter::getCurrentIpNetValue(QString delay)
{
    int ms = 0;
    switch (readDelay(delay, &ms)) {
    case DelayRead::Lost:
    case DelayRead::Failed:
        emit sigCurrentNetworkStatus(0, 0);
        return;
    case DelayRead::Measured:
        break;
    }
    const int grade = gradeOf(ms);
    if (grade > 0)
        emit sigCurrentNetworkStatus(grade, ms);
}

void PingThreadManagerAdapter::getRoutingValue(QString delay)
{
    qCDebug(lcChecks) << "PingThreadManagerAdapter::getRoutingValue" << delay;
    int ms = 0;
    int grade = 0;
    int value = 0;
    if (readDelay(delay, &ms) == DelayRead::Measured) {
        // A router this slow is poor, and the check still has to end.
        grade = qMax(1, gradeOf(ms));
        value = ms;
    }
    m_routerPending = false;
    m_checking = false;
    emit sigCurrentRoutingValue(grade, value);
}

void PingThreadManagerAdapter::getDeviceCount()
{
    ++m_deviceCount;
}

void PingThreadManagerAdapter::adoptLocalAddress()
{
    // The machine's address on the gateway's network: the one sharing the most
    // leading dotted parts with it, at least the first.
    const QString base = m_gateway.isEmpty() ? m_reference : m_gateway;
    if (base.split(QLatin1Char('.')).size() <= 2)
        return;
    QString best;
    int bestParts = 0;
    const QStringList addresses = m_setup.network->ipv4Addresses();
    for (const QString &a : addresses) {
        const int n = KeNetParse::commonLeadingParts(a, base);
        if (n > bestParts) {
            best = a;
            bestParts = n;
        }
    }
    if (bestParts >= 1) {
        m_reference = best;
        qDebug() << "===aaa===" << best;
    }
}

void PingThreadManagerAdapter::getInternetStatus()
{
    adoptLocalAddress();
    int state = 0; // no interface is up: neither Wi-Fi nor cable
    switch (m_setup.network->activeLinkKind()) {
    case KeNetworkInfo::Wireless:
        state = 3;
        break;
    case KeNetworkInfo::Wired:
        state = 4;
        break;
    case KeNetworkInfo::NoLink:
        break;
    }
    emit sigCurrentInternetStatus(state);
}

void PingThreadManagerAdapter::getCurrentInternetStatus()
{
    getInternetStatus();
}

void PingThreadManagerAdapter::getRoutingDeviceNumber()
{
    if (m_checking) {
        qCDebug(lcChecks) << "PingThreadManagerAdapter::getRoutingDeviceNumber already checking";
        return;
    }
    m_checking = true;
    if (KeNetParse::isIPv4(m_reference)) {
        beginSweep();
        return;
    }
    // No reference yet (no default route at start-up): look again, the
    // network may have come up since.
    lookUpGateway([this](const QString &gateway) {
        m_gateway = gateway;
        if (!gateway.isEmpty()) {
            m_reference = gateway;
            adoptLocalAddress();
        }
        if (KeNetParse::isIPv4(m_reference)) {
            beginSweep();
            return;
        }
        qCDebug(lcChecks) << "PingThreadManagerAdapter::getRoutingDeviceNumber no address to sweep from";
        m_deviceCount = 0;
        emit sigWifiDeviceCount(0);
        getRoutingValue(QStringLiteral("-1"));
    });
}

void PingThreadManagerAdapter::beginSweep()
{
    int parts[4];
    KeNetParse::isIPv4(m_reference, parts);
    m_sweepPrefix = QStringLiteral("%1.%2.%3.").arg(parts[0]).arg(parts[1]).arg(parts[2]);
    m_sweepSelf = parts[3];
    m_sweeping = true;
    ++m_sweepGen;
    m_deviceCount = 1;
    m_blockPending = 0;
    for (const QPointer<PingThreadManager> &run : qAsConst(m_sweepRuns)) {
        if (run)
            run->requestInterruption();
    }
    m_sweepRuns.clear();
    m_sweepLimit.start(m_setup.sweepLimitMs);
    qCDebug(lcChecks) << "PingThreadManagerAdapter::getRoutingDeviceNumber from" << m_reference;
    getRoutingTowDeviceNumber(2, 20);
}

void PingThreadManagerAdapter::getRoutingTowDeviceNumber(int startNumber, int endNumber)
{
    if (!m_sweeping) {
        qCDebug(lcChecks) << "PingThreadManagerAdapter::getRoutingTowDeviceNumber no sweep under way";
        return;
    }
    const int first = qMax(1, startNumber);
    const int last = qMin(255, endNumber);
    m_blockEnd = qMax(last, first);
    int started = 0;
    for (int i = first; i <= last; ++i) {
        // The reference address is skipped; its block still ends, as every
        // block does once all of its runs are done.
        if (i == m_sweepSelf)
            continue;
        startSweepRun(m_sweepPrefix + QString::number(i));
        ++started;
    }
    m_blockPending += started;
    if (m_blockPending == 0) {
        const quint64 gen = m_sweepGen;
        QTimer::singleShot(0, this, [this, gen] {
            if (gen == m_sweepGen && m_sweeping)
                blockDone();
        });
    }
}

void PingThreadManagerAdapter::startSweepRun(const QString &target)
{
    auto *run = new PingThreadManager(m_setup.lanRunner);
    const quint64 gen = m_sweepGen;
    connect(run, &PingThreadManager::sigDeviceCount, this, [this, gen] {
        if (gen == m_sweepGen && m_sweeping)
            getDeviceCount();
    });
    // The next block starts when every run of this one is done, whatever each
    // gave: at most one block is in flight and no answer is counted late.
    connect(run, &QThread::finished, this, [this, gen] {
        if (gen == m_sweepGen && m_sweeping && --m_blockPending <= 0)
            blockDone();
    });
    m_sweepRuns << run;
    track(run);
    run->startPing(target, PingThreadManager::SubnetSweep, QStringLiteral("3"));
}

void PingThreadManagerAdapter::blockDone()
{
    m_blockPending = 0;
    if (m_blockEnd >= 255)
        getDeviceComplete();
    else
        getRoutingTowDeviceNumber(m_blockEnd + 1, qMin(m_blockEnd + 20, 255));
}

void PingThreadManagerAdapter::getDeviceComplete()
{
    if (!m_sweeping) {
        qCDebug(lcChecks) << "PingThreadManagerAdapter::getDeviceComplete no sweep under way";
        return;
    }
    m_sweeping = false;
    ++m_sweepGen; // answers still on their way belong to no sweep now
    m_sweepLimit.stop();
    for (const QPointer<PingThreadManager> &run : qAsConst(m_sweepRuns)) {
        if (run)
            run->requestInterruption();
    }
    m_sweepRuns.clear();
    emit sigWifiDeviceCount(m_deviceCount);

    m_routerPending = true;
    lookUpGateway([this](const QString &gateway) {
        qDebug() << "===reg::==" << gateway;
        if (!KeNetParse::isIPv4(gateway)) {
            getRoutingValue(QStringLiteral("-1"));
            return;
        }
        m_gateway = gateway;
        auto *run = new PingThreadManager(m_setup.lanRunner);
        connect(run, &PingThreadManager::sigPingRouting, this, &PingThreadManagerAdapter::getRoutingValue);
        connect(run, &QThread::finished, this, [this] {
            if (m_routerPending)
                getRoutingValue(QStringLiteral("-1"));
        });
        track(run);
        run->startPing(gateway, PingThreadManager::RouterDelay, QStringLiteral("8"));
    });
}
