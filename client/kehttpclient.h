#pragma once

#include "kesigning.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The client's one HTTP client. The httpXxx operations are synchronous: they
// wait in a local event loop, so the UI keeps running, and return the reply
// body (empty on failure); postFormLong and get are their asynchronous forms. Each pending request keeps its own time
// limit, so a request started from inside another's wait neither cuts nor extends the outer one.
class KeHttpClient : public QObject
{
    Q_OBJECT
public:
    static KeHttpClient *instance();

    // Used by tests and by code that does not want the process-wide client.
    explicit KeHttpClient(const QString &baseUrl, QObject *parent = nullptr);

    QString baseUrl() const { return m_baseUrl; }
    int environmentType() const { return m_environmentType; }
    QString stageName() const { return m_stageName; }

    // Multipart POST, one part per parameter; 15 s limit, onTimerOut() when it runs out.
    QByteArray httpPostForm(const QString &url, const KeParams &params);
    // The same with a 20 s limit.
    QByteArray httpPostFormLong(const QString &url, const KeParams &params);
    // JSON GET carrying the parameters in the Common-Params header; 15 s, follows one 302.
    QByteArray httpGetCommonParams(const QString &url, const KeParams &params);
    // Form GET with the login token; follows one 302; the body even on an error status.
    QByteArray httpGetWithToken(const QString &url);
    // Form GET; follows one 302; the body even on an error status.
    QByteArray httpGetForm(const QString &url);
    // Plain GET; the body even on an error status.
    QByteArray httpGet(const QString &url);

    // Called with the reply body (empty on failure), unless the context is gone by then.
    using Done = std::function<void(const QByteArray &body)>;
    // httpPostFormLong without waiting: the same limit, onTimerOut() when it runs out.
    void postFormLong(const QString &url, const KeParams &params, QObject *context, Done done);
    // httpGet without waiting.
    void get(const QString &url, QObject *context, Done done);

    // A multipart/form-data body with one part per parameter, in key order.
    static QHttpMultiPart *multipartBody(const KeParams &params);

    // Time limits in milliseconds; tests shorten them. The operations that have
    // no limit of their own give up after `idleMs` without a received byte.
    void setTimeouts(int shortMs, int longMs, int idleMs);
    // Every call also ends after deadlineMs in all, however steadily bytes
    // come, and fails when its answer grows past maxReplyBytes.
    void setLimits(int deadlineMs, qint64 maxReplyBytes);

    // How the restart ends the program; QCoreApplication::exit unless replaced.
    void setExitHandler(std::function<void(int)> handler) { m_exit = std::move(handler); }

public slots:
    // Service host text of the run configuration: 0 = study host, 1 = API host.
    QString getRunUrl(int urlType);
    // Rewrites the run configuration for another environment, ends the
    // classroom programs and restarts the client (exit code 773). False, with
    // nothing written, for an unknown netType or an unusable stage name.
    bool updateStage(int netType, const QString &stageInfo);

signals:
    void onTimerOut();

private:
    KeHttpClient(); // the process-wide one: reads the run configuration

    enum class Wait { Finished, TimedOut, TooLarge };
    // Tells `done` once how the reply ended, aborting it on a limit.
    void watch(QNetworkReply *reply, int limitMs, bool idleLimit, std::function<void(Wait)> done);
    Wait waitFor(QNetworkReply *reply, int limitMs, bool idleLimit);
    QNetworkReply *getFollowingOneRedirect(
        QNetworkAccessManager *manager, QNetworkRequest request, int limitMs, bool idleLimit, bool *timedOut);
    void postMultipart(const QString &url, const KeParams &params, int limitMs, QObject *context, Done done);
    QByteArray getFollowingRedirect(QNetworkRequest request);

    QString m_baseUrl;
    int m_environmentType = 0;
    QString m_stageName;
    QString m_studyHostCache;
    QString m_apiHostCache;
    int m_shortMs = 15000;
    int m_longMs = 20000;
    int m_idleMs = 30000;
    int m_deadlineMs = 120000;
    qint64 m_maxReplyBytes = 16 * 1024 * 1024; // the services answer in JSON of kilobytes
    std::function<void(int)> m_exit;
};
