// The lesson's audio/video controller on SDK stand-ins that answer at once,
// late or never; its key and signature requests against the sandbox's real
// services; the camera surface, the frame hand-over with the placeholder,
// way A's frame observer and the video tiles.
#include "mediafakes.h"

#include <agoraengineeventhandler.h>
#include <agorapacketobserver.h>
#include <cameracapture.h>
#include <externalcallchanncel.h>
#include <keroomhttpclient.h>
#include <operationchannel.h>
#include <processingachannel.h>
#include <studentdata.h>
#include <temporaryparameter.h>
#include <videorender.h>

#include <accountservice.h>
#include <sandboxmediarelay.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QPainter>
#include <QVideoSurfaceFormat>
#include <QtTest>

#include <memory>

using KeRoom::KeHttpClient;

Q_DECLARE_METATYPE(FakeLive::Answer)
Q_DECLARE_METATYPE(FakeRtcEngine::Leave)

namespace {

const QString kLesson = QStringLiteral("299914");
const QString kStudent = QStringLiteral("10001399");
const QString kTeacher = QStringLiteral("900000506");

// A picture red in its upper half and blue in its lower half.
QImage redOverBlue(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return image;
}

bool reddish(QRgb c)
{
    return qRed(c) > 200 && qBlue(c) < 60;
}
bool bluish(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 60;
}

// The picture way B would show for a pushed frame: the pixels back in order
// (the frame came turned half round) and read as blue, green, red.
QImage shownByWayB(const FakeLive::Frame &f)
{
    QImage image(f.width, f.height, QImage::Format_RGB888);
    const int pixels = f.width * f.height;
    const auto *src = reinterpret_cast<const uchar *>(f.data.constData());
    for (int i = 0; i < pixels; ++i) {
        const uchar *p = src + std::size_t(pixels - 1 - i) * 3;
        image.setPixel(i % f.width, i / f.width, qRgb(p[2], p[1], p[0]));
    }
    return image;
}

} // namespace

class TestClassroomMedia : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void routeSequences_data();
    void routeSequences();
    void burstOfChangesEndsOnTheLatestRoute();
    void lateAnswerDoesNotEndAnotherWait();
    void statusStep();
    void muteBeforeTheOwnEntry_data();
    void muteBeforeTheOwnEntry();
    void signatureAndKeyRequests_data();
    void signatureAndKeyRequests();
    void engineEventsReachTheRoomStateOnTheUiThread();
    void facadePassesSignalsOn();

    void cameraFramesStandUpright_data();
    void cameraFramesStandUpright();
    void handOverAndPlaceholderTiming();
    void cameraOffSendsNothingToWayB();
    void observerReadsEachPlaneWithItsStride();
    void videoTile();

private:
    std::unique_ptr<OperationChannel> makeChannel();
    void wayB(); // the room moved to way B

    TestEnv m_env;
    SandboxServer m_sandbox;
    std::string m_token;
    StudentData m_data;
    TemporaryParameter m_room;
    FakeRtcEngine *m_engine = nullptr; // owned by the channel
    std::unique_ptr<FakeLive> m_live;
    std::unique_ptr<OperationChannel> m_channel;
};

void TestClassroomMedia::initTestCase()
{
    Q_INIT_RESOURCE(classroommedia);
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    KeHttpClient::setConfigFolder(m_env.appDir());
    KeHttpClient::instance()->setTimeouts(3000, 400, 5000);
    m_token = m_sandbox.accounts().issueToken();
}

void TestClassroomMedia::init()
{
    StudentData::RequestValues &values = StudentData::requestValues();
    values.token = QString::fromStdString(m_token);
    values.apiVersion = QStringLiteral("2.4");
    values.appVersion = QStringLiteral("6.08.01.131");
    m_data = StudentData();
    m_data.m_lessonId = kLesson;
    m_data.m_teacher.m_userId = kTeacher;
    Student student;
    student.m_userId = kStudent;
    m_data.m_studentList << student;
    m_data.m_selfStudent.m_userId = kTeacher; // the room identity
    m_data.m_qqSign = QStringLiteral("launch-sign");
    m_room = TemporaryParameter();
    m_live = std::make_unique<FakeLive>();
    m_channel = makeChannel();
}

