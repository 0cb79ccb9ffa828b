// QoS events: the collector's message table, the record extras of the
// classroom events, and which reporter each event of the client reaches.

#include <kepingbackmanager.h>
#include <keqosmanager.h>
#include <keqosmessage.h>
#include <ketelemetry.h>
#include <scriptedhttpserver.h>

#include <logentry.pb.h>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Text that is not a JSON object gives an empty object, so a malformed row literal yields empty
// event data rather than a failure.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// The basic data, passed as the first source in messages(). Each expected data object starts from
// a copy of it, so a row lists only what build adds, overrides or removes.
const QJsonObject kBasic { { "appType", "kelo" }, { "appVersion", "6.08.01.131" }, { "lessonId", "L0" },
    { "lessonType", "A" }, { "userId", "U0" }, { "userName", "basic" }, { "deviceType", "PC" },
    { "networkType", "cable" } };

} // namespace

class TestQosEvents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void messages_data();
    void messages();
    void extras_data();
    void extras();
    void routes_data();
    void routes();
    void liveInfoAfterLessonInit();
};

void TestQosEvents::messages_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QJsonObject>("eventData");
    QTest::addColumn<QJsonObject>("expected"); // msgType and data without actionTime

    // With an unknown event, the expected message has no msgType key, and data equals the basic
    // data: the event's own field "a" is not copied.
    QJsonObject data = kBasic;
    QTest::newRow("unknown event: basic data only")
        << "somethingElse" << json(R"({"a":1})") << QJsonObject { { "data", data } };

    // The event's userId, userName and actionType overwrite the basic ones, while lessonType and
    // lessonId come out empty even though the basic data had "A" and "L0".
    data = kBasic;
    data.insert("userId", "10001399");
    data.insert("userName", "13800138000");
    data.insert("actionType", "lessonSchedule");
    data.insert("lessonType", "");
    data.insert("lessonId", "");
    data.remove("appVersion"); // absent in the event: removed, though the basic data had it
    QTest::newRow("loadScheduleData")
        << "loadScheduleData" << json(R"({"userId":"10001399","userName":"13800138000","actionType":"lessonSchedule"})")
        << QJsonObject { { "msgType", "loadScheduleData" }, { "data", data } };

    // Each listed key gets the value "key!", so a mismatch shows which field came from the event.
    // The event lacks appType, yet the expected data keeps "kelo" from the basic data, and "extra"
    // is not copied.
    data = kBasic;
    for (const char *k : { "lessonType", "lessonId", "userId", "userName", "lessonPlanStartTime", "lessonPlanEndTime",
             "appVersion", "api_name", "errMsg" })
        data.insert(k, QString::fromLatin1(k) + "!");
    data.insert("result", 0);
    data.insert("errType", 2);
    QJsonObject in = data;
    in.insert("extra", "not copied");
    in.remove("appType");
    QTest::newRow("enterClassroomFinished, failed: errType kept")
        << "enterClassroomFinished" << in << QJsonObject { { "msgType", "enterClassroomFinished" }, { "data", data } };
    // The same input with result as the text "1": the expected data then drops errType. With
    // result 0, the row above kept it.
    in.insert("result", "1");
    data.insert("result", "1");
    data.remove("errType");
    QTest::newRow("enterClassroomFinished, succeeded: no errType")
        << "enterClassroomFinished" << in << QJsonObject { { "msgType", "enterClassroomFinished" }, { "data", data } };

    // The input name is spelled "changeAuidoChannel", but the msgType goes out as
    // "changeAudioChannel". currentChannel 2 becomes "tencent" and currentAudioType "0" becomes
    // "1". doChangeChannel and actionType pass through unchanged.
    data = kBasic;
    data.insert("currentChannel", "tencent");
    data.insert("doChangeChannel", "9");
    data.insert("currentAudioType", "1");
    data.insert("actionType", "auto");
    QTest::newRow("changeAuidoChannel names")
        << "changeAuidoChannel"
        << json(R"({"currentChannel":2,"doChangeChannel":"9","currentAudioType":"0","actionType":"auto"})")
        << QJsonObject { { "msgType", "changeAudioChannel" }, { "data", data } };

    // The number 3 for time becomes the text "3". appVersion is emptied although the basic data
    // had one, and msgType is spelled "appLaunch".
    data = kBasic;
    data.insert("time", "3");
    data.insert("appVersion", "");
    QTest::newRow("appLanuch texts") << "appLanuch" << json(R"({"time":3})")
                                     << QJsonObject { { "msgType", "appLaunch" }, { "data", data } };

    // The event's lower-case "socketip" key is written out as "socketIp".
    data = kBasic;
    data.insert("socketIp", "10.1.1.1");
    data.insert("groupId", "g");
    QTest::newRow("socketip renamed") << "connectMicrophone" << json(R"({"socketip":"10.1.1.1","groupId":"g"})")
                                      << QJsonObject { { "msgType", "connectMicrophone" }, { "data", data } };

    // lessonBaseInfo is sent as enterClassroomFinished. lessonType "O" and lessonPlanStartTime "s"
    // come from the second source's lessonType and startTime. That source has no end time, so
    // lessonPlanEndTime is empty. appVersion "9.9" comes from the third source. The event's
    // errType 4 is dropped and result 1 is kept.
    data = kBasic;
    data.insert("lessonType", "O");
    data.insert("lessonPlanStartTime", "s");
    data.insert("lessonPlanEndTime", "");
    data.insert("appVersion", "9.9");
    data.insert("result", 1);
    QTest::newRow("lessonBaseInfo from the lesson and user data")
        << "lessonBaseInfo" << json(R"({"result":1,"errType":4})")
        << QJsonObject { { "msgType", "enterClassroomFinished" }, { "data", data } };

    // msgType becomes "C2CDelay". An empty socketIp is added, and the three delays stay numbers
    // rather than becoming text.
    data = kBasic;
    data.insert("socketIp", "");
    data.insert("tea_s", 1);
    data.insert("server_s", 2);
    data.insert("stu", 3);
    QTest::newRow("c2cDelay") << "c2cDelay" << json(R"({"tea_s":1,"server_s":2,"stu":3})")
                              << QJsonObject { { "msgType", "C2CDelay" }, { "data", data } };
}

