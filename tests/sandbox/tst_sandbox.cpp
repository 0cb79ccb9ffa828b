/*
 * Tests the in-process SandboxServer and the separate kelo-sandbox program end to end.
 * initTestCase installs a log sink and a signed echo route, then starts the server on a free port.
 * The tests then drive the server over HTTP: the run configuration it writes, its health check and
 * link pages, sign checks, the teacher of a room and the live-room entry answer. Two tests start
 * the kelo-sandbox binary and read the port it prints or the launch files it writes. m_log is
 * shared between the server's sink and the tests under m_logMutex. servesLinkPages reads the
 * Dezed.dll that runConfigurationPointsHere writes, so it depends on QtTest running slots in
 * declaration order.
 */
#include <accountservice.h>
#include <launchservice.h>
#include <lessonservice.h>
#include <miniclassservice.h>
#include <sandboxserver.h>

#include <kehttpclient.h>
#include <kerunconfig.h>
#include <studentdata.h>
#include <testenv.h>

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <mutex>

class TestSandbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void runConfigurationPointsHere();
    void servesLinkPages();
    void signedRequests_data();
    void signedRequests();
    void programPrintsItsPort();
    void launchFilesPerStudent_data();
    void launchFilesPerStudent();
    void teacherOfRoom_data();
    void teacherOfRoom();
    void liveRoomEnter_data();
    void liveRoomEnter();

private:
    TestEnv m_env;
    SandboxServer m_sandbox;
    // Guards m_log, which both the server's log sink and the test bodies read, append to or clear.
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

void TestSandbox::initTestCase()
{
    // Installed before start() so that no request line is missed.
    m_sandbox.setLogSink([this](const std::string &line) {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_log.push_back(line);
    });
    // A signed endpoint of the kind every service has: echo the fields when the sign is right.
    m_sandbox.http().Post("/v2.4/test/echo", [this](const httplib::Request &req, httplib::Response &res) {
        const auto expected
            = SandboxServer::fields(req).count("lower") ? SandboxSigning::Case::Lower : SandboxSigning::Case::Upper;
        // When the sign is wrong, checkSign fills res with the refusal itself, because the refused
        // rows get result fail although this handler only returns.
        if (!m_sandbox.checkSign(req, res, expected))
            return;
        res.set_content(R"({"result":"success","message":"","data":{}})", "application/json");
    });
    // Port 0 lets the system choose a free port, and port() then reports the port that was bound.
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_sandbox.port() > 0);
}

void TestSandbox::cleanupTestCase()
{
    m_sandbox.stop();
}

void TestSandbox::runConfigurationPointsHere()
{
    // Writes Dezed.dll into the app directory, and servesLinkPages reads the same file later.
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    const auto r = KeRunConfig::read(m_env.appDir() + "/Dezed.dll", KeRunConfig::ApiHost);
    const QString host = QString::fromStdString(m_sandbox.host());
    QCOMPARE(r.hostText, host + "/v2.4");
    QCOMPARE(r.stageName, QStringLiteral("api"));
    QCOMPARE(r.environmentType, 1);
    QCOMPARE(r.miniClassUrl, "http://" + host + "/v1.0.0");
    QCOMPARE(r.miniClassH5, "http://" + host + "/classAssignment");
    // Every link key must point under the sandbox's /h5/ pages, and the failure message names the
    // key at fault.
    for (const QString &key : KeRunConfig::linkKeys())
        QVERIFY2(r.links.value(key).startsWith("http://" + host + "/h5/"), qPrintable(key));
}

void TestSandbox::servesLinkPages()
{
    KeHttpClient client(QString::fromStdString(m_sandbox.baseUrl()));
    QCOMPARE(client.httpGet(QString::fromStdString(m_sandbox.baseUrl()) + "/health"), QByteArray("ok"));
    const auto r = KeRunConfig::read(m_env.appDir() + "/Dezed.dll", KeRunConfig::ApiHost);
    // The stored link is used as a prefix with 7&token=x appended. The page must contain the
    // expected text and is printed on failure.
    const QByteArray page = client.httpGet(r.links.value("stu_Plan") + "7&token=x");
    QVERIFY2(page.contains(QStringLiteral("课程规划").toUtf8()), page.constData());
}

