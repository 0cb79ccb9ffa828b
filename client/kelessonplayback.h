#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class KeHttpClient;
class QNetworkAccessManager;
class QNetworkReply;

// Playback of a finished one-to-one lesson: the recordings list, the pen
// trail and audio downloads under Documents/Kelo/<yyyyMM>/<lesson>/, then
// the old player. Every download is checked (status, announced length) and
// written whole, so a bad one is never mistaken for a cached file.
class KeLessonPlayback : public QObject
{
    Q_OBJECT
public:
    KeLessonPlayback(KeHttpClient *http, QObject *parent = nullptr);

    // Limit of the list request, and of a download that stops receiving.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // Starts a program by image name; false when it did not start.
    using Starter = std::function<bool(const QString &image, const QStringList &arguments)>;
    void setStarter(Starter start) { m_start = std::move(start); }

    void getRepeatPlayer(const QJsonObject &lessonInfo);
    void getRecorderresult(QNetworkReply *reply);

    static QString failedText();

signals:
    void setDownValue(int min, int max);
    void downloadChanged(int currentValue);
    void downloadFinished();
    void sigRepeatPlayer();
    void sigMessageBoxInfo(QString strMsg);

private:
    enum class Fetch { Ok, Failed };
    QNetworkAccessManager *network();
    // A checked GET: status 200, the announced length, no error.
    Fetch fetch(const QString &url, bool withToken, QByteArray *body, QString *why);
    bool downloadTrail(const QString &dir, const QJsonObject &entry, QString *why);
    bool downloadVoice(const QString &dir, const QJsonObject &entry, QString *why);

    KeHttpClient *m_http;
    QNetworkAccessManager *m_network = nullptr;
    QJsonObject m_playInfo;
    QString m_playLessonId;
    int m_timeoutMs = 20000;
    Starter m_start;
};
