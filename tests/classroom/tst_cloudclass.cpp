// The classroom's HTTP client and the lesson-plan adapter against the
// sandbox on loopback: addresses of the run configuration, the fields and
// signatures of every request, time limits, retries, marks and the recorded board.
#include <kecloudclassmanageradapter.h>
#include <kerecordedboard.h>
#include <keroomhttpclient.h>
#include <keroomsigning.h>

#include <keoldlayout.h>
#include <notifier.h>
#include <studentdata.h>

#include <accountservice.h>
#include <classroomcontentservice.h>
#include <kedeployment.h>
#include <sandboxserver.h>
#include <scriptedhttpserver.h>
#include <testenv.h>

#include <QtTest>

#include <functional>
#include <set>

using KeRoom::KeHttpClient;

namespace {

using Call = std::function<void(KeCloudClassManagerAdapter &)>;

// Tests drive the classroom's HTTP client and lesson-plan adapter against a sandbox server on
// loopback, or against a scripted HTTP server when a reply must be malformed, silent, oversized or
// served over TLS. initTestCase starts the sandbox once, writes its run configuration and points
// the process-wide client at it; init resets the content service's modes, the remembered recorded
// boards and the old-layout flag before each test, so one test's settings do not leak into the
// next. Tests that point the client's config folder elsewhere set it back to the fixture's folder,
// because that folder is shared by every client. keysOf reduces a received request to its field
// names, and findQuestion looks up one question inside a plan's items.
std::set<std::string> keysOf(const SandboxSigning::Fields &fields)
{
    std::set<std::string> keys;
    // Only the names are kept, so comparing against an expected set fails on a missing or extra
    // field but ignores values and order.
    for (const auto &[key, value] : fields)
        keys.insert(key);
    return keys;
}

// Walks every item whose itemId, read as a JSON number and turned back into text, equals itemId,
// and returns the first question in that item whose string id matches. An itemId sent as a string
// reads as 0 through toInt, so such an item matches only "0".
QJsonObject findQuestion(const QJsonArray &items, const QString &itemId, const QString &questionId)
{
    for (const QJsonValue &item : items) {
        if (QString::number(item.toObject().value("itemId").toInt()) != itemId)
            continue;
        for (const QJsonValue &q : item.toObject().value("questionInfos").toArray()) {
            if (q.toObject().value("id").toString() == questionId)
                return q.toObject();
        }
    }
    // An empty object when nothing matches; callers compare against it rather than checking for
    // failure.
    return QJsonObject();
}

} // namespace

// Registers the call type so requests_data can store one adapter lambda per row in a QTest column.
Q_DECLARE_METATYPE(Call)

class TestCloudClass : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before every test function and every data row.
    void init();
    void runUrls_data();
    void runUrls();
    void runUrlsAreReadOnce();
    void missingRunConfigurationEnds();
    void requests_data();
    void requests();
    void formBodyIsEncodedSignatureIsNot();
    void multipartTimeOutIsPerRequest();
    void emptyFieldsStillPost();
    void downloadChecksCertificates_data();
    void downloadChecksCertificates();
    void answersPastTheirLimit();
    void planListRetries_data();
    void planListRetries();
    void plansColumnsAndQuestions();
    void errorReasonsAreKept();
    void questionDetail();
    void markingOneChild();
    void markWithoutDataKeepsTheQuestion();
    void firstExerciseOnce();
    void recordedBoard();
    void recordedBoardFailures_data();
    void recordedBoardFailures();
    void recordedBoardCutShort();
    void mistypedPlansAndQuestions();

private:
    // Supplies the application folder from which the shared client reads its run configuration for
    // the whole run.
    TestEnv m_env;
    // One sandbox serves all tests. Its content service records requests per path and keeps
    // earlier ones, so tests compare counts taken before and after a call rather than absolute
    // numbers.
    SandboxServer m_sandbox;
};

void TestCloudClass::initTestCase()
{
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    // The config folder is process-wide state; any test that switches it must restore this one.
    KeHttpClient::setConfigFolder(m_env.appDir());
    // The middle value, 400 ms, is the limit recordedBoardFailures relies on (0.4 s without a
    // byte). recordedBoardCutShort raises it for one call and then restores exactly these three
    // values.
    KeHttpClient::instance()->setTimeouts(3000, 400, 5000);
    // Shared static request values: the requests the adapter builds read their token, versions,
    // lesson and class kind from here.
    StudentData::RequestValues &values = StudentData::requestValues();
    // A token issued by the sandbox's own account service, so the sandbox admits the requests;
    // requests() checks that every row carries it.
    values.token = QString::fromStdString(m_sandbox.accounts().issueToken());
    values.apiVersion = QStringLiteral("2.4");
    values.appVersion = QStringLiteral("6.08.01.131");
    values.lessonId = QString::number(ClassroomContentService::kOneToOneLesson);
    values.isMiniClass = 1;
}

void TestCloudClass::init()
{
    ClassroomContentService &content = m_sandbox.content();
    // Each test starts with normal recorded-board replies, plan lists that answer at once, and
    // marks answered with data.
    content.setTrailMode(ClassroomContentService::TrailMode::Normal);
    content.setEmptyPlanReplies(0);
    content.setCommentReplyWithoutData(false);
    // The recorded board is remembered across adapters (recordedBoard gets it in a second adapter
    // without a new request), so it is forgotten here to make each test fetch again.
    KeCloudClassManagerAdapter::forgetRecordedBoards();
    // Fetching the old-layout lesson's board sets this flag, so it is cleared here; otherwise
    // recordedBoard's isOld check could pass on a value left over from an earlier test.
    KeOldLayout::setOld(false);
}

