#pragma once

#include "keroomhistory.h"
#include "kesendqueue.h"
#include "keserverfailover.h"

#include <messagemodel.h>

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

class KeBoardModel;
class KeRoomFrame;
class KeTCPSocket;
class StudentData;
class TemporaryParameter;

// The classroom's protocol engine: turns every incoming frame into board,
// room-state and UI changes, sends the local user's commands one at a time
// (numbered, each waiting for its acknowledgement), runs the room entry and
// the history synchronisation, and moves to another server when the link
// keeps failing. The recorded board is replayed through the same receive path.
class SocketHandler : public QObject
{
    Q_OBJECT
public:
    explicit SocketHandler(QObject *parent = nullptr);
    SocketHandler(StudentData *data, TemporaryParameter *room, QObject *parent = nullptr);
    ~SocketHandler() override;

    // Whose id a peer's command names: only users of the lesson or of the
    // room get a place in the per-user maps.
    enum class Who { Unknown, Seen, Listed };

    KeTCPSocket *socket() const { return m_socket; }
    KeBoardModel *board() const { return m_board; }

    // A command of the local user: applied to the board first, redrawn when
    // asked, and sent (through the queue or straight) once the lesson runs.
    void sendLocalMessage(const QString &body, bool queued, bool redraw);

    // The first start of the lesson, from either side: from now on local
    // commands are sent, and the board starts again from a blank page.
    // Later calls change nothing.
    void beginLesson();

    // The pump runs every interval and at once after each acknowledgement;
    // an unacknowledged message goes again, same seq, after the resend time-out.
    void setPumpInterval(int ms);
    void setResendTimeout(int ms) { m_sendQueue.setResendTimeout(ms); }
    // An entry without answer (lost with the link) is sent again after this.
    void setEntryTimeout(int ms) { m_sendQueue.setEntryTimeout(ms); }

    // State, for the board and for tests.
    qint64 sequence() const { return m_sendQueue.sequence(); }
    int queueSize() const;
    QString currentMessage() const { return m_sendQueue.current(); }
    bool isAcknowledged() const { return m_sendQueue.isAcknowledged(); }
    bool isInRoom() const { return m_inRoom; }
    // Room state lives in the room record; these read it.
    bool lessonStarted() const;
    QMap<QString, QString> brushPermissions() const;
    QString supplier() const;
    QString videoType() const;
    bool isSynchronised() const { return m_synchronised; }
    QString includeSelf() const { return m_includeSelf; }
    QString lastReceivedSeq() const { return m_history.lastSeq(); }
    int dropCount() const { return m_failover.dropCount(); }
    bool changingServer() const { return m_failover.changingServer(); }
    int serverAttempts() const { return m_failover.attempts(); }
    bool pageRequest() const { return m_pageRequest; }
    QMap<QString, QString> pagePermissions() const { return m_pagePermissions; }
    QString entryMessage() const { return m_entryMessage; }
    void setInRoom(bool on) { m_inRoom = on; }
    // The board answers a pending page-control request itself.
    void setPageRequest(bool on) { m_pageRequest = on; }

signals:
    // Names and arguments the board and the roster connect to, letter for
    // letter (misspellings included: sigBrushPermisions, sigPagePermisions).
    void sigEnterOrSync(int sync);
    void sigExitRoomIds(QString ids);
    void sigDroppedRoomIds(QString ids);
    void sigSendUserId(QString userId);
    void sigUserIdExitClassroom(QString userId);
    void sigEnterRoomRequest(QString userId);
    void sigIsCourseWare();
    void sigSendHttpUrl(QString urls);
    void sigStudentEndClass(QString usrid);
    void sigStartClassTimeData(QString times);
    void sigNetworkOnline(bool online);
    void sigChangedWay(QString supplier);
    void sigChangedPage();
    void sigOneStartClass();
    void sigStudentAppversion(bool status);
    void sigCurrentQuestionId(
        QString planId, QString columnId, QString questionId, double offsetY, bool questionBtnStatus);
    void sigUserIdCameraMicrophone(QString usrid, QString camera, QString microphone);
    void sigAuthtrail(QMap<QString, QString>);
    void sigPointerPosition(double xPoint, double yPoint);
    void sigUsersInRoom(QList<QString> users);
    void sigBrushPermisions(QMap<QString, QString> brushPermisions);
    void sigPagePermisions(QMap<QString, QString> pagePermisions);
    void sigSupplier(QString supplier);
    void sigVideoType(QString videoType);
    void sigDrawPage(MessageModel model);
    void sigDrawLine(QString command);
    void sigEnterFailed();
    void sigAvUrl(QString avType, QString startTime, QString controlType, QString avUrl);
    void autoChangeIpResult(QString autoChangeIpStatus);
    void sigCurrentLessonTimer(int lessonTimer);
    void sigAutoConnectionNetwork();
    void sigAnalysisQuestionAnswer(long lessonId, QString questionId, QString planId, QString columnId);
    void sigOffsetY(double offsetY);
    void sigZoomInOut(double offsetX, double offsetY, double zoomRate);
    void sigPlanChange(long lessonId, long planId, long itemId);
    void sigCurrentColumn(long planId, long columnId);
    void sigIsOpenCorrect(bool isOpenStatus);
    void sigIsOpenAnswer(bool isOpenStatus, QString questionId, QString childQuestionId);
    void sigSynColumn(QString planId, QString columnId);
    void sigSynQuestionStatus(bool status);
    // A hands-up message in the room ("control" "handsUp"): a hand raised or
    // withdrawn, or the teacher's answer; content as sent, senderId who sent it.
    void sigHandsUp(QString senderId, QJsonObject content);

public slots:
    void undo();
    void addPage();
    void deletePage();
    void goPage(int pageIndex);
    void picture(QString url, double width, double height);
    void clearScreen();
    void justChangeIp(bool isSuccess);
    void autoChangeIp();
    void readMessage(QString line);
    void readUtf8Message(const QByteArray &line);
    void sendMessage(QString message);
    void sendMessage();
    void sendAudioQuality();

private:
    // A frame of the server domain, for the dispatch table.
    struct Incoming
    {
        const QJsonObject &object;
        QJsonObject content;
        QString seq;
    };

