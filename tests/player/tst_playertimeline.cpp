// The player's reading of a recorded lesson: the trail files the client
// writes (read back with the shared key), the time line and its snapshots
// against a plain replay, the voice pieces and what is missing.
#include <kelessontimeline.h>
#include <keliverecording.h>
#include <keplayerargs.h>
#include <keplayerboard.h>
#include <keplayercontroller.h>
#include <ketrailconverter.h>
#include <ketrailreader.h>
#include <kevoicefiles.h>
#include <kevoicetrack.h>

#include <keboardformat.h>
#include <keboardmodel.h>
#include <sandboxrecording.h>
#include <scriptedhttpserver.h>
#include <testenv.h>

#include <QtTest>

namespace {

QString stroke(double x, double y, unsigned rgb = 0x222222)
{
    return KeBoardFormat::trail(
        { QPointF(x, y), QPointF(x + 0.05, y + 0.02), QPointF(x + 0.1, y) }, 0.003906, rgb, false);
}

QString frame(const QString &sender, qint64 time, const QString &body)
{
    return QStringLiteral("{%1:%2}#%3").arg(sender).arg(time).arg(body);
}

// What the board holds after the first n commands, replayed plainly.
void plainReplay(const KeLessonTimeline &timeline, int n, KeBoardModel *board)
{
    board->reset();
    for (int i = 0; i < n; ++i)
        board->apply(timeline.events().at(i).body, timeline.events().at(i).sender);
}

QByteArray write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return bytes;
}

// A long lesson: pages, coursewares, undos and clears among many strokes.
QStringList longLesson(int n)
{
    QStringList lines { "version:3.10.19" };
    const qint64 origin = 1765530000000;
    for (int i = 0; i < n; ++i) {
        const QString sender = i % 7 == 3 ? QStringLiteral("10086") : QStringLiteral("900000506");
        QString body;
        if (i % 997 == 5)
            body = QStringLiteral(
                R"({"command":"courware","content":{"docId":"d%1","urls":["a.png","b.png"]},"domain":"draw"})")
                       .arg(i % 3);
        else if (i % 151 == 150)
            body = QStringLiteral(R"({"command":"insert","content":{"page":"0"},"domain":"page"})");
        else if (i % 89 == 88)
            body = QStringLiteral(R"({"command":"goto","content":{"page":"%1"},"domain":"page"})").arg(i % 4);
        else if (i % 41 == 40)
            body = QStringLiteral(R"({"command":"undo","content":{},"domain":"draw"})");
        else if (i % 613 == 612)
            body = QStringLiteral(R"({"command":"clear","content":{},"domain":"draw"})");
        else
            body = stroke((i % 80) / 100.0, (i % 60) / 100.0, 0x100000u * (i % 15));
        lines << frame(sender, origin + i * 137, body);
    }
    return lines;
}

} // namespace

class TestPlayerTimeline : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("KE_PLAYER_MUTE", "1"); }
    void trailRoundTrip_data();
    void trailRoundTrip();
    void damagedAndOtherKey();
    void timesOfFrames();
    void boardAtTimeIsPlainReplay();
    void demoLessonBoardAtTimes();
    void voicePieces();
    void durationOfVoiceFiles();
    void missingVoice();
    void brokenVoiceFile_data();
    void brokenVoiceFile();
    void hostileTrail_data();
    void hostileTrail();
    void recordingDownloadLimits_data();
    void recordingDownloadLimits();
    void emptyTrail_data();
    void emptyTrail();
    void controllerPlaysAndSeeks();
    void boardPicture();

private:
    TestEnv m_env;
};

void TestPlayerTimeline::trailRoundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("demo lesson") << SandboxRecording::trail(
        1765530000000, "http://127.0.0.1:1/demo/courseware/", { "88000201", "", "88000203" });
    QTest::newRow("windows line ends") << QByteArray("version:3.10.19\r\n{1:5}#{\"domain\":\"draw\"}\r\n");
    QTest::newRow("chinese and quotes") << QByteArray(
        "{1:5}#{\"domain\":\"draw\",\"note\":\"四分之一 \\\"1/4\\\"\"}\n");
    QTest::newRow("no final line end") << QByteArray("version:2.3.2\n{1:5}#{\"domain\":\"page\"}");
}

