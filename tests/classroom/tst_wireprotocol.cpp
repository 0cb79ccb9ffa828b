/*
 * Checks the classroom wire format layer by layer. KeWireCodec's byte scrambling is tested first.
 * Then comes the TCP form, an "AES" prefix before Base64 of scrambled UTF-8 ending in a line feed,
 * with KeTcpLineBuffer rebuilding lines from reads cut anywhere. Then the UDP form, a
 * little-endian length before scrambled id bytes and text ending in a line feed, with
 * scanUdpRecords splitting server datagrams into records. KeRoomFrame is tested on the text
 * inside: cutting "seq#{sender:time}#body", building acknowledgements and heartbeats, and
 * appending user and lesson ids plus entry fields to outgoing JSON. Every test builds its own
 * codec and buffers, so nothing carries over between tests.
 */
#include <keroomframe.h>
#include <ketcplinebuffer.h>
#include <kewirecodec.h>

#include <kedeployment.h>

#include <QtTest>

namespace {

// The key applied character by character, as the protocol describes it; the
// codec folds it into one byte.
QByteArray xorInOrder(QByteArray bytes, const QByteArray &key, bool reverse)
{
    for (int k = 0; k < key.size(); ++k) {
        const char c = key.at(reverse ? key.size() - 1 - k : k);
        for (char &b : bytes)
            b = char(b ^ c);
    }
    return bytes;
}

// A server record: length, scrambled text, line feed (no id bytes).
QByteArray serverRecord(const KeWireCodec &codec, const QByteArray &text)
{
    const int length = text.size() + 3;
    QByteArray r;
    r.append(char(length & 0xFF)).append(char(length >> 8));
    r.append(codec.scramble(text));
    r.append('\n');
    return r;
}

QByteArray le16(int v)
{
    QByteArray b;
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    return b;
}

} // namespace

class TestWireProtocol : public QObject
{
    Q_OBJECT
private slots:
    void scrambleRoundTripsEveryByte();
    void scrambleMatchesTheKeyInOrder();
    void tcpLineFormat();
    void tcpBase64IsStandard();
    void tcpLineDecoding_data();
    void tcpLineDecoding();
    void tcpLineSplitAtEveryByte();
    void tcpTwoLinesInOneRead();
    void tcpBadLinesAreDropped();
    void tcpEndlessLineIsCapped();
    void udpHeaderBytes();
    void udpIdsUseTheLow48Bits();
    void udpTooLongIsRefused();
    void udpRecords_data();
    void udpRecords();
    void frameCut_data();
    void frameCut();
    void acknowledgements();
    void addressingTail_data();
    void addressingTail();
    void entryFields();
};

void TestWireProtocol::scrambleRoundTripsEveryByte()
{
    const KeWireCodec codec;
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QByteArray scrambled = codec.scramble(all);
    QVERIFY(scrambled != all);
    QCOMPARE(codec.unscramble(scrambled), all);
    // Byte by byte too: no byte value is special, zero included.
    for (int i = 0; i < 256; ++i) {
        const QByteArray one(1, char(i));
        QCOMPARE(codec.unscramble(codec.scramble(one)), one);
    }
}

void TestWireProtocol::scrambleMatchesTheKeyInOrder()
{
    const QByteArray key(KeDeployment::kWireKey);
    QCOMPARE(key.size(), 8);
    const KeWireCodec codec(key);
    // The explicit length of 22 keeps the embedded zero byte and the following high bytes in the
    // sample.
    const QByteArray sample("0#{\"domain\":\"page\"}\x00\xff\x80", 22);
    QCOMPARE(codec.scramble(sample), xorInOrder(sample, key, false));
    QCOMPARE(codec.unscramble(sample), xorInOrder(sample, key, true));
    // A key whose characters fold to zero still round-trips (and changes nothing).
    const KeWireCodec pairs("AABBCCDD");
    QCOMPARE(pairs.scramble(sample), sample);
}

