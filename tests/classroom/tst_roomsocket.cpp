/*
 * Drives KeTCPSocket against servers on localhost ports picked by the system, and checks what the
 * socket signals and sends. Each test sets the socket's short intervals and watches readMsg and
 * hasNetConnects through QSignalSpy. The socket reads the StudentData and TemporaryParameter that
 * init builds fresh for each test, and writes flags back into the latter. On the TCP side,
 * acceptOne wraps each accepted connection in a ServerLink that decodes the classroom's lines. The
 * UDP tests read raw datagrams and build the server's records by hand. The last two cases check
 * KeRoomTimings::parse on its own.
 */
#include <keroomframe.h>
#include <keroomtimings.h>
#include <ketcplinebuffer.h>
#include <ketcpsocket.h>
#include <kewirecodec.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// The line each successful entry passes first through readMsg, over TCP and UDP alike; the tests
// compare against it rather than spelling it out.
const QString kMarker = KeRoomFrame::reLoginMarker();

// Intervals short enough that heartbeats, reconnect ticks and the UDP watchdog fire many times
// within a QTRY wait; they are milliseconds, as net.wait(fast().udpWatchdog * 2) shows, so the
// watchdog trips after 300 ms without server traffic.
KeTCPSocket::Intervals fast()
{
    KeTCPSocket::Intervals i;
    i.heartbeat = 60;
    i.reconnect = 60;
    i.udpPoll = 10;
    i.udpWatchdog = 300;
    i.connectWait = 2000;
    i.reconnectWait = 1000;
    return i;
}

// The server's end of a TCP link: the lines the classroom sent, decoded.
struct ServerLink
{
    // Comes from nextPendingConnection, so the QTcpServer is its parent and it goes away with the
    // test's server.
    QTcpSocket *socket = nullptr;
    KeTcpLineBuffer lines;
    QStringList received;

    // Appends whatever lines feed returns for the bytes read so far, so received grows in arrival
    // order across readyRead calls.
    void read() { received += lines.feed(socket->readAll()); }
    // Encodes text the way the classroom's side does and then drops the prefix, so the classroom's
    // reader gets a server-style line.
    void send(const QString &text)
    {
        socket->write(KeWireCodec().encodeTcp(text).mid(3)); // the server's lines have no "AES"
    }
};

} // namespace

class TestRoomSocket : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void tcpConnectsAndEntersWithTheMarker();
    void tcpHeartbeatsCarryTheAddressingTail();
    void tcpLinesInPiecesArriveInOrder();
    void tcpSecondNewConnectStartsNoSecondAttempt();
    void tcpRefusedRaisesConnectFailAfterTheFlagIsCleared();
    void tcpDropReconnectsWithFlagR();
    void tcpNoReconnectAfterDisConnect();
    void tcpDeliberateAbortIsNoDrop();
    void tcpSendWhileUnconnectedIsDropped();

    void udpStartsAssumedConnected();
    void udpRecordsAreAcknowledged();
    void udpWatchdogReentersUnlessFinished_data();
    void udpWatchdogReentersUnlessFinished();
    void udpStrangersAreIgnored();
    void protocolChangeTakesEffectAtNextConnect();

    void timingsFromText_data();
    void timingsFromText();

private:
    // Returns a link owned by m_links, or nullptr if no connection arrives within 3 s.
    ServerLink *acceptOne(QTcpServer &server);

    std::unique_ptr<StudentData> m_data;
    std::unique_ptr<TemporaryParameter> m_room;
    // A list, so each ServerLink keeps its address while more are added; the readyRead lambdas
    // hold raw pointers into it.
    std::list<std::unique_ptr<ServerLink>> m_links;
};

// Runs before every test; the defaults select TCP, and the UDP tests switch m_isTcpProtocol off
// before building the socket.
void TestRoomSocket::init()
{
    // Dropped before the new data so no link from the previous test outlives the run.
    m_links.clear();
    m_data = std::make_unique<StudentData>();
    m_room = std::make_unique<TemporaryParameter>();
    m_data->m_serverAddress = QStringLiteral("127.0.0.1");
    m_data->m_selfStudent.m_userId = QStringLiteral("900000506");
    m_data->m_lessonId = QStringLiteral("299914");
    m_data->m_isTcpProtocol = true;
}

