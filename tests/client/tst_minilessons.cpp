// Small-class lessons against the sandbox's small-class service: the signed
// parameters, the lists, the reminder, entering (web page or the classroom
// program with its launch file), the failure report, playback and the
// courseware view, with stand-in programs recording how they were started.

#include <accountservice.h>
#include <keaccountstate.h>
#include <kechildprograms.h>
#include <kehttpclient.h>
#include <kelaunchfiles.h>
#include <keminilessonmanager.h>
#include <keprocessvalues.h>
#include <keqosevents.h>
#include <keservicehosts.h>
#include <kesigning.h>
#include <miniclassservice.h>
#include <sandboxlaunchfiles.h>
#include <sandboxserver.h>
#include <testenv.h>

#include "demostudent.h"

#include <kedeployment.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Put on the account state in init and expected verbatim as MD5Pwd in the launch and courseware
// files; the test never derives it from the password.
const QString kPasswordHash = QStringLiteral("1bbcb897972e4b561717204e515296e5");

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // An unreadable file gives "<missing>" rather than empty bytes, so it cannot match an empty
    // expectation and a failed compare shows why.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The keys of a Common-Params header, in the order sent.
QStringList headerKeys(const std::string &header)
{
    // Each pair's key is the text before its first '=', blanks kept: "apiVersion =2.4" gives
    // "apiVersion ", which is how keysAsSent tells the playback form from the plain one.
    QStringList keys;
    for (const QString &pair : QString::fromStdString(header).split('&'))
        keys << pair.section('=', 0, 0);
    return keys;
}

} // namespace

// One sandbox and HTTP client serve the whole case; init signs in afresh and resets every service
// mode before each test function, because rows change them.
class TestMiniLessons : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void requestParams_data();
    void requestParams();
    void keysAsSent();
    void reminderShapes_data();
    void reminderShapes();
    void reminderRepeats();
    void lists();
    void h5Url();

    void serverAddress_data();
    void serverAddress();
    void launchFileBytes();
    void parentLaunch();
    void launchFileGoesWithTheLesson_data();
    void launchFileGoesWithTheLesson();
    void refusedEntries_data();
    void refusedEntries();
    void classroomGivesUp_data();
    void classroomGivesUp();
    void webEntries();

    void playback_data();
    void playback();
    void existingRecordingKept();
    void coursewareView();
    void coursewareNotOverwritten_data();
    void coursewareNotOverwritten();

private:
    std::unique_ptr<KeMiniLessonManager> manager();
    QList<QJsonObject> startsOf(const QString &name) const;

    TestEnv m_env;
    SandboxServer m_sandbox;
    // Shared by every manager built here; coursewareNotOverwritten lowers its timeouts for one
    // call.
    std::unique_ptr<KeHttpClient> m_http;
    QString m_programs;
    QString m_log;
    // QoS events, as event name and values, caught by the sink set in init.
    QList<QPair<QString, QJsonObject>> m_events;
    // Text and kind given to the manager's QoS initialiser, for the failure report.
    QList<QPair<QString, QString>> m_inits;
    // Programs started since the test function began.
    std::unique_ptr<QSignalSpy> m_started;
};

void TestMiniLessons::initTestCase()
{
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    // Reloaded after the run configuration is written, so the service hosts are read from the file
    // just written.
    keProcessValues().initExecutable(m_env.appDir() + "/kelostudent");
    KeServiceHosts::reload();
    m_http = std::make_unique<KeHttpClient>(QString::fromStdString(m_sandbox.baseUrl()) + "/v2.4");
    // 3000 ms for each of the three timeouts; the same values are restored after
    // coursewareNotOverwritten lowers them.
    m_http->setTimeouts(3000, 3000, 3000);

    // The small-class programs, and roomview, as stand-ins.
    m_programs = m_env.home() + "/programs";
    QDir().mkpath(m_programs);
    for (const char *name : { "minduoroom", "minauditroom", "minrewindo", "roomview" })
        QVERIFY(QFile::copy(TestEnv::binDir() + "/kelo-standin", m_programs + "/" + name));
    m_log = m_env.home() + "/standin.log";
    qputenv("KE_STANDIN_LOG", QFile::encodeName(m_log));
    qputenv("KE_STANDIN_MS", "300");
}

void TestMiniLessons::init()
{
    // A fresh spy, so m_started counts only programs started during the current test function.
    m_started = std::make_unique<QSignalSpy>(KeChildPrograms::instance(), &KeChildPrograms::programStarted);
    // After the demo sign-in, the fields below are overridden with values the launch files are
    // expected to hold verbatim; the location splits into lng 121.4768 and lat 31.2243.
    KeAccountState &a = signInDemoStudent(m_sandbox);
    a.password = "kelo2026";
    a.passwordHash = kPasswordHash;
    a.mobileNo = AccountService::kDemoMobile;
    a.location = "121.4768,31.2243";
    a.deviceDescription = "LENOVO#20XW";
    a.isStudentUser = true;
    MiniClassService &mini = m_sandbox.miniClasses();
    mini.setEnterMode(MiniClassService::EnterMode::Own);
    mini.setDomainMode(MiniClassService::DomainMode::Literal);
    mini.setPlaybackMode(MiniClassService::PlaybackMode::Ok);
    mini.setCoursewareMode(MiniClassService::CoursewareMode::Ok);
    mini.setNoticeMode(MiniClassService::NoticeMode::Lesson);
    // Old starts and downloaded recordings would otherwise be counted by this function: playback
    // counts the files in Documents/Kelo/mr299914.
    QFile::remove(m_log);
    QDir(m_env.home() + "/Documents").removeRecursively();
    m_events.clear();
    m_inits.clear();
    // m_events and m_inits are cleared first, so each function sees only its own events.
    KeQosEvents::setSink([this](const QString &e, const QJsonObject &o) { m_events.append({ e, o }); });
}