void TestWireProtocol::tcpLineFormat()
{
    // A non-default key and non-ASCII text check that the codec works on UTF-8 bytes rather than
    // characters.
    const KeWireCodec codec("Ke1o2Wir");
    const QString message
        = QStringLiteral("2#{\"domain\":\"page\",\"command\":\"goto\",\"content\":{\"page\":\"2\"}} 你好");
    const QByteArray line = codec.encodeTcp(message);
    QVERIFY(line.startsWith("AES"));
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    // Strips the three-character prefix and the final line feed, leaving only the Base64.
    const QByteArray b64 = line.mid(3, line.size() - 4);
    QCOMPARE(codec.unscramble(QByteArray::fromBase64(b64)), message.toUtf8());
    QString back;
    QVERIFY(codec.decodeTcpLine(b64, &back));
    QCOMPARE(back, message);
}

void TestWireProtocol::tcpBase64IsStandard()
{
    // Every tail length of the last Base64 group, against Qt's own encoder.
    const KeWireCodec codec;
    QString text;
    // The text grows by one character per round, with a three-byte UTF-8 character every seventh
    // round. Its byte length therefore hits every remainder modulo 3, and so every padding case.
    // Round 0 encodes empty text as "AES\n".
    for (int n = 0; n < 80; ++n) {
        const QByteArray line = codec.encodeTcp(text);
        QCOMPARE(line, "AES" + codec.scramble(text.toUtf8()).toBase64() + "\n");
        QString back;
        QVERIFY(codec.decodeTcpLine(line.mid(3, line.size() - 4), &back));
        QCOMPARE(back, text);
        text += (n % 7 == 3) ? QStringLiteral("板") : QString(QChar('a' + n % 26));
    }
}

void TestWireProtocol::tcpLineDecoding_data()
{
    const KeWireCodec codec;
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray abcd = codec.scramble("abcd");
    // Four bytes make eight Base64 characters; the two cuts below drop either both pad characters
    // or only the last.
    const QByteArray padded = abcd.toBase64(); // 8 characters, "==" at the end
    QTest::newRow("padded") << padded << true << QByteArray("abcd");
    QTest::newRow("without padding") << padded.left(6) << true << QByteArray("abcd");
    QTest::newRow("one pad of two") << padded.left(7) << true << QByteArray("abcd");
    QTest::newRow("empty") << QByteArray() << true << QByteArray();
    // A group left with one character cannot encode a whole byte, so lengths of 1 modulo 4 fail
    // whether or not pads follow.
    QTest::newRow("one character") << QByteArray("Q") << false << QByteArray();
    QTest::newRow("five characters") << padded.left(5) << false << QByteArray();
    QTest::newRow("three pads") << padded.left(5) + "===" << false << QByteArray();
    QTest::newRow("pad inside") << QByteArray("QU=D") + padded << false << QByteArray();
    QTest::newRow("carriage return") << padded + "\r" << false << QByteArray();
    QTest::newRow("space") << QByteArray("QUJD RA==") << false << QByteArray();
    QTest::newRow("url alphabet") << QByteArray("-_-_") << false << QByteArray();
    QTest::newRow("high bytes") << QByteArray("QU\xff\x80") << false << QByteArray();
    QTest::newRow("zero byte") << QByteArray("QU\0D", 4) << false << QByteArray();
}

void TestWireProtocol::tcpLineDecoding()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    const KeWireCodec codec;
    // Starting from non-empty text shows the output is overwritten: empty on failure, and empty
    // for the empty line that succeeds.
    QString text = QStringLiteral("stale");
    QCOMPARE(codec.decodeTcpLine(line, &text), ok);
    QCOMPARE(text, QString::fromUtf8(bytes));
}

