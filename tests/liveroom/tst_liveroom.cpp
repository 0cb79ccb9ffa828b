// The live classroom in a lesson: the real program under each of its names
// against the sandbox's classroom server on loopback, the teacher driven from
// here. The student enters at once, sees the room's history and the
// teacher's live strokes, draws only while the teacher grants the pen (each
// stroke reaching the room once), raises a hand, and the program ends by
// itself when the teacher ends the lesson. A listener sees the same and sends
// nothing.
#include "launchtext.h"
#include "liveroomrun.h"

#include <keboardformat.h>
#include <sandboxclassroomserver.h>

#include <QJsonArray>
#include <QtTest>

#include <memory>

using namespace LaunchText;

namespace {

struct Lesson
{
    QString program;
    QString file;
    QString roomId;
    QString teacherId;
    QString selfId;
    bool smallClass = false;
    bool listener = false;
    bool tcp = true;

    QByteArray launch(quint16 tcpPort, quint16 udpPort) const
    {
        const QJsonObject answer = smallClass ? smallClassAnswer(roomId, teacherId.toLongLong())
                                              : oneToOneAnswer(roomId.toLongLong(), tcp ? 1 : 2);
        return text(answer, values(smallClass, selfId, tcpPort, udpPort));
    }
};

Lesson lessonFor(bool smallClass, bool listener)
{
    Lesson l;
    l.smallClass = smallClass;
    l.listener = listener;
    l.program = QString::fromLatin1(
        smallClass ? (listener ? "minauditroom" : "minduoroom") : (listener ? "auditroom" : "duoroom"));
    l.file = QString::fromLatin1(smallClass ? (listener ? "MiniStuTempAttend.ini" : "miniStuTemp.ini")
                                            : (listener ? "stutempattend.ini" : "stutemp.ini"));
    l.roomId = smallClass ? QStringLiteral("8801") : QStringLiteral("299914");
    l.teacherId = smallClass ? QStringLiteral("7001") : QStringLiteral("900000914");
    l.selfId = listener ? QStringLiteral("1008607") : QStringLiteral("10086");
    return l;
}

// A teacher's straight stroke across the board at height y, as many points.
QString teacherLine(double y, unsigned rgb)
{
    QList<QPointF> points;
    for (int i = 0; i <= 20; ++i)
        points << QPointF(0.4 + 0.01 * i, y);
    return KeBoardFormat::trail(points, 0.006, rgb, false);
}

QString auth(const QString &userId, bool granted)
{
    return QStringLiteral(R"({"domain":"auth","command":"control","content":{"userId":"%1","auth":"%2"}})")
        .arg(userId, granted ? QStringLiteral("1") : QStringLiteral("0"));
}

// The teacher's pointer, sent in the room's order: the script saves the board
// when it shows, so everything the room held before it has arrived.
const QString kMarker
    = QStringLiteral(R"({"command":"cursor","content":{"X":"0.123","Y":"0.456"},"domain":"control"})");

// The room commands one user sent, by command name.
QStringList sentBy(const QSignalSpy &spy, const QString &userId, const QString &command)
{
    QStringList out;
    for (const QList<QVariant> &c : spy) {
        const QJsonObject body = QJsonDocument::fromJson(c.at(1).toString().toUtf8()).object();
        if (c.at(0).toString() == userId && body.value("command").toString() == command)
            out << c.at(1).toString();
    }
    return out;
}

// The x of each of a user's trail strokes' first point, in the order they reached the room.
QStringList strokeStarts(const QSignalSpy &spy, const QString &userId)
{
    QStringList xs;
    for (const QString &body : sentBy(spy, userId, QStringLiteral("trail"))) {
        const QJsonArray points
            = QJsonDocument::fromJson(body.toUtf8()).object().value("content").toObject().value("trail").toArray();
        xs << points.first().toObject().value("x").toString();
    }
    return xs;
}

// Whether the board picture has ink of the colour near the fraction point.
bool inkNear(const QImage &board, QPointF at, QColor colour)
{
    const QPoint c(int(at.x() * board.width()), int(at.y() * board.height()));
    for (int y = c.y() - 4; y <= c.y() + 4; ++y) {
        for (int x = c.x() - 4; x <= c.x() + 4; ++x) {
            if (!board.rect().contains(x, y))
                continue;
            const QColor p = board.pixelColor(x, y);
            if (p.alpha() > 128 && std::abs(p.red() - colour.red()) < 60 && std::abs(p.green() - colour.green()) < 60
                && std::abs(p.blue() - colour.blue()) < 60)
                return true;
        }
    }
    return false;
}

} // namespace

