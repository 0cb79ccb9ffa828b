/*
 * Implements the lesson's media controller, a process-wide OperationChannel reached through
 * instance() or whenCreated(). It routes audio and video either over way A (ProcessingAchannel) or
 * over the way-B live SDK, chosen by the room's supplier field. Route operations pass through
 * request(), which runs them one at a time because way-B steps block in waitWayB's nested event
 * loop. SDK callbacks return as SignalClass answers keyed by a wait id. Camera frames and a timed
 * placeholder picture meet in handOver, which throttles them, shows them as uid 0 and, on way B
 * with the camera on, feeds them to the SDK.
 */
#include "operationchannel.h"

#include "keroommedialog.h"

#include "agorapacketobserver.h"
#include "cameracapture.h"
#include "processingachannel.h"
#include "signalclass.h"

#include <irtcengine.h>
#include <keroomhttpclient.h>
#include <keroomsigning.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <QCameraInfo>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

#include <cstring>

namespace {

// The platform's application key of the signature service.
const char kUmengAppKey[] = "4c010ec66a0cdb7d723ee2cb";

// Set by the first controller's constructor and cleared by its destructor; instance() creates a
// controller only while this is null.
OperationChannel *&theInstance()
{
    static OperationChannel *channel = nullptr;
    return channel;
}

// Way-B callbacks: on the SDK's thread; they write the log and hand the
// answer to the UI thread, naming the request it belongs to.
template<int Kind> const char *callbackName(bool ok)
{
    switch (Kind) {
    case SignalClass::CreateRoom:
        return ok ? "OperationChannel::oniLiveCreateRoomSuc" : "OperationChannel::oniLiveCreateRoomErr";
    case SignalClass::QuitRoom:
        return ok ? "OperationChannel::oniLiveQuitRoomSuc" : "OperationChannel::oniLiveQuitRoomErr";
    case SignalClass::Login:
        return ok ? "OperationChannel::oniLiveLoginSuccess" : "OperationChannel::oniLiveLoginError";
    // Logout and any other kind take this branch. Kind is a template argument, so each onSuc/onErr
    // instantiation is a separate plain function usable as an SDK callback pointer.
    default:
        return ok ? "OperationChannel::oniLiveLiveLogoutSuc" : "OperationChannel::oniLiveLiveLogoutErr";
    }
}

// data is the wait id that waitWayB passed as the request context; success is reported with code
// 0.
template<int Kind> void onSuc(void *data)
{
    qCDebug(lcRoomMedia).noquote() << callbackName<Kind>(true);
    SignalClass::instance()->complete(reinterpret_cast<quintptr>(data), Kind, true, 0);
}

template<int Kind> void onErr(int code, const char *desc, void *data)
{
    // desc may be null and is then logged as empty.
    qCDebug(lcRoomMedia).noquote() << callbackName<Kind>(false) << code << QString::fromUtf8(desc ? desc : "");
    SignalClass::instance()->complete(reinterpret_cast<quintptr>(data), Kind, false, code);
}

// Device switches whose answer nobody waits for.
void onDeviceSuc(void *)
{ }
// Device switch failures are only logged; no wait and no state change follows.
void onDeviceErr(int code, const char *desc, void *)
{
    qCDebug(lcRoomMedia) << "OperationChannel: a way-B device did not switch" << code << (desc ? desc : "");
}

// Users missing from the table count as on. Example: table {"42": ("0","1")} gives camera "0" for
// "42", and "1" for any other id.
QString lookup(const QMap<QString, QPair<QString, QString>> &table, const QString &id, bool camera)
{
    const auto it = table.constFind(id);
    if (it == table.constEnd())
        return QStringLiteral("1");
    return camera ? it->first : it->second;
}

// The entry of the SDK's list with the chosen id, else the first; -1 for an empty list.
int chosenIndex(const ilive::Vector<ilive::Pair<ilive::String, ilive::String>> &list, const QString &chosen)
{
    if (list.empty())
        return -1;
    // Exact match on the SDK entry's first string. Example: entries "mic0", "mic1" with chosen
    // "mic1" give 1; chosen "" or an unknown id gives 0.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (QString::fromUtf8(list[i].first.c_str()) == chosen)
            return int(i);
    return 0;
}

} // namespace

