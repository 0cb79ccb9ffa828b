// The cloud-disk list request against the sandbox's live-room service: what
// goes out (header, body, encrypted data) and what each kind of answer does.
#include <clouddiskservice.h>
#include <coursewareinfo.h>
#include <httpclient.h>
#include <kedeployment.h>
#include <sandboxserver.h>
#include <scriptedhttpserver.h>
#include <testenv.h>

#include <QtTest>

class TestCloudDiskList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void requestCarriesTokenAndEncryptedRoom();
    void bodyKeepsItsOrder();
    void replies_data();
    void replies();
    void shortKeySendsNothing();
    void refusedTokenGivesNoList();
    void answerPastTheCapGivesNoList();

private:
    // Joins the sandbox's base URL and the openapi prefix, so every call made through request()
    // goes to the sandbox and not to a real service.
    QString apiUrl() const { return QString::fromStdString(m_sandbox.baseUrl()) + "/v1.0.0/openapi"; }
    // Defaults to the deployment's live-room key and the sandbox token, so each test passes only
    // the argument it changes; it returns getCloudDiskList's code, which the rows below expect to
    // be 0 or -1.
    int request(CoursewareInfo &info, const QString &appKey = QString::fromLatin1(KeDeployment::kLiveRoomAppKey),
        const QString &token = "sts-10086-sandbox")
    {
        return info.getCloudDiskList("room-880001", apiUrl(), KeDeployment::kLiveRoomAppId, appKey, token);
    }

    TestEnv m_env;
    // Started once in initTestCase and stopped in cleanupTestCase; the cloud-disk service inside
    // it keeps its recorded requests and list mode from one slot to the next unless init resets
    // them.
    SandboxServer m_sandbox;
};

void TestCloudDiskList::initTestCase()
{
    // A sink that drops every line keeps the server's request log out of the test output.
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
}

void TestCloudDiskList::init()
{
    // Clearing the service means each slot's listRequests() holds only its own calls; Files mode
    // is put back because earlier slots switch it to other answers.
    m_sandbox.cloudDisk().clear();
    m_sandbox.cloudDisk().setListMode(CloudDiskService::ListMode::Files);
}

void TestCloudDiskList::cleanupTestCase()
{
    m_sandbox.cloudDisk().setListMode(CloudDiskService::ListMode::Files);
    m_sandbox.stop();
}

void TestCloudDiskList::requestCarriesTokenAndEncryptedRoom()
{
    CoursewareInfo info;
    // Taking the time just before and just after the call gives the only range the ts inside the
    // encrypted data can fall in.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(request(info), 0);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    // The service records what it received and what it decrypted, so these checks cover what
    // actually went over the wire.
    const auto requests = m_sandbox.cloudDisk().listRequests();
    QCOMPARE(requests.size(), size_t(1));
    const CloudDiskService::ListRequest &r = requests.front();
    QVERIFY(r.accepted);
    QCOMPARE(r.token, std::string("sts-10086-sandbox"));
    QCOMPARE(r.contentType, std::string("application/json;charset=UTF-8"));
    QCOMPARE(r.appId, std::string(KeDeployment::kLiveRoomAppId));
    // The data decrypts with the app key to the room and the time of sending,
    // in milliseconds, members in that order.
    QVERIFY2(r.ts >= before && r.ts <= after, r.plain.c_str());
    // The expected text is built from the decrypted ts itself, so this compares member order and
    // formatting exactly, for example {"roomId":"room-880001","ts":1700000000123}.
    const QByteArray expected = "{\"roomId\":\"room-880001\",\"ts\":" + QByteArray::number(r.ts) + '}';
    QCOMPARE(QByteArray::fromStdString(r.plain), expected);
}

void TestCloudDiskList::bodyKeepsItsOrder()
{
    // The timestamp is passed in, so the output is repeatable: the same inputs give the same
    // bytes, and the comparison two lines down depends on that.
    const QByteArray body = CoursewareInfo::listRequestBody("7", "app", "0123456789abcdefXYZ", 1700000000123);
    QVERIFY(body.startsWith("{\"appid\":\"app\",\"encyptyData\":\""));
    const QByteArray cipher = QJsonDocument::fromJson(body).object().value("encyptyData").toString().toLatin1();
    // {"roomId":"7","ts":1700000000123} is 33 bytes: three blocks once padded.
    QCOMPARE(QByteArray::fromBase64(cipher).size(), 48);
    // Only the key's first 16 characters count.
    QCOMPARE(CoursewareInfo::listRequestBody("7", "app", "0123456789abcdef", 1700000000123), body);
}

