// The long image viewport against pictures served on loopback: cache names
// and folders, the window at every kind of offset on the middle and the
// full-screen board, the order of its signals, time-outs and superseded
// downloads, and pictures too tall for JPEG.
#include <getoffsetimage.h>
#include <keoldlayout.h>

#include <classroommediaservice.h>
#include <sandboxserver.h>
#include <scriptedhttpserver.h>
#include <testenv.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QtTest>

namespace {

// Each row tells its own index: red = row % 256, green = row / 256.
QImage rowPicture(int width, int height)
{
    // Serves generated pictures from a ScriptedHttpServer on loopback and checks GetOffsetImage.
    // GetOffsetImage fetches a long picture, scales it to a board width, caches it on disk and
    // cuts a board-high window at an offset counted in board heights. rowPicture paints each row
    // with its own index, so rowOf can tell which source row a window pixel came from, returning
    // -1 for black padding. kBoards fixes a 50 x 100 middle board and an 80 x 160 full-screen
    // board, and the board height set on the viewport picks between them, as the data rows show.
    // init gives every case a fresh lesson folder and turns the old layout off, so neither cached
    // files nor layout carry over between cases.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Blue is fixed at 0x80, so no row is pure black; rowOf reserves pure black for blank
        // padding.
        std::fill(line, line + width, qRgb(y % 256, y / 256, 0x80));
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

int rowOf(const QImage &window, int y)
{
    // The middle column is sampled, and the row index decodes as red + 256 * green, so row 325 is
    // red 69, green 1.
    const QRgb c = window.pixel(window.width() / 2, y);
    if (qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 0)
        return -1; // blank
    return qRed(c) + 256 * qGreen(c);
}

// Middle board 50 x 100, full-screen board 80 x 160.
const GetOffsetImage::Boards kBoards { 100, 50, 80, 160 };

} // namespace

class TestOffsetImage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cacheNames_data();
    void cacheNames();
    void window_data();
    void window();
    void fullScreenBandsMeet();
    void signalOrderAndHeights();
    void offsetBeforeAnyPicture();
    void cachedPictureIsNotFetchedAgain();
    void layoutsHaveTheirOwnFolders();
    void failedDownloadShowsNothing_data();
    void failedDownloadShowsNothing();
    void supersededDownloadIsDropped();
    void downloadChecksCertificates_data();
    void downloadChecksCertificates();
    void tallerThanJpegIsCachedAsPng();
    void sandboxLongPicture();

private:
    QString serve(const QByteArray &path, const QImage &image, const char *format = "PNG");

    TestEnv m_env;
    ScriptedHttpServer m_http;
    // Incremented by init, so each case caches into its own lesson folder.
    int m_lesson = 0;
};

void TestOffsetImage::initTestCase()
{
    QVERIFY(m_http.listen());
}

void TestOffsetImage::init()
{
    KeOldLayout::setOld(false);
    ++m_lesson; // a fresh cache folder for each case
}

QString TestOffsetImage::serve(const QByteArray &path, const QImage &image, const char *format)
{
    ScriptedHttpServer::Answer a;
    a.body = encoded(image, format);
    // The content type is image/ followed by the format name as given, such as image/PNG or
    // image/JPG.
    a.contentType = QByteArray("image/") + format;
    m_http.setAnswer(path, a);
    return m_http.url(QString::fromLatin1(path));
}

