/*
 * KeLiveRoom turns the attached board's signals and its socket handler's messages into the
 * window's properties and tips. Each state flag (pen, hand, lesson started, lesson over, online)
 * changes only through a guarded step that emits its notify signal when the value actually
 * changes. Hands-up requests go out through the plug-in, whose built message comes back to
 * onHandsUpMessage and is sent through the board. endSoon marks the lesson over and starts the
 * single-shot end timer, whose timeout closes the link and emits finished(0); leave() does the
 * same at once. attach() must come first: without a board, enter() and the outgoing messages do
 * nothing.
 */
#include "keliveroom.h"

#include "kehandsupplugin.h"

#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>
#include <trailboard.h>

#include <QDebug>
#include <QJsonDocument>

const char *const KeLiveRoom::kLessonStarted = "上课了";
const char *const KeLiveRoom::kLessonOver = "本节课已结束";
const char *const KeLiveRoom::kTeacherLeft = "老师已离开教室";
const char *const KeLiveRoom::kRouteChanged = "音视频线路已切换";
const char *const KeLiveRoom::kKickedOut = "你已被移出教室";
const char *const KeLiveRoom::kPenGranted = "老师已授权你使用画笔";
const char *const KeLiveRoom::kPenTaken = "老师已收回画笔";
const char *const KeLiveRoom::kHandAgreed = "老师同意了你的举手";
const char *const KeLiveRoom::kHandRefused = "老师拒绝了你的举手";
const char *const KeLiveRoom::kOffline = "网络已断开，正在重新连接";
const char *const KeLiveRoom::kBackOnline = "网络已恢复";

KeLiveRoom::KeLiveRoom(StudentData *data, TemporaryParameter *room, bool listener, bool smallClass, QObject *parent)
    : QObject(parent)
    , m_data(data)
    , m_room(room)
    , m_listener(listener)
    , m_smallClass(smallClass)
    , m_handsUp(new KeHandsUpPlugin(this))
{
    // Single-shot, so one end delay gives one timeout; 3000 ms unless setEndDelayMs changes it.
    m_endTimer.setSingleShot(true);
    m_endTimer.setInterval(3000);
    // m_board is a QPointer, so it reads null once the board is deleted and the link is then not
    // touched.
    connect(&m_endTimer, &QTimer::timeout, this, [this] {
        if (m_board)
            m_board->disconnectSocket();
        emit finished(0);
    });
    // The plug-in's built messages return here to be wrapped and sent to the room.
    connect(m_handsUp, &KeHandsUpPlugin::message, this, &KeLiveRoom::onHandsUpMessage);
}

KeLiveRoom::~KeLiveRoom() = default;

void KeLiveRoom::loadHandsUp(const QString &folder)
{
    // A listener never raises a hand: the plug-in is not needed.
    if (m_listener)
        return;
    // A failed load leaves the plug-in without a control, so handsUpAvailable() stays false and
    // raiseHand and lowerHand do nothing.
    if (!m_handsUp->load(folder))
        qDebug().noquote() << "KeLiveRoom::loadHandsUp::failed, the hands-up button is hidden:" << m_handsUp->reason();
}

QString KeLiveRoom::roomId() const
{
    // apply() in the launch code stores the room id here, which is the lesson id or, in a small
    // class, the live room id.
    return m_data->m_lessonId;
}

QString KeLiveRoom::selfId() const
{
    return m_data->m_selfStudent.m_userId;
}

QString KeLiveRoom::selfName() const
{
    // Falls back to the login user name when the student entry has no real name.
    return m_data->m_selfStudent.m_realName.isEmpty() ? m_data->m_userName : m_data->m_selfStudent.m_realName;
}

QString KeLiveRoom::teacherId() const
{
    return m_data->m_teacher.m_userId;
}

QString KeLiveRoom::teacherName() const
{
    return m_data->m_teacher.m_realName;
}

QString KeLiveRoom::title() const
{
    return m_data->m_curriculumTitle;
}

bool KeLiveRoom::handsUpAvailable() const
{
    return !m_listener && m_handsUp->isLoaded();
}

