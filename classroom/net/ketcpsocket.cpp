/*
 * Runs the room's link to the server over TCP or UDP, with the protocol taken from the student
 * data at each connect. TCP connects through a timed attempt, encodes outgoing text with the codec
 * and turns incoming bytes into messages through a line buffer. A drop arms the repeating
 * reconnect timer, which starts new attempts while auto reconnect is on. UDP binds locally, polls
 * datagrams from the resolved server and treats a silent watchdog period as a drop. It then
 * restarts unless the class is finished. Both paths report their state through hasNetConnects and
 * pass each message to readMsg.
 */
#include "ketcpsocket.h"

#include "keroomframe.h"
#include "keroomnetlog.h"
#include "keroomtimings.h"
#include "studentdata.h"
#include "temporaryparameter.h"

#include <QDebug>
#include <QHostInfo>
#include <QNetworkDatagram>

namespace {

// Datagrams taken per poll: a flooding peer cannot hold the UI thread.
constexpr int kDatagramsPerPoll = 256;
// The largest datagram read; anything longer is cut there (and its last
// record then fails its length check).
constexpr qint64 kMaxDatagram = 64 * 1024;
// Acknowledgements one datagram can draw: however many tiny records it
// packs, the answer stays small.
constexpr int kAcksPerDatagram = 16;
// Bytes the TCP socket buffers before the line buffer takes them; the rest
// waits in the system until read.
constexpr qint64 kTcpReadChunk = 256 * 1024;

// A literal address is used as it is. Otherwise a blocking host lookup runs and its first address
// is taken. A null result makes sendMsg drop every UDP message.
QHostAddress resolve(const QString &host)
{
    QHostAddress address(host);
    if (!address.isNull())
        return address;
    const QList<QHostAddress> found = QHostInfo::fromName(host).addresses();
    return found.isEmpty() ? QHostAddress() : found.first();
}

} // namespace

KeTCPSocket::KeTCPSocket(QObject *parent)
    : KeTCPSocket(&StudentData::instance(), &TemporaryParameter::instance(), parent)
{ }

KeTCPSocket::KeTCPSocket(StudentData *data, TemporaryParameter *room, QObject *parent)
    : QObject(parent)
    , m_data(data)
    , m_room(room)
    , m_lines(m_codec)
    , m_isTcp(data->m_isTcpProtocol)
{
    // The watchdog fires once per silent period and each server datagram restarts it. The attempt
    // timer bounds a single connect attempt.
    m_udpWatchdog.setSingleShot(true);
    m_attemptTimer.setSingleShot(true);
    setIntervals(KeRoomTimings::defaults().socket);

    connect(&m_tcpHeartbeat, &QTimer::timeout, this, &KeTCPSocket::heartBeat);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &KeTCPSocket::reConnectSlot);
    connect(&m_udpHeartbeat, &QTimer::timeout, this, &KeTCPSocket::heartBeat);
    connect(&m_udpPoll, &QTimer::timeout, this, &KeTCPSocket::readRead);
    // A watchdog expiry is handled exactly like a lost link.
    connect(&m_udpWatchdog, &QTimer::timeout, this, &KeTCPSocket::disconnected);
    connect(&m_attemptTimer, &QTimer::timeout, this, &KeTCPSocket::attemptFailed);

    // Caps Qt's internal buffer, which is why readRead drains the socket in a loop of chunks of
    // this size.
    m_tcp.setReadBufferSize(kTcpReadChunk);
    connect(&m_tcp, &QTcpSocket::readyRead, this, &KeTCPSocket::readRead);
    connect(&m_tcp, &QTcpSocket::connected, this, &KeTCPSocket::onTcpConnected);
    // Ignored during a deliberate quiet abort and while the link runs on UDP.
    connect(&m_tcp, &QTcpSocket::disconnected, this, [this] {
        if (!m_quiet && m_isTcp)
            disconnected();
    });
    connect(&m_tcp, &QAbstractSocket::errorOccurred, this, &KeTCPSocket::onTcpError);
    // Datagrams are also polled; reading on arrival only shortens the wait.
    connect(&m_udp, &QUdpSocket::readyRead, this, [this] {
        // Reads only while polling is active, that is between connected() and the stopping of the
        // UDP timers.
        if (!m_isTcp && m_udpPoll.isActive())
            readRead();
    });
}

