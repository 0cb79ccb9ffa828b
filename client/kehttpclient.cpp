#include "kehttpclient.h"

#include "keservicehosts.h"

#include "keaccountstate.h"
#include "keprocessvalues.h"
#include "kerunconfig.h"

#include <appexit.h>
#include <keredact.h>
#include <notifier.h>
#include <processcontrol.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(lcHttp, "ke.http")

namespace {

const QByteArray kFormType = QByteArrayLiteral("application/x-www-form-urlencoded");
const QByteArray kJsonType = QByteArrayLiteral("application/json;charset=UTF-8");

// Each request gets its own access object, so requests share no connections
// or cookies; it goes when the reply is done with.
QNetworkAccessManager *newManager()
{
    auto *manager = new QNetworkAccessManager;
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return manager;
}

void disposeLater(QNetworkReply *reply, QNetworkAccessManager *manager)
{
    if (reply)
        reply->deleteLater();
    manager->deleteLater();
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

KeHttpClient *KeHttpClient::instance()
{
    static KeHttpClient *client = new KeHttpClient;
    return client;
}

KeHttpClient::KeHttpClient()
{
    m_baseUrl = QStringLiteral("http://") + KeServiceHosts::stageAddress(getRunUrl(KeRunConfig::ApiHost));
}

KeHttpClient::KeHttpClient(const QString &baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(baseUrl)
{ }

void KeHttpClient::setLimits(int deadlineMs, qint64 maxReplyBytes)
{
    m_deadlineMs = deadlineMs;
    m_maxReplyBytes = maxReplyBytes;
}

void KeHttpClient::setTimeouts(int shortMs, int longMs, int idleMs)
{
    m_shortMs = shortMs;
    m_longMs = longMs;
    m_idleMs = idleMs;
}

QString KeHttpClient::getRunUrl(int urlType)
{
    const auto kind = urlType == 0 ? KeRunConfig::StudyHost : KeRunConfig::ApiHost;
    QString &cache = kind == KeRunConfig::StudyHost ? m_studyHostCache : m_apiHostCache;
    if (!cache.isEmpty())
        return cache;

    KeProcessValues &values = keProcessValues();
    const QString path = KeRunConfig::pathFor(values.exePath);
    qDebug() << "KeHttpClient::getRunUrl" << path << urlType;
    if (!QFile::exists(path)) {
        KeNotifier::critical(QString::fromUtf8(KeProcessValues::kMessageTitle),
            QStringLiteral("文件: %1, 不存在, 程序将退出.").arg(path));
        qDebug() << "KeHttpClient::getRunUrl file not exist, file: " << path << urlType;
        std::exit(1);
    }

    const KeRunConfig::Result r = KeRunConfig::read(path, kind);
    if (r.stageFlag)
        values.stageEnvironment = true;
    values.publicTest = r.publicTest;
    values.miniClassUrl = r.miniClassUrl;
    values.miniClassH5 = r.miniClassH5;
    values.links = r.links;
    m_environmentType = r.environmentType;
    m_stageName = r.stageName;
    qDebug() << "KeHttpClient::getRunUrl: " << r.stageName;

    cache = r.hostText;
    qDebug() << "KeHttpClient::getRunUrl: " << r.hostText;
    return r.hostText;
}

bool KeHttpClient::updateStage(int netType, const QString &stageInfo)
{
    const QString path = KeRunConfig::pathFor(keProcessValues().exePath);
    if (!KeRunConfig::writeEnvironment(path, netType, stageInfo)) {
        qWarning() << "KeHttpClient::updateStage refused" << netType << stageInfo;
        return false;
    }
    KeProcessControl &processes = KeProcessControl::instance();
    for (const char *image : { "skyclass.exe", "roomview.exe", "rewindo.exe" })
        processes.taskkill(QString::fromLatin1(image));
    KeNotifier::information(
        QString::fromUtf8(KeProcessValues::kMessageTitle), QStringLiteral("配置成功, 程序将自动重启."));
    if (m_exit)
        m_exit(KeProcessValues::kRestartCode);
    else
        KeAppExit::request(KeProcessValues::kRestartCode);
    return true;
}

KeHttpClient::Wait KeHttpClient::waitFor(QNetworkReply *reply, int limitMs, bool idleLimit)
{
    if (reply->isFinished())
        return reply->bytesAvailable() > m_maxReplyBytes ? Wait::TooLarge : Wait::Finished;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // An answer past the limit is cut as it arrives, not held and then refused.
    const qint64 maxBytes = m_maxReplyBytes;
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&, maxBytes](qint64 received, qint64 total) {
        if (tooLarge || (received <= maxBytes && total <= maxBytes))
            return;
        tooLarge = true;
        reply->abort();
        loop.quit();
    });
    // The limit is decided when it expires, even while a nested request holds
    // this loop: the reply is aborted then, not when the nested wait ends.
    connect(&timer, &QTimer::timeout, &loop, [&] {
        if (reply->isFinished())
            return;
        timedOut = true;
        reply->abort();
        loop.quit();
    });
    if (idleLimit) {
        connect(reply, &QNetworkReply::downloadProgress, &timer, [&timer, limitMs] { timer.start(limitMs); });
        // Bytes that keep trickling in do not hold the caller for ever.
        connect(&deadline, &QTimer::timeout, &loop, [&] {
            if (reply->isFinished())
                return;
            timedOut = true;
            reply->abort();
            loop.quit();
        });
        deadline.start(m_deadlineMs);
    }
    timer.start(limitMs);
    loop.exec();
    if (tooLarge)
        return Wait::TooLarge;
    return timedOut ? Wait::TimedOut : Wait::Finished;
}

QHttpMultiPart *KeHttpClient::multipartBody(const KeParams &params)
{
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=\"" + it.key().toUtf8() + '"');
        part.setBody(KeSigning::valueBytes(it.value()));
        body->append(part);
    }
    return body;
}

