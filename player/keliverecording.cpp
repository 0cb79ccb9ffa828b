#include "keliverecording.h"

#include "keplayerlog.h"

#include <kepreviewstartup.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Names from the service become file and folder names: nothing that leaves the folder.
bool safeName(const QString &name)
{
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return ok.match(name).hasMatch();
}

QString text(const QJsonValue &v)
{
    return v.isString() ? v.toString() : v.toVariant().toString();
}

void limit(QNetworkReply *reply, int ms)
{
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, [timer] { timer->start(); });
    timer->start(ms);
}

} // namespace

KeLiveRecording::KeLiveRecording(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{ }

void KeLiveRecording::fetch(const KePlayerArgs &args, const QString &appDir)
{
    fetchFrom(args, KePreviewStartup::apiUrl(args.envType, KePreviewStartup::liveRoomHost(appDir)));
}

void KeLiveRecording::fetchFrom(const KePlayerArgs &args, const QString &service)
{
    m_result = args;
    m_result.form = KePlayerArgs::SmallClass;
    m_notices.clear();
    m_queue.clear();
    m_service = service;
    QUrl url(service + QStringLiteral("/playback"));
    url.setQuery(QUrlQuery { { QStringLiteral("roomId"), args.lessonId }, { QStringLiteral("appid"), args.appId } });
    QNetworkRequest request(url);
    request.setRawHeader("TOKEN", args.token.toUtf8());
    QNetworkReply *reply = m_network->get(request);
    limit(reply, m_timeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onList(reply); });
}

void KeLiveRecording::onList(QNetworkReply *reply)
{
    reply->deleteLater();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonArray list = answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
    qCDebug(lcPlayer).noquote() << "KeLiveRecording::onList" << reply->error() << list.size();
    if (reply->error() != QNetworkReply::NoError || list.isEmpty()) {
        m_notices << QStringLiteral("没有找到这节课的回放");
        finish();
        return;
    }
    const QString room = text(list.last().toObject().value(QStringLiteral("liveroomId")));
    const QString last = text(list.last().toObject().value(QStringLiteral("number")));
    if (!safeName(room) || !safeName(last)) {
        m_notices << QStringLiteral("回放信息有误");
        finish();
        return;
    }
    m_folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Kelo/") + room;
    QDir().mkpath(m_folder);
    for (const QJsonValue &v : list) {
        const QJsonObject entry = v.toObject();
        const QString number = text(entry.value(QStringLiteral("number")));
        const QString voice = entry.value(QStringLiteral("voiceUrl")).toString();
        if (safeName(number) && !voice.isEmpty())
            m_queue << qMakePair(voice, number + QStringLiteral(".mp3"));
    }
    const QString trail = list.last().toObject().value(QStringLiteral("trailUrl")).toString();
    if (!trail.isEmpty())
        m_queue << qMakePair(trail, last + QStringLiteral(".txt"));
    m_result.trailFolder = m_folder;
    m_result.trailFile = last + QStringLiteral(".txt");
    m_result.title = QStringLiteral("【编号%1】").arg(room);
    next();
}

void KeLiveRecording::next()
{
    while (!m_queue.isEmpty() && QFileInfo::exists(QDir(m_folder).filePath(m_queue.first().second)))
        m_queue.removeFirst();
    if (m_queue.isEmpty()) {
        finish();
        return;
    }
    const auto [address, file] = m_queue.takeFirst();
    // The service's addresses may be given from its root.
    const QUrl url = QUrl(m_service).resolved(QUrl(address));
    QNetworkReply *reply = m_network->get(QNetworkRequest(url));
    limit(reply, m_timeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, file = file] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        if (reply->error() == QNetworkReply::NoError && status == 200 && !body.isEmpty()) {
            // Written whole, so a broken download is never taken for a file.
            QSaveFile out(QDir(m_folder).filePath(file));
            if (out.open(QIODevice::WriteOnly) && out.write(body) == body.size())
                out.commit();
        } else {
            qCWarning(lcPlayer).noquote()
                << "KeLiveRecording: download failed" << file << status << reply->errorString();
        }
        next();
    });
}

void KeLiveRecording::finish()
{
    QTimer::singleShot(0, this, &KeLiveRecording::finished);
}
