// What the client reports, as the platform receives it: the real
// kelostudent signs in against the sandbox, loads its schedule, switches role
// and enters lessons; the sandbox's tracking service and QoS collector decode
// and keep what arrives.

#include <clientrunner.h>
#include <lessonservice.h>
#include <sandboxserver.h>
#include <telemetryservice.h>
#include <testenv.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Asks the sandbox what it has received until done(received) says so;
// events(received) lists it as "record:<eventId>" and "message:<msgType>".
QString sandboxHelpers(int sandboxPort)
{
    return QStringLiteral(R"(
    function waitForSandbox(ms, done, why) {
        var started = Date.now()
        var ask = function() {
            var request = new XMLHttpRequest()
            request.onreadystatechange = function() {
                if (request.readyState !== XMLHttpRequest.DONE) return
                if (request.status === 200 && done(JSON.parse(request.responseText))) return
                if (Date.now() - started > ms) { fail(why + ": " + request.responseText); return }
                Qt.callLater(ask)
            }
            request.open("GET", "%1")
            request.send()
        }
        ask()
    }
    function events(received) {
        var names = []
        for (var i = 0; i < received.records.length; ++i)
            names.push("record:" + received.records[i].record.baseInfo.eventId)
        for (var j = 0; j < received.messages.length; ++j)
            names.push("message:" + received.messages[j].message.msgType)
        return names
    }
)")
        .arg(QStringLiteral("http://127.0.0.1:%1/sandbox/telemetry.json").arg(sandboxPort));
}

// Returns the first record whose baseInfo.eventId matches. With none, it returns an empty object,
// whose values read as empty, so the comparisons on it fail rather than crash.
QJsonObject findRecord(const QJsonArray &records, const QString &event)
{
    for (const QJsonValue &v : records) {
        const QJsonObject record = v.toObject().value("record").toObject();
        if (record.value("baseInfo").toObject().value("eventId").toString() == event)
            return record;
    }
    return {};
}

// Returns only the data object of the first message with that msgType, or an empty object when
// none matches.
QJsonObject findMessage(const QJsonArray &messages, const QString &type)
{
    for (const QJsonValue &v : messages) {
        const QJsonObject message = v.toObject().value("message").toObject();
        if (message.value("msgType").toString() == type)
            return message.value("data").toObject();
    }
    return {};
}

} // namespace

// One case runs the whole sequence, and its checks read what the sandbox kept during that run.
class TestClientTelemetry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signInAndEnterALesson();

private:
    TestEnv m_env;
    SandboxServer m_sandbox;
};

// The sandbox is started before writeRunConfiguration and the copies, and each step stops the case
// if it fails.
void TestClientTelemetry::initTestCase()
{
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    QVERIFY(QFile::copy(TestEnv::binDir() + "/kelostudent", m_env.appDir() + "/kelostudent"));
    // The lesson programs as stand-ins: this test looks at what the client sends, not at a lesson.
    for (const char *program : { "duoroom", "skyclass" })
        QVERIFY2(QFile::copy(TestEnv::standInDir() + "/" + program, m_env.appDir() + "/" + program), program);
}

