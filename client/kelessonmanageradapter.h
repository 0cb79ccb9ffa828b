/*
 * Declares the per-page QObject through which the lesson pages reach the schedule queries and the
 * lesson launcher. The UI calls the Q_INVOKABLE methods and reads the four properties. The public
 * slots take finished QNetworkReply objects or timer ends, and the signals carry results and state
 * back to the page. The first constructor takes only a parent, and the second also takes the HTTP
 * client.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class KeHttpClient;
class KeLessonLauncher;
class KeScheduleQueries;
class QNetworkReply;

// The lessons as the lesson pages see them (UI type KeLessonManagerAdapter
// 1.0): the schedule queries of the lesson API and of the live-room service
// (done by KeScheduleQueries), and entering lessons, playback and evaluation
// (done by KeLessonLauncher).
// Every page owns its own instance.
class KeLessonManagerAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isStuUser READ isStuUser WRITE setUserType)
    Q_PROPERTY(QString lessonType MEMBER m_lessonType)
    Q_PROPERTY(QString lessonPlanStartTime MEMBER m_lessonPlanStartTime)
    Q_PROPERTY(QString lessonPlanEndTime MEMBER m_lessonPlanEndTime)
public:
    explicit KeLessonManagerAdapter(QObject *parent = nullptr);
    // Takes the HTTP client explicitly, where the one-argument constructor takes none.
    KeLessonManagerAdapter(KeHttpClient *http, QObject *parent);

    // Read accessor of the isStuUser property, whose write accessor is the setUserType slot.
    bool isStuUser() const;
    // Limit of the asynchronous queries (they have none of their own).
    void setAsyncTimeout(int ms);

    Q_INVOKABLE void getStudentLessonInfo(QString dateTime);
    Q_INVOKABLE void getStudentLessonListInfo(QJsonObject data);
    Q_INVOKABLE void getCurrentDayLessonData(QString currentDay);
    Q_INVOKABLE void getCurrentMonthLessonData(QString currentMonth);
    Q_INVOKABLE void getDayLessonData(QString dayData);
    Q_INVOKABLE void getMonthLessonData(QString startDay, QString endDay);
    // opationType is passed as it stands; its values are not interpreted in this header.
    Q_INVOKABLE void getMiniClassTimeTable(QString startDay, QString endDay, int opationType);
    Q_INVOKABLE void getMiniClassLessonList(
        QString startDay, QString endDay, int opationType, int pageNum, int pageSize, QString roomId);

    // Entering lessons and the lesson programs.
    Q_INVOKABLE void runClassRoom(QJsonObject roomData);
    Q_INVOKABLE void runPlayer(QJsonObject roomData);
    Q_INVOKABLE void runCourse(QJsonObject roomData);
    Q_INVOKABLE void getLookCourse(QJsonObject lessonInfo);
    Q_INVOKABLE void getEnterClass(QString lessonId, int interNetGrade);
    Q_INVOKABLE void getRepeatPlayer(QJsonObject lessonInfo);
    Q_INVOKABLE int getLessonComment(QString lessonId);
    Q_INVOKABLE void setSendEvaluateContent(
        int currentLesson_Id, int questionId_One, int value_One, int questionId_Two, int value_Two);

    // Hands out the launcher pointer held in m_launcher, so callers can reach its own signals and
    // settings.
    KeLessonLauncher *launcher() const { return m_launcher; }

signals:
    // Signal names are what the UI handlers of this type connect to, misspellings included, so
    // renaming one changes the interface the pages see.
    void studentLessonInfoChanged(QJsonObject lessonInfo);
    void studentLesonListInfoChanged(QJsonObject lessonInfo);
    void lessonlistRenewSignal();
    void setDownValue(int min, int max);
    void downloadChanged(int currentValue);
    void downloadFinished();
    void lodingFinished();
    void requestTimerOut();
    void showEnterRoomStatusTips(QString statusText);
    void hideEnterClassRoomItem();
    void sigRepeatPlayer();
    void sigMessageBoxInfo(QString strMsg);
    void sigGetMonthLessonData(QJsonArray monthData);
    void sigGetDayLessonData(QJsonArray dayData);
    void sigInvalidToken();
    void sigGetLessonListDate(QJsonObject lessonData);
    void sigLessonRefresh();
    void sigGetChannelInfo(
        QString channelKey, QString channelName, QString channelUserId, QString enterRoomId, QString agoraAppid);

public slots:
    // Also the WRITE accessor of the isStuUser property, so a property assignment from the UI
    // lands here.
    void setUserType(bool isStuUser);
    void onGetCurrentDayLessonDataFinish(QNetworkReply *reply);
    void onGetCurrentMonthLessonDataFinish(QNetworkReply *reply);
    void onGetDayLessonDataFinish(QNetworkReply *reply);
    void onGetMonthLessonDataFinish(QNetworkReply *reply);
    void onGetMiniClassLessonList(QNetworkReply *reply);
    void getEnterClassresult(QNetworkReply *reply);
    // Slots named ...TimerOut / ...TimeOut take no reply; they run on a timer's end rather than on
    // a network answer.
    void enterClassTimerOut();
    void getCloudServerIpTimeOut();
    void getRecorderresult(QNetworkReply *reply);
    void getSendEvaluateresult(QNetworkReply *reply);
    void sendEvaluateTimerOut();

private:
    // These three MEMBER properties are written directly by the property system, with no setter
    // and no notify signal.
    QString m_lessonType;
    QString m_lessonPlanStartTime;
    QString m_lessonPlanEndTime;
    QString m_currentLessonId;
    KeHttpClient *m_http;
    KeScheduleQueries *m_schedule;
    KeLessonLauncher *m_launcher;
};
