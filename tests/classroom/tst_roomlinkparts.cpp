// The handler's plain parts, on a fake clock and without a socket: the
// stop-and-wait send queue, the history position with duplicate detection,
// and the fail-over sequence over the server list.
#include <keroomhistory.h>
#include <kesendqueue.h>
#include <keserverfailover.h>

#include <QtTest>

using Servers = QList<KeServerFailover::Server>;
// Registers the server list as a metatype so it can be a QTest data column.
Q_DECLARE_METATYPE(Servers)

class TestRoomLinkParts : public QObject
{
    Q_OBJECT
private slots:
    void queueWaitsForEachAcknowledgement();
    void queueResendsAfterTheTimeout_data();
    void queueResendsAfterTheTimeout();
    void queueRequeuesAfterADrop();
    void entryIsSentAgainWhenUnanswered();
    void historyDetectsRepeats_data();
    void historyDetectsRepeats();
    void historyBatchMovesToItsHighestSeq();
    void failoverSequence_data();
    void failoverSequence();
    void rotationOverTheList_data();
    void rotationOverTheList();
};

namespace {

// The handshake text: handshake() makes it the current message, and pump returns it unchanged when
// the entry is resent.
const QString kEntry = QStringLiteral("0#SYSTEM{\"command\":\"enterRoom\"}");

// Time moves only when a test adds to now. The lambda captures this, so each test declares the
// clock before the queue, which keeps the clock alive for the queue's whole life.
struct FakeClock
{
    qint64 now = 1000;
    KeSendQueue::Clock clock()
    {
        return [this] {
            return now;
        };
    }
};

} // namespace

// Here pump numbers the first message 2 and each new message one more, and sequence() reports the
// last number used: 3 after two messages.
void TestRoomLinkParts::queueWaitsForEachAcknowledgement()
{
    FakeClock t;
    KeSendQueue queue(t.clock());
    queue.enqueue("{\"a\":1}");
    queue.enqueue("{\"b\":2}");
    QCOMPARE(queue.size(), 2);
    // Outside the room nothing leaves, acknowledged or not.
    queue.setAcknowledged();
    QCOMPARE(queue.pump(false, false, kEntry), QString());
    QCOMPARE(queue.pump(true, false, kEntry), QStringLiteral("2#{\"a\":1}"));
    // Stop and wait: the second waits for the first's acknowledgement.
    QCOMPARE(queue.pump(true, false, kEntry), QString());
    QVERIFY(!queue.isAcknowledged());
    // A late answer naming another seq releases nothing.
    QVERIFY(!queue.acknowledge("1"));
    QCOMPARE(queue.pump(true, false, kEntry), QString());
    // acknowledge returns true only for the seq in flight, and only then does the next message go
    // out.
    QVERIFY(queue.acknowledge("2"));
    QCOMPARE(queue.pump(true, false, kEntry), QStringLiteral("3#{\"b\":2}"));
    // An answer naming no seq acknowledges the current message.
    QVERIFY(queue.acknowledge(QString()));
    QCOMPARE(queue.pump(true, false, kEntry), QString());
    QCOMPARE(queue.size(), 0);
    QCOMPARE(queue.sequence(), 3);
}

void TestRoomLinkParts::queueResendsAfterTheTimeout_data()
{
    // The resend timeout is 300 ms and a resend needs strictly more: 300 ms waited sends nothing
    // and 301 ms resends the same "2#" text. Outside the room nothing is resent.
    QTest::addColumn<int>("waited");
    QTest::addColumn<bool>("inRoom");
    QTest::addColumn<QString>("sent");
    QTest::newRow("before the time-out") << 200 << true << QString();
    QTest::newRow("at the time-out") << 300 << true << QString();
    QTest::newRow("after the time-out") << 301 << true << QStringLiteral("2#{\"a\":1}");
    QTest::newRow("after it, out of the room") << 301 << false << QString();
}

