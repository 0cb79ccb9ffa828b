/*
 * Simulates a classroom server on loopback that takes lines over TCP and datagrams over UDP, each
 * carrying a sequence number and a JSON command. It keeps one room per lesson with an ordered
 * history and relays that history to each participant one entry at a time, waiting for an
 * acknowledgement before sending the next. Input flows from onTcpRead or onUdpRead into handle,
 * which acknowledges, drops repeated seqs and routes SYSTEM handshakes to system. Other commands
 * go through relayedCommand, appendHistory and deliver. A fault profile adds drops, repeats,
 * delays, malformed output, refusal and silence through a seeded random generator, and onTick
 * resends what is still unacknowledged. A timer-driven scripted teacher appends drawing and page
 * commands, grants and takes the pen, answers raised hands and finishes lessons.
 */
#include "sandboxclassroomserver.h"

#include "sandboxlog.h"

#include <keboardformat.h>
#include <keboardmodel.h>
#include <kejsontext.h>
#include <keroomcommands.h>
#include <ketcplinebuffer.h>

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>

namespace {

// A classroom cannot make the server hold more than this of one line.
constexpr int kLineCap = 1024 * 1024;
// Seqs remembered per classroom to recognise repeats.
constexpr qint64 kSeqWindow = 4096;

// A missing key or a value that is not a string gives an empty string.
QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A default QJsonValue is Null, so the content key is left out unless real content is passed.
QString serverBody(const QString &command, const QJsonValue &content = QJsonValue())
{
    QJsonObject o { { QStringLiteral("domain"), QStringLiteral("server") }, { QStringLiteral("command"), command } };
    if (!content.isUndefined() && !content.isNull())
        o.insert(QStringLiteral("content"), content);
    return compact(o);
}

} // namespace

// One user in one room; the same userId in two rooms has two separate Participants.
struct SandboxClassroomServer::Participant
{
    QString userId;
    QPointer<QTcpSocket> socket;
    QHostAddress address;
    quint16 port = 0;
    // Set from whichever transport the latest message came on, so replies follow a client that
    // switches between TCP and UDP.
    bool udp = false;
    bool inRoom = false;
    // Seqs already handled, kept to drop repeats; pruned in handle once it grows past twice
    // kSeqWindow.
    QSet<qint64> processed;
    qint64 highestProcessed = 0;
    int cursor = 0; // next history entry (0-based) to deliver
    qint64 awaiting = 0; // history index (1-based) sent and not yet acknowledged
    // Kept so onTick can resend the same frame until it is acknowledged.
    QString awaitingFrame;
    QElapsedTimer sentAt;
    int syncCursor = -1; // entries already answered in the running synchronisation
    QList<QPair<qint64, QString>> delayed; // (due ms, text), in order
    // Due time of the last message queued or sent to this participant; sendTo never gives a later
    // message an earlier due time, so output keeps its order.
    qint64 lastDue = 0;
    // Count of acknowledged deliveries, reported per user as "delivered" in roomState.
    int relayed = 0;
};

struct SandboxClassroomServer::Room
{
    QString lessonId;
    // Append order; on the wire entry i carries index i + 1.
    QList<Entry> history;
    QMap<QString, std::shared_ptr<Participant>> participants;
    // Updated by appendHistory from every stored command except startClass, which resets it once.
    std::unique_ptr<KeBoardModel> board = std::make_unique<KeBoardModel>();
    QString teacherId;
    bool opened = false; // a classroom has entered
    // Set by the first startClass in the room, which also resets the board.
    bool started = false;
    QList<QPointF> lastWave; // the scripted teacher's last stroke on this page
    // The teaching of the current lesson run.
    bool finished = false;
    int steps = 0;
    QSet<QString> penHolders;
    QSet<QString> raisedHands; // waiting for the teacher's answer
    int scriptStep = 0; // the next step of the script here, when teaching
    QStringList handsUp; // every hands-up command received
};

// m_random starts from seed 1, so fault rolls repeat from run to run until setFaults reseeds it;
// the timers are wired here but only started by listen, setFaults or setScriptedTeacher.
SandboxClassroomServer::SandboxClassroomServer(QObject *parent)
    : QObject(parent)
    , m_random(1)
{
    connect(&m_tick, &QTimer::timeout, this, &SandboxClassroomServer::onTick);
    connect(&m_script, &QTimer::timeout, this, &SandboxClassroomServer::scriptTick);
}

SandboxClassroomServer::~SandboxClassroomServer()
{
    if (m_tcp)
        m_tcp->close();
    // Socket signals aimed at this object are cut so a socket torn down later cannot run handlers
    // that touch m_buffers.
    for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it)
        QObject::disconnect(it.key(), nullptr, this, nullptr);
}

