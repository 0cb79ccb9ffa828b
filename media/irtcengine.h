#pragma once

// Way A: the real-time engine as the device test and the classroom call it.
// One engine object per caller; callbacks arrive on the engine's own threads
// and must return quickly. Video frames are I420 planes that stay valid only
// while the observer's callback runs.

#include <cstddef>
#include <cstdint>

namespace agora {
namespace rtc {

using uid_t = unsigned int;

enum ERROR_CODE_TYPE {
    ERR_OK = 0,
    ERR_FAILED = 1,
    ERR_INVALID_ARGUMENT = 2,
    ERR_NOT_READY = 3,
    ERR_REFUSED = 5,
    ERR_NOT_INITIALIZED = 7,
    ERR_TIMEDOUT = 10,
    ERR_JOIN_CHANNEL_REJECTED = 17,
    ERR_INVALID_CHANNEL_KEY = 109,
    ERR_VDM_CAMERA_NOT_AUTHORIZED = 1501, // the camera failed or went away while in use
    ERR_ADM_RECORD_FAILED = 1018, // no microphone can be used, or the one in use failed or went away
    ERR_ADM_PLAYOUT_FAILED = 1008, // no speaker can be used, or the one in use failed
};

enum INTERFACE_ID_TYPE {
    AGORA_IID_AUDIO_DEVICE_MANAGER = 1,
    AGORA_IID_VIDEO_DEVICE_MANAGER = 2,
    AGORA_IID_RTC_ENGINE_PARAMETER = 3,
    AGORA_IID_MEDIA_ENGINE = 4,
};

// Last-mile and per-user audio quality grades.
enum QUALITY_TYPE {
    QUALITY_UNKNOWN = 0,
    QUALITY_EXCELLENT = 1,
    QUALITY_GOOD = 2,
    QUALITY_POOR = 3,
    QUALITY_BAD = 4,
    QUALITY_VBAD = 5,
    QUALITY_DOWN = 6,
};

enum USER_OFFLINE_REASON_TYPE {
    USER_OFFLINE_QUIT = 0,
    USER_OFFLINE_DROPPED = 1,
};

enum { MAX_DEVICE_ID_LENGTH = 512 };

struct AudioVolumeInfo
{
    uid_t uid;
    unsigned int volume; // 0..255
};

struct RtcStats
{
    unsigned int duration = 0; // seconds in the channel
    unsigned int txBytes = 0;
    unsigned int rxBytes = 0;
    unsigned short txKBitRate = 0;
    unsigned short rxKBitRate = 0;
    unsigned int users = 0;
    unsigned short lastmileDelay = 0; // ms, round trip to the relay
    double cpuAppUsage = 0;
};

class IRtcEngineEventHandler
{
public:
    virtual ~IRtcEngineEventHandler() = default;
    virtual void onError(int err, const char *msg) { (void)err, (void)msg; }
    virtual void onJoinChannelSuccess(const char *channel, uid_t uid, int elapsed)
    {
        (void)channel, (void)uid, (void)elapsed;
    }
    virtual void onLeaveChannel(const RtcStats &stats) { (void)stats; }
    virtual void onUserJoined(uid_t uid, int elapsed) { (void)uid, (void)elapsed; }
    virtual void onUserOffline(uid_t uid, USER_OFFLINE_REASON_TYPE reason) { (void)uid, (void)reason; }
    virtual void onAudioQuality(uid_t uid, int quality, unsigned short delay, unsigned short lost)
    {
        (void)uid, (void)quality, (void)delay, (void)lost;
    }
    // One call for the local user (uid 0) and one for the remote speakers.
    virtual void onAudioVolumeIndication(const AudioVolumeInfo *speakers, unsigned int speakerNumber, int totalVolume)
    {
        (void)speakers, (void)speakerNumber, (void)totalVolume;
    }
    virtual void onRtcStats(const RtcStats &stats) { (void)stats; }
    virtual void onLastmileQuality(int quality) { (void)quality; }
    virtual void onCameraReady() { }
    virtual void onConnectionLost() { }
};

// One enumeration's devices, released by the caller.
class IDeviceCollection
{
public:
    virtual int getCount() = 0;
    // name and id are buffers of MAX_DEVICE_ID_LENGTH bytes.
    virtual int getDevice(int index, char deviceName[MAX_DEVICE_ID_LENGTH], char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual int setDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual void release() = 0;

protected:
    virtual ~IDeviceCollection() = default;
};

class IVideoDeviceCollection : public IDeviceCollection
{
};

class IAudioDeviceCollection : public IDeviceCollection
{
};

class IVideoDeviceManager
{
public:
    // A new collection the caller releases; null when the engine cannot list.
    virtual IVideoDeviceCollection *enumerateVideoDevices() = 0;
    virtual int setDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual int getDevice(char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual void release() = 0;

protected:
    virtual ~IVideoDeviceManager() = default;
};

class IAudioDeviceManager
{
public:
    virtual IAudioDeviceCollection *enumeratePlaybackDevices() = 0;
    virtual IAudioDeviceCollection *enumerateRecordingDevices() = 0;
    virtual int setPlaybackDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual int setRecordingDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual void release() = 0;

protected:
    virtual ~IAudioDeviceManager() = default;
};

// JSON parameters, e.g. {"che.audio.volume_indication":{"interval":200,"smooth":10,"vad":0}}
class IRtcEngineParameter
{
public:
    virtual int setParameters(const char *parameters) = 0;
    virtual void release() = 0;

protected:
    virtual ~IRtcEngineParameter() = default;
};

struct RtcEngineContext
{
    IRtcEngineEventHandler *eventHandler = nullptr;
    const char *appId = nullptr;
};

class IRtcEngine
{
public:
    // 0 on success. A failed engine offers no device managers.
    virtual int initialize(const RtcEngineContext &context) = 0;
    // sync: wait until every thread of the engine has ended.
    virtual void release(bool sync = false) = 0;
    virtual int queryInterface(INTERFACE_ID_TYPE iid, void **inter) = 0;

