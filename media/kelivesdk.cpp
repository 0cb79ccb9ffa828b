// Way B over the same engine as way A: the room is a relay channel named after
// the room number; the identifier and signature go with the join.

#include "ilivesdk.h"
#include "kegstengine.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ilive {

// Asks for at least one byte, so a zero size still gets a block that iliveFree can release.
void *iliveMalloc(std::size_t size)
{
    return std::malloc(size ? size : 1);
}
void iliveFree(void *p)
{
    std::free(p);
}
std::size_t iliveStrLen(const char *text)
{
    return text ? std::strlen(text) : 0;
}
void iliveMemCpy(void *dst, const void *src, std::size_t size)
{
    if (size)
        std::memcpy(dst, src, size);
}

// A null text counts as empty, and a zero-size copy is skipped, so String(nullptr) gives an
// allocated, terminated empty string.
String::String(const char *text)
{
    m_size = iliveStrLen(text);
    m_text = static_cast<char *>(iliveMalloc(m_size + 1));
    iliveMemCpy(m_text, text, m_size);
    m_text[m_size] = '\0';
}

// Copy and swap: the temporary takes the old buffer and frees it in its destructor, and
// self-assignment is skipped.
String &String::operator=(const String &other)
{
    if (this != &other) {
        String copy(other);
        std::swap(m_text, copy.m_text);
        std::swap(m_size, copy.m_size);
    }
    return *this;
}

String::~String()
{
    iliveFree(m_text);
}

} // namespace ilive

namespace {

using namespace ilive;

// Maps the iLive calls onto one KeGstEngine. Answers that are known at once are queued to a worker
// thread. Room requests instead wait in m_pending until the engine's join, leave or error event
// answers them on the engine's thread.
class KeLiveSdk final : public iLive, public agora::rtc::IRtcEngineEventHandler
{
public:
    explicit KeLiveSdk(const KeMediaConfig &config)
        : m_engine(new KeGstEngine(config))
    {
        agora::rtc::RtcEngineContext context;
        context.eventHandler = this;
        context.appId = "live";
        // m_ready only records whether initialize returned 0; device lists answer ERR_NOT_READY
        // when it did not.
        m_ready = m_engine->initialize(context) == 0;
        m_engine->enableAudio();
        m_engine->enableVideo();
        // The microphone starts muted and stays so until openMic.
        m_engine->setParameters(R"({"che.audio.mute_me":true})");
        // Started last, once every member that work() reads is set.
        m_worker = std::thread([this] { work(); });
    }
    ~KeLiveSdk() override
    {
        // The engine goes first, synchronously, so no event can add work. work() returns only when
        // m_tasks is empty, so queued callbacks still run before the join returns.
        m_engine->release(true); // no engine callbacks after this
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_worker.join();
    }

    void login(
        const char *identifier, const char *userSig, iliveSucCallback suc, iliveErrCallback err, void *data) override
    {
        const std::string id = identifier ? identifier : "";
        const std::string sig = userSig ? userSig : "";
        // The identifier must read as a nonzero decimal number because createRoom uses it as the
        // join uid; "0" or "abc" fails.
        if (id.empty() || sig.empty() || std::strtoul(id.c_str(), nullptr, 10) == 0)
            return fail(err, ERR_INVALID_PARAM, "identifier or signature missing", data);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_identifier = id;
            m_sig = sig;
        }
        succeed(suc, data);
    }

