/*
 * Runs real SocketHandler classrooms against sandbox classroom servers in the same process, over
 * loopback TCP and UDP, and checks entry, synchronisation, reconnection, server rotation, delivery
 * under injected faults, scripted and teaching teachers, raised hands, the sandbox's HTTP room
 * controls and the lesson schedule. Each test builds its own servers and Classroom objects, calls
 * newConnect, and then waits with QTRY until the handler's state and signals and the server's
 * history, boards and room state agree. The Classroom helper owns the launch data and room state
 * that its handler points into, and shortens the handler's timers so that reconnections and
 * resends happen within the test timeouts.
 */
#include <lessonservice.h>
#include <roomcontrolservice.h>
#include <sandboxclassroomserver.h>
#include <sandboxmediarelay.h>
#include <sandboxmediateacher.h>
#include <sandboxroomteachers.h>
#include <sandboxserver.h>

#include <keboardformat.h>
#include <keboardmodel.h>
#include <kemediaconfig.h>
#include <keroomcommands.h>
#include <ketcpsocket.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {

// The lesson every Classroom joins unless given another; teacherOf in teachingOptions names a
// teacher for this lesson only.
const QString kLesson = QStringLiteral("299914");

// One classroom with its own launch parameters and room state.
struct Classroom
{
    // The handler points at data and room, so handler is declared last and is therefore destroyed
    // first, while both still exist.
    StudentData data;
    TemporaryParameter room;
    std::unique_ptr<SocketHandler> handler;

    // Fills the launch parameters from the given server's ports; the user type is always TEA and
    // the teacher 7001, unless a test changes m_teacher afterwards and before connecting.
    Classroom(const QString &userId, const SandboxClassroomServer &server, bool tcp, const QString &lesson = kLesson)
    {
        data.m_selfStudent.m_userId = userId;
        data.m_selfStudent.m_type = QStringLiteral("TEA");
        data.m_teacher.m_userId = QStringLiteral("7001");
        data.m_lessonId = lesson;
        data.m_serverAddress = QStringLiteral("127.0.0.1");
        data.m_port = server.tcpPort();
        data.m_udpPort = server.udpPort();
        // Picks TCP or UDP for the first connection; the server rotation can change it later.
        data.m_isTcpProtocol = tcp;
        data.m_logTime = QStringLiteral("2026-12-12 10:00:00");
        data.m_userName = QStringLiteral("student");
        // The handler reads the room's server list when it is built, as rotationAndProtocolToggle
        // shows, so data and room are filled first.
        handler = std::make_unique<SocketHandler>(&data, &room);
        // Short heartbeat, reconnect, polling and wait timers, plus a short pump, resend and entry
        // timeout, keep every retry within the QTRY timeouts.
        KeTCPSocket::Intervals i;
        i.heartbeat = 200;
        i.reconnect = 50;
        i.udpPoll = 2;
        i.udpWatchdog = 600;
        i.connectWait = 2000;
        i.reconnectWait = 1000;
        handler->socket()->setIntervals(i);
        handler->setPumpInterval(10);
        handler->setResendTimeout(60);
        handler->setEntryTimeout(300);
    }
    // Lets a test write a->method() on the handler while still reaching the launch data and room
    // state as a.data and a.room.
    SocketHandler *operator->() const { return handler.get(); }
};

// Builds a two-point trail for index i; the positions repeat every 97 and 89 indices, but the
// colour term adds i, so strokes for different i differ. For i = 1 the trail starts at (0.01,
// 0.01).
QString stroke(int i)
{
    const double x = (i % 97) / 100.0;
    const double y = (i % 89) / 100.0;
    return KeBoardFormat::trail({ QPointF(x, y), QPointF(x + 0.01, y + 0.02) }, 0.003906, 0x112233u + i, false);
}

} // namespace

// Each slot runs one scenario with its own servers and classrooms, all destroyed when the slot
// returns.
class TestClassroomServer : public QObject
{
    Q_OBJECT
private slots:
    void liveLesson_data();
    void liveLesson();
    void rotationAndProtocolToggle();
    void thousandCommandsUnderFaults_data();
    void thousandCommandsUnderFaults();
    void hostileClassroomDoesNotStopTheRoom();
    void scriptedTeacherRunsTheLesson();
    void teacherTeachesTheLesson();
    void handsUpAnswered_data();
    void handsUpAnswered();
    void roomControlOverHttp();
    void endedLessonLeavesTheSchedule();
};

