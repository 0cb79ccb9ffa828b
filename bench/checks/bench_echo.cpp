// The device test's echo as the student hears it, on a desktop with a sound
// server: a private PulseAudio daemon whose null sink's monitor records what
// is played; the student speaks into the engine's test microphone. The device test is the real
// one (KeDeviceTesting on the real engine) against the sandbox's relay with
// its echo delay of 10 s: the student speaks for the 10 s of "开始测试",
// listens for 10 s more, and answers; then "听不到，重新检测" and a new test,
// whose first seconds must not play the old one. Prints the seconds of echo
// at the sink (goal: at least 9 of 10) and the seconds of stale echo after
// the new start (goal: none).
// Usage: bench_echo [seconds of speaking and of listening, default 10] [folder to keep the
// recordings in, as raw mono signed 16-bit samples at 48 kHz]

#include <kedevicetesting.h>
#include <kegstengine.h>
#include <kemediaconfig.h>
#include <pulsedaemon.h>
#include <sandboxmediarelay.h>
#include <toneanalysis.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : 10;
    if (!PulseDaemon::installed()) {
        std::fprintf(stderr, "pulseaudio, pactl and parec are needed (scripts/setup installs them)\n");
        return 1;
    }
    PulseDaemon daemon;
    QString why;
    if (!daemon.start(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    daemon.exportServer(daemon.server());
    SandboxMediaRelay relay;
    if (!relay.start())
        return 1;
    relay.setEchoDelayMs(seconds * 1000);
    KeDeviceTesting::setEngineFactory([&relay] {
        KeMediaConfig config;
        config.relayHost = QStringLiteral("127.0.0.1");
        config.relayPort = relay.port();
        config.testDevices = true;
        return new KeGstEngine(config);
    });
    KeDeviceTesting test;
    // The engine's test microphone, a tone that starts at once: the
    // daemon's own microphone gives its first samples two seconds late.
    test.setRecorderDevice(QStringLiteral("Kelo Test Microphone"));
    const int rate = PulseDaemon::kRate;

    // The sink is recorded from before the press: while the student speaks
    // it plays nothing, so all it plays is the echo.
    daemon.startRecording();
    if (!QTest::qWaitFor([&] { return !daemon.recorded().isEmpty(); }, 10000)) {
        std::fprintf(stderr, "bench_echo: the sound server's sink recorded nothing\n");
        return 1;
    }
    // "开始测试（10s）": speaking; then listening until "听到了" or "听不到".
    test.startOrStopAudioTest(true);
    QTest::qWait(2 * seconds * 1000);
    // "听不到，重新检测", and at once the test again: its first moments.
    test.startOrStopAudioTest(false);
    const QByteArray heard = daemon.stopRecording();
    daemon.startRecording();
    if (!QTest::qWaitFor([&] { return !daemon.recorded().isEmpty(); }, 10000)) {
        std::fprintf(stderr, "bench_echo: the sound server's sink recorded nothing\n");
        return 1;
    }
    test.startOrStopAudioTest(true);
    QTest::qWait((seconds - 1) * 1000);
    test.startOrStopAudioTest(false);
    const QByteArray stale = daemon.stopRecording();

    if (argc > 2) {
        for (const auto &[name, samples] :
            { std::pair<const char *, QByteArray> { "echo.raw", heard }, { "stale.raw", stale } }) {
            QFile file(QDir(QString::fromLocal8Bit(argv[2])).filePath(QLatin1String(name)));
            if (file.open(QIODevice::WriteOnly))
                file.write(samples);
        }
    }
    const double echo = ToneAnalysis::audibleSeconds(heard, rate);
    const double old = ToneAnalysis::audibleSeconds(stale, rate);
    std::printf("echo at the sink: %.1f s of %d s (goal: at least %.0f s), %.0f Hz, rms %.3f\n", echo, seconds,
        seconds * 0.9, ToneAnalysis::zeroCrossingHertz(heard, rate), ToneAnalysis::rms(heard));
    std::printf("stale echo in the first %d s after 重新检测: %.1f s (goal: none)\n", seconds - 1, old);
    return echo >= seconds * 0.9 && old == 0 ? 0 : 2;
}