void TestClassroomMedia::cleanup()
{
    m_channel.reset();
    m_live.reset();
}

std::unique_ptr<OperationChannel> TestClassroomMedia::makeChannel()
{
    m_engine = new FakeRtcEngine;
    auto channel = std::make_unique<OperationChannel>(m_engine, m_live.get(), &m_data, &m_room, false);
    channel->setWaitTimeoutMs(300);
    return channel;
}

void TestClassroomMedia::wayB()
{
    m_room.m_supplier = QStringLiteral("2");
    m_channel->changeChanncel();
}

void TestClassroomMedia::routeSequences_data()
{
    QTest::addColumn<FakeLive::Answer>("answer");
    QTest::addColumn<FakeRtcEngine::Leave>("leave");
    QTest::newRow("answered") << FakeLive::Answer::Now << FakeRtcEngine::Leave::Answer;
    QTest::newRow("never answered") << FakeLive::Answer::Never << FakeRtcEngine::Leave::Never;
    QTest::newRow("answered too late") << FakeLive::Answer::Hold << FakeRtcEngine::Leave::Never;
}

// A → B → A: every step is taken whether or not the SDKs answer; a missing
// answer costs the time-out, nothing else.
void TestClassroomMedia::routeSequences()
{
    QFETCH(FakeLive::Answer, answer);
    QFETCH(FakeRtcEngine::Leave, leave);
    for (const char *kind : { "login", "create", "quit" })
        m_live->mode[QString::fromLatin1(kind)] = answer;
    m_engine->leaveMode = leave;
    QSignalSpy finished(m_channel.get(), &OperationChannel::sigAisleFinish);
    QSignalSpy created(m_channel.get(), &OperationChannel::sigCreateClassroom);

    m_channel->initChannelStatus();
    QCOMPARE(m_engine->count(QStringLiteral("join KeloThSd299914 10001399 ")), 1);
    QVERIFY(m_channel->wayAActive());
    QVERIFY(m_channel->isReady());
    QCOMPARE(finished.count(), 0); // the lesson start raises no route-finished

    wayB();
    QVERIFY(!m_channel->wayAActive());
    QCOMPARE(m_engine->count(QStringLiteral("leave")), 1);
    QCOMPARE(m_live->count(QStringLiteral("create 299914 LiveMaster")), 1);
    QVERIFY(m_live->calls.contains(QStringLiteral("openExternal")));
    QCOMPARE(m_channel->inWayBRoom(), answer == FakeLive::Answer::Now);
    QCOMPARE(finished.count(), 1);

    m_room.m_supplier = QStringLiteral("1");
    m_channel->changeChanncel();
    QVERIFY(m_channel->wayAActive());
    QVERIFY(!m_channel->inWayBRoom());
    QCOMPARE(m_live->count(QStringLiteral("quit")), 1);
    QVERIFY(m_live->calls.contains(QStringLiteral("closeExternal")));
    QVERIFY(!m_channel->placeholderRunning());
    QCOMPARE(m_engine->count(QStringLiteral("join KeloThSd299914 10001399 ")), 2);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(created.count(), answer == FakeLive::Answer::Now ? 1 : 0);

    if (answer == FakeLive::Answer::Hold) {
        // The room's answer comes after all: the UI hears of it, the route stays.
        m_live->held[QStringLiteral("create")].answer(true);
        QTRY_COMPARE(created.count(), 1);
        QVERIFY(m_channel->wayAActive());
    }
}

// Changes that come while one is being made wait for it; of several, only
// the latest route is built.
void TestClassroomMedia::burstOfChangesEndsOnTheLatestRoute()
{
    QSignalSpy finished(m_channel.get(), &OperationChannel::sigAisleFinish);
    m_channel->initChannelStatus();
    m_live->during[QStringLiteral("create")] = [this] {
        for (const char *route : { "1", "2", "1" }) {
            m_room.m_supplier = QString::fromLatin1(route);
            m_channel->changeChanncel();
        }
    };
    wayB();
    QVERIFY(m_channel->wayAActive());
    QCOMPARE(m_live->count(QStringLiteral("create")), 1);
    QCOMPARE(m_live->count(QStringLiteral("quit")), 1);
    QCOMPARE(m_engine->count(QStringLiteral("join ")), 2);
    QCOMPARE(m_engine->count(QStringLiteral("leave")), 1);
    QCOMPARE(finished.count(), 2);
}