ServerLink *TestRoomSocket::acceptOne(QTcpServer &server)
{
    // A connection already queued is taken without waiting.
    if (!server.hasPendingConnections() && !server.waitForNewConnection(3000))
        return nullptr;
    auto link = std::make_unique<ServerLink>();
    // Lines from the classroom carry this prefix and server lines do not, so only this buffer is
    // told to expect it.
    link->lines.setLinePrefix("AES");
    link->socket = server.nextPendingConnection();
    ServerLink *raw = link.get();
    // The socket is the context object, so the connection ends when the socket is destroyed.
    QObject::connect(link->socket, &QTcpSocket::readyRead, link->socket, [raw] { raw->read(); });
    m_links.push_back(std::move(link));
    return raw;
}

void TestRoomSocket::tcpConnectsAndEntersWithTheMarker()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    m_data->m_port = server.serverPort();
    KeTCPSocket socket(m_data.get(), m_room.get());
    socket.setIntervals(fast());
    QSignalSpy msgs(&socket, &KeTCPSocket::readMsg);
    QSignalSpy net(&socket, &KeTCPSocket::hasNetConnects);
    socket.newConnect();
    // The connection completes in the listen backlog before acceptOne is called, so the signal can
    // come without an accept.
    QTRY_COMPARE(net.size(), 1);
    QCOMPARE(net.at(0).at(0).toBool(), true);
    QCOMPARE(msgs.size(), 1);
    QCOMPARE(msgs.at(0).at(0).toString(), kMarker);
    QVERIFY(!socket.isConnecting());
    QVERIFY(acceptOne(server));
}

void TestRoomSocket::tcpHeartbeatsCarryTheAddressingTail()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    m_data->m_port = server.serverPort();
    KeTCPSocket socket(m_data.get(), m_room.get());
    socket.setIntervals(fast());
    socket.newConnect();
    ServerLink *link = acceptOne(server);
    QVERIFY(link);
    // Waiting for two lines makes sure the first one is complete before it is compared.
    QTRY_VERIFY(link->received.size() >= 2);
    // userId and lessonId are the values set in init.
    QCOMPARE(link->received.at(0),
        QStringLiteral("0#{\"command\":\"heartBeat\",\"domain\":\"system\",\"userId\":\"900000506\","
                       "\"lessonId\":\"299914\"}"));
}

void TestRoomSocket::tcpLinesInPiecesArriveInOrder()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    m_data->m_port = server.serverPort();
    KeTCPSocket socket(m_data.get(), m_room.get());
    socket.setIntervals(fast());
    QSignalSpy msgs(&socket, &KeTCPSocket::readMsg);
    socket.newConnect();
    ServerLink *link = acceptOne(server);
    QVERIFY(link);
    const KeWireCodec codec;
    // The é makes the text multi-byte UTF-8, so the split at byte 5 tests the buffer's reassembly,
    // not only the line breaks.
    const QByteArray a = codec.encodeTcp(QStringLiteral("5#{1:2}#{\"a\":\"é\"}")).mid(3);
    const QByteArray b = codec.encodeTcp(QStringLiteral("6#{1:2}#{\"b\":1}")).mid(3);
    const QByteArray both = a + b;
    link->socket->write(both.left(5));
    link->socket->flush();
    // Five bytes finish no line, so only the entry marker has been delivered.
    QTRY_COMPARE(msgs.size(), 1); // the marker only
    link->socket->write(both.mid(5));
    QTRY_COMPARE(msgs.size(), 3);
    QCOMPARE(msgs.at(1).at(0).toString(), QStringLiteral("5#{1:2}#{\"a\":\"é\"}"));
    QCOMPARE(msgs.at(2).at(0).toString(), QStringLiteral("6#{1:2}#{\"b\":1}"));
}

// Counts accepted connections on the server side as a second check that only one attempt reached
// the port.
void TestRoomSocket::tcpSecondNewConnectStartsNoSecondAttempt()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    m_data->m_port = server.serverPort();
    int accepted = 0;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (server.hasPendingConnections()) {
            server.nextPendingConnection();
            ++accepted;
        }
    });
    KeTCPSocket socket(m_data.get(), m_room.get());
    socket.setIntervals(fast());
    QSignalSpy net(&socket, &KeTCPSocket::hasNetConnects);
    socket.newConnect();
    QVERIFY(socket.isConnecting());
    socket.newConnect();
    QTRY_COMPARE(net.size(), 1);
    // Give a stray second attempt the time to show up.
    QVERIFY(!net.wait(300));
    QCOMPARE(accepted, 1);
}

