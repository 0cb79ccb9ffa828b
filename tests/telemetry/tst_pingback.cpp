// Tracking records: the LogEntry bytes as the tracking service reads them
// (checked with protoc's own decoder), and the posts with their resends.

#include <kepingbackmanager.h>
#include <scriptedhttpserver.h>

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using kelopingback::PingbackManager;

namespace {

// Field 3 is the session id and field 4 the hardware address. "cable" becomes field 5 with value
// 3, and the description and OS name become fields 19 and 20.
KeDeviceFacts fixedFacts()
{
    KeDeviceFacts facts;
    facts.sessionId = QStringLiteral("0123456789abcdef1700000000001");
    facts.hardwareAddress = QStringLiteral("52:54:00:12:34:56");
    facts.connectionKind = QStringLiteral("cable");
    facts.deviceDescription = QStringLiteral("Maker|SKU9");
    facts.osName = QStringLiteral("Debian 12");
    return facts;
}

// What `protoc --decode_raw` makes of the bytes.
QString decodeRaw(const QByteArray &bytes)
{
    // protoc reads the bytes from stdin and prints a tree of field numbers with no schema needed.
    QProcess protoc;
    protoc.start(QStandardPaths::findExecutable(QStringLiteral("protoc")), { QStringLiteral("--decode_raw") });
    // The result then fails to match any expected text instead of the test hanging.
    if (!protoc.waitForStarted())
        return QStringLiteral("protoc did not start");
    protoc.write(bytes);
    protoc.closeWriteChannel();
    protoc.waitForFinished();
    // stderr is appended so that a decode error shows up in the compare message.
    return QString::fromUtf8(protoc.readAllStandardOutput() + protoc.readAllStandardError());
}

// The base part every record of fixedFacts() carries, around the lines that vary.
QString base(const QString &typeAndEvent)
{
    // Field 2 is the time given to encodeRecord, 7 the user id, 8 follows the user kind, 11 the
    // company, and 14 and 17 the app name and version; the fields between carry the event type (9)
    // and name (10).
    return QStringLiteral("1 {\n"
                          "  2: 1700000000\n"
                          "  3: \"0123456789abcdef1700000000001\"\n"
                          "  4: \"52:54:00:12:34:56\"\n"
                          "  5: 3\n"
                          "  6: 1\n"
                          "  7: \"10001399\"\n"
                          "  8: 1\n")
        + typeAndEvent
        + QStringLiteral("  11: 6\n"
                         "  12: 4\n"
                         "  13: 1\n"
                         "  14: \"XQOnlineApp\"\n"
                         "  15: 1\n"
                         "  17: \"6.08.01.131\"\n"
                         "  18: \"corvana\"\n"
                         "  19: \"Maker|SKU9\"\n"
                         "  20: \"Debian 12\"\n"
                         "}\n");
}

} // namespace

class TestPingback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void encoding_data();
    void encoding();
    void unknownNamesLeaveFieldsOut();
    void postsRawBytes();
    void failedRecordsAreResentAFewTimes();

private:
    // The default URL on loopback port 9 serves cases that only encode records and never post
    // them.
    std::unique_ptr<PingbackManager> manager(const QString &url = QStringLiteral("http://127.0.0.1:9/buryPoint/pc"));
};

void TestPingback::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Every test here compares protoc's output, so a missing protoc is reported at the start.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("protoc")).isEmpty(), "protoc is not installed");
}

std::unique_ptr<PingbackManager> TestPingback::manager(const QString &url)
{
    auto m = std::make_unique<PingbackManager>(url, fixedFacts());
    m->setProductInfo(QStringLiteral("XQONLINE"), QStringLiteral("XQOnlineApp"), QStringLiteral("6.08.01.131"));
    m->setUserInfo(QStringLiteral("10001399"), QStringLiteral("STU"));
    return m;
}

using Extra = QMap<QString, QString>;
// QTest data columns need their type to be known to the meta-type system.
Q_DECLARE_METATYPE(Extra)

