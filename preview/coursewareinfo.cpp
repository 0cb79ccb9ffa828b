/*
 * Builds the encrypted list request and posts it synchronously. listRequestBody encrypts compact
 * JSON {roomId, ts} with the app key and the deployment IV, then wraps the cipher with the appid.
 * getCloudDiskList posts it to apiUrl plus "/resource/list" with the token, blocking for up to
 * m_timeoutMs, and emits the answer's "data" array.
 */
#include "coursewareinfo.h"

#include "httpclient.h"
#include "kepreviewlog.h"

#include <kedeployment.h>
#include <ketextencryptor.h>

#include <keredact.h>

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

CoursewareInfo::CoursewareInfo(QObject *parent)
    : QObject(parent)
    , m_httpClient(std::make_unique<HttpClient>())
{ }

CoursewareInfo::~CoursewareInfo() = default;

QByteArray CoursewareInfo::listRequestBody(
    const QString &roomId, const QString &appId, const QString &appKey, qint64 ts)
{
    const QJsonObject plain { { QStringLiteral("roomId"), roomId }, { QStringLiteral("ts"), ts } };
    // QJsonObject sorts its keys; "roomId" before "ts" is the order the service reads.
    const QString cipher = KeTextEncryptor(appKey.toUtf8(), QByteArray(KeDeployment::kTextIv))
                               .encrypt(QString::fromUtf8(QJsonDocument(plain).toJson(QJsonDocument::Compact)));
    // An encryption that gives nothing makes the body empty, which getCloudDiskList takes as
    // nothing to send.
    if (cipher.isEmpty())
        return {};
    const QJsonObject body { { QStringLiteral("appid"), appId }, { QStringLiteral("encyptyData"), cipher } };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

int CoursewareInfo::getCloudDiskList(QString roomId, QString apiUrl, QString appId, QString appKey, QString token)
{
    if (!m_httpClient) {
        qWarning() << "getCloudDiskList failed, m_httpClient is null";
        return -1;
    }
    const QString url = apiUrl + QStringLiteral("/resource/list");
    // ts is the current time in milliseconds since the epoch.
    const QByteArray body = listRequestBody(roomId, appId, appKey, QDateTime::currentMSecsSinceEpoch());
    if (body.isEmpty()) {
        // A key shorter than 16 bytes encrypts nothing: the service would
        // only refuse a request without its data.
        qCWarning(lcPreview).noquote() << "getCloudDiskList failed, the app key is not a key, url is"
                                       << KeRedact::url(url);
        return -1;
    }
    // Blocks the calling thread until the answer or the time-out.
    const QJsonObject msg = m_httpClient->syncPostRequest(url, QString::fromUtf8(body), token, m_timeoutMs);
    if (msg.isEmpty()) {
        qWarning().noquote() << "getCloudDiskList msg is empty, url is " + KeRedact::url(url);
        return -1;
    }
    // An answer without "data" still returns 0 but emits nothing.
    if (msg.contains(QStringLiteral("data")))
        emit sigCloudDiskInfo(msg.value(QStringLiteral("data")).toArray());
    return 0;
}