QVariantList KeLiveRoom::roster() const
{
    QVariantList out;
    // Builds one roster map per person. A person missing from m_cameraMicrophone counts as camera
    // and microphone on; only the text "0" marks one off, so the pair ("0","1") gives camera false
    // and microphone true. Our own entry takes its online flag from m_online, not from the room's
    // online id list.
    const auto entry = [this](const Student &person, const QString &role) {
        const auto av = m_data->m_cameraMicrophone.constFind(person.m_userId);
        const bool self = person.m_userId == selfId();
        return QVariantMap { { QStringLiteral("id"), person.m_userId },
            { QStringLiteral("name"), person.m_realName.isEmpty() ? person.m_userId : person.m_realName },
            { QStringLiteral("role"), role },
            { QStringLiteral("online"), self ? m_online : m_data->m_onlineUserIds.contains(person.m_userId) },
            { QStringLiteral("camera"),
                av == m_data->m_cameraMicrophone.constEnd() || av->first != QLatin1String("0") },
            { QStringLiteral("microphone"),
                av == m_data->m_cameraMicrophone.constEnd() || av->second != QLatin1String("0") } };
    };
    // The teacher comes first, and only when an id is known; students follow in list order, and
    // our own entry is given the role "self".
    if (!m_data->m_teacher.m_userId.isEmpty())
        out << entry(m_data->m_teacher, QStringLiteral("teacher"));
    for (const Student &s : m_data->m_studentList)
        out << entry(s, s.m_userId == selfId() ? QStringLiteral("self") : QStringLiteral("student"));
    return out;
}

void KeLiveRoom::attach(QObject *object)
{
    // Objects that are not a TrailBoard are ignored, as is attaching the same board again, which
    // would otherwise double every connection.
    TrailBoard *board = qobject_cast<TrailBoard *>(object);
    if (!board || m_board == board)
        return;
    m_board = board;
    SocketHandler *h = board->handler();
    connect(board, &TrailBoard::sigPromptInterface, this, &KeLiveRoom::onPrompt);
    connect(board, &TrailBoard::sigStartClassTimeData, this, &KeLiveRoom::startLesson);
    connect(board, &TrailBoard::sigNetworkOnline, this, &KeLiveRoom::onNetworkOnline);
    // Exits and drops both refresh the roster and may give the teacher-left tip; enter/sync and
    // camera or microphone changes only refresh the roster.
    connect(h, &SocketHandler::sigAuthtrail, this, &KeLiveRoom::onAuthtrail);
    connect(h, &SocketHandler::sigHandsUp, this, &KeLiveRoom::onHandsUp);
    connect(h, &SocketHandler::sigExitRoomIds, this, &KeLiveRoom::onLeft);
    connect(h, &SocketHandler::sigDroppedRoomIds, this, &KeLiveRoom::onLeft);
    connect(h, &SocketHandler::sigEnterOrSync, this, &KeLiveRoom::rosterChanged);
    connect(h, &SocketHandler::sigUserIdCameraMicrophone, this, &KeLiveRoom::rosterChanged);
}

void KeLiveRoom::enter()
{
    if (!m_board)
        return;
    qDebug().noquote() << "KeLiveRoom::enter" << roomId() << selfId() << (m_data->m_isTcpProtocol ? "tcp" : "udp");
    // Beyond logging, entering only asks the board to switch to the new address.
    m_board->setChangeOldIpToNew();
}

void KeLiveRoom::raiseHand()
{
    // No hand can be raised once the lesson is over. Raising while already raised sends a new
    // request, but setHandRaised emits nothing.
    if (!handsUpAvailable() || m_lessonOver)
        return;
    m_handsUp->request(selfId(), roomId());
    setHandRaised(true);
}

void KeLiveRoom::lowerHand()
{
    // Only a raised hand is cancelled, so no cancel request goes out for a hand that is already
    // down.
    if (!handsUpAvailable() || !m_handRaised)
        return;
    m_handsUp->cancel(selfId(), roomId());
    setHandRaised(false);
}

void KeLiveRoom::leave()
{
    // m_leaving lets leave run once. Stopping the timer keeps a pending end from emitting finished
    // a second time.
    if (m_leaving)
        return;
    m_leaving = true;
    m_endTimer.stop();
    qDebug().noquote() << "KeLiveRoom::leave";
    if (m_board)
        m_board->disconnectSocket();
    emit finished(0);
}

void KeLiveRoom::onPrompt(const QString &interfaces)
{
    // Prompt codes: "22" or "51" start the lesson, "61" or "changedWay" report a route change,
    // "88" sends us out, and "65" ends the lesson. Any other code is ignored.
    if (interfaces == QLatin1String("22") || interfaces == QLatin1String("51")) {
        startLesson();
    } else if (interfaces == QLatin1String("61") || interfaces == QLatin1String("changedWay")) {
        emit prompt(QString::fromUtf8(kRouteChanged));
        emit routeChanged();
    } else if (interfaces == QLatin1String("88")) {
        endSoon(QString::fromUtf8(kKickedOut));
    } else if (interfaces == QLatin1String("65")) {
        endSoon(QString::fromUtf8(kLessonOver));
    }
}