namespace {
// A static object that only serves as the sender of created() for whenCreated listeners.
OperationChannelAnnouncer &announcer()
{
    static OperationChannelAnnouncer a;
    return a;
}
} // namespace

OperationChannel *OperationChannel::instance()
{
    OperationChannel *&channel = theInstance();
    // The constructor has already stored the new object in theInstance before the emit, so
    // listeners see hasInstance() true. If a test built a controller first, that one is returned
    // instead.
    if (!channel) {
        channel = new OperationChannel(createAgoraRtcEngine(), ilive::GetILive(), &StudentData::instance(),
            &TemporaryParameter::instance(), true, QCoreApplication::instance());
        emit announcer().created(channel);
    }
    return channel;
}

// Runs run synchronously when a controller exists; otherwise it makes a one-shot connection. The
// shared_ptr lets the lambda hold its own connection and disconnect it before running, so run
// fires at most once.
void OperationChannel::whenCreated(QObject *context, std::function<void(OperationChannel *)> run)
{
    if (OperationChannel *channel = theInstance()) {
        run(channel);
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&announcer(), &OperationChannelAnnouncer::created, context,
        [once, run = std::move(run)](OperationChannel *channel) {
            QObject::disconnect(*once);
            run(channel);
        });
}

bool OperationChannel::hasInstance()
{
    return theInstance() != nullptr;
}

// Wires way A's frames and volume, way B's observed frames and every way-B answer to this object,
// then prepares the camera surface and the placeholder timer.
OperationChannel::OperationChannel(agora::rtc::IRtcEngine *engine, ilive::iLive *live, StudentData *data,
    TemporaryParameter *room, bool withCamera, QObject *parent)
    : QObject(parent)
    , m_live(live)
    , m_data(data)
    , m_room(room)
    , m_wayBObserver(std::make_unique<KeRoom::AgoraPacketObserver>())
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_wayA = new ProcessingAchannel(engine, data, room, this);
    connect(m_wayA, &ProcessingAchannel::renderVideoFrameImage, this, &OperationChannel::renderVideoFrameImage);
    connect(m_wayA, &ProcessingAchannel::sigAudioVolumeIndication, this, &OperationChannel::sigAudioVolumeIndication);
    // Way B's remote pictures take the same road as way A's; its own camera
    // is shown by the hand-over below.
    connect(m_wayBObserver.get(), &KeRoom::AgoraPacketObserver::renderVideoFrameImage, this,
        &OperationChannel::renderVideoFrameImage);
    // Without a way-B SDK no observer is registered; the destructor clears it again under the same
    // test.
    if (m_live)
        keSetLiveVideoObserver(m_live, m_wayBObserver.get());
    // Every way-B answer also reaches onWayBDone, including answers waitWayB is waiting for.
    connect(SignalClass::instance(), &SignalClass::sigWayBDone, this, &OperationChannel::onWayBDone);

    m_surface = new CameraCapture(this);
    connect(m_surface, &CameraCapture::sendData, this, &OperationChannel::onCameraImage);
    // Only the period is set here; startCamera and openCameraError start the timer.
    m_placeholderTimer.setInterval(100);
    connect(&m_placeholderTimer, &QTimer::timeout, this, &OperationChannel::onUploadImageTime);
    if (withCamera)
        setupCamera();
    // Only the first controller becomes the process's one; later ones, built by tests, stay
    // private.
    if (!theInstance())
        theInstance() = this;
}

OperationChannel::~OperationChannel()
{
    // The process pointer is cleared only when it points at this object. The observer is
    // unregistered here, before the m_wayBObserver member is destroyed after the body.
    if (theInstance() == this)
        theInstance() = nullptr;
    if (m_live)
        keSetLiveVideoObserver(m_live, nullptr);
    m_placeholderTimer.stop();
    if (m_camera)
        m_camera->stop();
}

void OperationChannel::setWaitTimeoutMs(int ms)
{
    m_waitMs = ms;
    // The same limit also bounds way A's leave.
    m_wayA->setLeaveTimeoutMs(ms);
}

QString OperationChannel::mediaUserId() const
{
    // Example: a student list ending in id "s7" gives "s7"; an empty list, or a last entry with an
    // empty id, falls back to the own student's id.
    if (!m_data->m_studentList.isEmpty() && !m_data->m_studentList.last().m_userId.isEmpty())
        return m_data->m_studentList.last().m_userId;
    return m_data->m_selfStudent.m_userId;
}

