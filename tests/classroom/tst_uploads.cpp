// Picture uploads and board screenshots: the exact request a lesson picture
// travels in, the outcome of every kind of answer against the sandbox, the
// question-picture store, the screenshot folder's sweep, grabs and clean-up.
#include <loadinformation.h>
#include <screenshotsaveimage.h>

#include <keroomhttpclient.h>
#include <keroomsigning.h>
#include <studentdata.h>

#include <accountservice.h>
#include <classroommediaservice.h>
#include <sandboxserver.h>
#include <scriptedhttpserver.h>
#include <testenv.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>

using KeRoom::KeHttpClient;

namespace {

// Encodes a solid 8×6 image as PNG bytes in memory, so each test gets a real picture file without
// a fixture. Different colours give files with different contents.
QByteArray pngBytes(const QColor &color)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What an object reports, in order, as text.
QStringList *record(LoadInforMation &upload)
{
    // The list lives on the heap and is deleted when the upload object is destroyed. The returned
    // pointer is only valid while that upload lives. Outcomes are recorded as "ok" or "failed",
    // and text reports as "text:" followed by the text. The upload is the context object, so
    // neither lambda can run after it is gone.
    auto *events = new QStringList;
    QObject::connect(&upload, &LoadInforMation::sigUploadFileIamge, &upload,
        [events](bool ok) { *events << (ok ? QStringLiteral("ok") : QStringLiteral("failed")); });
    QObject::connect(&upload, &LoadInforMation::sigSendUrlHttp, &upload,
        [events](const QString &text) { *events << QStringLiteral("text:") + text; });
    QObject::connect(&upload, &QObject::destroyed, [events] { delete events; });
    return events;
}

// The rows of an upload outcome table: the sandbox's answer, whether the
// file can be read, whether the upload succeeds.
void outcomeRows(bool withStall)
{
    // The stall row is added only when asked for. The non-blocking upload has no time-out, so a
    // stalled answer would never end that test. The unreadable row keeps the sandbox normal and
    // points the upload at a file that does not exist.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("ok");
    QTest::newRow("stored") << int(ClassroomMediaService::UploadMode::Normal) << true << true;
    QTest::newRow("refused") << int(ClassroomMediaService::UploadMode::Refuse) << true << false;
    if (withStall)
        QTest::newRow("no answer in time") << int(ClassroomMediaService::UploadMode::Stall) << true << false;
    QTest::newRow("unreadable file") << int(ClassroomMediaService::UploadMode::Normal) << false << false;
}

} // namespace

// m_env owns the temporary home folder. m_sandbox stores and serves uploads. m_scripted answers
// with fixed JSON and records every request. m_picture is a PNG whose name contains a space. Each
// config folder points KeHttpClient at one of the two servers.
class TestUploads : public QObject
{
    Q_OBJECT
public:
    // The software scene graph lets the grab test render a window without a GPU.
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private slots:
    void initTestCase();
    void init();
    void contentTypes_data();
    void contentTypes();
    void exactRequest_data();
    void exactRequest();
    void blockingOutcomes_data();
    void blockingOutcomes();
    void nonBlockingOutcomes_data();
    void nonBlockingOutcomes();
    void onlyTheLastNonBlockingUploadReports();
    void uploadedPictureIsServedBack();
    void questionPicture_data();
    void questionPicture();
    void sweepAtFirstObject();
    void grabWritesAndDeletes();

private:
    void useSandbox();
    void useScripted();

    TestEnv m_env;
    SandboxServer m_sandbox;
    ScriptedHttpServer m_scripted;
    QString m_picture;
    QString m_sandboxConfig;
    QString m_scriptedConfig;
};

