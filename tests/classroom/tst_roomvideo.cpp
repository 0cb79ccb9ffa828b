// roomview's video tiles in a live lesson: the real program against the
// sandbox's services, classroom server, media relay and scripted teacher.
// The teacher's moving picture and voice level show in the teacher's tile,
// the tile puts up the placeholder when the teacher's camera goes silent, and
// the server's route changes (way A → B → A) keep pictures flowing both ways.
// With KE_SCREENSHOTS_DIR set, the window's pictures are kept there.
#include <accountservice.h>
#include <kemediaconfig.h>
#include <sandboxclassroomserver.h>
#include <sandboxlaunchfiles.h>
#include <sandboxmediarelay.h>
#include <sandboxmediateacher.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {
const uint kTeacher = 900000506;
const uint kStudent = 10001399; // the demo lesson's student: our uid in the media channels
const char kTiming[] = "heartbeat=200,reconnect=100,udpPoll=5,watchdog=800,connectWait=2000,"
                       "reconnectWait=1000,pump=10,resend=200,entry=500";

QString changeAudio(const char *supplier)
{
    return QStringLiteral(R"({"domain":"server","command":"changeAudio","content":{"supplier":"%1","videoType":"1"}})")
        .arg(QLatin1String(supplier));
}

// The colour at the middle of the tile in a picture of the window.
QColor tileCentre(const QImage &window, const QJsonObject &tile)
{
    return window.pixelColor(int(tile.value("x").toDouble() + tile.value("width").toDouble() / 2),
        int(tile.value("y").toDouble() + tile.value("height").toDouble() / 2));
}
} // namespace

class TestRoomVideo : public QObject
{
    Q_OBJECT
private slots:
    void teacherVideoPlaceholderAndRouteChanges();
};

