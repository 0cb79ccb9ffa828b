// The collector queue: one message at a time, what becomes of a message the
// collector refuses or cannot take, the local buffer, and the server clock.

#include <kepingbackmanager.h>
#include <keqosmanager.h>
#include <keqosmanagerforstum.h>
#include <scriptedhttpserver.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Request bodies arrive as bytes; text that is not a JSON object gives an empty object.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestQosQueue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void sendsOneAtATime();
    void answers_data();
    void answers();
    void notFoundSeriesStopsReporting();
    void localBuffer();
    void pushAddressFromRunConfiguration();
    void clockOffset();
    void clockNeverBlocks();
    void joinMicIdsDiffer();

private:
    // The default of three sends matches the "sends" column of answers_data.
    KeQosCollector::Options options(int maxSends = 3) const;

    // Both are recreated by init() before each test function. Tests call init() again midway for a
    // fresh server and directory, which destroys the old ones.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedHttpServer> m_server;
};

void TestQosQueue::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestQosQueue::init()
{
    // A fresh directory, so no buffer or config file from an earlier test is read.
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<ScriptedHttpServer>();
    QVERIFY(m_server->listen());
    // By default every collector message is answered with success.
    m_server->setJson("/client", R"({"result":"success"})");
}

KeQosCollector::Options TestQosQueue::options(int maxSends) const
{
    KeQosCollector::Options o;
    o.configDir = m_dir->path();
    o.pushUrl = m_server->url("/client");
    // A 20 ms interval keeps resends quick enough for QTRY's default timeout.
    o.pushIntervalMs = 20;
    o.maxSends = maxSends;
    return o;
}

void TestQosQueue::sendsOneAtATime()
{
    // With each answer delayed 100 ms, a queue that did not wait would deliver a second request
    // before the first answer.
    ScriptedHttpServer::Answer slow;
    slow.body = R"({"result":"success"})";
    slow.delayMs = 100;
    m_server->setAnswer("/client", slow);
    KeQosManagerForStuM qos(options());
    qos.initQosManager(QString(), "stu");
    QSignalSpy answered(&qos, &KeQosCollector::messageAnswered);
    QList<int> answeredWhenReceived;
    // Records how many answers had been seen when each request arrived. Waiting one at a time
    // gives 0, 1, 2.
    connect(
        m_server.get(), &ScriptedHttpServer::requestReceived, this, [&] { answeredWhenReceived << answered.count(); });

    for (int i = 0; i < 3; ++i)
        qos.addBePushedMsg("enterClassroom", QJsonObject { { "lessonId", QString::number(i) } });
    // All three are queued at once, before anything is sent.
    QCOMPARE(qos.queuedCount(), 3);
    QTRY_COMPARE(answered.count(), 3);
    // Each message left only after the answer to the one before.
    QCOMPARE(answeredWhenReceived, (QList<int> { 0, 1, 2 }));
    const QList<ScriptedHttpServer::Request> sent = m_server->requestsFor("/client");
    for (int i = 0; i < 3; ++i) {
        // Every message is posted as JSON, carrying its own msgType and the lessonId given to it.
        QCOMPARE(sent[i].headers.value("content-type"), QByteArray("application/json"));
        const QJsonObject message = json(sent[i].body);
        QCOMPARE(message.value("msgType").toString(), QString("enterClassroom"));
        QCOMPARE(message.value("data").toObject().value("lessonId").toString(), QString::number(i));
    }
}

