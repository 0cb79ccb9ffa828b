#pragma once

#include <QJsonObject>
#include <QObject>

class QTimer;

// What the preview window asks of the program (UI type "ToolBar" 1.0): the
// launch parameters, and audio and video files brought into the media
// folder before they play.
class ToolBar : public QObject
{
    Q_OBJECT
public:
    explicit ToolBar(QObject *parent = nullptr);

    Q_INVOKABLE QJsonObject getUserInfo();
    // The local path of the media file, downloaded first when the media
    // folder does not have it yet; an empty text when it could not be had.
    Q_INVOKABLE QString downLoadAVCourseware(QString mediaUrl);

    // Documents + "/KELO/Media/".
    static QString mediaFolder();
    // The cache name of a media address: a hash of the address without its
    // query, then its last path segment (kept for the suffix). Two files that
    // end in the same name at different places are two entries; a new
    // signature in the query still finds the file.
    static QString cacheFileName(const QString &mediaUrl);

    // The download's time-out (60 s); tests shorten it.
    void setTimeoutMs(int ms);

signals:
    void sigLoadingAV();
    void sigDowloadAVSuccess();
    void sigDowloadAVFail();

private:
    QTimer *m_timer;
};
