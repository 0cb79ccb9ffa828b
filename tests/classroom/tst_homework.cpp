// The homework manager against the sandbox's homework service: every
// operation's address, fields, part order and signature; the three result
// rules; time-outs; the integer fields; the answer picture upload.
#include <kehomeworkmanageradapter.h>
#include <keroomhttpclient.h>

#include <studentdata.h>

#include <accountservice.h>
#include <homeworkservice.h>
#include <kedeployment.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QtTest>

#include <functional>

using KeRoom::KeHttpClient;
using Call = std::function<void(KeHomeWorkManagerAdapter &)>;
using Expected = QMap<QString, QString>; // field -> value; "*" any value
// The QtTest data columns below hold these two types, so both must be registered as metatypes or
// addColumn and QFETCH cannot store or fetch them.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(Expected)

class TestHomework : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // QtTest runs this before every test function and before every data row, so this call reaches
    // the sandbox's homework service each time.
    void init() { m_sandbox.homework().setReply(std::string(), std::string()); }
    void operations_data();
    void operations();
    void homeworkHostIsConfigured();
    void resultRules_data();
    void resultRules();
    void timeOut();
    void integers_data();
    void integers();
    void uploadImage();

private:
    // Supplies the application folder that points the client at the sandbox, and the home folder
    // that the upload test writes its picture into.
    TestEnv m_env;
    // One sandbox serves every test function; it is started once in initTestCase and keeps the
    // requests it records across rows.
    SandboxServer m_sandbox;
};

// The steps run in this order: start the sandbox, write its run configuration into the application
// folder, then point the client at that folder, so every later request reaches the sandbox. The
// 3000, 3000, 5000 limits set here are the ones timeOut puts back.
void TestHomework::initTestCase()
{
    // Sandbox log lines are discarded so they stay out of the test output.
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    KeHttpClient::setConfigFolder(m_env.appDir());
    KeHttpClient::instance()->setTimeouts(3000, 3000, 5000);
    StudentData::RequestValues &values = StudentData::requestValues();
    // The token comes from the sandbox's account service, so the homework service accepts the
    // adapter's requests. The appVersion set on the next line is the value the expected appVersion
    // fields compare against.
    values.token = QString::fromStdString(m_sandbox.accounts().issueToken());
    values.appVersion = QStringLiteral("6.08.01.131");
}