QString OperationChannel::teacherUserId() const
{
    return m_data->m_teacher.m_userId;
}

QString OperationChannel::ownUserId() const
{
    // The own student's id when set, otherwise the media uid.
    return m_data->m_selfStudent.m_userId.isEmpty() ? mediaUserId() : m_data->m_selfStudent.m_userId;
}

QString OperationChannel::cameraOf(const QString &userId) const
{
    return lookup(m_data->m_cameraMicrophone, userId, true);
}

QString OperationChannel::microphoneOf(const QString &userId) const
{
    return lookup(m_data->m_cameraMicrophone, userId, false);
}

void OperationChannel::setOwnState(bool camera, const QString &status)
{
    // The own entry is made when missing: a switch made before the room gave
    // us an entry must still hold when the route is built.
    auto it = m_data->m_cameraMicrophone.find(ownUserId());
    // A new entry starts as ("1","1") and one half is then overwritten. Example: a camera switch
    // to "0" with no entry leaves ("0","1").
    if (it == m_data->m_cameraMicrophone.end())
        it = m_data->m_cameraMicrophone.insert(ownUserId(), qMakePair(QStringLiteral("1"), QStringLiteral("1")));
    (camera ? it->first : it->second) = status;
}

QString OperationChannel::getDefaultDevicesId(const QString &kind)
{
    const QString dir
        = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Kelo/temp/");
    // A missing directory is created, and empty is returned without reading the file.
    if (!QDir(dir).exists()) {
        QDir().mkpath(dir);
        return QString();
    }
    // The choice file is read as INI; a missing Device/<kind> key gives an empty string.
    QSettings settings(dir + QStringLiteral("deviceInfo.dll"), QSettings::IniFormat);
    return settings.value(QStringLiteral("Device/") + kind).toString();
}

QImage OperationChannel::placeholderPicture()
{
    // Loaded once from the resource and then returned from the static copy.
    static const QImage picture(QStringLiteral(":/images/auvodio_sd_bg_onlinetwox.png"));
    return picture;
}

// ---- serialised operations ----

void OperationChannel::request(Op op)
{
    // waitWayB spins a nested event loop, so a UI call can re-enter here while an operation is
    // running; m_busy turns that call into a queued one.
    if (m_busy) {
        // One of each waits; a change reads the route when it runs, so a
        // burst of changes ends on the latest one.
        if (!m_pending.contains(op))
            m_pending.append(op);
        return;
    }
    m_busy = true;
    run(op);
    // Example: while Init runs, calls Change, Change, Stay leave the queue as [Change, Stay], run
    // in that order. m_busy clears only once the queue is empty.
    while (!m_pending.isEmpty())
        run(m_pending.takeFirst());
    m_busy = false;
}

void OperationChannel::run(Op op)
{
    switch (op) {
    case Op::Init:
        doInitChannelStatus();
        break;
    case Op::Change:
        doChangeChanncel();
        break;
    case Op::ExitB:
        doExitVideoViewWayB();
        break;
    case Op::Stay:
        doSetStayInclassroom();
        break;
    }
}

// Each public route operation goes through request, so none runs inside another.
void OperationChannel::initChannelStatus()
{
    request(Op::Init);
}

void OperationChannel::changeChanncel()
{
    request(Op::Change);
}

void OperationChannel::setStayInclassroom()
{
    request(Op::Stay);
}

void OperationChannel::exitVideoViewWayB()
{
    request(Op::ExitB);
}

void OperationChannel::doInitChannelStatus()
{
    qDebug().noquote() << "OperationChannel::initChannelStatus:" << m_room->m_supplier << m_room->m_videoType;
    // Supplier "1" selects way A; any other value selects way B. Each branch first tears down
    // whatever is joined before building its own route.
    if (m_room->m_supplier == QLatin1String("1")) {
        if (m_inWayBRoom)
            doExitVideoViewWayB();
        // Way A is left even when not known to be joined if the lesson has started, so the join
        // below starts fresh.
        if (m_room->m_lessonStarted || m_wayAJoined)
            leaveWayA();
        exchangeToWayA();
        qDebug().noquote() << "exchangeToWayA";
        m_wayAActive = true;
        applyWayAStatus();
        m_ready = true;
        m_wayA->observer()->setLocalPreview(true);
        qDebug().noquote() << "OperationChannel::initChannelStatus::find";
    } else {
        if (m_wayAJoined)
            leaveWayA();
        if (m_inWayBRoom)
            doExitVideoViewWayB();
        exchangeToWayB();
        qDebug().noquote() << "exchangeToWayB";
        applyWayBMicrophone();
        m_ready = true;
        m_wayA->observer()->setLocalPreview(true);
        // m_wayAActive turns false only after the way-B route is built.
        m_wayAActive = false;
        qDebug().noquote() << "OperationChannel::initChannelStatus::B";
    }
}

