#include <keroomlayout.h>
#include <singleinstance.h>

#include <accountservice.h>
#include <classroomcontentservice.h>
#include <loguploadservice.h>
#include <sandboxlaunchfiles.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QtTest>

namespace {

const QByteArray kLaunchText
    = R"({"code":-1,"data":{"endTime":"2018-03-29 22:38:00","isMiniClass":2,"lessonId":299914,"qqSign":"abcdefg",)"
      R"("socketFlag":1,"startTime":"2018-03-29 00:26:00","student":[{"headPicture":"","id":10001399,"mobileNo":"",)"
      R"("realName":"","type":"A"}],"teacher":{"headPicture":"","mobileNo":"","realName":"","teacherId":900000506},)"
      R"("title_short":"299914 演示 00:26- 22:38"},"message":"SUCCESS","result":"success"}###{"MD5Pwd":"pw",)"
      R"("address":"127.0.0.1","apiVersion":"2.4","appVersion":"6.08.01.131","id":"10001399","lessonStatus":"1",)"
      R"("port":"5122","udpPort":"5120","token":"t","userName":"xiaoming"})";

struct Run
{
    int exitCode = -1;
    bool finished = false;
    QString output;
};

} // namespace

class TestRoomview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void earlyExits_data();
    void earlyExits();
    void secondInstanceExits();
    void startsWithTheLaunchFile_data();
    void startsWithTheLaunchFile();
    void opensTheSandboxDemoLesson();
    void missingRunConfigurationEnds();
    void recordedBoardDecidesTheLayout_data();
    void recordedBoardDecidesTheLayout();

private:
    // Runs a copy of roomview from the test's application folder, where the
    // run configuration pointing at the sandbox is unless told otherwise.
    Run run(const TestEnv &env, bool withScript, bool withConfiguration = true);
    SandboxServer m_sandbox;
    QStringList m_sandboxLog;
    QMutex m_logLock;
};

void TestRoomview::initTestCase()
{
    QVERIFY(QFileInfo::exists(TestEnv::binDir() + QStringLiteral("/roomview")));
    m_sandbox.setLogSink([this](const std::string &line) {
        QMutexLocker lock(&m_logLock);
        m_sandboxLog << QString::fromStdString(line);
    });
    QVERIFY(m_sandbox.start(0));
}

Run TestRoomview::run(const TestEnv &env, bool withScript, bool withConfiguration)
{
    const QString home = env.home();
    const QString program = env.installProgram(QStringLiteral("roomview"));
    if (withConfiguration)
        m_sandbox.writeRunConfiguration(env.appDir());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.remove(QStringLiteral("KE_AUTOMATION"));
    if (withScript) {
        // The script beside this test.
        environment.insert(QStringLiteral("KE_AUTOMATION"),
            TestEnv::sourceDir() + QStringLiteral("/tests/classroom/roomview_context.qml"));
    }
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, QStringList());
    Run r;
    if (!p.waitForStarted(10000))
        return r;
    r.finished = p.waitForFinished(60000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.exitCode = p.exitCode();
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

void TestRoomview::earlyExits_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("line");
    QTest::newRow("no data folder") << "none"
                                    << "Dir: %1/Documents/Kelo/temp/ does not existed";
    QTest::newRow("no launch file") << "folder"
                                    << "File: %1/Documents/Kelo/temp/courware.ini does not existed";
    QTest::newRow("launch file cannot be opened") << "directory"
                                                  << "Open file: %1/Documents/Kelo/temp/courware.ini failed.";
    QTest::newRow("empty launch file") << "empty"
                                       << "backData.length() < 1";
}

void TestRoomview::earlyExits()
{
    QFETCH(QString, setup);
    QFETCH(QString, line);
    TestEnv env;
    const QString temp = env.home() + QStringLiteral("/Documents/Kelo/temp/");
    if (setup != QLatin1String("none"))
        QDir().mkpath(temp);
    if (setup == QLatin1String("directory"))
        QDir().mkpath(temp + QStringLiteral("courware.ini"));
    if (setup == QLatin1String("empty"))
        env.writeFile(QStringLiteral("Documents/Kelo/temp/courware.ini"), QByteArray());

    const Run r = run(env, true);
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    const QString expected = line.contains(QLatin1String("%1")) ? line.arg(env.home()) : line;
    QVERIFY2(r.output.contains(expected), qPrintable(r.output));
    QVERIFY2(!r.output.contains(QLatin1String("Begin to run")), qPrintable(r.output));
}

