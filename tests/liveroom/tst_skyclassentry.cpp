// The live classroom started for a live-room lesson: the appurl argument,
// the live-room service's answer turned into the launch record, and the
// request itself against the sandbox's live-room service on loopback.
#include "liveroomrun.h"

#include <keskyclassentry.h>

#include <accountservice.h>
#include <launchservice.h>
#include <lessonservice.h>
#include <sandboxserver.h>

#include <scriptedhttpserver.h>
#include <testenv.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>

namespace {

// The usable appurl argument, with nickName and token percent-encoded. The rows expect them
// decoded, so %2B and %3D in the token become + and =. envType is present but empty.
const QString kGood = QStringLiteral("appurl://?roomId=room-880004&userId=10086&userRole=1&nickName=%E6%9E%97%20Xiao"
                                     "&envType=&lessonTypeType=10&isDesignConfirm=0&appId=a&appKey=k"
                                     "&token=sts%2B10086%3D&appVersion=6.08.01.131");

// Wraps data in the service's answer shape: a code, a message and the data object, with code 0 by
// default.
QByteArray answer(const QJsonObject &data, int code = 0, const QString &message = QStringLiteral("success"))
{
    return QJsonDocument(QJsonObject { { "code", code }, { "message", message }, { "data", data } }).toJson();
}

// A room answer that is accepted: lessonId 880004, socketFlag 1 for tcp, a teacher, one student,
// and a server with an address and numeric ports.
QJsonObject lesson()
{
    return QJsonObject { { "lessonId", 880004 }, { "socketFlag", 1 }, { "qqSign", "sig" }, { "title", "数学" },
        { "teacher", QJsonObject { { "teacherId", 900000004 }, { "realName", "王老师" } } },
        { "student", QJsonArray { QJsonObject { { "id", 10086 }, { "type", "A" } } } },
        { "server", QJsonObject { { "address", "127.0.0.1" }, { "tcpPort", 6122 }, { "udpPort", 6120 } } } };
}

// o is taken by value so lesson() stays untouched. For an inner key the sub-object is a copy and
// must be inserted back.
QJsonObject without(QJsonObject o, const QString &key, const QString &inner = QString())
{
    if (inner.isEmpty()) {
        o.remove(key);
    } else {
        QJsonObject sub = o.value(key).toObject();
        sub.remove(inner);
        o.insert(key, sub);
    }
    return o;
}

} // namespace

// One sandbox server serves every slot, started in initTestCase and stopped in cleanupTestCase.
class TestSkyClassEntry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void programName_data();
    void programName();
    void arguments_data();
    void arguments();
    void answers_data();
    void answers();
    void enterUrl_data();
    void enterUrl();
    void asksTheLiveRoomService_data();
    void asksTheLiveRoomService();
    void noServiceSaysSo();
    void answerPastTheCapIsUnreadable();
    void programRefuses_data();
    void programRefuses();

private:
    SandboxServer m_sandbox;
};

// Port 0 lets the sandbox take any free port. The classroom ports 7122 and 7120 set here are what
// asksTheLiveRoomService expects in the launch.
void TestSkyClassEntry::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    m_sandbox.launches().setClassroomPorts(7122, 7120);
}

void TestSkyClassEntry::cleanupTestCase()
{
    m_sandbox.stop();
}

// The program is recognised from the last path segment, with .exe and letter case ignored, while
// skyclass2 is not skyclass.
void TestSkyClassEntry::programName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("skyClass");
    QTest::newRow("linux") << "/opt/kelo/skyclass" << true;
    QTest::newRow("windows") << "C:\\Kelo\\SkyClass.exe" << true;
    QTest::newRow("one-to-one") << "/opt/kelo/duoroom" << false;
    QTest::newRow("near miss") << "skyclass2" << false;
}

void TestSkyClassEntry::programName()
{
    QFETCH(QString, path);
    QFETCH(bool, skyClass);
    QCOMPARE(KeSkyClassEntry::isSkyClassProgram(path), skyClass);
}