void OperationChannel::doChangeChanncel()
{
    // A route switch happens only when the supplier disagrees with the active way. The status is
    // reapplied either way, and sigAisleFinish is emitted even when nothing switched.
    if (m_room->m_supplier == QLatin1String("1")) {
        if (!m_wayAActive) {
            doExitVideoViewWayB();
            exchangeToWayA();
            m_wayAActive = true;
        }
    } else if (m_wayAActive) {
        leaveWayA();
        exchangeToWayB();
        m_wayAActive = false;
    }
    if (m_wayAActive)
        applyWayAStatus();
    else
        applyWayBMicrophone();
    emit sigAisleFinish();
}

void OperationChannel::leaveWayA()
{
    m_wayA->leaveChannel();
    m_wayAJoined = false;
}

void OperationChannel::applyWayAStatus()
{
    const QString own = ownUserId();
    // Video type "0" is audio only: video stays off and the own camera state is not applied.
    if (m_room->m_videoType == QLatin1String("0")) {
        m_wayA->disableVideo();
        m_wayA->muteLocalAudio(microphoneOf(own) != QLatin1String("1"));
        return;
    }
    m_wayA->enableVideo();
    m_wayA->muteLocalAudio(microphoneOf(own) != QLatin1String("1"));
    m_wayA->setLocalCapture(cameraOf(own) == QLatin1String("1"));
}

void OperationChannel::applyWayBMicrophone()
{
    // Only closes. Opening the microphone happens in exchangeToWayB and closeAudio.
    if (microphoneOf(ownUserId()) != QLatin1String("1") && !m_micList.empty())
        closeMicrophone();
}

void OperationChannel::exchangeToWayA()
{
    // The key service base is filled once from getRunUrl(1) and kept afterwards.
    if (m_wayA->keyServiceBase().isEmpty())
        m_wayA->setKeyServiceBase(KeRoom::KeHttpClient::getRunUrl(1));
    // m_wayAJoined takes joinChannel's result, so a failed join is not left later.
    m_wayAJoined = m_wayA->joinChannel(mediaUserId());
}

void OperationChannel::exchangeToWayB()
{
    if (!m_live)
        return;
    // Login and room creation each wait for their answer; a failure does not stop the remaining
    // steps.
    loginWayB();
    ilive::iLiveRoomOption option;
    // The room id is the lesson id as a number; toUInt gives 0 for a non-numeric id.
    option.roomId = m_data->m_lessonId.toUInt();
    option.controlRole = ilive::String("LiveMaster");
    option.authBuffer = ilive::String("");
    const bool created = waitWayB(SignalClass::CreateRoom, [this, &option](void *context) {
        m_live->createRoom(option, &onSuc<SignalClass::CreateRoom>, &onErr<SignalClass::CreateRoom>, context);
    });
    if (created)
        m_inWayBRoom = true;

    ilive::Vector<ilive::Pair<ilive::String, ilive::String>> speakers;
    m_live->getSpeakerList(speakers);
    // The speaker is chosen by the "player" choice, else the first; with no speakers none is
    // opened.
    const int speaker = chosenIndex(speakers, getDefaultDevicesId(QStringLiteral("player")));
    if (speaker >= 0)
        m_live->openSpeaker(speakers[std::size_t(speaker)].first, &onDeviceSuc, &onDeviceErr, nullptr);
    m_micList.clear();
    m_live->getMicList(m_micList);
    m_micCount = int(m_micList.size());

    m_live->openExternalCapture(&onDeviceSuc, &onDeviceErr, nullptr);
    // Set before the SDK confirms: from here handOver starts sending frames to way B.
    m_externalCapture = true;
    startCamera();

    const QString own = ownUserId();
    // For a missing entry microphoneOf gives "1", so the inserted pair is ("1","1").
    if (!m_data->m_cameraMicrophone.contains(own))
        m_data->m_cameraMicrophone.insert(own, qMakePair(QStringLiteral("1"), microphoneOf(own)));
    // The microphone follows the own entry, as on way A and in closeAudio.
    if (microphoneOf(own) == QLatin1String("1")) {
        // With no microphones neither the device nor m_statusTwo changes.
        if (!m_micList.empty()) {
            openMicrophone();
            m_data->m_statusTwo = QStringLiteral("1");
        }
    } else if (!m_micList.empty()) {
        closeMicrophone();
        m_data->m_statusTwo = QStringLiteral("0");
    }
    qDebug().noquote() << "OperationChannel::exchangeToWayB:" << m_data->m_statusTwo;
}