void TestPlayerTimeline::trailRoundTrip()
{
    QFETCH(QByteArray, text);
    // What the client writes after a download, read as the player reads it.
    const QString path = m_env.home() + "/trail/1.encrypt";
    write(path, KeTrailConverter::encode(text));
    const KeTrailReader::Result r = KeTrailReader::read(path);
    QCOMPARE(r.status, KeTrailReader::Ok);
    QString expected = QString::fromUtf8(text).remove(QLatin1Char('\r'));
    if (expected.endsWith(QLatin1Char('\n')))
        expected.chop(1);
    QCOMPARE(r.lines.join(QLatin1Char('\n')), expected);
    // The plain trail of a small class reads the same.
    const QString plain = m_env.home() + "/trail/1.txt";
    write(plain, text);
    QCOMPARE(KeTrailReader::read(plain).lines, r.lines);
}

void TestPlayerTimeline::damagedAndOtherKey()
{
    const QByteArray text = "{1:5}#{\"domain\":\"draw\",\"command\":\"clear\"}\n{1:6}#{\"domain\":\"page\"}\n";
    const QString path = m_env.home() + "/trail/2.encrypt";
    const QByteArray encoded = write(path, KeTrailConverter::encode(text));
    QCOMPARE(KeTrailReader::read(path).lines.size(), 2);
    // A key that is not the shared one reads garbage, never the lesson.
    QVERIFY(!KeTrailReader::read(path, "otherkey").lines.join("").contains("domain"));
    // Cut short: the first line is kept, and the file is said to be damaged.
    write(path, encoded.left(encoded.size() - 5));
    const KeTrailReader::Result cut = KeTrailReader::read(path);
    QCOMPARE(cut.status, KeTrailReader::Damaged);
    QCOMPARE(cut.lines.size(), 1);
}

void TestPlayerTimeline::timesOfFrames()
{
    KeLessonTimeline t;
    t.load({ "version:2.3.2", frame("9", 1000500, stroke(0.1, 0.1)),
        "{9:notatime}#" + stroke(0.2, 0.2), // no time: the previous one
        frame("9", 1000400, stroke(0.3, 0.3)), // back in time: held
        frame("9", 1002000, stroke(0.4, 0.4)), "garbage", "",
        frame("0", 1000000, R"({"command":"voice","content":{"number":"77"},"domain":"record"})") });
    QCOMPARE(t.events().size(), 4);
    // Zero is the earliest frame, the voice mark included.
    QCOMPARE(t.origin(), 1000000);
    QCOMPARE(t.events().at(0).ms, 500);
    QCOMPARE(t.events().at(1).ms, 500);
    QCOMPARE(t.events().at(2).ms, 500);
    QCOMPARE(t.events().at(3).ms, 2000);
    QCOMPARE(t.voiceMarks().size(), 1);
    QCOMPARE(t.voiceMarks().at(0).number, QStringLiteral("77"));
    QCOMPARE(t.voiceMarks().at(0).ms, 0);
    QCOMPARE(t.unreadLines(), 2);
    QVERIFY(t.oldLayout());
    QCOMPARE(t.countAt(499), 0);
    QCOMPARE(t.countAt(500), 3);
    QCOMPARE(t.countAt(1999), 3);
    QCOMPARE(t.countAt(999999), 4);
}

void TestPlayerTimeline::boardAtTimeIsPlainReplay()
{
    KeLessonTimeline t;
    const int n = 3000;
    t.load(longLesson(n));
    QCOMPARE(t.events().size(), n);
    KeBoardModel atTime, plain;
    // Times on snapshot edges, between them, before the start and past the end.
    const QList<qint64> times { -5, 0, 136, 137, 255 * 137, 256 * 137, 257 * 137 - 1, 1000 * 137 + 5, 2047 * 137,
        2999 * 137, 5000 * 137 };
    for (qint64 ms : times) {
        t.boardAt(ms, &atTime);
        const int count = int(std::clamp<qint64>(ms / 137 + 1, 0, n));
        QCOMPARE(t.countAt(ms), ms < 0 ? 0 : count);
        plainReplay(t, t.countAt(ms), &plain);
        QVERIFY2(atTime.sameBoard(plain), qPrintable(QString::number(ms)));
        QCOMPARE(atTime.currentPage().messages, plain.currentPage().messages);
    }
    // Going back after going forward gives the earlier board, not a mix.
    t.boardAt(2999 * 137, &atTime);
    t.boardAt(10 * 137, &atTime);
    plainReplay(t, 11, &plain);
    QVERIFY(atTime.sameBoard(plain));
}

