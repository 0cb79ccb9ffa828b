// Start-up of the real kelostudent program against the sandbox, driven
// through the automation hook.

#include <sandboxserver.h>
#include <testenv.h>

#include <QProcess>
#include <QSettings>

#include <QtTest>

class TestClientStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void missingConfigurationEndsWithOne();
    void firstDocumentSeesContextProperties();
    void secondCopyIsRefusedAndKilledCopyFreesTheGuard();
    void restartCodeStartsAFreshCopy();

private:
    // Starts kelostudent from dir with the given automation script.
    void start(QProcess &process, const QString &dir, const QString &automation = QString());
    QString installClient(const QString &dir);
    // The script tests/client/scripts/<name> with %1.. filled in, copied
    // under HOME; returns the copy's path.
    QString writeScript(const QString &name, const QStringList &args = {});

    TestEnv m_env;
    SandboxServer m_sandbox;
};

void TestClientStartup::initTestCase()
{
    QVERIFY(m_sandbox.start(0));
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    installClient(m_env.appDir());
}

QString TestClientStartup::installClient(const QString &dir)
{
    QDir().mkpath(dir);
    const QString target = dir + QStringLiteral("/kelostudent");
    QFile::remove(target);
    if (!QFile::copy(TestEnv::binDir() + QStringLiteral("/kelostudent"), target))
        qFatal("cannot copy kelostudent");
    return target;
}

QString TestClientStartup::writeScript(const QString &name, const QStringList &args)
{
    QFile source(TestEnv::sourceDir() + QStringLiteral("/tests/client/scripts/") + name);
    if (!source.open(QIODevice::ReadOnly))
        qFatal("%s: %s", qPrintable(name), qPrintable(source.errorString()));
    QString text = QString::fromUtf8(source.readAll());
    for (const QString &arg : args)
        text = text.arg(arg);
    return m_env.writeFile(QStringLiteral("scripts/") + name, text.toUtf8());
}

void TestClientStartup::start(QProcess &process, const QString &dir, const QString &automation)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("HOME"), m_env.home());
    // The sweep and the router ping answer from captured outputs, whatever the window asks.
    env.insert(QStringLiteral("KE_PING_STANDIN"), TestEnv::sourceDir() + QStringLiteral("/sandbox/lan"));
    if (automation.isEmpty())
        env.remove(QStringLiteral("KE_AUTOMATION"));
    else
        env.insert(QStringLiteral("KE_AUTOMATION"), automation);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    // Messages reach the console on standard output once the debug log has
    // taken over, on standard error before: read both as one.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(dir + QStringLiteral("/kelostudent"), QStringList());
    QVERIFY(process.waitForStarted());
}

void TestClientStartup::missingConfigurationEndsWithOne()
{
    const QString dir = m_env.home() + QStringLiteral("/noconfig");
    installClient(dir);
    QProcess client;
    start(client, dir);
    QVERIFY(client.waitForFinished(20000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 1);
    const QString err = QString::fromUtf8(client.readAll());
    QVERIFY2(err.contains(QStringLiteral("文件: %1/Dezed.dll, 不存在, 程序将退出.").arg(dir)), qPrintable(err));
    // It ended before any document was loaded.
    QVERIFY(!err.contains(QStringLiteral("Begin to run")));
}

void TestClientStartup::firstDocumentSeesContextProperties()
{
    // What a kill during earlier writes left: the saved record's and a launch
    // file's temporaries, old, and one being written right now.
    const auto leave = [](const QString &path, int ageSecs) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("13800138000\r\nsecret\r\n");
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime));
    };
    const QString staleRecord = m_env.appDir() + "/Qutt.dll.k3Xq9Z";
    const QString staleLaunch = m_env.home() + "/Documents/Kelo/temp/stutemp.ini.Pq7rT2";
    const QString freshRecord = m_env.appDir() + "/Qutt.dll.Nw4aB1";
    leave(staleRecord, 3600);
    leave(staleLaunch, 3600);
    leave(freshRecord, 0);

    const QString host = QString::fromStdString(m_sandbox.host());
    const QString path = writeScript(QStringLiteral("startup_props.qml"), { host });
    QProcess client;
    start(client, m_env.appDir(), path);
    QVERIFY(client.waitForFinished(20000));
    const QByteArray err = client.readAll();
    QVERIFY2(client.exitCode() == 0, err.constData());
    QVERIFY(err.contains("automation checks failed: []"));
    QVERIFY(err.contains("============================================= Begin to run kelostudent."));
    // A QML warning at load ("qrc:/main.qml:12: ...") is a fault of the document.
    QVERIFY2(!err.contains("qrc:/"), err.constData());
    QVERIFY(!QFile::exists(staleRecord));
    QVERIFY(!QFile::exists(staleLaunch));
    QVERIFY(QFile::exists(freshRecord));
    QFile::remove(freshRecord);
}

void TestClientStartup::secondCopyIsRefusedAndKilledCopyFreesTheGuard()
{
    const QString hold = writeScript(QStringLiteral("startup_hold.qml"));
    QProcess first;
    start(first, m_env.appDir(), hold);
    QByteArray firstErr;
    QTRY_VERIFY_WITH_TIMEOUT((firstErr += first.readAll()).contains("automation: ready"), 20000);

    QProcess second;
    start(second, m_env.appDir());
    QVERIFY(second.waitForFinished(20000));
    const QByteArray secondErr = second.readAll();
    QVERIFY2(second.exitCode() == 0, secondErr.constData());
    QVERIFY(QString::fromUtf8(secondErr).contains(QStringLiteral("程序已经启动, 请先关闭程序, 再打开.")));
    QCOMPARE(first.state(), QProcess::Running);

    first.kill(); // SIGKILL: no chance to clean up
    QVERIFY(first.waitForFinished(5000));

    const QString quit = writeScript(QStringLiteral("startup_quit.qml"));
    QProcess third;
    start(third, m_env.appDir(), quit);
    QVERIFY(third.waitForFinished(20000));
    QCOMPARE(third.exitCode(), 0);
    QVERIFY(!third.readAll().contains("程序已经启动"));
}

void TestClientStartup::restartCodeStartsAFreshCopy()
{
    // The first run asks for a restart; the fresh copy records itself and quits.
    const QString runs = m_env.home() + QStringLiteral("/runs.ini");
    const QString path = writeScript(QStringLiteral("startup_restart.qml"), { runs });
    QProcess client;
    start(client, m_env.appDir(), path);
    QVERIFY(client.waitForFinished(20000));
    QCOMPARE(client.exitCode(), 0);
    QVERIFY(client.readAll().contains("automation run 1"));
    // The detached copy got past the single-instance guard and ran.
    QTRY_COMPARE_WITH_TIMEOUT(QSettings(runs, QSettings::IniFormat).value(QStringLiteral("runs")).toInt(), 2, 20000);
}

QTEST_GUILESS_MAIN(TestClientStartup)
#include "tst_clientstartup.moc"