void TestClassroomServer::liveLesson_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("tcp") << true;
    QTest::newRow("udp") << false;
}

// Entry "N", synchronisation, commands both ways, a drop with "R", a change
// of server with "C".
void TestClassroomServer::liveLesson()
{
    QFETCH(bool, tcp);
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    // Each emission carries the entry code as argument 1: N for a first entry, R after a drop, C
    // after a change of server.
    QSignalSpy entered(&server, &SandboxClassroomServer::entered);

    // History before anyone is there: the teacher starts and draws.
    server.teacherStartClass(kLesson);
    server.teacherSend(kLesson, stroke(1));

    // Entering after the history exists, the classroom can only learn of the start and the stroke
    // through synchronisation.
    Classroom a(QStringLiteral("900000506"), server, tcp);
    QSignalSpy codes(a.handler.get(), &SocketHandler::sigEnterOrSync);
    a->socket()->newConnect();
    QTRY_VERIFY(a->isInRoom());
    QCOMPARE(entered.at(0).at(1).toString(), QStringLiteral("N"));
    // Both code 1 and code 2 must have been emitted on the entry-or-sync signal by the time the
    // classroom is in the room.
    QVERIFY(codes.contains(QVariantList { 1 }));
    QVERIFY(codes.contains(QVariantList { 2 }));
    QVERIFY(a->lessonStarted()); // learned from the history
    // No wait is needed: the one history stroke is already on the current page once the classroom
    // is in the room.
    QCOMPARE(a->board()->currentPage().messages.size(), 1);

    // Live, both ways.
    QSignalSpy lines(a.handler.get(), &SocketHandler::sigDrawLine);
    server.teacherSend(kLesson, stroke(2));
    QTRY_COMPARE(lines.size(), 1);
    a->sendLocalMessage(stroke(3), true, false);
    a->addPage();
    // Start, strokes 1, 2 and 3 and the new page make five history entries, with the classroom's
    // stroke at index 3.
    QTRY_COMPARE(server.history(kLesson).size(), 5);
    QCOMPARE(server.history(kLesson).at(3), stroke(3));
    // The server applied the classroom's page as well, so its board must end up equal to the
    // classroom's.
    QTRY_VERIFY(server.board(kLesson)->sameBoard(*a->board()));

    // A second classroom gets all of it by synchronisation.
    Classroom b(QStringLiteral("8001"), server, tcp);
    b->socket()->newConnect();
    QTRY_VERIFY(b->isInRoom());
    // Checked without waiting: entry comes only after synchronisation, so b's board already
    // matches a's.
    QVERIFY(b->board()->sameBoard(*a->board()));

    // The link drops; the classroom comes back with "R" and goes on.
    entered.clear();
    // Over TCP the server closes the links; over UDP it goes silent until the classroom reports
    // itself offline, then answers again.
    if (tcp) {
        server.closeLinks();
    } else {
        SandboxClassroomServer::Faults silent;
        silent.silent = true;
        server.setFaults(silent);
        QSignalSpy online(a.handler.get(), &SocketHandler::sigNetworkOnline);
        QTRY_VERIFY(online.contains(QVariantList { false }));
        server.setFaults(SandboxClassroomServer::Faults());
    }
    QTRY_VERIFY(!entered.isEmpty());
    QCOMPARE(entered.first().at(1).toString(), QStringLiteral("R"));
    QTRY_VERIFY(a->isInRoom());
    a->sendLocalMessage(stroke(4), true, false);
    // The page added before the drop left b on a fresh page, so a's new stroke is its only
    // message.
    QTRY_VERIFY(b->board()->currentPage().messages.size() == 1);
    QTRY_VERIFY(b->board()->sameBoard(*a->board()));
    // The reconnection must not have resent anything the server already had.
    QCOMPARE(server.duplicatesDropped(), 0);

    // The server sends the classroom elsewhere: a deliberate change, "C".
    SandboxClassroomServer other;
    QVERIFY(other.listen(0, tcp ? 0 : 0));
    QSignalSpy enteredOther(&other, &SandboxClassroomServer::entered);
    // Taken before the change, so the later check shows the change was not counted as a drop.
    const int drops = a->dropCount();
    // A changeCmd with cmd server sends the classroom to the given address and TCP port.
    server.broadcast(kLesson,
        QStringLiteral("{\"domain\":\"server\",\"command\":\"changeCmd\",\"content\":{\"cmd\":\"server\","
                       "\"data\":\"127.0.0.1\",\"port\":\"%1\"}}")
            .arg(other.tcpPort()));
    if (tcp) {
        QTRY_VERIFY(!enteredOther.isEmpty());
        QCOMPARE(enteredOther.first().at(1).toString(), QStringLiteral("C"));
    } else {
        // Over UDP the change keeps the UDP port: the same server sees "C".
        entered.clear();
        QTRY_VERIFY(!entered.isEmpty());
        QCOMPARE(entered.first().at(1).toString(), QStringLiteral("C"));
    }
    // A deliberate change leaves the drop count as it was.
    QCOMPARE(a->dropCount(), drops);
    QTRY_VERIFY(a->isInRoom());
}

