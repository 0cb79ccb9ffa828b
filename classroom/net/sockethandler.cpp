/*
 * Connects the link to the classroom server with the board model and the shared room state held in
 * StudentData and TemporaryParameter. Incoming lines from KeTCPSocket are cut into a header and a
 * JSON body, acknowledged, checked for repeats and for classmates trying to steer the room, then
 * sent by domain to the server, draw, page, auth and control handlers. applyCommand is the one
 * place where commands change the board, permissions and media state, for live, local and history
 * commands alike. Local actions are applied at once and then queued in m_sendQueue, which a timer
 * and kickPump drain. History arrives in synchronize batches, and more are requested until one
 * says "complete". Link results drive the server failover, which picks the next server and
 * reconnects.
 */
#include "sockethandler.h"

#include "keboardformat.h"
#include "keboardmodel.h"
#include "keroomcommands.h"
#include "keroomframe.h"
#include "keroomnetlog.h"
#include "keroomtimings.h"
#include "kesyncbatchreader.h"
#include "ketcpsocket.h"
#include "studentdata.h"
#include "temporaryparameter.h"

#include <kejsonfield.h>
#include <keredact.h>

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSysInfo>

#include <cmath>

#include <utility>

namespace {

// Short local name for KeJsonField::text, used for every field this file reads from a JSON object.
QString text(const QJsonObject &o, const char *key)
{
    return KeJsonField::text(o, key);
}

// Ids in the maps a peer can fill (online users, permissions, devices).
constexpr int kMaxRoomUsers = 1000;
// History batches answered for one entry: a server that always says "more"
// cannot keep the classroom asking for ever.
constexpr int kMaxBatchesPerEntry = 10000;
// The bound position() clamps peer coordinates to: 2.5e7 becomes 1.0e6 and -3e9 becomes -1.0e6.
constexpr double kPositionLimit = 1.0e6;

// One log line at the first time a limit is reached and then one in a
// thousand: a flood must not flood the log as well.
void limitReached(const char *what)
{
    // One counter serves every caller, whatever `what` is, so "users" and "batches" share the
    // one-in-a-thousand rhythm. The test uses the value before the increment and the log shows the
    // value after it: calls 1, 1001, 2001 log, with times 1, 1001, 2001.
    static int times = 0;
    if (times++ % 1000 == 0)
        qCDebug(lcRoomNet) << "SocketHandler::limit" << what << times;
}

// Adds or changes one entry of a user listed in the launch data or seen in
// the room; the ids seen have a limit, the listed ones are few anyway. True
// when the map changed.
template<typename Map, typename Value>
bool boundedInsert(Map &map, const QString &key, const Value &value, SocketHandler::Who who)
{
    // An empty id, or one neither listed nor online, never becomes a key, so a peer cannot fill
    // the map with ids nobody has seen.
    if (who == SocketHandler::Who::Unknown)
        return false;
    const auto it = map.find(key);
    if (it != map.end()) {
        // An equal value counts as no change, so callers such as the auth "control" handler emit
        // nothing for a repeated permission.
        if (*it == value)
            return false;
        *it = value;
        return true;
    }
    // Only new keys for Seen users count against kMaxRoomUsers. With 1000 entries, a new Seen id
    // is refused and logged, while a Listed one is still inserted.
    if (who != SocketHandler::Who::Listed && map.size() >= kMaxRoomUsers) {
        limitReached("users");
        return false;
    }
    map.insert(key, value);
    return true;
}

// Server commands that move, end or rebuild this classroom's room. The server
// speaks them itself or with the teacher's id; presence news (enterRoom,
// exitRoom, onlineState, ...) carries the id of the user concerned.
bool steersTheRoom(const QString &command)
{
    // refused() checks these for the server domain: from a classmate they are refused whatever
    // userId the content names.
    static const char *const commands[]
        = { "changeCmd", "synchronize", "kickOut", "reLogin", "enterFailed", "startClass", "response", "totalTime" };
    for (const char *c : commands) {
        if (command == QLatin1String(c))
            return true;
    }
    return false;
}

// A participant's own request (page control, leave, finish, entry) names
// itself; the rest of the auth domain decides for others.
bool isOwnRequest(const QString &command, const QString &userId, const QString &senderId)
{
    static const char *const requests[] = { "gotoPageRequest", "exitRequest", "finishReq", "enterRoomRequest" };
    // The sender must name itself. Sender "42" sending "exitRequest" for userId "42" passes; the
    // same command for "43" does not, and "control" fails even for "42".
    if (userId != senderId)
        return false;
    for (const char *c : requests) {
        if (command == QLatin1String(c))
            return true;
    }
    return false;
}

// The room moves only to a dotted IPv4 address of four decimal parts and a
// port in 1..65535.
// A position or offset from a peer: finite and within reach of the board.
double position(const QJsonObject &o, const char *key)
{
    // Text that does not parse gives 0. A non-finite result also becomes 0, and anything else is
    // clamped: "-12.5" stays -12.5 and "3e7" becomes 1.0e6.
    const double value = text(o, key).toDouble();
    return std::isfinite(value) ? qBound(-kPositionLimit, value, kPositionLimit) : 0.0;
}

bool isServerAddress(const QString &address, const QString &port)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (!KeJsonField::isDecimal(part, 3) || part.toInt() > 255 || (part.size() > 1 && part.startsWith('0')))
            return false;
    }
    return KeJsonField::isDecimal(port, 5) && port.toInt() >= 1 && port.toInt() <= 65535;
}

} // namespace

