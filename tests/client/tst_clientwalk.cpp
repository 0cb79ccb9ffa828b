// The screens of the real kelostudent as a student meets them, against the
// sandbox: each row is one walk of tests/client/scripts/walk.qml.

#include <accountservice.h>
#include <clientrunner.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QFile>
#include <QtTest>

class TestClientWalk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void walk_data();
    void walk();

private:
    int starts(const QString &program) const;

    TestEnv m_env;
    SandboxServer m_sandbox;
};

void TestClientWalk::initTestCase()
{
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    for (const char *program : { "kelostudent", "rewindo", "rewindoOld", "roomviewOld" })
        QVERIFY2(QFile::copy(TestEnv::binDir() + '/' + program, m_env.appDir() + '/' + program), program);
    // The walk counts the live classroom's starts: its stand-in records them.
    QVERIFY(QFile::copy(TestEnv::standInDir() + "/skyclass", m_env.appDir() + "/skyclass"));
}

int TestClientWalk::starts(const QString &program) const
{
    QFile log(m_env.home() + QStringLiteral("/standin.log"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    for (const QByteArray &line : log.readAll().split('\n'))
        n += line.contains("\"name\":\"" + program.toLatin1() + '"') ? 1 : 0;
    return n;
}

void TestClientWalk::walk_data()
{
    QTest::addColumn<int>("versionMode");
    QTest::addColumn<QString>("program"); // a lesson program the walk starts exactly once
    const int none = int(AccountService::VersionMode::None);
    QTest::newRow("loginMessage") << none << QString();
    QTest::newRow("version") << int(AccountService::VersionMode::Forced) << QString();
    QTest::newRow("lessonList") << none << QString();
    QTest::newRow("entering") << none << QStringLiteral("skyclass");
    QTest::newRow("reload") << none << QString();
    QTest::newRow("reminders") << none << QString();
    QTest::newRow("alignment") << none << QString();
    QTest::newRow("quit") << none << QString();
    // Last: it changes the demo student's password.
    QTest::newRow("password") << none << QString();
}

void TestClientWalk::walk()
{
    QFETCH(int, versionMode);
    QFETCH(QString, program);
    QFile::remove(m_env.appDir() + QStringLiteral("/Qutt.dll"));
    QFile::remove(m_env.home() + QStringLiteral("/standin.log"));
    m_sandbox.accounts().setVersionMode(AccountService::VersionMode(versionMode));
    QByteArray output;
    const int code = ClientRunner::runFile(
        m_env, QStringLiteral("walk.qml"), { QString::fromLatin1(QTest::currentDataTag()) }, &output, 40000);
    m_sandbox.accounts().setVersionMode(AccountService::VersionMode::None);
    QCOMPARE(code, 0);
    // The network check's pings that the end of the program calls off are no failures.
    QVERIFY2(!output.contains("did not end normally"), output.right(2000).constData());
    if (!program.isEmpty())
        QCOMPARE(starts(program), 1);
}

QTEST_GUILESS_MAIN(TestClientWalk)

#include "tst_clientwalk.moc"