// These files must exist before any ScreenshotSaveImage is built. Its one sweep per process
// happens at the first construction, and sweepAtFirstObject checks what that sweep removed and
// kept.
void TestUploads::initTestCase()
{
    // Left by an earlier run: swept when the first screenshot object is made.
    for (const char *name : { "old/a.PNG", "old/b.jpg", "old/c.jpeg", "old/deeper/d.Png", "e.jpg" })
        m_env.writeFile(QStringLiteral("Documents/Kelo/tempimages/") + name, "x");

    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_scripted.listen());
    m_sandboxConfig = m_env.home() + "/sandbox-config";
    QDir().mkpath(m_sandboxConfig);
    // The sandbox writes its own run configuration. The scripted folder below is written by hand
    // so the same client code reaches the scripted server's port instead.
    QVERIFY(m_sandbox.writeRunConfiguration(m_sandboxConfig));
    m_scriptedConfig = m_env.home() + "/scripted-config";
    QDir().mkpath(m_scriptedConfig);
    QSettings s(m_scriptedConfig + "/Dezed.dll", QSettings::IniFormat);
    s.setValue("EnvironmentType/type", 1);
    s.setValue("V2.4/formal", QStringLiteral("127.0.0.1:%1/v2.4").arg(m_scripted.port()));
    s.setValue("Study/formal", QStringLiteral("127.0.0.1:%1").arg(m_scripted.port()));
    // Writes the INI file now, before any client reads the folder.
    s.sync();

    // These request values are process-wide. The token comes from the sandbox's own accounts so
    // the sandbox accepts the uploads. The lesson and teacher ids reappear in exactRequest's
    // fields and in questionPicture's storage key.
    StudentData::RequestValues &values = StudentData::requestValues();
    values.token = QString::fromStdString(m_sandbox.accounts().issueToken());
    values.apiVersion = QStringLiteral("2.4");
    values.appVersion = QStringLiteral("6.08.01.131");
    values.lessonId = QStringLiteral("299915");
    StudentData::instance().m_teacher.m_userId = QStringLiteral("900000506");
    // The space in the file name is what exactRequest turns into a percent-escape.
    m_picture = m_env.writeFile("pictures/board shot.png", pngBytes(Qt::darkCyan));
}

// Every test starts against a normally answering sandbox, so a test that switched to the scripted
// server or to a refusing mode cannot leak into the next one.
void TestUploads::init()
{
    m_sandbox.media().setUploadMode(ClassroomMediaService::UploadMode::Normal);
    useSandbox();
}

void TestUploads::useSandbox()
{
    KeHttpClient::setConfigFolder(m_sandboxConfig);
}

void TestUploads::useScripted()
{
    KeHttpClient::setConfigFolder(m_scriptedConfig);
}

void TestUploads::contentTypes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("png") << "/t/board.png" << QByteArray("image/png");
    // The upper-case extension is passed through as written, while lower-case "jpg" and "jpeg"
    // both map to image/jpeg. A path with no extension also falls back to image/jpeg.
    QTest::newRow("upper-case JPG as it stands") << "/t/board.JPG" << QByteArray("image/JPG");
    QTest::newRow("jpg") << "/t/board.jpg" << QByteArray("image/jpeg");
    QTest::newRow("jpeg") << "/t/board.jpeg" << QByteArray("image/jpeg");
    QTest::newRow("no extension") << "/t/board" << QByteArray("image/jpeg");
}

void TestUploads::contentTypes()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, type);
    QCOMPARE(LoadInforMation::contentType(path), type);
}

void TestUploads::exactRequest_data()
{
    QTest::addColumn<bool>("blocking");
    QTest::newRow("blocking") << true;
    QTest::newRow("non-blocking") << false;
}

