/*
 * Round-trips classroom messages over real loopback sockets between the client codec KeWireCodec
 * and the sandbox's SandboxRoomCodec, in both directions, for TCP lines and for UDP datagrams.
 * Text that the client encodes must decode on the server to the same text. Frames built with
 * SandboxRoomCodec::serverFrame must come back through the client's line buffer or record scanner
 * with their fields unchanged. Malformed datagrams must be refused. The launch files that
 * SandboxLaunchFiles writes must parse back through StudentData to the expected lesson, ports and
 * students.
 */
#include <sandboxlaunchfiles.h>
#include <sandboxroomcodec.h>

#include <keroomcommands.h>
#include <keroomframe.h>
#include <ketcplinebuffer.h>
#include <kewirecodec.h>
#include <studentdata.h>

#include <testenv.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

class TestSandboxRoomCodec : public QObject
{
    Q_OBJECT
private slots:
    void tcpOverLoopback();
    void udpOverLoopback();
    void malformedClientInput_data();
    void malformedClientInput();
    void demoLaunchFiles_data();
    void demoLaunchFiles();
};

void TestSandboxRoomCodec::tcpOverLoopback()
{
    // The client and server codecs are separate types, and the test checks that they agree on the
    // wire.
    const KeWireCodec client;
    const SandboxRoomCodec server;
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QTcpSocket classroom;
    classroom.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    // Waits on both ends so that peer and classroom are connected before anything is written.
    QVERIFY(listener.waitForNewConnection(5000));
    QTcpSocket *peer = listener.nextPendingConnection();
    QVERIFY(classroom.waitForConnected(5000));

    // Classroom to server: "AES" lines, as the server's buffer reads them.
    KeRoomCommands::EntryValues entry;
    entry.roomIdentityId = QStringLiteral("900000506");
    entry.lessonId = QStringLiteral("299914");
    // Addressed with the sender and lesson ids plus three extra fields, one of them non-ASCII. The
    // whole line must survive the round trip unchanged.
    const QString enter = KeRoomFrame::addressed(KeRoomCommands::enterRoom(entry), "900000506", "299914",
        { QStringLiteral("N"), QStringLiteral("t"), QStringLiteral("名字") });
    const QString page
        = KeRoomFrame::addressed(KeRoomFrame::numbered(2, KeRoomCommands::pageGoto(2)), "900000506", "299914");
    // Both encoded lines go out in one write, so the server buffer must split them.
    classroom.write(client.encodeTcp(enter) + client.encodeTcp(page));
    classroom.flush();

    KeTcpLineBuffer serverBuffer(server.codec());
    serverBuffer.setLinePrefix("AES");
    QStringList received;
    // readAll is fed repeatedly until both lines are out, because TCP may deliver the bytes in
    // pieces.
    QTRY_VERIFY_WITH_TIMEOUT((received += serverBuffer.feed(peer->readAll()), received.size() == 2), 5000);
    QCOMPARE(received, (QStringList { enter, page }));
    // The page frame was numbered 2, and clientSeq must read that number back.
    QCOMPARE(SandboxRoomCodec::clientSeq(received.at(1)), QStringLiteral("2"));
    const QJsonObject body = QJsonDocument::fromJson(SandboxRoomCodec::clientBody(received.at(1)).toUtf8()).object();
    QCOMPARE(body.value("userId").toString(), QStringLiteral("900000506"));
    QString single;
    // decodeClientLine accepts one encoded line with its last byte removed and yields the same
    // text the line buffer gave.
    QVERIFY(server.decodeClientLine(client.encodeTcp(page).chopped(1), &single));
    QCOMPARE(single, page);

    // Server to classroom: plain Base64 lines with the server's frame.
    const QString frame = SandboxRoomCodec::serverFrame("3", "900000506", 1700000000123LL, KeRoomCommands::pageGoto(4));
    peer->write(server.encodeServerLine(frame));
    peer->flush();
    KeTcpLineBuffer classroomBuffer(client);
    QStringList got;
    QTRY_VERIFY_WITH_TIMEOUT((got += classroomBuffer.feed(classroom.readAll()), got.size() == 1), 5000);
    // cut splits the frame into seq, sender, server time and body, which are checked one by one.
    const KeRoomFrame cut = KeRoomFrame::cut(got.at(0));
    QCOMPARE(cut.seq, QStringLiteral("3"));
    QCOMPARE(cut.senderId, QStringLiteral("900000506"));
    QCOMPARE(cut.serverTime, 1700000000123LL);
    QCOMPARE(cut.body, KeRoomCommands::pageGoto(4));
}