void TestRoomSocket::tcpRefusedRaisesConnectFailAfterTheFlagIsCleared()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    // The port was just in use and is closed again, so nothing listens there and the connect is
    // refused.
    m_data->m_port = closed.serverPort();
    closed.close();
    KeTCPSocket socket(m_data.get(), m_room.get());
    socket.setIntervals(fast());
    // Starts true so the check below fails if the signal never arrives to overwrite it.
    bool connectingAtSignal = true;
    int restarted = 0;
    connect(&socket, &KeTCPSocket::tcpConnectFail, this, [&] {
        connectingAtSignal = socket.isConnecting();
        // A receiver that tries again at once must be able to.
        if (restarted++ == 0) {
            socket.newConnect();
            QVERIFY(socket.isConnecting());
        }
    });
    QSignalSpy fail(&socket, &KeTCPSocket::tcpConnectFail);
    QSignalSpy net(&socket, &KeTCPSocket::hasNetConnects);
    socket.newConnect();
    QTRY_COMPARE(fail.size(), 2);
    QVERIFY(!connectingAtSignal);
    QVERIFY(!socket.isConnecting());
    QCOMPARE(net.size(), 0);
}

void TestRoomSocket::tcpDropReconnectsWithFlagR()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    m_data->m_port = server.serverPort();
    KeTCPSocket socket(m_data.get(), m_room.get());
    socket.setIntervals(fast());
    QSignalSpy msgs(&socket, &KeTCPSocket::readMsg);
    QSignalSpy net(&socket, &KeTCPSocket::hasNetConnects);
    socket.newConnect();
    ServerLink *link = acceptOne(server);
    QVERIFY(link);
    QTRY_COMPARE(net.size(), 1);
    // The first entry leaves the flag at "N".
    QCOMPARE(m_room->m_enterFlag, QStringLiteral("N"));

    // Closing from the server's end is what the socket must treat as a drop:
    // hasNetConnects(false), flag "R", then a new entry.
    link->socket->close();
    QTRY_COMPARE(net.size(), 2);
    QCOMPARE(net.at(1).at(0).toBool(), false);
    QCOMPARE(m_room->m_enterFlag, QStringLiteral("R"));
    QTRY_COMPARE(net.size(), 3);
    QCOMPARE(net.at(2).at(0).toBool(), true);
    // The reconnect passes the marker again, as a fresh entry would.
    QCOMPARE(msgs.last().at(0).toString(), kMarker);
    QVERIFY(acceptOne(server));
    QVERIFY(!socket.isReconnecting());
}

void TestRoomSocket::tcpNoReconnectAfterDisConnect()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    m_data->m_port = server.serverPort();
    KeTCPSocket socket(m_data.get(), m_room.get());
    socket.setIntervals(fast());
    QSignalSpy net(&socket, &KeTCPSocket::hasNetConnects);
    socket.newConnect();
    ServerLink *link = acceptOne(server);
    QVERIFY(link);
    QTRY_COMPARE(net.size(), 1);
    // disConnect must clear autoReconnect; the second hasNetConnects is the disconnect report.
    socket.disConnect();
    QVERIFY(!socket.autoReconnect());
    QTRY_COMPARE(net.size(), 2);
    // Several reconnect ticks pass; none of them connects.
    QVERIFY(!server.waitForNewConnection(400));
    QCOMPARE(net.size(), 2);
}

void TestRoomSocket::tcpDeliberateAbortIsNoDrop()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    m_data->m_port = server.serverPort();
    KeTCPSocket socket(m_data.get(), m_room.get());
    socket.setIntervals(fast());
    QSignalSpy net(&socket, &KeTCPSocket::hasNetConnects);
    socket.newConnect();
    QVERIFY(acceptOne(server));
    QTRY_COMPARE(net.size(), 1);

    // A change of server: the handler sets "C", resets and connects again.
    m_room->m_enterFlag = QStringLiteral("C");
    // The second signal is true: the abort raises no hasNetConnects(false) in between.
    socket.resetDisConnect(true);
    socket.newConnect();
    QTRY_COMPARE(net.size(), 2);
    QCOMPARE(net.at(1).at(0).toBool(), true);
    QCOMPARE(m_room->m_enterFlag, QStringLiteral("C"));
    QVERIFY(acceptOne(server));
}