void TestMiniLessons::cleanup()
{
    KeQosEvents::setSink({});
    // Waits up to 5000 ms for every child program to end, so one still running cannot log into, or
    // remove a launch file in, the next function.
    QTRY_COMPARE_WITH_TIMEOUT(KeChildPrograms::instance()->running(), 0, 5000);
}

void TestMiniLessons::cleanupTestCase()
{
    m_sandbox.stop();
}

std::unique_ptr<KeMiniLessonManager> TestMiniLessons::manager()
{
    // The manager borrows the test's HTTP client, which outlives it, and gets no parent.
    auto m = std::make_unique<KeMiniLessonManager>(m_http.get(), nullptr);
    const QString host = QString::fromStdString(m_sandbox.host());
    // The second URL is the base that h5Url expects its page address to start with.
    m->setServiceUrls("http://" + host + "/v1.0.0", "http://" + host + "/classAssignment");
    m->setProgramDir(m_programs);
    m->setStartTimeout(3000);
    m->setDownloadIdle(3000);
    // Records what the manager hands its QoS initialiser instead of initialising anything.
    m->setQosInit([this](const QString &text, const QString &kind) { m_inits.append({ text, kind }); });
    return m;
}

QList<QJsonObject> TestMiniLessons::startsOf(const QString &name) const
{
    QList<QJsonObject> out;
    QFile f(m_log);
    // Before any start the log does not exist yet, which gives an empty list.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty() && QJsonDocument::fromJson(line).object().value("name").toString() == name)
            out << QJsonDocument::fromJson(line).object();
    return out;
}

// ---------------------------------------------------------------- parameters and lists

void TestMiniLessons::requestParams_data()
{
    // Whether the playback form of the parameters is built, and the exact source text that should
    // be signed.
    QTest::addColumn<bool>("playback");
    QTest::addColumn<QString>("text");
    // A fixed timestamp is passed below, so the source text is stable.
    QTest::newRow("every request") << false << "apiVersion=2.4&appVersion=6.08.01.131&timestamp=20261213120000";
    QTest::newRow("playback: trailing blanks")
        << true << "apiVersion =2.4&appVersion =6.08.01.131&timestamp=20261213120000";
}

void TestMiniLessons::requestParams()
{
    QFETCH(bool, playback);
    QFETCH(QString, text);
    // The second argument fixes the timestamp that ends up in the signed text.
    KeParams params = KeMiniLessonManager::requestParams(playback, "20261213120000");
    // sign is taken out first, so signSource sees only the signed keys; the sign must be the
    // upper-case MD5 hex of that text.
    const QString sign = params.take("sign").toString();
    QCOMPARE(KeSigning::signSource(params), text);
    QCOMPARE(sign, KeSigning::md5Hex(text).toUpper());
}

void TestMiniLessons::keysAsSent()
{
    // Checks what goes on the wire: the key forms, the playback answer, and that the sandbox
    // rejects parameters of the wrong form or altered after signing.
    auto m = manager();
    QSignalSpy lists(m.get(), &KeMiniLessonManager::studentLessonInfoChanged);
    m->getMiniLessonList("1", "6");
    QCOMPARE(lists.size(), 1);
    QCOMPARE(lists.at(0).at(0).toJsonObject().value("result").toString(), QStringLiteral("success"));
    const std::string base = "/v1.0.0/marketing/app/api/s";
    // Keys in the order they were sent, sign included.
    QCOMPARE(headerKeys(m_sandbox.miniClasses().lastParams(base + "/course/list")),
        (QStringList { "apiVersion", "appVersion", "sign", "timestamp" }));
    // The playback request is the one that the service checks with the blanks.
    const QJsonObject data = m->getPlayBack(QString::number(MiniClassService::kFinishedPlan));
    // Platform 2 is an answer for the classroom program; playback tests a web answer, platform 1,
    // separately.
    QCOMPARE(data.value("platform").toInt(), 2);
    QCOMPARE(headerKeys(m_sandbox.miniClasses().lastParams(base + "/playback")),
        (QStringList { "apiVersion ", "appVersion ", "sign", "timestamp" }));

    // The service checks the keys and the sign as the platform does.
    const QString url = "http://" + QString::fromStdString(m_sandbox.host()) + QString::fromStdString(base);
    // Sends a prepared parameter set straight through the HTTP client and parses the answer.
    const auto answer = [&](const QString &path, const KeParams &params) {
        return QJsonDocument::fromJson(m_http->httpGetCommonParams(url + path, params)).object();
    };
    // Plain parameters on the playback path, and playback parameters on the list path, both get
    // the sign-error message, so each path accepts only its own form.
    QCOMPARE(answer("/playback?executionPlanId=299914", KeMiniLessonManager::requestParams(false)).value("message"),
        QStringLiteral("签名错误"));
    QCOMPARE(answer("/course/list?page=1&pageSize=6", KeMiniLessonManager::requestParams(true)).value("message"),
        QStringLiteral("签名错误"));
    // appVersion is replaced after the sign was computed, so the sign no longer matches.
    KeParams forged = KeMiniLessonManager::requestParams(false);
    forged.insert("appVersion", "9.9.9");
    QCOMPARE(answer("/course/list?page=1&pageSize=6", forged).value("message"), QStringLiteral("签名错误"));
    // The unchanged plain form on the list path succeeds, which shows the refusals above come from
    // the form.
    QCOMPARE(answer("/course/list?page=1&pageSize=6", KeMiniLessonManager::requestParams(false)).value("result"),
        QStringLiteral("success"));
}

