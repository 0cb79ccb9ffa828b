/*
 * Makes the client's HTTP requests with Qt networking, using a fresh QNetworkAccessManager per
 * request and manual redirects. watch is the core: it reports once whether a reply finished, ran
 * out of time or grew too large, and aborts it in the last two cases. waitFor and runLocally turn
 * that into a blocking call by spinning a local QEventLoop. The synchronous httpXxx methods build
 * on postMultipart, getFollowingOneRedirect or get, and each disposes of reply and manager later.
 * getRunUrl reads the run configuration once per host kind and fills process-wide values, and
 * updateStage rewrites that configuration and restarts the client.
 */
#include "kehttpclient.h"

#include "keservicehosts.h"

#include "keaccountstate.h"
#include "keclientlog.h"
#include "keprocessvalues.h"
#include "kerunconfig.h"

#include <appexit.h>
#include <keredact.h>
#include <kewebaddress.h>
#include <notifier.h>
#include <processcontrol.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace {

const QByteArray kFormType = QByteArrayLiteral("application/x-www-form-urlencoded");
const QByteArray kJsonType = QByteArrayLiteral("application/json;charset=UTF-8");

// Each request gets its own access object, so requests share no connections
// or cookies; it goes when the reply is done with.
QNetworkAccessManager *newManager()
{
    auto *manager = new QNetworkAccessManager;
    // With the manual policy, getFollowingOneRedirect decides which redirect is followed and which
    // headers go along.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return manager;
}

// Both are deleted later because this is called from inside reply signals; reply may be null.
void disposeLater(QNetworkReply *reply, QNetworkAccessManager *manager)
{
    if (reply)
        reply->deleteLater();
    manager->deleteLater();
}

// Runs an operation that reports once, to its end, in a local event loop; the
// loop is the operation's context.
template<typename T, typename Start> T runLocally(Start start)
{
    // start receives the loop as context plus a callback. If the callback fires before start
    // returns, as watch does for a reply that has already finished, settled is true and exec is
    // skipped; otherwise the loop would wait for a quit that never comes.
    QEventLoop loop;
    bool settled = false;
    T out {};
    start(&loop, [&](const T &value) {
        settled = true;
        out = value;
        loop.quit();
    });
    if (!settled)
        loop.exec();
    return out;
}

