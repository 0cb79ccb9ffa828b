#pragma once

#include <QJsonObject>
#include <QObject>

class QNetworkAccessManager;

// Blocking JSON POST for the preview program: waits for the reply in a local
// event loop, so the window keeps painting meanwhile.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpClient(QObject *parent = nullptr);

    // A room's file list of thousands of entries is a few megabytes.
    static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

    // The reply's JSON object when the service answered 200; an empty object
    // on any other status, a network error, after timeoutMs or past
    // kMaxAnswerBytes.
    QJsonObject syncPostRequest(const QString &url, const QString &body, const QString &token, int timeoutMs);

private:
    QNetworkAccessManager *m_manager;
};
