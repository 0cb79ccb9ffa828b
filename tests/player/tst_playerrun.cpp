// From the schedule to the player, as a student meets it: the real
// kelostudent, signed in against the sandbox, downloads a finished lesson's
// recording and starts the real player under the name "rewindoOld", which
// replays the lesson and is driven to two moments of it.
#include <keliverecording.h>
#include <keplayercontroller.h>
#include <lessonservice.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <kedeployment.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

class TestPlayerRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void recordedLessonOpensThePlayer();
    void liveRoomRecordingIsFetched_data();
    void liveRoomRecordingIsFetched();

private:
    TestEnv m_env;
    SandboxServer m_sandbox;
};

void TestPlayerRun::initTestCase()
{
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    for (const char *program : { "kelostudent", "rewindoOld" })
        QVERIFY2(QFile::copy(TestEnv::binDir() + "/" + program, m_env.appDir() + "/" + program), program);
}

void TestPlayerRun::recordedLessonOpensThePlayer()
{
    // Today's finished lesson whose recording plays in the one-to-one player.
    LessonService::Lesson lesson;
    for (const LessonService::Lesson &l : m_sandbox.lessons().lessons())
        if (!lesson.lessonId && l.lessonStatus == 1 && l.hasRecord == 1 && l.processingMethord == 0
            && l.start.date() == QDate::currentDate())
            lesson = l;
    QVERIFY(lesson.lessonId);

    QFile source(TestEnv::sourceDir() + "/tests/player/playerrun.qml");
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QString result = m_env.home() + "/player-result.json";
    const QString shots = qEnvironmentVariable("KE_PLAYER_SHOTS"); // docs pictures, when asked for
    const QString script = m_env.writeFile("script.qml",
        QString::fromUtf8(source.readAll()).arg(QString::number(lesson.lessonId), result, shots).toUtf8());

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_env.home());
    env.insert("KE_AUTOMATION", script);
    env.insert("QML_XHR_ALLOW_FILE_WRITE", "1");
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(m_env.home());
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(m_env.appDir() + "/kelostudent", QStringList());
    QVERIFY(client.waitForStarted());
    const bool ended = client.waitForFinished(90000);
    if (!ended) {
        client.kill();
        client.waitForFinished();
    }
    const QByteArray out = client.readAll();
    if (!ended || client.exitCode() != 0)
        qWarning().noquote() << QString::fromUtf8(out.right(6000));
    QVERIFY(ended);
    QCOMPARE(client.exitCode(), 0);
    QVERIFY2(!out.contains("qrc:/") && !out.contains("script.qml:"), "a QML warning");

    // The client showed the download of the three pieces, the two voices
    // counted as they came, then closed it.
    QFile clientFile(result + ".client");
    QVERIFY2(clientFile.open(QIODevice::ReadOnly), "the client wrote no result");
    const QJsonObject download = QJsonDocument::fromJson(clientFile.readAll()).object();
    QVERIFY(download.value("shown").toBool());
    QCOMPARE(download.value("max").toInt(), 3);
    QCOMPARE(download.value("values").toArray().last().toInt(), 3);
    QVERIFY(download.value("values").toArray().contains(2));

    QFile file(result);
    QVERIFY2(file.open(QIODevice::ReadOnly), "the player wrote no result");
    const QJsonObject seen = QJsonDocument::fromJson(file.readAll()).object();
    qInfo().noquote() << QJsonDocument(seen).toJson(QJsonDocument::Compact);

    QVERIFY(seen.value("title").toString().startsWith(QStringLiteral("【编号%1】").arg(lesson.lessonId)));
    QVERIFY(seen.value("playingAtStart").toBool());
    // The trail and both voice pieces arrived; a machine without sound plays silent.
    QVERIFY2(!seen.value("notice").toString().contains("缺少"), qPrintable(seen.value("notice").toString()));
    QVERIFY(seen.value("commands").toInt() > 40);
    QVERIFY(qAbs(seen.value("duration").toInt() - 180000) < 3000);

    // 0:40 on the first courseware page, 1:40 on the second, as the lesson went.
    const QJsonObject at40 = seen.value("at40").toObject(), at100 = seen.value("at100").toObject();
    QCOMPARE(at40.value("position").toInt(), 40000);
    QCOMPARE(at40.value("page").toInt(), 2);
    QCOMPARE(at40.value("pages").toInt(), 4);
    QVERIFY(at40.value("background").toString().endsWith("/demo/courseware/1.png"));
    QCOMPARE(at100.value("position").toInt(), 100000);
    QCOMPARE(at100.value("page").toInt(), 3);
    QVERIFY(at100.value("background").toString().endsWith("/demo/courseware/2.png"));
    QVERIFY(at100.value("applied").toInt() > at40.value("applied").toInt());
    // Played from 0:10 at twice the speed.
    QCOMPARE(seen.value("speed").toDouble(), 2.0);
    QVERIFY(seen.value("played").toObject().value("position").toInt() > 10000);
}

