/*
 * Wraps the real-time engine for one lesson. The constructor initialises the handed-in engine with
 * the owned event handler and registers the owned frame observer. It then passes their frame and
 * volume signals on as its own and writes the handler's reports into the room state. joinChannel
 * turns audio and video on, fetches a channel key over HTTP into the launch record and joins with
 * it. leaveChannel turns them off and waits in a local event loop for the leave report or the
 * time-out. The setters pass JSON parameter text to the engine and do nothing without one.
 */
#include "processingachannel.h"

#include "keroommedialog.h"

#include <kemediaproblem.h>
#include <keroomhttpclient.h>
#include <keroomsigning.h>
#include <notifier.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

ProcessingAchannel::ProcessingAchannel(
    agora::rtc::IRtcEngine *engine, StudentData *data, TemporaryParameter *room, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_data(data)
    , m_room(room)
{
    if (m_engine) {
        agora::rtc::RtcEngineContext context;
        context.eventHandler = &m_handler;
        context.appId = "7c2e0b9d4f5a4e1c8b36d0a2f9e4c517";
        // A failed initialize is only logged; construction goes on and the media interface is
        // still queried.
        if (m_engine->initialize(context) != 0)
            qCDebug(lcRoomMedia) << "ProcessingAchannel: the engine did not start";
        void *p = nullptr;
        // The observer is registered only when the query returns 0 and a non-null pointer; only
        // then does the destructor have m_mediaEngine to unregister and release.
        if (m_engine->queryInterface(agora::rtc::AGORA_IID_MEDIA_ENGINE, &p) == 0 && p) {
            m_mediaEngine = static_cast<agora::media::IMediaEngine *>(p);
            m_mediaEngine->registerVideoFrameObserver(&m_observer);
        }
    }
    connect(&m_observer, &KeRoom::AgoraPacketObserver::renderVideoFrameImage, this,
        &ProcessingAchannel::renderVideoFrameImage);
    connect(&m_handler, &KeRoom::AgoraEngineEventHandler::sigAudioVolumeIndication, this,
        &ProcessingAchannel::sigAudioVolumeIndication);
    // The room state belongs to the UI thread: the engine's reports are
    // queued here and written from this thread only.
    connect(&m_handler, &KeRoom::AgoraEngineEventHandler::audioQualityReport, this,
        [this](uint uid, const QString &text) { m_room->m_audioQuality.insert(QString::number(uid), text); });
    connect(&m_handler, &KeRoom::AgoraEngineEventHandler::receiveBitrate, this,
        [this](const QString &kbit) { m_room->m_bitrate = kbit; });
    connect(&m_handler, &KeRoom::AgoraEngineEventHandler::remoteUserJoined, this,
        [this](uint uid) { m_room->m_remoteUsers.insert(uid); });
    connect(&m_handler, &KeRoom::AgoraEngineEventHandler::remoteUserOffline, this,
        [this](uint uid) { m_room->m_remoteUsers.remove(uid); });
    // A lesson the student cannot hear, or cannot be heard in: they are told.
    connect(&m_handler, &KeRoom::AgoraEngineEventHandler::engineError, this, [](int code) {
        // Only codes that KeMediaProblem maps to non-empty text reach the student; any other code
        // is dropped without a word.
        const QString text = KeMediaProblem::studentText(code);
        if (!text.isEmpty())
            KeNotifier::warning(QStringLiteral("课堂"), text);
    });
}

ProcessingAchannel::~ProcessingAchannel()
{
    if (m_mediaEngine) {
        // Teardown runs in this order: observer off, media interface released, then the engine.
        m_mediaEngine->registerVideoFrameObserver(nullptr);
        m_mediaEngine->release();
    }
    if (m_engine)
        m_engine->release(true); // no callbacks into the handler after this
}

QString ProcessingAchannel::channelName(const QString &lessonId)
{
    // An empty lesson id gives the bare prefix; joinChannel refuses to join in that case.
    return QStringLiteral("KeloThSd") + lessonId;
}

void ProcessingAchannel::setParameters(const char *text)
{
    if (m_engine)
        m_engine->setParameters(text);
}

void ProcessingAchannel::enableVideo()
{
    // The flag keeps repeated calls from reaching the engine, and it stays false while there is no
    // engine.
    if (m_videoEnabled || !m_engine)
        return;
    m_engine->enableVideo();
    m_videoEnabled = true;
}

void ProcessingAchannel::disableVideo()
{
    if (!m_videoEnabled || !m_engine)
        return;
    m_engine->disableVideo();
    m_videoEnabled = false;
}

void ProcessingAchannel::muteLocalAudio(bool mute)
{
    char text[512];
    const char *v = mute ? "true" : "false";
    std::snprintf(text, sizeof text, "{\"rtc.audio.mute_me\":%s,\"che.audio.mute_me\":%s}", v, v);
    setParameters(text);
}

void ProcessingAchannel::setLocalCapture(bool on)
{
    char text[512];
    const char *v = on ? "true" : "false";
    std::snprintf(text, sizeof text,
        "{\"rtc.video.capture\":%s,\"che.video.local.capture\":%s,\"che.video.local.render\":%s,"
        "\"che.video.local.send\":%s}",
        v, v, v, v);
    setParameters(text);
}

void ProcessingAchannel::setVolumeIndication(int intervalMs, int smooth)
{
    // For example, 300 and 3 give {"che.audio.volume_indication":{"interval":300,"smooth":3}},
    // well inside the 128 bytes.
    char text[128];
    std::snprintf(
        text, sizeof text, "{\"che.audio.volume_indication\":{\"interval\":%d,\"smooth\":%d}}", intervalMs, smooth);
    setParameters(text);
}

void ProcessingAchannel::getJoinChannelKey(const QString &uid, const QString &channelName)
{
    KeRoomFields fields;
    fields.insert(QStringLiteral("uId"), uid);
    fields.insert(QStringLiteral("channelName"), channelName);
    KeRoomSigning::addStandard(fields);
    KeRoom::KeHttpClient *http = KeRoom::KeHttpClient::instance();
    const QByteArray reply
        = http->httpPostForm(QStringLiteral("http://") + m_keyBase + QStringLiteral("/getDynamicKey?"),
            KeRoomSigning::formBody(fields, true));
    // A reply counts as a success only if its bytes contain "success" somewhere. On either failure
    // the previously stored m_channelKey stays, and only the first 512 bytes are logged.
    if (!reply.contains("success")) {
        qDebug() << "ProcessingAchannel::getJoinChannelKey" << reply.left(512);
        return;
    }
    // Non-JSON text or a missing member yields an empty string through this chain of value()
    // calls, which the check below catches.
    const QString key = QJsonDocument::fromJson(reply)
                            .object()
                            .value(QLatin1String("data"))
                            .toObject()
                            .value(QLatin1String("channelKey"))
                            .toString();
    if (key.isEmpty()) {
        qDebug() << "ProcessingAchannel::getJoinChannelKey" << reply.left(512);
        return;
    }
    m_data->m_channelKey = key;
}

bool ProcessingAchannel::joinChannel(const QString &uid)
{
    if (!m_engine)
        return false;
    const QString name = channelName(m_data->m_lessonId);
    // The flag is set here, so a later enableVideo() does nothing for this join.
    m_videoEnabled = true;
    m_engine->enableAudio();
    m_engine->enableVideo();
    setVolumeIndication(300, 3);
    getJoinChannelKey(uid, name);
    // The key is fetched before this check. An empty lesson id, or a uid that toUInt reads as 0
    // (such as "abc"), still costs a request but returns false without joining.
    const uint number = uid.toUInt();
    if (m_data->m_lessonId.isEmpty() || number == 0)
        return false;
    // The token is whatever key is stored, even if this call's fetch failed.
    const int rc = m_engine->joinChannel(
        m_data->m_channelKey.toUtf8().constData(), name.toUtf8().constData(), "", agora::rtc::uid_t(number));
    if (rc != 0)
        qCDebug(lcRoomMedia) << "ProcessingAchannel::joinChannel" << rc;
    return rc == 0;
}

bool ProcessingAchannel::leaveChannel()
{
    if (!m_engine)
        return false;
    // The loop ends either on the timer after m_leaveTimeoutMs or on the handler's leave signal.
    // Both use the loop as their context.
    QEventLoop loop;
    bool answered = false;
    QTimer::singleShot(m_leaveTimeoutMs, &loop, &QEventLoop::quit);
    const QMetaObject::Connection c
        = connect(&m_handler, &KeRoom::AgoraEngineEventHandler::onLeaveChannelSignal, &loop, [&] {
              answered = true;
              loop.quit();
          });
    m_engine->disableAudio();
    m_engine->disableVideo();
    m_videoEnabled = false;
    m_engine->leaveChannel();
    // If the leave report was delivered during leaveChannel() itself, answered is already true and
    // the loop is not entered.
    if (!answered)
        loop.exec();
    // The lambda captures locals by reference, so the connection is dropped before they go out of
    // scope.
    disconnect(c);
    return answered;
}
