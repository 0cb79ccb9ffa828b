#include <keroomlayout.h>
#include <singleinstance.h>

#include <accountservice.h>
#include <classroomcontentservice.h>
#include <classroommediaservice.h>
#include <classroomprobeservice.h>
#include <loguploadservice.h>
#include <sandboxclassroomserver.h>
#include <sandboxlaunchfiles.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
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
    void cleanupTestCase();
    void earlyExits_data();
    void earlyExits();
    void secondInstanceExits();
    void startsWithTheLaunchFile_data();
    void startsWithTheLaunchFile();
    void opensTheSandboxDemoLesson();
    void missingRunConfigurationEnds();
    void recordedBoardDecidesTheLayout_data();
    void recordedBoardDecidesTheLayout();
    void sentScreenshotIsAPlainPicture();
    void emoticonPanelAndWorkOrderPictures();
    void networkViewShowsGradedRoutes();
    void classroomWindowWalk();
    void roomSteersTheQuestionViews();
    void smallClassCatalogue();

private:
    // The launch files of the finished one-to-one demo lesson on this
    // test's sandbox, naming a classroom server that is not there.
    SandboxLaunchFiles::Lesson demoLesson();
    // Writes the launch files and the script of this folder named, with its
    // %HOST% filled in; returns the script's path, empty when something failed.
    QString prepare(const TestEnv &env, const SandboxLaunchFiles::Lesson &launch, const QString &scriptName,
        QByteArray scriptText = {});
    // prepare(), then runs roomview with the script and returns the JSON line
    // after the marker (exit code 8).
    QJsonObject runScript(const TestEnv &env, const SandboxLaunchFiles::Lesson &launch, const QString &scriptName,
        const QString &marker, QByteArray scriptText = {}, int exitCode = 8);
    // Starts a copy of roomview from the test's application folder, where the
    // run configuration pointing at the sandbox is unless told otherwise.
    // The script is roomview_context.qml unless another one is given.
    void start(QProcess &p, const TestEnv &env, bool withScript, bool withConfiguration = true,
        const QString &script = QString());
    // start(), and waits for the end.
    Run run(const TestEnv &env, bool withScript, bool withConfiguration = true, const QString &script = QString());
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

// The sandbox's request threads end here, while the log they write to is
// still there: a program's last requests (the log upload at its exit) may
// still be answered when the test object goes.
void TestRoomview::cleanupTestCase()
{
    m_sandbox.stop();
}

void TestRoomview::start(
    QProcess &p, const TestEnv &env, bool withScript, bool withConfiguration, const QString &script)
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
            script.isEmpty() ? TestEnv::sourceDir() + QStringLiteral("/tests/classroom/roomview_context.qml") : script);
    }
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, QStringList());
}

Run TestRoomview::run(const TestEnv &env, bool withScript, bool withConfiguration, const QString &script)
{
    QProcess p;
    start(p, env, withScript, withConfiguration, script);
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
    // The courseware window: 70% of the screen wide, 655/966 of that high.
    QCOMPARE(v.value("windowWidth").toInt(), w * 7 / 10);
    QCOMPARE(v.value("windowHeight").toInt(), (w * 7 / 10) * 655 / 966);
    QCOMPARE(v.value("windowTitle").toString(), QStringLiteral("查看课件"));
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

SandboxLaunchFiles::Lesson TestRoomview::demoLesson()
{
    SandboxLaunchFiles::Lesson launch;
    launch.lessonId = ClassroomContentService::kOneToOneLesson;
    launch.smallClass = false;
    launch.lessonStatus = QStringLiteral("1");
    launch.httpHost = QString::fromStdString(m_sandbox.host());
    launch.token = QString::fromStdString(m_sandbox.accounts().issueToken());
    return launch;
}

QString TestRoomview::prepare(
    const TestEnv &env, const SandboxLaunchFiles::Lesson &launch, const QString &scriptName, QByteArray scriptText)
{
    if (!SandboxLaunchFiles::write(env.home() + QStringLiteral("/Documents/Kelo/temp"), launch))
        return {};
    if (scriptText.isEmpty()) {
        QFile source(TestEnv::sourceDir() + QStringLiteral("/tests/classroom/") + scriptName);
        if (!source.open(QIODevice::ReadOnly))
            return {};
        scriptText = source.readAll();
    }
    return env.writeFile(scriptName, scriptText.replace("%HOST%", QByteArray::fromStdString(m_sandbox.host())));
}

QJsonObject TestRoomview::runScript(const TestEnv &env, const SandboxLaunchFiles::Lesson &launch,
    const QString &scriptName, const QString &marker, QByteArray scriptText, int exitCode)
{
    const QString script = prepare(env, launch, scriptName, scriptText);
    if (script.isEmpty())
        return {};
    const Run r = run(env, true, true, script);
    // Any warning of the window's documents fails the run.
    if (r.exitCode != exitCode || r.output.contains(QLatin1String("qrc:/"))) {
        qWarning("%s", qPrintable(r.output));
        return {};
    }
    const int at = r.output.indexOf(marker);
    return QJsonDocument::fromJson(r.output.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0).toUtf8()).object();
}