int statusOf(QNetworkReply *reply)
{
    // Zero when the reply carries no HTTP status, for example after a network error before any
    // headers.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

KeHttpClient *KeHttpClient::instance()
{
    // Created on first use; its constructor reads the run configuration and may end the process
    // when the file is missing.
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
    // Take effect for watches started afterwards; a running watch has already copied the size
    // limit and started its deadline.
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
    // 0 selects the study host and every other value the API host.
    const auto kind = urlType == 0 ? KeRunConfig::StudyHost : KeRunConfig::ApiHost;
    // A reference into the cache for that kind, so the assignment at the end fills the right one.
    QString &cache = kind == KeRunConfig::StudyHost ? m_studyHostCache : m_apiHostCache;
    // A host that was already read returns at once, without touching the file or the process
    // values again; an empty host text is read again on every call.
    if (!cache.isEmpty())
        return cache;

    KeProcessValues &values = keProcessValues();
    const QString path = KeRunConfig::pathFor(values.exePath);
    qDebug() << "KeHttpClient::getRunUrl" << path << urlType;
    // A missing configuration is fatal: a critical message, then std::exit(1) without a return to
    // the event loop.
    if (!QFile::exists(path)) {
        KeNotifier::critical(QString::fromUtf8(KeProcessValues::kMessageTitle),
            QStringLiteral("文件: %1, 不存在, 程序将退出.").arg(path));
        qDebug() << "KeHttpClient::getRunUrl file not exist, file: " << path << urlType;
        std::exit(1);
    }

    const KeRunConfig::Result r = KeRunConfig::read(path, kind);
    // stageEnvironment is only set to true here, never cleared.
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
    // The file is written first, so a refusal kills and restarts nothing.
    const QString path = KeRunConfig::pathFor(keProcessValues().exePath);
    if (!KeRunConfig::writeEnvironment(path, netType, stageInfo)) {
        qCWarning(lcHttp) << "KeHttpClient::updateStage refused" << netType << stageInfo;
        return false;
    }
    KeProcessControl &processes = KeProcessControl::instance();
    // Ends the three classroom images by name before the restart.
    for (const char *image : { "skyclass.exe", "roomview.exe", "rewindo.exe" })
        processes.taskkill(QString::fromLatin1(image));
    KeNotifier::information(
        QString::fromUtf8(KeProcessValues::kMessageTitle), QStringLiteral("配置成功, 程序将自动重启."));
    // When set, the exit handler receives the restart code in place of KeAppExit::request.
    if (m_exit)
        m_exit(KeProcessValues::kRestartCode);
    else
        KeAppExit::request(KeProcessValues::kRestartCode);
    return true;
}

void KeHttpClient::watch(QNetworkReply *reply, int limitMs, bool idleLimit, std::function<void(Wait)> done)
{
    // A reply that has already finished is judged only on its buffered size; no timers or
    // connections are made. With the 16 MiB default, 17 MiB buffered gives TooLarge.
    if (reply->isFinished()) {
        done(reply->bytesAvailable() > m_maxReplyBytes ? Wait::TooLarge : Wait::Finished);
        return;
    }
    // The watch's timers and connections live in a guard of their own, gone
    // once the outcome is known: the reply may outlive the watch.
    auto *guard = new QObject(reply);
    auto *timer = new QTimer(guard);
    timer->setSingleShot(true);
    // Shared across the lambdas so that only the first outcome counts, for example when the reply
    // finishes and a timer fires in the same pass of the loop.
    auto settled = std::make_shared<bool>(false);
    const auto settle = [guard, settled, reply, done](Wait result) {
        if (*settled)
            return;
        *settled = true;
        // Removing the guard later drops every connection and both timers once this signal
        // returns.
        guard->deleteLater();
        // A reply that has finished is not aborted, even when a limit is what settled it.
        if (result != Wait::Finished && !reply->isFinished())
            reply->abort();
        done(result);
    };
    connect(reply, &QNetworkReply::finished, guard, [settle] { settle(Wait::Finished); });
    // An answer past the limit is cut as it arrives, not held and then refused.
    const qint64 maxBytes = m_maxReplyBytes;
    connect(reply, &QNetworkReply::downloadProgress, guard, [settle, maxBytes](qint64 received, qint64 total) {
        // total is -1 when no length is announced, so then only received can trigger. An announced
        // total above the limit cuts the reply before its body arrives.
        if (received > maxBytes || total > maxBytes)
            settle(Wait::TooLarge);
    });
    // The limit is decided when it expires, even while a nested request waits
    // in a loop of its own: the reply is aborted then, not when that wait ends.
    connect(timer, &QTimer::timeout, guard, [settle, reply] {
        if (!reply->isFinished())
            settle(Wait::TimedOut);
    });
    if (idleLimit) {
        // In idle mode each progress signal restarts the single-shot timer, so limitMs counts from
        // the last chunk received.
        connect(reply, &QNetworkReply::downloadProgress, timer, [timer, limitMs] { timer->start(limitMs); });
        // Bytes that keep trickling in do not hold the caller for ever.
        auto *deadline = new QTimer(guard);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, guard, [settle, reply] {
            if (!reply->isFinished())
                settle(Wait::TimedOut);
        });
        // The overall cap from setLimits; it is started once and never restarted.
        deadline->start(m_deadlineMs);
    }
    // Without the idle limit, limitMs counts from here regardless of progress.
    timer->start(limitMs);
}

KeHttpClient::Wait KeHttpClient::waitFor(QNetworkReply *reply, int limitMs, bool idleLimit)
{
    // Blocks in a local loop until watch reports; the loop context is not used, because the caller
    // owns the reply.
    return runLocally<Wait>(
        [&](QObject *, std::function<void(Wait)> done) { watch(reply, limitMs, idleLimit, std::move(done)); });
}

QHttpMultiPart *KeHttpClient::multipartBody(const KeParams &params)
{
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Parts follow the iteration order of KeParams, and each value's bytes come from
    // KeSigning::valueBytes.
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=\"" + it.key().toUtf8() + '"');
        part.setBody(KeSigning::valueBytes(it.value()));
        body->append(part);
    }
    return body;
}

void KeHttpClient::postMultipart(const QString &url, const KeParams &params, int limitMs, QObject *context, Done done)
{
    QNetworkAccessManager *manager = newManager();
    QHttpMultiPart *body = multipartBody(params);
    QNetworkReply *reply = manager->post(QNetworkRequest(QUrl(url, QUrl::TolerantMode)), body);
    // Reparented to the reply, so the body lives as long as the upload and is freed with it.
    body->setParent(reply);

    const QPointer<QObject> receiver(context);
    // The client may be gone by the time an answer of a caller that did not wait comes.
    const QPointer<KeHttpClient> client(this);
    // Holds weak pointers, so neither a destroyed client nor a destroyed receiver is touched when
    // the answer arrives late.
    watch(reply, limitMs, false, [client, reply, manager, receiver, done](Wait result) {
        QByteArray data;
        // Only a timeout emits onTimerOut; a reply that is too large or a network error just logs
        // and delivers an empty body.
        if (result == Wait::TimedOut) {
            qCWarning(lcHttp) << "request timed out:" << KeRedact::url(reply->url());
            if (client)
                emit client->onTimerOut();
        } else if (result == Wait::TooLarge) {
            qCWarning(lcHttp) << "answer too large:" << KeRedact::url(reply->url());
        } else if (reply->error() == QNetworkReply::NoError) {
            data = reply->readAll();
        } else {
            // The error text repeats the address with its query: the code only.
            qCWarning(lcHttp) << "request failed:" << KeRedact::url(reply->url()) << reply->error();
        }
        // The reply and manager are released before done runs; the body has already been copied
        // into data.
        disposeLater(reply, manager);
        if (receiver)
            done(data);
    });
}

