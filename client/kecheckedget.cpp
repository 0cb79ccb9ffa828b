#include "kecheckedget.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace KeCheckedGet {

bool get(QNetworkAccessManager *network, QNetworkRequest request, int idleMs, QByteArray *body, QString *why)
{
    body->clear();
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(1);
    const QPointer<QNetworkReply> reply = network->get(request);
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(reply.data(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, &idle, [&idle] { idle.start(); });
    QObject::connect(&idle, &QTimer::timeout, reply.data(), &QNetworkReply::abort);
    idle.start(idleMs);
    if (!reply->isFinished())
        loop.exec();
    idle.stop();
    if (!reply) {
        // The owner, and its network with it, went away while waiting.
        *why = QStringLiteral("cancelled");
        return false;
    }
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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
    if (announced.isValid() && announced.toLongLong() != data.size()) {
        *why = QStringLiteral("%1 of %2 bytes").arg(data.size()).arg(announced.toLongLong());
        return false;
    }
    *body = data;
    return true;
}

} // namespace KeCheckedGet
