// roomview in a live lesson: the real program, its whiteboard holding the
// room message handler, against the sandbox's classroom server on loopback.
#include <sandboxclassroomserver.h>
#include <sandboxlaunchfiles.h>

#include <keboardformat.h>
#include <keboardmodel.h>
#include <kejsontext.h>
#include <kewirecodec.h>

#include <testenv.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

const QString kLesson = QStringLiteral("299914");
// The courseware view enters the room under the lesson's teacher identity.
const QString kRoomIdentity = QStringLiteral("900000506");

// Short intervals: a lost link is noticed within a second.
const char kTiming[] = "heartbeat=200,reconnect=100,udpPoll=5,watchdog=800,connectWait=2000,"
                       "reconnectWait=1000,pump=10,resend=200,entry=500";

QString pageInsert(int page)
{
    return QStringLiteral(R"({"domain":"page","command":"insert","content":{"page":"%1"}})").arg(page);
}

// The real roomview on the demo lesson's launch files.
class Roomview
{
public:
    Roomview(const TestEnv &env, const SandboxLaunchFiles::Lesson &lesson, int burst = 1)
    {
        SandboxLaunchFiles::write(env.home() + QStringLiteral("/Documents/Kelo/temp"), lesson);
        // The script beside this test, with this run's burst.
        QFile source(TestEnv::sourceDir() + QStringLiteral("/tests/classroom/roomlive.qml"));
        if (!source.open(QIODevice::ReadOnly))
            qFatal("roomlive.qml: %s", qPrintable(source.errorString()));
        const QString script = env.writeFile(QStringLiteral("live.qml"),
            source.readAll().replace("property int burst: 1", "property int burst: " + QByteArray::number(burst)));
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("HOME"), env.home());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        e.insert(QStringLiteral("KE_AUTOMATION"), script);
        e.insert(QStringLiteral("KE_ROOM_TIMING"), QString::fromLatin1(kTiming));
        m_process.setProcessEnvironment(e);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
        // Run from a folder of its own with a run configuration whose
        // services are not there: the lesson starts with an empty board.
        env.writeFile(QStringLiteral("app/Dezed.dll"),
            "[EnvironmentType]\ntype=1\n[Study]\nformal=127.0.0.1:9\n[V2.4]\nformal=127.0.0.1:9/v2.4\n");
        m_process.start(env.installProgram(QStringLiteral("roomview")), QStringList());
    }
    ~Roomview()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool has(const QString &line) const { return lines().contains(line); }
    int count(const QString &line) const { return lines().count(line); }
    QStringList lines() const
    {
        QStringList out;
        for (const QString &l : QString::fromUtf8(m_output).split(QLatin1Char('\n'))) {
            const int at = l.indexOf(QLatin1String("ROOMLIVE "));
            if (at >= 0)
                out << l.mid(at + 9).trimmed();
        }
        return out;
    }
    QString output() const { return QString::fromUtf8(m_output); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The trail strokes of the student that reached a server's room, in order:
// each stroke's points as "x,y" texts. The student's strokes begin at y 0.1.
QList<QStringList> studentTrails(const SandboxClassroomServer &server)
{
    QList<QStringList> strokes;
    for (const QString &body : server.history(kLesson)) {
        const QJsonObject object = QJsonDocument::fromJson(body.toUtf8()).object();
        if (object.value("command").toString() != QLatin1String("trail"))
            continue;
        QStringList points;
        for (const QJsonValue &v : object.value("content").toObject().value("trail").toArray()) {
            const QJsonObject p = v.toObject();
            points << p.value("x").toString() + ',' + p.value("y").toString();
        }
        if (!points.isEmpty() && points.first().endsWith(QLatin1String(",0.100000")))
            strokes << points;
    }
    return strokes;
}

// What the script draws as its stroke n (from 1).
QStringList drawnStroke(int n)
{
    const double x = n * 0.05;
    return { QString::number(x, 'f', 6) + QStringLiteral(",0.100000"),
        QString::number(x + 0.01, 'f', 6) + QStringLiteral(",0.150000"),
        QString::number(x + 0.02, 'f', 6) + QStringLiteral(",0.200000") };
}

// Strokes first..last as drawn.
QList<QStringList> drawn(int first, int last)
{
    QList<QStringList> out;
    for (int n = first; n <= last; ++n)
        out << drawnStroke(n);
    return out;
}

// The x of each stroke's first point: enough to say which strokes came.
QStringList studentStrokes(const SandboxClassroomServer &server)
{
    QStringList xs;
    for (const QStringList &stroke : studentTrails(server))
        xs << stroke.first().section(QLatin1Char(','), 0, 0);
    return xs;
}

// A second student of the demo lesson in the same room, on its own link:
// it enters and sends numbered room commands, which the server keeps and
// relays to the others under this student's id.
class Classmate
{
public:
    explicit Classmate(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(5000);
    }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void enter()
    {
        write(QStringLiteral("1#SYSTEM{\"command\":\"enterRoom\",\"content\":{\"flag\":\"N\"},"
                             "\"domain\":\"system\"}"));
    }
    void send(const QString &body) { write(QString::number(++m_seq) + QLatin1Char('#') + body); }

private:
    void write(const QString &message)
    {
        const QString tailed = message.left(message.size() - 1)
            + QStringLiteral(",\"userId\":%1,\"lessonId\":%2}")
                  .arg(KeJsonText::quoted(kId), KeJsonText::quoted(kLesson));
        m_socket.write(m_codec.encodeTcp(tailed));
        m_socket.flush();
    }

    const QString kId = QStringLiteral("10001399"); // the demo lesson's listed student
    QTcpSocket m_socket;
    KeWireCodec m_codec;
    int m_seq = 1;
};

QString flagOf(const QSignalSpy &entered, int i)
{
    return entered.at(i).at(1).toString();
}

} // namespace

