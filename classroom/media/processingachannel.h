#pragma once

#include "agoraengineeventhandler.h"
#include "agorapacketobserver.h"

#include <QObject>
#include <QString>

class StudentData;
class TemporaryParameter;

// Way A: the channel of the real-time engine. Owns the engine's event handler
// and frame observer; the engine itself is handed in (and released here).
class ProcessingAchannel : public QObject
{
    Q_OBJECT
public:
    // engine: initialised here with the handler, the observer registered.
    ProcessingAchannel(
        agora::rtc::IRtcEngine *engine, StudentData *data, TemporaryParameter *room, QObject *parent = nullptr);
    ~ProcessingAchannel() override;

    agora::rtc::IRtcEngine *engine() const { return m_engine; }
    KeRoom::AgoraEngineEventHandler *handler() { return &m_handler; }
    KeRoom::AgoraPacketObserver *observer() { return &m_observer; }

    // "http://" + base + "/getDynamicKey?" asks for the channel key.
    void setKeyServiceBase(const QString &base) { m_keyBase = base; }
    QString keyServiceBase() const { return m_keyBase; }
    // How long leaving waits for the engine's answer.
    void setLeaveTimeoutMs(int ms) { m_leaveTimeoutMs = ms; }

    // Prepares the engine and joins "KeloThSd<lessonId>" as uid with the
    // channel key. False when nothing was joined.
    bool joinChannel(const QString &uid);
    // Leaves and waits for the engine (or the time-out). True when the engine answered.
    bool leaveChannel();
    // Fetches the channel key into the launch record; a failed request keeps the old one.
    void getJoinChannelKey(const QString &uid, const QString &channelName);

    bool videoEnabled() const { return m_videoEnabled; }
    void enableVideo();
    void disableVideo();
    void muteLocalAudio(bool mute);
    void setLocalCapture(bool on);
    void setVolumeIndication(int intervalMs, int smooth);

    static QString channelName(const QString &lessonId);

signals:
    void renderVideoFrameImage(uint uid, QImage image, int rotation);
    void sigAudioVolumeIndication(uint uid, int totalVolume);

private:
    void setParameters(const char *text);

    agora::rtc::IRtcEngine *m_engine;
    agora::media::IMediaEngine *m_mediaEngine = nullptr;
    StudentData *m_data;
    TemporaryParameter *m_room;
    KeRoom::AgoraEngineEventHandler m_handler;
    KeRoom::AgoraPacketObserver m_observer;
    QString m_keyBase;
    bool m_videoEnabled = false;
    int m_leaveTimeoutMs = 5000;
};
