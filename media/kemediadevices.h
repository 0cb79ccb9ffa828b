#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;

// The machine's cameras, microphones and speakers from GStreamer's device
// providers, plus the test sources when the run configuration enables them.
// Audio devices come from the desktop's sound server when one answers
// (PulseAudio, which PipeWire also serves), from ALSA when none does.
// Thread-safe: the UI thread lists, the engine thread opens.
class KeMediaDevices
{
public:
    enum Kind { Camera = 1, Speaker = 2, Microphone = 3 };
    struct Device
    {
        std::string id;
        std::string name;
        bool test = false;
    };
    // Where audio goes and comes from.
    enum class AudioSystem { None, SoundServer, Alsa };

    // testDevices: a test camera (a moving pattern), a test microphone (a
    // tone) and a silent test speaker join the lists.
    explicit KeMediaDevices(bool testDevices);
    ~KeMediaDevices();
    KeMediaDevices(const KeMediaDevices &) = delete;
    KeMediaDevices &operator=(const KeMediaDevices &) = delete;

    // The desktop's default device of a kind comes first.
    std::vector<Device> list(Kind kind) const;
    bool contains(Kind kind, const std::string &id) const;
    AudioSystem audioSystem() const { return m_audioSystem; }

    // A new element for the device (floating ref), null when the id is unknown
    // or the element cannot be made. An empty id takes the first device.
    GstElement *createElement(Kind kind, const std::string &id) const;

    // Test sources beyond the default ones, e.g. "test:camera:solid:ff0000"
    // (a plain colour), "test:microphone:tone:660" (a tone of that many
    // hertz), or a second device under a name already listed.
    void addTestDevice(Kind kind, const std::string &id, const std::string &name);
    // The device is unplugged: it leaves the list and its users hear of it.
    void removeTestDevice(const std::string &id);

    // Ids of devices gone since the last call (unplugged test devices and
    // devices the providers no longer list). The providers' lists are
    // compared at most every pollInterval.
    std::vector<std::string> takeRemoved();
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

private:
    struct Providers;
    std::unique_ptr<Providers> m_providers;
    AudioSystem m_audioSystem = AudioSystem::None;
    mutable std::mutex m_mutex;
    std::vector<std::pair<Kind, Device>> m_testDevices;
    std::vector<std::string> m_removed;
    std::map<std::string, bool> m_seen; // provider device ids at the last comparison
    std::chrono::steady_clock::time_point m_lastPoll;
    std::chrono::milliseconds m_pollInterval { 500 };
};
