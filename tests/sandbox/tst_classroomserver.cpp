#include <sandboxclassroomserver.h>

#include <keboardformat.h>
#include <keboardmodel.h>
#include <keroomcommands.h>
#include <ketcpsocket.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {

const QString kLesson = QStringLiteral("299914");

// One classroom with its own launch parameters and room state.
struct Classroom
{
    StudentData data;
    TemporaryParameter room;
    std::unique_ptr<SocketHandler> handler;

    Classroom(const QString &userId, const SandboxClassroomServer &server, bool tcp)
    {
        data.m_selfStudent.m_userId = userId;
        data.m_selfStudent.m_type = QStringLiteral("TEA");
        data.m_teacher.m_userId = QStringLiteral("7001");
        data.m_lessonId = kLesson;
        data.m_serverAddress = QStringLiteral("127.0.0.1");
        data.m_port = server.tcpPort();
        data.m_udpPort = server.udpPort();
        data.m_isTcpProtocol = tcp;
        data.m_logTime = QStringLiteral("2026-12-12 10:00:00");
        data.m_userName = QStringLiteral("student");
        handler = std::make_unique<SocketHandler>(&data, &room);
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
    SocketHandler *operator->() const { return handler.get(); }
};

QString stroke(int i)
{
    const double x = (i % 97) / 100.0;
    const double y = (i % 89) / 100.0;
    return KeBoardFormat::trail({ QPointF(x, y), QPointF(x + 0.01, y + 0.02) }, 0.003906, 0x112233u + i, false);
}

} // namespace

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
    QSignalSpy entered(&server, &SandboxClassroomServer::entered);

    // History before anyone is there: the teacher starts and draws.
    server.teacherStartClass(kLesson);
    server.teacherSend(kLesson, stroke(1));

    Classroom a(QStringLiteral("900000506"), server, tcp);
    QSignalSpy codes(a.handler.get(), &SocketHandler::sigEnterOrSync);
    a->socket()->newConnect();
    QTRY_VERIFY(a->isInRoom());
    QCOMPARE(entered.at(0).at(1).toString(), QStringLiteral("N"));
    QVERIFY(codes.contains(QVariantList { 1 }));
    QVERIFY(codes.contains(QVariantList { 2 }));
    QVERIFY(a->lessonStarted()); // learned from the history
    QCOMPARE(a->board()->currentPage().messages.size(), 1);

    // Live, both ways.
    QSignalSpy lines(a.handler.get(), &SocketHandler::sigDrawLine);
    server.teacherSend(kLesson, stroke(2));
    QTRY_COMPARE(lines.size(), 1);
    a->sendLocalMessage(stroke(3), true, false);
    a->addPage();
    QTRY_COMPARE(server.history(kLesson).size(), 5);
    QCOMPARE(server.history(kLesson).at(3), stroke(3));
    QTRY_VERIFY(server.board(kLesson)->sameBoard(*a->board()));

    // A second classroom gets all of it by synchronisation.
    Classroom b(QStringLiteral("8001"), server, tcp);
    b->socket()->newConnect();
    QTRY_VERIFY(b->isInRoom());
    QVERIFY(b->board()->sameBoard(*a->board()));

    // The link drops; the classroom comes back with "R" and goes on.
    entered.clear();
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
    QTRY_VERIFY(b->board()->currentPage().messages.size() == 1);
    QTRY_VERIFY(b->board()->sameBoard(*a->board()));
    QCOMPARE(server.duplicatesDropped(), 0);

    // The server sends the classroom elsewhere: a deliberate change, "C".
    SandboxClassroomServer other;
    QVERIFY(other.listen(0, tcp ? 0 : 0));
    QSignalSpy enteredOther(&other, &SandboxClassroomServer::entered);
    const int drops = a->dropCount();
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
    SandboxClassroomServer::Faults refuse;
    refuse.refuse = true;
    s1.setFaults(refuse);
    s2.setFaults(refuse);
    QSignalSpy enteredUdp(&s2, &SandboxClassroomServer::entered);

    // Both servers listen on 127.0.0.1; the second is listed under the name
    // "localhost" so that the rotation can tell them apart by address.
    Classroom a(QStringLiteral("900000506"), s1, true);
    a.handler.reset();
    a.room.m_serverList
        = { QVariantMap { { "ip", "localhost" }, { "port", s2.tcpPort() }, { "udpPort", s2.udpPort() } } };
    a.handler = std::make_unique<SocketHandler>(&a.data, &a.room);
    QCOMPARE(a.room.m_serverList.size(), 2); // the launch server is added last
    KeTCPSocket::Intervals i;
    i.reconnect = 30;
    i.udpPoll = 2;
    a->socket()->setIntervals(i);
    a->setPumpInterval(10);

    QSignalSpy result(a.handler.get(), &SocketHandler::autoChangeIpResult);
    a->socket()->newConnect();
    QTRY_VERIFY_WITH_TIMEOUT(!enteredUdp.isEmpty(), 20000);
    QCOMPARE(enteredUdp.first().at(1).toString(), QStringLiteral("C"));
    QVERIFY(!a.data.m_isTcpProtocol);
    QCOMPARE(a.data.m_serverAddress, QStringLiteral("localhost"));
    QCOMPARE(a->serverAttempts(), 3);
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
    options.resendTimeout = 60;
    server.setOptions(options);
    QVERIFY(server.listen());
    Classroom a(QStringLiteral("900000506"), server, tcp);
    Classroom b(QStringLiteral("8001"), server, tcp);
    a->socket()->newConnect();
    b->socket()->newConnect();
    QTRY_VERIFY(a->isInRoom() && b->isInRoom());
    server.teacherStartClass(kLesson);
    QTRY_VERIFY(a->lessonStarted() && b->lessonStarted());

    server.setFaults(SandboxClassroomServer::Faults::badNetwork(20261212));

    QSignalSpy bLines(b.handler.get(), &SocketHandler::sigDrawLine);
    constexpr int kCount = 1000;
    QStringList sent;
    for (int i = 0; i < kCount; ++i) {
        sent << stroke(i);
        a->sendLocalMessage(sent.last(), true, false);
    }
    QTRY_VERIFY_WITH_TIMEOUT(bLines.size() >= kCount && a->queueSize() == 0 && a->isAcknowledged(), 90000);

    const QStringList history = server.history(kLesson);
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
    QTRY_VERIFY(server.malformedDropped() >= 2);

    a->sendLocalMessage(stroke(5), true, false);
    QTRY_COMPARE(server.history(kLesson).size(), 2);
}

void TestClassroomServer::scriptedTeacherRunsTheLesson()
{
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    server.setScriptedTeacher(20);
    Classroom a(QStringLiteral("900000506"), server, false);
    QSignalSpy lines(a.handler.get(), &SocketHandler::sigDrawLine);
    a->socket()->newConnect();
    QTRY_VERIFY(a->lessonStarted());
    QTRY_VERIFY(lines.size() >= 3);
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
    QTRY_VERIFY(server.board(kLesson)->sameBoard(*a->board()));
}

QTEST_GUILESS_MAIN(TestClassroomServer)
#include "tst_classroomserver.moc"
