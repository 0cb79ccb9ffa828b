/*
 * Sends the student's evaluation of a lesson to the service and asks whether a lesson wants one.
 * setSendEvaluateContent builds a signed form body and posts it through a network manager this
 * object creates on first use. A single-shot timer owned by the reply limits the wait, and
 * getSendEvaluateresult turns the answer into sigLessonRefresh. getLessonComment does not answer
 * through a signal: it returns its result straight from the HTTP client's form post.
 */
#include "kelessonevaluation.h"

#include "keaccountstate.h"
#include "kehttpclient.h"
#include "keprocessvalues.h"
#include "kesigning.h"

#include <keredact.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

QJsonObject parseObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// The sign is the uppercase MD5 hex of exactly the query text that precedes it, so the query must
// not change between the two uses.
QString signedUtf8Query(const KeParams &params)
{
    const QString query = KeSigning::signSource(params);
    return query + QStringLiteral("&sign=") + KeSigning::md5Hex(query).toUpper();
}

} // namespace

KeLessonEvaluation::KeLessonEvaluation(KeHttpClient *http, QObject *parent)
    : QObject(parent)
    , m_http(http)
{ }

// Created on the first request and owned by this object, so it is deleted along with it.
QNetworkAccessManager *KeLessonEvaluation::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

// QMap orders keys as text. For example, ids 12 and 3 with values 1 and 0 give "12#是;3#否", because
// "12" sorts before "3". A value other than 0 or 1 leaves an empty answer, such as "12#". Two
// equal ids make the second insert replace the first, so only one part remains.
QString KeLessonEvaluation::evaluationAnswers(int questionIdOne, int valueOne, int questionIdTwo, int valueTwo)
{
    const auto answer = [](int value) {
        return value == 1 ? QStringLiteral("是") : value == 0 ? QStringLiteral("否") : QString();
    };
    QMap<QString, QString> answers;
    answers.insert(QString::number(questionIdOne), answer(valueOne));
    answers.insert(QString::number(questionIdTwo), answer(valueTwo));
    QStringList parts;
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        parts << it.key() + QLatin1Char('#') + it.value();
    return parts.join(QLatin1Char(';'));
}

void KeLessonEvaluation::setSendEvaluateContent(
    int currentLessonId, int questionIdOne, int valueOne, int questionIdTwo, int valueTwo)
{
    KeParams params { { QStringLiteral("token"), keAccountState().token },
        { QStringLiteral("timestamp"), KeSigning::timestamp() },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() },
        { QStringLiteral("apiVersion"), QStringLiteral("3.0") },
        { QStringLiteral("lessonId"), QString::number(currentLessonId) },
        { QStringLiteral("answers"), evaluationAnswers(questionIdOne, valueOne, questionIdTwo, valueTwo) } };
    const QString body = signedUtf8Query(params);
    const QString url = m_http->baseUrl() + QStringLiteral("/lesson/QA/saveLessonEvaluation");
    QNetworkRequest request { QUrl(url) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    qDebug().noquote() << "KeLessonManagerAdapter::setSendEvaluateContent" << KeRedact::url(url);
    QNetworkReply *reply = network()->post(request, body.toUtf8());
    // Its own limit: an evaluation sent while entering must not cut the entry's.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    // Aborting makes the reply emit finished, so getSendEvaluateresult still runs and sees a
    // failed status.
    connect(limit, &QTimer::timeout, this, [this, reply] {
        sendEvaluateTimerOut();
        reply->abort();
    });
    limit->start(m_timeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { getSendEvaluateresult(reply); });
}

void KeLessonEvaluation::sendEvaluateTimerOut()
{
    emit requestTimerOut();
    qDebug() << "KeLessonManagerAdapter::sendEvaluateTimerOut";
}

void KeLessonEvaluation::getSendEvaluateresult(QNetworkReply *reply)
{
    // Deletion is deferred, so the reply stays readable here and is freed on every return path.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // A failed, aborted or empty answer still refreshes the lesson list.
    if (status != 200 || body.isEmpty()) {
        emit sigLessonRefresh();
        return;
    }
    const QJsonObject answer = parseObject(body);
    // A 200 answer refreshes only when all three fields match exactly. Any other answer emits
    // nothing.
    if (answer.contains(QStringLiteral("message")) && answer.contains(QStringLiteral("data"))
        && answer.contains(QStringLiteral("success"))
        && answer.value(QStringLiteral("message")).toString() == QStringLiteral("成功")
        && answer.value(QStringLiteral("data")).toString() == QStringLiteral("完成评价！")
        && answer.value(QStringLiteral("success")).toBool()) {
        qDebug() << "KeLessonManagerAdapter::getSendEvaluateresult" << QStringLiteral("评价完成刷新");
        emit sigLessonRefresh();
    }
}

// Returns 1 only when applicationType is 1 and lessonType is present and is 0 or 1; otherwise it
// returns 0. A failed post or an unparsable body yields an empty data object, and so 0.
int KeLessonEvaluation::getLessonComment(const QString &lessonId)
{
    KeParams params { { QStringLiteral("lessonId"), lessonId } };
    KeSigning::addCommonParams(params);
    KeSigning::sign(params);
    const QJsonObject data
        = parseObject(m_http->httpPostForm(m_http->baseUrl() + QStringLiteral("/lesson/getLessonComment"), params))
              .value(QStringLiteral("data"))
              .toObject();
    // toVariant().toInt() accepts numbers and numeric strings alike. A missing key also gives 0,
    // which is why presence is checked separately below.
    const int lessonType = data.value(QStringLiteral("lessonType")).toVariant().toInt();
    return data.value(QStringLiteral("applicationType")).toVariant().toInt() == 1
            && data.contains(QStringLiteral("lessonType")) && (lessonType == 0 || lessonType == 1)
        ? 1
        : 0;
}
