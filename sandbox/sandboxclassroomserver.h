#pragma once

#include "sandboxroomcodec.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

class KeBoardModel;
class KeTcpLineBuffer;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;

// The classroom server on loopback, TCP and UDP: room entry, history
// synchronisation in batches, who is online, acknowledgement of numbered
// messages (repeats are acknowledged again and dropped), relaying of room
// commands to the other participants one at a time, and a scripted teacher.
// Faults can be switched on to test the classroom under a bad network.
class SandboxClassroomServer : public QObject
{
    Q_OBJECT
public:
    struct Faults
    {
        // Probabilities, 0..1, for room commands and their acknowledgements;
        // the entry handshake is left alone.
        double dropIncoming = 0; // a room command from a classroom
        double dropIncomingAck = 0; // a classroom's acknowledgement
        double dropOutgoing = 0; // a relayed room command
        double dropOutgoingAck = 0; // the server's acknowledgement
        double duplicate = 0; // sent or taken twice
        double delay = 0; // held back by delayMs, order kept
        int delayMs = 0;
        double malformed = 0; // a broken line or record is sent first
        bool silent = false; // nothing is sent, nothing is read
        bool refuse = false; // new TCP links are closed at once
        quint32 seed = 1;

        // A bad network: a tenth of the commands and of the acknowledgements
        // lost each way, one in twenty repeated, one in twenty 30 ms late,
        // one in a hundred preceded by a broken line.
        static Faults badNetwork(quint32 seed)
        {
            Faults f;
            f.dropIncoming = f.dropIncomingAck = f.dropOutgoing = f.dropOutgoingAck = 0.1;
            f.duplicate = 0.05;
            f.delay = 0.05;
            f.delayMs = 30;
            f.malformed = 0.01;
            f.seed = seed;
            return f;
        }
    };

    struct Options
    {
        int batchSize = 200; // history entries per synchronize answer
        int resendTimeout = 1000; // ms before a relayed command goes again
        QString teacherId = QStringLiteral("7001");
        // The teacher of a room (a lesson's own teacher); teacherId when it
        // gives nothing. Asked once per room, when the room is first used.
        std::function<QString(const QString &lessonId)> teacherOf;

        // The scripted teacher also teaches the students, and only while one is
        // in the room (each room from its own place in the script): hands the pen to
        // every student in the room at penGrantStep and takes it back at
        // penTakeStep, agrees to a raised hand after handsUpAnswerMs and
        // ends the lesson ("finishClass") after lessonSteps steps (0: only
        // when asked, finishLesson). Off unless switched on.
        bool teaching = false;
        int penGrantStep = 3;
        int penTakeStep = 9;
        int lessonSteps = 0;
        int handsUpAnswerMs = 500;
    };

    explicit SandboxClassroomServer(QObject *parent = nullptr);
    ~SandboxClassroomServer() override;

    // On a loopback address (127.0.0.1 unless given); false for any other.
    bool listen(
        quint16 tcpPort = 0, quint16 udpPort = 0, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    quint16 tcpPort() const;
    quint16 udpPort() const;

    void setOptions(const Options &options) { m_options = options; }
    const Options &options() const { return m_options; }
    void setFaults(const Faults &faults);
    const Faults &faults() const { return m_faults; }

    // The scripted teacher: starts the class, draws, turns pages. Each is a
    // room command of the teacher's, kept in the history and relayed.
    void teacherStartClass(const QString &lessonId);
    void teacherSend(const QString &lessonId, const QString &body);
    // Runs the lesson by itself: when a classroom is in the room the class is
    // started and every interval (0 stops it) the teacher does the next of
    // kScriptSteps steps: a stroke, a circle, a stroke, a triangle, a
    // stroke, the eraser over the last stroke, a stroke, the next page.
    static constexpr int kScriptSteps = 8;
    void setScriptedTeacher(int strokeIntervalMs);
    // A lesson under way before anyone came: the class started and steps of
    // the script already drawn, in the room's history. (A teaching teacher
    // goes on from the script's start, on the same page, once a student is
    // there.)
    void teachBeforehand(const QString &lessonId, int steps);
    // A server command to every participant of the lesson (seq 0, not kept).
    void broadcast(const QString &lessonId, const QString &body);
    // The teacher ends the lesson now: "finishClass" to everyone in the room
    // (seq 0, not kept, so that a later entry is a new lesson run). False
    // when nobody is in the room.
    bool finishLesson(const QString &lessonId);
    // The teacher's id in a room.
    QString teacherOf(const QString &lessonId);

    // Ends every TCP link now (a dropped network).
    void closeLinks();

    // What the room holds.
    QStringList history(const QString &lessonId) const; // bodies, in order
    const KeBoardModel *board(const QString &lessonId) const;
    QStringList online(const QString &lessonId) const;
    int relayedTo(const QString &userId) const; // history entries delivered and acknowledged
    QStringList handsUp(const QString &lessonId) const; // hands-up commands received, bodies in order
    // Everything above as one JSON object: "lessonId", "teacherId", "started",
    // "finished", "steps", "online", "history", "handsUp", "strokes" (board
    // commands per sender), "penHolders", "delivered" (per participant: live
    // commands it has acknowledged); an empty object for a room never used.
    QJsonObject roomState(const QString &lessonId) const;
    int duplicatesDropped() const { return m_duplicatesDropped; }
    int malformedDropped() const { return m_malformedDropped; }

signals:
    void entered(QString userId, QString flag);
    void inRoom(QString userId);
    void roomCommand(QString userId, QString body);
    // The first classroom entered the room of lessonId, whose teacher is teacherId.
    void roomOpened(QString lessonId, QString teacherId);
    void lessonFinished(QString lessonId);

private:
    struct Entry
    {
        QString sender;
        qint64 time = 0;
        QString body;
    };
    struct Participant;
    struct Room;

    void onTcpConnection();
    void onTcpRead(QTcpSocket *socket);
    void onUdpRead();
    void onTick();
    void flushDelayed();
    void handle(const QString &message, QTcpSocket *socket, const QHostAddress &address, quint16 port);
    void system(Room &room, Participant &p, const QString &seq, const QJsonObject &object);
    void relayedCommand(Room &room, Participant &p, const QString &seq, const QString &body);
    void deliver(Room &room, Participant &p);
    void sendTo(Participant &p, const QString &text, bool faultable, double dropChance);
    void transmit(Participant &p, const QString &text);
    void appendHistory(Room &room, const QString &sender, const QString &body);
    Room &room(const QString &lessonId);
    Participant *participantFor(Room &room, const QString &userId);
    bool roll(double chance);
    qint64 now() const;
    void scriptTick();
    QString scriptedCommand(Room &room, int step);
    void teach(Room &room);
    void setPen(Room &room, bool granted);
    void onHandsUp(Room &room, const QString &sender, const QString &body);

    Options m_options;
    Faults m_faults;
    QRandomGenerator m_random;
    SandboxRoomCodec m_codec;
    std::unique_ptr<QTcpServer> m_tcp;
    std::unique_ptr<QUdpSocket> m_udp;
    QHash<QTcpSocket *, std::shared_ptr<KeTcpLineBuffer>> m_buffers;
    QMap<QString, std::shared_ptr<Room>> m_rooms;
    QTimer m_tick;
    QTimer m_script;
    int m_scriptStep = 0;
    int m_duplicatesDropped = 0;
    int m_malformedDropped = 0;
};
