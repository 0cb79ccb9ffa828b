// The engine on a desktop with a sound server and on one without: a private
// PulseAudio daemon with a null sink, whose monitor records what the engine
// plays, and an address where no daemon answers. Either way the scripted
// teacher's moving picture and voice arrive and our microphone reaches the
// teacher; with the daemon the teacher's tone is heard at the sink, and
// without one nothing grows while the engine keeps asking for devices.
#include "mediapeer.h"

#include <kemediawire.h>
#include <pulsedaemon.h>
#include <sandboxmediarelay.h>
#include <sandboxmediateacher.h>
#include <toneanalysis.h>

#include <QDir>
#include <QtTest>

#include <gst/gst.h>

#include <atomic>
#include <memory>

using namespace agora::rtc;
namespace W = KeMediaWire;

namespace {

const uint32_t kTeacher = 900000506;
const uint32_t kStudent = 10001399;

int openFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// GStreamer's criticals (a message read as the wrong type, say) fail the test.
std::atomic<int> g_criticals { 0 };
void countCritical(const gchar *domain, GLogLevelFlags, const gchar *message, gpointer)
{
    ++g_criticals;
    qWarning("%s: %s", domain ? domain : "", message);
}

} // namespace

class TestMediaSoundServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PulseDaemon> daemon;
    std::unique_ptr<SandboxMediaRelay> relay;

    // The row's desktop: the daemon running, or no sound server at all.
    void desktop(bool soundServer)
    {
        if (soundServer && !PulseDaemon::installed())
            QSKIP("pulseaudio, pactl and parec are not installed (scripts/setup installs them)");
        daemon = std::make_unique<PulseDaemon>();
        if (soundServer) {
            QString why;
            QVERIFY2(daemon->start(&why), qPrintable(why));
        }
        daemon->exportServer(soundServer ? daemon->server() : daemon->noServer());
    }
    KeMediaConfig config() const { return MediaPeer::relayConfig(relay->port()); }
    std::unique_ptr<MediaPeer> student() { return MediaPeer::started(config()); }
    static int join(MediaPeer &p, const std::string &channel, unsigned uid) { return p.join(channel, uid); }