bool SandboxClassroomServer::listen(quint16 tcpPort, quint16 udpPort, const QHostAddress &address)
{
    // Only loopback addresses are accepted; each failed step returns false at once, so TCP may
    // already be listening when the UDP bind fails.
    if (!address.isLoopback())
        return false;
    m_tcp = std::make_unique<QTcpServer>();
    if (!m_tcp->listen(address, tcpPort))
        return false;
    connect(m_tcp.get(), &QTcpServer::newConnection, this, &SandboxClassroomServer::onTcpConnection);
    m_udp = std::make_unique<QUdpSocket>();
    if (!m_udp->bind(address, udpPort))
        return false;
    connect(m_udp.get(), &QUdpSocket::readyRead, this, &SandboxClassroomServer::onUdpRead);
    // The tick is a quarter of the resend timeout, clamped to 5–250 ms: 1000 gives 250, 100 gives
    // 25, 8 gives 5.
    m_tick.start(qBound(5, m_options.resendTimeout / 4, 250));
    return true;
}

quint16 SandboxClassroomServer::tcpPort() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

quint16 SandboxClassroomServer::udpPort() const
{
    return m_udp ? m_udp->localPort() : 0;
}

void SandboxClassroomServer::setFaults(const Faults &faults)
{
    m_faults = faults;
    // Reseeding makes the same seed give the same sequence of rolls; the tick is also started
    // here, even without listen.
    m_random.seed(faults.seed);
    m_tick.start(qBound(5, m_options.resendTimeout / 4, 250));
}

bool SandboxClassroomServer::roll(double chance)
{
    // A chance of 0 or less draws no number, so disabled faults do not shift the rolls of the
    // others.
    return chance > 0 && m_random.generateDouble() < chance;
}

qint64 SandboxClassroomServer::now() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Creates the room on first use, taking the teacher from the teacherOf callback and falling back
// to the default teacherId when that is absent or gives an empty string.
SandboxClassroomServer::Room &SandboxClassroomServer::room(const QString &lessonId)
{
    auto &slot = m_rooms[lessonId];
    if (!slot) {
        slot = std::make_shared<Room>();
        slot->lessonId = lessonId;
        if (m_options.teacherOf)
            slot->teacherId = m_options.teacherOf(lessonId);
        if (slot->teacherId.isEmpty())
            slot->teacherId = m_options.teacherId;
    }
    return *slot;
}

SandboxClassroomServer::Participant *SandboxClassroomServer::participantFor(Room &room, const QString &userId)
{
    auto &slot = room.participants[userId];
    if (!slot) {
        slot = std::make_shared<Participant>();
        slot->userId = userId;
    }
    return slot.get();
}

// ---- transport ----