// Microphone and external capture close without waiting; only quitRoom is waited for. It is also
// called when no room was entered, by route changes and by stay.
void OperationChannel::doExitVideoViewWayB()
{
    if (m_live) {
        closeMicrophone();
        m_live->closeExternalCapture(&onDeviceSuc, &onDeviceErr, nullptr);
    }
    // Cleared first, so frames handed over during the quitRoom wait are no longer sent to way B.
    m_externalCapture = false;
    m_placeholderTimer.stop();
    stopCamera();
    if (m_live) {
        waitWayB(SignalClass::QuitRoom, [this](void *context) {
            m_live->quitRoom(&onSuc<SignalClass::QuitRoom>, &onErr<SignalClass::QuitRoom>, context);
        });
    }
    // Cleared whatever the quit answer was, including a time-out.
    m_inWayBRoom = false;
    qDebug().noquote() << "OperationChannel::exitVideoViewWayB";
}

void OperationChannel::doSetStayInclassroom()
{
    // On way A, staying only leaves the channel. On way B the room is left, the session logged
    // out, then logged in again under a fresh identifier.
    if (m_wayAActive) {
        leaveWayA();
        return;
    }
    doExitVideoViewWayB();
    if (m_live)
        waitWayB(SignalClass::Logout, [this](void *context) {
            m_live->logout(&onSuc<SignalClass::Logout>, &onErr<SignalClass::Logout>, context);
        });
    // Cleared whatever logout answered, so loginWayB does not return early.
    m_loggedIn = false;
    loginWayB();
    qDebug().noquote() << "OperationChannel::setStayInclassroom::login" << m_loggedIn;
}

bool OperationChannel::loginWayB()
{
    // Without an SDK this returns m_loggedIn unchanged.
    if (m_loggedIn || !m_live)
        return m_loggedIn;
    // Example: media uid "s7" at 12345678 ms gives "s7|12345", so each login carries a new
    // identifier.
    const QString identifier
        = mediaUserId() + QLatin1Char('|') + QString::number(QDateTime::currentMSecsSinceEpoch() / 1000);
    // The result is not checked; on failure login uses the signature already held.
    requestUserSig(identifier);
    m_identifier = identifier;
    // Example: lesson "88" and identifier "s7|12345" hash the text "88_s7|12345_main", prefixed as
    // shown.
    m_streamCode = QStringLiteral("3933_")
        + QString::fromLatin1(QCryptographicHash::hash(
            (m_data->m_lessonId + QLatin1Char('_') + identifier + QStringLiteral("_main")).toUtf8(),
            QCryptographicHash::Md5)
                                  .toHex());
    // Locals captured by reference: the pointers given to login stay valid because the call runs
    // inside waitWayB.
    const QByteArray id = identifier.toUtf8();
    const QByteArray sig = m_data->m_qqSign.toUtf8();
    m_loggedIn = waitWayB(SignalClass::Login, [this, &id, &sig](void *context) {
        m_live->login(id.constData(), sig.constData(), &onSuc<SignalClass::Login>, &onErr<SignalClass::Login>, context);
    });
    return m_loggedIn;
}

