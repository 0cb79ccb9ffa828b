// Network diagnostics as the UI meets them: grades, connection state, the
// subnet sweep and the router delay. The sweep and the router ping go through
// the stand-in runner (captured outputs, nothing sent); the one real ping goes
// to 127.0.0.1.
#include <checkstypes.h>
#include <kedeployment.h>
#include <networkinfo.h>
#include <pingrunner.h>
#include <pingthreadmanageradapter.h>
#include <standinpingrunner.h>
#include <testenv.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>

namespace {

// Same loader as in the manager test: it reads tests/fixtures/ping/<name>.txt and ends the program
// through qFatal if the file is missing.
QString fixture(const QString &name)
{
    QFile f(TestEnv::sourceDir() + QStringLiteral("/tests/fixtures/ping/") + name + QStringLiteral(".txt"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(f.readAll());
}

// The machine as the checks see it.
class FakeNetwork : public KeNetworkInfo
{
public:
    // Each call counts as a lookup. Tests wait on lookups() to know the adapter has read the route
    // before they go on.
    QString defaultGateway() override
    {
        QMutexLocker lock(&m_mutex);
        ++m_lookups;
        return m_gateway;
    }
    QStringList ipv4Addresses() override
    {
        QMutexLocker lock(&m_mutex);
        return m_addresses;
    }
    LinkKind activeLinkKind() override
    {
        QMutexLocker lock(&m_mutex);
        return m_kind;
    }
    // Replaces all three values at once under the lock, so a reader never sees a new gateway
    // paired with old addresses. The kind defaults to Wireless.
    void set(const QString &gateway, const QStringList &addresses, LinkKind kind = Wireless)
    {
        QMutexLocker lock(&m_mutex);
        m_gateway = gateway;
        m_addresses = addresses;
        m_kind = kind;
    }
    // Changes only the gateway and keeps the addresses and kind. routerFailures uses it to remove
    // the route after the reference address has already been chosen.
    void setGateway(const QString &gateway)
    {
        QMutexLocker lock(&m_mutex);
        m_gateway = gateway;
    }
    int lookups() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lookups;
    }

private:
    // Guards every field, because the test thread changes the network while the adapter may be
    // reading it; it is mutable so that the const lookups() can lock it.
    mutable QMutex m_mutex;
    QString m_gateway;
    QStringList m_addresses;
    LinkKind m_kind = Wireless;
    // Counts defaultGateway calls only; the other two getters do not change it.
    int m_lookups = 0;
};

// Wraps a runner and records when each run starts ("+target") and ends
// ("-target"), and how many were in flight at once.
class TracingRunner : public KePingRunner
{
public:
    explicit TracingRunner(std::shared_ptr<KePingRunner> inner)
        : m_inner(std::move(inner))
    { }
    // The start is recorded and m_inFlight raised under the lock, but the inner ping runs with the
    // lock released. Concurrent runs therefore really overlap, and m_max records the largest
    // overlap; for example, 18 runs started before any ends leaves m_max at 18.
    KePingResult ping(const QString &target, int echoCount, int replyTimeoutMs) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_events << QLatin1Char('+') + target;
            m_counts << echoCount;
            m_max = qMax(m_max, ++m_inFlight);
        }
        const KePingResult r = m_inner->ping(target, echoCount, replyTimeoutMs);
        QMutexLocker lock(&m_mutex);
        m_events << QLatin1Char('-') + target;
        --m_inFlight;
        return r;
    }
    QStringList events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    // Lists the targets in the order their runs began. It filters a locked copy taken by events(),
    // so no lock is held while it loops.
    QStringList started() const
    {
        QStringList out;
        for (const QString &e : events()) {
            if (e.startsWith(QLatin1Char('+')))
                out << e.mid(1);
        }
        return out;
    }
    // Holds one entry per started run, in start order; the sweep test reads its last entry as the
    // router run's count.
    QList<int> echoCounts() const
    {
        QMutexLocker lock(&m_mutex);
        return m_counts;
    }
    int inFlight() const
    {
        QMutexLocker lock(&m_mutex);
        return m_inFlight;
    }
    int maxInFlight() const
    {
        QMutexLocker lock(&m_mutex);
        return m_max;
    }

private:
    std::shared_ptr<KePingRunner> m_inner;
    mutable QMutex m_mutex;
    QStringList m_events;
    QList<int> m_counts;
    int m_inFlight = 0;
    int m_max = 0;
};