void SandboxClassroomServer::onTcpConnection()
{
    while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
        // With refuse set, every pending connection is aborted as it arrives.
        if (m_faults.refuse) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Each socket gets its own line buffer, decoding with the room codec and capped at
        // kLineCap per line.
        auto buffer = std::make_shared<KeTcpLineBuffer>(m_codec.codec(), kLineCap);
        buffer->setLinePrefix("AES");
        m_buffers.insert(socket, buffer);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onTcpRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The Participant's QPointer to this socket turns null once it is deleted, which stops
            // transmit writing to it.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void SandboxClassroomServer::onTcpRead(QTcpSocket *socket)
{
    // Read before the silent check so the bytes are consumed even when they are ignored and do not
    // build up.
    const QByteArray bytes = socket->readAll();
    auto buffer = m_buffers.value(socket);
    if (m_faults.silent || !buffer)
        return;
    const int droppedBefore = buffer->dropped();
    const QStringList lines = buffer->feed(bytes);
    // The buffer's drop counter is cumulative, so only this call's increase is added.
    m_malformedDropped += buffer->dropped() - droppedBefore;
    for (const QString &line : lines) {
        handle(line, socket, QHostAddress(), 0);
        // A repeat on the way in; the entry handshake is left alone.
        if (!line.contains(QLatin1String("SYSTEM")) && roll(m_faults.duplicate))
            handle(line, socket, QHostAddress(), 0);
    }
}

void SandboxClassroomServer::onUdpRead()
{
    // Datagrams are still drained while silent; they are only discarded.
    while (m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp->receiveDatagram();
        if (m_faults.silent)
            continue;
        const SandboxRoomCodec::ClientDatagram d = m_codec.decodeClientDatagram(datagram.data());
        if (!d.valid) {
            ++m_malformedDropped;
            qCDebug(lcSandbox) << "SandboxClassroomServer: malformed datagram dropped" << datagram.data().size();
            continue;
        }
        handle(d.message, nullptr, datagram.senderAddress(), quint16(datagram.senderPort()));
        if (!d.message.contains(QLatin1String("SYSTEM")) && roll(m_faults.duplicate))
            handle(d.message, nullptr, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

// Silence drops everything. A faultable message may also be dropped, duplicated, preceded by
// malformed output or delayed, while a non-faultable one goes out intact.
void SandboxClassroomServer::sendTo(Participant &p, const QString &message, bool faultable, double dropChance)
{
    if (m_faults.silent)
        return;
    if (faultable && roll(dropChance))
        return;
    const int copies = faultable && roll(m_faults.duplicate) ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        QList<QString> out;
        if (faultable && roll(m_faults.malformed))
            out << QStringLiteral("0#{0:0}#{\"domain\":\"draw\",\"command\":") << QString(); // broken, then raw garbage
        out << message;
        for (const QString &t : out) {
            qint64 due = now();
            if (faultable && m_faults.delayMs > 0 && roll(m_faults.delay))
                due += m_faults.delayMs;
            // Keeps order: if one message is delayed to t+500, a later undelayed one also gets
            // t+500 and queues behind it.
            due = qMax(due, p.lastDue);
            p.lastDue = due;
            // Once anything is queued, later messages queue as well even when due now, so nothing
            // overtakes the queue.
            if (due > now() || !p.delayed.isEmpty()) {
                p.delayed.append(qMakePair(due, t));
                // Released on time, not at the next tick.
                QTimer::singleShot(
                    int(qMax<qint64>(0, due - now())), Qt::PreciseTimer, this, &SandboxClassroomServer::flushDelayed);
            } else
                transmit(p, t);
        }
    }
}

void SandboxClassroomServer::transmit(Participant &p, const QString &message)
{
    if (p.udp) {
        // A null message becomes fixed garbage bytes; an empty encoding is not sent.
        const QByteArray datagram
            = message.isNull() ? QByteArray("\x09\x00garbage", 9) : m_codec.encodeServerRecord(message);
        if (!datagram.isEmpty() && m_udp)
            m_udp->writeDatagram(datagram, p.address, p.port);
        return;
    }
    // A TCP participant whose socket is gone or not connected gets nothing, with no queueing.
    if (p.socket && p.socket->state() == QAbstractSocket::ConnectedState)
        p.socket->write(message.isNull() ? QByteArray("%%not base64%%\n") : m_codec.encodeServerLine(message));
}

void SandboxClassroomServer::closeLinks()
{
    // Keys are copied first because aborting can emit disconnected, whose handler removes entries
    // from m_buffers.
    const QList<QTcpSocket *> sockets = m_buffers.keys();
    for (QTcpSocket *s : sockets)
        s->abort();
}

// ---- the room protocol ----

void SandboxClassroomServer::handle(
    const QString &message, QTcpSocket *socket, const QHostAddress &address, quint16 port)
{
    // A SYSTEM body has its six-letter prefix cut before parsing. A message counts as malformed
    // when the JSON fails, is not an object, or its seq is not a non-negative integer.
    const QString seq = SandboxRoomCodec::clientSeq(message);
    const QString body = SandboxRoomCodec::clientBody(message);
    const bool isSystem = body.startsWith(QLatin1String("SYSTEM"));
    const QString json = isSystem ? body.mid(6) : body;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    bool seqOk = false;
    const qint64 seqNumber = seq.toLongLong(&seqOk);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !seqOk || seqNumber < 0) {
        ++m_malformedDropped;
        qCDebug(lcSandbox) << "SandboxClassroomServer: malformed message dropped" << message.left(200);
        return;
    }
    const QJsonObject object = doc.object();
    const QString userId = text(object, "userId");
    const QString lessonId = text(object, "lessonId");
    // Without a userId there is no participant to attach the message to, so it counts as
    // malformed.
    if (userId.isEmpty()) {
        ++m_malformedDropped;
        return;
    }
    // An empty lessonId still gets a room of its own, keyed by the empty string.
    Room &r = room(lessonId);
    Participant &p = *participantFor(r, userId);
    if (socket) {
        p.socket = socket;
        p.udp = false;
    } else {
        p.address = address;
        p.port = port;
        p.udp = true;
    }

    const QString command = text(object, "command");
    // Heartbeats are answered only over UDP and bypass acknowledgement and seq checks.
    if (command == QLatin1String("heartBeat")) {
        if (p.udp)
            transmit(p,
                SandboxRoomCodec::serverFrame(
                    QStringLiteral("0"), QStringLiteral("0"), now(), serverBody(QStringLiteral("heartBeat"))));
        return;
    }
    // A client's acknowledgement. Only the index now awaited counts: awaiting 4 (history entry 3)
    // acknowledged with 4 sets cursor to 4 and sends the next entry. Stale or repeated indexes are
    // ignored, and a dropped ack leaves the entry to onTick's resend.
    if (command == QLatin1String("response")) {
        const qint64 index = object.value(QLatin1String("content"))
                                 .toObject()
                                 .value(QLatin1String("currentIndex"))
                                 .toString()
                                 .toLongLong();
        if (index == 0 || roll(m_faults.dropIncomingAck))
            return;
        if (p.awaiting == index) {
            p.awaiting = 0;
            p.cursor = int(index);
            ++p.relayed;
            deliver(r, p);
        }
        return;
    }

    // These handshakes are exempt from incoming drops, and their acknowledgements from faults.
    const bool handshake = isSystem
        && (command == QLatin1String("enterRoom") || command == QLatin1String("synchronize")
            || command == QLatin1String("onlineState"));
    // Seq 0 messages get no acknowledgement and no repeat check; relayedCommand forwards them live
    // without storing them.
    if (seqNumber != 0) {
        if (!handshake && roll(m_faults.dropIncoming))
            return;
        // The acknowledgement goes out before the repeat check, so a repeated message is
        // acknowledged again, since its acknowledgement may have been lost.
        sendTo(p,
            SandboxRoomCodec::serverFrame(QStringLiteral("0"), QStringLiteral("0"), now(),
                serverBody(QStringLiteral("response"), QJsonObject { { QStringLiteral("currentIndex"), seq } })),
            !handshake, m_faults.dropOutgoingAck);
        // enterRoom is never checked for repeats; a flag of "N" forgets all seqs, so a restarted
        // client may reuse low numbers.
        if (command == QLatin1String("enterRoom")) {
            // A new run of the classroom numbers from the start again.
            const QString flag = text(object.value(QLatin1String("content")).toObject(), "flag");
            if (flag == QLatin1String("N")) {
                p.processed.clear();
                p.highestProcessed = 0;
            }
        } else {
            if (p.processed.contains(seqNumber)) {
                ++m_duplicatesDropped;
                return;
            }
            p.processed.insert(seqNumber);
            if (seqNumber > p.highestProcessed) {
                p.highestProcessed = seqNumber;
                // Checked only when the highest seq rises. Past 8192 stored seqs, those below
                // highest minus 4096 are dropped, so highest 10000 drops everything under 5904.
                // Those older seqs would then be handled again.
                if (p.processed.size() > 2 * kSeqWindow) {
                    for (auto it = p.processed.begin(); it != p.processed.end();)
                        it = *it < p.highestProcessed - kSeqWindow ? p.processed.erase(it) : ++it;
                }
            }
        }
    }

    if (isSystem) {
        system(r, p, seq, object);
        return;
    }
    // The addressing tail is the sender's; the others get the command as it was made.
    QString stripped = json;
    // Matches only the exact text KeJsonText::quoted gives in this order; with any other spacing
    // or key order the body is relayed with its addressing left in.
    const QString tail = QStringLiteral(",\"userId\":%1,\"lessonId\":%2}")
                             .arg(KeJsonText::quoted(userId), KeJsonText::quoted(lessonId));
    if (stripped.endsWith(tail))
        stripped = stripped.left(stripped.size() - tail.size()) + QLatin1Char('}');
    relayedCommand(r, p, seq, stripped);
}

// Handles the SYSTEM commands; a command not listed here gets no answer and is not stored.
void SandboxClassroomServer::system(Room &r, Participant &p, const QString &seq, const QJsonObject &object)
{
    Q_UNUSED(seq)
    const QString command = text(object, "command");
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    const auto frame = [this](const QString &sender, const QString &body) {
        return SandboxRoomCodec::serverFrame(QStringLiteral("0"), sender, now(), body);
    };

    // Entering resets delivery state but keeps cursor; the participant is not inRoom again until
    // onlineState. The entry is announced to the others in the room and to the participant itself.
    if (command == QLatin1String("enterRoom")) {
        p.inRoom = false;
        p.syncCursor = -1;
        p.awaiting = 0;
        p.delayed.clear();
        p.lastDue = 0;
        const QString entered = frame(
            p.userId, serverBody(QStringLiteral("enterRoom"), QJsonObject { { QStringLiteral("userId"), p.userId } }));
        for (auto &other : r.participants) {
            if (other.get() != &p && other->inRoom)
                sendTo(*other, entered, false, 0);
        }
        sendTo(p, entered, false, 0);
        if (r.finished) {
            // The lesson was ended; whoever comes now starts a new run of it.
            r.finished = false;
            r.steps = 0;
            r.penHolders.clear();
        }
        emit this->entered(p.userId, text(content, "flag"));
        if (!r.opened) {
            r.opened = true;
            // Emitted once per room, on its first entry, and not again after a finish.
            emit roomOpened(r.lessonId, r.teacherId);
        }
    } else if (command == QLatin1String("synchronize")) {
        // Answers in batches of batchSize. The first request starts at the client's currentIndex
        // clamped to the history size, and later ones continue from syncCursor. With 25 entries
        // and batch 10 the replies hold 1–10 ("more"), 11–20 ("more"), then 21–25 ("complete").
        // Skipped own entries advance i without filling the batch.
        const bool includeSelf = text(content, "includeSelfMsg") == QLatin1String("1");
        const int from = p.syncCursor >= 0
            ? p.syncCursor
            : int(qBound<qint64>(0, text(content, "currentIndex").toLongLong(), r.history.size()));
        QJsonArray commands;
        int i = from;
        for (; i < r.history.size() && commands.size() < m_options.batchSize; ++i) {
            const Entry &e = r.history.at(i);
            if (!includeSelf && e.sender == p.userId)
                continue;
            commands.append(SandboxRoomCodec::serverFrame(QString::number(i + 1), e.sender, e.time, e.body));
        }
        const bool complete = i >= r.history.size();
        if (complete) {
            p.syncCursor = -1;
            // After a complete sync, live delivery starts at the end so entries already sent by
            // sync are not sent again.
            p.cursor = r.history.size();
        } else {
            p.syncCursor = i;
        }
        sendTo(p,
            frame(QStringLiteral("0"),
                serverBody(QStringLiteral("synchronize"),
                    QJsonObject { { QStringLiteral("commands"), commands },
                        { QStringLiteral("state"), complete ? QStringLiteral("complete") : QStringLiteral("more") } })),
            false, 0);
    } else if (command == QLatin1String("onlineState")) {
        // The list starts with the teacher, then in-room participants and the caller; the caller
        // is marked inRoom only after the list is built.
        QJsonArray ids { r.teacherId };
        for (auto &other : r.participants) {
            if (other->inRoom || other.get() == &p)
                ids.append(other->userId);
        }
        p.inRoom = true;
        sendTo(p, frame(QStringLiteral("0"), serverBody(QStringLiteral("onlineState"), ids)), false, 0);
        // The scripted teacher's inRoom handler may start classes here, before deliver runs.
        emit inRoom(p.userId);
        deliver(r, p);
    } else if (command == QLatin1String("exitRoom")) {
        // Cleared before the broadcast, so only those still in the room hear of the exit; the
        // frame's sender is the teacher.
        p.inRoom = false;
        broadcast(
            r.lessonId, serverBody(QStringLiteral("exitRoom"), QJsonObject { { QStringLiteral("userId"), p.userId } }));
    } else if (command == QLatin1String("totalTime")) {
        sendTo(p, frame(QStringLiteral("0"), serverBody(QStringLiteral("totalTime"), QJsonObject { { "time", "0" } })),
            false, 0);
    }
}

// The substring test only picks candidates; onHandsUp itself checks the domain and command.
void SandboxClassroomServer::relayedCommand(Room &r, Participant &p, const QString &seq, const QString &body)
{
    if (body.contains(QLatin1String("handsUp")))
        onHandsUp(r, p.userId, body);
    // Seq "0" is live traffic: forwarded at once to the others in the room, unacknowledged and not
    // kept in history.
    if (seq == QLatin1String("0")) {
        const QString frame = SandboxRoomCodec::serverFrame(QStringLiteral("0"), p.userId, now(), body);
        for (auto &other : r.participants) {
            if (other.get() != &p && other->inRoom)
                sendTo(*other, frame, false, 0);
        }
        return;
    }
    emit roomCommand(p.userId, body);
    appendHistory(r, p.userId, body);
}

void SandboxClassroomServer::appendHistory(Room &r, const QString &sender, const QString &body)
{
    r.history.append(Entry { sender, now(), body });
    // A body that fails to parse gives an empty object, which still goes to the board.
    const QJsonObject object = QJsonDocument::fromJson(body.toUtf8()).object();
    if (text(object, "domain") == QLatin1String("server") && text(object, "command") == QLatin1String("startClass")) {
        if (!r.started) {
            r.started = true;
            r.board->reset();
        }
    } else {
        r.board->apply(object, body, sender);
    }
    // Tries every participant; deliver sends only to those in the room with nothing outstanding,
    // and the rest catch up through acknowledgements.
    for (auto &participant : r.participants)
        deliver(r, *participant);
}

// Stop-and-wait, one unacknowledged entry per participant. The participant's own entries are
// skipped, and cursor 2 sends history entry 2 as index "3" with awaiting 3.
void SandboxClassroomServer::deliver(Room &r, Participant &p)
{
    if (!p.inRoom || p.awaiting != 0)
        return;
    while (p.cursor < r.history.size() && r.history.at(p.cursor).sender == p.userId)
        ++p.cursor;
    if (p.cursor >= r.history.size())
        return;
    const Entry &e = r.history.at(p.cursor);
    p.awaiting = p.cursor + 1;
    p.awaitingFrame = SandboxRoomCodec::serverFrame(QString::number(p.awaiting), e.sender, e.time, e.body);
    p.sentAt.restart();
    sendTo(p, p.awaitingFrame, true, m_faults.dropOutgoing);
}

void SandboxClassroomServer::flushDelayed()
{
    const qint64 t = now();
    for (auto &r : m_rooms) {
        for (auto &p : r->participants) {
            // Releases only from the head of each queue while it is due; lastDue ordering means a
            // later head never hides an earlier item.
            while (!p->delayed.isEmpty() && p->delayed.first().first <= t)
                transmit(*p, p->delayed.takeFirst().second);
        }
    }
}

void SandboxClassroomServer::onTick()
{
    flushDelayed();
    for (auto &r : m_rooms) {
        for (auto &p : r->participants) {
            // Resends the same frame after resendTimeout; each resend is faultable again, so it
            // can be dropped too.
            if (p->awaiting != 0 && p->inRoom && p->sentAt.elapsed() > m_options.resendTimeout) {
                p->sentAt.restart();
                sendTo(*p, p->awaitingFrame, true, m_faults.dropOutgoing);
            }
        }
    }
}

// ---- the scripted teacher ----

void SandboxClassroomServer::teacherStartClass(const QString &lessonId)
{
    Room &r = room(lessonId);
    // Goes through history like any command, so it sets started, resets the board and reaches
    // every participant.
    appendHistory(r, r.teacherId,
        serverBody(QStringLiteral("startClass"), QJsonObject { { QStringLiteral("totalTime"), QStringLiteral("0") } }));
}

void SandboxClassroomServer::teacherSend(const QString &lessonId, const QString &body)
{
    Room &r = room(lessonId);
    appendHistory(r, r.teacherId, body);
}

void SandboxClassroomServer::broadcast(const QString &lessonId, const QString &body)
{
    Room &r = room(lessonId);
    // Not stored: only participants in the room now receive it, with no acknowledgement and no
    // faults.
    const QString frame = SandboxRoomCodec::serverFrame(QStringLiteral("0"), r.teacherId, now(), body);
    for (auto &p : r.participants) {
        if (p->inRoom)
            sendTo(*p, frame, false, 0);
    }
}

void SandboxClassroomServer::setScriptedTeacher(int strokeIntervalMs)
{
    // Removes every inRoom connection to this object, including the previous script's handler; an
    // interval of 0 or less leaves the script off.
    disconnect(this, &SandboxClassroomServer::inRoom, this, nullptr);
    m_script.stop();
    if (strokeIntervalMs <= 0)
        return;
    // Anyone coming online starts every room not yet started, not only their own.
    connect(this, &SandboxClassroomServer::inRoom, this, [this](const QString &) {
        for (auto &r : m_rooms) {
            if (!r->started)
                teacherStartClass(r->lessonId);
        }
    });
    m_scriptStep = 0;
    m_script.start(strokeIntervalMs);
}

void SandboxClassroomServer::teachBeforehand(const QString &lessonId, int steps)
{
    Room &r = room(lessonId);
    if (!r.started)
        teacherStartClass(lessonId);
    // Fills the history beforehand, cycling through the script steps from step 0.
    for (int i = 0; i < steps; ++i)
        teacherSend(lessonId, scriptedCommand(r, i % kScriptSteps));
}

void SandboxClassroomServer::scriptTick()
{
    // A copy: ending a lesson may run code that uses a new room.
    const auto rooms = m_rooms.values();
    for (const auto &r : rooms) {
        if (!r->started || r->finished)
            continue;
        // Without teaching, every started, unfinished room gets the same shared step, even when
        // empty, and teach is not called.
        if (!m_options.teaching) {
            teacherSend(r->lessonId, scriptedCommand(*r, m_scriptStep));
            continue;
        }
        // A teaching teacher teaches whoever is there, from the room's own
        // place in the script; an empty room waits.
        const bool attended = std::any_of(r->participants.cbegin(), r->participants.cend(),
            [&r](const std::shared_ptr<Participant> &p) { return p->inRoom && p->userId != r->teacherId; });
        if (!attended)
            continue;
        // Each room keeps its own script position, and it advances only on ticks when a student is
        // present.
        teacherSend(r->lessonId, scriptedCommand(*r, r->scriptStep));
        r->scriptStep = (r->scriptStep + 1) % kScriptSteps;
        teach(*r);
    }
    m_scriptStep = (m_scriptStep + 1) % kScriptSteps;
}

void SandboxClassroomServer::teach(Room &r)
{
    ++r.steps;
    // The grant and take steps match exact counts, so each fires once per lesson run.
    if (r.steps == m_options.penGrantStep)
        setPen(r, true);
    if (r.steps == m_options.penTakeStep)
        setPen(r, false);
    // After a finish the room is skipped by scriptTick until an enterRoom resets finished and
    // steps.
    if (m_options.lessonSteps > 0 && r.steps >= m_options.lessonSteps)
        finishLesson(r.lessonId);
}

void SandboxClassroomServer::setPen(Room &r, bool granted)
{
    QStringList students;
    if (granted) {
        for (const auto &p : r.participants) {
            if (p->inRoom && p->userId != r.teacherId)
                students << p->userId;
        }
    } else {
        // Holders are sorted so the order of take commands does not depend on set order.
        students = r.penHolders.values();
        std::sort(students.begin(), students.end());
    }
    for (const QString &id : students) {
        if (granted)
            r.penHolders.insert(id);
        else
            r.penHolders.remove(id);
        // Each change of pen is its own history entry, delivered to everyone.
        appendHistory(r, r.teacherId,
            compact(QJsonObject { { QStringLiteral("domain"), QStringLiteral("auth") },
                { QStringLiteral("command"), QStringLiteral("control") },
                { QStringLiteral("content"),
                    QJsonObject { { QStringLiteral("userId"), id },
                        { QStringLiteral("auth"), granted ? QStringLiteral("1") : QStringLiteral("0") } } } }));
    }
}

void SandboxClassroomServer::onHandsUp(Room &r, const QString &sender, const QString &body)
{
    const QJsonObject object = QJsonDocument::fromJson(body.toUtf8()).object();
    if (text(object, "domain") != QLatin1String("control") || text(object, "command") != QLatin1String("handsUp"))
        return;
    // Every handsUp body is recorded, including cancels and answers that follow.
    r.handsUp << body;
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    // Read through QVariant so a numeric uid works too; without one the sender is assumed.
    QString uid = content.value(QLatin1String("uid")).toVariant().toString();
    if (uid.isEmpty())
        uid = sender;
    const QString type = text(content, "type");
    if (type == QLatin1String("cancel")) {
        r.raisedHands.remove(uid);
        return;
    }
    // Only a "req", with teaching on and the lesson running, schedules an answer.
    if (type != QLatin1String("req") || !m_options.teaching || r.finished)
        return;
    r.raisedHands.insert(uid);
    const QString lessonId = r.lessonId;
    const QJsonValue groupId = content.value(QLatin1String("groupId"));
    // The delay is at least 0; the room is looked up again by lessonId when the timer fires, not
    // held by reference.
    QTimer::singleShot(qMax(0, m_options.handsUpAnswerMs), this, [this, lessonId, uid, groupId] {
        const auto room = m_rooms.value(lessonId);
        // Put down meanwhile, or the lesson is over: nothing to answer.
        if (!room || room->finished || !room->raisedHands.remove(uid))
            return;
        QJsonObject answer { { QStringLiteral("uid"), uid }, { QStringLiteral("type"), QStringLiteral("agree") } };
        // The request's groupId is echoed back, or 0 when it had none.
        answer.insert(QStringLiteral("groupId"), groupId.isUndefined() ? QJsonValue(0) : groupId);
        appendHistory(*room, room->teacherId,
            compact(QJsonObject { { QStringLiteral("domain"), QStringLiteral("control") },
                { QStringLiteral("command"), QStringLiteral("handsUp") }, { QStringLiteral("content"), answer } }));
    });
}

bool SandboxClassroomServer::finishLesson(const QString &lessonId)
{
    const auto r = m_rooms.value(lessonId);
    // A room created only by a lookup or by teacherStartClass, with no client entry, cannot be
    // finished.
    if (!r || !r->opened)
        return false;
    // Only participants in the room now hear the finish; it is not stored in history.
    broadcast(lessonId, QStringLiteral(R"({"domain":"control","command":"finishClass","content":{}})"));
    r->finished = true;
    r->raisedHands.clear();
    emit lessonFinished(lessonId);
    return true;
}

QString SandboxClassroomServer::teacherOf(const QString &lessonId)
{
    // Creates the room as a side effect when the lesson is unknown.
    return room(lessonId).teacherId;
}

QString SandboxClassroomServer::scriptedCommand(Room &r, int step)
{
    // Somewhere on the page, as a hand would put it.
    const double x = 0.05 + 0.65 * m_random.generateDouble();
    const double y = 0.1 + 0.7 * m_random.generateDouble();
    const auto wave = [x, y](double height) {
        QList<QPointF> points;
        // 16 points, 0.01 apart across x, on a sine of the given height.
        for (int i = 0; i < 16; ++i)
            points << QPointF(x + i * 0.01, y + height * std::sin(i * 0.6));
        return points;
    };
    switch (step) {
    case 1: // a circle turned a little
        return KeBoardFormat::ellipse(x, y, 0.12, 0.08, 20, 0xe53935);
    case 3: { // a triangle, closed
        const QList<QPointF> triangle { QPointF(x + 0.06, y), QPointF(x, y + 0.1), QPointF(x + 0.12, y + 0.1) };
        return KeBoardFormat::polygon(triangle + QList<QPointF> { triangle.first() }, 0x43a047);
    }
    case 5: // the eraser across the page's last wave
        // With no wave on this page (for example right after a page step) this falls through to
        // drawing a new wave.
        if (!r.lastWave.isEmpty())
            return KeBoardFormat::trail(r.lastWave, 0.02, 0xffffff, true);
        break;
    case 7: { // the next page, a new one while there are fewer than three
        const int count = r.board->pageCount();
        const int current = r.board->currentIndex();
        r.lastWave.clear();
        // Below three pages a page is inserted; from then on it goes to the next page, wrapping
        // from the last to page 0 (count 3, current 2 gives page 0).
        return count < 3 ? KeRoomCommands::pageInsert(current) : KeRoomCommands::pageGoto((current + 1) % count);
    }
    default:
        break;
    }
    // Every other step, and step 5 without a wave, draws a wave and remembers it for the eraser.
    r.lastWave = wave(0.03);
    return KeBoardFormat::trail(r.lastWave, 0.003906, 0x1565c0, false);
}

// ---- what the room holds ----

QStringList SandboxClassroomServer::history(const QString &lessonId) const
{
    // Bodies only, in order; an unknown lesson gives an empty list without creating a room.
    QStringList out;
    if (const auto r = m_rooms.value(lessonId)) {
        for (const Entry &e : r->history)
            out << e.body;
    }
    return out;
}

const KeBoardModel *SandboxClassroomServer::board(const QString &lessonId) const
{
    const auto r = m_rooms.value(lessonId);
    // nullptr for a lesson that has no room.
    return r ? r->board.get() : nullptr;
}

QStringList SandboxClassroomServer::online(const QString &lessonId) const
{
    QStringList out;
    if (const auto r = m_rooms.value(lessonId)) {
        for (const auto &p : r->participants) {
            if (p->inRoom)
                out << p->userId;
        }
    }
    return out;
}

QStringList SandboxClassroomServer::handsUp(const QString &lessonId) const
{
    const auto r = m_rooms.value(lessonId);
    return r ? r->handsUp : QStringList();
}

QJsonObject SandboxClassroomServer::roomState(const QString &lessonId) const
{
    const auto r = m_rooms.value(lessonId);
    // An empty object means no room, which the HTTP side turns into 404.
    if (!r)
        return {};
    QJsonObject strokes;
    // strokes counts draw-domain entries per sender; bodies that fail to parse count nowhere.
    for (const Entry &e : r->history) {
        const QJsonObject object = QJsonDocument::fromJson(e.body.toUtf8()).object();
        if (text(object, "domain") == QLatin1String("draw"))
            strokes.insert(e.sender, strokes.value(e.sender).toInt() + 1);
    }
    QJsonObject delivered;
    for (const auto &p : r->participants)
        delivered.insert(p->userId, p->relayed);
    QStringList holders = r->penHolders.values();
    std::sort(holders.begin(), holders.end());
    return QJsonObject { { QStringLiteral("lessonId"), lessonId }, { QStringLiteral("teacherId"), r->teacherId },
        { QStringLiteral("started"), r->started }, { QStringLiteral("finished"), r->finished },
        { QStringLiteral("steps"), r->steps },
        { QStringLiteral("online"), QJsonArray::fromStringList(online(lessonId)) },
        { QStringLiteral("history"), QJsonArray::fromStringList(history(lessonId)) },
        { QStringLiteral("handsUp"), QJsonArray::fromStringList(r->handsUp) }, { QStringLiteral("strokes"), strokes },
        { QStringLiteral("penHolders"), QJsonArray::fromStringList(holders) },
        { QStringLiteral("delivered"), delivered } };
}

int SandboxClassroomServer::relayedTo(const QString &userId) const
{
    int n = 0;
    // Sums acknowledged deliveries for this user over all rooms.
    for (const auto &r : m_rooms) {
        if (const auto p = r->participants.value(userId))
            n += p->relayed;
    }
    return n;
}
