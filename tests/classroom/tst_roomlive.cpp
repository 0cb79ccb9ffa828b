// roomview in a live lesson: the real program, its whiteboard holding the
// room message handler, against the sandbox's classroom server on loopback.
#include <sandboxclassroomserver.h>
#include <sandboxlaunchfiles.h>

#include <keboardformat.h>
#include <keboardmodel.h>
#include <kejsontext.h>
#include <kewirecodec.h>

#include <testenv.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTcpSocket>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const QString kLesson = QStringLiteral("299914");
// The courseware view enters the room under the lesson's teacher identity.
const QString kRoomIdentity = QStringLiteral("900000506");

// Short intervals: a lost link is noticed within a second and a half (less
// and a machine under load would lose links that are there).
const char kTiming[] = "heartbeat=200,reconnect=100,udpPoll=5,watchdog=1500,connectWait=2000,"
                       "reconnectWait=1000,pump=10,resend=200,entry=500";

QString pageInsert(int page)
{
    return QStringLiteral(R"({"domain":"page","command":"insert","content":{"page":"%1"}})").arg(page);
}

// The real roomview on the demo lesson's launch files, in its own HOME and
// runtime folder (so two can run side by side), driven by a script beside
// this test with some of its text replaced.
class Roomview
{
public:
    Roomview(const TestEnv &env, const SandboxLaunchFiles::Lesson &lesson, int burst = 1)
        : Roomview(env, lesson, QStringLiteral("roomlive.qml"),
            { { "property int burst: 1", "property int burst: " + QByteArray::number(burst) } })
    { }
    Roomview(const TestEnv &env, const SandboxLaunchFiles::Lesson &lesson, const QString &scriptName,
        const QList<QPair<QByteArray, QByteArray>> &replacements)
    {
        SandboxLaunchFiles::write(env.home() + QStringLiteral("/Documents/Kelo/temp"), lesson);
        QFile source(TestEnv::sourceDir() + QStringLiteral("/tests/classroom/") + scriptName);
        if (!source.open(QIODevice::ReadOnly))
            qFatal("%s: %s", qPrintable(scriptName), qPrintable(source.errorString()));
        QByteArray text = source.readAll();
        for (const auto &r : replacements)
            text.replace(r.first, r.second);
        const QString script = env.writeFile(QStringLiteral("live.qml"), text);
        // Headless, unless a run for pictures names another platform (a
        // virtual display, rendering with its own GL).
        QProcessEnvironment e = env.programEnvironment("KE_ROOMVIEW_QPA");
        e.insert(QStringLiteral("KE_AUTOMATION"), script);
        e.insert(QStringLiteral("KE_ROOM_TIMING"), QString::fromLatin1(kTiming));
        m_process.setProcessEnvironment(e);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
        // Run from a folder of its own with a run configuration whose
        // services are not there: the lesson starts with an empty board.
        env.writeFile(QStringLiteral("app/Dezed.dll"),
            "[EnvironmentType]\ntype=1\n[Study]\nformal=127.0.0.1:9\n[V2.4]\nformal=127.0.0.1:9/v2.4\n");
        m_process.start(env.installProgram(QStringLiteral("roomview")), QStringList());
    }
    ~Roomview()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool has(const QString &line) const { return lines().contains(line); }
    // How many strokes the script has drawn so far.
    int strokesDrawn() const
    {
        int n = 0;
        for (const QString &l : lines()) {
            if (l.startsWith(QLatin1String("STROKE ")))
                n = qMax(n, l.mid(7).toInt());
        }
        return n;
    }
    int count(const QString &line) const { return lines().count(line); }
    QStringList lines() const
    {
        QStringList out;
        for (const QString &l : QString::fromUtf8(m_output).split(QLatin1Char('\n'))) {
            const int at = l.indexOf(QLatin1String("ROOMLIVE "));
            if (at >= 0)
                out << l.mid(at + 9).trimmed();
        }
        return out;
    }
    QString output() const { return QString::fromUtf8(m_output); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The trail strokes of the student that reached a server's room, in order:
// each stroke's points as "x,y" texts. The student's strokes begin at y 0.1.
QList<QStringList> studentTrails(const SandboxClassroomServer &server)
{
    QList<QStringList> strokes;
    for (const QString &body : server.history(kLesson)) {
        const QJsonObject object = QJsonDocument::fromJson(body.toUtf8()).object();
        if (object.value("command").toString() != QLatin1String("trail"))
            continue;
        QStringList points;
        for (const QJsonValue &v : object.value("content").toObject().value("trail").toArray()) {
            const QJsonObject p = v.toObject();
            points << p.value("x").toString() + ',' + p.value("y").toString();
        }
        if (!points.isEmpty() && points.first().endsWith(QLatin1String(",0.100000")))
            strokes << points;
    }
    return strokes;
}

// What the script draws as its stroke n (from 1).
QStringList drawnStroke(int n)
{
    const double x = n * 0.05;
    return { QString::number(x, 'f', 6) + QStringLiteral(",0.100000"),
        QString::number(x + 0.01, 'f', 6) + QStringLiteral(",0.150000"),
        QString::number(x + 0.02, 'f', 6) + QStringLiteral(",0.200000") };
}

// Strokes first..last as drawn.
QList<QStringList> drawn(int first, int last)
{
    QList<QStringList> out;
    for (int n = first; n <= last; ++n)
        out << drawnStroke(n);
    return out;
}

// The x of each stroke's first point: enough to say which strokes came.
QStringList studentStrokes(const SandboxClassroomServer &server)
{
    QStringList xs;
    for (const QStringList &stroke : studentTrails(server))
        xs << stroke.first().section(QLatin1Char(','), 0, 0);
    return xs;
}

// A second student of the demo lesson in the same room, on its own link:
// it enters and sends numbered room commands, which the server keeps and
// relays to the others under this student's id.
class Classmate
{
public:
    explicit Classmate(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(5000);
    }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void enter()
    {
        write(QStringLiteral("1#SYSTEM{\"command\":\"enterRoom\",\"content\":{\"flag\":\"N\"},"
                             "\"domain\":\"system\"}"));
    }
    void send(const QString &body) { write(QString::number(++m_seq) + QLatin1Char('#') + body); }

private:
    void write(const QString &message)
    {
        const QString tailed = message.left(message.size() - 1)
            + QStringLiteral(",\"userId\":%1,\"lessonId\":%2}")
                  .arg(KeJsonText::quoted(kId), KeJsonText::quoted(kLesson));
        m_socket.write(m_codec.encodeTcp(tailed));
        m_socket.flush();
    }

    const QString kId = QStringLiteral("10001399"); // the demo lesson's listed student
    QTcpSocket m_socket;
    KeWireCodec m_codec;
    int m_seq = 1;
};

QString flagOf(const QSignalSpy &entered, int i)
{
    return entered.at(i).at(1).toString();
}

} // namespace

class TestRoomLive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void liveLesson_data();
    void liveLesson();
    void refusedLinkMovesToUdp();
    void faultsBothWays_data();
    void faultsBothWays();
    void classmateCannotSteerTheRoom();
    void twoClassroomsInOneRoom();
};

