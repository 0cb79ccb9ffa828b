/*
 * Implements the RTC engine interface with two GStreamer pipelines, one for video and one for
 * audio, and a UDP socket to a media relay. Callers on any thread record what they want under the
 * mutex m: media switches, devices, and the channel or echo test to join. They then wake one
 * engine thread through a pipe. That thread, in run(), drains queued tasks, reads relay datagrams,
 * advances the join and keepalive state, sends probes and volume and statistics reports, and
 * rebuilds each pipeline whenever the string key describing what it should do changes. Packets
 * from the relay are pushed into the pipelines' appsrcs; encoded RTP and RTCP leave through
 * appsink callbacks on streaming threads, and decoded frames reach the registered frame observer.
 * initialize() must succeed before the other calls do anything, and the destructor stops and joins
 * the thread.
 */
#include "kegstengine.h"

#include "kegstinit.h"
#include "kemedialog.h"
#include "kemediaquality.h"
#include "kemediawire.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace agora::rtc;
using Clock = std::chrono::steady_clock;
namespace W = KeMediaWire;

namespace {

// Captured pictures are scaled to this size in I420; only a camera is also forced to this frame
// rate, while an external source keeps its own timing.
constexpr int kVideoWidth = 640;
constexpr int kVideoHeight = 480;
constexpr int kVideoFps = 15;
// Gap between last-mile probe datagrams. With a 2000 ms judging window about 20 probes go out per
// window.
constexpr int kProbeEveryMs = 100;

// For a default-constructed time point, the steady clock's epoch, this returns a very large value.
// That is how resetting lastJoinSent makes the next Join go out at once.
int64_t msSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Milliseconds on the steady clock. Probe send times and frame render times use it, so its values
// compare only within this process.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Cheap filter before packets reach an appsrc: the two top bits of the first byte must hold
// version 2, and the 12-byte fixed header must fit. A first byte of 0x80 gives 0x80 >> 6 = 2 and
// passes.
bool plausibleRtp(const uint8_t *p, std::size_t n)
{
    return n >= 12 && (p[0] >> 6) == 2;
}
// The second byte must be an RTCP packet type, such as 200 for a sender report or 201 for a
// receiver report. RTP with payload type 96 or 111 has 96/111, or 224/239 with the marker bit,
// there, so it is rejected.
bool plausibleRtcp(const uint8_t *p, std::size_t n)
{
    return n >= 8 && (p[0] >> 6) == 2 && p[1] >= 192 && p[1] <= 223;
}

} // namespace

// All engine state. One group is written by callers under m; one belongs to the engine thread
// alone; the rest is shared with GStreamer streaming threads through atomics, pipeMutex,
// levelMutex and observerMutex.
struct KeGstEngine::Private
{
    KeGstEngine *q = nullptr;
    KeMediaConfig config;
    KeMediaDevices devices;

    // Atomic because the engine thread and streaming callbacks read it while initialize() sets it.
    std::atomic<IRtcEngineEventHandler *> handler { nullptr };
    std::mutex observerMutex; // held while an observer callback runs
    // deliverFrame holds observerMutex during the callback, so registering another observer waits
    // until a running callback returns.
    agora::media::IVideoFrameObserver *observer = nullptr;
    // Set once by initialize() before the engine thread starts; every public setter refuses to act
    // while it is false.
    bool initialized = false;

    // What the callers asked for; guarded by m.
    std::mutex m;
    bool audioEnabled = true;
    bool videoEnabled = false;
    bool preview = false;
    bool lastmile = false;
    bool external = false;
    bool muteLocal = false;
    bool localCapture = true;
    std::string cameraId, micId, speakerId;
    // Interval of volume reports in milliseconds; 0 turns them off.
    int volumeIntervalMs = 0;
    // One join request. asked is taken from the clock at request time, so two requests for the
    // same channel and uid still differ and the second causes a leave and rejoin.
    struct Session
    {
        bool wanted = false;
        bool echo = false;
        std::string channel, key;
        uint32_t uid = 0;
        Clock::time_point asked;
    } want;
    // Set by leaveChannel(); sessionTick consumes it and always answers with onLeaveChannel, even
    // when no session was active.
    bool leaveCallbackPending = false;
    bool stop = false;

    // The engine thread's own state.
    std::thread thread;
    // Stays -1 when no relay is configured or its address does not resolve; send() and
    // readSocket() then do nothing, and joinChannel() refuses.
    int sock = -1;
    // wake[1] is written by callers and wake[0] is polled by the engine thread. Both ends are
    // non-blocking, so a caller never waits on a full pipe.
    int wake[2] = { -1, -1 };
    sockaddr_in relay {};
    // Idle until a join request is taken, Joining while Join datagrams are resent, InChannel once
    // the relay answers Joined for our uid.
    enum SessionState { Idle, Joining, InChannel } state = Idle;
    Session cur;
    // lastJoinSent is reset to the epoch to force an immediate Join; lastHeard is refreshed by any
    // datagram that passes the header check.
    Clock::time_point lastJoinSent, lastKeepalive, lastHeard, joinedAt;
    // Makes onConnectionLost fire once per silence; the next datagram clears it.
    bool connectionLostReported = false;
    std::set<uint32_t> remotes;
    // Holds the failed device id, or "<first>" when the default device failed while none was
    // chosen.
    std::string cameraFailed, micFailed, speakerFailed; // failed in use; not reopened until chosen again

    // Audio and video run in pipelines of their own, so that neither waits
    // on the other's state: a sound server that is slow to open a stream, or
    // a speaker that fails, leaves the picture alone. Both run on the system
    // clock (see build()).
    struct Path
    {
        GstElement *pipeline = nullptr;
        // The key is compared in reconcile(). "failed" and "gone" never equal a computed key, so
        // setting them forces a rebuild.
        std::string key; // what it was built for; empty when none runs
    };
    Path video, audio;
    // Guards the pipeline pointers and the element references below against teardown while the
    // socket reader, pushExternalFrame or pad callbacks use them.
    std::mutex pipeMutex; // pipeline pointers seen by push calls from other threads
    // ain/ainc and vin/vinc are the audio and video RTP/RTCP appsrcs, ext the external-video
    // appsrc. Each holds a reference of ours that teardown drops; each is null when its pipeline
    // lacks the element.
    GstElement *ain = nullptr, *ainc = nullptr, *vin = nullptr, *vinc = nullptr, *ext = nullptr;
    // The speaker the audio path plays to, and one already opened for the
    // first voice that comes (opening a sound server's stream takes a while).
    std::string speakerForStreams;
    // Handed to the first remote voice in onRemotePad; later voices open a speaker of their own.
    GstElement *spareSpeaker = nullptr;
    // The caps last set on ext, so caps are renegotiated only when the pushed frame size changes.
    std::string extCaps;
    // Told once until it changes: no speaker or microphone can be used.
    bool noSpeakerTold = false, noMicTold = false;
    // Kept equal to the valve's drop setting; a freshly built audio pipeline starts with drop set
    // to the same value.
    bool audioMuted = false; // what the audio path's valve was last set to

    // Guards localPeakDb, remotePeakDb and offline; readLevel and deliverFrame take it on
    // streaming threads.
    std::mutex levelMutex;
    // -1000 dB stands for "nothing heard since the last report".
    double localPeakDb = -1000;
    std::map<uint32_t, double> remotePeakDb;
    // Cleared on each new join and filled on leave or UserOffline, so late packets, levels and
    // frames of departed users are ignored.
    std::set<uint32_t> offline; // frames and levels of these uids are dropped
    Clock::time_point lastVolume;

    // Set on a streaming thread by the first captured frame; run() turns it into onCameraReady on
    // the engine thread.
    std::atomic<bool> cameraReadyPending { false };
    std::atomic<bool> captureRunning { false };
    // The uid sent in media datagrams and probes. Streaming threads read it, so it is atomic.
    std::atomic<uint32_t> localUid { 0 };

    // Last-mile probe.
    uint32_t probeSeq = 0;
    struct Probe
    {
        int64_t sent = 0;
        int rtt = -1;
    };
    // Keyed by sequence number; rtt stays -1 until a reply comes. probeTick judges and erases an
    // entry once it is old enough.
    std::map<uint32_t, Probe> probes; // judged once old enough to count as lost
    // The last probe round trip. stats() uses it, and statsTick falls back to it when RTCP has no
    // round trip yet.
    int lastRttMs = -1;
    Clock::time_point lastProbe, probeWindow;

    // Statistics.
    std::atomic<uint64_t> txBytes { 0 }, rxBytes { 0 };
    uint64_t txAtLast = 0, rxAtLast = 0;
    Clock::time_point lastStats;
    // Per remote audio sender, the receiver statistics of the RTCP session
    // at the last report; the round trip from the others' receiver reports.
    struct RtcpTrack
    {
        int lost = 0;
        uint64_t received = 0;
    };
    // Keyed by SSRC, which senders set to their uid.
    std::map<uint32_t, RtcpTrack> audioSeq;
    // Round trip in milliseconds from receiver reports about our audio; -1 until one arrives.
    int rtcpRttMs = -1;
    void readRtcp(std::map<uint32_t, std::pair<int, uint64_t>> *remote);

    explicit Private(const KeMediaConfig &c)
        : config(c)
        , devices(c.testDevices)
    { }

    // Null before initialize(); every caller checks it before calling the handler.
    IRtcEngineEventHandler *h() const { return handler.load(); }

    // Queues a task for the engine thread; run() executes it at the start of its next iteration,
    // outside the lock.
    void post(std::function<void(Private &)> task);
    std::vector<std::function<void(Private &)>> tasks;
    // Starts true so the first loop iteration reconciles the pipelines.
    std::atomic<bool> dirty { true };
    Clock::time_point lastReconcile;
    // Sets dirty before writing, so the woken thread reconciles. If the non-blocking write fails
    // on a full pipe, the bytes already there still wake the thread, and poll times out after 20
    // ms anyway.
    void wakeUp()
    {
        dirty = true;
        if (wake[1] >= 0) {
            const char c = 1;
            [[maybe_unused]] ssize_t n = ::write(wake[1], &c, 1);
        }
    }