void TestRoomview::secondInstanceExits()
{
    TestEnv env;
    env.writeFile(QStringLiteral("Documents/Kelo/temp/courware.ini"), kLaunchText);
    // The guard of a first copy, held by this process in the same runtime folder.
    KeSingleInstance first(QStringLiteral("roomview"));
    QVERIFY(first.acquire());
    Run r = run(env, true);
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.output.contains(QLatin1String("roomview has already been running, please exit and run again.")),
        qPrintable(r.output));
    first.release();

    // Once the first copy is gone the next one starts.
    r = run(env, true);
    QCOMPARE(r.exitCode, 7);
}

void TestRoomview::startsWithTheLaunchFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("finished");
    QTest::newRow("launch file") << kLaunchText << true;
    // Bad parameters are not a start-up failure: the window opens with defaults.
    QTest::newRow("not JSON") << QByteArray("garbage") << false;
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\x00\x01###\xc3") << false;
    QTest::newRow("truncated") << kLaunchText.left(kLaunchText.size() / 2) << false;
}

void TestRoomview::startsWithTheLaunchFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, finished);
    TestEnv env;
    env.writeFile(QStringLiteral("Documents/Kelo/temp/courware.ini"), content);
    const int uploadsBefore = m_sandbox.logUploads().uploads().size();
    const Run r = run(env, true);
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 7);
    QVERIFY2(r.output.contains(QLatin1String("============================================= Begin to run roomview.")),
        qPrintable(r.output));
    // The day's log beside the program went to the log service when the
    // window closed, and was deleted.
    const QJsonArray uploads = m_sandbox.logUploads().uploads();
    QVERIFY2(uploads.size() == uploadsBefore + 1, qPrintable(r.output));
    const QString text = uploads.last().toObject().value(QLatin1String("text")).toString();
    QVERIFY2(
        text.contains(QLatin1String(" , , Line: 0, Content: ============================================= Begin to "
                                    "run roomview.")),
        qPrintable(text));
    QVERIFY(!text.contains(QLatin1String("qrc:/main.qml:"))); // warnings stay on the console
    if (finished)
        QCOMPARE(
            uploads.last().toObject().value(QLatin1String("lessonId")).toString(), QStringLiteral("299914_xiaoming"));
    QVERIFY(!QFile::exists(env.appDir() + QStringLiteral("/roomview_")
        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + ".log"));
    QVERIFY2(!r.output.contains(QLatin1String("QQmlApplicationEngine failed")), qPrintable(r.output));
    // The first document loads without a single QML warning.
    QVERIFY2(!r.output.contains(QLatin1String("qrc:/main.qml:")), qPrintable(r.output));
    QVERIFY2(!r.output.contains(QLatin1String("ReferenceError")), qPrintable(r.output));

    const int at = r.output.indexOf(QLatin1String("ROOMVIEW-CONTEXT "));
    QVERIFY2(at >= 0, qPrintable(r.output));
    const QString json = r.output.mid(at + 17).section(QLatin1Char('\n'), 0, 0);
    const QJsonObject v = QJsonDocument::fromJson(json.toUtf8()).object();
    QVERIFY2(!v.isEmpty(), qPrintable(json));

    QCOMPARE(v.value("lessonIsFinished").toBool(), finished);
    QCOMPARE(v.value("currentIsOldVersion").toBool(), false);
    QCOMPARE(v.value("disibleOss").toBool(), true);
    QCOMPARE(v.value("offsetImageIsNull").toBool(), false);

    // Every layout value arrives under its name with the value for this screen.
    const int w = v.value("fullWidths").toInt(), h = v.value("fullHeights").toInt();
    QVERIFY(w > 0 && h > 0);
    QCOMPARE(v.value("windowWidth").toInt(), w);
    const auto expected = KeRoomLayout::compute(w, h, false).contextValues();
    for (const auto &e : expected) {
        if (e.second.userType() == QMetaType::Bool)
            QCOMPARE(v.value(e.first).toBool(), e.second.toBool());
        else
            QCOMPARE(v.value(e.first).toDouble(), e.second.toDouble());
    }
    if (w == 800 && h == 600) {
        // The offscreen screen: r = 550 / 9, bounded by the width: u = 50.
        QCOMPARE(v.value("fullWidth").toInt(), 800);
        QCOMPARE(v.value("fullHeight").toInt(), 450);
        QCOMPARE(v.value("fullHeightY").toInt(), 75);
    }
}

