// The recorded board turned into the synchronize message the board replays:
// what the builder writes, the board's own reader and the board read back.
#include <kerecordedboard.h>

#include <keboardmodel.h>
#include <keoldlayout.h>
#include <kesyncbatchreader.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>
#include <trailboard.h>

#include <QtTest>

namespace {

// The fixed head of every built message. Commands follow the opening bracket, separated by commas,
// and "]}}" closes the array, content and message.
const QByteArray kPrefix = "16#{10002487:1522720677947}#{\"domain\":\"server\",\"command\":\"synchronize\","
                           "\"content\":{\"state\":\"complete\",\"commands\":[";

const QByteArray kStroke
    = R"({"domain":"draw","command":"trail","content":{"color":"000000","trail":[{"x":"0.100000","y":"0.200000"}],"type":"pencil","width":"0.003906"}})";

// A recorded line is "{sender:timestamp}#body"; the timestamp is the same in every frame built
// here.
QByteArray frame(const QByteArray &sender, const QByteArray &body)
{
    return "{" + sender + ":1522720677947}#" + body;
}

// The commands of a synchronize message, as the room's reader hands them out.
QStringList readBack(const QByteArray &message, bool *readable)
{
    const QString text = QString::fromUtf8(message);
    // The JSON body starts after the second '#'. In kPrefix the first '#' follows "16" and the
    // second ends the braced sender part.
    const int body = text.indexOf(QLatin1Char('#'), text.indexOf(QLatin1Char('#')) + 1) + 1;
    KeSyncBatchReader reader;
    *readable = reader.open(text, body) && reader.command() == QLatin1String("synchronize");
    QStringList out;
    QString command;
    while (reader.next(&command))
        out << command;
    return out;
}

} // namespace

class TestRecordedBoard : public QObject
{
    Q_OBJECT
private slots:
    // The builder sets KeOldLayout from version lines as a global, so it is reset before each row;
    // otherwise one row's version would leak into the next row's old check.
    void init() { KeOldLayout::setOld(false); }
    void builds_data();
    void builds();
    void emptyBoardIsTheEmptyMessage();
    void versionLinesInOrder();
    void boardReadsWhatTheBuilderWrites();
    void largeBoardIsOneMessage();
    void bytesAndTextGiveTheSameBoard();
    void fiftyMegabytes();
};

void TestRecordedBoard::builds_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("old");

    // Expected commands are "N#" plus the recorded line, where N is the line's zero-based index in
    // the file. Version and empty lines take indexes too: after a version line the first stroke is
    // 1, and after "\n\n" it is 2.
    const QString stroke = QString::fromUtf8(frame("1", kStroke));
    // Version 2.3.2 sets the old flag; 3.10.19 and a missing version line leave it false.
    QTest::newRow("version line, two commands") << "version:2.3.2\n" + frame("1", kStroke) + "\n" + frame("1", kStroke)
                                                << QStringList { "1#" + stroke, "2#" + stroke } << true;
    QTest::newRow("trailing newline") << frame("1", kStroke) + "\n" << QStringList { "0#" + stroke } << false;
    // The \r of each CRLF ending is removed, giving the same commands as with \n.
    QTest::newRow("CRLF") << "version:3.10.19\r\n" + frame("1", kStroke) + "\r\n" + frame("1", kStroke)
                          << QStringList { "1#" + stroke, "2#" + stroke } << false;
    QTest::newRow("empty lines are counted") << "\n\n" + frame("1", kStroke) << QStringList { "2#" + stroke } << false;

    // Quotes escaped inside the recorded body, Chinese text, a backslash and a
    // tab come back exactly; the old builder's escaping broke the first two.
    const QByteArray quoted
        = R"({"domain":"draw","command":"trail","content":{"note":"他说\"二分之一\"","path":"C:\\tmp"}})";
    const QByteArray tabbed = "{\"domain\":\"draw\",\"note\":\"a\tb\x01\"}";
    QTest::newRow("quotes, Chinese, backslash, control characters")
        << frame("9", quoted) + "\n" + frame("9", tabbed)
        << QStringList { QString::fromUtf8("0#" + frame("9", quoted)), QString::fromUtf8("1#" + frame("9", tabbed)) }
        << false;
    // A line that is not valid JSON keeps its index and its text as it is.
    QTest::newRow("broken lines stay text")
        << "version:2.3.2\n{\"domain\":\"draw\",\"content\":{\"x\":\n" + frame("1", kStroke)
        << QStringList { "1#{\"domain\":\"draw\",\"content\":{\"x\":", "2#" + stroke } << true;
    QTest::newRow("no version line") << frame("1", kStroke) << QStringList { "0#" + stroke } << false;
    // Bytes that are not UTF-8 become U+FFFD; the message stays UTF-8.
    QTest::newRow("not UTF-8") << QByteArray("{\"domain\":\"\xff\xe4\xb8\"}\xe4\xb8\xad")
                               << QStringList { QString::fromUtf8(
                                      "0#{\"domain\":\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"}\xe4\xb8\xad") }
                               << false;
}

