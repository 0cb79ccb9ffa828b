/*
 * Runs the lesson-page schedule queries and turns their answers into signals. Two queries block on
 * the lesson API through KeHttpClient and send QoS start and finish events around it. The others
 * post on a lazily made QNetworkAccessManager: track stamps each reply with its kind, a rising
 * serial and a time limit, and each finish handler first asks accept whether the reply is the
 * newest of its kind and succeeded. Lesson-API queries are form posts signed by KeSigning, while
 * live-room queries post JSON to the live-room host with the small-class token in a header.
 */
#include "keschedulequeries.h"

#include "keaccountstate.h"
#include "keclientlog.h"
#include "kehttpclient.h"
#include "kelessonschedule.h"
#include "keprocessvalues.h"
#include "keservicehosts.h"
#include "kesigning.h"

#include <keqosevents.h>

#include <keredact.h>

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

// Reply property names: the serial given by track, the query kind, the day a day query asked for,
// and the mark set when the time limit aborted the reply.
const char kSerial[] = "ke_serial";
const char kQuery[] = "ke_query";
const char kDay[] = "ke_day";
const char kTimedOut[] = "ke_timed_out";

// Invalid or non-object JSON yields an empty object, so every lookup on it gives an undefined
// value and the success checks below read false.
QJsonObject parseObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// Turns slash-separated dates into dash-separated ones, e.g. "a/b/c" becomes "a-b-c"; text without
// slashes comes back unchanged.
QString dashed(QString day)
{
    return day.replace(QLatin1Char('/'), QLatin1Char('-'));
}

// Unsigned common parameters of the lesson-API list queries; callers add their own keys and sign
// last, since the signature covers every key present.
KeParams lessonParams(const KeAccountState &account)
{
    return KeParams { { QStringLiteral("appVersion"), KeProcessValues::appVersion() },
        { QStringLiteral("apiVersion"), QStringLiteral("5.0") }, { QStringLiteral("token"), account.token },
        { QStringLiteral("timestamp"), KeSigning::timestamp() } };
}

} // namespace

KeScheduleQueries::KeScheduleQueries(KeHttpClient *http, const KeAccountState &account, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_account(account)
{ }

// Start events carry only user, version and action; finish events add result "1" or "0" and, on
// failure only, a fixed error text.
void KeScheduleQueries::sendScheduleEvent(const QString &name, const QString &actionType, bool finished, bool success)
{
    QJsonObject fields { { QStringLiteral("userId"), m_account.userId },
        { QStringLiteral("userName"), m_account.loginName },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() }, { QStringLiteral("actionType"), actionType } };
    if (finished) {
        fields.insert(QStringLiteral("result"), success ? QStringLiteral("1") : QStringLiteral("0"));
        fields.insert(QStringLiteral("errMsg"), success ? QString() : QStringLiteral("get lessonlist data fail "));
    }
    KeQosEvents::send(name, fields);
}

// ---------------------------------------------------------------- synchronous queries

void KeScheduleQueries::getStudentLessonInfo(QString dateTime)
{
    sendScheduleEvent(QStringLiteral("loadScheduleData"), QStringLiteral("lessonSchedule"), false, false);
    KeParams params { { QStringLiteral("queryDate"), dateTime },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() }, { QStringLiteral("token"), m_account.token },
        { QStringLiteral("timestamp"), KeSigning::timestamp() },
        { QStringLiteral("apiVersion"), QStringLiteral("3.0") } };
    // Signing must follow the last insert: a key added afterward would not be covered by the sign
    // the server checks.
    KeSigning::sign(params);
    const QJsonObject answer
        = parseObject(m_http->httpPostForm(m_http->baseUrl() + QStringLiteral("/lesson/getStuLessonSchedule"), params));
    // Both signals go out even when the answer is empty or unparsable, so the UI always leaves its
    // loading state; success for the QoS event is read from the answer's `success` field.
    emit studentLessonInfoChanged(answer);
    emit lodingFinished();
    sendScheduleEvent(QStringLiteral("loadScheduleDataFinished"), QStringLiteral("lessonSchedule"), true,
        answer.value(QStringLiteral("success")).toBool());
}