    void run();
    void send(W::Type type, uint32_t uid, const void *payload = nullptr, std::size_t size = 0);
    void sendMedia(W::Type type, const uint8_t *data, std::size_t size);
    void readSocket();
    void handleDatagram(const uint8_t *data, std::size_t size);
    void pushTo(GstElement *src, const uint8_t *data, std::size_t size);
    void sessionTick();
    void probeTick();
    void volumeTick();
    void statsTick();
    void busTick();
    void devicesTick();
    void reconcile();
    void teardown();
    void teardown(Path &path);
    GstElement *buildVideo(bool capture, bool send, bool receive, const std::string &camera, uint32_t uid);
    GstElement *buildAudio(
        bool capture, bool receive, const std::string &mic, const std::string &speaker, bool mute, uint32_t uid);
    bool start(Path &path, GstElement *pipeline);
    void onRemotePad(GstPad *pad, bool audioPath);
    void wire(GstElement *pipeline, bool audioPath);
    GstElement *launch(const std::string &description, bool withDevice, KeMediaDevices::Kind kind,
        const std::string &id, const char *name, const char *to);
    void readLevel(GstMessage *msg);
    bool deviceFailed(GstMessage *msg);
    GstElement *makeSpeaker(const std::string &id) const;
    void deliverFrame(GstAppSink *sink, bool capture, uint32_t uid);
    RtcStats stats() const;
};

// Called under m, so the task vector is never touched by two threads at once.
void KeGstEngine::Private::post(std::function<void(Private &)> task)
{
    {
        std::lock_guard<std::mutex> lock(m);
        tasks.push_back(std::move(task));
    }
    wakeUp();
}

// The full datagram size counts toward txBytes whatever sendto returns.
void KeGstEngine::Private::send(W::Type type, uint32_t uid, const void *payload, std::size_t size)
{
    if (sock < 0)
        return;
    // W::datagram prefixes the wire header, type and uid, to the optional payload.
    const std::string d = W::datagram(type, uid, payload, size);
    ::sendto(sock, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&relay), sizeof relay);
    txBytes += d.size();
}

// From streaming threads: the socket is shared, sendto is thread-safe.
void KeGstEngine::Private::sendMedia(W::Type type, const uint8_t *data, std::size_t size)
{
    // Drops media whose payload plus header would exceed one datagram. Runs on streaming threads
    // and shares the socket with the engine thread.
    if (size + W::kHeaderSize > W::kMaxDatagram)
        return;
    send(type, localUid.load(), data, size);
}

// users counts the remote users plus us; duration is whole seconds since Joined; lastmileDelay is
// clamped to 16 bits. cpuAppUsage is the process's user plus system CPU time in whole seconds.
RtcStats KeGstEngine::Private::stats() const
{
    RtcStats s;
    if (state == InChannel)
        s.duration = unsigned(msSince(joinedAt) / 1000);
    s.txBytes = unsigned(txBytes.load());
    s.rxBytes = unsigned(rxBytes.load());
    s.users = unsigned(remotes.size() + 1);
    s.lastmileDelay = lastRttMs < 0 ? 0 : (unsigned short)std::min(lastRttMs, 65535);
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    s.cpuAppUsage = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec);
    return s;
}

// The engine thread's loop. Every step below runs on this thread, so the thread-owned fields need
// no lock.
void KeGstEngine::Private::run()
{
    lastVolume = lastStats = lastProbe = probeWindow = Clock::now();
    while (true) {
        // poll has a 20 ms timeout, so each periodic tick runs at most about 20 ms late even
        // without traffic. The socket is watched only when it exists.
        pollfd fds[2] = { { wake[0], POLLIN, 0 }, { sock, POLLIN, 0 } };
        ::poll(fds, sock >= 0 ? 2 : 1, 20);
        if (fds[0].revents & POLLIN) {
            char buf[64];
            // Empties the wake pipe completely; several wakeUp calls made together cost one
            // iteration.
            while (::read(wake[0], buf, sizeof buf) > 0) { }
        }
        // Tasks are swapped out and run without m held, so a task may itself post or take m.
        std::vector<std::function<void(Private &)>> todo;
        {
            std::lock_guard<std::mutex> lock(m);
            // stop is checked under m; tasks queued at that moment are never run.
            if (stop)
                break;
            todo.swap(tasks);
        }
        for (auto &task : todo)
            task(*this);
        // The socket is read before sessionTick, so a Joined reply that arrived is applied before
        // the join timeout is checked.
        readSocket();
        busTick();
        devicesTick();
        sessionTick();
        probeTick();
        volumeTick();
        statsTick();
        // Reconciles at least every 500 ms even when nothing was requested, so devices that appear
        // or come back are picked up.
        if (dirty.exchange(false) || msSince(lastReconcile) >= 500) {
            lastReconcile = Clock::now();
            reconcile();
        }
        // Reported from here so the handler is called on the engine thread, not on a GStreamer
        // streaming thread.
        if (cameraReadyPending.exchange(false)) {
            if (IRtcEngineEventHandler *handler = h())
                handler->onCameraReady();
        }
    }
    // After stop, tells the relay we left when a session was in progress, then releases both
    // pipelines.
    if (state != Idle)
        send(W::Leave, cur.uid);
    teardown();
}

// Reads up to 512 datagrams per loop iteration without blocking and returns at the first error,
// normally when no more data is waiting.
void KeGstEngine::Private::readSocket()
{
    if (sock < 0)
        return;
    // One buffer per thread, kept across calls.
    static thread_local std::vector<uint8_t> buf(W::kMaxDatagram + 1);
    for (int i = 0; i < 512; ++i) {
        sockaddr_in from {};
        socklen_t len = sizeof from;
        const ssize_t n
            = ::recvfrom(sock, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &len);
        // Datagrams from any address other than the relay's are skipped without counting toward
        // rxBytes.
        if (n < 0)
            return;
        // Only the relay speaks to us.
        if (from.sin_addr.s_addr != relay.sin_addr.s_addr || from.sin_port != relay.sin_port)
            continue;
        // Counted before header validation, so malformed datagrams from the relay still show in
        // the received rate.
        rxBytes += uint64_t(n);
        handleDatagram(buf.data(), std::size_t(n));
    }
}

// Copies the packet into a new buffer; gst_app_src_push_buffer takes ownership of it. The caller
// holds pipeMutex.
void KeGstEngine::Private::pushTo(GstElement *src, const uint8_t *data, std::size_t size)
{
    if (!src)
        return;
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    gst_buffer_fill(buffer, 0, data, size);
    // do-timestamp on the appsrc stamps the buffer with its arrival time.
    gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
}

// Control datagrams update the session; media datagrams go to the matching appsrc only while
// InChannel and only from uids not marked offline.
void KeGstEngine::Private::handleDatagram(const uint8_t *data, std::size_t size)
{
    W::Header hd;
    if (!W::readHeader(data, size, &hd))
        return; // not ours: dropped
    const uint8_t *payload = data + W::kHeaderSize;
    const std::size_t plen = size - W::kHeaderSize;
    // Any datagram with a valid header counts as sign of life, control or media alike.
    lastHeard = Clock::now();
    connectionLostReported = false;
    IRtcEngineEventHandler *handler = h();
    switch (hd.type) {
    case W::Joined:
        // Only the reply for our own uid during Joining counts. The echo test joins silently,
        // without onJoinChannelSuccess.
        if (state == Joining && hd.uid == cur.uid) {
            state = InChannel;
            dirty = true;
            joinedAt = lastKeepalive = Clock::now();
            if (!cur.echo && handler)
                handler->onJoinChannelSuccess(cur.channel.c_str(), cur.uid, int(msSince(cur.asked)));
        }
        return;
    case W::Refused:
        // Clears the request under m, so sessionTick does not join again. The payload is the
        // relay's reason text, passed to onError.
        if (state == Joining) {
            state = Idle;
            {
                std::lock_guard<std::mutex> lock(m);
                want.wanted = false;
            }
            // Built from the exact payload length, so the text needs no terminator.
            const std::string reason(reinterpret_cast<const char *>(payload), plen);
            if (handler)
                handler->onError(ERR_INVALID_CHANNEL_KEY, reason.c_str());
        }
        return;
    case W::UserJoined:
        // insert().second filters repeated UserJoined for a uid already known, so onUserJoined
        // fires once per arrival.
        if (state == InChannel && hd.uid != cur.uid && remotes.insert(hd.uid).second) {
            {
                std::lock_guard<std::mutex> lock(levelMutex);
                offline.erase(hd.uid);
            }
            if (handler)
                handler->onUserJoined(hd.uid, int(msSince(joinedAt)));
        }
        return;
    case W::UserOffline:
        // Reported only for a uid we knew. A non-zero first payload byte means the user dropped
        // rather than quit.
        if (remotes.erase(hd.uid)) {
            {
                std::lock_guard<std::mutex> lock(levelMutex);
                offline.insert(hd.uid);
                remotePeakDb.erase(hd.uid);
            }
            audioSeq.erase(hd.uid);
            // The offline mark stays until the same uid joins again, so packets still in flight
            // are dropped.
            if (handler)
                handler->onUserOffline(hd.uid, plen && payload[0] ? USER_OFFLINE_DROPPED : USER_OFFLINE_QUIT);
        }
        return;
    case W::ProbeReply:
        // The reply echoes our 12-byte probe. Its first 4 bytes are the sequence, and only the
        // first reply to a probe sets its rtt.
        if (plen >= 12) {
            const uint32_t seq = W::getU32(payload);
            auto it = probes.find(seq);
            // A probe already judged and erased, or answered twice, is ignored.
            if (it != probes.end() && it->second.rtt < 0) {
                it->second.rtt = int(nowMs() - it->second.sent);
                lastRttMs = it->second.rtt;
            }
        }
        return;
    case W::Keepalive:
        return;
    default:
        break;
    }
    // Media is accepted only inside a channel and only from users not marked offline.
    if (!W::isMedia(hd.type) || state != InChannel)
        return;
    {
        std::lock_guard<std::mutex> lock(levelMutex);
        if (offline.count(hd.uid))
            return;
    }
    // Validated before reaching GStreamer; the RTP or RTCP check is chosen by datagram type.
    const bool rtp = hd.type == W::AudioRtp || hd.type == W::VideoRtp;
    if (rtp ? !plausibleRtp(payload, plen) : !plausibleRtcp(payload, plen))
        return;
    // Held across the push so teardown cannot drop the appsrc between the lookup and the push.
    std::lock_guard<std::mutex> lock(pipeMutex);
    switch (hd.type) {
    case W::AudioRtp:
        pushTo(ain, payload, plen);
        break;
    case W::AudioRtcp:
        pushTo(ainc, payload, plen);
        break;
    case W::VideoRtp:
        pushTo(vin, payload, plen);
        break;
    case W::VideoRtcp:
        pushTo(vinc, payload, plen);
        break;
    }
}

