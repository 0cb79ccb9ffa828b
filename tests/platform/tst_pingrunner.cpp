// The system ping runner: a real ping to 127.0.0.1, and stand-in programs
// that are missing, hang, or print garbage in place of ping.
#include <pingrunner.h>
#include <testenv.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <mutex>

namespace {
// g_pingMutex guards g_pingLines, because the message handler can run on the worker thread that
// calls ping while the test thread reads the list.
std::mutex g_pingMutex;
QStringList g_pingLines; // what the runner logged in its category
} // namespace

// Apart from realPingToLoopback, the slots give createSystemPingRunner either a shell script
// written into m_dir or a path with nothing behind it as the ping program. m_dir lives as long as
// the test object.
class TestPingRunner : public QObject
{
    Q_OBJECT
private slots:
    void realPingToLoopback();
    void programOutputIsParsed();
    void badPrograms_data();
    void badPrograms();
    void hungProgramEndsAtLimit();
    void stopRequestEndsRun();
    void optionLikeTargetIsRefused();

private:
    QString script(const QString &name, const QByteArray &body);
    QTemporaryDir m_dir;
};

// Writes a /bin/sh line followed by body to name in m_dir, overwriting any earlier file, and makes
// it owner-executable so it can be started. A failed write ends the run through qFatal.
QString TestPingRunner::script(const QString &name, const QByteArray &body)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestPingRunner::realPingToLoopback()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty())
        QSKIP("no ping program on this machine");
    // The test sends two pings with 300 as the last argument and expects both answered, with an
    // average under 100 ms on loopback.
    const KePingResult r = createSystemPingRunner()->ping(QStringLiteral("127.0.0.1"), 2, 300);
    QCOMPARE(r.status, KePingResult::Answered);
    QCOMPARE(r.sent, 2);
    QCOMPARE(r.received, 2);
    QCOMPARE(r.lossPercent, 0);
    QVERIFY(r.averageMs >= 0 && r.averageMs < 100);
    QCOMPARE(r.delayText(), QString::number(r.averageMs));
}

void TestPingRunner::programOutputIsParsed()
{
    // Records its arguments, then prints what Linux ping prints.
    const QString argsFile = m_dir.filePath(QStringLiteral("args.txt"));
    QFile summary(TestEnv::sourceDir() + QStringLiteral("/tests/fixtures/ping/linux-partial.txt"));
    QVERIFY(summary.open(QIODevice::ReadOnly));
    // The script writes each of its arguments on a line of its own into argsFile, then prints the
    // captured Linux partial-loss output. The here-document's quoted END delimiter keeps the shell
    // from expanding anything in that text.
    const QString fake = script(QStringLiteral("fakeping"),
        "printf '%s\\n' \"$@\" > '" + argsFile.toUtf8() + "'\ncat <<'END'\n" + summary.readAll() + "END\n");
    const KePingResult r = createSystemPingRunner(fake)->ping(QStringLiteral("127.0.0.1"), 3, 300);
    QCOMPARE(r.status, KePingResult::Answered);
    QCOMPARE(r.averageMs, 84);

    QFile args(argsFile);
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QStringList got = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The expected argument list shows how the runner builds the command: count 3, the 300 given
    // as 0.3 for -W, an overall -w of 4, and "--" before the target so the target cannot be read
    // as an option.
    QCOMPARE(got, (QStringList { "-n", "-c", "3", "-W", "0.3", "-w", "4", "--", "127.0.0.1" }));
}

void TestPingRunner::badPrograms_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("garbage") << QByteArray("echo 'x=1=2=3=4ms (%)'; echo '=== = ='\n") << true;
    QTest::newRow("silent") << QByteArray("exit 0\n") << true;
    QTest::newRow("error exit") << QByteArray("echo 'ping: connect: Network is unreachable' >&2; exit 2\n") << true;
    QTest::newRow("killed by a signal") << QByteArray("kill -9 $$\n") << true;
}