void TestPingback::encoding_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("type");
    QTest::addColumn<Extra>("extra");
    QTest::addColumn<QJsonObject>("liveInfo");
    QTest::addColumn<QString>("expected");

    // Extras are written in key order, whatever order they came in.
    Extra extra;
    extra.insert(QStringLiteral("lessonId"), QStringLiteral("299914"));
    // A null value leaves field 2 out at its default, so the entry holds only its key.
    extra.insert(QStringLiteral("errMsg"), QString());
    extra.insert(QStringLiteral("cameraStatus"), QStringLiteral("1"));
    // Each extra becomes its own field 3 entry: key as 1, value as 2.
    QTest::newRow("click with extras") << "clickEnterRoom" << 1 << extra << QJsonObject()
                                       << base("  9: 1\n  10: \"clickEnterRoom\"\n")
            + "3 {\n  1: \"cameraStatus\"\n  2: \"1\"\n}\n"
              "3 {\n  1: \"errMsg\"\n}\n"
              "3 {\n  1: \"lessonId\"\n  2: \"299914\"\n}\n";
    // A live-info event with no live information still carries the part, empty.
    QTest::newRow("live info, none known")
        << "XBKcamera" << 1 << Extra() << QJsonObject() << base("  9: 1\n  10: \"XBKcamera\"\n") + "2: \"\"\n";
    // The live part is field 2: lessonId as 1, lessonType "ORDER" as 2 with value 2, serverip as
    // 3, classType as 5.
    QTest::newRow("live info filled") << "XBKaudioQuality" << 3 << Extra()
                                      << QJsonObject { { "lessonId", "77" }, { "lessonType", "ORDER" },
                                             { "serverip", "10.0.0.9" }, { "classType", "mini" } }
                                      << base("  9: 3\n  10: \"XBKaudioQuality\"\n")
            + "2 {\n  1: \"77\"\n  2: 2\n  3: \"10.0.0.9\"\n  5: \"mini\"\n}\n";
    // "GROUP" maps to 0, which is left out, so the part ends up empty just as when nothing is
    // known.
    QTest::newRow("unknown lesson type writes 0")
        << "XBKcamera" << 1 << Extra() << QJsonObject { { "lessonType", "GROUP" } }
        << base("  9: 1\n  10: \"XBKcamera\"\n") + "2: \"\"\n";
    // An empty name has no eventId and never a liveInfo, even when "" is listed.
    QTest::newRow("no event name") << "" << 2 << Extra() << QJsonObject { { "lessonId", "77" } } << base("  9: 2\n");
    // Types 1 to 3 are written as given, 4 and 6 as 4, 7 as 5. Types 0 and 9 leave field 9 out.
    QTest::newRow("type 4 is APP") << "e" << 4 << Extra() << QJsonObject() << base("  9: 4\n  10: \"e\"\n");
    QTest::newRow("type 6 is APP") << "e" << 6 << Extra() << QJsonObject() << base("  9: 4\n  10: \"e\"\n");
    QTest::newRow("type 7 is REFRESH") << "e" << 7 << Extra() << QJsonObject() << base("  9: 5\n  10: \"e\"\n");
    QTest::newRow("type 0 is not written") << "e" << 0 << Extra() << QJsonObject() << base("  10: \"e\"\n");
    QTest::newRow("type 9 is not written") << "e" << 9 << Extra() << QJsonObject() << base("  10: \"e\"\n");
}

void TestPingback::encoding()
{
    QFETCH(QString, event);
    QFETCH(int, type);
    QFETCH(Extra, extra);
    QFETCH(QJsonObject, liveInfo);
    QFETCH(QString, expected);

    auto m = manager();
    // The empty name in this list is there to show, in the "no event name" row, that it adds no
    // live part.
    m->setLiveInfoEvents({ QStringLiteral("XBKcamera"), QStringLiteral("XBKaudioQuality"), QString() });
    m->setLiveInfo(liveInfo);
    const QByteArray bytes = m->encodeRecord(event, type, extra, 1700000000);
    // An empty result would make protoc's output meaningless, so it is ruled out first.
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(decodeRaw(bytes), expected);
}

