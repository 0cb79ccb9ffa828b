#pragma once

#include "ketcplinebuffer.h"
#include "kewirecodec.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

class StudentData;
class TemporaryParameter;

// The classroom's one link to the classroom server, over a TCP stream or UDP
// datagrams as the launch parameters choose. Keeps the link alive with
// heartbeats, notices its loss, reconnects, and hands every decoded message
// and every change of connectivity to the room message handler.
//
// Connection attempts do not block the UI thread: an attempt runs until the
// socket connects, fails, or its wait expires.
class KeTCPSocket : public QObject
{
    Q_OBJECT
public:
    struct Intervals
    {
        int heartbeat = 5000;
        int reconnect = 5000;
        int udpPoll = 20;
        int udpWatchdog = 10000;
        int connectWait = 5000; // first attempt
        int reconnectWait = 3000; // each later attempt
    };

    explicit KeTCPSocket(StudentData *data, TemporaryParameter *room, QObject *parent = nullptr);
    explicit KeTCPSocket(QObject *parent = nullptr);
    ~KeTCPSocket() override;

    void setIntervals(const Intervals &intervals);
    Intervals intervals() const { return m_intervals; }

    bool isTcp() const { return m_isTcp; }
    bool isConnecting() const { return m_connecting; }
    bool autoReconnect() const { return m_autoReconnect; }
    bool isReconnecting() const { return m_reconnectTimer.isActive(); }

signals:
    void readMsg(QString msg);
    void hasNetConnects(bool hasNetConnect);
    void tcpConnectFail();

public slots:
    void heartBeat();
    void connected();
    void sendMsg(QString msg);
    void disConnect();
    void newConnect();
    void readRead();
    void disconnected();
    void displayError(QAbstractSocket::SocketError error);
    void changeConnectProtocol();
    void reConnectSlot();
    void resetDisConnect(bool disconnetType);

private:
    void startAttempt(bool first, int wait);
    void attemptFailed();
    void onTcpConnected();
    void onTcpError(QAbstractSocket::SocketError error);
    void abortTcpQuietly();
    void startUdp();
    void stopUdpTimers();
    bool ensureUdpBound();
    void readDatagrams();

    StudentData *m_data;
    TemporaryParameter *m_room;
    KeWireCodec m_codec;
    KeTcpLineBuffer m_lines;
    QTcpSocket m_tcp;
    QUdpSocket m_udp;
    Intervals m_intervals;

    bool m_isTcp = true;
    bool m_autoReconnect = true;
    bool m_connecting = false;
    bool m_firstAttempt = false;
    bool m_quiet = false; // a deliberate abort is not a loss of the link
    QHostAddress m_peerAddress;
    quint16 m_peerPort = 0;

    QTimer m_tcpHeartbeat;
    QTimer m_reconnectTimer;
    QTimer m_udpHeartbeat;
    QTimer m_udpPoll;
    QTimer m_udpWatchdog;
    QTimer m_attemptTimer;
};