// Uses the process-wide StudentData and TemporaryParameter instances; the other constructor takes
// them directly.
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
    // MessageModel is what m_board->currentPage() returns and what sigDrawPage carries;
    // registering its name lets it cross queued connections.
    qRegisterMetaType<MessageModel>("MessageModel");

    // QOverload picks the no-argument sendMessage, the queue pump, over sendMessage(QString),
    // which sends directly.
    connect(&m_pumpTimer, &QTimer::timeout, this, QOverload<>::of(&SocketHandler::sendMessage));
    connect(&m_audioTimer, &QTimer::timeout, this, &SocketHandler::sendAudioQuality);
    const KeRoomTimings &timings = KeRoomTimings::defaults();
    // The pump runs on the default interval from the start; setPumpInterval restarts it with
    // another one.
    m_pumpTimer.start(timings.pump);
    m_sendQueue.setResendTimeout(timings.resend);
    m_sendQueue.setEntryTimeout(timings.entry);

    // Runs before any connect, so the failover list already holds the launch server when the first
    // link result arrives.
    addLaunchServer();

    // Queued: a socket signal never runs the handler inside a socket call,
    // so nothing re-enters the send queue.
    connect(m_socket, &KeTCPSocket::readMsg, this, &SocketHandler::readMessage, Qt::QueuedConnection);
    // Both slots run on every link result: one tells the UI, the other, justChangeIp, applies the
    // failover policy.
    connect(m_socket, &KeTCPSocket::hasNetConnects, this, &SocketHandler::sigNetworkOnline, Qt::QueuedConnection);
    connect(m_socket, &KeTCPSocket::hasNetConnects, this, &SocketHandler::justChangeIp, Qt::QueuedConnection);
    connect(m_socket, &KeTCPSocket::tcpConnectFail, this, &SocketHandler::autoChangeIp, Qt::QueuedConnection);

    connect(m_board, &KeBoardModel::sigCurrentQuestionId, this, &SocketHandler::sigCurrentQuestionId);
    connect(m_board, &KeBoardModel::sigSynQuestionStatus, this, &SocketHandler::sigSynQuestionStatus);
    connect(m_board, &KeBoardModel::sigCurrentColumn, this, &SocketHandler::sigCurrentColumn);
    connect(m_board, &KeBoardModel::sigDrawPage, this, &SocketHandler::sigDrawPage);

    // Built once from the launch data; reLogin sends this same message each time the room is
    // entered again.
    KeRoomCommands::EntryValues entry;
    entry.appVersion = m_data->m_appVersion;
    entry.md5Pwd = m_data->m_md5Pwd;
    entry.roomIdentityId = selfId();
    // An empty launch sysInfo falls back to the platform's product name from QSysInfo.
    entry.sysInfo = m_data->m_sysInfo.isEmpty() ? QSysInfo::prettyProductName() : m_data->m_sysInfo;
    entry.phone = m_data->m_mobileNo;
    entry.lessonId = m_data->m_lessonId;
    entry.deviceInfo = m_data->m_deviceInfo;
    entry.lat = m_data->m_lat;
    entry.lng = m_data->m_lng;
    entry.netType = KeRoomCommands::currentNetType();
    m_entryMessage = KeRoomCommands::enterRoom(entry);

    // The room's current course starts at the board's default id until a board command changes it.
    m_room->m_currentCourse = KeBoardModel::defaultId();
}

SocketHandler::~SocketHandler() = default;

void SocketHandler::setPumpInterval(int ms)
{
    // QTimer::start restarts a running timer with the new interval.
    m_pumpTimer.start(ms);
}

int SocketHandler::queueSize() const
{
    return m_sendQueue.size();
}

bool SocketHandler::lessonStarted() const
{
    return m_room->m_lessonStarted;
}

QMap<QString, QString> SocketHandler::brushPermissions() const
{
    return m_room->m_brushPermissions;
}

QString SocketHandler::supplier() const
{
    return m_room->m_supplier;
}

QString SocketHandler::videoType() const
{
    return m_room->m_videoType;
}

QString SocketHandler::selfId() const
{
    return m_data->m_selfStudent.m_userId;
}

// Puts the launch server last in m_serverList, matching by ip only. With [A, B, C] and launch ip B
// the list becomes [A, C, B], and B keeps its own listed ports. With launch ip D, an entry built
// from the launch address and ports is appended: [A, B, C, D].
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
    // A courseware command is pointed at the default courseware's page count: with 5 pages there,
    // the exact text "pageIndex":"1" becomes "pageIndex":"5". Any other spelling of the field is
    // left alone.
    if (message.contains(QLatin1String("courware")) && m_board->pages().contains(KeBoardModel::defaultId())) {
        message.replace(QLatin1String("\"pageIndex\":\"1\""),
            QStringLiteral("\"pageIndex\":\"%1\"").arg(m_board->pages().value(KeBoardModel::defaultId()).size()));
    }
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8());
    // Applied locally under this user's own id before sending, so the local board changes at once
    // without waiting for the server's echo.
    if (doc.isObject())
        applyCommand(doc.object(), message, selfId());

    if (redraw) {
        // With no pages on the board, the signal 18 is emitted and the function returns, so the
        // message is neither redrawn nor sent.
        if (m_board->pageCount() == 0) {
            emit sigEnterOrSync(18);
            return;
        }
        emit sigDrawPage(m_board->currentPage());
    }
    // Before the lesson starts, commands change only the local board and nothing is queued.
    if (!m_room->m_lessonStarted)
        return;
    // Queued messages go out through the pump in the send queue's order; the unqueued path hands
    // the text to the socket at once.
    if (queued) {
        m_sendQueue.enqueue(message);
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
    // A courseware page is not deleted: the UI gets 12 and no command is applied or sent.
    if (m_board->currentPage().isCourseware) {
        emit sigEnterOrSync(12);
        return;
    }
    sendLocalMessage(KeRoomCommands::pageDelete(m_board->currentIndex()), true, true);
}

void SocketHandler::goPage(int pageIndex)
{
    // An index outside the board's pages is ignored.
    if (pageIndex < 0 || pageIndex >= m_board->pageCount())
        return;
    // Once m_enterRoomStatus is set, a page change goes through sendLocalMessage and is applied,
    // redrawn and queued like other commands. Before that, only the local selection moves and
    // nothing is sent.
    if (m_room->m_enterRoomStatus) {
        sendLocalMessage(KeRoomCommands::pageGoto(pageIndex), true, true);
        return;
    }
    m_board->selectPage(pageIndex);
    emit sigDrawPage(m_board->currentPage());
}

void SocketHandler::picture(QString url, double width, double height)
{
    // The page index travels as text and both sizes are formatted by KeBoardFormat::fixed.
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
    // Bypasses the send queue and its acknowledgements.
    m_socket->sendMsg(message);
}

void SocketHandler::kickPump()
{
    // Coalesces kicks: many calls in one event loop turn schedule one pump, and the flag is
    // cleared when that pump starts.
    if (m_pumpPending)
        return;
    m_pumpPending = true;
    // A zero-time single shot runs on the next turn of the event loop, after the current handler
    // has returned.
    QTimer::singleShot(0, this, QOverload<>::of(&SocketHandler::sendMessage));
}

