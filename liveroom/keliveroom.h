#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

class KeHandsUpPlugin;
class StudentData;
class TemporaryParameter;
class TrailBoard;

// The live classroom's own part: what the window shows beside the board and
// what the student does besides drawing. It follows the room through the
// board's message handler: the pen the teacher grants, who is in the room,
// the hand raised and the teacher's answer, the room's news as tips, and the
// end of the lesson, after which the program ends by itself.
class KeLiveRoom : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool listener READ listener CONSTANT)
    Q_PROPERTY(bool smallClass READ smallClass CONSTANT)
    Q_PROPERTY(QString roomId READ roomId CONSTANT)
    Q_PROPERTY(QString selfId READ selfId CONSTANT)
    Q_PROPERTY(QString selfName READ selfName CONSTANT)
    Q_PROPERTY(QString teacherId READ teacherId CONSTANT)
    Q_PROPERTY(QString teacherName READ teacherName CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool penGranted READ penGranted NOTIFY penGrantedChanged)
    Q_PROPERTY(bool handsUpAvailable READ handsUpAvailable CONSTANT)
    Q_PROPERTY(bool handRaised READ handRaised NOTIFY handRaisedChanged)
    Q_PROPERTY(bool lessonStarted READ lessonStarted NOTIFY lessonStartedChanged)
    Q_PROPERTY(bool lessonOver READ lessonOver NOTIFY lessonOverChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(QVariantList roster READ roster NOTIFY rosterChanged)
public:
    // The tips the room's news become.
    static const char *const kLessonStarted;
    static const char *const kLessonOver;
    static const char *const kTeacherLeft;
    static const char *const kRouteChanged;
    static const char *const kKickedOut;
    static const char *const kPenGranted;
    static const char *const kPenTaken;
    static const char *const kHandAgreed;
    static const char *const kHandRefused;
    static const char *const kOffline;
    static const char *const kBackOnline;

    KeLiveRoom(StudentData *data, TemporaryParameter *room, bool listener, bool smallClass, QObject *parent = nullptr);
    ~KeLiveRoom() override;

    // The plug-in is looked for in folder; a failure is logged and hides the button.
    void loadHandsUp(const QString &folder);
    // How long the window stays after the lesson ends or we are sent out.
    void setEndDelayMs(int ms) { m_endTimer.setInterval(ms); }
    int endDelayMs() const { return m_endTimer.interval(); }

    bool listener() const { return m_listener; }
    bool smallClass() const { return m_smallClass; }
    QString roomId() const;
    QString selfId() const;
    QString selfName() const;
    QString teacherId() const;
    QString teacherName() const;
    QString title() const;
    bool penGranted() const { return m_penGranted; }
    bool handsUpAvailable() const;
    bool handRaised() const { return m_handRaised; }
    bool lessonStarted() const { return m_lessonStarted; }
    bool lessonOver() const { return m_lessonOver; }
    bool online() const { return m_online; }
    QVariantList roster() const;

    // The window's board: followed from now on; enter() opens the room on it.
    Q_INVOKABLE void attach(QObject *board);
    Q_INVOKABLE void enter();
    Q_INVOKABLE void raiseHand();
    Q_INVOKABLE void lowerHand();
    // Leaves the room the way it expects (exit message, link closed), then ends.
    Q_INVOKABLE void leave();

signals:
    void penGrantedChanged();
    void handRaisedChanged();
    void lessonStartedChanged();
    void lessonOverChanged();
    void onlineChanged();
    void rosterChanged();
    // A tip for the tip bar.
    void prompt(QString text);
    // The room moved the lesson's audio and video to another route.
    void routeChanged();
    // The program is to end with code (the window closes, the loop ends).
    void finished(int code);

private:
    void onPrompt(const QString &interfaces);
    void onAuthtrail(const QMap<QString, QString> &permissions);
    void onHandsUp(const QString &senderId, const QJsonObject &content);
    void onHandsUpMessage(const QJsonObject &content);
    void onNetworkOnline(bool online);
    void onLeft(const QString &userId);
    void setPenGranted(bool on);
    void setHandRaised(bool on);
    void startLesson();
    void endSoon(const QString &tip);
    bool isListedStudent(const QString &userId) const;

    StudentData *m_data;
    TemporaryParameter *m_room;
    bool m_listener;
    bool m_smallClass;
    QPointer<TrailBoard> m_board;
    KeHandsUpPlugin *m_handsUp;
    QTimer m_endTimer;
    bool m_penGranted = false;
    bool m_handRaised = false;
    bool m_lessonStarted = false;
    bool m_lessonOver = false;
    bool m_online = false;
    bool m_wasOnline = false;
    bool m_leaving = false;
};
