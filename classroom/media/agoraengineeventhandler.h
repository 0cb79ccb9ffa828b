#pragma once

#include <irtcengine.h>

#include <QObject>
#include <QString>
#include <QVariantList>

namespace KeRoom {

// Way A's engine events. The engine calls these on its own thread, so each
// one only raises a signal; whatever they change in the room state is done
// by the receivers on the UI thread. (The device test has a class of the same
// name; this one lives in the KeRoom namespace so both can share a test.)
class AgoraEngineEventHandler : public QObject, public agora::rtc::IRtcEngineEventHandler
{
    Q_OBJECT
public:
    explicit AgoraEngineEventHandler(QObject *parent = nullptr);

    void onJoinChannelSuccess(const char *channel, agora::rtc::uid_t uid, int elapsed) override;
    void onLeaveChannel(const agora::rtc::RtcStats &stats) override;
    void onUserJoined(agora::rtc::uid_t uid, int elapsed) override;
    void onUserOffline(agora::rtc::uid_t uid, agora::rtc::USER_OFFLINE_REASON_TYPE reason) override;
    void onAudioQuality(agora::rtc::uid_t uid, int quality, unsigned short delay, unsigned short lost) override;
    void onAudioVolumeIndication(
        const agora::rtc::AudioVolumeInfo *speakers, unsigned int speakerNumber, int totalVolume) override;
    void onRtcStats(const agora::rtc::RtcStats &stats) override;
    void onError(int err, const char *msg) override;

signals:
    void sigAudioVolumeIndication(uint uid, int totalVolume);
    void onLeaveChannelSignal();
    // Declared for the UI; never raised.
    void joinChannelSuccess(QVariantList successuserdata);
    void studentJoinChannelsuccess(QVariantList studentData);

    // For the room state, applied on the UI thread.
    void audioQualityReport(uint uid, QString qualityDelayLost);
    void receiveBitrate(QString kbitPerSecond);
    void remoteUserJoined(uint uid);
    void remoteUserOffline(uint uid);
    void engineError(int code);
};

} // namespace KeRoom
