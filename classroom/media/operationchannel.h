#pragma once

#include <ilivesdk.h>

#include <QCamera>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class CameraCapture;
class OperationChannel;
class ProcessingAchannel;
class StudentData;
class TemporaryParameter;

namespace agora {
namespace rtc {
class IRtcEngine;
}
} // namespace agora
namespace KeRoom {
class AgoraPacketObserver;
}

// The one controller of the lesson's audio and video: way A (the real-time
// engine), way B (the live-room SDK), the local camera and the microphone.
// Everything runs on the UI thread. Way-B requests wait in a local event loop
// for their own answer (or a time-out); requests that arrive meanwhile (a
// second route change, say) are run one after another when the running one
// is done, a burst of route changes as one change to the latest route.
class OperationChannelAnnouncer : public QObject
{
    Q_OBJECT
signals:
    void created(OperationChannel *channel);
};

class OperationChannel : public QObject
{
    Q_OBJECT
public:
    // The process's controller on the SDKs of the run configuration.
    static OperationChannel *instance();
    static bool hasInstance();
    // Runs then, or at once when the controller is there: the tiles and the
    // UI's handles wait for it this way instead of making it (the media
    // engines and the camera take a while to set up, and a window shows
    // first without them).
    static void whenCreated(QObject *context, std::function<void(OperationChannel *)> run);

    // engine: way A (released with the controller); live: way B (not owned).
    // withCamera: look for a camera of the machine.
    OperationChannel(agora::rtc::IRtcEngine *engine, ilive::iLive *live, StudentData *data, TemporaryParameter *room,
        bool withCamera, QObject *parent = nullptr);
    ~OperationChannel() override;

    // The UI's operations.
    void initChannelStatus();
    void changeChanncel();
    void closeAudio(const QString &status);
    void closeVideo(const QString &status);
    void setStayInclassroom();
    void exitVideoViewWayB();

    // The chosen device of a kind ("carmer", "player", "recorder") from the
    // device test's choice file; empty when none.
    static QString getDefaultDevicesId(const QString &kind);
    // The picture shown and sent in place of a silent camera.
    static QImage placeholderPicture();

    // Seams for tests: how long a way-B request or a way-A leave may take,
    // the clock of the frame hand-over (ms), the placeholder's period.
    void setWaitTimeoutMs(int ms);
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    void setPlaceholderIntervalMs(int ms) { m_placeholderTimer.setInterval(ms); }

    // State, for the UI and tests.
    bool isReady() const { return m_ready; }
    bool wayAActive() const { return m_wayAActive; }
    bool inWayBRoom() const { return m_inWayBRoom; }
    bool placeholderRunning() const { return m_placeholderTimer.isActive(); }
    bool hasCamera() const { return m_camera != nullptr; }
    QString streamCode() const { return m_streamCode; }
    QString wayBIdentifier() const { return m_identifier; }
    ProcessingAchannel *wayA() const { return m_wayA; }
    CameraCapture *cameraSurface() const { return m_surface; }
    // The uid the lesson's media go under: the own student's id (the room
    // identity is the teacher's id, under which the teacher is in the channel).
    QString mediaUserId() const;
    QString teacherUserId() const;
    // The key of the own entry in the per-user camera/microphone table.
    QString ownUserId() const;
    // camera "1"/"0" and microphone of a user; "1" for users not in the table.
    QString cameraOf(const QString &userId) const;
    QString microphoneOf(const QString &userId) const;

signals:
    void renderVideoFrameImage(uint uid, QImage image, int rotation);
    void sigAudioVolumeIndication(uint uid, int totalVolume);
    void sigAisleFinish();
    void sigCreateClassroom();
    void wayBCreateRoomFail();

public slots:
    void openCameraError(QCamera::Status status);
    void onUploadImageTime();
    // A camera picture (upright, RGB) to show as uid 0 and to give to way B.
    void onCameraImage(const QImage &image);

private:
    enum class Op { Init, Change, ExitB, Stay };
    void request(Op op);
    void run(Op op);
    void doInitChannelStatus();
    void doChangeChanncel();
    void doSetStayInclassroom();
    void doExitVideoViewWayB();

    void leaveWayA();
    void exchangeToWayA();
    void exchangeToWayB();
    void applyWayAStatus();
    void applyWayBMicrophone();
    bool loginWayB();
    bool requestUserSig(const QString &identifier);
    void openMicrophone();
    void closeMicrophone();
    void startCamera();
    void stopCamera();
    void setupCamera();
    void handOver(const QImage &upright);

    void setOwnState(bool camera, const QString &status);
    // Runs one way-B request and waits for its own answer; true on success.
    bool waitWayB(int kind, const std::function<void(void *)> &call);
    void onWayBDone(quint64 id, int kind, bool ok, int code);

    ProcessingAchannel *m_wayA = nullptr;
    ilive::iLive *m_live = nullptr;
    StudentData *m_data;
    TemporaryParameter *m_room;
    std::unique_ptr<KeRoom::AgoraPacketObserver> m_wayBObserver;
    ilive::Vector<ilive::Pair<ilive::String, ilive::String>> m_micList;
    int m_micCount = 0;
    QTimer m_placeholderTimer;
    CameraCapture *m_surface = nullptr;
    QCamera *m_camera = nullptr;
    qint64 m_lastHandOver = 0;
    bool m_ready = false;
    bool m_wayAActive = true;
    bool m_wayAJoined = false;
    bool m_inWayBRoom = false;
    bool m_externalCapture = false;
    bool m_loggedIn = false;
    QString m_identifier;
    QString m_streamCode;
    int m_waitMs = 5000;
    quintptr m_lastWait = 0;
    std::function<qint64()> m_clock;

    bool m_busy = false;
    QList<Op> m_pending;
};