    void logout(iliveSucCallback suc, iliveErrCallback err, void *data) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // queue() needs m_mutex held, as it is here.
        if (m_identifier.empty())
            return queue([=] { err(ERR_NOT_LOGIN, "not logged in", data); });
        m_identifier.clear();
        m_sig.clear();
        queue([=] { suc(data); });
    }

    void createRoom(const iLiveRoomOption &option, iliveSucCallback suc, iliveErrCallback err, void *data) override
    {
        std::string identifier, sig;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            identifier = m_identifier;
            sig = m_sig;
            // Only one room request at a time: a second createRoom while one waits gets
            // ERR_NOT_READY, and without a login it gets ERR_NOT_LOGIN.
            if (!identifier.empty() && m_pending.kind == Pending::None) {
                m_pending = { Pending::Create, suc, err, data };
            } else {
                const bool busy = !identifier.empty();
                queue([=] {
                    err(busy ? ERR_NOT_READY : ERR_NOT_LOGIN, busy ? "another request runs" : "not logged in", data);
                });
                return;
            }
        }
        // Room 42 joins channel "ilive_42". The key is the identifier and the signature joined by
        // a newline, and the uid is the identifier's number.
        const std::string channel = "ilive_" + std::to_string(option.roomId);
        const std::string key = identifier + "\n" + sig;
        // Room 0 is refused without calling the engine. A failed join clears m_pending through
        // finish, and maps the engine's not-ready to ERR_NOT_READY and everything else to
        // ERR_INVALID_PARAM.
        const int rc = option.roomId ? m_engine->joinChannel(key.c_str(), channel.c_str(), "",
                           agora::rtc::uid_t(std::strtoul(identifier.c_str(), nullptr, 10)))
                                     : -agora::rtc::ERR_INVALID_ARGUMENT;
        if (rc != 0)
            finish(false, rc == -agora::rtc::ERR_NOT_READY ? ERR_NOT_READY : ERR_INVALID_PARAM, "cannot join the room");
    }

    void quitRoom(iliveSucCallback suc, iliveErrCallback err, void *data) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Quitting needs a joined room and no other waiting request; its success arrives
            // through onLeaveChannel.
            if (!m_inRoom || m_pending.kind != Pending::None) {
                queue([=] { err(ERR_NOT_READY, "not in a room", data); });
                return;
            }
            m_pending = { Pending::Quit, suc, err, data };
        }
        m_engine->leaveChannel();
    }

    int getSpeakerList(Vector<Pair<String, String>> &list) override { return fill(KeMediaDevices::Speaker, list); }
    int getMicList(Vector<Pair<String, String>> &list) override { return fill(KeMediaDevices::Microphone, list); }

    void openSpeaker(const String &id, iliveSucCallback suc, iliveErrCallback err, void *data) override
    {
        chooseAudio(true, id) == 0 ? succeed(suc, data) : fail(err, ERR_INVALID_PARAM, "no such speaker", data);
    }
    void openMic(const String &id, iliveSucCallback suc, iliveErrCallback err, void *data) override
    {
        if (chooseAudio(false, id) != 0)
            return fail(err, ERR_INVALID_PARAM, "no such microphone", data);
        // Choosing a microphone also unmutes it; closeMic mutes again without changing the device.
        m_engine->setParameters(R"({"che.audio.mute_me":false})");
        succeed(suc, data);
    }
    void closeMic(iliveSucCallback suc, iliveErrCallback, void *data) override
    {
        m_engine->setParameters(R"({"che.audio.mute_me":true})");
        succeed(suc, data);
    }
    void openExternalCapture(iliveSucCallback suc, iliveErrCallback err, void *data) override
    {
        m_engine->setExternalVideoSource(true) == 0 ? succeed(suc, data) : fail(err, ERR_NOT_READY, "no engine", data);
    }
    void closeExternalCapture(iliveSucCallback suc, iliveErrCallback err, void *data) override
    {
        m_engine->setExternalVideoSource(false) == 0 ? succeed(suc, data) : fail(err, ERR_NOT_READY, "no engine", data);
    }
    void setVideoObserver(agora::media::IVideoFrameObserver *observer)
    {
        m_engine->registerVideoFrameObserver(observer);
    }

    int fillExternalCaptureFrame(const LiveVideoFrame &frame) override
    {
        // RGB24 needs exactly width × height × 3 bytes, so 640×480 needs 921600. The product is
        // taken in 64 bits so large sizes cannot wrap.
        const uint64_t expected = uint64_t(frame.desc.width) * frame.desc.height * 3;
        if (frame.desc.colorFormat != COLOR_FORMAT_RGB24 || !frame.data || expected == 0 || frame.dataSize != expected)
            return ERR_INVALID_PARAM;
        return m_engine->pushExternalFrame(
                   frame.data, int(frame.desc.width), int(frame.desc.height), int(frame.desc.rotate))
                == 0
            ? NO_ERR
            : ERR_NOT_READY;
    }

    // Engine events, on the engine's thread.
    void onJoinChannelSuccess(const char *, agora::rtc::uid_t, int) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_inRoom = true;
        }
        // If no request waits, finish does nothing, so the join only sets m_inRoom.
        finish(true, NO_ERR, "");
    }
    void onError(int code, const char *msg) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a waiting createRoom is answered. An invalid channel key maps to ERR_SIGNATURE, a
        // timeout to ERR_TIMEOUT, and anything else to ERR_NOT_READY.
        if (m_pending.kind != Pending::Create)
            return;
        const Pending p = m_pending;
        m_pending = {};
        const int sdkCode = code == agora::rtc::ERR_INVALID_CHANNEL_KEY ? ERR_SIGNATURE
            : code == agora::rtc::ERR_TIMEDOUT                          ? ERR_TIMEOUT
                                                                        : ERR_NOT_READY;
        // A null message becomes empty text.
        const std::string text = msg ? msg : "";
        p.err(sdkCode, text.c_str(), p.data);
    }
    void onLeaveChannel(const agora::rtc::RtcStats &) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_inRoom = false;
        }
        finish(true, NO_ERR, "");
    }

