#include "sockethandler.h"

#include "keboardformat.h"
#include "keboardmodel.h"
#include "keroomcommands.h"
#include "keroomframe.h"
#include "keroomtimings.h"
#include "kesyncbatchreader.h"
#include "ketcpsocket.h"
#include "studentdata.h"
#include "temporaryparameter.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSysInfo>

namespace {

QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

bool isDecimal(const QString &seq)
{
    if (seq.isEmpty() || seq.size() > 18)
        return false;
    for (const QChar c : seq) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The seq of a numbered message "n#...".
QString seqOf(const QString &message)
{
    return message.left(message.indexOf(QLatin1Char('#')));
}

} // namespace

SocketHandler::SocketHandler(QObject *parent)
    : SocketHandler(&StudentData::instance(), &TemporaryParameter::instance(), parent)
{ }

SocketHandler::SocketHandler(StudentData *data, TemporaryParameter *room, QObject *parent)
    : QObject(parent)
    , m_data(data)
    , m_room(room)
    , m_board(new KeBoardModel(this))
    , m_socket(new KeTCPSocket(data, room, this))
{
    qRegisterMetaType<MessageModel>("MessageModel");

    connect(&m_pumpTimer, &QTimer::timeout, this, QOverload<>::of(&SocketHandler::sendMessage));
    connect(&m_audioTimer, &QTimer::timeout, this, &SocketHandler::sendAudioQuality);
    const KeRoomTimings &timings = KeRoomTimings::defaults();
    m_pumpTimer.start(timings.pump);
    m_resendTimeout = timings.resend;
    m_entryTimeout = timings.entry;

    addLaunchServer();

    // Queued: a socket signal never runs the handler inside a socket call,
    // so nothing re-enters the send queue.
    connect(m_socket, &KeTCPSocket::readMsg, this, &SocketHandler::readMessage, Qt::QueuedConnection);
    connect(m_socket, &KeTCPSocket::hasNetConnects, this, &SocketHandler::sigNetworkOnline, Qt::QueuedConnection);
    connect(m_socket, &KeTCPSocket::hasNetConnects, this, &SocketHandler::justChangeIp, Qt::QueuedConnection);
    connect(m_socket, &KeTCPSocket::tcpConnectFail, this, &SocketHandler::autoChangeIp, Qt::QueuedConnection);

    connect(m_board, &KeBoardModel::sigCurrentQuestionId, this, &SocketHandler::sigCurrentQuestionId);
    connect(m_board, &KeBoardModel::sigSynQuestionStatus, this, &SocketHandler::sigSynQuestionStatus);
    connect(m_board, &KeBoardModel::sigCurrentColumn, this, &SocketHandler::sigCurrentColumn);
    connect(m_board, &KeBoardModel::sigDrawPage, this, &SocketHandler::sigDrawPage);

    KeRoomCommands::EntryValues entry;
    entry.appVersion = m_data->m_appVersion;
    entry.md5Pwd = m_data->m_md5Pwd;
    entry.roomIdentityId = selfId();
    entry.sysInfo = m_data->m_sysInfo.isEmpty() ? QSysInfo::prettyProductName() : m_data->m_sysInfo;
    entry.phone = m_data->m_mobileNo;
    entry.lessonId = m_data->m_lessonId;
    entry.deviceInfo = m_data->m_deviceInfo;
    entry.lat = m_data->m_lat;
    entry.lng = m_data->m_lng;
    entry.netType = KeRoomCommands::currentNetType();
    m_entryMessage = KeRoomCommands::enterRoom(entry);

    m_room->m_currentCourse = KeBoardModel::defaultId();
}

SocketHandler::~SocketHandler() = default;

void SocketHandler::setPumpInterval(int ms)
{
    m_pumpTimer.start(ms);
}

int SocketHandler::queueSize() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_queue.size();
}

QString SocketHandler::selfId() const
{
    return m_data->m_selfStudent.m_userId;
}