void TestMiniLessons::reminderShapes_data()
{
    // A raw service answer, and the reminder object expected from it as compact JSON.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("tips");
    // Any answer without a data object, including null, an array or no bytes at all, gives the
    // same three default members.
    QTest::newRow("no data") << QByteArray(R"({"result":"success"})")
                             << QByteArray(R"({"executionPlanId":"","handleStatus":0,"isShow":false})");
    QTest::newRow("data null") << QByteArray(R"({"result":"success","data":null})")
                               << QByteArray(R"({"executionPlanId":"","handleStatus":0,"isShow":false})");
    QTest::newRow("data an array") << QByteArray(R"({"data":[{"executionPlanId":"1"}]})")
                                   << QByteArray(R"({"executionPlanId":"","handleStatus":0,"isShow":false})");
    QTest::newRow("empty answer") << QByteArray()
                                  << QByteArray(R"({"executionPlanId":"","handleStatus":0,"isShow":false})");
    // A numeric executionPlanId becomes text ("7105") and a text handleStatus becomes a number
    // (20); isShow turns true, and other members such as title are passed through.
    QTest::newRow("numbers as text, extra members kept")
        << QByteArray(R"({"data":{"executionPlanId":7105,"handleStatus":"20","title":"作业"}})")
        << QByteArray(R"({"executionPlanId":"7105","handleStatus":20,"isShow":true,"title":"作业"})");
    QTest::newRow("text id") << QByteArray(R"({"data":{"executionPlanId":"7103","handleStatus":1}})")
                             << QByteArray(R"({"executionPlanId":"7103","handleStatus":1,"isShow":true})");
}

void TestMiniLessons::reminderShapes()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, tips);
    // An empty or invalid answer parses to an empty object here.
    const QJsonObject got = KeMiniLessonManager::tipsFrom(QJsonDocument::fromJson(answer).object());
    // A byte comparison of compact JSON, so member names and types must match exactly; QJsonObject
    // writes its keys in sorted order.
    QCOMPARE(QJsonDocument(got).toJson(QJsonDocument::Compact), tips);
}

void TestMiniLessons::reminderRepeats()
{
    auto m = manager();
    // 300000 ms is the default.
    QCOMPARE(m->reminderInterval(), 300000);
    QSignalSpy tips(m.get(), &KeMiniLessonManager::enterClassTips);
    m->setReminderInterval(100);
    // Two emissions within 3000 ms each show that the reminder repeats at the new 100 ms interval,
    // rather than firing once.
    QVERIFY(tips.wait(3000));
    QVERIFY(tips.wait(3000));
    const QJsonObject t = tips.at(0).at(0).toJsonObject();
    QCOMPARE(t.value("isShow").toBool(), true);
    QCOMPARE(t.value("handleStatus").toInt(), 1);
    // The reminder points at the sandbox's live plan, with handleStatus 1.
    QCOMPARE(t.value("executionPlanId").toString(), QString::number(MiniClassService::kLivePlan));
    // Back to the long interval, so no further reminders fire during the rest of the function.
    m->setReminderInterval(300000);

    // The homework reminder of a class; a broken answer shows nothing.
    QCOMPARE(m->getDoHomeWorkTips("501").value("handleStatus").toInt(), 20);
    // With an answer that is not JSON, the homework reminder falls back to the three defaults.
    m_sandbox.miniClasses().setNoticeMode(MiniClassService::NoticeMode::NotJson);
    QCOMPARE(m->getDoHomeWorkTips("501"),
        (QJsonObject { { "isShow", false }, { "executionPlanId", "" }, { "handleStatus", 0 } }));
}

void TestMiniLessons::lists()
{
    auto m = manager();
    QSignalSpy courses(m.get(), &KeMiniLessonManager::studentLessonInfoChanged);
    QSignalSpy loaded(m.get(), &KeMiniLessonManager::lodingFinished);
    // Page 3 of size 3: the 7 courses split 3, 3 and 1, so the last page holds one.
    m->getMiniLessonList("3", "3");
    QCOMPARE(courses.size(), 1);
    const QJsonObject page = courses.at(0).at(0).toJsonObject().value("data").toObject();
    QCOMPARE(page.value("total").toInt(), 7);
    QCOMPARE(page.value("list").toArray().size(), 1); // the last of three pages
    // One loading-finished signal for the one list call.
    QCOMPARE(loaded.size(), 1);

    QSignalSpy classes(m.get(), &KeMiniLessonManager::myMiniLessonInfoChanged);
    m->getMiniLessonMyLesson("4", "2"); // always the first page, everything
    QCOMPARE(classes.at(0).at(0).toJsonObject().value("data").toObject().value("list").toArray().size(), 2);
    QCOMPARE(
        QString::fromStdString(m_sandbox.miniClasses().lastParams("/v1.0.0/marketing/app/api/s/myclass")).isEmpty(),
        false);

    QSignalSpy items(m.get(), &KeMiniLessonManager::myMiniLessonItemInfoChanged);
    // Type "0" asks for lessons and "1" for homework; the type comes back in the answer and as the
    // signal's second argument.
    const QJsonObject lessons = m->getMiniLessonMyLessonItemInfo("501", "0");
    QCOMPARE(lessons.value("requestType").toInt(), 0);
    QCOMPARE(lessons.value("data").toObject().value("list").toArray().size(), 4);
    QCOMPARE(items.at(0).at(1).toInt(), 0);
    const QJsonObject homework = m->getMiniLessonMyLessonItemInfo("501", "1");
    QCOMPARE(homework.value("requestType").toInt(), 1);
    QCOMPARE(homework.value("data").toObject().value("list").toArray().size(), 1);
    // A class without lessons: an empty list, not a failure.
    const QJsonObject none = m->getMiniLessonMyLessonItemInfo(QString::number(MiniClassService::kEmptyClass), "0");
    QCOMPARE(none.value("result").toString(), QStringLiteral("success"));
    QVERIFY(none.value("data").toObject().value("list").toArray().isEmpty());

    QSignalSpy info(m.get(), &KeMiniLessonManager::studentLesonListInfoChanged);
    m->getMiniLessonItemInfo("304");
    QCOMPARE(info.at(0).at(0).toJsonObject().value("data").toObject().value("name").toString(),
        QStringLiteral("五年级奥数专题突破"));

    // Another token: the service refuses, and the lists read the refusal.
    keAccountState().token = "unknown";
    m->getMiniLessonList("1", "6");
    QCOMPARE(courses.last().at(0).toJsonObject().value("code").toInt(), 401);
}