void TestOffsetImage::cacheNames_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("name");
    // A cache name joins the last two path pieces, then adds an underscore, the width and a
    // lowercase png or jpg suffix; any other suffix, or none, becomes jpg, and a URL without two
    // usable pieces is replaced by the MD5 hex of the whole URL.
    QTest::newRow("last two pieces") << "http://h/x/y/z.png" << 820 << "yz_820.png";
    QTest::newRow("width in the name") << "http://h/x/y/z.png" << 1000 << "yz_1000.png";
    QTest::newRow("query ignored") << "http://h/b/c.JPG?Expires=1&Signature=a%2Fb" << 820 << "bc_820.jpg";
    QTest::newRow("no suffix") << "http://h/p/pic" << 820 << "ppic_820.jpg";
    QTest::newRow("other suffix") << "http://h/p/pic.webp" << 820 << "ppic_820.jpg";
    const QString hashed = QCryptographicHash::hash("http://h/dir/", QCryptographicHash::Md5).toHex();
    QTest::newRow("ends in a slash") << "http://h/dir/" << 820 << hashed + "_820.jpg";
    const QString bare = QCryptographicHash::hash("picture", QCryptographicHash::Md5).toHex();
    QTest::newRow("no slash") << "picture" << 820 << bare + "_820.jpg";
}

void TestOffsetImage::cacheNames()
{
    QFETCH(QString, url);
    QFETCH(int, width);
    QFETCH(QString, name);
    QCOMPARE(GetOffsetImage::cacheName(url, width), name);
}

void TestOffsetImage::window_data()
{
    QTest::addColumn<double>("boardHeight");
    QTest::addColumn<bool>("old");
    QTest::addColumn<int>("pictureHeight");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("imageHeight"); // current picture height after the fetch
    QTest::addColumn<int>("firstRow"); // of the long picture (middle board), -1 blank
    QTest::addColumn<int>("blankFrom"); // first blank row of the window, -1 none

    QTest::newRow("top") << 100.0 << false << 1000 << 0.0 << QSize(50, 100) << 1000.0 << 0 << -1;
    // Offsets count board heights, so 1.5 on the 100-row middle board starts at row 150; a
    // negative offset gives the same window as its magnitude.
    QTest::newRow("one and a half") << 100.0 << false << 1000 << 1.5 << QSize(50, 100) << 1000.0 << 150 << -1;
    QTest::newRow("negative") << 100.0 << false << 1000 << -1.5 << QSize(50, 100) << 1000.0 << 150 << -1;
    // 0.333 * 100 = 33.3 starts at row 33, so the start row is truncated.
    QTest::newRow("fraction") << 100.0 << false << 1000 << 0.333 << QSize(50, 100) << 1000.0 << 33 << -1;
    // At 9.5 the window starts at row 950, and the 1000 picture rows run out after 50, so window
    // rows 50 to 99 are blank; at 12 the whole window is blank.
    QTest::newRow("last rows") << 100.0 << false << 1000 << 9.5 << QSize(50, 100) << 1000.0 << 950 << 50;
    QTest::newRow("past the end") << 100.0 << false << 1000 << 12.0 << QSize(50, 100) << 1000.0 << -1 << 0;
    // A picture shorter than the board gives a window of its own height, 40, not 100.
    QTest::newRow("shorter than the board") << 100.0 << false << 40 << 0.0 << QSize(50, 40) << 40.0 << 0 << -1;
    // Old layout: height Hm * h / (w * 0.618), the board's own proportion.
    QTest::newRow("old layout") << 100.0 << true << 1000 << 0.0 << QSize(50, 100) << 3236.0 << -2 << -1;
    // Full screen: 80 wide, 1000 * 160 / 100 high, windows of 160 rows.
    QTest::newRow("full screen top") << 200.0 << false << 1000 << 0.0 << QSize(80, 160) << 1600.0 << -2 << -1;
    // At 9.9 the window starts at int(160 * 9.9) = 1584, leaving 1600 - 1584 = 16 picture rows
    // before the blank.
    QTest::newRow("full screen end") << 200.0 << false << 1000 << 9.9 << QSize(80, 160) << 1600.0 << -2 << 16;
    // A 40-row picture scales to 40 * 160 / 100 = 64 rows, which is the full-screen window's whole
    // height here.
    QTest::newRow("full screen short") << 200.0 << false << 40 << 0.0 << QSize(80, 64) << 64.0 << -2 << -1;
}