void SocketHandler::addLaunchServer()
{
    QVariantMap server { { QStringLiteral("ip"), m_data->m_serverAddress }, { QStringLiteral("port"), m_data->m_port },
        { QStringLiteral("udpPort"), m_data->m_udpPort } };
    for (int i = 0; i < m_room->m_serverList.size(); ++i) {
        if (m_room->m_serverList.at(i).value(QStringLiteral("ip")).toString() == m_data->m_serverAddress) {
            server = m_room->m_serverList.takeAt(i);
            break;
        }
    }
    m_room->m_serverList.append(server);
}

// ---- local commands ----

void SocketHandler::sendLocalMessage(const QString &body, bool queued, bool redraw)
{
    QString message = body;
    if (message.contains(QLatin1String("courware")) && m_board->pages().contains(KeBoardModel::defaultId())) {
        message.replace(QLatin1String("\"pageIndex\":\"1\""),
            QStringLiteral("\"pageIndex\":\"%1\"").arg(m_board->pages().value(KeBoardModel::defaultId()).size()));
    }
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8());
    if (doc.isObject())
        applyCommand(doc.object(), message, selfId());

    if (redraw) {
        if (m_board->pageCount() == 0) {
            emit sigEnterOrSync(18);
            return;
        }
        emit sigDrawPage(m_board->currentPage());
    }
    if (!m_lessonStarted)
        return;
    if (queued) {
        {
            QMutexLocker lock(&m_queueMutex);
            m_queue.append(Queued { message, 0 });
        }
        kickPump();
    } else {
        m_socket->sendMsg(message);
    }
}

void SocketHandler::undo()
{
    sendLocalMessage(KeRoomCommands::undo(m_board->currentIndex()), true, true);
}

void SocketHandler::addPage()
{
    sendLocalMessage(KeRoomCommands::pageInsert(m_board->currentIndex()), true, true);
}

void SocketHandler::deletePage()
{
    if (m_board->currentPage().isCourseware) {
        emit sigEnterOrSync(12);
        return;
    }
    sendLocalMessage(KeRoomCommands::pageDelete(m_board->currentIndex()), true, true);
}

void SocketHandler::goPage(int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= m_board->pageCount())
        return;
    if (m_room->m_enterRoomStatus) {
        sendLocalMessage(KeRoomCommands::pageGoto(pageIndex), true, true);
        return;
    }
    m_board->selectPage(pageIndex);
    emit sigDrawPage(m_board->currentPage());
}

void SocketHandler::picture(QString url, double width, double height)
{
    sendLocalMessage(KeRoomCommands::picture(QString::number(m_board->currentIndex()), url, KeBoardFormat::fixed(width),
                         KeBoardFormat::fixed(height)),
        true, true);
}

void SocketHandler::clearScreen()
{
    sendLocalMessage(KeRoomCommands::clear(m_board->currentIndex()), true, true);
}

// ---- sending ----

void SocketHandler::sendMessage(QString message)
{
    m_socket->sendMsg(message);
}

void SocketHandler::kickPump()
{
    if (m_pumpPending)
        return;
    m_pumpPending = true;
    QTimer::singleShot(0, this, QOverload<>::of(&SocketHandler::sendMessage));
}

void SocketHandler::sendMessage()
{
    m_pumpPending = false;
    if (!m_inRoom && m_liveEntered && m_currentMessage == m_entryMessage && m_sendClock.isValid()
        && m_sendClock.elapsed() > m_entryTimeout) {
        // Nobody answered the entry: over UDP the link looks alive while the
        // entry was lost, and nothing else would ever send it again.
        m_sendClock.restart();
        m_socket->sendMsg(m_entryMessage);
        return;
    }
    if (!m_acknowledged) {
        if (m_sendClock.isValid() && m_sendClock.elapsed() > m_resendTimeout) {
            m_sendClock.restart();
            // Lost on the way or its acknowledgement was: the same seq again,
            // which the server recognises as a repeat.
            if (m_currentFromQueue && m_inRoom && !m_currentMessage.isEmpty())
                m_socket->sendMsg(m_currentMessage);
        }
        return;
    }
    if (!m_inRoom)
        return;
    QString message;
    {
        QMutexLocker lock(&m_queueMutex);
        if (m_queue.isEmpty())
            return;
        const Queued next = m_queue.takeFirst();
        m_sendClock.restart();
        const qint64 seq = next.seq > 0 ? next.seq : ++m_sequence;
        m_acknowledged = false;
        m_currentMessage = KeRoomFrame::numbered(seq, next.body);
        m_currentFromQueue = true;
        message = m_currentMessage;
    }
    // Sent outside the lock.
    m_socket->sendMsg(message);
}