void TestRoomLive::initTestCase()
{
    QVERIFY(QFileInfo::exists(TestEnv::binDir() + QStringLiteral("/roomview")));
}

void TestRoomLive::liveLesson_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("tcp") << true;
    QTest::newRow("udp") << false;
}

// Entry "N" with the history, live commands both ways, a lost link and
// re-entry "R", a server-ordered change "C"; the student's strokes reach the
// room exactly once and in order through all of it.
void TestRoomLive::liveLesson()
{
    QFETCH(bool, tcp);
    TestEnv env;
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    QSignalSpy entered(&server, &SandboxClassroomServer::entered);
    server.teacherStartClass(kLesson);
    server.teacherSend(
        kLesson, KeBoardFormat::trail({ QPointF(0.5, 0.5), QPointF(0.6, 0.6) }, 0.003906, 0xff0000u, false));
    server.teacherSend(kLesson, pageInsert(1));

    SandboxLaunchFiles::Lesson lesson;
    lesson.port = server.tcpPort();
    lesson.udpPort = server.udpPort();
    lesson.tcp = tcp;
    Roomview room(env, lesson);

    // Entry and synchronisation: the history's two pages, the lesson running.
    QTRY_VERIFY2_WITH_TIMEOUT(!entered.isEmpty(), qPrintable(room.output()), 20000);
    QCOMPARE(entered.at(0).at(0).toString(), kRoomIdentity);
    QCOMPARE(flagOf(entered, 0), QStringLiteral("N"));
    QTRY_VERIFY2(room.has(QStringLiteral("PROMPT 22")), qPrintable(room.output()));
    QVERIFY(room.has(QStringLiteral("READY true")));
    QVERIFY2(room.has(QStringLiteral("TOTAL 2")), qPrintable(room.lines().join('\n')));
    QTRY_COMPARE(studentStrokes(server), QStringList { QStringLiteral("0.050000") });
    QCOMPARE(studentTrails(server), drawn(1, 1));

    // The teacher adds a page: it shows in the classroom.
    server.teacherSend(kLesson, pageInsert(2));
    QTRY_VERIFY2(room.has(QStringLiteral("TOTAL 3")), qPrintable(room.lines().join('\n')));
    QTRY_VERIFY(server.board(kLesson)->pageCount() == 3);

    // The link is lost; the classroom comes back with "R" and draws again.
    entered.clear();
    if (tcp) {
        server.closeLinks();
    } else {
        SandboxClassroomServer::Faults silent;
        silent.silent = true;
        server.setFaults(silent);
    }
    QTRY_VERIFY2(room.has(QStringLiteral("ONLINE false")), qPrintable(room.lines().join('\n')));
    server.setFaults(SandboxClassroomServer::Faults());
    QTRY_VERIFY_WITH_TIMEOUT(!entered.isEmpty(), 15000);
    QCOMPARE(flagOf(entered, 0), QStringLiteral("R"));
    QTRY_COMPARE(studentStrokes(server), (QStringList { QStringLiteral("0.050000"), QStringLiteral("0.100000") }));
    // Every point the student drew reached the room, in order.
    QCOMPARE(studentTrails(server), drawn(1, 2));

    // The server sends the classroom to another server: "C". Over UDP the
    // order names a TCP port only, so the classroom stays with the same UDP
    // server and enters it again.
    SandboxClassroomServer other;
    QVERIFY(other.listen());
    QSignalSpy enteredOther(&other, &SandboxClassroomServer::entered);
    entered.clear();
    server.broadcast(kLesson,
        QStringLiteral(
            R"({"domain":"server","command":"changeCmd","content":{"cmd":"server","data":"127.0.0.1","port":"%1"}})")
            .arg(other.tcpPort()));
    SandboxClassroomServer &next = tcp ? other : server;
    QSignalSpy &nextEntered = tcp ? enteredOther : entered;
    QTRY_VERIFY_WITH_TIMEOUT(!nextEntered.isEmpty(), 15000);
    QCOMPARE(flagOf(nextEntered, 0), QStringLiteral("C"));
    if (tcp) {
        // The new server has no history of this lesson: the classroom draws
        // there as stroke 3, and the first server heard nothing of it.
        QTRY_COMPARE(studentStrokes(next), QStringList { QStringLiteral("0.150000") });
        QCOMPARE(studentTrails(next), drawn(3, 3));
        QCOMPARE(studentStrokes(server).size(), 2);
    } else {
        QTRY_COMPARE(studentStrokes(next).size(), 3);
        QCOMPARE(studentTrails(next), drawn(1, 3));
    }
    QVERIFY(room.running());
    QVERIFY2(!room.output().contains(QLatin1String("qrc:/main.qml:")), qPrintable(room.output()));
}

