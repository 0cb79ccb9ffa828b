#pragma once

#include <QEventLoop>
#include <QNetworkReply>

// Header only: the library stays Qt Core; its callers link Qt Network.
namespace KeAnswerCap {

// For a blocking wait on an answer: ends the wait as soon as the answer is
// announced or seen to grow past maxBytes, so that it is never held whole.
// *tooLarge says so after the wait; the caller aborts the reply.
inline void endWaitPast(QNetworkReply *reply, QEventLoop *loop, qint64 maxBytes, bool *tooLarge)
{
    *tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, loop, [=](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) {
            *tooLarge = true;
            loop->quit();
        }
    });
}

} // namespace KeAnswerCap