void TestMiniLessons::h5Url()
{
    auto m = manager();
    keAccountState().token = "tok 1";
    // The token and the empty class name and title are put in as given: the blank in "tok 1" is
    // not encoded.
    QCOMPARE(m->getH5Url("7105", "20", "", ""),
        "http://" + QString::fromStdString(m_sandbox.host())
            + "/classAssignment?executionPlanId=7105&handleStatus=20&token=tok 1&className=&title=");
}

// ---------------------------------------------------------------- entry

void TestMiniLessons::serverAddress_data()
{
    using D = MiniClassService::DomainMode;
    // The service's domain mode, and the connection values expected in the launch file; an empty
    // address means the entry must fail.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("tcpPort");
    QTest::addColumn<QString>("udpPort");
    QTest::newRow("0: the address as it is") << int(D::Literal) << "127.0.0.1"
                                             << "5122"
                                             << "5120";
    QTest::newRow("1: resolved by the HTTP DNS") << int(D::Domain) << "127.0.0.1"
                                                 << "5122"
                                                 << "5120";
    // Mode 2 replaces the answer's address with the deployment's built-in classroom host, keeping
    // the ports.
    QTest::newRow("2: the built-in server")
        << int(D::Fallback) << QString::fromLatin1(KeDeployment::kClassroomFallbackHost) << "5122"
        << "5120";
    QTest::newRow("empty address fails") << int(D::EmptyAddress) << ""
                                         << ""
                                         << "";
    QTest::newRow("missing port fails") << int(D::BadPort) << ""
                                        << ""
                                        << "";
    QTest::newRow("no data fails") << int(D::NoData) << ""
                                   << ""
                                   << "";
    QTest::newRow("no answer fails") << int(D::Empty) << ""
                                     << ""
                                     << "";
}

void TestMiniLessons::serverAddress()
{
    QFETCH(int, mode);
    QFETCH(QString, address);
    QFETCH(QString, tcpPort);
    QFETCH(QString, udpPort);
    // These ports are what the successful rows expect back in the launch file.
    m_sandbox.miniClasses().setClassroomPorts(5122, 5120);
    m_sandbox.miniClasses().setDomainMode(MiniClassService::DomainMode(mode));
    auto m = manager();
    QSignalSpy fail(m.get(), &KeMiniLessonManager::sigJoinroomfail);
    QSignalSpy joined(m.get(), &KeMiniLessonManager::sigJoinClassroom);
    QSignalSpy renew(m.get(), &KeMiniLessonManager::lessonlistRenewSignal);
    // Start and end in milliseconds; the entry event repeats them as text.
    m->setQosStartTime(1765600000000, 1765603600000);
    const QJsonObject dto = m->getEnterClass(QString::number(MiniClassService::kLivePlan));
    QCOMPARE(dto.value("liveroomId").toString(), QStringLiteral("8807103"));
    QCOMPARE(m_events.value(0).first, QStringLiteral("XBKenterClassroom"));
    // The entry event names the room id, not the plan id, as its lessonId.
    QCOMPARE(m_events.value(0).second,
        (QJsonObject { { "lessonId", "8807103" }, { "lessonType", "ORDER" }, { "lessonPlanStartTime", "1765600000000" },
            { "lessonPlanEndTime", "1765603600000" } }));
    const QString file = KeMiniLessonManager::launchFilePath(true);
    // The failing rows: one failure signal, no launch file, the finished event, the joining view
    // left at its start state, and no program started.
    if (address.isEmpty()) {
        QCOMPARE(fail.size(), 1);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(m_events.last().first, QStringLiteral("XBKenterClassroomFinished"));
        QCOMPARE(joined.last().at(0).toString(), QStringLiteral("startClassroom"));
        QCOMPARE(m_started->count(), 0); // a start is made within the call, so none came
        return;
    }
    QCOMPARE(fail.size(), 0);
    // Success leaves the view in its finished state and the launch file written, its JSON part
    // after "###".
    QCOMPARE(joined.last().at(0).toString(), QStringLiteral("finshClassroom"));
    const QByteArray bytes = fileBytes(file);
    const QJsonObject connection = QJsonDocument::fromJson(bytes.mid(bytes.indexOf("###") + 3)).object();
    QCOMPARE(connection.value("address").toString(), address);
    QCOMPARE(connection.value("tcpPort").toString(), tcpPort);
    QCOMPARE(connection.value("udpPort").toString(), udpPort);
    // 5123 is expected though only the TCP and UDP ports were set here.
    QCOMPARE(connection.value("httpPort").toString(), QStringLiteral("5123"));
    QTRY_COMPARE(startsOf("minduoroom").size(), 1);
    // The program's end refreshes the lists.
    QVERIFY(renew.wait(5000));
}