void SocketHandler::sendMessage()
{
    m_pumpPending = false;
    // The queue gets the in-room and live-entry state and the entry message; an empty result means
    // there is nothing to send now.
    const QString message = m_sendQueue.pump(m_inRoom, m_liveEntered, m_entryMessage);
    // Sent outside the queue's lock.
    if (!message.isEmpty())
        m_socket->sendMsg(message);
}

void SocketHandler::sendHandshake(const QString &message)
{
    // Registered with the queue first, then written straight to the socket, not held back by the
    // pump.
    m_sendQueue.handshake(message);
    m_socket->sendMsg(message);
}

void SocketHandler::sendAudioQuality()
{
    for (auto it = m_room->m_audioQuality.constBegin(); it != m_room->m_audioQuality.constEnd(); ++it) {
        // Each value holds three comma-separated parts and is passed in the order 1, 2, 0: "x,y,z"
        // gives audioQuality(key, "y", "z", "x", ...). Values with any other number of parts are
        // skipped.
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
    // The header runs up to the second '#', and the body is everything after it.
    const int first = line.indexOf(QLatin1Char('#'));
    const int second = first < 0 ? -1 : line.indexOf(QLatin1Char('#'), first + 1);
    // The header alone is cut; the body stays a place in the line.
    const KeRoomFrame frame = KeRoomFrame::cut(second < 0 ? line : line.left(second + 1));
    const int bodyAt = second + 1;
    // Dropped when there is no second '#', when nothing follows it (for example "a#b#"), or when
    // the seq fails KeJsonField::isDecimal with 18.
    if (second < 0 || bodyAt >= line.size() || !KeJsonField::isDecimal(frame.seq, 18)) {
        qCDebug(lcRoomNet) << "SocketHandler::readMessage::dropped" << KeRedact::text(line.left(200));
        return;
    }
    // Every numbered frame is acknowledged inside takeFrame, even one that is then refused or
    // fails to parse.
    if (!takeFrame(frame, line, bodyAt))
        return;

    // History batches (a recorded board is one of tens of megabytes) are read
    // command by command instead of as one document.
    if (line.midRef(bodyAt, 200).contains(QLatin1String("synchronize"))
        || line.midRef(qMax(bodyAt, line.size() - 200)).contains(QLatin1String("synchronize"))) {
        KeSyncBatchReader reader;
        if (reader.open(line, bodyAt) && reader.domain() == QLatin1String("server")
            && reader.command() == QLatin1String("synchronize")) {
            readBatch(reader, frame.senderId);
            return;
        }
    }

    QJsonParseError error;
    // Only the body is parsed, not the header.
    const QJsonDocument doc = QJsonDocument::fromJson(line.midRef(bodyAt).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qDebug() << "SocketHandler::parseMsg::error" << KeRedact::text(line.left(2000));
        return;
    }
    const QString body = line.mid(bodyAt);
    const QJsonObject object = doc.object();
    const QString domain = text(object, "domain");
    const QString command = text(object, "command");
    // The refusal test uses the content's userId and runs before any handler can change state.
    if (refused(frame.senderId, domain, command, text(object.value(QLatin1String("content")).toObject(), "userId")))
        return;

    if (domain == QLatin1String("server")) {
        serverCommand(command, object, frame.seq);
    } else if (domain == QLatin1String("draw")) {
        drawCommand(command, object, body, frame.senderId);
    } else if (domain == QLatin1String("page")) {
        // A page command is applied and then the current page is redrawn in full.
        applyCommand(object, body, frame.senderId);
        emit sigDrawPage(m_board->currentPage());
    } else if (domain == QLatin1String("auth")) {
        authCommand(command, object.value(QLatin1String("content")).toObject());
    } else if (domain == QLatin1String("control")) {
        controlCommand(command, object, frame.senderId);
    } else {
        qCDebug(lcRoomNet) << "SocketHandler::readMessage::unknown" << domain << command;
    }
}

// A recorded board comes as the UTF-8 bytes of one synchronize message of
// tens of megabytes: its commands are read from the bytes, so the board is
// rebuilt without a UTF-16 copy of the whole text. Anything else takes the
// general path.
void SocketHandler::readUtf8Message(const QByteArray &line)
{
    // The same header cut as readMessage, done on bytes, with a 400-byte window at each end of the
    // body for the batch test.
    const int first = line.indexOf('#');
    const int second = first < 0 ? -1 : line.indexOf('#', first + 1);
    const int bodyAt = second + 1;
    KeUtf8SyncBatchReader reader;
    const bool batch = second >= 0 && bodyAt < line.size()
        && (line.mid(bodyAt, 400).contains("synchronize") || line.right(400).contains("synchronize"))
        && reader.open(line, bodyAt) && reader.domain() == QLatin1String("server")
        && reader.command() == QLatin1String("synchronize");
    // The header is decoded from UTF-8 only for a batch, and includes the second '#'.
    const KeRoomFrame frame = batch ? KeRoomFrame::cut(QString::fromUtf8(line.left(bodyAt))) : KeRoomFrame();
    // Anything that is not a valid batch is decoded whole and sent through readMessage, which runs
    // its own checks again.
    if (!batch || !KeJsonField::isDecimal(frame.seq, 18)) {
        readMessage(QString::fromUtf8(line));
        return;
    }
    if (takeFrame(frame, line, bodyAt))
        readBatch(reader, frame.senderId);
}

// Notes the server time and acknowledges a numbered frame; false for a
// re-sent one, which is not applied again.
template<typename Line> bool SocketHandler::takeFrame(const KeRoomFrame &frame, const Line &line, int bodyAt)
{
    // Frames whose sender is "null" do not move the last server time.
    if (frame.senderId != QLatin1String("null"))
        m_room->m_lastServerTime = frame.serverTime;
    // Seq "0" is never acknowledged or checked for repeats, so such a frame is always applied.
    if (frame.seq == QLatin1String("0"))
        return true;
    // The acknowledgement goes out before the repeat test, so a re-sent frame is acknowledged
    // again but not applied again.
    m_socket->sendMsg(KeRoomFrame::acknowledgement(frame.seq));
    if (m_history.isRepeat(frame.seq, line, bodyAt))
        return false;
    m_history.remember(frame.seq, line, bodyAt);
    return true;
}

// A history batch from a classmate is refused like any command that steers the room.
template<typename Reader> void SocketHandler::readBatch(Reader &reader, const QString &senderId)
{
    // No userId is passed, so for the server domain only steersTheRoom decides; synchronize is on
    // that list, so a classmate's batch is refused whole.
    if (refused(senderId, reader.domain(), reader.command(), QString()))
        return;
    beginSynchronize();
    QString command;
    // Each command string is moved into synchronizeCommand, which keeps its buffer as the body
    // without copying.
    while (reader.next(&command))
        synchronizeCommand(std::move(command));
    synchronizeDone(reader.state());
}

// The model's table: board commands go to the page model, the rest change
// permissions, media and room state. Used for live, local and history commands.
void SocketHandler::applyCommand(const QJsonObject &object, const QString &body, const QString &senderId)
{
    // Reads domain, command and content, then passes them to the full overload; synchronizeCommand
    // calls that overload directly with fields it has already read.
    applyCommand(object, text(object, "domain"), text(object, "command"),
        object.value(QLatin1String("content")).toObject(), body, senderId);
}

void SocketHandler::applyCommand(const QJsonObject &object, const QString &domain, const QString &command,
    const QJsonObject &content, const QString &body, const QString &senderId)
{
    // Auth commands only change permission state here: "control" sets a brush permission,
    // "gotoPageRequest" marks a pending request, and "gotoPage" records the page controller and
    // clears the request. Other auth commands change nothing here.
    if (domain == QLatin1String("auth")) {
        const QString userId = text(content, "userId");
        const QString auth = text(content, "auth");
        if (command == QLatin1String("control")) {
            boundedInsert(m_room->m_brushPermissions, userId, auth, who(userId));
        } else if (command == QLatin1String("gotoPageRequest")) {
            m_pageRequest = true;
        } else if (command == QLatin1String("gotoPage")) {
            boundedInsert(m_pagePermissions, userId, auth, who(userId));
            m_room->m_pageControlUserId = userId;
            m_room->m_userPagePermissions = auth;
            m_pageRequest = false;
        }
        return;
    }
    if (domain == QLatin1String("server")) {
        // Only changeAudio and startClass change room state on this path; other server commands
        // pass through unchanged.
        if (command == QLatin1String("changeAudio")) {
            m_room->m_supplier = text(content, "supplier");
            m_room->m_videoType = text(content, "videoType");
        } else if (command == QLatin1String("startClass")) {
            m_room->m_lessonStarted = true;
        }
        return;
    }
    if (domain == QLatin1String("control")) {
        // settinginfo stores the user's camera and microphone pair. avControl stores the playback
        // fields that startClass later announces and may move forward.
        if (command == QLatin1String("settinginfo")) {
            const QJsonObject infos = content.value(QLatin1String("infos")).toObject();
            const QString userId = text(content, "userId");
            boundedInsert(m_data->m_cameraMicrophone, userId,
                qMakePair(text(infos, "camera"), text(infos, "microphone")), who(userId));
        } else if (command == QLatin1String("avControl")) {
            m_room->m_avType = text(content, "avType");
            m_room->m_startTime = text(content, "startTime");
            m_room->m_controlType = text(content, "controlType");
            m_room->m_avUrl = text(content, "avUrl");
        }
        return;
    }
    // Every other domain, draw and page among them, goes to the board model. The room's course id
    // and remembered pages are then copied from the board, so they always follow the latest board
    // change.
    m_board->apply(object, body, senderId);
    m_room->m_currentCourse = m_board->currentCoursewareId();
    m_room->m_rememberedPages = m_board->rememberedPages();
}

void SocketHandler::serverCommand(const QString &command, const QJsonObject &object, const QString &seq)
{
    // One entry per command of the server domain. The entries are written
    // inside a member, so they reach the handler's state through h.
    using Handler = void (*)(SocketHandler * h, const Incoming &in);
    // Built once, on the first call. The lambdas capture nothing, so they convert to plain
    // function pointers and reach the handler's state only through h.
    static const QHash<QString, Handler> table {
        { QStringLiteral("response"),
            [](SocketHandler *h, const Incoming &in) {
                // A late acknowledgement of an earlier message must not release the
                // current one; the server names the seq it acknowledges.
                if (h->m_sendQueue.acknowledge(text(in.content, "currentIndex")))
                    h->kickPump();
            } },
        { QStringLiteral("totalTime"),
            [](SocketHandler *h, const Incoming &in) {
                // A non-numeric time gives 0 through toInt.
                emit h->sigCurrentLessonTimer(text(in.content, "time").toInt());
            } },
        { QStringLiteral("reLogin"),
            [](SocketHandler *h, const Incoming &) {
                h->reLogin();
            } },
        { QStringLiteral("enterRoom"),
            [](SocketHandler *h, const Incoming &in) {
                const QString userId = text(in.content, "userId");
                // This user's own entry with seq "0" starts the history exchange: the UI gets 1
                // and a synchronize request asks for commands after the history's last seq. Any
                // other entry only marks the user online and tells the UI about type-A students.
                if (userId == h->selfId() && in.seq == QLatin1String("0")) {
                    emit h->sigEnterOrSync(1);
                    h->sendHandshake(KeRoomCommands::synchronize(
                        h->m_sendQueue.nextSequence(), h->m_history.lastSeq(), h->m_includeSelf == QLatin1String("1")));
                    h->markOnline(userId);
                } else {
                    h->markOnline(userId);
                    if (h->isTypeAStudent(userId)) {
                        emit h->sigSendUserId(userId);
                        emit h->sigEnterOrSync(3);
                    }
                }
            } },
        { QStringLiteral("synchronize"),
            [](SocketHandler *h, const Incoming &in) {
                h->synchronize(in.content);
            } },
        { QStringLiteral("onlineState"),
            [](SocketHandler *h, const Incoming &in) {
                // Here the content is an array of ids, not an object. A numeric id is printed
                // without decimals: 12345.0 becomes "12345".
                const QJsonArray ids = in.object.value(QLatin1String("content")).toArray();
                // Both flags are cleared on every onlineState and set again only if a list of more
                // than one id names the teacher or a type-A student.
                h->m_room->m_teacherIsOnline = false;
                h->m_room->m_astudentIsOnline = false;
                if (ids.size() > 1) {
                    for (const QJsonValue &value : ids) {
                        const QString id
                            = value.isString() ? value.toString() : QString::number(value.toDouble(), 'f', 0);
                        if (id == h->m_data->m_teacher.m_userId)
                            h->m_room->m_teacherIsOnline = true;
                        h->markOnline(id);
                        if (h->isTypeAStudent(id)) {
                            h->m_room->m_astudentIsOnline = true;
                            emit h->sigSendUserId(id);
                        }
                    }
                    emit h->sigEnterOrSync(14);
                    if (h->m_data->m_selfStudent.m_type == QLatin1String("B"))
                        emit h->sigEnterOrSync(6);
                }
                // Whatever the list held, the room now counts as entered and the pump is kicked,
                // so queued messages can flow.
                h->m_inRoom = true;
                h->kickPump();
            } },
        { QStringLiteral("exitRoom"),
            [](SocketHandler *h, const Incoming &in) {
                const QString userId = text(in.content, "userId");
                h->m_data->m_onlineUserIds.remove(userId);
                // When the teacher leaves, m_enterRoomStatus is cleared, so goPage afterwards
                // moves only the local selection.
                if (userId == h->m_data->m_teacher.m_userId)
                    h->m_room->m_enterRoomStatus = false;
                emit h->sigExitRoomIds(userId);
            } },
        { QStringLiteral("changeAudio"),
            [](SocketHandler *h, const Incoming &in) {
                // The route is read from the room state when the UI rebuilds
                // it: the command's values must be there first.
                const QString supplier = text(in.content, "supplier");
                const QString videoType = text(in.content, "videoType");
                // An empty value, or one longer than 8 characters, keeps the previous one; the UI
                // gets 61 in every case.
                if (!supplier.isEmpty() && supplier.size() <= 8)
                    h->m_room->m_supplier = supplier;
                if (!videoType.isEmpty() && videoType.size() <= 8)
                    h->m_room->m_videoType = videoType;
                emit h->sigEnterOrSync(61);
            } },
        { QStringLiteral("enterFailed"),
            [](SocketHandler *h, const Incoming &) {
                emit h->sigEnterOrSync(0);
            } },
        { QStringLiteral("startClass"),
            [](SocketHandler *h, const Incoming &in) {
                h->startClass(in.content);
            } },
        { QStringLiteral("disconnect"),
            [](SocketHandler *h, const Incoming &in) {
                emit h->sigDroppedRoomIds(text(in.content, "userId"));
            } },
        { QStringLiteral("deviceInfos"),
            [](SocketHandler *h, const Incoming &in) {
                const QJsonArray list = in.object.value(QLatin1String("content")).toArray();
                // Only lists of at least two entries are read. sysInfo is cut to 256 characters
                // and stored only for known users.
                if (list.size() >= 2) {
                    for (const QJsonValue &value : list) {
                        const QJsonObject entry = value.toObject();
                        const QString userId = text(entry, "userId");
                        boundedInsert(h->m_room->m_phoneType, userId, text(entry, "sysInfo").left(256), h->who(userId));
                    }
                    const QStringList parts = text(list.last().toObject(), "appVersion").split(QLatin1Char('.'));
                    // The last entry's appVersion decides: "3.1" gives true, while "2.9" and "3"
                    // (only one part) give false.
                    emit h->sigStudentAppversion(parts.size() >= 2 && parts.first().toInt() > 2);
                }
            } },
        { QStringLiteral("changeCmd"),
            [](SocketHandler *h, const Incoming &in) {
                const QString cmd = text(in.content, "cmd");
                if (cmd == QLatin1String("server")) {
                    const QString address = text(in.content, "data");
                    const QString port = text(in.content, "port");
                    if (!isServerAddress(address, port)) {
                        qCDebug(lcRoomNet) << "SocketHandler::changeCmd::refused" << address.left(64) << port.left(16);
                        return;
                    }
                    // Address and port are stored only after validation; the UDP port is left as
                    // it was.
                    h->m_data->m_serverAddress = address;
                    h->m_data->m_port = port.toInt();
                    // The old link is ended on purpose: that is no drop, and the
                    // entry that follows says "changed server".
                    h->m_socket->resetDisConnect(h->m_socket->isTcp());
                    h->m_room->m_enterFlag = QStringLiteral("C");
                    // Clearing m_inRoom holds the queue back until onlineState arrives on the new
                    // link.
                    h->m_inRoom = false;
                    h->m_socket->newConnect();
                } else if (cmd == QLatin1String("supplier")) {
                    emit h->sigChangedWay(text(in.content, "data"));
                } else if (cmd == QLatin1String("page")) {
                    emit h->sigChangedPage();
                }
            } },
        { QStringLiteral("kickOut"),
            [](SocketHandler *h, const Incoming &) {
                emit h->sigEnterOrSync(88);
            } },
    };
    // A command not in the table gives a null pointer and is ignored.
    const Handler handler = table.value(command);
    if (handler)
        handler(this, Incoming { object, object.value(QLatin1String("content")).toObject(), seq });
}

void SocketHandler::reLogin()
{
    // Runs once per object: on the first live entry, a board already rebuilt from recorded history
    // is thrown away and the history restarts. The next synchronize request then passes true for
    // the include flag.
    if (!m_liveEntered) {
        m_liveEntered = true;
        if (m_replayed) {
            // The recorded board numbered its commands itself; the live room's
            // history starts again from index 0 and rebuilds the board.
            m_history.restart();
            m_includeSelf = QStringLiteral("1");
            m_synchronised = false;
            m_board->setSynchronised(false);
            m_board->reset();
            m_room->m_currentCourse = m_board->currentCoursewareId();
            m_room->m_rememberedPages.clear();
        }
    }
    // Every reLogin puts the current message back in the queue, marks the room as not entered and
    // restarts the batch count before sending the entry message again.
    m_sendQueue.requeueCurrent();
    m_inRoom = false;
    m_batches = 0;
    sendHandshake(m_entryMessage);
}

void SocketHandler::beginSynchronize()
{
    m_synchronising = true;
    m_board->setSynchronising(true);
    // A batch that arrives before any live entry marks the board as replayed, which reLogin later
    // checks.
    if (!m_liveEntered)
        m_replayed = true;
    m_history.beginBatch();
}

void SocketHandler::synchronize(const QJsonObject &content)
{
    beginSynchronize();
    // Each element is one complete framed line, header and body, just as readMessage receives it.
    const QJsonArray commands = content.value(QLatin1String("commands")).toArray();
    for (const QJsonValue &value : commands)
        synchronizeCommand(value.toString());
    synchronizeDone(text(content, "state"));
}

void SocketHandler::synchronizeCommand(QString line)
{
    const int first = line.indexOf(QLatin1Char('#'));
    const int second = first < 0 ? -1 : line.indexOf(QLatin1Char('#'), first + 1);
    // A line without two '#' or without a body is skipped without a log.
    if (second < 0 || second + 1 >= line.size())
        return;
    const QString header = line.left(second + 1);
    const KeRoomFrame frame = KeRoomFrame::cut(header);
    // Plain text tests anywhere in the line: a startClass or avControl records its header's server
    // time, and startClass later uses the avControl time to move playback forward.
    if (line.contains(QLatin1String("startClass")))
        m_room->m_startClassTimeData = QString::number(frame.serverTime);
    if (line.contains(QLatin1String("avControl")))
        m_room->m_avPlayStartTime = frame.serverTime;
    // The line is this command's own: its body stays in place, no copy; the
    // block is fitted to it, as the board may keep it.
    QString body = std::move(line);
    // After the move, the line's buffer becomes the body. The header is removed in place and
    // squeeze gives back the spare capacity, since the board may keep the string.
    body.remove(0, second + 1);
    body.squeeze();
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    if (!doc.isObject()) {
        qDebug() << "SocketHandler::parseMsg::error" << KeRedact::text((header + body).left(2000));
        return;
    }
    // Read once for the refusal and the model alike.
    const QJsonObject object = doc.object();
    const QString domain = text(object, "domain");
    const QString command = text(object, "command");
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    // Each history command passes the same refusal test as a live one.
    if (refused(frame.senderId, domain, command, text(content, "userId")))
        return;
    applyCommand(object, domain, command, content, body, frame.senderId);
    // A non-numeric seq gives 0 through toLongLong.
    m_history.noteBatchCommand(frame.seq.toLongLong(), body, 0);
}

void SocketHandler::synchronizeDone(const QString &state)
{
    // The history's batch always ends first, whatever the state.
    m_history.endBatch();

    // "complete" finishes the exchange: an onlineState handshake goes out, the include flag
    // returns to "0", and permissions, page and plan state go to the UI.
    if (state == QLatin1String("complete")) {
        sendHandshake(KeRoomCommands::onlineState(m_sendQueue.nextSequence()));
        m_includeSelf = QStringLiteral("0");
        emit sigAuthtrail(m_room->m_brushPermissions);
        emit sigDrawPage(m_board->currentPage());
        emit sigEnterOrSync(2);
        m_synchronised = true;
        m_board->setSynchronised(true);
        const QString planId = m_board->planId();
        const QString columnId = m_board->columnId();
        // The plan signals are sent only when the board holds a plan or a column id; a non-numeric
        // id gives 0 through toLong.
        if (!planId.isEmpty() || !columnId.isEmpty()) {
            const MessageModel page = m_board->currentPage();
            emit sigPlanChange(0, planId.toLong(), columnId.toLong());
            emit sigCurrentQuestionId(planId, columnId, m_board->questionId(), page.offsetY, page.questionBtnStatus);
            emit sigCurrentColumn(planId.toLong(), columnId.toLong());
            emit sigOffsetY(page.offsetY);
        }
    } else if (++m_batches > kMaxBatchesPerEntry) {
        limitReached("batches");
    } else {
        sendHandshake(KeRoomCommands::synchronize(
            m_sendQueue.nextSequence(), m_history.lastSeq(), m_includeSelf == QLatin1String("1")));
    }
    // The synchronising flags are cleared on every path, including the one that stops asking.
    m_synchronising = false;
    m_board->setSynchronising(false);
}

void SocketHandler::startClass(const QJsonObject &content)
{
    // The first start, from either side, gives a blank board; the history's
    // start has already been applied to the board as it stands.
    const bool first = !m_room->m_lessonStarted;
    m_room->m_enterRoomStatus = true;
    m_room->m_lessonStarted = true;
    // The send queue is also set acknowledged in justChangeIp on every successful link.
    m_sendQueue.setAcknowledged();
    emit sigStartClassTimeData(text(content, "totalTime"));
    // The media is announced once per room state, and only for control type "play".
    if (!m_room->m_avAnnounced && m_room->m_controlType == QLatin1String("play")) {
        // Only a known start can move the playback position.
        if (m_room->m_avPlayStartTime > 0 && m_room->m_lastServerTime >= m_room->m_avPlayStartTime) {
            // With an avControl at 1,000,000 ms and a last server time of 1,045,500 ms, seconds is
            // 45 and a startTime of "120" becomes "165". A startTime that fails
            // KeJsonField::isDecimal with 12 is left as it is.
            const qint64 seconds = (m_room->m_lastServerTime - m_room->m_avPlayStartTime) / 1000;
            // A start beyond any real lesson is left as it came.
            if (KeJsonField::isDecimal(m_room->m_startTime, 12) && seconds < 1000000000LL)
                m_room->m_startTime = QString::number(m_room->m_startTime.toLongLong() + seconds);
        }
        emit sigAvUrl(m_room->m_avType, m_room->m_startTime, m_room->m_controlType, m_room->m_avUrl);
        m_room->m_avAnnounced = true;
    }
    if (first)
        startOnBlankBoard();
    // A start can release messages the queue was holding, so the pump is kicked.
    kickPump();
}

void SocketHandler::beginLesson()
{
    // The local start sets the flag and clears the board; unlike startClass, it touches neither
    // the queue nor the media.
    if (m_room->m_lessonStarted)
        return;
    m_room->m_lessonStarted = true;
    startOnBlankBoard();
}

void SocketHandler::startOnBlankBoard()
{
    // The room's course id and remembered pages are copied from the reset board before the redraw,
    // so they match the blank board.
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
        // lessonId is read from the top-level object, the other ids from the content.
        m_board->setCurrentQuestionStatus(true);
        emit sigAnalysisQuestionAnswer(text(object, "lessonId").toLong(), text(content, "questionId"),
            text(content, "planId"), text(content, "columnId"));
    } else if (command.contains(QLatin1String("answerPicture"))) {
        // nothing to do
    } else if (command.contains(QLatin1String("column"))) {
        emit sigSynColumn(text(content, "planId"), text(content, "columnId"));
    } else {
        const bool stroke = command == QLatin1String("trail") || command == QLatin1String("polygon")
            || command == QLatin1String("ellipse");
        // A stroke is drawn on its own only if the page gained a message; a stroke the board did
        // not keep emits nothing. Every other command redraws the whole page.
        const int before = stroke ? m_board->currentPage().messages.size() : 0;
        applyCommand(object, body, senderId);
        if (!stroke)
            emit sigDrawPage(m_board->currentPage());
        else if (m_board->currentPage().messages.size() > before)
            emit sigDrawLine(body); // a stroke over the board's limits is not drawn either
    }
}