bool OperationChannel::requestUserSig(const QString &identifier)
{
    KeRoomFields fields;
    fields.insert(QStringLiteral("key"), identifier);
    fields.insert(QStringLiteral("umengAppKey"), QString::fromLatin1(kUmengAppKey));
    // The request fields are signed by KeRoomSigning before the form body is built.
    KeRoomSigning::addStandard(fields);
    KeRoom::KeHttpClient *http = KeRoom::KeHttpClient::instance();
    const QByteArray reply = http->httpPostForm(
        QStringLiteral("http://") + KeRoom::KeHttpClient::getRunUrl(1) + QStringLiteral("/lesson/getQQSign?"),
        KeRoomSigning::formBody(fields, true));
    // Logs at most the first 512 bytes of the reply.
    qDebug().noquote() << "OperationChannel::setStayInclassroom::data" << QString::fromUtf8(reply.left(512));
    // Only a successful answer with a signature replaces the one we have: an
    // error answer carries an empty data object.
    const QJsonObject object = QJsonDocument::fromJson(reply).object();
    const QString sign = object.value(QLatin1String("data")).toObject().value(QLatin1String("qqSign")).toString();
    if (object.value(QLatin1String("result")).toString() != QLatin1String("success") || sign.isEmpty())
        return false;
    m_data->m_qqSign = sign;
    return true;
}

void OperationChannel::openMicrophone()
{
    // Uses the "recorder" choice, else the first microphone; an empty list opens nothing.
    const int index = chosenIndex(m_micList, getDefaultDevicesId(QStringLiteral("recorder")));
    if (index >= 0 && m_live)
        m_live->openMic(m_micList[std::size_t(index)].first, &onDeviceSuc, &onDeviceErr, nullptr);
}

void OperationChannel::closeMicrophone()
{
    if (m_live)
        m_live->closeMic(&onDeviceSuc, &onDeviceErr, nullptr);
}

// ---- microphone and camera switches ----

void OperationChannel::closeAudio(const QString &status)
{
    // The own entry is updated first on every path, including the early return below.
    setOwnState(false, status);
    const bool on = status == QLatin1String("1");
    if (m_wayAActive) {
        m_wayA->muteLocalAudio(!on);
    } else if (on) {
        if (m_micList.empty())
            return; // nothing to open: the local state stays as it was
        openMicrophone();
    } else if (!m_micList.empty()) {
        closeMicrophone();
    }
    // Example: status "0" on way B with no microphones closes nothing but still records "0".
    m_data->m_statusTwo = status;
}

void OperationChannel::closeVideo(const QString &status)
{
    // On way B only the state changes: handOver reads the own camera entry for each frame, so
    // sending stops or resumes at once.
    setOwnState(true, status);
    if (m_wayAActive) {
        if (status == QLatin1String("1")) {
            m_wayA->enableVideo();
            m_wayA->setLocalCapture(true);
        } else {
            // Turning off on way A leaves video enabled and stops only the local capture.
            m_wayA->setLocalCapture(false);
        }
    }
    m_data->m_statusOne = status;
}

// ---- camera and frames ----

void OperationChannel::setupCamera()
{
    // QString::contains("") is true, so with no saved choice every camera matches and the last one
    // listed wins.
    const QString chosen = getDefaultDevicesId(QStringLiteral("carmer"));
    const QList<QCameraInfo> cameras = QCameraInfo::availableCameras();
    if (cameras.isEmpty())
        return;
    QCameraInfo candidate;
    for (const QCameraInfo &info : cameras)
        if (info.deviceName().contains(chosen))
            candidate = info;
    // A choice that matches no camera falls back to the first one.
    if (candidate.isNull())
        candidate = cameras.first();
    m_camera = new QCamera(candidate, this);
    m_camera->setCaptureMode(QCamera::CaptureStillImage);
    // An unavailable camera restarts the placeholder through openCameraError.
    connect(m_camera, &QCamera::statusChanged, this, &OperationChannel::openCameraError);
    m_camera->setViewfinder(m_surface);
    m_camera->setCaptureMode(QCamera::CaptureVideo);
}

void OperationChannel::startCamera()
{
    // The placeholder stands in whenever the camera stays silent (or there is none).
    m_placeholderTimer.start();
    if (m_camera)
        m_camera->start();
}

void OperationChannel::stopCamera()
{
    if (m_camera)
        m_camera->stop();
}

void OperationChannel::openCameraError(QCamera::Status status)
{
    // Other statuses leave the timer as it is; it keeps firing, and onUploadImageTime stays silent
    // while real frames arrive.
    if (status == QCamera::UnavailableStatus)
        m_placeholderTimer.start();
}

