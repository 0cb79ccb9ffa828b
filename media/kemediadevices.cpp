/*
 * Lists cameras, microphones and speakers from GStreamer device providers, adds test devices,
 * builds an element for a chosen id, and reports devices that left. The constructor starts the
 * providers once and records every id in m_seen. list, contains and createElement query the
 * running providers afresh on each call. takeRemoved compares a fresh query with m_seen at most
 * once per poll interval. Test devices live in m_testDevices under m_mutex and are always listed
 * after the real ones.
 */
#include "kemediadevices.h"

#include "kegstinit.h"
#include "kemedialog.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstring>

namespace {

const char *deviceClass(KeMediaDevices::Kind kind)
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

// Compared with each factory's object name to choose the single audio provider.
constexpr const char *kSoundServerProvider = "pulsedeviceprovider";
constexpr const char *kAlsaProvider = "alsadeviceprovider";

// A stable id for a device: the sound server's own name for its sinks and
// sources, else its path where the provider gives one, its name otherwise.
std::string deviceId(GstDevice *device)
{
    std::string id;
    // internal-name is read only where the device's class declares it.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
        gchar *name = nullptr;
        g_object_get(device, "internal-name", &name, nullptr);
        id = name ? name : "";
        g_free(name);
    }
    if (!id.empty())
        return id;
    if (GstStructure *props = gst_device_get_properties(device)) {
        // The first key present wins, in this order.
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

bool boolProperty(GstDevice *device, const char *key)
{
    // A missing structure or key reads as false.
    gboolean value = FALSE;
    if (GstStructure *props = gst_device_get_properties(device)) {
        gst_structure_get_boolean(props, key, &value);
        gst_structure_free(props);
    }
    return value;
}

// A sink's monitor is listed among the sources; it is no microphone.
bool isMonitor(GstDevice *device)
{
    bool monitor = false;
    if (GstStructure *props = gst_device_get_properties(device)) {
        const gchar *cls = gst_structure_get_string(props, "device.class");
        monitor = cls && std::strcmp(cls, "monitor") == 0;
        gst_structure_free(props);
    }
    return monitor;
}

// Test sources are made from a description; the id says which.
GstElement *testElement(KeMediaDevices::Kind kind, const std::string &id)
{
    std::string description;
    if (kind == KeMediaDevices::Camera) {
        const std::string solid = "test:camera:solid:";
        // A camera id that starts with "test:camera:solid:" has the rest of its id appended to
        // "0xff" as the foreground colour; any other camera id gets the moving ball.
        if (id.rfind(solid, 0) == 0)
            description
                = "videotestsrc is-live=true pattern=solid-color foreground-color=0xff" + id.substr(solid.size());
        else
            description = "videotestsrc is-live=true pattern=ball motion=wavy background-color=0xff2a5caa "
                          "foreground-color=0xffffd24a";
    } else if (kind == KeMediaDevices::Microphone) {
        const std::string tone = "test:microphone:tone:";
        // "test:microphone:tone:880" plays 880 Hz. Text that atoi reads as 0, or any value under
        // 20, becomes 20, and other microphone ids play 440.
        const int hertz = id.rfind(tone, 0) == 0 ? std::max(20, std::atoi(id.c_str() + tone.size())) : 440;
        description = "audiotestsrc is-live=true wave=sine freq=" + std::to_string(hertz) + " volume=0.5";
    } else {
        // Every speaker id becomes a sink that discards samples, paced by sync=true.
        description = "fakesink sync=true async=false";
    }
    GError *error = nullptr;
    // The error is only freed; whatever gst_parse_launch returned, null included, goes back to the
    // caller.
    GstElement *element = gst_parse_launch(description.c_str(), &error);
    if (error)
        g_error_free(error);
    return element;
}

} // namespace

// The providers we started and list from. A provider that does not start is
// never asked again: asking one that is not running probes afresh each time,
// and the sound server's probe leaves its connection behind whenever no
// server answers (a pipe and a memory file per call).
struct KeMediaDevices::Providers
{
    // Only started providers are stored here, and each one is stopped and unreffed on destruction.
    std::vector<GstDeviceProvider *> video;
    GstDeviceProvider *audio = nullptr; // the sound server's or ALSA's

