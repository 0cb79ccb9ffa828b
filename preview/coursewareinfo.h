#pragma once

#include <QJsonArray>
#include <QObject>
#include <memory>

class HttpClient;

// The room's cloud-disk file list from the live-room service (UI type
// "CoursewareInfo" 1.0).
class CoursewareInfo : public QObject
{
    Q_OBJECT
public:
    explicit CoursewareInfo(QObject *parent = nullptr);
    ~CoursewareInfo() override;

    // 0 when the service answered (sigCloudDiskInfo follows when the answer
    // has "data"); -1 when nothing was sent or nothing came back.
    Q_INVOKABLE int getCloudDiskList(QString roomId, QString apiUrl, QString appId, QString appKey, QString token);

    // The list request's time-out; tests shorten it.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // The request body: {"appid", "encyptyData"} where the data is the
    // encrypted {"roomId", "ts"}. Empty when appKey is too short to be a key.
    static QByteArray listRequestBody(const QString &roomId, const QString &appId, const QString &appKey, qint64 ts);

signals:
    void sigCloudDiskInfo(QJsonArray clouddiskInfo);

private:
    std::unique_ptr<HttpClient> m_httpClient;
    int m_timeoutMs = 5000;
};
