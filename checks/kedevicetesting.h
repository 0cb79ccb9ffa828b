#pragma once

#include "agoraengineeventhandler.h"
#include "agorapacketobserver.h"

#include <QImage>
#include <QJsonArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace agora {
namespace rtc {
class IRtcEngine;
class IVideoDeviceManager;
class IAudioDeviceManager;
} // namespace rtc
namespace media {
class IMediaEngine;
}
} // namespace agora

// The device test: device lists and the saved choice, the echo test, the
// camera preview with its snapshot, the last-mile probe. Owns one engine for
// its whole life.
class KeDeviceTesting : public QObject
{
    Q_OBJECT

public:
    explicit KeDeviceTesting(QObject *parent = nullptr);
    ~KeDeviceTesting() override;

    // 1 cameras, 2 playback devices, 3 recording devices.
    Q_INVOKABLE QJsonArray getUserDeviceList(int type);
    Q_INVOKABLE void setCarmerDevice(QString deviceName);
    Q_INVOKABLE void setPlayerDevice(QString deviceName);
    Q_INVOKABLE void setRecorderDevice(QString deviceName);
    Q_INVOKABLE void startOrStopAudioTest(bool isStart);
    Q_INVOKABLE void startOrStopVideoTest(bool isStart);
    Q_INVOKABLE void startOrStopNetTest(bool isStart);
    Q_INVOKABLE void releaseDevice();
    // The device test's internet grade for a last-mile quality.
    Q_INVOKABLE int internetGrade(int quality) const;

    // The engine each new object creates (tests point it at their relay).
    using EngineFactory = std::function<agora::rtc::IRtcEngine *()>;
    static void setEngineFactory(EngineFactory factory);
    // Documents + "/Kelo/temp/deviceInfo.dll".
    static QString deviceChoiceFile();
    QString snapshotDirectory() const { return m_snapshotDir; }

signals:
    void netQuailty(int quality);
    void imageChange(QString fileName);
    void carmerReady();
    void noCarmerDevices();
    void speakerVolume(int volume, int speakerId);

public slots:
    void renderVideoFrame(uint uid, int w, int h, int y, void *yb, int u, void *ub, int v, void *vb);

private:
    enum Kind { Camera = 1, Player = 2, Recorder = 3 };
    void selectDevice(Kind kind, const QString &deviceName);
    void removeSnapshot();
    void stopEverything();

    struct Releaser
    {
        template<typename T> void operator()(T *p) const
        {
            if (p)
                p->release();
        }
    };

    AgoraEngineEventHandler m_handler;
    AgoraPacketObserver m_observer;
    agora::rtc::IRtcEngine *m_engine = nullptr;
    std::unique_ptr<agora::rtc::IVideoDeviceManager, Releaser> m_videoManager;
    std::unique_ptr<agora::rtc::IAudioDeviceManager, Releaser> m_audioManager;
    std::unique_ptr<agora::media::IMediaEngine, Releaser> m_mediaEngine;
    QString m_snapshotDir;
    QString m_snapshotName;
    QImage m_image;
    QList<QMetaObject::Connection> m_connections;
};