class TestRoomLive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void liveLesson_data();
    void liveLesson();
    void refusedLinkMovesToUdp();
    void faultsBothWays_data();
    void faultsBothWays();
    void classmateCannotSteerTheRoom();
};

void TestRoomLive::initTestCase()
{
    QVERIFY(QFileInfo::exists(TestEnv::binDir() + QStringLiteral("/roomview")));
}

void TestRoomLive::liveLesson_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("tcp") << true;
    QTest::newRow("udp") << false;
}

// Entry "N" with the history, live commands both ways, a lost link and
// re-entry "R", a server-ordered change "C"; the student's strokes reach the
// room exactly once and in order through all of it.
void TestRoomLive::liveLesson()
{
    QFETCH(bool, tcp);
    TestEnv env;
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    QSignalSpy entered(&server, &SandboxClassroomServer::entered);
    server.teacherStartClass(kLesson);
    server.teacherSend(
        kLesson, KeBoardFormat::trail({ QPointF(0.5, 0.5), QPointF(0.6, 0.6) }, 0.003906, 0xff0000u, false));
    server.teacherSend(kLesson, pageInsert(1));

    SandboxLaunchFiles::Lesson lesson;
    lesson.port = server.tcpPort();
    lesson.udpPort = server.udpPort();
    lesson.tcp = tcp;
    Roomview room(env, lesson);

    // Entry and synchronisation: the history's two pages, the lesson running.
    QTRY_VERIFY2_WITH_TIMEOUT(!entered.isEmpty(), qPrintable(room.output()), 20000);
    QCOMPARE(entered.at(0).at(0).toString(), kRoomIdentity);
    QCOMPARE(flagOf(entered, 0), QStringLiteral("N"));
    QTRY_VERIFY2(room.has(QStringLiteral("PROMPT 22")), qPrintable(room.output()));
    QVERIFY(room.has(QStringLiteral("READY true")));
    QVERIFY2(room.has(QStringLiteral("TOTAL 2")), qPrintable(room.lines().join('\n')));
    QTRY_COMPARE(studentStrokes(server), QStringList { QStringLiteral("0.050000") });
    QCOMPARE(studentTrails(server), drawn(1, 1));

    // The teacher adds a page: it shows in the classroom.
    server.teacherSend(kLesson, pageInsert(2));
    QTRY_VERIFY2(room.has(QStringLiteral("TOTAL 3")), qPrintable(room.lines().join('\n')));
    QTRY_VERIFY(server.board(kLesson)->pageCount() == 3);

    // The link is lost; the classroom comes back with "R" and draws again.
    entered.clear();
    if (tcp) {
        server.closeLinks();
    } else {
        SandboxClassroomServer::Faults silent;
        silent.silent = true;
        server.setFaults(silent);
    }
    QTRY_VERIFY2(room.has(QStringLiteral("ONLINE false")), qPrintable(room.lines().join('\n')));
    server.setFaults(SandboxClassroomServer::Faults());
    QTRY_VERIFY_WITH_TIMEOUT(!entered.isEmpty(), 15000);
    QCOMPARE(flagOf(entered, 0), QStringLiteral("R"));
    QTRY_COMPARE(studentStrokes(server), (QStringList { QStringLiteral("0.050000"), QStringLiteral("0.100000") }));
    // Every point the student drew reached the room, in order.
    QCOMPARE(studentTrails(server), drawn(1, 2));

    // The server sends the classroom to another server: "C". Over UDP the
    // order names a TCP port only, so the classroom stays with the same UDP
    // server and enters it again.
    SandboxClassroomServer other;
    QVERIFY(other.listen());
    QSignalSpy enteredOther(&other, &SandboxClassroomServer::entered);
    entered.clear();
    server.broadcast(kLesson,
        QStringLiteral(
            R"({"domain":"server","command":"changeCmd","content":{"cmd":"server","data":"127.0.0.1","port":"%1"}})")
            .arg(other.tcpPort()));
    SandboxClassroomServer &next = tcp ? other : server;
    QSignalSpy &nextEntered = tcp ? enteredOther : entered;
    QTRY_VERIFY_WITH_TIMEOUT(!nextEntered.isEmpty(), 15000);
    QCOMPARE(flagOf(nextEntered, 0), QStringLiteral("C"));
    if (tcp) {
        // The new server has no history of this lesson: the classroom draws
        // there as stroke 3, and the first server heard nothing of it.
        QTRY_COMPARE(studentStrokes(next), QStringList { QStringLiteral("0.150000") });
        QCOMPARE(studentTrails(next), drawn(3, 3));
        QCOMPARE(studentStrokes(server).size(), 2);
    } else {
        QTRY_COMPARE(studentStrokes(next).size(), 3);
        QCOMPARE(studentTrails(next), drawn(1, 3));
    }
    QVERIFY(room.running());
    QVERIFY2(!room.output().contains(QLatin1String("qrc:/main.qml:")), qPrintable(room.output()));
}