void KeScheduleQueries::getStudentLessonListInfo(QJsonObject data)
{
    sendScheduleEvent(QStringLiteral("loadScheduleData"), QStringLiteral("lessonList"), false, false);
    KeParams params = lessonParams(m_account);
    // Each value goes through toVariant so JSON numbers and strings both convert; an absent key
    // gives an empty string or 0.
    params.insert(QStringLiteral("keywords"), data.value(QStringLiteral("keywords")).toVariant().toString());
    params.insert(QStringLiteral("pageIndex"), data.value(QStringLiteral("pageIndex")).toVariant().toInt());
    params.insert(QStringLiteral("pageSize"), data.value(QStringLiteral("pageSize")).toVariant().toInt());
    params.insert(QStringLiteral("querySubject"), data.value(QStringLiteral("querySubject")).toVariant().toString());
    params.insert(
        QStringLiteral("queryStartDate"), dashed(data.value(QStringLiteral("queryStartDate")).toVariant().toString()));
    params.insert(
        QStringLiteral("queryEndDate"), dashed(data.value(QStringLiteral("queryEndDate")).toVariant().toString()));
    params.insert(QStringLiteral("queryStatus"), data.value(QStringLiteral("queryStatus")).toVariant().toString());
    KeSigning::sign(params);
    // The blocking long-request post; the signing text and raw body are logged only through
    // KeRedact.
    const QByteArray body = m_http->httpPostFormLong(
        m_http->baseUrl() + QStringLiteral("/oneToMore/lesson/v2/studentLessonList"), params);
    const QJsonObject answer = parseObject(body);
    qDebug().noquote() << "KeLessonManagerAdapter::getStudentLessonListInfo"
                       << KeRedact::text(KeSigning::signSource(params)) << KeRedact::text(body);
    emit studentLesonListInfoChanged(answer.value(QStringLiteral("data")).toObject());
    emit lodingFinished();
    // Success is either a true `success` field or a `result` equal to "success" in any letter
    // case.
    sendScheduleEvent(QStringLiteral("loadScheduleDataFinished"), QStringLiteral("lessonList"), true,
        answer.value(QStringLiteral("success")).toBool()
            || answer.value(QStringLiteral("result")).toString().toLower() == QLatin1String("success"));
}

// ---------------------------------------------------------------- asynchronous queries

QNetworkAccessManager *KeScheduleQueries::network()
{
    // Created on first use and owned by this object, so it exists only once an asynchronous query
    // is made.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

QNetworkReply *KeScheduleQueries::track(Query query, QNetworkReply *reply)
{
    // The serial is the kind's counter after incrementing, so the reply just sent always holds the
    // newest value; m_latest is indexed by the enum, which is why QueryCount sizes it.
    reply->setProperty(kQuery, int(query));
    reply->setProperty(kSerial, ++m_latest[query]);
    // The timer is a child of the reply and dies with it; on expiry the reply is marked and
    // aborted, which makes it finish with an error that accept reports as timed out.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, [reply] {
        reply->setProperty(kTimedOut, true);
        reply->abort();
    });
    limit->start(m_asyncTimeoutMs);
    return reply;
}

QNetworkReply *KeScheduleQueries::postForm(Query query, const QString &url, const KeParams &params)
{
    // The multipart body must live until the reply finishes; making the reply its parent ties its
    // deletion to the reply's.
    QHttpMultiPart *body = KeHttpClient::multipartBody(params);
    QNetworkReply *reply = network()->post(QNetworkRequest(QUrl(url)), body);
    body->setParent(reply);
    return track(query, reply);
}

