/*
 * Exercises the client's lesson schedule and reminder code against local servers:
 * ScriptedHttpServer instances that give set answers and record each request, and one
 * SandboxServer for the whole run whose configuration and tokens back the shared client. Captured
 * multipart requests are split into fields and checked for names, values and an upper-case MD5
 * sign, and live-room queries for their JSON body and token header. pointLiveRoomAt moves the
 * live-room host by writing a hosts file and reloading KeServiceHosts, and later slots rely on it
 * pointing back at the sandbox. init resets the process-wide account before every slot.
 */
#include <accountservice.h>
#include <keaccountstate.h>
#include <kehttpclient.h>
#include <kelessonmanageradapter.h>
#include <kelessonschedule.h>
#include <kemassgeremindmanager.h>
#include <keprocessvalues.h>
#include <keqosevents.h>
#include <keschedulequeries.h>
#include <keservicehosts.h>
#include <kestartup.h>
#include <notifier.h>
#include <processcontrol.h>
#include <sandboxserver.h>
#include <scriptedhttpserver.h>
#include <testenv.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

using Fields = QList<QPair<QByteArray, QByteArray>>;

// Returns the first field with that name. "<absent>" is a marker no field value in these tests
// holds, so a missing field, as queryPeriod is checked to be, fails any comparison with an
// expected value, even an empty one.
QByteArray value(const Fields &fields, const QByteArray &name)
{
    for (const auto &f : fields)
        if (f.first == name)
            return f.second;
    return "<absent>";
}

// The sign of a captured multipart request must be the upper-case MD5 of the rest.
bool signedUpper(const Fields &fields)
{
    // The text is rebuilt as "name=value" pairs joined by "&" in captured order, leaving out sign
    // wherever it appears. The name lists checked below show that this order is alphabetical, so
    // the sign must have been computed over the fields in that order.
    QByteArray text, sign;
    for (const auto &f : fields) {
        if (f.first == "sign") {
            sign = f.second;
            continue;
        }
        text += (text.isEmpty() ? "" : "&") + f.first + '=' + f.second;
    }
    // The digest is hex-encoded and upper-cased before the comparison, so a lower-case sign fails.
    return sign == QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper();
}

// Names keep their captured order, so comparing with a list also checks the order and that no
// field is extra or missing.
QStringList names(const Fields &fields)
{
    QStringList out;
    for (const auto &f : fields)
        out << QString::fromUtf8(f.first);
    return out;
}

} // namespace

class TestLessons : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void dayShaping_data();
    void dayShaping();
    void timetableDates();
    void courseListBody_data();
    void courseListBody();
    void lessonApiParameters();
    void liveRoomRequests();
    void liveRoomAnswers_data();
    void liveRoomAnswers();
    void staleDayAnswerIsDropped();
    void failuresReachTheUiAsNoNetwork();
    void scheduleAgainstSandbox();
    void remindersAgainstSandbox();
    void reminderParameters();
    void reminderPollAndFailures();
    void environmentThroughTheUiType();

private:
    // The run configuration is read through QSettings, which may take a file
    // rewritten within the same second at the same size as unchanged: a test
    // pointing at several servers uses a folder of its own.
    void pointLiveRoomAt(const QString &host, const QString &folder = QStringLiteral("hosts"));

    // Temporary application folder and home that receive the run configuration and the hosts
    // files.
    TestEnv m_env;
    // Started once in initTestCase and stopped in cleanupTestCase; init issues a fresh token from
    // it for each slot.
    SandboxServer m_sandbox;
    // Kept across the rows of liveRoomAnswers, so its port, and with it the hosts file written for
    // it, stay the same each row.
    ScriptedHttpServer m_liveRoom;
    // Rebuilt by init for each slot on the sandbox's base URL plus "/v2.4".
    std::unique_ptr<KeHttpClient> m_http;
};

void TestLessons::initTestCase()
{
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    // The configuration is written into the application folder, the executable path is set into
    // that folder, and only then does reload make KeServiceHosts read it; pointLiveRoomAt relies
    // on the same order.
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    keProcessValues().initExecutable(m_env.appDir() + "/kelostudent");
    KeServiceHosts::reload();
}

void TestLessons::init()
{
    m_http = std::make_unique<KeHttpClient>(QString::fromStdString(m_sandbox.baseUrl()) + "/v2.4");
    KeAccountState &account = keAccountState();
    // The process-wide account is reset to defaults before the fields are set, since
    // scheduleAgainstSandbox leaves a forged small-class token behind.
    account = KeAccountState();
    // Requests to the sandbox carry a token the sandbox itself issued.
    account.token = QString::fromStdString(m_sandbox.accounts().issueToken());
    account.userId = "10086";
    account.loginName = AccountService::kDemoMobile;
    // This is the value liveRoomRequests expects in the corvana-ruz-token header.
    account.miniClassToken = "sts-10086-sandbox";
}