void TestQosQueue::answers_data()
{
    QTest::addColumn<bool>("student"); // KeQosManagerForStuM, else KeQosManager
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("sends"); // of the one message, with maxSends 3

    // Both managers send once on success and resend a server error up to maxSends. Refusal and 404
    // split them. The student manager drops a refusal but resends a 404. The events manager
    // resends a refusal but drops a 404.
    QTest::newRow("student: success") << true << 200 << QByteArray(R"({"result":"success"})") << 1;
    QTest::newRow("student: refusal is dropped") << true << 200 << QByteArray(R"({"result":"fail"})") << 1;
    QTest::newRow("student: server error, bounded resends") << true << 500 << QByteArray("oops") << 3;
    QTest::newRow("student: 404, bounded resends") << true << 404 << QByteArray("gone") << 3;
    QTest::newRow("events: success") << false << 200 << QByteArray(R"({"result":"success"})") << 1;
    QTest::newRow("events: refusal, bounded resends") << false << 200 << QByteArray(R"({"result":"fail"})") << 3;
    QTest::newRow("events: server error, bounded resends") << false << 500 << QByteArray("oops") << 3;
    QTest::newRow("events: 404 is dropped") << false << 404 << QByteArray("gone") << 1;
}

void TestQosQueue::answers()
{
    QFETCH(bool, student);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, sends);

    m_server->setJson("/client", body, status);
    // The buffer file is written before the manager exists, so the one message sent is that
    // buffer, compared byte for byte below.
    const QByteArray message = R"({"data":{"a":1},"msgType":"crash"})";
    QFile buffer(m_dir->filePath("crash.dll"));
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    buffer.write(message);
    buffer.close();

    kelopingback::PingbackManager records(m_server->url("/buryPoint/pc"), KeDeviceFacts());
    std::unique_ptr<KeQosCollector> qos;
    if (student) {
        // Both kinds are driven through the KeQosCollector base, so one spy and one set of checks
        // serve both.
        auto m = std::make_unique<KeQosManagerForStuM>(options());
        m->initQosManager(QString(), "stu");
        qos = std::move(m);
    } else {
        auto m = std::make_unique<KeQosManager>(&records, options());
        m->init(QString(), "stu");
        qos = std::move(m);
    }
    QSignalSpy answered(qos.get(), &KeQosCollector::messageAnswered);
    QTRY_COMPARE(answered.count(), sends);
    QTest::qWait(150); // and nothing after
    QCOMPARE(m_server->requestsFor("/client").size(), sends);
    for (const ScriptedHttpServer::Request &r : m_server->requestsFor("/client"))
        QCOMPARE(r.body, message);
    // After the last send the queue is empty. Reaching the resend limit does not stop reporting.
    QCOMPARE(qos->queuedCount(), 0);
    QVERIFY(!qos->isStopped());
}

void TestQosQueue::notFoundSeriesStopsReporting()
{
    m_server->setJson("/client", "gone", 404);
    // A limit of 100 sends keeps the resend bound from ending the series before twenty 404s.
    KeQosManagerForStuM qos(options(100));
    qos.initQosManager(QString(), "stu");
    QSignalSpy answered(&qos, &KeQosCollector::messageAnswered);
    qos.addBePushedMsg("camera", {});
    QTRY_VERIFY(qos.isStopped());
    // Twenty consecutive 404s stop reporting, and each was one request.
    QCOMPARE(qos.notFoundCount(), 20);
    QCOMPARE(m_server->requestsFor("/client").size(), 20);
    // Nothing is sent or even kept any more.
    qos.addBePushedMsg("camera", {});
    QCOMPARE(qos.queuedCount(), 0);
    QTest::qWait(150);
    QCOMPARE(m_server->requestsFor("/client").size(), 20);

    // A success between 404s starts the count again.
    init();
    // Ten 404s, then a success, reset the count of 404s to 0.
    KeQosManagerForStuM other(options(100));
    other.initQosManager(QString(), "stu");
    QSignalSpy otherAnswered(&other, &KeQosCollector::messageAnswered);
    m_server->setJson("/client", "gone", 404);
    other.addBePushedMsg("camera", {});
    QTRY_COMPARE(otherAnswered.count(), 10);
    m_server->setJson("/client", R"({"result":"success"})");
    QTRY_COMPARE(other.notFoundCount(), 0);
}