QByteArray KeHttpClient::httpPostForm(const QString &url, const KeParams &params)
{
    // The local loop is the context, so done is always delivered and quits the loop.
    return runLocally<QByteArray>(
        [&](QObject *context, Done done) { postMultipart(url, params, m_shortMs, context, done); });
}

QByteArray KeHttpClient::httpPostFormLong(const QString &url, const KeParams &params)
{
    return runLocally<QByteArray>(
        [&](QObject *context, Done done) { postMultipart(url, params, m_longMs, context, done); });
}

void KeHttpClient::postFormLong(const QString &url, const KeParams &params, QObject *context, Done done)
{
    postMultipart(url, params, m_longMs, context, std::move(done));
}

QNetworkReply *KeHttpClient::getFollowingOneRedirect(
    QNetworkAccessManager *manager, QNetworkRequest request, int limitMs, bool idleLimit, bool *timedOut)
{
    // Returns the last reply, which the caller disposes of; timedOut is set when that reply did
    // not finish, including when it grew too large. Only status 302 is followed; other statuses
    // come back as they are.
    QNetworkReply *reply = manager->get(request);
    *timedOut = waitFor(reply, limitMs, idleLimit) != Wait::Finished;
    if (*timedOut || statusOf(reply) != 302)
        return reply;

    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // Only to the web, and the login token and the signed parameters stay
    // with the host they were made for.
    const QUrl target = KeWebAddress::redirectTarget(reply->url(), location);
    // An empty target means the redirect is refused, and the 302 reply itself is returned.
    if (target.isEmpty()) {
        qCWarning(lcHttp) << "redirect refused:" << location.scheme();
        return reply;
    }
    for (const QByteArray &name : KeWebAddress::credentialsToDrop(reply->url(), target))
        request.setRawHeader(name, QByteArray());
    // The first reply is deleted later; only the second is returned.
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
    // The login token goes out as Latin-1 bytes.
    request.setRawHeader("X-AUTH-TOKEN", keAccountState().token.toLatin1());
    request.setRawHeader("Common-Params", KeSigning::signSource(params).toUtf8());

    QNetworkAccessManager *manager = newManager();
    bool timedOut = false;
    // Uses the fixed short limit, not idle mode, so the overall deadline timer is not started.
    QNetworkReply *reply = getFollowingOneRedirect(manager, request, m_shortMs, false, &timedOut);
    QByteArray data;
    // Empty on a timeout, an oversized answer or any network error, including an error status.
    if (!timedOut && reply->error() == QNetworkReply::NoError)
        data = reply->readAll();
    disposeLater(reply, manager);
    return data;
}

QByteArray KeHttpClient::getFollowingRedirect(QNetworkRequest request)
{
    QNetworkAccessManager *manager = newManager();
    bool timedOut = false;
    // Idle mode: gives up after m_idleMs without bytes or after m_deadlineMs in total.
    QNetworkReply *reply = getFollowingOneRedirect(manager, request, m_idleMs, true, &timedOut);
    QByteArray data;
    // timedOut also covers an oversized answer. Otherwise readAll runs even when reply->error() is
    // set, so an error status still returns its body.
    if (timedOut)
        qCWarning(lcHttp) << "request stalled or too large:" << KeRedact::url(request.url());
    else
        data = reply->readAll();
    disposeLater(reply, manager);
    return data;
}

void KeHttpClient::get(const QString &url, QObject *context, Done done)
{
    QNetworkAccessManager *manager = newManager();
    // No redirect is followed here; a 302 comes back with its own body.
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    const QPointer<QObject> receiver(context);
    watch(reply, m_idleMs, true, [reply, manager, receiver, done](Wait result) {
        QByteArray data;
        // Any outcome other than Finished leaves data empty; a finished reply with an error still
        // yields what was received.
        if (result != Wait::Finished)
            qCWarning(lcHttp) << "request stalled or too large:" << KeRedact::url(reply->url());
        else
            data = reply->readAll();
        disposeLater(reply, manager);
        if (receiver)
            done(data);
    });
}

QByteArray KeHttpClient::httpGetWithToken(const QString &url)
{
    QNetworkRequest request { QUrl(url, QUrl::TolerantMode) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, kFormType);
    request.setRawHeader("X-AUTH-TOKEN", keAccountState().token.toLatin1());
    return getFollowingRedirect(request);
}

QByteArray KeHttpClient::httpGetForm(const QString &url)
{
    QNetworkRequest request { QUrl(url, QUrl::TolerantMode) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, kFormType);
    return getFollowingRedirect(request);
}

QByteArray KeHttpClient::httpGet(const QString &url)
{
    // The local loop is the context, so the callback always runs and ends the wait.
    return runLocally<QByteArray>([&](QObject *context, Done done) { get(url, context, done); });
}