void TestLessons::cleanupTestCase()
{
    m_sandbox.stop();
}

void TestLessons::pointLiveRoomAt(const QString &host, const QString &folder)
{
    // The INI text sets type 1 and the live-room host under Hosts. It goes into its own folder
    // under home, so the sandbox's configuration in the application folder stays untouched.
    m_env.writeFile(folder + "/Dezed.dll", "[EnvironmentType]\ntype=1\n[Hosts]\nliveroom=" + host.toUtf8() + "\n");
    // Pointing the executable path into that folder makes the next reload read this file instead
    // of the sandbox's.
    keProcessValues().initExecutable(m_env.home() + "/" + folder + "/kelostudent");
    KeServiceHosts::reload();
    // The requests in liveRoomRequests still reach the scripted server after the path is restored,
    // so the host read here stays in effect until the next KeServiceHosts::reload.
    KeServiceHosts::host(KeServiceHosts::LiveRoom); // read now, then restore the path
    keProcessValues().initExecutable(m_env.appDir() + "/kelostudent");
}

// Given the day, shapeDayItems splits a "start-end" lessonTime into startTime and endTime prefixed
// with that day, and adds a display text of the day with both times. When the end is earlier than
// the start, as with 23:30-00:30, endTime moves to 2019-03-29 while the display text keeps the
// 28th. No dash, two dashes, a number or no lessonTime at all leave the item untouched, including
// a startTime it already has.
void TestLessons::dayShaping_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("shaped")
        << QByteArray(R"({"lessonTime":"09:00-10:00","lessonId":1})")
        << QByteArray(
               R"({"endTime":"2019-03-28 10:00","lessonDateShowText":"2019-03-28 09:00~10:00","lessonId":1,"lessonTime":"09:00-10:00","startTime":"2019-03-28 09:00"})");
    QTest::newRow("crossing midnight")
        << QByteArray(R"({"lessonTime":"23:30-00:30"})")
        << QByteArray(
               R"({"endTime":"2019-03-29 00:30","lessonDateShowText":"2019-03-28 23:30~00:30","lessonTime":"23:30-00:30","startTime":"2019-03-28 23:30"})");
    QTest::newRow("no dash") << QByteArray(R"({"lessonTime":"09:00"})") << QByteArray(R"({"lessonTime":"09:00"})");
    QTest::newRow("two dashes") << QByteArray(R"({"lessonTime":"09:00-10:00-11:00"})")
                                << QByteArray(R"({"lessonTime":"09:00-10:00-11:00"})");
    QTest::newRow("number") << QByteArray(R"({"lessonTime":900})") << QByteArray(R"({"lessonTime":900})");
    QTest::newRow("missing") << QByteArray(R"({"startTime":"kept"})") << QByteArray(R"({"startTime":"kept"})");
}

// Expected objects are compared as compact JSON. QJsonObject keeps its keys sorted, so the bytes
// do not depend on the order in which the code inserted them.
void TestLessons::dayShaping()
{
    QFETCH(QByteArray, item);
    QFETCH(QByteArray, expected);
    const QJsonArray shaped
        = KeLessonSchedule::shapeDayItems(QJsonArray { QJsonDocument::fromJson(item).object() }, "2019-03-28");
    QCOMPARE(QJsonDocument(shaped.at(0).toObject()).toJson(QJsonDocument::Compact), expected);
    // Not an object at all: passed on as it is.
    QCOMPARE(KeLessonSchedule::shapeDayItems(QJsonArray { 42 }, "2019-03-28"), QJsonArray { 42 });
}

// timetableDates takes the date part of each "yyyy-MM-dd HH:mm:ss" startTime in order and keeps
// duplicates, such as the two lessons on the 3rd. It skips the ISO "T" form, a number, a missing
// field and a non-object item.
void TestLessons::timetableDates()
{
    const QJsonArray lessons = QJsonDocument::fromJson(R"([
        {"startTime":"2026-12-03 16:00:00"},{"startTime":"2026-12-03 18:00:00"},
        {"startTime":"2026-12-05T16:00"},{"startTime":12},{"roomId":"x"},"text",
        {"startTime":"2026-12-07 16:00:00"}])")
                                   .array();
    QCOMPARE(KeLessonSchedule::timetableDates(lessons), (QJsonArray { "2026-12-03", "2026-12-03", "2026-12-07" }));
    // timetableBody builds the text by hand with a space after each colon, and liveRoomRequests
    // expects exactly these bytes on the wire.
    QCOMPARE(KeLessonSchedule::timetableBody("2019-03-28 00:00:00", "2019-03-28 23:59:59"),
        QStringLiteral(R"({"startDate": "2019-03-28 00:00:00","endDate": "2019-03-28 23:59:59"})"));
}