void TestWireProtocol::tcpLineSplitAtEveryByte()
{
    const KeWireCodec codec;
    const QString message = QStringLiteral(
        "7#{1001:1700000000123}#{\"domain\":\"draw\",\"command\":\"clear\",\"content\":{\"page\":\"1\"}} 页");
    // Only the prefix is cut, so the line keeps its line feed, which is what completes a message
    // in the buffer.
    const QByteArray line = codec.encodeTcp(message).mid(3); // server lines carry no "AES"
    for (int cut = 0; cut <= line.size(); ++cut) {
        KeTcpLineBuffer buffer(codec);
        QStringList got = buffer.feed(line.left(cut));
        // Until the line feed arrives nothing is returned and every byte fed so far is held. When
        // cut equals the full size, the first feed alone yields the message.
        if (cut < line.size()) {
            QVERIFY2(got.isEmpty(), qPrintable(QString::number(cut)));
            QCOMPARE(buffer.pending(), cut);
        }
        got += buffer.feed(line.mid(cut));
        QCOMPARE(got, QStringList { message });
        QCOMPARE(buffer.pending(), 0);
    }
}

void TestWireProtocol::tcpTwoLinesInOneRead()
{
    const KeWireCodec codec;
    const QString a = QStringLiteral("0#{1:2}#{\"command\":\"heartBeat\",\"domain\":\"system\"}");
    const QString b = QStringLiteral("3#{1:2}#{\"domain\":\"page\",\"command\":\"goto\",\"content\":{\"page\":\"2\"}}");
    const QByteArray la = codec.encodeTcp(a).mid(3), lb = codec.encodeTcp(b).mid(3);
    KeTcpLineBuffer buffer(codec);
    const QByteArray half = lb.left(5);
    // One read can complete two lines and start a third; the five-byte partial stays pending for
    // the next read.
    QCOMPARE(buffer.feed(la + lb + half), (QStringList { a, b }));
    QCOMPARE(buffer.pending(), half.size());
    QCOMPARE(buffer.feed(lb.mid(5)), QStringList { b });
    // Empty lines between messages carry nothing.
    QCOMPARE(buffer.feed("\n\n" + la), QStringList { a });
}

void TestWireProtocol::tcpBadLinesAreDropped()
{
    const KeWireCodec codec;
    KeTcpLineBuffer buffer(codec);
    const QByteArray good = codec.encodeTcp(QStringLiteral("1#x")).mid(3);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not Base64"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not Base64"));
    // A bad line is counted and dropped without disturbing the good lines around it. The second
    // bad line has a pad followed by another character.
    const QStringList got = buffer.feed("@@not base64@@\n" + good + "QUJD=x\n" + good);
    QCOMPARE(got, (QStringList { QStringLiteral("1#x"), QStringLiteral("1#x") }));
    QCOMPARE(buffer.dropped(), 2);
}

void TestWireProtocol::tcpEndlessLineIsCapped()
{
    const KeWireCodec codec;
    // The second argument caps how many bytes an unfinished line may hold.
    KeTcpLineBuffer buffer(codec, 1024);
    const QByteArray good = codec.encodeTcp(QStringLiteral("0#after")).mid(3);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("longer than 1024"));
    // 100 reads of 100 bytes with no line feed give 10 000 bytes. The buffer never holds more than
    // 1024 of them, and the whole line costs one warning and one drop.
    for (int i = 0; i < 100; ++i) {
        QVERIFY(buffer.feed(QByteArray(100, 'A')).isEmpty());
        QVERIFY(buffer.pending() <= 1024);
    }
    QCOMPARE(buffer.dropped(), 1);
    // The rest of the long line is skipped up to its line feed; the next line is whole.
    QCOMPARE(buffer.feed(QByteArray(10, 'A') + "\n" + good), QStringList { QStringLiteral("0#after") });
    QCOMPARE(buffer.pending(), 0);

    // A line that crosses the cap in the same read that ends it is dropped too.
    KeTcpLineBuffer second(codec, 64);
    QVERIFY(second.feed(QByteArray(60, 'A')).isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("longer than 64"));
    QCOMPARE(second.feed(QByteArray(10, 'A') + "\n" + good), QStringList { QStringLiteral("0#after") });
}