// A small network: the router (.1) answers in 2 ms, .7, .23 and .104 answer,
// the rest time out.
std::shared_ptr<KeStandInPingRunner> smallLan(int delayMs)
{
    // The keys give only the last octet, so these answers apply on any /24 the test uses. Every
    // other address receives the win-en-lost output given as the fallback below.
    QHash<QString, QString> answers;
    // The router's average is rewritten from 4 ms to 2 ms, which is why the router results in
    // these tests read Pair(3, 2).
    answers.insert(
        QStringLiteral("x.x.x.1"), fixture(QStringLiteral("win-en-success")).replace("Average = 4ms", "Average = 2ms"));
    answers.insert(QStringLiteral("x.x.x.7"), fixture(QStringLiteral("win-zh-success")));
    answers.insert(QStringLiteral("x.x.x.23"), fixture(QStringLiteral("linux-success")));
    answers.insert(QStringLiteral("x.x.x.104"), fixture(QStringLiteral("win-en-partial")));
    return std::make_shared<KeStandInPingRunner>(answers, fixture(QStringLiteral("win-en-lost")), delayMs);
}

// Maps a last octet to the sweep block it belongs to. For example, 2 to 20 give 0, 21 gives
// (21-1)/20 = 1, 40 gives 39/20 = 1, 77 gives 76/20 = 3, and 241 to 255 give 12. That makes 13
// blocks, numbered 0 to 12.
int blockOf(int octet)
{
    return octet <= 20 ? 0 : (octet - 1) / 20;
}

int octetOf(const QString &address)
{
    return address.section(QLatin1Char('.'), 3, 3).toInt();
}

// Holds one adapter with its fake network and two tracing runners, one for LAN runs and one for
// probes. The adapter is declared last, so it is destroyed before the runners and network it was
// given.
struct Rig
{
    std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
    std::shared_ptr<TracingRunner> lan;
    std::shared_ptr<TracingRunner> probe;
    // Held by unique_ptr so that destroyWhileRunning can destroy it in the middle of a sweep.
    std::unique_ptr<PingThreadManagerAdapter> adapter;

    // Long timer intervals unless a test asks: nothing runs by itself.
    void make(std::shared_ptr<KePingRunner> lanRunner, int sweepLimitMs = 60000, int probeMs = 3600000,
        int statusMs = 3600000, std::shared_ptr<KePingRunner> probeRunner = nullptr)
    {
        lan = std::make_shared<TracingRunner>(std::move(lanRunner));
        // Without a probe runner of its own, the probe uses a smallLan with no delay, so that
        // probes never touch the LAN trace.
        probe = std::make_shared<TracingRunner>(probeRunner ? probeRunner : smallLan(0));
        PingThreadManagerAdapter::Setup s;
        s.probeRunner = probe;
        s.lanRunner = lan;
        s.network = network;
        s.probeHost = QStringLiteral("127.0.0.1");
        s.probeIntervalMs = probeMs;
        s.statusIntervalMs = statusMs;
        s.sweepLimitMs = sweepLimitMs;
        adapter = std::make_unique<PingThreadManagerAdapter>(s);
    }
};

using Pair = QPair<int, int>;

// Turns each emission recorded by the spy into its first two arguments read as ints, in emission
// order.
QList<Pair> pairs(const QSignalSpy &spy)
{
    QList<Pair> out;
    for (const QList<QVariant> &args : spy)
        out << Pair(args.at(0).toInt(), args.at(1).toInt());
    return out;
}

} // namespace

class TestPingThreadManagerAdapter : public QObject
{
    Q_OBJECT
private slots:
    void probeGrades_data();
    void probeGrades();
    void routerGrades_data();
    void routerGrades();
    void probeRuns_data();
    void probeRuns();
    void realProbeToLoopback();
    void connectionState_data();
    void connectionState();
    void statusTimerRepeats();
    void sweep_data();
    void sweep();
    void failedRunsDoNotStopSweep();
    void sweepTimeLimit();
    void routerFailures_data();
    void routerFailures();
    void noReferenceEndsCheckAndRetries();
    void secondRequestWhileChecking();
    void slowProbesDoNotPileUp();
    void capturedDirectoryStandsIn();
    void destroyWhileRunning();
    void uiType_data();
    void uiType();

private:
    void readyRig(Rig &rig, const QString &gateway, const QStringList &addresses, const QString &reference);
};

// Waits until the adapter has chosen its reference address from the fake network, so that a
// following check does not start before the route is known. Each LAN run takes 2 ms.
void TestPingThreadManagerAdapter::readyRig(
    Rig &rig, const QString &gateway, const QStringList &addresses, const QString &reference)
{
    rig.network->set(gateway, addresses);
    rig.make(smallLan(2));
    QTRY_COMPARE(rig.adapter->referenceAddress(), reference);
}