// A board screenshot comes back from the upload as a picture page: the board
// shows it as an ordinary picture, not as a window of the long picture shown
// before it, even though the room scrolls the board back to the top after it.
void TestRoomview::sentScreenshotIsAPlainPicture()
{
    TestEnv env;
    const QJsonObject v
        = runScript(env, demoLesson(), QStringLiteral("roomview_picture.qml"), QStringLiteral("ROOMVIEW-PICTURE "));
    QVERIFY(!v.isEmpty());
    QCOMPARE(v.value("source").toString(),
        QStringLiteral("http://%1/demo/courseware/2.png").arg(QString::fromStdString(m_sandbox.host())));
    QCOMPARE(v.value("ready").toBool(), true);
    QCOMPARE(v.value("longShown").toBool(), false);
    QCOMPARE(v.value("longPage").toBool(), false);
    QCOMPARE(v.value("scrollBar").toBool(), false);
    QCOMPARE(v.value("stretched").toBool(), false);
}

// The emoticon panel lists the groups in item order and sends the chosen face;
// the work-order form takes at most three picked pictures (file URLs, names
// with spaces and non-Latin letters), uploads them first and files them.
void TestRoomview::emoticonPanelAndWorkOrderPictures()
{
    TestEnv env;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(QDir().mkpath(env.home() + QStringLiteral("/pictures")));
    QVERIFY(picture.save(env.home() + QStringLiteral("/pictures/a.png")));
    QVERIFY(picture.save(env.home() + QStringLiteral("/pictures/图 b.png")));
    QFile source(TestEnv::sourceDir() + QStringLiteral("/tests/classroom/roomview_panels.qml"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray script = source.readAll().replace("%PICTURES%", (env.home() + "/pictures").toUtf8());
    const std::string workOrders = "/v2.4/tea/workorder/addWorkOrder";
    const int ordersBefore = m_sandbox.media().requestCount(workOrders);
    const size_t uploadsBefore = m_sandbox.media().uploads().size();
    const QString faces = QStringLiteral("http://%1/demo/emoticons/").arg(QString::fromStdString(m_sandbox.host()));

    const QJsonObject v = runScript(
        env, demoLesson(), QStringLiteral("roomview_panels.qml"), QStringLiteral("ROOMVIEW-PANELS "), script);
    QVERIFY(!v.isEmpty());
    QCOMPARE(v.value("panelBefore").toBool(), false);
    QCOMPARE(v.value("panelShown").toBool(), true);
    QCOMPARE(v.value("groups").toInt(), 2);
    QCOMPARE(v.value("tabs").toArray(), (QJsonArray { true, true }));
    QJsonArray first;
    QJsonArray second;
    for (int id = 1; id <= 5; ++id) {
        first << faces + QStringLiteral("1/%1").arg(id);
        second << faces + QStringLiteral("2/%1").arg(id);
    }
    QCOMPARE(v.value("firstGroup").toArray(), first);
    QCOMPARE(v.value("secondGroup").toArray(), second);
    QCOMPARE(v.value("shownFaces").toInt(), 5);
    QCOMPARE(v.value("panelAfterChoice").toBool(), false);
    QCOMPARE(v.value("faceShown").toBool(), true);
    // Shown from the lesson's copy once it is held, from the address before.
    const QString face = v.value("face").toString();
    QVERIFY2(face == faces + QStringLiteral("2/2") || face.startsWith(QLatin1String("file:///")), qPrintable(face));

    const QString folder = env.home() + QStringLiteral("/pictures/");
    QCOMPARE(v.value("formShown").toBool(), true);
    QCOMPARE(v.value("pictures").toArray(),
        (QJsonArray {
            folder + QStringLiteral("a.png"), folder + QStringLiteral("图 b.png"), folder + QStringLiteral("a.png") }));
    QCOMPARE(v.value("addShown").toBool(), false);
    QCOMPARE(v.value("formAfter").toBool(), false);
    QCOMPARE(m_sandbox.media().requestCount(workOrders) - ordersBefore, 1);
    QCOMPARE(m_sandbox.media().uploads().size() - uploadsBefore, size_t(3));
    SandboxSigning::Fields order = m_sandbox.media().received(workOrders).back();
    QCOMPARE(QString::fromStdString(order["questionType"]), QStringLiteral("网络问题"));
    QCOMPARE(QString::fromStdString(order["urgentType"]), QStringLiteral("一般"));
    const QStringList urls = QString::fromStdString(order["imgUrl"]).split(QStringLiteral("@,"));
    QCOMPARE(urls.size(), 3);
    for (const QString &url : urls)
        QVERIFY2(url.contains(QLatin1String("/demo/uploads/")), qPrintable(url));
}

// The network view over the classroom window: the service's routes measured
// from captured ping outputs, graded and coloured, the route in use ticked,
// the probe uploaded; picking another route moves the tick; the automatic
// route-change dialog's three states.
void TestRoomview::networkViewShowsGradedRoutes()
{
    TestEnv env;
    const QString routes = env.home() + QStringLiteral("/routes");
    QVERIFY(m_sandbox.probe().setCaptureFolder(routes));
    qputenv("KE_ROUTE_PING_STANDIN", routes.toUtf8());
    qputenv("KE_PING_STANDIN_DELAY_MS", "20");
    QFile source(TestEnv::sourceDir() + QStringLiteral("/tests/classroom/roomview_network.qml"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QString picture = env.home() + QStringLiteral("/network.png");
    const QByteArray script = source.readAll().replace("%SHOT%", picture.toUtf8());
    const size_t uploadsBefore = m_sandbox.probe().uploads().size();

    const QJsonObject v = runScript(
        env, demoLesson(), QStringLiteral("roomview_network.qml"), QStringLiteral("ROOMVIEW-NETWORK "), script);
    qunsetenv("KE_ROUTE_PING_STANDIN");
    qunsetenv("KE_PING_STANDIN_DELAY_MS");
    m_sandbox.probe().setCaptureFolder(QString());
    QVERIFY(!v.isEmpty());
    QCOMPARE(v.value("hiddenBefore").toBool(), true);
    QCOMPARE(v.value("refreshingAtOpen").toBool(), true);
    QCOMPARE(v.value("routes").toArray(),
        (QJsonArray { QJsonArray { "线路一:", "127.0.0.1", "优", true, "#99cc33" },
            QJsonArray { "线路二:", "127.0.0.2", "良", false, "#ff3e00" },
            QJsonArray { "线路三:", "127.0.0.3", "差", false, "#ffd200" },
            QJsonArray { "线路四:", "127.0.0.4", "差", false, "#ffd200" } }));
    QCOMPARE(v.value("level").toString(), QStringLiteral("1"));
    QCOMPARE(v.value("saved").toBool(), true);
    const QImage shot(picture);
    QVERIFY(!shot.isNull());
    const QJsonArray picked = v.value("picked").toArray();
    QCOMPARE(picked.size(), 4);
    QCOMPARE(picked.at(0).toArray().at(3).toBool(), false);
    QCOMPARE(picked.at(1).toArray().at(3).toBool(), true);
    QCOMPARE(
        v.value("changing").toArray(), (QJsonArray { true, "网络好像不太好，系统正在为您切换线路，请稍后…", false }));
    QCOMPARE(v.value("changed").toBool(), false);
    QCOMPARE(v.value("failed").toArray(), (QJsonArray { true, "您掉线了,请检查网络状态再试", true }));

    // The measurements went to the service.
    const auto uploads = m_sandbox.probe().uploads();
    QCOMPARE(uploads.size(), uploadsBefore + 1);
    const QJsonArray tests = QJsonDocument::fromJson(QByteArray::fromStdString(uploads.back().at("testList"))).array();
    QCOMPARE(tests.size(), 4);
}

// The window as a student walks it on a finished lesson, through to its close
// button: the plans, an old courseware plan and its pages, the recorded board
// over them, full screen and back, a new lesson plan with a question of each
// type, a handed-in question captured and uploaded, the answer analysis.
void TestRoomview::classroomWindowWalk()
{
    TestEnv env;
    const std::string saves = "/api/lessonPlan/saveBaseImage";
    const int savesBefore = m_sandbox.content().requestCount(saves);
    const size_t uploadsBefore = m_sandbox.media().uploads().size();
    const int logsBefore = m_sandbox.logUploads().uploads().size();
    // The room's server: the window never enters it by itself.
    QTcpServer room;
    QVERIFY(room.listen(QHostAddress::LocalHost));
    SandboxLaunchFiles::Lesson launch = demoLesson();
    launch.port = room.serverPort();
    const QJsonObject v
        = runScript(env, launch, QStringLiteral("roomview_window.qml"), QStringLiteral("ROOMVIEW-WINDOW "), {}, 0);
    QVERIFY(!v.isEmpty());
    QVERIFY(!room.waitForNewConnection(0));

    QCOMPARE(v.value("title").toString(), QStringLiteral("查看课件"));
    QCOMPARE(v.value("frameless").toBool(), true);
    const int w = v.value("screen").toArray().at(0).toInt();
    QCOMPARE(v.value("size").toArray(), (QJsonArray { w * 7 / 10, (w * 7 / 10) * 655 / 966 }));
    // Before a plan is picked: the title bar with its plan list, the media
    // and full-screen buttons, and the overlay toggle of a finished lesson.
    QCOMPARE(
        v.value("before").toArray(), (QJsonArray { "fullScreenButton", "mediaButton", "overlayToggle", "planPicker" }));
    QCOMPARE(v.value("plans").toArray(),
        (QJsonArray { "请选择讲义:-1", "分数的初步认识:7001", "分数课件:7002", "分数练习册:7003", "分数动画:7004" }));
    QCOMPARE(v.value("media").toArray(),
        (QJsonArray { "分数儿歌.mp3:2", "分数动画.mp4:3", "LECTURE.MP4:3", "第2页朗读.mp3:2" }));
    QCOMPARE(v.value("listOpened").toBool(), true);
    QCOMPARE(v.value("headerPicked").toArray(), (QJsonArray { true, 2 }));
    QCOMPARE(v.value("listAfterPick").toBool(), false);
    QCOMPARE(v.value("planName").toString(), QStringLiteral("分数课件"));

    // The courseware's pages on the board, paged by the bar: the board's
    // first page is its own blank one, the three pictures follow.
    const QJsonObject courseware = v.value("courseware").toObject();
    QCOMPARE(courseware.value("mode").toInt(), 2);
    QCOMPARE(courseware.value("total").toInt(), 4);
    QCOMPARE(courseware.value("page").toInt(), 2);
    QCOMPARE(courseware.value("areas").toArray(),
        (QJsonArray {
            "board", "exerciseBar", "bottomBar", "fullScreenButton", "mediaButton", "overlayToggle", "planPicker" }));
    QCOMPARE(v.value("secondPage").toInt(), 3);
    QCOMPARE(v.value("overlayBefore").toBool(), false);
    QCOMPARE(v.value("overlayOn").toBool(), true);
    QCOMPARE(v.value("overlayInput").toBool(), false);
    QCOMPARE(v.value("overlayOff").toBool(), false);

    const QJsonObject full = v.value("full").toObject();
    QCOMPARE(full.value("board").toArray(), full.value("expected").toArray());
    QCOMPARE(full.value("window").toArray().at(0).toInt(), 0);
    QCOMPARE(full.value("window").toArray().at(1).toInt(), 0);
    QCOMPARE(full.value("window").toArray().at(2).toInt(), w);
    QVERIFY(!full.value("areas").toArray().contains("bottomBar"));
    const QJsonObject windowed = v.value("windowed").toObject();
    QCOMPARE(windowed.value("window").toArray(), v.value("size").toArray());
    QCOMPARE(windowed.value("board").toArray(), windowed.value("expected").toArray());
    QCOMPARE(windowed.value("page").toInt(), 3);

    // The new plan: columns, the learning target first, then one question
    // of each type in its own view.
    const QJsonObject newPlan = v.value("newPlan").toObject();
    QCOMPARE(newPlan.value("mode").toInt(), 1);
    QCOMPARE(newPlan.value("columns").toInt(), 3);
    QCOMPARE(newPlan.value("areas").toArray(),
        (QJsonArray { "columnMenu", "questionArea", "exerciseBar", "fullScreenButton", "mediaButton", "overlayToggle",
            "planPicker" }));
    QStringList views;
    for (const QJsonValue &e : v.value("views").toArray())
        views << e.toObject().value("question").toString() + ':' + e.toObject().value("view").toString();
    QCOMPARE(views,
        (QStringList { "9001:SingleChoiceQuestionView", "9002:MultipleChoiceQuestionsView", "9003:JudgmentQuestionView",
            "9004:CloudFillBlankView", "9005:CloudMultipleChoice", "9006:CloudCompositeTopicView" }));
    QCOMPARE(v.value("total").toInt(), 6);
    QCOMPARE(v.value("afterLast").toInt(), 6);
    // Only the page tips reach the tip bar.
    QCOMPARE(v.value("tips").toArray(), (QJsonArray { "已经到最后一页了!", "已经到最后一页了!", "已经到第一页了!" }));

    // Handed in: captured, uploaded, saved as the question's picture, shown.
    QCOMPARE(v.value("submitting").toBool(), true);
    const QJsonObject handedIn = v.value("handedIn").toObject();
    QCOMPARE(handedIn.value("mode").toInt(), 3);
    QCOMPARE(handedIn.value("board").toBool(), true);
    QCOMPARE(handedIn.value("local").toBool(), true);
    QVERIFY(handedIn.value("areas").toArray().contains("analysisButton"));
    const QJsonObject started = handedIn.value("started").toArray().at(0).toObject();
    QCOMPARE(started.value("questionId").toString(), QStringLiteral("9001"));
    QCOMPARE(started.value("state").toInt(), 1);
    QCOMPARE(m_sandbox.content().requestCount(saves) - savesBefore, 1);
    SandboxSigning::Fields saved = m_sandbox.content().received(saves).back();
    QCOMPARE(saved["questionId"], std::string("9001"));
    QCOMPARE(saved["itemId"], std::string("8002"));
    QVERIFY(saved["baseImageUrl"].find("/demo/uploads/") != std::string::npos);
    QCOMPARE(m_sandbox.media().uploads().size() - uploadsBefore, size_t(1));
    const QImage picture = QImage::fromData(m_sandbox.media().uploads().back());
    QVERIFY(!picture.isNull());
    QCOMPARE(QString::fromStdString(saved["width"]).toInt(), picture.width());
    QCOMPARE(QString::fromStdString(saved["height"]).toInt(), picture.height());

    const QJsonObject analysis = v.value("analysis").toObject();
    QCOMPARE(analysis.value("shown").toBool(), true);
    QCOMPARE(analysis.value("answer").toString(), QStringLiteral("A"));
    // The close button ended the program, which sent its log.
    QCOMPARE(m_sandbox.logUploads().uploads().size(), logsBefore + 1);
}

// A lesson under way whose teacher steers the lesson plan from the room: the
// teacher's column, pages, answer analysis and blank page show in the
// window; the student's start and stop of an exercise reach the room; the
// teacher's word that the work is handed in brings it back as a captured
// picture, uploaded, saved and announced to the room.
void TestRoomview::roomSteersTheQuestionViews()
{
    TestEnv env;
    SandboxClassroomServer server;
    QVERIFY(server.listen());
    const QString lesson = QString::number(ClassroomContentService::kOneToOneLesson);
    server.teacherStartClass(lesson);
    const std::string saves = "/api/lessonPlan/saveBaseImage";
    const int savesBefore = m_sandbox.content().requestCount(saves);

    SandboxLaunchFiles::Lesson launch = demoLesson();
    launch.lessonStatus = QStringLiteral("0");
    launch.port = server.tcpPort();
    const QString script = prepare(env, launch, QStringLiteral("roomview_room.qml"));
    QVERIFY(!script.isEmpty());
    QProcess room;
    QByteArray output;
    connect(&room, &QProcess::readyRead, this, [&] { output += room.readAll(); });
    start(room, env, true, true, script);
    const auto cleanup = qScopeGuard([&] {
        room.kill();
        room.waitForFinished(5000);
    });
    const QByteArray marker = "ROOMVIEW-ROOM ";
    const auto states = [&] {
        QList<QJsonObject> out;
        for (const QByteArray &line : output.split('\n')) {
            const int at = line.indexOf(marker + '{');
            if (at >= 0)
                out << QJsonDocument::fromJson(line.mid(at + marker.size())).object();
        }
        return out;
    };
    const auto now = [&] {
        return states().isEmpty() ? QJsonObject() : states().constLast();
    };
    const auto showing = [&](const char *question, const char *view) {
        const QJsonObject s = now();
        return s.value("question").toString() == QLatin1String(question)
            && s.value("view").toString() == QLatin1String(view);
    };
    const auto send = [&](const QString &body) {
        server.teacherSend(lesson, body);
    };
    const auto commands = [&](const QString &name) {
        QList<QJsonObject> out;
        for (const QString &body : server.history(lesson)) {
            const QJsonObject object = QJsonDocument::fromJson(body.toUtf8()).object();
            if (object.value("command").toString() == name)
                out << object.value("content").toObject();
        }
        return out;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(output.contains(marker + "READY"), output.constData(), 20000);

    // The teacher opens the exercise column of the new plan: the window
    // picks the plan, selects the column and shows its first question.
    send(QStringLiteral(R"({"command":"column","domain":"draw","content":{"pageIndex":"1","planId":"7001",)"
                        R"("columnId":"8002"}})"));
    QTRY_VERIFY2_WITH_TIMEOUT(showing("9001", "SingleChoiceQuestionView"), output.constData(), 10000);
    QCOMPARE(now().value("plan").toString(), QStringLiteral("7001"));
    QCOMPARE(now().value("column").toString(), QStringLiteral("8002"));
    // The teacher turns to the third question, then opens and closes its
    // answer analysis.
    send(QStringLiteral(R"({"domain":"page","command":"goto","content":{"page":"3"}})"));
    QTRY_VERIFY2(showing("9003", "JudgmentQuestionView"), output.constData());
    QCOMPARE(now().value("page").toInt(), 3);
    send(QStringLiteral(R"({"command":"openAnswerParsing","domain":"control","content":{"planId":"7001",)"
                        R"("columnId":"8002","questionId":"9003","childQuestionId":""}})"));
    QTRY_COMPARE(now().value("analysis").toString(), QStringLiteral("错"));
    send(QStringLiteral(R"({"command":"closeAnswerParsing","domain":"control","content":{"planId":"7001",)"
                        R"("columnId":"8002","questionId":"9003"}})"));
    QTRY_COMPARE(now().value("analysis").toString(), QString());
    // The composite question, its analysis on the child the teacher names.
    send(QStringLiteral(R"({"domain":"page","command":"goto","content":{"page":"6"}})"));
    QTRY_VERIFY2(showing("9006", "CloudCompositeTopicView"), output.constData());
    QCOMPARE(now().value("page").toInt(), 6);
    send(QStringLiteral(R"({"command":"openAnswerParsing","domain":"control","content":{"planId":"7001",)"
                        R"("columnId":"8002","questionId":"9006","childQuestionId":"9107"}})"));
    QTRY_COMPARE(now().value("analysis").toString(), QStringLiteral("见图"));

    // A blank page: no question view, nothing kept, the board's own page.
    send(QStringLiteral(R"({"domain":"page","command":"insert","content":{"page":"6"}})"));
    QTRY_VERIFY2(showing("", ""), output.constData());
    QCOMPARE(now().value("boardShown").toBool(), true);
    QCOMPARE(now().value("analysis").toString(), QString());
    QCOMPARE(now().value("start").toString(), QString());
    QCOMPARE(now().value("picture").toString(), QString());

    // Back on the first question the student starts the exercise and stops
    // it again: both reach the room.
    send(QStringLiteral(R"({"domain":"page","command":"goto","content":{"page":"1"}})"));
    QTRY_VERIFY2(showing("9001", "SingleChoiceQuestionView"), output.constData());
    QCOMPARE(now().value("page").toInt(), 1);
    QTRY_COMPARE(commands(QStringLiteral("question")).size(), 1);
    QCOMPARE(commands(QStringLiteral("question")).at(0).value("questionId").toString(), QStringLiteral("9001"));
    QTRY_COMPARE(commands(QStringLiteral("stopQuestion")).size(), 1);
    QCOMPARE(commands(QStringLiteral("stopQuestion")).at(0).value("questionId").toString(), QStringLiteral("9001"));

    // The teacher says the work is handed in: it is fetched, captured,
    // uploaded, saved as the question's picture and announced to the room.
    send(QStringLiteral(R"({"command":"questionAnswer","domain":"draw","content":{"questionId":"9001",)"
                        R"("planId":"7001","columnId":"8002"}})"));
    QTRY_VERIFY2(now().value("started").toArray().contains(QStringLiteral("9001:1")), output.constData());
    QVERIFY(states().size() > 1);
    bool submitting = false;
    for (const QJsonObject &s : states())
        submitting = submitting || s.value("submitting").toBool();
    QVERIFY(submitting);
    QCOMPARE(now().value("submitting").toBool(), false);
    QCOMPARE(now().value("boardShown").toBool(), true);
    QCOMPARE(m_sandbox.content().requestCount(saves) - savesBefore, 1);
    QCOMPARE(m_sandbox.content().received(saves).back()["questionId"], std::string("9001"));
    QTRY_COMPARE(commands(QStringLiteral("autoPicture")).size(), 1);
    QCOMPARE(commands(QStringLiteral("autoPicture")).at(0).value("questionId").toString(), QStringLiteral("9001"));
    QVERIFY2(!output.contains("qrc:/"), output.constData());
}

// The small-class courseware view: the plans are the catalogue the client
// wrote beside the launch file ("miniCourware.ini"), not the lesson-plan
// service's; a courseware's pictures are the board's pages.
void TestRoomview::smallClassCatalogue()
{
    TestEnv env;
    SandboxLaunchFiles::Lesson launch = demoLesson();
    launch.lessonId = 299914;
    launch.smallClass = true;
    const std::string plans = "/api/lessonPlan/getLessonList";
    const int plansBefore = m_sandbox.content().requestCount(plans);
    const QJsonObject v = runScript(env, launch, QStringLiteral("roomview_mini.qml"), QStringLiteral("ROOMVIEW-MINI "));
    QVERIFY(!v.isEmpty());
    QCOMPARE(v.value("plans").toArray(), (QJsonArray { "请选择讲义:-1", "分数的认识:0" }));
    QCOMPARE(v.value("media").toArray(), (QJsonArray { "课堂朗读:2" }));
    const QJsonObject courseware = v.value("courseware").toObject();
    QCOMPARE(courseware.value("name").toString(), QStringLiteral("分数的认识"));
    QCOMPARE(courseware.value("mode").toInt(), 2);
    QCOMPARE(courseware.value("total").toInt(), 4);
    QCOMPARE(courseware.value("page").toInt(), 2);
    QCOMPARE(v.value("secondPage").toInt(), 3);
    QCOMPARE(m_sandbox.content().requestCount(plans), plansBefore);
}

QTEST_GUILESS_MAIN(TestRoomview)
#include "tst_roomview.moc"
