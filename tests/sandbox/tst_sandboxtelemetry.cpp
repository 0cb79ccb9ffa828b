// The sandbox's tracking service, QoS collector and server clock: the
// reporters, pointed there by the run configuration the sandbox writes,
// deliver; what is not a record or a message is refused and not kept; the
// page shows what arrived, escaped.

#include <loguploadservice.h>
#include <sandboxserver.h>
#include <telemetryservice.h>

#include <kepingbackmanager.h>
#include <keqosmanagerforstum.h>
#include <ketelemetryconfig.h>
#include <testenv.h>

#include <httplib.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

// Slots run in the order declared against the one sandbox that initTestCase starts, so stored
// records, messages and uploads pile up across them; reportersDeliverHere expects exactly one
// record because it runs before pageEscapesWhatItShows posts another, and the later slots compare
// counts taken at their start.
class TestSandboxTelemetry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void reportersDeliverHere();
    void refusesWhatItCannotRead();
    void clockChecksTheSign();
    void logUploadChecksTheSign_data();
    void logUploadChecksTheSign();
    void pageEscapesWhatItShows();

private:
    // Supplies the application directory that the run configuration is written to and that the
    // reporters read it back from.
    TestEnv m_env;
    SandboxServer m_sandbox;
};

void TestSandboxTelemetry::initTestCase()
{
    // Drops the server's log lines so they do not mix into the test output.
    m_sandbox.setLogSink([](const std::string &) {});
    // Port 0 leaves the choice of port to the system; every later request reads it back through
    // port() or baseUrl().
    QVERIFY(m_sandbox.start(0));
    // Must come before any reporter is built: serviceUrl() and the QoS collector find the sandbox
    // only through this file in appDir.
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
}

void TestSandboxTelemetry::reportersDeliverHere()
{
    // Asked for with scheme https, the answer must still equal the sandbox's base URL plus the
    // path, so the written configuration decides the address.
    const QString trackingUrl
        = KeTelemetryConfig::serviceUrl(KeTelemetryConfig::Tracking, "https", "/buryPoint/pc", m_env.appDir());
    QCOMPARE(trackingUrl, QString::fromStdString(m_sandbox.baseUrl()) + "/buryPoint/pc");
    kelopingback::PingbackManager records(trackingUrl, KeDeviceFacts());
    records.setProductInfo("XQONLINE", "XQOnlineApp", "6.08.01.131");
    // Naming the event as a live-info event makes the record carry a liveInfo object; no live data
    // is given, so it arrives empty, as checked below.
    records.setLiveInfoEvents({ "XBKcamera" });
    // The spy is attached before posting so a quick answer cannot slip past; its first argument is
    // true when delivery succeeded.
    QSignalSpy posted(&records, &kelopingback::PingbackManager::postFinished);
    records.postRecord("XBKcamera", 1, { { "cameraStatus", "1" } });
    QVERIFY(posted.wait());
    QCOMPARE(posted.at(0).at(0).toBool(), true);

    // Each kept entry wraps the decoded record under "record"; the extra fields come back as
    // key/value objects in the order given.
    const QJsonArray kept = m_sandbox.telemetry().records();
    QCOMPARE(kept.size(), 1);
    const QJsonObject record = kept.at(0).toObject().value("record").toObject();
    QCOMPARE(record.value("baseInfo").toObject().value("eventId").toString(), QString("XBKcamera"));
    QCOMPARE(record.value("baseInfo").toObject().value("company").toString(), QString("XQONLINE"));
    QCOMPARE(record.value("liveInfo").toObject(), QJsonObject()); // present, empty
    QCOMPARE(record.value("extraInfo").toArray(),
        (QJsonArray { QJsonObject { { "key", "cameraStatus" }, { "value", "1" } } }));

    KeQosCollector::Options options;
    options.configDir = m_env.appDir();
    // A 20 ms push interval lets the queued message reach the collector well inside the spy's
    // default wait.
    options.pushIntervalMs = 20;
    KeQosManagerForStuM qos(options);
    qos.initQosManager(QString(), "stu");
    QSignalSpy clock(&qos, &KeQosManagerForStuM::clockQueried);
    qos.queryClock();
    QVERIFY(clock.wait());
    QCOMPARE(clock.at(0).at(0).toBool(), true);
    // Sandbox and collector share this machine's clock, so the measured difference stays near
    // zero; 2000 ms leaves room for a slow round trip.
    QVERIFY(qAbs(qos.getTimeDifference()) < 2000); // the same machine's clock
    // The signal is declared on KeQosCollector and reached through the manager object.
    QSignalSpy answered(&qos, &KeQosCollector::messageAnswered);
    qos.addBePushedMsg("cameraFinished", QJsonObject { { "result", "1" }, { "errMsg", "" } });
    QVERIFY(answered.wait());
    const QJsonArray messages = m_sandbox.telemetry().messages();
    QCOMPARE(messages.size(), 1);
    // Each stored message wraps the posted one under "message", with msgType and the data object
    // kept as sent.
    const QJsonObject message = messages.at(0).toObject().value("message").toObject();
    QCOMPARE(message.value("msgType").toString(), QString("cameraFinished"));
    QCOMPARE(message.value("data").toObject().value("result").toString(), QString("1"));
}