void TestSandboxRoomCodec::udpOverLoopback()
{
    const KeWireCodec client;
    const SandboxRoomCodec server;
    QUdpSocket serverSocket, classroom;
    // Both sockets bind to port 0 so the system picks free ports.
    QVERIFY(serverSocket.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(classroom.bind(QHostAddress(QHostAddress::LocalHost), 0));

    const QString heartbeat = KeRoomFrame::addressed(KeRoomFrame::udpHeartbeat(), "900000506", "299914");
    // encodeUdp carries the room identity and lesson ids next to the text, and the server must
    // return them as numbers.
    classroom.writeDatagram(
        client.encodeUdp(heartbeat, "900000506", "299914"), QHostAddress::LocalHost, serverSocket.localPort());
    QTRY_VERIFY_WITH_TIMEOUT(serverSocket.hasPendingDatagrams(), 5000);
    // The buffer is sized from pendingDatagramSize so the whole datagram is read in one call.
    QByteArray datagram(int(serverSocket.pendingDatagramSize()), '\0');
    serverSocket.readDatagram(datagram.data(), datagram.size());
    const auto decoded = server.decodeClientDatagram(datagram);
    QVERIFY(decoded.valid);
    QCOMPARE(decoded.roomIdentityId, quint64(900000506));
    QCOMPARE(decoded.lessonId, quint64(299914));
    QCOMPARE(decoded.message, heartbeat);

    // Two records in one datagram reach the classroom as two messages.
    const QString a = SandboxRoomCodec::serverFrame("0", "1", 5, KeRoomCommands::clear(1));
    // The body contains # and non-ASCII text, which must pass through the record scan unchanged.
    const QString b = SandboxRoomCodec::serverFrame("4", "1", 6, QStringLiteral("{\"text\":\"中#文\"}"));
    // Two records are joined into one datagram, and scanUdpRecords must split them back in order.
    serverSocket.writeDatagram(
        server.encodeServerRecord(a) + server.encodeServerRecord(b), QHostAddress::LocalHost, classroom.localPort());
    QTRY_VERIFY_WITH_TIMEOUT(classroom.hasPendingDatagrams(), 5000);
    QByteArray reply(int(classroom.pendingDatagramSize()), '\0');
    classroom.readDatagram(reply.data(), reply.size());
    QCOMPARE(client.scanUdpRecords(reply), (QStringList { a, b }));
    // Frame a, with seq 0 and a clear command, is expected to need a UDP acknowledgement.
    QVERIFY(KeRoomFrame::needsUdpAcknowledgement(a));
}

void TestSandboxRoomCodec::malformedClientInput_data()
{
    const KeWireCodec client;
    QTest::addColumn<QByteArray>("datagram");
    // A valid datagram from which the broken rows are derived.
    const QByteArray good = client.encodeUdp(QStringLiteral("0#x"), "1", "2");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << good.left(14);
    // The first byte is replaced by one less than the datagram's size, and the next row uses one
    // more.
    QTest::newRow("length too small") << QByteArray(1, char(good.size() - 1)) + good.mid(1);
    QTest::newRow("length too large") << QByteArray(1, char(good.size() + 1)) + good.mid(1);
    // The last byte is replaced by x.
    QTest::newRow("no line feed") << good.chopped(1) + "x";
}

void TestSandboxRoomCodec::malformedClientInput()
{
    QFETCH(QByteArray, datagram);
    const SandboxRoomCodec server;
    QVERIFY(!server.decodeClientDatagram(datagram).valid);
    QString text;
    QVERIFY(!server.decodeClientLine("QUJD", &text)); // no "AES"
    // On refusal the output string must stay empty.
    QVERIFY(text.isEmpty());
}

void TestSandboxRoomCodec::demoLaunchFiles_data()
{
    QTest::addColumn<qint64>("student"); // 0: the demo lesson's
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("listed");
    QTest::newRow("demo student") << qint64(0) << "900000506"
                                  << "10001399";
    // A second classroom in the same room enters as another person.
    QTest::newRow("named student") << qint64(10001400) << "10001400"
                                   << "10001400";
}

void TestSandboxRoomCodec::demoLaunchFiles()
{
    QFETCH(qint64, student);
    QFETCH(QString, identity);
    QFETCH(QString, listed);
    TestEnv env;
    SandboxLaunchFiles::Lesson lesson;
    lesson.httpHost = QStringLiteral("127.0.0.1:17480");
    // A value of 0 keeps the lesson's default student, so setStudent is called only for a named
    // one.
    if (student)
        lesson.setStudent(student);
    const QString dir = env.home() + QStringLiteral("/Documents/Kelo/temp");
    // Writes courware.ini and miniCourware.ini into the directory, and both are read back below.
    QVERIFY(SandboxLaunchFiles::write(dir, lesson));

    QFile file(dir + QStringLiteral("/courware.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    StudentData data;
    data.parseLaunchText(QString::fromUtf8(file.readAll()));
    // The address comes from the host part of httpHost, while the TCP and UDP ports are the
    // lesson's own values, not 17480.
    QCOMPARE(data.m_serverAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(data.m_port, 5122);
    QCOMPARE(data.m_udpPort, 5120);
    QCOMPARE(data.m_lessonId, QStringLiteral("299914"));
    QCOMPARE(data.m_curriculumTitle, QStringLiteral("演示"));
    // For the demo student, the identity 900000506 differs from the listed 10001399. For a named
    // student, both are the same id.
    QCOMPARE(data.m_selfStudent.m_userId, identity);
    QCOMPARE(data.m_studentList.size(), 1);
    QCOMPARE(data.m_studentList.first().m_userId, listed);

    QFile catalogue(dir + QStringLiteral("/miniCourware.ini"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    const QJsonArray items = QJsonDocument::fromJson(catalogue.readAll()).object().value("data").toArray();
    QCOMPARE(items.size(), 2);
    // Catalogue image links are built on httpHost, port included.
    QVERIFY(items.at(0)["images"].toArray().at(0).toString().startsWith("http://127.0.0.1:17480/"));
}

QTEST_GUILESS_MAIN(TestSandboxRoomCodec)
#include "tst_sandboxroomcodec.moc"