void TestCloudClass::runUrls_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("study");
    QTest::addColumn<QString>("api");
    // The expected address when the configuration gives no usable entry: the deployment's built-in
    // API host plus the version path.
    const QString fallback = QString::fromUtf8(KeDeployment::kApiHost) + "/v2.4";
    // type=1 picks the formal entry of both sections.
    QTest::newRow("production") << QByteArray(
        "[EnvironmentType]\ntype=1\n[Study]\nformal=study.example\nstage=s-study\n"
        "[V2.4]\nformal=api.example/v2.4\nstage=s-api/v2.4\n")
                                << "study.example"
                                << "api.example/v2.4";
    // type=0 picks the stage entries.
    QTest::newRow("test stage") << QByteArray(
        "[EnvironmentType]\ntype=0\n[Study]\nformal=study.example\nstage=s-study\n"
        "[V2.4]\nformal=api.example/v2.4\nstage=s-api/v2.4\n")
                                << "s-study"
                                << "s-api/v2.4";
    // Without a type the stage entries are used. [V2.4] has only a formal entry, so the API
    // address falls back even though a formal value exists.
    QTest::newRow("no type reads as a test stage")
        << QByteArray("[Study]\nstage=s-study\n[V2.4]\nformal=api.example/v2.4\n") << "s-study" << fallback;
    // A type of 2 ignores the entries of both sections, and both addresses fall back.
    QTest::newRow("unknown type") << QByteArray("[EnvironmentType]\ntype=2\n[Study]\nformal=a\nstage=b\n"
                                                "[V2.4]\nformal=c\nstage=d\n")
                                  << fallback << fallback;
    // An existing but empty file also yields both fallbacks, unlike a missing file, which ends the
    // program (missingRunConfigurationEnds).
    QTest::newRow("empty file") << QByteArray() << fallback << fallback;
}

void TestCloudClass::runUrls()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, study);
    QFETCH(QString, api);
    // Each row gets a fresh folder, and each row expects its own addresses after the previous
    // row's. So setConfigFolder must drop whatever was read before, even though runUrlsAreReadOnce
    // shows reads are kept within one folder.
    TestEnv env;
    // The run configuration is read from this file name in the app folder.
    env.writeFile(QStringLiteral("app/Dezed.dll"), config);
    KeHttpClient::setConfigFolder(env.appDir());
    // Index 0 is the study address and index 1 the API address.
    QCOMPARE(KeHttpClient::getRunUrl(0), study);
    QCOMPARE(KeHttpClient::getRunUrl(1), api);
    // Restores the fixture's folder for later tests.
    KeHttpClient::setConfigFolder(m_env.appDir());
}

void TestCloudClass::runUrlsAreReadOnce()
{
    TestEnv env;
    const QString path
        = env.writeFile(QStringLiteral("app/Dezed.dll"), "[EnvironmentType]\ntype=1\n[V2.4]\nformal=first/v2.4\n");
    KeHttpClient::setConfigFolder(env.appDir());
    // The first read caches the value for this folder.
    QCOMPARE(KeHttpClient::getRunUrl(1), QStringLiteral("first/v2.4"));
    env.writeFile(QStringLiteral("app/Dezed.dll"), "[EnvironmentType]\ntype=1\n[V2.4]\nformal=second/v2.4\n");
    // Rewriting the file has no effect; it is not read a second time.
    QCOMPARE(KeHttpClient::getRunUrl(1), QStringLiteral("first/v2.4"));
    QFile::remove(path);
    // Even a deleted file goes unnoticed, so the exit path of missingRunConfigurationEnds is not
    // taken once a value is cached.
    QCOMPARE(KeHttpClient::getRunUrl(1), QStringLiteral("first/v2.4"));
    KeHttpClient::setConfigFolder(m_env.appDir());
}

void TestCloudClass::missingRunConfigurationEnds()
{
    // An environment whose app folder has no configuration file.
    TestEnv env;
    QString title, text;
    int code = -1;
    KeNotifier::Kind kind = KeNotifier::Kind::Information;
    // Captures the notice's kind, title and text instead of showing it.
    KeNotifier::setHandler([&](KeNotifier::Kind k, const QString &t, const QString &m) {
        kind = k;
        title = t;
        text = m;
        return true;
    });
    // The exit handler receives the code instead of the process ending, so the test can inspect
    // it.
    KeHttpClient::setExitHandler([&code](int c) { code = c; });
    KeHttpClient::setConfigFolder(env.appDir());
    // A single read of the missing file raises both the critical notice and the exit with code 1.
    KeHttpClient::getRunUrl(1);
    // Handlers are cleared and the folder restored before any check, so a failing QCOMPARE cannot
    // leave them installed for later tests.
    KeHttpClient::setExitHandler(nullptr);
    KeNotifier::setHandler(nullptr);
    KeHttpClient::setConfigFolder(m_env.appDir());
    QCOMPARE(code, 1);
    QVERIFY(kind == KeNotifier::Kind::Critical);
    QCOMPARE(title, QStringLiteral("柯洛辅导"));
    // The message embeds the full path of the configuration file under the app folder.
    QCOMPARE(text, QStringLiteral("文件: %1/Dezed.dll, 不存在, 程序将退出.").arg(env.appDir()));
}