// Three losses in a row move the classroom to the next server; after every
// server was tried over TCP, the same round goes over UDP.
void TestClassroomServer::rotationAndProtocolToggle()
{
    SandboxClassroomServer s1, s2;
    QVERIFY(s1.listen());
    QVERIFY(s2.listen());
    // refuse turns the TCP connections away; the UDP entry on s2 still succeeds, as the end of the
    // test shows.
    SandboxClassroomServer::Faults refuse;
    refuse.refuse = true;
    s1.setFaults(refuse);
    s2.setFaults(refuse);
    QSignalSpy enteredUdp(&s2, &SandboxClassroomServer::entered);

    // Both servers listen on 127.0.0.1; the second is listed under the name
    // "localhost" so that the rotation can tell them apart by address.
    Classroom a(QStringLiteral("900000506"), s1, true);
    // The first handler is dropped so that a new one is built from the edited server list.
    a.handler.reset();
    a.room.m_serverList
        = { QVariantMap { { "ip", "localhost" }, { "port", s2.tcpPort() }, { "udpPort", s2.udpPort() } } };
    a.handler = std::make_unique<SocketHandler>(&a.data, &a.room);
    QCOMPARE(a.room.m_serverList.size(), 2); // the launch server is added last
    // Only reconnect and UDP polling are shortened; the new handler keeps the other default timers
    // and timeouts.
    KeTCPSocket::Intervals i;
    i.reconnect = 30;
    i.udpPoll = 2;
    a->socket()->setIntervals(i);
    a->setPumpInterval(10);

    QSignalSpy result(a.handler.get(), &SocketHandler::autoChangeIpResult);
    a->socket()->newConnect();
    // The rotation needs several reconnect rounds over both servers, hence the longer timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!enteredUdp.isEmpty(), 20000);
    QCOMPARE(enteredUdp.first().at(1).toString(), QStringLiteral("C"));
    QVERIFY(!a.data.m_isTcpProtocol);
    // The classroom ends on the server listed as localhost, and over UDP.
    QCOMPARE(a.data.m_serverAddress, QStringLiteral("localhost"));
    // Three attempts are counted in the rotation that moved the classroom.
    QCOMPARE(a->serverAttempts(), 3);
    // autoChangeIpResult carried showAutoChangeIpview at some point during the rotation.
    QVERIFY(result.contains(QVariantList { QStringLiteral("showAutoChangeIpview") }));
    QTRY_VERIFY(a->isInRoom());
}

void TestClassroomServer::thousandCommandsUnderFaults_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("tcp") << true;
    QTest::newRow("udp") << false;
}

