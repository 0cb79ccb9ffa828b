#pragma once

#include <irtcengine.h>

#include <QObject>
#include <QVariantList>

// The device test's engine event handler: each engine callback (on the
// engine's thread) only writes the log and raises a signal, which reaches
// UI-thread receivers queued.
class AgoraEngineEventHandler : public QObject, public agora::rtc::IRtcEngineEventHandler
{
    Q_OBJECT

public:
    explicit AgoraEngineEventHandler(QObject *parent = nullptr);

    void onLastmileQuality(int quality) override;
    void onCameraReady() override;
    void onAudioVolumeIndication(
        const agora::rtc::AudioVolumeInfo *speakers, unsigned int speakerNumber, int totalVolume) override;
    void onLeaveChannel(const agora::rtc::RtcStats &stats) override;
    void onError(int err, const char *msg) override;

signals:
    void netQuality(int quality);
    void carmerReady();
    void speakerVolume(int volume, int speakerId);
    void joinChannelSuccess(QVariantList successuserdata);
    void studentJoinChannelsuccess(QVariantList studentData);
    void onLeaveChannelSignal();
    void engineError(int code);
};