private slots:
    void initTestCase() { g_log_set_handler("GStreamer", G_LOG_LEVEL_CRITICAL, countCritical, nullptr); }
    void init()
    {
        g_criticals = 0;
        relay = std::make_unique<SandboxMediaRelay>();
        QVERIFY(relay->start());
        relay->setEchoDelayMs(300);
    }
    void cleanup()
    {
        relay.reset();
        daemon.reset();
        QCOMPARE(g_criticals.load(), 0);
    }

    void lessonSeenAndHeard_data()
    {
        QTest::addColumn<bool>("soundServer");
        QTest::newRow("pulseaudio daemon with a null sink") << true;
        QTest::newRow("no sound server") << false;
    }
    void lessonSeenAndHeard()
    {
        QFETCH(bool, soundServer);
        desktop(soundServer);
        SandboxMediaTeacher teacher(config(), "KeloThSd299914", kTeacher);
        QVERIFY(teacher.start());
        QTRY_VERIFY_WITH_TIMEOUT(teacher.joined(), 5000);
        auto s = student();
        QVERIFY(s);
        const KeMediaDevices &devices = s->engine->devices();
        QCOMPARE(devices.audioSystem() == KeMediaDevices::AudioSystem::SoundServer, soundServer);
        if (soundServer) {
            // The desktop's defaults come first; a sink's monitor is no microphone.
            QCOMPARE(QString::fromStdString(devices.list(KeMediaDevices::Speaker).front().id),
                QLatin1String(PulseDaemon::kSink));
            const auto mics = devices.list(KeMediaDevices::Microphone);
            QCOMPARE(QString::fromStdString(mics.front().id), QLatin1String(PulseDaemon::kSource));
            for (const auto &mic : mics)
                QVERIFY2(mic.id.find(".monitor") == std::string::npos, mic.id.c_str());
            QVERIFY(daemon->startRecording());
        }
        // Our voice is the test microphone's tone either way: the daemon's
        // microphone gives its first samples late and then in bursts.
        QCOMPARE(s->chooseMicrophone("test:microphone"), 0);
        QCOMPARE(join(*s, "KeloThSd299914", kStudent), 0);

        // The teacher's moving picture.
        QTRY_VERIFY_WITH_TIMEOUT(s->framesOf(kTeacher) >= 10, 15000);
        const QImage before = s->imageOf(kTeacher);
        QVERIFY(!before.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(s->imageOf(kTeacher) != before, 5000);
        // The teacher's voice, as the engine measured it, and our microphone's
        // tone at the teacher.
        QTRY_VERIFY_WITH_TIMEOUT(s->volumeOf(kTeacher) > 100, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(teacher.volumeFrom(kStudent) > 100, 10000);
        QCOMPARE(s->error(ERR_ADM_PLAYOUT_FAILED) + s->error(ERR_ADM_RECORD_FAILED), 0);
        if (!soundServer)
            return;
        // What the sound server played: the teacher's tone, loud enough, at
        // its pitch, and not our own.
        QTRY_VERIFY_WITH_TIMEOUT(ToneAnalysis::audibleSeconds(daemon->recorded(), PulseDaemon::kRate) >= 2.0, 15000);
        const QByteArray sound = daemon->stopRecording();
        const double rms = ToneAnalysis::rms(sound);
        const double hertz = ToneAnalysis::zeroCrossingHertz(sound, PulseDaemon::kRate);
        QVERIFY2(rms > 0.03, qPrintable(QString::number(rms)));
        QVERIFY2(qAbs(hertz - SandboxMediaTeacher::kToneHertz) < SandboxMediaTeacher::kToneHertz * 0.05,
            qPrintable(QString::number(hertz)));
        const double teacherTone = ToneAnalysis::powerAt(sound, PulseDaemon::kRate, SandboxMediaTeacher::kToneHertz);
        const double ourTone = ToneAnalysis::powerAt(sound, PulseDaemon::kRate, PulseDaemon::kSourceHertz);
        QVERIFY2(teacherTone > 20 * ourTone, qPrintable(QStringLiteral("%1 %2").arg(teacherTone).arg(ourTone)));
    }

    // The echo test plays back as long as it runs, and a new one starts
    // with nothing of the last.
    void echoPlaysWholeAndNothingStale_data() { lessonSeenAndHeard_data(); }
    void echoPlaysWholeAndNothingStale()
    {
        QFETCH(bool, soundServer);
        desktop(soundServer);
        relay->setEchoDelayMs(1500);
        auto s = student();
        QVERIFY(s);
        // Two voices, one per test: what the second test plays back must be
        // the second voice only.
        s->engine->devices().addTestDevice(KeMediaDevices::Microphone, "test:microphone:tone:300", "low");
        s->engine->devices().addTestDevice(KeMediaDevices::Microphone, "test:microphone:tone:1000", "high");
        QCOMPARE(s->chooseMicrophone("test:microphone:tone:300"), 0);
        if (soundServer)
            QVERIFY(daemon->startRecording());
        QCOMPARE(s->engine->startEchoTest(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(s->volumeOf(W::kEchoUid) > 100, 8000);
        if (soundServer) {
            // Played on and on, not a moment and then silence.
            QTRY_VERIFY_WITH_TIMEOUT(
                ToneAnalysis::audibleSeconds(daemon->recorded(), PulseDaemon::kRate) >= 3.0, 15000);
            const QByteArray first = daemon->stopRecording();
            QVERIFY(ToneAnalysis::powerAt(first, PulseDaemon::kRate, 300) > 0.01);
        }
        // Stopped while the relay still holds 1.5 s of the first voice;
        // started again at once with the other one.
        const uint64_t forwardedBefore = relay->forwarded();
        QCOMPARE(s->engine->stopEchoTest(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(relay->memberCount(W::kEchoChannel), 0, 5000);
        QCOMPARE(s->chooseMicrophone("test:microphone:tone:1000"), 0);
        if (soundServer)
            QVERIFY(daemon->startRecording());
        QCOMPARE(s->engine->startEchoTest(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(relay->forwarded() > forwardedBefore + 100, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(s->volumeOf(W::kEchoUid) > 100, 8000);
        if (!soundServer)
            return;
        QTRY_VERIFY_WITH_TIMEOUT(ToneAnalysis::audibleSeconds(daemon->recorded(), PulseDaemon::kRate) >= 1.0, 15000);
        const QByteArray second = daemon->stopRecording();
        const double stale = ToneAnalysis::powerAt(second, PulseDaemon::kRate, 300);
        const double fresh = ToneAnalysis::powerAt(second, PulseDaemon::kRate, 1000);
        QVERIFY2(fresh > 0.01 && stale < fresh / 100, qPrintable(QStringLiteral("%1 %2").arg(stale).arg(fresh)));
    }

    // Asking for devices over and over, as the engine and the device test do
    // all lesson long, opens nothing that stays open, with or without a
    // sound server.
    void devicesAskedAgainLeaveNothingOpen_data() { lessonSeenAndHeard_data(); }
    void devicesAskedAgainLeaveNothingOpen()
    {
        QFETCH(bool, soundServer);
        desktop(soundServer);
        KeMediaDevices devices(true);
        devices.setPollInterval(std::chrono::milliseconds(0));
        devices.list(KeMediaDevices::Speaker); // first use: what stays open for good
        const int files = openFiles();
        for (int i = 0; i < 100; ++i) {
            for (KeMediaDevices::Kind kind :
                { KeMediaDevices::Camera, KeMediaDevices::Microphone, KeMediaDevices::Speaker })
                devices.list(kind);
            devices.takeRemoved();
            if (GstElement *sink = devices.createElement(KeMediaDevices::Speaker, std::string()))
                gst_object_unref(gst_object_ref_sink(sink));
        }
        QCOMPARE(openFiles(), files);
    }

    // Devices that come and go while the engine runs: the one that left is
    // reported gone, one that came is not, and no message is read as another
    // kind.
    void soundServerDevicesComeAndGo()
    {
        desktop(true);
        KeMediaDevices devices(false);
        devices.setPollInterval(std::chrono::milliseconds(0));
        QByteArray index;
        QVERIFY(daemon->pactl({ "load-module", "module-null-sink", "sink_name=headset" }, &index));
        QTRY_VERIFY_WITH_TIMEOUT(devices.contains(KeMediaDevices::Speaker, "headset"), 5000);
        QVERIFY(devices.takeRemoved().empty());
        QVERIFY(daemon->pactl({ "unload-module", QString::fromLatin1(index.trimmed()) }));
        QTRY_VERIFY_WITH_TIMEOUT(!devices.contains(KeMediaDevices::Speaker, "headset"), 5000);
        QStringList gone;
        for (const std::string &id : devices.takeRemoved())
            gone << QString::fromStdString(id);
        QCOMPARE(gone, QStringList { QStringLiteral("headset") });
        QCOMPARE(g_criticals.load(), 0);
    }

    // A lesson without speaker or microphone tells its caller so, once.
    void noSpeakerNoMicrophoneIsTold()
    {
        desktop(false);
        KeMediaConfig c = config();
        c.testDevices = false;
        MediaPeer p(c);
        QCOMPARE(p.init(), 0);
        if (!p.engine->devices().list(KeMediaDevices::Speaker).empty())
            QSKIP("this machine has a sound card");
        p.engine->enableAudio();
        QCOMPARE(join(p, "lesson8", 1031), 0);
        QTRY_VERIFY_WITH_TIMEOUT(p.joined.load(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(p.error(ERR_ADM_PLAYOUT_FAILED), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(p.error(ERR_ADM_RECORD_FAILED), 1, 5000);
        // Still once after the engine went round its checks many times.
        const int stats = p.statsReports;
        QTRY_VERIFY_WITH_TIMEOUT(p.statsReports >= stats + 3, 5000);
        QCOMPARE(p.error(ERR_ADM_PLAYOUT_FAILED), 1);
        QCOMPARE(p.error(ERR_ADM_RECORD_FAILED), 1);
    }
};

QTEST_GUILESS_MAIN(TestMediaSoundServer)
#include "tst_mediasoundserver.moc"