// Compares the caller's request with the session in progress: leaves on any change, starts a new
// join when wanted, resends Join until answered or timed out, and sends keepalives.
void KeGstEngine::Private::sessionTick()
{
    Session wanted;
    bool leaveCallback = false;
    {
        std::lock_guard<std::mutex> lock(m);
        wanted = want;
        leaveCallback = leaveCallbackPending;
        leaveCallbackPending = false;
    }
    IRtcEngineEventHandler *handler = h();
    // Equal only when the same request, with the same asked time, is still wanted.
    const bool same = state != Idle && wanted.wanted && wanted.channel == cur.channel && wanted.uid == cur.uid
        && wanted.echo == cur.echo && wanted.asked == cur.asked;
    // Leaves when the request was withdrawn or replaced. Known remote users are marked offline so
    // their remaining packets and frames are dropped.
    if (state != Idle && !same) {
        dirty = true;
        send(W::Leave, cur.uid);
        const bool wasEcho = cur.echo;
        state = Idle;
        // Locks once per uid; nothing else in this loop needs the lock.
        for (uint32_t uid : remotes) {
            std::lock_guard<std::mutex> lock(levelMutex);
            offline.insert(uid);
        }
        remotes.clear();
        audioSeq.clear();
        {
            std::lock_guard<std::mutex> lock(levelMutex);
            remotePeakDb.clear();
        }
        (void)wasEcho;
    }
    // Reported after the leave, so the stats passed show the session already ended.
    if (leaveCallback && handler)
        handler->onLeaveChannel(stats());
    // Starts a join only for a request not already attempted. A request that timed out or was
    // refused is not retried until the caller asks again.
    if (state == Idle && wanted.wanted && !(cur.asked == wanted.asked && cur.channel == wanted.channel)) {
        cur = wanted;
        localUid = cur.uid;
        state = Joining;
        // The epoch makes msSince huge, so the first Join goes out in this same call.
        lastJoinSent = Clock::time_point();
        {
            std::lock_guard<std::mutex> lock(levelMutex);
            offline.clear();
        }
    }
    if (state == Joining) {
        // Measured from the caller's request, not from the first Join. When it expires, the
        // request is withdrawn unless the caller has already replaced it.
        if (msSince(cur.asked) > config.joinTimeoutMs) {
            state = Idle;
            {
                std::lock_guard<std::mutex> lock(m);
                if (want.asked == cur.asked)
                    want.wanted = false;
            }
            if (handler)
                handler->onError(ERR_TIMEDOUT, "the media relay does not answer");
            return;
        }
        // Resent every 500 ms until Joined. Payload: channel, a NUL, then the key; channel "room"
        // with key "k" gives the 6 bytes "room\0k".
        if (msSince(lastJoinSent) >= 500) {
            std::string payload = cur.channel;
            payload.push_back('\0');
            payload += cur.key;
            send(W::Join, cur.uid, payload.data(), payload.size());
            lastJoinSent = Clock::now();
        }
    } else if (state == InChannel) {
        // Keepalives are sent only while in a channel, every config.keepaliveMs.
        if (msSince(lastKeepalive) >= config.keepaliveMs) {
            send(W::Keepalive, cur.uid);
            lastKeepalive = Clock::now();
        }
        // Silence must exceed the larger of the join timeout and three keepalive periods. With
        // 10000 ms and 2000 ms that is 10000 ms.
        if (!connectionLostReported && msSince(lastHeard) > std::max(config.joinTimeoutMs, 3 * config.keepaliveMs)) {
            connectionLostReported = true;
            if (handler)
                handler->onConnectionLost();
        }
    }
}

// While the last-mile test is on, sends a probe every kProbeEveryMs. Once per
// config.lastmileIntervalMs it grades the probes old enough to judge and reports
// onLastmileQuality.
void KeGstEngine::Private::probeTick()
{
    bool on;
    {
        std::lock_guard<std::mutex> lock(m);
        on = lastmile;
    }
    // Turning the test off forgets outstanding probes and restarts the window, so a later start
    // never counts stale probes as lost.
    if (!on) {
        probes.clear();
        probeWindow = Clock::now();
        return;
    }
    if (sock >= 0 && msSince(lastProbe) >= kProbeEveryMs) {
        // Payload: sequence number, then the send time in milliseconds as high and low 32-bit
        // halves.
        uint8_t payload[12];
        W::putU32(payload, ++probeSeq);
        const int64_t t = nowMs();
        W::putU32(payload + 4, uint32_t(uint64_t(t) >> 32));
        W::putU32(payload + 8, uint32_t(t));
        probes[probeSeq].sent = t;
        send(W::Probe, localUid.load(), payload, sizeof payload);
        lastProbe = Clock::now();
    }
    // Probes not yet answered by the cutoff count as lost.
    if (msSince(probeWindow) >= config.lastmileIntervalMs) {
        // Probes younger than this may still be on their way: judged next time.
        const int64_t cutoff = nowMs() - std::min(400, config.lastmileIntervalMs / 2);
        int sent = 0, replies = 0;
        int64_t rttSum = 0;
        for (auto it = probes.begin(); it != probes.end();) {
            if (it->second.sent > cutoff) {
                ++it;
                continue;
            }
            ++sent;
            if (it->second.rtt >= 0) {
                ++replies;
                rttSum += it->second.rtt;
            }
            it = probes.erase(it);
        }
        // With no socket or no probe old enough, the report is QUALITY_UNKNOWN.
        int quality = QUALITY_UNKNOWN;
        if (sock >= 0 && sent > 0)
            quality = KeMediaQuality::grade(
                replies ? int(rttSum / replies) : -1, 100.0 * double(sent - replies) / double(sent));
        probeWindow = Clock::now();
        if (IRtcEngineEventHandler *handler = h())
            handler->onLastmileQuality(quality);
    }
}

// Every volumeIntervalMs, reports the loudest peak since the last report: ours when the audio path
// captures, and each remote user's.
void KeGstEngine::Private::volumeTick()
{
    int interval;
    {
        std::lock_guard<std::mutex> lock(m);
        interval = volumeIntervalMs;
    }
    // An interval of 0 or less means no reports.
    if (interval <= 0 || msSince(lastVolume) < interval)
        return;
    lastVolume = Clock::now();
    IRtcEngineEventHandler *handler = h();
    if (!handler)
        return;
    double local;
    std::vector<AudioVolumeInfo> speakers;
    {
        std::lock_guard<std::mutex> lock(levelMutex);
        local = localPeakDb;
        // Peaks are reset as they are read, so each report covers only the time since the previous
        // one.
        localPeakDb = -1000;
        for (auto &[uid, db] : remotePeakDb) {
            speakers.push_back({ uid, unsigned(KeMediaQuality::volumeFromDb(db)) });
            db = -1000;
        }
    }
    // An audio key starting with "A1" means the audio path captures the microphone; our own level
    // goes out under uid 0.
    if (audio.key.rfind("A1", 0) == 0) {
        AudioVolumeInfo me { 0, unsigned(KeMediaQuality::volumeFromDb(local)) };
        handler->onAudioVolumeIndication(&me, 1, int(me.volume));
    }
    if (!speakers.empty()) {
        // The total volume is the loudest speaker, not a sum.
        int total = 0;
        for (const AudioVolumeInfo &s : speakers)
            total = std::max(total, int(s.volume));
        handler->onAudioVolumeIndication(speakers.data(), unsigned(speakers.size()), total);
    }
}

// Every config.statsIntervalMs computes send and receive bit rates from the byte counters, then
// reports onRtcStats and, per remote audio sender, onAudioQuality.
void KeGstEngine::Private::statsTick()
{
    if (msSince(lastStats) < config.statsIntervalMs)
        return;
    // The elapsed time is at least 1 ms, so the division cannot be by zero.
    const double seconds = std::max<int64_t>(1, msSince(lastStats)) / 1000.0;
    lastStats = Clock::now();
    const uint64_t tx = txBytes.load(), rx = rxBytes.load();
    RtcStats s = stats();
    // 150000 bytes over 2.0 s gives 150000 × 8 / 1000 / 2 = 600 kbit/s; anything above 65535 is
    // clamped to fit the 16-bit field.
    s.txKBitRate = (unsigned short)std::min<double>(65535, double(tx - txAtLast) * 8 / 1000 / seconds);
    s.rxKBitRate = (unsigned short)std::min<double>(65535, double(rx - rxAtLast) * 8 / 1000 / seconds);
    txAtLast = tx;
    rxAtLast = rx;
    IRtcEngineEventHandler *handler = h();
    // The baselines move even when nothing is reported, so the first report after joining covers
    // only its own interval.
    if (state != InChannel || !handler)
        return;
    std::map<uint32_t, std::pair<int, uint64_t>> remote; // ssrc (the uid) -> lost, received
    readRtcp(&remote);
    if (rtcpRttMs >= 0)
        s.lastmileDelay = (unsigned short)std::min(rtcpRttMs, 65535);
    handler->onRtcStats(s);
    // RTCP's round trip is preferred; the probe's serves until receiver reports arrive.
    const int rtt = rtcpRttMs >= 0 ? rtcpRttMs : lastRttMs;
    for (const auto &[uid, figures] : remote) {
        // Skips senders not known as users, except the relay's echo uid during the echo test.
        if (!remotes.count(uid) && uid != W::kEchoUid)
            continue;
        RtcpTrack &t = audioSeq[uid];
        // Counts are per interval. Previous lost 3 and received 100, now 5 and 148, gives 2 lost
        // of 50 expected, 4% loss. Negative differences count as zero.
        const int lost = std::max(0, figures.first - t.lost);
        const uint64_t received = figures.second >= t.received ? figures.second - t.received : 0;
        t.lost = figures.first;
        t.received = figures.second;
        const uint64_t expected = received + uint64_t(lost);
        if (!expected)
            continue;
        const double loss = 100.0 * double(lost) / double(expected);
        // Half the round trip plus the jitter buffers' 60 ms latency.
        const int delay = (rtt < 0 ? 0 : rtt / 2) + 60; // one way plus the jitter buffer
        handler->onAudioQuality(
            uid, KeMediaQuality::grade(delay, loss), (unsigned short)delay, (unsigned short)std::min(100.0, loss));
    }
}