void TestRoomSocket::tcpSendWhileUnconnectedIsDropped()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    m_data->m_port = server.serverPort();
    KeTCPSocket socket(m_data.get(), m_room.get());
    socket.setIntervals(fast());
    // Sent before any connection exists; only heartbeats may reach the server afterwards, so the
    // message was neither queued nor replayed.
    socket.sendMsg(QStringLiteral("2#{\"domain\":\"page\",\"command\":\"insert\"}"));
    QSignalSpy net(&socket, &KeTCPSocket::hasNetConnects);
    socket.newConnect();
    ServerLink *link = acceptOne(server);
    QVERIFY(link);
    QTRY_VERIFY(!link->received.isEmpty());
    for (const QString &line : link->received)
        QVERIFY2(line.contains("heartBeat"), qPrintable(line));
}

void TestRoomSocket::udpStartsAssumedConnected()
{
    QUdpSocket server;
    QVERIFY(server.bind(QHostAddress(QHostAddress::LocalHost), 0));
    m_data->m_isTcpProtocol = false;
    m_data->m_udpPort = server.localPort();
    KeTCPSocket socket(m_data.get(), m_room.get());
    socket.setIntervals(fast());
    QSignalSpy msgs(&socket, &KeTCPSocket::readMsg);
    QSignalSpy net(&socket, &KeTCPSocket::hasNetConnects);
    // Over UDP the entry is synchronous: both spies are checked right after newConnect, without
    // QTRY.
    socket.newConnect();
    QCOMPARE(net.size(), 1);
    QCOMPARE(msgs.size(), 1);
    QCOMPARE(msgs.at(0).at(0).toString(), kMarker);

    QTRY_VERIFY(server.hasPendingDatagrams());
    const QByteArray d = server.receiveDatagram().data();
    // The first two bytes are the datagram's full length, low byte first; a 300-byte datagram
    // starts 0x2C 0x01.
    QCOMPARE(int(quint8(d.at(0)) | quint8(d.at(1)) << 8), d.size());
    // Drops the two length bytes and the final byte, unscrambles the rest and skips its first 12
    // bytes, the first six of which hold the identity checked below.
    QByteArray text = KeWireCodec().unscramble(d.mid(2, d.size() - 3)).mid(12);
    QCOMPARE(QString::fromUtf8(text),
        QStringLiteral("0#SYSTEM{\"domain\":\"system\",\"command\":\"heartBeat\",\"userId\":\"900000506\","
                       "\"lessonId\":\"299914\"}"));
    // The room identity, 48 bits little-endian, scrambled with the rest.
    const QByteArray id = KeWireCodec().unscramble(d.mid(2, 6));
    quint64 value = 0;
    // Reads the six unscrambled bytes from index 5 down, so index 0 ends as the lowest byte.
    for (int k = 5; k >= 0; --k)
        value = value << 8 | quint8(id.at(k));
    QCOMPARE(value, quint64(900000506));
}

