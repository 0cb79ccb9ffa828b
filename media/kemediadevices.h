#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;

// The machine's cameras, microphones and speakers from GStreamer's device
// monitor, plus the test sources when the run configuration enables them.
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

    // testDevices: a test camera (a moving pattern), a test microphone (a
    // tone) and a silent test speaker join the lists.
    explicit KeMediaDevices(bool testDevices);
    ~KeMediaDevices();
    KeMediaDevices(const KeMediaDevices &) = delete;
    KeMediaDevices &operator=(const KeMediaDevices &) = delete;

    std::vector<Device> list(Kind kind) const;
    bool contains(Kind kind, const std::string &id) const;

    // A new element for the device (floating ref), null when the id is unknown
    // or the element cannot be made. An empty id takes the first device.
    GstElement *createElement(Kind kind, const std::string &id) const;

    // Test sources beyond the default ones, e.g. "test:camera:solid:ff0000"
    // (a plain colour), or a second device under a name already listed.
    void addTestDevice(Kind kind, const std::string &id, const std::string &name);
    // The device is unplugged: it leaves the list and its users hear of it.
    void removeTestDevice(const std::string &id);

    // Ids of devices gone since the last call (unplugged test devices and
    // devices the monitor saw leave).
    std::vector<std::string> takeRemoved();

private:
    struct Monitor;
    std::unique_ptr<Monitor> m_monitor;
    mutable std::mutex m_mutex;
    std::vector<std::pair<Kind, Device>> m_testDevices;
    std::vector<std::string> m_removed;
};
