// The live classroom's video in a lesson: the real programs of a student and a
// listener against the sandbox's services, classroom server and media relay,
// with the scripted media teacher on both routes. Both show the teacher's
// moving picture and voice level; the student's own pictures and voice reach
// the teacher, the listener's never do (on either route); the room's route changes
// (way A → B → A) keep the teacher's pictures coming. With KE_SCREENSHOTS_DIR set, the
// windows' pictures are kept there.
#include "launchtext.h"
#include "liveroomrun.h"

#include <accountservice.h>
#include <keboardformat.h>
#include <kemediaconfig.h>
#include <sandboxclassroomserver.h>
#include <sandboxmediarelay.h>
#include <sandboxmediateacher.h>
#include <sandboxserver.h>

#include <QtTest>

#include <memory>

using namespace LaunchText;

namespace {
const QString kLesson = QStringLiteral("299914");
const uint kTeacher = 900000914;
const uint kStudent = 10086;
const uint kListener = 1008607;

QString changeAudio(const char *supplier)
{
    return QStringLiteral(R"({"domain":"server","command":"changeAudio","content":{"supplier":"%1","videoType":"1"}})")
        .arg(QLatin1String(supplier));
}

// The teacher's strokes on the board: a few colours, for the pictures.
void drawSomething(SandboxClassroomServer &server)
{
    const unsigned colours[] = { 0xff0000u, 0x2f80edu, 0x27ae60u };
    for (int s = 0; s < 3; ++s) {
        QList<QPointF> points;
        for (int i = 0; i <= 30; ++i)
            points << QPointF(0.15 + 0.02 * i, 0.25 + 0.2 * s + 0.05 * std::sin(i / 3.0));
        server.teacherSend(kLesson, KeBoardFormat::trail(points, 0.006, colours[s], false));
    }
}
} // namespace

class TestLiveRoomVideo : public QObject
{
    Q_OBJECT
private slots:
    void teacherSeenStudentHeardListenerSilent();
};