void TestQosEvents::messages()
{
    QFETCH(QString, event);
    QFETCH(QJsonObject, eventData);
    QFETCH(QJsonObject, expected);

    // The three sources in the order the rows rely on: basic data, then the object supplying
    // lessonType and startTime, then the one supplying appVersion.
    const KeQosMessage::Sources sources { kBasic, json(R"({"lessonType":"O","startTime":"s"})"),
        json(R"({"appVersion":"9.9"})") };
    // The last argument is the action time in milliseconds. It must land in data.actionTime
    // unchanged.
    QJsonObject message = KeQosMessage::build(event, eventData, sources, 1765600000123);
    QJsonObject data = message.value("data").toObject();
    // take removes actionTime so the remaining data can be compared with rows that leave it out.
    // QJsonValue holds numbers as double, and 1765600000123 is below 2^53, so the comparison is
    // exact.
    QCOMPARE(data.take("actionTime").toDouble(), 1765600000123.0);
    message.insert("data", data);
    QCOMPARE(message, expected);
    // The text on the wire keeps the whole milliseconds.
    QVERIFY(QJsonDocument(KeQosMessage::build(event, eventData, sources, 1765600000123))
                .toJson(QJsonDocument::Compact)
                .contains("\"actionTime\":1765600000123"));
}

using Extra = QMap<QString, QString>;

void TestQosEvents::extras_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QJsonObject>("eventData");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantMap>("expected");

    // cameraStatus is read only as a number: the number 1 gives "1".
    QTest::newRow("camera status as a number")
        << "XBKcamera" << json(R"({"cameraStatus":1})") << 1 << QVariantMap { { "cameraStatus", "1" } };
    // The same value given as the text "1" is not read as a number, so the extra falls back to
    // "0".
    QTest::newRow("camera status as text reads 0")
        << "XBKcamera" << json(R"({"cameraStatus":"1"})") << 1 << QVariantMap { { "cameraStatus", "0" } };
    // Audio quality is record type 3 with a fixed set of keys. Only channel is copied. Every other
    // key is present but empty, including videoLost although the event gave 3, and "other" is
    // ignored.
    QTest::newRow("audio quality is a heartbeat")
        << "XBKaudioQuality" << json(R"({"channel":"1","videoLost":3,"other":"x"})") << 3
        << QVariantMap { { "channel", "1" }, { "sendLossRate", "" }, { "recvLossRate", "" },
               { "receivedFrameRate", "" }, { "videoLost", "" }, { "audioLost", "" }, { "sender_userid", "" },
               { "sender_usertype", "" } };
    // Socket disconnect is also type 3, and both of its fields are copied as given.
    QTest::newRow("socket disconnect is a heartbeat")
        << "XBKsocketDisconnect" << json(R"({"currentSocketIp":"1.2.3.4","errMsg":"gone"})") << 3
        << QVariantMap { { "currentSocketIp", "1.2.3.4" }, { "errMsg", "gone" } };
    QTest::newRow("role switch") << "switchIdentity" << json(R"({"switchRole":"切换至家长"})") << 1
                                 << QVariantMap { { "switchRole", "切换至家长" } };
    // Launch is a type 1 record, but its appVersion and time fields add no extras.
    QTest::newRow("launch has no extras")
        << "appLanuch" << json(R"({"appVersion":"6","time":"2"})") << 1 << QVariantMap();
    QTest::newRow("unknown name has no extras") << "whatever" << json(R"({"a":"b"})") << 1 << QVariantMap();
    QTest::newRow("reward names the student") << "RUZSkyclass_teacher_click_reward" << json(R"({"student_id":"s1"})")
                                              << 1 << QVariantMap { { "student_id", "s1" } };
}