void TestRoomLinkParts::queueResendsAfterTheTimeout()
{
    QFETCH(int, waited);
    QFETCH(bool, inRoom);
    QFETCH(QString, sent);
    FakeClock t;
    KeSendQueue queue(t.clock());
    queue.setResendTimeout(300);
    queue.setAcknowledged();
    queue.enqueue("{\"a\":1}");
    QCOMPARE(queue.pump(true, false, kEntry), QStringLiteral("2#{\"a\":1}"));
    t.now += waited;
    QCOMPARE(queue.pump(inRoom, false, kEntry), sent);
    // The same seq again; the clock starts over after each resend.
    if (!sent.isEmpty()) {
        QCOMPARE(queue.pump(inRoom, false, kEntry), QString());
        t.now += 301;
        QCOMPARE(queue.pump(inRoom, false, kEntry), sent);
    }
}

// A message dropped before its answer goes back to the front with its seq. After the handshake,
// size() counts it and "b" (2), current() is the entry, and once the entry is acknowledged "a"
// goes out again as "2#", not under a new number.
void TestRoomLinkParts::queueRequeuesAfterADrop()
{
    FakeClock t;
    KeSendQueue queue(t.clock());
    queue.setAcknowledged();
    queue.enqueue("{\"a\":1}");
    queue.enqueue("{\"b\":2}");
    QCOMPARE(queue.pump(true, false, kEntry), QStringLiteral("2#{\"a\":1}"));
    // The link drops before the answer: the message goes back, first, with its seq.
    queue.requeueCurrent();
    queue.handshake(kEntry);
    QCOMPARE(queue.size(), 2);
    QCOMPARE(queue.current(), kEntry);
    QVERIFY(queue.acknowledge(QString()));
    QCOMPARE(queue.pump(true, false, kEntry), QStringLiteral("2#{\"a\":1}"));
    QVERIFY(queue.acknowledge("2"));
    QCOMPARE(queue.pump(true, false, kEntry), QStringLiteral("3#{\"b\":2}"));
    // An acknowledged or handshake message is not requeued.
    QVERIFY(queue.acknowledge("3"));
    queue.requeueCurrent();
    queue.handshake(kEntry);
    queue.requeueCurrent();
    QCOMPARE(queue.size(), 0);
}

// The resend timeout is made huge so that only the 500 ms entry timeout acts. At 500 ms nothing
// goes out, and at 501 ms the entry text itself goes out with no new seq.
void TestRoomLinkParts::entryIsSentAgainWhenUnanswered()
{
    FakeClock t;
    KeSendQueue queue(t.clock());
    queue.setEntryTimeout(500);
    queue.setResendTimeout(100000);
    queue.handshake(kEntry);
    t.now += 500;
    QCOMPARE(queue.pump(false, true, kEntry), QString());
    t.now += 1;
    QCOMPARE(queue.pump(false, true, kEntry), kEntry);
    // Not for a replayed board (no live entry) nor once in the room.
    t.now += 501;
    QCOMPARE(queue.pump(false, false, kEntry), QString());
    QCOMPARE(queue.pump(true, true, kEntry), QString());
}

// A line is "seq#{header}#body". A repeat is decided by seq and body alone: a different header
// still repeats, while a different body or seq does not.
void TestRoomLinkParts::historyDetectsRepeats_data()
{
    QTest::addColumn<QString>("seq");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("repeat");
    QTest::newRow("same seq, same body") << "7"
                                         << "7#{1:2}#{\"x\":\"中\"}" << true;
    QTest::newRow("same body, other header") << "7"
                                             << "7#{9:9}#{\"x\":\"中\"}" << true;
    QTest::newRow("same seq, other body") << "7"
                                          << "7#{1:2}#{\"x\":\"文\"}" << false;
    QTest::newRow("other seq") << "8"
                               << "8#{1:2}#{\"x\":\"中\"}" << false;
}

