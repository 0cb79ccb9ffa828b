// The classroom's audio/video controller on the real media engines, against
// the sandbox's key and signature services, its media relay and the scripted
// teacher in the demo lesson's way-A channel and way-B room: the teacher's
// pictures and voice arrive, ours reach the teacher, and a route change to
// way B and back keeps both flowing.
#include <kegstengine.h>
#include <keroomhttpclient.h>
#include <operationchannel.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <accountservice.h>
#include <sandboxmediarelay.h>
#include <sandboxmediateacher.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QtTest>

#include <map>
#include <memory>

namespace {
const uint kTeacher = 900000506;
const uint kStudent = 10001399;
} // namespace

class TestClassroomMediaFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void routeAToBToAWithMediaFlowing();

private:
    TestEnv m_env;
    SandboxServer m_sandbox;
    KeMediaConfig m_config;
    std::unique_ptr<SandboxMediaTeacher> m_teacherA, m_teacherB;
};

void TestClassroomMediaFlow::initTestCase()
{
    Q_INIT_RESOURCE(classroommedia);
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    KeRoom::KeHttpClient::setConfigFolder(m_env.appDir());
    m_config.relayHost = QStringLiteral("127.0.0.1");
    m_config.relayPort = m_sandbox.mediaRelay().port();
    m_config.testDevices = true;
    m_teacherA = std::make_unique<SandboxMediaTeacher>(m_config, "KeloThSd299914", kTeacher);
    m_teacherB = std::make_unique<SandboxMediaTeacher>(m_config, "ilive_299914", kTeacher);
    QVERIFY(m_teacherA->start() && m_teacherB->start());
    QTRY_VERIFY_WITH_TIMEOUT(m_teacherA->joined() && m_teacherB->joined(), 5000);
}

void TestClassroomMediaFlow::cleanupTestCase()
{
    m_teacherA.reset();
    m_teacherB.reset();
    m_sandbox.stop();
}

void TestClassroomMediaFlow::routeAToBToAWithMediaFlowing()
{
    StudentData::RequestValues &values = StudentData::requestValues();
    values.token = QString::fromStdString(m_sandbox.accounts().issueToken());
    values.apiVersion = QStringLiteral("2.4");
    values.appVersion = QStringLiteral("6.08.01.131");
    StudentData data;
    data.m_lessonId = QStringLiteral("299914");
    data.m_teacher.m_userId = QString::number(kTeacher);
    data.m_selfStudent.m_userId = QString::number(kTeacher);
    Student student;
    student.m_userId = QString::number(kStudent);
    data.m_studentList << student;
    data.m_qqSign = QStringLiteral("qqsign0"); // the launch file's, which the relay does not take
    TemporaryParameter room;

    ilive::iLive *live = keCreateLiveSdk(m_config);
    auto channel
        = std::make_unique<OperationChannel>(new KeGstEngine(m_config), live, &data, &room, /*withCamera=*/true);
    std::map<uint, int> frames;
    std::map<uint, QImage> last;
    std::map<uint, int> loudest;
    connect(channel.get(), &OperationChannel::renderVideoFrameImage, this, [&](uint uid, QImage image, int) {
        ++frames[uid];
        last[uid] = image;
    });
    connect(channel.get(), &OperationChannel::sigAudioVolumeIndication, this,
        [&](uint uid, int level) { loudest[uid] = std::max(loudest[uid], level); });

    // Way A: the teacher's moving picture and tone; our test camera reaches the teacher.
    channel->initChannelStatus();
    QTRY_VERIFY_WITH_TIMEOUT(frames[kTeacher] >= 10, 20000);
    const QImage before = last[kTeacher];
    QCOMPARE(before.size(), QSize(640, 480));
    QTRY_VERIFY_WITH_TIMEOUT(last[kTeacher] != before, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(loudest[kTeacher] > 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_teacherA->framesFrom(kStudent) >= 5, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(frames[0] > 0, 5000); // our own preview
    QCOMPARE(room.m_remoteUsers, QSet<uint>({ kTeacher }));
    QCOMPARE(data.m_channelKey, QString::fromStdString(SandboxMediaRelay::channelKey("KeloThSd299914", kStudent)));

    // The room moves to way B: we leave the channel, enter the room with a
    // fresh signature, and our picture (the placeholder: this machine has no
    // camera) reaches the teacher there; the teacher's keeps coming.
    room.m_supplier = QStringLiteral("2");
    channel->changeChanncel();
    QVERIFY(!channel->wayAActive());
    QVERIFY(channel->inWayBRoom());
    QCOMPARE(
        data.m_qqSign, QString::fromStdString(SandboxMediaRelay::userSig(channel->wayBIdentifier().toStdString())));
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox.mediaRelay().memberCount("KeloThSd299914"), 1, 5000);
    QCOMPARE(m_sandbox.mediaRelay().memberCount("ilive_299914"), 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_teacherB->framesFrom(kStudent) >= 3, 15000);
    const int teacherFramesOnA = frames[kTeacher];
    QTRY_VERIFY_WITH_TIMEOUT(frames[kTeacher] >= teacherFramesOnA + 10, 15000);

    // And back to way A: both directions flow again.
    room.m_supplier = QStringLiteral("1");
    channel->changeChanncel();
    QVERIFY(channel->wayAActive());
    QVERIFY(!channel->inWayBRoom());
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox.mediaRelay().memberCount("ilive_299914"), 1, 5000);
    const int ourFramesAtTeacher = m_teacherA->framesFrom(kStudent);
    QTRY_VERIFY_WITH_TIMEOUT(m_teacherA->framesFrom(kStudent) >= ourFramesAtTeacher + 5, 15000);
    const int teacherFramesOnB = frames[kTeacher];
    QTRY_VERIFY_WITH_TIMEOUT(frames[kTeacher] >= teacherFramesOnB + 10, 15000);
    QCOMPARE(m_sandbox.mediaRelay().memberCount("KeloThSd299914"), 2);

    channel.reset();
    keDestroyLiveSdk(live);
}

QTEST_MAIN(TestClassroomMediaFlow)
#include "tst_classroommediaflow.moc"