QByteArray KeHttpClient::postMultipart(const QString &url, const KeParams &params, int limitMs)
{
    QNetworkAccessManager *manager = newManager();
    QHttpMultiPart *body = multipartBody(params);
    QNetworkReply *reply = manager->post(QNetworkRequest(QUrl(url, QUrl::TolerantMode)), body);
    body->setParent(reply);

    const Wait result = waitFor(reply, limitMs, false);
    QByteArray data;
    if (result == Wait::TimedOut) {
        qCWarning(lcHttp) << "request timed out:" << KeRedact::url(reply->url());
        emit onTimerOut();
    } else if (result == Wait::TooLarge) {
        qCWarning(lcHttp) << "answer too large:" << KeRedact::url(reply->url());
    } else if (reply->error() == QNetworkReply::NoError) {
        data = reply->readAll();
    } else {
        // The error text repeats the address with its query: the code only.
        qCWarning(lcHttp) << "request failed:" << KeRedact::url(reply->url()) << reply->error();
    }
    disposeLater(reply, manager);
    return data;
}

QByteArray KeHttpClient::httpPostForm(const QString &url, const KeParams &params)
{
    return postMultipart(url, params, m_shortMs);
}

QByteArray KeHttpClient::httpPostFormLong(const QString &url, const KeParams &params)
{
    return postMultipart(url, params, m_longMs);
}

QNetworkReply *KeHttpClient::getFollowingOneRedirect(
    QNetworkAccessManager *manager, QNetworkRequest request, int limitMs, bool idleLimit, bool *timedOut)
{
    QNetworkReply *reply = manager->get(request);
    *timedOut = waitFor(reply, limitMs, idleLimit) != Wait::Finished;
    if (*timedOut || statusOf(reply) != 302)
        return reply;

    const QUrl target = reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    // Only to the web, and the login token and the signed parameters stay
    // with the host they were made for.
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        qCWarning(lcHttp) << "redirect refused:" << scheme;
        return reply;
    }
    if (target.host().compare(reply->url().host(), Qt::CaseInsensitive) != 0
        || target.port(scheme == QLatin1String("https") ? 443 : 80)
            != reply->url().port(reply->url().scheme() == QLatin1String("https") ? 443 : 80)) {
        request.setRawHeader("X-AUTH-TOKEN", QByteArray());
        request.setRawHeader("Common-Params", QByteArray());
    }
    reply->deleteLater();
    request.setUrl(target);
    reply = manager->get(request);
    *timedOut = waitFor(reply, limitMs, idleLimit) != Wait::Finished;
    return reply;
}

QByteArray KeHttpClient::httpGetCommonParams(const QString &url, const KeParams &params)
{
    QNetworkRequest request { QUrl(url, QUrl::TolerantMode) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, kJsonType);
    request.setRawHeader("X-AUTH-TOKEN", keAccountState().token.toLatin1());
    request.setRawHeader("Common-Params", KeSigning::signSource(params).toUtf8());

    QNetworkAccessManager *manager = newManager();
    bool timedOut = false;
    QNetworkReply *reply = getFollowingOneRedirect(manager, request, m_shortMs, false, &timedOut);
    QByteArray data;
    if (!timedOut && reply->error() == QNetworkReply::NoError)
        data = reply->readAll();
    disposeLater(reply, manager);
    return data;
}

QByteArray KeHttpClient::plainGet(QNetworkRequest request, bool followRedirect)
{
    QNetworkAccessManager *manager = newManager();
    bool timedOut = false;
    QNetworkReply *reply = nullptr;
    if (followRedirect) {
        reply = getFollowingOneRedirect(manager, request, m_idleMs, true, &timedOut);
    } else {
        reply = manager->get(request);
        timedOut = waitFor(reply, m_idleMs, true) != Wait::Finished;
    }
    QByteArray data;
    if (timedOut)
        qCWarning(lcHttp) << "request stalled or too large:" << KeRedact::url(request.url());
    else
        data = reply->readAll();
    disposeLater(reply, manager);
    return data;
}

QByteArray KeHttpClient::httpGetWithToken(const QString &url)
{
    QNetworkRequest request { QUrl(url, QUrl::TolerantMode) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, kFormType);
    request.setRawHeader("X-AUTH-TOKEN", keAccountState().token.toLatin1());
    return plainGet(request, true);
}

QByteArray KeHttpClient::httpGetForm(const QString &url)
{
    QNetworkRequest request { QUrl(url, QUrl::TolerantMode) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, kFormType);
    return plainGet(request, true);
}

QByteArray KeHttpClient::httpGet(const QString &url)
{
    return plainGet(QNetworkRequest(QUrl(url, QUrl::TolerantMode)), false);
}