void SocketHandler::authCommand(const QString &command, const QJsonObject &content)
{
    struct Request
    {
        QString userId;
        QString auth;
        // Computed by comparing the content's userId with this user's own id.
        bool self; // about this user
    };
    // One entry per command of the auth domain.
    using Handler = void (*)(SocketHandler * h, const Request &r);
    static const QHash<QString, Handler> table {
        { QStringLiteral("gotoPageRequest"),
            [](SocketHandler *h, const Request &r) {
                // The requester is recorded so the UI can answer for that user; the UI gets 8.
                h->m_room->m_pageControlUserId = r.userId;
                h->m_pageRequest = true;
                emit h->sigSendUserId(r.userId);
                emit h->sigEnterOrSync(8);
            } },
        { QStringLiteral("exitRequest"),
            [](SocketHandler *h, const Request &r) {
                h->m_room->m_exitRequestId = r.userId;
                emit h->sigSendUserId(r.userId);
                emit h->sigEnterOrSync(10);
            } },
        { QStringLiteral("finishReq"),
            [](SocketHandler *h, const Request &r) {
                h->m_room->m_exitRequestId = r.userId;
                emit h->sigSendUserId(r.userId);
                emit h->sigEnterOrSync(50);
            } },
        { QStringLiteral("enterRoomRequest"),
            [](SocketHandler *h, const Request &r) {
                h->m_room->m_enterRoomRequest = r.userId;
                emit h->sigSendUserId(r.userId);
                emit h->sigEnterOrSync(11);
            } },
        { QStringLiteral("enterRoom"),
            [](SocketHandler *h, const Request &r) {
                // Only answers about this user count: auth "1" gives 66 and lets goPage send
                // commands, anything else gives 67.
                if (!r.self)
                    return;
                if (r.auth == QLatin1String("1")) {
                    emit h->sigEnterOrSync(66);
                    h->m_room->m_enterRoomStatus = true;
                } else {
                    emit h->sigEnterOrSync(67);
                }
            } },
        { QStringLiteral("control"),
            [](SocketHandler *h, const Request &r) {
                // Told to the board only when the map changed.
                if (boundedInsert(h->m_room->m_brushPermissions, r.userId, r.auth, h->who(r.userId)))
                    emit h->sigAuthtrail(h->m_room->m_brushPermissions);
            } },
        { QStringLiteral("exit"),
            [](SocketHandler *h, const Request &r) {
                if (r.self)
                    emit h->sigEnterOrSync(r.auth == QLatin1String("1") ? 63 : 64);
            } },
        { QStringLiteral("gotoPage"),
            [](SocketHandler *h, const Request &r) {
                if (!r.self)
                    return;
                // The stored value is compared before it is replaced: from "1" to "0" gives 72,
                // otherwise "1" gives 70 and anything else 71.
                if (h->m_room->m_userPagePermissions == QLatin1String("1") && r.auth == QLatin1String("0"))
                    emit h->sigEnterOrSync(72);
                else
                    emit h->sigEnterOrSync(r.auth == QLatin1String("1") ? 70 : 71);
                h->m_room->m_userPagePermissions = r.auth;
            } },
    };
    // The handler is looked up first, so unknown commands read no fields.
    const Handler handler = table.value(command);
    if (!handler)
        return;
    const QString userId = text(content, "userId");
    handler(this, Request { userId, text(content, "auth"), userId == selfId() });
}