KeTCPSocket::~KeTCPSocket()
{
    // The sockets outlive the timers while members are destroyed; a closing
    // socket must not reach the slots any more.
    QObject::disconnect(&m_tcp, nullptr, this, nullptr);
    QObject::disconnect(&m_udp, nullptr, this, nullptr);
    m_quiet = true;
    m_tcp.abort();
}

// Both heartbeats share one interval. connectWait and reconnectWait set no timer here;
// startAttempt passes them to each attempt.
void KeTCPSocket::setIntervals(const Intervals &intervals)
{
    m_intervals = intervals;
    m_tcpHeartbeat.setInterval(intervals.heartbeat);
    m_reconnectTimer.setInterval(intervals.reconnect);
    m_udpHeartbeat.setInterval(intervals.heartbeat);
    m_udpPoll.setInterval(intervals.udpPoll);
    m_udpWatchdog.setInterval(intervals.udpWatchdog);
}

void KeTCPSocket::heartBeat()
{
    sendMsg(m_isTcp ? KeRoomFrame::tcpHeartbeat() : KeRoomFrame::udpHeartbeat());
}

void KeTCPSocket::connected()
{
    // Coming up turns auto reconnect back on, after disConnect turned it off.
    m_autoReconnect = true;
    m_reconnectTimer.stop();
    if (m_isTcp) {
        m_tcpHeartbeat.start();
    } else {
        m_udpHeartbeat.start();
        m_udpPoll.start();
    }
    // The re-login marker goes through readMsg before hasNetConnects(true), so receivers get it as
    // the first message of the new link.
    emit readMsg(KeRoomFrame::reLoginMarker());
    emit hasNetConnects(true);
}

void KeTCPSocket::sendMsg(QString msg)
{
    // Every outgoing message, heartbeats and UDP acknowledgements included, carries the entry
    // flag, user and lesson as they are at send time.
    const KeRoomFrame::EntryFields entry { m_room->m_enterFlag, m_data->m_logTime, m_data->m_userName };
    const QString text = KeRoomFrame::addressed(msg, m_data->m_selfStudent.m_userId, m_data->m_lessonId, entry);
    if (m_isTcp) {
        // Sends made while TCP is not connected are dropped, not buffered.
        if (m_tcp.state() != QAbstractSocket::ConnectedState)
            return;
        m_tcp.write(m_codec.encodeTcp(text));
        m_tcp.flush();
        return;
    }
    // UDP needs a resolved peer, a nonzero port and a bound socket; without them the message is
    // dropped.
    if (m_peerAddress.isNull() || m_peerPort == 0 || !ensureUdpBound())
        return;
    const QByteArray datagram = m_codec.encodeUdp(text, m_data->m_selfStudent.m_userId, m_data->m_lessonId);
    // An empty result from the codec means the text does not fit in one datagram.
    if (datagram.isEmpty()) {
        qCWarning(lcRoomNet) << "KeTCPSocket::sendMsg too long for a datagram" << text.size();
        return;
    }
    m_udp.writeDatagram(datagram, m_peerAddress, m_peerPort);
}

void KeTCPSocket::disConnect()
{
    qDebug() << "**********KeTCPSocket::disConnect************" << m_reconnectTimer.isActive() << m_isTcp
             << m_tcpHeartbeat.isActive();
    m_autoReconnect = false;
    m_reconnectTimer.stop();
    if (m_isTcp) {
        m_tcpHeartbeat.stop();
        m_attemptTimer.stop();
        m_connecting = false;
        // The graceful close still emits disconnected, so hasNetConnects(false) follows and the
        // reconnect timer starts. Its ticks do nothing while auto reconnect is off.
        m_tcp.disconnectFromHost();
    } else {
        m_udpHeartbeat.stop();
        m_udpPoll.stop();
    }
}