void TestClassroomServer::thousandCommandsUnderFaults()
{
    QFETCH(bool, tcp);
    SandboxClassroomServer server;
    SandboxClassroomServer::Options options;
    // The server's resend timeout matches the 60 each Classroom sets on its handler.
    options.resendTimeout = 60;
    server.setOptions(options);
    QVERIFY(server.listen());
    Classroom a(QStringLiteral("900000506"), server, tcp);
    Classroom b(QStringLiteral("8001"), server, tcp);
    a->socket()->newConnect();
    b->socket()->newConnect();
    QTRY_VERIFY(a->isInRoom() && b->isInRoom());
    server.teacherStartClass(kLesson);
    // The class starts before the faults are on, so the start is history entry 0 and the strokes
    // follow it.
    QTRY_VERIFY(a->lessonStarted() && b->lessonStarted());

    // From here on the server injects the bad-network faults into the traffic of both classrooms.
    server.setFaults(SandboxClassroomServer::Faults::badNetwork(20261212));

    QSignalSpy bLines(b.handler.get(), &SocketHandler::sigDrawLine);
    constexpr int kCount = 1000;
    QStringList sent;
    for (int i = 0; i < kCount; ++i) {
        sent << stroke(i);
        a->sendLocalMessage(sent.last(), true, false);
    }
    // Done only when b has seen every stroke, a has nothing queued and its last send is
    // acknowledged; up to 90 seconds under the faults.
    QTRY_VERIFY_WITH_TIMEOUT(bLines.size() >= kCount && a->queueSize() == 0 && a->isAcknowledged(), 90000);

    const QStringList history = server.history(kLesson);
    // kCount strokes plus the start command.
    QCOMPARE(history.size(), kCount + 1);
    QCOMPARE(history.mid(1), sent); // exactly once, in order
    QCOMPARE(bLines.size(), kCount);
    for (int i = 0; i < kCount; ++i)
        QCOMPARE(bLines.at(i).at(0).toString(), sent.at(i));
    QVERIFY(server.duplicatesDropped() > 0); // the faults did happen
    QVERIFY(a->board()->sameBoard(*b->board()));
    QVERIFY(server.board(kLesson)->sameBoard(*a->board()));
    qInfo() << "duplicates dropped by the server" << server.duplicatesDropped() << "malformed"
            << server.malformedDropped();
}

void TestClassroomServer::hostileClassroomDoesNotStopTheRoom()
{
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    Classroom a(QStringLiteral("900000506"), server, true);
    a->socket()->newConnect();
    QTRY_VERIFY(a->isInRoom());
    server.teacherStartClass(kLesson);
    QTRY_VERIFY(a->lessonStarted());

    // The raw socket sends lines the server cannot use: text after AES that is not Base64, Base64
    // of broken JSON, and a 2 MiB line; the UDP socket sends a datagram that cannot be parsed.
    QTcpSocket hostile;
    hostile.connectToHost(QHostAddress(QHostAddress::LocalHost), server.tcpPort());
    QVERIFY(hostile.waitForConnected(2000));
    hostile.write("AES%%%%\n");
    hostile.write("AES" + QByteArray("1#{\"no\":").toBase64() + "\n");
    hostile.write(QByteArray(2 * 1024 * 1024, 'A')); // a line without end
    hostile.write("\n");
    QUdpSocket udp;
    udp.writeDatagram(QByteArray("\xff\xff garbage"), QHostAddress(QHostAddress::LocalHost), server.udpPort());
    hostile.flush();
    // At least two of these must be counted as malformed; the exact count is not fixed.
    QTRY_VERIFY(server.malformedDropped() >= 2);

    // The room still works: a's stroke joins the start, making two history entries.
    a->sendLocalMessage(stroke(5), true, false);
    QTRY_COMPARE(server.history(kLesson).size(), 2);
}