    ~Providers()
    {
        for (GstDeviceProvider *p : all()) {
            gst_device_provider_stop(p);
            gst_object_unref(p);
        }
    }
    std::vector<GstDeviceProvider *> all() const
    {
        std::vector<GstDeviceProvider *> out = video;
        if (audio)
            out.push_back(audio);
        return out;
    }
    // Devices of the kind, each with a reference; the default ones first.
    std::vector<GstDevice *> devices(KeMediaDevices::Kind kind) const
    {
        std::vector<GstDevice *> out;
        const std::vector<GstDeviceProvider *> from
            = kind == KeMediaDevices::Camera ? video : std::vector<GstDeviceProvider *> { audio };
        for (GstDeviceProvider *p : from) {
            if (!p)
                continue;
            GList *list = gst_device_provider_get_devices(p);
            for (GList *l = list; l; l = l->next) {
                GstDevice *device = GST_DEVICE(l->data);
                if (gst_device_has_classes(device, deviceClass(kind))
                    && !(kind == KeMediaDevices::Microphone && isMonitor(device)))
                    out.push_back(GST_DEVICE(gst_object_ref(device)));
            }
            g_list_free_full(list, gst_object_unref);
        }
        // A stable partition keeps provider order among the defaults and among the rest.
        std::stable_partition(
            out.begin(), out.end(), [](GstDevice *device) { return boolProperty(device, "is-default"); });
        return out;
    }
};

KeMediaDevices::KeMediaDevices(bool testDevices)
    : m_providers(std::make_unique<Providers>())
{
    if (testDevices) {
        m_testDevices.push_back({ Camera, { "test:camera", "Kelo Test Camera", true } });
        m_testDevices.push_back({ Microphone, { "test:microphone", "Kelo Test Microphone", true } });
        m_testDevices.push_back({ Speaker, { "test:speaker", "Kelo Test Speaker", true } });
    }
    if (!KeGst::init())
        return;
    // Factories of marginal rank and above.
    GList *factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_MARGINAL);
    GstDeviceProvider *alsa = nullptr;
    for (GList *l = factories; l; l = l->next) {
        auto *factory = GST_DEVICE_PROVIDER_FACTORY(l->data);
        // Any audio class counts as audio. Other factories are kept only when they offer
        // Video/Source.
        const bool audio = gst_device_provider_factory_has_classes(factory, "Audio");
        if (!audio && !gst_device_provider_factory_has_classes(factory, "Video/Source"))
            continue;
        const char *name = GST_OBJECT_NAME(factory);
        const bool server = std::strcmp(name, kSoundServerProvider) == 0;
        const bool isAlsa = std::strcmp(name, kAlsaProvider) == 0;
        if (audio && !server && !isAlsa)
            continue; // audio comes from the sound server or ALSA, nobody else
        GstDeviceProvider *provider = gst_device_provider_factory_get(factory);
        if (!provider)
            continue;
        // ALSA is kept unstarted here and started below only if no sound server started.
        if (isAlsa) {
            alsa = provider; // only when no sound server answers
            continue;
        }
        // A provider that fails to start is released, so it is never asked again.
        if (!gst_device_provider_start(provider)) {
            if (server)
                KeMediaLog::once("sound-server", QStringLiteral("no sound server answers"), true);
            gst_object_unref(provider);
            continue;
        }
        if (server) {
            m_providers->audio = provider;
            m_audioSystem = AudioSystem::SoundServer;
        } else {
            m_providers->video.push_back(provider);
        }
    }
    gst_plugin_feature_list_free(factories);
    if (alsa) {
        // If a sound server started, or ALSA fails to start, the ALSA provider is dropped.
        if (!m_providers->audio && gst_device_provider_start(alsa)) {
            m_providers->audio = alsa;
            m_audioSystem = AudioSystem::Alsa;
        } else {
            gst_object_unref(alsa);
        }
    }
    switch (m_audioSystem) {
    case AudioSystem::SoundServer:
        KeMediaLog::once("audio", QStringLiteral("audio through the sound server"));
        break;
    case AudioSystem::Alsa:
        KeMediaLog::once("audio", QStringLiteral("no sound server: audio through ALSA"));
        break;
    case AudioSystem::None:
        KeMediaLog::once("audio", QStringLiteral("no sound server and no ALSA: no audio device"), true);
        break;
    }
    // Records every id present at start; this is the baseline for takeRemoved.
    for (Kind kind : { Camera, Microphone, Speaker })
        for (GstDevice *device : m_providers->devices(kind)) {
            m_seen[deviceId(device)] = true;
            gst_object_unref(device);
        }
    m_lastPoll = std::chrono::steady_clock::now();
}