void SocketHandler::controlCommand(const QString &command, const QJsonObject &object, const QString &senderId)
{
    struct Control
    {
        QJsonValue contentValue; // "magicface" carries a bare URL
        QJsonObject content;
        QString senderId;
    };
    // Matched in this order, by part of the command's name, as the teacher
    // programs name some of them with prefixes.
    using Handler = void (*)(SocketHandler * h, const Control &c);
    // Matched by part of the name, and the first entry contained in the command wins, so the order
    // of the entries matters.
    static const std::pair<const char *, Handler> table[] = {
        { "magicface",
            [](SocketHandler *h, const Control &c) {
                // The content is a bare string here; a non-string value gives an empty URL and
                // nothing is emitted.
                const QString url = c.contentValue.toString();
                if (!url.isEmpty())
                    emit h->sigSendHttpUrl(url);
            } },
        { "finishClass",
            [](SocketHandler *h, const Control &c) {
                emit h->sigStudentEndClass(c.senderId);
                // Once set, justChangeIp stops applying the failover policy.
                h->m_room->m_isFinishClass = true;
            } },
        { "settinginfo",
            [](SocketHandler *h, const Control &c) {
                const QString userId = text(c.content, "userId");
                const QJsonObject infos = c.content.value(QLatin1String("infos")).toObject();
                // "ishideapp" at "1" sends 52 for that user before the device state is stored; 68
                // is sent in every case.
                if (text(infos, "ishideapp") == QLatin1String("1")) {
                    emit h->sigSendUserId(userId);
                    emit h->sigEnterOrSync(52);
                }
                const QString camera = text(infos, "camera");
                const QString microphone = text(infos, "microphone");
                boundedInsert(h->m_data->m_cameraMicrophone, userId, qMakePair(camera, microphone), h->who(userId));
                emit h->sigUserIdCameraMicrophone(userId, camera, microphone);
                emit h->sigEnterOrSync(68);
            } },
        { "avControl",
            [](SocketHandler *h, const Control &c) {
                emit h->sigAvUrl(text(c.content, "avType"), text(c.content, "startTime"),
                    text(c.content, "controlType"), text(c.content, "avUrl"));
            } },
        { "cursor",
            [](SocketHandler *h, const Control &c) {
                // Both coordinates go through position(), so they are finite and clamped.
                emit h->sigPointerPosition(position(c.content, "X"), position(c.content, "Y"));
            } },
        { "zoomInOut",
            [](SocketHandler *h, const Control &c) {
                const double offsetY = position(c.content, "offsetY");
                // The zoom carries a fixed 0 and 1.0 with the clamped offset, which is also sent
                // on its own.
                emit h->sigZoomInOut(0, offsetY, 1.0);
                emit h->sigOffsetY(offsetY);
            } },
        { "closeAnswerParsing",
            [](SocketHandler *h, const Control &c) {
                emit h->sigIsOpenAnswer(false, text(c.content, "questionId"), text(c.content, "childQuestionId"));
            } },
        { "openAnswerParsing",
            [](SocketHandler *h, const Control &c) {
                emit h->sigIsOpenAnswer(true, text(c.content, "questionId"), text(c.content, "childQuestionId"));
            } },
        { "openCorrect",
            [](SocketHandler *h, const Control &) {
                emit h->sigIsOpenCorrect(true);
            } },
        { "closeCorrect",
            [](SocketHandler *h, const Control &) {
                emit h->sigIsOpenCorrect(false);
            } },
        { "handsUp",
            [](SocketHandler *h, const Control &c) {
                emit h->sigHandsUp(c.senderId, c.content);
            } },
    };
    for (const auto &entry : table) {
        if (command.contains(QLatin1String(entry.first))) {
            const QJsonValue contentValue = object.value(QLatin1String("content"));
            entry.second(this, Control { contentValue, contentValue.toObject(), senderId });
            return;
        }
    }
}