void TestCloudClass::requests_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("signedRequest");
    // Fields every signed request carries; app holds the version fields that most rows add.
    const QStringList std { "token", "timestamp", "sign" };
    const QStringList app { "apiVersion", "appVersion" };

    QTest::newRow("plan list") << Call([](KeCloudClassManagerAdapter &a) { a.getLessonList(); })
                               << "/v2.4/api/lessonPlan/getLessonList"
                               << (QStringList { "lessonId", "userType" } + std + app) << true;
    QTest::newRow("error reasons") << Call([](KeCloudClassManagerAdapter &a) { a.getErrorReasons(299915, 7001); })
                                   << "/api/lessonPlan/getErrorReasons"
                                   << (QStringList { "lessonId", "planId" } + std + app) << true;
    QTest::newRow("question detail")
        << Call([](KeCloudClassManagerAdapter &a) { a.findQuestionDetailById(299915, 7001, 8002, "9001"); })
        << "/api/lessonPlan/findQuestionDetailById"
        << (QStringList { "lessonId", "planId", "itemId", "questionId", "userType" } + std + app) << true;
    // The mark has no version fields and lists every comment field, even though the call passes
    // only questionId and score, so the absent fields are sent as well.
    QTest::newRow("mark") << Call([](KeCloudClassManagerAdapter &a) {
        a.saveTeacherComment(299915, "7001", 8002, QJsonObject { { "questionId", "9001" }, { "score", 3.5 } });
    }) << "/api/lessonPlan/saveTeacherComment"
                          << (QStringList { "lessonId", "planId", "itemId", "questionId", "childQuestionId",
                                  "remarkUrl", "remarkTime", "errorType", "errorName", "questionStatus", "score" }
                                 + std)
                          << true;
    QTest::newRow("board image") << Call([](KeCloudClassManagerAdapter &a) {
        a.saveBaseImage(299915, 7001, 8002, "9004", "r1", "http://127.0.0.1/b.png", 800, 600);
    }) << "/api/lessonPlan/saveBaseImage"
                                 << (QStringList { "lessonId", "planId", "itemId", "questionId", "resourceId",
                                         "baseImageUrl", "width", "height" }
                                        + std + app)
                                 << true;
    // The student answer posts to the hyphenated classwork path with token and timestamp but no
    // sign, and its fields fail verification. Its keys include prePlanId, itemId and image fields
    // that the call does not pass.
    QTest::newRow("student answer (unsigned)") << Call([](KeCloudClassManagerAdapter &a) {
        a.saveStudentAnswer(QJsonObject { { "lessonId", "299915" }, { "questionId", "9001" },
            { "studentAnswer", "A & B" }, { "useTime", 12 }, { "photos", QJsonArray { "p.png" } } });
    }) << "/api/lesson-plan/classwork/saveStudentAnswer"
                                               << QStringList { "lessonId", "prePlanId", "itemId", "questionId",
                                                      "childQuestionId", "studentAnswer", "useTime", "photos",
                                                      "writeImages", "originImage", "token", "timestamp" }
                                               << false;
    // The trajectory uses prePlanId like the other classwork path, and it is signed without
    // version fields.
    QTest::newRow("teacher trajectory")
        << Call([](KeCloudClassManagerAdapter &a) {
               a.saveTeacherTrajectory("299915", "7001", "8002", "9006", "9107", "[\"a.png\"]");
           })
        << "/api/lesson-plan/classwork/saveTeacherTrajectory"
        << (QStringList { "lessonId", "prePlanId", "itemId", "questionId", "childQuestionId", "image" } + std) << true;
    QTest::newRow("join images") << Call([](KeCloudClassManagerAdapter &a) { a.spliceImage("[\"a\",\"b\"]", "k1"); })
                                 << "/api/lesson/montage/image" << (QStringList { "imageList", "key" } + std + app)
                                 << true;
    QTest::newRow("plan media") << Call([](KeCloudClassManagerAdapter &a) { a.getLessonPlanUrl(); })
                                << "/api/lessonPlan/getLessonPlanUrl"
                                << (QStringList { "lessonId", "type", "userType" } + std + app) << true;
    QTest::newRow("lesson status") << Call([](KeCloudClassManagerAdapter &a) { a.getLessonInfoStatus("299915"); })
                                   << "/lessonListInfo/getLessonInfoStatus" << (QStringList { "lessonId" } + std + app)
                                   << true;
    QTest::newRow("classwork question") << Call([](KeCloudClassManagerAdapter &a) {
        a.getLessonPlanQuestionInfo("299915", "7001", "8002");
    }) << "/api/lesson-plan/classwork/getLessonPlanQuestionInfo"
                                        << (QStringList { "lessonId", "prePlanId", "itemId", "type" } + std + app)
                                        << true;
    // The recorded board, like the plan list, goes under the versioned /v2.4 path.
    QTest::newRow("recorded board") << Call([](KeCloudClassManagerAdapter &a) { a.getLessonWriteTrail("299915"); })
                                    << "/v2.4/lesson/getTrailUrl"
                                    << (QStringList { "lessonId", "userType" } + std + app) << true;
}

void TestCloudClass::requests()
{
    QFETCH(Call, call);
    QFETCH(QString, path);
    QFETCH(QStringList, keys);
    QFETCH(bool, signedRequest);
    ClassroomContentService &content = m_sandbox.content();
    // The count taken before the call indexes the first new record, because the sandbox keeps
    // every earlier request to the same path.
    const int before = content.requestCount(path.toStdString());
    KeCloudClassManagerAdapter adapter;
    // The record is checked right after the call returns, without waiting, so these calls must
    // complete before returning.
    call(adapter);
    // Admitted: the sandbox checked the signature and the token.
    const auto received = content.received(path.toStdString());
    QVERIFY2(int(received.size()) > before, qPrintable(path));
    const SandboxSigning::Fields fields = received.at(size_t(before));
    std::set<std::string> expected;
    for (const QString &key : keys)
        expected.insert(key.toStdString());
    // An exact set of names: a missing or an extra field fails the row.
    QCOMPARE(keysOf(fields), expected);
    // verify recomputes the signature over the received fields; it is false for the unsigned row,
    // whose keys hold no sign.
    QCOMPARE(SandboxSigning::verify(fields), signedRequest);
    QCOMPARE(QString::fromStdString(fields.at("token")), StudentData::requestValues().token);
    // The timestamp must parse as a full year-to-second stamp in the yyyyMMddhhmmss pattern.
    QVERIFY(QDateTime::fromString(QString::fromStdString(fields.at("timestamp")), "yyyyMMddhhmmss").isValid());
}

