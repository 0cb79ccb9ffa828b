// Start-up of the real kelostudent program against the sandbox, driven
// through the automation hook.

#include <sandboxserver.h>
#include <testenv.h>

#include <QProcess>
#include <QSettings>

#include <QtTest>

namespace {

QString script(const QString &body)
{
    return QStringLiteral("import QtQuick 2.15\nimport Qt.labs.settings 1.1\nQtObject {\n%1\n}\n").arg(body);
}

} // namespace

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
    QString writeScript(const QString &name, const QString &body);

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

QString TestClientStartup::writeScript(const QString &name, const QString &body)
{
    return m_env.writeFile(QStringLiteral("scripts/") + name, script(body).toUtf8());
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
    const QString err = QString::fromUtf8(client.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("文件: %1/Dezed.dll, 不存在, 程序将退出.").arg(dir)), qPrintable(err));
    // It ended before any document was loaded.
    QVERIFY(!err.contains(QStringLiteral("Begin to run")));
}

void TestClientStartup::firstDocumentSeesContextProperties()
{
    const QString host = QString::fromStdString(m_sandbox.host());
    const QString path = writeScript(QStringLiteral("props.qml"), QStringLiteral(R"(
    property var checks: [
        ["appversion", appversion === "6.08.01.131"],
        ["userType", userType === "STU"],
        ["stage", isStageEnvironment === false],
        ["version", version.update === false],
        ["userInfo", userInfo.length === 0],
        ["plan", URL_Plan === "http://%1/h5/plan?userId="],
        ["forget", URL_ForgetPassword === "http://%1/h5/forgetPassword?from=stu"],
        ["miniHome", URL_MiniClassHomePage === "http://%1/h5/miniHome?token="],
        ["title", automationRoot.title === "学生端V6.08.01.131"],
        ["visible", automationRoot.visible === true]
    ]
    Component.onCompleted: {
        var failed = checks.filter(function(c) { return !c[1] }).map(function(c) { return c[0] })
        console.log("automation checks failed: [" + failed.join(",") + "]")
        Qt.exit(failed.length === 0 ? 0 : 3)
    }
)").arg(host));
    QProcess client;
    start(client, m_env.appDir(), path);
    QVERIFY(client.waitForFinished(20000));
    const QByteArray err = client.readAllStandardError();
    QVERIFY2(client.exitCode() == 0, err.constData());
    QVERIFY(err.contains("automation checks failed: []"));
    QVERIFY(err.contains("============================================= Begin to run kelostudent."));
    // A QML warning at load ("qrc:/main.qml:12: ...") is a fault of the document.
    QVERIFY2(!err.contains("qrc:/"), err.constData());
}

void TestClientStartup::secondCopyIsRefusedAndKilledCopyFreesTheGuard()
{
    const QString hold = writeScript(QStringLiteral("hold.qml"), QStringLiteral(R"(
    property Timer failSafe: Timer { interval: 60000; running: true; onTriggered: Qt.exit(5) }
    Component.onCompleted: console.log("automation: ready")
)"));
    QProcess first;
    start(first, m_env.appDir(), hold);
    QByteArray firstErr;
    QTRY_VERIFY_WITH_TIMEOUT((firstErr += first.readAllStandardError()).contains("automation: ready"), 20000);

    QProcess second;
    start(second, m_env.appDir());
    QVERIFY(second.waitForFinished(20000));
    const QByteArray secondErr = second.readAllStandardError();
    QVERIFY2(second.exitCode() == 0, secondErr.constData());
    QVERIFY(QString::fromUtf8(secondErr).contains(QStringLiteral("程序已经启动, 请先关闭程序, 再打开.")));
    QCOMPARE(first.state(), QProcess::Running);

    first.kill(); // SIGKILL: no chance to clean up
    QVERIFY(first.waitForFinished(5000));

    const QString quit = writeScript(QStringLiteral("quit.qml"), QStringLiteral("Component.onCompleted: Qt.exit(0)"));
    QProcess third;
    start(third, m_env.appDir(), quit);
    QVERIFY(third.waitForFinished(20000));
    QCOMPARE(third.exitCode(), 0);
    QVERIFY(!third.readAllStandardError().contains("程序已经启动"));
}

void TestClientStartup::restartCodeStartsAFreshCopy()
{
    // The first run asks for a restart; the fresh copy records itself and quits.
    const QString runs = m_env.home() + QStringLiteral("/runs.ini");
    const QString path = writeScript(QStringLiteral("restart.qml"), QStringLiteral(R"(
    property Settings store: Settings { fileName: "%1"; property int runs: 0 }
    Component.onCompleted: {
        store.runs = store.runs + 1
        console.log("automation run " + store.runs)
        Qt.exit(store.runs === 1 ? 773 : 0)
    }
)").arg(runs));
    QProcess client;
    start(client, m_env.appDir(), path);
    QVERIFY(client.waitForFinished(20000));
    QCOMPARE(client.exitCode(), 0);
    QVERIFY(client.readAllStandardError().contains("automation run 1"));
    // The detached copy got past the single-instance guard and ran.
    QTRY_COMPARE_WITH_TIMEOUT(QSettings(runs, QSettings::IniFormat).value(QStringLiteral("runs")).toInt(), 2, 20000);
}

QTEST_GUILESS_MAIN(TestClientStartup)
#include "tst_clientstartup.moc"
