#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include "keroomsigning.h"

namespace KeRoom {
class KeHttpClient;
}

// The lesson plans of the lesson for the classroom window: the plan list,
// the column menu, one question at a time, the error reasons for marking;
// saving marks, board images and answers; and the lesson's recorded board
// turned into the synchronize message the board replays.
class KeCloudClassManagerAdapter : public QObject
{
    Q_OBJECT
    // The lesson of the launch parameters, which the requests are about.
    Q_PROPERTY(QString lessonId READ lessonId CONSTANT)
public:
    explicit KeCloudClassManagerAdapter(QObject *parent = nullptr);

    // The plan list's retry interval (10 s); tests shorten it.
    void setRetryInterval(int ms) { m_retryTimer.setInterval(ms); }
    int retryCount() const { return m_retryCount; }
    QString lessonId() const;
    // The stored columns of a plan, as they are now.
    QJsonArray planItems(const QString &planId) const { return m_planItems.value(planId); }
    // Forgets the recorded boards fetched so far in this process.
    static void forgetRecordedBoards();

    Q_INVOKABLE void getLessonList();
    Q_INVOKABLE void getIdByColumnInfo(long lessonId, long planId, int type, QString handoutName);
    Q_INVOKABLE void getCoursewareList(long planId);
    Q_INVOKABLE void filterQuestionInfo(QString planId, QString columnId, QString questionId);
    Q_INVOKABLE void findItemById(long lessonId, long planId, long itemId, QString questionId);
    Q_INVOKABLE void findQuestionDetailById(long lessonId, long planId, long itemId, QString questionId);
    Q_INVOKABLE void getErrorReasons(long lessonId, int planId);
    Q_INVOKABLE bool getIsOneQuestion();
    Q_INVOKABLE void getLessonPlanUrl();
    Q_INVOKABLE void getLessonInfoStatus(QString lessonId);
    Q_INVOKABLE void getLessonPlanQuestionInfo(QString lessonId, QString prePlanId, QString itemId);

    Q_INVOKABLE void saveTeacherComment(long lessonId, QString prePlanId, long itemId, QJsonObject commentParm);
    Q_INVOKABLE void saveBaseImage(long lessonId, long planId, long itemId, QString questionId, QString resourceId,
        QString baseImageUrl, int width, int height);
    Q_INVOKABLE void saveStudentAnswer(QJsonObject answerParm);
    Q_INVOKABLE void saveTeacherTrajectory(QString lessonId, QString prePlanId, QString itemId, QString questionId,
        QString childQuestionId, QString imageArray);
    Q_INVOKABLE void spliceImage(QString imageList, QString key);
    // The recorded board of the lesson as one synchronize message. Start-up
    // asks first; the window's request then gets the same board without a
    // second download.
    // An empty id means the lesson of the launch parameters. Empty when the
    // service names no recorded board.
    Q_INVOKABLE QByteArray getLessonWriteTrail(QString lessonId);

signals:
    void requestTimerOut();
    void sigShowPage(int currentPage, int totalPage);
    void sigHandoutInfo(QJsonArray handoutInfo);
    void sigHandoutMenuInfo(QJsonArray menuInfo);
    void sigMiniHandoutInfo(QJsonArray handoutInfo);
    void sigQuestionInfo(QJsonObject question, QJsonArray answerArray, QJsonArray photosArray, bool browseStatus);
    void sigLearningTarget(QJsonObject target);
    void sigSendHandoutInfo(QJsonObject handoutInfo);
    void sigTopicId(QString questionId);
    void sigIsChildTopic(bool isChild);
    void sigIsMenuMultiTopic(bool isMulti);
    void sigErrorList(QJsonArray errorList);
    void sigPhotos(QJsonArray photos);
    void sigLoadLessonFail();
    void sigCorreSuccess();
    void sigGetQuestionFail();
    void sigGetMeidiaInfo(QJsonArray mediaInfo);
    void sigCourseware(QString courseware);

private:
    enum class Host { LessonPlan, Api };
    QByteArray post(
        Host host, const QString &path, KeRoomFields fields, bool signedRequest = true, bool withVersions = true);
    QJsonObject postJson(Host host, const QString &path, const KeRoomFields &fields, bool signedRequest = true,
        bool withVersions = true);
    void showQuestion(const QString &planId, const QString &columnId, const QString &questionId, bool byItem);

    KeRoom::KeHttpClient *m_http;
    QString m_lessonPlanUrl; // run URL 0
    QString m_apiUrl; // run URL 1
    QJsonArray m_planList;
    QHash<QString, QJsonArray> m_planItems; // plan id -> columns
    QHash<QString, QJsonArray> m_planImages; // plan id -> page pictures
    QHash<QString, QJsonArray> m_errorReasons; // plan id -> reasons
    int m_retryCount = 0;
    QTimer m_retryTimer;
};