// The bands these rows fix are: 0 to 60 ms is grade 3, 61 to 150 is grade 2, 151 to 999 is grade
// 1, and 1000 gives no signal at all. Text in the form "N(100%)" or "0(0%)", -1, and anything that
// does not read as a whole number in range all give (0, 0).
void TestPingThreadManagerAdapter::probeGrades_data()
{
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QList<Pair>>("expected");
    QTest::newRow("4 ms") << "4" << QList<Pair> { { 3, 4 } };
    QTest::newRow("0 ms") << "0" << QList<Pair> { { 3, 0 } };
    QTest::newRow("60") << "60" << QList<Pair> { { 3, 60 } };
    QTest::newRow("61") << "61" << QList<Pair> { { 2, 61 } };
    QTest::newRow("150") << "150" << QList<Pair> { { 2, 150 } };
    QTest::newRow("151") << "151" << QList<Pair> { { 1, 151 } };
    QTest::newRow("999") << "999" << QList<Pair> { { 1, 999 } };
    QTest::newRow("1000 raises nothing") << "1000" << QList<Pair> {};
    QTest::newRow("all lost") << "4(100%)" << QList<Pair> { { 0, 0 } };
    QTest::newRow("unreachable") << "0(0%)" << QList<Pair> { { 0, 0 } };
    QTest::newRow("-1 once") << "-1" << QList<Pair> { { 0, 0 } };
    // Unreadable text is a failed measurement, never 0 ms and grade 3.
    QTest::newRow("empty") << "" << QList<Pair> { { 0, 0 } };
    QTest::newRow("letters") << "abc" << QList<Pair> { { 0, 0 } };
    QTest::newRow("with unit") << "12ms" << QList<Pair> { { 0, 0 } };
    QTest::newRow("negative") << "-5" << QList<Pair> { { 0, 0 } };
    // Eleven digits is beyond int range, so it counts as unreadable.
    QTest::newRow("huge") << "99999999999" << QList<Pair> { { 0, 0 } };
}

void TestPingThreadManagerAdapter::probeGrades()
{
    QFETCH(QString, delay);
    QFETCH(QList<Pair>, expected);
    Rig rig;
    rig.make(smallLan(0));
    // The spy is checked right after the call without waiting, so the grade must be emitted before
    // getCurrentIpNetValue returns.
    QSignalSpy spy(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentNetworkStatus);
    rig.adapter->getCurrentIpNetValue(delay);
    QCOMPARE(pairs(spy), expected);
}

// Same bands as the probe up to 999, but 1000 still gives a grade, 1. Failed or lost router
// results give (0, 0).
void TestPingThreadManagerAdapter::routerGrades_data()
{
    QTest::addColumn<QString>("delay");
    QTest::addColumn<Pair>("expected");
    QTest::newRow("2 ms") << "2" << Pair(3, 2);
    QTest::newRow("60") << "60" << Pair(3, 60);
    QTest::newRow("61") << "61" << Pair(2, 61);
    QTest::newRow("150") << "150" << Pair(2, 150);
    QTest::newRow("151") << "151" << Pair(1, 151);
    // The device test waits for this signal: every router result ends it.
    QTest::newRow("1000 is poor") << "1000" << Pair(1, 1000);
    QTest::newRow("all lost") << "8(100%)" << Pair(0, 0);
    QTest::newRow("failed run") << "-1" << Pair(0, 0);
    QTest::newRow("unreadable") << "x" << Pair(0, 0);
}

void TestPingThreadManagerAdapter::routerGrades()
{
    QFETCH(QString, delay);
    QFETCH(Pair, expected);
    Rig rig;
    rig.make(smallLan(0));
    QSignalSpy spy(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentRoutingValue);
    rig.adapter->getRoutingValue(delay);
    QCOMPARE(pairs(spy), QList<Pair> { expected });
    // A router result, even one passed in directly, leaves the adapter not checking.
    QVERIFY(!rig.adapter->isChecking());
}

void TestPingThreadManagerAdapter::probeRuns_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<Pair>("expected");
    QTest::newRow("english") << "win-en-success" << Pair(3, 4);
    QTest::newRow("chinese partial") << "win-zh-partial" << Pair(2, 84);
    QTest::newRow("linux lost") << "linux-lost" << Pair(0, 0);
    QTest::newRow("unknown host") << "win-zh-unknownhost" << Pair(0, 0);
    QTest::newRow("garbage") << "garbage" << Pair(0, 0);
    QTest::newRow("nothing") << "empty" << Pair(0, 0);
}

// Here a probe is due every 30 ms, so the first one is started by the adapter's own timer rather
// than by a call. The row's fixture output is turned into a grade, for example "win-zh-partial"
// gives (2, 84).
void TestPingThreadManagerAdapter::probeRuns()
{
    QFETCH(QString, output);
    QFETCH(Pair, expected);
    Rig rig;
    auto probe = std::make_shared<KeStandInPingRunner>(QHash<QString, QString> {}, fixture(output), 5);
    rig.make(smallLan(0), 60000, 30, 3600000, probe);
    QSignalSpy spy(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentNetworkStatus);
    QVERIFY(spy.wait(5000));
    QCOMPARE(pairs(spy).first(), expected);
    // Every probe asks the probe host five times.
    QCOMPARE(rig.probe->started().first(), QStringLiteral("127.0.0.1"));
    QCOMPARE(rig.probe->echoCounts().first(), 5);
    // Probes never go through the LAN runner.
    QVERIFY(rig.lan->events().isEmpty());
}