// courseListBody leaves out empty dates, type -1 and roomId "-1", but sends status 0 as the string
// "0" and always ends with pageNum and pageSize. The fields keep a fixed order: startDate,
// endDate, roomId, status, then paging. A roomId holding quotes is escaped, so it stays one string
// value instead of adding an "x" key.
void TestLessons::courseListBody_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("roomId");
    QTest::addColumn<QString>("body");
    QTest::newRow("nothing optional") << ""
                                      << "" << -1 << "-1"
                                      << R"({"pageNum":1,"pageSize":10})";
    QTest::newRow("everything")
        << "2026-12-01 00:00:00"
        << "2026-12-31 23:59:59" << 2 << "mini-7000"
        << R"({"startDate":"2026-12-01 00:00:00","endDate":"2026-12-31 23:59:59","roomId":"mini-7000","status":"2","pageNum":1,"pageSize":10})";
    QTest::newRow("status 0 is sent") << ""
                                      << "" << 0 << "-1"
                                      << R"({"status":"0","pageNum":1,"pageSize":10})";
    QTest::newRow("a quote cannot break out") << ""
                                              << "" << -1 << "a\",\"x\":\"1"
                                              << R"({"roomId":"a\",\"x\":\"1","pageNum":1,"pageSize":10})";
}

void TestLessons::courseListBody()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, type);
    QFETCH(QString, roomId);
    QFETCH(QString, body);
    const QString made = KeLessonSchedule::courseListBody(start, end, type, 1, 10, roomId);
    QCOMPARE(made, body);
    QVERIFY(!QJsonDocument::fromJson(made.toUtf8()).isNull());
}

// All three v2.4 endpoints answer from one scripted server, and each call is followed by a look at
// the last captured request. The day and month queries answer through signals that are waited for.
// The list and info queries are checked right after the call, so they finish before returning.
void TestLessons::lessonApiParameters()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setJson("/v2.4/oneToMore/lesson/v2/studentLessonList", R"({"result":"success","data":{"items":[]}})");
    server.setJson("/v2.4/oneToMore/lesson/studentLessonSchedule", R"({"data":["2019-03-28"]})");
    server.setJson("/v2.4/lesson/getStuLessonSchedule", R"({"success":true,"data":{}})");
    KeHttpClient http(server.url("/v2.4"));
    KeLessonManagerAdapter lessons(&http, nullptr);
    QSignalSpy day(&lessons, &KeLessonManagerAdapter::sigGetDayLessonData);
    QSignalSpy month(&lessons, &KeLessonManagerAdapter::sigGetMonthLessonData);

    lessons.getCurrentDayLessonData("2019/03/28");
    QVERIFY(day.wait());
    Fields f = ScriptedHttpServer::multipartFields(server.lastRequest());
    // The day query sends exactly these nine fields, with both dates as "2019-03-28" after the
    // argument's slashes become dashes, 100 rows per page and apiVersion 5.0.
    QCOMPARE(names(f),
        (QStringList { "apiVersion", "appVersion", "pageIndex", "pageSize", "queryEndDate", "queryStartDate", "sign",
            "timestamp", "token" }));
    QCOMPARE(value(f, "queryStartDate"), QByteArray("2019-03-28"));
    QCOMPARE(value(f, "queryEndDate"), QByteArray("2019-03-28"));
    QCOMPARE(value(f, "pageSize"), QByteArray("100"));
    QCOMPARE(value(f, "apiVersion"), QByteArray("5.0"));
    QVERIFY(signedUpper(f));

    lessons.getCurrentMonthLessonData("2019-03-01");
    QVERIFY(month.wait());
    f = ScriptedHttpServer::multipartFields(server.lastRequest());
    QCOMPARE(value(f, "queryMonth"), QByteArray("2019-03-01"));
    QVERIFY(signedUpper(f));
    // The month signal carries the answer's data array as it is.
    QCOMPARE(month.at(0).at(0).toJsonArray(), QJsonArray { "2019-03-28" });

    lessons.getStudentLessonListInfo(QJsonObject { { "keywords", "数学" }, { "pageIndex", 2 }, { "pageSize", 10 },
        { "querySubject", "" }, { "queryStartDate", "2019/03/01" }, { "queryEndDate", "2019/03/31" },
        { "queryPeriod", "ALL" }, { "queryStatus", "0" } });
    // queryPeriod "ALL" in the query object is not sent, while the slashed dates are converted as
    // in the day query.
    f = ScriptedHttpServer::multipartFields(server.lastRequest());
    QCOMPARE(value(f, "queryStartDate"), QByteArray("2019-03-01"));
    QCOMPARE(value(f, "keywords"), QStringLiteral("数学").toUtf8());
    QCOMPARE(value(f, "pageIndex"), QByteArray("2"));
    QCOMPARE(value(f, "queryPeriod"), QByteArray("<absent>"));
    QVERIFY(signedUpper(f));

    QList<QPair<QString, QJsonObject>> events;
    // The sink is set just around the one call and cleared right after, since the lambda holds a
    // reference to the local events list.
    KeQosEvents::setSink([&](const QString &e, const QJsonObject &o) { events.append({ e, o }); });
    QSignalSpy info(&lessons, &KeLessonManagerAdapter::studentLessonInfoChanged);
    lessons.getStudentLessonInfo("2019-03-28");
    KeQosEvents::setSink({});
    f = ScriptedHttpServer::multipartFields(server.lastRequest());
    // The info query uses apiVersion 3.0 and sends queryDate with no paging fields.
    QCOMPARE(names(f), (QStringList { "apiVersion", "appVersion", "queryDate", "sign", "timestamp", "token" }));
    QCOMPARE(value(f, "apiVersion"), QByteArray("3.0"));
    QCOMPARE(info.count(), 1);
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0].first, QStringLiteral("loadScheduleData"));
    QCOMPARE(events[0].second.value("actionType").toString(), QStringLiteral("lessonSchedule"));
    QCOMPARE(events[1].first, QStringLiteral("loadScheduleDataFinished"));
    QCOMPARE(events[1].second.value("result").toString(), QStringLiteral("1"));
    QCOMPARE(events[1].second.value("userName").toString(), QString::fromLatin1(AccountService::kDemoMobile));
}