void OperationChannel::onUploadImageTime()
{
    // Example: last hand-over at 1000 ms skips the placeholder at 1400 ms (400 < 501) and sends it
    // at 1501.
    if (m_clock() - m_lastHandOver < 501)
        return;
    // Scaled to 320×240 RGB888 on every tick, then throttled like a camera frame.
    const QImage picture = placeholderPicture()
                               .scaled(320, 240, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                               .convertToFormat(QImage::Format_RGB888);
    handOver(picture);
}

void OperationChannel::onCameraImage(const QImage &image)
{
    handOver(image);
}

void OperationChannel::handOver(const QImage &upright)
{
    const qint64 now = m_clock();
    // At most one frame per more than 100 ms: with the last at 1000, a frame at 1100 is dropped
    // and one at 1101 passes.
    if (now - m_lastHandOver <= 100)
        return;
    m_lastHandOver = now;
    const QImage image = upright.convertToFormat(QImage::Format_RGB888);
    // The local tile gets every accepted frame, before any of the way-B checks.
    emit renderVideoFrameImage(0, image, 0);
    if (!m_externalCapture || !m_live || image.isNull())
        return;
    // Our own tile keeps its picture; way B is sent nothing while our camera
    // is switched off (a listener's always is).
    if (cameraOf(ownUserId()) != QLatin1String("1"))
        return;
    // Way B takes the picture turned half round, pixels as blue, green, red,
    // and is told so (rotation code 2): it arrives upright.
    const QImage turned = image.mirrored(true, true).rgbSwapped();
    const int w = turned.width(), h = turned.height();
    // Rows are copied one by one because QImage scanlines are padded to four bytes. Example: width
    // 321 needs 963 bytes per row, but the scanline holds 964.
    QByteArray pixels(w * h * 3, Qt::Uninitialized);
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels.data() + std::size_t(y) * w * 3, turned.constScanLine(y), std::size_t(w) * 3);
    ilive::LiveVideoFrame frame;
    frame.identifier = ilive::String(mediaUserId().toStdString());
    frame.desc.colorFormat = ilive::COLOR_FORMAT_RGB24;
    frame.desc.width = uint32_t(w);
    frame.desc.height = uint32_t(h);
    frame.desc.externalData = true;
    frame.desc.srcType = ilive::VIDEO_SRC_TYPE_SCREEN;
    frame.desc.rotate = ilive::ROTATE_180;
    // The frame only points into pixels, which lives until fillExternalCaptureFrame returns.
    frame.data = reinterpret_cast<const uint8_t *>(pixels.constData());
    frame.dataSize = uint32_t(pixels.size());
    frame.timeStamp = 0;
    m_live->fillExternalCaptureFrame(frame);
}

// ---- way-B waits ----

bool OperationChannel::waitWayB(int kind, const std::function<void(void *)> &call)
{
    // A fresh id for each wait, passed to the SDK as the request context; the answer's waitId is
    // compared with it.
    const quintptr id = ++m_lastWait;
    QEventLoop loop;
    bool done = false, ok = false;
    // Queued even when the SDK answers inside the call: the loop sees it.
    const QMetaObject::Connection c = connect(
        SignalClass::instance(), &SignalClass::sigWayBDone, &loop,
        [&](quint64 waitId, int, bool success, int) {
            // Needed because the nested loop can receive an answer from a wait that had already
            // timed out.
            if (waitId != id)
                return; // the late answer of an earlier request
            done = true;
            ok = success;
            loop.quit();
        },
        Qt::QueuedConnection);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // On time-out the loop quits with done and ok still false, so the request counts as failed.
    timer.start(m_waitMs);
    call(reinterpret_cast<void *>(id));
    // While exec runs, other UI events run too; this is why request() queues operations.
    if (!done)
        loop.exec();
    disconnect(c);
    if (!done)
        qCDebug(lcRoomMedia) << "OperationChannel: way B did not answer in time" << kind;
    return ok;
}

void OperationChannel::onWayBDone(quint64, int kind, bool ok, int)
{
    // Only room creation is turned into UI signals, whether or not its wait had already timed out.
    if (kind != SignalClass::CreateRoom)
        return;
    if (ok)
        emit sigCreateClassroom();
    else
        emit wayBCreateRoomFail();
}