// The audio session's figures as RTCP keeps them: for each remote sender the
// packets received and lost (from its sequence numbers), for us the round
// trip from the receiver reports the others send about our stream.
void KeGstEngine::Private::readRtcp(std::map<uint32_t, std::pair<int, uint64_t>> *remote)
{
    // Reads the audio pipeline only; video statistics are not collected.
    if (!audio.pipeline)
        return;
    // rtpbin's session 0 carries the path's one stream.
    GstElement *rb = gst_bin_get_by_name(GST_BIN(audio.pipeline), "rb");
    if (!rb)
        return;
    GObject *session = nullptr;
    g_signal_emit_by_name(rb, "get-internal-session", 0u, &session);
    gst_object_unref(rb);
    if (!session)
        return;
    // The session's "sources" property is a deprecated GValueArray, hence the suppressed warnings.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GValueArray *sources = nullptr;
    g_object_get(session, "sources", &sources, nullptr);
    for (guint i = 0; sources && i < sources->n_values; ++i) {
        GObject *source = static_cast<GObject *>(g_value_get_object(g_value_array_get_nth(sources, i)));
        GstStructure *stats = nullptr;
        if (source)
            g_object_get(source, "stats", &stats, nullptr);
        if (!stats)
            continue;
        gboolean internal = FALSE, isSender = FALSE;
        guint ssrc = 0;
        gst_structure_get_boolean(stats, "internal", &internal);
        gst_structure_get_boolean(stats, "is-sender", &isSender);
        gst_structure_get_uint(stats, "ssrc", &ssrc);
        // The internal source is our own sender. Its round trip is in 1/65536 s, so 6554 gives
        // 6554 × 1000 / 65536 = 100 ms. Zero means none reported yet and is skipped.
        if (internal) {
            guint rtt = 0; // 1/65536 s
            if (gst_structure_get_uint(stats, "rb-round-trip", &rtt) && rtt)
                rtcpRttMs = int(uint64_t(rtt) * 1000 / 65536);
        } else if (isSender) {
            // A remote sender's cumulative lost and received counts, keyed by its SSRC, which
            // senders set to their uid.
            gint lost = 0;
            guint64 received = 0;
            gst_structure_get_int(stats, "packets-lost", &lost);
            gst_structure_get_uint64(stats, "packets-received", &received);
            (*remote)[ssrc] = { lost, received };
        }
        gst_structure_free(stats);
    }
    if (sources)
        g_value_array_free(sources);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(session);
}

// Drains each running pipeline's bus of level and error messages without blocking. Any error marks
// that path to be rebuilt on the next reconcile.
void KeGstEngine::Private::busTick()
{
    for (Path *path : { &video, &audio }) {
        GstElement *p = path->pipeline;
        if (!p)
            continue;
        GstBus *bus = gst_element_get_bus(p);
        bool rebuild = false;
        // Only element and error messages are popped. Other message types stay on the bus.
        while (GstMessage *msg = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ELEMENT | GST_MESSAGE_ERROR))) {
            if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ELEMENT)
                readLevel(msg);
            else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR)
                rebuild |= deviceFailed(msg);
            gst_message_unref(msg);
        }
        gst_object_unref(bus);
        // "failed" never equals a computed key, so reconcile() tears the path down and builds it
        // again, without the failed device.
        if (rebuild) {
            path->key = "failed";
            dirty = true;
        }
    }
}

// Takes the loudest channel's peak in dB from a "level" message. The peak arrives as a
// GstValueArray or, from older elements, as a boxed GValueArray.
void KeGstEngine::Private::readLevel(GstMessage *msg)
{
    const GstStructure *s = gst_message_get_structure(msg);
    if (!s || !gst_structure_has_name(s, "level"))
        return;
    const GValue *peak = gst_structure_get_value(s, "peak");
    double db = -1000;
    // A message without a peak leaves db at -1000, so it never raises the stored peak.
    if (peak && GST_VALUE_HOLDS_ARRAY(peak)) {
        for (guint i = 0; i < gst_value_array_get_size(peak); ++i)
            db = std::max(db, g_value_get_double(gst_value_array_get_value(peak, i)));
    } else if (peak && G_VALUE_HOLDS_BOXED(peak)) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GValueArray *arr = static_cast<GValueArray *>(g_value_get_boxed(peak));
        for (guint i = 0; arr && i < arr->n_values; ++i)
            db = std::max(db, g_value_get_double(g_value_array_get_nth(arr, i)));
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    const gchar *name = GST_OBJECT_NAME(GST_MESSAGE_SRC(msg));
    std::lock_guard<std::mutex> lock(levelMutex);
    // "llevel" measures our microphone; "rlevel_<ssrc>" measures one remote voice and is named in
    // onRemotePad.
    if (std::strcmp(name, "llevel") == 0) {
        localPeakDb = std::max(localPeakDb, db);
    } else if (std::strncmp(name, "rlevel_", 7) == 0) {
        const uint32_t uid = uint32_t(std::strtoul(name + 7, nullptr, 10));
        // Levels still queued for a user who left are dropped, so the user does not reappear in
        // reports.
        if (!offline.count(uid)) {
            auto it = remotePeakDb.emplace(uid, -1000).first;
            it->second = std::max(it->second, db);
        }
    }
}

// An error of a pipeline: the device that failed is not opened again until
// it is chosen again, and the callers hear of it. True: rebuild the path.
bool KeGstEngine::Private::deviceFailed(GstMessage *msg)
{
    // Always returns true: every pipeline error leads to a rebuild, and only errors traced to a
    // device record that device as failed.
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(msg, &error, &debug);
    std::string from = GST_OBJECT_NAME(GST_MESSAGE_SRC(msg));
    // Errors of a device's element name the device's bin or element.
    for (GstObject *o = GST_MESSAGE_SRC(msg); o; o = GST_OBJECT_PARENT(o)) {
        const char *name = GST_OBJECT_NAME(o);
        if (std::strcmp(name, "camsrc") == 0 || std::strcmp(name, "micsrc") == 0) {
            from = name;
            break;
        }
        if (std::strncmp(name, "speaker_", 8) == 0) {
            from = "speaker";
            break;
        }
    }
    // A null GError still yields a message for the log and the handler.
    const std::string text = error ? error->message : "media pipeline failed";
    if (error)
        g_error_free(error);
    g_free(debug);
    std::string failed;
    {
        // The chosen id is recorded as failed, or "<first>" when the default device was in use.
        // resolve() in reconcile() skips it from then on.
        std::lock_guard<std::mutex> lock(m);
        if (from == "camsrc")
            cameraFailed = failed = cameraId.empty() ? "<first>" : cameraId;
        else if (from == "micsrc")
            micFailed = failed = micId.empty() ? "<first>" : micId;
        else if (from == "speaker")
            speakerFailed = failed = speakerId.empty() ? "<first>" : speakerId;
    }
    KeMediaLog::once(from.c_str(),
        QStringLiteral("%1 failed: %2").arg(QString::fromStdString(from), QString::fromStdString(text)), true);
    if (IRtcEngineEventHandler *handler = h())
        handler->onError(from == "camsrc" ? ERR_VDM_CAMERA_NOT_AUTHORIZED
                : from == "micsrc"        ? ERR_ADM_RECORD_FAILED
                : from == "speaker"       ? ERR_ADM_PLAYOUT_FAILED
                                          : ERR_FAILED,
            text.c_str());
    // Errors not traced to a device are reported with ERR_FAILED and still rebuild the path.
    return true;
}

void KeGstEngine::Private::devicesTick()
{
    // Ids of devices that disappeared since the last call; nothing is done when none did.
    const std::vector<std::string> gone = devices.takeRemoved();
    if (gone.empty())
        return;
    IRtcEngineEventHandler *handler = h();
    for (const std::string &id : gone) {
        // A device in use went away: its stream ends, the callers hear of it.
        if (video.key.find("|cam=" + id + "|") != std::string::npos) {
            if (handler)
                handler->onError(ERR_VDM_CAMERA_NOT_AUTHORIZED, "the camera went away");
            // "gone" forces a rebuild, in which resolve() falls back to the first listed device.
            video.key = "gone";
            dirty = true;
        }
        if (audio.key.find("|mic=" + id + "|") != std::string::npos) {
            if (handler)
                handler->onError(ERR_ADM_RECORD_FAILED, "the microphone went away");
            audio.key = "gone";
            dirty = true;
        }
        // A vanished speaker is not reported as an error; the rebuilt path simply uses the next
        // one.
        if (audio.key.find("|spk=" + id + "|") != std::string::npos) {
            audio.key = "gone"; // the next stream plays on the next speaker
            dirty = true;
        }
    }
}