bool SocketHandler::isClassmate(const QString &userId) const
{
    // A classmate is a listed student other than this user and the teacher; an empty id is never
    // one.
    if (userId.isEmpty() || userId == selfId() || userId == m_data->m_teacher.m_userId)
        return false;
    for (const Student &s : m_data->m_studentList) {
        if (s.m_userId == userId)
            return true;
    }
    return false;
}

// A classmate's frame relayed by the server must not steer this classroom:
// no server command and no decision of the auth domain under a student's id.
// It has been acknowledged already, like any frame.
bool SocketHandler::refused(
    const QString &senderId, const QString &domain, const QString &command, const QString &userId) const
{
    // Presence news under a student's id may speak only of that student.
    const bool guarded
        = (domain == QLatin1String("server") && (steersTheRoom(command) || (!userId.isEmpty() && userId != senderId)))
        || (domain == QLatin1String("auth") && !isOwnRequest(command, userId, senderId));
    // Only a guarded command from a classmate is refused; the server, the teacher and unlisted
    // senders always pass. Classmate "s2" sending server "exitRoom" for "s2" passes; the same for
    // "s3" is refused, as is any auth "control" from "s2".
    if (!guarded || !isClassmate(senderId))
        return false;
    qCDebug(lcRoomNet) << "SocketHandler::readMessage::refused" << domain << command << senderId;
    return true;
}

