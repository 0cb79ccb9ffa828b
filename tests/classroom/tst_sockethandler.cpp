#include "roompeer.h"

#include <keboardformat.h>
#include <keboardmodel.h>
#include <kejsontext.h>
#include <keroomcommands.h>
#include <ketcpsocket.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <QtTest>

namespace {

// Builds a server-domain JSON body; content is spliced in raw, so callers pass JSON text, e.g.
// serverBody("kickOut") gives {"domain":"server","command":"kickOut"}.
QString serverBody(const QString &command, const QString &content = QString())
{
    // The opening brace stays unclosed here so the optional content member can still be appended
    // before the closing brace.
    QString body = QStringLiteral("{\"domain\":\"server\",\"command\":\"%1\"").arg(command);
    if (!content.isEmpty())
        body += QStringLiteral(",\"content\":") + content;
    return body + QLatin1Char('}');
}

// A two-point vertical trail at x, from y 0.25 to 0.75; different x values keep strokes apart
// where a test needs distinct bodies.
QString stroke(double x)
{
    return KeBoardFormat::trail({ QPointF(x, 0.25), QPointF(x, 0.75) }, 0.000977, 0x000000, false);
}

// The handler's message without the addressing tail the socket adds.
QString untailed(const QString &line)
{
    // The handler's socket appends the userId and lessonId of kSelf and kLesson to every sent
    // line; stripping that tail lets tests compare the handler's own text exactly.
    const QString tail = QStringLiteral(",\"userId\":\"%1\",\"lessonId\":\"%2\"}").arg(kSelf, kLesson);
    // Lines without the tail come back unchanged, so a failed comparison still shows the full
    // line.
    return line.endsWith(tail) ? line.left(line.size() - tail.size()) + QLatin1Char('}') : line;
}

} // namespace

// Each slot is one scenario, and QTest calls init before each slot and before each data row, so
// room state never carries over from one case to the next.
class TestSocketHandler : public QObject
{
    Q_OBJECT
private slots:
    // Replaces both state objects and refills the launch records, so a test that mutates m_room or
    // m_data can't affect the next one.
    void init();

    void entryAndSynchronisationInBatches();
    void duplicatesAreAcknowledgedButProcessedOnce();
    void queueNumbersAndWaitsForEachAcknowledgement();
    void nothingIsSentBeforeTheLessonStarts();
    void lostMessageGoesAgainWithTheSameSeq();
    void lateAcknowledgementDoesNotReleaseTheNext();
    void reconnectionRequeuesOnlyQueuedBodies();
    void replayedBoardIsResetBeforeTheLiveEntry();
    void roomEvents_data();
    void roomEvents();
    void pagePermissionWithdrawn();
    void onlineStateWithOneIdOnlySetsInRoom();
    void deliberateServerChangeIsNoDrop();
    void thirdDropStartsAServerChange();
    void rotationBetweenServersAndProtocols();
    void hostileFramesAreDropped_data();
    void hostileFramesAreDropped();
    void playbackOffsetOnlyWhenItsStartIsKnown();
    void floodingServerLeavesTheRoomWorking();
    void classmatesCannotSteerTheRoom_data();
    void classmatesCannotSteerTheRoom();
    void refusedCommandIsStillAcknowledged();
    void floodsOfPeerStateStayBounded();
    void endlessHistoryStopsAsking();
    void peerNumbersAreFiniteAndInRange_data();
    void peerNumbersAreFiniteAndInRange();

private:
    // Performs the full three-step handshake (enterRoom, synchronize, onlineState) against a peer
    // and returns only once the handler reports isInRoom.
    void enter(SocketHandler &handler, RoomPeer &peer);
    // Creates a handler that connects to the peer and uses test timings; nothing connects until
    // socket()->newConnect() is called.
    std::unique_ptr<SocketHandler> makeHandler(RoomPeer &peer);

    // Owned by the test; handlers only receive raw pointers, so these must outlive every handler
    // made in a test.
    std::unique_ptr<StudentData> m_data;
    std::unique_ptr<TemporaryParameter> m_room;
};

void TestSocketHandler::init()
{
    m_data = std::make_unique<StudentData>();
    m_room = std::make_unique<TemporaryParameter>();
    fillLaunchRecords(*m_data);
}

std::unique_ptr<SocketHandler> TestSocketHandler::makeHandler(RoomPeer &peer)
{
    // The handler reads its server port from the student data, so the port must be set before
    // construction.
    m_data->m_port = peer.port();
    auto handler = std::make_unique<SocketHandler>(m_data.get(), m_room.get());
    KeTCPSocket::Intervals i;
    // A 60 s heartbeat never fires within a 5 s QTRY wait, so it can't add lines to the command
    // counts.
    i.heartbeat = 60000;
    // Reconnect and wait times in milliseconds kept short so reconnectionRequeuesOnlyQueuedBodies
    // sees the drop and the new entry quickly.
    i.reconnect = 50;
    i.connectWait = 2000;
    i.reconnectWait = 1000;
    handler->socket()->setIntervals(i);
    handler->setPumpInterval(10);
    // At 150 ms an unacknowledged message is sent again well inside the default QTRY wait; tests
    // that count lines exactly raise this to 60000.
    handler->setResendTimeout(150);
    return handler;
}

void TestSocketHandler::enter(SocketHandler &handler, RoomPeer &peer)
{
    handler.socket()->newConnect();
    // The handler sends enterRoom by itself on connecting; its command number is 1 only on the
    // first connection, which the startsWith check relies on.
    QTRY_VERIFY(!peer.commands().isEmpty());
    QVERIFY(peer.commands().last().startsWith(QLatin1String("1#SYSTEM{\"command\":\"enterRoom\"")));
    const int before = peer.commands().size();
    // Seq "0" with sender kSelf: the server's echo of this client's own entry, which makes the
    // handler ask for history.
    peer.send("0", kSelf, serverBody("enterRoom", QStringLiteral("{\"userId\":\"%1\"}").arg(kSelf)));
    QTRY_COMPARE(peer.commands().size(), before + 1);
    QVERIFY(peer.commands().last().contains("synchronize"));
    // An empty, complete history ends synchronisation, and the handler then asks who is online.
    peer.send("0", "0", serverBody("synchronize", "{\"commands\":[],\"state\":\"complete\"}"));
    QTRY_COMPARE(peer.commands().size(), before + 2);
    QVERIFY(peer.commands().last().contains("onlineState"));
    // A list naming both kSelf and kTeacher is what sets isInRoom here.
    peer.send("0", "0", serverBody("onlineState", QStringLiteral("[\"%1\",\"%2\"]").arg(kSelf, kTeacher)));
    QTRY_VERIFY(handler.isInRoom());
}