void SocketHandler::sendHandshake(const QString &message)
{
    m_currentMessage = message;
    m_currentFromQueue = false;
    m_acknowledged = false;
    m_sendClock.restart();
    m_socket->sendMsg(message);
}

void SocketHandler::sendAudioQuality()
{
    for (auto it = m_room->m_audioQuality.constBegin(); it != m_room->m_audioQuality.constEnd(); ++it) {
        const QStringList parts = it.value().split(QLatin1Char(','));
        if (parts.size() != 3)
            continue;
        m_socket->sendMsg(KeRoomCommands::audioQuality(it.key(), parts.at(1), parts.at(2), parts.at(0),
            m_room->m_bitrate, m_room->m_supplier, m_room->m_videoType));
    }
}

// ---- receiving ----

void SocketHandler::readMessage(QString line)
{
    const int first = line.indexOf(QLatin1Char('#'));
    const int second = first < 0 ? -1 : line.indexOf(QLatin1Char('#'), first + 1);
    // The header alone is cut; the body stays a place in the line.
    const KeRoomFrame frame = KeRoomFrame::cut(second < 0 ? line : line.left(second + 1));
    const int bodyAt = second + 1;
    if (second < 0 || bodyAt >= line.size() || !isDecimal(frame.seq)) {
        qDebug() << "SocketHandler::readMessage::dropped" << line.left(200);
        return;
    }
    if (frame.senderId != QLatin1String("null"))
        m_room->m_lastServerTime = frame.serverTime;

    if (frame.seq != QLatin1String("0")) {
        m_socket->sendMsg(KeRoomFrame::acknowledgement(frame.seq));
        if (isRepeat(frame.seq, line, bodyAt))
            return;
        rememberLast(frame.seq, line, bodyAt);
    }

    // History batches (a recorded board is one of tens of megabytes) are read
    // command by command instead of as one document.
    if (line.midRef(bodyAt, 200).contains(QLatin1String("synchronize"))
        || line.midRef(qMax(bodyAt, line.size() - 200)).contains(QLatin1String("synchronize"))) {
        KeSyncBatchReader reader;
        if (reader.open(line, bodyAt) && reader.domain() == QLatin1String("server")
            && reader.command() == QLatin1String("synchronize")) {
            beginSynchronize();
            QString command;
            while (reader.next(&command))
                synchronizeCommand(command);
            synchronizeDone(reader.state());
            return;
        }
    }

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.midRef(bodyAt).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qDebug() << "SocketHandler::parseMsg::error" << line.left(2000);
        return;
    }
    const QString body = line.mid(bodyAt);
    const QJsonObject object = doc.object();
    const QString domain = text(object, "domain");
    const QString command = text(object, "command");

    if (domain == QLatin1String("server")) {
        serverCommand(command, object, frame.seq);
    } else if (domain == QLatin1String("draw")) {
        drawCommand(command, object, body, frame.senderId);
    } else if (domain == QLatin1String("page")) {
        applyCommand(object, body, frame.senderId);
        emit sigDrawPage(m_board->currentPage());
    } else if (domain == QLatin1String("auth")) {
        authCommand(command, object.value(QLatin1String("content")).toObject());
    } else if (domain == QLatin1String("control")) {
        controlCommand(command, object, frame.senderId);
    } else {
        qDebug() << "SocketHandler::readMessage::unknown" << domain << command;
    }
}

bool SocketHandler::isRepeat(const QString &seq, const QString &line, int bodyAt) const
{
    if (seq != m_lastSeq || m_lastLine.isNull())
        return false;
    return QStringRef(&m_lastLine, m_lastBodyAt, m_lastLine.size() - m_lastBodyAt)
        == QStringRef(&line, bodyAt, line.size() - bodyAt);
}