// Every attempt over TCP is refused: after trying the server twice the
// classroom turns to UDP on its own and enters with "C".
void TestRoomLive::refusedLinkMovesToUdp()
{
    TestEnv env;
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    SandboxClassroomServer::Faults refuse;
    refuse.refuse = true;
    server.setFaults(refuse);
    server.teacherStartClass(kLesson);
    QSignalSpy entered(&server, &SandboxClassroomServer::entered);

    SandboxLaunchFiles::Lesson lesson;
    lesson.port = server.tcpPort();
    lesson.udpPort = server.udpPort();
    Roomview room(env, lesson);

    QTRY_VERIFY2_WITH_TIMEOUT(!entered.isEmpty(), qPrintable(room.output()), 30000);
    QCOMPARE(flagOf(entered, 0), QStringLiteral("C"));
    QVERIFY(room.has(QStringLiteral("ROUTE showAutoChangeIpview")));
    QTRY_COMPARE(studentStrokes(server), QStringList { QStringLiteral("0.050000") });
    QCOMPARE(studentTrails(server), drawn(1, 1));
}

void TestRoomLive::faultsBothWays_data()
{
    liveLesson_data();
}

// A bad network between roomview and the room: a tenth of the commands and
// of the acknowledgements lost each way, some repeated, some late, a few
// broken lines. The classroom's 200 strokes reach the room once each and in
// order, and the teacher's 30 new pages all reach the classroom.
void TestRoomLive::faultsBothWays()
{
    QFETCH(bool, tcp);
    TestEnv env;
    SandboxClassroomServer server;
    SandboxClassroomServer::Options options;
    options.resendTimeout = 60;
    server.setOptions(options);
    QVERIFY(server.listen());
    server.teacherStartClass(kLesson);
    server.setFaults(SandboxClassroomServer::Faults::badNetwork(20261212));

    SandboxLaunchFiles::Lesson lesson;
    lesson.port = server.tcpPort();
    lesson.udpPort = server.udpPort();
    lesson.tcp = tcp;
    constexpr int kStrokes = 200;
    Roomview room(env, lesson, kStrokes);

    // Every stroke drawn reaches the room once and in order. A link that
    // looks lost on a busy machine means another entry and another burst,
    // which must arrive the same way.
    QTRY_VERIFY2_WITH_TIMEOUT(room.strokesDrawn() >= kStrokes && studentStrokes(server).size() >= room.strokesDrawn(),
        qPrintable(room.lines().join('\n')), 90000);
    const QList<QStringList> arrived = studentTrails(server);
    QVERIFY(arrived.size() <= room.strokesDrawn());
    QCOMPARE(arrived, drawn(1, arrived.size()));

    constexpr int kPages = 30;
    for (int i = 0; i < kPages; ++i)
        server.teacherSend(kLesson, pageInsert(i));
    const QString last = QStringLiteral("TOTAL %1").arg(kPages + 1);
    QTRY_VERIFY2_WITH_TIMEOUT(room.has(last), qPrintable(room.lines().join('\n')), 60000);
    QCOMPARE(server.board(kLesson)->pageCount(), kPages + 1);
    QVERIFY(server.duplicatesDropped() > 0); // the faults did happen
    QVERIFY(room.running());
}