void TestMiniLessons::launchFileBytes()
{
    m_sandbox.miniClasses().setClassroomPorts(5122, 5120);
    auto m = manager();
    // 3000 bytes written first, so a write that did not truncate would leave trailing 'x' bytes
    // and fail the exact compare.
    QVERIFY(KeLaunchFiles::writeFile(KeMiniLessonManager::launchFilePath(true), QByteArray(3000, 'x')));
    m->getEnterClass(QString::number(MiniClassService::kLivePlan));
    const QByteArray token = keAccountState().token.toUtf8();
    const QByteArray expected = "{\n"
                                "    \"code\": 0,\n"
                                "    \"data\": {\n"
                                "        \"liveroomId\": \"8807103\",\n"
                                "        \"path\": \"\",\n"
                                "        \"roomName\": \"\xE6\x95\xB0\xE5\xAD\xA6\xE6\x80\x9D\xE7\xBB\xB4"
                                "A\xE7\x8F\xAD\",\n"
                                "        \"teacherId\": \"900000880\",\n"
                                "        \"teacherName\": \"\xE7\x8E\x8B\xE8\x80\x81\xE5\xB8\x88\"\n"
                                "    },\n"
                                "    \"message\": \"SUCCESS\",\n"
                                "    \"result\": \"success\",\n"
                                "    \"success\": \"\"\n"
                                "}\n"
                                "###{\n"
                                "    \"MD5Pwd\": \"1bbcb897972e4b561717204e515296e5\",\n"
                                "    \"address\": \"127.0.0.1\",\n"
                                "    \"apiVersion\": \"2.4\",\n"
                                "    \"appVersion\": \"6.08.01.131\",\n"
                                "    \"deviceInfo\": \"LENOVO\\u002320XW\",\n"
                                "    \"httpPort\": \"5123\",\n"
                                "    \"id\": \"10086\",\n"
                                "    \"lat\": \"31.2243\",\n"
                                "    \"lessonType\": \"\",\n"
                                "    \"lng\": \"121.4768\",\n"
                                "    \"logTime\": \"2026-12-12 09:00:00\",\n"
                                "    \"mobileNo\": \"13800138000\",\n"
                                "    \"plat\": \"S\",\n"
                                "    \"tcpPort\": \"5122\",\n"
                                "    \"token\": \""
        + token
        + "\",\n"
          "    \"udpPort\": \"5120\",\n"
          "    \"userName\": \"13800138000\"\n"
          "}\n";
    QCOMPARE(fileBytes(KeMiniLessonManager::launchFilePath(true)), expected);
    QTRY_COMPARE(startsOf("minduoroom").size(), 1);
    const QJsonObject start = startsOf("minduoroom").value(0);
    // The classroom program gets no arguments, only the file, whose bytes it received unchanged.
    QCOMPARE(start.value("arguments").toArray(), QJsonArray());
    QCOMPARE(QByteArray::fromBase64(start.value("files").toObject().value("miniStuTemp.ini").toString().toLatin1()),
        expected);
    // Only the hash of the password is written, never the password itself.
    QVERIFY(!expected.contains("kelo2026"));
}

void TestMiniLessons::parentLaunch()
{
    KeAccountState &a = keAccountState();
    // A parent account, with a location that cannot be split into two parts.
    a.isStudentUser = false;
    a.location = "121.4768"; // not two parts
    const QJsonObject c = KeMiniLessonManager::connectionValues({ "127.0.0.1", "1", "2", "3" }, 4321);
    // A parent's id is the user id followed by two digits, and the same inputs give the same id.
    QVERIFY(QRegularExpression("^10086[0-9]{2}$").match(c.value("id").toString()).hasMatch());
    QCOMPARE(KeMiniLessonManager::connectionValues({ "127.0.0.1", "1", "2", "3" }, 4321).value("id"), c.value("id"));
    // A location without two parts gives "0" for both lng and lat.
    QCOMPARE(c.value("lng").toString(), QStringLiteral("0"));
    QCOMPARE(c.value("lat").toString(), QStringLiteral("0"));

    auto m = manager();
    m->getEnterClass(QString::number(MiniClassService::kLivePlan));
    // Checked before the program can have ended: its file goes with it.
    QVERIFY(QFile::exists(KeMiniLessonManager::launchFilePath(false)));
    QTRY_COMPARE(startsOf("minauditroom").size(), 1);
}

void TestMiniLessons::launchFileGoesWithTheLesson_data()
{
    QTest::addColumn<bool>("student");
    QTest::addColumn<bool>("pageClosed"); // the manager is gone before the program ends
    QTest::addColumn<bool>("writtenAgain"); // a later launch wrote the file meanwhile
    QTest::addColumn<bool>("programThere");
    QTest::newRow("student") << true << false << false << true;
    QTest::newRow("parent") << false << false << false << true;
    QTest::newRow("page closed meanwhile") << true << true << false << true;
    QTest::newRow("written again meanwhile") << true << false << true << true;
    QTest::newRow("program missing") << true << false << false << false;
}

// The launch file holds the token: once the classroom that read it has ended
// it is removed, unless a later launch has written it again.
void TestMiniLessons::launchFileGoesWithTheLesson()
{
    // The file is removed when the program ends, whether or not the manager still lives; a file
    // rewritten in the meantime is left alone.
    QFETCH(bool, student);
    QFETCH(bool, pageClosed);
    QFETCH(bool, writtenAgain);
    QFETCH(bool, programThere);
    keAccountState().isStudentUser = student;
    const QString path = KeMiniLessonManager::launchFilePath(student);
    auto m = manager();
    if (!programThere)
        m->setProgramDir(m_env.home() + "/no-programs");
    QSignalSpy renew(m.get(), &KeMiniLessonManager::lessonlistRenewSignal);
    QSignalSpy fail(m.get(), &KeMiniLessonManager::sigJoinroomfail);
    m->getEnterClass(QString::number(MiniClassService::kLivePlan));
    // With no program to start, the entry fails at once and the file is removed during the call.
    if (!programThere) {
        // Nothing will read it: it goes at once.
        QCOMPARE(fail.size(), 1);
        QVERIFY(!QFile::exists(path));
        return;
    }
    // The program's end is handled in the event loop, not before.
    QVERIFY(QFile::exists(path));
    // The file written holds the current token.
    QVERIFY(fileBytes(path).contains(keAccountState().token.toUtf8()));
    if (writtenAgain)
        QVERIFY(KeLaunchFiles::writeFile(path, "a later launch"));
    if (pageClosed)
        m.reset();
    QTRY_COMPARE(startsOf(student ? "minduoroom" : "minauditroom").size(), 1);
    // The program's end, and the removal, are handled once the event loop runs; the wait lets that
    // happen before the file is checked.
    QTRY_COMPARE_WITH_TIMEOUT(KeChildPrograms::instance()->running(), 0, 5000);
    if (writtenAgain)
        QCOMPARE(fileBytes(path), QByteArray("a later launch"));
    else
        QVERIFY(!QFile::exists(path));
    // With the manager gone, no renewal signal can be observed.
    if (!pageClosed)
        QCOMPARE(renew.count(), 1);
}