void TestHomework::operations_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Expected>("fields");
    const Expected std { { "token", "*" }, { "timestamp", "*" }, { "sign", "*" } };
    // Merges the three fields every request carries, which may hold any value, with the
    // operation's own fields and the optional appVersion and userType. For example,
    // with({{"lessonWorkId","242174"}}, false, false) expects exactly four fields: lessonWorkId,
    // sign, timestamp and token.
    const auto with = [&std](Expected own, bool app, bool user) {
        for (auto it = std.cbegin(); it != std.cend(); ++it)
            own.insert(it.key(), it.value());
        if (app)
            own.insert("appVersion", "6.08.01.131");
        if (user)
            own.insert("userType", "TEA");
        return own;
    };
    // pageSize is not an argument, yet it is expected as the fixed value 10.
    QTest::newRow("getLessonWorkList")
        << Call([](KeHomeWorkManagerAdapter &a) { a.getLessonWorkList("2", "1"); }) << "getLessonWorkList"
        << with({ { "pageIndex", "2" }, { "pageSize", "10" }, { "lessonWorkStatus", "1" } }, true, true);
    // The answer holds '&', '=' and a non-ASCII character, so it must arrive byte for byte as
    // given.
    QTest::newRow("saveStudentAnswer") << Call([](KeHomeWorkManagerAdapter &a) {
        a.saveStudentAnswer("242174", "9501", "A & B = 中", "35", "[\"p.png\"]", "[]");
    }) << "saveStudentAnswer"
                                       << with({ { "lessonWorkId", "242174" }, { "questionId", "9501" },
                                                   { "studentAnswer", "A & B = 中" }, { "useTime", "35" },
                                                   { "photos", "[\"p.png\"]" }, { "writeImages", "[]" } },
                                              true, false);
    QTest::newRow("updateLessonWorkStatus")
        << Call([](KeHomeWorkManagerAdapter &a) { a.updateLessonWorkStatus("242174"); }) << "updateLessonWorkStatus"
        << with({ { "lessonWorkId", "242174" } }, false, false);
    // The id "12a" arrives as "0" because the adapter turns this argument into an integer, and
    // toInteger gives 0 for trailing letters. getFinishLessonWork, by contrast, sends "12a" as
    // text.
    QTest::newRow("getAnswerCard") << Call([](KeHomeWorkManagerAdapter &a) { a.getAnswerCard("12a"); })
                                   << "getAnswerCard" << with({ { "lessonWorkId", "0" } }, false, false);
    QTest::newRow("updateReaded") << Call([](KeHomeWorkManagerAdapter &a) { a.updateReaded("242174"); })
                                  << "updateReaded" << with({ { "lessonWorkId", "242174" } }, false, true);
    QTest::newRow("getQuestionStatus") << Call([](KeHomeWorkManagerAdapter &a) { a.getQuestionStatus("242174"); })
                                       << "getQuestionStatus" << with({ { "lessonWorkId", "242174" } }, false, false);
    // Here, and in the last two rows, the operation name the sandbox records differs from the
    // adapter's method name.
    QTest::newRow("getFinishLessonWork") << Call([](KeHomeWorkManagerAdapter &a) { a.getFinishLessonWork("12a"); })
                                         << "finishLessonWork" << with({ { "lessonWorkId", "12a" } }, true, true);
    QTest::newRow("saveTeacherComment") << Call([](KeHomeWorkManagerAdapter &a) {
        // The integer and double arguments must arrive as the text "2", "1" and "4.5". The empty
        // childQuestionId must still be sent as a field.
        a.saveTeacherComment("242174", "9501", "", "http://r", 2, "[]", "[\"o.png\"]", 1, 4.5);
    }) << "saveTeacherComment"
                                        << with({ { "lessonWorkId", "242174" }, { "questionId", "9501" },
                                                    { "childQuestionId", "" }, { "remarkUrl", "http://r" },
                                                    { "errorType", "2" }, { "teacherImages", "[]" },
                                                    { "originImages", "[\"o.png\"]" }, { "questionStatus", "1" },
                                                    { "score", "4.5" } },
                                               true, true);
    QTest::newRow("getHomeworkDetailList")
        << Call([](KeHomeWorkManagerAdapter &a) { a.getHomeworkDetailList("242174"); }) << "getHomeworkDetailList"
        << with({ { "lessonWorkId", "242174" } }, true, true);
    QTest::newRow("getDetailByOne") << Call([](KeHomeWorkManagerAdapter &a) { a.getDetailByOne("242174", 3); })
                                    << "getDetailByOne"
                                    << with({ { "lessonWorkId", "242174" }, { "orderNumber", "3" } }, true, true);
    QTest::newRow("getErrReason") << Call([](KeHomeWorkManagerAdapter &a) { a.getErrReason(); }) << "getErrReason"
                                  << with({}, true, true);
    QTest::newRow("getStudentIsFinish") << Call([](KeHomeWorkManagerAdapter &a) { a.getStudentIsFinish("242174"); })
                                        << "isFinish" << with({ { "lessonWorkId", "242174" } }, true, true);
    QTest::newRow("getIsCommented") << Call([](KeHomeWorkManagerAdapter &a) { a.getIsCommented("242174"); })
                                    << "isCommented" << with({ { "lessonWorkId", "242174" } }, true, true);
}