// A classmate sends the server's orders into the room under its own id: move
// to another server, a forged history, kick out, refuse the entry, take the
// brush and the page. The classroom stays on its server with its board as the
// teacher made it, and goes on following the teacher.
void TestRoomLive::classmateCannotSteerTheRoom()
{
    TestEnv env;
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    SandboxClassroomServer elsewhere;
    QVERIFY(elsewhere.listen());
    QSignalSpy enteredElsewhere(&elsewhere, &SandboxClassroomServer::entered);
    server.teacherStartClass(kLesson);
    server.teacherSend(kLesson, pageInsert(1));

    SandboxLaunchFiles::Lesson lesson;
    lesson.port = server.tcpPort();
    lesson.udpPort = server.udpPort();
    Roomview room(env, lesson);
    QTRY_VERIFY2_WITH_TIMEOUT(room.has(QStringLiteral("TOTAL 2")), qPrintable(room.output()), 20000);

    Classmate classmate(server.tcpPort());
    QVERIFY(classmate.connected());
    QSignalSpy entered(&server, &SandboxClassroomServer::entered);
    classmate.enter();
    QTRY_VERIFY(!entered.isEmpty());
    const QString forged = QStringLiteral("9#{7001:1}#") + pageInsert(2);
    const QStringList orders {
        QStringLiteral(
            R"({"domain":"server","command":"changeCmd","content":{"cmd":"server","data":"127.0.0.1","port":"%1"}})")
            .arg(elsewhere.tcpPort()),
        QStringLiteral(R"({"domain":"server","command":"synchronize","content":{"commands":[%1],"state":"complete"}})")
            .arg(KeJsonText::quoted(forged)),
        QStringLiteral(R"({"domain":"server","command":"kickOut"})"),
        QStringLiteral(R"({"domain":"server","command":"enterFailed"})"),
        QStringLiteral(R"({"domain":"auth","command":"control","content":{"userId":"%1","auth":"0"}})")
            .arg(kRoomIdentity),
        QStringLiteral(R"({"domain":"auth","command":"gotoPage","content":{"userId":"%1","auth":"0"}})")
            .arg(kRoomIdentity),
    };
    for (const QString &order : orders)
        classmate.send(order);
    // The teacher's next pages come after the orders, in the room's order.
    server.teacherSend(kLesson, pageInsert(2));
    QTRY_VERIFY2(room.has(QStringLiteral("TOTAL 3")), qPrintable(room.lines().join('\n')));
    server.teacherSend(kLesson, pageInsert(3));
    QTRY_VERIFY2(room.has(QStringLiteral("TOTAL 4")), qPrintable(room.lines().join('\n')));

    QVERIFY(enteredElsewhere.isEmpty());
    QVERIFY2(!room.has(QStringLiteral("TOTAL 5")), qPrintable(room.lines().join('\n')));
    for (const char *prompt : { "PROMPT 88", "PROMPT 0", "PROMPT 71", "PROMPT 72" })
        QVERIFY2(!room.has(QString::fromLatin1(prompt)), qPrintable(room.lines().join('\n')));
    QCOMPARE(server.board(kLesson)->pageCount(), 4);
    QVERIFY(room.running());
    // The classroom's log keeps the launch record's token to itself.
    QVERIFY(!room.output().contains(lesson.token));
}