void TestMiniLessons::refusedEntries_data()
{
    using E = MiniClassService::EnterMode;
    QTest::addColumn<int>("mode");
    // Whether getEnterClass returns the service's own answer; only an outright refusal does, and
    // every other broken answer gives an empty object.
    QTest::addColumn<bool>("answerReturned");
    QTest::newRow("refused") << int(E::Refuse) << true;
    QTest::newRow("empty") << int(E::Empty) << false;
    QTest::newRow("not JSON") << int(E::NotJson) << false;
    QTest::newRow("no room in the answer") << int(E::NoDto) << false;
    QTest::newRow("unknown platform") << int(E::UnknownPlatform) << false;
}

void TestMiniLessons::refusedEntries()
{
    QFETCH(int, mode);
    QFETCH(bool, answerReturned);
    m_sandbox.miniClasses().setEnterMode(MiniClassService::EnterMode(mode));
    auto m = manager();
    QSignalSpy fail(m.get(), &KeMiniLessonManager::sigJoinroomfail);
    // The classroom-address request is counted before the entry and compared after, so a failed
    // entry must not have asked for an address.
    const int asked = m_sandbox.miniClasses().requestCount("/v1.0.0/marketing/app/api/s/agora/domain");
    m->setQosStartTime(100, 200);
    // A plan id given as text; the initialiser text below repeats it as lessonId.
    const QJsonObject answer = m->getEnterClass("7103");
    QCOMPARE(fail.size(), 1);
    QCOMPARE(answer.isEmpty(), !answerReturned);
    if (answerReturned)
        QCOMPARE(answer.value("result").toString(), QStringLiteral("fail"));
    // The failure report: the reporter initialised for this plan, then the event.
    QCOMPARE(m_inits.size(), 1);
    // The initialiser text is the plan's data, "###", then the connection subset of api version,
    // app version and user id; the kind is "STU".
    QCOMPARE(m_inits.at(0).first,
        QStringLiteral(R"({"data":{"appVersion":"6.08.01.131","lessonId":"7103"}}###)"
                       R"({"apiVersion":"2.4","appVersion":"6.08.01.131","id":"10086"})"));
    QCOMPARE(m_inits.at(0).second, QStringLiteral("STU"));
    QCOMPARE(m_events.last().first, QStringLiteral("XBKenterClassroomFinished"));
    // The finished event carries the start and end times as text, result "0" and the general
    // failure text, with no socket address.
    QCOMPARE(m_events.last().second,
        (QJsonObject { { "socketIp", "" }, { "lessonPlanStartTime", "100" }, { "lessonPlanEndTime", "200" },
            { "result", "0" }, { "errMsg", "进入教室失败!" } }));
    // No launch file is left behind by a failed entry.
    QVERIFY(!QFile::exists(KeMiniLessonManager::launchFilePath(true)));
    QCOMPARE(m_sandbox.miniClasses().requestCount("/v1.0.0/marketing/app/api/s/agora/domain"), asked);
}

void TestMiniLessons::classroomGivesUp_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("lastWords");
    QTest::addColumn<QString>("shown"); // null: no failure
    // Only the last stderr line is shown, after the failure prefix.
    QTest::newRow("reason") << 2 << QByteArray("log line\n启动文件字段类型错误：\"port\"")
                            << QStringLiteral("进入教室失败：启动文件字段类型错误：\"port\"");
    // With nothing written to stderr, the general retry text is shown.
    QTest::newRow("no reason") << 2 << QByteArray() << QStringLiteral("进入教室失败，请稍后重试");
    QTest::newRow("normal end") << 0 << QByteArray("bye") << QString();
}

