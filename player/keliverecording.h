#pragma once

#include "keplayerargs.h"

#include <QJsonArray>
#include <QObject>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

// The recording of a live-room lesson, which the client does not download:
// the player asks the live-room service (the host the run configuration
// "Dezed.dll" names under Hosts/liveroom, as the courseware preview does)
// for the room's playback list with the small-class token, downloads the
// pieces' voices and the last piece's trail into Documents/Kelo/<room>/ as
// the client does for small classes, then plays them as a small-class
// recording. Files already there are not fetched again.
class KeLiveRecording : public QObject
{
    Q_OBJECT
public:
    explicit KeLiveRecording(QObject *parent = nullptr);

    void setTimeout(int ms) { m_timeoutMs = ms; }
    // Every answer must come within deadlineMs; the playback list may be up
    // to listBytes long, a voice or trail file up to fileBytes.
    void setLimits(int deadlineMs, qint64 listBytes, qint64 fileBytes)
    {
        m_deadlineMs = deadlineMs;
        m_maxListBytes = listBytes;
        m_maxFileBytes = fileBytes;
    }
    // Asks the live-room service that the courseware preview uses: the
    // stage of args.envType on the host of the run configuration in appDir.
    void fetch(const KePlayerArgs &args, const QString &appDir);
    void fetchFrom(const KePlayerArgs &args, const QString &serviceUrl);

    // After finished(): the small-class form of what was downloaded.
    KePlayerArgs playerArgs() const { return m_result; }
    QStringList notices() const { return m_notices; }

signals:
    void finished();

private:
    void onList(QNetworkReply *reply);
    void next();
    void finish();

    QNetworkAccessManager *m_network;
    KePlayerArgs m_result;
    QStringList m_notices;
    QString m_service;
    QString m_folder;
    // (address, file) still to fetch.
    QList<QPair<QString, QString>> m_queue;
    int m_timeoutMs = 20000;
    // Ten minutes even for a long lesson's voice on a slow line; a list of
    // a few thousand pieces; three hours of voice at a high bit rate.
    int m_deadlineMs = 10 * 60 * 1000;
    qint64 m_maxListBytes = 4 * 1024 * 1024;
    qint64 m_maxFileBytes = 512 * 1024 * 1024;
};
