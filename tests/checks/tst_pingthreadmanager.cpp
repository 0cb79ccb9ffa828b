// One ping run: which signal each mode raises for each kind of output, and
// the sweep's block marks, which go out whatever the run gave.
#include <pingthreadmanager.h>
#include <standinpingrunner.h>
#include <testenv.h>

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Reads tests/fixtures/ping/<name>.txt under the source directory as UTF-8 text. A file that
// cannot be opened ends the whole test program through qFatal, so a misspelt fixture name cannot
// pass as empty output.
QString fixture(const QString &name)
{
    QFile f(TestEnv::sourceDir() + QStringLiteral("/tests/fixtures/ping/") + name + QStringLiteral(".txt"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(f.readAll());
}

// A ping that lasts until its thread has been asked to stop, then ends as
// the system runner does: without a summary.
class UntilCalledOff : public KePingRunner
{
public:
    // Releases started first, so the test knows the worker is already inside the ping before it
    // asks the thread to stop. It then blocks until calledOff is released and returns a
    // default-constructed result.
    KePingResult ping(const QString &, int, int) override
    {
        started.release();
        calledOff.acquire();
        return KePingResult();
    }
    QSemaphore started;
    QSemaphore calledOff; // released by the test once it has asked the thread to stop
};

// The message handler installed below is a capture-less lambda, because only such a lambda
// converts to the function pointer that QtMessageHandler needs. It therefore reaches the captured
// lines and the previous handler through these globals.
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

} // namespace

class TestPingThreadManager : public QObject
{
    Q_OBJECT
private slots:
    void run_data();
    void run();
    void deletesItselfWhenDone();
    void calledOffRunIsNotAFailure();
};

void TestPingThreadManager::run_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("echoCount");
    // Every signal raised, in order, as "name(args)".
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("probe answered") << "127.0.0.1" << 1 << "win-en-success"
                                    << "5" << QStringList { "info(4)" };
    QTest::newRow("probe lost") << "127.0.0.1" << 1 << "win-zh-lost"
                                << "5" << QStringList { "info(3(100%))" };
    QTest::newRow("probe unknown host") << "probe.invalid" << 1 << "win-en-unknownhost"
                                        << "5" << QStringList { "info(-1)" };
    QTest::newRow("probe garbage") << "127.0.0.1" << 1 << "garbage"
                                   << "5" << QStringList { "info(-1)" };
    // "x" is not a number, so the run reports -1 like a failed one. It also makes
    // echoCount.toInt() zero, which skips the target check at the end of run.
    QTest::newRow("probe bad echo count") << "127.0.0.1" << 1 << "win-en-success"
                                          << "x" << QStringList { "info(-1)" };
    QTest::newRow("router answered") << "192.168.1.1" << 3 << "linux-partial"
                                     << "8" << QStringList { "routing(84)" };
    // A failed router run answers as a router run, or nobody hears of it.
    QTest::newRow("router failed") << "192.168.1.1" << 3 << "empty"
                                   << "8" << QStringList { "routing(-1)" };
    QTest::newRow("sweep answered") << "192.168.1.7" << 2 << "win-zh-success"
                                    << "3" << QStringList { "device" };
    // An unreachable sweep target raises nothing at all, neither device nor info.
    QTest::newRow("sweep unreachable") << "192.168.1.7" << 2 << "win-en-unreachable"
                                       << "3" << QStringList {};
    QTest::newRow("sweep .20 answered") << "192.168.1.20" << 2 << "linux-success"
                                        << "3" << QStringList { "device", "block(21,40)" };
    QTest::newRow("sweep .20 failed") << "192.168.1.20" << 2 << "garbage"
                                      << "3" << QStringList { "info(-1)", "block(21,40)" };
    QTest::newRow("sweep .240") << "10.0.0.240" << 2 << "linux-lost"
                                << "3" << QStringList { "block(241,255)" };
    QTest::newRow("sweep .255 failed") << "192.168.1.255" << 2 << "empty"
                                       << "3" << QStringList { "info(-1)", "complete" };
    QTest::newRow("sweep .21") << "192.168.1.21" << 2 << "linux-lost"
                               << "3" << QStringList {};
}

