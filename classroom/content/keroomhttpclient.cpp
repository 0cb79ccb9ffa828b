/*
 * Reads service addresses from an INI run configuration into one process-wide RunUrls cache, and
 * runs blocking HTTP requests. Each request creates its own QNetworkAccessManager, waits in
 * waitFor under the time and size limits stored on the client, and then hands both the reply and
 * the manager to deleteLater. Addresses are read on first use; setConfigFolder clears the cache,
 * so the next lookup reads the file again.
 */
#include "keroomhttpclient.h"

#include "keroomcontentlog.h"

#include <kedeployment.h>
#include <keredact.h>
#include <notifier.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace KeRoom {
namespace {

struct RunUrls
{
    // study and api cache the values read for getRunUrl(0) and getRunUrl(1); hosts caches
    // serviceHost answers by key.
    QString folder; // empty: the program's folder
    QString study, api;
    QHash<QString, QString> hosts;
    // When empty, a missing configuration ends the process through std::exit.
    std::function<void(int)> exit;
};

RunUrls &runUrls()
{
    // A function-local static, created on first use and shared by every client.
    static RunUrls urls;
    return urls;
}

void dispose(QNetworkReply *reply, QNetworkAccessManager *manager)
{
    // Both are only scheduled for deletion, so they stay alive until control returns to an event
    // loop.
    reply->deleteLater();
    manager->deleteLater();
}

} // namespace

KeHttpClient *KeHttpClient::instance()
{
    // Built once, with the API address. This first call reads the run configuration, so a missing
    // file ends the program at that point.
    static KeHttpClient *client = new KeHttpClient(getRunUrl(1));
    return client;
}