// The small-class classroom that gives up: the entering view fails once with
// the classroom's reason, the lessons reload; the next failure of another
// kind shows the general text again.
void TestMiniLessons::classroomGivesUp()
{
    QFETCH(int, exitCode);
    QFETCH(QByteArray, lastWords);
    QFETCH(QString, shown);
    qputenv("KE_STANDIN_EXIT", QByteArray::number(exitCode));
    qputenv("KE_STANDIN_STDERR", lastWords);
    const auto restore = qScopeGuard([] {
        qunsetenv("KE_STANDIN_EXIT");
        qunsetenv("KE_STANDIN_STDERR");
    });
    auto m = manager();
    QSignalSpy renew(m.get(), &KeMiniLessonManager::lessonlistRenewSignal);
    QSignalSpy fail(m.get(), &KeMiniLessonManager::sigJoinroomfail);
    QSignalSpy boxes(m.get(), &KeMiniLessonManager::sigMessageBoxInfo);
    m->getEnterClass(QString::number(MiniClassService::kLivePlan));
    // Nothing fails during the call itself; the classroom's end arrives later, in the event loop.
    QCOMPARE(fail.size(), 0);
    // Lists reload on every end, failed or not, within 10000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(renew.count(), 1, 10000);
    // The failure is reported only through the failure signal, never as a message box.
    QCOMPARE(boxes.count(), 0);
    if (shown.isNull()) {
        QCOMPARE(fail.size(), 0);
        return;
    }
    QCOMPARE(fail.size(), 1);
    QCOMPARE(m->joinroomFailText(), shown);
    // The accessor and the Qt property agree, so QML reads the same text.
    QCOMPARE(m->property("joinroomFailText").toString(), shown);
    QVERIFY(!QFile::exists(KeMiniLessonManager::launchFilePath(true)));

    m_sandbox.miniClasses().setEnterMode(MiniClassService::EnterMode::Refuse);
    // A refusal after the classroom's failure shows the general text again, so the classroom's
    // reason is not carried over.
    m->getEnterClass(QString::number(MiniClassService::kLivePlan));
    QCOMPARE(fail.size(), 2);
    QCOMPARE(m->joinroomFailText(), QStringLiteral("进入教室失败!"));
}

void TestMiniLessons::webEntries()
{
    auto m = manager();
    QSignalSpy fail(m.get(), &KeMiniLessonManager::sigJoinroomfail);
    QSignalSpy joined(m.get(), &KeMiniLessonManager::sigJoinClassroom);
    // The web platform answers "Success": the talk entry takes it, the room entry would not.
    const QJsonObject talk = m->getTalkEnterClass("7103", "1");
    QVERIFY(talk.value("data").toArray().at(0).toObject().value("path").toString().contains(
        "/mini/webroom?executionPlanId=7103"));
    // With a second argument, getEnterClass hands back the raw "Success" answer.
    QCOMPARE(m->getEnterClass("7103", "1").value("result").toString(), QStringLiteral("Success"));

    // In web mode the room entry succeeds with a page path and starts no program.
    m_sandbox.miniClasses().setEnterMode(MiniClassService::EnterMode::Web);
    const QJsonObject dto = m->getEnterClass("7103");
    QVERIFY(dto.value("path").toString().contains("/mini/webroom"));
    QCOMPARE(joined.last().at(0).toString(), QStringLiteral("finshClassroom"));
    QCOMPARE(fail.size(), 0);
    QCOMPARE(m_started->count(), 0); // a start is made within the call, so none came

    m_sandbox.miniClasses().setEnterMode(MiniClassService::EnterMode::Refuse);
    // On refusal the talk entry returns an empty object and fails once.
    QCOMPARE(m->getTalkEnterClass("7103", "1"), QJsonObject());
    QCOMPARE(fail.size(), 1);
}

// ---------------------------------------------------------------- playback and courseware

void TestMiniLessons::playback_data()
{
    using P = MiniClassService::PlaybackMode;
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("played");
    // How many files the recording folder should hold after the call.
    QTest::addColumn<int>("files");
    QTest::newRow("whole") << int(P::Ok) << true << 3;
    QTest::newRow("broken entry: nothing fetched") << int(P::BrokenEntry) << false << 0;
    QTest::newRow("audio cut short") << int(P::TruncatedVoice) << false << 0;
    // The two voice files arrive before the trail fetch fails, so they stay while nothing is
    // played.
    QTest::newRow("trail error page") << int(P::TrailError) << false << 2;
    QTest::newRow("web recordings") << int(P::Web) << false << 0;
    QTest::newRow("no answer") << int(P::Empty) << false << 0;
}

void TestMiniLessons::playback()
{
    QFETCH(int, mode);
    QFETCH(bool, played);
    QFETCH(int, files);
    m_sandbox.miniClasses().setPlaybackMode(MiniClassService::PlaybackMode(mode));
    auto m = manager();
    QSignalSpy range(m.get(), &KeMiniLessonManager::setDownValue);
    QSignalSpy progress(m.get(), &KeMiniLessonManager::downloadChanged);
    QSignalSpy finished(m.get(), &KeMiniLessonManager::downloadFinished);
    QSignalSpy told(m.get(), &KeMiniLessonManager::sigMessageBoxInfo);
    // Downloads synchronously into a folder named after the prefixed plan id, then starts the
    // player unless something failed.
    const QJsonObject data = m->getPlayBack("299914");
    const QString folder = m_env.home() + "/Documents/Kelo/mr299914";
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), files);
    if (mode == int(MiniClassService::PlaybackMode::Web)) {
        QCOMPARE(data.value("platform").toInt(), 1);
        QCOMPARE(data.value("list").toArray().size(), 2);
    }
    if (mode == int(MiniClassService::PlaybackMode::Empty))
        QCOMPARE(data, QJsonObject());
    // Every failure other than the web and empty answers shows one message box; in no failure is
    // the player started.
    if (!played) {
        QCOMPARE(m_started->count(), 0); // a start is made within the call, so none came
        if (mode != int(MiniClassService::PlaybackMode::Web) && mode != int(MiniClassService::PlaybackMode::Empty))
            QCOMPARE(told.size(), 1);
        return;
    }
    // The range runs 0 to 2, progress is reported twice ending at 2, and the download finishes
    // once.
    QCOMPARE(range.at(0), (QVariantList { 0, 2 }));
    QCOMPARE(progress.size(), 2);
    QCOMPARE(progress.at(1).at(0).toInt(), 2);
    QCOMPARE(finished.size(), 1);
    // The downloaded files must be byte-for-byte what the sandbox generates for this recording.
    QCOMPARE(fileBytes(folder + "/1.mp3"), QByteArray::fromStdString(MiniClassService::voiceBytes("mr299914", 1)));
    QCOMPARE(fileBytes(folder + "/2.txt"), QByteArray::fromStdString(MiniClassService::trailBytes("mr299914", 2)));
    QTRY_COMPARE(startsOf("minrewindo").size(), 1);
    const QStringList args = startsOf("minrewindo").value(0).value("arguments").toVariant().toStringList();
    // Nine arguments: id, hex of the UTF-8 title, hex of the UTF-8 folder, trail file, "STU",
    // token, api version, app version and user id.
    QCOMPARE(args,
        (QStringList { "mr299914", QString::fromLatin1(QStringLiteral("【编号mr299914】").toUtf8().toHex()),
            QString::fromLatin1(folder.toUtf8().toHex()), "2.txt", "STU", keAccountState().token, "2.4", "6.08.01.131",
            "10086" }));
}