// error holds only the start of the message and is compared with startsWith. userRole 1 is a
// student, 3 a listener, and 0 is refused. An empty token counts as missing, and a roomId that
// decodes to ../../etc is refused by name.
void TestSkyClassEntry::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error"); // the start of the one line; "" when usable
    QTest::addColumn<bool>("listener");
    QTest::addColumn<QString>("nickName");
    QTest::addColumn<QString>("token");

    QTest::newRow("student") << QStringList { kGood } << "" << false << QStringLiteral("林 Xiao") << "sts+10086=";
    QString parent = kGood;
    parent.replace("userRole=1", "userRole=3");
    QTest::newRow("parent listens") << QStringList { parent } << "" << true << QStringLiteral("林 Xiao")
                                    << "sts+10086=";
    QString plain = kGood;
    plain.replace("%E6%9E%97%20Xiao", "Lin").replace("token=sts%2B10086%3D", "token=abc");
    QTest::newRow("nothing encoded") << QStringList { plain } << "" << false << "Lin"
                                     << "abc";

    QTest::newRow("no argument") << QStringList() << QStringLiteral("缺少进入教室的参数") << false << ""
                                 << "";
    QTest::newRow("empty argument") << QStringList { "" } << QStringLiteral("缺少进入教室的参数") << false << ""
                                    << "";
    QTest::newRow("two arguments") << QStringList { kGood, "x" } << QStringLiteral("进入教室的参数有误") << false << ""
                                   << "";
    QTest::newRow("not an appurl") << QStringList { "http://?roomId=1&userId=1&token=t" }
                                   << QStringLiteral("进入教室的参数有误") << false << ""
                                   << "";
    QString noRoom = kGood;
    noRoom.replace("roomId=room-880004&", "");
    QTest::newRow("no roomId") << QStringList { noRoom } << QStringLiteral("进入教室的参数不完整: 缺少 roomId") << false
                               << ""
                               << "";
    QString emptyToken = kGood;
    emptyToken.replace("token=sts%2B10086%3D", "token=");
    QTest::newRow("empty token") << QStringList { emptyToken } << QStringLiteral("进入教室的参数不完整: 缺少 token")
                                 << false << ""
                                 << "";
    QString noUser = kGood;
    noUser.replace("userId=10086&", "");
    QTest::newRow("no userId") << QStringList { noUser } << QStringLiteral("进入教室的参数不完整: 缺少 userId") << false
                               << ""
                               << "";
    QString oddRoom = kGood;
    oddRoom.replace("roomId=room-880004", "roomId=..%2F..%2Fetc");
    QTest::newRow("room id with a path") << QStringList { oddRoom } << QStringLiteral("进入教室的参数有误: roomId")
                                         << false << ""
                                         << "";
    QString teacher = kGood;
    teacher.replace("userRole=1", "userRole=0");
    QTest::newRow("teacher") << QStringList { teacher } << QStringLiteral("进入教室的参数有误: 不支持的身份") << false
                             << ""
                             << "";
}

// Every error must fit on one line. Valid rows differ only in userRole, nickName and token, so the
// other fields are checked against kGood in each.
void TestSkyClassEntry::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(bool, listener);
    QFETCH(QString, nickName);
    QFETCH(QString, token);
    const KeSkyClassEntry e = KeSkyClassEntry::fromArguments(arguments);
    if (!error.isEmpty()) {
        QVERIFY2(e.error.startsWith(error), qPrintable(e.error));
        QVERIFY(!e.error.contains('\n'));
        return;
    }
    QVERIFY2(e.isValid(), qPrintable(e.error));
    QCOMPARE(e.roomId, QStringLiteral("room-880004"));
    QCOMPARE(e.userId, QStringLiteral("10086"));
    QCOMPARE(e.listener, listener);
    QCOMPARE(e.nickName, nickName);
    QCOMPARE(e.token, token);
    QCOMPARE(e.appVersion, QStringLiteral("6.08.01.131"));
    QCOMPARE(e.lessonTypeType, QStringLiteral("10"));
}