void TestPingRunner::badPrograms()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, exists);
    // Each program that exists gets its own file, named from the row tag with spaces turned into
    // dashes, for example "bad-error-exit". The "missing" row points at a path where nothing was
    // written.
    const QString program = exists
        ? script(QStringLiteral("bad-%1").arg(QTest::currentDataTag()).replace(' ', '-'), body)
        : m_dir.filePath(QStringLiteral("no-such-ping"));
    QElapsedTimer t;
    t.start();
    const KePingResult r = createSystemPingRunner(program)->ping(QStringLiteral("127.0.0.1"), 4, 300);
    QCOMPARE(r.status, KePingResult::Failed);
    QCOMPARE(r.delayText(), QStringLiteral("-1"));
    // Each bad program must be reported as Failed within 5 s, so the failure has to come from the
    // program's output or exit rather than from a long wait.
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
}

void TestPingRunner::hungProgramEndsAtLimit()
{
    const QString pidFile = m_dir.filePath(QStringLiteral("hung.pid"));
    // The script records its own PID and then execs sleep, so the recorded PID is the sleeping
    // process the runner has to kill.
    const QString hung = script(QStringLiteral("hungping"), "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
    QElapsedTimer t;
    t.start();
    // 400 is the run limit in ms. The elapsed time must reach it but stay far below the script's
    // 60 s sleep.
    const KePingResult r = createSystemPingRunner(hung, 400)->ping(QStringLiteral("127.0.0.1"), 1, 300);
    QCOMPARE(r.status, KePingResult::Failed);
    QVERIFY2(t.elapsed() >= 400 && t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    QFile f(pidFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray pid = f.readAll().trimmed();
    QVERIFY(!pid.isEmpty());
    // Killed and reaped: nothing is left behind.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)));
}

void TestPingRunner::stopRequestEndsRun()
{
    // Enables debug output for the ke.ping category so the runner's log lines reach the handler
    // installed below.
    QLoggingCategory::setFilterRules(QStringLiteral("ke.ping.debug=true"));
    // previous is static so the capture-less lambda, which converts to a plain function pointer,
    // can still forward to the earlier handler.
    static QtMessageHandler previous = nullptr;
    g_pingLines.clear();
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (qstrcmp(context.category, "ke.ping") == 0) {
            std::lock_guard<std::mutex> lock(g_pingMutex);
            g_pingLines << text;
        }
        previous(type, context, text);
    });
    // The guard restores the earlier handler when the slot returns, even after a failed check, so
    // later slots log as before.
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
    const QString hung = script(QStringLiteral("hungping2"), "exec sleep 60\n");
    // With a 60 s limit, only the interruption request can end the run within the 5 s the test
    // allows.
    auto runner = createSystemPingRunner(hung, 60000);
    KePingResult result;
    // result starts as Answered, so finding Failed afterwards proves the worker's ping returned
    // and assigned it.
    result.status = KePingResult::Answered;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { result = runner->ping(QStringLiteral("127.0.0.1"), 1, 300); }));
    QElapsedTimer t;
    t.start();
    worker->start();
    // The wait gives the worker time to start the script before the interruption request, so the
    // runner has to notice the request while it waits on the program.
    QTest::qWait(200);
    worker->requestInterruption();
    QVERIFY(worker->wait(5000));
    QCOMPARE(result.status, KePingResult::Failed);
    QVERIFY(t.elapsed() < 5000);
    // Called off, not failed: the log says so.
    QVERIFY2(g_pingLines.filter(QStringLiteral("called off")).size() == 1, qPrintable(g_pingLines.join('|')));
    // Exactly one "called off" line and no "did not end normally" line separate an interruption
    // from a program failure.
    QVERIFY2(g_pingLines.filter(QStringLiteral("did not end normally")).isEmpty(), qPrintable(g_pingLines.join('|')));
}

void TestPingRunner::optionLikeTargetIsRefused()
{
    const QString argsFile = m_dir.filePath(QStringLiteral("never.txt"));
    const QString fake = script(QStringLiteral("recordping"), "touch '" + argsFile.toUtf8() + "'\n");
    // A target starting with "-" and an empty target are both refused before any program starts,
    // which the absence of argsFile proves.
    QCOMPARE(createSystemPingRunner(fake)->ping(QStringLiteral("-f"), 1, 300).status, KePingResult::Failed);
    QCOMPARE(createSystemPingRunner(fake)->ping(QString(), 1, 300).status, KePingResult::Failed);
    QVERIFY(!QFileInfo::exists(argsFile));
}

QTEST_GUILESS_MAIN(TestPingRunner)
#include "tst_pingrunner.moc"