void TestMiniLessons::existingRecordingKept()
{
    // A file already there is used as it is, even an empty one.
    const QString folder = m_env.home() + "/Documents/Kelo/mr299914";
    // The empty 1.mp3 is written before the manager exists, so the download finds it already
    // there.
    m_env.writeFile("Documents/Kelo/mr299914/1.mp3", QByteArray());
    auto m = manager();
    m->getPlayBack("299914");
    QCOMPARE(QFileInfo(folder + "/1.mp3").size(), 0);
    // The missing file is still fetched, and the player starts anyway.
    QCOMPARE(fileBytes(folder + "/2.mp3"), QByteArray::fromStdString(MiniClassService::voiceBytes("mr299914", 2)));
    QTRY_COMPARE(startsOf("minrewindo").size(), 1);
}

void TestMiniLessons::coursewareView()
{
    auto m = manager();
    // Writes the catalogue file and the courseware file, then starts roomview with no arguments.
    m->getLookCourse("299914");
    SandboxLaunchFiles::Lesson lesson;
    lesson.httpHost = QString::fromStdString(m_sandbox.host());
    // The catalogue equals what the sandbox produces for a lesson on its host.
    QCOMPARE(fileBytes(KeMiniLessonManager::catalogueFilePath()), SandboxLaunchFiles::catalogueText(lesson));
    KeLaunchFiles::CoursewareValues v;
    v.passwordHash = kPasswordHash;
    v.apiVersion = "2.4";
    v.appVersion = "6.08.01.131";
    v.deviceInfo = "LENOVO#20XW";
    v.userId = "10086";
    v.token = keAccountState().token;
    v.lessonId = 299914;
    v.miniClass = true;
    v.emptyLessonStatus = true;
    // The expected courseware file is built with the same values as the manager's; the checks
    // below pin a few of its fields, such as isMiniClass 2 for a small class and an empty
    // lessonStatus.
    const QByteArray expected = KeLaunchFiles::coursewareFile(v);
    QVERIFY(expected.contains(R"("isMiniClass":2,)"));
    QVERIFY(expected.contains(R"("lessonId":299914,)"));
    QVERIFY(expected.contains(R"("MD5Pwd":"1b4b9a4c6d7bd0f1b7e5b1c1c2a4e0f2","address")"));
    QVERIFY(expected.contains(R"("apiVersion":"2.4")"));
    QVERIFY(expected.contains(R"("lessonStatus":"","udpPort")"));
    QCOMPARE(fileBytes(KeLaunchFiles::coursewareFilePath()), expected);
    QTRY_COMPARE(startsOf("roomview").size(), 1);
    QCOMPARE(startsOf("roomview").value(0).value("arguments").toArray(), QJsonArray());
    // The launch file holds the token: it goes once the courseware window has
    // ended; the catalogue stays.
    QTRY_VERIFY(!QFile::exists(KeLaunchFiles::coursewareFilePath()));
    QVERIFY(QFile::exists(KeMiniLessonManager::catalogueFilePath()));
}

void TestMiniLessons::coursewareNotOverwritten_data()
{
    using C = MiniClassService::CoursewareMode;
    QTest::addColumn<int>("mode");
    // The plan id sent; "29x" is refused before any request is made.
    QTest::addColumn<QString>("planId");
    QTest::newRow("empty answer") << int(C::Empty) << "299914";
    QTest::newRow("not JSON") << int(C::NotJson) << "299914";
    QTest::newRow("refused") << int(C::Refuse) << "299914";
    // A slow answer takes 1500 ms against 600 ms timeouts, so it times out.
    QTest::newRow("timed out") << int(C::Slow) << "299914";
    QTest::newRow("plan id not a number") << int(C::Ok) << "29x";
}

void TestMiniLessons::coursewareNotOverwritten()
{
    QFETCH(int, mode);
    QFETCH(QString, planId);
    m_sandbox.miniClasses().setCoursewareMode(MiniClassService::CoursewareMode(mode));
    m_sandbox.miniClasses().setSlowMs(1500);
    // Lowered only for this call and restored right after it, before any compare can return early.
    m_http->setTimeouts(600, 600, 600);
    const QByteArray before = R"({"result":"success","data":[]})";
    // A catalogue written beforehand must survive each failure byte-for-byte.
    QVERIFY(KeLaunchFiles::writeFile(KeMiniLessonManager::catalogueFilePath(), before));
    auto m = manager();
    QSignalSpy told(m.get(), &KeMiniLessonManager::sigMessageBoxInfo);
    m->getLookCourse(planId);
    m_http->setTimeouts(3000, 3000, 3000);
    // Each failure shows one message box and leaves no courseware file or program start.
    QCOMPARE(told.size(), 1);
    QCOMPARE(fileBytes(KeMiniLessonManager::catalogueFilePath()), before);
    QVERIFY(!QFile::exists(KeLaunchFiles::coursewareFilePath()));
    QCOMPARE(m_started->count(), 0); // a start is made within the call, so none came
}

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestMiniLessons)
#include "tst_minilessons.moc"