void SocketHandler::rememberLast(const QString &seq, const QString &line, int bodyAt)
{
    m_lastSeq = seq;
    m_lastLine = line;
    m_lastBodyAt = bodyAt;
}

// The model's table: board commands go to the page model, the rest change
// permissions, media and room state. Used for live, local and history commands.
void SocketHandler::applyCommand(const QJsonObject &object, const QString &body, const QString &senderId)
{
    const QString domain = text(object, "domain");
    const QString command = text(object, "command");
    const QJsonObject content = object.value(QLatin1String("content")).toObject();

    if (domain == QLatin1String("auth")) {
        const QString userId = text(content, "userId");
        const QString auth = text(content, "auth");
        if (command == QLatin1String("control")) {
            m_brushPermisions.insert(userId, auth);
            m_room->m_brushPermisions.insert(userId, auth);
        } else if (command == QLatin1String("gotoPageRequest")) {
            m_pageRequest = true;
        } else if (command == QLatin1String("gotoPage")) {
            m_pagePermisions.insert(userId, auth);
            m_room->m_pageControlUserId = userId;
            m_room->m_userPagePermissions = auth;
            m_pageRequest = false;
        }
        return;
    }
    if (domain == QLatin1String("server")) {
        if (command == QLatin1String("changeAudio")) {
            m_supplier = m_room->m_supplier = text(content, "supplier");
            m_videoType = m_room->m_videoType = text(content, "videoType");
        } else if (command == QLatin1String("startClass")) {
            m_lessonStarted = true;
            m_room->m_lessonStarted = true;
        }
        return;
    }
    if (domain == QLatin1String("control")) {
        if (command == QLatin1String("settinginfo")) {
            const QJsonObject infos = content.value(QLatin1String("infos")).toObject();
            m_data->m_cameraMicrophone.insert(
                text(content, "userId"), qMakePair(text(infos, "camera"), text(infos, "microphone")));
        } else if (command == QLatin1String("avControl")) {
            m_room->m_avType = text(content, "avType");
            m_room->m_startTime = text(content, "startTime");
            m_room->m_controlType = text(content, "controlType");
            m_room->m_avUrl = text(content, "avUrl");
        }
        return;
    }
    m_board->apply(object, body, senderId);
    m_room->m_currentCourse = m_board->currentCoursewareId();
    m_room->m_rememberedPages = m_board->rememberedPages();
}