void TestOffsetImage::window()
{
    QFETCH(double, boardHeight);
    QFETCH(bool, old);
    QFETCH(int, pictureHeight);
    QFETCH(double, offset);
    QFETCH(QSize, size);
    QFETCH(double, imageHeight);
    QFETCH(int, firstRow);
    QFETCH(int, blankFrom);

    KeOldLayout::setOld(old);
    const QString url = serve("/rows/" + QByteArray::number(pictureHeight) + "/p.png", rowPicture(50, pictureHeight));
    GetOffsetImage viewport(m_env.home() + "/Documents", QString::number(m_lesson), kBoards);
    viewport.setBoardHeight(boardHeight);
    QSignalSpy shown(&viewport, &GetOffsetImage::reShowOffsetImage);
    // The URL form returns only after the fetch has ended, so the window and the signal are
    // checked without waiting.
    viewport.getOffSetImage(url, offset);

    const QImage w = viewport.windowImage();
    QCOMPARE(w.size(), size);
    QCOMPARE(shown.value(0).value(0).toInt(), size.width());
    QCOMPARE(shown.value(0).value(1).toInt(), size.height());
    QCOMPARE(viewport.currentImageHeight(), imageHeight);
    // Where rows are checked, the last picture row shown must be firstRow plus its window index,
    // for example 950 + 49 at offset 9.5.
    if (firstRow != -2) {
        QCOMPARE(rowOf(w, 0), firstRow);
        if (firstRow >= 0)
            QCOMPARE(rowOf(w, blankFrom > 0 ? blankFrom - 1 : w.height() - 1),
                firstRow + (blankFrom > 0 ? blankFrom - 1 : w.height() - 1));
    }
    // Padding, when present, must run from blankFrom to the window's end, with a picture row just
    // before it.
    if (blankFrom >= 0) {
        QCOMPARE(rowOf(w, blankFrom), -1);
        QCOMPARE(rowOf(w, w.height() - 1), -1);
        if (blankFrom > 0)
            QVERIFY(rowOf(w, blankFrom - 1) != -1);
    } else {
        QVERIFY(rowOf(w, w.height() - 1) != -1);
    }

    // The offset form cuts the same window from the picture held.
    viewport.getOffSetImage(offset);
    QCOMPARE(viewport.windowImage(), w);
    QCOMPARE(viewport.currentImageHeight(), imageHeight);
}

void TestOffsetImage::fullScreenBandsMeet()
{
    // The full-screen window is cut from the picture scaled in bands; across
    // a band's edge it matches the whole picture scaled at once.
    const QImage picture = rowPicture(50, 1000);
    const QString url = serve("/bands/a/b.png", picture);
    GetOffsetImage viewport(m_env.home() + "/Documents", QString::number(m_lesson), kBoards);
    viewport.setBoardHeight(200);
    viewport.getOffSetImage(url, 0);
    QImage whole(80, 1600, QImage::Format_RGB32);
    QPainter painter(&whole);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, 80, 1600), picture, QRectF(0, 0, 50, 1000));
    painter.end();
    // Each offset starts at int(160 * offset); at 9.5 that is row 1520, so the last 80 window rows
    // lie past 1600 and are expected black. One step per channel is allowed for rounding.
    for (const double offset : { 0.0, 3.0, 6.3, 9.5 }) {
        viewport.getOffSetImage(offset);
        const QImage w = viewport.windowImage();
        const int top = int(160 * offset);
        for (int y = 0; y < w.height(); ++y) {
            const QRgb got = w.pixel(40, y);
            const QRgb want = top + y < 1600 ? whole.pixel(40, top + y) : 0u;
            if (std::abs(qRed(got) - qRed(want)) > 1 || std::abs(qGreen(got) - qGreen(want)) > 1)
                QFAIL(qPrintable(QStringLiteral("offset %1 row %2: %3 against %4")
                                     .arg(offset)
                                     .arg(y)
                                     .arg(got, 0, 16)
                                     .arg(want, 0, 16)));
        }
    }
}