void TestSocketHandler::entryAndSynchronisationInBatches()
{
    RoomPeer peer;
    auto h = makeHandler(peer);
    // The spy records the int code of each sigEnterOrSync; this test expects 1 after the entry, 2
    // after the history and 14 after the online list.
    QSignalSpy events(h.get(), &SocketHandler::sigEnterOrSync);
    h->socket()->newConnect();
    QTRY_COMPARE(peer.commands().size(), 1);
    const QString entry = peer.commands().at(0);
    // The first entry carries flag N; reconnections and server changes use R and C, as later tests
    // check.
    QVERIFY2(entry.startsWith("1#SYSTEM{\"command\":\"enterRoom\",\"content\":{\"flag\":\"N\",\"logTime\":"),
        qPrintable(entry));
    QVERIFY(entry.contains("\"plat\":\"T\""));

    peer.send("0", kSelf, serverBody("enterRoom", QStringLiteral("{\"userId\":\"%1\"}").arg(kSelf)));
    QTRY_COMPARE(peer.commands().size(), 2);
    // After entry the handler asks for history from index 0 and includes its own messages.
    QCOMPARE(untailed(peer.commands().at(1)),
        QStringLiteral("2#SYSTEM{\"command\":\"synchronize\",\"content\":{\"currentIndex\":\"0\","
                       "\"includeSelfMsg\":\"1\"},\"domain\":\"system\"}"));
    QCOMPARE(events.at(0).at(0).toInt(), 1);

    // Two batches: the second request continues after the first's last index.
    const QString c1 = QStringLiteral("4#{%1:1}#%2").arg(kTeacher, stroke(0.1));
    const QString c2 = QStringLiteral("5#{%1:1}#%2").arg(kTeacher, KeRoomCommands::pageInsert(0));
    QJsonArray first { c1, c2 };
    peer.send("0", "0",
        serverBody("synchronize",
            QStringLiteral("{\"commands\":%1,\"state\":\"more\"}")
                .arg(QString::fromUtf8(QJsonDocument(first).toJson(QJsonDocument::Compact)))));
    QTRY_COMPARE(peer.commands().size(), 3);
    // With state "more" the next request starts at the last index received, 5 here, rather than
    // counting items.
    QVERIFY2(untailed(peer.commands().at(2))
                 .startsWith("3#SYSTEM{\"command\":\"synchronize\",\"content\":{"
                             "\"currentIndex\":\"5\""),
        qPrintable(peer.commands().at(2)));
    // Still unsynchronised, because only a "complete" state ends the batches.
    QVERIFY(!h->isSynchronised());

    const QString c3 = QStringLiteral("6#{%1:1}#%2").arg(kTeacher, stroke(0.2));
    peer.send("0", "0",
        serverBody(
            "synchronize", QStringLiteral("{\"commands\":[%1],\"state\":\"complete\"}").arg(KeJsonText::quoted(c3))));
    QTRY_COMPARE(peer.commands().size(), 4);
    QCOMPARE(
        untailed(peer.commands().at(3)), QStringLiteral("4#SYSTEM{\"command\":\"onlineState\",\"domain\":\"system\"}"));
    QVERIFY(h->isSynchronised());
    // includeSelf falls back to "0" once the history is complete.
    QCOMPARE(h->includeSelf(), QStringLiteral("0"));
    QCOMPARE(events.last().at(0).toInt(), 2);
    // The page insert gives two pages; only c3's stroke lies on the page now current, so that page
    // holds one message.
    QCOMPARE(h->board()->pageCount(), 2);
    QCOMPARE(h->board()->currentPage().messages.size(), 1);
    // Synchronised is not yet in the room: that waits for the online-state reply.
    QVERIFY(!h->isInRoom());

    // 8001 is a listed student in these tests, so its presence sets m_astudentIsOnline alongside
    // the teacher flag.
    peer.send("0", "0", serverBody("onlineState", QStringLiteral("[\"%1\",\"%2\",\"8001\"]").arg(kSelf, kTeacher)));
    QTRY_VERIFY(h->isInRoom());
    QCOMPARE(events.last().at(0).toInt(), 14);
    QVERIFY(m_room->m_teacherIsOnline);
    QVERIFY(m_room->m_astudentIsOnline);
    QVERIFY(m_data->m_onlineUserIds.contains("8001"));
}

void TestSocketHandler::duplicatesAreAcknowledgedButProcessedOnce()
{
    RoomPeer peer;
    auto h = makeHandler(peer);
    enter(*h, peer);
    QSignalSpy lines(h.get(), &SocketHandler::sigDrawLine);
    // Acknowledgements are counted from here so the handshake's own replies don't count.
    const int acksBefore = peer.acknowledgements().size();
    // The duplicate is recognised by seq, not by content: both seq 7 frames get acknowledged but
    // only one is drawn.
    peer.send("7", kTeacher, stroke(0.1));
    peer.send("7", kTeacher, stroke(0.1));
    peer.send("8", kTeacher, stroke(0.1)); // same body, new seq: a new stroke
    QTRY_COMPARE(peer.acknowledgements().size(), acksBefore + 3);
    QCOMPARE(lines.size(), 2);
    // Each acknowledgement names the seq it answers; the repeat is acknowledged too, so the server
    // stops sending it.
    QCOMPARE(RoomPeer::ackIndex(peer.acknowledgements().at(acksBefore)), QStringLiteral("7"));
    QCOMPARE(RoomPeer::ackIndex(peer.acknowledgements().at(acksBefore + 1)), QStringLiteral("7"));
    QVERIFY(peer.acknowledgements().at(acksBefore).startsWith("0#SYSTEM{\"doamin\":\"system\""));
    QCOMPARE(h->board()->currentPage().messages.size(), 2);
}