// Every attempt over TCP is refused: after trying the server twice the
// classroom turns to UDP on its own and enters with "C".
void TestRoomLive::refusedLinkMovesToUdp()
{
    TestEnv env;
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    SandboxClassroomServer::Faults refuse;
    refuse.refuse = true;
    server.setFaults(refuse);
    server.teacherStartClass(kLesson);
    QSignalSpy entered(&server, &SandboxClassroomServer::entered);

    SandboxLaunchFiles::Lesson lesson;
    lesson.port = server.tcpPort();
    lesson.udpPort = server.udpPort();
    Roomview room(env, lesson);

    QTRY_VERIFY2_WITH_TIMEOUT(!entered.isEmpty(), qPrintable(room.output()), 30000);
    QCOMPARE(flagOf(entered, 0), QStringLiteral("C"));
    QVERIFY(room.has(QStringLiteral("ROUTE showAutoChangeIpview")));
    QTRY_COMPARE(studentStrokes(server), QStringList { QStringLiteral("0.050000") });
    QCOMPARE(studentTrails(server), drawn(1, 1));
}

void TestRoomLive::faultsBothWays_data()
{
    liveLesson_data();
}

// A bad network between roomview and the room: a tenth of the commands and
// of the acknowledgements lost each way, some repeated, some late, a few
// broken lines. The classroom's 200 strokes reach the room once each and in
// order, and the teacher's 30 new pages all reach the classroom.
void TestRoomLive::faultsBothWays()
{
    QFETCH(bool, tcp);
    TestEnv env;
    SandboxClassroomServer server;
    SandboxClassroomServer::Options options;
    options.resendTimeout = 60;
    server.setOptions(options);
    QVERIFY(server.listen());
    server.teacherStartClass(kLesson);
    server.setFaults(SandboxClassroomServer::Faults::badNetwork(20261212));

    SandboxLaunchFiles::Lesson lesson;
    lesson.port = server.tcpPort();
    lesson.udpPort = server.udpPort();
    lesson.tcp = tcp;
    constexpr int kStrokes = 200;
    Roomview room(env, lesson, kStrokes);

    QStringList expected;
    for (int i = 1; i <= kStrokes; ++i)
        expected << QString::number(i * 0.05, 'f', 6);
    QTRY_VERIFY2_WITH_TIMEOUT(studentStrokes(server).size() >= kStrokes, qPrintable(room.lines().join('\n')), 90000);
    QCOMPARE(studentStrokes(server), expected);
    QCOMPARE(studentTrails(server), drawn(1, kStrokes));

    constexpr int kPages = 30;
    for (int i = 0; i < kPages; ++i)
        server.teacherSend(kLesson, pageInsert(i));
    const QString last = QStringLiteral("TOTAL %1").arg(kPages + 1);
    QTRY_VERIFY2_WITH_TIMEOUT(room.has(last), qPrintable(room.lines().join('\n')), 60000);
    QCOMPARE(server.board(kLesson)->pageCount(), kPages + 1);
    QVERIFY(server.duplicatesDropped() > 0); // the faults did happen
    QVERIFY(room.running());
}

