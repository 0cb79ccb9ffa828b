// Audio and video brought into the media folder before they play: one
// download per file, whole files only, and a clear failure otherwise.
#include <clouddiskservice.h>
#include <sandboxmedia.h>
#include <sandboxserver.h>
#include <scriptedhttpserver.h>
#include <testenv.h>
#include <toolbar.h>

#include <QTcpServer>
#include <QtTest>

// ToolBar saves audio and video into ToolBar::mediaFolder() under the test's home. The sandbox's
// log sink counts each media GET in m_mediaRequests, so the tests can see whether a download
// really went to the server.
class TestMediaCache : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void cacheName_data();
    void cacheName();
    void downloadsOnceThenUsesTheFile();
    void sameNameAtTwoPlacesIsTwoFiles();
    void failures_data();
    void failures();
    void folderThatCannotBeMade();
    void certificates_data();
    void certificates();

private:
    QString url(const QString &tail) const { return QString::fromStdString(m_sandbox.baseUrl()) + tail; }
    // Atomic because the log sink writes it and the test reads it; QTRY_COMPARE below polls it
    // until the count settles.
    int mediaRequests() const { return m_mediaRequests.loadAcquire(); }

    TestEnv m_env;
    SandboxServer m_sandbox;
    QAtomicInt m_mediaRequests;
};

void TestMediaCache::initTestCase()
{
    // The sink counts every logged line containing "GET /clouddisk/media/", one for each download
    // the server handled.
    m_sandbox.setLogSink([this](const std::string &line) {
        if (line.find("GET /clouddisk/media/") != std::string::npos)
            m_mediaRequests.fetchAndAddOrdered(1);
    });
    QVERIFY(m_sandbox.start(0));
}

void TestMediaCache::init()
{
    m_sandbox.cloudDisk().setMediaDelayMs(0);
    // Removing Documents means each slot starts with no cached files and no media folder; the
    // counter is reset with it.
    QDir(m_env.home() + "/Documents").removeRecursively();
    m_mediaRequests.storeRelease(0);
}

void TestMediaCache::cleanupTestCase()
{
    m_sandbox.cloudDisk().setMediaDelayMs(0);
    m_sandbox.stop();
}

void TestMediaCache::cacheName_data()
{
    // Columns: a media URL and the part of the cache name expected after its 17-character prefix.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("with a query") << "http://h/a/b/lesson.mp4?sign=1&t=2"
                                  << "lesson.mp4";
    QTest::newRow("without a query") << "http://h/a/b/reading.mp3"
                                     << "reading.mp3";
    // %, ':' and '*' each become '_', so "a%20b:c*d.wav" turns into "a_20b_c_d.wav".
    QTest::newRow("characters a file system dislikes") << "http://h/x/a%20b:c*d.wav?x"
                                                       << "a_20b_c_d.wav";
    // ".." stays as the name, but it follows the hex prefix, so the whole file name is the prefix,
    // an underscore and ".."; that is one file name and cannot refer to a parent folder.
    QTest::newRow("a segment that would climb") << "http://h/x/..?y"
                                                << "..";
    // With no last segment, only the prefix and its underscore are left.
    QTest::newRow("no segment") << "http://h/x/?y"
                                << "";
}

void TestMediaCache::cacheName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    const QString file = ToolBar::cacheFileName(url);
    // The name starts with 16 lowercase hex digits and an underscore; mid(17) skips those 17
    // characters.
    QVERIFY2(QRegularExpression("^[0-9a-f]{16}_").match(file).hasMatch(), qPrintable(file));
    QCOMPARE(file.mid(17), name);
    QVERIFY(!file.contains('/'));
    // The query does not make a new entry: a fresh signature finds the file.
    QCOMPARE(ToolBar::cacheFileName(url + (url.contains('?') ? "&again=1" : "?again=1")), file);
}