void TestQosQueue::localBuffer()
{
    // Written by one run, sent first by the next, then gone.
    {
        // The scope destroys the first manager before the file is checked. Two writes of the same
        // name leave one buffer.
        KeQosManagerForStuM before(options());
        before.initQosManager(R"({"data":{"lessonId":"7"}}###{"id":"3","appVersion":"6.08.01.131"})", "stu");
        before.writeMsgToLocalBuffer("crash", json(R"({"crashTime":"t1","crashMsg":"m","crashType":"1"})"));
        before.writeMsgToLocalBuffer("crash", json(R"({"crashTime":"t2","crashMsg":"m","crashType":"1"})"));
    }
    QVERIFY(QFile::exists(m_dir->filePath("crash.dll")));
    KeQosManagerForStuM after(options());
    after.initQosManager(QString(), "stu");
    // initQosManager removes the buffer file as it reads it, before the message is sent.
    QVERIFY(!QFile::exists(m_dir->filePath("crash.dll")));
    QSignalSpy answered(&after, &KeQosCollector::messageAnswered);
    QTRY_COMPARE(answered.count(), 1);
    const QJsonObject data = json(m_server->lastRequest().body).value("data").toObject();
    QCOMPARE(data.value("crashTime").toString(), QString("t2")); // the later one replaced the earlier
    // The buffered data carries appVersion and lessonId from the run that wrote it, not from the
    // run that sends it.
    QCOMPARE(data.value("appVersion").toString(), QString("6.08.01.131"));
    QCOMPARE(data.value("lessonId").toString(), QString("7"));

    // A buffer that is not JSON is removed and nothing is sent.
    init();
    QFile bad(m_dir->filePath("crash.dll"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("{not json");
    bad.close();
    KeQosManagerForStuM third(options());
    third.initQosManager(QString(), "stu");
    // The bad buffer is deleted, not retried, and nothing is queued.
    QVERIFY(!QFile::exists(m_dir->filePath("crash.dll")));
    QCOMPARE(third.queuedCount(), 0);
}

void TestQosQueue::pushAddressFromRunConfiguration()
{
    KeQosCollector::Options o = options();
    // With no push address given, the default is an https address ending in /client.
    o.pushUrl.clear();
    KeQosManagerForStuM qos(o);
    qos.initQosManager(QString(), "stu");
    QVERIFY2(qos.pushUrl().startsWith("https://") && qos.pushUrl().endsWith("/client"), qPrintable(qos.pushUrl()));

    // An INI file in the config directory. With EnvironmentType/type set to 1, Hosts/qos supplies
    // the host, and /client is appended.
    QSettings config(m_dir->filePath("Dezed.dll"), QSettings::IniFormat);
    config.setValue("EnvironmentType/type", 1);
    config.setValue("Hosts/qos", "http://127.0.0.1:1234");
    config.sync();
    // Each initQosManager reads the file again. A host with a scheme keeps it.
    qos.initQosManager(QString(), "stu");
    QCOMPARE(qos.pushUrl(), QString("http://127.0.0.1:1234/client"));
    config.setValue("Hosts/qos", "127.0.0.1:99");
    config.sync();
    qos.initQosManager(QString(), "stu");
    QCOMPARE(qos.pushUrl(), QString("https://127.0.0.1:99/client"));
}

void TestQosQueue::clockOffset()
{
    // The server reports a clock 90 s ahead of this machine.
    const qint64 ahead = 90000;
    m_server->setJson("/now",
        QByteArray(R"({"success":true,"data":)") + QByteArray::number(QDateTime::currentMSecsSinceEpoch() + ahead)
            + "}");
    KeQosManagerForStuM qos(options());
    qos.initQosManager(QString(), "stu");
    QSignalSpy queried(&qos, &KeQosManagerForStuM::clockQueried);
    qos.queryClock(m_server->url("/now"));
    QVERIFY(queried.wait());
    QCOMPARE(queried.at(0).at(0).toBool(), true);
    // The offset is the server time minus local time. Two seconds of slack covers the request's
    // travel.
    QVERIFY2(qAbs(qos.getTimeDifference() - ahead) < 2000, qPrintable(QString::number(qos.getTimeDifference())));

    // The request is signed as the API signs.
    const QByteArray body = m_server->lastRequest().body;
    // The body is "timestamp=...&token=&sign=...". The sign is the upper-case hex MD5 of
    // everything before "&sign=", and at + 6 skips those six characters.
    const int at = body.indexOf("&sign=");
    QVERIFY(body.startsWith("timestamp=") && body.contains("&token=&sign="));
    QCOMPARE(body.mid(at + 6), QCryptographicHash::hash(body.left(at), QCryptographicHash::Md5).toHex().toUpper());

    // Messages carry the server's time.
    QSignalSpy answered(&qos, &KeQosCollector::messageAnswered);
    const qint64 local = QDateTime::currentMSecsSinceEpoch();
    qos.addBePushedMsg("camera", {});
    QVERIFY(answered.wait());
    // actionTime is local time plus the offset, about local + 90000 here.
    const qint64 actionTime = qint64(
        json(m_server->requestsFor("/client").last().body).value("data").toObject().value("actionTime").toDouble());
    QVERIFY(qAbs(actionTime - local - ahead) < 2000);

    // A refusal leaves the offset as it was; a new manager keeps 0.
    m_server->setJson("/now", R"({"success":false})");
    KeQosManagerForStuM refused(options());
    QSignalSpy refusedQueried(&refused, &KeQosManagerForStuM::clockQueried);
    refused.queryClock(m_server->url("/now"));
    QVERIFY(refusedQueried.wait());
    QCOMPARE(refusedQueried.at(0).at(0).toBool(), false);
    QCOMPARE(refused.getTimeDifference(), 0);
}

void TestQosQueue::clockNeverBlocks()
{
    // This answer never comes, so only the 300 ms limit can end the query.
    ScriptedHttpServer::Answer silent;
    silent.silent = true;
    m_server->setAnswer("/now", silent);
    KeQosManagerForStuM qos(options());
    QSignalSpy queried(&qos, &KeQosManagerForStuM::clockQueried);
    // queryClock returns at once; its result arrives only through clockQueried.
    qos.queryClock(m_server->url("/now"), 300);
    // Back before the query ended: it did not wait for the answer or the limit
    // (a question of order, not of how quick this machine is).
    QCOMPARE(queried.count(), 0);
    // Messages go out while the clock has not answered.
    QSignalSpy answered(&qos, &KeQosCollector::messageAnswered);
    qos.addBePushedMsg("camera", {});
    QVERIFY(answered.wait());
    QCOMPARE(queried.count(), 0);
    // And the limit ends the query.
    QTRY_COMPARE(queried.count(), 1);
    // Ending by the limit reports false and leaves the offset at 0.
    QCOMPARE(queried.at(0).at(0).toBool(), false);
    QCOMPARE(qos.getTimeDifference(), 0);
}

void TestQosQueue::joinMicIdsDiffer()
{
    KeQosManagerForStuM qos(options());
    // Before any id is made, the getter returns "123456".
    QCOMPARE(qos.getJoinMicActionId(), QString("123456"));
    QSet<QString> ids;
    for (int i = 0; i < 20; ++i) {
        const QString id = qos.makeJoinMicActionId();
        // Each new id is six digits and becomes the current one.
        QVERIFY2(QRegularExpression("^[0-9]{6}$").match(id).hasMatch(), qPrintable(id));
        QCOMPARE(qos.getJoinMicActionId(), id);
        ids.insert(id);
    }
    // Made within the same second, they still differ.
    QVERIFY(ids.size() > 15);
}

QTEST_GUILESS_MAIN(TestQosQueue)
#include "tst_qosqueue.moc"