// The login's answer comes only while the room is being created: it must
// not pass for the room's answer, which never comes.
void TestClassroomMedia::lateAnswerDoesNotEndAnotherWait()
{
    m_live->mode[QStringLiteral("login")] = FakeLive::Answer::Hold;
    m_live->mode[QStringLiteral("create")] = FakeLive::Answer::Never;
    m_live->during[QStringLiteral("create")] = [this] {
        m_live->held[QStringLiteral("login")].answer(true);
    };
    QSignalSpy created(m_channel.get(), &OperationChannel::sigCreateClassroom);
    QSignalSpy failed(m_channel.get(), &OperationChannel::wayBCreateRoomFail);
    m_room.m_supplier = QStringLiteral("2");
    m_channel->initChannelStatus();
    QVERIFY(!m_channel->inWayBRoom());
    QCOMPARE(created.count(), 0);
    QCOMPARE(failed.count(), 0);
}

void TestClassroomMedia::statusStep()
{
    // An audio-only lesson on way A switches video off once, however often
    // the route is confirmed; a second "1" does nothing but the status step.
    m_room.m_videoType = QStringLiteral("0");
    m_channel->initChannelStatus();
    m_channel->changeChanncel();
    m_channel->changeChanncel();
    QCOMPARE(m_engine->count(QStringLiteral("disableVideo")), 1);
    QCOMPARE(m_engine->count(QStringLiteral("join ")), 1);
    QCOMPARE(m_engine->count(QStringLiteral("leave")), 0);
    // The microphone is open for a user whom the table does not know.
    QVERIFY(m_engine->lastParameter(QStringLiteral("mute_me")).contains(QLatin1String("\"rtc.audio.mute_me\":false")));

    // A video lesson: capture follows the own camera state.
    m_room.m_videoType = QStringLiteral("1");
    m_channel->closeVideo(QStringLiteral("0"));
    m_channel->changeChanncel();
    QCOMPARE(m_engine->lastParameter(QStringLiteral("rtc.video.capture")),
        QStringLiteral("{\"rtc.video.capture\":false,\"che.video.local.capture\":false,"
                       "\"che.video.local.render\":false,\"che.video.local.send\":false}"));
    QCOMPARE(m_data.m_statusOne, QStringLiteral("0"));
    QCOMPARE(m_engine->lastParameter(QStringLiteral("volume_indication")),
        QStringLiteral("{\"che.audio.volume_indication\":{\"interval\":300,\"smooth\":3}}"));

    // Way B without microphones: switching the microphone on changes only the table.
    m_live->mics.clear();
    wayB();
    m_data.m_statusTwo = QStringLiteral("0");
    m_channel->closeAudio(QStringLiteral("1"));
    QCOMPARE(m_live->count(QStringLiteral("openMic")), 0);
    QCOMPARE(m_data.m_statusTwo, QStringLiteral("0"));
    QCOMPARE(m_channel->microphoneOf(kTeacher), QStringLiteral("1"));
}

void TestClassroomMedia::muteBeforeTheOwnEntry_data()
{
    QTest::addColumn<QString>("supplier");
    QTest::newRow("way A") << "1";
    QTest::newRow("way B") << "2";
}