void TestWireProtocol::udpHeaderBytes()
{
    const KeWireCodec codec;
    const QString message = QStringLiteral("1#SYSTEM{\"command\":\"enterRoom\"}");
    const QByteArray d = codec.encodeUdp(message, QStringLiteral("900000506"), QStringLiteral("299914"));
    const QByteArray text = message.toUtf8();
    // Two length bytes, two six-byte ids, the text, and one line feed.
    QCOMPARE(d.size(), 14 + text.size() + 1);
    QCOMPARE(quint8(d[0]) | quint8(d[1]) << 8, d.size());
    QCOMPARE(d.back(), '\n');
    // Only the span between the length bytes and the final line feed is scrambled. Each id takes
    // six bytes, the low 48 bits that idBits yields, least significant byte first.
    const QByteArray clear = codec.unscramble(d.mid(2, d.size() - 3));
    QCOMPARE(clear.left(6).toHex(' ').toUpper(), QByteArray("FA EA A4 35 00 00"));
    QCOMPARE(clear.mid(6, 6).toHex(' ').toUpper(), QByteArray("8A 93 04 00 00 00")); // 299914
    QCOMPARE(clear.mid(12), text);
    // The length bytes are written after scrambling, in the clear.
    QCOMPARE(d.left(2), le16(d.size()));
}

void TestWireProtocol::udpIdsUseTheLow48Bits()
{
    // The decimal id is taken modulo 2^48. Empty or non-numeric text yields 0 rather than an
    // error.
    QCOMPARE(KeWireCodec::idBits(QStringLiteral("900000506")), quint64(900000506));
    QCOMPARE(KeWireCodec::idBits(QStringLiteral("281474976710657")), quint64(1)); // 2^48 + 1
    QCOMPARE(KeWireCodec::idBits(QStringLiteral("")), quint64(0));
    QCOMPARE(KeWireCodec::idBits(QStringLiteral("12ab")), quint64(0));
}

void TestWireProtocol::udpTooLongIsRefused()
{
    const KeWireCodec codec;
    // kMaxUdpText one-byte characters plus the 15 bytes of overhead fill exactly 0xFFFF, the most
    // a 16-bit length can state. One character more is refused with an empty datagram.
    const QString fits(KeWireCodec::kMaxUdpText, QLatin1Char('x'));
    const QByteArray d = codec.encodeUdp(fits, "1", "2");
    QCOMPARE(d.size(), 0xFFFF);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not fit a datagram"));
    QVERIFY(codec.encodeUdp(fits + QLatin1Char('x'), "1", "2").isEmpty());
}