void TestPingThreadManagerAdapter::realProbeToLoopback()
{
    // Skipped unless the configured probe host is loopback, so that the real ping program is only
    // ever pointed at 127.0.0.1.
    if (QString::fromUtf8(KeDeployment::kProbeHost) != QLatin1String("127.0.0.1"))
        QSKIP("the configured probe host is not 127.0.0.1; only loopback is pinged in tests");
    if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty())
        QSKIP("no ping program on this machine");
    // The system setup provides the real probe runner. Both the LAN side and the network are
    // replaced, so that only the probe reaches a real system.
    PingThreadManagerAdapter::Setup s = PingThreadManagerAdapter::systemSetup();
    s.lanRunner = smallLan(0); // nothing but the probe may leave through ping
    s.network = std::make_shared<FakeNetwork>();
    s.probeIntervalMs = 20;
    s.statusIntervalMs = 3600000;
    PingThreadManagerAdapter adapter(s);
    QSignalSpy spy(&adapter, &PingThreadManagerAdapter::sigCurrentNetworkStatus);
    // Up to 15 s is allowed, because this waits on a real ping program.
    QVERIFY(spy.wait(15000));
    const Pair got = pairs(spy).first();
    QCOMPARE(got.first, 3);
    // A loopback answer within 60 ms falls in grade 3.
    QVERIFY(got.second >= 0 && got.second <= 60);
}

// State 3 stands for wireless, 4 for wired and 0 for no link. The reference address is picked from
// the addresses by their dotted parts against the gateway; if none fits, the gateway itself
// becomes the reference.
void TestPingThreadManagerAdapter::connectionState_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("state");
    QTest::newRow("wi-fi") << "192.168.1.1" << QStringList { "192.168.1.5" } << int(KeNetworkInfo::Wireless)
                           << "192.168.1.5" << 3;
    QTest::newRow("cable") << "192.168.1.1" << QStringList { "192.168.1.5" } << int(KeNetworkInfo::Wired)
                           << "192.168.1.5" << 4;
    // "100" begins with "10": the dotted parts tell them apart.
    QTest::newRow("10.x beside 100.x") << "10.0.0.1" << QStringList { "100.64.0.2", "10.0.0.5" }
                                       << int(KeNetworkInfo::Wired) << "10.0.0.5" << 4;
    QTest::newRow("closest network") << "172.16.5.1" << QStringList { "172.17.0.1", "172.16.5.3" }
                                     << int(KeNetworkInfo::Wireless) << "172.16.5.3" << 3;
    QTest::newRow("no address on the network")
        << "192.168.1.1" << QStringList { "10.0.0.5" } << int(KeNetworkInfo::Wired) << "192.168.1.1" << 4;
    // No interface is up: neither Wi-Fi nor cable.
    QTest::newRow("empty interface list") << "" << QStringList {} << int(KeNetworkInfo::NoLink) << "" << 0;
}

void TestPingThreadManagerAdapter::connectionState()
{
    QFETCH(QString, gateway);
    QFETCH(QStringList, addresses);
    QFETCH(int, kind);
    QFETCH(QString, reference);
    QFETCH(int, state);
    Rig rig;
    rig.network->set(gateway, addresses, KeNetworkInfo::LinkKind(kind));
    rig.make(smallLan(0));
    // Waits for the adapter's own first route lookup, so that the spy below sees only the emission
    // from the explicit call.
    QTRY_COMPARE(rig.network->lookups(), 1);
    QSignalSpy spy(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentInternetStatus);
    rig.adapter->getCurrentInternetStatus();
    // Exactly one emission, with no wait, so getCurrentInternetStatus emits before it returns.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), state);
    QTRY_COMPARE(rig.adapter->referenceAddress(), reference);
}

void TestPingThreadManagerAdapter::statusTimerRepeats()
{
    Rig rig;
    rig.network->set(QStringLiteral("192.168.1.1"), { QStringLiteral("192.168.1.5") }, KeNetworkInfo::Wired);
    // Status interval of 20 ms; the probe and the sweep limit stay at their long defaults.
    rig.make(smallLan(0), 60000, 3600000, 20);
    QSignalSpy spy(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentInternetStatus);
    // Three emissions with no call made show that the status timer fires repeatedly, not just
    // once.
    QTRY_VERIFY(spy.count() >= 3);
    QCOMPARE(spy.last().first().toInt(), 4);
}

void TestPingThreadManagerAdapter::sweep_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("count");
    QTest::newRow("192.168.1.5") << "192.168.1.1"
                                 << "192.168.1.5" << 4;
    // Its block's last address is the one not pinged; the sweep goes on.
    QTest::newRow(".40") << "192.168.1.1"
                         << "192.168.1.40" << 4;
    QTest::newRow(".20") << "192.168.1.1"
                         << "192.168.1.20" << 4;
    QTest::newRow(".255") << "192.168.1.1"
                          << "192.168.1.255" << 4;
    QTest::newRow("10.x") << "10.20.0.1"
                          << "10.20.3.44" << 4;
    // The machine itself answers; it is counted once, from the start.
    QTest::newRow("self among the answering") << "192.168.1.1"
                                              << "192.168.1.23" << 3;
}