void TestCloudClass::formBodyIsEncodedSignatureIsNot()
{
    // A value holding the form's own separators, a percent sign, a space and a non-Latin
    // character.
    const KeRoomFields fields { { "questionId", "a&b=c+d%e 中" }, { "token", "t" } };
    const QByteArray body = KeRoomSigning::formBody(fields);
    // An unescaped & would split the field in two, so the body must encode it.
    QVERIFY(!body.contains("a&b"));
    QUrlQuery query(QString::fromLatin1(body));
    // Decoding the body restores the value exactly.
    QCOMPARE(query.queryItemValue("questionId", QUrl::FullyDecoded), QStringLiteral("a&b=c+d%e 中"));
    // The signature is computed over the unencoded key=value pairs joined by &, not over the
    // encoded body.
    QCOMPARE(query.queryItemValue("sign"), KeRoomSigning::signature("questionId=a&b=c+d%e 中&token=t"));
    // And the sandbox, decoding the body, finds the same signature.
    KeCloudClassManagerAdapter adapter;
    QSignalSpy fail(&adapter, &KeCloudClassManagerAdapter::sigGetQuestionFail);
    // An id containing & and = goes through the adapter. The sandbox must decode the same value to
    // verify the signature and admit the request.
    adapter.findQuestionDetailById(299915, 7001, 8002, "9001&x=1");
    const auto received = m_sandbox.content().received("/api/lessonPlan/findQuestionDetailById");
    QVERIFY(!received.empty());
    QCOMPARE(received.back().at("questionId"), std::string("9001&x=1"));
    // No question has the id 9001&x=1, so the failure signal fires exactly once.
    QCOMPARE(fail.count(), 1); // no such question: the view may start again
}

void TestCloudClass::multipartTimeOutIsPerRequest()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    ScriptedHttpServer::Answer silent;
    // A silent answer never replies, so only the client's own limit ends that request.
    silent.silent = true;
    server.setAnswer("/silent", silent);
    server.setJson("/quick", R"({"result":"success"})");

    KeHttpClient client { QString() };
    // 800 ms is the limit under test here.
    client.setTimeouts(800, 0, 0);
    QSignalSpy timedOut(&client, &KeHttpClient::onRequstTimerOut);
    QByteArray inner;
    QElapsedTimer clock;
    // A request started while another waits has its own limit and does not
    // end or stretch the outer one.
    QTimer::singleShot(100, [&] { inner = client.httpPostMultipart(server.url("/quick"), { { "a", "1" } }); });
    clock.start();
    const QByteArray outer = client.httpPostMultipart(server.url("/silent"), { { "a", "1" } });
    // A timed-out request returns an empty reply.
    QVERIFY(outer.isEmpty());
    QCOMPARE(inner, QByteArray(R"({"result":"success"})"));
    // Only the outer request timed out; the inner one got its answer.
    QCOMPARE(timedOut.count(), 1);
    // At least 700 ms shows the outer 800 ms limit was not cut short when the inner request
    // finished. Under 3000 ms shows the inner request did not stretch it.
    QVERIFY2(clock.elapsed() >= 700 && clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

// A service answer past its limit fails; a download past its limit is cut
// there (its complete lines stay good), never held whole.
void TestCloudClass::answersPastTheirLimit()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    // A 512 KiB reply against a 64 KiB service limit and a 128 KiB download limit; the 32 KiB
    // reply fits both.
    server.setJson("/big", QByteArray(512 * 1024, 'x'));
    server.setJson("/fits", QByteArray(32 * 1024, 'y'));
    KeHttpClient client { QString() };
    client.setReplyLimits(64 * 1024, 128 * 1024);
    // Both post forms return an empty reply past the limit, never a truncated body.
    QCOMPARE(client.httpPostMultipart(server.url("/big"), { { "a", "1" } }), QByteArray());
    QCOMPARE(client.httpPostForm(server.url("/big"), "a=1"), QByteArray());
    QCOMPARE(client.httpPostForm(server.url("/fits"), "a=1"), QByteArray(32 * 1024, 'y'));
    const QByteArray cut = client.httpGetDownload(server.url("/big"));
    // Only the bound is checked: the run of x has no line breaks, so there are no complete lines
    // to keep.
    QVERIFY2(cut.size() <= 128 * 1024, qPrintable(QString::number(cut.size())));
    QCOMPARE(client.httpGetDownload(server.url("/fits")), QByteArray(32 * 1024, 'y'));
}

void TestCloudClass::downloadChecksCertificates_data()
{
    // Rows come from the scripted server's shared certificate cases; each row supplies the
    // accepted column fetched below.
    ScriptedHttpServer::certificateRows();
}

// A download over TLS checks the server's certificate as every other request does.
void TestCloudClass::downloadChecksCertificates()
{
    QFETCH(bool, accepted);
    ScriptedHttpServer server;
    // Serves TLS with the certificate of the current row.
    QVERIFY(server.listenTlsForRow());
    server.setJson("/board", "line 1\nline 2\n");
    KeHttpClient client { QString() };
    // A refused certificate yields an empty download.
    QCOMPARE(client.httpGetDownload(server.url("/board")), accepted ? QByteArray("line 1\nline 2\n") : QByteArray());
    // Nothing went over a connection that was refused.
    QCOMPARE(server.requests().size(), accepted ? 1 : 0);
}