// Derives from the request and session state which pipelines should run, encodes that as key
// strings, and rebuilds a pipeline only when its key changes. Called from run() on change and
// every 500 ms.
void KeGstEngine::Private::reconcile()
{
    bool videoOn, audioOn, prev, ext, capture, mute;
    std::string cam, mic, spk, camFailed, micFail, spkFail;
    {
        std::lock_guard<std::mutex> lock(m);
        videoOn = videoEnabled;
        audioOn = audioEnabled;
        prev = preview;
        ext = external;
        capture = localCapture;
        mute = muteLocal;
        cam = cameraId;
        mic = micId;
        spk = speakerId;
        camFailed = cameraFailed;
        micFail = micFailed;
        spkFail = speakerFailed;
    }
    const bool inChannel = state == InChannel;
    const bool echo = inChannel && cur.echo;
    // The device actually used: the chosen one while present, else the
    // first (the desktop's default), unless it failed in use.
    auto resolve = [this](KeMediaDevices::Kind kind, const std::string &chosen, const std::string &failed) {
        const auto list = devices.list(kind);
        std::string id = list.empty() ? std::string() : list.front().id;
        for (const auto &d : list)
            if (d.id == chosen)
                id = chosen;
        // An empty result means no usable device of that kind; the caller then skips capture or
        // plays to a fakesink.
        if (id == failed || (failed == "<first>" && chosen.empty()))
            id.clear();
        return id;
    };
    // "<external>" makes buildVideo use the appsrc fed by pushExternalFrame instead of a camera.
    const std::string camera = ext ? std::string("<external>") : resolve(KeMediaDevices::Camera, cam, camFailed);
    // The camera runs for a preview, or in a real channel; an echo test alone never starts it.
    const bool videoCapture = initialized && videoOn && capture && !camera.empty() && (prev || (inChannel && !echo));
    const bool videoSend = videoCapture && inChannel && !echo;
    // Received media is decoded whenever in a channel, including the echo test.
    const bool receive = initialized && inChannel;
    const bool audioWanted = initialized && audioOn && inChannel;
    const std::string microphone = audioWanted ? resolve(KeMediaDevices::Microphone, mic, micFail) : std::string();
    const std::string speaker = receive ? resolve(KeMediaDevices::Speaker, spk, spkFail) : std::string();
    const bool audioCapture = audioWanted && !microphone.empty();
    // Included in both keys, so joining with another uid or channel rebuilds both pipelines with
    // the new SSRC.
    const std::string where
        = "|uid=" + std::to_string(inChannel ? cur.uid : 0) + "|ch=" + (inChannel ? cur.channel : "");

    // The student hears of a lesson without sound once, not at every rebuild.
    IRtcEngineEventHandler *handler = h();
    // noMicTold makes the error fire once per stretch without a microphone; the assignment below
    // clears it once one can be used again.
    if (audioWanted && microphone.empty() && !noMicTold && handler) {
        KeMediaLog::once("microphone", QStringLiteral("no microphone can be used"), true);
        handler->onError(ERR_ADM_RECORD_FAILED, "no microphone can be used");
    }
    noMicTold = audioWanted && microphone.empty();
    if (receive && speaker.empty() && !noSpeakerTold && handler) {
        KeMediaLog::once("speaker", QStringLiteral("no speaker can be used"), true);
        handler->onError(ERR_ADM_PLAYOUT_FAILED, "no speaker can be used");
    }
    noSpeakerTold = receive && speaker.empty();

    std::string videoKey, audioKey;
    // Capture, send and receive on camera "c1" as uid 7 in "room" gives
    // "V11R1|cam=c1|uid=7|ch=room". Nothing to do gives an empty key and no pipeline.
    if (videoCapture || receive)
        videoKey = std::string("V") + (videoCapture ? "1" : "0") + (videoSend ? "1" : "0") + "R" + (receive ? "1" : "0")
            + "|cam=" + (videoCapture ? camera : "") + where;
    // The same case for audio gives "A1R1|mic=m1|spk=s1||uid=7|ch=room". volumeTick reads the
    // leading "A1".
    if (audioCapture || receive)
        audioKey = std::string("A") + (audioCapture ? "1" : "0") + "R" + (receive ? "1" : "0")
            + "|mic=" + (audioCapture ? microphone : "") + "|spk=" + speaker + "|" + where;
    // A pipeline that failed to start keeps its key (see start()), so it is not rebuilt until
    // something in the key changes.
    if (videoKey != video.key) {
        teardown(video);
        video.key = videoKey;
        if (!videoKey.empty())
            start(video, buildVideo(videoCapture, videoSend, receive, camera, inChannel ? cur.uid : 0));
    }
    if (audioKey != audio.key) {
        teardown(audio);
        audio.key = audioKey;
        if (!audioKey.empty())
            start(audio, buildAudio(audioCapture, receive, microphone, speaker, mute, inChannel ? cur.uid : 0));
    }
    // Only a change is passed on: the valve asks its source to negotiate
    // again each time, and a sound server's source that is asked while it
    // starts never delivers.
    if (audio.pipeline && mute != audioMuted) {
        if (GstElement *valve = gst_bin_get_by_name(GST_BIN(audio.pipeline), "avalve")) {
            g_object_set(valve, "drop", gboolean(mute), nullptr);
            gst_object_unref(valve);
        }
    }
    // Updated even without a pipeline, since the next one is built with drop already equal to
    // mute.
    audioMuted = mute;
}

void KeGstEngine::Private::teardown()
{
    teardown(video);
    teardown(audio);
}

// Pointers are cleared under pipeMutex so other threads see null at once. The pipeline itself is
// stopped after the lock is released, because onRemotePad takes pipeMutex on a streaming thread
// that stopping the pipeline may wait for.
void KeGstEngine::Private::teardown(Path &path)
{
    GstElement *p;
    {
        // After this block, pushExternalFrame returns not ready and the socket reader drops media
        // for this path.
        std::lock_guard<std::mutex> lock(pipeMutex);
        p = path.pipeline;
        path.pipeline = nullptr;
        auto drop = [](GstElement *&e) {
            if (e)
                gst_object_unref(e);
            e = nullptr;
        };
        if (&path == &video) {
            drop(vin);
            drop(vinc);
            drop(ext);
            extCaps.clear();
        } else {
            drop(ain);
            drop(ainc);
            // The spare speaker may be in READY with a sound server connection open, so it is
            // brought to NULL before our reference goes.
            if (spareSpeaker)
                gst_element_set_state(spareSpeaker, GST_STATE_NULL);
            drop(spareSpeaker);
            speakerForStreams.clear();
        }
    }
    // The next captured frame after a rebuild reports onCameraReady again.
    if (&path == &video)
        captureRunning = false;
    path.key.clear();
    // Null when the path had no pipeline or failed before one existed; only its key is cleared
    // then.
    if (p) {
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
    }
}

namespace {

// Context of one RTP or RTCP appsink: the engine and the datagram type to send as.
struct SinkContext
{
    KeGstEngine::Private *d;
    W::Type type;
};

// Runs on a streaming thread for each encoded packet; sends the packet's bytes to the relay.
GstFlowReturn onRtpOut(GstAppSink *sink, gpointer user)
{
    auto *c = static_cast<SinkContext *>(user);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstMapInfo map;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        c->d->sendMedia(c->type, map.data, map.size);
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// A pipeline without the named sink, such as one that only receives, gets no callback. The context
// is deleted by the appsink's destroy notify.
void attachRtpOut(GstElement *pipeline, const char *name, KeGstEngine::Private *d, W::Type type)
{
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), name);
    if (!sink)
        return;
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = onRtpOut;
    // The appsink owns the context from here; replacing or finalizing the callbacks frees it.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new SinkContext { d, type },
        [](gpointer p) { delete static_cast<SinkContext *>(p); });
    gst_object_unref(sink);
}

struct FrameContext
{
    KeGstEngine::Private *d;
    bool capture;
    uint32_t uid;
};

// Runs on a streaming thread for each decoded or captured frame.
GstFlowReturn onFrame(GstAppSink *sink, gpointer user)
{
    auto *c = static_cast<FrameContext *>(user);
    c->d->deliverFrame(sink, c->capture, c->uid);
    return GST_FLOW_OK;
}

// The sink must exist; every caller passes an appsink from a description it built.
void attachFrames(GstElement *sink, KeGstEngine::Private *d, bool capture, uint32_t uid)
{
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = onFrame;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new FrameContext { d, capture, uid },
        [](gpointer p) { delete static_cast<FrameContext *>(p); });
}

// rtpbin's pad-added handlers. They run on a streaming thread when a new remote SSRC appears.
void audioPadAdded(GstElement *, GstPad *pad, gpointer user)
{
    static_cast<KeGstEngine::Private *>(user)->onRemotePad(pad, true);
}

void videoPadAdded(GstElement *, GstPad *pad, gpointer user)
{
    static_cast<KeGstEngine::Private *>(user)->onRemotePad(pad, false);
}

} // namespace

// Hands one I420 frame to the observer. Plane pointers stay valid only during the callback, since
// the frame is unmapped afterwards.
void KeGstEngine::Private::deliverFrame(GstAppSink *sink, bool capture, uint32_t uid)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return;
    // Only the first captured frame after a (re)start raises the camera-ready event.
    if (capture && !captureRunning.exchange(true))
        cameraReadyPending = true;
    bool drop = false;
    // Remote frames of users marked offline are decoded but not delivered.
    if (!capture) {
        std::lock_guard<std::mutex> lock(levelMutex);
        drop = offline.count(uid) > 0;
    }
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoFrame vf;
    // Frames whose caps do not describe I420 are dropped; both chains convert to I420 before their
    // appsink.
    if (!drop && buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        && GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_I420
        && gst_video_frame_map(&vf, &info, buffer, GST_MAP_READ)) {
        agora::media::IVideoFrameObserver::VideoFrame frame;
        frame.width = GST_VIDEO_FRAME_WIDTH(&vf);
        frame.height = GST_VIDEO_FRAME_HEIGHT(&vf);
        frame.yStride = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 0);
        frame.uStride = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 1);
        frame.vStride = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 2);
        frame.yBuffer = GST_VIDEO_FRAME_PLANE_DATA(&vf, 0);
        frame.uBuffer = GST_VIDEO_FRAME_PLANE_DATA(&vf, 1);
        frame.vBuffer = GST_VIDEO_FRAME_PLANE_DATA(&vf, 2);
        frame.renderTimeMs = nowMs();
        {
            // Held during the callback so an observer being replaced is never called after
            // registerVideoFrameObserver returns.
            std::lock_guard<std::mutex> lock(observerMutex);
            if (observer) {
                if (capture)
                    observer->onCaptureVideoFrame(frame);
                else
                    observer->onRenderVideoFrame(uid, frame);
            }
        }
        gst_video_frame_unmap(&vf);
    }
    gst_sample_unref(sample);
}

// A speaker for one voice, with a reference of ours: the device, or a sink
// that plays to nowhere when there is none.
GstElement *KeGstEngine::Private::makeSpeaker(const std::string &id) const
{
    // An empty id, or a device element that cannot be made, falls back to a fakesink, so received
    // audio keeps flowing without a speaker.
    GstElement *sink = id.empty() ? nullptr : devices.createElement(KeMediaDevices::Speaker, id);
    if (!sink)
        sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink)
        return nullptr;
    // ref_sink takes ownership of the new element's floating reference; the caller owns the
    // result.
    gst_object_ref_sink(sink);
    // The jitter buffer already hands the samples on at their time; the
    // speaker plays them as they come and its own buffer takes up what
    // jitter is left. Synced against the pipeline's clock instead, a
    // speaker that joins a running pipeline finds every buffer late by the
    // jitter buffer's hold, and skips and resyncs its way through the
    // stream (the voice breaks up after a second or so).
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    return sink;
}