void TestWireProtocol::udpRecords_data()
{
    const KeWireCodec codec;
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QStringList>("records");
    // stoppedAt is the offset where scanning ended. It is short of the datagram's size whenever
    // something was left unread.
    QTest::addColumn<int>("stoppedAt");

    const QByteArray a = serverRecord(codec, "3#{7:1700000000000}#{\"domain\":\"page\"}");
    const QByteArray b = serverRecord(codec, "0#{7:1700000000001}#{\"domain\":\"draw\"} 画");
    const QStringList ta { QStringLiteral("3#{7:1700000000000}#{\"domain\":\"page\"}") };
    const QString tb = QStringLiteral("0#{7:1700000000001}#{\"domain\":\"draw\"} 画");

    QTest::newRow("one record") << a << ta << a.size();
    QTest::newRow("two records") << a + b << ta + QStringList { tb } << a.size() + b.size();
    QTest::newRow("empty datagram") << QByteArray() << QStringList() << 0;
    // Fewer than four bytes cannot hold even the shortest record.
    QTest::newRow("fewer than 4 bytes") << QByteArray("\x05\x00\n", 3) << QStringList() << 0;
    QTest::newRow("length zero") << a + QByteArray(8, '\0') << ta << a.size();
    // A stated length of 3 leaves no room for text, and the scan stops there even though a valid
    // record follows it.
    QTest::newRow("length 3") << le16(3) + QByteArray("x\n") + a << QStringList() << 0;
    QTest::newRow("length beyond the datagram") << a + le16(200) + QByteArray("abc\n") << ta << a.size();
    QTest::newRow("length 0xFFFF") << le16(0xFFFF) + QByteArray(20, '\n') << QStringList() << 0;
    QByteArray noFeed = b;
    noFeed[noFeed.size() - 1] = 'x';
    // A record whose last byte is not a line feed ends the scan, so the valid record after it is
    // never read.
    QTest::newRow("missing line feed") << a + noFeed + a << ta << a.size();
    QTest::newRow("trailing bytes") << a + QByteArray("\x01\x02", 2) << ta << a.size();
    QTest::newRow("shortest record") << le16(4) + codec.scramble("z") + "\n" << QStringList { "z" } << 4;
}

void TestWireProtocol::udpRecords()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QStringList, records);
    QFETCH(int, stoppedAt);
    const KeWireCodec codec;
    // Starting at -1 shows the offset is written even when it is 0.
    int at = -1;
    // The debug line is expected exactly when the scan stopped before the end.
    if (stoppedAt < datagram.size())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("scanUdpRecords dropped"));
    QCOMPARE(codec.scanUdpRecords(datagram, &at), records);
    QCOMPARE(at, stoppedAt);
}

void TestWireProtocol::frameCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("seq");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("body");

    // The seq is the text before the first '#'. The braces hold sender and time split at the
    // colon, and the body is everything after the second '#', so a '#' inside the body is kept.
    QTest::newRow("server frame") << "12#{900000506:1700000000123}#{\"domain\":\"page\",\"command\":\"goto\"}"
                                  << "12"
                                  << "900000506" << qint64(1700000000123)
                                  << "{\"domain\":\"page\",\"command\":\"goto\"}";
    QTest::newRow("# inside the body") << "5#{1:2}#{\"content\":{\"text\":\"a#b#c\"}}"
                                       << "5"
                                       << "1" << qint64(2) << "{\"content\":{\"text\":\"a#b#c\"}}";
    // With a single '#' there is no header: sender, time and body all come back empty, even though
    // text follows.
    QTest::newRow("one # only") << "5#{\"domain\":\"page\"}"
                                << "5"
                                << "" << qint64(0) << "";
    QTest::newRow("no # at all") << "garbage"
                                 << "garbage"
                                 << "" << qint64(0) << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "" << qint64(0) << "";
    QTest::newRow("64-bit time") << "0#{u:9223372036854775807}#{}"
                                 << "0"
                                 << "u" << qint64(9223372036854775807LL) << "{}";
    // 2^53 + 1 has no exact double, so the time must be parsed as an integer to survive.
    QTest::newRow("time past 2^53") << "0#{u:9007199254740993}#x"
                                    << "0"
                                    << "u" << qint64(9007199254740993LL) << "x";
    QTest::newRow("re-login marker") << "0#{null:1540127389}#{\"domain\":\"server\",\"command\":\"reLogin\"}"
                                     << "0"
                                     << "null" << qint64(1540127389)
                                     << "{\"domain\":\"server\",\"command\":\"reLogin\"}";
    // The colon and brace inside the body do not count as part of the empty header.
    QTest::newRow("header without colon") << "3#{}#{\"a\":\"b:c}\"}"
                                          << "3"
                                          << "" << qint64(0) << "{\"a\":\"b:c}\"}";
    QTest::newRow("time not a number") << "3#{7:abc}#{}"
                                       << "3"
                                       << "7" << qint64(0) << "{}";
    // Without braces the sender comes back empty, while the number after the colon is still read
    // as the time.
    QTest::newRow("header without brace") << "3#7:12#{}"
                                          << "3"
                                          << "" << qint64(12) << "{}";
    QTest::newRow("empty body") << "4#{1:2}#"
                                << "4"
                                << "1" << qint64(2) << "";
}