// status 0 is the row with no answer at all. A 401 gives the login message whatever the body says,
// and another non-200 status gives a message with its number. A 200 with a nonzero code gives the
// service's message, or a fixed one when that is empty. Ports as text are accepted here, unlike in
// the launch file.
void TestSkyClassEntry::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    QTest::newRow("room") << 200 << answer(lesson()) << "";
    QJsonObject textPorts = lesson();
    textPorts.insert(
        "server", QJsonObject { { "address", "127.0.0.1" }, { "tcpPort", "6122" }, { "udpPort", "6120" } });
    QTest::newRow("ports as text") << 200 << answer(textPorts) << "";
    QTest::newRow("refused") << 200 << answer(QJsonObject(), 4, QStringLiteral("云教室尚未开放"))
                             << QStringLiteral("无法进入教室: 云教室尚未开放");
    QTest::newRow("refused without a word")
        << 200 << answer(QJsonObject(), 1, QString()) << QStringLiteral("无法进入教室: 课堂服务拒绝进入");
    QTest::newRow("token refused") << 401 << QByteArray(R"({"code":401,"message":"token invalid"})")
                                   << QStringLiteral("登录已失效，请重新登录后再进入教室");
    QTest::newRow("no answer") << 0 << QByteArray() << QStringLiteral("无法连接课堂服务，请检查网络后重试");
    QTest::newRow("server error") << 502 << QByteArray("bad gateway") << QStringLiteral("课堂服务异常，返回 502");
    QTest::newRow("not json") << 200 << QByteArray("<html>") << QStringLiteral("课堂服务的回答有误: 无法读取");
    QTest::newRow("no server") << 200 << answer(without(lesson(), "server"))
                               << QStringLiteral("课堂服务的回答不完整: 缺少教室服务器");
    QTest::newRow("no address") << 200 << answer(without(lesson(), "server", "address"))
                                << QStringLiteral("课堂服务的回答有误: address 不是有效的地址");
    QTest::newRow("no tcp port") << 200 << answer(without(lesson(), "server", "tcpPort"))
                                 << QStringLiteral("课堂服务的回答不完整: 缺少 tcpPort");
    QTest::newRow("no lesson id") << 200 << answer(without(lesson(), "lessonId"))
                                  << QStringLiteral("课堂服务的回答不完整: 缺少 lessonId");
}

// roomId is the answer's lessonId, 880004, not the argument's room-880004. selfId and userName
// come from kGood's userId and decoded nickName, since the answer lists no name.
void TestSkyClassEntry::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    const KeSkyClassEntry e = KeSkyClassEntry::fromArguments({ kGood });
    QVERIFY(e.isValid());
    const KeLiveRoomLaunch l = e.launchFromAnswer(status, body);
    QCOMPARE(l.error, error);
    if (!error.isEmpty())
        return;
    QCOMPARE(l.roomId, QStringLiteral("880004"));
    QCOMPARE(l.address, QStringLiteral("127.0.0.1"));
    QCOMPARE(l.port, 6122);
    QCOMPARE(l.udpPort, 6120);
    QVERIFY(l.tcp);
    QCOMPARE(l.selfId, QStringLiteral("10086"));
    QCOMPARE(l.userName, QStringLiteral("林 Xiao"));
    QCOMPARE(l.teacher.m_userId, QStringLiteral("900000004"));
    QCOMPARE(l.teacher.m_realName, QStringLiteral("王老师"));
    QCOMPARE(l.title, QStringLiteral("数学"));
    // No session token in these answers: the one we were given.
    QCOMPARE(l.token, QStringLiteral("sts+10086="));
}

// An empty envType or api gives the bare host. Any other envType, such as sit01, goes before the
// host with a hyphen. A non-empty stages value replaces the host for every envType.
void TestSkyClassEntry::enterUrl_data()
{
    QTest::addColumn<QString>("envType");
    QTest::addColumn<QString>("stages");
    QTest::addColumn<QString>("url");
    QTest::newRow("production") << ""
                                << ""
                                << "http://liveroom.example/v1.0.0/openapi/room/enter";
    QTest::newRow("api") << "api"
                         << ""
                         << "http://liveroom.example/v1.0.0/openapi/room/enter";
    QTest::newRow("stage") << "sit01"
                           << ""
                           << "http://sit01-liveroom.example/v1.0.0/openapi/room/enter";
    QTest::newRow("one host for every stage") << "sit01"
                                              << "127.0.0.1:9"
                                              << "http://127.0.0.1:9/v1.0.0/openapi/room/enter";
}