void TestMediaCache::downloadsOnceThenUsesTheFile()
{
    ToolBar bar;
    QSignalSpy loading(&bar, &ToolBar::sigLoadingAV);
    QSignalSpy done(&bar, &ToolBar::sigDowloadAVSuccess);
    QSignalSpy failed(&bar, &ToolBar::sigDowloadAVFail);
    // Documents does not exist yet: the whole path is made.
    const QString path = bar.downLoadAVCourseware(url("/clouddisk/media/9004/reading.wav?sign=5f1c"));
    QVERIFY(path.startsWith(m_env.home() + "/Documents/KELO/Media/"));
    QVERIFY(path.endsWith("_reading.wav"));
    QCOMPARE(loading.count(), 1);
    QCOMPARE(done.count(), 1);
    QCOMPARE(failed.count(), 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The expected bytes come from SandboxMedia::wav; its second argument is 330 + (9004 % 7) * 40
    // = 330 + 2 * 40 = 410.
    QCOMPARE(file.readAll(), SandboxMedia::wav(3000, 330 + (9004 % 7) * 40));
    // QTRY_COMPARE waits, because the count comes from the server's log sink and may arrive after
    // the download returns.
    QTRY_COMPARE(mediaRequests(), 1);

    // Again, and with another signature: the file at once, no signal, no request.
    QCOMPARE(bar.downLoadAVCourseware(url("/clouddisk/media/9004/reading.wav?sign=5f1c")), path);
    QCOMPARE(bar.downLoadAVCourseware(url("/clouddisk/media/9004/reading.wav?sign=77aa")), path);
    QCOMPARE(loading.count(), 1);
    QCOMPARE(done.count(), 1);
    QTRY_COMPARE(mediaRequests(), 1);
    // Only the entry is left in the folder: no temporary file.
    QCOMPARE(
        QDir(ToolBar::mediaFolder()).entryList(QDir::Files | QDir::Hidden), QStringList { QFileInfo(path).fileName() });
}

void TestMediaCache::sameNameAtTwoPlacesIsTwoFiles()
{
    ToolBar bar;
    // Same file name under two ids, 9005 and 9012: the two get different cache names, and only the
    // second holds the 9012 content.
    const QString first = bar.downLoadAVCourseware(url("/clouddisk/media/9005/lesson.avi?sign=1"));
    const QString second = bar.downLoadAVCourseware(url("/clouddisk/media/9012/lesson.avi"));
    QVERIFY(!first.isEmpty());
    QVERIFY(!second.isEmpty());
    QVERIFY(first != second);
    QFile a(first), b(second);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), SandboxMedia::avi(320, 180, 40, 10, 9012));
    QVERIFY(a.readAll() != SandboxMedia::avi(320, 180, 40, 10, 9012));
    QTRY_COMPARE(mediaRequests(), 2);
}

void TestMediaCache::failures_data()
{
    QTest::addColumn<QString>("tail");
    QTest::addColumn<int>("delayMs");
    // Rows: a media path that gets no file, a port nothing listens on, and a server that waits
    // 3000 ms against the client's 300 ms timeout.
    QTest::newRow("not found") << "/clouddisk/media/9004/reading.mp3" << 0;
    QTest::newRow("no server") << "closed" << 0;
    QTest::newRow("time-out") << "/clouddisk/media/9004/slow.wav" << 3000;
}

void TestMediaCache::failures()
{
    QFETCH(QString, tail);
    QFETCH(int, delayMs);
    m_sandbox.cloudDisk().setMediaDelayMs(delayMs);
    QString address = url(tail);
    if (tail == "closed") {
        // A port that was free a moment ago: the connection is refused.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        address = QStringLiteral("http://127.0.0.1:%1/media/a.wav").arg(server.serverPort());
        server.close();
    }
    ToolBar bar;
    // 300 ms is far below the 3000 ms delay, so the time-out row fails quickly.
    bar.setTimeoutMs(300);
    QSignalSpy loading(&bar, &ToolBar::sigLoadingAV);
    QSignalSpy done(&bar, &ToolBar::sigDowloadAVSuccess);
    QSignalSpy failed(&bar, &ToolBar::sigDowloadAVFail);
    QCOMPARE(bar.downLoadAVCourseware(address), QString());
    // The delay is reset before the checks, so a failed comparison does not leave later slots
    // slowed down.
    m_sandbox.cloudDisk().setMediaDelayMs(0);
    QCOMPARE(loading.count(), 1);
    QCOMPARE(done.count(), 0);
    QCOMPARE(failed.count(), 1);
    // Nothing is left that a later call would take for the file.
    QCOMPARE(QDir(ToolBar::mediaFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestMediaCache::folderThatCannotBeMade()
{
    // A file where the folder should be.
    m_env.writeFile("Documents/KELO", "not a folder");
    ToolBar bar;
    QSignalSpy loading(&bar, &ToolBar::sigLoadingAV);
    QSignalSpy failed(&bar, &ToolBar::sigDowloadAVFail);
    QCOMPARE(bar.downLoadAVCourseware(url("/clouddisk/media/9004/reading.wav")), QString());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(loading.count(), 0);
    QCOMPARE(mediaRequests(), 0);
}

void TestMediaCache::certificates_data()
{
    // certificateRows adds the data columns and rows, including the accepted column fetched below.
    ScriptedHttpServer::certificateRows();
}

// The media download checks the server's certificate as every other request does.
void TestMediaCache::certificates()
{
    QFETCH(bool, accepted);
    ScriptedHttpServer server;
    // Serves TLS with the certificate that belongs to the current row.
    QVERIFY(server.listenTlsForRow());
    ScriptedHttpServer::Answer media;
    media.body = SandboxMedia::wav(200);
    media.contentType = "audio/wav";
    server.setAnswer("/media/a.wav", media);
    ToolBar bar;
    // A long timeout means only the certificate decides whether the download fails.
    bar.setTimeoutMs(20000);
    QSignalSpy failed(&bar, &ToolBar::sigDowloadAVFail);
    const QString local = bar.downLoadAVCourseware(server.url("/media/a.wav"));
    // The local path is empty exactly when the row's certificate is not accepted, and failure is
    // signalled once in that case.
    QCOMPARE(local.isEmpty(), !accepted);
    QCOMPARE(failed.count(), accepted ? 0 : 1);
    // Nothing went over a connection that was refused.
    QCOMPARE(server.requests().size(), accepted ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestMediaCache)
#include "tst_mediacache.moc"
