#pragma once

#include <cstdint>
#include <memory>
#include <string>

class KeGstEngine;
struct KeMediaConfig;

// The scripted teacher of a demo lesson's media channel: joins it with the
// key the key service would issue and publishes a test camera (a moving
// picture) and a test tone.
class SandboxMediaTeacher
{
public:
    // config: the relay and test devices (the teacher always uses test sources).
    SandboxMediaTeacher(const KeMediaConfig &config, const std::string &channel, uint32_t uid);
    ~SandboxMediaTeacher();
    bool start();
    void stop();
    bool joined() const;

    struct Handler;

private:
    KeGstEngine *m_engine = nullptr;
    std::unique_ptr<Handler> m_handler;
    std::string m_channel;
    uint32_t m_uid;
};