void TestSkyClassEntry::enterUrl()
{
    QFETCH(QString, envType);
    QFETCH(QString, stages);
    QFETCH(QString, url);
    QCOMPARE(KeSkyClassEntry::enterUrl(QStringLiteral("liveroom.example"), stages, envType), url);
}

// The rows take the sandbox's first lesson running now (status 0, now between its start and start
// plus minutes) and its first with status 1. The lessonId checks keep only the first match, and
// with no running lesson the data function fails.
void TestSkyClassEntry::asksTheLiveRoomService_data()
{
    QTest::addColumn<QString>("roomId");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("listener");
    QTest::addColumn<QString>("error");

    const QDateTime now = QDateTime::currentDateTime();
    LessonService::Lesson running, ended;
    for (const LessonService::Lesson &l : m_sandbox.lessons().lessons()) {
        if (l.lessonStatus == 0 && l.start <= now && now < l.start.addSecs(l.minutes * 60) && running.lessonId == 0)
            running = l;
        if (l.lessonStatus == 1 && ended.lessonId == 0)
            ended = l;
    }
    QVERIFY(running.lessonId != 0);
    QTest::newRow("student") << running.roomId << LessonService::kGroupToken << false << "";
    QTest::newRow("parent") << running.roomId << LessonService::kGroupToken << true << "";
    QTest::newRow("unknown room") << "room-1" << LessonService::kGroupToken << false
                                  << QStringLiteral("无法进入教室: 教室不存在");
    QTest::newRow("ended") << ended.roomId << LessonService::kGroupToken << false
                           << QStringLiteral("无法进入教室: 课程已结束");
    QTest::newRow("someone else's token")
        << running.roomId << "sts-1-sandbox" << false << QStringLiteral("登录已失效，请重新登录后再进入教室");
}

// The whole road on loopback: the request as the service expects it, the
// answer as the classroom takes it.
void TestSkyClassEntry::asksTheLiveRoomService()
{
    // roomId.mid(5) drops the five characters of room-, so room-880004 gives 880004. The teacher
    // is checked against both the launch service's rule and the sandbox's room, and the ports
    // against initTestCase.
    QFETCH(QString, roomId);
    QFETCH(QString, token);
    QFETCH(bool, listener);
    QFETCH(QString, error);
    const QString argument = QStringLiteral("appurl://?roomId=%1&userId=10086&userRole=%2&nickName=Lin&token=%3")
                                 .arg(roomId, listener ? "3" : "1", token);
    const KeSkyClassEntry e = KeSkyClassEntry::fromArguments({ argument });
    QVERIFY2(e.isValid(), qPrintable(e.error));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_sandbox.port());
    const KeLiveRoomLaunch l = e.fetchLaunch(KeSkyClassEntry::enterUrl(host, QString(), QString()), 10000);
    QCOMPARE(l.error, error);
    if (!error.isEmpty())
        return;
    const QString lessonId = roomId.mid(5);
    QCOMPARE(l.roomId, lessonId);
    QCOMPARE(l.teacher.m_userId, QString::number(LaunchService::teacherIdOf(lessonId.toLongLong())));
    QCOMPARE(l.teacher.m_userId, m_sandbox.teacherOfRoom(l.roomId));
    QCOMPARE(l.address, QStringLiteral("127.0.0.1"));
    QCOMPARE(l.port, 7122);
    QCOMPARE(l.udpPort, 7120);
    QCOMPARE(l.listener, listener);
    // The classroom's service requests go with an account token the sandbox knows.
    QVERIFY(!m_sandbox.accounts().ownerOf(l.token.toStdString()).empty());
    // A listener never takes the student's place in the room.
    if (listener)
        QVERIFY(l.selfId.startsWith("10086") && l.selfId.size() == 7);
    else
        QCOMPARE(l.selfId, QStringLiteral("10086"));
}

