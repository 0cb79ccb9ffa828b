/*
 * A UDP relay for the media wire protocol on loopback, run on its own thread. start binds the
 * socket and a wake pipe. run polls them, feeds up to 1024 datagrams per pass to handle, sends
 * queued datagrams that are due, and drops members gone quiet. handle admits joins by key, answers
 * keepalives and probes, and forwards media to the rest of the sender's channel or echoes it back
 * later. The mutex guards the switches, the member table and rng against the public setters and
 * memberCount; the outgoing queue is touched only by the relay thread.
 */
#include "sandboxmediarelay.h"

#include <kemediawire.h>

#include <QCryptographicHash>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace W = KeMediaWire;
using Clock = std::chrono::steady_clock;

namespace {

// channelKey and userSig both hash with this text, so keys and signatures match only a relay using
// the same text.
constexpr const char *kSecret = "kelo-sandbox-media-7d31";

std::string md5(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

struct Endpoint
{
    uint32_t addr = 0;
    uint16_t port = 0;
    // Ordered by address, then port, so Endpoint can key a std::map. Both fields stay in network
    // byte order, as recvfrom gives them.
    bool operator<(const Endpoint &o) const { return addr != o.addr ? addr < o.addr : port < o.port; }
    bool operator==(const Endpoint &o) const { return addr == o.addr && port == o.port; }
};

struct Member
{
    std::string channel;
    uint32_t uid = 0;
    // Refreshed by any datagram from this endpoint that has a readable header while the relay is
    // not deaf.
    Clock::time_point lastSeen;
};

struct Outgoing
{
    Clock::time_point due;
    Endpoint to;
    std::string data;
    uint32_t echoOf = 0; // an echo for this uid: dropped once it left the echo channel
};

} // namespace

struct SandboxMediaRelay::Private
{
    int sock = -1;
    // stop writes to this pipe so poll returns at once instead of waiting out its timeout.
    int wake[2] = { -1, -1 };
    uint16_t port = 0;
    std::thread thread;
    std::atomic<bool> stop { false };

    mutable std::mutex mutex; // switches and the member table
    int lossPercent = 0;
    int delayMs = 0;
    bool silence = false;
    bool deaf = false;
    int echoDelayMs = 10000;
    int memberTimeoutMs = 4000;
    std::map<Endpoint, Member> members;
    // Counts media datagrams passed to sendTo, including ones the loss switch then discards.
    std::atomic<uint64_t> forwarded { 0 };

    std::vector<Outgoing> queue;
    std::mt19937 rng { 7 };

    void run();
    void handle(const Endpoint &from, const uint8_t *data, std::size_t size);
    void sendTo(const Endpoint &to, std::string data, int extraDelayMs = 0, bool lossy = false, uint32_t echoOf = 0);
    void flush();
    void dropMember(const Endpoint &who, uint8_t reason);
    bool admit(const std::string &channel, const std::string &key, uint32_t uid, std::string *reason) const;
};

SandboxMediaRelay::SandboxMediaRelay()
    : d(std::make_unique<Private>())
{ }

SandboxMediaRelay::~SandboxMediaRelay()
{
    stop();
}

// The join key for channels other than the echo channel and ilive_ ones: the hex MD5 of the
// secret, the channel and the uid joined by '|'.
std::string SandboxMediaRelay::channelKey(const std::string &channel, uint32_t uid)
{
    return md5(std::string(kSecret) + "|" + channel + "|" + std::to_string(uid));
}

std::string SandboxMediaRelay::userSig(const std::string &identifier)
{
    return md5(std::string(kSecret) + "|sig|" + identifier);
}

bool SandboxMediaRelay::start(uint16_t port)
{
    if (d->sock >= 0)
        return true;
    d->sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (d->sock < 0)
        return false;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    // getsockname reads back the port chosen when port is 0. If bind, getsockname or pipe fails,
    // the socket is closed and the relay stays stopped.
    if (::bind(d->sock, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || ::getsockname(d->sock, reinterpret_cast<sockaddr *>(&a), &len) != 0 || ::pipe(d->wake) != 0) {
        ::close(d->sock);
        d->sock = -1;
        return false;
    }
    const int size = 1 << 21;
    setsockopt(d->sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    d->port = ntohs(a.sin_port);
    d->stop = false;
    // The thread starts only after port is set, so port() is valid as soon as start returns true.
    d->thread = std::thread([this] { d->run(); });
    return true;
}

void SandboxMediaRelay::stop()
{
    if (!d->thread.joinable())
        return;
    d->stop = true;
    // The byte is never read; once stop is set, the loop ends after the woken poll.
    [[maybe_unused]] ssize_t n = ::write(d->wake[1], "x", 1);
    d->thread.join();
    ::close(d->sock);
    ::close(d->wake[0]);
    ::close(d->wake[1]);
    d->sock = d->wake[0] = d->wake[1] = -1;
}

uint16_t SandboxMediaRelay::port() const
{
    return d->port;
}

void SandboxMediaRelay::setLossPercent(int percent)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->lossPercent = percent;
}
void SandboxMediaRelay::setDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->delayMs = ms;
}
void SandboxMediaRelay::setSilence(bool on)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->silence = on;
}
void SandboxMediaRelay::setDeaf(bool on)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->deaf = on;
}
void SandboxMediaRelay::setEchoDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->echoDelayMs = ms;
}
void SandboxMediaRelay::setMemberTimeoutMs(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->memberTimeoutMs = ms;
}

