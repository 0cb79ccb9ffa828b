/*
 * Clears the earlier run's settings file, posts the launch file's token and versions to the
 * address-list endpoint, and puts each returned entry that has an ip into the room state's server
 * list. start() sends the request and finish() collects it, waiting only for what remains of
 * waitMs. Bad launch text, a timeout, a network error or an answer without a data array each leave
 * the list untouched and return false.
 */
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

ResetIpSettingFile::~ResetIpSettingFile()
{
    // Deletes a reply that was started but never finished.
    delete m_reply;
}

bool ResetIpSettingFile::resetIpSettingFile(const QString &launchText, int waitMs)
{
    start(launchText, waitMs);
    return finish();
}

void ResetIpSettingFile::start(const QString &launchText, int waitMs)
{
    // A second start() discards the request still pending from the first.
    delete m_reply;
    m_reply = nullptr;
    // Every run starts without the measurements or the pick of the last one.
    StudentData::ensureDataFolder();
    // The file is removed before the launch text is checked, so even malformed text clears it.
    QFile::remove(StudentData::settingsPath());

    const QStringList parts = launchText.split(QStringLiteral("###"));
    // Exactly one "###" is required. Otherwise no request is sent and finish() returns false
    // because m_reply is null.
    if (parts.size() != 2)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(parts.at(1).toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject launch = doc.object();
    KeRoomFields fields { { QStringLiteral("userType"), QStringLiteral("STU") },
        { QStringLiteral("token"), launch.value(QLatin1String("token")).toString() },
        { QStringLiteral("apiVersion"), launch.value(QLatin1String("apiVersion")).toString() },
        { QStringLiteral("appVersion"), launch.value(QLatin1String("appVersion")).toString() } };
    const QString base = m_baseUrl.isEmpty() ? KeRoom::KeHttpClient::getRunUrl(1) : m_baseUrl;

    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(QUrl(QStringLiteral("http://") + base + QStringLiteral("/app/netWork/getIPList?")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    m_reply = m_network->post(request, KeRoomSigning::formBody(fields));
    m_waitMs = waitMs;
    m_sent.start();
}

bool ResetIpSettingFile::finish()
{
    if (!m_reply)
        return false;
    // From here the reply is owned locally and deleted on every return path.
    std::unique_ptr<QNetworkReply> reply(m_reply);
    m_reply = nullptr;
    // With waitMs 5000 and 3200 ms already spent, the loop waits at most 1800 ms. Once the whole
    // budget is spent there is no wait and the reply is judged as it stands.
    const qint64 left = m_waitMs - m_sent.elapsed();
    if (!reply->isFinished() && left > 0) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        limit.start(int(left));
        loop.exec();
    }
    // Still unanswered after the wait: the request is aborted before the reply is deleted.
    if (!reply->isFinished()) {
        reply->abort();
        qCDebug(lcRoomProbe) << "ResetIpSettingFile::resetIpSettingFile no answer in time";
        return false;
    }
    const QByteArray body = reply->readAll();
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply.reset();
    // Logs at most the first 2048 bytes of the answer.
    qCDebug(lcRoomProbe).noquote() << "ResetIpSettingFile::resetIpSettingFile" << QString::fromUtf8(body.left(2048));
    if (!ok)
        return false;
    const QJsonValue data = QJsonDocument::fromJson(body).object().value(QLatin1String("data"));
    if (!data.isArray())
        return false; // a refusal keeps the list the room connection has
    QList<QVariantMap> servers;
    for (const QJsonValue &v : data.toArray()) {
        // An entry that is not an object becomes an empty map and is dropped by the ip check.
        const QVariantMap entry = v.toObject().toVariantMap();
        if (!entry.value(QStringLiteral("ip")).toString().isEmpty())
            servers << entry;
    }
    // An empty data array still replaces the list, leaving it empty, and returns true.
    m_room->m_serverList = servers;
    return true;
}