void TestPingThreadManagerAdapter::sweep()
{
    QFETCH(QString, gateway);
    QFETCH(QString, reference);
    QFETCH(int, count);
    Rig rig;
    readyRig(rig, gateway, { reference }, reference);
    QSignalSpy devices(rig.adapter.get(), &PingThreadManagerAdapter::sigWifiDeviceCount);
    QSignalSpy router(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentRoutingValue);

    rig.adapter->getRoutingDeviceNumber();
    // The adapter is checking as soon as the request returns, before any run has ended.
    QVERIFY(rig.adapter->isChecking());
    // The router result is the last signal of a check, so it is what the test waits on.
    QVERIFY(router.wait(20000));

    // The end: the count once, then the router's delay, and the check is over.
    QCOMPARE(devices.count(), 1);
    QCOMPARE(devices.first().first().toInt(), count);
    QCOMPARE(pairs(router), QList<Pair> { Pair(3, 2) });
    QVERIFY(!rig.adapter->isChecking());

    // The targets: .2 to .255 of the reference's /24, without the reference.
    const QString prefix = reference.section(QLatin1Char('.'), 0, 2) + QLatin1Char('.');
    const QStringList started = rig.lan->started();
    QCOMPARE(started.last(), gateway); // the router run comes last
    // Everything before the router run is the sweep: 253 addresses, namely .2 to .255 minus the
    // reference.
    QStringList swept = started.mid(0, started.size() - 1);
    QStringList expected;
    for (int i = 2; i <= 255; ++i) {
        if (prefix + QString::number(i) != reference)
            expected << prefix + QString::number(i);
    }
    // Sorted copies are compared, because runs within a block may start in any order.
    QStringList sortedSwept = swept;
    std::sort(sortedSwept.begin(), sortedSwept.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(sortedSwept, expected);
    const QList<int> counts = rig.lan->echoCounts();
    // Each sweep run sends 3 echoes and the router run sends 8; end() - 1 leaves the router run
    // out.
    QVERIFY(std::all_of(counts.begin(), counts.end() - 1, [](int c) { return c == 3; }));
    QCOMPARE(counts.last(), 8);

    // The chaining: a block starts only when every run of the one before has
    // ended, so at most one block (20 addresses, 21 to 40) is in flight.
    const QStringList events = rig.lan->events();
    // For each block, the index in events of its first start and of its last end. Block b is
    // chained correctly when the last end of b-1 comes before the first start of b.
    QMap<int, int> lastEnd, firstStart;
    for (int i = 0; i < events.size(); ++i) {
        const QString target = events.at(i).mid(1);
        // The gateway is never a sweep target, so skipping it leaves only sweep runs.
        if (target == gateway)
            continue; // the router run
        const int block = blockOf(octetOf(target));
        if (events.at(i).startsWith(QLatin1Char('+')) && !firstStart.contains(block))
            firstStart[block] = i;
        if (events.at(i).startsWith(QLatin1Char('-')))
            lastEnd[block] = i;
    }
    // The 253 targets fall into all 13 blocks, 0 to 12.
    QCOMPARE(firstStart.size(), 13);
    for (int b = 1; b < 13; ++b)
        QVERIFY2(lastEnd.value(b - 1) < firstStart.value(b), qPrintable(QStringLiteral("block %1").arg(b)));
    QVERIFY2(rig.lan->maxInFlight() <= 20, qPrintable(QString::number(rig.lan->maxInFlight())));
    // The router run starts only after the last block's final run has ended.
    QVERIFY(events.lastIndexOf(QLatin1Char('+') + gateway) > lastEnd.value(12));
}

void TestPingThreadManagerAdapter::failedRunsDoNotStopSweep()
{
    // Every block's last address fails to give any summary, .255 too.
    QHash<QString, QString> answers;
    // Covers .20, .40 and so on up to .240, the last address of blocks 0 to 11; the runs before
    // show that the block marks go out even when the run fails.
    for (int n = 20; n <= 240; n += 20)
        answers.insert(QStringLiteral("x.x.x.%1").arg(n), fixture(QStringLiteral("garbage")));
    answers.insert(QStringLiteral("x.x.x.255"), fixture(QStringLiteral("win-en-unknownhost")));
    answers.insert(QStringLiteral("x.x.x.1"), fixture(QStringLiteral("linux-success")));
    // Besides the router, only .77 answers, so the count is .77 plus self, 2.
    answers.insert(QStringLiteral("x.x.x.77"), fixture(QStringLiteral("win-zh-partial")));
    Rig rig;
    rig.network->set(QStringLiteral("192.168.1.1"), { QStringLiteral("192.168.1.5") });
    rig.make(std::make_shared<KeStandInPingRunner>(answers, fixture(QStringLiteral("linux-lost")), 2));
    QTRY_COMPARE(rig.adapter->referenceAddress(), QStringLiteral("192.168.1.5"));
    QSignalSpy devices(rig.adapter.get(), &PingThreadManagerAdapter::sigWifiDeviceCount);
    QSignalSpy router(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentRoutingValue);
    rig.adapter->getRoutingDeviceNumber();
    QVERIFY(router.wait(20000));
    // Every target is still asked, plus the router run: 253 + 1.
    QCOMPARE(rig.lan->started().size(), 253 + 1);
    QCOMPARE(devices.first().first().toInt(), 2);
    // The router's linux-success output reads as 4 ms, hence Pair(3, 4).
    QCOMPARE(pairs(router), QList<Pair> { Pair(3, 4) });
}

void TestPingThreadManagerAdapter::sweepTimeLimit()
{
    // .77 never answers: its block cannot end by itself.
    auto lan = smallLan(2);
    // A ten-minute delay keeps .77, in block 3 (61 to 80), from ever ending by itself.
    lan->setDelayFor(QStringLiteral("192.168.1.77"), 600000);
    Rig rig;
    rig.network->set(QStringLiteral("192.168.1.1"), { QStringLiteral("192.168.1.5") });
    // Sweep limit of 800 ms, far below .77's delay.
    rig.make(lan, 800);
    QTRY_COMPARE(rig.adapter->referenceAddress(), QStringLiteral("192.168.1.5"));
    QSignalSpy devices(rig.adapter.get(), &PingThreadManagerAdapter::sigWifiDeviceCount);
    QSignalSpy router(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentRoutingValue);
    QElapsedTimer t;
    t.start();
    rig.adapter->getRoutingDeviceNumber();
    QVERIFY(router.wait(10000));
    // Ends within 5 s, so the limit, not the stuck run, ended the sweep.
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    // .7 and .23 were found before the stuck block; nothing past it was asked.
    QCOMPARE(devices.first().first().toInt(), 3);
    // The router is still pinged after the sweep is cut short.
    QCOMPARE(pairs(router), QList<Pair> { Pair(3, 2) });
    const QStringList started = rig.lan->started();
    // .81 is the first address of block 4, right after .77's block, so it must never have started.
    QVERIFY(!started.contains(QStringLiteral("192.168.1.81")));
    // The stuck run was told to stop, and its thread ended.
    QTRY_COMPARE(rig.lan->inFlight(), 0);
}

void TestPingThreadManagerAdapter::routerFailures_data()
{
    QTest::addColumn<QString>("routerOutput");
    QTest::addColumn<bool>("gatewayGone");
    QTest::newRow("router run fails") << "garbage" << false;
    QTest::newRow("router lost") << "win-zh-lost" << false;
    QTest::newRow("router unreachable") << "linux-unreachable" << false;
    QTest::newRow("route look-up finds nothing") << "win-en-success" << true;
}

void TestPingThreadManagerAdapter::routerFailures()
{
    QFETCH(QString, routerOutput);
    QFETCH(bool, gatewayGone);
    // Only .1 and .9 have answers; every other address gets empty output. The count is therefore
    // .9 plus self, 2.
    QHash<QString, QString> answers { { QStringLiteral("x.x.x.1"), fixture(routerOutput) },
        { QStringLiteral("x.x.x.9"), fixture(QStringLiteral("win-en-success")) } };
    Rig rig;
    rig.network->set(QStringLiteral("192.168.1.1"), { QStringLiteral("192.168.1.5") });
    rig.make(std::make_shared<KeStandInPingRunner>(answers, QString(), 1));
    QTRY_COMPARE(rig.adapter->referenceAddress(), QStringLiteral("192.168.1.5"));
    // The gateway is removed only after the reference address was chosen, so the check itself
    // finds no route; it then gives (0, 0) without pinging the router, as the check against .1
    // below shows.
    if (gatewayGone)
        rig.network->setGateway(QString());
    QSignalSpy devices(rig.adapter.get(), &PingThreadManagerAdapter::sigWifiDeviceCount);
    QSignalSpy router(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentRoutingValue);
    rig.adapter->getRoutingDeviceNumber();
    QVERIFY(router.wait(20000));
    QCOMPARE(devices.first().first().toInt(), 2);
    QCOMPARE(pairs(router), QList<Pair> { Pair(0, 0) });
    QVERIFY(!rig.adapter->isChecking());
    QCOMPARE(rig.lan->started().contains(QStringLiteral("192.168.1.1")), !gatewayGone);
    // The check can be run again at once.
    router.clear();
    // A second check right after a failed one runs and reports once, so a failure does not leave
    // the adapter busy.
    rig.adapter->getRoutingDeviceNumber();
    QVERIFY(router.wait(20000));
    QCOMPARE(router.count(), 1);
}

void TestPingThreadManagerAdapter::noReferenceEndsCheckAndRetries()
{
    Rig rig;
    // No gateway, no addresses and no link, so there is no reference to sweep from.
    rig.network->set(QString(), {}, KeNetworkInfo::NoLink);
    rig.make(smallLan(1));
    QTRY_COMPARE(rig.network->lookups(), 1);
    QSignalSpy devices(rig.adapter.get(), &PingThreadManagerAdapter::sigWifiDeviceCount);
    QSignalSpy router(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentRoutingValue);
    rig.adapter->getRoutingDeviceNumber();
    // The check ends at once with a count of 0 and router (0, 0), and sends no LAN run.
    QVERIFY(router.wait(5000));
    QCOMPARE(devices.first().first().toInt(), 0);
    QCOMPARE(pairs(router), QList<Pair> { Pair(0, 0) });
    QVERIFY(rig.lan->events().isEmpty());

    // The network comes up; the next check looks the route up again and sweeps.
    rig.network->set(QStringLiteral("192.168.1.1"), { QStringLiteral("192.168.1.5") });
    devices.clear();
    router.clear();
    rig.adapter->getRoutingDeviceNumber();
    // Same network as the sweep tests, so 4 devices and Pair(3, 2) are expected.
    QVERIFY(router.wait(20000));
    QCOMPARE(devices.first().first().toInt(), 4);
    QCOMPARE(pairs(router), QList<Pair> { Pair(3, 2) });
    // Read without waiting: by the time the router result arrives, the fresh lookup has already
    // set the reference.
    QCOMPARE(rig.adapter->referenceAddress(), QStringLiteral("192.168.1.5"));
}

void TestPingThreadManagerAdapter::secondRequestWhileChecking()
{
    Rig rig;
    readyRig(rig, QStringLiteral("192.168.1.1"), { QStringLiteral("192.168.1.5") }, QStringLiteral("192.168.1.5"));
    QSignalSpy devices(rig.adapter.get(), &PingThreadManagerAdapter::sigWifiDeviceCount);
    QSignalSpy router(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentRoutingValue);
    rig.adapter->getRoutingDeviceNumber();
    // The second request arrives while the first check is running; it must start no sweep of its
    // own.
    rig.adapter->getRoutingDeviceNumber();
    QVERIFY(router.wait(20000));
    QCOMPARE(devices.count(), 1);
    // A single sweep plus one router run.
    QCOMPARE(rig.lan->started().size(), 253 + 1);

    // Block slots called from outside a sweep start and end nothing.
    rig.adapter->getRoutingTowDeviceNumber(21, 40);
    // Both called outside any check; the device count does not change and the adapter stays idle.
    rig.adapter->getDeviceComplete();
    QCOMPARE(devices.count(), 1);
    QVERIFY(!rig.adapter->isChecking());
    rig.adapter->getRoutingDeviceNumber();
    QVERIFY(router.wait(20000));
    QCOMPARE(devices.count(), 2);
    QCOMPARE(router.count(), 2);
    // The third request sweeps in full again: two complete checks of 254 runs each.
    QCOMPARE(rig.lan->started().size(), 2 * (253 + 1));
}

void TestPingThreadManagerAdapter::slowProbesDoNotPileUp()
{
    // Probes are due every 10 ms but each takes 200 ms.
    auto probe = std::make_shared<KeStandInPingRunner>(QHash<QString, QString> {}, fixture("linux-success"), 200);
    Rig rig;
    // Probes are due every 10 ms, while each probe run takes 200 ms.
    rig.make(smallLan(0), 60000, 10, 3600000, probe);
    QSignalSpy spy(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentNetworkStatus);
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 3, 10000);
    // Never two probes at once: a probe that falls due while another is still running is not
    // started.
    QVERIFY(rig.probe->maxInFlight() == 1);
    // At most one started probe may be without a result yet, so due probes are neither queued nor
    // left waiting in a backlog.
    QVERIFY2(rig.probe->started().size() <= spy.count() + 1, qPrintable(QString::number(rig.probe->started().size())));
}

