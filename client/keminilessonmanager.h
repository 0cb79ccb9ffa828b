#pragma once

#include "kesigning.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class KeHttpClient;
class QNetworkAccessManager;

// The client's access to the small-class service (UI type KeMiniLessonManager
// 1.0): the course catalogue, the student's classes and their lesson
// catalogues, the "lesson starts soon" reminder, entering a lesson (web
// classroom page or the small-class classroom program), playback, the H5
// pages and the courseware view. Every screen makes its own instance; the
// requests wait in the shared client's local event loop.
class KeMiniLessonManager : public QObject
{
    Q_OBJECT
    // What to tell the student when entering failed (sigJoinroomfail): the
    // classroom program's reason when it gave one.
    Q_PROPERTY(QString joinroomFailText READ joinroomFailText NOTIFY sigJoinroomfail)
public:
    explicit KeMiniLessonManager(QObject *parent = nullptr);
    KeMiniLessonManager(KeHttpClient *http, QObject *parent);
    ~KeMiniLessonManager() override;

    // Service addresses; the run configuration's "MiniClass" group unless set.
    void setServiceUrls(const QString &miniUrl, const QString &miniH5);
    QString miniUrl() const;
    QString miniH5() const;
    // The reminder's period (300000 ms unless changed).
    void setReminderInterval(int ms);
    int reminderInterval() const { return m_reminder.interval(); }
    // Where the lesson programs are; the client's own folder unless changed.
    void setProgramDir(const QString &dir) { m_programDir = dir; }
    QString programDir() const;
    QString joinroomFailText() const { return m_joinroomFailText; }
    // How long a started program may take to run (5000 ms).
    void setStartTimeout(int ms) { m_startMs = ms; }
    // A recording download gives up after this long without a byte (30000 ms).
    void setDownloadIdle(int ms) { m_downloadIdleMs = ms; }
    // How the failure report re-initialises the quality reporter.
    using QosInit = std::function<void(const QString &initData, const QString &userType)>;
    void setQosInit(QosInit init) { m_qosInit = std::move(init); }

    // The request parameters: appVersion, timestamp, apiVersion and the upper-case
    // sign; the playback request names the two version keys with a trailing blank.
    static KeParams requestParams(bool playback = false, const QString &timestamp = QString());
    // The reminder object of an answer: isShow, executionPlanId, handleStatus
    // (and the members of `data` when it is an object).
    static QJsonObject tipsFrom(const QJsonObject &answer);
    // The stored entry answer of an own-classroom entry.
    static QJsonObject entryAnswer(const QJsonObject &answer, const QJsonObject &liveRoomDto);
    // The connection half of the small-class launch file. randomSeed picks the
    // two-digit suffix of a parent's id (seconds since midnight unless given).
    struct Connection
    {
        QString address, httpPort, tcpPort, udpPort;
    };
    static QJsonObject connectionValues(const Connection &server, int randomSeed = -1);
    // The nine arguments of the small-class player.
    static QStringList playerArguments(const QString &liveroomId, const QString &number);
    // Documents/Kelo/temp/ + "miniStuTemp.ini" (student) or "MiniStuTempAttend.ini".
    static QString launchFilePath(bool student);
    static QString catalogueFilePath();

    Q_INVOKABLE void getMiniLessonList(QString page, QString pageSize);
    Q_INVOKABLE void getMiniLessonItemInfo(QString lessonId);
    Q_INVOKABLE void getMiniLessonMyLesson(QString page, QString pageSize);
    Q_INVOKABLE QJsonObject getMiniLessonMyLessonItemInfo(QString planId, QString type);
    Q_INVOKABLE QJsonObject getEnterClass(QString planId, QString handleStatus);
    Q_INVOKABLE QJsonObject getEnterClass(QString executionPlanId);
    Q_INVOKABLE QJsonObject getTalkEnterClass(QString executionPlanId, QString handelStatus);
    Q_INVOKABLE void getLookCourse(QString executionPlanId);
    Q_INVOKABLE QString getH5Url(QString executionPlanId, QString handleStatus, QString className, QString title);
    Q_INVOKABLE QJsonObject getPlayBack(QString executionPlanId);
    Q_INVOKABLE void setQosStartTime(qlonglong startTime, qlonglong endTime);

signals:
    void studentLessonInfoChanged(QJsonObject lessonInfo);
    void studentLesonListInfoChanged(QJsonObject lessonInfo);
    void myMiniLessonInfoChanged(QJsonObject lessonInfo);
    void myMiniLessonItemInfoChanged(QJsonObject lessonInfo, int type);
    void enterClassTips(QJsonObject tipsData);
    void lessonlistRenewSignal();
    void setDownValue(int min, int max);
    void downloadChanged(int currentValue);
    void downloadFinished();
    void lodingFinished();
    void requestTimerOut();
    void sigJoinClassroom(QString status);
    void hideEnterClassRoomItem();
    void sigJoinroomfail();
    // A playback or courseware view that could not start: what to tell the student.
    void sigMessageBoxInfo(QString strMsg);

public slots:
    void enterClassTimerOut();
    void getEnterClassTips();
    QJsonObject getDoHomeWorkTips(QString classId);

private:
    // Emits sigJoinroomfail with text (the general one when empty) to show.
    void joinroomFailed(const QString &text = QString());
    QByteArray getRaw(const QString &path, bool playback = false);
    QJsonObject get(const QString &path, bool playback = false);
    void resolveServer();
    bool launchClassroom(const Connection &server);
    void reportFailure();
    void failEntry(const QString &why);
    bool download(
        const QString &folder, const QString &url, const QString &number, const QString &extension, QString *why);
    // launchFile, when given, is removed once the program has ended (also
    // when this manager is gone by then), or at once when it cannot start.
    bool startWatched(const QString &image, bool watched, const QString &launchFile = QString());

    QJsonObject m_entryAnswer;
    QString m_serverAddress;
    QString m_tcpPort;
    QString m_udpPort;
    QString m_httpPort;
    QString m_planStart;
    QString m_planEnd;
    QString m_reportLessonId;
    QString m_joinroomFailText = QStringLiteral("进入教室失败!");
    KeHttpClient *m_http;
    QTimer m_reminder;

    QString m_miniUrl;
    QString m_miniH5;
    QString m_programDir;
    int m_startMs = 5000;
    int m_downloadIdleMs = 30000;
    QosInit m_qosInit;
    QNetworkAccessManager *m_network = nullptr;
};