void TestRoomVideo::teacherVideoPlaceholderAndRouteChanges()
{
    QVERIFY(QFileInfo::exists(TestEnv::binDir() + QStringLiteral("/roomview")));
    TestEnv env;
    SandboxServer sandbox;
    sandbox.setLogSink([](const std::string &) {});
    QVERIFY(sandbox.start(0));
    QVERIFY(sandbox.writeRunConfiguration(env.appDir()));
    SandboxClassroomServer classroom;
    QVERIFY(classroom.listen(0, 0));
    classroom.setScriptedTeacher(60000); // starts the class when we are in; draws rarely

    KeMediaConfig media;
    media.relayHost = QStringLiteral("127.0.0.1");
    media.relayPort = sandbox.mediaRelay().port();
    SandboxMediaTeacher teacherA(media, "KeloThSd299914", kTeacher);
    SandboxMediaTeacher teacherB(media, "ilive_299914", kTeacher);
    QVERIFY(teacherA.start() && teacherB.start());

    SandboxLaunchFiles::Lesson lesson;
    lesson.httpHost = QString::fromStdString(sandbox.host());
    lesson.port = classroom.tcpPort();
    lesson.udpPort = classroom.udpPort();
    lesson.token = QString::fromStdString(sandbox.accounts().issueToken());
    QVERIFY(SandboxLaunchFiles::write(env.home() + QStringLiteral("/Documents/Kelo/temp"), lesson));

    const QString shots = env.home() + QStringLiteral("/shots");
    QDir().mkpath(shots);
    QFile source(TestEnv::sourceDir() + QStringLiteral("/tests/classroom/roomview_video.qml"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QString script
        = env.writeFile(QStringLiteral("video.qml"), source.readAll().replace("%SHOTS%", shots.toUtf8()));

    QProcess room;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("HOME"), env.home());
    if (!e.contains(QStringLiteral("QT_QPA_PLATFORM")))
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (e.value(QStringLiteral("QT_QPA_PLATFORM")) == QLatin1String("offscreen"))
        e.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    e.insert(QStringLiteral("KE_AUTOMATION"), script);
    e.insert(QStringLiteral("KE_ROOM_TIMING"), QString::fromLatin1(kTiming));
    room.setProcessEnvironment(e);
    room.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QStringList lines;
    connect(&room, &QProcess::readyRead, this, [&] {
        output += room.readAll();
        lines.clear();
        for (const QString &l : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
            const int at = l.indexOf(QLatin1String("ROOMVIDEO "));
            if (at >= 0)
                lines << l.mid(at + 10).trimmed();
        }
    });
    // What roomview wrote to its day's log (beside the program), for a failure.
    auto log = [&env, &output]() {
        QString text = QString::fromUtf8(output.right(20000));
        for (const QFileInfo &f : QDir(env.appDir()).entryInfoList({ QStringLiteral("*.log") })) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll().right(2000));
        }
        return text;
    };
    auto has = [&lines](const QString &head) {
        for (const QString &l : lines)
            if (l.startsWith(head))
                return true;
        return false;
    };
    // The rest of the script's first report with this head.
    auto line = [&lines](const QString &head) {
        for (const QString &l : lines)
            if (l.startsWith(head))
                return l.mid(head.size()).trimmed();
        return QString();
    };
    // Waits for the script's report; on a time-out the program's output is shown.
    auto waitLine = [&](const QString &head, int ms) {
        if (QTest::qWaitFor([&] { return has(head); }, ms))
            return true;
        for (const QString &l : log().split(QLatin1Char('\n')))
            qWarning().noquote() << l;
        return false;
    };
    room.start(env.installProgram(QStringLiteral("roomview")), QStringList());
    QVERIFY(room.waitForStarted(10000));
    const auto cleanup = qScopeGuard([&room] {
        room.kill();
        room.waitForFinished(5000);
    });

    // The teacher's moving picture and tone in the teacher's tile; ours at the teacher's.
    QVERIFY(waitLine(QStringLiteral("SHOWN"), 60000));
    const QJsonObject shown = QJsonDocument::fromJson(line("SHOWN").toUtf8()).object();
    QCOMPARE(shown.value("teacherId").toString(), QString::number(kTeacher));
    QVERIFY(shown.value("level").toInt() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(teacherA.framesFrom(kStudent) > 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(teacherA.volumeFrom(kStudent) > 0, 15000);
    const QImage withVideo(shots + QStringLiteral("/45-classroom-teacher-video.png"));
    QVERIFY(!withVideo.isNull());
    QVERIFY(tileCentre(withVideo, shown.value("tile").toObject()) != QColor("#20242c"));

    // The teacher's camera goes silent: the tile shows the placeholder.
    teacherA.setCamera(false);
    QVERIFY(waitLine(QStringLiteral("PLACEHOLDER"), 20000));
    const QImage withPlaceholder(shots + QStringLiteral("/46-classroom-video-placeholder.png"));
    QVERIFY(!withPlaceholder.isNull());
    teacherA.setCamera(true);

    // The server moves the lesson to way B and back: pictures keep coming.
    const int ourFramesOnA = teacherA.framesFrom(kStudent);
    classroom.broadcast(QStringLiteral("299914"), changeAudio("2"));
    QVERIFY(waitLine(QStringLiteral("FLOWING 1"), 30000));
    QCOMPARE(sandbox.mediaRelay().memberCount("ilive_299914"), 2);
    QTRY_VERIFY_WITH_TIMEOUT(teacherB.framesFrom(kStudent) > 0, 15000);
    classroom.broadcast(QStringLiteral("299914"), changeAudio("1"));
    QVERIFY(waitLine(QStringLiteral("FLOWING 2"), 30000));
    if (!QTest::qWaitFor([&] { return teacherA.framesFrom(kStudent) > ourFramesOnA + 5; }, 15000)) {
        for (const QString &l : log().split(QLatin1Char('\n')))
            qWarning().noquote() << l;
        QFAIL(qPrintable(QStringLiteral("our pictures did not reach way A again: %1 then %2")
                             .arg(ourFramesOnA)
                             .arg(teacherA.framesFrom(kStudent))));
    }
    QVERIFY(room.waitForFinished(10000));
    QCOMPARE(room.exitCode(), 8);
    // The window loaded without a QML warning.
    for (const QString &l : QString::fromUtf8(output).split(QLatin1Char('\n')))
        QVERIFY2(!l.contains(QLatin1String("qrc:/")) && !l.contains(QLatin1String("video.qml:")), qPrintable(l));

    const QString keep = qEnvironmentVariable("KE_SCREENSHOTS_DIR");
    if (!keep.isEmpty()) {
        for (const char *name : { "45-classroom-teacher-video.png", "46-classroom-video-placeholder.png" }) {
            QFile::remove(keep + QLatin1Char('/') + name);
            QVERIFY(QFile::copy(shots + QLatin1Char('/') + name, keep + QLatin1Char('/') + name));
        }
    }
}

QTEST_MAIN(TestRoomVideo)
#include "tst_roomvideo.moc"
