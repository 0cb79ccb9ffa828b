#pragma once

#include "irtcengine.h"
#include "kemediaconfig.h"
#include "kemediadevices.h"

#include <memory>

// The engine behind both media interfaces: RTP and RTCP over UDP through the
// media relay (rtpbin with its jitter buffers), Opus audio, VP8 video. One
// thread of its own talks to the relay, runs the timers and calls the event
// handler; frames reach the observer on GStreamer's streaming threads.
class KeGstEngine final : public agora::rtc::IRtcEngine
{
public:
    explicit KeGstEngine(const KeMediaConfig &config);

    int initialize(const agora::rtc::RtcEngineContext &context) override;
    void release(bool sync = false) override;
    int queryInterface(agora::rtc::INTERFACE_ID_TYPE iid, void **inter) override;

    int enableVideo() override;
    int disableVideo() override;
    int enableAudio() override;
    int disableAudio() override;
    int startPreview() override;
    int stopPreview() override;
    int startEchoTest() override;
    int stopEchoTest() override;
    int enableLastmileTest() override;
    int disableLastmileTest() override;
    int joinChannel(const char *channelKey, const char *channelName, const char *info, agora::rtc::uid_t uid) override;
    int leaveChannel() override;
    int setParameters(const char *parameters) override;

    // Way B's external video source: while on, pushed frames replace the camera.
    int setExternalVideoSource(bool enable);
    // Pixels in blue, green, red order; rotation in quarter turns (2 = half a turn).
    int pushExternalFrame(const unsigned char *bgr, int width, int height, int rotationQuarters);

    KeMediaDevices &devices();
    void registerVideoFrameObserver(agora::media::IVideoFrameObserver *observer);
    // The uid the engine joined with (its own choice when joinChannel got 0).
    agora::rtc::uid_t localUid() const;

    struct Private;
    Private *priv() const { return d.get(); }

private:
    ~KeGstEngine() override;
    std::unique_ptr<Private> d;
};
