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

    // The reply's JSON object when the service answered 200; an empty object
    // on any other status, a network error or after timeoutMs.
    QJsonObject syncPostRequest(const QString &url, const QString &body, const QString &token, int timeoutMs);

private:
    QNetworkAccessManager *m_manager;
};
