#pragma once

// The datagrams between an engine and the media relay: an 8-byte header
// (magic "KM", version, type, the sender's or subject's uid big-endian) and
// a payload. Media payloads are whole RTP or RTCP packets.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace KeMediaWire {

constexpr uint8_t kMagic0 = 'K';
constexpr uint8_t kMagic1 = 'M';
constexpr uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kMaxDatagram = 65507;

// The relay's echo channel plays a participant's audio back to it under this uid.
constexpr uint32_t kEchoUid = 0x7fff0e0e;
constexpr const char *kEchoChannel = "__echo__";

enum Type : uint8_t {
    Join = 1, // payload: channel '\0' key
    Joined = 2, // uid: the joiner
    Refused = 3, // payload: reason text
    Leave = 4,
    UserJoined = 5, // uid: the other participant
    UserOffline = 6, // uid: the other participant; payload: one byte reason
    Keepalive = 7,
    AudioRtp = 10,
    AudioRtcp = 11,
    VideoRtp = 12,
    VideoRtcp = 13,
    Probe = 20, // payload: 4-byte sequence + 8-byte send time (opaque to the relay)
    ProbeReply = 21, // the probe's payload, back
};

inline bool isMedia(uint8_t type)
{
    return type >= AudioRtp && type <= VideoRtcp;
}

inline void putU32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline uint32_t getU32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void writeHeader(uint8_t *out, Type type, uint32_t uid)
{
    out[0] = kMagic0;
    out[1] = kMagic1;
    out[2] = kVersion;
    out[3] = type;
    putU32(out + 4, uid);
}

struct Header
{
    uint8_t type = 0;
    uint32_t uid = 0;
};

// False for anything that is not one of our datagrams.
inline bool readHeader(const uint8_t *data, std::size_t size, Header *header)
{
    if (size < kHeaderSize || data[0] != kMagic0 || data[1] != kMagic1 || data[2] != kVersion)
        return false;
    header->type = data[3];
    header->uid = getU32(data + 4);
    return true;
}

inline std::string datagram(Type type, uint32_t uid, const void *payload = nullptr, std::size_t size = 0)
{
    std::string out(kHeaderSize + size, '\0');
    writeHeader(reinterpret_cast<uint8_t *>(&out[0]), type, uid);
    if (size)
        std::copy_n(static_cast<const char *>(payload), size, &out[kHeaderSize]);
    return out;
}

} // namespace KeMediaWire