void KeGstEngine::Private::onRemotePad(GstPad *pad, bool audioPath)
{
    // rtpbin names decoded-stream pads "recv_rtp_src_<session>_<ssrc>_<pt>";
    // "recv_rtp_src_0_1234_111" gives SSRC 1234, which names the level element and speaker. Other
    // pads are ignored.
    gchar *padName = gst_pad_get_name(pad);
    unsigned session = 0, ssrc = 0, pt = 0;
    // The name must match all three numbers for the pad to be treated as a received stream.
    const bool remote = std::sscanf(padName, "recv_rtp_src_%u_%u_%u", &session, &ssrc, &pt) == 3;
    g_free(padName);
    if (!remote)
        return;
    // The pad's element is rtpbin; its parent the pipeline.
    GstElement *rb = gst_pad_get_parent_element(pad);
    // The pipeline reference taken here is released on every return below.
    GstElement *p = rb ? GST_ELEMENT(gst_object_get_parent(GST_OBJECT(rb))) : nullptr;
    if (rb)
        gst_object_unref(rb);
    if (!p)
        return;
    GError *error = nullptr;
    GstElement *chain = nullptr;
    GstElement *sinkElement = nullptr;
    if (audioPath) {
        // Opus decoding with packet loss concealment, then a level element that posts the remote
        // peak every 100 ms.
        const std::string desc = "rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! level name=rlevel_"
            + std::to_string(ssrc) + " interval=100000000 post-messages=true ! queue";
        chain = gst_parse_bin_from_description(desc.c_str(), TRUE, &error);
        std::string speaker;
        {
            std::lock_guard<std::mutex> lock(pipeMutex);
            // The spare speaker is taken under pipeMutex, so only the first voice gets it; later
            // voices open one through makeSpeaker.
            std::swap(sinkElement, spareSpeaker);
            speaker = speakerForStreams;
        }
        if (!sinkElement)
            sinkElement = makeSpeaker(speaker);
        if (sinkElement)
            gst_object_set_name(GST_OBJECT(sinkElement), ("speaker_" + std::to_string(ssrc)).c_str());
    } else {
        // The appsink keeps at most 2 frames and drops older ones, so a slow observer never stalls
        // decoding.
        chain = gst_parse_bin_from_description("rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=I420 ! "
                                               "appsink name=vout sync=false max-buffers=2 drop=true",
            TRUE, &error);
        if (chain) {
            GstElement *vout = gst_bin_get_by_name(GST_BIN(chain), "vout");
            attachFrames(vout, this, false, ssrc);
            gst_object_unref(vout);
        }
    }
    if (error)
        g_error_free(error);
    // If the chain cannot be built, the prepared speaker is closed and released and the stream is
    // left unlinked.
    if (!chain) {
        if (sinkElement) {
            gst_element_set_state(sinkElement, GST_STATE_NULL);
            gst_object_unref(sinkElement);
        }
        gst_object_unref(p);
        return;
    }
    // The chain and sink are linked and brought to the pipeline's state before rtpbin's pad is
    // linked, so data arrives only at elements ready for it.
    gst_bin_add(GST_BIN(p), chain);
    if (sinkElement) {
        gst_bin_add(GST_BIN(p), sinkElement);
        gst_element_link(chain, sinkElement);
        gst_element_sync_state_with_parent(sinkElement);
        gst_object_unref(sinkElement); // the bin holds it
    }
    // Synced after the sink, so the chain starts once its downstream can accept buffers.
    gst_element_sync_state_with_parent(chain);
    GstPad *sinkPad = gst_element_get_static_pad(chain, "sink");
    // A failed link leaves this stream unplayed; the function ignores the result.
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_object_unref(p);
}

namespace {

// One RTP session on its own rtpbin: session 0 carries the path's stream.
// Received packets enter through appsrcs fed from the relay's socket; sent
// RTP and RTCP leave through appsinks onto it.
std::string receiveDescription(const char *media, const char *caps)
{
    // Media "a" yields appsrcs "ain" and "ainc" and appsink "artcp"; wire() looks them up under
    // these names.
    return std::string("appsrc name=") + media + "in is-live=true format=time do-timestamp=true caps=\"" + caps
        + "\" ! rb.recv_rtp_sink_0 appsrc name=" + media
        + "inc is-live=true format=time do-timestamp=true caps=application/x-rtcp ! rb.recv_rtcp_sink_0 "
          "rb.send_rtcp_src_0 ! appsink name="
        + media + "rtcp sync=false async=false ";
}

// Any parse error, even one for which gst_parse_launch still returned a pipeline, counts as
// failure.
GstElement *launchDescription(const std::string &description)
{
    GError *error = nullptr;
    GstElement *p = gst_parse_launch(description.c_str(), &error);
    if (error) {
        g_error_free(error);
        if (p)
            gst_object_unref(p);
        return nullptr;
    }
    if (p) {
        // Timestamps come from the arrival of packets and from capture, both
        // in the system's time: the jitter buffers pace what they hand on by
        // it. A sound server's source or sink would otherwise become the
        // clock, one that drifts from the senders' and stands still while
        // its stream is still being opened (the whole pipeline with it).
        GstClock *clock = gst_system_clock_obtain();
        gst_pipeline_use_clock(GST_PIPELINE(p), clock);
        gst_object_unref(clock);
    }
    return p;
}

} // namespace

// The camera element is not in the description. launch() adds the device as "camsrc" and links it
// to the identity named "camin".
GstElement *KeGstEngine::Private::buildVideo(
    bool capture, bool send, bool receive, const std::string &camera, uint32_t uid)
{
    const bool extSource = camera == "<external>";
    // rtpbin's 60 ms jitter buffer latency, which statsTick also adds to its delay estimate.
    std::string d = "rtpbin name=rb latency=60 ";
    if (capture) {
        if (extSource)
            d += "appsrc name=extvideo is-live=true format=time do-timestamp=true ! videoconvert ! videoscale ! ";
        else
            d += "identity name=camin ! videoconvert ! videoscale ! videorate ! ";
        // A tee feeds the local preview appsink and, when sending, the encoder.
        d += "video/x-raw,format=I420,width=" + std::to_string(kVideoWidth) + ",height=" + std::to_string(kVideoHeight);
        if (!extSource)
            d += ",framerate=" + std::to_string(kVideoFps) + "/1";
        // A leaky one-buffer queue and a dropping appsink: the preview shows only the newest
        // frame.
        d += " ! tee name=vt vt. ! queue leaky=downstream max-size-buffers=1 ! "
             "appsink name=capture sync=false async=false max-buffers=1 drop=true ";
        // A key picture every second: someone who joins sees the picture
        // after at most that long.
        if (send)
            d += "vt. ! queue leaky=downstream max-size-buffers=2 ! vp8enc deadline=1 cpu-used=8 lag-in-frames=0 "
                 "target-bitrate=600000 end-usage=cbr keyframe-max-dist=15 error-resilient=default ! "
                 "rtpvp8pay pt=96 mtu=1200 ssrc="
                + std::to_string(uid)
                + " ! rb.send_rtp_sink_0 rb.send_rtp_src_0 ! appsink name=vrtp sync=false async=false ";
    }
    // Receives VP8 with payload type 96, the type the encoder's payloader uses.
    if (receive)
        d += receiveDescription("v",
            "application/x-rtp,media=(string)video,clock-rate=(int)90000,encoding-name=(string)VP8,payload=(int)96");
    // The device is added only for camera capture; an external source or a receive-only pipeline
    // needs none.
    GstElement *p = launch(d, capture && !extSource, KeMediaDevices::Camera, camera, "camsrc", "camin");
    if (!p)
        return nullptr;
    if (capture) {
        GstElement *sink = gst_bin_get_by_name(GST_BIN(p), "capture");
        attachFrames(sink, this, true, 0);
        gst_object_unref(sink);
    }
    wire(p, false);
    std::lock_guard<std::mutex> lock(pipeMutex);
    // Null unless the external appsrc exists; pushExternalFrame reads it under pipeMutex.
    ext = gst_bin_get_by_name(GST_BIN(p), "extvideo");
    return p;
}