void SocketHandler::markOnline(const QString &userId)
{
    // Ids that are empty, longer than 64 characters or already online are ignored.
    if (userId.isEmpty() || userId.size() > 64 || m_data->m_onlineUserIds.contains(userId))
        return;
    // Past kMaxRoomUsers online ids, only listed users are still added.
    if (m_data->m_onlineUserIds.size() >= kMaxRoomUsers && who(userId) != Who::Listed) {
        limitReached("users");
        return;
    }
    m_data->m_onlineUserIds.insert(userId);
}

// Listed means this user, the teacher or a launch-listed student, and Seen means only in the
// online set. A map keyed by user therefore accepts a new id only after markOnline has added it.
SocketHandler::Who SocketHandler::who(const QString &userId) const
{
    if (userId.isEmpty())
        return Who::Unknown;
    if (userId == selfId() || userId == m_data->m_teacher.m_userId)
        return Who::Listed;
    for (const Student &s : m_data->m_studentList) {
        if (s.m_userId == userId)
            return Who::Listed;
    }
    return m_data->m_onlineUserIds.contains(userId) ? Who::Seen : Who::Unknown;
}

bool SocketHandler::isTypeAStudent(const QString &userId) const
{
    for (const Student &s : m_data->m_studentList) {
        // Any type that contains 'A' counts.
        if (s.m_userId == userId && s.m_type.contains(QLatin1Char('A')))
            return true;
    }
    return false;
}

