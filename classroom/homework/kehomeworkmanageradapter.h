#pragma once

#include <keroomsigning.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace KeRoom {
class KeHttpClient;
}

// The homework service for the classroom's homework screens: a lesson's
// homework, the answer card, questions and their details, a student's
// answers, the teacher's comments, error reasons. Every operation is one
// blocking request signed over its fields in key order; failures come back
// as false, an empty object or an empty array.
class KeHomeWorkManagerAdapter : public QObject
{
    Q_OBJECT
public:
    explicit KeHomeWorkManagerAdapter(QObject *parent = nullptr);

    // How the integer fields read their text: a decimal number within 32
    // bits (as Qt reads it, surrounding spaces allowed), anything else 0.
    static int toInteger(const QString &text);

    Q_INVOKABLE QJsonObject getLessonWorkList(QString pageIndex, QString lessonWorkStatus);
    Q_INVOKABLE bool saveStudentAnswer(QString lessonWorkId, QString questionId, QString studentAnswer, QString useTime,
        QString photos, QString writeImages);
    Q_INVOKABLE bool updateLessonWorkStatus(QString lessonWorkId);
    Q_INVOKABLE QJsonObject getAnswerCard(QString lessonWorkId);
    Q_INVOKABLE bool updateReaded(QString lessonWorkId);
    Q_INVOKABLE QJsonObject getQuestionStatus(QString lessonWorkId);
    Q_INVOKABLE bool getFinishLessonWork(QString lessonWorkId);
    Q_INVOKABLE bool saveTeacherComment(QString lessonWorkId, QString questionId, QString childQuestionId,
        QString remarkUrl, int errorType, QString teacherImages, QString originImages, int questionStatus,
        double score);
    Q_INVOKABLE QJsonObject getHomeworkDetailList(QString lessonWorkId);
    Q_INVOKABLE QJsonObject getDetailByOne(QString lessonWorkId, int orderNumber);
    Q_INVOKABLE QJsonArray getErrReason();
    Q_INVOKABLE bool getStudentIsFinish(QString lessonWorkId);
    Q_INVOKABLE bool getIsCommented(QString lessonWorkId);
    // An answer picture of a homework for the answer views: its address at
    // the homework service, empty when the upload failed.
    Q_INVOKABLE QString uploadImage(QString imagePath, QString lessonWorkId);

signals:
    void lessonlistRenewSignal();
    void lodingFinished();
    void requestTimerOut();

private:
    // token and timestamp; appVersion with app, userType with user.
    QByteArray send(const QString &url, KeRoomFields fields, bool app, bool user);
    QString homework(const QString &path) const;

    KeRoom::KeHttpClient *m_http;
};