int SandboxMediaRelay::memberCount(const std::string &channel) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    int n = 0;
    for (const auto &[ep, m] : d->members)
        n += m.channel == channel;
    return n;
}

uint64_t SandboxMediaRelay::forwarded() const
{
    return d->forwarded.load();
}

void SandboxMediaRelay::Private::run()
{
    // The buffer is one byte larger than the largest datagram, so an oversize one arrives as
    // kMaxDatagram + 1 bytes instead of looking complete.
    std::vector<uint8_t> buf(W::kMaxDatagram + 1);
    while (!stop) {
        int timeout = 50;
        // The wait lasts until the earliest due datagram, capped at 50 ms so timeouts are still
        // checked. For example, one due in 12 ms gives 12, and one already late gives 0.
        if (!queue.empty()) {
            auto next = queue.front().due;
            for (const Outgoing &o : queue)
                next = std::min(next, o.due);
            timeout = int(std::max<int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
            timeout = std::min(timeout, 50);
        }
        pollfd fds[2] = { { sock, POLLIN, 0 }, { wake[0], POLLIN, 0 } };
        ::poll(fds, 2, timeout);
        // Non-blocking reads stop at the first empty receive. The limit of 1024 datagrams per pass
        // leaves room for flush and the timeout check.
        for (int i = 0; i < 1024; ++i) {
            sockaddr_in from {};
            socklen_t len = sizeof from;
            const ssize_t n
                = ::recvfrom(sock, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &len);
            if (n < 0)
                break;
            handle({ from.sin_addr.s_addr, from.sin_port }, buf.data(), std::size_t(n));
        }
        flush();
        // Participants that went silent are dropped.
        std::vector<Endpoint> silent;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto &[ep, m] : members)
                if (Clock::now() - m.lastSeen > std::chrono::milliseconds(memberTimeoutMs))
                    silent.push_back(ep);
        }
        for (const Endpoint &ep : silent)
            dropMember(ep, 1);
    }
}

void SandboxMediaRelay::Private::sendTo(
    const Endpoint &to, std::string data, int extraDelayMs, bool lossy, uint32_t echoOf)
{
    int delay;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Only lossy sends can be lost. With lossPercent 10, a draw of 0 to 9 from rng() % 100
        // discards the datagram.
        if (lossy && lossPercent > 0 && int(rng() % 100) < lossPercent)
            return;
        delay = delayMs + extraDelayMs;
    }
    // With no delay the datagram goes out now. Otherwise it waits for flush: delayMs 100 plus an
    // echo delay of 10000 puts it 10.1 s ahead.
    if (delay <= 0) {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = to.addr;
        a.sin_port = to.port;
        ::sendto(sock, data.data(), data.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
        return;
    }
    queue.push_back({ Clock::now() + std::chrono::milliseconds(delay), to, std::move(data), echoOf });
}