class TestLiveRoom : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lesson_data();
    void lesson();
    void listenerBesideStudent();
    void badNetwork_data();
    void badNetwork();
    void secondCopyIsRefused();
};

void TestLiveRoom::initTestCase()
{
    for (const char *name : { "duoroom", "auditroom", "minduoroom", "minauditroom", "libKeHandsUpManager.so" })
        QVERIFY2(QFileInfo::exists(TestEnv::binDir() + QLatin1Char('/') + QLatin1String(name)), name);
}

void TestLiveRoom::lesson_data()
{
    QTest::addColumn<bool>("smallClass");
    QTest::addColumn<bool>("listener");
    QTest::newRow("one-to-one student") << false << false;
    QTest::newRow("one-to-one listener") << false << true;
    QTest::newRow("small-class student") << true << false;
    QTest::newRow("small-class listener") << true << true;
}

void TestLiveRoom::lesson()
{
    QFETCH(bool, smallClass);
    QFETCH(bool, listener);
    const Lesson lesson = lessonFor(smallClass, listener);
    TestEnv env;
    const QString out = env.home() + QStringLiteral("/boards");
    QVERIFY(QDir().mkpath(out));
    SandboxClassroomServer server;
    SandboxClassroomServer::Options options;
    options.teacherId = lesson.teacherId;
    server.setOptions(options);
    QVERIFY(server.listen());
    QSignalSpy entered(&server, &SandboxClassroomServer::entered);
    QSignalSpy commands(&server, &SandboxClassroomServer::roomCommand);
    server.teacherStartClass(lesson.roomId);
    // The history: a red stroke across the middle.
    server.teacherSend(lesson.roomId, teacherLine(0.3, 0xff0000u));

    // Window pictures for the documentation, when asked for: the student's
    // own stroke and the lesson's end.
    const QString keep = qEnvironmentVariable("KE_SCREENSHOTS_DIR");
    const bool shoot = !keep.isEmpty() && !smallClass && !listener;
    const QString shots = shoot ? env.home() + QStringLiteral("/shots") : QString();
    if (shoot) {
        QVERIFY(QDir().mkpath(shots));
        // Long enough for the last picture before the program ends.
        qputenv("KE_LIVEROOM_END_DELAY", "1500");
    }
    const auto restoreDelay = qScopeGuard([] { qunsetenv("KE_LIVEROOM_END_DELAY"); });
    LiveRoomRun room(env, lesson.program, lesson.file, lesson.launch(server.tcpPort(), server.udpPort()),
        { { "%ROLE%", "r" }, { "%OUT%", out.toUtf8() }, { "%SHOTS%", shots.toUtf8() } });

    // In the room at once, under our own id.
    QTRY_VERIFY2_WITH_TIMEOUT(!entered.isEmpty(), qPrintable(room.output()), 20000);
    QCOMPARE(entered.at(0).at(0).toString(), lesson.selfId);
    QCOMPARE(entered.at(0).at(1).toString(), QStringLiteral("N"));
    QTRY_VERIFY2(room.has(QStringLiteral("STARTED true")), qPrintable(room.output()));
    QVERIFY(room.has(QStringLiteral("TIP 上课了")));
    const QJsonObject window = QJsonDocument::fromJson(room.line(QStringLiteral("WINDOW")).toUtf8()).object();
    QCOMPARE(window.value("tools").toBool(), !listener);
    QCOMPARE(window.value("own").toBool(), !listener);
    QCOMPARE(window.value("handsUp").toBool(), !listener);
    QVERIFY(window.value("video").toBool());
    QCOMPARE(window.value("room").toString(), lesson.roomId);

    // A live stroke of the teacher's in blue, below the history's.
    server.teacherSend(lesson.roomId, teacherLine(0.45, 0x0000ffu));
    server.teacherSend(lesson.roomId, kMarker);
    QTRY_VERIFY2(room.has(QStringLiteral("SAVED 1")), qPrintable(room.lines().join('\n')));
    const QImage first(out + QStringLiteral("/r-1.png"));
    QVERIFY(!first.isNull());
    QVERIFY(inkNear(first, QPointF(0.5, 0.3), Qt::red));
    QVERIFY(inkNear(first, QPointF(0.5, 0.45), Qt::blue));

    // The teacher grants the pen: one mouse stroke reaches the room, once.
    server.teacherSend(lesson.roomId, auth(lesson.selfId, true));
    if (listener) {
        server.teacherSend(lesson.roomId, kMarker);
        QTRY_VERIFY2(room.has(QStringLiteral("SAVED 2")), qPrintable(room.lines().join('\n')));
        QVERIFY2(!room.hasPrefix(QStringLiteral("PEN")), qPrintable(room.lines().join('\n')));
    } else {
        QTRY_VERIFY2(room.has(QStringLiteral("DREW 1")), qPrintable(room.lines().join('\n')));
        QVERIFY(room.has(QStringLiteral("PEN true true")));
        QVERIFY(room.has(QStringLiteral("TIP 老师已授权你使用画笔")));
        QTRY_COMPARE(strokeStarts(commands, lesson.selfId).size(), 1);

        // Taken back: the mouse does nothing.
        server.teacherSend(lesson.roomId, auth(lesson.selfId, false));
        QTRY_VERIFY2(room.has(QStringLiteral("TRIED 2")), qPrintable(room.lines().join('\n')));
        QVERIFY(room.has(QStringLiteral("PEN false false")));
        server.teacherSend(lesson.roomId, kMarker);
        QTRY_VERIFY2(room.has(QStringLiteral("SAVED 2")), qPrintable(room.lines().join('\n')));
        QCOMPARE(strokeStarts(commands, lesson.selfId).size(), 1);
        // Our own stroke is on our board, in the pen's colour.
        const QImage second(out + QStringLiteral("/r-2.png"));
        QVERIFY(inkNear(second, QPointF(0.074, 0.7), QColor("#00aeef")));

        // The raised hand reached the room as the plug-in built it; the teacher agrees.
        QVERIFY(room.has(QStringLiteral("HAND true")));
        QTRY_COMPARE(sentBy(commands, lesson.selfId, QStringLiteral("handsUp")).size(), 1);
        const QJsonObject hand = QJsonDocument::fromJson(sentBy(commands, lesson.selfId, "handsUp").first().toUtf8())
                                     .object()
                                     .value("content")
                                     .toObject();
        QCOMPARE(hand.value("uid").toString(), lesson.selfId);
        QCOMPARE(hand.value("type").toString(), QStringLiteral("req"));
        QCOMPARE(hand.value("groupId").toVariant().toLongLong(), lesson.roomId.toLongLong());
        server.teacherSend(lesson.roomId,
            QStringLiteral(
                R"({"domain":"control","command":"handsUp","content":{"groupId":%1,"uid":"%2","type":"agree"}})")
                .arg(lesson.roomId, lesson.selfId));
        QTRY_VERIFY2(room.has(QStringLiteral("TIP 老师同意了你的举手")), qPrintable(room.lines().join('\n')));
        QVERIFY(room.has(QStringLiteral("RAISED false")));
    }

    // The teacher ends the lesson: the tip, then the program ends by itself.
    server.teacherSend(lesson.roomId, QStringLiteral(R"({"domain":"control","command":"finishClass","content":{}})"));
    // Waiting in the event loop: the room's server is in this process.
    if (!QTest::qWaitFor([&room] { return !room.running(); }, 20000)) {
        for (const QString &l : room.log().split(QLatin1Char('\n')))
            qWarning().noquote() << l;
        QFAIL("the program did not end with the lesson");
    }
    QCOMPARE(room.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(room.process().exitCode(), 0);
    QVERIFY2(room.has(QStringLiteral("TIP 本节课已结束")), qPrintable(room.lines().join('\n')));
    QVERIFY(room.has(QStringLiteral("OVER true")));
    for (const QList<QVariant> &c : commands)
        QVERIFY2(!listener || c.at(0).toString() != lesson.selfId, qPrintable(c.at(1).toString()));
    QVERIFY2(room.warnings().isEmpty(), qPrintable(room.warnings()));
    if (shoot) {
        QVERIFY2(room.has(QStringLiteral("SHOT over")), qPrintable(room.lines().join('\n')));
        const QList<QPair<QString, QString>> pictures { { QStringLiteral("r-2.png"),
                                                            QStringLiteral("68-liveroom-pen-granted.png") },
            { QStringLiteral("r-over.png"), QStringLiteral("70-liveroom-lesson-over.png") } };
        for (const auto &p : pictures) {
            QFile::remove(keep + QLatin1Char('/') + p.second);
            QVERIFY(QFile::copy(shots + QLatin1Char('/') + p.first, keep + QLatin1Char('/') + p.second));
        }
    }
}

// A listener and the student side by side in one lesson: the listener's board
// shows what the student's shows, the student's own stroke included, and the
// listener sends nothing to the room, not even when given the pen.
void TestLiveRoom::listenerBesideStudent()
{
    const Lesson student = lessonFor(false, false);
    const Lesson listener = lessonFor(false, true);
    TestEnv envS;
    TestEnv envL;
    const QString out = envS.home() + QStringLiteral("/boards");
    QVERIFY(QDir().mkpath(out));
    SandboxClassroomServer server;
    SandboxClassroomServer::Options options;
    options.teacherId = student.teacherId;
    server.setOptions(options);
    QVERIFY(server.listen());
    QSignalSpy commands(&server, &SandboxClassroomServer::roomCommand);
    server.teacherStartClass(student.roomId);
    server.teacherSend(student.roomId, teacherLine(0.3, 0xff0000u));

    const auto run = [&](const TestEnv &env, const Lesson &l, const char *role) {
        return std::make_unique<LiveRoomRun>(env, l.program, l.file, l.launch(server.tcpPort(), server.udpPort()),
            QList<QPair<QByteArray, QByteArray>> { { "%ROLE%", role }, { "%OUT%", out.toUtf8() }, { "%SHOTS%", "" },
                { "property bool raise: true", "property bool raise: false" } });
    };
    const auto s = run(envS, student, "s");
    const auto l = run(envL, listener, "l");
    QTRY_VERIFY2_WITH_TIMEOUT(server.online(student.roomId).size() == 2, qPrintable(s->output() + l->output()), 30000);

    server.teacherSend(student.roomId, auth(student.selfId, true));
    server.teacherSend(student.roomId, auth(listener.selfId, true));
    QTRY_COMPARE(strokeStarts(commands, student.selfId).size(), 1);
    server.teacherSend(student.roomId, kMarker);
    QTRY_VERIFY2(s->has(QStringLiteral("SAVED 1")), qPrintable(s->lines().join('\n')));
    QTRY_VERIFY2(l->has(QStringLiteral("SAVED 1")), qPrintable(l->lines().join('\n')));

    const QImage drawn = QImage(out + QStringLiteral("/s-1.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage shown = QImage(out + QStringLiteral("/l-1.png")).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!drawn.isNull());
    QCOMPARE(shown.size(), drawn.size());
    QVERIFY(inkNear(shown, QPointF(0.5, 0.3), Qt::red));
    QVERIFY(inkNear(shown, QPointF(0.074, 0.7), QColor("#00aeef")));
    int differing = 0;
    for (int y = 0; y < drawn.height(); y += 2) {
        for (int x = 0; x < drawn.width(); x += 2) {
            const QRgb p = drawn.pixel(x, y);
            const QRgb q = shown.pixel(x, y);
            if (std::abs(qAlpha(p) - qAlpha(q)) > 8 || std::abs(qRed(p) - qRed(q)) > 8
                || std::abs(qGreen(p) - qGreen(q)) > 8 || std::abs(qBlue(p) - qBlue(q)) > 8)
                ++differing;
        }
    }
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 of the sampled pixels differ").arg(differing)));
    QVERIFY(!l->hasPrefix(QStringLiteral("PEN")));
    for (const QList<QVariant> &c : commands)
        QVERIFY2(c.at(0).toString() != listener.selfId, qPrintable(c.at(1).toString()));
    QVERIFY(s->running() && l->running());
    QVERIFY2(s->warnings().isEmpty() && l->warnings().isEmpty(), qPrintable(s->warnings() + l->warnings()));
}

void TestLiveRoom::badNetwork_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("tcp") << true;
    QTest::newRow("udp") << false;
}

// A tenth of the commands and acknowledgements lost each way, some repeated,
// some late: the student's strokes reach the room once each and in order.
void TestLiveRoom::badNetwork()
{
    QFETCH(bool, tcp);
    Lesson lesson = lessonFor(false, false);
    lesson.tcp = tcp;
    TestEnv env;
    SandboxClassroomServer server;
    SandboxClassroomServer::Options options;
    options.teacherId = lesson.teacherId;
    options.resendTimeout = 60;
    server.setOptions(options);
    QVERIFY(server.listen());
    QSignalSpy commands(&server, &SandboxClassroomServer::roomCommand);
    server.teacherStartClass(lesson.roomId);
    server.setFaults(SandboxClassroomServer::Faults::badNetwork(20261213));
    constexpr int kStrokes = 30;
    LiveRoomRun room(env, lesson.program, lesson.file, lesson.launch(server.tcpPort(), server.udpPort()),
        { { "%ROLE%", "r" }, { "%OUT%", env.home().toUtf8() }, { "%SHOTS%", "" },
            { "property int burst: 1", "property int burst: " + QByteArray::number(kStrokes) },
            { "property bool raise: true", "property bool raise: false" } });
    QTRY_VERIFY2_WITH_TIMEOUT(room.has(QStringLiteral("STARTED true")), qPrintable(room.output()), 30000);
    server.teacherSend(lesson.roomId, auth(lesson.selfId, true));
    QTRY_VERIFY2_WITH_TIMEOUT(room.has(QStringLiteral("DREW 30")), qPrintable(room.lines().join('\n')), 30000);

    QTRY_VERIFY2_WITH_TIMEOUT(
        strokeStarts(commands, lesson.selfId).size() >= kStrokes, qPrintable(room.lines().join('\n')), 90000);
    // Each stroke once and in order: stroke n starts further right than n - 1.
    const QStringList starts = strokeStarts(commands, lesson.selfId);
    QCOMPARE(starts.size(), kStrokes);
    for (int n = 1; n < kStrokes; ++n)
        QVERIFY2(starts.at(n).toDouble() > starts.at(n - 1).toDouble(), qPrintable(starts.join(' ')));
    QVERIFY2(server.duplicatesDropped() > 0, "the faults did happen");
    QVERIFY(room.running());
}

// A second copy under the same name while the first runs ends at once, code 0.
void TestLiveRoom::secondCopyIsRefused()
{
    const Lesson lesson = lessonFor(false, false);
    TestEnv env;
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    QSignalSpy entered(&server, &SandboxClassroomServer::entered);
    LiveRoomRun room(env, lesson.program, lesson.file, lesson.launch(server.tcpPort(), server.udpPort()),
        { { "%ROLE%", "r" }, { "%OUT%", env.home().toUtf8() }, { "%SHOTS%", "" } });
    QTRY_VERIFY2_WITH_TIMEOUT(!entered.isEmpty(), qPrintable(room.output()), 20000);

    QProcess second;
    second.setProcessEnvironment(room.process().processEnvironment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(room.path(), QStringList());
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAll().contains("has already been running"));
    QCOMPARE(entered.size(), 1);
    QVERIFY(room.running());
}

QTEST_GUILESS_MAIN(TestLiveRoom)
#include "tst_liveroom.moc"