void TestLessons::liveRoomRequests()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    // The timetable endpoint answers with two lessons and courseList refuses with 401, so one
    // server covers success and refusal.
    server.setJson("/v1.0.0/openapi/token/app/timetable",
        R"({"message":"success","data":[{"startTime":"2019-03-28 16:00:00"},{"startTime":"2019-03-28 18:00:00"}]})");
    server.setJson("/v1.0.0/openapi/token/app/courseList", R"({"code":401})", 401);
    pointLiveRoomAt(QStringLiteral("127.0.0.1:%1").arg(server.port()));

    KeLessonManagerAdapter lessons(m_http.get(), nullptr);
    QSignalSpy day(&lessons, &KeLessonManagerAdapter::sigGetDayLessonData);
    QSignalSpy month(&lessons, &KeLessonManagerAdapter::sigGetMonthLessonData);
    QSignalSpy invalid(&lessons, &KeLessonManagerAdapter::sigInvalidToken);
    QSignalSpy list(&lessons, &KeLessonManagerAdapter::sigGetLessonListDate);

    lessons.getDayLessonData("2019/03/28");
    QVERIFY(day.wait());
    auto r = server.lastRequest();
    // The day "2019/03/28" becomes a range from 00:00:00 to 23:59:59 of that day in the JSON body,
    // and the small-class token set by init travels in the header.
    QCOMPARE(r.body, QByteArray(R"({"startDate": "2019-03-28 00:00:00","endDate": "2019-03-28 23:59:59"})"));
    QCOMPARE(r.headers.value("corvana-ruz-token"), QByteArray("sts-10086-sandbox"));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(day.at(0).at(0).toJsonArray().size(), 2);

    lessons.getMonthLessonData("2019/03/01", "2019/03/31");
    QVERIFY(month.wait());
    QCOMPARE(server.lastRequest().body,
        QByteArray(R"({"startDate": "2019-03-01 00:00:00","endDate": "2019-03-31 23:59:59"})"));
    // The month answer yields one date per lesson, keeping the duplicate.
    QCOMPARE(month.at(0).at(0).toJsonArray(), (QJsonArray { "2019-03-28", "2019-03-28" }));

    // The 401 answer emits sigInvalidToken and no list signal.
    lessons.getMiniClassLessonList("", "", -1, 1, 10, "-1");
    QVERIFY(invalid.wait());
    QCOMPARE(server.lastRequest().body, QByteArray(R"({"pageNum":1,"pageSize":10})"));
    QCOMPARE(list.count(), 0);

    // A message other than "success": an empty day.
    server.setJson(
        "/v1.0.0/openapi/token/app/timetable", R"({"message":"fail","data":[{"startTime":"2019-03-28 16:00:00"}]})");
    lessons.getDayLessonData("2019/03/28");
    QVERIFY(day.wait());
    QCOMPARE(day.last().at(0).toJsonArray(), QJsonArray());
    // The live-room host points back at the sandbox, which the small-group queries in
    // scheduleAgainstSandbox need.
    pointLiveRoomAt(QString::fromStdString(m_sandbox.host()));
}

