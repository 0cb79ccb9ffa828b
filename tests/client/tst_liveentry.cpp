// The student's walk into the live classroom with the real programs: the
// client signs in and enters a lesson under way, the classroom program
// shows the teacher's moving picture, voice level and board (what was drawn
// before and what is drawn now), gets the pen and an answer to a raised hand,
// the teacher ends the lesson, the classroom ends and the client reloads its
// lessons.

#include <liveentrywalk.h>
#include <pulsedaemon.h>
#include <sandboxmediateacher.h>
#include <testenv.h>
#include <toneanalysis.h>

#include <QImage>
#include <QJsonArray>
#include <QtTest>

namespace {

// Pixels drawn on the board: opaque and not its white.
int inked(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 128 && (qRed(p) < 200 || qGreen(p) < 200 || qBlue(p) < 200))
                ++n;
        }
    }
    return n;
}

} // namespace

class TestLiveEntry : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        m_walk.reset();
        m_sound.reset();
    }
    void enterTheLiveClassroom_data();
    void enterTheLiveClassroom();
    void refusedRoomShowsWhy();

private:
    void startWalk(bool soundServer);

    TestEnv m_env;
    std::unique_ptr<PulseDaemon> m_sound;
    std::unique_ptr<LiveEntryWalk> m_walk;
};

// A fresh sandbox for every walk: the one-to-one lesson and the schedule's
// live room are the same lesson, which a walk ends. The programs run on a
// desktop with a sound server (a private PulseAudio daemon whose null sink
// is recorded) or without one.
void TestLiveEntry::startWalk(bool soundServer)
{
    if (soundServer && !PulseDaemon::installed())
        QSKIP("pulseaudio, pactl and parec are not installed (scripts/setup installs them)");
    m_sound = std::make_unique<PulseDaemon>();
    QString why;
    if (soundServer) {
        // Speakers and no microphone, as many desktops have (the classroom
        // takes the test microphone of the run configuration).
        QVERIFY2(m_sound->start(&why, false), qPrintable(why));
        QVERIFY(m_sound->startRecording());
    }
    m_sound->exportServer(soundServer ? m_sound->server() : m_sound->noServer());
    m_walk = std::make_unique<LiveEntryWalk>(m_env);
    QVERIFY2(m_walk->start(&why), qPrintable(why));
}

void TestLiveEntry::enterTheLiveClassroom_data()
{
    QTest::addColumn<int>("lesson");
    QTest::addColumn<QString>("room"); // empty: today's one-to-one lesson under way
    QTest::addColumn<bool>("soundServer");
    const QString smallClass = QString::fromLatin1(LiveEntryWalk::kSmallClassRoom);
    QTest::newRow("small class, 进入教室 on the class under way")
        << int(LiveEntryWalk::Lesson::SmallClass) << smallClass << false;
    QTest::newRow("one-to-one, through the lesson service")
        << int(LiveEntryWalk::Lesson::OneToOne) << QString() << false;
    QTest::newRow("live room, 进入教室 in the schedule") << int(LiveEntryWalk::Lesson::Schedule) << QString() << false;
    QTest::newRow("small class, on a desktop with a sound server")
        << int(LiveEntryWalk::Lesson::SmallClass) << smallClass << true;
}