void TestPlayerTimeline::demoLessonBoardAtTimes()
{
    // The sandbox's demo lesson, as a student sees it at three moments.
    KeLessonTimeline t;
    t.load(QString::fromUtf8(SandboxRecording::trail(1765530000000, "http://h/c/", { "1", "", "3" })).split('\n'));
    QCOMPARE(t.voiceMarks().size(), 2);
    QCOMPARE(t.voiceMarks().at(1).ms, 2 * SandboxRecording::kPieceSeconds * 1000);
    KeBoardModel b;
    t.boardAt(1000, &b); // before the courseware
    QCOMPARE(b.currentCoursewareId(), QStringLiteral("DEFAULT"));
    t.boardAt(60000, &b); // page 1, the student's wrong line taken back
    QCOMPARE(b.currentPage().bgimg, QStringLiteral("http://h/c/1.png"));
    const QList<Msg> page1 = b.currentPage().messages;
    QVERIFY(page1.size() > 10);
    QCOMPARE(page1.last().userId, QStringLiteral("900000506"));
    t.boardAt(100000, &b); // page 2 with its shapes
    QCOMPARE(b.currentPage().bgimg, QStringLiteral("http://h/c/2.png"));
    QVERIFY(b.currentPage().messages.first().command.contains("polygon"));
    t.boardAt(119000, &b); // cleared
    QVERIFY(b.currentPage().messages.isEmpty());
    t.boardAt(10000000, &b); // the end: back on page 1, as it was left
    QCOMPARE(b.currentPage().bgimg, QStringLiteral("http://h/c/1.png"));
    QCOMPARE(b.currentPage().messages, page1);
}

void TestPlayerTimeline::voicePieces()
{
    const QString dir = m_env.home() + "/voice";
    write(dir + "/11.mp3", SandboxRecording::voice(2, 11));
    write(dir + "/13.mp3", SandboxRecording::voice(3, 13));
    write(dir + "/12.mp3", QByteArray()); // an empty download
    // Marked: where the trail says, missing or empty ones known as such.
    const auto marked = KeVoiceFiles::pieces(dir, { { "11", 500 }, { "12", 4000 }, { "13", 9000 }, { "14", 20000 } });
    QCOMPARE(marked.size(), 4);
    QCOMPARE(marked.at(0).startMs, 500);
    QVERIFY(marked.at(0).present);
    QVERIFY(!marked.at(1).present);
    QVERIFY(marked.at(2).present);
    QVERIFY(!marked.at(3).present);
    KeVoiceTrack track;
    track.setPieces(marked);
    QVERIFY(!track.audible()); // muted in tests
    QCOMPARE(track.pieceAt(0), -1);
    QCOMPARE(track.pieceAt(600), 0);
    QCOMPARE(track.pieceAt(5000), -1); // piece 12 is missing, 11 has ended
    QCOMPARE(track.pieceAt(9500), 2);
    // Not marked: the files one after the other, by number.
    const auto chained = KeVoiceFiles::pieces(dir, {});
    QCOMPARE(chained.size(), 3);
    QCOMPARE(chained.at(0).number, QStringLiteral("11"));
    QCOMPARE(chained.at(0).startMs, 0);
    QVERIFY(qAbs(chained.at(2).startMs - chained.at(0).durationMs) < 1); // 12 is empty: no length
}

void TestPlayerTimeline::durationOfVoiceFiles()
{
    for (int seconds : { 2, 7 }) {
        const QByteArray bytes = SandboxRecording::voice(seconds, seconds);
        const qint64 ms = KeVoiceFiles::estimateDurationMs(bytes.left(65536), bytes.size());
        QVERIFY2(qAbs(ms - seconds * 1000) < 250, qPrintable(QString::number(ms)));
    }
    QCOMPARE(KeVoiceFiles::estimateDurationMs(QByteArray("not audio"), 9), -1);
}

void TestPlayerTimeline::missingVoice()
{
    const QString dir = m_env.home() + "/Documents/Kelo/202612/880002";
    const QByteArray text = SandboxRecording::trail(1765530000000, "http://h/c/", { "88000201", "", "88000203" });
    write(dir + "/88000203.encrypt", KeTrailConverter::encode(text));
    write(dir + "/88000201.mp3", SandboxRecording::voice(3, 1));
    KePlayerArgs args = KePlayerArgs::parse("rewindoOld",
        { "880002", "", "", QString::fromLatin1(dir.toUtf8().toHex()), "88000203.encrypt", "STU", "t", "2.4",
            "6.08.01.131", "13800138000" });
    QCOMPARE(args.form, KePlayerArgs::OneToOne);
    KePlayerController player;
    player.load(args);
    // The board plays whole; the missing piece is named.
    QCOMPARE(player.commandCount(), text.count("}#") - 2); // all but the two voice marks
    QVERIFY2(player.notice().contains("缺少语音 88000203"), qPrintable(player.notice()));
    QVERIFY(!player.notice().contains("88000201"));
    QVERIFY(player.duration() >= 178000);
}