// Each row runs with the first line stored as text and then as UTF-8 bytes, and each is looked up
// in both forms. The third argument is the body's offset, one past the last '#'.
void TestRoomLinkParts::historyDetectsRepeats()
{
    QFETCH(QString, seq);
    QFETCH(QString, line);
    QFETCH(bool, repeat);
    // Lines come as text from the socket or as UTF-8 bytes of a recorded
    // board; a repeat is one whatever form either came in.
    const QString first = QStringLiteral("7#{1:2}#{\"x\":\"中\"}");
    const QByteArray firstBytes = first.toUtf8(), lineBytes = line.toUtf8();
    for (const bool storedBytes : { false, true }) {
        KeRoomHistory history;
        // A fresh history reports no repeat. For "0#{1:2}#{}" the last '#' is at index 7, so the
        // body offset is 8.
        QVERIFY(!history.isRepeat(QStringLiteral("0"), QStringLiteral("0#{1:2}#{}"), 8));
        if (storedBytes)
            history.remember("7", firstBytes, firstBytes.lastIndexOf('#') + 1);
        else
            history.remember("7", first, first.lastIndexOf('#') + 1);
        QCOMPARE(history.isRepeat(seq, line, line.lastIndexOf('#') + 1), repeat);
        QCOMPARE(history.isRepeat(seq, lineBytes, lineBytes.lastIndexOf('#') + 1), repeat);
        // restart forgets the remembered line and sets lastSeq back to "0", so the same line is no
        // longer a repeat.
        history.restart();
        QCOMPARE(history.lastSeq(), QStringLiteral("0"));
        QVERIFY(!history.isRepeat("7", first, first.lastIndexOf('#') + 1));
        QVERIFY(!history.isRepeat("7", firstBytes, firstBytes.lastIndexOf('#') + 1));
    }
}

// Every line here has an 8-character "N#{1:2}#" head, so 8 is the body offset throughout. Noting
// seqs 3, 9 and 4 moves lastSeq to the highest, 9, not the last noted, 4, and the line for 9
// becomes the one checked for repeats.
void TestRoomLinkParts::historyBatchMovesToItsHighestSeq()
{
    KeRoomHistory history;
    const QString last = QStringLiteral("5#{1:2}#{\"y\":5}");
    history.remember("5", last, 8);
    history.beginBatch();
    history.noteBatchCommand(3, "3#{1:2}#{\"y\":3}", 8);
    history.noteBatchCommand(9, "9#{1:2}#{\"y\":9}", 8);
    history.noteBatchCommand(4, "4#{1:2}#{\"y\":4}", 8);
    history.endBatch();
    QCOMPARE(history.lastSeq(), QStringLiteral("9"));
    QVERIFY(history.isRepeat(QStringLiteral("9"), QStringLiteral("9#{1:2}#{\"y\":9}"), 8));
    // A batch of history already taken leaves the position alone.
    history.beginBatch();
    history.noteBatchCommand(2, "2#{1:2}#{\"y\":2}", 8);
    history.endBatch();
    QCOMPARE(history.lastSeq(), QStringLiteral("9"));
}