// Each row names the query, the status and body the server answers with, and the single expected
// outcome: a data signal with its count, "invalid" for sigInvalidToken, or "no network" for
// requestTimerOut. A 200 answer whose message is not "success" gives an empty result, not an
// error. 401 means a refused token, and 500 or 502 counts as no network.
void TestLessons::liveRoomAnswers_data()
{
    QTest::addColumn<QString>("query"); // day, month or list
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome"); // the one signal, with the rows it carries

    const QByteArray two
        = R"({"message":"success","data":[{"startTime":"2019-03-28 16:00:00"},{"startTime":"2019-03-29 18:00:00"}]})";
    QTest::newRow("day, two lessons") << "day" << 200 << two << "day 2";
    QTest::newRow("day, not success") << "day" << 200 << QByteArray(R"({"message":"fail","data":[{}]})") << "day 0";
    QTest::newRow("day, token refused") << "day" << 401 << QByteArray(R"({"code":401})") << "invalid";
    QTest::newRow("day, server error") << "day" << 500 << QByteArray("{}") << "no network";
    QTest::newRow("month, two dates") << "month" << 200 << two << "month 2";
    QTest::newRow("month, not success") << "month" << 200 << QByteArray(R"({"message":"fail"})") << "month 0";
    QTest::newRow("month, server error") << "month" << 502 << QByteArray("{}") << "no network";
    QTest::newRow("list, a page") << "list" << 200 << QByteArray(R"({"message":"success","data":{"total":1}})")
                                  << "list 1";
    QTest::newRow("list, token refused") << "list" << 401 << QByteArray(R"({"code":401})") << "invalid";
}

void TestLessons::liveRoomAnswers()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);

    // One server for all rows, in a hosts file of its own that reads the same each time.
    if (!m_liveRoom.port())
        QVERIFY(m_liveRoom.listen());
    // Both endpoints get the row's answer, so whichever query the row runs meets it.
    m_liveRoom.setJson("/v1.0.0/openapi/token/app/timetable", body, status);
    m_liveRoom.setJson("/v1.0.0/openapi/token/app/courseList", body, status);
    // The "answers" folder keeps this hosts file apart from the one liveRoomRequests writes under
    // "hosts".
    pointLiveRoomAt(QStringLiteral("127.0.0.1:%1").arg(m_liveRoom.port()), QStringLiteral("answers"));

    // The queries read the account they are given, not the process-wide one.
    KeAccountState account;
    account.userId = "10086";
    account.miniClassToken = "sts-given-account";
    // KeScheduleQueries gets a local account whose token differs from the process-wide one, and
    // the header check below proves the given token was sent.
    KeScheduleQueries queries(m_http.get(), account);
    QStringList seen;
    connect(&queries, &KeScheduleQueries::sigGetDayLessonData,
        [&](const QJsonArray &rows) { seen << QStringLiteral("day %1").arg(rows.size()); });
    connect(&queries, &KeScheduleQueries::sigGetMonthLessonData,
        [&](const QJsonArray &dates) { seen << QStringLiteral("month %1").arg(dates.size()); });
    connect(&queries, &KeScheduleQueries::sigGetLessonListDate,
        [&](const QJsonObject &page) { seen << QStringLiteral("list %1").arg(page.value("total").toInt()); });
    connect(&queries, &KeScheduleQueries::sigInvalidToken, [&] { seen << QStringLiteral("invalid"); });
    connect(&queries, &KeScheduleQueries::requestTimerOut, [&] { seen << QStringLiteral("no network"); });

    if (query == "day")
        queries.getDayLessonData("2019/03/28");
    else if (query == "month")
        queries.getMonthLessonData("2019/03/01", "2019/03/31");
    else
        queries.getMiniClassLessonList("", "", -1, 1, 10, "-1");
    // Waits for the first signal; the exact list comparison then rejects any second signal emitted
    // by that time.
    QTRY_VERIFY(!seen.isEmpty());
    QCOMPARE(seen, QStringList { outcome });
    QCOMPARE(m_liveRoom.lastRequest().headers.value("corvana-ruz-token"), QByteArray("sts-given-account"));
    // Back to the sandbox's own configuration; the hosts file is left as it is.
    KeServiceHosts::reload();
}

// Two day queries run while every answer takes 300 ms, so the first query's answer arrives while
// the second is still pending. The adapter must drop it: only one day signal comes, and its row is
// shaped with the second day, turning lessonTime 09:00-10:00 into startTime "2019-03-28 09:00".
void TestLessons::staleDayAnswerIsDropped()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    ScriptedHttpServer::Answer slow;
    slow.delayMs = 300;
    slow.body = R"({"data":{"items":[{"lessonTime":"09:00-10:00"}]}})";
    server.setAnswer("/v2.4/oneToMore/lesson/v2/studentLessonList", slow);
    KeHttpClient http(server.url("/v2.4"));
    KeLessonManagerAdapter lessons(&http, nullptr);
    QSignalSpy day(&lessons, &KeLessonManagerAdapter::sigGetDayLessonData);

    lessons.getCurrentDayLessonData("2019/03/27");
    // Waiting until the server holds the first request fixes the order in which the two reach it.
    QTRY_COMPARE(server.requests().size(), 1);
    lessons.getCurrentDayLessonData("2019/03/28");
    QVERIFY(day.wait());
    QTest::qWait(400); // the older answer has arrived by now, and was dropped
    QCOMPARE(day.count(), 1);
    QCOMPARE(day.at(0).at(0).toJsonArray().at(0).toObject().value("startTime").toString(),
        QStringLiteral("2019-03-28 09:00"));
}