    void applyCommand(const QJsonObject &object, const QString &body, const QString &senderId);
    // The same with the fields already read.
    void applyCommand(const QJsonObject &object, const QString &domain, const QString &command,
        const QJsonObject &content, const QString &body, const QString &senderId);
    void serverCommand(const QString &command, const QJsonObject &object, const QString &seq);
    void drawCommand(const QString &command, const QJsonObject &object, const QString &body, const QString &senderId);
    void authCommand(const QString &command, const QJsonObject &content);
    void controlCommand(const QString &command, const QJsonObject &object, const QString &senderId);
    template<typename Line> bool takeFrame(const KeRoomFrame &frame, const Line &line, int bodyAt);
    template<typename Reader> void readBatch(Reader &reader, const QString &senderId);
    void beginSynchronize();
    void synchronize(const QJsonObject &content);
    void synchronizeCommand(QString line);
    void synchronizeDone(const QString &state);
    void reLogin();
    void startClass(const QJsonObject &content);
    void startOnBlankBoard();
    QList<KeServerFailover::Server> servers() const;
    void changeServer(const KeServerFailover::Rotation &rotation);
    void sendHandshake(const QString &message);
    void kickPump();
    void markOnline(const QString &userId);
    bool isTypeAStudent(const QString &userId) const;
    // Another student of the lesson's roster (not this classroom, not the teacher).
    bool isClassmate(const QString &userId) const;
    // Listed in the launch data, or seen in the room.
    Who who(const QString &userId) const;
    bool refused(const QString &senderId, const QString &domain, const QString &command, const QString &userId) const;
    QString selfId() const;
    void addLaunchServer();

    StudentData *m_data;
    TemporaryParameter *m_room;
    KeBoardModel *m_board;
    KeTCPSocket *m_socket;
    QTimer m_pumpTimer;
    QTimer m_audioTimer;

    KeSendQueue m_sendQueue;
    bool m_pumpPending = false;
    KeRoomHistory m_history;
    KeServerFailover m_failover;
    QString m_entryMessage;
    bool m_inRoom = false;
    bool m_synchronising = false;
    bool m_synchronised = false;
    bool m_liveEntered = false; // a reLogin came: the link is real, not a replay
    bool m_replayed = false; // history applied before the first live entry
    QMap<QString, QString> m_pagePermissions;
    bool m_pageRequest = false;
    int m_batches = 0; // history batches answered since the last entry
    QString m_includeSelf = QStringLiteral("1");
};