namespace {

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray riffChunk(const char *id, const QByteArray &body, qint64 length = -1)
{
    return QByteArray(id, 4) + le32(length < 0 ? quint32(body.size()) : quint32(length)) + body;
}

// 16-bit mono PCM at 8000 Hz: 16000 bytes a second.
QByteArray pcmFormat(int size = 16)
{
    QByteArray fmt;
    fmt += QByteArray::fromHex("01000100") + le32(8000) + le32(16000) + QByteArray::fromHex("02001000");
    return riffChunk("fmt ", fmt.left(size));
}

QByteArray wave(const QByteArray &chunks)
{
    return riffChunk("RIFF", "WAVE" + chunks);
}

} // namespace

void TestPlayerTimeline::brokenVoiceFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    const QByteArray samples(1600, '\x10'); // 100 ms
    const QByteArray data = riffChunk("data", samples);
    // A chunk whose length, added to the offset, wraps round or runs past the end.
    QTest::newRow("chunk length 0xFFFFFFF8")
        << wave(riffChunk("LIST", "INFO", 0xFFFFFFF8u) + pcmFormat() + data) << true;
    QTest::newRow("chunk length 0x80000000")
        << wave(pcmFormat() + riffChunk("LIST", "INFO", 0x80000000u) + data) << true;
    QTest::newRow("chunk length 0xFFFFFFFF") << wave(pcmFormat() + riffChunk("junk", "", 0xFFFFFFFFu) + data) << true;
    QTest::newRow("chunk past the end") << wave(pcmFormat() + riffChunk("LIST", "INFO", 5000) + data) << true;
    QTest::newRow("samples before the format") << wave(data + pcmFormat()) << true;
    QTest::newRow("format cut short") << wave(pcmFormat(6) + data) << true;
    QTest::newRow("no samples") << wave(pcmFormat()) << true;
    QTest::newRow("only the header") << QByteArray("RIFF\x04\0\0\0WAVE", 12) << true;
    QTest::newRow("ID3 tag past the end") << QByteArray("ID3\x04\0\0\x7f\x7f\x7f\x7f", 10) + samples << true;
    // What writers really do stays playable.
    QTest::newRow("streamed, length unknown") << wave(pcmFormat() + riffChunk("data", samples, 0xFFFFFFFFu)) << false;
    QTest::newRow("odd chunk padded, then samples")
        << wave(riffChunk("LIST", "INFO1") + QByteArray(1, '\0') + pcmFormat() + data) << false;
}

void TestPlayerTimeline::brokenVoiceFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    const QString dir = m_env.home() + "/broken/" + QTest::currentDataTag();
    write(dir + "/11.mp3", SandboxRecording::voice(2, 11));
    write(dir + "/12.mp3", bytes);
    write(dir + "/13.mp3", SandboxRecording::voice(3, 13));
    KePlayerController player;
    player.loadLines("t", {}, dir);
    const QVector<KeVoicePiece> &pieces = player.voice()->pieces();
    QCOMPARE(pieces.size(), 3);
    QVERIFY(pieces.at(0).present);
    QVERIFY(pieces.at(2).present);
    QCOMPARE(pieces.at(1).present, !refused);
    QCOMPARE(pieces.at(1).damaged, refused);
    QCOMPARE(player.notice().contains(QStringLiteral("语音文件损坏 12")), refused);
    QVERIFY2(!player.notice().contains(QStringLiteral("缺少")), qPrintable(player.notice()));
    // The rest plays: the good pieces follow each other, the refused one takes no time.
    const qint64 good = pieces.at(0).durationMs + pieces.at(2).durationMs;
    QVERIFY(qAbs(good - 5000) < 500);
    QCOMPARE(player.duration(), refused ? good : good + 100);
    QCOMPARE(player.voice()->pieceAt(pieces.at(2).startMs + 10), 2);
}