void SocketHandler::serverCommand(const QString &command, const QJsonObject &object, const QString &seq)
{
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    if (command == QLatin1String("response")) {
        // A late acknowledgement of an earlier message must not release the
        // current one; the server names the seq it acknowledges.
        const QString index = text(content, "currentIndex");
        if (!index.isEmpty() && index != seqOf(m_currentMessage))
            return;
        m_acknowledged = true;
        kickPump();
    } else if (command == QLatin1String("totalTime")) {
        emit sigCurrentLessonTimer(text(content, "time").toInt());
    } else if (command == QLatin1String("reLogin")) {
        reLogin();
    } else if (command == QLatin1String("enterRoom")) {
        const QString userId = text(content, "userId");
        if (userId == selfId() && seq == QLatin1String("0")) {
            emit sigEnterOrSync(1);
            sendHandshake(KeRoomCommands::synchronize(++m_sequence, m_lastSeq, m_includeSelf == QLatin1String("1")));
            markOnline(userId);
        } else {
            markOnline(userId);
            if (isTypeAStudent(userId)) {
                emit sigSendUserId(userId);
                emit sigEnterOrSync(3);
            }
        }
    } else if (command == QLatin1String("synchronize")) {
        synchronize(content);
    } else if (command == QLatin1String("onlineState")) {
        const QJsonArray ids = object.value(QLatin1String("content")).toArray();
        m_room->m_teacherIsOnline = false;
        m_room->m_astudentIsOnline = false;
        if (ids.size() > 1) {
            for (const QJsonValue &value : ids) {
                const QString id = value.isString() ? value.toString() : QString::number(value.toDouble(), 'f', 0);
                if (id == m_data->m_teacher.m_userId)
                    m_room->m_teacherIsOnline = true;
                markOnline(id);
                if (isTypeAStudent(id)) {
                    m_room->m_astudentIsOnline = true;
                    emit sigSendUserId(id);
                }
            }
            emit sigEnterOrSync(14);
            if (m_data->m_selfStudent.m_type == QLatin1String("B"))
                emit sigEnterOrSync(6);
        }
        m_inRoom = true;
        kickPump();
    } else if (command == QLatin1String("exitRoom")) {
        const QString userId = text(content, "userId");
        m_data->m_onlineUserIds.remove(userId);
        if (userId == m_data->m_teacher.m_userId)
            m_room->m_enterRoomStatus = false;
        emit sigExitRoomIds(userId);
    } else if (command == QLatin1String("changeAudio")) {
        emit sigEnterOrSync(61);
    } else if (command == QLatin1String("enterFailed")) {
        emit sigEnterOrSync(0);
    } else if (command == QLatin1String("startClass")) {
        startClass(content);
    } else if (command == QLatin1String("disconnect")) {
        emit sigDroppedRoomIds(text(content, "userId"));
    } else if (command == QLatin1String("deviceInfos")) {
        const QJsonArray list = object.value(QLatin1String("content")).toArray();
        if (list.size() >= 2) {
            for (const QJsonValue &value : list) {
                const QJsonObject entry = value.toObject();
                m_room->m_phoneType.insert(text(entry, "userId"), text(entry, "sysInfo"));
            }
            const QStringList parts = text(list.last().toObject(), "appVersion").split(QLatin1Char('.'));
            emit sigStudentAppversion(parts.size() >= 2 && parts.first().toInt() > 2);
        }
    } else if (command == QLatin1String("changeCmd")) {
        const QString cmd = text(content, "cmd");
        if (cmd == QLatin1String("server")) {
            m_data->m_serverAddress = text(content, "data");
            m_data->m_port = text(content, "port").toInt();
            // The old link is ended on purpose: that is no drop, and the
            // entry that follows says "changed server".
            m_socket->resetDisConnect(m_socket->isTcp());
            m_room->m_enterFlag = QStringLiteral("C");
            m_inRoom = false;
            m_socket->newConnect();
        } else if (cmd == QLatin1String("supplier")) {
            emit sigChangedWay(text(content, "data"));
        } else if (cmd == QLatin1String("page")) {
            emit sigChangedPage();
        }
    } else if (command == QLatin1String("kickOut")) {
        emit sigEnterOrSync(88);
    }
}

void SocketHandler::reLogin()
{
    if (!m_liveEntered) {
        m_liveEntered = true;
        if (m_replayed) {
            // The recorded board numbered its commands itself; the live room's
            // history starts again from index 0 and rebuilds the board.
            m_lastSeq = QStringLiteral("0");
            m_lastLine.clear();
            m_includeSelf = QStringLiteral("1");
            m_synchronised = false;
            m_board->setSynchronised(false);
            m_board->reset();
            m_room->m_currentCourse = m_board->currentCoursewareId();
            m_room->m_rememberedPages.clear();
        }
    }
    if (!m_acknowledged && !m_currentMessage.isEmpty() && m_currentFromQueue) {
        const int hash = m_currentMessage.indexOf(QLatin1Char('#'));
        QMutexLocker lock(&m_queueMutex);
        m_queue.prepend(Queued { m_currentMessage.mid(hash + 1), seqOf(m_currentMessage).toLongLong() });
    }
    m_inRoom = false;
    m_currentMessage = m_entryMessage;
    m_currentFromQueue = false;
    m_sendClock.restart();
    m_acknowledged = false;
    m_socket->sendMsg(m_entryMessage);
}

void SocketHandler::beginSynchronize()
{
    m_synchronising = true;
    m_board->setSynchronising(true);
    if (!m_liveEntered)
        m_replayed = true;
    m_syncHighest = m_lastSeq.toLongLong();
    m_syncHighestLine.clear();
}