// The student mutes before the room has given us an entry: the route built
// afterwards keeps the microphone shut.
void TestClassroomMedia::muteBeforeTheOwnEntry()
{
    QFETCH(QString, supplier);
    QVERIFY(m_data.m_cameraMicrophone.isEmpty());
    m_channel->closeAudio(QStringLiteral("0"));
    QCOMPARE(m_channel->microphoneOf(kTeacher), QStringLiteral("0"));
    QCOMPARE(m_channel->cameraOf(kTeacher), QStringLiteral("1"));

    m_room.m_supplier = supplier;
    m_channel->initChannelStatus();
    if (supplier == QLatin1String("1")) {
        QCOMPARE(m_engine->lastParameter(QStringLiteral("mute_me")),
            QStringLiteral("{\"rtc.audio.mute_me\":true,\"che.audio.mute_me\":true}"));
    } else {
        QCOMPARE(m_live->count(QStringLiteral("openMic")), 0);
        QVERIFY(m_live->count(QStringLiteral("closeMic")) >= 1);
        QCOMPARE(m_data.m_statusTwo, QStringLiteral("0"));
    }
    // Switched on again, the route opens it.
    m_channel->closeAudio(QStringLiteral("1"));
    if (supplier == QLatin1String("1"))
        QVERIFY(m_engine->lastParameter(QStringLiteral("mute_me")).contains(QLatin1String(":false")));
    else
        QCOMPARE(m_live->count(QStringLiteral("openMic mic-1")), 1);
}

void TestClassroomMedia::signatureAndKeyRequests_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("the platform answers") << true;
    QTest::newRow("the platform refuses") << false;
}

// Way B's signature and way A's channel key come from the platform; an
// error answer keeps what we had instead of an empty value.
void TestClassroomMedia::signatureAndKeyRequests()
{
    QFETCH(bool, signedIn);
    m_data.m_channelKey = QStringLiteral("old-key");
    if (!signedIn)
        StudentData::requestValues().token = QStringLiteral("not-a-token");

    m_room.m_supplier = QStringLiteral("2");
    m_channel->initChannelStatus(); // logs in first
    m_channel->setStayInclassroom(); // a new identifier and signature
    const QString identifier = m_channel->wayBIdentifier();
    QVERIFY(identifier.startsWith(kStudent + QLatin1Char('|')));
    const QString expected
        = signedIn ? QString::fromStdString(SandboxMediaRelay::userSig(identifier.toStdString())) : "launch-sign";
    QCOMPARE(m_data.m_qqSign, expected);
    QCOMPARE(
        m_live->calls.filter(QStringLiteral("login ")).last(), QStringLiteral("login %1 %2").arg(identifier, expected));
    QCOMPARE(m_live->count(QStringLiteral("logout")), 1);
    QVERIFY(m_channel->streamCode().startsWith(QLatin1String("3933_")));
    QCOMPARE(m_channel->streamCode().size(), 5 + 32);

    m_room.m_supplier = QStringLiteral("1");
    m_channel->changeChanncel();
    const QString key = signedIn
        ? QString::fromStdString(SandboxMediaRelay::channelKey("KeloThSd299914", kStudent.toUInt()))
        : QStringLiteral("old-key");
    QCOMPARE(m_data.m_channelKey, key);
    QCOMPARE(m_engine->calls.filter(QStringLiteral("join ")).last(),
        QStringLiteral("join KeloThSd299914 %1 %2").arg(kStudent, key));
}

// The engine reports on its own thread; the room state is written on the UI
// thread only, after the report has crossed over.
void TestClassroomMedia::engineEventsReachTheRoomStateOnTheUiThread()
{
    KeRoom::AgoraEngineEventHandler *handler = m_channel->wayA()->handler();
    QSignalSpy volume(m_channel.get(), &OperationChannel::sigAudioVolumeIndication);
    std::thread([handler] {
        handler->onUserJoined(900000506, 0);
        handler->onAudioQuality(900000506, 2, 40, 1);
        agora::rtc::RtcStats stats;
        stats.rxKBitRate = 612;
        handler->onRtcStats(stats);
        const agora::rtc::AudioVolumeInfo speakers[] = { { 900000506, 255 }, { 1234, 64 } };
        handler->onAudioVolumeIndication(speakers, 2, 255);
    }).join();
    QVERIFY(m_room.m_remoteUsers.isEmpty());
    QVERIFY(m_room.m_audioQuality.isEmpty());
    QTRY_COMPARE(m_room.m_audioQuality.value(kTeacher), QStringLiteral("2,40,1"));
    QCOMPARE(m_room.m_bitrate, QStringLiteral("612"));
    QVERIFY(m_room.m_remoteUsers.contains(900000506));
    QTRY_COMPARE(volume.count(), 2);
    QCOMPARE(volume.at(0).at(0).toUInt(), 900000506u);
    QCOMPARE(volume.at(0).at(1).toInt(), 8);
    QCOMPARE(volume.at(1).at(1).toInt(), 64 * 8 / 255);
    std::thread([handler] { handler->onUserOffline(900000506, agora::rtc::USER_OFFLINE_QUIT); }).join();
    QTRY_VERIFY(m_room.m_remoteUsers.isEmpty());
}

