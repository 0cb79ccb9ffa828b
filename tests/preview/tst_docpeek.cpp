// The real docpeek against the sandbox, driven through the automation hook:
// start-up from the client's argument, the list screen in each state, a
// second copy, and every kind of file opened.
#include <clientrunner.h>
#include <clouddiskservice.h>
#include <kedeployment.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QtTest>

// Each slot starts the built docpeek binary as its own process against the sandbox. A QML script
// reaches it through KE_AUTOMATION; the script checks the screen, calls fail or Qt.exit, and run()
// turns the outcome into a code that the slot compares.
class TestDocpeek : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void listsTheRoomOfTheArgument();
    void listStates_data();
    void listStates();
    void secondCopyLeaves();
    void opensEachKind();

private:
    // The launch argument carries the room, the live-room app id and key, and the sandbox token;
    // envType is left empty.
    QString argument(const QString &roomId) const
    {
        return QStringLiteral("appurl://?roomId=%1&envType=&appId=%2&appKey=%3&token=%4")
            .arg(roomId, KeDeployment::kLiveRoomAppId, KeDeployment::kLiveRoomAppKey, "sts-10086-sandbox");
    }
    // Builds on the system environment and adds the display, home, script and web-engine settings
    // for one docpeek process.
    QProcessEnvironment environment(const QString &script) const;
    // Runs docpeek with the script until it ends; its exit code, -1 when it
    // hung, -2 when its documents printed a QML warning.
    int run(const QString &body, QByteArray *output = nullptr, int timeoutMs = 60000);

    TestEnv m_env;
    // One sandbox serves every slot; its request log shows which rooms docpeek asked for.
    SandboxServer m_sandbox;
};

void TestDocpeek::initTestCase()
{
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    // The run configuration for the sandbox is written into the same app folder that docpeek is
    // copied to and started from.
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    // QFile::copy does not overwrite an existing file; this runs once, in initTestCase, so the
    // copy is made once per run.
    QVERIFY(QFile::copy(TestEnv::binDir() + "/docpeek", m_env.appDir() + "/docpeek"));
}

void TestDocpeek::init()
{
    // Each slot starts with an empty request log and the default Files list, whatever the previous
    // slot set.
    m_sandbox.cloudDisk().clear();
    m_sandbox.cloudDisk().setListMode(CloudDiskService::ListMode::Files);
}

void TestDocpeek::cleanupTestCase()
{
    m_sandbox.cloudDisk().setListMode(CloudDiskService::ListMode::Files);
    m_sandbox.stop();
}

QProcessEnvironment TestDocpeek::environment(const QString &script) const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // The offscreen platform and the software Quick backend let docpeek run without a display or
    // GPU.
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("QT_QUICK_BACKEND", "software");
    // HOME points at the test's own folder, so anything docpeek writes under the home folder stays
    // inside the test environment.
    e.insert("HOME", m_env.home());
    // Holds the path of the script file that the automation hook loads.
    e.insert("KE_AUTOMATION", script);
    // The web engine's sandbox and GPU are switched off so its page process can start in a
    // headless test environment.
    e.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    e.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking");
    return e;
}

int TestDocpeek::run(const QString &body, QByteArray *output, int timeoutMs)
{
    // ClientRunner::script wraps the body and writes it to docpeek.qml; the bodies call
    // automationRoot, find, fail, waitFor and fullWidth without defining them, so the wrapping
    // supplies them.
    const QString script = m_env.writeFile("docpeek.qml", ClientRunner::script(body).toUtf8());
    QProcess docpeek;
    docpeek.setProcessEnvironment(environment(script));
    // Merged channels put warnings printed on stderr into the same output that the qrc:/ check
    // reads.
    docpeek.setProcessChannelMode(QProcess::MergedChannels);
    docpeek.start(m_env.appDir() + "/docpeek", { argument("room-880001") });
    // On a timeout the process is killed and waited for, and its last 3000 bytes are logged; the
    // -1 tells a hang apart from any exit code.
    if (!docpeek.waitForFinished(timeoutMs)) {
        docpeek.kill();
        docpeek.waitForFinished();
        qWarning().noquote() << "docpeek hung:" << QString::fromUtf8(docpeek.readAll().right(3000));
        return -1;
    }
    const QByteArray out = docpeek.readAll();
    if (output)
        *output = out;
    // The output is logged on a non-zero exit or a qrc:/ mention, so a failing slot shows the
    // script's fail message or the warning.
    if (docpeek.exitCode() != 0 || out.contains("qrc:/"))
        qWarning().noquote() << QString::fromUtf8(out.right(4000));
    // Any qrc:/ in the output overrides the exit code with -2, so a script that reached Qt.exit(0)
    // still fails when docpeek's documents printed a warning.
    return out.contains("qrc:/") ? -2 : docpeek.exitCode();
}