// Each letter is one linkResult call. Up and the first two drops each count one automatic
// connection, and every third drop changes server instead. So "dddddd" gives 4 connections and 2
// changes, and in "ddud" the up does not reset the count. With no servers the change also reports
// autoChangeIpFail, and that drop connects again, giving 3.
void TestRoomLinkParts::failoverSequence_data()
{
    QTest::addColumn<Servers>("servers");
    QTest::addColumn<QString>("links"); // one letter a report: u up, d down
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<int>("autoConnections");
    QTest::addColumn<int>("changes");
    // Each Server is given as ip, port and UDP port, in that order.
    const Servers two { { "127.0.0.1", 1, 2 }, { "127.0.0.2", 3, 4 } };
    QTest::newRow("up") << two << "u" << QStringList {} << 1 << 0;
    QTest::newRow("two drops") << two << "dd" << QStringList {} << 2 << 0;
    QTest::newRow("third drop changes server") << two << "ddd" << QStringList { "showAutoChangeIpview" } << 2 << 1;
    QTest::newRow("count starts again after a change")
        << two << "dddddd" << QStringList { "showAutoChangeIpview", "showAutoChangeIpview" } << 4 << 2;
    QTest::newRow("a good link does not reset the count")
        << two << "ddud" << QStringList { "showAutoChangeIpview" } << 3 << 1;
    QTest::newRow("no servers: the change fails, reconnect offered")
        << Servers {} << "ddd" << QStringList { "showAutoChangeIpview", "autoChangeIpFail" } << 3 << 1;
}

void TestRoomLinkParts::failoverSequence()
{
    QFETCH(Servers, servers);
    QFETCH(QString, links);
    QFETCH(QStringList, results);
    QFETCH(int, autoConnections);
    QFETCH(int, changes);
    KeServerFailover failover;
    QStringList seen;
    int connections = 0, changed = 0;
    for (const QChar link : links) {
        // The current ip is the first server's, which "two" contains.
        const KeServerFailover::LinkDecision d = failover.linkResult(link == 'u', servers, "127.0.0.1");
        seen << d.results;
        connections += d.autoConnection;
        changed += d.changeServer;
        QVERIFY(!failover.changingServer());
    }
    QCOMPARE(seen, results);
    QCOMPARE(connections, autoConnections);
    QCOMPARE(changed, changes);
}

// From the rows: of n servers, next moves one past the current ip and wraps around. Attempt n + 1
// toggles the protocol, and from attempt 2n + 1 on it stops connecting and reports
// autoChangeIpFail. With three servers that gives 1t as the fourth step and 1x as the seventh.
void TestRoomLinkParts::rotationOverTheList_data()
{
    QTest::addColumn<int>("servers");
    QTest::addColumn<QString>("current");
    // Per change: the server index chosen, "t" when the protocol toggles,
    // "x" when no attempt is left.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("one server") << 1 << "127.0.0.1" << QStringList { "0", "0t", "0x" };
    QTest::newRow("three servers from the first")
        << 3 << "127.0.0.1" << QStringList { "1", "2", "0", "1t", "2", "0", "1x", "2x" };
    QTest::newRow("unknown current starts at the first")
        << 2 << "10.0.0.9" << QStringList { "0", "1", "0t", "1", "0x" };
}

void TestRoomLinkParts::rotationOverTheList()
{
    QFETCH(int, servers);
    QFETCH(QString, current);
    QFETCH(QStringList, steps);
    Servers list;
    for (int i = 0; i < servers; ++i)
        list << KeServerFailover::Server { QStringLiteral("127.0.0.%1").arg(i + 1), 100 + i, 200 + i };
    KeServerFailover failover;
    QString ip = current;
    for (const QString &step : steps) {
        const KeServerFailover::Rotation r = failover.next(list, ip);
        // The step's first character is the expected index; the 't' and 'x' after it mark a
        // protocol toggle and the end of the attempts.
        const int index = step.left(1).toInt();
        QCOMPARE(r.server.ip, list.at(index).ip);
        QCOMPARE(r.server.port, 100 + index);
        QCOMPARE(r.server.udpPort, 200 + index);
        QCOMPARE(r.toggleProtocol, step.contains('t'));
        QCOMPARE(r.connect, !step.contains('x'));
        QCOMPARE(r.results, step.contains('x') ? QStringList { "autoChangeIpFail" } : QStringList {});
        // The chosen ip is fed back as the current one for the next step, so each step moves on
        // from the last choice.
        ip = r.server.ip;
    }
}

QTEST_GUILESS_MAIN(TestRoomLinkParts)
#include "tst_roomlinkparts.moc"