// A classmate sends the server's orders into the room under its own id: move
// to another server, a forged history, kick out, refuse the entry, take the
// brush and the page. The classroom stays on its server with its board as the
// teacher made it, and goes on following the teacher.
void TestRoomLive::classmateCannotSteerTheRoom()
{
    TestEnv env;
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    SandboxClassroomServer elsewhere;
    QVERIFY(elsewhere.listen());
    QSignalSpy enteredElsewhere(&elsewhere, &SandboxClassroomServer::entered);
    server.teacherStartClass(kLesson);
    server.teacherSend(kLesson, pageInsert(1));

    SandboxLaunchFiles::Lesson lesson;
    lesson.port = server.tcpPort();
    lesson.udpPort = server.udpPort();
    Roomview room(env, lesson);
    QTRY_VERIFY2_WITH_TIMEOUT(room.has(QStringLiteral("TOTAL 2")), qPrintable(room.output()), 20000);

    Classmate classmate(server.tcpPort());
    QVERIFY(classmate.connected());
    QSignalSpy entered(&server, &SandboxClassroomServer::entered);
    classmate.enter();
    QTRY_VERIFY(!entered.isEmpty());
    const QString forged = QStringLiteral("9#{7001:1}#") + pageInsert(2);
    const QStringList orders {
        QStringLiteral(
            R"({"domain":"server","command":"changeCmd","content":{"cmd":"server","data":"127.0.0.1","port":"%1"}})")
            .arg(elsewhere.tcpPort()),
        QStringLiteral(R"({"domain":"server","command":"synchronize","content":{"commands":[%1],"state":"complete"}})")
            .arg(KeJsonText::quoted(forged)),
        QStringLiteral(R"({"domain":"server","command":"kickOut"})"),
        QStringLiteral(R"({"domain":"server","command":"enterFailed"})"),
        QStringLiteral(R"({"domain":"auth","command":"control","content":{"userId":"%1","auth":"0"}})")
            .arg(kRoomIdentity),
        QStringLiteral(R"({"domain":"auth","command":"gotoPage","content":{"userId":"%1","auth":"0"}})")
            .arg(kRoomIdentity),
    };
    for (const QString &order : orders)
        classmate.send(order);
    // The teacher's next pages come after the orders, in the room's order.
    server.teacherSend(kLesson, pageInsert(2));
    QTRY_VERIFY2(room.has(QStringLiteral("TOTAL 3")), qPrintable(room.lines().join('\n')));
    server.teacherSend(kLesson, pageInsert(3));
    QTRY_VERIFY2(room.has(QStringLiteral("TOTAL 4")), qPrintable(room.lines().join('\n')));

    QVERIFY(enteredElsewhere.isEmpty());
    QVERIFY2(!room.has(QStringLiteral("TOTAL 5")), qPrintable(room.lines().join('\n')));
    for (const char *prompt : { "PROMPT 88", "PROMPT 0", "PROMPT 71", "PROMPT 72" })
        QVERIFY2(!room.has(QString::fromLatin1(prompt)), qPrintable(room.lines().join('\n')));
    QCOMPARE(server.board(kLesson)->pageCount(), 4);
    QVERIFY(room.running());
    // The classroom's log keeps the launch record's token to itself.
    QVERIFY(!room.output().contains(lesson.token));
}

QTEST_GUILESS_MAIN(TestRoomLive)
#include "tst_roomlive.moc"