void TestDocpeek::listsTheRoomOfTheArgument()
{
    QByteArray output;
    // In Files mode the sandbox lists eight rows, and the script checks the second row's fields.
    // The width must equal 920 * fullWidth / 1440 within one unit; with a fullWidth of 1920, for
    // example, that is 1226.67, so anything from 1225.67 to 1227.67 passes.
    const int code = run(R"(
    Component.onCompleted: {
        if (automationRoot.title !== "学习资料") fail("title " + automationRoot.title)
        if (automationRoot.rowCount !== 8) fail("rows " + automationRoot.rowCount)
        if (find("loadingPanel").visible) fail("still loading")
        if (find("noResourceImage").visible) fail("no-resource picture over a list")
        var row = automationRoot.files.get(1)
        if (row.name !== "第二讲 通分与约分.ppt" || row.totalPage !== 8 || row.suffix !== "ppt") fail(JSON.stringify(row))
        // The window is 920 x 870 units of the screen's 16:9 area.
        if (Math.abs(automationRoot.width - 920 * fullWidth / 1440) > 1) fail("width " + automationRoot.width)
        Qt.exit(0)
    })",
        &output);
    // 0 means the script reached Qt.exit(0) without any fail call and printed no qrc:/ warning.
    QCOMPARE(code, 0);
    // The argument reached the program and the service saw its room.
    QVERIFY2(output.contains("------ 2 \"appurl://?roomId=room-880001&envType=&"), output.left(600).constData());
    const auto requests = m_sandbox.cloudDisk().listRequests();
    // Exactly one request: starting up asks for the list once.
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests.front().roomId, std::string("room-880001"));
    QCOMPARE(requests.front().token, std::string("sts-10086-sandbox"));
    QVERIFY(requests.front().accepted);
}

void TestDocpeek::listStates_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("noResource");
    // Columns: the list mode, then whether the loading panel and the no-resource picture should be
    // visible. An empty list shows the picture; an answer without data and a server error both
    // deliver no list, so the loading panel stays up.
    QTest::newRow("an empty list") << int(CloudDiskService::ListMode::Empty) << false << true;
    QTest::newRow("an answer without data") << int(CloudDiskService::ListMode::NoData) << true << false;
    QTest::newRow("a server error") << int(CloudDiskService::ListMode::ServerError) << true << false;
}

void TestDocpeek::listStates()
{
    QFETCH(int, mode);
    QFETCH(bool, loading);
    QFETCH(bool, noResource);
    m_sandbox.cloudDisk().setListMode(CloudDiskService::ListMode(mode));
    // %1 and %2 become the bare words true or false, so the QML compares booleans with !== and not
    // strings.
    const QString script = QStringLiteral(R"(
    Component.onCompleted: {
        if (automationRoot.rowCount !== 0) fail("rows " + automationRoot.rowCount)
        if (find("loadingPanel").visible !== %1) fail("loading panel")
        if (find("noResourceImage").visible !== %2) fail("no-resource picture")
        Qt.exit(0)
    })");
    // A single arg call with two strings fills %1 and %2 in one pass.
    QCOMPARE(run(script.arg(loading ? "true" : "false", noResource ? "true" : "false")), 0);
}

void TestDocpeek::secondCopyLeaves()
{
    // The first copy stays until it is ended here.
    const QString script = m_env.writeFile(
        "stay.qml", "import QtQuick 2.15\nQtObject { Component.onCompleted: console.log(\"listed\") }\n");
    // The first copy's script only logs "listed" and never exits, so the process keeps running
    // until it is killed below.
    QProcess first;
    first.setProcessEnvironment(environment(script));
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(m_env.appDir() + "/docpeek", { argument("room-1") });
    QByteArray early;
    // Reading continues until "listed" appears or 30 s pass with no output, so the second copy
    // starts only once the first is fully up.
    while (!early.contains("listed") && first.waitForReadyRead(30000))
        early += first.readAll();
    QVERIFY2(early.contains("listed"), early.constData());

    QProcess second;
    second.setProcessEnvironment(environment(script));
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(m_env.appDir() + "/docpeek", { argument("room-2") });
    // The second copy has to end on its own, normally and with code 0, after printing the
    // already-running message.
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAll().contains("docpeek has already been running, please exit and run again."));
    // The first copy is still running, so starting the second did not end it.
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
    // Only the first copy asked for its list.
    QCOMPARE(m_sandbox.cloudDisk().listRequests().size(), size_t(1));
    QCOMPARE(m_sandbox.cloudDisk().listRequests().front().roomId, std::string("room-1"));
}