void TestClassroomServer::scriptedTeacherRunsTheLesson()
{
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    // A nonzero value turns the scripted teacher on; 0 at the end turns it off so the boards can
    // settle before they are compared.
    server.setScriptedTeacher(20);
    Classroom a(QStringLiteral("900000506"), server, false);
    QSignalSpy lines(a.handler.get(), &SocketHandler::sigDrawLine);
    a->socket()->newConnect();
    QTRY_VERIFY(a->lessonStarted());
    QTRY_VERIFY(lines.size() >= 3);
    // The scripted teacher is not among the online users; only the classroom is.
    QCOMPARE(server.online(kLesson), QStringList { QStringLiteral("900000506") });
    // Strokes, a circle, a triangle, the eraser over the last stroke, and
    // the next page.
    const auto kinds = [&server] {
        QSet<QString> seen;
        for (const QString &body : server.history(kLesson)) {
            const QJsonObject o = QJsonDocument::fromJson(body.toUtf8()).object();
            QString kind = o.value("command").toString();
            if (kind == QLatin1String("trail") && o.value("content")["type"].toString() == QLatin1String("eraser"))
                kind = QStringLiteral("eraser");
            if (o.value("domain").toString() == QLatin1String("page"))
                kind = QStringLiteral("page ") + kind;
            seen << kind;
        }
        return seen;
    };
    const QSet<QString> all { "trail", "ellipse", "polygon", "eraser", "page insert" };
    QTRY_VERIFY_WITH_TIMEOUT(kinds().contains(all), 10000);
    QTRY_VERIFY(a->board()->pageCount() >= 2);
    server.setScriptedTeacher(0);
    // With the script stopped, the server's board and the classroom's must end up the same, pages
    // included.
    QTRY_VERIFY(server.board(kLesson)->sameBoard(*a->board()));
}

namespace {

const QString kTeacher = QStringLiteral("900000004");
const QString kStudent = QStringLiteral("10086");

// Server options for the teaching tests: kTeacher teaches kLesson only, the pen is granted at step
// 2 and taken back at step 4, the lesson ends after 6 steps, and the answer delay for raised hands
// is 0.
SandboxClassroomServer::Options teachingOptions()
{
    SandboxClassroomServer::Options o;
    o.teacherOf = [](const QString &lessonId) {
        return lessonId == kLesson ? kTeacher : QString();
    };
    o.teaching = true;
    o.penGrantStep = 2;
    o.penTakeStep = 4;
    o.lessonSteps = 6;
    o.handsUpAnswerMs = 0;
    return o;
}

// Builds a raised-hand control message for uid with the given type: req, cancel, or an answer such
// as agree.
QString handsUp(const QString &uid, const QString &type)
{
    return QStringLiteral(R"({"domain":"control","command":"handsUp","content":{"groupId":3,"uid":"%1","type":"%2"}})")
        .arg(uid, type);
}

// The teacher's answers to raised hands in the room's history: uid -> types.
QMultiMap<QString, QString> answers(const SandboxClassroomServer &server)
{
    QMultiMap<QString, QString> out;
    for (const QString &body : server.history(kLesson)) {
        const QJsonObject o = QJsonDocument::fromJson(body.toUtf8()).object();
        const QJsonObject c = o.value("content").toObject();
        // Requests and cancellations are sent by classrooms; every other type is counted as an
        // answer from the teacher.
        if (o.value("command").toString() == QLatin1String("handsUp") && c.value("type").toString() != "req"
            && c.value("type").toString() != "cancel")
            out.insert(c.value("uid").toString(), c.value("type").toString());
    }
    return out;
}

} // namespace