// The case needs a lesson that can be entered now, taken from the sandbox's own data.
void TestClientTelemetry::signInAndEnterALesson()
{
    const QDateTime now = QDateTime::currentDateTime();
    LessonService::Lesson open;
    // A lesson counts as open if its status is 0, it starts no later than 30 minutes from now, and
    // it has not ended yet. For example, at 10:00 a 40-minute lesson at 10:20 passes: 10:20 ≤
    // 10:30 and it ends at 11:00, after 10:00. Once lessonId is non-zero, later matches are
    // skipped.
    for (const LessonService::Lesson &l : m_sandbox.lessons().lessons()) {
        if (!open.lessonId && l.lessonStatus == 0 && l.start <= now.addSecs(1800)
            && l.start.addSecs(l.minutes * 60) > now)
            open = l;
    }
    QVERIFY(open.lessonId);

    // %1 is today's date as yyyy-MM-dd and %2 is the chosen lesson id. The calls run in an order
    // that yields each of the six wanted names. The wait ends only when all six appear in the
    // sandbox's list, for up to 20000 ms.
    const QString body = QStringLiteral(R"(
    property var lessons: Qt.createQmlObject('import KeLessonManagerAdapter 1.0; KeLessonManagerAdapter {}', automationRoot)
    property var account: Qt.createQmlObject('import KeAccountManagerAdapter 1.0; KeAccountManagerAdapter {}', automationRoot)
    Component.onCompleted: {
        find("loginNameField").text = "13800138000"
        find("passwordField").text = "kelo2026"
        find("loginView").submit()
        if (automationRoot.windowState !== "main") fail("not signed in")
        lessons.getStudentLessonInfo("%1")
        account.upLoadChangeRoleEvent("家长")
        lessons.lessonType = "A"
        lessons.getEnterClass("%2", 1)
        lessons.runClassRoom({"roomId": "4321", "nickName": "demo"})
        var wanted = ["record:appLanuch", "record:switchIdentity", "record:clickEnterRoom",
                      "message:loadScheduleData", "message:loadScheduleDataFinished", "message:enterClassroom"]
        waitForSandbox(20000, function(received) {
            var seen = events(received)
            for (var i = 0; i < wanted.length; ++i)
                if (seen.indexOf(wanted[i]) < 0) return false
            Qt.exit(0)
            return true
        }, "records and messages")
    })")
                             .arg(now.toString("yyyy-MM-dd"))
                             .arg(open.lessonId);
    // Run from another folder than its own: the client finds its files beside itself.
    QByteArray out;
    // The helpers are put in front of the body so that waitForSandbox and events are in scope for
    // it. The client run may take up to 60000 ms.
    QCOMPARE(ClientRunner::run(m_env, sandboxHelpers(m_sandbox.port()) + body, &out, 60000), 0);

    // This is read after the client has ended, so it holds everything it sent.
    const QJsonArray records = m_sandbox.telemetry().records();
    const QJsonArray messages = m_sandbox.telemetry().messages();

    // The launch, before sign-in: product and device, no user yet.
    const QJsonObject launch = findRecord(records, "appLanuch");
    const QJsonObject launchBase = launch.value("baseInfo").toObject();
    QCOMPARE(launchBase.value("company").toString(), QString("XQONLINE"));
    QCOMPARE(launchBase.value("business").toString(), QString("XQOnlineApp"));
    QCOMPARE(launchBase.value("appVersion").toString(), QString("6.08.01.131"));
    QCOMPARE(launchBase.value("appType").toString(), QString("corvana"));
    QCOMPARE(launchBase.value("userType").toString(), QString("STU"));
    QCOMPARE(launchBase.value("type").toString(), QString("CLICK"));
    QCOMPARE(launchBase.value("os").toString(), QString("PC"));
    QCOMPARE(launchBase.value("sdkVersion").toString(), QString("V100"));
    QCOMPARE(launchBase.value("operatorType").toString(), QString("OPERATOR_UNKNOW"));
    // Before sign-in there is nothing to add, so extraInfo is an empty array.
    QVERIFY(launch.value("extraInfo").toArray().isEmpty());

    // After sign-in the records carry the student, and one session id throughout.
    const QJsonObject role = findRecord(records, "switchIdentity");
    // The userId comes from the sandbox's signed-in account.
    QCOMPARE(role.value("baseInfo").toObject().value("userId").toString(), QString("10086"));
    QCOMPARE(role.value("extraInfo").toArray(),
        (QJsonArray { QJsonObject { { "key", "switchRole" }, { "value", "切换至家长" } } }));
    const QJsonObject click = findRecord(records, "clickEnterRoom");
    // This carries the roomId given to runClassRoom, "4321", not open.lessonId.
    QCOMPARE(click.value("extraInfo").toArray(),
        (QJsonArray { QJsonObject { { "key", "lessonId" }, { "value", "4321" } } }));
    // One session id covers both the launch record and the later click record.
    QCOMPARE(click.value("baseInfo").toObject().value("sessionId"), launchBase.value("sessionId"));
    QVERIFY(launchBase.value("sessionId").toString().endsWith("001"));

    // The collector's messages, with the basic data and the server's time.
    const QJsonObject schedule = findMessage(messages, "loadScheduleData");
    QCOMPARE(schedule.value("actionType").toString(), QString("lessonSchedule"));
    QCOMPARE(schedule.value("userId").toString(), QString("10086"));
    QCOMPARE(schedule.value("appType").toString(), QString("kelo"));
    QCOMPARE(schedule.value("userType").toString(), QString("stu"));
    QVERIFY(schedule.value("actionTime").toDouble() > 0);
    const QJsonObject loaded = findMessage(messages, "loadScheduleDataFinished");
    QCOMPARE(loaded.value("result").toString(), QString("1"));
    const QJsonObject entered = findMessage(messages, "enterClassroom");
    // Unlike the click record, this carries the id passed to getEnterClass, as a string.
    QCOMPARE(entered.value("lessonId").toString(), QString::number(open.lessonId));
    QCOMPARE(entered.value("userName").toString(), QString("13800138000"));
    // The server's time is asked for exactly once over the whole run.
    QCOMPARE(m_sandbox.telemetry().clockQueries(), 1);

    // The page a person reads shows them decoded.
    const std::string page = TelemetryService::page(m_sandbox.telemetry().snapshot());
    // Both the event name and the role-switch text must appear on the readable page.
    QVERIFY(page.find("switchIdentity") != std::string::npos);
    QVERIFY(page.find("切换至家长") != std::string::npos);
}

// Unlike the other client tests, this one builds a full application object.
QTEST_MAIN(TestClientTelemetry)
#include "tst_clienttelemetry.moc"