private:
    // The single room request in flight, with its callbacks; kind None means none waits.
    struct Pending
    {
        enum Kind { None, Create, Quit } kind = None;
        iliveSucCallback suc = nullptr;
        iliveErrCallback err = nullptr;
        void *data = nullptr;
    };

    int chooseAudio(bool playback, const String &id)
    {
        void *manager = nullptr;
        // The manager is asked for afresh on each call and released after the one device change.
        m_engine->queryInterface(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, &manager);
        auto *audio = static_cast<agora::rtc::IAudioDeviceManager *>(manager);
        if (!audio)
            return -1;
        const int rc = playback ? audio->setPlaybackDevice(id.c_str()) : audio->setRecordingDevice(id.c_str());
        audio->release();
        return rc;
    }

    // Takes and clears m_pending under the lock, then calls the callback directly on the calling
    // thread without the lock.
    void finish(bool ok, int code, const char *text)
    {
        Pending p;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            p = m_pending;
            m_pending = {};
        }
        if (p.kind == Pending::None)
            return;
        if (ok)
            p.suc(p.data);
        else
            p.err(code, text, p.data);
    }

    int fill(KeMediaDevices::Kind kind, Vector<Pair<String, String>> &list)
    {
        // The list is emptied first, so a failed engine gives an empty list along with
        // ERR_NOT_READY.
        list.clear();
        if (!m_ready)
            return ERR_NOT_READY;
        for (const KeMediaDevices::Device &d : m_engine->devices().list(kind))
            list.push_back({ String(d.id), String(d.name) });
        return NO_ERR;
    }

    // Callbacks never run inside the caller's call.
    void queue(std::function<void()> task)
    {
        // The caller must hold m_mutex, and every call site takes it first.
        m_tasks.push_back(std::move(task));
        m_cv.notify_one();
    }
    void succeed(iliveSucCallback suc, void *data)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queue([=] { suc(data); });
    }
    void fail(iliveErrCallback err, int code, const char *text, void *data)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The text is copied into the task because the caller's pointer need not outlive the call.
        const std::string copy = text;
        queue([=] { err(code, copy.c_str(), data); });
    }
    void work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            // Wakes for new tasks or stop. Each task runs with the lock released so it can call
            // back into the SDK, and the loop ends only once stopped with an empty queue.
            m_cv.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    // Made in the constructor and handed to release(true) in the destructor; its own destructor is
    // private.
    KeGstEngine *m_engine;
    bool m_ready = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_tasks;
    bool m_stop = false;
    std::thread m_worker;
    // Set together by login and cleared together by logout; an empty identifier means not logged
    // in.
    std::string m_identifier, m_sig;
    // Set by onJoinChannelSuccess and cleared by onLeaveChannel; quitRoom needs it.
    bool m_inRoom = false;
    Pending m_pending;
};

} // namespace

namespace ilive {
iLive *GetILive()
{
    // Built on first call from the configuration beside the program; later calls return the same
    // instance.
    static KeLiveSdk *sdk = new KeLiveSdk(KeMediaConfig::fromProgramDirectory()); // lives until the process ends
    return sdk;
}
} // namespace ilive

// An instance apart from GetILive's; each one goes to keDestroyLiveSdk.
ilive::iLive *keCreateLiveSdk(const KeMediaConfig &config)
{
    return new KeLiveSdk(config);
}

void keSetLiveVideoObserver(ilive::iLive *sdk, agora::media::IVideoFrameObserver *observer)
{
    // Only this file's implementation takes an observer; any other iLive is left as it is.
    if (auto *ours = dynamic_cast<KeLiveSdk *>(sdk))
        ours->setVideoObserver(observer);
}

void keDestroyLiveSdk(ilive::iLive *sdk)
{
    delete sdk;
}
