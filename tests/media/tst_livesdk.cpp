// Way B as the classroom calls it: every asynchronous call ends in exactly one
// callback, on another thread, also when the relay never answers; pushed
// frames reach the other participants like a camera's.

#include "mediapeer.h"

#include <ilivesdk.h>
#include <sandboxmediarelay.h>

#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// One call's outcome, written from the SDK's thread.
struct Outcome
{
    std::mutex mutex;
    int successes = 0;
    int errors = 0;
    int code = 0;
    bool onCallerThread = false;
    // Captured when the Outcome is made on the test thread; ok and fail compare the SDK's thread
    // against it.
    QThread *caller = QThread::currentThread();

    static void ok(void *data)
    {
        // data is the pointer passed as the last argument of the SDK call.
        auto *o = static_cast<Outcome *>(data);
        std::lock_guard<std::mutex> lock(o->mutex);
        ++o->successes;
        o->onCallerThread |= QThread::currentThread() == o->caller;
    }
    static void fail(int code, const char *, void *data)
    {
        auto *o = static_cast<Outcome *>(data);
        std::lock_guard<std::mutex> lock(o->mutex);
        ++o->errors;
        // Keeps the last failure's code. It stays 0 on success, which matches the 0 in the
        // createRoom rows.
        o->code = code;
        o->onCallerThread |= QThread::currentThread() == o->caller;
    }
    // Successes and errors together, so a test can wait for exactly one answer of either kind.
    int total()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return successes + errors;
    }
};

} // namespace

class TestLiveSdk : public QObject
{
    Q_OBJECT

private:
    // Recreated for each test function by init() and removed by cleanup().
    std::unique_ptr<SandboxMediaRelay> relay;

    KeMediaConfig config() const { return MediaPeer::relayConfig(relay->port()); }
    struct Sdk
    {
        ilive::iLive *p;
        // keDestroyLiveSdk runs when the Sdk leaves scope.
        ~Sdk() { keDestroyLiveSdk(p); }
        ilive::iLive *operator->() const { return p; }
    };

private slots:
    void init()
    {
        relay = std::make_unique<SandboxMediaRelay>();
        QVERIFY(relay->start());
    }
    void cleanup() { relay.reset(); }

    void createRoom_data()
    {
        QTest::addColumn<bool>("goodSignature");
        QTest::addColumn<bool>("relayAnswers");
        QTest::addColumn<int>("code"); // 0: success
        QTest::newRow("success") << true << true << 0;
        QTest::newRow("signature refused") << false << true << int(ilive::ERR_SIGNATURE);
        QTest::newRow("no answer") << true << false << int(ilive::ERR_TIMEOUT);
    }
    void createRoom()
    {
        QFETCH(bool, goodSignature);
        QFETCH(bool, relayAnswers);
        QFETCH(int, code);
        // In the no-answer row the relay stays silent, and the SDK must report ERR_TIMEOUT on its
        // own.
        relay->setDeaf(!relayAnswers);
        Sdk sdk { keCreateLiveSdk(config()) };
        const std::string identifier = "10001399|1700000000";
        // A signature the relay did not issue.
        const std::string sig = goodSignature ? SandboxMediaRelay::userSig(identifier) : std::string("forged");
        Outcome login;
        sdk->login(identifier.c_str(), sig.c_str(), Outcome::ok, Outcome::fail, &login);
        QTRY_COMPARE(login.total(), 1);
        // Login must succeed in every row; the signature and the relay only decide createRoom's
        // outcome.
        QCOMPARE(login.successes, 1);

        Outcome created;
        ilive::iLiveRoomOption option;
        option.roomId = 299914;
        option.controlRole = "LiveMaster";
        sdk->createRoom(option, Outcome::ok, Outcome::fail, &created);
        // Five seconds leaves room for the 1500 ms join time-out from relayConfig.
        QTRY_COMPARE_WITH_TIMEOUT(created.total(), 1, 5000);
        QCOMPARE(created.successes, code == 0 ? 1 : 0);
        QCOMPARE(created.code, code);
        QVERIFY(!created.onCallerThread && !login.onCallerThread);
        // The room's channel on the relay is "ilive_" followed by the room id.
        QCOMPARE(relay->memberCount("ilive_299914"), code == 0 ? 1 : 0);

        Outcome quit;
        sdk->quitRoom(Outcome::ok, Outcome::fail, &quit);
        QTRY_COMPARE_WITH_TIMEOUT(quit.total(), 1, 5000);
        QCOMPARE(quit.successes, code == 0 ? 1 : 0); // not in a room: an error, not silence
        // The relay must also drop the member, not only the SDK.
        QTRY_COMPARE(relay->memberCount("ilive_299914"), 0);
        QCOMPARE(created.total(), 1); // one answer, never a second one later
    }