void TestCloudClass::emptyFieldsStillPost()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setJson("/empty", R"({"result":"success"})");
    KeHttpClient client { QString() };
    // An empty field list still sends a multipart POST and returns the body.
    QCOMPARE(client.httpPostMultipart(server.url("/empty"), {}), QByteArray(R"({"result":"success"})"));
    const ScriptedHttpServer::Request request = server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QVERIFY(request.headers.value("content-type").startsWith("multipart/form-data"));
    // The body carries no parts.
    QVERIFY(ScriptedHttpServer::multipartFields(request).isEmpty());
}

void TestCloudClass::planListRetries_data()
{
    QTest::addColumn<int>("emptyReplies");
    QTest::addColumn<bool>("loaded");
    // emptyReplies is how many plan-list replies the sandbox sends empty before a good one.
    QTest::newRow("first reply") << 0 << true;
    QTest::newRow("second retry") << 2 << true;
    // The good reply of the third retry is used.
    QTest::newRow("last retry") << 3 << true;
    // More empty replies than retries: after three retries the adapter gives up with
    // sigLoadLessonFail.
    QTest::newRow("never") << 10 << false;
}

void TestCloudClass::planListRetries()
{
    QFETCH(int, emptyReplies);
    QFETCH(bool, loaded);
    m_sandbox.content().setEmptyPlanReplies(emptyReplies);
    const int before = m_sandbox.content().requestCount("/v2.4/api/lessonPlan/getLessonList");
    KeCloudClassManagerAdapter adapter;
    // With 50 ms between retries, three retries end well inside the 5 s wait.
    adapter.setRetryInterval(50);
    QSignalSpy handouts(&adapter, &KeCloudClassManagerAdapter::sigHandoutInfo);
    QSignalSpy failed(&adapter, &KeCloudClassManagerAdapter::sigLoadLessonFail);
    adapter.getLessonList();
    // Exactly one outcome, success or failure, is expected.
    QTRY_COMPARE_WITH_TIMEOUT(handouts.count() + failed.count(), 1, 5000);
    QCOMPARE(handouts.count(), loaded ? 1 : 0);
    // Retries equal the empty replies, capped at three. For example, 10 empty replies give 3
    // retries, 4 requests in total, and the fail signal.
    QCOMPARE(adapter.retryCount(), qMin(emptyReplies, 3));
    // One first request and at most three retries; nothing afterwards.
    QTest::qWait(200);
    QCOMPARE(
        m_sandbox.content().requestCount("/v2.4/api/lessonPlan/getLessonList") - before, qMin(emptyReplies, 3) + 1);
    if (loaded)
        QCOMPARE(handouts.at(0).at(0).toJsonArray().size(), 4);
}

void TestCloudClass::plansColumnsAndQuestions()
{
    const int reasonsBefore = m_sandbox.content().requestCount("/api/lessonPlan/getErrorReasons");
    KeCloudClassManagerAdapter adapter;
    // The request counts are checked as soon as this returns, so the plan list and the reason
    // requests it triggers complete within the call.
    adapter.getLessonList();
    // Only the new-style plan (and the video) fetch their error reasons; the
    // page plans keep their pictures.
    QCOMPARE(m_sandbox.content().requestCount("/api/lessonPlan/getErrorReasons") - reasonsBefore, 2);
    // The page plan keeps no items; its pages come from getCoursewareList.
    QVERIFY(adapter.planItems("7002").isEmpty());

    QSignalSpy courseware(&adapter, &KeCloudClassManagerAdapter::sigCourseware);
    // The courseware is emitted as draw-command text starting at page 1, with three image URLs for
    // this plan.
    adapter.getCoursewareList(7002);
    QCOMPARE(courseware.count(), 1);
    const QString text = courseware.at(0).at(0).toString();
    const QString head = QStringLiteral("{\"command\":\"courware\",\"domain\":\"draw\",\"content\":{\"docId\":\"7002\","
                                        "\"pageIndex\":\"1\",\"urls\":[\"http://");
    QVERIFY2(text.startsWith(head), qPrintable(text));
    QCOMPARE(
        QJsonDocument::fromJson(text.toUtf8()).object().value("content").toObject().value("urls").toArray().size(), 3);

    QSignalSpy handout(&adapter, &KeCloudClassManagerAdapter::sigSendHandoutInfo);
    QSignalSpy menu(&adapter, &KeCloudClassManagerAdapter::sigHandoutMenuInfo);
    // Column info for plan 7001 emits the handout and the column menu once each.
    adapter.getIdByColumnInfo(299915, 7001, 1, QStringLiteral("分数的初步认识"));
    QCOMPARE(handout.count(), 1);
    QCOMPARE(menu.count(), 1);
    const QJsonArray columns = menu.at(0).at(0).toJsonArray();
    QCOMPARE(columns.size(), 3);
    // Column ids and types are emitted as strings.
    QCOMPARE(columns.at(1).toObject().value("columnId").toString(), QStringLiteral("8002"));
    QCOMPARE(columns.at(1).toObject().value("columnType").toString(), QStringLiteral("1"));
    const QJsonArray questions = columns.at(1).toObject().value("questions").toArray();
    QCOMPARE(questions.size(), 6);
    QCOMPARE(questions.at(5).toObject().value("questionId").toString(), QStringLiteral("9006"));
    // A resource entry in the first column carries the r prefix on its id, as r8003 does.
    QCOMPARE(columns.at(0).toObject().value("questions").toArray().at(2).toObject().value("questionId").toString(),
        QStringLiteral("r8003"));
    QCOMPARE(handout.at(0).at(0).toJsonObject().value("planName").toString(), QStringLiteral("分数的初步认识"));

    // A learning target of three resources: the first shown, four pages.
    QSignalSpy target(&adapter, &KeCloudClassManagerAdapter::sigLearningTarget);
    QSignalSpy pages(&adapter, &KeCloudClassManagerAdapter::sigShowPage);
    adapter.findItemById(299915, 7001, 8001, QStringLiteral("r8001"));
    QCOMPARE(target.count(), 1);
    QCOMPARE(target.at(0).at(0).toJsonObject().value("content").toString(), QStringLiteral("<p>认识几分之一</p>"));
    QCOMPARE(pages.count(), 1);
    // The first argument is the page shown, the second the page count.
    QCOMPARE(pages.at(0).at(0).toInt(), 1);
    QCOMPARE(pages.at(0).at(1).toInt(), 4);

    // Questions: one child is not a child topic, two are.
    QSignalSpy child(&adapter, &KeCloudClassManagerAdapter::sigIsChildTopic);
    QSignalSpy multi(&adapter, &KeCloudClassManagerAdapter::sigIsMenuMultiTopic);
    QSignalSpy question(&adapter, &KeCloudClassManagerAdapter::sigQuestionInfo);
    QSignalSpy topic(&adapter, &KeCloudClassManagerAdapter::sigTopicId);
    // Question 9008 in column 8003 is a plain question, so both flags are false.
    adapter.filterQuestionInfo("7001", "8003", "9008");
    QCOMPARE(child.takeFirst().at(0).toBool(), false);
    QCOMPARE(multi.takeFirst().at(0).toBool(), false);
    // 9006 has child questions, so both flags are true; each filter call also emits a topic id.
    adapter.filterQuestionInfo("7001", "8002", "9006");
    QCOMPARE(child.takeFirst().at(0).toBool(), true);
    QCOMPARE(multi.takeFirst().at(0).toBool(), true);
    QCOMPARE(topic.count(), 2);
    const QList<QVariant> composite = question.last();
    // The second argument holds the answers of 9006's two children.
    QCOMPARE(composite.at(1).toJsonArray(), (QJsonArray { "B", "见图" }));
    QCOMPARE(composite.at(2).toJsonArray().size(), 2); // the type 5 child's photo and writing
    // The fourth argument is false for this composite; questionDetail's type 4 question gives
    // true.
    QCOMPARE(composite.at(3).toBool(), false);
    // A single question with two answers.
    adapter.filterQuestionInfo("7001", "8002", "9002");
    QCOMPARE(question.last().at(1).toJsonArray(), (QJsonArray { "A", "C" }));

    // Nothing happens for empty ids or unknown columns.
    const int shown = question.count();
    adapter.filterQuestionInfo("7001", "", "9002");
    adapter.filterQuestionInfo("7001", "4711", "9002");
    // Plan 9999 is unknown to the adapter.
    adapter.findItemById(299915, 9999, 8002, "9002");
    QCOMPARE(question.count(), shown);
}