void TestPingback::unknownNamesLeaveFieldsOut()
{
    // Company, user kind and connection kind outside their lists are not written;
    // proto3 leaves out every field at its default.
    KeDeviceFacts facts = fixedFacts();
    // "satellite" drops field 5 and the cleared OS name drops field 20.
    facts.connectionKind = QStringLiteral("satellite");
    facts.osName.clear();
    PingbackManager m(QStringLiteral("http://127.0.0.1:9/"), facts);
    // "OTHER" drops 11; empty app name and version drop 14 and 17. Below, an empty user id and
    // "PARENT" drop 7 and 8, and time 0 drops 2.
    m.setProductInfo(QStringLiteral("OTHER"), QString(), QString());
    m.setUserInfo(QString(), QStringLiteral("PARENT"));
    QCOMPARE(decodeRaw(m.encodeRecord(QStringLiteral("e"), 1, {}, 0)),
        QStringLiteral("1 {\n"
                       "  3: \"0123456789abcdef1700000000001\"\n"
                       "  4: \"52:54:00:12:34:56\"\n"
                       "  6: 1\n"
                       "  9: 1\n"
                       "  10: \"e\"\n"
                       "  12: 4\n"
                       "  13: 1\n"
                       "  15: 1\n"
                       "  18: \"corvana\"\n"
                       "  19: \"Maker|SKU9\"\n"
                       "}\n"));
}

void TestPingback::postsRawBytes()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    // Answers 200 so the first post succeeds and nothing is kept for resending.
    server.setJson("/buryPoint/pc", "ok", 200);
    auto m = manager(server.url(QStringLiteral("/buryPoint/pc")));
    QSignalSpy done(m.get(), &PingbackManager::postFinished);

    m->postRecord(QStringLiteral("clickEnterRoom"), 1, { { QStringLiteral("lessonId"), QStringLiteral("5") } });
    QVERIFY(done.wait());
    // postFinished carries whether the post succeeded.
    QCOMPARE(done.at(0).at(0).toBool(), true);
    const ScriptedHttpServer::Request request = server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    // The body is the raw encoded record, not wrapped in JSON, so protoc can decode it as it is.
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/octet-stream"));
    const QString decoded = decodeRaw(request.body);
    QVERIFY2(decoded.contains("  10: \"clickEnterRoom\"\n"), qPrintable(decoded));
    QVERIFY2(decoded.contains("3 {\n  1: \"lessonId\"\n  2: \"5\"\n}\n"), qPrintable(decoded));
    QCOMPARE(m->keptCount(), 0);
}

void TestPingback::failedRecordsAreResentAFewTimes()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    // Every post gets 503 until the answer is changed further down.
    server.setJson("/buryPoint/pc", "busy", 503);
    auto m = manager(server.url(QStringLiteral("/buryPoint/pc")));
    // A 20 ms resend delay lets all resends finish within QTRY_COMPARE's wait.
    m->setResendDelay(20);
    QSignalSpy done(m.get(), &PingbackManager::postFinished);
    QSignalSpy failed(m.get(), &PingbackManager::sinalFail);

    m->postRecord(QStringLiteral("a"), 1, {});
    // The first post and its resends, then the record is given up.
    QTRY_COMPARE(done.count(), 1 + PingbackManager::kMaxResends);
    // sinalFail is emitted once for each failed post, including the resends.
    QCOMPARE(failed.count(), 1 + PingbackManager::kMaxResends);
    QCOMPARE(m->keptCount(), 0);
    QTest::qWait(200); // nothing more is posted
    QCOMPARE(server.requestsFor("/buryPoint/pc").size(), 1 + PingbackManager::kMaxResends);
    const QByteArray first = server.requestsFor("/buryPoint/pc").first().body;
    // The last resend carries the same bytes as the first post.
    QCOMPARE(server.requestsFor("/buryPoint/pc").last().body, first);

    // A record that fails once arrives with its next post, unchanged.
    done.clear();
    m->postRecord(QStringLiteral("b"), 1, {});
    QTRY_COMPARE(done.count(), 1);
    // Switched after the first failure, so the pending resend of "b" is what succeeds.
    server.setJson("/buryPoint/pc", "ok", 200);
    QTRY_COMPARE(done.count(), 2);
    QCOMPARE(done.last().at(0).toBool(), true);
    QVERIFY(decodeRaw(server.lastRequest().body).contains("  10: \"b\"\n"));
    QCOMPARE(m->keptCount(), 0);
}

// No GUI is needed: QProcess, the spies and the test server only need a core application object.
QTEST_GUILESS_MAIN(TestPingback)
#include "tst_pingback.moc"