void TestWireProtocol::frameCut()
{
    QFETCH(QString, text);
    const KeRoomFrame f = KeRoomFrame::cut(text);
    QTEST(f.seq, "seq");
    QTEST(f.senderId, "sender");
    QTEST(f.serverTime, "time");
    QTEST(f.body, "body");
}

void TestWireProtocol::acknowledgements()
{
    QCOMPARE(KeRoomFrame::acknowledgement(QStringLiteral("17")),
        QStringLiteral(
            "0#SYSTEM{\"doamin\":\"system\",\"command\":\"response\",\"content\":{\"currentIndex\":\"17\"}}"));
    // The UDP acknowledgement takes no seq and always reports index "0".
    QCOMPARE(KeRoomFrame::udpAcknowledgement(),
        QStringLiteral(
            "0#SYSTEM{\"domain\":\"system\",\"command\":\"response\",\"content\":{\"currentIndex\":\"0\"}}"));
    QCOMPARE(KeRoomFrame::tcpHeartbeat(), QStringLiteral("0#{\"command\":\"heartBeat\",\"domain\":\"system\"}"));
    QCOMPARE(KeRoomFrame::udpHeartbeat(), QStringLiteral("0#SYSTEM{\"domain\":\"system\",\"command\":\"heartBeat\"}"));
    QCOMPARE(KeRoomFrame::reLoginMarker(),
        QStringLiteral("0#{null:1540127389}#{\"domain\":\"server\",\"command\":\"reLogin\"}"));
    // A hostile seq stays inside its string.
    const QString ack = KeRoomFrame::acknowledgement(QStringLiteral("1\",\"x\":\"%1\\"));
    // mid(8) skips the "0#SYSTEM" prefix. Parsing to an object shows the quote and backslash in
    // the seq were escaped, and the seq round-trips whole.
    QVERIFY(QJsonDocument::fromJson(ack.mid(8).toUtf8()).isObject());
    QCOMPARE(QJsonDocument::fromJson(ack.mid(8).toUtf8())["content"]["currentIndex"].toString(),
        QStringLiteral("1\",\"x\":\"%1\\"));

    // Of these four frames, only the seq-0 draw frame asks for an acknowledgement. Heartbeats,
    // responses and non-zero seqs do not.
    QVERIFY(KeRoomFrame::needsUdpAcknowledgement(QStringLiteral("0#{1:2}#{\"domain\":\"draw\"}")));
    QVERIFY(!KeRoomFrame::needsUdpAcknowledgement(QStringLiteral("0#{1:2}#{\"command\":\"heartBeat\"}")));
    QVERIFY(!KeRoomFrame::needsUdpAcknowledgement(QStringLiteral("0#{1:2}#{\"command\":\"response\"}")));
    QVERIFY(!KeRoomFrame::needsUdpAcknowledgement(QStringLiteral("5#{1:2}#{\"domain\":\"draw\"}")));
}