void TestSandboxTelemetry::refusesWhatItCannotRead()
{
    // Counts are taken first because earlier slots have already stored entries; only growth would
    // show a refused input being kept.
    const int records = m_sandbox.telemetry().records().size();
    const int messages = m_sandbox.telemetry().messages().size();
    httplib::Client http("127.0.0.1", m_sandbox.port());
    // A length that runs past the end is not a record.
    auto r = http.Post("/buryPoint/pc", std::string("\x0a\x7f\x01", 3), "application/octet-stream");
    QVERIFY(r);
    // The tracking path refuses with HTTP 400, while the message path below answers in the body
    // with result "fail".
    QCOMPARE(r->status, 400);
    r = http.Post("/client", "{not json", "application/json");
    QVERIFY(r);
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value("result").toString(),
        QString("fail"));
    // Well-formed JSON carrying only msgType is refused the same way as unreadable JSON.
    r = http.Post("/client", R"({"msgType":"x"})", "application/json");
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value("result").toString(),
        QString("fail"));
    QCOMPARE(m_sandbox.telemetry().records().size(), records);
    QCOMPARE(m_sandbox.telemetry().messages().size(), messages);
}

void TestSandboxTelemetry::clockChecksTheSign()
{
    httplib::Client http("127.0.0.1", m_sandbox.port());
    // The sign is the upper-case hex MD5 of exactly the pairs sent before "&sign=", here with an
    // empty token.
    const QByteArray pairs = "timestamp=20261213070000&token=";
    const QByteArray sign = QCryptographicHash::hash(pairs, QCryptographicHash::Md5).toHex().toUpper();
    auto r = http.Post("/now", (pairs + "&sign=" + sign).toStdString(), "application/x-www-form-urlencoded");
    QVERIFY(r);
    QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
    QCOMPARE(answer.value("success").toBool(), true);
    // On success, data holds the server's time in ms since the epoch; it must lie within 2 s of
    // this process's clock.
    QVERIFY(qAbs(qint64(answer.value("data").toDouble()) - QDateTime::currentMSecsSinceEpoch()) < 2000);
    // The same digits in lower case are refused, so the sign is compared case-sensitively.
    r = http.Post("/now", (pairs + "&sign=" + sign.toLower()).toStdString(), "application/x-www-form-urlencoded");
    answer = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
    QCOMPARE(answer.value("success").toBool(), false);
}