void TestSocketHandler::queueNumbersAndWaitsForEachAcknowledgement()
{
    RoomPeer peer;
    auto h = makeHandler(peer);
    h->socket()->newConnect();
    QTRY_COMPARE(peer.commands().size(), 1);
    // In the room without the handshake, so the first queued message gets 2.
    h->setInRoom(true);
    peer.send("0", kTeacher, serverBody("startClass", "{\"totalTime\":\"0\"}"));
    // Local changes are only sent once the lesson has started, as
    // nothingIsSentBeforeTheLessonStarts checks.
    QTRY_VERIFY(h->lessonStarted());
    QCOMPARE(h->board()->pageCount(), 1);
    // Marks the entry as finished in the room state, which the queue needs before it sends
    // anything.
    m_room->m_enterRoomStatus = true;

    h->addPage();
    h->addPage();
    h->addPage();
    h->goPage(2);
    QCOMPARE(h->board()->currentIndex(), 2);
    // Four messages were queued, but only the first (seq 2) goes out.
    QTRY_COMPARE(peer.commands().size(), 2);
    QVERIFY(peer.commands().at(1).startsWith("2#{\"domain\":\"page\",\"command\":\"insert\""));
    QVERIFY(!peer.commands().isEmpty());
    // Stop-and-wait: nothing more until the acknowledgement.
    QVERIFY(!QTest::qWaitFor([&] { return peer.commands().size() > 2; }, 100));
    // Each response names the seq it acknowledges and releases exactly one more line: after ack 2
    // there are 3 lines, after ack 4 there are 5.
    for (int seq = 2; seq <= 4; ++seq) {
        peer.send("0", "0", serverBody("response", QStringLiteral("{\"currentIndex\":\"%1\"}").arg(seq)));
        QTRY_COMPARE(peer.commands().size(), seq + 1);
    }
    QCOMPARE(peer.commands().at(4),
        QStringLiteral("5#{\"domain\":\"page\",\"command\":\"goto\",\"content\":{\"page\":\"2\"},\"userId\":\"%1\","
                       "\"lessonId\":\"%2\"}")
            .arg(kSelf, kLesson));
    QCOMPARE(h->sequence(), 5);
    // The goto with seq 5 is still awaiting its acknowledgement, yet the queue reads 0, so a
    // message in flight isn't counted as queued.
    QCOMPARE(h->queueSize(), 0);
}

void TestSocketHandler::nothingIsSentBeforeTheLessonStarts()
{
    RoomPeer peer;
    auto h = makeHandler(peer);
    enter(*h, peer);
    const int before = peer.commands().size();
    QSignalSpy pages(h.get(), &SocketHandler::sigDrawPage);
    // Before startClass local edits still change the board and emit their signals, but none of
    // them is queued or sent.
    h->sendLocalMessage(stroke(0.3), true, false);
    h->addPage();
    h->undo();
    QCOMPARE(h->board()->pageCount(), 2);
    // Both page-draw signals come from local actions; nothing reaches the peer.
    QCOMPARE(pages.size(), 2);
    QCOMPARE(h->queueSize(), 0);
    QVERIFY(!QTest::qWaitFor([&] { return peer.commands().size() > before; }, 100));
}

void TestSocketHandler::lostMessageGoesAgainWithTheSameSeq()
{
    RoomPeer peer;
    auto h = makeHandler(peer);
    enter(*h, peer);
    peer.send("0", kTeacher, serverBody("startClass", "{\"totalTime\":\"0\"}"));
    QTRY_VERIFY(h->lessonStarted());
    const int before = peer.commands().size();
    h->sendLocalMessage(stroke(0.4), true, false);
    QTRY_COMPARE(peer.commands().size(), before + 1);
    // No acknowledgement: after the time-out the same text goes again.
    QTRY_COMPARE(peer.commands().size(), before + 2);
    QCOMPARE(peer.commands().at(before + 1), peer.commands().at(before));
    // The seq is the text before the first '#', e.g. "5" in "5#{...}".
    const QString seq = peer.commands().at(before).section('#', 0, 0);
    peer.send("0", "0", serverBody("response", QStringLiteral("{\"currentIndex\":\"%1\"}").arg(seq)));
    QTRY_VERIFY(h->isAcknowledged());
}

void TestSocketHandler::lateAcknowledgementDoesNotReleaseTheNext()
{
    RoomPeer peer;
    auto h = makeHandler(peer);
    // A long time-out keeps automatic resends out of the exact line counts below.
    h->setResendTimeout(60000);
    enter(*h, peer);
    peer.send("0", kTeacher, serverBody("startClass", "{\"totalTime\":\"0\"}"));
    QTRY_VERIFY(h->lessonStarted());
    const int before = peer.commands().size();
    h->sendLocalMessage(stroke(0.1), true, false);
    h->sendLocalMessage(stroke(0.2), true, false);
    QTRY_COMPARE(peer.commands().size(), before + 1);
    // Only the first stroke is on the wire; the second waits in the queue for this
    // acknowledgement.
    const int first = peer.commands().last().section('#', 0, 0).toInt();
    peer.send("0", "0", serverBody("response", QStringLiteral("{\"currentIndex\":\"%1\"}").arg(first)));
    QTRY_COMPARE(peer.commands().size(), before + 2);
    // A repeat of the first acknowledgement arrives late.
    peer.send("0", "0", serverBody("response", QStringLiteral("{\"currentIndex\":\"%1\"}").arg(first)));
    h->sendLocalMessage(stroke(0.3), true, false);
    // If the stale acknowledgement had released the queue, the third stroke would appear within
    // this 150 ms.
    QVERIFY(!QTest::qWaitFor([&] { return peer.commands().size() > before + 2; }, 150));
    QVERIFY(!h->isAcknowledged());
}

void TestSocketHandler::reconnectionRequeuesOnlyQueuedBodies()
{
    RoomPeer peer;
    auto h = makeHandler(peer);
    h->setResendTimeout(60000);
    enter(*h, peer);
    peer.send("0", kTeacher, serverBody("startClass", "{\"totalTime\":\"0\"}"));
    QTRY_VERIFY(h->lessonStarted());
    h->sendLocalMessage(stroke(0.5), true, false);
    QTRY_VERIFY(peer.commands().last().contains("trail"));
    // The stroke was sent but never acknowledged; it must come back unchanged after the
    // reconnection.
    const QString lost = peer.commands().last();

    QSignalSpy online(h.get(), &SocketHandler::sigNetworkOnline);
    // Clearing what the peer received restarts commands() at index 0, so the new connection's
    // lines are counted from zero.
    peer.received.clear();
    peer.closeLink();
    // A drop that the handler didn't start reports false and then true; compare
    // deliberateServerChangeIsNoDrop, where only true is reported.
    QTRY_COMPARE(online.size(), 2); // down, then up again
    QCOMPARE(online.at(0).at(0).toBool(), false);
    QTRY_VERIFY(!peer.commands().isEmpty());
    QVERIFY(peer.commands().at(0).contains("\"flag\":\"R\""));
    // The unacknowledged stroke is back in the queue and waits for the new entry.
    QCOMPARE(h->queueSize(), 1);

    // A drop in the middle of the handshake: the synchronize request is not
    // put into the queue as a room command.
    peer.send("0", kSelf, serverBody("enterRoom", QStringLiteral("{\"userId\":\"%1\"}").arg(kSelf)));
    QTRY_COMPARE(peer.commands().size(), 2);
    peer.received.clear();
    peer.closeLink();
    QTRY_VERIFY(!peer.commands().isEmpty());
    // Still one: the synchronize request lost with the link was not added to the room queue.
    QCOMPARE(h->queueSize(), 1);

    peer.send("0", kSelf, serverBody("enterRoom", QStringLiteral("{\"userId\":\"%1\"}").arg(kSelf)));
    QTRY_COMPARE(peer.commands().size(), 2);
    peer.send("0", "0", serverBody("synchronize", "{\"commands\":[],\"state\":\"complete\"}"));
    QTRY_COMPARE(peer.commands().size(), 3);
    peer.send("0", "0", serverBody("onlineState", QStringLiteral("[\"%1\",\"%2\"]").arg(kSelf, kTeacher)));
    // Acknowledging the onlineState request (third line) releases the queue.
    peer.send("0", "0",
        serverBody(
            "response", QStringLiteral("{\"currentIndex\":\"%1\"}").arg(peer.commands().at(2).section('#', 0, 0))));
    // The stroke goes again, with the seq the server may already have seen.
    QTRY_COMPARE(peer.commands().size(), 4);
    // Byte-equal to the lost line, so the stroke keeps its seq and the server can drop it if it
    // already has it.
    QCOMPARE(peer.commands().at(3), lost);
    QCOMPARE(h->queueSize(), 0);
}