QNetworkReply *KeScheduleQueries::postLiveRoom(Query query, const QString &path, const QString &body)
{
    QNetworkRequest request { QUrl(KeServiceHosts::liveRoomUrl(m_http->stageName(), path)) };
    // Live-room calls authenticate by the small-class token in this header instead of a signed
    // form; the JSON body is sent as Latin-1 bytes.
    request.setRawHeader("corvana-ruz-token", m_account.miniClassToken.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return track(query, network()->post(request, body.toLatin1()));
}

bool KeScheduleQueries::accept(QNetworkReply *reply, bool checkUnauthorized)
{
    // Scheduled first so the reply is disposed of on every path, the stale and failed ones
    // included.
    reply->deleteLater();
    const int query = reply->property(kQuery).toInt();
    // E.g. two day queries sent get serials 1 and 2; if the first answers after the second was
    // sent, m_latest is 2 and the first is dropped without any signal.
    if (reply->property(kSerial).toULongLong() != m_latest[query]) {
        qCDebug(lcClient) << "KeLessonManagerAdapter: dropped an answer older than the latest query" << query;
        return false;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only the live-room day and list handlers ask for this check; a 401 there reports an invalid
    // token instead of a network failure.
    if (checkUnauthorized && status == 401) {
        emit sigInvalidToken();
        return false;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // The error text repeats the address with its query: the code only.
        qCWarning(lcClient) << "KeLessonManagerAdapter: query failed" << KeRedact::url(reply->url())
                            << (reply->property(kTimedOut).toBool() ? QStringLiteral("timed out")
                                                                    : QString::number(int(reply->error())));
        // Every transport error, aborts by the time limit included, reaches the UI as this one
        // signal.
        emit requestTimerOut();
        return false;
    }
    return true;
}

void KeScheduleQueries::getCurrentDayLessonData(QString currentDay)
{
    const QString day = dashed(currentDay);
    KeParams params = lessonParams(m_account);
    params.insert(QStringLiteral("queryStartDate"), day);
    params.insert(QStringLiteral("queryEndDate"), day);
    // One page of up to 100 lessons for the single day, with start and end both set to it.
    params.insert(QStringLiteral("pageIndex"), 1);
    params.insert(QStringLiteral("pageSize"), 100);
    KeSigning::sign(params);
    QNetworkReply *reply
        = postForm(LessonDay, m_http->baseUrl() + QStringLiteral("/oneToMore/lesson/v2/studentLessonList"), params);
    // Each answer is shaped with the day it was asked for.
    reply->setProperty(kDay, day);
    // The handler runs on this object's thread and lifetime; the reply itself is deleted by
    // accept.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onGetCurrentDayLessonDataFinish(reply); });
}

void KeScheduleQueries::onGetCurrentDayLessonDataFinish(QNetworkReply *reply)
{
    if (!accept(reply, false))
        return;
    const QByteArray body = reply->readAll();
    const QString day = reply->property(kDay).toString();
    // The items under data.items are shaped for the day read back from the reply, so an answer is
    // always matched with the day it was asked for.
    const QJsonArray items = KeLessonSchedule::shapeDayItems(
        parseObject(body).value(QStringLiteral("data")).toObject().value(QStringLiteral("items")).toArray(), day);
    qDebug().noquote() << "getCurrentDayLessonData" << day << QString::fromUtf8(body)
                       << QJsonDocument(items).toJson(QJsonDocument::Compact);
    emit sigGetDayLessonData(items);
}

void KeScheduleQueries::getCurrentMonthLessonData(QString currentMonth)
{
    KeParams params = lessonParams(m_account);
    params.insert(QStringLiteral("queryMonth"), currentMonth);
    KeSigning::sign(params);
    QNetworkReply *reply
        = postForm(LessonMonth, m_http->baseUrl() + QStringLiteral("/oneToMore/lesson/studentLessonSchedule"), params);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onGetCurrentMonthLessonDataFinish(reply); });
}

void KeScheduleQueries::onGetCurrentMonthLessonDataFinish(QNetworkReply *reply)
{
    if (!accept(reply, false))
        return;
    // The array under `data` is emitted as is; a missing or non-array value gives an empty array.
    const QJsonValue data = parseObject(reply->readAll()).value(QStringLiteral("data"));
    qDebug().noquote() << "getCurrentMonthLessonData" << QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact);
    emit sigGetMonthLessonData(data.toArray());
}

void KeScheduleQueries::getDayLessonData(QString dayData)
{
    // Covers the whole day, e.g. "a/b/c" becomes "a-b-c 00:00:00" to "a-b-c 23:59:59"; type 1
    // routes the answer to the day handler.
    const QString start = dashed(dayData) + QStringLiteral(" 00:00:00");
    const QString end = dashed(dayData) + QStringLiteral(" 23:59:59");
    qDebug() << "KeLessonManagerAdapter::getDayLessonData" << start;
    getMiniClassTimeTable(start, end, 1);
}

void KeScheduleQueries::getMonthLessonData(QString startDay, QString endDay)
{
    // From the first second of startDay to the last second of endDay; type 2 routes the answer to
    // the month handler.
    const QString start = dashed(startDay) + QStringLiteral(" 00:00:00");
    const QString end = dashed(endDay) + QStringLiteral(" 23:59:59");
    qDebug() << "KeLessonManagerAdapter::getMonthLessonData" << start << end;
    getMiniClassTimeTable(start, end, 2);
}

