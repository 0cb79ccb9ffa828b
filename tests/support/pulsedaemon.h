#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private PulseAudio daemon for one test: its own runtime folder and
// socket, a null sink "lesson" (the default speaker, whose monitor records
// what is played) and a source "tone" that hears a 440 Hz tone (the default
// microphone; a null sink's monitor underneath, so it gives its first
// samples about 2 s late and then in bursts, unlike a sound card: good for
// what reaches the other side, not for timing). Started and stopped by the
// test; programs reach it through PULSE_SERVER.
class PulseDaemon
{
public:
    static constexpr const char *kSink = "lesson";
    static constexpr const char *kSource = "tone";
    static constexpr int kSourceHertz = 440;
    static constexpr int kRate = 48000; // what the recordings hold: mono, signed 16-bit

    PulseDaemon();
    ~PulseDaemon();

    // Whether the daemon and its tools are installed (scripts/setup installs them).
    static bool installed();
    // Starts the daemon and waits until it takes connections. Without a
    // microphone its only sources are the sinks' monitors, as on a desktop
    // with speakers and no microphone.
    bool start(QString *why = nullptr, bool microphone = true);
    void stop();
    bool running() const;
    // "unix:<runtime folder>/native"
    QString server() const;
    // An address in a folder of its own where no daemon ever answers: the
    // desktop without a sound server.
    QString noServer() const;

    // PULSE_SERVER for this process and the programs it starts (restored by
    // the destructor).
    void exportServer(const QString &address);

    // Records the sink's monitor until stopRecording(), which returns the samples.
    bool startRecording();
    QByteArray stopRecording();
    // Samples recorded so far (the recording goes on).
    QByteArray recorded();
    // When the recording first held sound (ms since the epoch, as the
    // samples arrived), 0 before.
    qint64 firstSoundAt() const { return m_firstSoundAt; }
    // Runs a client command of the daemon (pactl arguments); true on success.
    bool pactl(const QStringList &arguments, QByteArray *output = nullptr) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_recorder;
    QByteArray m_samples;
    qint64 m_firstSoundAt = 0;
    QByteArray m_oldServer;
    bool m_exported = false;
};