void TestPingThreadManagerAdapter::capturedDirectoryStandsIn()
{
    // The captured outputs scripts/run hands to the client.
    const QString dir = TestEnv::sourceDir() + QStringLiteral("/sandbox/lan");
    // Both variables are read by systemSetup, and only there; they are unset right after, so later
    // setups are unaffected.
    qputenv("KE_PING_STANDIN", dir.toUtf8());
    qputenv("KE_PING_STANDIN_DELAY_MS", "1");
    const PingThreadManagerAdapter::Setup s = PingThreadManagerAdapter::systemSetup();
    qunsetenv("KE_PING_STANDIN");
    qunsetenv("KE_PING_STANDIN_DELAY_MS");
    QVERIFY(dynamic_cast<KeStandInPingRunner *>(s.lanRunner.get()));
    QVERIFY(s.lanRunner != s.probeRunner);
    QCOMPARE(s.probeHost, QString::fromUtf8(KeDeployment::kProbeHost));
    QVERIFY(!dynamic_cast<KeStandInPingRunner *>(PingThreadManagerAdapter::systemSetup().lanRunner.get()));

    Rig rig;
    rig.network->set(QStringLiteral("192.168.1.1"), { QStringLiteral("192.168.1.5") });
    rig.make(s.lanRunner);
    QTRY_COMPARE(rig.adapter->referenceAddress(), QStringLiteral("192.168.1.5"));
    QSignalSpy devices(rig.adapter.get(), &PingThreadManagerAdapter::sigWifiDeviceCount);
    QSignalSpy router(rig.adapter.get(), &PingThreadManagerAdapter::sigCurrentRoutingValue);
    rig.adapter->getRoutingDeviceNumber();
    QVERIFY(router.wait(20000));
    // Same outcome as smallLan: 4 devices and a router at 2 ms.
    QCOMPARE(devices.first().first().toInt(), 4);
    QCOMPARE(pairs(router), QList<Pair> { Pair(3, 2) });
}