void KeScheduleQueries::getMiniClassTimeTable(QString startDay, QString endDay, int opationType)
{
    const QString path = QStringLiteral("/v1.0.0/openapi/token/app/timetable");
    const QString body = KeLessonSchedule::timetableBody(startDay, endDay);
    qDebug().noquote() << "KeAccountManager::getMiniClassToken()" << m_http->stageName()
                       << KeRedact::url(KeServiceHosts::liveRoomUrl(m_http->stageName(), path)) << KeRedact::text(body);
    // Type 1 maps to RoomDay and 2 to RoomMonth; any other value falls to QueryCount, which has no
    // serial slot in m_latest and so must not go through track.
    const Query query = opationType == 1 ? RoomDay : opationType == 2 ? RoomMonth : QueryCount;
    if (query == QueryCount) {
        // Asked for by nobody's screen: sent, but no answer is handled.
        QNetworkRequest request { QUrl(KeServiceHosts::liveRoomUrl(m_http->stageName(), path)) };
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("corvana-ruz-token", m_account.miniClassToken.toLatin1());
        QNetworkReply *reply = network()->post(request, body.toLatin1());
        // Deletes itself on finish, since no accept call will dispose of it.
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return;
    }
    QNetworkReply *reply = postLiveRoom(query, path, body);
    // Day and month share the path and body builder but keep separate serials, so a day query
    // never makes a pending month answer stale.
    if (query == RoomDay)
        connect(reply, &QNetworkReply::finished, this, [this, reply] { onGetDayLessonDataFinish(reply); });
    else
        connect(reply, &QNetworkReply::finished, this, [this, reply] { onGetMonthLessonDataFinish(reply); });
}

void KeScheduleQueries::onGetDayLessonDataFinish(QNetworkReply *reply)
{
    if (!accept(reply, true))
        return;
    const QJsonObject answer = parseObject(reply->readAll());
    // A message other than "success" still emits, as an empty array, so the day view is cleared
    // instead of keeping the previous day.
    const QJsonArray day = answer.value(QStringLiteral("message")).toString() == QLatin1String("success")
        ? answer.value(QStringLiteral("data")).toArray()
        : QJsonArray();
    qDebug().noquote() << "KeLessonManagerAdapter::getDayLessonData" << day.size()
                       << QJsonDocument(day).toJson(QJsonDocument::Compact);
    emit sigGetDayLessonData(day);
}

void KeScheduleQueries::onGetMonthLessonDataFinish(QNetworkReply *reply)
{
    // The 401 check is not requested here, so an unauthorized month answer goes down the ordinary
    // failure path.
    if (!accept(reply, false))
        return;
    const QJsonObject answer = parseObject(reply->readAll());
    QJsonArray dates;
    if (answer.value(QStringLiteral("message")).toString() == QLatin1String("success"))
        dates = KeLessonSchedule::timetableDates(answer.value(QStringLiteral("data")).toArray());
    qDebug().noquote() << "KeLessonManagerAdapter::onGetMonthLessonData"
                       << QJsonDocument(answer).toJson(QJsonDocument::Compact)
                       << QJsonDocument(dates).toJson(QJsonDocument::Compact);
    emit sigGetMonthLessonData(dates);
}

void KeScheduleQueries::getMiniClassLessonList(
    QString startDay, QString endDay, int opationType, int pageNum, int pageSize, QString roomId)
{
    const QString path = QStringLiteral("/v1.0.0/openapi/token/app/courseList");
    // The list query is tracked as one kind whatever its page or type, so a newer page request
    // makes an older pending page stale.
    const QString body = KeLessonSchedule::courseListBody(startDay, endDay, opationType, pageNum, pageSize, roomId);
    qDebug().noquote() << "KeAccountManager::getMiniClassLessonList()" << pageNum << pageSize << opationType
                       << m_http->stageName() << KeServiceHosts::liveRoomUrl(m_http->stageName(), path) << body;
    QNetworkReply *reply = postLiveRoom(RoomList, path, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onGetMiniClassLessonList(reply); });
}

void KeScheduleQueries::onGetMiniClassLessonList(QNetworkReply *reply)
{
    if (!accept(reply, true))
        return;
    const QJsonObject answer = parseObject(reply->readAll());
    qDebug().noquote() << "onGetMiniClassLessonList" << QJsonDocument(answer).toJson(QJsonDocument::Compact);
    // Unlike the day handler, a non-success message emits nothing, so the list keeps what it
    // showed.
    if (answer.value(QStringLiteral("message")).toString() == QLatin1String("success"))
        emit sigGetLessonListDate(answer.value(QStringLiteral("data")).toObject());
}