void TestCloudClass::errorReasonsAreKept()
{
    KeCloudClassManagerAdapter adapter;
    QSignalSpy reasons(&adapter, &KeCloudClassManagerAdapter::sigErrorList);
    const int before = m_sandbox.content().requestCount("/api/lessonPlan/getErrorReasons");
    adapter.getErrorReasons(299915, 7001);
    // The second call for the same lesson and plan is answered from memory: one request, two
    // signals.
    adapter.getErrorReasons(299915, 7001);
    QCOMPARE(m_sandbox.content().requestCount("/api/lessonPlan/getErrorReasons") - before, 1);
    QCOMPARE(reasons.count(), 2);
    // The sandbox returns three reasons.
    QCOMPARE(reasons.at(1).at(0).toJsonArray().size(), 3);
}

void TestCloudClass::questionDetail()
{
    KeCloudClassManagerAdapter adapter;
    QSignalSpy question(&adapter, &KeCloudClassManagerAdapter::sigQuestionInfo);
    adapter.findQuestionDetailById(299915, 7001, 8002, "9004");
    QCOMPARE(question.count(), 1);
    // The first argument is the question object, carrying the student's answer.
    QCOMPARE(question.at(0).at(0).toJsonObject().value("studentAnswer").toString(), QStringLiteral("A"));
    QCOMPARE(question.at(0).at(2).toJsonArray().size(), 2); // photo and writing of a type 4 question
    QCOMPARE(question.at(0).at(3).toBool(), true);
    adapter.findQuestionDetailById(299915, 7001, 8002, "9006");
    // The detail of the composite carries the same answers that filterQuestionInfo emitted for it.
    QCOMPARE(question.at(1).at(1).toJsonArray(), (QJsonArray { "B", "见图" }));
}

void TestCloudClass::markingOneChild()
{
    KeCloudClassManagerAdapter adapter;
    // Loads the plans, so the adapter holds plan 7001's items for the mark to update.
    adapter.getLessonList();
    const QJsonObject before = findQuestion(adapter.planItems("7001"), "8002", "9006");
    QCOMPARE(before.value("childQuestionInfo").toArray().size(), 2);
    QSignalSpy corrected(&adapter, &KeCloudClassManagerAdapter::sigCorreSuccess);
    // The childQuestionId targets one child, so only that child of the kept question is rewritten.
    adapter.saveTeacherComment(299915, "7001", 8002,
        QJsonObject { { "questionId", "9006" }, { "childQuestionId", "9107" }, { "score", 4.5 },
            { "questionStatus", 1 }, { "errorType", "2" }, { "errorName", "审题不清" }, { "remarkUrl", "" },
            { "remarkTime", "" } });
    QCOMPARE(corrected.count(), 1);
    const QJsonObject after = findQuestion(adapter.planItems("7001"), "8002", "9006");
    const QJsonArray children = after.value("childQuestionInfo").toArray();
    QCOMPARE(children.size(), 2);
    QCOMPARE(children.at(0), before.value("childQuestionInfo").toArray().at(0)); // the other child untouched
    // The score sent becomes the child's studentScore.
    QCOMPARE(children.at(1).toObject().value("studentScore").toDouble(), 4.5);
    QCOMPARE(children.at(1).toObject().value("errorName").toString(), QStringLiteral("审题不清"));
    // The parent keeps its own fields.
    QCOMPARE(after.value("content"), before.value("content"));
    QCOMPARE(after.value("studentScore"), before.value("studentScore"));
    // The service kept the mark as received.
    const auto received = m_sandbox.content().received("/api/lessonPlan/saveTeacherComment");
    // The score travels as text, with 4.5 sent as 4.5.
    QCOMPARE(received.back().at("score"), std::string("4.5"));
}

