/*
 * Runs one scripted participant on its own engine. The constructor builds the engine with test
 * devices forced on. start initialises it with the Handler as both event handler and video frame
 * observer, selects the test camera and tone microphone, and joins with a key built from the
 * relay's static helpers. The Handler records join state and, for each remote uid, rendered-frame
 * counts and the loudest volume, with one mutex shared by the engine callbacks and the query
 * methods. The destructor unregisters the observer before releasing the engine.
 */
#include "sandboxmediateacher.h"

#include "sandboxmediarelay.h"

#include <kegstengine.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

struct SandboxMediaTeacher::Handler : agora::rtc::IRtcEngineEventHandler, agora::media::IVideoFrameObserver
{
    // Atomic, so joined() reads it without taking the mutex.
    std::atomic<bool> joined { false };
    mutable std::mutex mutex;
    // Entries appear on a uid's first callback and only ever grow: frames counts rendered
    // pictures, volume keeps the maximum level seen.
    std::map<uint32_t, int> frames, volume;
    void onJoinChannelSuccess(const char *, agora::rtc::uid_t, int) override { joined = true; }
    void onLeaveChannel(const agora::rtc::RtcStats &) override { joined = false; }
    void onAudioVolumeIndication(const agora::rtc::AudioVolumeInfo *speakers, unsigned int n, int) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Speakers with uid 0 are skipped. operator[] first creates an entry at 0, so the first
        // reading is stored as max(0, level).
        for (unsigned int i = 0; i < n; ++i)
            if (speakers[i].uid != 0)
                volume[speakers[i].uid] = std::max(volume[speakers[i].uid], int(speakers[i].volume));
    }
    // Only rendered (received) pictures are counted; local captures are not.
    bool onCaptureVideoFrame(VideoFrame &) override { return true; }
    bool onRenderVideoFrame(unsigned int uid, VideoFrame &) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++frames[uid];
        return true;
    }
};

SandboxMediaTeacher::SandboxMediaTeacher(const KeMediaConfig &config, const std::string &channel, uint32_t uid)
    : m_handler(std::make_unique<Handler>())
    , m_channel(channel)
    , m_uid(uid)
{
    // A copy, so the caller's config is left as it is while test devices are forced on.
    KeMediaConfig c = config;
    c.testDevices = true;
    m_engine = new KeGstEngine(c);
}

SandboxMediaTeacher::~SandboxMediaTeacher()
{
    m_engine->registerVideoFrameObserver(nullptr);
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
    // For kToneHertz 660 this gives "test:microphone:tone:660". It is registered as a device first
    // so that setRecordingDevice below can select it by that name.
    const std::string tone = "test:microphone:tone:" + std::to_string(kToneHertz);
    m_engine->devices().addTestDevice(KeMediaDevices::Microphone, tone, "Kelo Teacher Voice");
    m_engine->queryInterface(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, &p);
    if (auto *audio = static_cast<agora::rtc::IAudioDeviceManager *>(p)) {
        audio->setRecordingDevice(tone.c_str());
        audio->setPlaybackDevice("test:speaker");
        audio->release();
    }
    m_engine->enableAudio();
    m_engine->enableVideo();
    m_engine->registerVideoFrameObserver(m_handler.get());
    // Asks for volume reports every 300 ms, which is what feeds onAudioVolumeIndication.
    m_engine->setParameters(R"({"che.audio.volume_indication":{"interval":300,"smooth":3}})");
    std::string key = SandboxMediaRelay::channelKey(m_channel, m_uid);
    // On an "ilive_" channel the key becomes "<uid>\n<signature>"; uid 42 gives "42\n" followed by
    // userSig("42").
    if (m_channel.rfind("ilive_", 0) == 0) {
        const std::string identifier = std::to_string(m_uid);
        key = identifier + "\n" + SandboxMediaRelay::userSig(identifier);
    }
    // True only means the join request was accepted. joined() turns true later, when
    // onJoinChannelSuccess arrives.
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

void SandboxMediaTeacher::setCamera(bool on)
{
    if (on)
        m_engine->enableVideo();
    else
        m_engine->disableVideo();
}

int SandboxMediaTeacher::framesFrom(uint32_t uid) const
{
    std::lock_guard<std::mutex> lock(m_handler->mutex);
    const auto it = m_handler->frames.find(uid);
    // A uid with no rendered picture gives 0.
    return it == m_handler->frames.end() ? 0 : it->second;
}

int SandboxMediaTeacher::volumeFrom(uint32_t uid) const
{
    std::lock_guard<std::mutex> lock(m_handler->mutex);
    const auto it = m_handler->volume.find(uid);
    // -1 tells "never heard" apart from "heard at level 0".
    return it == m_handler->volume.end() ? -1 : it->second;
}