void TestWireProtocol::addressingTail_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("addressed");

    // The ids go inside the outermost object, just before its last closing brace, with a leading
    // comma.
    QTest::newRow("page goto, fourth queued message")
        << KeRoomFrame::numbered(
               5, QStringLiteral("{\"domain\":\"page\",\"command\":\"goto\",\"content\":{\"page\":\"2\"}}"))
        << "5#{\"domain\":\"page\",\"command\":\"goto\",\"content\":{\"page\":\"2\"},\"userId\":\"900000506\","
           "\"lessonId\":\"299914\"}";
    QTest::newRow("system command")
        << KeRoomFrame::udpHeartbeat()
        << "0#SYSTEM{\"domain\":\"system\",\"command\":\"heartBeat\",\"userId\":\"900000506\",\"lessonId\":\"299914\"}";
    QTest::newRow("no brace") << "0#plain"
                              << "0#plain";
    // An empty object gets the ids with no leading comma.
    QTest::newRow("empty object") << "0#{ }"
                                  << "0#{ \"userId\":\"900000506\",\"lessonId\":\"299914\"}";
    // A brace inside a string value does not end the object, and a message with no "seq#" prefix
    // is still addressed.
    QTest::newRow("hostile ids stay strings") << "{\"a\":\"}\"}"
                                              << "{\"a\":\"}\",\"userId\":\"900000506\",\"lessonId\":\"299914\"}";
}

void TestWireProtocol::addressingTail()
{
    QFETCH(QString, message);
    QFETCH(QString, addressed);
    const QString got = KeRoomFrame::addressed(message, QStringLiteral("900000506"), QStringLiteral("299914"));
    QCOMPARE(got, addressed);
    // JSON is parsed from the first brace, past any "seq#" or "SYSTEM" prefix.
    if (got.contains(QLatin1Char('{'))) {
        const QJsonObject o = QJsonDocument::fromJson(got.mid(got.indexOf(QLatin1Char('{'))).toUtf8()).object();
        QCOMPARE(o.keys().contains("userId"), true);
        QCOMPARE(o.value("lessonId").toString(), QStringLiteral("299914"));
    }
}

void TestWireProtocol::entryFields()
{
    // Only flag, logTime and userName are set here; the "plat" field seen below is added by
    // addressed itself.
    KeRoomFrame::EntryFields entry;
    entry.flag = QStringLiteral("R");
    entry.logTime = QStringLiteral("2018-03-29 13:32:27");
    entry.userName = QStringLiteral("小明 \"x\"");
    const QString message = QStringLiteral(
        "1#SYSTEM{\"command\":\"enterRoom\",\"content\":{\"qqvoiceVersion\":\"1.8.2\"},\"domain\":\"system\"}");
    const QString got = KeRoomFrame::addressed(message, QStringLiteral("900000506"), QStringLiteral("299914"), entry);
    // For enterRoom the four entry fields go first inside content, before its existing keys. The
    // quotes in the user name are escaped. The ids then follow at the end of the outer object.
    QCOMPARE(got,
        QStringLiteral("1#SYSTEM{\"command\":\"enterRoom\",\"content\":{\"flag\":\"R\",\"logTime\":\"2018-03-29 "
                       "13:32:27\",\"plat\":\"T\",\"userName\":\"小明 \\\"x\\\"\",\"qqvoiceVersion\":\"1.8.2\"},"
                       "\"domain\":\"system\",\"userId\":\"900000506\",\"lessonId\":\"299914\"}"));
    const QJsonObject o = QJsonDocument::fromJson(got.mid(8).toUtf8()).object();
    QCOMPARE(o.value("content").toObject().value("userName").toString(), entry.userName);
    // Four entry fields plus qqvoiceVersion make five keys.
    QCOMPARE(o.value("content").toObject().keys().size(), 5);

    // An empty content object gets the fields and stays valid JSON.
    const QString bare
        = KeRoomFrame::addressed(QStringLiteral("1#SYSTEM{\"command\":\"enterRoom\",\"content\":{}}"), "1", "2", entry);
    QVERIFY2(QJsonDocument::fromJson(bare.mid(8).toUtf8()).isObject(), qPrintable(bare));

    // Other commands never get entry fields.
    const QString other
        = KeRoomFrame::addressed(QStringLiteral("{\"command\":\"enterRoomX\",\"content\":{}}"), "1", "2", entry);
    QVERIFY(!other.contains(QLatin1String("plat")));
}

QTEST_GUILESS_MAIN(TestWireProtocol)
#include "tst_wireprotocol.moc"
