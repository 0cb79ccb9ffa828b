#include "sandboxmediateacher.h"

#include "sandboxmediarelay.h"

#include <kegstengine.h>

#include <atomic>

struct SandboxMediaTeacher::Handler : agora::rtc::IRtcEngineEventHandler
{
    std::atomic<bool> joined { false };
    void onJoinChannelSuccess(const char *, agora::rtc::uid_t, int) override { joined = true; }
    void onLeaveChannel(const agora::rtc::RtcStats &) override { joined = false; }
};

SandboxMediaTeacher::SandboxMediaTeacher(const KeMediaConfig &config, const std::string &channel, uint32_t uid)
    : m_handler(std::make_unique<Handler>())
    , m_channel(channel)
    , m_uid(uid)
{
    KeMediaConfig c = config;
    c.testDevices = true;
    m_engine = new KeGstEngine(c);
}

SandboxMediaTeacher::~SandboxMediaTeacher()
{
    m_engine->release(true);
}

bool SandboxMediaTeacher::start()
{
    agora::rtc::RtcEngineContext context;
    context.eventHandler = m_handler.get();
    context.appId = "sandbox-teacher";
    if (m_engine->initialize(context) != 0)
        return false;
    // Always the test sources, whatever the machine has.
    void *p = nullptr;
    m_engine->queryInterface(agora::rtc::AGORA_IID_VIDEO_DEVICE_MANAGER, &p);
    if (auto *video = static_cast<agora::rtc::IVideoDeviceManager *>(p)) {
        video->setDevice("test:camera");
        video->release();
    }
    m_engine->queryInterface(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, &p);
    if (auto *audio = static_cast<agora::rtc::IAudioDeviceManager *>(p)) {
        audio->setRecordingDevice("test:microphone");
        audio->setPlaybackDevice("test:speaker");
        audio->release();
    }
    m_engine->enableAudio();
    m_engine->enableVideo();
    const std::string key = SandboxMediaRelay::channelKey(m_channel, m_uid);
    return m_engine->joinChannel(key.c_str(), m_channel.c_str(), "", m_uid) == 0;
}

void SandboxMediaTeacher::stop()
{
    m_engine->leaveChannel();
}

bool SandboxMediaTeacher::joined() const
{
    return m_handler->joined;
}