// With teaching on, the lesson's own teacher starts the class, hands the pen
// to the student and takes it back, and ends the lesson after its steps; a
// classroom coming after the end starts a new run.
void TestClassroomServer::teacherTeachesTheLesson()
{
    SandboxClassroomServer server;
    server.setOptions(teachingOptions());
    QVERIFY(server.listen());
    QSignalSpy opened(&server, &SandboxClassroomServer::roomOpened);
    QSignalSpy finished(&server, &SandboxClassroomServer::lessonFinished);
    // Under way before anyone came: the class started and drawn on.
    server.teachBeforehand(kLesson, 3);
    // The start and three strokes make four history entries before anyone has come.
    QCOMPARE(server.history(kLesson).size(), 4);
    server.setScriptedTeacher(20);
    Classroom a(kStudent, server, true);
    QSignalSpy ended(a.handler.get(), &SocketHandler::sigStudentEndClass);
    // Set after construction and before connecting, so the classroom enters knowing the lesson's
    // own teacher instead of 7001.
    a.data.m_teacher.m_userId = kTeacher;
    a->socket()->newConnect();
    QTRY_VERIFY(a->isInRoom());
    QVERIFY(a->lessonStarted());
    QVERIFY(a->board()->currentPage().messages.size() >= 3);
    // roomOpened fires once, with the lesson and its teacher.
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0), (QVariantList { kLesson, kTeacher }));
    // The room's teacher is the one online, not the default one.
    QTRY_VERIFY(a.room.m_teacherIsOnline);

    // After the six steps the class is ended, and the end names kTeacher.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(ended.at(0).at(0).toString(), kTeacher);
    QCOMPARE(finished.size(), 1);
    // The exact bodies the teaching teacher sends: the pen granted to the student with auth 1, and
    // taken back with auth 0.
    const QString grant
        = QStringLiteral(R"({"command":"control","content":{"auth":"1","userId":"10086"},"domain":"auth"})");
    const QString take
        = QStringLiteral(R"({"command":"control","content":{"auth":"0","userId":"10086"},"domain":"auth"})");
    const QStringList history = server.history(kLesson);
    // Each is sent once, the grant before the take.
    QCOMPARE(history.count(grant), 1);
    QCOMPARE(history.count(take), 1);
    QVERIFY(history.indexOf(grant) < history.indexOf(take));
    // The classroom applied both; the pen is back with the teacher.
    QTRY_COMPARE(a->brushPermissions().value(kStudent), QStringLiteral("0"));
    // Not kept: a classroom entering later does not end at once.
    QVERIFY(!history.join('\n').contains(QLatin1String("finishClass")));

    // roomState sums up the room; an unknown lesson gives an empty object.
    QJsonObject state = server.roomState(kLesson);
    QCOMPARE(state.value("teacherId").toString(), kTeacher);
    QCOMPARE(state.value("finished").toBool(), true);
    QCOMPARE(state.value("steps").toInt(), 6);
    QVERIFY(state.value("strokes").toObject().value(kTeacher).toInt() > 0);
    QVERIFY(server.roomState(QStringLiteral("no such room")).isEmpty());

    // A new run.
    Classroom b(QStringLiteral("10087"), server, false);
    b->socket()->newConnect();
    QTRY_VERIFY(b->isInRoom());
    QTRY_VERIFY(!server.roomState(kLesson).value("finished").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(opened.size(), 1);
}

void TestClassroomServer::handsUpAnswered_data()
{
    QTest::addColumn<bool>("teaching");
    QTest::addColumn<bool>("putDown"); // cancelled before the answer
    QTest::addColumn<QStringList>("expected"); // the teacher's answers to the student
    QTest::newRow("agreed") << true << false << QStringList { "agree" };
    QTest::newRow("put down before the answer") << true << true << QStringList();
    QTest::newRow("teacher only draws") << false << false << QStringList();
}

void TestClassroomServer::handsUpAnswered()
{
    QFETCH(bool, teaching);
    QFETCH(bool, putDown);
    QFETCH(QStringList, expected);
    SandboxClassroomServer server;
    SandboxClassroomServer::Options options = teachingOptions();
    options.teaching = teaching;
    // No steps, so the lesson never ends during the test; the answer delay is 100 only with
    // teaching on.
    options.lessonSteps = 0;
    options.handsUpAnswerMs = teaching ? 100 : 0;
    server.setOptions(options);
    QVERIFY(server.listen());
    server.teacherStartClass(kLesson);
    Classroom a(kStudent, server, true);
    Classroom b(QStringLiteral("10087"), server, true);
    QSignalSpy lines(a.handler.get(), &SocketHandler::sigDrawLine);
    a->socket()->newConnect();
    b->socket()->newConnect();
    QTRY_VERIFY(a->isInRoom() && b->isInRoom());

    // The request and any cancel are both kept in the server's raised-hands list, the request
    // first.
    a->sendLocalMessage(handsUp(kStudent, "req"), true, false);
    if (putDown)
        a->sendLocalMessage(handsUp(kStudent, "cancel"), true, false);
    QTRY_COMPARE(server.handsUp(kLesson).size(), putDown ? 2 : 1);
    QCOMPARE(server.handsUp(kLesson).first(), handsUp(kStudent, "req"));
    if (teaching) {
        // A later hand is answered after the first would have been.
        b->sendLocalMessage(handsUp(QStringLiteral("10087"), "req"), true, false);
        QTRY_COMPARE(answers(server).values(QStringLiteral("10087")), QStringList { "agree" });
    } else {
        // An answer due at once would be in the history before this stroke.
        server.teacherSend(kLesson, stroke(1));
        QTRY_COMPARE(lines.size(), 1);
    }
    // Checked last: by now any answer to the student would already be in the history, either
    // before b's answer or before the stroke.
    QCOMPARE(answers(server).values(kStudent), expected);
}