void TestRecordedBoard::builds()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, commands);
    QFETCH(bool, old);
    const QByteArray message = KeRecordedBoard::toSynchronizeFrame(file);
    QVERIFY(message.startsWith(kPrefix));
    QVERIFY(message.endsWith("]}}"));
    bool readable = false;
    QCOMPARE(readBack(message, &readable), commands);
    QVERIFY(readable);
    // A JSON document of the same body agrees with the reader.
    const QJsonDocument doc = QJsonDocument::fromJson(message.mid(message.indexOf("}#") + 2));
    QCOMPARE(doc.object().value("content").toObject().value("commands").toArray().size(), commands.size());
    QCOMPARE(KeOldLayout::isOld(), old);
}

void TestRecordedBoard::emptyBoardIsTheEmptyMessage()
{
    // Empty input, emptyFrame and a file with only a version line all give a message with no
    // commands.
    QCOMPARE(KeRecordedBoard::toSynchronizeFrame(QByteArray()), kPrefix + "]}}");
    QCOMPARE(KeRecordedBoard::emptyFrame(), kPrefix + "]}}");
    QCOMPARE(KeRecordedBoard::toSynchronizeFrame("version:2.3.2"), kPrefix + "]}}");
}

void TestRecordedBoard::versionLinesInOrder()
{
    // The last recognised version line wins: ending with 3.10.19 clears the flag, and ending with
    // 2.3.2 sets it.
    KeRecordedBoard::toSynchronizeFrame("version:2.3.2\nversion:3.10.19\n");
    QVERIFY(!KeOldLayout::isOld());
    KeRecordedBoard::toSynchronizeFrame("version:3.10.19\r\nversion:2.3.2\r\n");
    QVERIFY(KeOldLayout::isOld());
    // Other version lines leave the flag as it is.
    KeRecordedBoard::toSynchronizeFrame("version:4.0.0\n");
    QVERIFY(KeOldLayout::isOld());
}

void TestRecordedBoard::boardReadsWhatTheBuilderWrites()
{
    const QByteArray courseware
        = R"({"domain":"draw","command":"courware","content":{"docId":"7002","pageIndex":"1","urls":["http://127.0.0.1/1.png","http://127.0.0.1/2.png"]}})";
    const QByteArray noted
        = R"({"domain":"draw","command":"trail","content":{"color":"000000","note":"四分之一 \"1/4\"","trail":[{"x":"0.1","y":"0.2"},{"x":"0.3","y":"0.4"}],"type":"pencil","width":"0.003906"}})";
    const QByteArray file = "version:3.10.19\r\n" + frame("900000506", courseware) + "\r\n"
        + frame("900000506", kStroke) + "\r\n{\"domain\": broken\r\n" + frame("900000506", noted) + "\r\n";

    StudentData data;
    TemporaryParameter room;
    TrailBoard board(&data, &room);
    QSignalSpy pages(&board, &TrailBoard::sigChangeTotalPage);
    // The board receives the whole message, as from the room.
    board.setAllTrails(KeRecordedBoard::toSynchronizeFrame(file));

    const MessageModel page = board.handler()->board()->currentPage();
    QCOMPARE(page.bgimg, QStringLiteral("http://127.0.0.1/1.png"));
    QCOMPARE(page.totalPage, 3);
    // Only the two strokes become page messages; the courseware line and the broken line do not.
    QCOMPARE(page.messages.size(), 2);
    QCOMPARE(page.messages.at(0).command, QString::fromUtf8(kStroke));
    QCOMPARE(page.messages.at(1).command, QString::fromUtf8(noted));
    // userId is taken from the sender part of the recorded frame.
    QCOMPARE(page.messages.at(1).userId, QStringLiteral("900000506"));
    QVERIFY(!pages.isEmpty());
}