void TestSocketHandler::replayedBoardIsResetBeforeTheLiveEntry()
{
    RoomPeer peer;
    auto h = makeHandler(peer);
    // The recorded board, as one synthetic frame with its own numbering.
    const QJsonArray commands { QStringLiteral("1#{%1:1}#%2").arg(kTeacher, stroke(0.1)),
        QStringLiteral("2#{%1:2}#%2").arg(kTeacher, stroke(0.2)) };
    // A recorded synchronize reply, fed straight into readMessage without any connection; its seq
    // and sender pair belong to the recording.
    const QString frame = QStringLiteral("16#{10002487:1522720677947}#")
        + serverBody("synchronize",
            QStringLiteral("{\"state\":\"complete\",\"commands\":%1}")
                .arg(QString::fromUtf8(QJsonDocument(commands).toJson(QJsonDocument::Compact))));
    // Replay fills the board and marks the handler synchronised without any handshake.
    h->readMessage(frame);
    QCOMPARE(h->board()->currentPage().messages.size(), 2);
    QVERIFY(h->isSynchronised());

    h->socket()->newConnect();
    QTRY_COMPARE(peer.commands().size(), 1);
    peer.send("0", kSelf, serverBody("enterRoom", QStringLiteral("{\"userId\":\"%1\"}").arg(kSelf)));
    QTRY_COMPARE(peer.commands().size(), 2);
    // A live entry still asks for the whole history from index 0, even though the handler is
    // already synchronised.
    QVERIFY2(untailed(peer.commands().at(1)).contains("\"currentIndex\":\"0\",\"includeSelfMsg\":\"1\""),
        qPrintable(peer.commands().at(1)));
    // The live history rebuilds the board: the same two strokes once, not four.
    peer.send("0", "0",
        serverBody("synchronize",
            QStringLiteral("{\"commands\":%1,\"state\":\"complete\"}")
                .arg(QString::fromUtf8(QJsonDocument(commands).toJson(QJsonDocument::Compact)))));
    QTRY_COMPARE(peer.commands().size(), 3);
    // Two, not four: the board is reset before live history is applied, so replayed strokes aren't
    // stacked under the live ones.
    QCOMPARE(h->board()->currentPage().messages.size(), 2);
    // A live frame numbered like a recorded one is not taken for a repeat.
    peer.send("16", kTeacher, stroke(0.3));
    QTRY_COMPARE(h->board()->currentPage().messages.size(), 3);
}

void TestSocketHandler::roomEvents_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("seq");
    // Expected sigEnterOrSync codes in order; an empty list means the frame must emit nothing.
    QTest::addColumn<QList<int>>("codes");
    const QString self = kSelf;
    QTest::newRow("enterFailed") << serverBody("enterFailed") << "0" << QList<int> { 0 };
    QTest::newRow("own entry") << serverBody("enterRoom", QStringLiteral("{\"userId\":\"%1\"}").arg(self)) << "0"
                               << QList<int> { 1 };
    // The server's own-entry echo only counts with seq 0; numbered, it emits nothing.
    QTest::newRow("own entry numbered") << serverBody("enterRoom", QStringLiteral("{\"userId\":\"%1\"}").arg(self))
                                        << "9" << QList<int> {};
    QTest::newRow("type A student enters")
        << serverBody("enterRoom", "{\"userId\":\"8001\"}") << "0" << QList<int> { 3 };
    QTest::newRow("changeAudio") << serverBody("changeAudio", "{\"supplier\":\"2\",\"videoType\":\"1\"}") << "0"
                                 << QList<int> { 61 };
    QTest::newRow("kickOut") << serverBody("kickOut") << "0" << QList<int> { 88 };
    QTest::newRow("page request")
        << "{\"domain\":\"auth\",\"command\":\"gotoPageRequest\",\"content\":{\"userId\":\"8001\"}}"
        << "3" << QList<int> { 8 };
    QTest::newRow("exit request")
        << "{\"domain\":\"auth\",\"command\":\"exitRequest\",\"content\":{\"userId\":\"8001\"}}"
        << "3" << QList<int> { 10 };
    QTest::newRow("entry request")
        << "{\"domain\":\"auth\",\"command\":\"enterRoomRequest\",\"content\":{\"userId\":\"8001\"}}"
        << "3" << QList<int> { 11 };
    QTest::newRow("finish request")
        << "{\"domain\":\"auth\",\"command\":\"finishReq\",\"content\":{\"userId\":\"8001\"}}"
        << "3" << QList<int> { 50 };
    QTest::newRow("entry granted") << QStringLiteral("{\"domain\":\"auth\",\"command\":\"enterRoom\",\"content\":{"
                                                     "\"userId\":\"%1\",\"auth\":\"1\"}}")
                                          .arg(self)
                                   << "3" << QList<int> { 66 };
    QTest::newRow("entry refused") << QStringLiteral("{\"domain\":\"auth\",\"command\":\"enterRoom\",\"content\":{"
                                                     "\"userId\":\"%1\",\"auth\":\"0\"}}")
                                          .arg(self)
                                   << "3" << QList<int> { 67 };
    // An answer addressed to another user emits nothing for this client.
    QTest::newRow("other's entry answer") << "{\"domain\":\"auth\",\"command\":\"enterRoom\",\"content\":{"
                                             "\"userId\":\"8001\",\"auth\":\"1\"}}"
                                          << "3" << QList<int> {};
    QTest::newRow("leave granted") << QStringLiteral("{\"domain\":\"auth\",\"command\":\"exit\",\"content\":{"
                                                     "\"userId\":\"%1\",\"auth\":\"1\"}}")
                                          .arg(self)
                                   << "3" << QList<int> { 63 };
    QTest::newRow("leave refused") << QStringLiteral("{\"domain\":\"auth\",\"command\":\"exit\",\"content\":{"
                                                     "\"userId\":\"%1\",\"auth\":\"0\"}}")
                                          .arg(self)
                                   << "3" << QList<int> { 64 };
    QTest::newRow("settings, hidden app")
        << "{\"domain\":\"control\",\"command\":\"settinginfo\",\"content\":{\"infos\":{"
           "\"camera\":\"0\",\"microphone\":\"1\",\"ishideapp\":\"1\"},\"userId\":\"8001\"}}"
        << "0" << QList<int> { 52, 68 };
    // This row runs with the self student's type set to B, which gives two codes instead of one.
    QTest::newRow("onlineState as B") << serverBody("onlineState", "[\"1\",\"2\"]") << "0" << QList<int> { 14, 6 };
}