// Captures 48 kHz mono, measures it, gates it with the mute valve and encodes Opus at 32 kbit/s in
// 20 ms frames with payload type 111 and the uid as SSRC.
GstElement *KeGstEngine::Private::buildAudio(
    bool capture, bool receive, const std::string &mic, const std::string &speaker, bool mute, uint32_t uid)
{
    // Both paths name their rtpbin "rb"; wire() and readRtcp() find it by that name.
    std::string d = "rtpbin name=rb latency=60 ";
    if (capture)
        d += std::string("identity name=micin ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! "
                         "level name=llevel interval=100000000 post-messages=true ! valve name=avalve drop=")
            + (mute ? "true" : "false")
            + " ! "
              "opusenc bitrate=32000 frame-size=20 ! rtpopuspay pt=111 ssrc="
            + std::to_string(uid)
            + " ! rb.send_rtp_sink_0 rb.send_rtp_src_0 ! appsink name=artp sync=false async=false ";
    if (receive)
        d += receiveDescription("a",
            "application/x-rtp,media=(string)audio,clock-rate=(int)48000,encoding-name=(string)OPUS,payload=(int)111");
    GstElement *p = launch(d, capture, KeMediaDevices::Microphone, mic, "micsrc", "micin");
    if (!p)
        return nullptr;
    wire(p, true);
    // The spare speaker is set to READY now, so opening its sound server stream does not delay the
    // first voice.
    if (receive) {
        // Opened now (its sound server's connection made), so the first
        // voice is heard as soon as it arrives.
        GstElement *spare = makeSpeaker(speaker);
        // A speaker that cannot reach READY is discarded; onRemotePad then makes one when the
        // voice arrives.
        if (spare && gst_element_set_state(spare, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
            gst_element_set_state(spare, GST_STATE_NULL);
            gst_object_unref(spare);
            spare = nullptr;
        }
        std::lock_guard<std::mutex> lock(pipeMutex);
        speakerForStreams = speaker;
        spareSpeaker = spare;
    }
    return p;
}

// A path's RTP and RTCP go out onto the socket, the streams received reach
// their decoders, and the socket's reader gets the path's appsrcs.
void KeGstEngine::Private::wire(GstElement *p, bool audioPath)
{
    // Element names follow receiveDescription's pattern: "artp", "artcp", "ain", "ainc" for audio,
    // and the same with "v" for video.
    const std::string media = audioPath ? "a" : "v";
    attachRtpOut(p, (media + "rtp").c_str(), this, audioPath ? W::AudioRtp : W::VideoRtp);
    attachRtpOut(p, (media + "rtcp").c_str(), this, audioPath ? W::AudioRtcp : W::VideoRtcp);
    GstElement *rb = gst_bin_get_by_name(GST_BIN(p), "rb");
    // Every description starts with an rtpbin named "rb", so the lookup does not come back empty.
    g_signal_connect(rb, "pad-added", audioPath ? G_CALLBACK(audioPadAdded) : G_CALLBACK(videoPadAdded), this);
    gst_object_unref(rb);
    // Lookups return null for a pipeline that does not receive, and pushTo ignores a null appsrc.
    std::lock_guard<std::mutex> lock(pipeMutex);
    (audioPath ? ain : vin) = gst_bin_get_by_name(GST_BIN(p), (media + "in").c_str());
    (audioPath ? ainc : vinc) = gst_bin_get_by_name(GST_BIN(p), (media + "inc").c_str());
}

// The pipeline of the description, with the device (when one is wanted)
// named and linked to the element named to; null when either fails.
GstElement *KeGstEngine::Private::launch(const std::string &description, bool withDevice, KeMediaDevices::Kind kind,
    const std::string &id, const char *name, const char *to)
{
    // Without a device the parsed pipeline is returned as it is, or null when parsing failed.
    GstElement *p = launchDescription(description);
    if (!p || !withDevice)
        return p;
    // The device element comes from the device list, so an id no longer present fails here and the
    // whole pipeline is dropped.
    GstElement *src = devices.createElement(kind, id);
    bool ok = src != nullptr;
    if (src) {
        gst_object_set_name(GST_OBJECT(src), name);
        gst_bin_add(GST_BIN(p), src);
        GstElement *target = gst_bin_get_by_name(GST_BIN(p), to);
        ok = target && gst_element_link(src, target);
        if (target)
            gst_object_unref(target);
    }
    // The pipeline is released here; the device element added to it goes with it.
    if (!ok) {
        gst_object_unref(p);
        return nullptr;
    }
    return p;
}

// The path runs the pipeline, or nothing when it cannot start: not retried
// until what it is built for changes.
bool KeGstEngine::Private::start(Path &path, GstElement *p)
{
    // The pipeline pointer is published before PLAYING, so the socket reader can push as soon as
    // data can flow.
    if (p) {
        {
            std::lock_guard<std::mutex> lock(pipeMutex);
            path.pipeline = p;
        }
        if (&path == &video)
            captureRunning = false;
        if (gst_element_set_state(p, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
            return true;
    }
    // teardown clears the key; restoring it stops reconcile() from trying the same failing build
    // every iteration.
    const std::string key = path.key;
    teardown(path);
    path.key = key;
    if (IRtcEngineEventHandler *handler = h())
        handler->onError(
            ERR_FAILED, &path == &video ? "the video pipeline cannot start" : "the audio pipeline cannot start");
    return false;
}

// ---------------------------------------------------------------- device managers

namespace {

// Serves both camera and audio lists. It holds a snapshot of the devices of one kind, taken when
// the collection is made.
class DeviceCollection final : public IVideoDeviceCollection, public IAudioDeviceCollection
{
public:
    DeviceCollection(KeGstEngine *engine, KeMediaDevices::Kind kind)
        : m_engine(engine)
        , m_kind(kind)
        , m_devices(engine->devices().list(kind))
    { }
    // Counts the snapshot, not the devices present now.
    int getCount() override { return int(m_devices.size()); }
    // Index beyond the snapshot or null buffers gives -ERR_INVALID_ARGUMENT.
    int getDevice(int index, char name[MAX_DEVICE_ID_LENGTH], char id[MAX_DEVICE_ID_LENGTH]) override
    {
        if (index < 0 || index >= int(m_devices.size()) || !name || !id)
            return -ERR_INVALID_ARGUMENT;
        copyText(name, m_devices[std::size_t(index)].name);
        copyText(id, m_devices[std::size_t(index)].id);
        return 0;
    }
    int setDevice(const char id[MAX_DEVICE_ID_LENGTH]) override;
    void release() override { delete this; }

    // Copies at most MAX_DEVICE_ID_LENGTH - 1 bytes and always terminates, so longer names are
    // cut.
    static void copyText(char *out, const std::string &text)
    {
        const std::size_t n = std::min<std::size_t>(text.size(), MAX_DEVICE_ID_LENGTH - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }

private:
    // Private so instances end only through release(), matching the interface's ownership.
    ~DeviceCollection() override = default;
    KeGstEngine *m_engine;
    KeMediaDevices::Kind m_kind;
    std::vector<KeMediaDevices::Device> m_devices;
};

// Reads at most MAX_DEVICE_ID_LENGTH bytes, so an id array without a terminator is still bounded.
std::string boundedId(const char *id)
{
    return id ? std::string(id, strnlen(id, MAX_DEVICE_ID_LENGTH)) : std::string();
}

} // namespace

// The chosen device of a kind; the pipeline follows on the engine thread.
static int chooseDevice(KeGstEngine *engine, KeGstEngine::Private *d, KeMediaDevices::Kind kind, const char *rawId)
{
    // Only a device currently listed can be chosen. Choosing a camera or microphone clears its
    // failed mark, so even the same device is tried again.
    const std::string id = boundedId(rawId);
    if (id.empty() || !engine->devices().contains(kind, id))
        return -ERR_INVALID_ARGUMENT;
    {
        std::lock_guard<std::mutex> lock(d->m);
        if (kind == KeMediaDevices::Camera) {
            d->cameraId = id;
            d->cameraFailed.clear();
        } else if (kind == KeMediaDevices::Microphone) {
            d->micId = id;
            d->micFailed.clear();
        } else {
            // The pipeline follows on the next reconcile, triggered by wakeUp.
            d->speakerId = id;
        }
    }
    d->wakeUp();
    return 0;
}

namespace {
// Gives the device managers access to the engine's state.
KeGstEngine::Private *privateOf(KeGstEngine *engine)
{
    return engine->priv();
}

class VideoDeviceManager final : public IVideoDeviceManager
{
public:
    explicit VideoDeviceManager(KeGstEngine *engine)
        : m_engine(engine)
    { }
    IVideoDeviceCollection *enumerateVideoDevices() override
    {
        return new DeviceCollection(m_engine, KeMediaDevices::Camera);
    }
    int setDevice(const char id[MAX_DEVICE_ID_LENGTH]) override
    {
        return chooseDevice(m_engine, privateOf(m_engine), KeMediaDevices::Camera, id);
    }
    // Reports the chosen id, empty when none was chosen, not the default the pipeline may actually
    // use.
    int getDevice(char id[MAX_DEVICE_ID_LENGTH]) override
    {
        KeGstEngine::Private *d = privateOf(m_engine);
        std::lock_guard<std::mutex> lock(d->m);
        DeviceCollection::copyText(id, d->cameraId);
        return 0;
    }
    void release() override { delete this; }

private:
    ~VideoDeviceManager() override = default;
    KeGstEngine *m_engine;
};

class AudioDeviceManager final : public IAudioDeviceManager
{
public:
    explicit AudioDeviceManager(KeGstEngine *engine)
        : m_engine(engine)
    { }
    IAudioDeviceCollection *enumeratePlaybackDevices() override
    {
        return new DeviceCollection(m_engine, KeMediaDevices::Speaker);
    }
    IAudioDeviceCollection *enumerateRecordingDevices() override
    {
        return new DeviceCollection(m_engine, KeMediaDevices::Microphone);
    }
    int setPlaybackDevice(const char id[MAX_DEVICE_ID_LENGTH]) override
    {
        return chooseDevice(m_engine, privateOf(m_engine), KeMediaDevices::Speaker, id);
    }
    int setRecordingDevice(const char id[MAX_DEVICE_ID_LENGTH]) override
    {
        return chooseDevice(m_engine, privateOf(m_engine), KeMediaDevices::Microphone, id);
    }
    void release() override { delete this; }

private:
    ~AudioDeviceManager() override = default;
    KeGstEngine *m_engine;
};

// Forwards JSON parameter strings to KeGstEngine::setParameters.
class Parameters final : public IRtcEngineParameter
{
public:
    explicit Parameters(KeGstEngine *engine)
        : m_engine(engine)
    { }
    int setParameters(const char *parameters) override { return m_engine->setParameters(parameters); }
    void release() override { delete this; }

private:
    ~Parameters() override = default;
    KeGstEngine *m_engine;
};

// Forwards frame-observer registration to the engine and always reports success.
class MediaEngine final : public agora::media::IMediaEngine
{
public:
    explicit MediaEngine(KeGstEngine *engine)
        : m_engine(engine)
    { }
    int registerVideoFrameObserver(agora::media::IVideoFrameObserver *observer) override
    {
        m_engine->registerVideoFrameObserver(observer);
        return 0;
    }
    void release() override { delete this; }

private:
    ~MediaEngine() override = default;
    KeGstEngine *m_engine;
};

} // namespace

// Choosing through a collection behaves like the manager's setDevice for the collection's kind.
int DeviceCollection::setDevice(const char id[MAX_DEVICE_ID_LENGTH])
{
    return chooseDevice(m_engine, privateOf(m_engine), m_kind, id);
}

// ---------------------------------------------------------------- the engine

KeGstEngine::KeGstEngine(const KeMediaConfig &config)
    : d(std::make_unique<Private>(config))
{
    // The back pointer into the engine, set once at construction.
    d->q = this;
}

// stop is set under m, because run() checks it under m. The descriptors are closed only after the
// join, since the thread uses them until it ends.
KeGstEngine::~KeGstEngine()
{
    {
        std::lock_guard<std::mutex> lock(d->m);
        d->stop = true;
    }
    d->wakeUp();
    if (d->thread.joinable())
        d->thread.join();
    // The socket stays open until the thread has sent its Leave and torn down the pipelines.
    if (d->sock >= 0)
        ::close(d->sock);
    for (int fd : d->wake)
        if (fd >= 0)
            ::close(fd);
}

// A second call returns 0 without change. An event handler and a working GStreamer setup are
// required; a relay that cannot be resolved still leaves the engine initialized, without a socket.
int KeGstEngine::initialize(const RtcEngineContext &context)
{
    if (d->initialized)
        return 0;
    if (!context.eventHandler || !KeGst::init())
        return -ERR_NOT_INITIALIZED;
    d->handler = context.eventHandler;
    // Non-blocking ends, so wakeUp never blocks a caller and run() drains without stalling.
    if (::pipe2(d->wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return -ERR_NOT_INITIALIZED;
    if (d->config.hasRelay()) {
        addrinfo hints {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo *res = nullptr;
        const std::string host = d->config.relayHost.toStdString();
        const std::string port = std::to_string(d->config.relayPort);
        // The first IPv4 address returned is used for every send and for filtering replies.
        if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) == 0 && res) {
            std::memcpy(&d->relay, res->ai_addr, sizeof d->relay);
            freeaddrinfo(res);
            d->sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (d->sock >= 0) {
                // A 1 MiB receive buffer absorbs bursts between the engine thread's reads.
                const int size = 1 << 20;
                setsockopt(d->sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
            }
        }
    }
    // Set before the thread starts, so reconcile() sees it on its first pass.
    d->initialized = true;
    d->thread = std::thread([this] { d->run(); });
    return 0;
}

// The engine deletes itself; the destructor stops and joins the engine thread.
void KeGstEngine::release(bool)
{
    delete this;
}

// Each interface returned is a new object that the caller ends with its release().
int KeGstEngine::queryInterface(INTERFACE_ID_TYPE iid, void **inter)
{
    if (!inter)
        return -ERR_INVALID_ARGUMENT;
    *inter = nullptr;
    // A failed engine has no devices: callers see "no device manager".
    if (!d->initialized)
        return -ERR_NOT_INITIALIZED;
    // Identifiers not listed return -ERR_INVALID_ARGUMENT with *inter left null.
    switch (iid) {
    case AGORA_IID_AUDIO_DEVICE_MANAGER:
        *inter = static_cast<IAudioDeviceManager *>(new AudioDeviceManager(this));
        return 0;
    case AGORA_IID_VIDEO_DEVICE_MANAGER:
        *inter = static_cast<IVideoDeviceManager *>(new VideoDeviceManager(this));
        return 0;
    case AGORA_IID_RTC_ENGINE_PARAMETER:
        *inter = static_cast<IRtcEngineParameter *>(new Parameters(this));
        return 0;
    case AGORA_IID_MEDIA_ENGINE:
        *inter = static_cast<agora::media::IMediaEngine *>(new MediaEngine(this));
        return 0;
    }
    return -ERR_INVALID_ARGUMENT;
}

// Returns from the enclosing method: refuses before initialize(), else stores the value under m
// and wakes the engine thread to reconcile.
#define KE_SET(field, value)                                                                                           \
    do {                                                                                                               \
        if (!d->initialized)                                                                                           \
            return -ERR_NOT_INITIALIZED;                                                                               \
        {                                                                                                              \
            std::lock_guard<std::mutex> lock(d->m);                                                                    \
            d->field = value;                                                                                          \
        }                                                                                                              \
        d->wakeUp();                                                                                                   \
        return 0;                                                                                                      \
    } while (false)

// The engine methods from here on are called by callers on any thread; the engine thread acts on
// their requests.
int KeGstEngine::enableVideo()
{
    KE_SET(videoEnabled, true);
}
int KeGstEngine::disableVideo()
{
    KE_SET(videoEnabled, false);
}
int KeGstEngine::enableAudio()
{
    KE_SET(audioEnabled, true);
}
int KeGstEngine::disableAudio()
{
    KE_SET(audioEnabled, false);
}
int KeGstEngine::startPreview()
{
    KE_SET(preview, true);
}
int KeGstEngine::stopPreview()
{
    KE_SET(preview, false);
}
int KeGstEngine::enableLastmileTest()
{
    KE_SET(lastmile, true);
}
int KeGstEngine::disableLastmileTest()
{
    KE_SET(lastmile, false);
}
int KeGstEngine::setExternalVideoSource(bool enable)
{
    KE_SET(external, enable);
}

// Shared by echo tests and joins without a uid; the mutex serializes the generator.
static uint32_t randomUid()
{
    static std::mutex mutex;
    static std::mt19937 rng(std::random_device {}());
    std::lock_guard<std::mutex> lock(mutex);
    // Uniform over 1000000 to 0x7ffe0000 inclusive.
    return std::uniform_int_distribution<uint32_t>(1000000, 0x7ffe0000)(rng);
}

// Refused while a channel is joined or being joined; repeated while an echo test runs, it returns
// 0 without a new request.
int KeGstEngine::startEchoTest()
{
    if (!d->initialized)
        return -ERR_NOT_INITIALIZED;
    std::lock_guard<std::mutex> lock(d->m);
    // Reads and writes want under m, so the echo and channel checks cannot race each other.
    if (d->want.wanted && !d->want.echo)
        return -ERR_REFUSED; // not while in a channel
    if (d->want.wanted)
        return 0;
    d->want = { true, true, W::kEchoChannel, std::string(), randomUid(), Clock::now() };
    d->wakeUp();
    return 0;
}

int KeGstEngine::stopEchoTest()
{
    if (!d->initialized)
        return -ERR_NOT_INITIALIZED;
    std::lock_guard<std::mutex> lock(d->m);
    if (d->want.echo)
        d->want.wanted = false;
    d->wakeUp();
    return 0;
}

// The channel name must be 1 to 64 characters. A uid of 0 picks a random one. A request made
// during an echo test replaces it; sessionTick leaves the echo and then joins.
int KeGstEngine::joinChannel(const char *channelKey, const char *channelName, const char *, uid_t uid)
{
    if (!d->initialized)
        return -ERR_NOT_INITIALIZED;
    // Checked before taking m, so invalid names return without touching the request.
    if (!channelName || !*channelName || std::strlen(channelName) > 64)
        return -ERR_INVALID_ARGUMENT;
    if (d->sock < 0)
        return -ERR_NOT_READY; // no relay configured
    std::lock_guard<std::mutex> lock(d->m);
    if (d->want.wanted && !d->want.echo)
        return -ERR_JOIN_CHANNEL_REJECTED; // already in a channel
    // A new asked time makes this a distinct request even for a channel just left.
    d->want = { true, false, channelName, channelKey ? channelKey : "", uid ? uid : randomUid(), Clock::now() };
    d->wakeUp();
    return 0;
}

// Withdraws a channel request but leaves an echo test running. onLeaveChannel follows in either
// case.
int KeGstEngine::leaveChannel()
{
    if (!d->initialized)
        return -ERR_NOT_INITIALIZED;
    std::lock_guard<std::mutex> lock(d->m);
    // An echo test is ended only by stopEchoTest.
    if (!d->want.echo)
        d->want.wanted = false;
    d->leaveCallbackPending = true;
    d->wakeUp();
    return 0;
}

// Expects a JSON object; keys not listed below are ignored.
// {"che.audio.volume_indication":{"interval":200}} sets 200 ms reports, and a negative interval
// gives 0, which stops them.
int KeGstEngine::setParameters(const char *parameters)
{
    if (!d->initialized)
        return -ERR_NOT_INITIALIZED;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(parameters ? parameters : ""), &error);
    // Invalid JSON, or any top-level value other than an object, is rejected before anything
    // changes.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return -ERR_INVALID_ARGUMENT;
    const QJsonObject o = doc.object();
    std::lock_guard<std::mutex> lock(d->m);
    // Each recognized key replaces its setting; the pipelines follow on the next reconcile.
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("che.audio.volume_indication"))
            d->volumeIntervalMs = std::max(0, it.value().toObject().value(QStringLiteral("interval")).toInt());
        else if (key == QLatin1String("rtc.audio.mute_me") || key == QLatin1String("che.audio.mute_me"))
            d->muteLocal = it.value().toBool();
        else if (key == QLatin1String("rtc.video.capture") || key == QLatin1String("che.video.local.capture"))
            d->localCapture = it.value().toBool();
    }
    d->wakeUp();
    return 0;
}

// Takes one packed BGR frame, 3 bytes per pixel without row padding, and pushes it into the
// external-video appsrc. Returns not ready when that source is not running.
int KeGstEngine::pushExternalFrame(const unsigned char *bgr, int width, int height, int rotationQuarters)
{
    if (!bgr || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return -ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(d->pipeMutex);
    if (!d->ext)
        return -ERR_NOT_READY;
    // At the 4096 × 4096 limit the buffer is about 48 MiB.
    const std::size_t size = std::size_t(width) * std::size_t(height) * 3;
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // Half a turn reverses the pixel order: a 2×1 frame [P0, P1] becomes [P1, P0].
    if ((rotationQuarters & 3) == 2) {
        // Half a turn: pixels in reverse order.
        const std::size_t pixels = std::size_t(width) * std::size_t(height);
        for (std::size_t i = 0; i < pixels; ++i)
            std::memcpy(map.data + i * 3, bgr + (pixels - 1 - i) * 3, 3);
    } else {
        std::memcpy(map.data, bgr, size);
    }
    gst_buffer_unmap(buffer, &map);
    const std::string caps = "video/x-raw,format=BGR,width=" + std::to_string(width)
        + ",height=" + std::to_string(height) + ",framerate=0/1";
    // Caps are replaced only when the size changes, since each change makes the pipeline
    // renegotiate.
    if (caps != d->extCaps) {
        GstCaps *c = gst_caps_from_string(caps.c_str());
        gst_app_src_set_caps(GST_APP_SRC(d->ext), c);
        gst_caps_unref(c);
        d->extCaps = caps;
    }
    // The appsrc takes ownership of the buffer.
    gst_app_src_push_buffer(GST_APP_SRC(d->ext), buffer);
    return 0;
}

KeMediaDevices &KeGstEngine::devices()
{
    return d->devices;
}

// Takes observerMutex, so it waits for a frame callback in progress; a null observer stops
// delivery.
void KeGstEngine::registerVideoFrameObserver(agora::media::IVideoFrameObserver *observer)
{
    std::lock_guard<std::mutex> lock(d->observerMutex);
    d->observer = observer;
}

// The uid of the session being joined or held, 0 before the first join.
uid_t KeGstEngine::localUid() const
{
    return d->localUid.load();
}

// Creates an engine configured from the program's directory; the caller must still call
// initialize().
agora::rtc::IRtcEngine *createAgoraRtcEngine()
{
    return new KeGstEngine(KeMediaConfig::fromProgramDirectory());
}
