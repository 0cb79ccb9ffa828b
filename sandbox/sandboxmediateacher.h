#pragma once

#include <cstdint>
#include <memory>
#include <string>

class KeGstEngine;
struct KeMediaConfig;

// The scripted teacher of a demo lesson's media channel: joins it with the
// key the key service would issue (in a way-B room, "ilive_<room>", with the
// signature the signature service would issue for its uid) and publishes a
// test camera (a moving picture) and a test tone.
class SandboxMediaTeacher
{
public:
    // The teacher's voice: a tone apart from the test microphone's 440 Hz, so
    // that what a speaker plays can be told from what a microphone picked up.
    static constexpr int kToneHertz = 660;

    // config: the relay and test devices (the teacher always uses test sources).
    SandboxMediaTeacher(const KeMediaConfig &config, const std::string &channel, uint32_t uid);
    ~SandboxMediaTeacher();
    bool start();
    void stop();
    bool joined() const;
    // Switches the camera off and on: off, the channel gets no pictures.
    void setCamera(bool on);
    // Every picture of this uid that reached the teacher (the classroom's own camera).
    int framesFrom(uint32_t uid) const;
    // Loudest level heard from this uid (0..255); -1 when nothing was heard.
    int volumeFrom(uint32_t uid) const;

    struct Handler;

private:
    KeGstEngine *m_engine = nullptr;
    std::unique_ptr<Handler> m_handler;
    std::string m_channel;
    uint32_t m_uid;
};