// fetchLaunch uses its default timeout here. A port nothing listens on must give the same message
// as status 0 in answers.
void TestSkyClassEntry::noServiceSaysSo()
{
    // A port that was just free: nothing answers there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const KeSkyClassEntry e = KeSkyClassEntry::fromArguments({ kGood });
    const KeLiveRoomLaunch l
        = e.fetchLaunch(KeSkyClassEntry::enterUrl(QStringLiteral("127.0.0.1:%1").arg(port), QString(), QString()));
    QCOMPARE(l.error, QStringLiteral("无法连接课堂服务，请检查网络后重试"));
}

// An answer past the cap is given up, not held whole.
void TestSkyClassEntry::answerPastTheCapIsUnreadable()
{
    // The pad alone is kMaxAnswerBytes long, so the whole body passes the cap. The error must
    // equal that of an empty 200 answer, and the service must see exactly one request, so nothing
    // is retried.
    ScriptedHttpServer service;
    QVERIFY(service.listen());
    service.setJson(KeSkyClassEntry::kEnterPath,
        R"({"code":1,"message":"busy","pad":")" + QByteArray(int(KeSkyClassEntry::kMaxAnswerBytes), 'x') + "\"}");
    const KeSkyClassEntry e = KeSkyClassEntry::fromArguments({ kGood });
    const QString url
        = KeSkyClassEntry::enterUrl(QStringLiteral("127.0.0.1:%1").arg(service.port()), QString(), QString());
    QCOMPARE(e.fetchLaunch(url).error, e.launchFromAnswer(200, QByteArray()).error);
    QCOMPARE(service.requests().size(), 1);
}

// The two room-1 rows share one argument, so only the host in the run configuration decides
// between the room's refusal and the connection message.
void TestSkyClassEntry::programRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("service"); // the run configuration names the sandbox, or a closed port
    QTest::addColumn<QString>("reason");
    const QString token = QString::fromLatin1(LessonService::kGroupToken);
    QTest::newRow("no argument") << QStringList() << true << QStringLiteral("缺少进入教室的参数");
    QTest::newRow("not an appurl") << QStringList { "roomId=room-880004" } << true
                                   << QStringLiteral("进入教室的参数有误: 不是 appurl://? 开头");
    QTest::newRow("room refused") << QStringList { "appurl://?roomId=room-1&userId=10086&userRole=1&token=" + token }
                                  << true << QStringLiteral("无法进入教室: 教室不存在");
    QTest::newRow("nothing answers") << QStringList { "appurl://?roomId=room-1&userId=10086&userRole=1&token=" + token }
                                     << false << QStringLiteral("无法连接课堂服务，请检查网络后重试");
}

// The real program, as the client starts it: exit code 2 and the reason as
// the last line of standard error, which the client shows.
void TestSkyClassEntry::programRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, service);
    QFETCH(QString, reason);
    TestEnv env;
    quint16 port = m_sandbox.port();
    // The probe is destroyed at the closing brace, so the port it found is free and nothing
    // answers when the program runs.
    if (!service) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    // The Hosts section names the live-room host, either the sandbox or the closed probe port, for
    // the program to ask.
    env.writeFile(
        QStringLiteral("app/Dezed.dll"), QStringLiteral("[Hosts]\nliveroom=127.0.0.1:%1\n").arg(port).toUtf8());
    // The arguments go to the program here, since skyclass takes its appurl from its arguments and
    // not from a launch file.
    const LiveRoomEnd end = runToItsEnd(env, QStringLiteral("skyclass"), arguments);
    QVERIFY(end.finished);
    QCOMPARE(end.status, QProcess::NormalExit);
    QCOMPARE(end.code, 2);
    const QStringList &lines = end.errorLines;
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(), reason);
    // Nothing from qrc:/ may appear in standard error, so the refusal must come before any window
    // is made.
    QVERIFY2(!lines.join('\n').contains(QLatin1String("qrc:/")), qPrintable(lines.join('\n')));
}

QTEST_GUILESS_MAIN(TestSkyClassEntry)
#include "tst_skyclassentry.moc"