void SandboxMediaRelay::Private::flush()
{
    const auto now = Clock::now();
    std::vector<Outgoing> due;
    // Due entries are moved out before sending; among them, the order they were queued in is kept.
    for (auto it = queue.begin(); it != queue.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
    for (Outgoing &o : due) {
        if (o.echoOf) {
            // A participant that left the echo test, or started a new one,
            // hears nothing of the old one.
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = members.find(o.to);
            if (it == members.end() || it->second.channel != W::kEchoChannel || it->second.uid != o.echoOf)
                continue;
        }
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = o.to.addr;
        a.sin_port = o.to.port;
        ::sendto(sock, o.data.data(), o.data.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
}

void SandboxMediaRelay::Private::dropMember(const Endpoint &who, uint8_t reason)
{
    // The channel's other endpoints are collected under the lock. UserOffline goes out afterwards,
    // because sendTo locks the same mutex.
    Member gone;
    std::vector<Endpoint> others;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = members.find(who);
        if (it == members.end())
            return;
        gone = it->second;
        members.erase(it);
        for (const auto &[ep, m] : members)
            if (m.channel == gone.channel)
                others.push_back(ep);
    }
    for (const Endpoint &ep : others)
        sendTo(ep, W::datagram(W::UserOffline, gone.uid, &reason, 1));
}

bool SandboxMediaRelay::Private::admit(
    const std::string &channel, const std::string &key, uint32_t uid, std::string *reason) const
{
    if (channel == W::kEchoChannel)
        return true;
    if (channel.rfind("ilive_", 0) == 0) {
        // An ilive_ key is an identifier, a newline and a signature. The identifier, read as a
        // decimal number, must equal the uid, so "42" followed by its signature admits uid 42
        // only.
        const auto nl = key.find('\n');
        const std::string identifier = key.substr(0, nl);
        const std::string sig = nl == std::string::npos ? std::string() : key.substr(nl + 1);
        if (std::strtoul(identifier.c_str(), nullptr, 10) != uid || sig != SandboxMediaRelay::userSig(identifier)) {
            *reason = "bad signature";
            return false;
        }
        return true;
    }
    if (key != SandboxMediaRelay::channelKey(channel, uid)) {
        *reason = "bad channel key";
        return false;
    }
    return true;
}

void SandboxMediaRelay::Private::handle(const Endpoint &from, const uint8_t *data, std::size_t size)
{
    W::Header hd;
    if (!W::readHeader(data, size, &hd))
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A deaf relay ignores everything. Because lastSeen is not refreshed, its members then
        // time out.
        if (deaf)
            return;
        auto it = members.find(from);
        if (it != members.end())
            it->second.lastSeen = Clock::now();
    }
    const uint8_t *payload = data + W::kHeaderSize;
    const std::size_t plen = size - W::kHeaderSize;
    switch (hd.type) {
    case W::Join: {
        // The payload is the channel, a zero byte and the key. Without a zero byte, the whole
        // payload is the channel and the key is empty.
        const std::string body(reinterpret_cast<const char *>(payload), plen);
        const auto zero = body.find('\0');
        const std::string channel = body.substr(0, zero);
        const std::string key = zero == std::string::npos ? std::string() : body.substr(zero + 1);
        std::string reason;
        if (channel.empty() || hd.uid == 0 || !admit(channel, key, hd.uid, &reason)) {
            sendTo(from, W::datagram(W::Refused, hd.uid, reason.data(), reason.size()));
            return;
        }
        bool fresh = false;
        std::vector<std::pair<Endpoint, uint32_t>> others;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = members.find(from);
            // A join repeated from the same endpoint with the same channel and uid only gets
            // Joined again; nobody else is told.
            fresh = it == members.end() || it->second.channel != channel || it->second.uid != hd.uid;
        }
        if (fresh) {
            // A fresh join first ends this endpoint's old membership, which tells its old channel
            // it went offline. It then removes any other endpoint holding the same uid in the new
            // channel.
            dropMember(from, 0);
            std::vector<Endpoint> stale; // the same uid from elsewhere: the old one is gone
            {
                std::lock_guard<std::mutex> lock(mutex);
                for (const auto &[ep, m] : members)
                    if (m.channel == channel && m.uid == hd.uid)
                        stale.push_back(ep);
            }
            for (const Endpoint &ep : stale)
                dropMember(ep, 1);
            // The list of others is read and the newcomer added under one lock, so others holds
            // only members already present.
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto &[ep, m] : members)
                if (m.channel == channel)
                    others.push_back({ ep, m.uid });
            members[from] = { channel, hd.uid, Clock::now() };
        }
        sendTo(from, W::datagram(W::Joined, hd.uid));
        // Existing members get UserJoined for the newcomer, and the newcomer gets one for each of
        // them. The echo channel announces nobody.
        if (fresh && channel != W::kEchoChannel) {
            for (const auto &[ep, uid] : others) {
                sendTo(ep, W::datagram(W::UserJoined, hd.uid));
                sendTo(from, W::datagram(W::UserJoined, uid));
            }
        }
        return;
    }
    case W::Leave:
        dropMember(from, 0);
        return;
    case W::Keepalive:
        sendTo(from, W::datagram(W::Keepalive, hd.uid));
        return;
    case W::Probe:
        // The probe payload comes back and goes through the loss and delay switches, like media.
        sendTo(from, W::datagram(W::ProbeReply, hd.uid, payload, plen), 0, true);
        return;
    default:
        break;
    }
    if (!W::isMedia(hd.type))
        return;
    Member sender;
    std::vector<Endpoint> others;
    int echoDelay;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = members.find(from);
        if (it == members.end())
            return;
        sender = it->second;
        // Silence drops the sender's audio only; other media types still pass.
        if (silence && (hd.type == W::AudioRtp || hd.type == W::AudioRtcp))
            return;
        for (const auto &[ep, m] : members)
            if (m.channel == sender.channel && !(ep == from))
                others.push_back(ep);
        echoDelay = echoDelayMs;
    }
    if (sender.channel == W::kEchoChannel) {
        // The participant's own audio, later, as if from another speaker.
        if (hd.type != W::AudioRtp || plen < 12)
            return;
        std::string echo = W::datagram(W::AudioRtp, W::kEchoUid, payload, plen);
        // Bytes 8 to 11 of the RTP header are the SSRC. They are overwritten with kEchoUid so the
        // copy looks like another speaker, and sender.uid lets flush discard it if the member
        // leaves the echo channel.
        W::putU32(reinterpret_cast<uint8_t *>(&echo[W::kHeaderSize + 8]), W::kEchoUid);
        sendTo(from, std::move(echo), echoDelay, true, sender.uid);
        ++forwarded;
        return;
    }
    // The sender's uid is the one it joined with, whatever the header says.
    const std::string out = W::datagram(W::Type(hd.type), sender.uid, payload, plen);
    for (const Endpoint &ep : others) {
        // Each receiver gets its own loss draw, so one may get a datagram that another loses.
        sendTo(ep, out, 0, true);
        ++forwarded;
    }
}
