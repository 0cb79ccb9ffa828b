/*
 * Acts as the UI's single object for lessons. It owns the schedule queries and the launcher, which
 * both read the shared account state, and re-emits their signals, together with the HTTP client's
 * timeouts, as its own. Its methods forward calls to those two parts. Only getEnterClass also
 * keeps the lesson id and hands over the lesson fields first.
 */
#include "kelessonmanageradapter.h"

#include "keaccountstate.h"
#include "kehttpclient.h"
#include "kelessonlauncher.h"
#include "keschedulequeries.h"

// Without an explicit client, the process-wide HTTP client instance is used.
KeLessonManagerAdapter::KeLessonManagerAdapter(QObject *parent)
    : KeLessonManagerAdapter(KeHttpClient::instance(), parent)
{ }

// Both parts are children of the adapter and are built on the same client and the same account
// state as the adapter.
KeLessonManagerAdapter::KeLessonManagerAdapter(KeHttpClient *http, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_schedule(new KeScheduleQueries(http, keAccountState(), this))
    , m_launcher(new KeLessonLauncher(http, keAccountState(), this))
{
    // requestTimerOut can come from the HTTP client, the schedule queries or the launcher. The UI
    // receives one signal and cannot tell which of them timed out.
    connect(m_http, &KeHttpClient::onTimerOut, this, &KeLessonManagerAdapter::requestTimerOut);
    using S = KeScheduleQueries;
    using L = KeLessonLauncher;
    using A = KeLessonManagerAdapter;
    connect(m_schedule, &S::studentLessonInfoChanged, this, &A::studentLessonInfoChanged);
    connect(m_schedule, &S::studentLesonListInfoChanged, this, &A::studentLesonListInfoChanged);
    connect(m_schedule, &S::lodingFinished, this, &A::lodingFinished);
    connect(m_schedule, &S::requestTimerOut, this, &A::requestTimerOut);
    connect(m_schedule, &S::sigGetMonthLessonData, this, &A::sigGetMonthLessonData);
    connect(m_schedule, &S::sigGetDayLessonData, this, &A::sigGetDayLessonData);
    connect(m_schedule, &S::sigInvalidToken, this, &A::sigInvalidToken);
    connect(m_schedule, &S::sigGetLessonListDate, this, &A::sigGetLessonListDate);
    connect(m_launcher, &L::lessonlistRenewSignal, this, &A::lessonlistRenewSignal);
    connect(m_launcher, &L::setDownValue, this, &A::setDownValue);
    connect(m_launcher, &L::downloadChanged, this, &A::downloadChanged);
    connect(m_launcher, &L::downloadFinished, this, &A::downloadFinished);
    connect(m_launcher, &L::requestTimerOut, this, &A::requestTimerOut);
    connect(m_launcher, &L::showEnterRoomStatusTips, this, &A::showEnterRoomStatusTips);
    connect(m_launcher, &L::hideEnterClassRoomItem, this, &A::hideEnterClassRoomItem);
    connect(m_launcher, &L::sigRepeatPlayer, this, &A::sigRepeatPlayer);
    connect(m_launcher, &L::sigMessageBoxInfo, this, &A::sigMessageBoxInfo);
    connect(m_launcher, &L::sigLessonRefresh, this, &A::sigLessonRefresh);
}

// Read from the shared account state, so a change made anywhere in the process shows up here.
bool KeLessonManagerAdapter::isStuUser() const
{
    return keAccountState().isStudentUser;
}

// The parts read the account at each step, so the new user type applies from their next request
// onward.
void KeLessonManagerAdapter::setUserType(bool isStuUser)
{
    keAccountState().isStudentUser = isStuUser;
}

// Only the schedule queries take this limit. The launcher's limits are set through its own
// setTimeouts.
void KeLessonManagerAdapter::setAsyncTimeout(int ms)
{
    m_schedule->setAsyncTimeout(ms);
}

// ---------------------------------------------------------------- schedule queries

void KeLessonManagerAdapter::getStudentLessonInfo(QString dateTime)
{
    m_schedule->getStudentLessonInfo(dateTime);
}
void KeLessonManagerAdapter::getStudentLessonListInfo(QJsonObject data)
{
    m_schedule->getStudentLessonListInfo(data);
}
void KeLessonManagerAdapter::getCurrentDayLessonData(QString currentDay)
{
    m_schedule->getCurrentDayLessonData(currentDay);
}
void KeLessonManagerAdapter::getCurrentMonthLessonData(QString currentMonth)
{
    m_schedule->getCurrentMonthLessonData(currentMonth);
}
void KeLessonManagerAdapter::getDayLessonData(QString dayData)
{
    m_schedule->getDayLessonData(dayData);
}
void KeLessonManagerAdapter::getMonthLessonData(QString startDay, QString endDay)
{
    m_schedule->getMonthLessonData(startDay, endDay);
}
void KeLessonManagerAdapter::getMiniClassTimeTable(QString startDay, QString endDay, int opationType)
{
    m_schedule->getMiniClassTimeTable(startDay, endDay, opationType);
}
void KeLessonManagerAdapter::getMiniClassLessonList(
    QString startDay, QString endDay, int opationType, int pageNum, int pageSize, QString roomId)
{
    m_schedule->getMiniClassLessonList(startDay, endDay, opationType, pageNum, pageSize, roomId);
}
void KeLessonManagerAdapter::onGetCurrentDayLessonDataFinish(QNetworkReply *reply)
{
    m_schedule->onGetCurrentDayLessonDataFinish(reply);
}
void KeLessonManagerAdapter::onGetCurrentMonthLessonDataFinish(QNetworkReply *reply)
{
    m_schedule->onGetCurrentMonthLessonDataFinish(reply);
}
void KeLessonManagerAdapter::onGetDayLessonDataFinish(QNetworkReply *reply)
{
    m_schedule->onGetDayLessonDataFinish(reply);
}
void KeLessonManagerAdapter::onGetMonthLessonDataFinish(QNetworkReply *reply)
{
    m_schedule->onGetMonthLessonDataFinish(reply);
}
void KeLessonManagerAdapter::onGetMiniClassLessonList(QNetworkReply *reply)
{
    m_schedule->onGetMiniClassLessonList(reply);
}

// ---------------------------------------------------------------- entering lessons

void KeLessonManagerAdapter::runClassRoom(QJsonObject roomData)
{
    m_launcher->runClassRoom(roomData);
}
void KeLessonManagerAdapter::runPlayer(QJsonObject roomData)
{
    m_launcher->runPlayer(roomData);
}
void KeLessonManagerAdapter::runCourse(QJsonObject roomData)
{
    m_launcher->runCourse(roomData);
}
void KeLessonManagerAdapter::getLookCourse(QJsonObject lessonInfo)
{
    m_launcher->getLookCourse(lessonInfo);
}

// The id is kept, and the lesson fields held by the adapter are handed to the launcher before the
// entry begins. This gives the entry the values as they are at the moment of this call.
void KeLessonManagerAdapter::getEnterClass(QString lessonId, int interNetGrade)
{
    m_currentLessonId = lessonId;
    m_launcher->setLessonFields(m_lessonType, m_lessonPlanStartTime, m_lessonPlanEndTime);
    m_launcher->getEnterClass(lessonId, interNetGrade);
}

void KeLessonManagerAdapter::getRepeatPlayer(QJsonObject lessonInfo)
{
    m_launcher->getRepeatPlayer(lessonInfo);
}
int KeLessonManagerAdapter::getLessonComment(QString lessonId)
{
    return m_launcher->getLessonComment(lessonId);
}

// The arguments pass in the same order: the lesson, then each question id followed by its value.
void KeLessonManagerAdapter::setSendEvaluateContent(
    int currentLesson_Id, int questionId_One, int value_One, int questionId_Two, int value_Two)
{
    m_launcher->setSendEvaluateContent(currentLesson_Id, questionId_One, value_One, questionId_Two, value_Two);
}

// The entry's handlers for its answer and its timeouts are forwarded to the launcher in the same
// way as the requests.
void KeLessonManagerAdapter::getEnterClassresult(QNetworkReply *reply)
{
    m_launcher->getEnterClassresult(reply);
}
void KeLessonManagerAdapter::enterClassTimerOut()
{
    m_launcher->enterClassTimerOut();
}
void KeLessonManagerAdapter::getCloudServerIpTimeOut()
{
    m_launcher->getCloudServerIpTimeOut();
}
// The playback answer goes through the launcher to its playback part.
void KeLessonManagerAdapter::getRecorderresult(QNetworkReply *reply)
{
    m_launcher->getRecorderresult(reply);
}
// The evaluation answer and its timeout reach the launcher's evaluation part.
void KeLessonManagerAdapter::getSendEvaluateresult(QNetworkReply *reply)
{
    m_launcher->getSendEvaluateresult(reply);
}
void KeLessonManagerAdapter::sendEvaluateTimerOut()
{
    m_launcher->sendEvaluateTimerOut();
}