void SocketHandler::synchronize(const QJsonObject &content)
{
    beginSynchronize();
    const QJsonArray commands = content.value(QLatin1String("commands")).toArray();
    for (const QJsonValue &value : commands)
        synchronizeCommand(value.toString());
    synchronizeDone(text(content, "state"));
}

void SocketHandler::synchronizeCommand(const QString &line)
{
    const int first = line.indexOf(QLatin1Char('#'));
    const int second = first < 0 ? -1 : line.indexOf(QLatin1Char('#'), first + 1);
    if (second < 0 || second + 1 >= line.size())
        return;
    const KeRoomFrame frame = KeRoomFrame::cut(line.left(second + 1));
    if (line.contains(QLatin1String("startClass")))
        m_room->m_startClassTimeData = QString::number(frame.serverTime);
    if (line.contains(QLatin1String("avControl")))
        m_room->m_avPlayStartTime = frame.serverTime;
    const QString body = line.mid(second + 1);
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    if (!doc.isObject()) {
        qDebug() << "SocketHandler::parseMsg::error" << line.left(2000);
        return;
    }
    applyCommand(doc.object(), body, frame.senderId);
    // History already applied is not asked for again.
    const qint64 seq = frame.seq.toLongLong();
    if (seq > m_syncHighest) {
        m_syncHighest = seq;
        m_syncHighestLine = line;
        m_syncHighestBodyAt = second + 1;
    }
}

void SocketHandler::synchronizeDone(const QString &state)
{
    if (m_syncHighest > m_lastSeq.toLongLong() && !m_syncHighestLine.isNull())
        rememberLast(QString::number(m_syncHighest), m_syncHighestLine, m_syncHighestBodyAt);
    m_syncHighestLine.clear();

    if (state == QLatin1String("complete")) {
        sendHandshake(KeRoomCommands::onlineState(++m_sequence));
        m_includeSelf = QStringLiteral("0");
        emit sigAuthtrail(m_room->m_brushPermisions);
        emit sigDrawPage(m_board->currentPage());
        emit sigEnterOrSync(2);
        m_synchronised = true;
        m_board->setSynchronised(true);
        const QString planId = m_board->planId();
        const QString columnId = m_board->columnId();
        if (!planId.isEmpty() || !columnId.isEmpty()) {
            const MessageModel page = m_board->currentPage();
            emit sigPlanChange(0, planId.toLong(), columnId.toLong());
            emit sigCurrentQuestionId(planId, columnId, m_board->questionId(), page.offsetY, page.questionBtnStatus);
            emit sigCurrentColumn(planId.toLong(), columnId.toLong());
            emit sigOffsetY(page.offsetY);
        }
    } else {
        sendHandshake(KeRoomCommands::synchronize(++m_sequence, m_lastSeq, m_includeSelf == QLatin1String("1")));
    }
    m_synchronising = false;
    m_board->setSynchronising(false);
}

void SocketHandler::startClass(const QJsonObject &content)
{
    m_room->m_enterRoomStatus = true;
    m_room->m_lessonStarted = true;
    m_acknowledged = true;
    emit sigStartClassTimeData(text(content, "totalTime"));
    if (!m_room->m_avAnnounced && m_room->m_controlType == QLatin1String("play")) {
        // Only a known start can move the playback position.
        if (m_room->m_avPlayStartTime > 0 && m_room->m_lastServerTime >= m_room->m_avPlayStartTime) {
            const qint64 seconds = (m_room->m_lastServerTime - m_room->m_avPlayStartTime) / 1000;
            m_room->m_startTime = QString::number(m_room->m_startTime.toLongLong() + seconds);
        }
        emit sigAvUrl(m_room->m_avType, m_room->m_startTime, m_room->m_controlType, m_room->m_avUrl);
        m_room->m_avAnnounced = true;
    }
    beginLesson();
    kickPump();
}

void SocketHandler::beginLesson()
{
    if (m_lessonStarted)
        return;
    m_lessonStarted = true;
    m_board->reset();
    m_room->m_currentCourse = m_board->currentCoursewareId();
    m_room->m_rememberedPages.clear();
    emit sigDrawPage(m_board->currentPage());
}

