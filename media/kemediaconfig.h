#pragma once

#include <QString>

// Where the engine finds the relay and whether test devices join the lists.
// Read from the run configuration "Dezed.dll", group "Media":
//   relay = "host:port"       the media relay (loopback in the sandbox)
//   testDevices = 1           offer a test camera, microphone and speaker
struct KeMediaConfig
{
    QString relayHost;
    quint16 relayPort = 0;
    bool testDevices = false;
    int joinTimeoutMs = 5000; // no answer from the relay within this: an error
    int keepaliveMs = 1000; // keepalives to the relay while in a channel
    int lastmileIntervalMs = 2000; // one last-mile report this often while the probe runs
    int statsIntervalMs = 2000; // call statistics and audio quality this often

    bool hasRelay() const { return !relayHost.isEmpty() && relayPort != 0; }
    static KeMediaConfig load(const QString &runConfigurationFile);
    // "Dezed.dll" beside the program.
    static KeMediaConfig fromProgramDirectory();
};