void TestLessons::failuresReachTheUiAsNoNetwork()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    ScriptedHttpServer::Answer silent;
    silent.silent = true;
    server.setAnswer("/v2.4/oneToMore/lesson/v2/studentLessonList", silent);
    server.setAnswer("/v2.4/lesson/getStuLessonSchedule", silent);
    KeHttpClient http(server.url("/v2.4"));
    // The server never answers, and these short timeouts keep each wait well under a second.
    http.setTimeouts(200, 300, 300);
    KeLessonManagerAdapter lessons(&http, nullptr);
    lessons.setAsyncTimeout(200);
    QSignalSpy day(&lessons, &KeLessonManagerAdapter::sigGetDayLessonData);
    QSignalSpy timeout(&lessons, &KeLessonManagerAdapter::requestTimerOut);

    lessons.getCurrentDayLessonData("2019/03/28");
    QVERIFY(timeout.wait());
    QCOMPARE(day.count(), 0); // not "no lessons"

    // The synchronous query: empty object, loading ends, time-out relayed.
    QSignalSpy info(&lessons, &KeLessonManagerAdapter::studentLessonInfoChanged);
    QSignalSpy done(&lessons, &KeLessonManagerAdapter::lodingFinished);
    // The info query returns only after its outcome. Right after the call, one empty object and
    // one lodingFinished have been emitted, and the time-out count has reached 2 together with the
    // day query's.
    lessons.getStudentLessonInfo("2019-03-28");
    QCOMPARE(info.count(), 1);
    QCOMPARE(info.at(0).at(0).toJsonObject(), QJsonObject());
    QCOMPARE(done.count(), 1);
    QCOMPARE(timeout.count(), 2);

    // A refused connection is a failure too.
    KeHttpClient deadHttp("http://127.0.0.1:1/v2.4");
    KeLessonManagerAdapter offline(&deadHttp, nullptr);
    QSignalSpy offlineTimeout(&offline, &KeLessonManagerAdapter::requestTimerOut);
    offline.getCurrentMonthLessonData("2019-03-01");
    QVERIFY(offlineTimeout.wait());
}

void TestLessons::scheduleAgainstSandbox()
{
    KeLessonManagerAdapter lessons(m_http.get(), nullptr);
    QSignalSpy day(&lessons, &KeLessonManagerAdapter::sigGetDayLessonData);
    QSignalSpy month(&lessons, &KeLessonManagerAdapter::sigGetMonthLessonData);
    QSignalSpy list(&lessons, &KeLessonManagerAdapter::studentLesonListInfoChanged);
    // Runs against the sandbox with the real current date.
    const QDate today = QDate::currentDate();

    lessons.getCurrentDayLessonData(today.toString("yyyy/MM/dd"));
    QVERIFY(day.wait());
    const QJsonArray rows = day.at(0).at(0).toJsonArray();
    // The day must hold at least ten rows. All start today in the shaped 16-character form, and
    // together they cover statuses 0, 1, 2, 4 and 13 and at least one demo subject.
    QVERIFY(rows.size() >= 10);
    QSet<int> statuses;
    bool demo = false;
    for (const QJsonValue &row : rows) {
        const QJsonObject r = row.toObject();
        QVERIFY(r.value("startTime").toString().startsWith(today.toString("yyyy-MM-dd") + " "));
        QCOMPARE(r.value("startTime").toString().size(), 16); // "yyyy-MM-dd HH:mm"
        statuses.insert(r.value("lessonStatus").toInt());
        demo |= r.value("subjectName").toString() == QStringLiteral("演示");
    }
    QVERIFY(demo);
    for (int s : { 0, 1, 2, 4, 13 })
        QVERIFY2(statuses.contains(s), qPrintable(QString::number(s)));

    lessons.getCurrentMonthLessonData(today.toString("yyyy-MM-dd"));
    QVERIFY(month.wait());
    QVERIFY(month.at(0).at(0).toJsonArray().contains(today.toString("yyyy-MM-dd")));

    QJsonObject query { { "keywords", "" }, { "pageIndex", 1 }, { "pageSize", 10 }, { "querySubject", "" },
        { "queryStartDate", "" }, { "queryEndDate", "" }, { "queryStatus", "" } };
    // The list query is read without waiting, so it completes within the call.
    lessons.getStudentLessonListInfo(query);
    const QJsonObject page1 = list.at(0).at(0).toJsonObject();
    QCOMPARE(page1.value("items").toArray().size(), 10);
    // A total above 30 with ten items on the first page means the sandbox holds several pages of
    // list rows.
    QVERIFY(page1.value("total").toInt() > 30);
    query["querySubject"] = "英语";
    query["queryStatus"] = "1";
    // With a subject and a status filter, every returned item must match both.
    lessons.getStudentLessonListInfo(query);
    for (const QJsonValue &row : list.at(1).at(0).toJsonObject().value("items").toArray()) {
        QCOMPARE(row.toObject().value("subjectName").toString(), QStringLiteral("英语"));
        QCOMPARE(row.toObject().value("lessonStatus").toInt(), 1);
    }

    // Small-group lessons need the small-class token.
    QSignalSpy groupDay(&lessons, &KeLessonManagerAdapter::sigGetDayLessonData);
    QSignalSpy invalid(&lessons, &KeLessonManagerAdapter::sigInvalidToken);
    // The range runs 20 days either side of today through the live-room host restored by
    // liveRoomRequests.
    lessons.getMonthLessonData(today.addDays(-20).toString("yyyy/MM/dd"), today.addDays(20).toString("yyyy/MM/dd"));
    QVERIFY(month.wait());
    QCOMPARE(month.last().at(0).toJsonArray().size(), 21);
    // A forged small-class token makes the live-room day query end in sigInvalidToken; init puts
    // the issued one back before the next slot.
    keAccountState().miniClassToken = "forged";
    lessons.getDayLessonData(today.toString("yyyy/MM/dd"));
    QVERIFY(invalid.wait());
}