void KeLiveRoom::startLesson()
{
    // The start happens once and never after the end; both the prompt codes and the board's
    // start-time signal lead here.
    if (m_lessonStarted || m_lessonOver)
        return;
    m_lessonStarted = true;
    emit lessonStartedChanged();
    emit prompt(QString::fromUtf8(kLessonStarted));
}

void KeLiveRoom::onAuthtrail(const QMap<QString, QString> &permissions)
{
    // The pen is held only while the value for our id is exactly "1"; a map without our id gives
    // an empty value and takes the pen back. A listener, or a lesson that is over, always ends
    // with no pen.
    setPenGranted(!m_listener && !m_lessonOver && permissions.value(selfId()) == QLatin1String("1"));
}

void KeLiveRoom::setPenGranted(bool on)
{
    // An unchanged state emits neither the notify signal nor a tip.
    if (m_penGranted == on)
        return;
    m_penGranted = on;
    emit penGrantedChanged();
    emit prompt(QString::fromUtf8(on ? kPenGranted : kPenTaken));
}

void KeLiveRoom::setHandRaised(bool on)
{
    if (m_handRaised == on)
        return;
    m_handRaised = on;
    emit handRaisedChanged();
}

bool KeLiveRoom::isListedStudent(const QString &userId) const
{
    for (const Student &s : m_data->m_studentList) {
        if (s.m_userId == userId)
            return true;
    }
    return false;
}

void KeLiveRoom::onHandsUp(const QString &senderId, const QJsonObject &content)
{
    // Only the teacher answers a hand, and only ours matters here; a
    // classmate's hand or a forged answer under a student's id is not.
    const QString type = content.value(QLatin1String("type")).toString();
    // The message is dropped for a listener, when its sender is in the student list (this includes
    // our own id, which apply() always lists), or when its uid is not ours.
    if (m_listener || isListedStudent(senderId) || content.value(QLatin1String("uid")).toString() != selfId())
        return;
    // "agree" and "refused" lower the hand with a tip, and "forceDown" lowers it silently; any
    // other type changes nothing.
    if (type == QLatin1String("agree")) {
        setHandRaised(false);
        emit prompt(QString::fromUtf8(kHandAgreed));
    } else if (type == QLatin1String("refused")) {
        setHandRaised(false);
        emit prompt(QString::fromUtf8(kHandRefused));
    } else if (type == QLatin1String("forceDown")) {
        setHandRaised(false);
    }
}

void KeLiveRoom::onHandsUpMessage(const QJsonObject &content)
{
    if (!m_board || m_listener)
        return;
    // Wrapped as {domain: control, command: handsUp, content} and handed to the board as compact
    // JSON text.
    const QJsonObject message { { QStringLiteral("domain"), QStringLiteral("control") },
        { QStringLiteral("command"), QStringLiteral("handsUp") }, { QStringLiteral("content"), content } };
    qDebug().noquote() << "KeLiveRoom::handsUp" << QJsonDocument(content).toJson(QJsonDocument::Compact);
    m_board->setSendStudentId(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void KeLiveRoom::onNetworkOnline(bool online)
{
    // A repeated report of the same state is ignored.
    if (m_online == online)
        return;
    m_online = online;
    emit onlineChanged();
    // The roster is refreshed too, because our own entry's online flag reads m_online.
    emit rosterChanged();
    // Once the lesson is over or we are leaving, the offline tip is not shown. The back-online tip
    // needs an earlier online state: starting offline, the first true gives no tip; a later false
    // gives the offline tip, and the true after it gives the back-online tip.
    if (!online && !m_lessonOver && !m_leaving)
        emit prompt(QString::fromUtf8(kOffline));
    else if (online && m_wasOnline)
        emit prompt(QString::fromUtf8(kBackOnline));
    m_wasOnline = m_wasOnline || online;
}

void KeLiveRoom::onLeft(const QString &userId)
{
    emit rosterChanged();
    // The teacher-left tip needs a known teacher id and a lesson that is not over.
    if (!userId.isEmpty() && userId == teacherId() && !m_lessonOver)
        emit prompt(QString::fromUtf8(kTeacherLeft));
}

void KeLiveRoom::endSoon(const QString &tip)
{
    // endSoon runs once, so a second kick or end notice is ignored.
    if (m_lessonOver)
        return;
    m_lessonOver = true;
    // Pen and hand are cleared before lessonOverChanged is emitted, so the window sees them
    // already down.
    setPenGranted(false);
    setHandRaised(false);
    emit lessonOverChanged();
    emit prompt(tip);
    qDebug().noquote() << "KeLiveRoom::end" << tip << m_endTimer.interval();
    m_endTimer.start();
}