void TestOffsetImage::signalOrderAndHeights()
{
    // 25 x 300 scaled to width 50 doubles the height to 600, so offset 2 covers rows 200 to 299.
    const QString url = serve("/order/a/b.png", rowPicture(25, 300)); // scaled to 50 x 600
    GetOffsetImage viewport(m_env.home() + "/Documents", QString::number(m_lesson), kBoards);
    QStringList order;
    connect(&viewport, &GetOffsetImage::reShowOffsetImage, this,
        [&order](int w, int h) { order << QStringLiteral("window %1x%2").arg(w).arg(h); });
    connect(&viewport, &GetOffsetImage::sigCurrentImageHeight, this,
        [&order](double h) { order << QStringLiteral("height %1").arg(h); });
    viewport.getOffSetImage(url, 2);
    viewport.getOffSetImage(1);
    // A fetch by URL emits the window and then the height; the offset form emits only the window.
    QCOMPARE(order, QStringList({ "window 50x100", "height 600", "window 50x100" }));
    QCOMPARE(viewport.longImage().size(), QSize(50, 600));
}

void TestOffsetImage::offsetBeforeAnyPicture()
{
    GetOffsetImage viewport(m_env.home() + "/Documents", QString::number(m_lesson), kBoards);
    QSignalSpy shown(&viewport, &GetOffsetImage::reShowOffsetImage);
    // With no picture held, the offset form still emits a 0 x 0 window, and the current height
    // reads as 100.
    viewport.getOffSetImage(1.0);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0), QVariantList({ 0, 0 }));
    QCOMPARE(viewport.currentImageHeight(), 100.0);
}

void TestOffsetImage::cachedPictureIsNotFetchedAgain()
{
    const QString url = serve("/cache/x/y.png", rowPicture(50, 500));
    const QString documents = m_env.home() + "/Documents";
    {
        GetOffsetImage first(documents, QString::number(m_lesson), kBoards);
        first.getOffSetImage(url, 0);
    }
    // With the old layout off, the picture is saved under ImageC16 in the lesson folder as
    // xy_50.png: the last two pieces plus the board width.
    const QString file = documents + QStringLiteral("/Kelo/ImageC16/%1/xy_50.png").arg(m_lesson);
    QVERIFY(QFile::exists(file));
    const int sent = m_http.requestsFor("/cache/x/y.png").size();
    QCOMPARE(sent, 1);

    GetOffsetImage second(documents, QString::number(m_lesson), kBoards);
    // Offset 3.25 on the 500-row picture starts at row 325, and it is read from the cached file
    // without a new request.
    second.getOffSetImage(url, 3.25);
    QCOMPARE(m_http.requestsFor("/cache/x/y.png").size(), sent);
    QCOMPARE(rowOf(second.windowImage(), 0), 325);
    QCOMPARE(second.currentImageHeight(), 500.0);
}