void TestClassroomMedia::facadePassesSignalsOn()
{
    ExternalCallChanncel facade(m_channel.get(), nullptr);
    QCOMPARE(facade.teacherId(), kTeacher);
    QSignalSpy finished(&facade, &ExternalCallChanncel::sigAisleFinished);
    QSignalSpy created(&facade, &ExternalCallChanncel::sigCreateClassroom);
    QSignalSpy failed(&facade, &ExternalCallChanncel::createRoomFail);
    m_room.m_supplier = QStringLiteral("2");
    facade.initVideoChancel();
    QTRY_COMPARE(created.count(), 1);
    m_room.m_supplier = QStringLiteral("1");
    facade.changeChanncel();
    QCOMPARE(finished.count(), 1);
    m_live->mode[QStringLiteral("create")] = FakeLive::Answer::Hold;
    m_room.m_supplier = QStringLiteral("2");
    facade.changeChanncel();
    m_live->held[QStringLiteral("create")].answer(false, ilive::ERR_SIGNATURE);
    QTRY_COMPARE(failed.count(), 1);
    facade.exitWayB();
    QVERIFY(!m_channel->inWayBRoom());
}

void TestClassroomMedia::cameraFramesStandUpright_data()
{
    QTest::addColumn<bool>("bottomToTop");
    QTest::newRow("rows from the top") << false;
    QTest::newRow("rows from the bottom") << true;
}

void TestClassroomMedia::cameraFramesStandUpright()
{
    QFETCH(bool, bottomToTop);
    // The camera's bytes: the picture's rows in the order the camera writes them.
    const QImage picture = redOverBlue(320, 240);
    const QImage memory = bottomToTop ? picture.mirrored(false, true) : picture;
    QVideoFrame frame(memory);
    QVERIFY(frame.isValid());
    CameraCapture *surface = m_channel->cameraSurface();
    QVERIFY(surface->supportedPixelFormats().contains(QVideoFrame::Format_RGB32));
    QVideoSurfaceFormat format(frame.size(), frame.pixelFormat());
    format.setScanLineDirection(bottomToTop ? QVideoSurfaceFormat::BottomToTop : QVideoSurfaceFormat::TopToBottom);
    QVERIFY(surface->start(format));

    wayB(); // way B carries the camera
    qint64 now = 10000;
    m_channel->setClock([&now] { return now; });
    QSignalSpy shown(m_channel.get(), &OperationChannel::renderVideoFrameImage);
    QVERIFY(surface->present(frame));
    surface->stop();

    const QImage image = surface->lastImage();
    QCOMPARE(image.size(), QSize(640, 480));
    QVERIFY(reddish(image.pixel(320, 10)) && bluish(image.pixel(320, 470)));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toUInt(), 0u);
    const QImage local = shown.at(0).at(1).value<QImage>();
    QVERIFY(reddish(local.pixel(320, 10)) && bluish(local.pixel(320, 470)));

    QCOMPARE(m_live->frames.size(), 1);
    const FakeLive::Frame &sent = m_live->frames.first();
    QCOMPARE(sent.identifier, kStudent);
    QCOMPARE(sent.format, 8);
    QCOMPARE(sent.srcType, 2);
    QCOMPARE(sent.rotate, 2);
    QCOMPARE(sent.data.size(), 640 * 480 * 3);
    const QImage far = shownByWayB(sent);
    QVERIFY(reddish(far.pixel(320, 10)) && bluish(far.pixel(320, 470)));
}