void SocketHandler::drawCommand(
    const QString &command, const QJsonObject &object, const QString &body, const QString &senderId)
{
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    if (command == QLatin1String("questionAnswer")) {
        m_board->setCurrentQuestionStatus(true);
        emit sigAnalysisQuestionAnswer(text(object, "lessonId").toLong(), text(content, "questionId"),
            text(content, "planId"), text(content, "columnId"));
    } else if (command.contains(QLatin1String("answerPicture"))) {
        // nothing to do
    } else if (command.contains(QLatin1String("column"))) {
        emit sigSynColumn(text(content, "planId"), text(content, "columnId"));
    } else {
        applyCommand(object, body, senderId);
        if (command == QLatin1String("trail") || command == QLatin1String("polygon")
            || command == QLatin1String("ellipse"))
            emit sigDrawLine(body);
        else
            emit sigDrawPage(m_board->currentPage());
    }
}

void SocketHandler::authCommand(const QString &command, const QJsonObject &content)
{
    const QString userId = text(content, "userId");
    const QString auth = text(content, "auth");
    const bool self = userId == selfId();
    if (command == QLatin1String("gotoPageRequest")) {
        m_room->m_pageControlUserId = userId;
        m_pageRequest = true;
        emit sigSendUserId(userId);
        emit sigEnterOrSync(8);
    } else if (command == QLatin1String("exitRequest")) {
        m_room->m_exitRequestId = userId;
        emit sigSendUserId(userId);
        emit sigEnterOrSync(10);
    } else if (command == QLatin1String("finishReq")) {
        m_room->m_exitRequestId = userId;
        emit sigSendUserId(userId);
        emit sigEnterOrSync(50);
    } else if (command == QLatin1String("enterRoomRequest")) {
        m_room->m_enterRoomRequest = userId;
        emit sigSendUserId(userId);
        emit sigEnterOrSync(11);
    } else if (command == QLatin1String("enterRoom")) {
        if (!self)
            return;
        if (auth == QLatin1String("1")) {
            emit sigEnterOrSync(66);
            m_room->m_enterRoomStatus = true;
        } else {
            emit sigEnterOrSync(67);
        }
    } else if (command == QLatin1String("control")) {
        m_brushPermisions.insert(userId, auth);
        m_room->m_brushPermisions.insert(userId, auth);
        emit sigAuthtrail(m_brushPermisions);
    } else if (command == QLatin1String("exit")) {
        if (self)
            emit sigEnterOrSync(auth == QLatin1String("1") ? 63 : 64);
    } else if (command == QLatin1String("gotoPage")) {
        if (!self)
            return;
        if (m_room->m_userPagePermissions == QLatin1String("1") && auth == QLatin1String("0"))
            emit sigEnterOrSync(72);
        else
            emit sigEnterOrSync(auth == QLatin1String("1") ? 70 : 71);
        m_room->m_userPagePermissions = auth;
    }
}