void TestSocketHandler::roomEvents()
{
    QFETCH(QString, body);
    QFETCH(QString, seq);
    QFETCH(QList<int>, codes);
    // The type has to be set before the handler is constructed, as the handler is built from
    // m_data.
    if (QByteArray(QTest::currentDataTag()) == "onlineState as B")
        m_data->m_selfStudent.m_type = QStringLiteral("B");
    SocketHandler h(m_data.get(), m_room.get());
    QSignalSpy events(&h, &SocketHandler::sigEnterOrSync);
    // From the teacher: a classmate may not speak for the server (see
    // classmatesCannotSteerTheRoom).
    // The media route is read from the room state when the code arrives.
    QStringList routeAtEvent;
    // Runs inside the emission, so it records the room state the receiver sees at that moment.
    connect(&h, &SocketHandler::sigEnterOrSync, &h,
        [&](int) { routeAtEvent << m_room->m_supplier + QLatin1Char('/') + m_room->m_videoType; });
    // Every row is sent under kTeacher's id so the sender check passes and only the body decides
    // the outcome.
    h.readMessage(seq + QStringLiteral("#{%1:1700000000000}#").arg(kTeacher) + body);
    QList<int> got;
    for (const QList<QVariant> &e : events)
        got << e.at(0).toInt();
    QCOMPARE(got, codes);
    if (QByteArray(QTest::currentDataTag()) == "changeAudio")
        QCOMPARE(routeAtEvent, QStringList { QStringLiteral("2/1") });
}

void TestSocketHandler::pagePermissionWithdrawn()
{
    SocketHandler h(m_data.get(), m_room.get());
    QSignalSpy events(&h, &SocketHandler::sigEnterOrSync);
    auto answer = [&](const char *seq, const char *auth) {
        h.readMessage(QStringLiteral("%1#{7001:1}#{\"domain\":\"auth\",\"command\":\"gotoPage\",\"content\":{"
                                     "\"userId\":\"%2\",\"auth\":\"%3\"}}")
                          .arg(seq, kSelf, auth));
        // takeLast removes the code, so each call returns the code of its own answer only.
        return events.takeLast().at(0).toInt();
    };
    // The code for a refusal depends on earlier answers: 71 without a current grant, 72 when it
    // withdraws a grant, then 71 again.
    QCOMPARE(answer("3", "0"), 71); // refused, never granted
    QCOMPARE(answer("4", "1"), 70);
    QCOMPARE(answer("5", "0"), 72); // withdrawn
    QCOMPARE(answer("6", "0"), 71);
}

void TestSocketHandler::onlineStateWithOneIdOnlySetsInRoom()
{
    SocketHandler h(m_data.get(), m_room.get());
    QSignalSpy events(&h, &SocketHandler::sigEnterOrSync);
    // A list holding only kSelf is enough for isInRoom, yet emits no enter-or-sync code, unlike
    // the 14 in entryAndSynchronisationInBatches.
    h.readMessage(QStringLiteral("0#{0:1}#") + serverBody("onlineState", QStringLiteral("[\"%1\"]").arg(kSelf)));
    QVERIFY(h.isInRoom());
    QCOMPARE(events.size(), 0);
}

void TestSocketHandler::deliberateServerChangeIsNoDrop()
{
    RoomPeer first, second;
    auto h = makeHandler(first);
    enter(*h, first);
    QSignalSpy online(h.get(), &SocketHandler::sigNetworkOnline);
    first.send("0", "0",
        serverBody("changeCmd",
            QStringLiteral("{\"cmd\":\"server\",\"data\":\"127.0.0.1\","
                           "\"port\":\"%1\"}")
                .arg(second.port())));
    QTRY_VERIFY(!second.commands().isEmpty());
    // Flag C marks an entry after a server change.
    QVERIFY2(second.commands().at(0).contains("\"flag\":\"C\""), qPrintable(second.commands().at(0)));
    QTRY_COMPARE(online.size(), 1);
    QCOMPARE(online.at(0).at(0).toBool(), true);
    // A move the server ordered reports only "online", leaves the drop counter at 0 and never
    // reports the link as down.
    QCOMPARE(h->dropCount(), 0);
    QCOMPARE(m_room->m_enterFlag, QStringLiteral("C"));
}

void TestSocketHandler::thirdDropStartsAServerChange()
{
    RoomPeer peer;
    auto h = makeHandler(peer);
    QSignalSpy result(h.get(), &SocketHandler::autoChangeIpResult);
    // Drops one and two only count; the third starts the automatic server change and resets the
    // counter.
    h->justChangeIp(false);
    h->justChangeIp(false);
    QCOMPARE(result.size(), 0);
    QCOMPARE(h->dropCount(), 2);
    h->justChangeIp(false);
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.at(0).at(0).toString(), QStringLiteral("showAutoChangeIpview"));
    QCOMPARE(m_room->m_enterFlag, QStringLiteral("C"));
    QCOMPARE(h->dropCount(), 0);
    QCOMPARE(h->serverAttempts(), 1);
}