void TestLiveEntry::enterTheLiveClassroom()
{
    QFETCH(int, lesson);
    QFETCH(QString, room);
    QFETCH(bool, soundServer);
    startWalk(soundServer);
    const LiveEntryWalk::Result r = m_walk->run(LiveEntryWalk::Lesson(lesson));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error + "\n" + QString::fromUtf8(r.clientOutput.right(4000))));
    // No warning of the client's own documents on the way.
    QVERIFY2(!r.clientOutput.contains("qrc:/"), r.clientOutput.right(4000).constData());

    // The classroom entered the class's room as the student and knew the teacher.
    // (The one-to-one lesson's room is the lesson, its teacher the lesson's.)
    const QString roomId = r.classroom.value("roomId").toString();
    const QString teacher
        = room.isEmpty() ? QString::number(900000000 + roomId.toLongLong() % 1000) : QStringLiteral("900000880");
    if (!room.isEmpty())
        QCOMPARE(roomId, room);
    else
        QVERIFY2(roomId.startsWith("880") && roomId.size() == 6, qPrintable(roomId));
    QCOMPARE(r.classroom.value("selfId").toString(), QString::fromLatin1(LiveEntryWalk::kStudent));
    QCOMPARE(r.classroom.value("teacherId").toString(), teacher);
    // The teacher's moving picture and voice reached the screen.
    QVERIFY(r.clickAt > 0);
    QVERIFY2(r.firstFrameAt > r.clickAt, qPrintable(QString::number(r.msToFirstFrame())));
    QVERIFY(r.classroom.value("frames").toInt() >= 10);
    QVERIFY(r.classroom.value("level").toInt() > 0);

    // The teacher handed the pen over and agreed to the raised hand.
    QVERIFY(r.classroom.value("penSeen").toBool());
    QCOMPARE(r.classroom.value("handsUp").toString(), QStringLiteral("answered"));
    const QJsonArray hands = r.room.value("handsUp").toArray();
    QVERIFY2(
        !hands.isEmpty() && hands.first().toString().contains("\"req\""), QJsonDocument(hands).toJson().constData());
    bool agreed = false;
    for (const QJsonValue &body : r.room.value("history").toArray())
        agreed = agreed || (body.toString().contains("handsUp") && body.toString().contains("\"agree\""));
    QVERIFY(agreed);

    // The room as the sandbox saw it: the student and the teacher in it, the
    // media teacher and the classroom in the media channels.
    QCOMPARE(r.room.value("teacherId").toString(), teacher);
    QVERIFY(r.room.value("online").toArray().contains(QString::fromLatin1(LiveEntryWalk::kStudent)));
    const QJsonObject media = r.room.value("media").toObject();
    QVERIFY2(media.value(QStringLiteral("KeloThSd") + roomId).toInt()
                + media.value(QStringLiteral("ilive_") + roomId).toInt()
            >= 3,
        QJsonDocument(media).toJson().constData());

    // The board: what was drawn before the student came, then more.
    const QImage history(r.boardHistory);
    const QImage live(r.boardLive);
    QVERIFY(!history.isNull() && !live.isNull());
    QVERIFY2(inked(history) > 100, qPrintable(QString::number(inked(history))));
    QVERIFY2(inked(live) > inked(history), qPrintable(QStringLiteral("%1 %2").arg(inked(history)).arg(inked(live))));

    // The teacher ended the lesson: the classroom ended and the lessons reloaded.
    QVERIFY(r.finishedByTeacher);
    QCOMPARE(r.clientExit, 0);
    qInfo("click to the teacher's first picture: %lld ms", r.msToFirstFrame());
    if (!soundServer)
        return;
    // The teacher's voice as the sound server played it: loud enough, at
    // the teacher's pitch, not our (test) microphone's.
    const QByteArray sound = m_sound->stopRecording();
    const int rate = PulseDaemon::kRate;
    QVERIFY2(ToneAnalysis::audibleSeconds(sound, rate) >= 1.0,
        qPrintable(QString::number(ToneAnalysis::audibleSeconds(sound, rate))));
    QVERIFY2(ToneAnalysis::rms(sound) > 0.01, qPrintable(QString::number(ToneAnalysis::rms(sound))));
    const double teacherTone = ToneAnalysis::powerAt(sound, rate, SandboxMediaTeacher::kToneHertz);
    const double ours = ToneAnalysis::powerAt(sound, rate, PulseDaemon::kSourceHertz);
    QVERIFY2(teacherTone > 10 * ours, qPrintable(QStringLiteral("%1 %2").arg(teacherTone).arg(ours)));
}

// The live-room service does not know the room: the classroom gives up with
// the service's reason, which the client shows, and the lessons reload.
void TestLiveEntry::refusedRoomShowsWhy()
{
    startWalk(false);
    const LiveEntryWalk::Result r = m_walk->run(LiveEntryWalk::Lesson::ScheduleRefused, 60000);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error + "\n" + QString::fromUtf8(r.clientOutput.right(4000))));
    QCOMPARE(r.message, QStringLiteral("进入教室失败：无法进入教室: 教室不存在"));
    QVERIFY2(!r.clientOutput.contains("qrc:/"), r.clientOutput.right(4000).constData());
}

QTEST_GUILESS_MAIN(TestLiveEntry)
#include "tst_liveentry.moc"
