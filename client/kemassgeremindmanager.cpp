/*
 * Fetches the student's reminders with signed form POSTs. getRemind and getNewRemind share query,
 * which reports list pages through remindChange and new reminders through remindNewChange. A
 * repeating timer runs a new-reminder query at each interval. The remaining calls mark reminders
 * as read and pass the stage settings between the UI and the HTTP client.
 */
#include "kemassgeremindmanager.h"

#include "keaccountstate.h"
#include "kehttpclient.h"
#include "kesigning.h"

#include <QJsonDocument>
#include <QTimer>

KeMassgeRemindManager::KeMassgeRemindManager(QObject *parent)
    : KeMassgeRemindManager(KeHttpClient::instance(), parent)
{ }

KeMassgeRemindManager::KeMassgeRemindManager(KeHttpClient *http, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_poll(new QTimer(this))
{
    // Timeouts of the shared HTTP client are passed on to this object's listeners.
    connect(m_http, &KeHttpClient::onTimerOut, this, &KeMassgeRemindManager::requestTimerOut);
    // 300000 ms is five minutes; starting here puts the first poll a full interval after
    // construction.
    m_poll->setInterval(300000);
    connect(m_poll, &QTimer::timeout, this, &KeMassgeRemindManager::onSearchRmind);
    m_poll->start();
}

void KeMassgeRemindManager::setPollInterval(int ms)
{
    // QTimer::start(ms) sets the new interval and restarts the count from now.
    m_poll->start(ms);
}
int KeMassgeRemindManager::pollInterval() const
{
    return m_poll->interval();
}

void KeMassgeRemindManager::query(int type, int page, bool newOnly)
{
    // userId is sent as a number, so a non-numeric id goes out as 0.
    KeParams params { { QStringLiteral("type"), type }, { QStringLiteral("token"), keAccountState().token },
        { QStringLiteral("userId"), keAccountState().userId.toLongLong() }, { QStringLiteral("pageIndex"), page } };
    KeSigning::sign(params);
    // The list uses httpPostFormLong, while marking read uses httpPostForm.
    const QByteArray body = m_http->httpPostFormLong(m_http->baseUrl() + QStringLiteral("/app/student/remind"), params);
    if (body.isEmpty()) {
        // A background poll that fails keeps what the screen shows; only a
        // query the screen asked for tells it about the failure.
        if (!newOnly)
            emit remindChange(QJsonObject());
        return;
    }
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    // The comparison ignores case, so "SUCCESS" and "Success" both pass.
    if (answer.value(QStringLiteral("result")).toString().toLower() != QLatin1String("success")) {
        qDebug().noquote() << (newOnly ? "KeMassgeRemindManager::getNewRemind" : "KeMassgeRemindManager::getRemind")
                           << QString::fromUtf8(body);
        // The list screen waits for an answer to the page it asked for: a
        // refusal ends its loading state. Polls stay silent.
        if (!newOnly)
            emit remindChange(QJsonObject());
        return;
    }
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    if (newOnly)
        emit remindNewChange(data);
    else
        emit remindChange(data);
}

void KeMassgeRemindManager::getRemind(int type, int page)
{
    query(type, page, false);
}

void KeMassgeRemindManager::getNewRemind(int type, int page)
{
    query(type, page, true);
}

void KeMassgeRemindManager::onSearchRmind()
{
    // Each poll asks for reminders of type 1, page 1.
    getNewRemind(1, 1);
    m_poll->start(); // a full interval from now
}

void KeMassgeRemindManager::getRemindTag(QJsonArray idList)
{
    QStringList ids;
    for (const QJsonValue &id : idList)
        ids << QString::number(id.toVariant().toLongLong());
    KeParams params { { QStringLiteral("remindIds"), ids.join(QLatin1Char(',')) },
        { QStringLiteral("userId"), keAccountState().userId }, { QStringLiteral("token"), keAccountState().token } };
    KeSigning::sign(params);
    // The answer is only logged; no signal reports whether the tagging succeeded.
    const QByteArray body = m_http->httpPostForm(m_http->baseUrl() + QStringLiteral("/app/student/remind/tag"), params);
    qDebug().noquote() << "KeMassgeRemindManager::getRemindTag"
                       << QJsonDocument(QJsonDocument::fromJson(body).object()).toJson(QJsonDocument::Compact);
}

void KeMassgeRemindManager::getCurrentStage()
{
    qDebug() << "KeMassgeRemindManager::getCurrentStage" << m_http->environmentType() << m_http->stageName();
    // The current environment type and stage name are sent back so the UI can show them.
    emit sigStageInfo(m_http->environmentType(), m_http->stageName());
}

void KeMassgeRemindManager::updateStage(int netType, QString stageInfo)
{
    qDebug() << "KeMassgeRemindManager::updateStage" << netType << stageInfo;
    // The values go to the HTTP client as received, without checks here.
    m_http->updateStage(netType, stageInfo);
}