void TestCloudClass::markWithoutDataKeepsTheQuestion()
{
    // The sandbox acknowledges the mark without a data field.
    m_sandbox.content().setCommentReplyWithoutData(true);
    KeCloudClassManagerAdapter adapter;
    adapter.getLessonList();
    const QJsonObject before = findQuestion(adapter.planItems("7001"), "8002", "9001");
    QVERIFY(!before.isEmpty());
    QSignalSpy corrected(&adapter, &KeCloudClassManagerAdapter::sigCorreSuccess);
    adapter.saveTeacherComment(299915, "7001", 8002, QJsonObject { { "questionId", "9001" }, { "score", 2 } });
    // Success is still reported.
    QCOMPARE(corrected.count(), 1);
    // The kept question is unchanged, because no data came back to merge into it.
    QCOMPARE(findQuestion(adapter.planItems("7001"), "8002", "9001"), before);
}

void TestCloudClass::firstExerciseOnce()
{
    // The first-exercise answer persists through this file, removed here to start fresh. The first
    // call returns true; later calls return false, even from a new adapter.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/oneStartLesson.dll");
    KeCloudClassManagerAdapter adapter;
    QCOMPARE(adapter.getIsOneQuestion(), true);
    QCOMPARE(adapter.getIsOneQuestion(), false);
    KeCloudClassManagerAdapter later;
    QCOMPARE(later.getIsOneQuestion(), false);
}

void TestCloudClass::recordedBoard()
{
    KeCloudClassManagerAdapter adapter;
    const int before = m_sandbox.content().requestCount("/v2.4/lesson/getTrailUrl");
    // The old-layout lesson's board is fetched and turned into one synchronize frame, and the
    // fetch switches the old-layout flag on.
    const QByteArray frame = adapter.getLessonWriteTrail(QString::number(ClassroomContentService::kOldLayoutLesson));
    QVERIFY(KeOldLayout::isOld());
    // The expected frame comes from the same converter applied to the sandbox's board for that
    // lesson and host, so this checks the download and its conversion, not the frame format.
    const QByteArray expected = KeRecordedBoard::toSynchronizeFrame(ClassroomContentService::recordedBoard(
        ClassroomContentService::kOldLayoutLesson, QString::fromStdString(m_sandbox.host())));
    QCOMPARE(frame, expected);
    QVERIFY(frame.contains("四分之一"));
    // Asked again (the window after start-up): the same board, no new request.
    KeCloudClassManagerAdapter window;
    QCOMPARE(window.getLessonWriteTrail(QString::number(ClassroomContentService::kOldLayoutLesson)), frame);
    QCOMPARE(m_sandbox.content().requestCount("/v2.4/lesson/getTrailUrl") - before, 1);
    // An empty id is the lesson of the launch parameters.
    QVERIFY(window.getLessonWriteTrail(QString()).contains("courware"));
}

void TestCloudClass::recordedBoardFailures_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("lesson");
    QTest::addColumn<bool>("emptyFrame");
    // No recorded board gives an empty result, not the empty frame.
    QTest::newRow("no recorded board") << int(ClassroomContentService::TrailMode::NoBoard) << "299915" << false;
    // Lesson 1 is unknown to the sandbox and also gives an empty result.
    QTest::newRow("unknown lesson") << int(ClassroomContentService::TrailMode::Normal) << "1" << false;
    // A stalled download gives the empty frame, so the board starts empty.
    QTest::newRow("download stalls") << int(ClassroomContentService::TrailMode::Stall) << "299915" << true;
}

void TestCloudClass::recordedBoardFailures()
{
    QFETCH(int, mode);
    QFETCH(QString, lesson);
    QFETCH(bool, emptyFrame);
    m_sandbox.content().setTrailMode(ClassroomContentService::TrailMode(mode));
    // The stall lasts 2000 ms, longer than the client's 400 ms limit. The check against 1500 ms
    // shows the client gave up at its limit instead of waiting out the stall.
    m_sandbox.content().setStallMs(2000);
    KeCloudClassManagerAdapter adapter;
    QElapsedTimer clock;
    clock.start();
    const QByteArray frame = adapter.getLessonWriteTrail(lesson);
    // The download gives up after 0.4 s without a byte: the board starts empty.
    QVERIFY(clock.elapsed() < 1500);
    // Separates no board at all (an empty array) from a board that could not be loaded (the empty
    // frame).
    QCOMPARE(frame, emptyFrame ? KeRecordedBoard::emptyFrame() : QByteArray());
}

void TestCloudClass::recordedBoardCutShort()
{
    // The download breaks off halfway: the complete lines that came are replayed.
    m_sandbox.content().setTrailMode(ClassroomContentService::TrailMode::Truncated);
    // The sandbox makes up the large board before its first byte.
    KeHttpClient::instance()->setTimeouts(3000, 5000, 10000);
    // The raised limits from just above let the board's first byte arrive.
    KeCloudClassManagerAdapter adapter;
    const QByteArray frame = adapter.getLessonWriteTrail(QString::number(ClassroomContentService::kLarge10kLesson));
    // Restored before any check, so a failing check below cannot leave the raised limits in place
    // for later tests.
    KeHttpClient::instance()->setTimeouts(3000, 400, 5000);
    // The JSON after the first }# holds the commands replayed from the lines that arrived.
    const QJsonArray commands = QJsonDocument::fromJson(frame.mid(frame.indexOf("}#") + 2))
                                    .object()
                                    .value("content")
                                    .toObject()
                                    .value("commands")
                                    .toArray();
    // Well over a few lines were kept, yet fewer than 10000, so the download really was cut.
    QVERIFY2(commands.size() > 1000 && commands.size() < 10000, qPrintable(QString::number(commands.size())));
}

