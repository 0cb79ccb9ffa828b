#include "resetipsettingfile.h"

#include "keroomprobelog.h"

#include <keroomhttpclient.h>
#include <keroomsigning.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

ResetIpSettingFile::ResetIpSettingFile(TemporaryParameter *room, const QString &baseUrl)
    : m_room(room ? room : &TemporaryParameter::instance())
    , m_baseUrl(baseUrl)
{ }

bool ResetIpSettingFile::resetIpSettingFile(const QString &launchText, int waitMs)
{
    // Every run starts without the measurements or the pick of the last one.
    StudentData::ensureDataFolder();
    QFile::remove(StudentData::settingsPath());

    const QStringList parts = launchText.split(QStringLiteral("###"));
    if (parts.size() != 2)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(parts.at(1).toUtf8());
    if (!doc.isObject())
        return false;
    const QJsonObject launch = doc.object();
    KeRoomFields fields { { QStringLiteral("userType"), QStringLiteral("STU") },
        { QStringLiteral("token"), launch.value(QLatin1String("token")).toString() },
        { QStringLiteral("apiVersion"), launch.value(QLatin1String("apiVersion")).toString() },
        { QStringLiteral("appVersion"), launch.value(QLatin1String("appVersion")).toString() } };
    const QString base = m_baseUrl.isEmpty() ? KeRoom::KeHttpClient::getRunUrl(1) : m_baseUrl;

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://") + base + QStringLiteral("/app/netWork/getIPList?")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = network.post(request, KeRoomSigning::formBody(fields));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(waitMs);
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished()) {
        reply->abort();
        qCDebug(lcRoomProbe) << "ResetIpSettingFile::resetIpSettingFile no answer in time";
        delete reply;
        return false;
    }
    const QByteArray body = reply->readAll();
    const bool ok = reply->error() == QNetworkReply::NoError;
    delete reply;
    qCDebug(lcRoomProbe).noquote() << "ResetIpSettingFile::resetIpSettingFile" << QString::fromUtf8(body.left(2048));
    if (!ok)
        return false;
    const QJsonValue data = QJsonDocument::fromJson(body).object().value(QLatin1String("data"));
    if (!data.isArray())
        return false; // a refusal keeps the list the room connection has
    QList<QVariantMap> servers;
    for (const QJsonValue &v : data.toArray()) {
        const QVariantMap entry = v.toObject().toVariantMap();
        if (!entry.value(QStringLiteral("ip")).toString().isEmpty())
            servers << entry;
    }
    m_room->m_serverList = servers;
    return true;
}