// ---- network change policy ----

QList<KeServerFailover::Server> SocketHandler::servers() const
{
    QList<KeServerFailover::Server> out;
    for (const QVariantMap &entry : m_room->m_serverList) {
        // Missing keys give an empty ip or port 0 through the QVariant conversions.
        out << KeServerFailover::Server { entry.value(QStringLiteral("ip")).toString(),
            entry.value(QStringLiteral("port")).toInt(), entry.value(QStringLiteral("udpPort")).toInt() };
    }
    return out;
}

void SocketHandler::justChangeIp(bool isSuccess)
{
    // A successful link marks the queue acknowledged before anything else, even after the class
    // has finished.
    if (isSuccess)
        m_sendQueue.setAcknowledged();
    // After finishClass, link results no longer change servers.
    if (m_room->m_isFinishClass) {
        qDebug() << "===SocketHandler::justChangeIp===";
        return;
    }
    qDebug() << "justChangeIp(bool isSuccess)" << isSuccess << m_failover.changingServer() << m_failover.dropCount();
    if (!isSuccess)
        qDebug() << "掉线重连判断ing";
    const KeServerFailover::LinkDecision decision
        = m_failover.linkResult(isSuccess, servers(), m_data->m_serverAddress);
    // On a server change only the first result is reported and the entry is marked "C" before the
    // switch; otherwise every result is reported.
    if (decision.changeServer) {
        emit autoChangeIpResult(decision.results.first());
        m_room->m_enterFlag = QStringLiteral("C");
        changeServer(decision.rotation);
    } else {
        for (const QString &result : decision.results)
            emit autoChangeIpResult(result);
    }
    if (decision.autoConnection)
        emit sigAutoConnectionNetwork();
}

void SocketHandler::autoChangeIp()
{
    // A failed connection attempt moves straight to the next server in the failover rotation.
    changeServer(m_failover.next(servers(), m_data->m_serverAddress));
}

void SocketHandler::changeServer(const KeServerFailover::Rotation &rotation)
{
    // The old link is reset first, so its end is not reported as a drop.
    m_socket->resetDisConnect(m_socket->isTcp());
    if (!m_room->m_serverList.isEmpty()) {
        // The launch record follows the choice even when no attempt is left.
        m_data->m_serverAddress = rotation.server.ip;
        m_data->m_port = rotation.server.port;
        m_data->m_udpPort = rotation.server.udpPort;
    }
    if (rotation.connect) {
        // The protocol flag in the launch data is flipped before newConnect, so the new attempt
        // uses the other protocol.
        if (rotation.toggleProtocol)
            m_data->m_isTcpProtocol = !m_data->m_isTcpProtocol;
        // As with changeCmd, the queue waits until onlineState arrives on the new link.
        m_inRoom = false;
        m_socket->newConnect();
    }
    for (const QString &result : rotation.results)
        emit autoChangeIpResult(result);
}