void TestSandboxTelemetry::logUploadChecksTheSign_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("goodSign");
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<bool>("taken");
    // Both the plain and the API-prefixed path take uploads; a sign over the encoded query, or a
    // body without the multipartFile part, is refused and nothing is stored.
    QTest::newRow("taken") << QByteArray("/log/logUpload") << true << true << true;
    QTest::newRow("under the API path") << QByteArray("/v2.4/log/logUpload") << true << true << true;
    QTest::newRow("wrong sign") << QByteArray("/log/logUpload") << false << true << false;
    QTest::newRow("no file part") << QByteArray("/log/logUpload") << true << false << false;
}

void TestSandboxTelemetry::logUploadChecksTheSign()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, goodSign);
    QFETCH(bool, withFile);
    QFETCH(bool, taken);
    // The sign covers the raw values; the query carries them encoded.
    const QByteArray raw = "apiVersion=2.4&appVersion=6.08.01.131&lessonId=7_stu&timestamp=20261213070000&token=a b";
    const QByteArray encoded
        = "apiVersion=2.4&appVersion=6.08.01.131&lessonId=7_stu&timestamp=20261213070000&token=a%20b";
    QByteArray sign = QCryptographicHash::hash(raw, QCryptographicHash::Md5).toHex().toUpper();
    if (!goodSign)
        sign = QCryptographicHash::hash(encoded, QCryptographicHash::Md5).toHex().toUpper();
    httplib::MultipartFormDataItems items;
    if (withFile)
        items.push_back({ "multipartFile", "2026-12-13 07:00:00 , , Line: 0, Content: x\n",
            "/app/kelostudent_2026-12-13.log", "application/octet-stream" });
    else
        items.push_back({ "other", "x", "", "" });
    // Counted before posting, since uploads from earlier rows stay in the sandbox.
    const int before = m_sandbox.logUploads().uploads().size();
    httplib::Client http("127.0.0.1", m_sandbox.port());
    const auto r = http.Post((path + "?" + encoded + "&sign=" + sign).toStdString(), items);
    QVERIFY(r);
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
    QCOMPARE(answer.value("result").toString(), taken ? QString("success") : QString("fail"));
    QCOMPARE(m_sandbox.logUploads().uploads().size(), before + (taken ? 1 : 0));
    // The JSON listing must agree with the in-process store, so both views grow together.
    const auto listing = http.Get("/sandbox/logUploads.json");
    QVERIFY(listing);
    const QJsonArray listed = QJsonDocument::fromJson(QByteArray::fromStdString(listing->body)).array();
    QCOMPARE(listed.size(), before + (taken ? 1 : 0));
    if (taken) {
        // The token comes back decoded, and the file name is kept as the part's filename.
        QCOMPARE(listed.last().toObject().value("token").toString(), QString("a b"));
        QCOMPARE(listed.last().toObject().value("fileName").toString(), QString("/app/kelostudent_2026-12-13.log"));
    }
}

void TestSandboxTelemetry::pageEscapesWhatItShows()
{
    kelopingback::PingbackManager records(
        QString::fromStdString(m_sandbox.baseUrl()) + "/buryPoint/pc", KeDeviceFacts());
    QSignalSpy posted(&records, &kelopingback::PingbackManager::postFinished);
    // An event id with markup and non-ASCII text, posted without product or live-info settings.
    records.postRecord("<b>切换</b>", 1, {});
    QVERIFY(posted.wait());
    httplib::Client http("127.0.0.1", m_sandbox.port());
    const auto r = http.Get("/sandbox/telemetry");
    QVERIFY(r);
    QCOMPARE(r->status, 200);
    // The page must show the tags as entities with the Chinese text intact, and the raw tag must
    // appear nowhere.
    QVERIFY(r->body.find("&lt;b&gt;切换&lt;/b&gt;") != std::string::npos);
    QVERIFY(r->body.find("<b>切换") == std::string::npos);
    const auto json = http.Get("/sandbox/telemetry.json");
    QVERIFY(json);
    // The JSON view of the same store lists records as an array.
    QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(json->body)).object().value("records").isArray());
}

QTEST_GUILESS_MAIN(TestSandboxTelemetry)
#include "tst_sandboxtelemetry.moc"