// Plans and questions whose fields are missing or of the wrong type, from a
// server of our own: nothing crashes, what is usable is shown.
void TestCloudClass::mistypedPlansAndQuestions()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    TestEnv env;
    // Both hosts in the run configuration point at the scripted server, the API under /v2.4, so
    // the plan-list path matches.
    const QByteArray host = "127.0.0.1:" + QByteArray::number(server.port());
    env.writeFile(QStringLiteral("app/Dezed.dll"),
        "[EnvironmentType]\ntype=1\n[Study]\nformal=" + host + "\n[V2.4]\nformal=" + host + "/v2.4\n");
    KeHttpClient::setConfigFolder(env.appDir());
    // Seven plan entries of wrong shapes: a number, a string, an empty object, an array as
    // planInfo, items as an object, items holding a non-object entry and numeric ids, and a page
    // plan with a number among its images.
    server.setJson("/v2.4/api/lessonPlan/getLessonList",
        R"({"result":"success","data":[7,"x",{},{"planInfo":[]},{"planInfo":{"planId":"81","planType":"1","items":{}}},)"
        R"({"planInfo":{"planId":82,"planType":1,"items":[5,{"itemId":"9","itemType":"1","questionInfos":[3,{"id":1,)"
        R"("questionType":"6","childQuestionInfo":[{"id":2,"answer":"A","questionType":4,"photos":7},1]}],)"
        R"("resourceContents":"none"}]}},{"planInfo":{"planId":83,"planType":2,"lessonDoc":{"images":[1,"a.png"]}}}]})");
    // Reasons sent as an object instead of an array.
    server.setJson("/api/lessonPlan/getErrorReasons", R"({"result":"success","data":{"not":"an array"}})");
    // A detail whose childQuestionInfo is a string and whose answer is a number.
    server.setJson("/api/lessonPlan/findQuestionDetailById",
        R"({"result":"success","data":{"questionType":"6",)"
        R"("childQuestionInfo":"none","answer":3}})");
    // A mark reply whose data is an array.
    server.setJson("/api/lessonPlan/saveTeacherComment", R"({"result":"success","data":[1,2]})");

    KeCloudClassManagerAdapter adapter;
    QSignalSpy handouts(&adapter, &KeCloudClassManagerAdapter::sigHandoutInfo);
    adapter.getLessonList();
    QCOMPARE(handouts.count(), 1);
    // All seven entries are passed on, usable or not.
    QCOMPARE(handouts.at(0).at(0).toJsonArray().size(), 7);
    QSignalSpy menu(&adapter, &KeCloudClassManagerAdapter::sigHandoutMenuInfo);
    // Plan 81's items object gives an empty menu; plan 82's two-entry items array gives two
    // columns.
    adapter.getIdByColumnInfo(1, 81, 1, "x");
    adapter.getIdByColumnInfo(1, 82, 1, "y");
    QCOMPARE(menu.count(), 2);
    QCOMPARE(menu.at(0).at(0).toJsonArray().size(), 0);
    QCOMPARE(menu.at(1).at(0).toJsonArray().size(), 2);

    QSignalSpy question(&adapter, &KeCloudClassManagerAdapter::sigQuestionInfo);
    // The numeric question id 1 is still matched by its text, and one question is emitted.
    adapter.filterQuestionInfo("82", "9", "1");
    QCOMPARE(question.count(), 1);
    adapter.findItemById(1, 82, 9, "1");
    adapter.filterQuestionInfo("82", "9", "404");
    // Between them, these two calls emit one more question.
    QCOMPARE(question.count(), 2);

    QSignalSpy courseware(&adapter, &KeCloudClassManagerAdapter::sigCourseware);
    // A page plan whose images mix a number and a name still yields a courseware command that
    // parses.
    adapter.getCoursewareList(83);
    QCOMPARE(courseware.count(), 1);
    QVERIFY(QJsonDocument::fromJson(courseware.at(0).at(0).toString().toUtf8()).isObject());

    adapter.findQuestionDetailById(1, 82, 9, "1");
    // The mistyped detail is still emitted.
    QCOMPARE(question.count(), 3);
    QSignalSpy corrected(&adapter, &KeCloudClassManagerAdapter::sigCorreSuccess);
    // Marking child 2 succeeds even though the reply's data is an array, and plan 82 keeps its two
    // items.
    adapter.saveTeacherComment(1, "82", 9, QJsonObject { { "questionId", "1" }, { "childQuestionId", "2" } });
    QCOMPARE(corrected.count(), 1);
    QCOMPARE(adapter.planItems("82").size(), 2);

    // A cut reply is no plan list: the retry is due.
    server.setJson("/v2.4/api/lessonPlan/getLessonList", R"({"result":"success","data":[{"planInfo":)");
    adapter.getLessonList();
    // Still one handout: the unfinished reply is not parsed into plans.
    QCOMPARE(handouts.count(), 1);
    // Restores the fixture's configuration folder.
    KeHttpClient::setConfigFolder(m_env.appDir());
}

// Runs under a core application: these tests need an event loop but no windows.
QTEST_GUILESS_MAIN(TestCloudClass)
#include "tst_cloudclass.moc"
