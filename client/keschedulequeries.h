#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "kesigning.h"

class KeHttpClient;
struct KeAccountState;
class QNetworkAccessManager;
class QNetworkReply;

// The schedule queries of the lesson pages: the lesson API's schedule and
// lesson list (waited for) and the day, month and live-room queries (answered
// by signal; only the newest query of each kind is answered).
class KeScheduleQueries : public QObject
{
    Q_OBJECT
public:
    // The account is read at each query (a later sign-in is seen); it must
    // outlive the queries.
    KeScheduleQueries(KeHttpClient *http, const KeAccountState &account, QObject *parent = nullptr);

    // Limit of the asynchronous queries (they have none of their own).
    void setAsyncTimeout(int ms) { m_asyncTimeoutMs = ms; }

    void getStudentLessonInfo(QString dateTime);
    void getStudentLessonListInfo(QJsonObject data);
    void getCurrentDayLessonData(QString currentDay);
    void getCurrentMonthLessonData(QString currentMonth);
    void getDayLessonData(QString dayData);
    void getMonthLessonData(QString startDay, QString endDay);
    void getMiniClassTimeTable(QString startDay, QString endDay, int opationType);
    void getMiniClassLessonList(
        QString startDay, QString endDay, int opationType, int pageNum, int pageSize, QString roomId);

    void onGetCurrentDayLessonDataFinish(QNetworkReply *reply);
    void onGetCurrentMonthLessonDataFinish(QNetworkReply *reply);
    void onGetDayLessonDataFinish(QNetworkReply *reply);
    void onGetMonthLessonDataFinish(QNetworkReply *reply);
    void onGetMiniClassLessonList(QNetworkReply *reply);

signals:
    void studentLessonInfoChanged(QJsonObject lessonInfo);
    void studentLesonListInfoChanged(QJsonObject lessonInfo);
    void lodingFinished();
    void requestTimerOut();
    void sigGetMonthLessonData(QJsonArray monthData);
    void sigGetDayLessonData(QJsonArray dayData);
    void sigInvalidToken();
    void sigGetLessonListDate(QJsonObject lessonData);

private:
    enum Query { LessonDay, LessonMonth, RoomDay, RoomMonth, RoomList, QueryCount };

    QNetworkAccessManager *network();
    // Gives an asynchronous query its serial and its time limit; the newest of
    // its kind is the only one answered.
    QNetworkReply *track(Query query, QNetworkReply *reply);
    QNetworkReply *postForm(Query query, const QString &url, const KeParams &params);
    QNetworkReply *postLiveRoom(Query query, const QString &path, const QString &body);
    // False (and the reply disposed of) when the reply is stale or failed;
    // a failure is told to the UI as the no-network state.
    bool accept(QNetworkReply *reply, bool checkUnauthorized);
    void sendScheduleEvent(const QString &name, const QString &actionType, bool finished, bool success);

    KeHttpClient *m_http;
    const KeAccountState &m_account;
    QNetworkAccessManager *m_network = nullptr;
    quint64 m_latest[QueryCount] = {};
    int m_asyncTimeoutMs = 20000;
};