void TestOffsetImage::layoutsHaveTheirOwnFolders()
{
    const QString url = serve("/layouts/x/y.png", rowPicture(50, 500));
    const QString documents = m_env.home() + "/Documents";
    GetOffsetImage viewport(documents, QString::number(m_lesson), kBoards);
    // cacheFolder names the ImageC folder, and construction creates it, even though the newer
    // layout writes its files under ImageC16.
    QCOMPARE(viewport.cacheFolder(), documents + QStringLiteral("/Kelo/ImageC/%1/").arg(m_lesson));
    QVERIFY(QDir(viewport.cacheFolder()).exists());

    viewport.getOffSetImage(url, 0);
    QCOMPARE(viewport.currentImageHeight(), 500.0);
    KeOldLayout::setOld(true);
    viewport.getOffSetImage(url, 0);
    // Scaled for the old layout, not taken from the newer layout's cache.
    QCOMPARE(m_http.requestsFor("/layouts/x/y.png").size(), 2);
    // The old layout gives 100 * 500 / (50 * 0.618), about 1618.
    QCOMPARE(viewport.currentImageHeight(), 1618.0);
    QVERIFY(QFile::exists(documents + QStringLiteral("/Kelo/ImageC/%1/xy_50.png").arg(m_lesson)));
    QVERIFY(QFile::exists(documents + QStringLiteral("/Kelo/ImageC16/%1/xy_50.png").arg(m_lesson)));
    KeOldLayout::setOld(false);
    viewport.getOffSetImage(url, 0);
    // Switching back reads the ImageC16 copy, so no third request is sent.
    QCOMPARE(m_http.requestsFor("/layouts/x/y.png").size(), 2);
    QCOMPARE(viewport.currentImageHeight(), 500.0);
}

void TestOffsetImage::failedDownloadShowsNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("silent");
    QTest::newRow("not found") << 404 << QByteArray("missing") << false;
    QTest::newRow("not a picture") << 200 << QByteArray("<html>moved</html>") << false;
    // A silent answer never replies; the 300 ms time-out set below must end the wait well within
    // the 5 seconds checked.
    QTest::newRow("never answers") << 200 << QByteArray() << true;
}

void TestOffsetImage::failedDownloadShowsNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, silent);
    ScriptedHttpServer::Answer a;
    a.status = status;
    a.body = body;
    a.silent = silent;
    // Each row gets its own path from the data tag, for example /failing/not-found/p.png, so
    // answers from different rows do not mix.
    const QByteArray path = "/failing/" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + "/p.png";
    m_http.setAnswer(path, a);

    GetOffsetImage viewport(m_env.home() + "/Documents", QString::number(m_lesson), kBoards);
    viewport.setDownloadTimeout(300);
    QSignalSpy shown(&viewport, &GetOffsetImage::reShowOffsetImage);
    QSignalSpy height(&viewport, &GetOffsetImage::sigCurrentImageHeight);
    QElapsedTimer clock;
    clock.start();
    viewport.getOffSetImage(m_http.url(QString::fromLatin1(path)), 0);
    QVERIFY(clock.elapsed() < 5000);
    // Every failure emits one 0 x 0 window and a height of 0, and leaves no file in the cache
    // folder in use.
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0), QVariantList({ 0, 0 }));
    QCOMPARE(height.at(0).at(0).toDouble(), 0.0);
    QVERIFY(viewport.windowImage().isNull());
    QVERIFY(QDir(viewport.cacheFolderInUse()).entryList(QDir::Files).isEmpty());
}

void TestOffsetImage::downloadChecksCertificates_data()
{
    // The rows and their accepted column come from the server helper.
    ScriptedHttpServer::certificateRows();
}

// The picture is fetched over TLS only from a server whose certificate holds.
void TestOffsetImage::downloadChecksCertificates()
{
    QFETCH(bool, accepted);
    ScriptedHttpServer server;
    QVERIFY(server.listenTlsForRow());
    ScriptedHttpServer::Answer a;
    a.body = encoded(rowPicture(50, 300), "PNG");
    a.contentType = "image/png";
    server.setAnswer("/tls/p.png", a);
    GetOffsetImage viewport(m_env.home() + "/Documents", QString::number(m_lesson), kBoards);
    viewport.setBoardHeight(100);
    viewport.getOffSetImage(server.url("/tls/p.png"), 0);
    QCOMPARE(viewport.windowImage().isNull(), !accepted);
    // When the certificate is refused, the server records no request for the picture.
    QCOMPARE(server.requests().size(), accepted ? 1 : 0);
}