void TestRecordedBoard::largeBoardIsOneMessage()
{
    // 50 000 strokes of a long lesson, about 10 MB: one message, every command in it.
    QByteArray file = "version:2.3.2\n";
    const QByteArray line = frame("1", kStroke) + '\n';
    for (int i = 0; i < 50000; ++i)
        file += line;
    const QByteArray message = KeRecordedBoard::toSynchronizeFrame(file);
    bool readable = false;
    const QStringList commands = readBack(message, &readable);
    QVERIFY(readable);
    QCOMPARE(commands.size(), 50000);
    // The version line takes index 0, so the 50 000th stroke is numbered 50000.
    QCOMPARE(commands.last(), "50000#" + QString::fromUtf8(frame("1", kStroke)));
}

void TestRecordedBoard::bytesAndTextGiveTheSameBoard()
{
    // The window replays the file's bytes; the socket hands over text. Both
    // must build the same board.
    const QByteArray page = R"({"domain":"page","command":"insert","content":{"page":"0"}})";
    const QByteArray undo = R"({"domain":"draw","command":"undo","content":{"pageIndex":"0"}})";
    const QByteArray noted
        = R"({"domain":"draw","command":"trail","content":{"color":"000000","note":"中文 \"q\"","trail":[{"x":"0.5","y":"0.6"}],"type":"pencil","width":"0.003906"}})";
    QByteArray file = "version:3.10.19\n";
    for (int i = 0; i < 30; ++i)
        file += frame("900000506", i % 7 == 6 ? page : i % 5 == 4 ? undo : i % 3 ? kStroke : noted) + '\n';
    const QByteArray message = KeRecordedBoard::toSynchronizeFrame(file);

    StudentData textData, bytesData;
    TemporaryParameter textRoom, bytesRoom;
    SocketHandler textHandler(&textData, &textRoom);
    SocketHandler bytesHandler(&bytesData, &bytesRoom);
    textHandler.readMessage(QString::fromUtf8(message));
    bytesHandler.readUtf8Message(message);
    QVERIFY(textHandler.board()->pageCount() > 1);
    QVERIFY(bytesHandler.board()->sameBoard(*textHandler.board()));

    // Anything but a history batch takes the general path.
    const QByteArray live = "31#{900000506:1522720677950}#" + kStroke;
    const int before = bytesHandler.board()->currentPage().messages.size();
    bytesHandler.readUtf8Message(live);
    textHandler.readMessage(QString::fromUtf8(live));
    QCOMPARE(bytesHandler.board()->currentPage().messages.size(), before + 1);
    QVERIFY(bytesHandler.board()->sameBoard(*textHandler.board()));
}

void TestRecordedBoard::fiftyMegabytes()
{
    // A 50 MB board of one long stroke per line, a broken line among them.
    QByteArray stroke = R"({"domain":"draw","command":"trail","content":{"trail":[)";
    for (int i = 0; i < 60; ++i)
        stroke += R"({"x":"0.100000","y":"0.200000"},)";
    stroke += R"({"x":"0.1","y":"0.2"}]}})";
    const QByteArray line = frame("1", stroke) + '\n';
    QByteArray file;
    // Reserving 52 MB up front keeps the loop from reallocating as the file grows past 50 MB.
    file.reserve(52 * 1000 * 1000);
    while (file.size() < 50 * 1000 * 1000)
        file += line;
    // The last line is broken and has no newline, so it becomes the final command and the message
    // ends with it, quoted, before "]}}".
    file += "{\"domain\":broken";
    const QByteArray message = KeRecordedBoard::toSynchronizeFrame(file);
    QVERIFY(message.size() > file.size());
    QVERIFY(message.endsWith("broken\"]}}"));
    KeSyncBatchReader reader;
    const QString text = QString::fromUtf8(message);
    // Only opening the reader is checked at this size; the commands are not iterated.
    QVERIFY(reader.open(text, text.indexOf(QLatin1String("}#")) + 2));
}

QTEST_MAIN(TestRecordedBoard)
#include "tst_recordedboard.moc"