void TestPingThreadManager::run()
{
    QFETCH(QString, target);
    QFETCH(int, mode);
    QFETCH(QString, output);
    QFETCH(QString, echoCount);
    QFETCH(QStringList, expected);

    // No per-target answers are given, so every target receives the chosen fixture's output.
    auto runner = std::make_shared<KeStandInPingRunner>(QHash<QString, QString> {}, fixture(output), 1);
    // Never deleted here: the manager deletes itself once it has finished, as
    // deletesItselfWhenDone checks.
    auto *run = new PingThreadManager(runner);
    QStringList got;
    // Each raised signal is appended to got as text, in arrival order, so the comparison below
    // checks both which signals came and their order.
    connect(run, &PingThreadManager::sigPingInfo, this, [&](const QString &d) { got << "info(" + d + ")"; });
    connect(run, &PingThreadManager::sigPingRouting, this, [&](const QString &d) { got << "routing(" + d + ")"; });
    connect(run, &PingThreadManager::sigDeviceCount, this, [&] { got << "device"; });
    connect(run, &PingThreadManager::sigPingComplete, this, [&] { got << "complete"; });
    connect(run, &PingThreadManager::sigPingTowRouting, this,
        [&](int a, int b) { got << QStringLiteral("block(%1,%2)").arg(a).arg(b); });
    QSignalSpy finished(run, &QThread::finished);
    run->startPing(target, mode, echoCount);
    QVERIFY(finished.wait(5000));
    QCOMPARE(got, expected);
    // Skipped when the count does not read as a positive number, as in the "x" row.
    if (echoCount.toInt() > 0)
        QCOMPARE(runner->targets(), QStringList { target });
}

void TestPingThreadManager::deletesItselfWhenDone()
{
    auto runner = std::make_shared<KeStandInPingRunner>(QHash<QString, QString> {}, QString(), 1);
    QPointer<PingThreadManager> run = new PingThreadManager(runner);
    run->startPing(QStringLiteral("127.0.0.1"), PingThreadManager::ProbeDelay, QStringLiteral("5"));
    QTRY_VERIFY(run.isNull());
}

void TestPingThreadManager::calledOffRunIsNotAFailure()
{
    g_lines.clear();
    // Every log text is kept and still passed on to the previous handler, so the run's output
    // appears as usual.
    g_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        g_lines << text;
        g_previous(type, context, text);
    });
    // Puts the previous handler back however the function leaves, including through a failed
    // QVERIFY's early return.
    const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previous); });
    // Both reporting modes are checked. Unlike the "router failed" row, which reports routing(-1),
    // a run whose thread was asked to stop must report nothing.
    for (const int mode : { PingThreadManager::ProbeDelay, PingThreadManager::RouterDelay }) {
        auto runner = std::make_shared<UntilCalledOff>();
        QPointer<PingThreadManager> run = new PingThreadManager(runner);
        // The spies are taken while the pointer is still valid; they keep their counts after the
        // manager deletes itself.
        QSignalSpy info(run.data(), &PingThreadManager::sigPingInfo);
        QSignalSpy routing(run.data(), &PingThreadManager::sigPingRouting);
        run->startPing(QStringLiteral("127.0.0.1"), mode, QStringLiteral("5"));
        // Waiting for started ensures the stop request lands while ping is running, not before the
        // thread reaches it.
        QVERIFY(runner->started.tryAcquire(1, 5000));
        // Interruption is requested before calledOff is released, so when ping returns the thread
        // already sees the request.
        run->requestInterruption();
        runner->calledOff.release();
        QTRY_VERIFY(run.isNull());
        QCOMPARE(info.count() + routing.count(), 0);
    }
    // On failure the message lists every captured log line, joined with '|'.
    QVERIFY2(g_lines.filter(QStringLiteral("ping::fail")).isEmpty(), qPrintable(g_lines.join('|')));
}

QTEST_GUILESS_MAIN(TestPingThreadManager)
#include "tst_pingthreadmanager.moc"
