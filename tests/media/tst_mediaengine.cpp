// Engines against the sandbox's media relay on loopback: what one sends, the
// other sees and hears; refusals, silence and bad packets end in defined
// callbacks.

#include "mediapeer.h"

#include <kemediawire.h>
#include <sandboxmediarelay.h>
#include <sandboxmediateacher.h>

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

using namespace agora::rtc;
namespace W = KeMediaWire;

// Each test gets its own relay and its own peers, so relay settings such as loss, delay, deafness
// and silence never carry over from one test to the next.
class TestMediaEngine : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SandboxMediaRelay> relay;

    // Points every peer at the relay's port, so it is only valid once init() has created and
    // started the relay.
    KeMediaConfig config() const { return MediaPeer::relayConfig(relay->port()); }
    // Returns null if MediaPeer::started fails; callers QVERIFY the pointer before use. A
    // non-empty camera id is registered as a test device, using the id as its name too, and then
    // chosen; with an empty id the peer keeps its default video.
    std::unique_ptr<MediaPeer> peer(const std::string &camera = std::string())
    {
        auto p = MediaPeer::started(config());
        if (p && !camera.empty()) {
            p->engine->devices().addTestDevice(KeMediaDevices::Camera, camera, camera);
            p->chooseVideo(camera);
        }
        return p;
    }
    // Passes on the peer's join status; every test expects 0 here, and the outcome of the join
    // comes later through callbacks.
    static int join(MediaPeer &p, const std::string &channel, unsigned uid) { return p.join(channel, uid); }

