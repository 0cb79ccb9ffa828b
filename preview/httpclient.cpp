#include "httpclient.h"

#include "kepreviewlog.h"

#include <keanswercap.h>

#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{ }

QJsonObject HttpClient::syncPostRequest(const QString &url, const QString &body, const QString &token, int timeoutMs)
{
    QNetworkRequest request { QUrl(url) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json;charset=UTF-8"));
    request.setRawHeader(QByteArrayLiteral("TOKEN"), token.toUtf8());
    QNetworkReply *reply = m_manager->post(request, body.toUtf8());

    // One timer per wait: a request made from inside this wait (the loop
    // runs UI events) must not stop or restart this one's time-out.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Past the cap it is given up as soon as it is seen, not held whole.
    bool tooLarge = false;
    KeAnswerCap::endWaitPast(reply, &loop, kMaxAnswerBytes, &tooLarge);
    timer.start(timeoutMs);
    loop.exec();

    // A reply still running has timed out: no status code, read as 0.
    const bool timedOut = !reply->isFinished() || tooLarge;
    if (tooLarge)
        qCWarning(lcPreview) << "HttpClient: answer larger than" << kMaxAnswerBytes << "bytes, given up";
    if (timedOut)
        reply->abort();
    const int status = timedOut ? 0 : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QJsonObject answer;
    if (status == 200) {
        answer = QJsonDocument::fromJson(reply->readAll()).object();
    } else {
        qDebug() << "sync request http status code is" << status;
    }
    reply->deleteLater();
    return answer;
}