void TestOffsetImage::supersededDownloadIsDropped()
{
    ScriptedHttpServer::Answer slow;
    slow.body = encoded(rowPicture(50, 300), "PNG");
    slow.contentType = "image/png";
    slow.delayMs = 600;
    m_http.setAnswer("/slow/a/first.png", slow);
    const QString second = serve("/fast/a/second.png", rowPicture(50, 700));

    GetOffsetImage viewport(m_env.home() + "/Documents", QString::number(m_lesson), kBoards);
    QSignalSpy shown(&viewport, &GetOffsetImage::reShowOffsetImage);
    QSignalSpy height(&viewport, &GetOffsetImage::sigCurrentImageHeight);
    // The second picture is asked for while the first still downloads.
    QTimer::singleShot(50, &viewport, [&] { viewport.getOffSetImage(second, 0); });
    viewport.getOffSetImage(m_http.url("/slow/a/first.png"), 0);

    QCOMPARE(shown.count(), 1);
    QCOMPARE(height.count(), 1);
    QCOMPARE(height.at(0).at(0).toDouble(), 700.0);
    QCOMPARE(viewport.longImage().height(), 700);
    QCOMPARE(viewport.currentImageHeight(), 700.0);
}

void TestOffsetImage::tallerThanJpegIsCachedAsPng()
{
    // 2 x 4000 scaled to a width of 33: 66000 rows, more than JPEG holds.
    const GetOffsetImage::Boards boards { 100, 33, 40, 120 };
    const QString url = serve("/tall/a/b.jpg", rowPicture(2, 4000), "JPG");
    const QString documents = m_env.home() + "/Documents";
    {
        GetOffsetImage viewport(documents, QString::number(m_lesson), boards);
        // 4000 rows scaled by 33 / 2 give 66000 rows, so offset 650 on the 100-row board starts at
        // row 65000, still inside the picture.
        viewport.getOffSetImage(url, 650);
        QCOMPARE(viewport.currentImageHeight(), 66000.0);
        QCOMPARE(viewport.windowImage().size(), QSize(33, 100));
    }
    const QString folder = documents + QStringLiteral("/Kelo/ImageC16/%1/").arg(m_lesson);
    // The URL ends in .jpg, yet the file is kept as ab_33.png rather than the jpg name the suffix
    // rule would give.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList("ab_33.png"));
    QCOMPARE(QImage(folder + "ab_33.png").size(), QSize(33, 66000));

    GetOffsetImage again(documents, QString::number(m_lesson), boards);
    again.getOffSetImage(url, 0);
    // The second viewport reads the png copy, so the server has still seen only one request.
    QCOMPARE(m_http.requestsFor("/tall/a/b.jpg").size(), 1);
    QCOMPARE(again.currentImageHeight(), 66000.0);
}

void TestOffsetImage::sandboxLongPicture()
{
    SandboxServer sandbox;
    sandbox.setLogSink([](const std::string &) {});
    QVERIFY(sandbox.start(0));
    const QString url = QString::fromStdString(sandbox.baseUrl()) + "/demo/long/4000.png";
    const GetOffsetImage::Boards boards { 500, 800, 1200, 750 };
    GetOffsetImage viewport(m_env.home() + "/Documents", QString::number(m_lesson), boards);
    viewport.getOffSetImage(url, 0);
    // The sandbox picture is scaled to the 800-wide middle board, so its height becomes 4000 * 800
    // divided by the service's long-picture width.
    QCOMPARE(viewport.currentImageHeight(), 4000.0 * 800 / ClassroomMediaService::kLongWidth);
    QCOMPARE(viewport.windowImage().size(), QSize(800, 500));
    // Board height 750 selects the 1200 x 750 full-screen window, cut from the picture already
    // held.
    viewport.setBoardHeight(750);
    viewport.getOffSetImage(2.0);
    QCOMPARE(viewport.windowImage().size(), QSize(1200, 750));
    QVERIFY(viewport.windowImage() != QImage());
    sandbox.stop();
}

QTEST_MAIN(TestOffsetImage)
#include "tst_offsetimage.moc"