void TestLessons::remindersAgainstSandbox()
{
    KeMassgeRemindManager reminds(m_http.get(), nullptr);
    QSignalSpy page(&reminds, &KeMassgeRemindManager::remindChange);
    QSignalSpy fresh(&reminds, &KeMassgeRemindManager::remindNewChange);
    // getRemind answers within the call. The sandbox holds 14 reminders, so type 2 pages of ten
    // give 10 and then 4.
    reminds.getRemind(2, 1);
    QCOMPARE(page.count(), 1);
    QJsonObject data = page.at(0).at(0).toJsonObject();
    QCOMPARE(data.value("total").toInt(), 14);
    QCOMPARE(data.value("remindList").toArray().size(), 10);
    reminds.getRemind(2, 2);
    QCOMPARE(page.at(1).at(0).toJsonObject().value("remindList").toArray().size(), 4);

    reminds.getNewRemind(1, 1);
    const int unread = fresh.at(0).at(0).toJsonObject().value("total").toInt();
    QVERIFY(unread >= 2);
    const QJsonArray firstUnread = fresh.at(0).at(0).toJsonObject().value("remindList").toArray();
    // Marking the first two unread reminders read, their ids given in reverse order, must lower
    // the unread total by exactly 2.
    reminds.getRemindTag(
        QJsonArray { firstUnread.at(1).toObject().value("remindId"), firstUnread.at(0).toObject().value("remindId") });
    reminds.getNewRemind(1, 1);
    QCOMPARE(fresh.at(1).at(0).toJsonObject().value("total").toInt(), unread - 2);
}

void TestLessons::reminderParameters()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setJson("/v2.4/app/student/remind", R"({"result":"SUCCESS","data":{"remindList":[],"total":0}})");
    server.setJson("/v2.4/app/student/remind/tag", R"({"result":"success"})");
    KeHttpClient http(server.url("/v2.4"));
    KeMassgeRemindManager reminds(&http, nullptr);
    QSignalSpy page(&reminds, &KeMassgeRemindManager::remindChange);
    reminds.getRemind(2, 3);
    // Reminder requests carry just five fields, without the timestamp and version fields of the
    // lesson queries, and are signed the same way.
    QCOMPARE(page.count(), 1); // "SUCCESS" counts
    Fields f = ScriptedHttpServer::multipartFields(server.lastRequest());
    QCOMPARE(names(f), (QStringList { "pageIndex", "sign", "token", "type", "userId" }));
    QCOMPARE(value(f, "type"), QByteArray("2"));
    QCOMPARE(value(f, "pageIndex"), QByteArray("3"));
    QCOMPARE(value(f, "userId"), QByteArray("10086"));
    QVERIFY(signedUpper(f));

    reminds.getRemindTag(QJsonArray { 9003, 9001, QJsonValue(qint64(9002)) });
    f = ScriptedHttpServer::multipartFields(server.lastRequest());
    // The ids are joined with commas in array order, and the qint64 value is written as a plain
    // integer like the others.
    QCOMPARE(value(f, "remindIds"), QByteArray("9003,9001,9002"));
    QVERIFY(signedUpper(f));
    // An empty array still sends the remindIds field, empty, instead of leaving it out.
    reminds.getRemindTag(QJsonArray());
    QCOMPARE(value(ScriptedHttpServer::multipartFields(server.lastRequest()), "remindIds"), QByteArray(""));
}