void TestPlayerRun::liveRoomRecordingIsFetched_data()
{
    QTest::addColumn<QString>("roomId");
    QTest::addColumn<qint64>("number"); // what the pieces are numbered after
    LessonService::Lesson lesson;
    for (const LessonService::Lesson &l : m_sandbox.lessons().lessons())
        if (!lesson.lessonId && l.lessonStatus == 1 && l.hasRecord == 1 && l.processingMethord == 1)
            lesson = l;
    QTest::newRow("one-to-one room") << lesson.roomId << lesson.lessonId;
    LessonService::GroupLesson group;
    for (const LessonService::GroupLesson &g : m_sandbox.lessons().groupLessons())
        if (group.roomId.isEmpty() && g.start.addSecs(g.minutes * 60) < QDateTime::currentDateTime())
            group = g;
    QTest::newRow("small-class room") << group.roomId << group.roomId.section('-', -1).toLongLong();
}

void TestPlayerRun::liveRoomRecordingIsFetched()
{
    QFETCH(QString, roomId);
    QFETCH(qint64, number);
    QVERIFY(number > 0);
    // What the client passes to "rewindo" (the small-class token, percent-encoded).
    const KePlayerArgs args = KePlayerArgs::parse("rewindo",
        { QStringLiteral("appurl://?roomId=%1&userId=10086&userRole=1&nickName=林小雨&envType=&appId=%2"
                         "&appKey=%3&token=sts-10086-sandbox&appVersion=6.08.01.131")
                .arg(roomId, KeDeployment::kLiveRoomAppId, KeDeployment::kLiveRoomAppKey) });
    QCOMPARE(args.form, KePlayerArgs::LiveRoom);

    KeLiveRecording live;
    QSignalSpy done(&live, &KeLiveRecording::finished);
    live.fetch(args, m_env.appDir());
    QVERIFY(done.wait(20000));
    const KePlayerArgs got = live.playerArgs();
    QVERIFY2(live.notices().isEmpty(), qPrintable(live.notices().join(",")));
    const QString folder = m_env.home() + "/Documents/Kelo/" + roomId;
    QCOMPARE(got.trailFolder, folder);
    QCOMPARE(got.trailFile, QStringLiteral("%1.txt").arg(number * 100 + 3));
    QVERIFY(QFileInfo(folder + "/" + got.trailFile).size() > 1024);
    QVERIFY(QFileInfo::exists(QStringLiteral("%1/%2.mp3").arg(folder).arg(number * 100 + 1)));
    QVERIFY(!QFileInfo::exists(QStringLiteral("%1/%2.mp3").arg(folder).arg(number * 100 + 2)));

    // Played as a small-class recording: the whole board, both voices.
    KePlayerController player;
    player.load(got);
    QVERIFY(player.commandCount() > 40);
    QVERIFY2(!player.notice().contains("缺少"), qPrintable(player.notice()));

    // Another room has nothing; a wrong token is refused: both said.
    for (const QString &token : { QStringLiteral("sts-10086-sandbox"), QStringLiteral("stolen") }) {
        KePlayerArgs other = args;
        other.token = token;
        other.lessonId = token == "stolen" ? args.lessonId : QStringLiteral("room-1");
        live.fetch(other, m_env.appDir());
        QVERIFY(done.wait(20000));
        QCOMPARE(live.notices(), QStringList { QStringLiteral("没有找到这节课的回放") });
    }
}

QTEST_GUILESS_MAIN(TestPlayerRun)
#include "tst_playerrun.moc"