// Two students' classrooms, each its own roomview with its own HOME, in one
// room. One draws with the mouse: a stroke on the board, a triangle and a
// turned ellipse on the shape panels. The other shows the same board,
// pixel for pixel where it was sampled.
void TestRoomLive::twoClassroomsInOneRoom()
{
    TestEnv envA;
    TestEnv envB;
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    server.teacherStartClass(kLesson);
    QSignalSpy commands(&server, &SandboxClassroomServer::roomCommand);

    const QString out = envA.home() + QStringLiteral("/boards");
    QVERIFY(QDir().mkpath(out));
    // Window pictures for the documentation, when asked for.
    const QByteArray shots = qgetenv("KE_PANELS_SHOTS");
    const auto classroom = [&](const TestEnv &env, qint64 student, const char *role) {
        SandboxLaunchFiles::Lesson lesson;
        lesson.port = server.tcpPort();
        lesson.udpPort = server.udpPort();
        lesson.setStudent(student);
        return std::make_unique<Roomview>(env, lesson, QStringLiteral("roomtwo.qml"),
            QList<QPair<QByteArray, QByteArray>> {
                { "%ROLE%", role }, { "%OUT%", out.toUtf8() }, { "%SHOTS%", shots } });
    };
    const auto a = classroom(envA, 10001399, "a");
    const auto b = classroom(envB, 10001400, "b");
    const QStringList both { QStringLiteral("10001399"), QStringLiteral("10001400") };
    QTRY_VERIFY2_WITH_TIMEOUT(server.online(kLesson).size() == 2, qPrintable(a->output() + b->output()), 30000);
    for (const QString &id : both)
        QVERIFY(server.online(kLesson).contains(id));

    // Everything drawn reached the room as the drawing classroom's.
    QTRY_VERIFY2_WITH_TIMEOUT(a->has(QStringLiteral("DRAWN closed")), qPrintable(a->output()), 60000);
    QVERIFY2(a->has(QStringLiteral("ONE PANEL true")), qPrintable(a->lines().join('\n')));
    const auto sent = [&commands](const QString &command) {
        int n = 0;
        for (const QList<QVariant> &c : commands) {
            if (c.at(0).toString() == QLatin1String("10001399")
                && c.at(1).toString().contains(QStringLiteral("\"command\":\"%1\"").arg(command)))
                ++n;
        }
        return n;
    };
    QTRY_COMPARE(sent(QStringLiteral("ellipse")), 1);
    QCOMPARE(sent(QStringLiteral("polygon")), 1);
    QCOMPARE(sent(QStringLiteral("trail")), 1);

    // The teacher's pointer after them: when it shows, all of it has.
    server.teacherSend(
        kLesson, QStringLiteral(R"({"command":"cursor","content":{"X":"0.123","Y":"0.456"},"domain":"control"})"));
    QTRY_VERIFY2_WITH_TIMEOUT(a->has(QStringLiteral("SAVED a")), qPrintable(a->output()), 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(b->has(QStringLiteral("SAVED b")), qPrintable(b->output()), 20000);

    const QImage drawn = QImage(out + QStringLiteral("/a.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage shown = QImage(out + QStringLiteral("/b.png")).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!drawn.isNull());
    QCOMPARE(shown.size(), drawn.size());
    // The stroke runs where the mouse went, in red: its middle point.
    const QPoint middle(int(0.3 * drawn.width()), int((0.25 + 0.05 * std::sin(3.0)) * drawn.height()));
    bool red = false;
    for (int y = middle.y() - 3; y <= middle.y() + 3; ++y) {
        for (int x = middle.x() - 3; x <= middle.x() + 3; ++x) {
            const QRgb p = shown.pixel(x, y);
            red |= qAlpha(p) > 128 && qRed(p) > 200 && qGreen(p) < 80;
        }
    }
    QVERIFY(red);
    int inked = 0;
    int differing = 0;
    for (int y = 0; y < drawn.height(); y += 2) {
        for (int x = 0; x < drawn.width(); x += 2) {
            const QRgb p = drawn.pixel(x, y);
            const QRgb q = shown.pixel(x, y);
            if (qAlpha(p) > 64)
                ++inked;
            if (std::abs(qAlpha(p) - qAlpha(q)) > 8 || std::abs(qRed(p) - qRed(q)) > 8
                || std::abs(qGreen(p) - qGreen(q)) > 8 || std::abs(qBlue(p) - qBlue(q)) > 8)
                ++differing;
        }
    }
    QVERIFY2(inked > 100, qPrintable(QString::number(inked)));
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 of the sampled pixels differ").arg(differing)));
    QVERIFY(a->running() && b->running());
    for (const Roomview *room : { a.get(), b.get() })
        QVERIFY2(!room->output().contains(QLatin1String("qrc:/")), qPrintable(room->output()));

    // A window grab leaves what no item covers transparent: the pictures
    // get the window's own colour there.
    for (const char *name :
        { "50-polygon-panel.png", "51-ellipse-panel.png", "52-two-classrooms-a.png", "53-two-classrooms-b.png" }) {
        const QString path = QString::fromUtf8(shots) + QLatin1Char('/') + QLatin1String(name);
        if (shots.isEmpty() || !QFileInfo::exists(path))
            continue;
        const QImage grab(path);
        QImage flat(grab.size(), QImage::Format_RGB32);
        flat.fill(QColor("#f3f3f3"));
        QPainter(&flat).drawImage(0, 0, grab);
        QVERIFY(flat.save(path));
    }
}

QTEST_GUILESS_MAIN(TestRoomLive)
#include "tst_roomlive.moc"