void TestRoomSocket::udpRecordsAreAcknowledged()
{
    QUdpSocket server;
    QVERIFY(server.bind(QHostAddress(QHostAddress::LocalHost), 0));
    m_data->m_isTcpProtocol = false;
    m_data->m_udpPort = server.localPort();
    KeTCPSocket socket(m_data.get(), m_room.get());
    auto i = fast();
    // A 60 s heartbeat keeps periodic heartbeats off the wire, so the only datagrams after the
    // explicit one are acknowledgements.
    i.heartbeat = 60000;
    socket.setIntervals(i);
    QSignalSpy msgs(&socket, &KeTCPSocket::readMsg);
    socket.newConnect();
    // Learn the classroom's port from a heartbeat.
    socket.heartBeat();
    QTRY_VERIFY(server.hasPendingDatagrams());
    const QNetworkDatagram hello = server.receiveDatagram();

    // Builds one server record: a 20-byte scrambled text gives length 23, sent as 0x17 0x00, then
    // the text and a newline.
    auto record = [](const QString &t) {
        const QByteArray text = KeWireCodec().scramble(t.toUtf8());
        QByteArray r;
        const int length = text.size() + 3;
        r.append(char(length & 0xFF)).append(char(length >> 8)).append(text).append('\n');
        return r;
    };
    const QString relayed = QStringLiteral("0#{7:1}#{\"domain\":\"control\",\"command\":\"cursor\"}");
    const QString response = QStringLiteral("0#{7:1}#{\"domain\":\"server\",\"command\":\"response\"}");
    // Both records travel in one datagram; readMsg must deliver them in order after the marker.
    server.writeDatagram(record(relayed) + record(response), hello.senderAddress(), hello.senderPort());
    QTRY_COMPARE(msgs.size(), 3);
    QCOMPARE(msgs.at(1).at(0).toString(), relayed);
    QCOMPARE(msgs.at(2).at(0).toString(), response);
    // One datagram-level acknowledgement, for the relayed record only.
    QTRY_VERIFY(server.hasPendingDatagrams());
    const QByteArray ack = server.receiveDatagram().data();
    // Skips the 2 length bytes and 12 header bytes and drops the last byte before unscrambling,
    // then compares against the acknowledgement without its last character.
    QVERIFY(QString::fromUtf8(KeWireCodec().unscramble(ack.mid(14, ack.size() - 15)))
                .startsWith(KeRoomFrame::udpAcknowledgement().chopped(1)));
    // No second datagram within 100 ms: the response record was not acknowledged.
    QVERIFY(!server.waitForReadyRead(100));

    // A datagram packed with hundreds of tiny records: every record reaches
    // the handler, but the answer is a handful of acknowledgements, not one each.
    constexpr int kRecords = 2000;
    // Each record here is 10 bytes of text plus 3, so 2000 of them make 26000 bytes, under the UDP
    // datagram limit.
    QByteArray packed;
    for (int n = 0; n < kRecords; ++n)
        packed += record(QStringLiteral("0#{7:1}#{}"));
    msgs.clear();
    server.writeDatagram(packed, hello.senderAddress(), hello.senderPort());
    QTRY_COMPARE(msgs.size(), kRecords);
    int acks = 0;
    // Drains acknowledgements until 200 ms pass with none.
    while (server.waitForReadyRead(200)) {
        while (server.hasPendingDatagrams()) {
            server.receiveDatagram();
            ++acks;
        }
    }
    QVERIFY2(acks >= 1 && acks <= 16, qPrintable(QString::number(acks)));
}

void TestRoomSocket::udpWatchdogReentersUnlessFinished_data()
{
    QTest::addColumn<bool>("finished");
    QTest::newRow("in lesson") << false;
    QTest::newRow("lesson finished") << true;
}

void TestRoomSocket::udpWatchdogReentersUnlessFinished()
{
    // Set after newConnect, so the entry happens in both rows and only the watchdog's action
    // differs.
    QFETCH(bool, finished);
    QUdpSocket server;
    QVERIFY(server.bind(QHostAddress(QHostAddress::LocalHost), 0));
    m_data->m_isTcpProtocol = false;
    m_data->m_udpPort = server.localPort();
    KeTCPSocket socket(m_data.get(), m_room.get());
    socket.setIntervals(fast());
    QSignalSpy msgs(&socket, &KeTCPSocket::readMsg);
    QSignalSpy net(&socket, &KeTCPSocket::hasNetConnects);
    socket.newConnect();
    m_room->m_isFinishClass = finished;
    // The server never answers, so after 300 ms the watchdog reports the link down and sets the
    // flag to "R".
    QTRY_VERIFY(net.size() >= 2);
    QCOMPARE(net.at(1).at(0).toBool(), false);
    QCOMPARE(m_room->m_enterFlag, QStringLiteral("R"));
    if (finished) {
        // Two watchdog periods with no new hasNetConnects and no second marker mean no re-entry
        // once the lesson is over.
        QVERIFY(!net.wait(fast().udpWatchdog * 2));
        QCOMPARE(net.size(), 2);
        QCOMPARE(msgs.size(), 1);
    } else {
        QTRY_VERIFY(net.size() >= 3);
        QCOMPARE(net.at(2).at(0).toBool(), true);
        QCOMPARE(msgs.size(), 2);
        QCOMPARE(msgs.at(1).at(0).toString(), kMarker);
    }
}