// The hand-over passes one frame per 100 ms; the placeholder steps in once
// the camera has been silent for more than 500 ms, the right way up too.
void TestClassroomMedia::handOverAndPlaceholderTiming()
{
    qint64 now = 100000;
    m_channel->setClock([&now] { return now; });
    wayB();
    QVERIFY(m_channel->placeholderRunning());
    QSignalSpy shown(m_channel.get(), &OperationChannel::renderVideoFrameImage);
    const QImage camera = redOverBlue(640, 480).convertToFormat(QImage::Format_RGB888);
    struct Step
    {
        qint64 at;
        bool camera; // else the placeholder's tick
        bool passes;
    };
    const Step steps[] = {
        { 100000, true, true },
        { 100080, true, false }, // 80 ms after the last
        { 100101, true, true },
        { 100500, false, false }, // silent 399 ms
        { 100601, false, false }, // silent 500 ms
        { 100602, false, true }, // silent 501 ms: the placeholder
        { 100650, true, false }, // the camera again, too soon after the placeholder
        { 100703, false, false },
        { 100703 + 600, false, true },
    };
    int expected = 0;
    for (const Step &s : steps) {
        now = s.at;
        if (s.camera)
            m_channel->onCameraImage(camera);
        else
            m_channel->onUploadImageTime();
        expected += s.passes;
        QVERIFY2(shown.count() == expected, qPrintable(QString::number(s.at)));
    }
    QCOMPARE(m_live->frames.size(), expected);
    const QImage placeholder = shown.at(2).at(1).value<QImage>();
    QCOMPARE(placeholder.size(), QSize(320, 240));
    const QImage picture = OperationChannel::placeholderPicture().scaled(320, 240);
    QCOMPARE(placeholder.pixel(10, 10), picture.pixel(10, 10));
    // At the far end too: same picture, upright (its light bar is below the middle).
    const QImage far = shownByWayB(m_live->frames.at(2));
    QCOMPARE(far.pixel(10, 10), picture.pixel(10, 10));
    QCOMPARE(far.pixel(160, 200), picture.pixel(160, 200));
    QCOMPARE(far.pixel(160, 40), picture.pixel(160, 40));

    m_room.m_supplier = QStringLiteral("1");
    m_channel->changeChanncel();
    QVERIFY(!m_channel->placeholderRunning());
}

// With our camera switched off, way B gets neither the camera's pictures nor
// the placeholder; our own tile still shows them. Switched on again, they flow.
void TestClassroomMedia::cameraOffSendsNothingToWayB()
{
    qint64 now = 200000;
    m_channel->setClock([&now] { return now; });
    wayB();
    QSignalSpy shown(m_channel.get(), &OperationChannel::renderVideoFrameImage);
    const QImage camera = redOverBlue(640, 480).convertToFormat(QImage::Format_RGB888);
    m_channel->closeVideo(QStringLiteral("0"));
    m_channel->onCameraImage(camera);
    now += 600;
    m_channel->onUploadImageTime();
    QCOMPARE(shown.count(), 2);
    QCOMPARE(m_live->frames.size(), 0);
    m_channel->closeVideo(QStringLiteral("1"));
    now += 200;
    m_channel->onCameraImage(camera);
    QCOMPARE(m_live->frames.size(), 1);
}

