// What the client writes to its log during a sign-in and a lesson entry, as
// the debug-log upload would send it away: the names of the operations, but
// never the password, its MD5, the login token or a key of the deployment.

#include <clientrunner.h>
#include <lessonservice.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <kedeployment.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Test object with a single private slot, which QtTest runs as a test function.
class TestLogSecrets : public QObject
{
    Q_OBJECT
private slots:
    void signInAndEntryLogNoSecret();
};

void TestLogSecrets::signInAndEntryLogNoSecret()
{
    TestEnv env;
    SandboxServer sandbox;
    // The sink drops every line the sandbox would log.
    sandbox.setLogSink([](const std::string &) {});
    QVERIFY(sandbox.start(0));
    QVERIFY(sandbox.writeRunConfiguration(env.appDir()));
    QVERIFY(QFile::copy(TestEnv::binDir() + "/kelostudent", env.appDir() + "/kelostudent"));
    QVERIFY(QFile::copy(TestEnv::standInDir() + "/duoroom", env.appDir() + "/duoroom"));
    const QDateTime now = QDateTime::currentDateTime();
    qint64 open = 0;
    // Takes the first lesson with status 0 that starts at most 1800 s from now and has not yet
    // ended; a 45-minute lesson that began 10 minutes ago passes both checks, since its start is
    // before now plus 1800 s and its start plus 2700 s is after now.
    for (const LessonService::Lesson &l : sandbox.lessons().lessons()) {
        if (!open && l.lessonStatus == 0 && l.start <= now.addSecs(1800) && l.start.addSecs(l.minutes * 60) > now)
            open = l.lessonId;
    }
    // A lesson id of 0 counts as none found, so this fails when no lesson qualifies.
    QVERIFY(open);

    // Used both as %1 in the script and, with its MD5, as a secret searched for in the log.
    const QString password = QStringLiteral("kelo2026");
    // The script signs in, enters the lesson given as %2 and exits 0 only once the lesson list is
    // renewed, which happens after the classroom has ended; it gives up after 20000 ms.
    const QString body = QStringLiteral(R"(
    property var lessons: Qt.createQmlObject("import KeLessonManagerAdapter 1.0; KeLessonManagerAdapter {}", automationRoot)
    Component.onCompleted: {
        find("loginNameField").text = "13800138000"
        find("passwordField").text = "%1"
        find("loginView").submit()
        if (automationRoot.windowState !== "main") fail("not signed in")
        var renewed = false
        lessons.lessonlistRenewSignal.connect(function() { renewed = true })
        lessons.lessonType = "A"
        lessons.getEnterClass("%2", 1)
        // Entered, and the classroom's end has reloaded the lesson page.
        waitFor(20000, function() { if (renewed) Qt.exit(0); return renewed }, "no entry")
    })")
                             .arg(password)
                             .arg(open);
    QByteArray log;
    // The client's exit code must be 0, and its whole log is captured into log; the run may take
    // up to 60000 ms.
    QCOMPARE(ClientRunner::run(env, body, &log, 60000), 0);
    // It did log the operations.
    QVERIFY(log.contains("KeAccountManager::login"));

    // The token the classroom was started with, from its launch file.
    QFile standin(env.home() + "/standin.log");
    QVERIFY(standin.open(QIODevice::ReadOnly));
    QByteArray token;
    for (const QByteArray &line : standin.readAll().split('\n')) {
        const QJsonObject start = QJsonDocument::fromJson(line).object();
        const QByteArray file
            = QByteArray::fromBase64(start.value("files").toObject().value("stutemp.ini").toString().toLatin1());
        const QJsonObject connection = QJsonDocument::fromJson(file.mid(file.indexOf("###") + 3)).object();
        if (connection.contains("token"))
            token = connection.value("token").toString().toUtf8();
    }
    // At least 8 bytes, so that an empty or very short token cannot make the search below
    // meaningless.
    QVERIFY(token.size() >= 8);

    // Hex of the password's MD5; both the lower-case and the upper-case form are searched.
    const QByteArray md5 = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex();
    const QList<QByteArray> secrets { password.toUtf8(), md5, md5.toUpper(), token, KeDeployment::kTextKey,
        KeDeployment::kLiveRoomAppKey, KeDeployment::kUmengAppKey, KeDeployment::kIpLocationKey };
    for (const QByteArray &secret : secrets) {
        const int at = log.indexOf(secret);
        // On a hit, the message shows only the first 4 bytes of the secret and 400 bytes of log
        // starting 300 before the hit, clamped at 0; a hit at 100 shows bytes 0 to 399.
        QVERIFY2(at < 0, (secret.left(4) + "... in: " + log.mid(qMax(0, at - 300), 400)).constData());
    }
}

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestLogSecrets)
#include "tst_logsecrets.moc"