void TestSocketHandler::rotationBetweenServersAndProtocols()
{
    // Two servers on loopback; nothing needs to answer, each step is read
    // right after the call.
    m_room->m_serverList = { QVariantMap { { "ip", "127.0.0.2" }, { "port", 1 }, { "udpPort", 2 } } };
    m_data->m_serverAddress = QStringLiteral("127.0.0.1");
    m_data->m_port = 3;
    m_data->m_udpPort = 4;
    SocketHandler h(m_data.get(), m_room.get());
    QCOMPARE(m_room->m_serverList.size(), 2); // [B, A]: the launch server goes last
    QSignalSpy result(&h, &SocketHandler::autoChangeIpResult);
    struct Step
    {
        const char *ip;
        bool tcp;
    };
    const Step steps[]
        = { { "127.0.0.2", true }, { "127.0.0.1", true }, { "127.0.0.2", false }, { "127.0.0.1", false } };
    for (const Step &s : steps) {
        h.autoChangeIp();
        QCOMPARE(m_data->m_serverAddress, QString::fromLatin1(s.ip));
        QCOMPARE(m_data->m_isTcpProtocol, s.tcp);
        QCOMPARE(h.socket()->isTcp(), s.tcp);
    }
    // Moving to the listed server leaves m_udpPort at 4 even though that entry lists udpPort 2.
    QCOMPARE(m_data->m_udpPort, 4);
    QCOMPARE(result.size(), 0);
    // A fifth call, with every pair tried, goes back to the first server and reports
    // autoChangeIpFail once.
    h.autoChangeIp();
    QCOMPARE(m_data->m_serverAddress, QStringLiteral("127.0.0.2"));
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.at(0).at(0).toString(), QStringLiteral("autoChangeIpFail"));
    QCOMPARE(h.serverAttempts(), 4);
}

void TestSocketHandler::hostileFramesAreDropped_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("no hash") << "garbage";
    QTest::newRow("one hash") << "5#{1:2}";
    // The seq field holds a quote and letters, so the line is not valid even though it has both
    // '#' separators.
    QTest::newRow("seq not a number") << "x\"}#{1:2}#{\"domain\":\"draw\",\"command\":\"clear\"}";
    QTest::newRow("body not json") << "5#{1:2}#{\"domain\":";
    QTest::newRow("unknown domain") << "5#{1:2}#{\"domain\":\"moon\",\"command\":\"x\"}";
    QTest::newRow("unknown command") << "5#{1:2}#{\"domain\":\"draw\",\"command\":\"x\"}";
    QTest::newRow("content of wrong type")
        << "0#{1:2}#{\"domain\":\"server\",\"command\":\"synchronize\",\"content\":7}";
    QTest::newRow("commands not frames") << "0#{1:2}#{\"domain\":\"server\",\"command\":\"synchronize\",\"content\":{"
                                            "\"commands\":[1,{},\"#\",\"9#{a:b}#[\"],\"state\":\"x\"}}";
    // 23 digits exceed the range of qint64, so the seq can't be read as a number.
    QTest::newRow("huge seq") << "99999999999999999999999#{1:2}#{\"domain\":\"draw\",\"command\":\"clear\"}";
}

void TestSocketHandler::hostileFramesAreDropped()
{
    QFETCH(QString, line);
    SocketHandler h(m_data.get(), m_room.get());
    KeBoardModel reference;
    h.readMessage(line);
    // Compared against a fresh model: a rejected line leaves no page, stroke or partial change.
    QVERIFY(h.board()->sameBoard(reference));
    // The room keeps working.
    h.readMessage(QStringLiteral("6#{7001:1}#") + stroke(0.1));
    QCOMPARE(h.board()->currentPage().messages.size(), 1);
}

void TestSocketHandler::playbackOffsetOnlyWhenItsStartIsKnown()
{
    SocketHandler h(m_data.get(), m_room.get());
    QSignalSpy av(&h, &SocketHandler::sigAvUrl);
    h.readMessage(
        QStringLiteral("3#{7001:1700000000000}#{\"domain\":\"control\",\"command\":\"avControl\",\"content\":{"
                       "\"avType\":\"audio\",\"startTime\":\"10\",\"controlType\":\"play\",\"avUrl\":\"u\"}}"));
    // A live avControl is announced once, with its values as sent.
    QCOMPARE(av.size(), 1); // live: announced as it is
    // Recorded as state only through the model path (synchronisation).
    m_room->m_avType = "audio";
    m_room->m_startTime = "10";
    m_room->m_controlType = "play";
    // With the start time unknown, startClass announces the media with startTime unchanged at
    // "10".
    m_room->m_avPlayStartTime = 0; // unknown
    h.readMessage(QStringLiteral("0#{7001:1700000060000}#") + serverBody("startClass", "{\"totalTime\":\"0\"}"));
    QCOMPARE(av.size(), 2);
    QCOMPARE(av.last().at(1).toString(), QStringLiteral("10"));

    SocketHandler h2(m_data.get(), m_room.get());
    QSignalSpy av2(&h2, &SocketHandler::sigAvUrl);
    m_room->m_avAnnounced = false;
    // Cleared so that h2 announces the media again; the start time sits 60000 ms before the next
    // frame's stamp.
    m_room->m_avPlayStartTime = 1700000000000;
    h2.readMessage(QStringLiteral("0#{7001:1700000060000}#") + serverBody("startClass", "{\"totalTime\":\"0\"}"));
    QCOMPARE(av2.size(), 1);
    // The expected "70" is the recorded 10 plus the 60 s between avPlayStartTime and the
    // startClass frame's stamp.
    QCOMPARE(av2.last().at(1).toString(), QStringLiteral("70"));
}

// Thousands of frames at once, garbage between them, one line that never
// ends: the handler takes what is valid, drops the rest, and goes on.
void TestSocketHandler::floodingServerLeavesTheRoomWorking()
{
    RoomPeer peer;
    auto h = makeHandler(peer);
    enter(*h, peer);
    QSignalSpy pointer(h.get(), &SocketHandler::sigPointerPosition);
    // 5000 cursor frames with a truncated frame after every hundredth, 50 broken lines in all.
    for (int i = 0; i < 5000; ++i) {
        peer.send("0", kTeacher,
            QStringLiteral("{\"domain\":\"control\",\"command\":\"cursor\",\"content\":{\"X\":\"0.5\",\"Y\":\"%1\"}}")
                .arg(i));
        // The broken frames lack the rest of their JSON; they must not swallow the cursor frames
        // that follow.
        if (i % 100 == 0)
            peer.sendRaw(QStringLiteral("0#{1:2}#{\"domain\":"));
    }
    // Every cursor frame must come through; 20 s allows for the volume.
    QTRY_COMPARE_WITH_TIMEOUT(pointer.size(), 5000, 20000);
    peer.send("9", kTeacher, stroke(0.6));
    QTRY_COMPARE(h->board()->currentPage().messages.size(), 1);
}

