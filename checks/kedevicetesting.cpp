/*
 * Backs the device-test screen. It makes one engine through a replaceable factory and gets from it
 * camera and audio device managers plus a media engine, whose frame observer feeds the preview.
 * Engine callbacks from the handler and observer are queued onto this object's thread, where each
 * frame becomes a JPEG snapshot announced through imageChange. Devices are listed and chosen by
 * name, and each chosen id is also saved to an INI file under Documents. stopEverything, which the
 * destructor also runs, switches every test off and deletes the snapshot.
 */
#include "kedevicetesting.h"

#include <irtcengine.h>
#include <kei420frame.h>
#include <kemediaproblem.h>
#include <kemediaquality.h>
#include <notifier.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTime>

#include <cstdio>

using namespace agora::rtc;

namespace {

// Built into the program; the engine's application identity.
const char kAppId[] = "3f9a2c7e51d04b8a96e2f0c4d7b15a63";

// The factory is a function-local static so that setEngineFactory can replace it before any object
// is built; the default calls createAgoraRtcEngine.
KeDeviceTesting::EngineFactory &engineFactory()
{
    static KeDeviceTesting::EngineFactory factory = [] {
        return createAgoraRtcEngine();
    };
    return factory;
}

// A collection released when it goes out of scope: one per enumeration.
template<typename T> struct Collection
{
    // Null when the manager is missing or enumeration failed; operator bool lets callers test for
    // that, and the destructor then releases nothing.
    T *p;
    ~Collection()
    {
        if (p)
            p->release();
    }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

} // namespace

KeDeviceTesting::KeDeviceTesting(QObject *parent)
    : QObject(parent)
{
    // Snapshots go to the application's local data folder, which is created here so later saves
    // have a target.
    m_snapshotDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(m_snapshotDir);

    m_engine = engineFactory()();
    RtcEngineContext context;
    context.eventHandler = &m_handler;
    context.appId = kAppId;
    // A failed initialize is only logged; if an engine was created, it is still set up below.
    if (!m_engine || m_engine->initialize(context) != 0)
        qDebug() << "声网 初始化失败";
    if (m_engine) {
        m_engine->enableVideo();
        m_engine->enableAudio();
        void *p = nullptr;
        // Each interface is queried on its own. A failed query leaves its member empty, and the
        // methods that need it then treat the devices as absent.
        if (m_engine->queryInterface(AGORA_IID_VIDEO_DEVICE_MANAGER, &p) == 0)
            m_videoManager.reset(static_cast<IVideoDeviceManager *>(p));
        // p is reset between queries so that a failed query cannot reuse the previous interface.
        p = nullptr;
        if (m_engine->queryInterface(AGORA_IID_AUDIO_DEVICE_MANAGER, &p) == 0)
            m_audioManager.reset(static_cast<IAudioDeviceManager *>(p));
        p = nullptr;
        if (m_engine->queryInterface(AGORA_IID_MEDIA_ENGINE, &p) == 0)
            m_mediaEngine.reset(static_cast<agora::media::IMediaEngine *>(p));
        // Frames reach m_observer only after it is registered here.
        if (m_mediaEngine)
            m_mediaEngine->registerVideoFrameObserver(&m_observer);
    }

    // Every connection is queued because the handler and observer are called on engine threads.
    // The connections are kept so the destructor can cut them before the engine is released.
    m_connections << connect(&m_observer, &AgoraPacketObserver::renderVideoFrame, this,
        &KeDeviceTesting::renderVideoFrame, Qt::QueuedConnection)
                  << connect(&m_handler, &AgoraEngineEventHandler::netQuality, this, &KeDeviceTesting::netQuailty,
                         Qt::QueuedConnection)
                  << connect(&m_handler, &AgoraEngineEventHandler::carmerReady, this, &KeDeviceTesting::carmerReady,
                         Qt::QueuedConnection)
                  << connect(&m_handler, &AgoraEngineEventHandler::speakerVolume, this, &KeDeviceTesting::speakerVolume,
                         Qt::QueuedConnection)
                  // A speaker or microphone that cannot be used: the student is told.
                  << connect(
                         &m_handler, &AgoraEngineEventHandler::engineError, this,
                         [](int code) {
                             // An empty text means that code gets no notice.
                             const QString text = KeMediaProblem::studentText(code);
                             if (!text.isEmpty())
                                 KeNotifier::warning(QStringLiteral("设备检测"), text);
                         },
                         Qt::QueuedConnection);

    if (m_engine) {
        void *p = nullptr;
        if (m_engine->queryInterface(AGORA_IID_RTC_ENGINE_PARAMETER, &p) == 0 && p) {
            auto *parameters = static_cast<IRtcEngineParameter *>(p);
            char value[512];
            // Builds the volume-indication settings (interval 200, smooth 10, vad 0) and nests
            // them as the value of che.audio.volume_indication.
            std::snprintf(value, sizeof value, "{\"interval\":%d,\"smooth\":%d,\"vad\":%d}", 200, 10, 0);
            parameters->setParameters(
                QStringLiteral("{\"che.audio.volume_indication\":%1}").arg(QLatin1String(value)).toUtf8().constData());
            // The parameter interface is released right after this one use and is not kept as a
            // member.
            parameters->release();
        }
    }
}

KeDeviceTesting::~KeDeviceTesting()
{
    // Tests are stopped first, while the engine and managers are still alive.
    stopEverything();
    for (const QMetaObject::Connection &c : qAsConst(m_connections))
        disconnect(c);
    // Unregistering first stops the engine from calling into m_observer before it is released.
    if (m_mediaEngine)
        m_mediaEngine->registerVideoFrameObserver(nullptr);
    // The interface holders are reset before the engine itself is released.
    m_videoManager.reset();
    m_audioManager.reset();
    m_mediaEngine.reset();
    if (m_engine)
        m_engine->release(true);
    m_engine = nullptr;
}

void KeDeviceTesting::setEngineFactory(EngineFactory factory)
{
    // An empty factory restores the default. A new factory only affects objects constructed after
    // the call.
    engineFactory() = factory ? std::move(factory) : EngineFactory([] { return createAgoraRtcEngine(); });
}

QString KeDeviceTesting::deviceChoiceFile()
{
    // The folder under Documents is created on every call, so callers can write the returned file
    // at once.
    const QString dir
        = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Kelo/temp/");
    QDir().mkpath(dir);
    return dir + QStringLiteral("deviceInfo.dll");
}

QJsonArray KeDeviceTesting::getUserDeviceList(int type)
{
    QJsonArray out;
    // Types outside Camera..Recorder give an empty array, unlike a missing device list, which
    // gives a one-entry placeholder.
    if (type < Camera || type > Recorder)
        return out;
    // Entries whose lookup fails are skipped, and only names are returned; ids are discarded here.
    auto names = [&out](auto &collection) {
        char name[MAX_DEVICE_ID_LENGTH] = {};
        char id[MAX_DEVICE_ID_LENGTH] = {};
        for (int i = 0; i < collection->getCount(); ++i)
            if (collection->getDevice(i, name, id) == 0)
                out.append(QString::fromUtf8(name));
    };
    if (type == Camera) {
        Collection<IVideoDeviceCollection> c { m_videoManager ? m_videoManager->enumerateVideoDevices() : nullptr };
        if (!c) {
            qDebug() << "未发现摄像设备";
            return QJsonArray { QStringLiteral("无可用设备") };
        }
        names(c);
    } else {
        // For non-camera types, Player lists playback devices and any other type lists recording
        // devices.
        Collection<IAudioDeviceCollection> c { !m_audioManager ? nullptr
                : type == Player                               ? m_audioManager->enumeratePlaybackDevices()
                                                               : m_audioManager->enumerateRecordingDevices() };
        // A null collection, from a missing manager or a failed enumeration, gives the placeholder
        // entry; an empty collection gives an empty array.
        if (!c) {
            qDebug() << (type == Player ? "未发现播放设备" : "未发现录音设备");
            return QJsonArray { QStringLiteral("无可用设备") };
        }
        names(c);
    }
    return out;
}

void KeDeviceTesting::selectDevice(Kind kind, const QString &deviceName)
{
    auto choose = [&](auto &collection, auto select) {
        char name[MAX_DEVICE_ID_LENGTH] = {};
        char id[MAX_DEVICE_ID_LENGTH] = {};
        for (int i = 0; i < collection->getCount(); ++i) {
            if (collection->getDevice(i, name, id) != 0 || QString::fromUtf8(name) != deviceName)
                continue;
            // Every equal name is taken in turn: the last one stays chosen.
            select(id);
            // The choice is saved on every match, in the INI group Device. A camera saves only its
            // id, while audio kinds also save the name.
            QSettings s(deviceChoiceFile(), QSettings::IniFormat);
            s.beginGroup(QStringLiteral("Device"));
            if (kind == Camera) {
                s.setValue(QStringLiteral("carmer"), QString::fromUtf8(id));
            } else if (kind == Player) {
                s.setValue(QStringLiteral("player"), QString::fromUtf8(id));
                s.setValue(QStringLiteral("player_device_name"), QString::fromUtf8(name));
            } else {
                s.setValue(QStringLiteral("recorder"), QString::fromUtf8(id));
                s.setValue(QStringLiteral("recorder_device_name"), QString::fromUtf8(name));
            }
        }
    };
    if (kind == Camera) {
        Collection<IVideoDeviceCollection> c { m_videoManager ? m_videoManager->enumerateVideoDevices() : nullptr };
        // With no manager or no collection, nothing is selected or saved.
        if (c)
            choose(c, [this](const char *id) { m_videoManager->setDevice(id); });
    } else if (kind == Player) {
        Collection<IAudioDeviceCollection> c { m_audioManager ? m_audioManager->enumeratePlaybackDevices() : nullptr };
        if (c)
            choose(c, [this](const char *id) { m_audioManager->setPlaybackDevice(id); });
    } else {
        Collection<IAudioDeviceCollection> c { m_audioManager ? m_audioManager->enumerateRecordingDevices() : nullptr };
        if (c)
            choose(c, [this](const char *id) { m_audioManager->setRecordingDevice(id); });
    }
}

void KeDeviceTesting::setCarmerDevice(QString deviceName)
{
    selectDevice(Camera, deviceName);
}

void KeDeviceTesting::setPlayerDevice(QString deviceName)
{
    selectDevice(Player, deviceName);
}

void KeDeviceTesting::setRecorderDevice(QString deviceName)
{
    selectDevice(Recorder, deviceName);
}

void KeDeviceTesting::startOrStopAudioTest(bool isStart)
{
    // Without an engine, every start and stop call does nothing.
    if (!m_engine)
        return;
    if (isStart) {
        qDebug() << "start";
        // Audio is enabled again before the echo test because stopEverything disables it.
        m_engine->enableAudio();
        m_engine->startEchoTest();
    } else {
        m_engine->stopEchoTest();
    }
}

void KeDeviceTesting::startOrStopVideoTest(bool isStart)
{
    if (!m_engine)
        return;
    if (!isStart) {
        m_engine->disableVideo();
        m_engine->stopPreview();
        return;
    }
    // Video is re-enabled because stopEverything may have disabled it. The preview starts only
    // when at least one camera is listed.
    m_engine->enableVideo();
    Collection<IVideoDeviceCollection> c { m_videoManager ? m_videoManager->enumerateVideoDevices() : nullptr };
    // A failed enumeration and an empty list both emit noCarmerDevices; either way, the collection
    // is released at the end of the block.
    if (!c) {
        emit noCarmerDevices();
        qDebug() << "无可用camera  22";
    } else if (c->getCount() == 0) {
        emit noCarmerDevices();
        qDebug() << "无可用camera";
    } else {
        m_engine->startPreview();
    }
}

void KeDeviceTesting::startOrStopNetTest(bool isStart)
{
    if (!m_engine)
        return;
    // Results come back as onLastmileQuality callbacks, forwarded queued to the netQuailty signal.
    if (isStart)
        m_engine->enableLastmileTest();
    else
        m_engine->disableLastmileTest();
}

void KeDeviceTesting::removeSnapshot()
{
    // Only the latest snapshot is tracked, by its name without the .jpg suffix; if no snapshot was
    // taken yet, nothing is removed.
    if (!m_snapshotName.isEmpty())
        QFile::remove(QDir(m_snapshotDir).filePath(m_snapshotName + QStringLiteral(".jpg")));
}

void KeDeviceTesting::stopEverything()
{
    // The snapshot is removed even when there is no engine.
    removeSnapshot();
    if (!m_engine)
        return;
    // All tests are switched off whichever one was running.
    m_engine->disableAudio();
    m_engine->disableLastmileTest();
    m_engine->disableVideo();
    m_engine->stopEchoTest();
    m_engine->stopPreview();
}

void KeDeviceTesting::releaseDevice()
{
    // The engine stays usable afterwards, since the start methods enable audio and video again.
    stopEverything();
}

int KeDeviceTesting::internetGrade(int quality) const
{
    return KeMediaQuality::internetGrade(quality);
}

// Runs on this object's thread through the queued connection. The planes belong to the observer's
// copy and stay valid until frameDone is called.
void KeDeviceTesting::renderVideoFrame(uint, int w, int h, int y, void *yb, int u, void *ub, int v, void *vb)
{
    // Chroma rows at their own strides, each row stopping at the width.
    const QImage image = KeI420Frame::toImage(static_cast<const uint8_t *>(yb), y, static_cast<const uint8_t *>(ub), u,
        static_cast<const uint8_t *>(vb), v, w, h);
    // The observer that lent these planes may pass the next frame now.
    if (auto *observer = qobject_cast<AgoraPacketObserver *>(sender()))
        observer->frameDone();
    // A failed conversion still frees the observer but keeps the previous image and snapshot.
    if (image.isNull())
        return;
    m_image = image;
    // The previous JPEG is deleted before a new name is chosen, so this object leaves at most its
    // latest snapshot behind.
    removeSnapshot();
    // The name is the milliseconds since midnight: 12:00:01.5 gives 43201500.jpg. Two frames in
    // the same millisecond would share a name.
    m_snapshotName = QString::number(QTime::currentTime().msecsSinceStartOfDay());
    const QString path = QDir(m_snapshotDir).filePath(m_snapshotName + QStringLiteral(".jpg"));
    m_image.save(path, "JPEG");
    // The signal carries the file path, while m_image keeps the latest frame in memory.
    emit imageChange(path);
}
