#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The media service on loopback: participants join channels by name and each
// one's RTP and RTCP goes to the others; an echo channel plays a participant's
// audio back after a delay; last-mile probes are answered. Fault switches make
// it lose, delay or silence packets, or stop answering at all. Runs on its
// own thread.
class SandboxMediaRelay
{
public:
    SandboxMediaRelay();
    ~SandboxMediaRelay();

    // 127.0.0.1:port, 0 picks a free port. False when it cannot bind.
    bool start(uint16_t port = 0);
    void stop();
    uint16_t port() const;

    // The channel key the key service issues and the relay checks.
    static std::string channelKey(const std::string &channel, uint32_t uid);
    // The signature the signature service issues for a way-B identifier.
    static std::string userSig(const std::string &identifier);

    void setLossPercent(int percent); // media and probe replies
    void setDelayMs(int ms); // added to everything the relay sends
    void setSilence(bool on); // audio is not forwarded
    void setDeaf(bool on); // nothing is answered or forwarded
    void setEchoDelayMs(int ms); // default 10000
    void setMemberTimeoutMs(int ms); // a silent participant is dropped after this (default 4000)

    int memberCount(const std::string &channel) const;
    uint64_t forwarded() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