void TestPingThreadManagerAdapter::destroyWhileRunning()
{
    // One runner whose runs last ten minutes serves as both the LAN and the probe runner. Each
    // side gets its own TracingRunner, so their in-flight counts stay separate.
    auto lan = std::make_shared<KeStandInPingRunner>(QHash<QString, QString> {}, QString(), 600000);
    Rig rig;
    rig.network->set(QStringLiteral("192.168.1.1"), { QStringLiteral("192.168.1.5") });
    // A 600000 ms sweep limit keeps the time limit from ending block 0, and probes are due every
    // 10 ms.
    rig.make(lan, 600000, 10, 3600000, lan);
    QTRY_COMPARE(rig.adapter->referenceAddress(), QStringLiteral("192.168.1.5"));
    rig.adapter->getRoutingDeviceNumber();
    // Block 0 is .2 to .20, that is 19 addresses; without .5 that leaves 18 runs, all stuck.
    QTRY_COMPARE(rig.lan->inFlight(), 18); // .2 to .20 without .5
    QTRY_COMPARE(rig.probe->inFlight(), 1);
    QElapsedTimer t;
    t.start();
    rig.adapter.reset();
    // The pings would have run ten minutes: the adapter stops them, it does not
    // wait (the bound leaves a slow machine its time).
    QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
    // Read right after reset, with no waiting: destroying the adapter has already ended every run.
    QCOMPARE(rig.lan->inFlight(), 0);
    QCOMPARE(rig.probe->inFlight(), 0);
}