// Each row checks that exactly one new request arrived, that it carries a valid signature, and
// that its fields match the expected set exactly.
void TestHomework::operations()
{
    QFETCH(Call, call);
    QFETCH(QString, operation);
    QFETCH(Expected, fields);
    const std::string op = operation.toStdString();
    // The sandbox keeps requests from earlier rows, so the count is taken before the call and the
    // check looks for exactly one more. This also relies on the adapter call finishing its request
    // before it returns.
    const size_t before = m_sandbox.homework().received(op).size();
    KeHomeWorkManagerAdapter adapter;
    call(adapter);
    // Admitted by the service of its own address: signature and token checked.
    const auto received = m_sandbox.homework().received(op);
    QCOMPARE(received.size(), before + 1);
    const HomeworkService::Request &request = received.back();
    QVERIFY(SandboxSigning::verify(request.fields));
    QStringList keys;
    // Every received field must be an expected one, and its value must match unless "*" is
    // expected. Together with the size check after the loop, no expected field can be missing.
    for (const auto &[key, value] : request.fields) {
        keys << QString::fromStdString(key);
        QVERIFY2(fields.contains(keys.last()), qPrintable(keys.last()));
        if (fields.value(keys.last()) != QLatin1String("*"))
            QCOMPARE(QString::fromStdString(value), fields.value(keys.last()));
    }
    QCOMPARE(keys.size(), fields.size());
    // The parts go in key order, sign among them.
    QStringList order;
    for (const std::string &name : request.partOrder)
        order << QString::fromStdString(name);
    // The part order must match the order in which the fields are listed, so a reordered multipart
    // body fails even when the fields themselves are right.
    QCOMPARE(order, keys);
    // Among this operation's fields, appVersion sorts first (before lessonWorkStatus, pageIndex
    // and the rest), so the signed text must begin with it.
    if (operation == QLatin1String("getLessonWorkList")) {
        const std::string text = SandboxSigning::signText(request.fields);
        QVERIFY(text.rfind("appVersion=", 0) == 0);
    }
}

// A separate environment writes a host table. The homework key resolves to the configured host,
// and an unlisted key such as qos falls back to the default passed in.
void TestHomework::homeworkHostIsConfigured()
{
    TestEnv env;
    env.writeFile(QStringLiteral("app/Dezed.dll"), "[Hosts]\nhomework=127.0.0.1:4711\n");
    KeHttpClient::setConfigFolder(env.appDir());
    QCOMPARE(KeHttpClient::serviceHost(QStringLiteral("homework"), QStringLiteral("builtin")),
        QStringLiteral("127.0.0.1:4711"));
    // The file is rewritten, but the lookup still returns the first host: the table is read when
    // the folder is set, not on each lookup.
    env.writeFile(QStringLiteral("app/Dezed.dll"), "[Hosts]\nhomework=elsewhere\n");
    QCOMPARE(KeHttpClient::serviceHost(QStringLiteral("homework"), QStringLiteral("builtin")),
        QStringLiteral("127.0.0.1:4711"));
    QCOMPARE(KeHttpClient::serviceHost(QStringLiteral("qos"), QStringLiteral("builtin")), QStringLiteral("builtin"));
    // Points the client back at the shared folder, so later tests reach the sandbox again.
    KeHttpClient::setConfigFolder(m_env.appDir());
}

// Each row is one reply body, judged by four operations. The text rule accepts the cut-short body
// but rejects "SUCCESS" and the spaced colon, so it matches raw text exactly. The equals rule
// accepts both of those but not the cut-short body, so it needs valid JSON and ignores case.
// detail is the data object of a successful reply. finished is true only when data is true.
void TestHomework::resultRules_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("textRule"); // updateLessonWorkStatus
    QTest::addColumn<bool>("equalsRule"); // getFinishLessonWork
    QTest::addColumn<QJsonObject>("detail"); // getHomeworkDetailList
    QTest::addColumn<bool>("finished"); // getStudentIsFinish
    QTest::newRow("success") << QByteArray(R"({"result":"success","data":{"a":1}})") << true << true
                             << QJsonObject { { "a", 1 } } << false;
    QTest::newRow("upper case") << QByteArray(R"({"result":"SUCCESS","data":{"a":1}})") << false << true
                                << QJsonObject { { "a", 1 } } << false;
    QTest::newRow("spaces around the colon")
        << QByteArray(R"({"result" : "success","data":true})") << false << true << QJsonObject() << true;
    QTest::newRow("success without data")
        << QByteArray(R"({"result":"success"})") << true << true << QJsonObject() << false;
    QTest::newRow("successful") << QByteArray(R"({"result":"successful","data":true})") << false << false
                                << QJsonObject() << false;
    QTest::newRow("empty body") << QByteArray() << false << false << QJsonObject() << false;
    QTest::newRow("cut short") << QByteArray(R"({"result":"success","data":{"a")") << true << false << QJsonObject()
                               << false;
}