void TestSocketHandler::classmatesCannotSteerTheRoom_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("body");
    // Whether the frame must change something: a signal, the server address or port, the lesson
    // state or the board.
    QTest::addColumn<bool>("obeyed");
    // 8001 appears as a type A student in roomEvents_data, so it counts as a classmate here.
    const QString classmate = QStringLiteral("8001"); // a listed student
    const QString move = serverBody("changeCmd", "{\"cmd\":\"server\",\"data\":\"127.0.0.3\",\"port\":\"9\"}");
    const QString grant
        = QStringLiteral("{\"domain\":\"auth\",\"command\":\"control\",\"content\":{\"userId\":\"%1\",\"auth\":\"1\"}}")
              .arg(kSelf);
    const QString history = serverBody("synchronize",
        QStringLiteral("{\"commands\":[%1],\"state\":\"complete\"}")
            .arg(KeJsonText::quoted(QStringLiteral("4#{%1:1}#").arg(kTeacher) + KeRoomCommands::pageInsert(0))));
    auto changeCmd = [](const char *data, const char *port) {
        return serverBody(
            "changeCmd", QStringLiteral("{\"cmd\":\"server\",\"data\":\"%1\",\"port\":\"%2\"}").arg(data, port));
    };

    QTest::newRow("classmate moves the room") << classmate << move << false;
    QTest::newRow("teacher moves the room") << kTeacher << move << true;
    QTest::newRow("server moves the room") << "0" << move << true;
    // An id missing from the roster is not treated as a classmate and still keeps its say.
    QTest::newRow("unlisted id moves the room") << "5555" << move << true;
    QTest::newRow("own frame moves the room") << kSelf << move << true;
    QTest::newRow("classmate kicks out") << classmate << serverBody("kickOut") << false;
    QTest::newRow("teacher kicks out") << kTeacher << serverBody("kickOut") << true;
    QTest::newRow("classmate refuses the entry") << classmate << serverBody("enterFailed") << false;
    QTest::newRow("classmate starts the class")
        << classmate << serverBody("startClass", "{\"totalTime\":\"0\"}") << false;
    QTest::newRow("classmate sends history") << classmate << history << false;
    QTest::newRow("server sends history") << "0" << history << true;
    QTest::newRow("classmate grants the brush") << classmate << grant << false;
    QTest::newRow("teacher grants the brush") << kTeacher << grant << true;
    QTest::newRow("classmate asks for page control")
        << classmate << "{\"domain\":\"auth\",\"command\":\"gotoPageRequest\",\"content\":{\"userId\":\"8001\"}}"
        << true;
    QTest::newRow("classmate asks in another's name")
        << classmate << "{\"domain\":\"auth\",\"command\":\"gotoPageRequest\",\"content\":{\"userId\":\"7001\"}}"
        << false;
    QTest::newRow("classmate enters") << classmate << serverBody("enterRoom", "{\"userId\":\"8001\"}") << true;
    QTest::newRow("classmate says the teacher left")
        << classmate << serverBody("exitRoom", "{\"userId\":\"7001\"}") << false;
    // changeCmd accepts only a dotted IPv4 address of four parts from 0 to 255 and a port from 1
    // to 65535; each row here breaks one of these rules.
    QTest::newRow("host name") << kTeacher << changeCmd("localhost", "9") << false;
    QTest::newRow("port 0") << kTeacher << changeCmd("127.0.0.3", "0") << false;
    QTest::newRow("port too large") << kTeacher << changeCmd("127.0.0.3", "65536") << false;
    QTest::newRow("port not a number") << kTeacher << changeCmd("127.0.0.3", "9x") << false;
    QTest::newRow("IPv6") << kTeacher << changeCmd("::1", "9") << false;
    QTest::newRow("five parts") << kTeacher << changeCmd("127.0.0.3.1", "9") << false;
    QTest::newRow("part over 255") << kTeacher << changeCmd("127.0.0.256", "9") << false;
    // 65535 is the top of the port range and is accepted.
    QTest::newRow("highest port") << kTeacher << changeCmd("127.0.0.3", "65535") << true;
}

// A classmate's frame, relayed by the server under the classmate's id, must
// not move, end or rebuild this classroom; the server, the teacher, this
// classroom and ids outside the roster keep their say.
void TestSocketHandler::classmatesCannotSteerTheRoom()
{
    QFETCH(QString, sender);
    QFETCH(QString, body);
    QFETCH(bool, obeyed);
    // The port equals the one in the move rows, so for those rows only the address change shows
    // that the handler obeyed.
    m_data->m_port = 9;
    SocketHandler h(m_data.get(), m_room.get());
    QSignalSpy events(&h, &SocketHandler::sigEnterOrSync);
    QSignalSpy exits(&h, &SocketHandler::sigExitRoomIds);
    QSignalSpy trail(&h, &SocketHandler::sigAuthtrail);
    KeBoardModel reference;
    h.readMessage(QStringLiteral("3#{%1:1700000000000}#").arg(sender) + body);
    const bool changed = !events.isEmpty() || !exits.isEmpty() || !trail.isEmpty()
        || m_data->m_serverAddress != QLatin1String("127.0.0.1") || m_data->m_port != 9 || m_room->m_lessonStarted
        || !h.board()->sameBoard(reference);
    QCOMPARE(changed, obeyed);
}

void TestSocketHandler::refusedCommandIsStillAcknowledged()
{
    RoomPeer peer;
    auto h = makeHandler(peer);
    enter(*h, peer);
    QSignalSpy events(h.get(), &SocketHandler::sigEnterOrSync);
    // A classmate's kickOut has seq 12; it is refused but still acknowledged, so the server won't
    // keep sending it.
    peer.send("12", "8001", serverBody("kickOut"));
    QTRY_VERIFY(!peer.acknowledgements().isEmpty()
        && RoomPeer::ackIndex(peer.acknowledgements().last()) == QLatin1String("12"));
    peer.send("13", kTeacher, serverBody("kickOut"));
    // Only one code arrives and it is the teacher's 88, so the classmate's kickOut emitted
    // nothing.
    QTRY_COMPARE(events.size(), 1);
    QCOMPARE(events.at(0).at(0).toInt(), 88);
}