void TestLessons::reminderPollAndFailures()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setJson(
        "/v2.4/app/student/remind", R"({"result":"success","data":{"remindList":[{"remindId":1}],"total":1}})");
    KeHttpClient http(server.url("/v2.4"));
    http.setTimeouts(200, 300, 300);
    KeMassgeRemindManager reminds(&http, nullptr);
    // The default poll interval is 300000 ms, five minutes. At 100 ms two remindNewChange signals
    // arrive in turn, and each poll asks for type 1.
    QCOMPARE(reminds.pollInterval(), 300000);
    QSignalSpy page(&reminds, &KeMassgeRemindManager::remindChange);
    QSignalSpy fresh(&reminds, &KeMassgeRemindManager::remindNewChange);
    QSignalSpy timeout(&reminds, &KeMassgeRemindManager::requestTimerOut);

    reminds.setPollInterval(100);
    QVERIFY(fresh.wait());
    QVERIFY(fresh.wait());
    QCOMPARE(value(ScriptedHttpServer::multipartFields(server.lastRequest()), "type"), QByteArray("1"));

    // A refused or failed poll leaves the screen as it is.
    server.setJson("/v2.4/app/student/remind", R"({"result":"fail","message":"busy"})");
    const int before = fresh.count();
    // Waiting for at least four requests makes sure a poll has met the failed answer before the
    // server goes silent for the time-out case.
    QTRY_VERIFY(server.requests().size() >= 4);
    ScriptedHttpServer::Answer silent;
    silent.silent = true;
    server.setAnswer("/v2.4/app/student/remind", silent);
    QVERIFY(timeout.wait(2000));
    // Polling is slowed back to five minutes, so no further poll runs during the rest of the slot.
    reminds.setPollInterval(300000);
    // Neither the failed nor the timed-out poll emitted anything, and polls never emit
    // remindChange.
    QCOMPARE(page.count(), 0);
    QCOMPARE(fresh.count(), before);

    // The page the screen asked for ends its loading either way.
    server.setJson("/v2.4/app/student/remind", R"({"result":"fail","message":"busy"})");
    // A requested page emits remindChange after the call both on a failed answer, with an empty
    // object, and on a time-out.
    reminds.getRemind(2, 1);
    QCOMPARE(page.count(), 1);
    QCOMPARE(page.at(0).at(0).toJsonObject(), QJsonObject());
    server.setAnswer("/v2.4/app/student/remind", silent);
    reminds.getRemind(2, 1);
    QCOMPARE(page.count(), 2);
}

// Drives stage switching through the QML-registered KeMassgeRemindManager with process killing,
// notices and exit replaced. Reading the stage gives type 1 and "api" from the sandbox
// configuration. Switching to type 0 with "sit01", the pair environmentChoice sends for that
// stage, ends with exit code 773. Before that, three images are killed in order, and the new type
// and a stage beginning "sit01-" are written into Dezed.dll.
void TestLessons::environmentThroughTheUiType()
{
    struct Recorder : KeProcessControl
    {
        QStringList images;
        // The comma expression appends the image and then returns 0.
        int taskkill(const QString &image) override { return images << image, 0; }
        // Joining folder and image is enough, so no real executable is looked up.
        QString programPath(const QString &dir, const QString &image) const override { return dir + '/' + image; }
    } processes;
    KeProcessControl::setInstance(&processes);
    // Every notice is answered with true, so the switch goes ahead without a prompt.
    KeNotifier::setHandler([](KeNotifier::Kind, const QString &, const QString &) { return true; });
    int exitCode = -1;
    // The code is stored instead of ending the process, so the slot can check it.
    KeHttpClient::instance()->setExitHandler([&](int code) { exitCode = code; });

    KeStartup::registerTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The object is created from QML source, so the call goes through the registration made by
    // KeStartup::registerTypes.
    component.setData("import QtQuick 2.15\nimport KeMassgeRemindManager 1.0\nKeMassgeRemindManager {}", QUrl());
    std::unique_ptr<QObject> manager(component.create());
    QVERIFY2(manager, qPrintable(component.errorString()));
    // The SIGNAL macro and invokeMethod reach the members by name through the meta-object, as QML
    // would.
    QSignalSpy stage(manager.get(), SIGNAL(sigStageInfo(int, QString)));
    QMetaObject::invokeMethod(manager.get(), "getCurrentStage");
    QCOMPARE(stage.count(), 1);
    QCOMPARE(stage.at(0).at(0).toInt(), 1);
    QCOMPARE(stage.at(0).at(1).toString(), QStringLiteral("api"));

    QMetaObject::invokeMethod(manager.get(), "updateStage", Q_ARG(int, 0), Q_ARG(QString, "sit01"));
    QCOMPARE(exitCode, 773);
    QCOMPARE(processes.images, (QStringList { "skyclass.exe", "roomview.exe", "rewindo.exe" }));
    QSettings config(m_env.appDir() + "/Dezed.dll", QSettings::IniFormat);
    QCOMPARE(config.value("EnvironmentType/type").toInt(), 0);
    QVERIFY(config.value("V2.4/stage").toString().startsWith("sit01-"));

    // The global process control and notifier are restored before the local Recorder goes out of
    // scope.
    KeProcessControl::setInstance(nullptr);
    KeNotifier::setHandler({});
}

QTEST_GUILESS_MAIN(TestLessons)
#include "tst_lessons.moc"
