/*
 * Fetches a URL with a GET that gives up after a period of inactivity, follows at most one
 * redirect itself, and accepts only a complete 200 answer. A redirect is followed only when it
 * does not move from https to plain http, and headers that KeWebAddress names for the new target
 * are blanked first. The body is returned only when the reply has no error, a status of 200 and a
 * length matching any announced Content-Length; otherwise why explains the failure.
 */
#include "kecheckedget.h"

#include <kewebaddress.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace KeCheckedGet {
namespace {

// Waits for the reply; false when its owner (and the network with it) went away.
bool waitFor(const QPointer<QNetworkReply> &reply, int idleMs)
{
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    // Quitting on destroyed as well keeps the loop from waiting forever when the reply is deleted
    // with its network manager.
    QObject::connect(reply.data(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    // Each progress event restarts the timer, so idleMs limits time without data, not the total
    // time.
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, &idle, [&idle] { idle.start(); });
    // Aborting finishes the reply with an error, which quits the loop and makes the caller fail
    // with the abort's error text.
    QObject::connect(&idle, &QTimer::timeout, reply.data(), &QNetworkReply::abort);
    idle.start(idleMs);
    // A reply that is already finished would emit nothing more, so the loop is skipped.
    if (!reply->isFinished())
        loop.exec();
    idle.stop();
    return !reply.isNull();
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

bool get(QNetworkAccessManager *network, QNetworkRequest request, int idleMs, QByteArray *body, QString *why)
{
    // Cleared first so every failure leaves body empty.
    body->clear();
    // The one redirect is followed here rather than by the network: the
    // credentials of the request must not go to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = network->get(request);
    if (!waitFor(reply, idleMs)) {
        *why = QStringLiteral("cancelled");
        return false;
    }
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Redirect statuses are let through even when the reply reports an error, so the manual
    // redirect can be examined.
    if (reply->error() == QNetworkReply::NoError || isRedirect(status)) {
        const QUrl from = reply->url();
        const QUrl target
            = KeWebAddress::redirectTarget(from, reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        // Never from TLS to plain text.
        const bool downgrade = from.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https");
        // Only one hop is followed; a second redirect answer keeps its 30x status and fails the
        // status check below.
        if (isRedirect(status) && !target.isEmpty() && !downgrade) {
            for (const QByteArray &name : KeWebAddress::credentialsToDrop(from, target))
                request.setRawHeader(name, QByteArray());
            request.setUrl(target);
            reply->deleteLater();
            reply = network->get(request);
            if (!waitFor(reply, idleMs)) {
                *why = QStringLiteral("cancelled");
                return false;
            }
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        }
    }
    // Deletion is deferred, so reading the body and headers below still works.
    reply->deleteLater();

    const QByteArray data = reply->readAll();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (reply->error() != QNetworkReply::NoError) {
        *why = reply->errorString();
        return false;
    }
    if (status != 200) {
        *why = QStringLiteral("status %1").arg(status);
        return false;
    }
    // Example: an announced length of 1000 with 600 bytes received fails with "600 of 1000 bytes".
    if (announced.isValid() && announced.toLongLong() != data.size()) {
        *why = QStringLiteral("%1 of %2 bytes").arg(data.size()).arg(announced.toLongLong());
        return false;
    }
    *body = data;
    return true;
}

} // namespace KeCheckedGet