void TestRoomview::opensTheSandboxDemoLesson()
{
    // What "scripts/run roomview" does: the sandbox writes the demo lesson's
    // launch files, then the classroom opens on them.
    TestEnv env;
    QProcess sandbox;
    sandbox.setProcessChannelMode(QProcess::MergedChannels);
    sandbox.start(TestEnv::binDir() + QStringLiteral("/kelo-sandbox"),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--config-dir"), env.appDir(),
            QStringLiteral("--launch-files"), env.home() + QStringLiteral("/Documents/Kelo/temp") });
    QVERIFY(sandbox.waitForStarted(10000));
    QByteArray banner;
    QTRY_VERIFY_WITH_TIMEOUT((banner += sandbox.readAll(), banner.contains("listening on http://127.0.0.1:")), 10000);
    QVERIFY(QFile::exists(env.home() + QStringLiteral("/Documents/Kelo/temp/courware.ini")));
    QVERIFY(QFile::exists(env.home() + QStringLiteral("/Documents/Kelo/temp/miniCourware.ini")));

    const Run r = run(env, true, false);
    sandbox.terminate();
    sandbox.waitForFinished(10000);
    QCOMPARE(r.exitCode, 7);
    QVERIFY2(
        r.output.contains(QLatin1String("============m_appVersion========== 2.4 6.08.01.131")), qPrintable(r.output));
    QVERIFY2(r.output.contains(QLatin1String("\"lessonIsFinished\":false")), qPrintable(r.output));
}

void TestRoomview::missingRunConfigurationEnds()
{
    TestEnv env;
    env.writeFile(QStringLiteral("Documents/Kelo/temp/courware.ini"), kLaunchText);
    const Run r = run(env, true, false);
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 1);
    const QString path = env.appDir() + QStringLiteral("/Dezed.dll");
    QVERIFY2(r.output.contains(QStringLiteral("文件: %1, 不存在, 程序将退出.").arg(path)), qPrintable(r.output));
    QVERIFY2(r.output.contains(QStringLiteral("KeHttpClient::getRunUrl file not exist, file:  \"%1\"").arg(path)),
        qPrintable(r.output));
    QVERIFY(!r.output.contains(QLatin1String("ROOMVIEW-CONTEXT")));
}

void TestRoomview::recordedBoardDecidesTheLayout_data()
{
    QTest::addColumn<qint64>("lesson");
    QTest::addColumn<bool>("old");
    QTest::newRow("one-to-one lesson") << qint64(ClassroomContentService::kOneToOneLesson) << false;
    QTest::newRow("board of the old client") << qint64(ClassroomContentService::kOldLayoutLesson) << true;
}

// A finished one-to-one lesson: start-up fetches the recorded board once, its
// version lines decide the layout, and the window replays the same board.
void TestRoomview::recordedBoardDecidesTheLayout()
{
    QFETCH(qint64, lesson);
    QFETCH(bool, old);
    TestEnv env;
    SandboxLaunchFiles::Lesson launch;
    launch.lessonId = lesson;
    launch.smallClass = false;
    launch.lessonStatus = QStringLiteral("1");
    launch.httpHost = QString::fromStdString(m_sandbox.host());
    launch.token = QString::fromStdString(m_sandbox.accounts().issueToken());
    QVERIFY(SandboxLaunchFiles::write(env.home() + QStringLiteral("/Documents/Kelo/temp"), launch));
    const int urlsBefore = m_sandbox.content().requestCount("/v2.4/lesson/getTrailUrl");

    const Run r = run(env, true);
    QCOMPARE(r.exitCode, 7);
    QVERIFY2(!r.output.contains(QLatin1String("qrc:/main.qml:")), qPrintable(r.output));
    const int at = r.output.indexOf(QLatin1String("ROOMVIEW-CONTEXT "));
    QVERIFY2(at >= 0, qPrintable(r.output));
    const QJsonObject v
        = QJsonDocument::fromJson(r.output.mid(at + 17).section(QLatin1Char('\n'), 0, 0).toUtf8()).object();
    QCOMPARE(v.value("currentIsOldVersion").toBool(), old);
    QCOMPARE(v.value("lessonIsFinished").toBool(), true);
    const KeRoomLayout layout
        = KeRoomLayout::compute(v.value("fullWidths").toInt(), v.value("fullHeights").toInt(), old);
    for (const auto &e : layout.contextValues()) {
        if (e.second.userType() != QMetaType::Bool)
            QCOMPARE(v.value(e.first).toDouble(), e.second.toDouble());
    }
    // Asked for once: start-up and the window share it.
    QCOMPARE(m_sandbox.content().requestCount("/v2.4/lesson/getTrailUrl") - urlsBefore, 1);
    QMutexLocker lock(&m_logLock);
    QCOMPARE(m_sandboxLog.filter(QStringLiteral("GET /demo/trail/%1.txt -> 200").arg(lesson)).size(), 1);
    m_sandboxLog.clear();
}

QTEST_GUILESS_MAIN(TestRoomview)
#include "tst_roomview.moc"