void TestHomework::resultRules()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, textRule);
    QFETCH(bool, equalsRule);
    QFETCH(QJsonObject, detail);
    QFETCH(bool, finished);
    // All four operations get the same reply, so one row compares the rules side by side.
    for (const char *op : { "updateLessonWorkStatus", "finishLessonWork", "getHomeworkDetailList", "isFinish" })
        m_sandbox.homework().setReply(op, reply.toStdString());
    KeHomeWorkManagerAdapter adapter;
    QCOMPARE(adapter.updateLessonWorkStatus("1"), textRule);
    QCOMPARE(adapter.getFinishLessonWork("1"), equalsRule);
    QCOMPARE(adapter.getHomeworkDetailList("1"), detail);
    QCOMPARE(adapter.getStudentIsFinish("1"), finished);
}

void TestHomework::timeOut()
{
    // The reply is held back for 1500 ms, while the first time limit is set to 400 ms.
    m_sandbox.homework().setReply("getAnswerCard", R"({"result":"success","data":[]})", 1500);
    KeHttpClient::instance()->setTimeouts(400, 3000, 5000);
    KeHomeWorkManagerAdapter adapter;
    QSignalSpy timedOut(&adapter, &KeHomeWorkManagerAdapter::requestTimerOut);
    QElapsedTimer clock;
    clock.start();
    const QJsonObject card = adapter.getAnswerCard("242174");
    const qint64 waited = clock.elapsed();
    // The limits are restored before any check, so a failing check, which returns early, cannot
    // leave the 400 ms limit in place for later tests.
    KeHttpClient::instance()->setTimeouts(3000, 3000, 5000);
    QVERIFY(card.isEmpty());
    QCOMPARE(timedOut.count(), 1);
    // The call must give up well before the 1500 ms reply arrives. It must return an empty card
    // and signal the time-out once.
    QVERIFY2(waited < 1400, qPrintable(QString::number(waited)));
    // The next request is not cut by the old one's limit.
    QCOMPARE(adapter.getErrReason().size(), 2);
    QCOMPARE(timedOut.count(), 1);
}

// Only whole base-10 text converts, with an optional sign and leading space. Anything else gives
// 0. For example, "2147483648" is one past the largest int, so it gives 0, while "2147483647"
// converts as is.
void TestHomework::integers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("decimal") << "12" << 12;
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("trailing letters") << "12a" << 0;
    QTest::newRow("leading space") << " 12" << 12;
    QTest::newRow("out of range") << "2147483648" << 0;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("hexadecimal") << "0x10" << 0;
}

void TestHomework::integers()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(KeHomeWorkManagerAdapter::toInteger(text), value);
}

// The picture's file name has a space and non-ASCII characters, and the picture is passed as a
// file URL. The returned URL must point at the sandbox's host.
void TestHomework::uploadImage()
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = m_env.home() + QStringLiteral("/答题 1.png");
    QVERIFY(picture.save(path));
    KeHomeWorkManagerAdapter adapter;
    const QString url = adapter.uploadImage(QUrl::fromLocalFile(path).toString(), QStringLiteral("242174"));
    QVERIFY2(
        url.startsWith(QStringLiteral("http://%1/").arg(QString::fromStdString(m_sandbox.host()))), qPrintable(url));
    const auto received = m_sandbox.homework().received("uploadImage");
    QCOMPARE(received.back().fields.at("lessonWorkId"), std::string("242174"));
    // A file that is not there is not sent.
    QVERIFY(adapter.uploadImage(m_env.home() + QStringLiteral("/missing.png"), QStringLiteral("242174")).isEmpty());
    QCOMPARE(m_sandbox.homework().received("uploadImage").size(), received.size());
}

// The class is declared in this .cpp file with Q_OBJECT, so the moc output is included here.
QTEST_MAIN(TestHomework)
#include "tst_homework.moc"