KeMediaDevices::~KeMediaDevices() = default;

std::vector<KeMediaDevices::Device> KeMediaDevices::list(Kind kind) const
{
    std::vector<Device> out;
    // Real devices come first, in devices() order with defaults leading, and marked not test. The
    // providers are queried outside m_mutex.
    for (GstDevice *device : m_providers->devices(kind)) {
        gchar *name = gst_device_get_display_name(device);
        out.push_back({ deviceId(device), name ? name : "", false });
        g_free(name);
        gst_object_unref(device);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto &[k, device] : m_testDevices)
        if (k == kind)
            out.push_back(device);
    return out;
}

bool KeMediaDevices::contains(Kind kind, const std::string &id) const
{
    // Relists from the providers on each call.
    const std::vector<Device> devices = list(kind);
    return std::any_of(devices.begin(), devices.end(), [&](const Device &d) { return d.id == id; });
}

GstElement *KeMediaDevices::createElement(Kind kind, const std::string &id) const
{
    const std::vector<Device> devices = list(kind);
    // An empty id picks the first listed device, a default one if there is one; with no devices
    // the result is null.
    auto it = id.empty() ? devices.begin()
                         : std::find_if(devices.begin(), devices.end(), [&](const Device &d) { return d.id == id; });
    if (it == devices.end())
        return nullptr;
    if (it->test)
        return testElement(kind, it->id);
    GstElement *element = nullptr;
    // Matches by id against a fresh query, so a device gone since list() gives null. Every
    // reference is dropped, the matching one only after its element is made.
    for (GstDevice *device : m_providers->devices(kind)) {
        if (!element && deviceId(device) == it->id)
            element = gst_device_create_element(device, nullptr);
        gst_object_unref(device);
    }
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
    // Only ids that were actually removed are queued; an unknown id changes nothing.
    if (m_testDevices.size() != before)
        m_removed.push_back(id);
}

std::vector<std::string> KeMediaDevices::takeRemoved()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    out.swap(m_removed);
    const auto now = std::chrono::steady_clock::now();
    // Test ids removed since the last call are returned every time. Provider devices are polled
    // only once per m_pollInterval.
    if (now - m_lastPoll < m_pollInterval)
        return out;
    m_lastPoll = now;
    // Compared by id, so a device the provider only updated (a new default,
    // say) is not taken for one that left.
    std::map<std::string, bool> present;
    for (Kind kind : { Camera, Microphone, Speaker })
        for (GstDevice *device : m_providers->devices(kind)) {
            present[deviceId(device)] = true;
            gst_object_unref(device);
        }
    // An id counts as gone when it was in the last snapshot and is missing now.
    for (const auto &entry : m_seen)
        if (!present.count(entry.first))
            out.push_back(entry.first);
    // The fresh snapshot becomes the baseline, so each departure is reported once.
    m_seen.swap(present);
    return out;
}
