#pragma once

// Way B: the live-room SDK as the classroom calls it. Every asynchronous call
// ends in exactly one of its two callbacks, on the SDK's own thread (no
// answer from the relay within the time-out is an error, code ERR_TIMEOUT).

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ilive {

void *iliveMalloc(std::size_t size);
void iliveFree(void *p);
std::size_t iliveStrLen(const char *text);
void iliveMemCpy(void *dst, const void *src, std::size_t size);

// A text owned by the SDK's allocator.
class String
{
public:
    String() = default;
    String(const char *text);
    String(const std::string &text)
        : String(text.c_str())
    { }
    String(const String &other)
        : String(other.c_str())
    { }
    String &operator=(const String &other);
    ~String();
    const char *c_str() const { return m_text ? m_text : ""; }
    std::size_t size() const { return m_size; }
    bool operator==(const String &other) const { return std::string(c_str()) == other.c_str(); }

private:
    char *m_text = nullptr;
    std::size_t m_size = 0;
};

template<typename A, typename B> using Pair = std::pair<A, B>;
template<typename T> using Vector = std::vector<T>;

typedef void (*iliveSucCallback)(void *data);
typedef void (*iliveErrCallback)(int code, const char *desc, void *data);

enum E_ErrorCode {
    NO_ERR = 0,
    ERR_NOT_LOGIN = 8001,
    ERR_ALREADY_EXIST = 8002,
    ERR_INVALID_PARAM = 8003,
    ERR_NOT_READY = 8004,
    ERR_TIMEOUT = 8005,
    ERR_SIGNATURE = 8006,
};

enum E_ColorFormat {
    COLOR_FORMAT_I420 = 0,
    COLOR_FORMAT_RGB24 = 8, // three bytes a pixel: blue, green, red
};

enum E_VideoSrc {
    VIDEO_SRC_TYPE_NONE = 0,
    VIDEO_SRC_TYPE_CAMERA = 1,
    VIDEO_SRC_TYPE_SCREEN = 2,
};

enum E_Rotate { ROTATE_0 = 0, ROTATE_90 = 1, ROTATE_180 = 2, ROTATE_270 = 3 };

struct iLiveRoomOption
{
    uint32_t roomId = 0;
    String controlRole; // "LiveMaster"
    String authBuffer; // empty
    bool autoCamera = false;
    bool autoMic = false;
};

struct LiveVideoFrameDesc
{
    E_ColorFormat colorFormat = COLOR_FORMAT_RGB24;
    uint32_t width = 0;
    uint32_t height = 0;
    bool externalData = true;
    E_VideoSrc srcType = VIDEO_SRC_TYPE_SCREEN;
    E_Rotate rotate = ROTATE_0;
};

struct LiveVideoFrame
{
    String identifier;
    LiveVideoFrameDesc desc;
    const uint8_t *data = nullptr;
    uint32_t dataSize = 0;
    uint64_t timeStamp = 0;
};

class iLive
{
public:
    virtual ~iLive() = default;
    // identifier "<user id>|<seconds>"; the signature the platform issued for it.
    virtual void login(
        const char *identifier, const char *userSig, iliveSucCallback suc, iliveErrCallback err, void *data)
        = 0;
    virtual void logout(iliveSucCallback suc, iliveErrCallback err, void *data) = 0;
    virtual void createRoom(const iLiveRoomOption &option, iliveSucCallback suc, iliveErrCallback err, void *data) = 0;
    virtual void quitRoom(iliveSucCallback suc, iliveErrCallback err, void *data) = 0;

    // Pairs of device id and name; 0 on success.
    virtual int getSpeakerList(Vector<Pair<String, String>> &list) = 0;
    virtual int getMicList(Vector<Pair<String, String>> &list) = 0;
    virtual void openSpeaker(const String &id, iliveSucCallback suc, iliveErrCallback err, void *data) = 0;
    virtual void openMic(const String &id, iliveSucCallback suc, iliveErrCallback err, void *data) = 0;
    virtual void closeMic(iliveSucCallback suc, iliveErrCallback err, void *data) = 0;

    virtual void openExternalCapture(iliveSucCallback suc, iliveErrCallback err, void *data) = 0;
    virtual void closeExternalCapture(iliveSucCallback suc, iliveErrCallback err, void *data) = 0;
    virtual int fillExternalCaptureFrame(const LiveVideoFrame &frame) = 0;
};

// The process's SDK object, on the run configuration beside the program.
iLive *GetILive();

} // namespace ilive

namespace agora {
namespace media {
class IVideoFrameObserver;
}
} // namespace agora
// The pictures of the room's other participants reach this observer, as way
// A's do (null stops them). Only for an SDK object of ours.
void keSetLiveVideoObserver(ilive::iLive *sdk, agora::media::IVideoFrameObserver *observer);

class KeGstEngine;
// An SDK object over an engine of its own (tests give the configuration).
struct KeMediaConfig;
ilive::iLive *keCreateLiveSdk(const KeMediaConfig &config);
void keDestroyLiveSdk(ilive::iLive *sdk);