void TestPlayerTimeline::hostileTrail_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QStringList>("voices"); // the pieces the marks name
    const auto mark = [](qint64 time, const QString &number) {
        return frame("0", time,
            QStringLiteral(R"({"command":"voice","content":{"number":"%1"},"domain":"record"})").arg(number));
    };
    // The window's clock counts milliseconds in an int.
    QTest::newRow("times years apart") << QStringList { frame("1", 1000, stroke(0.1, 0.1)),
        frame("1", 4000000000000000000, stroke(0.2, 0.2)) }
                                       << std::numeric_limits<int>::max() << QStringList();
    // A negative time is no time: the frame belongs to the moment before it.
    QTest::newRow("negative time") << QStringList { frame("1", -5, stroke(0.1, 0.1)),
        frame("1", 1000, stroke(0.2, 0.2)), frame("1", 3000, stroke(0.3, 0.3)) }
                                   << 2000 << QStringList();
    QTest::newRow("the lowest time") << QStringList {
        frame("1", std::numeric_limits<qint64>::min() + 1, stroke(0.1, 0.1)),
        frame("1", std::numeric_limits<qint64>::max(), stroke(0.2, 0.2))
    } << 0 << QStringList();
    // A piece is a file of the recording's folder, named by its number.
    QTest::newRow("marks naming other files") << QStringList { mark(1000, "../outside"), mark(1500, "/tmp/outside"),
        mark(2000, "21"), frame("1", 3000, stroke(0.1, 0.1)) }
                                              << 1000 << QStringList { "21" };
}

void TestPlayerTimeline::hostileTrail()
{
    QFETCH(QStringList, lines);
    QFETCH(int, duration);
    QFETCH(QStringList, voices);
    const QString dir = m_env.home() + "/hostile/" + QTest::currentDataTag();
    write(dir + "/../outside.mp3", SandboxRecording::voice(2, 1));
    KePlayerController player;
    player.loadLines("t", lines, dir);
    QStringList named;
    for (const KeVoicePiece &p : player.voice()->pieces()) {
        named << p.number;
        QCOMPARE(QFileInfo(p.path).absolutePath(), dir);
    }
    QCOMPARE(named, voices);
    QCOMPARE(player.duration(), duration);
    for (const KeLessonTimeline::Event &e : player.timeline().events())
        QVERIFY(e.ms >= 0 && e.ms <= duration);
    player.seek(duration);
    QCOMPARE(player.position(), duration);
    QCOMPARE(player.appliedCommands(), player.commandCount());
}

void TestPlayerTimeline::recordingDownloadLimits_data()
{
    QTest::addColumn<QString>("what"); // the answer that goes wrong: "list" or "voice"
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("trickleMs");
    QTest::addColumn<bool>("kept");
    // Limits in the test: 300 ms in all, a list of 8 KB, a file of 64 KB.
    QTest::newRow("voice within the limits") << "voice" << 32 * 1024 << 0 << true;
    QTest::newRow("voice larger than the cap") << "voice" << 200 * 1024 << 0 << false;
    QTest::newRow("voice trickling past the deadline") << "voice" << 5000 << 20 << false;
    QTest::newRow("list larger than the cap") << "list" << 100 * 1024 << 0 << false;
    QTest::newRow("list trickling past the deadline") << "list" << 0 << 20 << false;
}

// The live-room recording's downloads end, in time and size, whatever the service sends.
void TestPlayerTimeline::recordingDownloadLimits()
{
    QFETCH(QString, what);
    QFETCH(int, bytes);
    QFETCH(int, trickleMs);
    QFETCH(bool, kept);
    const QString room = "room-" + QString::number(qHash(QTest::currentDataTag()));
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    ScriptedHttpServer::Answer list;
    list.body = QStringLiteral(
        R"({"data":{"list":[{"liveroomId":"%1","number":"5","voiceUrl":"/v.mp3","trailUrl":"/t.txt"}]},"pad":"%2"})")
                    .arg(room, QString(what == "list" ? bytes : 0, 'x'))
                    .toUtf8();
    list.trickleMs = what == "list" ? trickleMs : 0;
    server.setAnswer("/playback", list);
    ScriptedHttpServer::Answer voice;
    voice.body = SandboxRecording::voice(2, 5);
    voice.body += QByteArray(std::max(0, bytes - voice.body.size()), '\0');
    voice.trickleMs = what == "voice" ? trickleMs : 0;
    voice.contentType = "audio/mpeg";
    server.setAnswer("/v.mp3", voice);
    server.setJson("/t.txt", frame("1", 1000, stroke(0.1, 0.1)).toUtf8());

    KePlayerArgs args;
    args.lessonId = room;
    args.token = "sts-10086";
    KeLiveRecording live;
    live.setLimits(300, 8 * 1024, 64 * 1024);
    QSignalSpy done(&live, &KeLiveRecording::finished);
    live.fetchFrom(args, server.url(QString()));
    QVERIFY(done.wait(10000));
    const QString folder = m_env.home() + "/Documents/Kelo/" + room;
    if (what == "list") {
        QCOMPARE(live.notices(), QStringList { QStringLiteral("没有找到这节课的回放") });
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }
    // A voice given up leaves no file; the trail still comes.
    QCOMPARE(QFileInfo::exists(folder + "/5.mp3"), kept);
    QVERIFY(QFileInfo::exists(folder + "/5.txt"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), kept ? QStringList({ "5.mp3", "5.txt" }) : QStringList { "5.txt" });
}