void TestSandbox::signedRequests_data()
{
    QTest::addColumn<KeParams>("params");
    QTest::addColumn<int>("tamper"); // 0 none, 1 change a value after signing, 2 lower-case sign, 3 no sign
    QTest::addColumn<bool>("accepted");
    // The values hold non-ASCII text, a space and the form separators & and =, so any encoding
    // mismatch between signer and server shows up as a bad sign.
    const KeParams p { { "userName", QStringLiteral("小明 同学") }, { "Mobile", "13800000000" }, { "q", "a&b=c" } };
    QTest::newRow("signed") << p << 0 << true;
    QTest::newRow("value changed after signing") << p << 1 << false;
    QTest::newRow("lower-case sign where upper is due") << p << 2 << false;
    QTest::newRow("no sign") << p << 3 << false;
    KeParams lower = p;
    lower.insert("lower", "1");
    // Because the lower field is present, the echo route expects a lower-case sign, so tamper 2 is
    // accepted in this row.
    QTest::newRow("lower-case call") << lower << 2 << true;
}

void TestSandbox::signedRequests()
{
    QFETCH(KeParams, params);
    QFETCH(int, tamper);
    QFETCH(bool, accepted);
    KeSigning::addCommonParams(params);
    // The second argument is false only for tamper 2, which gives a lower-case sign. Rows 1 and 3
    // instead alter params after signing.
    KeSigning::sign(params, tamper != 2);
    if (tamper == 1)
        params.insert("userName", "someone else");
    if (tamper == 3)
        params.remove("sign");

    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        // Cleared before the request so that only this row's lines are searched.
        m_log.clear();
    }
    KeHttpClient client(QString::fromStdString(m_sandbox.baseUrl()));
    const QByteArray body = client.httpPostForm(client.baseUrl() + "/v2.4/test/echo", params);
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    QCOMPARE(reply.value("result").toString(), accepted ? QStringLiteral("success") : QStringLiteral("fail"));

    // Scans under the lock because the sink may append while the scan runs.
    const auto logged = [this](const char *text) {
        std::lock_guard<std::mutex> lock(m_logMutex);
        for (const std::string &line : m_log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    // The request line is written once the answer has gone out.
    QTRY_VERIFY(logged("POST /v2.4/test/echo -> 200"));
    // The bad-sign line must appear exactly for the refused rows and never for the accepted ones.
    QCOMPARE(logged("bad sign on /v2.4/test/echo"), !accepted);
}

void TestSandbox::programPrintsItsPort()
{
    QProcess sandbox;
    // --config-dir is where the program writes Dezed.dll, and the wait below checks that the file
    // appears.
    sandbox.start(TestEnv::binDir() + "/kelo-sandbox", { "--port", "0", "--config-dir", m_env.home() });
    QVERIFY(sandbox.waitForReadyRead(10000));
    // The line is read only once it is complete and the configuration file exists, so the port
    // parsed below belongs to a running server.
    QTRY_VERIFY(sandbox.canReadLine() && QFile::exists(m_env.home() + "/Dezed.dll"));
    const QByteArray line = sandbox.readLine();
    QVERIFY2(line.startsWith("kelo-sandbox listening on http://127.0.0.1:"), line.constData());
    const int port = line.mid(line.lastIndexOf(':') + 1).trimmed().toInt();
    QVERIFY(port > 0);
    KeHttpClient client(QStringLiteral("http://127.0.0.1:%1").arg(port));
    QCOMPARE(client.httpGet(client.baseUrl() + "/health"), QByteArray("ok"));
    sandbox.terminate();
    QVERIFY(sandbox.waitForFinished(5000));
    // Exit code 0 is expected after terminate().
    QCOMPARE(sandbox.exitCode(), 0);
}

void TestSandbox::launchFilesPerStudent_data()
{
    QTest::addColumn<QStringList>("students"); // one --launch-student per folder
    QTest::addColumn<QStringList>("identities"); // what each folder's classroom enters as; empty: refused
    QTest::newRow("the demo student") << QStringList {} << QStringList { "900000506" };
    QTest::newRow("two students, one room")
        << QStringList { "10001399", "10001400" } << QStringList { "10001399", "10001400" };
    QTest::newRow("not an id") << QStringList { "10001399", "x1" } << QStringList {};
}

void TestSandbox::launchFilesPerStudent()
{
    QFETCH(QStringList, students);
    QFETCH(QStringList, identities);
    TestEnv env;
    QStringList args { "--port", "0", "--config-dir", env.home() };
    // At least one folder is made even when there are no students. The demo row gets student0 with
    // no --launch-student, and two students give student0 and student1.
    const int folders = std::max(1, int(students.size()));
    for (int i = 0; i < folders; ++i) {
        args << "--launch-files" << env.home() + QStringLiteral("/student%1").arg(i);
        if (i < students.size())
            args << "--launch-student" << students.at(i);
    }
    QProcess sandbox;
    sandbox.start(TestEnv::binDir() + "/kelo-sandbox", args);
    QVERIFY(sandbox.waitForStarted(10000));
    // An empty identities list marks a row the program must refuse: it exits with code 2 and names
    // --launch-student on standard error.
    if (identities.isEmpty()) {
        QVERIFY(sandbox.waitForFinished(10000));
        QCOMPARE(sandbox.exitCode(), 2);
        QVERIFY(sandbox.readAllStandardError().contains("--launch-student"));
        return;
    }
    QByteArray banner;
    // Output is accumulated across polls because the banner may arrive in several pieces.
    QTRY_VERIFY_WITH_TIMEOUT((banner += sandbox.readAllStandardOutput()).contains("listening on"), 10000);
    for (int i = 0; i < folders; ++i) {
        QFile file(env.home() + QStringLiteral("/student%1/courware.ini").arg(i));
        QVERIFY(file.open(QIODevice::ReadOnly));
        StudentData data;
        data.parseLaunchText(QString::fromUtf8(file.readAll()));
        // Each folder's launch file must name its own student. The row with no student gets
        // 900000506.
        QCOMPARE(data.m_selfStudent.m_userId, identities.at(i));
        QCOMPARE(data.m_studentList.size(), 1);
    }
    sandbox.terminate();
    QVERIFY(sandbox.waitForFinished(5000));
}

void TestSandbox::teacherOfRoom_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("teacher");
    // QtTest calls this data function after initTestCase, so the started server's lessons are
    // already available.
    const LessonService::Lesson first = m_sandbox.lessons().lessons().first();
    // The lesson document's teacher of a one-to-one lesson.
    QTest::newRow("one-to-one lesson") << QString::number(first.lessonId)
                                       << QString::number(LaunchService::teacherIdOf(first.lessonId));
    QTest::newRow("small class under way") << MiniClassService::liveRoomOf(QString::number(MiniClassService::kLivePlan))
                                           << QString::number(MiniClassService::kLiveTeacherId);
    // Passing the plan id directly gives no teacher; only the room produced by liveRoomOf does.
    QTest::newRow("a plan id is not a room") << QString::number(MiniClassService::kLivePlan) << QString();
    QTest::newRow("demo lesson of the launch files") << QStringLiteral("299915") << QString();
    QTest::newRow("not a number") << QStringLiteral("room-880004") << QString();
}