// Ids, pages, strokes and points by the thousand: what the room holds stops
// at its limits, the permission map reaches the board only when it changes,
// and the room goes on working.
void TestSocketHandler::floodsOfPeerStateStayBounded()
{
    SocketHandler h(m_data.get(), m_room.get());
    QSignalSpy trail(&h, &SocketHandler::sigAuthtrail);
    QSignalSpy lines(&h, &SocketHandler::sigDrawLine);
    // Seq starts at 10 and rises with every frame, so no frame is rejected as a repeat and only
    // the limits apply.
    int seq = 10;
    auto frame = [&](const QString &sender, const QString &body) {
        h.readMessage(QStringLiteral("%1#{%2:1}#").arg(++seq).arg(sender) + body);
    };
    for (int i = 0; i < 3000; ++i) {
        const QString id = QString::number(500000 + i);
        // 3000 distinct ids enter through the server; at most 1000 may be kept.
        frame("0", serverBody("enterRoom", QStringLiteral("{\"userId\":\"%1\"}").arg(id)));
        // Settings arrive for "9"-prefixed ids that never entered, so none of them may be stored.
        frame(kTeacher,
            QStringLiteral("{\"domain\":\"control\",\"command\":\"settinginfo\",\"content\":{\"infos\":{"
                           "\"camera\":\"1\",\"microphone\":\"1\"},\"userId\":\"9%1\"}}")
                .arg(id));
        frame(kTeacher,
            QStringLiteral("{\"domain\":\"auth\",\"command\":\"control\",\"content\":{\"userId\":\"%1\","
                           "\"auth\":\"1\"}}")
                .arg(id));
    }
    QVERIFY(m_data->m_onlineUserIds.size() <= 1000);
    QVERIFY(m_room->m_brushPermissions.size() <= 1000);
    QVERIFY(m_data->m_cameraMicrophone.isEmpty()); // ids never seen in the room
    // The trail signal fires only when the permission map changes, so its count matches the
    // entries kept.
    QCOMPARE(trail.size(), m_room->m_brushPermissions.size());
    const QString grant = QStringLiteral(
        "{\"domain\":\"auth\",\"command\":\"control\",\"content\":{\"userId\":\"8001\",\"auth\":\"1\"}}");
    trail.clear();
    frame(kTeacher, grant);
    frame(kTeacher, grant);
    // The second identical grant changes nothing and emits nothing.
    QCOMPARE(trail.size(), 1); // the same grant twice changes nothing the second time

    // 50 inserts past kMaxPages; the page count stops at the limit.
    for (int i = 0; i < KeBoardModel::kMaxPages + 50; ++i)
        frame(kTeacher, KeRoomCommands::pageInsert(i));
    QCOMPARE(h.board()->pageCount(), KeBoardModel::kMaxPages);
    for (int i = 0; i < KeBoardModel::kMaxStrokes + 50; ++i)
        frame(kTeacher, stroke(0.5));
    QCOMPARE(h.board()->currentPage().messages.size(), KeBoardModel::kMaxStrokes);
    // Strokes above kMaxStrokes are neither kept nor drawn, so the line signal stops at the limit
    // too.
    QCOMPARE(lines.size(), KeBoardModel::kMaxStrokes);

    // One stroke with too many points is neither kept nor drawn.
    frame(kTeacher, KeRoomCommands::clear(h.board()->currentIndex()));
    QCOMPARE(h.board()->currentPage().messages.size(), 0);
    QList<QPointF> points;
    // Runs from 0 to kMaxPoints inclusive, giving kMaxPoints + 1 points, one over the limit.
    for (int i = 0; i <= KeBoardModel::kMaxPoints; ++i)
        points << QPointF(0.5, double(i) / KeBoardModel::kMaxPoints);
    lines.clear();
    frame(kTeacher, KeBoardFormat::trail(points, 0.001, 0, false));
    QCOMPARE(h.board()->currentPage().messages.size(), 0);
    QCOMPARE(lines.size(), 0);
    // The room keeps working.
    frame(kTeacher, stroke(0.2));
    QCOMPARE(h.board()->currentPage().messages.size(), 1);
    QCOMPARE(lines.size(), 1);
}

// A server that answers every synchronize with "more" gets a bounded number
// of requests per entry.
void TestSocketHandler::endlessHistoryStopsAsking()
{
    SocketHandler h(m_data.get(), m_room.get());
    const qint64 before = h.sequence();
    // Each "more" reply could make a new synchronize request, raising the sequence; 10100 replies
    // must raise it by at most 10000.
    for (int i = 0; i < 10100; ++i)
        h.readMessage(QStringLiteral("0#{0:1}#") + serverBody("synchronize", "{\"commands\":[],\"state\":\"more\"}"));
    QVERIFY2(h.sequence() - before <= 10000, qPrintable(QString::number(h.sequence() - before)));
    // A new entry may synchronise again.
    h.readMessage(QStringLiteral("0#{0:1}#") + serverBody("reLogin"));
    const qint64 entered = h.sequence();
    h.readMessage(QStringLiteral("0#{0:1}#") + serverBody("synchronize", "{\"commands\":[],\"state\":\"more\"}"));
    // Exactly one request after the reset, showing the limit belongs to a single entry.
    QCOMPARE(h.sequence(), entered + 1);
}

void TestSocketHandler::peerNumbersAreFiniteAndInRange_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain") << "0.25" << 0.25;
    // Non-finite or unparsable input becomes 0.0.
    QTest::newRow("nan") << "nan" << 0.0;
    QTest::newRow("inf") << "inf" << 0.0;
    QTest::newRow("-inf") << "-inf" << 0.0;
    QTest::newRow("overflow") << "1e400" << 0.0;
    // Finite but huge input is clamped to 1e6 rather than set to 0.
    QTest::newRow("huge") << "1e300" << 1.0e6;
    QTest::newRow("not a number") << "x" << 0.0;
}

// Pointer positions, offsets and picture sizes from peers reach the board and
// the painter only finite and within reach.
void TestSocketHandler::peerNumbersAreFiniteAndInRange()
{
    QFETCH(QString, value);
    QFETCH(double, expected);
    SocketHandler h(m_data.get(), m_room.get());
    QSignalSpy pointer(&h, &SocketHandler::sigPointerPosition);
    QSignalSpy offset(&h, &SocketHandler::sigOffsetY);
    // The same text feeds the cursor X and Y, the zoom offset and the picture size, so one row
    // checks all three paths.
    h.readMessage(QStringLiteral("0#{7001:1}#{\"domain\":\"control\",\"command\":\"cursor\",\"content\":{"
                                 "\"X\":\"%1\",\"Y\":\"%1\"}}")
                      .arg(value));
    h.readMessage(QStringLiteral("0#{7001:1}#{\"domain\":\"control\",\"command\":\"zoomInOut\",\"content\":{"
                                 "\"offsetY\":\"%1\"}}")
                      .arg(value));
    // The picture has seq 3, while the cursor and zoom frames use seq 0.
    h.readMessage(QStringLiteral("3#{7001:1}#{\"domain\":\"draw\",\"command\":\"picture\",\"content\":{"
                                 "\"url\":\"u\",\"width\":\"%1\",\"height\":\"%1\",\"pageIndex\":\"0\"}}")
                      .arg(value));
    QCOMPARE(pointer.size(), 1);
    QCOMPARE(pointer.at(0).at(0).toDouble(), expected);
    QCOMPARE(pointer.at(0).at(1).toDouble(), expected);
    QCOMPARE(offset.at(0).at(0).toDouble(), expected);
    // Width and height are never negative; the floor at 0 changes nothing for these rows, whose
    // expected values are all non-negative.
    const double size = qMax(0.0, expected);
    QCOMPARE(h.board()->currentPage().width, size);
    QCOMPARE(h.board()->currentPage().height, size);
}

// Runs the tests under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestSocketHandler)
#include "tst_sockethandler.moc"
