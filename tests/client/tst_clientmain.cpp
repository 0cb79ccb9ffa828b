// The main window of the real kelostudent against the sandbox: the schedule,
// the lesson list, leave, the exit dialog and the maintenance screen.

#include <accountservice.h>
#include <clientrunner.h>
#include <launchservice.h>
#include <lessonservice.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QDir>
#include <QSettings>
#include <QtTest>
#include <mutex>

class TestClientMain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void scheduleShowsTodaysLessons();
    void lessonListFiltersAndPages();
    void leaveFlow();
    void exitDialogLogsOutWithoutQuitting();
    void maintenanceSwitchesTheEnvironment();
    void environmentSwitchRestartsOnTheSandbox();
    void enterFromTheScheduleAndEvaluate();
    void everyPageAndDialogLoadsCleanly();
    void mainViewIsMadeBehindTheLoginWindow();
    void headPictureFromTheWebOnly();

private:
    // Runs one case of tests/client/scripts/clientmain.qml, named after the
    // test function; marker is the file the evaluation case waits for.
    int run(const QString &removeAfterStart = QString(), const QString &marker = QString())
    {
        return ClientRunner::runFile(m_env, QStringLiteral("clientmain.qml"),
            { QString::fromLatin1(QTest::currentTestFunction()), marker }, nullptr, 40000, removeAfterStart);
    }

    TestEnv m_env;
    SandboxServer m_sandbox;
};

void TestClientMain::initTestCase()
{
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
}

void TestClientMain::init()
{
    // A fresh configuration and client for every case: the maintenance case rewrites both.
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    QFile::remove(m_env.appDir() + "/Qutt.dll");
    QFile::remove(m_env.appDir() + "/kelostudent");
    QVERIFY(QFile::copy(TestEnv::binDir() + "/kelostudent", m_env.appDir() + "/kelostudent"));
    for (const char *standIn : { "skyclass", "rewindo", "rewindoOld", "roomviewOld" }) {
        QFile::remove(m_env.appDir() + '/' + standIn);
        QFile::copy(TestEnv::standInDir() + '/' + standIn, m_env.appDir() + '/' + standIn);
    }
}

void TestClientMain::scheduleShowsTodaysLessons()
{
    QCOMPARE(run(), 0);
}

void TestClientMain::lessonListFiltersAndPages()
{
    QCOMPARE(run(), 0);
}

void TestClientMain::leaveFlow()
{
    QCOMPARE(run(), 0);
    // The rules are remembered in the record's seventh field.
    QSettings::Status status;
    QFile record(m_env.appDir() + "/Qutt.dll");
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(record.readAll().split('\n').value(6).trimmed(), QByteArray("1"));
    Q_UNUSED(status)
}

void TestClientMain::exitDialogLogsOutWithoutQuitting()
{
    QCOMPARE(run(), 0);
}

void TestClientMain::maintenanceSwitchesTheEnvironment()
{
    // The client ends itself to restart; its executable is removed once it
    // runs, so no fresh copy reaches for the stage's host names.
    const int code = run(m_env.appDir() + "/kelostudent");
    QCOMPARE(code, 0);
    QSettings config(m_env.appDir() + "/Dezed.dll", QSettings::IniFormat);
    QCOMPARE(config.value("EnvironmentType/type").toInt(), 0);
    QVERIFY(config.value("V2.4/stage").toString().startsWith("sit01-"));
}

void TestClientMain::environmentSwitchRestartsOnTheSandbox()
{
    // The switch rewrites the configuration with stage hosts ("sit01-" + the
    // built-in host) and the client starts a fresh copy of itself. That copy
    // runs this script again: it finds itself on the stage and signs in, which
    // must reach this sandbox on loopback, not a name that needs the name service.
    std::mutex mutex;
    QStringList requests;
    m_sandbox.setLogSink([&](const std::string &line) {
        std::lock_guard<std::mutex> lock(mutex);
        requests << QString::fromStdString(line);
    });
    // The sink writes to this function's locals: it goes with them, however
    // the function ends.
    const auto dropSink = qScopeGuard([this] { m_sandbox.setLogSink([](const std::string &) {}); });
    const auto count = [&](const char *path) {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.filter(QLatin1String(path)).size();
    };
    const auto seen = [&](const char *path) {
        return count(path) > 0;
    };
    const int code = run();
    QCOMPARE(code, 0);
    QSettings config(m_env.appDir() + "/Dezed.dll", QSettings::IniFormat);
    QCOMPARE(config.value("EnvironmentType/type").toInt(), 0);
    QVERIFY(config.value("V2.4/stage").toString().startsWith("sit01-"));
    // The restarted copy signs in and loads the day through the sandbox.
    QTRY_VERIFY_WITH_TIMEOUT(seen("userLogin"), 40000);
    QTRY_VERIFY_WITH_TIMEOUT(seen("studentLessonList"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(seen("openapi/sts/getToken"), 20000);
    // ... and ends: no copy of the client is left from this folder.
    const QByteArray program = QFile::encodeName(m_env.appDir() + "/kelostudent");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile cmdline("/proc/" + pid + "/cmdline");
                if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(program + '\0'))
                    return false;
            }
            return true;
        }(),
        20000);
    // Only the restarted copy signed in: the first one switched at the login
    // window. (Counted at the end: the restarted copy may sign in before the
    // first one's end is noticed here.)
    QCOMPARE(count("userLogin"), 1);
}

void TestClientMain::enterFromTheScheduleAndEvaluate()
{
    QFile::remove(m_env.home() + "/standin.log");
    const QString marker = m_env.home() + "/evaluation-logged";
    QFile::remove(marker);
    m_sandbox.setLogSink([marker](const std::string &line) {
        if (line.find("saveLessonEvaluation") == std::string::npos)
            return;
        QFile file(marker);
        if (file.open(QIODevice::WriteOnly))
            file.write("1");
    });
    QCOMPARE(run(QString(), QUrl::fromLocalFile(marker).toString()), 0);
    m_sandbox.setLogSink([](const std::string &) {});
    QFile log(m_env.home() + "/standin.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray starts = log.readAll();
    QVERIFY2(starts.contains("skyclass") && starts.contains("appurl://?roomId=room-"), starts.left(400).constData());
    QTRY_COMPARE(m_sandbox.launches().evaluations()["880007"], std::string("1#是;2#否"));
    // The platform keeps it: the lesson reads as evaluated from now on.
    bool evaluated = false;
    for (const LessonService::Lesson &lesson : m_sandbox.lessons().lessons())
        evaluated = evaluated || (lesson.lessonId == 880007 && lesson.isEvaluation == 1);
    QVERIFY(evaluated);
}

void TestClientMain::everyPageAndDialogLoadsCleanly()
{
    // Any QML warning of the client's documents fails the run (ClientRunner).
    QCOMPARE(run(), 0);
}

void TestClientMain::mainViewIsMadeBehindTheLoginWindow()
{
    // The main view is not part of the first screen: it is made in the
    // background once the login window is up, before anyone signs in.
    QCOMPARE(run(), 0);
}

void TestClientMain::headPictureFromTheWebOnly()
{
    // The profile names a large picture on the web: shown, decoded at the
    // size shown; other kinds of address give the default picture.
    m_sandbox.accounts().setHeadPicture(m_sandbox.baseUrl() + "/static/large/2400x1600.png");
    const int code = run();
    m_sandbox.accounts().setHeadPicture(std::string());
    QCOMPARE(code, 0);
}

QTEST_GUILESS_MAIN(TestClientMain)

#include "tst_clientmain.moc"
