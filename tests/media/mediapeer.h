/*
 * Wraps one KeGstEngine as both its event handler and its video frame observer, so a test can
 * drive the engine and then read back what it reported. Callbacks arrive on engine threads and
 * write into the record fields, the containers under mutex and the flags and counters as atomics.
 * The const accessors take the same lock and return a copy, or a default when the uid was never
 * seen. started() or init() must run before join(), because init() is what registers this object
 * as handler and observer. The destructor calls release(true) on the engine.
 */
#pragma once

// One engine with a recording event handler and frame observer, for tests
// and benchmarks that run engines against the sandbox's relay.

#include <irtcengine.h>
#include <kegstengine.h>
#include <kei420frame.h>
#include <sandboxmediarelay.h>

#include <QColor>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class MediaPeer : public agora::rtc::IRtcEngineEventHandler, public agora::media::IVideoFrameObserver
{
public:
    // The engine is created here and released only in the destructor.
    explicit MediaPeer(const KeMediaConfig &config)
        : engine(new KeGstEngine(config))
    { }
    ~MediaPeer() override { engine->release(true); }

    // An engine of the relay on 127.0.0.1:port, with the test devices and short time-outs.
    static KeMediaConfig relayConfig(quint16 port)
    {
        // Only the relay address, the test devices and the three interval settings are changed;
        // every other field keeps KeMediaConfig's defaults.
        KeMediaConfig c;
        c.relayHost = QStringLiteral("127.0.0.1");
        c.relayPort = port;
        c.testDevices = true;
        c.joinTimeoutMs = 1500;
        c.lastmileIntervalMs = 600;
        c.statsIntervalMs = 500;
        return c;
    }

    // Initialised, audio and video on, volume reports every 200 ms; null
    // when the engine does not start.
    static std::unique_ptr<MediaPeer> started(const KeMediaConfig &config)
    {
        // If init() fails, returning nullptr destroys the peer, and its destructor still releases
        // the engine.
        auto p = std::make_unique<MediaPeer>(config);
        if (p->init() != 0)
            return nullptr;
        p->engine->enableAudio();
        p->engine->enableVideo();
        // Requests volume indications every 200 ms; these feed onAudioVolumeIndication and so
        // maxVolume.
        p->engine->setParameters(R"({"che.audio.volume_indication":{"interval":200,"smooth":3}})");
        return p;
    }
    // Joins with the key the sandbox's key service would issue.
    int join(const std::string &channel, unsigned uid)
    {
        // The key comes from SandboxMediaRelay::channelKey for this exact channel and uid, so
        // joining under another uid needs another key.
        const std::string key = SandboxMediaRelay::channelKey(channel, uid);
        return engine->joinChannel(key.c_str(), channel.c_str(), "", uid);
    }

    int init()
    {
        agora::rtc::RtcEngineContext context;
        // Pointing the handler at this object routes every callback below into the record fields.
        context.eventHandler = this;
        context.appId = "0123456789abcdef0123456789abcdef";
        const int rc = engine->initialize(context);
        // The observer is registered even when initialize fails, and initialize's result is
        // returned unchanged.
        engine->registerVideoFrameObserver(this);
        return rc;
    }
    // An alias for chooseVideo.
    void useCamera(const std::string &id) { chooseVideo(id); }
    void chooseVideo(const std::string &id)
    {
        void *p = nullptr;
        // If queryInterface leaves p null, nothing is set. setDevice's result is not returned.
        engine->queryInterface(agora::rtc::AGORA_IID_VIDEO_DEVICE_MANAGER, &p);
        if (auto *m = static_cast<agora::rtc::IVideoDeviceManager *>(p)) {
            m->setDevice(id.c_str());
            m->release();
        }
    }

    // Returns -1 when no audio device manager is available; otherwise returns setRecordingDevice's
    // code.
    int chooseMicrophone(const std::string &id)
    {
        void *p = nullptr;
        engine->queryInterface(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, &p);
        auto *m = static_cast<agora::rtc::IAudioDeviceManager *>(p);
        if (!m)
            return -1;
        const int rc = m->setRecordingDevice(id.c_str());
        m->release();
        return rc;
    }

    // Event records; read with the lock.
    mutable std::mutex mutex;
    // Each flag is set once by its callback and never reset.
    std::atomic<bool> joined { false }, left { false };
    std::vector<int> errors;
    std::set<unsigned> usersJoined, usersOffline;
    // Holds the highest volume per uid across all reports, not the latest one.
    std::map<unsigned, int> maxVolume; // uid (0 = local) -> loudest report
    std::map<unsigned, int> remoteFrames; // uid -> frames
    std::map<unsigned, QColor> remoteCentre; // uid -> centre pixel of the last frame
    std::map<unsigned, QImage> remoteImage; // uid -> the last frame
    // Counts frames rendered for a uid after onUserOffline has recorded it.
    std::map<unsigned, int> framesAfterOffline;
    // Every last-mile quality report, in the order it arrived.
    std::vector<int> lastmile;
    struct Quality
    {
        // -1 marks a value not yet reported. reports counts onAudioQuality calls for the uid.
        int quality = -1, delay = -1, lost = -1, reports = 0;
    };
    std::map<unsigned, Quality> audioQuality; // uid -> last report
    std::atomic<int> captureFrames { 0 };
    std::atomic<int> cameraReady { 0 };
    std::atomic<int> statsReports { 0 };
    // Set when any event handler callback runs on the constructing thread. The frame observer
    // callbacks do not check it.
    std::atomic<bool> callbackOnCallerThread { false };
    // Captured when the peer is constructed, so it names the test's thread.
    QThread *callerThread = QThread::currentThread();

    // How many times code was reported; 0 if it never was.
    int error(int code) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (int e : errors)
            n += e == code;
        return n;
    }
    // -1 when the uid never appeared in a report, which keeps silence apart from a reported volume
    // of 0.
    int volumeOf(unsigned uid) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = maxVolume.find(uid);
        return it == maxVolume.end() ? -1 : it->second;
    }
    int framesOf(unsigned uid) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = remoteFrames.find(uid);
        return it == remoteFrames.end() ? 0 : it->second;
    }
    QColor centreOf(unsigned uid) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = remoteCentre.find(uid);
        return it == remoteCentre.end() ? QColor() : it->second;
    }
    Quality qualityOf(unsigned uid) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = audioQuality.find(uid);
        return it == audioQuality.end() ? Quality() : it->second;
    }
    QImage imageOf(unsigned uid) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = remoteImage.find(uid);
        return it == remoteImage.end() ? QImage() : it->second;
    }
    bool offline(unsigned uid) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return usersOffline.count(uid) > 0;
    }
    bool sawUser(unsigned uid) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return usersJoined.count(uid) > 0;
    }
    // -1 before the first last-mile report.
    int lastLastmile() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lastmile.empty() ? -1 : lastmile.back();
    }

    KeGstEngine *engine;

