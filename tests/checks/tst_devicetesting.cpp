// The device test against real engines and the sandbox's relay on loopback:
// device lists and the saved choice, the camera preview and its snapshot, the
// echo test's levels, the last-mile probe, a camera unplugged in use, a
// failed engine; and the screen's document.

#include <agorapacketobserver.h>
#include <checkstypes.h>
#include <kedevicetesting.h>
#include <kegstengine.h>
#include <kemediawire.h>
#include <sandboxmediarelay.h>
#include <testenv.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The engine the factory builds for one test. testDevices gives the built-in test camera, speaker
// and microphone. failInit builds BrokenEngine instead. extraCameras adds cameras by id and name.
struct EngineSetup
{
    bool testDevices = true;
    bool failInit = false;
    std::vector<std::pair<std::string, std::string>> extraCameras; // id, name
    std::string removeCamera; // unplugged before the test starts
};

// Every warning the engine reports while it lives: a warning fails the test.
struct QmlWarnings
{
    // The lambda captures this, so each test declares the collector after the engine and the
    // collector is destroyed first.
    explicit QmlWarnings(QQmlEngine &engine)
    {
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                texts << e.toString();
        });
    }
    bool isEmpty() const { return texts.isEmpty(); }
    QString join(QChar c) const { return texts.join(c); }
    QStringList texts;
};

// Non-string entries become "".
QStringList names(const QJsonArray &a)
{
    QStringList out;
    for (const QJsonValue &v : a)
        out << v.toString();
    return out;
}

// Refuses to initialise: as an engine whose libraries are missing.
class BrokenEngine final : public agora::rtc::IRtcEngine
{
public:
    // Only initialize and queryInterface report not-initialised. queryInterface clears the out
    // pointer so a caller never reads an unset one.
    int initialize(const agora::rtc::RtcEngineContext &) override { return -agora::rtc::ERR_NOT_INITIALIZED; }
    // Deletes itself, as the code that releases the engine gives it its own lifetime.
    void release(bool) override { delete this; }
    int queryInterface(agora::rtc::INTERFACE_ID_TYPE, void **inter) override
    {
        *inter = nullptr;
        return -agora::rtc::ERR_NOT_INITIALIZED;
    }
    // Every other call fails with -7.
    int enableVideo() override { return -7; }
    int disableVideo() override { return -7; }
    int enableAudio() override { return -7; }
    int disableAudio() override { return -7; }
    int startPreview() override { return -7; }
    int stopPreview() override { return -7; }
    int startEchoTest() override { return -7; }
    int stopEchoTest() override { return -7; }
    int enableLastmileTest() override { return -7; }
    int disableLastmileTest() override { return -7; }
    int joinChannel(const char *, const char *, const char *, agora::rtc::uid_t) override { return -7; }
    int leaveChannel() override { return -7; }
    int setParameters(const char *) override { return -7; }
};

} // namespace

class TestDeviceTesting : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<SandboxMediaRelay> relay;
    KeGstEngine *lastEngine = nullptr;

    // setup and the relay port are captured by value now, so every engine made later joins this
    // test's relay. lastEngine remembers the latest engine for tests that change its devices
    // afterwards. The 600 ms last-mile interval lets probe reports arrive within the tests'
    // timeouts.
    void useEngines(const EngineSetup &setup)
    {
        const quint16 port = relay->port();
        KeDeviceTesting::setEngineFactory([this, setup, port]() -> agora::rtc::IRtcEngine * {
            if (setup.failInit)
                return new BrokenEngine;
            KeMediaConfig c;
            c.relayHost = QStringLiteral("127.0.0.1");
            c.relayPort = port;
            c.testDevices = setup.testDevices;
            c.lastmileIntervalMs = 600;
            auto *engine = new KeGstEngine(c);
            for (const auto &[id, name] : setup.extraCameras)
                engine->devices().addTestDevice(KeMediaDevices::Camera, id, name);
            lastEngine = engine;
            return engine;
        });
    }
    static QSettings choices() { return QSettings(KeDeviceTesting::deviceChoiceFile(), QSettings::IniFormat); }