    void callsOutOfOrderAreErrors()
    {
        Sdk sdk { keCreateLiveSdk(config()) };
        Outcome created, loggedOut, badLogin;
        ilive::iLiveRoomOption option;
        option.roomId = 5;
        // The three calls are issued together, without waiting for each other's answers.
        sdk->createRoom(option, Outcome::ok, Outcome::fail, &created); // not logged in
        sdk->logout(Outcome::ok, Outcome::fail, &loggedOut);
        sdk->login("", "", Outcome::ok, Outcome::fail, &badLogin);
        // Each call must answer exactly once, so the sum reaches 3 and stays there.
        QTRY_COMPARE(created.total() + loggedOut.total() + badLogin.total(), 3);
        QCOMPARE(created.code, int(ilive::ERR_NOT_LOGIN));
        QCOMPARE(loggedOut.code, int(ilive::ERR_NOT_LOGIN));
        QCOMPARE(badLogin.code, int(ilive::ERR_INVALID_PARAM));
    }

    void devicesAndPushedFrames()
    {
        Sdk sdk { keCreateLiveSdk(config()) };
        ilive::Vector<ilive::Pair<ilive::String, ilive::String>> speakers, mics;
        QCOMPARE(sdk->getSpeakerList(speakers), 0);
        QCOMPARE(sdk->getMicList(mics), 0);
        // The test devices provide exactly one speaker.
        QCOMPARE(speakers.size(), std::size_t(1));
        QCOMPARE(QString(mics.front().second.c_str()), QStringLiteral("Kelo Test Microphone"));

        const std::string identifier = "10001399|1700000001";
        const std::string sig = SandboxMediaRelay::userSig(identifier);
        Outcome login, created, capture, mic;
        sdk->login(identifier.c_str(), sig.c_str(), Outcome::ok, Outcome::fail, &login);
        QTRY_COMPARE(login.total(), 1);
        ilive::iLiveRoomOption option;
        option.roomId = 299915;
        sdk->createRoom(option, Outcome::ok, Outcome::fail, &created);
        QTRY_COMPARE_WITH_TIMEOUT(created.successes, 1, 5000);
        sdk->openExternalCapture(Outcome::ok, Outcome::fail, &capture);
        // Opens the microphone by the id that getMicList returned.
        sdk->openMic(mics.front().first, Outcome::ok, Outcome::fail, &mic);
        QTRY_COMPARE(capture.successes + mic.successes, 2);

        // The teacher's side of the room: a way-A engine in the same channel.
        MediaPeer teacher(config());
        QCOMPARE(teacher.init(), 0);
        teacher.engine->enableAudio();
        teacher.engine->enableVideo();
        teacher.engine->setParameters(R"({"che.audio.volume_indication":{"interval":200}})");
        // This token is the teacher's identifier and its userSig joined by a newline, not the
        // channelKey that MediaPeer::join uses.
        const std::string key = "900000506|1\n" + SandboxMediaRelay::userSig("900000506|1");
        QCOMPARE(teacher.engine->joinChannel(key.c_str(), "ilive_299915", "", 900000506), 0);
        QTRY_VERIFY_WITH_TIMEOUT(teacher.joined.load(), 5000);

        // Frames as the classroom pushes them: turned half a turn, blue-green-red.
        const int w = 320, h = 240;
        // Every pixel has the same colour, so the half turn leaves the picture unchanged and the
        // centre check tests colour alone.
        std::vector<uint8_t> pixels(std::size_t(w) * h * 3);
        for (std::size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = 0; // blue
            pixels[i + 1] = 200; // green
            pixels[i + 2] = 230; // red: a yellow picture
        }
        ilive::LiveVideoFrame frame;
        frame.identifier = "10001399";
        frame.desc.colorFormat = ilive::COLOR_FORMAT_RGB24;
        frame.desc.width = w;
        frame.desc.height = h;
        frame.desc.externalData = true;
        frame.desc.srcType = ilive::VIDEO_SRC_TYPE_SCREEN;
        frame.desc.rotate = ilive::ROTATE_180;
        frame.data = pixels.data();
        frame.dataSize = uint32_t(pixels.size());
        // Pushing may fail at first; retrying until NO_ERR waits for the external source to accept
        // frames.
        QTRY_VERIFY_WITH_TIMEOUT(sdk->fillExternalCaptureFrame(frame) == ilive::NO_ERR, 5000);
        int pushed = 0;
        // Each poll pushes another frame and then checks whether the teacher has rendered three
        // under uid 10001399.
        QTRY_VERIFY_WITH_TIMEOUT(
            (sdk->fillExternalCaptureFrame(frame), ++pushed, teacher.framesOf(10001399) >= 3), 15000);
        const QColor seen = teacher.centreOf(10001399);
        // Loose bounds around (230,200,0) allow for encoding and conversion shifts while still
        // telling yellow apart from other colours.
        QVERIFY2(seen.red() > 180 && seen.green() > 150 && seen.blue() < 80, qPrintable(seen.name()));
        // The test microphone must reach the teacher above volume 100.
        QTRY_VERIFY_WITH_TIMEOUT(teacher.volumeOf(10001399) > 100, 10000); // the open microphone

        // Malformed frames are refused, not sent.
        ilive::LiveVideoFrame bad = frame;
        // 7 bytes is not the w*h*3 bytes an RGB24 frame of this size needs.
        bad.dataSize = 7;
        QCOMPARE(sdk->fillExternalCaptureFrame(bad), int(ilive::ERR_INVALID_PARAM));
        bad = frame;
        // The data is still RGB24-sized, but the declared format is I420.
        bad.desc.colorFormat = ilive::COLOR_FORMAT_I420;
        QCOMPARE(sdk->fillExternalCaptureFrame(bad), int(ilive::ERR_INVALID_PARAM));
    }