// A frame whose chroma rows are padded: each plane is read with its own stride.
void TestClassroomMedia::observerReadsEachPlaneWithItsStride()
{
    const int w = 64, h = 32, yStride = 64, cStride = 48; // chroma rows padded beyond y/2
    QByteArray y(yStride * h, char(81)), u(cStride * h / 2, char(90)), v(cStride * h / 2, char(240)); // red
    for (int r = 0; r < h / 2; ++r)
        for (int c = w / 2; c < cStride; ++c)
            u[r * cStride + c] = v[r * cStride + c] = char(0); // the padding: green if read
    agora::media::IVideoFrameObserver::VideoFrame frame;
    frame.width = w;
    frame.height = h;
    frame.yStride = yStride;
    frame.uStride = frame.vStride = cStride;
    frame.yBuffer = y.data();
    frame.uBuffer = u.data();
    frame.vBuffer = v.data();
    frame.rotation = 90;

    KeRoom::AgoraPacketObserver *observer
        = m_engine->observer ? dynamic_cast<KeRoom::AgoraPacketObserver *>(m_engine->observer) : nullptr;
    QVERIFY(observer);
    QSignalSpy shown(m_channel.get(), &OperationChannel::renderVideoFrameImage);
    QVERIFY(observer->onRenderVideoFrame(900000506, frame));
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toUInt(), 900000506u);
    QCOMPARE(shown.at(0).at(2).toInt(), 90);
    const QImage image = shown.at(0).at(1).value<QImage>();
    QCOMPARE(image.size(), QSize(w, h));
    for (const QPoint &p : { QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(w - 1, 0), QPoint(w / 2, h / 2) })
        QVERIFY2(reddish(image.pixel(p)), qPrintable(QColor(image.pixel(p)).name()));

    // The own camera is shown only once the lesson's media have started.
    QVERIFY(observer->onCaptureVideoFrame(frame));
    m_channel->initChannelStatus();
    QVERIFY(observer->onCaptureVideoFrame(frame));
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(shown.at(1).at(0).toUInt(), 0u);
    // Missing planes: the frame is refused.
    frame.vBuffer = nullptr;
    QVERIFY(!observer->onRenderVideoFrame(900000506, frame));
    QVERIFY(!observer->onCaptureVideoFrame(frame));
}

void TestClassroomMedia::videoTile()
{
    qint64 now = 5000;
    VideoRender::setClock([&now] { return now; });
    VideoRender tile(m_channel.get(), nullptr);
    tile.setSize(QSizeF(200, 150));
    QCOMPARE(tile.imageId(), QString());
    QImage target(200, 150, QImage::Format_ARGB32);
    target.fill(Qt::transparent);
    {
        // Never given a user: draws nothing, takes no frames.
        QPainter painter(&target);
        tile.paint(&painter);
        emit m_channel->renderVideoFrameImage(900000506, redOverBlue(640, 480), 0);
        QCOMPARE(tile.frameCount(), 0);
    }
    QCOMPARE(target.pixel(100, 75), qRgba(0, 0, 0, 0));

    tile.setImageId(kTeacher);
    emit m_channel->renderVideoFrameImage(1234, redOverBlue(640, 480), 0); // someone else's
    QCOMPARE(tile.frameCount(), 0);
    // Turned a quarter: the picture stands 480 × 640 and still covers the tile.
    emit m_channel->renderVideoFrameImage(900000506, redOverBlue(640, 480), 90);
    QCOMPARE(tile.frameCount(), 1);
    const QImage fitted = tile.currentImage();
    QVERIFY(fitted.width() >= 200 && fitted.height() >= 150);
    QCOMPARE(fitted.width(), 200);
    // Red was on top; turned clockwise it is on the right.
    QVERIFY(reddish(fitted.pixel(fitted.width() - 5, fitted.height() / 2)));
    QVERIFY(bluish(fitted.pixel(5, fitted.height() / 2)));
    {
        QPainter painter(&target);
        tile.paint(&painter);
    }
    QVERIFY(reddish(target.pixel(195, 75)));

    // The user falls silent: after more than 500 ms the placeholder shows.
    QSignalSpy placeholder(&tile, &VideoRender::placeholderShownChanged);
    now += 500;
    tile.checkSilence();
    QVERIFY(!tile.placeholderShown());
    now += 1;
    tile.checkSilence();
    QVERIFY(tile.placeholderShown());
    QCOMPARE(tile.currentImage().pixel(5, 5),
        OperationChannel::placeholderPicture().scaled(QSize(200, 150), Qt::KeepAspectRatioByExpanding).pixel(5, 5));
    // Pictures again: the placeholder goes.
    emit m_channel->renderVideoFrameImage(900000506, redOverBlue(640, 480), 0);
    QVERIFY(!tile.placeholderShown());
    QCOMPARE(placeholder.count(), 2);
    VideoRender::setClock(nullptr);
}

QTEST_MAIN(TestClassroomMedia)
#include "tst_classroommedia.moc"