void KeTCPSocket::newConnect()
{
    // The protocol flag is read again on each connect, so a toggle in the student data takes
    // effect here.
    m_isTcp = m_data->m_isTcpProtocol;
    if (m_isTcp) {
        // Only one TCP attempt runs at a time; a call during an attempt is ignored.
        if (m_connecting)
            return;
        // first = true marks the only attempt whose failure emits tcpConnectFail.
        startAttempt(true, m_intervals.connectWait);
        return;
    }
    startUdp();
}

void KeTCPSocket::startAttempt(bool first, int wait)
{
    m_connecting = true;
    m_firstAttempt = first;
    // Any old connection is aborted quietly, and the line buffer is cleared so leftover bytes
    // cannot join the new link's first message.
    abortTcpQuietly();
    m_lines.clear();
    m_tcp.connectToHost(m_data->m_serverAddress, quint16(m_data->m_port), QIODevice::ReadWrite);
    m_attemptTimer.start(wait);
}

void KeTCPSocket::attemptFailed()
{
    // Returns when no attempt is running, so a late timer or error after a success or an earlier
    // failure does nothing.
    if (!m_connecting)
        return;
    m_attemptTimer.stop();
    abortTcpQuietly();
    const bool first = m_firstAttempt;
    // Cleared before the signal: its receiver may start the next attempt.
    m_connecting = false;
    // A failed retry stays silent; the reconnect timer, still repeating, makes the next attempt.
    if (first)
        emit tcpConnectFail();
}

void KeTCPSocket::onTcpConnected()
{
    m_attemptTimer.stop();
    m_connecting = false;
    // A TCP connection that completes after a switch to UDP does not bring the link up.
    if (m_isTcp)
        connected();
}

void KeTCPSocket::onTcpError(QAbstractSocket::SocketError error)
{
    // An error during an attempt ends that attempt. Outside an attempt, errors from a quiet abort
    // are ignored and the others arm the reconnect timer.
    if (m_connecting) {
        attemptFailed();
        return;
    }
    if (m_quiet)
        return;
    displayError(error);
}

void KeTCPSocket::abortTcpQuietly()
{
    // While m_quiet is set, the disconnected and error handlers ignore what abort() emits. It is
    // cleared right after.
    m_quiet = true;
    m_tcp.abort();
    m_quiet = false;
}

void KeTCPSocket::readRead()
{
    if (m_isTcp) {
        // The read buffer is capped, so one readyRead may leave more bytes. The line buffer is fed
        // one chunk at a time and returns only whole messages.
        while (m_tcp.bytesAvailable() > 0) {
            const QStringList messages = m_lines.feed(m_tcp.read(kTcpReadChunk));
            for (const QString &message : messages)
                emit readMsg(message);
        }
        return;
    }
    readDatagrams();
}

void KeTCPSocket::readDatagrams()
{
    // At most kDatagramsPerPoll datagrams per call; the rest wait for the next poll tick or
    // readyRead.
    for (int n = 0; n < kDatagramsPerPoll && m_udp.hasPendingDatagrams(); ++n) {
        const QNetworkDatagram datagram = m_udp.receiveDatagram(kMaxDatagram);
        // Only the server's datagrams count, for the watchdog as for the room.
        if (datagram.senderPort() != m_peerPort || !datagram.senderAddress().isEqual(m_peerAddress))
            continue;
        // While the watchdog is not running, a server datagram counts as the link coming up. It
        // takes the same steps as connected() does for UDP.
        if (!m_udpWatchdog.isActive()) {
            m_autoReconnect = true;
            m_reconnectTimer.stop();
            m_udpHeartbeat.start();
            m_udpPoll.start();
            emit readMsg(KeRoomFrame::reLoginMarker());
            emit hasNetConnects(true);
        }
        // Every server datagram restarts the watchdog, so the link counts as lost only after
        // udpWatchdog ms of silence.
        m_udpWatchdog.start();
        const QStringList records = m_codec.scanUdpRecords(datagram.data());
        int acks = 0;
        for (const QString &record : records) {
            // Acknowledgements stop at kAcksPerDatagram, but every record is still passed on.
            if (acks < kAcksPerDatagram && KeRoomFrame::needsUdpAcknowledgement(record)) {
                ++acks;
                sendMsg(KeRoomFrame::udpAcknowledgement());
            }
            emit readMsg(record);
        }
    }
}

