#include "kemediadevices.h"

#include "kegstinit.h"

#include <gst/gst.h>

#include <algorithm>

namespace {

const char *monitorClass(KeMediaDevices::Kind kind)
{
    switch (kind) {
    case KeMediaDevices::Camera:
        return "Video/Source";
    case KeMediaDevices::Microphone:
        return "Audio/Source";
    case KeMediaDevices::Speaker:
        return "Audio/Sink";
    }
    return "";
}

// A stable id for a device: its path where the provider gives one, its name otherwise.
std::string deviceId(GstDevice *device)
{
    std::string id;
    if (GstStructure *props = gst_device_get_properties(device)) {
        for (const char *key : { "device.path", "api.v4l2.path", "object.path", "alsa.id", "device.string" }) {
            if (const gchar *v = gst_structure_get_string(props, key)) {
                id = v;
                break;
            }
        }
        gst_structure_free(props);
    }
    if (id.empty()) {
        gchar *name = gst_device_get_display_name(device);
        id = name ? name : "";
        g_free(name);
    }
    return id;
}

// Test sources are made from a description; the id says which.
GstElement *testElement(KeMediaDevices::Kind kind, const std::string &id)
{
    std::string description;
    if (kind == KeMediaDevices::Camera) {
        const std::string solid = "test:camera:solid:";
        if (id.rfind(solid, 0) == 0)
            description
                = "videotestsrc is-live=true pattern=solid-color foreground-color=0xff" + id.substr(solid.size());
        else
            description = "videotestsrc is-live=true pattern=ball motion=wavy background-color=0xff2a5caa "
                          "foreground-color=0xffffd24a";
    } else if (kind == KeMediaDevices::Microphone) {
        description = "audiotestsrc is-live=true wave=sine freq=440 volume=0.5";
    } else {
        description = "fakesink sync=true async=false";
    }
    GError *error = nullptr;
    GstElement *element = gst_parse_launch(description.c_str(), &error);
    if (error)
        g_error_free(error);
    return element;
}

} // namespace

struct KeMediaDevices::Monitor
{
    GstDeviceMonitor *monitor = nullptr;
    GstBus *bus = nullptr;
    std::vector<std::pair<std::string, std::string>> known; // class, id: seen by the monitor
};

KeMediaDevices::KeMediaDevices(bool testDevices)
    : m_monitor(std::make_unique<Monitor>())
{
    if (testDevices) {
        m_testDevices.push_back({ Camera, { "test:camera", "Kelo Test Camera", true } });
        m_testDevices.push_back({ Microphone, { "test:microphone", "Kelo Test Microphone", true } });
        m_testDevices.push_back({ Speaker, { "test:speaker", "Kelo Test Speaker", true } });
    }
    if (!KeGst::init())
        return;
    m_monitor->monitor = gst_device_monitor_new();
    for (Kind kind : { Camera, Microphone, Speaker })
        gst_device_monitor_add_filter(m_monitor->monitor, monitorClass(kind), nullptr);
    // Started so that devices leaving are seen; a machine without providers
    // simply lists nothing.
    if (gst_device_monitor_start(m_monitor->monitor))
        m_monitor->bus = gst_device_monitor_get_bus(m_monitor->monitor);
}

KeMediaDevices::~KeMediaDevices()
{
    if (m_monitor->monitor) {
        if (m_monitor->bus) {
            gst_device_monitor_stop(m_monitor->monitor);
            gst_object_unref(m_monitor->bus);
        }
        gst_object_unref(m_monitor->monitor);
    }
}

std::vector<KeMediaDevices::Device> KeMediaDevices::list(Kind kind) const
{
    std::vector<Device> out;
    if (m_monitor->monitor) {
        GList *devices = gst_device_monitor_get_devices(m_monitor->monitor);
        for (GList *l = devices; l; l = l->next) {
            GstDevice *device = GST_DEVICE(l->data);
            if (gst_device_has_classes(device, monitorClass(kind))) {
                gchar *name = gst_device_get_display_name(device);
                out.push_back({ deviceId(device), name ? name : "", false });
                g_free(name);
            }
        }
        g_list_free_full(devices, gst_object_unref);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto &[k, device] : m_testDevices)
        if (k == kind)
            out.push_back(device);
    return out;
}

bool KeMediaDevices::contains(Kind kind, const std::string &id) const
{
    const std::vector<Device> devices = list(kind);
    return std::any_of(devices.begin(), devices.end(), [&](const Device &d) { return d.id == id; });
}

GstElement *KeMediaDevices::createElement(Kind kind, const std::string &id) const
{
    const std::vector<Device> devices = list(kind);
    auto it = id.empty() ? devices.begin()
                         : std::find_if(devices.begin(), devices.end(), [&](const Device &d) { return d.id == id; });
    if (it == devices.end())
        return nullptr;
    if (it->test)
        return testElement(kind, it->id);
    GstElement *element = nullptr;
    GList *all = gst_device_monitor_get_devices(m_monitor->monitor);
    for (GList *l = all; l && !element; l = l->next) {
        GstDevice *device = GST_DEVICE(l->data);
        if (gst_device_has_classes(device, monitorClass(kind)) && deviceId(device) == it->id)
            element = gst_device_create_element(device, nullptr);
    }
    g_list_free_full(all, gst_object_unref);
    return element;
}

void KeMediaDevices::addTestDevice(Kind kind, const std::string &id, const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_testDevices.push_back({ kind, { id, name, true } });
}

void KeMediaDevices::removeTestDevice(const std::string &id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto before = m_testDevices.size();
    m_testDevices.erase(std::remove_if(m_testDevices.begin(), m_testDevices.end(),
                            [&](const auto &entry) { return entry.second.id == id; }),
        m_testDevices.end());
    if (m_testDevices.size() != before)
        m_removed.push_back(id);
}

std::vector<std::string> KeMediaDevices::takeRemoved()
{
    std::vector<std::string> out;
    if (m_monitor->bus) {
        while (GstMessage *message = gst_bus_pop_filtered(m_monitor->bus, GST_MESSAGE_DEVICE_REMOVED)) {
            GstDevice *device = nullptr;
            gst_message_parse_device_removed(message, &device);
            if (device) {
                out.push_back(deviceId(device));
                gst_object_unref(device);
            }
            gst_message_unref(message);
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    out.insert(out.end(), m_removed.begin(), m_removed.end());
    m_removed.clear();
    return out;
}