// The teacher a classroom knows in a room is the one the entry answers named.
void TestSandbox::teacherOfRoom()
{
    QFETCH(QString, room);
    QFETCH(QString, teacher);
    QCOMPARE(m_sandbox.teacherOfRoom(room), teacher);
}

void TestSandbox::liveRoomEnter_data()
{
    QTest::addColumn<QString>("roomId");
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // "success" when admitted

    const QDateTime now = QDateTime::currentDateTime();
    // Returns the room of the first lesson that pick accepts, or an empty string when none does.
    // That row would then send an empty roomId.
    const auto find = [this](const std::function<bool(const LessonService::Lesson &)> &pick) {
        for (const LessonService::Lesson &l : m_sandbox.lessons().lessons())
            if (pick(l))
                return l.roomId;
        return QString();
    };
    const QString running = find([&](const LessonService::Lesson &l) {
        // Status 0 with now inside [start, start + minutes). For example, a start at 10:00 with 45
        // minutes matches from 10:00 up to just before 10:45.
        return l.lessonStatus == 0 && l.start <= now && now < l.start.addSecs(l.minutes * 60);
    });
    const QString later
        = find([&](const LessonService::Lesson &l) { return l.lessonStatus == 0 && now.secsTo(l.start) > 3600; });
    const QString ended = find([](const LessonService::Lesson &l) { return l.lessonStatus == 1; });
    // Status 1 feeds the ended row and status 2 feeds the leave-taken row.
    const QString leave = find([](const LessonService::Lesson &l) { return l.lessonStatus == 2; });
    const QString token = QString::fromLatin1(LessonService::kGroupToken);
    QTest::newRow("under way") << running << token << 200 << "success";
    QTest::newRow("opens later") << later << token << 200 << QStringLiteral("云教室尚未开放");
    QTest::newRow("ended") << ended << token << 200 << QStringLiteral("课程已结束");
    QTest::newRow("leave taken") << leave << token << 200 << QStringLiteral("该课程已请假");
    QTest::newRow("unknown room") << "room-1" << token << 200 << QStringLiteral("教室不存在");
    QTest::newRow("no room") << "" << token << 200 << QStringLiteral("教室不存在");
    // Without a token the service answers HTTP 401; every other refusal comes with status 200.
    QTest::newRow("no token") << running << "" << 401 << "token invalid";
}