void KeTCPSocket::disconnected()
{
    // The entry flag becomes "R", and sendMsg puts it into the entry fields of later messages.
    m_room->m_enterFlag = QStringLiteral("R");
    emit hasNetConnects(false);
    if (m_isTcp) {
        // Started only if it is not running, so repeated drop reports keep one steady reconnect
        // rhythm.
        if (!m_reconnectTimer.isActive())
            m_reconnectTimer.start();
        return;
    }
    stopUdpTimers();
    // After the class finished, UDP stays down. Otherwise it restarts at once rather than waiting
    // for the reconnect timer.
    if (m_room->m_isFinishClass)
        return;
    startUdp();
}

void KeTCPSocket::displayError(QAbstractSocket::SocketError error)
{
    // The kind of error does not matter: on TCP any error arms the reconnect timer if it is idle.
    Q_UNUSED(error)
    if (m_isTcp && !m_reconnectTimer.isActive())
        m_reconnectTimer.start();
}

void KeTCPSocket::changeConnectProtocol()
{
    // Only the flag is taken over; the open link is neither closed nor reopened here.
    m_isTcp = m_data->m_isTcpProtocol;
}

void KeTCPSocket::reConnectSlot()
{
    if (m_isTcp) {
        // Ticks do nothing after disConnect or while an attempt runs. The timer keeps repeating
        // until connected() or resetDisConnect(true) stops it.
        if (!m_autoReconnect || m_connecting)
            return;
        startAttempt(false, m_intervals.reconnectWait);
        return;
    }
    // On UDP every tick restarts the link and resolves the server again.
    startUdp();
}

void KeTCPSocket::resetDisConnect(bool disconnetType)
{
    // true resets only the TCP side and false only the UDP side; the other side is left as it is.
    if (disconnetType) {
        m_tcpHeartbeat.stop();
        m_reconnectTimer.stop();
        m_attemptTimer.stop();
        m_connecting = false;
        m_autoReconnect = false;
        abortTcpQuietly();
        m_tcp.close();
    } else {
        m_udpHeartbeat.stop();
        m_udpPoll.stop();
        // Unbinds the UDP socket, so the next send or startUdp binds a new local port.
        m_udp.abort();
        m_udp.close();
        m_udpWatchdog.stop();
    }
}

void KeTCPSocket::startUdp()
{
    // The address and port are read again on every start, so a server change in the student data
    // applies.
    stopUdpTimers();
    m_peerAddress = resolve(m_data->m_serverAddress);
    m_peerPort = quint16(m_data->m_udpPort);
    ensureUdpBound();
    // The watchdog starts before connected(), which reports the link up at once. If no datagram
    // arrives within udpWatchdog ms, the link counts as lost.
    m_udpWatchdog.start();
    connected();
}

void KeTCPSocket::stopUdpTimers()
{
    m_udpHeartbeat.stop();
    m_udpPoll.stop();
    m_udpWatchdog.stop();
}

bool KeTCPSocket::ensureUdpBound()
{
    if (m_udp.state() == QAbstractSocket::BoundState)
        return true;
    // Binds to the wildcard of the peer's address family on a port the system picks. A null peer,
    // with unknown protocol, gets IPv4.
    const QHostAddress any
        = m_peerAddress.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4;
    return m_udp.bind(any, 0);
}