void TestPlayerTimeline::emptyTrail_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("notice");
    QTest::newRow("empty .encrypt") << "5.encrypt" << QByteArray() << "板书记录为空";
    QTest::newRow("empty .txt") << "5.txt" << QByteArray("\n") << "板书记录为空";
    QTest::newRow("missing") << "" << QByteArray() << "缺少板书记录";
    QTest::newRow("not a trail") << "5.encrypt" << QByteArray("\x00\x00\x00\x09zz", 6) << "板书记录不完整";
}

void TestPlayerTimeline::emptyTrail()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, notice);
    const QString dir = m_env.home() + "/empty/" + QTest::currentDataTag();
    QDir().mkpath(dir);
    if (!file.isEmpty())
        write(dir + "/" + file, bytes);
    // A voice without a trail still plays, on its own length.
    write(dir + "/5.mp3", SandboxRecording::voice(2, 5));
    KePlayerArgs args;
    args.form = KePlayerArgs::SmallClass;
    args.trailFolder = dir;
    args.trailFile = file.isEmpty() ? QStringLiteral("5.txt") : file;
    KePlayerController player;
    player.load(args);
    QVERIFY2(player.notice().contains(notice), qPrintable(player.notice()));
    QCOMPARE(player.commandCount(), 0);
    QVERIFY(qAbs(player.duration() - 2000) < 250);
    player.seek(1000);
    QCOMPARE(player.position(), 1000);
    QVERIFY(player.currentPage().messages.isEmpty());
}

void TestPlayerTimeline::controllerPlaysAndSeeks()
{
    KePlayerController player;
    player.setTickInterval(5);
    player.loadLines("t",
        { frame("1", 1000, stroke(0.1, 0.1)), frame("1", 1100, stroke(0.2, 0.2)), frame("1", 1250, stroke(0.3, 0.3)) },
        QString());
    QCOMPARE(player.duration(), 250);
    QSignalSpy pages(&player, &KePlayerController::pageChanged);
    player.seek(100);
    QCOMPARE(player.appliedCommands(), 2);
    player.seek(99);
    QCOMPARE(player.appliedCommands(), 1);
    QVERIFY(!player.setSpeed(3));
    QVERIFY(player.setSpeed(2));
    player.play();
    QVERIFY(player.playing());
    // At twice the speed the rest (150 ms) takes about 75 ms, then it stops at the end.
    QTRY_VERIFY_WITH_TIMEOUT(!player.playing(), 3000);
    QCOMPARE(player.position(), 250);
    QCOMPARE(player.appliedCommands(), 3);
    QVERIFY(pages.count() >= 3);
    // Playing again starts over.
    player.play();
    QVERIFY(player.position() < 250);
    player.pause();
}

void TestPlayerTimeline::boardPicture()
{
    MessageModel page;
    page.messages << Msg { stroke(0.1, 0.5, 0xff0000), "1" };
    const QImage picture = KePlayerBoard::render(page, QSize(400, 225));
    QCOMPARE(picture.size(), QSize(400, 225));
    // Ink along the stroke (the smoothed curve runs from 0.125 to 0.175 of
    // the width), nothing far from it.
    int inked = 0;
    for (int x = 52; x < 68; ++x)
        for (int y = 108; y < 120; ++y)
            if (qAlpha(picture.pixel(x, y)) > 0 && qGreen(picture.pixel(x, y)) == 0 && qBlue(picture.pixel(x, y)) == 0)
                ++inked;
    QVERIFY2(inked > 10, qPrintable(QString::number(inked)));
    QCOMPARE(qAlpha(picture.pixel(300, 20)), 0);
}

QTEST_MAIN(TestPlayerTimeline)
#include "tst_playertimeline.moc"