void TestRoomSocket::udpStrangersAreIgnored()
{
    QUdpSocket server, stranger;
    QVERIFY(server.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
    m_data->m_isTcpProtocol = false;
    m_data->m_udpPort = server.localPort();
    KeTCPSocket socket(m_data.get(), m_room.get());
    auto i = fast();
    // A 60 s watchdog keeps re-entries out of the test, so the only readMsg after the marker is
    // the server's record.
    i.udpWatchdog = 60000;
    socket.setIntervals(i);
    QSignalSpy msgs(&socket, &KeTCPSocket::readMsg);
    socket.newConnect();
    QTRY_VERIFY(server.hasPendingDatagrams());
    const QNetworkDatagram hello = server.receiveDatagram();
    const QByteArray text = KeWireCodec().scramble("0#{7:1}#{\"domain\":\"server\",\"command\":\"kickOut\"}");
    QByteArray r;
    r.append(char((text.size() + 3) & 0xFF)).append(char((text.size() + 3) >> 8)).append(text).append('\n');
    stranger.writeDatagram(r, hello.senderAddress(), hello.senderPort());
    // The same bytes from another port yield no readMsg within 200 ms; only the configured
    // server's address and port are accepted.
    QVERIFY(!msgs.wait(200));
    server.writeDatagram(r, hello.senderAddress(), hello.senderPort());
    QTRY_COMPARE(msgs.size(), 2);
}

void TestRoomSocket::protocolChangeTakesEffectAtNextConnect()
{
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost, 0));
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress(QHostAddress::LocalHost), 0));
    m_data->m_port = tcp.serverPort();
    m_data->m_udpPort = udp.localPort();
    KeTCPSocket socket(m_data.get(), m_room.get());
    socket.setIntervals(fast());
    // The constructor takes the protocol from m_isTcpProtocol.
    QVERIFY(socket.isTcp());
    m_data->m_isTcpProtocol = false;
    // Re-reads m_isTcpProtocol at once, as isTcp shows straight after.
    socket.changeConnectProtocol();
    QVERIFY(!socket.isTcp());
    m_data->m_isTcpProtocol = true;
    QSignalSpy net(&socket, &KeTCPSocket::hasNetConnects);
    socket.newConnect(); // reads the launch parameters again
    QVERIFY(socket.isTcp());
    QVERIFY(acceptOne(tcp));
    // The same reset used on a server change; the next newConnect then goes by UDP, and a datagram
    // reaching the UDP socket proves it.
    socket.resetDisConnect(true);
    m_data->m_isTcpProtocol = false;
    socket.newConnect();
    QVERIFY(!socket.isTcp());
    QTRY_VERIFY(udp.hasPendingDatagrams());
}

void TestRoomSocket::timingsFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    // reconnect, udpPoll and reconnectWait are parsed in the "all" row but not compared.
    QTest::addColumn<QList<int>>("expected"); // heartbeat, watchdog, connectWait, pump, resend, entry
    // The values a default KeRoomTimings holds, as the "empty" row shows.
    const QList<int> usual { 5000, 10000, 5000, 100, 3000, 5000 };
    QTest::newRow("empty") << "" << true << usual;
    // The space after a comma is accepted; names not given keep their defaults.
    QTest::newRow("some") << "watchdog=800, pump=10,resend=200" << true
                          << QList<int> { 5000, 800, 5000, 10, 200, 5000 };
    QTest::newRow("all") << "heartbeat=1,reconnect=2,udpPoll=3,watchdog=4,connectWait=5,reconnectWait=6,pump=7,"
                            "resend=8,entry=9"
                         << true << QList<int> { 1, 4, 5, 7, 8, 9 };
    // Anything not understood changes nothing, not even the good part.
    QTest::newRow("unknown name") << "pump=10,speed=3" << false << usual;
    QTest::newRow("zero") << "pump=0" << false << usual;
    QTest::newRow("negative") << "resend=-5" << false << usual;
    QTest::newRow("no value") << "pump" << false << usual;
    QTest::newRow("not a number") << "pump=fast" << false << usual;
}

void TestRoomSocket::timingsFromText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QList<int>, expected);
    KeRoomTimings t;
    QCOMPARE(KeRoomTimings::parse(text, &t), ok);
    QCOMPARE((QList<int> { t.socket.heartbeat, t.socket.udpWatchdog, t.socket.connectWait, t.pump, t.resend, t.entry }),
        expected);
}

// Runs the tests under a QCoreApplication, whose event loop the sockets, timers and QTRY waits
// need.
QTEST_GUILESS_MAIN(TestRoomSocket)
#include "tst_roomsocket.moc"