void TestPingThreadManagerAdapter::uiType_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("state");
    QTest::newRow("no link") << int(KeNetworkInfo::NoLink) << 0;
    QTest::newRow("wi-fi") << int(KeNetworkInfo::Wireless) << 3;
    QTest::newRow("cable") << int(KeNetworkInfo::Wired) << 4;
}

// The UI's own instance reports the state of the network under it.
void TestPingThreadManagerAdapter::uiType()
{
    QFETCH(int, kind);
    QFETCH(int, state);
    // Only the link kind matters here: the gateway and addresses are left empty.
    auto network = std::make_shared<FakeNetwork>();
    network->set(QString(), {}, KeNetworkInfo::LinkKind(kind));
    // The factory's Setup is what a QML-created adapter is built from. It gives no LAN runner,
    // because this test never sweeps.
    PingThreadManagerAdapter::setUiSetup([network] {
        PingThreadManagerAdapter::Setup s;
        s.probeRunner = smallLan(0);
        s.network = network;
        s.probeHost = QStringLiteral("127.0.0.1");
        s.probeIntervalMs = 3600000;
        s.statusIntervalMs = 3600000;
        return s;
    });
    // Registers the QML module that the component below imports as PingThreadManagerAdapter 1.0.
    KeChecks::registerTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The status is asked for in Component.onCompleted and copied into state by the signal
    // handler, so state holds the reported value once create() returns.
    component.setData("import QtQml 2.15\nimport PingThreadManagerAdapter 1.0\n"
                      "PingThreadManagerAdapter {\n"
                      "  property int state: -1\n"
                      "  onSigCurrentInternetStatus: state = internetStatus\n"
                      "  Component.onCompleted: getCurrentInternetStatus()\n"
                      "}\n",
        QUrl());
    std::unique_ptr<QObject> object(component.create());
    // Cleared straight after create() and before any QVERIFY, so a failing check cannot leave the
    // factory in place for later tests.
    PingThreadManagerAdapter::setUiSetup({});
    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY(qobject_cast<PingThreadManagerAdapter *>(object.get()));
    // -1 would mean the signal never reached the QML handler.
    QCOMPARE(object->property("state").toInt(), state);
}

QTEST_GUILESS_MAIN(TestPingThreadManagerAdapter)
#include "tst_pingthreadmanageradapter.moc"