// The live-room service's room request: the lesson document of the room's
// lesson with the classroom server, or a refusal that says why.
void TestSandbox::liveRoomEnter()
{
    QFETCH(QString, roomId);
    QFETCH(QString, token);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Set before the request so that the server block in the answer carries these two ports.
    m_sandbox.launches().setClassroomPorts(6222, 6220);
    httplib::Client client("127.0.0.1", m_sandbox.port());
    httplib::Headers headers;
    if (!token.isEmpty())
        headers.emplace("corvana-ruz-token", token.toStdString());
    const std::string body = QJsonDocument(QJsonObject { { "roomId", roomId } }).toJson().toStdString();
    const auto res = client.Post("/v1.0.0/openapi/room/enter", headers, body, "application/json");
    QVERIFY(res);
    QCOMPARE(res->status, status);
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
    QCOMPARE(answer.value("message").toString(), message);
    if (message != QLatin1String("success")) {
        // Every refusal must carry a nonzero code, while an admission carries code 0.
        QVERIFY(answer.value("code").toInt() != 0);
        return;
    }
    QCOMPARE(answer.value("code").toInt(), 0);
    const QJsonObject data = answer.value("data").toObject();
    // Drops the first five characters of roomId, so room-299914 gives 299914.
    const qint64 lessonId = roomId.mid(5).toLongLong();
    // JSON numbers arrive as doubles and are converted back to 64-bit integers before the compare.
    QCOMPARE(qint64(data.value("lessonId").toDouble()), lessonId);
    QCOMPARE(data.value("startFlag").toInt(), 1);
    // The teacher the classroom server knows in that room.
    const QString teacherId = QString::number(qint64(data.value("teacher").toObject().value("teacherId").toDouble()));
    // Ties the entry answer to teacherOfRoom, so both name the same teacher for the lesson.
    QCOMPARE(teacherId, m_sandbox.teacherOfRoom(QString::number(lessonId)));
    const QJsonObject server = data.value("server").toObject();
    QCOMPARE(server.value("address").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(server.value("tcpPort").toInt(), 6222);
    QCOMPARE(server.value("udpPort").toInt(), 6220);
    // The session token in the answer must belong to an account the server knows.
    QVERIFY(!m_sandbox.accounts().ownerOf(server.value("token").toString().toStdString()).empty());
}

QTEST_GUILESS_MAIN(TestSandbox)
#include "tst_sandbox.moc"