    // A participant with the external source open that sends no pictures (a
    // camera switched off, a listener) still receives the others' pictures.
    void silentExternalSourceStillReceives()
    {
        // Counts only the teacher's frames, as rendered on the student's side.
        struct Seen : agora::media::IVideoFrameObserver
        {
            std::atomic<int> frames { 0 };
            bool onCaptureVideoFrame(VideoFrame &) override { return true; }
            bool onRenderVideoFrame(unsigned int uid, VideoFrame &) override
            {
                if (uid == 900000506)
                    ++frames;
                return true;
            }
        } seen;
        Sdk sdk { keCreateLiveSdk(config()) };
        keSetLiveVideoObserver(sdk.p, &seen);
        const std::string identifier = "10001399|1700000002";
        const std::string sig = SandboxMediaRelay::userSig(identifier);
        Outcome login, created, capture;
        sdk->login(identifier.c_str(), sig.c_str(), Outcome::ok, Outcome::fail, &login);
        QTRY_COMPARE(login.total(), 1);
        ilive::iLiveRoomOption option;
        option.roomId = 299916;
        sdk->createRoom(option, Outcome::ok, Outcome::fail, &created);
        QTRY_COMPARE_WITH_TIMEOUT(created.successes, 1, 5000);
        sdk->openExternalCapture(Outcome::ok, Outcome::fail, &capture);
        QTRY_COMPARE(capture.successes, 1);

        MediaPeer teacher(config());
        QCOMPARE(teacher.init(), 0);
        // The teacher sends video only.
        teacher.engine->enableVideo();
        const std::string key = "900000506|1\n" + SandboxMediaRelay::userSig("900000506|1");
        QCOMPARE(teacher.engine->joinChannel(key.c_str(), "ilive_299916", "", 900000506), 0);
        // The student, sending nothing, must still receive at least five of the teacher's frames.
        QTRY_VERIFY_WITH_TIMEOUT(seen.frames.load() >= 5, 15000);
        // The open but silent source must send the teacher nothing.
        QCOMPARE(teacher.framesOf(10001399), 0);
        // Detaching before the scope ends keeps the SDK from calling into seen after the test
        // body.
        keSetLiveVideoObserver(sdk.p, nullptr);
    }
};

QTEST_GUILESS_MAIN(TestLiveSdk)
#include "tst_livesdk.moc"