void TestQosEvents::extras()
{
    QFETCH(QString, event);
    QFETCH(QJsonObject, eventData);
    QFETCH(int, type);
    QFETCH(QVariantMap, expected);

    // Each row pins both the record type and the extras, so a name moved between types fails here.
    QCOMPARE(KeQosManager::recordType(event), type);
    const Extra extra = KeQosManager::extraEntries(event, eventData);
    QVariantMap got;
    // extraEntries returns a QMap of strings while the column holds a QVariantMap, and QCOMPARE
    // needs both sides of one type.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        got.insert(it.key(), it.value());
    QCOMPARE(got, expected);
}

void TestQosEvents::routes_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("record");
    // The client's events: start-up and role switch are records; schedule
    // loading and lesson entry are only in the collector's table.
    QTest::newRow("appLanuch") << "appLanuch" << true;
    QTest::newRow("switchIdentity") << "switchIdentity" << true;
    QTest::newRow("XBKenterClassroom") << "XBKenterClassroom" << true;
    QTest::newRow("XBKenterClassroomFinished") << "XBKenterClassroomFinished" << true;
    QTest::newRow("loadScheduleData") << "loadScheduleData" << false;
    QTest::newRow("loadScheduleDataFinished") << "loadScheduleDataFinished" << false;
    QTest::newRow("enterClassroom") << "enterClassroom" << false;
    QTest::newRow("enterClassroomFinished") << "enterClassroomFinished" << false;
    // A name found in both tables still goes to the record reporter.
    QTest::newRow("in both tables") << "RUZSkyclass_student_click_feedback" << true;
    // A name only the collector knows never becomes a record.
    QTest::newRow("collector only") << "audioQuality" << false;
    // A name in neither table falls back to the record route.
    QTest::newRow("in no table") << "somethingNew" << true;
}

void TestQosEvents::routes()
{
    QFETCH(QString, event);
    QFETCH(bool, record);
    // Only Record versus any other route is checked, so any other Route value counts as not a
    // record here.
    QCOMPARE(KeTelemetry::routeOf(event) == KeTelemetry::Route::Record, record);
}

void TestQosEvents::liveInfoAfterLessonInit()
{
    // The record endpoint answers "ok" with 200. PingbackManager posts its records there, and
    // postFinished marks each post.
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setJson("/buryPoint/pc", "ok", 200);
    kelopingback::PingbackManager records(server.url("/buryPoint/pc"), KeDeviceFacts());
    KeQosCollector::Options options;
    QTemporaryDir dir;
    // Any files the collector reads or writes stay in a temporary directory.
    options.configDir = dir.path();
    options.pushUrl = server.url("/client");
    KeQosManager qos(&records, options);
    QSignalSpy posted(&records, &kelopingback::PingbackManager::postFinished);

    // Parses the body of the last request as a LogEntry protobuf. The result of ParseFromArray is
    // ignored, so a body that does not parse leaves a default entry, and the checks after it fail.
    const auto lastRecord = [&server] {
        LogEntry entry;
        const QByteArray body = server.lastRequest().body;
        entry.ParseFromArray(body.constData(), body.size());
        return entry;
    };

    // Before any lesson text, an entering event gives a record without a live part and with four
    // extra entries.
    qos.init(QString(), "stu");
    qos.reportEvent("XBKenterClassroom", json(R"({"lessonId":"88","lessonType":"ORDER"})"));
    QVERIFY(posted.wait());
    QVERIFY(!lastRecord().has_liveinfo());
    QCOMPARE(lastRecord().extrainfo_size(), 4);

    // The lesson text is two JSON objects joined by "###". The numeric lessonId 88 is read back as
    // the text "88", and the role is given in upper case this time.
    qos.init(R"({"data":{"lessonId":88,"appVersion":"6.08.01.131"}}###{"id":"1","apiVersion":"2.4"})", "STU");
    QCOMPARE(qos.lessonId(), QString("88"));
    qos.reportEvent("XBKenterClassroom", json(R"({"lessonId":"88"})"));
    QVERIFY(posted.wait());
    QVERIFY(lastRecord().has_liveinfo());
    // After the lesson init, entering is a CLICK record with a live part.
    QCOMPARE(lastRecord().baseinfo().type(), LogEntry::CLICK);
    // Empty event data still produces a record. Audio quality is a HEARTBEAT that carries the live
    // part too.
    qos.reportEvent("XBKaudioQuality", {});
    QVERIFY(posted.wait());
    QVERIFY(lastRecord().has_liveinfo());
    QCOMPARE(lastRecord().baseinfo().type(), LogEntry::HEARTBEAT);
    // Not a live-info name: no live part.
    qos.reportEvent("XBKenterClassroomFinished", {});
    QVERIFY(posted.wait());
    QVERIFY(!lastRecord().has_liveinfo());
    // The record's event id is the name as reported.
    QCOMPARE(lastRecord().baseinfo().eventid(), std::string("XBKenterClassroomFinished"));

    // A lesson text that is not JSON keeps the lesson as it was.
    qos.init("not json###{}", "STU");
    // The id is still the one set by the earlier valid init.
    QCOMPARE(qos.lessonId(), QString("88"));
}

QTEST_GUILESS_MAIN(TestQosEvents)
#include "tst_qosevents.moc"