// Both upload entry points must produce the same request. The scripted server keeps requests
// across data rows, so the count is taken before and exactly one new request is expected.
void TestUploads::exactRequest()
{
    QFETCH(bool, blocking);
    useScripted();
    m_scripted.setJson(
        "/v2.4/file/uploadLessonImg", R"({"result":"success","message":"SUCCESS","data":{"url":"http://x/1.png"}})");
    const int before = m_scripted.requestsFor("/v2.4/file/uploadLessonImg").size();
    LoadInforMation upload;
    // The UI may hand over a space as a percent-escape.
    const QString escaped = QString(m_picture).replace(' ', "%20");
    if (blocking) {
        QCOMPARE(upload.uploadImage(escaped), QStringLiteral("http://x/1.png"));
    } else {
        QSignalSpy done(&upload, &LoadInforMation::sigUploadFileIamge);
        upload.uploadFileIamge(escaped);
        QVERIFY(done.wait(5000));
    }
    const auto requests = m_scripted.requestsFor("/v2.4/file/uploadLessonImg");
    QCOMPARE(requests.size(), before + 1);
    const ScriptedHttpServer::Request r = requests.last();

    // The signed fields travel in the address only.
    const QUrlQuery query(QUrl::fromEncoded("http://h" + r.target));
    KeRoomFields fields;
    // Everything except "sign" is a signed field. The expected key list is alphabetical and must
    // match the order keys() returns, so an added, missing or renamed field fails here.
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        if (item.first != "sign")
            fields.insert(item.first, item.second);
    }
    QCOMPARE(QStringList(fields.keys()),
        QStringList({ "apiVersion", "appVersion", "lessonId", "teacherId", "timestamp", "token", "type" }));
    QCOMPARE(fields.value("teacherId").toString(), QStringLiteral("900000506"));
    QCOMPARE(fields.value("lessonId").toString(), QStringLiteral("299915"));
    QCOMPARE(fields.value("type").toString(), QStringLiteral("TEA"));
    // The signature covers all the other fields, so it must be recomputed from exactly these
    // values.
    QCOMPARE(query.queryItemValue("sign"), KeRoomSigning::signature(KeRoomSigning::signText(fields)));

    // The body: one part, the file as it is, under its full decoded path.
    const QByteArray contentType = r.headers.value("content-type");
    QVERIFY(contentType.startsWith("multipart/form-data; boundary="));
    QByteArray boundary = contentType.mid(int(qstrlen("multipart/form-data; boundary=")));
    // A boundary may be quoted in the header; the quotes are stripped before building the expected
    // body.
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    QFile file(m_picture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The body is compared byte for byte. It has one part: Content-Type before
    // Content-Disposition, the field named "image", the full path as the file name, the unchanged
    // file bytes, then the closing boundary with its trailing "--".
    const QByteArray expected = "--" + boundary + "\r\n" + "Content-Type: image/png\r\n"
        + "Content-Disposition: form-data; name=\"image\"; filename=\"" + m_picture.toUtf8() + "\"\r\n\r\n"
        + file.readAll() + "\r\n--" + boundary + "--\r\n";
    QCOMPARE(r.body, expected);
}

void TestUploads::blockingOutcomes_data()
{
    outcomeRows(true);
}

void TestUploads::blockingOutcomes()
{
    QFETCH(int, mode);
    QFETCH(bool, readable);
    QFETCH(bool, ok);
    m_sandbox.media().setUploadMode(ClassroomMediaService::UploadMode(mode));
    // The sandbox stalls for 1500 ms, well past the 400 ms limits set below. The elapsed-time
    // check therefore shows the call gave up without waiting for the answer.
    m_sandbox.media().setStallMs(1500);
    LoadInforMation upload;
    upload.setTimeouts(400, 400);
    QStringList *events = record(upload);
    QElapsedTimer clock;
    clock.start();
    const QString url = upload.uploadImage(readable ? m_picture : m_env.home() + "/missing.png");
    QVERIFY(clock.elapsed() < 1400); // a time-out does not wait for the stalled answer
    // A success returns an address under the sandbox's upload path and reports "ok" followed by
    // that address. Every failure returns an empty string and reports "failed" with no text.
    if (ok) {
        QVERIFY(url.startsWith(QString::fromStdString(m_sandbox.baseUrl()) + "/demo/uploads/"));
        QCOMPARE(*events, QStringList({ "ok", "text:" + url }));
    } else {
        QCOMPARE(url, QString());
        QCOMPARE(*events, QStringList({ "failed" }));
    }
}

void TestUploads::nonBlockingOutcomes_data()
{
    // (It has no time limit of its own: a new upload or the window's end ends it.)
    outcomeRows(false);
}

void TestUploads::nonBlockingOutcomes()
{
    QFETCH(int, mode);
    QFETCH(bool, readable);
    QFETCH(bool, ok);
    m_sandbox.media().setUploadMode(ClassroomMediaService::UploadMode(mode));
    LoadInforMation upload;
    QStringList *events = record(upload);
    QSignalSpy done(&upload, &LoadInforMation::sigUploadFileIamge);
    upload.uploadFileIamge(readable ? m_picture : m_env.home() + "/missing.png");
    // An unreadable file fails at once with a single report. Any other outcome reports twice: the
    // outcome, then the server's text.
    QTRY_VERIFY(!events->isEmpty());
    if (!readable) {
        QCOMPARE(*events, QStringList({ "failed" }));
        return;
    }
    QTRY_COMPARE(events->size(), 2);
    if (ok) {
        QCOMPARE(events->at(0), QStringLiteral("ok"));
        // The server's answer as it came: the board takes the address from it.
        const QJsonObject answer = QJsonDocument::fromJson(events->at(1).mid(5).toUtf8()).object();
        QVERIFY(answer.value("data").toObject().value("url").toString().contains("/demo/uploads/"));
    } else {
        // A refused upload reports "failed" followed by an empty text.
        QCOMPARE(*events, QStringList({ "failed", "text:" }));
    }
    // Reported once: every reply has been handled by now.
    QTRY_VERIFY(upload.findChildren<QNetworkReply *>().isEmpty());
    QCOMPARE(done.count(), 1);
}

// Two uploads are started back to back on one object. Exactly two events are expected, both from
// the second upload; the first reply completes without emitting anything.
void TestUploads::onlyTheLastNonBlockingUploadReports()
{
    const QString second = m_env.writeFile("pictures/second.png", pngBytes(Qt::magenta));
    LoadInforMation upload;
    QStringList *events = record(upload);
    upload.uploadFileIamge(m_picture);
    upload.uploadFileIamge(second);
    QTRY_COMPARE(events->size(), 2);
    // The superseded reply has been handled too, and said nothing.
    QTRY_VERIFY(upload.findChildren<QNetworkReply *>().isEmpty());
    QCOMPARE(events->size(), 2);
    QCOMPARE(events->at(0), QStringLiteral("ok"));
    const QString url = QJsonDocument::fromJson(events->at(1).mid(5).toUtf8())
                            .object()
                            .value("data")
                            .toObject()
                            .value("url")
                            .toString();
    QVERIFY(url.endsWith(".png"));
}

// Fetching the returned address from the sandbox must give back the file's exact bytes, so the
// upload sends the picture unchanged.
void TestUploads::uploadedPictureIsServedBack()
{
    LoadInforMation upload;
    const QString url = upload.uploadImage(m_picture);
    QVERIFY(!url.isEmpty());
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QFile file(m_picture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(reply->readAll(), file.readAll());
    delete reply;
}

void TestUploads::questionPicture_data()
{
    outcomeRows(false);
}

void TestUploads::questionPicture()
{
    QFETCH(int, mode);
    QFETCH(bool, readable);
    QFETCH(bool, ok);
    m_sandbox.media().setUploadMode(ClassroomMediaService::UploadMode(mode));
    // The sandbox keeps received uploads across rows, so the count is taken first.
    const int before = m_sandbox.media().requestCount("/api/lesson/upload/image");
    LoadInforMation upload;
    const QString result = upload.uploadQuestionImgOSS(
        "7001", "8002", "3", "answer.png", readable ? m_picture : m_env.home() + "/missing.png");
    if (!ok) {
        // A failure the board retries, never an empty "success".
        QCOMPARE(result, QStringLiteral("str_Null"));
        return;
    }
    QVERIFY(result.contains("/demo/uploads/"));
    const auto received = m_sandbox.media().received("/api/lesson/upload/image");
    QCOMPARE(int(received.size()), before + 1);
    // The storage key is built as lessonPlan/baseImage/, then the lesson id 299915 from
    // initTestCase, then the first two arguments, "question", the third argument and the file
    // name.
    QCOMPARE(QString::fromStdString(received.back().at("key")),
        QStringLiteral("lessonPlan/baseImage/299915/7001/8002/question/3/answer.png"));
    // This upload carries no apiVersion field, unlike the lesson picture upload.
    QCOMPARE(int(received.back().count("apiVersion")), 0);
}

void TestUploads::sweepAtFirstObject()
{
    // The picture folder sits under the test home, so the sweep touches only files this test
    // created.
    const QString folder = m_env.home() + "/Documents/Kelo/tempimages";
    QCOMPARE(ScreenshotSaveImage::pictureFolder(), folder);
    // A file written after initTestCase is still removed. The sweep therefore happens when the
    // object is built, not at process start. This relies on no earlier slot having built a
    // ScreenshotSaveImage.
    const QString earlier = m_env.writeFile("Documents/Kelo/tempimages/later.png", "x");
    {
        ScreenshotSaveImage first;
        // PNG files in any letter case and .jpg files are removed at every depth. .jpeg files and
        // the folders themselves are kept.
        QVERIFY(!QFile::exists(earlier));
        QVERIFY(!QFile::exists(folder + "/old/a.PNG"));
        QVERIFY(!QFile::exists(folder + "/old/b.jpg"));
        QVERIFY(!QFile::exists(folder + "/old/deeper/d.Png"));
        QVERIFY(!QFile::exists(folder + "/e.jpg"));
        QVERIFY(QFile::exists(folder + "/old/c.jpeg"));
        QVERIFY(QDir(folder + "/old/deeper").exists());
    }
    // Swept once per process: a later object leaves pictures alone.
    m_env.writeFile("Documents/Kelo/tempimages/cropping.jpg", "x");
    ScreenshotSaveImage second;
    QVERIFY(QFile::exists(folder + "/cropping.jpg"));
}

void TestUploads::grabWritesAndDeletes()
{
    QQuickWindow window;
    window.resize(120, 80);
    auto *item = new QQuickItem(window.contentItem());
    item->setSize(QSizeF(120, 80));
    // The item draws nothing, so the grab is just the window's plain background at its 120×80
    // size.
    item->setFlag(QQuickItem::ItemHasContents, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ScreenshotSaveImage shots;
    QSignalSpy written(&shots, &ScreenshotSaveImage::sigSendScreenshotName);
    shots.grabImage(new QObject(&shots)); // not a visual item: nothing happens
    shots.grabImage(window.contentItem());
    // The only signal comes from the second call, so the first recorded argument is the content
    // item's screenshot path.
    QVERIFY(written.wait(5000));
    const QString screenshot = written.at(0).at(0).toString();
    QVERIFY(QFile::exists(screenshot));
    QVERIFY(screenshot.startsWith(ScreenshotSaveImage::pictureFolder() + "/"));
    QVERIFY(screenshot.endsWith(".jpg"));
    // The crop path is published as a property before any file exists at it. The page is expected
    // to write it, which the test imitates below.
    const QString crop = shots.property("tempGrabPicture").toString();
    QVERIFY(crop.startsWith(ScreenshotSaveImage::pictureFolder() + "/"));
    QVERIFY(crop != screenshot);
    QCOMPARE(QImage(screenshot).size(), QSize(120, 80));

    // Opening for writing creates the empty crop file that deleteTempImage must then remove.
    QFile(crop).open(QIODevice::WriteOnly); // the page writes the cropped part
    shots.deleteTempImage();
    QVERIFY(!QFile::exists(screenshot));
    QVERIFY(!QFile::exists(crop));
    // The property is cleared, so the second call has no recorded names and leaves other files
    // alone.
    QCOMPARE(shots.tempGrabPicture(), QString());
    // Again: nothing left to remove, nothing else touched.
    m_env.writeFile("Documents/Kelo/tempimages/other.jpg", "x");
    shots.deleteTempImage();
    QVERIFY(QFile::exists(ScreenshotSaveImage::pictureFolder() + "/other.jpg"));
}

QTEST_MAIN(TestUploads)
#include "tst_uploads.moc"