void SocketHandler::controlCommand(const QString &command, const QJsonObject &object, const QString &senderId)
{
    const QJsonValue contentValue = object.value(QLatin1String("content"));
    const QJsonObject content = contentValue.toObject();
    if (command.contains(QLatin1String("magicface"))) {
        const QString url = contentValue.toString();
        if (!url.isEmpty())
            emit sigSendHttpUrl(url);
    } else if (command.contains(QLatin1String("finishClass"))) {
        emit sigStudentEndClass(senderId);
        m_room->m_isFinishClass = true;
    } else if (command.contains(QLatin1String("settinginfo"))) {
        const QString userId = text(content, "userId");
        const QJsonObject infos = content.value(QLatin1String("infos")).toObject();
        if (text(infos, "ishideapp") == QLatin1String("1")) {
            emit sigSendUserId(userId);
            emit sigEnterOrSync(52);
        }
        const QString camera = text(infos, "camera");
        const QString microphone = text(infos, "microphone");
        m_data->m_cameraMicrophone.insert(userId, qMakePair(camera, microphone));
        emit sigUserIdCameraMicrophone(userId, camera, microphone);
        emit sigEnterOrSync(68);
    } else if (command.contains(QLatin1String("avControl"))) {
        emit sigAvUrl(
            text(content, "avType"), text(content, "startTime"), text(content, "controlType"), text(content, "avUrl"));
    } else if (command.contains(QLatin1String("cursor"))) {
        emit sigPointerPosition(text(content, "X").toDouble(), text(content, "Y").toDouble());
    } else if (command.contains(QLatin1String("zoomInOut"))) {
        const double offsetY = text(content, "offsetY").toDouble();
        emit sigZoomInOut(0, offsetY, 1.0);
        emit sigOffsetY(offsetY);
    } else if (command.contains(QLatin1String("closeAnswerParsing"))) {
        emit sigIsOpenAnswer(false, text(content, "questionId"), text(content, "childQuestionId"));
    } else if (command.contains(QLatin1String("openAnswerParsing"))) {
        emit sigIsOpenAnswer(true, text(content, "questionId"), text(content, "childQuestionId"));
    } else if (command.contains(QLatin1String("openCorrect"))) {
        emit sigIsOpenCorrect(true);
    } else if (command.contains(QLatin1String("closeCorrect"))) {
        emit sigIsOpenCorrect(false);
    }
}

void SocketHandler::markOnline(const QString &userId)
{
    if (!userId.isEmpty())
        m_data->m_onlineUserIds.insert(userId);
}

bool SocketHandler::isTypeAStudent(const QString &userId) const
{
    for (const Student &s : m_data->m_studentList) {
        if (s.m_userId == userId && s.m_type.contains(QLatin1Char('A')))
            return true;
    }
    return false;
}

// ---- network change policy ----

void SocketHandler::justChangeIp(bool isSuccess)
{
    if (isSuccess)
        m_acknowledged = true;
    if (m_room->m_isFinishClass) {
        qDebug() << "===SocketHandler::justChangeIp===";
        return;
    }
    qDebug() << "justChangeIp(bool isSuccess)" << isSuccess << m_changingServer << m_dropCount;
    if (isSuccess) {
        if (m_changingServer) {
            m_changingServer = false;
            emit autoChangeIpResult(QStringLiteral("autoChangeIpSuccess"));
        } else {
            emit sigAutoConnectionNetwork();
        }
        return;
    }
    qDebug() << "掉线重连判断ing";
    if (m_changingServer) {
        m_changingServer = false;
    } else {
        ++m_dropCount;
        if (m_dropCount >= 3) {
            m_changingServer = true;
            emit autoChangeIpResult(QStringLiteral("showAutoChangeIpview"));
            m_room->m_enterFlag = QStringLiteral("C");
            autoChangeIp();
            m_dropCount = 0;
        }
    }
    if (m_changingServer)
        m_changingServer = false;
    else
        emit sigAutoConnectionNetwork();
}

void SocketHandler::autoChangeIp()
{
    m_socket->resetDisConnect(m_socket->isTcp());
    const QList<QVariantMap> &servers = m_room->m_serverList;
    if (servers.isEmpty()) {
        m_changingServer = false;
        emit autoChangeIpResult(QStringLiteral("autoChangeIpFail"));
        return;
    }
    int current = -1;
    for (int i = 0; i < servers.size(); ++i) {
        if (servers.at(i).value(QStringLiteral("ip")).toString() == m_data->m_serverAddress) {
            current = i;
            break;
        }
    }
    const QVariantMap next = servers.at(current < 0 ? 0 : (current + 1) % servers.size());
    m_data->m_serverAddress = next.value(QStringLiteral("ip")).toString();
    m_data->m_port = next.value(QStringLiteral("port")).toInt();
    m_data->m_udpPort = next.value(QStringLiteral("udpPort")).toInt();
    const int n = servers.size();
    if (m_serverAttempts < 2 * n) {
        if (m_serverAttempts == n)
            m_data->m_isTcpProtocol = !m_data->m_isTcpProtocol;
        ++m_serverAttempts;
        m_inRoom = false;
        m_socket->newConnect();
    } else {
        emit autoChangeIpResult(QStringLiteral("autoChangeIpFail"));
    }
}