private slots:
    // Each test gets a fresh environment and relay. The relay echoes after 300 ms, and the engines
    // have test devices unless a test calls useEngines again.
    void init()
    {
        env = std::make_unique<TestEnv>();
        relay = std::make_unique<SandboxMediaRelay>();
        QVERIFY(relay->start());
        relay->setEchoDelayMs(300);
        useEngines({});
    }
    // The factory is cleared first, so no engine is built against a relay that is gone.
    void cleanup()
    {
        KeDeviceTesting::setEngineFactory(nullptr);
        relay.reset();
        env.reset();
    }

    void deviceLists_data()
    {
        QTest::addColumn<bool>("testDevices");
        QTest::addColumn<bool>("duplicate");
        QTest::addColumn<QStringList>("cameras");
        QTest::addColumn<QStringList>("players");
        QTest::addColumn<QStringList>("recorders");
        // This machine has no devices of its own.
        QTest::newRow("none") << false << false << QStringList() << QStringList() << QStringList();
        QTest::newRow("one of each") << true << false << QStringList { "Kelo Test Camera" }
                                     << QStringList { "Kelo Test Speaker" } << QStringList { "Kelo Test Microphone" };
        QTest::newRow("duplicate names") << true << true << QStringList { "Kelo Test Camera", "Kelo Test Camera" }
                                         << QStringList { "Kelo Test Speaker" }
                                         << QStringList { "Kelo Test Microphone" };
    }
    void deviceLists()
    {
        QFETCH(bool, testDevices);
        QFETCH(bool, duplicate);
        EngineSetup setup;
        setup.testDevices = testDevices;
        if (duplicate)
            setup.extraCameras.push_back({ "test:camera:solid:00ff00", "Kelo Test Camera" });
        useEngines(setup);
        KeDeviceTesting device;
        QTEST(names(device.getUserDeviceList(1)), "cameras");
        QTEST(names(device.getUserDeviceList(2)), "players");
        QTEST(names(device.getUserDeviceList(3)), "recorders");
        // Only types 1, 2 and 3 list devices. Any other type gives an empty array.
        QCOMPARE(device.getUserDeviceList(4), QJsonArray());
        QCOMPARE(device.getUserDeviceList(0), QJsonArray());
        QSignalSpy noCamera(&device, &KeDeviceTesting::noCarmerDevices);
        device.startOrStopVideoTest(true);
        // Starting the video test without a camera emits noCarmerDevices exactly once.
        QCOMPARE(noCamera.count(), testDevices ? 0 : 1);
    }

    void failedEngineHasNoDevices()
    {
        EngineSetup setup;
        setup.failInit = true;
        useEngines(setup);
        KeDeviceTesting device;
        // A failed engine lists one placeholder entry for each device type.
        for (int type : { 1, 2, 3 })
            QCOMPARE(names(device.getUserDeviceList(type)), QStringList { "无可用设备" });
        QSignalSpy noCamera(&device, &KeDeviceTesting::noCarmerDevices);
        device.startOrStopVideoTest(true);
        QCOMPARE(noCamera.count(), 1);
        // Every call must be tolerated on the failed engine, and no choice may be written.
        device.setCarmerDevice(QStringLiteral("Kelo Test Camera"));
        device.startOrStopAudioTest(true);
        device.startOrStopNetTest(true);
        device.releaseDevice();
        QVERIFY(!QFile::exists(KeDeviceTesting::deviceChoiceFile()) || choices().allKeys().isEmpty());
    }

    void choiceIsSavedAndReadBack()
    {
        EngineSetup setup;
        setup.extraCameras.push_back({ "test:camera:solid:00ff00", "Kelo Test Camera" });
        useEngines(setup);
        KeDeviceTesting device;
        // An unknown name writes nothing to the choice file.
        device.setCarmerDevice(QStringLiteral("No Such Camera"));
        QVERIFY(choices().allKeys().isEmpty());
        // Two cameras of one name: the second one stays chosen.
        device.setCarmerDevice(QStringLiteral("Kelo Test Camera"));
        device.setPlayerDevice(QStringLiteral("Kelo Test Speaker"));
        device.setRecorderDevice(QStringLiteral("Kelo Test Microphone"));
        QSettings s = choices();
        QCOMPARE(s.value("Device/carmer").toString(), QStringLiteral("test:camera:solid:00ff00"));
        QCOMPARE(s.value("Device/player").toString(), QStringLiteral("test:speaker"));
        QCOMPARE(s.value("Device/player_device_name").toString(), QStringLiteral("Kelo Test Speaker"));
        QCOMPARE(s.value("Device/recorder").toString(), QStringLiteral("test:microphone"));
        QCOMPARE(s.value("Device/recorder_device_name").toString(), QStringLiteral("Kelo Test Microphone"));
        // Only the player and the recorder also store their names; the camera stores just its id.
        QVERIFY(!s.contains("Device/carmer_device_name"));
        QCOMPARE(KeDeviceTesting::deviceChoiceFile(),
            QDir::homePath() + QStringLiteral("/Documents/Kelo/temp/deviceInfo.dll"));

        // The chosen camera is the one the preview shows: green.
        QSignalSpy images(&device, &KeDeviceTesting::imageChange);
        QSignalSpy ready(&device, &KeDeviceTesting::carmerReady);
        device.startOrStopVideoTest(true);
        // Waits for several frames, then for carmerReady to fire once.
        QTRY_VERIFY_WITH_TIMEOUT(images.count() >= 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
        const QString file = images.last().at(0).toString();
        const QImage snapshot(file);
        // The extra camera's solid 00ff00 picture shows as a green centre in the 640x480 snapshot.
        QCOMPARE(snapshot.size(), QSize(640, 480));
        const QColor centre = snapshot.pixelColor(320, 240);
        QVERIFY2(centre.green() > 200 && centre.red() < 60 && centre.blue() < 60, qPrintable(centre.name()));
        // One snapshot at a time, removed on release.
        QDir dir(device.snapshotDirectory(), QStringLiteral("*.jpg"));
        QVERIFY(dir.entryList().size() <= 2); // the newest, and at most one being replaced
        device.releaseDevice();
        // Removal happens asynchronously after release, hence QTRY.
        QTRY_VERIFY(!QFile::exists(images.last().at(0).toString()));
    }

    void echoTestLevels()
    {
        KeDeviceTesting device;
        QSignalSpy volumes(&device, &KeDeviceTesting::speakerVolume);
        device.startOrStopAudioTest(true);
        // Each speakerVolume emission carries (level, uid), and uid 0 is the own tone. This
        // returns the highest level for one side, or -1 when none arrived.
        auto loudest = [&](bool own) {
            int best = -1;
            for (const QList<QVariant> &args : qAsConst(volumes))
                if ((args.at(1).toInt() == 0) == own)
                    best = std::max(best, args.at(0).toInt());
            return best;
        };
        // The own tone, then the same tone back from the relay.
        QTRY_VERIFY_WITH_TIMEOUT(loudest(true) > 100, 8000);
        QTRY_VERIFY_WITH_TIMEOUT(loudest(false) > 100, 8000);
        for (const QList<QVariant> &args : qAsConst(volumes)) {
            const int id = args.at(1).toInt();
            // Levels come only from the own tone or the echo uid, always in the range 0..255.
            QVERIFY(id == 0 || uint(id) == KeMediaWire::kEchoUid);
            QVERIFY(args.at(0).toInt() >= 0 && args.at(0).toInt() <= 255);
        }
        device.startOrStopAudioTest(false);
        // Stopping the test leaves the echo channel on the relay.
        QTRY_COMPARE_WITH_TIMEOUT(relay->memberCount(KeMediaWire::kEchoChannel), 0, 5000);
    }

    void lastmileProbe()
    {
        KeDeviceTesting device;
        QSignalSpy quality(&device, &KeDeviceTesting::netQuailty);
        device.startOrStopNetTest(true);
        QTRY_VERIFY_WITH_TIMEOUT(quality.count() >= 2, 5000);
        // Quality 1 maps to grade 3.
        QCOMPARE(quality.last().at(0).toInt(), 1); // loopback is excellent
        QCOMPARE(device.internetGrade(1), 3);
        // Once the relay stops answering, the probe reports quality 6, which maps to grade 0.
        relay->setDeaf(true);
        QTRY_VERIFY_WITH_TIMEOUT(quality.last().at(0).toInt() == 6, 5000);
        QCOMPARE(device.internetGrade(6), 0);
        device.startOrStopNetTest(false);
    }

    void cameraUnpluggedInUse()
    {
        KeDeviceTesting device;
        QSignalSpy images(&device, &KeDeviceTesting::imageChange);
        device.startOrStopVideoTest(true);
        QTRY_VERIFY_WITH_TIMEOUT(images.count() >= 2, 10000);
        // Unplugs the default test camera from the engine that is in use; the camera list must
        // empty.
        lastEngine->devices().removeTestDevice("test:camera");
        QTRY_COMPARE(names(device.getUserDeviceList(1)), QStringList());
        // The UI thread carries on; a new camera test finds no camera.
        QSignalSpy noCamera(&device, &KeDeviceTesting::noCarmerDevices);
        device.startOrStopVideoTest(false);
        device.startOrStopVideoTest(true);
        // Stopping and starting again must report no camera once, without blocking.
        QCOMPARE(noCamera.count(), 1);
    }

    void snapshotOfLentFrames_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("yStride");
        QTest::addColumn<int>("uStride");
        // Strides wider than the width, a U stride that is not half the Y stride, and an odd
        // width. The snapshot must honour each stride.
        QTest::newRow("stride 672 at width 640") << 640 << 480 << 672 << 336;
        QTest::newRow("U stride not half the Y stride") << 320 << 241 << 352 << 200;
        QTest::newRow("odd width") << 161 << 90 << 161 << 81;
    }
    void snapshotOfLentFrames()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, yStride);
        QFETCH(int, uStride);
        EngineSetup setup;
        setup.testDevices = false;
        useEngines(setup);
        KeDeviceTesting device;
        AgoraPacketObserver observer;
        connect(&observer, &AgoraPacketObserver::renderVideoFrame, &device, &KeDeviceTesting::renderVideoFrame,
            Qt::QueuedConnection);
        QSignalSpy images(&device, &KeDeviceTesting::imageChange);
        // A red picture (Y 76, U 85, V 255), lent only for the call.
        std::vector<uint8_t> y(std::size_t(yStride) * height, 76), u(std::size_t(uStride) * ((height + 1) / 2), 85),
            v(u.size(), 255);
        agora::media::IVideoFrameObserver::VideoFrame frame;
        frame.width = width;
        frame.height = height;
        frame.yStride = yStride;
        frame.uStride = frame.vStride = uStride;
        frame.yBuffer = y.data();
        frame.uBuffer = u.data();
        frame.vBuffer = v.data();
        // Five frames are sent at once. Only the first one must be accepted, and the later ones
        // may be refused.
        for (int i = 0; i < 5; ++i)
            QVERIFY(observer.onCaptureVideoFrame(frame) || i > 0);
        // The lender takes its planes back and reuses them at once.
        std::fill(y.begin(), y.end(), 0);
        std::fill(u.begin(), u.end(), 128);
        std::fill(v.begin(), v.end(), 128);
        QTRY_COMPARE(images.count(), 1); // one frame in flight; the rest were dropped
        // Runs pending events so that a late second image would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(images.count(), 1);
        const QImage snapshot(images.last().at(0).toString());
        QCOMPARE(snapshot.size(), QSize(width, height));
        const QColor c = snapshot.pixelColor(width / 2, height / 2);
        // The new plane values (Y 0, U and V 128) are not red, so a red centre shows the frame was
        // copied during the call.
        QVERIFY2(c.red() > 200 && c.green() < 60, qPrintable(c.name()));
        // The next frame passes again, and replaces the file.
        QVERIFY(observer.onCaptureVideoFrame(frame));
        QTRY_COMPARE(images.count(), 2);
        // The old file is gone, unless the same path was reused for the new snapshot.
        QVERIFY(!QFile::exists(images.first().at(0).toString()) || images.first() == images.last());
    }

    void wifiUsesNetworkDiagnostics()
    {
        KeChecks::registerTypes();
        QQmlEngine engine;
        QmlWarnings warnings(engine);
        // The main window as the screen sees it: on Wi-Fi, with the router figures.
        QQmlComponent window(&engine);
        window.setData("import QtQuick 2.15\nQtObject { property int interNetStatus: 3; property int interNetGrade: 2; "
                       "property int interNetValue: 35; property int routingPing: 4; property int routingGrade: 3; "
                       "property int wifiDevice: 5 }",
            QUrl());
        std::unique_ptr<QObject> mainWindow(window.create());
        QVERIFY2(mainWindow, qPrintable(window.errorString()));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/KeDevicetesting.qml")));
        std::unique_ptr<QObject> screen(component.create());
        QVERIFY2(screen, qPrintable(component.errorString()));
        screen->setProperty("appWindow", QVariant::fromValue(mainWindow.get()));
        // SIGNAL() names the signal by its string, as the screen's type is declared only in QML.
        QSignalSpy routerTest(screen.get(), SIGNAL(routerTestRequested()));
        QMetaObject::invokeMethod(screen.get(), "open");
        QMetaObject::invokeMethod(screen.get(), "showTab", Q_ARG(QVariant, 2));
        auto *start = screen->findChild<QObject *>(QStringLiteral("netStart"));
        QMetaObject::invokeMethod(start, "clicked");
        QCOMPARE(routerTest.count(), 1);
        // Clicking start asks for a router test and disables the button.
        QVERIFY(!start->property("enabled").toBool()); // until the diagnostics answer
        QVERIFY(!screen->property("netShown").toBool());
        // Simulates the diagnostics answering; the results then show, with the gauge text the
        // router figures give.
        QMetaObject::invokeMethod(screen.get(), "checkInterNetSuccess");
        QVERIFY(screen->property("netShown").toBool());
        QCOMPARE(screen->findChild<QObject *>(QStringLiteral("internetGauge"))->property("text").toString(),
            QStringLiteral("当前网络状态一般"));
        // Any QML warning during the run fails the test.
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void screenLoadsWithoutWarnings()
    {
        KeChecks::registerTypes();
        QQmlEngine engine;
        QmlWarnings warnings(engine);
        QQuickWindow window;
        window.resize(900, 640);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/KeDevicetesting.qml")));
        QObject *object = component.create();
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *screen = qobject_cast<QQuickItem *>(object);
        screen->setParentItem(window.contentItem());
        window.show();
        QMetaObject::invokeMethod(screen, "open");
        QVERIFY(screen->isVisible());
        // Opens on the first tab, with the single test speaker in the player box.
        QCOMPARE(screen->property("currentTab").toInt(), 0);
        auto *player = screen->findChild<QObject *>(QStringLiteral("playerBox"));
        QVERIFY(player);
        QCOMPARE(player->property("count").toInt(), 1);
        // The voice test lights the meter from the own tone.
        auto *start = screen->findChild<QObject *>(QStringLiteral("voiceStart"));
        QMetaObject::invokeMethod(start, "clicked");
        // The own tone lights more than ten meter cells.
        QTRY_VERIFY_WITH_TIMEOUT(screen->property("litCells").toInt() > 10, 8000);
        // Camera tab: the preview shows the test camera's pictures.
        QMetaObject::invokeMethod(screen, "showTab", Q_ARG(QVariant, 1));
        QMetaObject::invokeMethod(screen->findChild<QObject *>(QStringLiteral("cameraStart")), "clicked");
        // The preview switches to a local file URL, and the screen then asks about the camera.
        QTRY_VERIFY_WITH_TIMEOUT(screen->property("previewSource").toString().startsWith("file:///"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(screen->property("cameraAsking").toBool(), 5000);
        // Network tab on a wired line: the engine's probe.
        QMetaObject::invokeMethod(screen, "showTab", Q_ARG(QVariant, 2));
        QMetaObject::invokeMethod(screen->findChild<QObject *>(QStringLiteral("netStart")), "clicked");
        // On a wired line, clicking start runs the engine's probe until results show.
        QTRY_VERIFY_WITH_TIMEOUT(screen->property("netShown").toBool(), 5000);
        QMetaObject::invokeMethod(screen, "close");
        QVERIFY(!screen->isVisible());
        // Deleted before the warning check, so warnings raised during destruction also count.
        delete object;
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }
};

QTEST_MAIN(TestDeviceTesting)
#include "tst_devicetesting.moc"