KeHttpClient::KeHttpClient(const QString &baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(baseUrl)
{ }

void KeHttpClient::setConfigFolder(const QString &folder)
{
    RunUrls &urls = runUrls();
    urls.folder = folder;
    urls.study.clear();
    urls.api.clear();
    urls.hosts.clear();
}

void KeHttpClient::setExitHandler(std::function<void(int)> handler)
{
    runUrls().exit = std::move(handler);
}

void KeHttpClient::setTimeouts(int requestMs, int downloadIdleMs, int downloadTotalMs)
{
    m_requestMs = requestMs;
    m_downloadIdleMs = downloadIdleMs;
    m_downloadTotalMs = downloadTotalMs;
}

// The run configuration's path; a missing file ends the program.
static QString configurationPath()
{
    RunUrls &urls = runUrls();
    const QString folder = urls.folder.isEmpty() ? QCoreApplication::applicationDirPath() : urls.folder;
    const QString path = folder + QStringLiteral("/Dezed.dll");
    if (!QFile::exists(path)) {
        KeNotifier::critical(QStringLiteral("柯洛辅导"), QStringLiteral("文件: %1, 不存在, 程序将退出.").arg(path));
        qDebug() << "KeHttpClient::getRunUrl file not exist, file: " << path;
        // If a replaced handler returns (as in a test), callers get an empty path and fall back to
        // built-in values.
        if (urls.exit)
            urls.exit(1);
        else
            std::exit(1);
        return QString();
    }
    return path;
}

QString KeHttpClient::getRunUrl(int urlType)
{
    RunUrls &urls = runUrls();
    // A cached empty value is not treated as cached, so it leads to reading the file again.
    if (urlType == 0 && !urls.study.isEmpty())
        return urls.study;
    if (urlType == 1 && !urls.api.isEmpty())
        return urls.api;

    const QString path = configurationPath();
    if (path.isEmpty())
        return QString();
    QSettings settings(path, QSettings::IniFormat);
    // A type of 1 selects "formal" and 0 selects "stage"; any other type selects no key, which
    // falls back below. For example, type=1 with urlType 0 reads "Study/formal".
    const int type = settings.value(QStringLiteral("EnvironmentType/type")).toInt();
    const QString group = urlType == 0 ? QStringLiteral("Study") : urlType == 1 ? QStringLiteral("V2.4") : QString();
    const QString key = type == 1 ? QStringLiteral("formal") : type == 0 ? QStringLiteral("stage") : QString();
    QString value;
    if (!group.isEmpty() && !key.isEmpty())
        value = settings.value(group + QLatin1Char('/') + key).toString();
    // The fallback is the built-in API host plus "/v2.4". It is also used for urlType 0 and for
    // any urlType other than 0 or 1.
    if (value.isEmpty())
        value = QString::fromUtf8(KeDeployment::kApiHost) + QStringLiteral("/v2.4");

    // Only types 0 and 1 are cached; any other type reads the file on every call.
    if (urlType == 0 && urls.study.isEmpty())
        urls.study = value;
    if (urlType == 1 && urls.api.isEmpty())
        urls.api = value;
    qDebug().noquote() << "=====KeHttpClient::getRunUrl====" << value;
    return value;
}

QString KeHttpClient::serviceHost(const QString &key, const QString &builtIn)
{
    RunUrls &urls = runUrls();
    const auto known = urls.hosts.constFind(key);
    if (known != urls.hosts.constEnd())
        return known.value();
    const QString path = configurationPath();
    if (path.isEmpty())
        return builtIn;
    // A blank or whitespace-only entry falls back to builtIn.
    QString host = QSettings(path, QSettings::IniFormat).value(QStringLiteral("Hosts/") + key).toString().trimmed();
    if (host.isEmpty())
        host = builtIn;
    // The fallback is cached as well, so a later call for the same key gets the first builtIn,
    // whatever builtIn it passes.
    urls.hosts.insert(key, host);
    return host;
}

void KeHttpClient::setReplyLimits(qint64 answerBytes, qint64 downloadBytes)
{
    m_answerBytes = answerBytes;
    m_downloadBytes = downloadBytes;
}

KeHttpClient::Wait KeHttpClient::waitFor(QNetworkReply *reply, int limitMs, int idleMs, qint64 maxBytes)
{
    // A reply that has already finished is judged only by the bytes it holds against maxBytes.
    if (reply->isFinished())
        return reply->bytesAvailable() > maxBytes ? Wait::TooLarge : Wait::Finished;
    QEventLoop loop;
    QTimer limit, idle;
    limit.setSingleShot(true);
    idle.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply is aborted on the first progress report beyond maxBytes. tooLarge makes the later
    // reports do nothing.
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&, maxBytes](qint64 received, qint64) {
        if (tooLarge || received <= maxBytes)
            return;
        tooLarge = true;
        reply->abort();
        loop.quit();
    });
    // A timer that fires after the reply has finished is ignored, so a late timeout cannot turn a
    // finished reply into a timeout.
    const auto expire = [&] {
        if (reply->isFinished())
            return;
        timedOut = true;
        loop.quit();
    };
    connect(&limit, &QTimer::timeout, &loop, expire);
    limit.start(limitMs);
    // Only downloads pass idleMs. The idle timer restarts on each progress report, so it measures
    // silence, while the limit timer measures the whole wait.
    if (idleMs > 0) {
        connect(&idle, &QTimer::timeout, &loop, expire);
        connect(reply, &QNetworkReply::downloadProgress, &idle, [&idle, idleMs] { idle.start(idleMs); });
        idle.start(idleMs);
    }
    loop.exec();
    // A size cut takes precedence over a timeout that happened in the same wait.
    if (tooLarge)
        return Wait::TooLarge;
    return timedOut ? Wait::TimedOut : Wait::Finished;
}

QByteArray KeHttpClient::httpPostMultipart(const QString &url, const KeRoomFields &fields)
{
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // QMap iterates in key order, so the parts follow the same order as the signing text.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
            QByteArray("form-data; name=\"PLACEHOLDER\"").replace("PLACEHOLDER", it.key().toUtf8()));
        part.setBody(KeRoomSigning::valueText(it.value()).toUtf8());
        body->append(part);
    }
    return postBody(QUrl(QString::fromLocal8Bit(url.toLocal8Bit()), QUrl::TolerantMode), body);
}