// The HTTP controls of a running sandbox, on the classroom server of this thread.
void TestClassroomServer::roomControlOverHttp()
{
    SandboxServer http;
    // Discards the HTTP server's log lines.
    http.setLogSink([](const std::string &) {});
    QVERIFY(http.start(0));
    SandboxClassroomServer server;
    server.setOptions(teachingOptions());
    QVERIFY(server.listen());
    // The HTTP room controls act on this classroom server.
    http.roomControl().setClassroom(&server);
    // Media teachers join a room's channels when a classroom first enters it.
    KeMediaConfig media;
    media.relayHost = QStringLiteral("127.0.0.1");
    media.relayPort = http.mediaRelay().port();
    SandboxRoomTeachers teachers(media);
    // The media teachers watch this server, joining a room's channels when a classroom first
    // enters it.
    teachers.follow(&server, 1);
    QNetworkAccessManager net;
    const QString base = QString::fromStdString(http.baseUrl());
    // Sends one request, with an empty form body for POST, waits up to ten seconds, stores the
    // HTTP status and returns the body as a JSON object, which is empty if the body is not a JSON
    // object.
    const auto ask = [&](const QString &method, const QString &path, int *status) {
        QNetworkRequest request(QUrl(base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = method == "GET" ? net.get(request) : net.post(request, QByteArray());
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(10000);
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer;
    };
    int status = 0;
    // Without lessonId the request gets 400; an unknown lesson gets 404, and so does finishing a
    // lesson nobody has entered.
    ask("GET", "/sandbox/room", &status);
    QCOMPARE(status, 400);
    ask("GET", "/sandbox/room?lessonId=1", &status);
    QCOMPARE(status, 404);
    ask("POST", "/sandbox/room/finish?lessonId=" + kLesson, &status);
    QCOMPARE(status, 404); // nobody has entered

    server.teacherStartClass(kLesson);
    server.teacherSend(kLesson, stroke(1));
    Classroom a(kStudent, server, true);
    QSignalSpy ended(a.handler.get(), &SocketHandler::sigStudentEndClass);
    a->socket()->newConnect();
    QTRY_VERIFY(a->isInRoom());
    a->sendLocalMessage(handsUp(kStudent, "req"), true, false);
    QTRY_COMPARE(server.handsUp(kLesson).size(), 1);

    const QJsonObject room = ask("GET", "/sandbox/room?lessonId=" + kLesson, &status).value("data").toObject();
    QCOMPARE(status, 200);
    QCOMPARE(room.value("online").toArray(), QJsonArray { kStudent });
    QCOMPARE(room.value("teacherId").toString(), kTeacher);
    QVERIFY(room.value("history").toArray().contains(stroke(1)));
    QCOMPARE(room.value("handsUp").toArray(), QJsonArray { handsUp(kStudent, "req") });
    // The teacher's one stroke sent before entry is counted.
    QCOMPARE(room.value("strokes").toObject().value(kTeacher).toInt(), 1);
    QVERIFY(teachers.teaches(kLesson));
    QVERIFY(!teachers.teaches(QStringLiteral("1")));
    // The lesson's two media teachers, one for each value of the flag, must both have joined.
    QTRY_VERIFY(teachers.teacher(kLesson, false)->joined() && teachers.teacher(kLesson, true)->joined());
    const QJsonObject channels
        = ask("GET", "/sandbox/room?lessonId=" + kLesson, &status).value("data").toObject().value("media").toObject();
    // The room's media entry lists the two channels named after the lesson, each with the value 1.
    QCOMPARE(channels, (QJsonObject { { "KeloThSd" + kLesson, 1 }, { "ilive_" + kLesson, 1 } }));

    // Finishing now succeeds, and the classroom sees the end of the class.
    ask("POST", "/sandbox/room/finish?lessonId=" + kLesson, &status);
    QCOMPARE(status, 200);
    QTRY_COMPARE(ended.size(), 1);

    // The bad profile sets the bad-network drop rate, an unknown profile gets 400 and leaves the
    // faults as they were, and none clears them to zero.
    ask("POST", "/sandbox/roomFaults?profile=bad", &status);
    QCOMPARE(status, 200);
    QCOMPARE(server.faults().dropIncoming, SandboxClassroomServer::Faults::badNetwork(1).dropIncoming);
    ask("POST", "/sandbox/roomFaults?profile=worse", &status);
    QCOMPARE(status, 400);
    QCOMPARE(server.faults().dropIncoming, SandboxClassroomServer::Faults::badNetwork(1).dropIncoming);
    ask("POST", "/sandbox/roomFaults?profile=none", &status);
    QCOMPARE(status, 200);
    QCOMPARE(server.faults().dropIncoming, 0.0);

    // Without a classroom server the controls say so and do not hang.
    http.roomControl().setClassroom(nullptr);
    ask("GET", "/sandbox/room?lessonId=" + kLesson, &status);
    QCOMPARE(status, 503);
    http.stop();
}

// A lesson its teacher ends in the classroom is over for the platform too:
// the schedule lists it as ended, and the live-room service lets nobody in.
void TestClassroomServer::endedLessonLeavesTheSchedule()
{
    SandboxServer http;
    http.setLogSink([](const std::string &) {});
    QVERIFY(http.start(0));
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    // The HTTP side's lesson schedule follows lessons ended on this classroom server.
    http.followLessonEnds(&server);
    // Today's one-to-one lesson under way.
    const QDateTime now = QDateTime::currentDateTime();
    LessonService::Lesson running;
    // Picks a lesson of type 10 with status 0 whose time window contains now; if several match,
    // the last one wins.
    for (const LessonService::Lesson &l : http.lessons().lessons()) {
        if (l.lessonType == 10 && l.lessonStatus == 0 && l.start <= now && now < l.start.addSecs(l.minutes * 60))
            running = l;
    }
    // The schedule must offer such a lesson at the time of the run.
    QVERIFY(running.lessonId != 0);
    const QString lesson = QString::number(running.lessonId);
    // Looks the lesson up afresh on each call and returns -1 if the schedule no longer lists it.
    const auto status = [&] {
        for (const LessonService::Lesson &l : http.lessons().lessons()) {
            if (l.lessonId == running.lessonId)
                return l.lessonStatus;
        }
        return -1;
    };
    QNetworkAccessManager net;
    // Posts an entry request for the lesson's room with the group token header and returns the
    // reply's message text.
    const auto enter = [&] {
        QNetworkRequest request(QUrl(QString::fromStdString(http.baseUrl()) + "/v1.0.0/openapi/room/enter"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("corvana-ruz-token", QByteArray(LessonService::kGroupToken));
        QNetworkReply *reply = net.post(request, QJsonDocument(QJsonObject { { "roomId", running.roomId } }).toJson());
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(10000);
        const QString message = QJsonDocument::fromJson(reply->readAll()).object().value("message").toString();
        reply->deleteLater();
        return message;
    };
    QCOMPARE(enter(), QStringLiteral("success"));

    Classroom a(kStudent, server, true, lesson);
    QSignalSpy ended(a.handler.get(), &SocketHandler::sigStudentEndClass);
    a->socket()->newConnect();
    QTRY_VERIFY(a->isInRoom());
    QCOMPARE(status(), 0);
    // Ending the lesson on the classroom server ends it for the classroom and, through
    // followLessonEnds, sets status 1 in the schedule.
    QVERIFY(server.finishLesson(lesson));
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(status(), 1);
    // Entry is now refused with a message other than success.
    QCOMPARE(enter(), QStringLiteral("课程已结束"));
    // An unknown lesson is refused; an ended one stays ended.
    QVERIFY(!http.lessons().finishLesson(1));
    // Finishing an already ended lesson still returns true and keeps status 1.
    QVERIFY(http.lessons().finishLesson(running.lessonId));
    QCOMPARE(status(), 1);
    http.stop();
}

QTEST_GUILESS_MAIN(TestClassroomServer)
#include "tst_classroomserver.moc"