void TestCloudDiskList::replies_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<int>("rows");
    // Columns: the mode the sandbox answers with, the client's timeout, the expected return code,
    // how many times sigCloudDiskInfo fires, and the rows in the emitted array. Note that NoData
    // returns 0 but emits nothing, while ServerError returns -1.
    QTest::newRow("files") << int(CloudDiskService::ListMode::Files) << 5000 << 0 << 1 << 8;
    QTest::newRow("an empty list") << int(CloudDiskService::ListMode::Empty) << 5000 << 0 << 1 << 0;
    QTest::newRow("no data") << int(CloudDiskService::ListMode::NoData) << 5000 << 0 << 0 << 0;
    QTest::newRow("server error") << int(CloudDiskService::ListMode::ServerError) << 5000 << -1 << 0 << 0;
    // The short 300 ms timeout keeps the stalled row quick; its -1 shows that a timeout counts as
    // a failure.
    QTest::newRow("no answer in time") << int(CloudDiskService::ListMode::Stall) << 300 << -1 << 0 << 0;
}

void TestCloudDiskList::replies()
{
    QFETCH(int, mode);
    QFETCH(int, timeoutMs);
    QFETCH(int, result);
    QFETCH(int, emitted);
    QFETCH(int, rows);
    m_sandbox.cloudDisk().setListMode(CloudDiskService::ListMode(mode));
    CoursewareInfo info;
    info.setTimeoutMs(timeoutMs);
    QSignalSpy list(&info, &CoursewareInfo::sigCloudDiskInfo);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(request(info), result);
    // This allows 2 s beyond the timeout, so a client that ignored setTimeoutMs and kept waiting
    // on the stalled server fails here.
    QVERIFY(clock.elapsed() < timeoutMs + 2000);
    // The mode is put back before the checks, so a failed comparison does not leave the sandbox
    // stalled or erroring for the next row.
    m_sandbox.cloudDisk().setListMode(CloudDiskService::ListMode::Files);
    QCOMPARE(list.count(), emitted);
    if (emitted) {
        const QJsonArray files = list.at(0).at(0).toJsonArray();
        QCOMPARE(files.size(), rows);
        if (rows) {
            const QJsonObject first = files.at(0).toObject();
            // Only the first row is checked, for the members a listed file is expected to carry.
            for (const char *key :
                { "id", "name", "docType", "date", "type", "status", "path", "endPage", "totalPage" })
                QVERIFY2(first.contains(key), key);
        }
    }
}

void TestCloudDiskList::shortKeySendsNothing()
{
    CoursewareInfo info;
    QSignalSpy list(&info, &CoursewareInfo::sigCloudDiskInfo);
    // Both the empty key and a 15-character key get -1; together with the 16-character rule above,
    // 16 is the shortest key that is used.
    QCOMPARE(request(info, ""), -1);
    QCOMPARE(request(info, "0123456789abcde"), -1);
    QCOMPARE(list.count(), 0);
    // The key is rejected before anything is sent, so the sandbox recorded no request.
    QVERIFY(m_sandbox.cloudDisk().listRequests().empty());
}

void TestCloudDiskList::refusedTokenGivesNoList()
{
    // The service answers a refusal without data: nothing to show.
    CoursewareInfo info;
    QSignalSpy list(&info, &CoursewareInfo::sigCloudDiskInfo);
    // The code is still 0 because the request went out and an answer came back; the refusal shows
    // only in the missing signal.
    QCOMPARE(request(info, QString::fromLatin1(KeDeployment::kLiveRoomAppKey), "stale-token"), 0);
    QCOMPARE(list.count(), 0);
    QCOMPARE(m_sandbox.cloudDisk().listRequests().size(), size_t(1));
    QVERIFY(!m_sandbox.cloudDisk().listRequests().front().accepted);
}

// A list answer past the cap is given up, not held whole (1.5 GB took 2.74 GB).
void TestCloudDiskList::answerPastTheCapGivesNoList()
{
    // The padding is kMaxAnswerBytes + 1024 bytes, so the answer exceeds the cap even though its
    // data member is valid and comes first.
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setJson("/v1.0.0/openapi/resource/list",
        R"({"data":[{"name":"a.pdf"}],"pad":")" + QByteArray(int(HttpClient::kMaxAnswerBytes) + 1024, 'x') + "\"}");
    CoursewareInfo info;
    QSignalSpy rows(&info, &CoursewareInfo::sigCloudDiskInfo);
    QCOMPARE(info.getCloudDiskList("room-880001", server.url("/v1.0.0/openapi"), KeDeployment::kLiveRoomAppId,
                 QString::fromLatin1(KeDeployment::kLiveRoomAppKey), "sts-10086-sandbox"),
        -1);
    QCOMPARE(rows.count(), 0);
}

QTEST_GUILESS_MAIN(TestCloudDiskList)
#include "tst_clouddisklist.moc"