    virtual int enableVideo() = 0;
    virtual int disableVideo() = 0;
    virtual int enableAudio() = 0;
    virtual int disableAudio() = 0;
    virtual int startPreview() = 0;
    virtual int stopPreview() = 0;
    virtual int startEchoTest() = 0;
    virtual int stopEchoTest() = 0;
    virtual int enableLastmileTest() = 0;
    virtual int disableLastmileTest() = 0;
    // 0 when the request went out; the outcome arrives as onJoinChannelSuccess or onError.
    virtual int joinChannel(const char *channelKey, const char *channelName, const char *info, uid_t uid) = 0;
    virtual int leaveChannel() = 0;
    virtual int setParameters(const char *parameters) = 0;

protected:
    virtual ~IRtcEngine() = default;
};

} // namespace rtc

namespace media {

class IVideoFrameObserver
{
public:
    enum VIDEO_FRAME_TYPE { FRAME_TYPE_YUV420 = 0 };
    struct VideoFrame
    {
        VIDEO_FRAME_TYPE type = FRAME_TYPE_YUV420;
        int width = 0;
        int height = 0;
        int yStride = 0;
        int uStride = 0;
        int vStride = 0;
        void *yBuffer = nullptr;
        void *uBuffer = nullptr;
        void *vBuffer = nullptr;
        int rotation = 0; // 0, 90, 180, 270
        int64_t renderTimeMs = 0;
    };
    virtual ~IVideoFrameObserver() = default;
    // The planes are valid only during the call. Return true to keep the frame.
    virtual bool onCaptureVideoFrame(VideoFrame &videoFrame) = 0;
    virtual bool onRenderVideoFrame(unsigned int uid, VideoFrame &videoFrame) = 0;
};

class IMediaEngine
{
public:
    virtual int registerVideoFrameObserver(IVideoFrameObserver *observer) = 0;
    virtual void release() = 0;

protected:
    virtual ~IMediaEngine() = default;
};

} // namespace media
} // namespace agora

// A new engine on GStreamer, reading the run configuration beside the program.
agora::rtc::IRtcEngine *createAgoraRtcEngine();
