/*
 * Downloads a live-room lesson's playback into a local folder as a chain of asynchronous steps.
 * fetchFrom asks the service for the playback list. onList checks the list, picks the folder and
 * queues a voice file for each piece plus the last piece's trail. next fetches the queued files
 * one at a time, and each reply's finished handler calls next again until the queue is empty.
 * Every outcome ends in finish. Each reply gets the idle, deadline and size limits from limit.
 * fetchFrom resets the result, the notices and the queue.
 */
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

#include <memory>

namespace {

// Names from the service become file and folder names: nothing that leaves the folder.
bool safeName(const QString &name)
{
    // The pattern is anchored at both ends, so a name such as "../x" or "a/b" never matches.
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return ok.match(name).hasMatch();
}

QString text(const QJsonValue &v)
{
    // A number arrives as a JSON number, so it goes through QVariant: 12 becomes "12".
    return v.isString() ? v.toString() : v.toVariant().toString();
}

// Set on a reply given up: one that had all its bytes already ends
// without an error.
constexpr char kGivenUp[] = "keGivenUp";

void giveUp(QNetworkReply *reply)
{
    // The property is set before abort, so that whole() already sees it in the finished handler.
    reply->setProperty(kGivenUp, true);
    reply->abort();
}

bool whole(const QNetworkReply *reply)
{
    return reply->error() == QNetworkReply::NoError && !reply->property(kGivenUp).toBool();
}

// Gives up after idleMs without a byte, after deadlineMs in all (a trickle
// of a byte now and then never ends otherwise) and past maxBytes.
void limit(QNetworkReply *reply, int idleMs, int deadlineMs, qint64 maxBytes)
{
    // The timers are children of the reply, so they are deleted with it.
    auto *idle = new QTimer(reply);
    idle->setSingleShot(true);
    QObject::connect(idle, &QTimer::timeout, reply, [reply] { giveUp(reply); });
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
        qCWarning(lcPlayer).noquote() << "KeLiveRecording: too slow, given up";
        giveUp(reply);
    });
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [reply, idle, maxBytes](qint64 received, qint64 total) {
            // start() without an argument reuses the last interval, so each progress report
            // restarts the idleMs wait.
            idle->start();
            // The announced total is checked as well, so an oversized announced length is refused
            // before the body arrives. An unknown total of -1 never trips the check.
            if (received > maxBytes || total > maxBytes) {
                qCWarning(lcPlayer).noquote() << "KeLiveRecording: answer larger than" << maxBytes << "bytes, given up";
                giveUp(reply);
            }
        });
    idle->start(idleMs);
    deadline->start(deadlineMs);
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
    // The form is always small class, whatever form args carried.
    m_result.form = KePlayerArgs::SmallClass;
    m_notices.clear();
    m_queue.clear();
    m_service = service;
    QUrl url(service + QStringLiteral("/playback"));
    url.setQuery(QUrlQuery { { QStringLiteral("roomId"), args.lessonId }, { QStringLiteral("appid"), args.appId } });
    QNetworkRequest request(url);
    request.setRawHeader("TOKEN", args.token.toUtf8());
    QNetworkReply *reply = m_network->get(request);
    limit(reply, m_timeoutMs, m_deadlineMs, m_maxListBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onList(reply); });
}

void KeLiveRecording::onList(QNetworkReply *reply)
{
    // deleteLater keeps the reply readable for the rest of this handler.
    reply->deleteLater();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonArray list = answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
    qCDebug(lcPlayer).noquote() << "KeLiveRecording::onList" << reply->error() << list.size();
    // A failed, given-up or empty list adds a notice and ends the run with no downloads.
    if (!whole(reply) || list.isEmpty()) {
        m_notices << QStringLiteral("没有找到这节课的回放");
        finish();
        return;
    }
    // The last entry names both the room folder and the trail file. Both are checked with safeName
    // because they become path parts.
    const QString room = text(list.last().toObject().value(QStringLiteral("liveroomId")));
    const QString last = text(list.last().toObject().value(QStringLiteral("number")));
    if (!safeName(room) || !safeName(last)) {
        m_notices << QStringLiteral("回放信息有误");
        finish();
        return;
    }
    // The folder is Documents/Kelo/<room>; mkpath also creates any missing parent folders.
    m_folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Kelo/") + room;
    QDir().mkpath(m_folder);
    // Voices are queued in list order as <number>.mp3, with the trail last. An entry with an
    // unsafe number or no voice address is skipped.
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
    // The trail file is set even when the list gave no trail address, so a trail already in the
    // folder is still used.
    m_result.trailFolder = m_folder;
    m_result.trailFile = last + QStringLiteral(".txt");
    m_result.title = QStringLiteral("【编号%1】").arg(room);
    next();
}

void KeLiveRecording::next()
{
    // Files already in the folder are dropped from the queue, so a later fetch only gets what is
    // missing.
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
    limit(reply, m_timeoutMs, m_deadlineMs, m_maxFileBytes);
    // Streamed to disk as it comes, and taken as the file only when whole,
    // so a broken download is never taken for a file.
    auto out = std::make_shared<QSaveFile>(QDir(m_folder).filePath(file));
    // If the file cannot be opened, the chunks are dropped and the flag stays false, so the file
    // is never committed.
    auto written = std::make_shared<bool>(out->open(QIODevice::WriteOnly));
    // The shared pointers keep the save file and the flag alive for as long as either lambda
    // exists.
    connect(reply, &QNetworkReply::readyRead, this, [reply, out, written] {
        const QByteArray chunk = reply->readAll();
        if (*written && out->write(chunk) != chunk.size())
            *written = false;
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, file = file, out, written] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Bytes that readyRead did not deliver are read here, before the file is judged.
        const QByteArray rest = reply->readAll();
        if (*written && out->write(rest) != rest.size())
            *written = false;
        // The file is committed only when the reply was not given up or failed, the status is 200,
        // every write succeeded and something was written. Otherwise cancelWriting leaves no file
        // behind, so a later fetch tries it again.
        if (whole(reply) && status == 200 && *written && out->size() > 0) {
            out->commit();
        } else {
            out->cancelWriting();
            qCWarning(lcPlayer).noquote()
                << "KeLiveRecording: download failed" << file << status << reply->errorString();
        }
        // A failed file does not stop the queue; the next one is fetched either way.
        next();
    });
}

void KeLiveRecording::finish()
{
    // With a zero-delay timer, finished comes from the event loop after the current handler
    // returns, even when onList ends straight away.
    QTimer::singleShot(0, this, &KeLiveRecording::finished);
}