private slots:
    // Runs before every test function: a fresh relay on a new port, with a 300 ms echo delay
    // unless a test sets its own.
    void init()
    {
        relay = std::make_unique<SandboxMediaRelay>();
        QVERIFY(relay->start());
        relay->setEchoDelayMs(300);
    }
    // Destroys the relay after each test. Peers are locals of the test function, so they are
    // already gone by then.
    void cleanup() { relay.reset(); }

    void twoEnginesExchangeAudioAndVideo()
    {
        auto a = peer("test:camera:solid:ff0000"); // red
        auto b = peer("test:camera:solid:0000ff"); // blue
        QVERIFY(a && b);
        QCOMPARE(join(*a, "lesson1", 1001), 0);
        QCOMPARE(join(*b, "lesson1", 1002), 0);
        QTRY_VERIFY_WITH_TIMEOUT(a->joined && b->joined, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(a->sawUser(1002) && b->sawUser(1001), 5000);
        // Five decoded frames from each side are required before sampling, so the centre pixel
        // comes from a received picture and not from an empty one.
        QTRY_VERIFY_WITH_TIMEOUT(a->framesOf(1002) >= 5 && b->framesOf(1001) >= 5, 15000);
        // Sampled pixels: each sees the other's colour.
        const QColor seenByA = a->centreOf(1002), seenByB = b->centreOf(1001);
        // The bounds are wide (above 180 against below 70) so colour drift on the way through
        // still passes while red and blue cannot be confused.
        QVERIFY2(seenByA.blue() > 180 && seenByA.red() < 70, qPrintable(seenByA.name()));
        QVERIFY2(seenByB.red() > 180 && seenByB.blue() < 70, qPrintable(seenByB.name()));
        // Levels: the own tone (uid 0) and the other's, measured after the trip.
        QTRY_VERIFY_WITH_TIMEOUT(a->volumeOf(0) > 100 && a->volumeOf(1002) > 100, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(b->volumeOf(1001) > 100, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(a->statsReports > 0, 5000);
        QVERIFY(a->captureFrames > 0);
        // Both peers record that no callback ran on the thread that called the engine.
        QVERIFY(!a->callbackOnCallerThread && !b->callbackOnCallerThread);

        // Leaving ends the stream with the offline callback.
        QCOMPARE(b->engine->leaveChannel(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(b->left.load(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(a->offline(1002), 5000);
        // A's own capture must advance by 8 more frames after the offline callback. This shows
        // that time passed while 1002's frames stayed at most one, the one allowed in flight.
        const int captured = a->captureFrames;
        QTRY_VERIFY_WITH_TIMEOUT(a->captureFrames >= captured + 8, 5000);
        QVERIFY(a->framesAfterOffline[1002] <= 1);
        // After b leaves, the relay lists a alone in the channel.
        QCOMPARE(relay->memberCount("lesson1"), 1);
    }

    void scriptedTeacherIsSeenAndHeard()
    {
        // The scripted teacher joins by itself; the student only joins once the teacher's joined()
        // reports true.
        SandboxMediaTeacher teacher(config(), "KeloThSd299914", 900000506);
        QVERIFY(teacher.start());
        QTRY_VERIFY_WITH_TIMEOUT(teacher.joined(), 5000);
        auto student = peer();
        QVERIFY(student);
        QCOMPARE(join(*student, "KeloThSd299914", 10001399), 0);
        QTRY_VERIFY_WITH_TIMEOUT(student->sawUser(900000506), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(student->framesOf(900000506) >= 10, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(student->volumeOf(900000506) > 100, 10000);
        // The picture moves: a moment later the frame differs.
        const QImage before = student->imageOf(900000506);
        QVERIFY(!before.isNull());
        // Two decoded frames that differ show the teacher's video is live, not a single repeated
        // picture.
        QTRY_VERIFY_WITH_TIMEOUT(student->imageOf(900000506) != before, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(student->imageOf(900000506).pixelColor(0, 0).blue() > 120, 5000); // the blue field
        teacher.stop();
        QTRY_VERIFY_WITH_TIMEOUT(student->offline(900000506), 5000);
    }

    // The receiver's report on 1011 first shows no loss and a grade of 1 to 2. It then shows the
    // relay's induced loss, and the loss drops back once the relay stops dropping packets.
    void audioQualityFollowsLoss()
    {
        auto a = peer();
        auto b = peer();
        QVERIFY(a && b);
        QCOMPARE(join(*a, "lesson5", 1011), 0);
        QCOMPARE(join(*b, "lesson5", 1012), 0);
        // A clean line: reports without loss.
        QTRY_VERIFY_WITH_TIMEOUT(b->qualityOf(1011).reports >= 2, 10000);
        QCOMPARE(b->qualityOf(1011).lost, 0);
        QVERIFY(b->qualityOf(1011).quality >= 1 && b->qualityOf(1011).quality <= 2);
        // One packet in five lost on the way: the receiver's figures show it.
        relay->setLossPercent(20);
        // At 20 % loss the lost count must reach at least 8 and the grade at least 4 before the
        // timeout.
        QTRY_VERIFY_WITH_TIMEOUT(b->qualityOf(1011).lost >= 8 && b->qualityOf(1011).quality >= 4, 10000);
        relay->setLossPercent(0);
        QTRY_VERIFY_WITH_TIMEOUT(b->qualityOf(1011).lost == 0, 10000);
        // The delay figure must stay at least 60 even after loss returns to 0.
        QVERIFY(b->qualityOf(1011).delay >= 60);
    }

    void videoSurvivesLoss()
    {
        // Loss is set before the peers exist, so every packet, including the first frames, crosses
        // the 10 % lossy relay.
        relay->setLossPercent(10);
        auto a = peer();
        auto b = peer("test:camera:solid:ff0000");
        QVERIFY(a && b);
        QCOMPARE(join(*a, "lesson6", 1021), 0);
        QCOMPARE(join(*b, "lesson6", 1022), 0);
        // Pictures whose packets were lost are skipped; the rest still come, whole.
        QTRY_VERIFY_WITH_TIMEOUT(a->framesOf(1022) >= 15, 20000);
        // Even with loss, the frames that do arrive still show the red camera at their centre.
        QVERIFY(a->centreOf(1022).red() > 180);
        QTRY_VERIFY_WITH_TIMEOUT(a->volumeOf(1022) > 100, 10000);
    }

    void refusedKeyIsAnError()
    {
        auto a = peer();
        QVERIFY(a);
        // joinChannel is called directly with a wrong key instead of through join(). The call
        // still returns 0; the refusal arrives only as an error callback.
        QCOMPARE(a->engine->joinChannel("not-the-key", "lesson2", "", 1003), 0);
        // error(code) counts callbacks, so comparing with 1 demands exactly one
        // ERR_INVALID_CHANNEL_KEY.
        QTRY_COMPARE_WITH_TIMEOUT(a->error(ERR_INVALID_CHANNEL_KEY), 1, 5000);
        QVERIFY(!a->joined);
        QCOMPARE(relay->memberCount("lesson2"), 0);
        // A second join afterwards works.
        QCOMPARE(join(*a, "lesson2", 1003), 0);
        QTRY_VERIFY_WITH_TIMEOUT(a->joined.load(), 5000);
    }

    void relayThatNeverAnswers()
    {
        // A deaf relay receives but never answers, so the join and the last-mile probe can only
        // end by timing out.
        relay->setDeaf(true);
        auto a = peer();
        QVERIFY(a);
        QElapsedTimer t;
        t.start();
        QCOMPARE(join(*a, "lesson3", 1004), 0);
        QCOMPARE(a->engine->enableLastmileTest(), 0);
        // Both calls return within a second even though nothing answers.
        QVERIFY(t.elapsed() < 1000); // the caller's thread never waits for the relay
        QTRY_COMPARE_WITH_TIMEOUT(a->error(ERR_TIMEDOUT), 1, 5000);
        // With no replies the last-mile grade ends at QUALITY_DOWN, beside one ERR_TIMEDOUT error.
        QTRY_VERIFY_WITH_TIMEOUT(a->lastLastmile() == QUALITY_DOWN, 5000);
        QVERIFY(!a->joined);
    }

    void lastmileFollowsTheLink_data()
    {
        QTest::addColumn<int>("lossPercent");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("best");
        QTest::addColumn<int>("worst");
        // Each row sets the range the last-mile grade must fall in. A clean loopback must be
        // exactly 1 and total loss exactly 6; the others allow two neighbouring grades.
        QTest::newRow("clean loopback") << 0 << 0 << 1 << 1;
        QTest::newRow("slow") << 0 << 150 << 3 << 4;
        QTest::newRow("lossy and slow") << 10 << 300 << 4 << 5;
        QTest::newRow("all lost") << 100 << 0 << 6 << 6;
    }
    void lastmileFollowsTheLink()
    {
        QFETCH(int, lossPercent);
        QFETCH(int, delayMs);
        QFETCH(int, best);
        QFETCH(int, worst);
        relay->setLossPercent(lossPercent);
        relay->setDelayMs(delayMs); // on the way back
        auto a = peer();
        QVERIFY(a);
        QCOMPARE(a->engine->enableLastmileTest(), 0);
        // The first window may hold probes still in flight; judge the next ones.
        QTRY_VERIFY_WITH_TIMEOUT(a->lastmile.size() >= 3, 8000);
        const int q = a->lastLastmile();
        QVERIFY2(q >= best && q <= worst, qPrintable(QString::number(q)));
        // The probe is switched off before the peer goes out of scope.
        a->engine->disableLastmileTest();
    }

    void echoTestPlaysTheToneBack()
    {
        auto a = peer();
        QVERIFY(a);
        QCOMPARE(a->engine->startEchoTest(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(a->volumeOf(0) > 100, 8000);
        // The tone comes back under kEchoUid, not uid 0, so a level there proves the relay echoed
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(a->volumeOf(W::kEchoUid) > 100, 8000);
        QVERIFY(!a->joined); // the echo test is not a channel
        QCOMPARE(a->engine->stopEchoTest(), 0);
        // Stopping the test removes the peer from the echo channel.
        QTRY_COMPARE_WITH_TIMEOUT(relay->memberCount(W::kEchoChannel), 0, 5000);
    }

    // An echo test that ended takes what the relay still held for it along:
    // the next one, from the same place, hears only its own voice.
    void echoOfAnEndedTestIsNotPlayed()
    {
        // 400 ms of echo delay keeps voice 'a' held at the relay when its sender leaves.
        relay->setEchoDelayMs(400);
        QUdpSocket student;
        QVERIFY(student.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // Talks to the relay directly with wire datagrams, without an engine: header from
        // W::datagram, payload as given.
        auto send = [&](W::Type type, uint32_t uid, const QByteArray &payload) {
            const std::string d = W::datagram(type, uid, payload.constData(), std::size_t(payload.size()));
            student.writeDatagram(d.data(), qint64(d.size()), QHostAddress(QHostAddress::LocalHost), relay->port());
        };
        // Fills 40 bytes with the mark and then overwrites only bytes 0 and 1, so byte 20 of the
        // payload still carries the mark.
        auto voice = [](char mark) {
            QByteArray rtp(40, mark);
            rtp[0] = char(0x80);
            rtp[1] = char(111);
            return rtp;
        };
        QList<char> heard; // the mark of each echo, in order
        bool joined = false;
        // Drains every pending datagram and always returns true, so QTRY can call it as the first
        // half of a condition. Datagrams whose header does not parse are dropped.
        auto read = [&] {
            while (student.hasPendingDatagrams()) {
                const QByteArray d = student.receiveDatagram().data();
                W::Header hd;
                if (!W::readHeader(reinterpret_cast<const uint8_t *>(d.constData()), std::size_t(d.size()), &hd))
                    continue;
                joined = joined || hd.type == W::Joined;
                if (hd.type == W::AudioRtp)
                    heard << d.at(int(W::kHeaderSize) + 20);
            }
            return true;
        };
        const QByteArray channel(W::kEchoChannel);
        // The join payload is only the NUL-terminated channel name.
        send(W::Join, 3001, channel + '\0');
        QTRY_VERIFY_WITH_TIMEOUT(read() && joined, 5000);
        send(W::AudioRtp, 3001, voice('a'));
        // Leaves right after speaking, while 'a' is still inside its 400 ms delay.
        send(W::Leave, 3001, {});
        joined = false;
        // A different uid from the same socket, so the relay sees the same address for the second
        // test.
        send(W::Join, 3002, channel + '\0');
        QTRY_VERIFY_WITH_TIMEOUT(read() && joined, 5000);
        send(W::AudioRtp, 3002, voice('b'));
        QTRY_VERIFY_WITH_TIMEOUT(read() && heard.contains('b'), 5000);
        // Exactly one echo, of 'b': the held 'a' was never delivered to the second session.
        QCOMPARE(heard, QList<char> { 'b' });
    }

    void silencedAudioBringsNoEcho()
    {
        // With silence on, the relay forwards no echo at all.
        relay->setSilence(true);
        auto a = peer();
        QVERIFY(a);
        QCOMPARE(a->engine->startEchoTest(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(a->volumeOf(0) > 100, 8000);
        const int before = int(relay->forwarded());
        // Waits again with the peer confirmed in the echo channel, giving the relay time to
        // forward anything.
        QTRY_VERIFY_WITH_TIMEOUT(a->volumeOf(0) > 100 && relay->memberCount(W::kEchoChannel) == 1, 5000);
        QCOMPARE(a->volumeOf(W::kEchoUid), -1);
        // The forwarded counter did not move, and the echo uid has no level while the own tone is
        // above 100.
        QCOMPARE(int(relay->forwarded()), before);
    }

    void badPacketsLeaveTheStreamRunning()
    {
        auto a = peer("test:camera:solid:00ff00");
        QVERIFY(a);
        QCOMPARE(join(*a, "lesson4", 1005), 0);
        QTRY_VERIFY_WITH_TIMEOUT(a->joined.load(), 5000);
        // A second participant that sends garbage, truncated and reordered RTP.
        QUdpSocket rogue;
        QVERIFY(rogue.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const QHostAddress to = QHostAddress::LocalHost;
        const std::string channel = "lesson4";
        // The rogue builds its own key with channelKey, appends it after the NUL, and joins as
        // 1006 so a sees it as a user.
        const std::string key = SandboxMediaRelay::channelKey(channel, 1006);
        std::string joinBody = channel + std::string(1, '\0') + key;
        const std::string joinMsg = W::datagram(W::Join, 1006, joinBody.data(), joinBody.size());
        rogue.writeDatagram(joinMsg.data(), qint64(joinMsg.size()), to, relay->port());
        QTRY_VERIFY_WITH_TIMEOUT(a->sawUser(1006), 5000);
        auto sendRaw = [&](W::Type type, const QByteArray &payload) {
            const std::string d = W::datagram(type, 1006, payload.constData(), std::size_t(payload.size()));
            rogue.writeDatagram(d.data(), qint64(d.size()), to, relay->port());
        };
        QByteArray rtp(40, '\x5a');
        rtp[0] = char(0x80);
        rtp[1] = char(96);
        for (int i = 0; i < 60; ++i) {
            // Swaps neighbours: i = 0, 1, 2, 3 send sequence numbers 1, 0, 3, 2.
            const int seq = (i % 2) ? i - 1 : i + 1; // reordered pairs
            rtp[2] = char(seq >> 8);
            rtp[3] = char(seq);
            rtp[11] = char(0x06); // ssrc 1006 low byte
            rtp[10] = char(0x03);
            sendRaw(W::VideoRtp, rtp);
            sendRaw(W::AudioRtp, rtp);
            // Lengths 0 to 11 bytes, all shorter than the 12-byte fixed RTP header.
            sendRaw(W::VideoRtp, rtp.left(i % 12)); // truncated
            sendRaw(W::AudioRtcp, QByteArray(i % 20, char(i)));
            // Sizes run from 1 up to 1 + 59·7 = 414 bytes, sent raw with no wire header.
            const QByteArray junk(1 + i * 7 % 900, char(i * 31));
            rogue.writeDatagram(junk, to, relay->port()); // not even our header
        }
        // A well-behaved participant still comes through.
        auto b = peer("test:camera:solid:0000ff");
        QVERIFY(b);
        QCOMPARE(join(*b, "lesson4", 1007), 0);
        // A peer that joins after the flood still gets its blue frames through to a.
        QTRY_VERIFY_WITH_TIMEOUT(a->framesOf(1007) >= 5, 15000);
        QVERIFY(a->centreOf(1007).blue() > 180);
    }

    void cameraGoneWhileInUse()
    {
        auto a = peer();
        QVERIFY(a);
        a->chooseVideo("test:camera");
        QCOMPARE(a->engine->startPreview(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(a->captureFrames > 3, 5000);
        // cameraReady must read 1 before the camera is pulled.
        QTRY_COMPARE_WITH_TIMEOUT(a->cameraReady.load(), 1, 5000);
        a->engine->devices().removeTestDevice("test:camera");
        // Removing the device in use produces exactly one ERR_VDM_CAMERA_NOT_AUTHORIZED.
        QTRY_COMPARE_WITH_TIMEOUT(a->error(ERR_VDM_CAMERA_NOT_AUTHORIZED), 1, 5000);
        const int frames = a->captureFrames;
        // The engine keeps working: the last-mile probe still reports.
        QCOMPARE(a->engine->enableLastmileTest(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(a->lastmile.size() >= 2, 5000);
        // Capture stops, allowing one frame in flight, and the camera is gone from the device
        // list.
        QVERIFY(a->captureFrames <= frames + 1);
        QVERIFY(!a->engine->devices().contains(KeMediaDevices::Camera, "test:camera"));
    }

    void failedInitialisationOffersNoDevices()
    {
        // The engine is created with new and ended by release(true), not by delete.
        KeGstEngine *engine = new KeGstEngine(config());
        agora::rtc::RtcEngineContext context; // no event handler: refused
        QCOMPARE(engine->initialize(context), -ERR_NOT_INITIALIZED);
        // p starts non-null so the check can show queryInterface wrote nullptr on refusal.
        void *p = reinterpret_cast<void *>(1);
        QCOMPARE(engine->queryInterface(AGORA_IID_VIDEO_DEVICE_MANAGER, &p), -ERR_NOT_INITIALIZED);
        QVERIFY(p == nullptr);
        // After the refused initialize, each call shown returns -ERR_NOT_INITIALIZED.
        QCOMPARE(engine->joinChannel("", "x", "", 1), -ERR_NOT_INITIALIZED);
        QCOMPARE(engine->setParameters("{}"), -ERR_NOT_INITIALIZED);
        engine->release(true);
    }
};

QTEST_GUILESS_MAIN(TestMediaEngine)
#include "tst_mediaengine.moc"