void TestLiveRoomVideo::teacherSeenStudentHeardListenerSilent()
{
    TestEnv envS;
    TestEnv envL;
    SandboxServer sandbox;
    sandbox.setLogSink([](const std::string &) {});
    QVERIFY(sandbox.start(0));
    QVERIFY(sandbox.writeRunConfiguration(envS.appDir()));
    QVERIFY(sandbox.writeRunConfiguration(envL.appDir()));
    SandboxClassroomServer classroom;
    SandboxClassroomServer::Options options;
    options.teacherId = QString::number(kTeacher);
    classroom.setOptions(options);
    QVERIFY(classroom.listen(0, 0));
    classroom.teacherStartClass(kLesson);
    drawSomething(classroom);

    KeMediaConfig media;
    media.relayHost = QStringLiteral("127.0.0.1");
    media.relayPort = sandbox.mediaRelay().port();
    SandboxMediaTeacher teacherA(media, "KeloThSd" + kLesson.toStdString(), kTeacher);
    SandboxMediaTeacher teacherB(media, "ilive_" + kLesson.toStdString(), kTeacher);
    QVERIFY(teacherA.start() && teacherB.start());

    const QString keep = qEnvironmentVariable("KE_SCREENSHOTS_DIR");
    const QString shots = envS.home() + QStringLiteral("/shots");
    QVERIFY(QDir().mkpath(shots));
    const auto run
        = [&](const TestEnv &env, const QString &program, const QString &file, const QString &id, const char *role) {
              QJsonObject values = LaunchText::values(false, id, classroom.tcpPort(), classroom.udpPort());
              values.insert("token", QString::fromStdString(sandbox.accounts().issueToken()));
              return std::make_unique<LiveRoomRun>(env, program, file,
                  text(oneToOneAnswer(kLesson.toLongLong(), 1, kStudent, kTeacher), values),
                  QList<QPair<QByteArray, QByteArray>> {
                      { "%ROLE%", role }, { "%SHOTS%", keep.isEmpty() ? QByteArray() : shots.toUtf8() } },
                  QStringLiteral("liveroom_video.qml"));
          };
    const auto student = run(envS, "duoroom", "stutemp.ini", QString::number(kStudent), "student");
    const auto listener = run(envL, "auditroom", "stutempattend.ini", QString::number(kListener), "listener");
    // What the programs wrote to their logs, for a failure.
    const auto waitLine = [&](const LiveRoomRun &room, const QString &head, int ms) {
        if (QTest::qWaitFor([&] { return room.hasPrefix(head); }, ms))
            return true;
        for (const QString &l : (room.output().right(8000) + room.log()).split(QLatin1Char('\n')))
            qWarning().noquote() << l;
        return false;
    };

    // Both show the teacher's moving picture and voice level.
    QVERIFY(waitLine(*student, QStringLiteral("SHOWN"), 60000));
    QVERIFY(waitLine(*listener, QStringLiteral("SHOWN"), 60000));
    for (const LiveRoomRun *room : { student.get(), listener.get() }) {
        const QJsonObject shown = QJsonDocument::fromJson(room->line(QStringLiteral("SHOWN")).toUtf8()).object();
        QCOMPARE(shown.value("teacherId").toString(), QString::number(kTeacher));
        QVERIFY(shown.value("frames").toInt() >= 20);
        QVERIFY(shown.value("level").toInt() > 0);
    }
    // The student is seen and heard; by then the listener, in the room as
    // long, has sent nothing.
    QTRY_VERIFY_WITH_TIMEOUT(teacherA.framesFrom(kStudent) > 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(teacherA.volumeFrom(kStudent) > 0, 15000);
    QCOMPARE(teacherA.framesFrom(kListener), 0);
    QCOMPARE(teacherA.volumeFrom(kListener), -1); // nothing heard at all

    // The room moves the lesson to way B and back: the teacher's pictures go on.
    classroom.broadcast(kLesson, changeAudio("2"));
    QVERIFY(waitLine(*student, QStringLiteral("FLOWING 1"), 30000));
    QVERIFY(waitLine(*listener, QStringLiteral("FLOWING 1"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(teacherB.framesFrom(kStudent) > 0, 15000);
    QCOMPARE(teacherB.framesFrom(kListener), 0);
    QVERIFY(student->has(QStringLiteral("TIP 音视频线路已切换")));
    classroom.broadcast(kLesson, changeAudio("1"));
    QVERIFY(waitLine(*student, QStringLiteral("FLOWING 2"), 30000));
    QVERIFY(waitLine(*listener, QStringLiteral("FLOWING 2"), 30000));
    const int ours = teacherA.framesFrom(kStudent);
    QTRY_VERIFY_WITH_TIMEOUT(teacherA.framesFrom(kStudent) > ours + 5, 15000);
    QCOMPARE(teacherA.framesFrom(kListener), 0);
    QCOMPARE(teacherA.volumeFrom(kListener), -1); // nothing heard at all
    QVERIFY(student->running() && listener->running());
    QVERIFY2(student->warnings().isEmpty() && listener->warnings().isEmpty(),
        qPrintable(student->warnings() + listener->warnings()));

    if (!keep.isEmpty()) {
        const QList<QPair<QString, QString>> pictures { { QStringLiteral("student-shown.png"),
                                                            QStringLiteral("67-liveroom-student.png") },
            { QStringLiteral("listener-shown.png"), QStringLiteral("69-liveroom-listener.png") } };
        for (const auto &p : pictures) {
            QFile::remove(keep + QLatin1Char('/') + p.second);
            QVERIFY(QFile::copy(shots + QLatin1Char('/') + p.first, keep + QLatin1Char('/') + p.second));
        }
    }
}

QTEST_MAIN(TestLiveRoomVideo)
#include "tst_liveroomvideo.moc"