void TestDocpeek::opensEachKind()
{
    // The script opens one file of each kind in a fixed order: a converting document, H5
    // courseware with its page counter and page steps, a PDF, a picture that must fit its view, a
    // video that is played, closed and resumed, and finally audio. Each step waits up to 60 s
    // through inTurn, so the whole run is given 180 s.
    const int code = run(R"(
    function row(name) {
        for (var i = 0; i < automationRoot.files.count; ++i)
            if (automationRoot.files.get(i).name === name) return automationRoot.files.get(i)
        fail("no row " + name)
    }
    // Runs the steps one after the other; each returns true when it is done.
    // A step may take long on a busy machine: the web engine starts its page
    // process for the first page.
    function inTurn(steps, i) {
        i = i || 0
        if (i < steps.length)
            waitFor(60000, function() {
                if (!steps[i][0]()) return false
                inTurn(steps, i + 1)
                return true
            }, steps[i][1])
    }
    property var web: null
    Component.onCompleted: inTurn([
        [function() {
            // A converting document opens nothing.
            automationRoot.open(row("第三讲 练习讲评.doc"))
            if (automationRoot.webView !== null || find("pictureView").visible || automationRoot.player !== null)
                fail("a converting file opened")
            // H5 courseware: the page finds the channel, takes the plan information and counts its pages.
            automationRoot.open(row("分数小游戏"))
            web = automationRoot.webView
            return true
        }, ""],
        [function() {
            if (!web.pageLoaded || web.pageCount !== 4) return false
            if (!find("pageCounter").visible || find("pageCounterText").text !== "1/4") fail("page counter")
            if (web.web.url.toString().indexOf("type=5&control=true") < 0) fail("address " + web.web.url)
            web.web.runJavaScript("document.getElementById('next').click(); document.getElementById('state').textContent",
                function(state) { if (state.indexOf("已连接") !== 0) fail("plan information: " + state) })
            return true
        }, "the courseware page never reported its pages"],
        [function() {
            if (web.pageIndex !== 2 || web.notifications.length < 3) return false
            web.hide()
            // A document: no page counter.
            automationRoot.open(row("第一讲 分数的意义.pdf"))
            if (find("pageCounter").visible) fail("page counter on a document")
            web.hide()
            automationRoot.open(row("板书照片.png"))
            return true
        }, "the page's steps never arrived"],
        [function() {
            var picture = find("picture")
            if (picture.status !== Image.Ready) return false
            if (picture.paintedWidth > picture.width + 1 || picture.paintedHeight > picture.height + 1) fail("picture not fitted")
            automationRoot.pictureView.hide()
            // Video: downloaded, paused at first, then played.
            automationRoot.open(row("分数动画.avi"))
            var player = automationRoot.player
            if (!player.visible || player.audio) fail("no video player")
            if (automationRoot.mediaLoading.visible) fail("loading after the download")
            if (player.video.playbackState === 1) fail("playing before asked")
            player.toggle()
            return true
        }, "the picture never loaded"],
        [function() {
            var player = automationRoot.player
            if (player.video.position < 1500) return false
            if (player.video.duration !== 4000) fail("duration " + player.video.duration)
            if (find("durationText").text !== "00:00:04") fail("duration text")
            player.close()
            // The same file again starts where it was left.
            automationRoot.open(row("分数动画.avi"))
            if (player.pendingSeek < 1000) fail("no saved position: " + player.pendingSeek)
            player.toggle()
            return true
        }, "the video never played"],
        [function() {
            var video = automationRoot.player.video
            if (video.position <= 0 || automationRoot.player.pendingSeek > 0) return false
            // The first position after the start is the saved one, not the beginning.
            if (video.position < 900) fail("started from " + video.position)
            automationRoot.player.close()
            // Audio shows its picture in place of the video.
            automationRoot.open(row("课文朗读.wav"))
            if (!find("audioPicture").visible) fail("no audio picture")
            automationRoot.player.toggle()
            return true
        }, "the video did not resume"],
        [function() {
            if (automationRoot.player.video.position < 500) return false
            Qt.exit(0)
            return true
        }, "the audio never played"]
    ]))",
        nullptr, 180000);
    // 0 only when every step ran and the last one called Qt.exit(0).
    QCOMPARE(code, 0);
}

QTEST_GUILESS_MAIN(TestDocpeek)
#include "tst_docpeek.moc"