protected:
    void onThread()
    {
        if (QThread::currentThread() == callerThread)
            callbackOnCallerThread = true;
    }
    void onError(int err, const char *) override
    {
        onThread();
        std::lock_guard<std::mutex> lock(mutex);
        errors.push_back(err);
    }
    void onJoinChannelSuccess(const char *, agora::rtc::uid_t, int) override
    {
        onThread();
        joined = true;
    }
    void onLeaveChannel(const agora::rtc::RtcStats &) override
    {
        onThread();
        left = true;
    }
    void onUserJoined(agora::rtc::uid_t uid, int) override
    {
        onThread();
        std::lock_guard<std::mutex> lock(mutex);
        usersJoined.insert(uid);
    }
    void onUserOffline(agora::rtc::uid_t uid, agora::rtc::USER_OFFLINE_REASON_TYPE) override
    {
        onThread();
        std::lock_guard<std::mutex> lock(mutex);
        usersOffline.insert(uid);
    }
    void onAudioVolumeIndication(const agora::rtc::AudioVolumeInfo *speakers, unsigned n, int) override
    {
        onThread();
        std::lock_guard<std::mutex> lock(mutex);
        for (unsigned i = 0; i < n; ++i) {
            // emplace inserts 0 only for a new uid and otherwise finds the stored entry, so v is
            // the running maximum. For example, reports of 40, 120 and 90 leave 120.
            int &v = maxVolume.emplace(speakers[i].uid, 0).first->second;
            v = std::max(v, int(speakers[i].volume));
        }
    }
    void onAudioQuality(agora::rtc::uid_t uid, int quality, unsigned short delay, unsigned short lost) override
    {
        onThread();
        std::lock_guard<std::mutex> lock(mutex);
        Quality &q = audioQuality[uid];
        // The first report finds reports at 0 through operator[] and stores 1. Later reports
        // replace the three values and add one to the count.
        q = { quality, delay, lost, q.reports + 1 };
    }
    void onRtcStats(const agora::rtc::RtcStats &) override
    {
        onThread();
        ++statsReports;
    }
    void onLastmileQuality(int quality) override
    {
        onThread();
        std::lock_guard<std::mutex> lock(mutex);
        lastmile.push_back(quality);
    }
    void onCameraReady() override
    {
        onThread();
        ++cameraReady;
    }
    bool onCaptureVideoFrame(VideoFrame &) override
    {
        // Local frames are counted but not inspected.
        ++captureFrames;
        return true;
    }
    bool onRenderVideoFrame(unsigned uid, VideoFrame &f) override
    {
        // The conversion runs before the lock is taken, so the slow step does not hold the mutex
        // against the accessors.
        const QImage image = KeI420Frame::toImage(static_cast<const uint8_t *>(f.yBuffer), f.yStride,
            static_cast<const uint8_t *>(f.uBuffer), f.uStride, static_cast<const uint8_t *>(f.vBuffer), f.vStride,
            f.width, f.height);
        std::lock_guard<std::mutex> lock(mutex);
        // Frames are counted even when the conversion returns a null image. The centre pixel and
        // the image only change for a non-null one; for 320×240 the centre pixel is at (160,120).
        ++remoteFrames[uid];
        if (!image.isNull()) {
            remoteCentre[uid] = image.pixelColor(image.width() / 2, image.height() / 2);
            remoteImage[uid] = image;
        }
        if (usersOffline.count(uid))
            ++framesAfterOffline[uid];
        return true;
    }
};