QByteArray KeHttpClient::postBody(const QUrl &url, QHttpMultiPart *body)
{
    auto *manager = new QNetworkAccessManager;
    QNetworkReply *reply = manager->post(QNetworkRequest(url), body);
    // The body is parented to the reply so that it is freed together with the reply.
    body->setParent(reply);
    QByteArray data;
    const Wait wait = waitFor(reply, m_requestMs, 0, m_answerBytes);
    if (wait == Wait::TimedOut) {
        qCDebug(lcRoomContent) << "KeHttpClient::postBody timed out" << KeRedact::url(url);
        // Only a timeout raises onRequstTimerOut. An oversized answer or a network error just
        // returns empty.
        emit onRequstTimerOut();
    } else if (wait == Wait::TooLarge) {
        qCDebug(lcRoomContent) << "KeHttpClient::postBody answer too large" << KeRedact::url(url);
    } else if (reply->error() == QNetworkReply::NoError) {
        data = reply->readAll();
    }
    dispose(reply, manager);
    return data;
}

QByteArray KeHttpClient::httpPostPicture(const QString &url, const QString &filePath)
{
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        qCDebug(lcRoomContent) << "KeHttpClient::httpPostPicture cannot read" << filePath;
        return QByteArray();
    }
    const QString suffix = QFileInfo(filePath).suffix();
    QHttpPart part;
    part.setRawHeader("Content-Type",
        suffix.isEmpty() || suffix == QLatin1String("jpg") ? QByteArray("image/jpeg") : "image/" + suffix.toUtf8());
    part.setRawHeader("Content-Disposition",
        "form-data; name=\"image\"; filename=\"" + QFileInfo(filePath).fileName().toUtf8() + '"');
    part.setBodyDevice(file.get());
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // From here the body owns the file, and postBody makes the reply own the body.
    file->setParent(body);
    file.release();
    body->append(part);
    return postBody(QUrl(url, QUrl::TolerantMode), body);
}

QByteArray KeHttpClient::httpPostForm(const QString &url, const QByteArray &body)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    auto *manager = new QNetworkAccessManager;
    QNetworkReply *reply = manager->post(request, body);
    QByteArray data;
    const Wait wait = waitFor(reply, m_requestMs, 0, m_answerBytes);
    // A timeout and an oversized answer both land here, and only here is data left empty without
    // emitting onRequstTimerOut.
    if (wait != Wait::Finished)
        qCDebug(lcRoomContent) << "KeHttpClient::httpPostForm timed out or too large" << KeRedact::url(request.url());
    else if (reply->error() == QNetworkReply::NoError)
        data = reply->readAll();
    dispose(reply, manager);
    return data;
}

QByteArray KeHttpClient::httpGetDownload(const QString &url)
{
    // TLS as everywhere else: the certificate must be valid for the host.
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    auto *manager = new QNetworkAccessManager;
    QNetworkReply *reply = manager->get(request);
    const Wait wait = waitFor(reply, m_downloadTotalMs, m_downloadIdleMs, m_downloadBytes);
    if (wait == Wait::TimedOut)
        qCDebug(lcRoomContent) << "KeHttpClient::httpGetDownload stalled" << KeRedact::url(request.url());
    else if (wait == Wait::TooLarge)
        qCDebug(lcRoomContent) << "KeHttpClient::httpGetDownload cut at" << m_downloadBytes
                               << KeRedact::url(request.url());
    else if (reply->error() != QNetworkReply::NoError)
        qCDebug(lcRoomContent) << "KeHttpClient::httpGetDownload" << KeRedact::url(request.url()) << reply->error();
    // What arrived, also of a download cut short: its complete lines are good.
    const QByteArray data = reply->read(m_downloadBytes);
    dispose(reply, manager);
    return data;
}

} // namespace KeRoom
