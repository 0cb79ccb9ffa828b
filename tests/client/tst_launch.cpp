// Entering lessons and starting the lesson programs: the enter answers, the
// classroom server, the resolver, the launch files and arguments, playback
// and evaluation, against scripted servers and the sandbox, with the
// stand-in programs recording what they were given.

#include <accountservice.h>
#include <clouddiskservice.h>
#include <keaccountstate.h>
#include <kechildprograms.h>
#include <kedes.h>
#include <kehttpclient.h>
#include <kehttpdns.h>
#include <kelaunchargs.h>
#include <kelaunchfiles.h>
#include <kelessonentry.h>
#include <kelessonlauncher.h>
#include <kelessonmanageradapter.h>
#include <kelessonplayback.h>
#include <kelessonruns.h>
#include <keprocessvalues.h>
#include <keqosevents.h>
#include <keservicehosts.h>
#include <kesigning.h>
#include <ketracking.h>
#include <ketrailconverter.h>
#include <launchservice.h>
#include <lessonservice.h>
#include <sandboxdes.h>
#include <sandboxserver.h>
#include <scriptedhttpserver.h>
#include <testenv.h>

#include "demostudent.h"

#include <kedeployment.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

namespace {

using Events = QList<QPair<QString, QJsonObject>>;

// Reads the whole file. A file that is missing or cannot be opened gives the marker "<missing>"
// instead of empty bytes, so an absent launch file fails a byte comparison visibly and is told
// apart from an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The connection document of a launch file: what follows "###".
QJsonObject connectionOf(const QByteArray &file)
{
    // With no "###" in the bytes, indexOf gives -1 and parsing starts at offset 2. For the
    // "<missing>" marker that is "missing>", which is not JSON, so the result is an empty object
    // and every value read from it compares as an empty string.
    return QJsonDocument::fromJson(file.mid(file.indexOf("###") + 3)).object();
}

// Lower-case hex as QByteArray::toHex writes it, which is why the DES vector below is spelled in
// lower case.
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// How the preview program reads its argument: after "?", pieces at "&",
// each cut at "=" into key and value.
QStringList readerKeys(const QString &argument)
{
    QStringList keys;
    for (const QString &piece : argument.section(QLatin1Char('?'), 1).split(QLatin1Char('&')))
        keys << piece.section(QLatin1Char('='), 0, 0);
    return keys;
}

// Put on the account in init() as the typed password. The tests search launch files for its UTF-8
// bytes to show it never reaches the disk.
const QString kPassword = QStringLiteral("kelo2026");
// The hash the launch files must carry as MD5Pwd. It is only compared as text; nothing here
// derives it from kPassword.
const QString kPasswordHash = QStringLiteral("1bbcb897972e4b561717204e515296e5");

} // namespace

// Qt Test runs the private slots in declaration order, calling init() and cleanup() around each
// test function and around each row of a data-driven one. initTestCase() and cleanupTestCase() run
// once for the whole class.
class TestLaunch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before every test function and every data row, so each row starts from a freshly filled
    // account, cleared logs and caches, and fresh event sinks.
    void init();
    // Waits for child programs as well as dropping the sinks. A program still running could
    // otherwise write to the log that the next test reads.
    void cleanup();
    void cleanupTestCase();

    // Pure parts.
    void desVector();
    // A table of raw resolver answers and the address each one must yield, checked without any
    // network.
    void resolverAnswers_data();
    void resolverAnswers();
    void trailRoundTrip();
    void coursewareFileBytes();
    void classroomFileBytes();
    // Two names, one plain and one containing URL separators, each with the exact text expected
    // from all three URL builders.
    void launchArguments_data();
    void launchArguments();
    void oldPlayerArguments();
    void evaluationAnswers_data();
    void evaluationAnswers();

    // The entry against a scripted lesson service.
    void enterAnswers_data();
    // Drives one entry attempt per row against a scripted server and checks events, signals,
    // started programs and the remembered refusal.
    void enterAnswers();
    void serverAddress_data();
    void serverAddress();
    void serverStepKeepsOneEventLoop_data();
    // Checks that no step waits in a nested event loop, whether the slow answer comes from the
    // service or from the resolver.
    void serverStepKeepsOneEventLoop();
    void enterRequestAndLaunchFile();
    void parentJoinsAsSecondUser();
    void lateEnterReplyNeverLaunches();
    void missingProgramThenRetry();
    void entryUsesTheAccountGiven();
    // The adapter is deleted at two different waiting points, and any later answer must start
    // nothing and write no launch file.
    void pageClosedWhileWaiting();

    // Against the sandbox.
    void sandboxEntry_data();
    // The same entry as the scripted tests, but the sandbox's launch service chooses the enter,
    // server and resolver behaviour through modes.
    void sandboxEntry();
    void classroomEnd_data();
    void classroomEnd();
    void liveRoomEnd_data();
    void liveRoomEnd();
    void lastErrorLine_data();
    void lastErrorLine();
    void urlLaunches();
    void runsUseTheAccountGiven_data();
    void runsUseTheAccountGiven();
    void coursewareView();
    void launchFilesAreTheUsersAndGoWithTheLesson();
    void playback_data();
    void playback();
    void evaluationAndComment();
    void evaluationAnswersFromService();

private:
    struct Scripted;
    // Points the service hosts at a resolver on the given loopback port, which in these tests is
    // the scripted server itself, answering on "/d".
    void useHosts(quint16 dnsPort);
    void useSandbox();
    // Builds a launcher on the process-wide account with the program folder, timeouts, network
    // check and lesson fields these tests share.
    std::unique_ptr<KeLessonLauncher> launcher(KeHttpClient *http);
    // Every program start recorded in the log since init() removed it, in the order the programs
    // wrote them.
    QList<QJsonObject> starts() const;
    // The starts of one program since the test began.
    QList<QJsonObject> startsOf(const QString &name) const;

    // Gives the test its own home and application folder. initTestCase() makes the home the
    // current directory.
    TestEnv m_env;
    // One sandbox serves the whole test case. It is started once in initTestCase() and stopped in
    // cleanupTestCase(), so tests that change its modes must put them back.
    SandboxServer m_sandbox;
    // The log file the started programs append one JSON line to. Its path reaches them through
    // KE_STANDIN_LOG.
    QString m_log;
    // Quality events in arrival order, filled by the sink set in init(). finished() reads the last
    // enterClassroomFinished entry from it.
    Events m_events;
    // Tracking events with their values, filled by the sink set in init(). urlLaunches counts them
    // to see which runs are tracked.
    QList<QPair<QString, QVariantMap>> m_tracks;
};

void TestLaunch::initTestCase()
{
    // Sandbox log output is discarded so it does not mix with the test output.
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    m_log = m_env.home() + "/standin.log";
    // Child processes inherit the environment, so this must be set before the first launch. Every
    // program the code under test starts then logs to the same file.
    qputenv("KE_STANDIN_LOG", QFile::encodeName(m_log));
    qputenv("KE_STANDIN_MS", "300");
    // Relative paths resolved by the code under test land in the test home rather than in the
    // folder the test was run from.
    QDir::setCurrent(m_env.home());
    // A missing or non-executable program fails here once, instead of showing up as a failed
    // launch in every test.
    QVERIFY(QFileInfo(TestEnv::standInDir() + "/duoroom").isExecutable());
}

void TestLaunch::init()
{
    // Each test starts signed in as the demo student, and the fields below are filled on the
    // account that call returns.
    KeAccountState &a = signInDemoStudent(m_sandbox);
    a.password = kPassword;
    a.passwordHash = kPasswordHash;
    a.mobileNo = AccountService::kDemoMobile;
    // Written as "longitude,latitude". The launch file splits it at the comma into lng "121.4768"
    // and lat "31.2243", as enterRequestAndLaunchFile expects.
    a.location = "121.4768,31.2243";
    a.deviceDescription = "LENOVO#20XW";
    // The small-class token. runsUseTheAccountGiven and urlLaunches check which account's token
    // ends up in the URL arguments.
    a.miniClassToken = "sts-10086-sandbox";
    a.isStudentUser = true;
    // The last-enter-failed flag is static and outlives a single test. Resetting it lets each
    // enterAnswers row compare lastEnterFailed() against its own refused column.
    KeLessonLauncher::setLastEnterFailed(false);
    // Removing the log makes starts() count only this test's launches.
    QFile::remove(m_log);
    // Without this, a server remembered by an earlier test would answer for the "empty, nothing
    // cached" row of serverAddress.
    QFile::remove(KeLaunchFiles::endpointCachePath());
    // Clears downloaded trails, audio and launch settings, so playback really downloads and no
    // earlier file passes for a new one.
    QDir(m_env.home() + "/Documents").removeRecursively();
    m_events.clear();
    m_tracks.clear();
    // Each sink captures this, so cleanup() must reset both sinks before the test object can go.
    KeQosEvents::setSink([this](const QString &e, const QJsonObject &o) { m_events.append({ e, o }); });
    KeTracking::setSink([this](const QString &e, const QVariantMap &o) { m_tracks.append({ e, o }); });
}

void TestLaunch::cleanup()
{
    // Empty sinks stop events from a program that ends late being added to the next test's lists.
    KeQosEvents::setSink({});
    KeTracking::setSink({});
    // Every stand-in of the test has ended before the next one starts.
    QTRY_COMPARE_WITH_TIMEOUT(KeChildPrograms::instance()->running(), 0, 5000);
}

void TestLaunch::cleanupTestCase()
{
    // The sandbox is shared by all the tests, so it is stopped only once, after the last one.
    m_sandbox.stop();
}

void TestLaunch::useHosts(quint16 dnsPort)
{
    m_env.writeFile("app/Dezed.dll",
        QStringLiteral("[EnvironmentType]\ntype=1\n[Hosts]\nhttpdns=127.0.0.1:%1\n").arg(dnsPort).toUtf8());
    // The executable path is placed in the test's application folder before the reload, so the
    // reload reads the file written just above.
    keProcessValues().initExecutable(m_env.appDir() + "/kelostudent");
    KeServiceHosts::reload();
}

void TestLaunch::useSandbox()
{
    // Same order as useHosts(): write the run configuration, set the executable path, then reload
    // the hosts.
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    keProcessValues().initExecutable(m_env.appDir() + "/kelostudent");
    KeServiceHosts::reload();
}

std::unique_ptr<KeLessonLauncher> TestLaunch::launcher(KeHttpClient *http)
{
    // The launcher gets the process-wide account that init() filled, so request and launch-file
    // values come from there.
    auto l = std::make_unique<KeLessonLauncher>(http, keAccountState());
    // Programs come from the logging test programs, so every start shows up in starts().
    l->setProgramDir(TestEnv::standInDir());
    // lateEnterReplyNeverLaunches shows the two values' roles. A first value of 300 times out the
    // enter request, and a second value of 300 times out the server-address step.
    l->setTimeouts(3000, 3000);
    // Always online, so the result does not depend on the host's network.
    // lateEnterReplyNeverLaunches swaps in a check that returns false.
    l->setNetworkCheck([] { return true; });
    // In the launch file "A" becomes lessonType and the first time becomes logTime, as the
    // byte-for-byte expectation in enterRequestAndLaunchFile shows.
    l->setLessonFields("A", "2026-12-12 09:00:00", "2026-12-12 10:00:00");
    return l;
}

// Each non-empty line is parsed as one JSON object. A line that is not JSON gives an empty object
// rather than being skipped, and a missing log gives an empty list.
QList<QJsonObject> TestLaunch::starts() const
{
    // Collected in the order the programs appended their lines.
    QList<QJsonObject> out;
    QFile f(m_log);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // The log's last line ends with '\n', so splitting leaves a final empty piece, which the check
    // below skips.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

// Matches on the "name" field each program logs, such as "duoroom" or "rewindoOld".
QList<QJsonObject> TestLaunch::startsOf(const QString &name) const
{
    QList<QJsonObject> out;
    // Reads the log again on each call, so a QTRY loop around it sees starts as soon as they are
    // written.
    for (const QJsonObject &s : starts())
        if (s.value("name").toString() == name)
            out << s;
    return out;
}

// ---------------------------------------------------------------- pure parts

void TestLaunch::desVector()
{
    // The classic single-block vector, then the PKCS#5 block of a whole-block input.
    const QByteArray key = QByteArray::fromHex("133457799BBCDFF1");
    // One whole 8-byte block, so the padding adds a full second block.
    const QByteArray plain = QByteArray::fromHex("0123456789ABCDEF");
    // A whole-block input still gets padding, so 8 bytes of input give 16 bytes of output.
    const QByteArray cipher = KeDes::encryptEcb(key, plain);
    // 8 input bytes plus a full 8-byte padding block.
    QCOMPARE(cipher.size(), 16);
    // Only the first block is the vector's known cipher text; the second block is the padding.
    QCOMPARE(hex(cipher.left(8)), QStringLiteral("85e813540f0ab405"));
    // Block decryption keeps the padding: the 8 plain bytes followed by eight 0x08 bytes.
    QCOMPARE(KeDes::decryptEcbBlocks(key, cipher), plain + QByteArray(8, '\x08'));
    // stripFill removes the 0x08 bytes again, giving back the 8 plain bytes.
    QCOMPARE(KeDes::stripFill(KeDes::decryptEcbBlocks(key, cipher)), plain);
    // A ragged tail is ignored, a wrong key size refused.
    QCOMPARE(KeDes::decryptEcbBlocks(key, cipher + "abc"), plain + QByteArray(8, '\x08'));
    // "short" is 5 bytes, not the 8 bytes a DES key needs, so nothing is encrypted.
    QVERIFY(KeDes::encryptEcb("short", plain).isEmpty());

    // The resolver query agrees byte for byte with the resolver's own DES.
    const std::string dn = SandboxDes::toHex(SandboxDes::encrypt(KeDeployment::kHttpDnsKey, "classroom.sandbox.kelo"));
    // The expected URL is built from the sandbox's separate DES code. A difference in padding or
    // hex case on either side would break the comparison. ttl is always requested as 1 here.
    QCOMPARE(KeHttpDns::queryUrl("127.0.0.1:9", "classroom.sandbox.kelo"),
        QStringLiteral("http://127.0.0.1:9/d?dn=%1&id=%2&ttl=1")
            .arg(QString::fromStdString(dn), QString::fromLatin1(KeDeployment::kHttpDnsAccountId)));
}

void TestLaunch::resolverAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("address");
    // Encrypts with the resolver key and writes hex, the form the resolver sends.
    const auto encrypted = [](const char *text) {
        return QByteArray::fromStdString(SandboxDes::toHex(SandboxDes::encrypt(KeDeployment::kHttpDnsKey, text)));
    };
    QTest::newRow("list and ttl") << encrypted("127.0.0.1;127.0.0.2,60") << "127.0.0.1";
    QTest::newRow("ttl only") << encrypted("127.0.0.3,60") << "127.0.0.3";
    QTest::newRow("bare address keeps no fill") << encrypted("127.0.0.4") << "127.0.0.4";
    // Upper-case hex and a trailing CRLF are accepted. The trailing ';' leaves a single address.
    QTest::newRow("upper-case hex, line end") << encrypted("127.0.0.5;").toUpper() + "\r\n"
                                              << "127.0.0.5";
    // An IPv6 literal passes like an IPv4 one.
    QTest::newRow("IPv6") << encrypted("::1,60") << "::1";
    QTest::newRow("nothing resolved") << encrypted("") << "";
    // A host name where an address belongs gives nothing, so a name is never passed on as the
    // classroom server.
    QTest::newRow("a name, not an address") << encrypted("classroom.sandbox.kelo,60") << "";
    QTest::newRow("not hexadecimal") << QByteArray("this is not hexadecimal") << "";
    // Fifteen hex digits cannot form whole bytes.
    QTest::newRow("odd length") << encrypted("127.0.0.1").left(15) << "";
    QTest::newRow("empty") << QByteArray() << "";
    // An HTTP error page in place of an answer is not hex and gives nothing.
    QTest::newRow("html error page") << QByteArray("<html>502</html>") << "";
}

void TestLaunch::resolverAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, address);
    // An empty QString here means no address was found.
    QCOMPARE(KeHttpDns::addressFromAnswer(answer), address);
}

void TestLaunch::trailRoundTrip()
{
    // The text covers a CRLF end, an empty line, UTF-8 text, '&' and '=', and a last line without
    // a line end.
    const QByteArray text = "{\"a\":1}\r\n\n第二行 演示 & =\nlast line without end";
    // The key is the third argument; playback() decodes with the default key, which the sandbox
    // trail also uses.
    const QByteArray encoded = KeTrailConverter::encode(text, "Tr4il8Ky");
    QStringList lines;
    QVERIFY(KeTrailConverter::decode(encoded, &lines, "Tr4il8Ky"));
    // "\r\n" ends one line, the blank line is kept, and the last line comes back without an end.
    QCOMPARE(lines, (QStringList { "{\"a\":1}", "", "第二行 演示 & =", "last line without end" }));

    // A final line end adds no empty line.
    QVERIFY(KeTrailConverter::decode(KeTrailConverter::encode("x\ny\n", "Tr4il8Ky"), &lines, "Tr4il8Ky"));
    // "x\ny\n" gives two lines, not three.
    QCOMPARE(lines, (QStringList { "x", "y" }));

    // The format itself: "ab" XOR "Tr" is 0x35 0x10, Base64 "NRA=", as a serialized string.
    QCOMPARE(KeTrailConverter::encode("ab", "Tr4il8Ky"), QByteArray::fromHex("00000008004e00520041003d"));

    // A cut file is told apart from a whole one.
    QVERIFY(!KeTrailConverter::decode(encoded.left(encoded.size() - 3), &lines, "Tr4il8Ky"));
    // The wrong key gives other text, not the trail.
    QVERIFY(KeTrailConverter::decode(encoded, &lines, "otherkey"));
    QVERIFY(lines.value(0) != "{\"a\":1}");
}

// The courseware launch file is compact JSON, then "###", then the connection document. Most of
// the lesson part is fixed sample text.
void TestLaunch::coursewareFileBytes()
{
    KeLaunchFiles::CoursewareValues v;
    v.passwordHash = kPasswordHash;
    v.apiVersion = "5.0";
    v.appVersion = "6.08.01.131";
    // Quotes, a backslash and "%2" test JSON escaping. "%2" must come out as written, not as an
    // argument placeholder.
    v.deviceInfo = "LENOVO \"X1\"\\%2";
    v.userId = "10086";
    // A newline in the token must come out as the two characters \n inside the JSON string.
    v.token = "tok\n%9";
    v.lessonId = 880004;
    v.lessonStatus = 1;
    v.userName = "13800138000";
    // The connection part takes MD5Pwd, apiVersion, appVersion, deviceInfo, id, token,
    // lessonStatus and userName from v. lessonStatus is written as the string "1" though v holds
    // an int.
    const QByteArray bytes = KeLaunchFiles::coursewareFile(v);
    // The connection's address is always the deployment's fallback classroom host. port and
    // udpPort are fixed at "5122" and "5120".
    const QByteArray server = KeDeployment::kClassroomFallbackHost;
    const QByteArray expected
        = R"({"code":-1,"data":{"endTime":"2018-03-29 22:38:00","lessonId":880004,"lessonSecondCount":79920,)"
          R"("qqSign":"qqSign0","socketFlag":1,"isMiniClass":1,"startFlag":0,"startTime":"2018-03-29 00:26:00",)"
          R"("student":[{"functionSwitch":"","headPicture":"http://127.0.0.1/sample/head.png","id":10001399,)"
          R"("mobileNo":"13900001399","realName":"","type":"A"}],"teacher":{"functionSwitch":{"agora":"1","tencent":"0"},)"
          R"("headPicture":"http://127.0.0.1/sample/head.png","mobileNo":"13900000506","realName":"","teacherId":900000506},)"
          R"("title":"","title_short":"299914 )"
          "\xE6\xBC\x94\xE7\xA4\xBA"
          R"( 00:26- 22:38"},"message":"SUCCESS",)"
          R"("result":"success","success":true}###)"
          R"({"MD5Pwd":"1b4b9a4c6d7bd0f1b7e5b1c1c2a4e0f2","address":")"
        + server
        + R"(","apiVersion":"5.0",)"
          R"("appVersion":"6.08.01.131","deviceInfo":"LENOVO \"X1\"\\%2","id":"10086","lat":"31.2243",)"
          R"("lessonType":"A","lng":"121.4768","logTime":"2018-03-29 13:32:27","mobileNo":"13900000506",)"
          R"("port":"5122","token":"tok\n%9","lessonStatus":"1","udpPort":"5120","userName":"13800138000"})";
    // Key order is part of the format: the connection keys are not sorted; lessonStatus comes
    // after token.
    QCOMPARE(bytes, expected);
    // The title word is UTF-8, never the GBK bytes D1DD CABE the reader would mangle.
    QVERIFY(!bytes.contains(QByteArray::fromHex("D1DDCABE")));
    // Only the hash goes into the file, never the typed password.
    QVERIFY(!bytes.contains(kPassword.toUtf8()));

    // Read back the way the classroom reads it: both documents, every value as written.
    const QJsonObject lesson = QJsonDocument::fromJson(bytes.left(bytes.indexOf("###"))).object();
    const QJsonObject connection = connectionOf(bytes);
    QCOMPARE(
        lesson.value("data").toObject().value("title_short").toString(), QStringLiteral("299914 演示 00:26- 22:38"));
    // The fixed sample lists exactly one student.
    QCOMPARE(lesson.value("data").toObject().value("student").toArray().size(), 1);
    QCOMPARE(connection.value("deviceInfo").toString(), v.deviceInfo);
    QCOMPARE(connection.value("token").toString(), v.token);
    QCOMPARE(connection.value("MD5Pwd").toString(), kPasswordHash);

    // The small-class variant: isMiniClass 2 and its sample user name.
    v.miniClass = true;
    // The same values with miniClass set. Only the flagged fields below change.
    const QByteArray mini = KeLaunchFiles::coursewareFile(v);
    // The small class writes isMiniClass 2, where the normal file has 1.
    QVERIFY(mini.contains(R"("isMiniClass":2,)"));
    // The small class replaces v.userName with "guest".
    QVERIFY(mini.endsWith(R"("userName":"guest"})"));
}

// Unlike the courseware file, the classroom file is indented JSON with keys sorted, as
// QJsonDocument writes it. Each document ends with '\n', and the "###" follows the first one's
// newline.
void TestLaunch::classroomFileBytes()
{
    const QJsonObject answer { { "result", "success" },
        { "data", QJsonObject { { "lessonId", 7 }, { "title_short", "演示" } } } };
    // The quote inside userName must come out as \".
    const QJsonObject connection { { "address", "127.0.0.1" }, { "userName", "a\"b" } };
    QCOMPARE(KeLaunchFiles::classroomFile(answer, connection),
        QByteArray(
            "{\n    \"data\": {\n        \"lessonId\": 7,\n        \"title_short\": \"\xE6\xBC\x94\xE7\xA4\xBA\"\n"
            "    },\n    \"result\": \"success\"\n}\n###{\n    \"address\": \"127.0.0.1\",\n"
            "    \"userName\": \"a\\\"b\"\n}\n"));
}

// Each row gives a nickName and token, and the exact classroom, player and courseware URLs they
// must produce.
void TestLaunch::launchArguments_data()
{
    QTest::addColumn<QString>("nickName");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("classRoom");
    QTest::addColumn<QString>("player");
    QTest::addColumn<QString>("course");
    // The same appId and appKey are in every expected URL, between the user fields and the token.
    const QString app = "&appId=9db8944bb76678ef7264d7afa96fd64e&appKey=0123456789abcdef";
    // The classroom URL percent-encodes the UTF-8 name and the space, the player URL passes the
    // name raw, and the courseware URL has no user fields at all.
    QTest::newRow("plain Chinese and a space")
        << "小明 Li"
        << "sts-10086"
        << "appurl://?roomId=room-1&userId=10086&userRole=1&nickName=%E5%B0%8F%E6%98%8E%20Li&envType=sit01"
           "&lessonTypeType=2&isDesignConfirm=1"
            + app + "&token=sts-10086&appVersion=6.08.01.131"
        << "appurl://?roomId=room-1&userId=10086&userRole=1&nickName=小明 Li&envType=sit01" + app
            + "&token=sts-10086&appVersion=6.08.01.131"
        << "appurl://?roomId=room-1&envType=sit01" + app + "&token=sts-10086";
    // '&', '=', '#' and '%' are encoded in both user URLs. The player leaves the space raw while
    // the classroom writes %20. The token's '+', '/' and '=' become %2B, %2F and %3D in all three
    // URLs.
    QTest::newRow("a name that would re-key the argument")
        << "A&envType=prod#1 50%"
        << "a+b/c=="
        << "appurl://?roomId=room-1&userId=10086&userRole=1&nickName=A%26envType%3Dprod%231%2050%25&envType=sit01"
           "&lessonTypeType=2&isDesignConfirm=1"
            + app + "&token=a%2Bb%2Fc%3D%3D&appVersion=6.08.01.131"
        << "appurl://?roomId=room-1&userId=10086&userRole=1&nickName=A%26envType%3Dprod%231 50%25&envType=sit01" + app
            + "&token=a%2Bb%2Fc%3D%3D&appVersion=6.08.01.131"
        << "appurl://?roomId=room-1&envType=sit01" + app + "&token=a%2Bb%2Fc%3D%3D";
}

void TestLaunch::launchArguments()
{
    QFETCH(QString, nickName);
    QFETCH(QString, token);
    QFETCH(QString, classRoom);
    QFETCH(QString, player);
    QFETCH(QString, course);
    // lessonTypeType and isDesignConfirm are JSON numbers, but the classroom URL writes them as
    // text. The room carries no userId; it comes from the identity.
    const QJsonObject room { { "roomId", "room-1" }, { "userRole", "1" }, { "nickName", nickName },
        { "envType", "sit01" }, { "lessonTypeType", 2 }, { "isDesignConfirm", 1 },
        { "appId", "9db8944bb76678ef7264d7afa96fd64e" }, { "appKey", "0123456789abcdef" } };
    // The user id, token and application version come from the identity, not from the room.
    const KeLaunchArgs::Identity who { "10086", token, "6.08.01.131" };
    // The classroom URL has lessonTypeType and isDesignConfirm right after envType, a position the
    // player URL does not have.
    QCOMPARE(KeLaunchArgs::classRoomUrl(room, who), classRoom);
    QCOMPARE(KeLaunchArgs::playerUrl(room, who), player);
    QCOMPARE(KeLaunchArgs::courseUrl(room, who), course);
    // However awkward the name, the readers see the same keys in the same order.
    QCOMPARE(readerKeys(KeLaunchArgs::playerUrl(room, who)),
        (QStringList {
            "roomId", "userId", "userRole", "nickName", "envType", "appId", "appKey", "token", "appVersion" }));
    // The player's nine keys plus lessonTypeType and isDesignConfirm make eleven.
    QCOMPARE(readerKeys(KeLaunchArgs::classRoomUrl(room, who)).size(), 11);
}

void TestLaunch::oldPlayerArguments()
{
    // The older player takes its values as positional arguments, not as a URL.
    KeLaunchArgs::PlayerArgs a;
    a.lessonId = "880002";
    a.subject = "数学";
    a.name = "第1讲";
    a.teacherName = "王老师";
    a.trailFolder = "/home/s/Documents/Kelo/202612/880002";
    a.trailFile = "88000203.encrypt";
    a.token = "tok";
    a.appVersion = "6.08.01.131";
    a.loginName = "13800138000";
    // The title and the folder are passed as hex of their UTF-8 bytes. Other argument values
    // appear as given.
    const QStringList args = KeLaunchArgs::oldPlayerArguments(a);
    // Ten positions: id, an empty slot, the title in hex, the folder in hex, the trail file,
    // "STU", the token, "2.4", the application version and the login name.
    QCOMPARE(args.size(), 10);
    QCOMPARE(args,
        (QStringList { "880002", "",
            QString::fromLatin1(QStringLiteral("【编号880002】 数学/第1讲 王老师").toUtf8().toHex()),
            QString::fromLatin1(QByteArray("/home/s/Documents/Kelo/202612/880002").toHex()), "88000203.encrypt", "STU",
            "tok", "2.4", "6.08.01.131", "13800138000" }));
}

// Each row gives two question ids with values and the "id#answer;id#answer" text expected from
// them.
void TestLaunch::evaluationAnswers_data()
{
    QTest::addColumn<int>("id1");
    QTest::addColumn<int>("v1");
    QTest::addColumn<int>("id2");
    QTest::addColumn<int>("v2");
    QTest::addColumn<QString>("answers");
    // Value 1 becomes 是 (yes) and 0 becomes 否 (no).
    QTest::newRow("yes, no") << 3 << 1 << 4 << 0 << "3#是;4#否";
    // The pairs keep the order they were given in. Here 11 comes before 2, which is also their
    // order as text.
    QTest::newRow("ids sorted as text") << 11 << 1 << 2 << 0 << "11#是;2#否";
    // A value other than 0 or 1 leaves the answer after '#' empty.
    QTest::newRow("other values are empty") << 5 << 7 << 6 << 1 << "5#;6#是";
}

void TestLaunch::evaluationAnswers()
{
    QFETCH(int, id1);
    QFETCH(int, v1);
    QFETCH(int, id2);
    QFETCH(int, v2);
    QFETCH(QString, answers);
    // A pure function; no request is sent.
    QCOMPARE(KeLessonLauncher::evaluationAnswers(id1, v1, id2, v2), answers);
}

// ---------------------------------------------------------------- the entry, scripted

struct Outcome
{
    // A missing errType field also reads as 0, so 0 alone does not show whether the event arrived.
    int errType = 0; // 0: none reported
    // Stays -1 only when no enterClassroomFinished event arrived; an event without a result field
    // reads as 0.
    int result = -1;
    QString errMsg;
};

// Reads events in order and overwrites each time, so the last enterClassroomFinished event wins.
// lateEnterReplyNeverLaunches relies on this across several attempts.
static Outcome finished(const Events &events)
{
    Outcome o;
    for (const auto &e : events) {
        if (e.first != QLatin1String("enterClassroomFinished"))
            continue;
        o.errType = e.second.value("errType").toInt();
        o.result = e.second.value("result").toInt();
        o.errMsg = e.second.value("errMsg").toString();
    }
    return o;
}

// Rows give the HTTP status and body of the enter answer, the account kind, the expected finished
// event, the box and tip texts, whether a program starts, and whether the refusal is remembered.
void TestLaunch::enterAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("student");
    QTest::addColumn<int>("errType");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("errMsg");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("refused");

    // The general failure text shown when the answer carries no usable message.
    const QString failed = KeLessonLauncher::enterFailedText();
    // A student's success starts duoroom whatever startFlag says.
    QTest::newRow("success") << 200 << QByteArray(R"({"result":"success","message":"SUCCESS","data":{"startFlag":0}})")
                             << true << 0 << -1 << ""
                             << ""
                             << "" << true << false;
    // "Success" still counts as success, so the result word is compared without letter case.
    QTest::newRow("success, other letter case")
        << 200 << QByteArray(R"({"result":"Success","message":"success","data":{}})") << true << 0 << -1 << ""
        << ""
        << "" << true << false;
    // A parent enters only after the lesson has started, and then auditroom starts.
    QTest::newRow("parent, lesson started")
        << 200 << QByteArray(R"({"result":"success","message":"SUCCESS","data":{"startFlag":1}})") << false << 0 << -1
        << ""
        << ""
        << "" << true << false;
    // A parent before the start gets the tip and errType 9, with no message box and no refusal
    // remembered.
    QTest::newRow("parent, not started") << 200
                                         << QByteArray(
                                                R"({"result":"success","message":"SUCCESS","data":{"startFlag":0}})")
                                         << false << 9 << 0 << "还未开始上课，暂时无法旁听"
                                         << ""
                                         << "还未开始上课，暂时无法旁听" << false << false;
    // A refusal with a message shows that message and is remembered. errType 3 with the message in
    // errMsg.
    QTest::newRow("refused") << 200 << QByteArray(R"({"result":"fail","message":"课程已结束"})") << true << 3 << 0
                             << "接口返回错误码，接口返回错误码为课程已结束"
                             << "课程已结束"
                             << "" << false << true;
    // This message gives errType 0 with result 1, unlike the other refusal.
    QTest::newRow("not open yet") << 200 << QByteArray(R"({"result":"fail","message":"云教室尚未开放"})") << true << 0
                                  << 1 << ""
                                  << "云教室尚未开放"
                                  << "" << false << true;
    // A refusal without a message shows the general text but is still remembered.
    QTest::newRow("refused without a message")
        << 200 << QByteArray(R"({"result":"fail"})") << true << 0 << 1 << "" << failed << "" << false << true;
    // A body that is not JSON is handled like a refusal without a message.
    QTest::newRow("not JSON") << 200 << QByteArray("<html>maintenance</html>") << true << 0 << 1 << "" << failed << ""
                              << false << true;
    // An HTTP failure is reported as errType 3 with the status in errMsg, and is not remembered as
    // a refusal.
    QTest::newRow("server error") << 502 << QByteArray("bad gateway") << true << 3 << 0
                                  << "接口服务器系统异常，接口返回502" << failed << "" << false << false;
    // An empty body is errType 5 and is not remembered as a refusal.
    QTest::newRow("empty") << 200 << QByteArray() << true << 5 << 0 << "enterClass接口返回数据异常，接口返回数据为空"
                           << failed << "" << false << false;
}

void TestLaunch::enterAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, student);
    QFETCH(int, errType);
    QFETCH(int, result);
    QFETCH(QString, errMsg);
    QFETCH(QString, message);
    QFETCH(QString, tip);
    QFETCH(bool, started);
    QFETCH(bool, refused);

    // Each row gets its own server on a free loopback port.
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    // The resolver points at this same server, though the type 3 answer below never needs it.
    useHosts(server.port());
    server.setJson("/v2.4/lesson/enterClass", answer, status);
    // Type 3 chooses the built-in server, so a successful row needs no resolver answer.
    server.setJson("/v2.4/server/getCloudServerIp", R"({"data":{"type":3}})");
    // false makes this a parent account, which enters through the audit program and its rules.
    keAccountState().isStudentUser = student;
    // Requests go to paths under /v2.4 on the scripted server.
    KeHttpClient http(server.url("/v2.4"));
    auto l = launcher(&http);
    // The lists are reloaded both after a failure and after the program's end.
    QSignalSpy renew(l.get(), &KeLessonLauncher::lessonlistRenewSignal);
    QSignalSpy boxes(l.get(), &KeLessonLauncher::sigMessageBoxInfo);
    QSignalSpy tips(l.get(), &KeLessonLauncher::showEnterRoomStatusTips);
    QSignalSpy hidden(l.get(), &KeLessonLauncher::hideEnterClassRoomItem);
    QSignalSpy done(l.get(), &KeLessonLauncher::downloadFinished);

    // The lesson id is passed as text.
    l->getEnterClass("880004", 1);
    // Either a list reload or the hidden entry item shows the attempt has ended.
    QTRY_VERIFY(renew.count() + hidden.count() > 0);

    const Outcome o = finished(m_events);
    QCOMPARE(o.errType, errType);
    QCOMPARE(o.result, result);
    QCOMPARE(o.errMsg, errMsg);
    // QList::value gives an empty entry when nothing was emitted, so rows without a box compare
    // against "".
    QCOMPARE(boxes.value(0).value(0).toString(), message);
    QCOMPARE(tips.value(0).value(0).toString(), tip);
    QCOMPARE(hidden.count(), started ? 1 : 0);
    // The first event always names the attempt's lesson, as text.
    QCOMPARE(m_events.value(0).first, QStringLiteral("enterClassroom"));
    QCOMPARE(m_events.value(0).second.value("lessonId").toString(), QStringLiteral("880004"));
    if (started) {
        QCOMPARE(done.count(), 1);
        // The program started depends on the account kind set above.
        QTRY_COMPARE(startsOf(student ? "duoroom" : "auditroom").size(), 1);
        // The classroom's end reloads the lists.
        QTRY_COMPARE(renew.count(), 1);
    } else {
        // Failures close the entering view at once; the answer never reaches the server step.
        QCOMPARE(renew.count(), 1);
        // An answer that is not a success never leads to the server-address request.
        QVERIFY(server.requestsFor("/v2.4/server/getCloudServerIp").isEmpty());
        // Long enough for a wrongly started program to show.
        QVERIFY(!QTest::qWaitFor([&] { return !starts().isEmpty(); }, 500));
    }
    // A refusal is remembered until the next answered attempt.
    QCOMPARE(KeLessonLauncher::lastEnterFailed(), refused);
}

// Columns: the server-address answer, the resolver reply, whether an endpoint is cached, and the
// expected connection values and errType.
void TestLaunch::serverAddress_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("dns");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QString>("address"); // empty: nothing starts
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("udpPort");
    QTest::addColumn<int>("errType");

    const QByteArray resolved = QByteArray::fromStdString(
        SandboxDes::toHex(SandboxDes::encrypt(KeDeployment::kHttpDnsKey, "127.0.0.7;127.0.0.8,60")));
    const QString fallback = KeDeployment::kClassroomFallbackHost;
    // Type 1 sends the host name in "ip" to the resolver. The numeric ports come out as strings in
    // the file.
    QTest::newRow("type 1, resolved") << QByteArray(
        R"({"data":{"type":1,"ip":"room.kelo.test","port":6001,"udpPort":6002}})")
                                      << resolved << false << "127.0.0.7"
                                      << "6001"
                                      << "6002" << 0;
    // Type 2 uses "ip" as it stands, and the resolver is not asked.
    QTest::newRow("type 2, literal") << QByteArray(R"({"data":{"type":2,"ip":"127.0.0.9","port":6001,"udpPort":6002}})")
                                     << QByteArray() << false << "127.0.0.9"
                                     << "6001"
                                     << "6002" << 0;
    // Type 3 ignores the answer's ip and ports: the fallback host with "5122" and "5120".
    QTest::newRow("type 3, built-in") << QByteArray(R"({"data":{"type":3,"ip":"x","port":1,"udpPort":2}})")
                                      << QByteArray() << false << fallback << "5122"
                                      << "5120" << 0;
    // An answer without a type falls back the same way as type 3.
    QTest::newRow("no type, built-in") << QByteArray(R"({"data":{}})") << QByteArray() << false << fallback << "5122"
                                       << "5120" << 0;
    // Only an empty answer uses the cache. The cache holds address and port, so udpPort takes the
    // default "5120".
    QTest::newRow("empty, cached") << QByteArray() << QByteArray() << true << "127.0.0.11"
                                   << "7001"
                                   << "5120" << 0;
    // Empty answer and empty cache: errType 4, and nothing starts.
    QTest::newRow("empty, nothing cached") << QByteArray() << QByteArray() << false << ""
                                           << ""
                                           << "" << 4;
    // A failed answer does not use the cache even though one is written, unlike the empty answer
    // above.
    QTest::newRow("no data") << QByteArray(R"({"result":"fail","message":"busy"})") << QByteArray() << true << ""
                             << ""
                             << "" << 4;
    // Extra text after the address makes it not an address: errType 6, and the cache is not used.
    QTest::newRow("type 2, not an address")
        << QByteArray(R"({"data":{"type":2,"ip":"127.0.0.1; rm -rf","port":6001,"udpPort":6002}})") << QByteArray()
        << true << ""
        << ""
        << "" << 6;
    // An empty literal address is also errType 6.
    QTest::newRow("type 2, empty address")
        << QByteArray(R"({"data":{"type":2,"ip":"","port":6001,"udpPort":6002}})") << QByteArray() << false << ""
        << ""
        << "" << 6;
    // A port that is not a number is errType 4, not 6.
    QTest::newRow("type 2, port not a port")
        << QByteArray(R"({"data":{"type":2,"ip":"127.0.0.9","port":"http","udpPort":6002}})") << QByteArray() << false
        << ""
        << ""
        << "" << 4;
    // A resolver reply that is not hex fails the type 1 path with errType 6, even with a cache
    // present.
    QTest::newRow("type 1, garbage from the resolver")
        << QByteArray(R"({"data":{"type":1,"ip":"room.kelo.test","port":6001,"udpPort":6002}})")
        << QByteArray("zz not hex") << true << ""
        << ""
        << "" << 6;
    // A resolver that gives back a name instead of an address is refused the same way.
    QTest::newRow("type 1, resolver names a name")
        << QByteArray(R"({"data":{"type":1,"ip":"room.kelo.test","port":6001,"udpPort":6002}})")
        << QByteArray::fromStdString(
               SandboxDes::toHex(SandboxDes::encrypt(KeDeployment::kHttpDnsKey, "evil.example,60")))
        << false << ""
        << ""
        << "" << 6;
}

void TestLaunch::serverAddress()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, dns);
    QFETCH(bool, cached);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, udpPort);
    QFETCH(int, errType);

    ScriptedHttpServer server;
    QVERIFY(server.listen());
    useHosts(server.port());
    // The enter step always succeeds here, so each row tests only the server step.
    server.setJson("/v2.4/lesson/enterClass", R"({"result":"success","message":"SUCCESS","data":{"lessonId":880004}})");
    server.setJson("/v2.4/server/getCloudServerIp", answer);
    // Served on "/d", the path of the resolver query built by KeHttpDns::queryUrl.
    ScriptedHttpServer::Answer d;
    d.body = dns;
    d.contentType = "text/plain";
    server.setAnswer("/d", d);
    // The cached endpoint is written before the attempt, in the same store the endpoint cache
    // checks read.
    if (cached)
        QVERIFY(KeLaunchFiles::writeEndpoint("127.0.0.11", "7001"));

    KeHttpClient http(server.url("/v2.4"));
    auto l = launcher(&http);
    QSignalSpy renew(l.get(), &KeLessonLauncher::lessonlistRenewSignal);
    QSignalSpy boxes(l.get(), &KeLessonLauncher::sigMessageBoxInfo);
    QSignalSpy hidden(l.get(), &KeLessonLauncher::hideEnterClassRoomItem);
    l->getEnterClass("880004", 1);
    QTRY_VERIFY(renew.count() + hidden.count() > 0);

    // Only errType is checked here; errMsg is left to the other tests.
    QCOMPARE(finished(m_events).errType, errType);
    // The student launch file that the connection values are read from.
    const QString file = KeLaunchFiles::tempDir() + "stutemp.ini";
    // An empty expected address stands for a failed row: general text, no launch file, no program.
    if (address.isEmpty()) {
        QCOMPARE(boxes.value(0).value(0).toString(), KeLessonLauncher::enterFailedText());
        QVERIFY(!QFile::exists(file));
        // Long enough for a wrongly started program to show.
        QVERIFY(!QTest::qWaitFor([&] { return !starts().isEmpty(); }, 500));
        return;
    }
    QCOMPARE(hidden.count(), 1);
    // The values are checked in the file the classroom reads, not in any signal.
    const QJsonObject connection = connectionOf(fileBytes(file));
    QCOMPARE(connection.value("address").toString(), address);
    QCOMPARE(connection.value("port").toString(), port);
    QCOMPARE(connection.value("udpPort").toString(), udpPort);
    // The endpoint cache remembers the server for an answerless next time.
    QSettings cache(KeLaunchFiles::endpointCachePath(), QSettings::IniFormat);
    QCOMPARE(cache.value("EnterIp/currentIpStu").toString(), address);
    QCOMPARE(cache.value("EnterIp/currentPortStu").toString(), port);
    // Only a literal address becomes the classroom's server choice.
    QSettings choice(KeLaunchFiles::serverChoicePath(), QSettings::IniFormat);
    // Types 1 and 3 leave the classroom's server choice empty.
    QCOMPARE(choice.value("SelectItem/ipitem").toString(), answer.contains("\"type\":2") ? address : QString());
    QTRY_COMPARE(startsOf("duoroom").size(), 1);
    // Only rows with a resolver reply check the query sent to it.
    if (!dns.isEmpty()) {
        // The query must carry the answer's host name, DES-encrypted and in hex, and ttl 1.
        const auto q = QUrlQuery(QUrl(QString::fromLatin1(server.requestsFor("/d").value(0).target)));
        QCOMPARE(q.queryItemValue("dn"),
            QString::fromStdString(
                SandboxDes::toHex(SandboxDes::encrypt(KeDeployment::kHttpDnsKey, "room.kelo.test"))));
        QCOMPARE(q.queryItemValue("ttl"), QStringLiteral("1"));
    }
}

// One row delays the service, the other the resolver; lastPath is the request that must come last.
void TestLaunch::serverStepKeepsOneEventLoop_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("serverDelayMs");
    QTest::addColumn<int>("dnsDelayMs");
    QTest::addColumn<QByteArray>("lastPath");

    // Type 2 needs no resolver, so the service request is the last one.
    QTest::newRow("slow service") << QByteArray(R"({"data":{"type":2,"ip":"127.0.0.9","port":6001,"udpPort":6002}})")
                                  << 400 << 0 << QByteArray("/v2.4/server/getCloudServerIp");
    // Type 1 needs the resolver after the service answer, so "/d" is the last request.
    QTest::newRow("slow resolver") << QByteArray(
        R"({"data":{"type":1,"ip":"room.kelo.test","port":6001,"udpPort":6002}})")
                                   << 0 << 400 << QByteArray("/d");
}

void TestLaunch::serverStepKeepsOneEventLoop()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, serverDelayMs);
    QFETCH(int, dnsDelayMs);
    QFETCH(QByteArray, lastPath);

    ScriptedHttpServer server;
    QVERIFY(server.listen());
    useHosts(server.port());
    server.setJson("/v2.4/lesson/enterClass", R"({"result":"success","message":"SUCCESS","data":{"lessonId":880004}})");
    ScriptedHttpServer::Answer address;
    address.body = answer;
    // Answered only after this many milliseconds.
    address.delayMs = serverDelayMs;
    server.setAnswer("/v2.4/server/getCloudServerIp", address);
    ScriptedHttpServer::Answer dns;
    dns.body = QByteArray::fromStdString(
        SandboxDes::toHex(SandboxDes::encrypt(KeDeployment::kHttpDnsKey, "127.0.0.7;127.0.0.8,60")));
    dns.contentType = "text/plain";
    // A delay of 0 answers at once.
    dns.delayMs = dnsDelayMs;
    server.setAnswer("/d", dns);

    KeHttpClient http(server.url("/v2.4"));
    auto l = launcher(&http);
    QSignalSpy hidden(l.get(), &KeLessonLauncher::hideEnterClassRoomItem);
    // While the steps wait for their answers, the only event loop running is
    // the one of the caller (the spy's wait); a step waiting in a loop of its
    // own would show as a deeper level.
    int deepest = 0;
    // Timer events are also delivered inside nested event loops, so a step that ran its own
    // QEventLoop would be sampled at level 2 or higher.
    QTimer probe;
    probe.setInterval(10);
    connect(&probe, &QTimer::timeout, [&] { deepest = qMax(deepest, QThread::currentThread()->loopLevel()); });
    probe.start();
    l->getEnterClass("880004", 1);
    QVERIFY(hidden.wait(5000));
    probe.stop();
    // Level 1 is the spy's own wait loop.
    QCOMPARE(deepest, 1);
    // The requests went out in their order, each after the answer before it.
    QCOMPARE(server.requests().last().path, lastPath);
    // The slow answer is waited for, not asked again.
    QCOMPARE(server.requestsFor("/v2.4/server/getCloudServerIp").size(), 1);
    QTRY_COMPARE(startsOf("duoroom").size(), 1);
}

void TestLaunch::enterRequestAndLaunchFile()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    useHosts(server.port());
    const QByteArray answer
        = R"({"result":"success","message":"SUCCESS","code":0,"data":{"lessonId":880004,"startFlag":1,"title_short":"880004 演示 09:00-10:00"}})";
    server.setJson("/v2.4/lesson/enterClass", answer);
    server.setJson(
        "/v2.4/server/getCloudServerIp", R"({"data":{"type":2,"ip":"127.0.0.1","port":5122,"udpPort":5120}})");
    KeHttpClient http(server.url("/v2.4"));
    auto l = launcher(&http);
    QSignalSpy hidden(l.get(), &KeLessonLauncher::hideEnterClassRoomItem);
    l->getEnterClass("880004", 1);
    QTRY_COMPARE(hidden.count(), 1);

    // The enter request: every value in the address, signed over its Latin-1 text.
    const auto enter = server.requestsFor("/v2.4/lesson/enterClass").value(0);
    // The values travel in the URL query, not in the body.
    QCOMPARE(enter.method, QByteArray("POST"));
    QCOMPARE(enter.body, QByteArray());
    QCOMPARE(enter.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // Everything after the first '?'.
    const QByteArray query = enter.target.mid(enter.target.indexOf('?') + 1);
    // The signed part ends just before "&sign=".
    const QByteArray signedPart = query.left(query.indexOf("&sign="));
    // The signature is the upper-case hex MD5 of the signed part. For example, for "a=1&sign=X" it
    // is the MD5 of "a=1".
    QCOMPARE(query.mid(query.indexOf("&sign=") + 6),
        QCryptographicHash::hash(signedPart, QCryptographicHash::Md5).toHex().toUpper());
    // The keys are in alphabetical order. deviceInfo is "1" here, not the account's device
    // description. The timestamp changes each time, so only the text before and after it is
    // checked.
    QVERIFY(signedPart.startsWith(
        "apiVersion=2.4&appSource=KELO&appVersion=6.08.01.131&deviceInfo=1&lessonId=880004&sysInfo=WIN&timestamp="));
    // The token, the deployment's app key and the user id close the signed text.
    QVERIFY(signedPart.endsWith("&token=" + keAccountState().token.toUtf8()
        + "&umengAppKey=" + QByteArray(KeDeployment::kUmengAppKey) + "&userId=10086"));
    // The server-address request: multipart, appVersion 2.4.
    const auto fields
        = ScriptedHttpServer::multipartFields(server.requestsFor("/v2.4/server/getCloudServerIp").value(0));
    // Field names in the order they were sent, also alphabetical.
    QStringList names;
    for (const auto &f : fields)
        names << QString::fromUtf8(f.first);
    QCOMPARE(names, (QStringList { "apiVersion", "appVersion", "sign", "timestamp", "token" }));
    // The second field, appVersion, carries "2.4" and not the application's version.
    QCOMPARE(fields.value(1).second, QByteArray("2.4"));

    // The launch file, byte for byte; the typed password never reaches the disk.
    const QByteArray expected = QJsonDocument::fromJson(answer).toJson(QJsonDocument::Indented) + "###"
        + "{\n"
          "    \"MD5Pwd\": \"1bbcb897972e4b561717204e515296e5\",\n"
          "    \"address\": \"127.0.0.1\",\n"
          "    \"apiVersion\": \"2.4\",\n"
          "    \"appVersion\": \"6.08.01.131\",\n"
          // "#" is written as \u0023, so no value can carry the "###" separator.
          "    \"deviceInfo\": \"LENOVO\\u002320XW\",\n"
          "    \"id\": \"10086\",\n"
          "    \"lat\": \"31.2243\",\n"
          "    \"lessonType\": \"A\",\n"
          "    \"lng\": \"121.4768\",\n"
          "    \"logTime\": \"2026-12-12 09:00:00\",\n"
          "    \"mobileNo\": \"13800138000\",\n"
          "    \"plat\": \"S\",\n"
          "    \"port\": \"5122\",\n"
          "    \"token\": \""
        + keAccountState().token.toUtf8()
        + "\",\n"
          "    \"udpPort\": \"5120\",\n"
          "    \"userName\": \"13800138000\"\n"
          "}\n";
    // Compared byte for byte, so key order, indentation and escaping are all part of the format.
    const QByteArray written = fileBytes(KeLaunchFiles::tempDir() + "stutemp.ini");
    QCOMPARE(written, expected);
    // The title stays UTF-8 in the written file.
    QVERIFY(written.contains("\xE6\xBC\x94\xE7\xA4\xBA"));
    QVERIFY(!written.contains(kPassword.toUtf8()));
    // A literal address is also saved as the classroom's server choice.
    QCOMPARE(
        fileBytes(m_env.home() + "/Documents/Kelo/temp/stuconfig.ini"), QByteArray("[SelectItem]\nipitem=127.0.0.1\n"));
    // The endpoint cache holds the address and the port, not the UDP port.
    QCOMPARE(fileBytes(m_env.home() + "/QtEnter.dll"),
        QByteArray("[EnterIp]\ncurrentIpStu=127.0.0.1\ncurrentPortStu=5122\n"));

    // The classroom found exactly that file, and was started from the program folder.
    QTRY_COMPARE(startsOf("duoroom").size(), 1);
    // One start, and the checks use its log record.
    const QJsonObject start = startsOf("duoroom").value(0);
    // The classroom takes no arguments; it reads only the launch file.
    QCOMPARE(start.value("arguments").toArray(), QJsonArray());
    // canonicalPath removes symbolic links on both sides of the comparison.
    QCOMPARE(start.value("workingDirectory").toString(), QDir(TestEnv::standInDir()).canonicalPath());
    // The program logs the file as it found it when it started, so this shows the file was
    // complete before the launch.
    QCOMPARE(
        QByteArray::fromBase64(start.value("files").toObject().value("stutemp.ini").toString().toLatin1()), expected);
}

void TestLaunch::parentJoinsAsSecondUser()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    useHosts(server.port());
    server.setJson("/v2.4/lesson/enterClass", R"({"result":"success","message":"SUCCESS","data":{"startFlag":1}})");
    server.setJson("/v2.4/server/getCloudServerIp", R"({"data":{"type":3}})");
    // A parent account takes the audit path.
    keAccountState().isStudentUser = false;
    // A location that is not "longitude,latitude" gives "0" for both lng and lat.
    keAccountState().location = "unknown";
    KeHttpClient http(server.url("/v2.4"));
    auto l = launcher(&http);
    QSignalSpy hidden(l.get(), &KeLessonLauncher::hideEnterClassRoomItem);
    l->getEnterClass("880004", 1);
    QTRY_COMPARE(hidden.count(), 1);
    // The parent's launch file has its own name, so the student file is never written.
    QVERIFY(!QFile::exists(KeLaunchFiles::tempDir() + "stutemp.ini"));
    const QJsonObject connection = connectionOf(fileBytes(KeLaunchFiles::tempDir() + "stutempattend.ini"));
    // The parent joins under the account's user id followed by two digits, for example 1008642.
    QVERIFY2(QRegularExpression("^10086[0-9]{2}$").match(connection.value("id").toString()).hasMatch(),
        qPrintable(connection.value("id").toString()));
    QCOMPARE(connection.value("lng").toString(), QStringLiteral("0"));
    QCOMPARE(connection.value("lat").toString(), QStringLiteral("0"));
    // The audit program reads stutempattend.ini.
    QTRY_COMPARE(startsOf("auditroom").size(), 1);
}

void TestLaunch::lateEnterReplyNeverLaunches()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    useHosts(server.port());
    ScriptedHttpServer::Answer slow;
    slow.body = R"({"result":"success","message":"SUCCESS","data":{"startFlag":1}})";
    // 1200 ms is well past the 300 ms enter timeout set below.
    slow.delayMs = 1200;
    server.setAnswer("/v2.4/lesson/enterClass", slow);
    server.setJson("/v2.4/server/getCloudServerIp", R"({"data":{"type":3}})");
    KeHttpClient http(server.url("/v2.4"));
    auto l = launcher(&http);
    // Only the enter request is shortened; the server step keeps 3000 ms.
    l->setTimeouts(300, 3000);
    QSignalSpy timeout(l.get(), &KeLessonLauncher::requestTimerOut);
    QSignalSpy renew(l.get(), &KeLessonLauncher::lessonlistRenewSignal);
    l->getEnterClass("880004", 1);
    // The timeout is reported by its own signal.
    QVERIFY(timeout.wait(2000));
    // errType 2 is a timeout, and errMsg names the request that ran out of time.
    QCOMPARE(finished(m_events).errType, 2);
    QCOMPARE(finished(m_events).errMsg, QStringLiteral("enterClass接口访问超时"));
    // The lists reload once when the attempt is given up.
    QCOMPARE(renew.count(), 1);
    // Well past the moment the answer would have come: nothing follows.
    QVERIFY(!QTest::qWaitFor(
        [&] { return !server.requestsFor("/v2.4/server/getCloudServerIp").isEmpty() || !starts().isEmpty(); }, 1500));
    // The answer that arrives later does not reload the lists a second time.
    QCOMPARE(renew.count(), 1);

    // With no network at all, nothing is asked.
    l->setNetworkCheck([] { return false; });
    // The number of enter requests so far, used to show that no new one is sent.
    const int asked = server.requestsFor("/v2.4/lesson/enterClass").size();
    // The timeout signal and the event are sent before getEnterClass returns, so no waiting is
    // needed here.
    l->getEnterClass("880004", 0);
    QCOMPARE(timeout.count(), 2);
    // errType 1 means no network.
    QCOMPARE(finished(m_events).errType, 1);
    QCOMPARE(finished(m_events).errMsg, QStringLiteral("客户端没有连接网络"));
    // No request was sent while offline.
    QCOMPARE(server.requestsFor("/v2.4/lesson/enterClass").size(), asked);

    // The server step running out of time uses the cached server.
    ScriptedHttpServer::Answer silent;
    // The server never answers this path, so only a timeout can end the step.
    silent.silent = true;
    server.setAnswer("/v2.4/server/getCloudServerIp", silent);
    // From here on the enter answer comes at once.
    server.setJson("/v2.4/lesson/enterClass", slow.body);
    // The HTTP client's own limits are kept above the launcher's 300 ms server step, so the
    // launcher's timeout fires first.
    http.setTimeouts(2000, 600, 2000);
    // The endpoint the timed-out server step must fall back to.
    QVERIFY(KeLaunchFiles::writeEndpoint("127.0.0.12", "7002"));
    // The enter request keeps 3000 ms, and the server step gets 300 ms.
    l->setTimeouts(3000, 300);
    QSignalSpy hidden(l.get(), &KeLessonLauncher::hideEnterClassRoomItem);
    // Clearing the events makes finished() read only this attempt and not the offline one before
    // it.
    m_events.clear();
    l->getEnterClass("880004", 1);
    QTRY_COMPARE(hidden.count(), 1);
    // A timeout that is covered by the cache is still reported as errType 2.
    QCOMPARE(finished(m_events).errType, 2);
    QCOMPARE(finished(m_events).errMsg, QStringLiteral("getCloudServerIp接口访问超时"));
    const QJsonObject connection = connectionOf(fileBytes(KeLaunchFiles::tempDir() + "stutemp.ini"));
    // The cached address goes into the launch file.
    QCOMPARE(connection.value("address").toString(), QStringLiteral("127.0.0.12"));
}

void TestLaunch::missingProgramThenRetry()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    useHosts(server.port());
    server.setJson("/v2.4/lesson/enterClass", R"({"result":"success","message":"SUCCESS","data":{"startFlag":1}})");
    server.setJson("/v2.4/server/getCloudServerIp", R"({"data":{"type":3}})");
    KeHttpClient http(server.url("/v2.4"));
    auto l = launcher(&http);
    // An empty folder, so the classroom program cannot be found.
    l->setProgramDir(m_env.home() + "/empty");
    QSignalSpy renew(l.get(), &KeLessonLauncher::lessonlistRenewSignal);
    QSignalSpy boxes(l.get(), &KeLessonLauncher::sigMessageBoxInfo);
    QSignalSpy hidden(l.get(), &KeLessonLauncher::hideEnterClassRoomItem);
    l->getEnterClass("880004", 1);
    // A failed start also reloads the lists.
    QTRY_COMPARE(renew.count(), 1);
    QCOMPARE(boxes.count(), 1);
    // The entering view is never hidden, because nothing started.
    QCOMPARE(hidden.count(), 0);
    // errType 6, with errMsg starting with the text that the classroom program could not start.
    QCOMPARE(finished(m_events).errType, 6);
    QVERIFY(finished(m_events).errMsg.startsWith("进入教室失败，教室程序无法启动"));
    // Nothing will read the launch file and its token.
    QVERIFY(!QFile::exists(KeLaunchFiles::classroomFilePath(true)));

    // Once the program is there, the same lesson enters.
    l->setProgramDir(TestEnv::standInDir());
    // The same launcher enters once the program is there; the failure left no state that blocks a
    // retry.
    l->getEnterClass("880004", 1);
    QTRY_COMPARE(hidden.count(), 1);
    QTRY_COMPARE(startsOf("duoroom").size(), 1);
}

// The entry reads the account it is given, not the process-wide one (which
// holds the demo student here): in the enter request and in the launch file.
void TestLaunch::entryUsesTheAccountGiven()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    useHosts(server.port());
    server.setJson("/v2.4/lesson/enterClass", R"({"result":"success","message":"SUCCESS","data":{"startFlag":1}})");
    server.setJson("/v2.4/server/getCloudServerIp", R"({"data":{"type":3}})");
    KeHttpClient http(server.url("/v2.4"));
    // A separate account value with other ids than the process-wide demo student.
    KeAccountState account;
    account.userId = "20077";
    account.token = "tok-given";
    account.loginName = "13900000000";
    account.location = "120.1,30.2";
    QString image;
    QByteArray launched;
    // The launch function receives the image name and the launch file path. It reads the file at
    // call time, so the file must exist before the launch is asked for. Returning true reports a
    // successful start.
    KeLessonEntry entry(
        &http, account, [&](const QString &program, const QStringList &, bool, QString *, const QString &launchFile) {
            image = program;
            launched = fileBytes(launchFile);
            return true;
        });
    // An entry made directly needs its own network check.
    entry.setNetworkCheck([] { return true; });
    entry.getEnterClass("880004", 1);
    // Empty until the launch function has run.
    QTRY_VERIFY(!launched.isEmpty());
    // The image is named with ".exe".
    QCOMPARE(image, QStringLiteral("duoroom.exe"));
    const QJsonObject connection = connectionOf(launched);
    QCOMPARE(connection.value("id").toString(), QStringLiteral("20077"));
    QCOMPARE(connection.value("token").toString(), QStringLiteral("tok-given"));
    QCOMPARE(connection.value("userName").toString(), QStringLiteral("13900000000"));
    // lng is the part before the comma in "120.1,30.2".
    QCOMPARE(connection.value("lng").toString(), QStringLiteral("120.1"));
    // Exactly one enter request, sent with the given account.
    const auto enter = server.requestsFor("/v2.4/lesson/enterClass");
    QCOMPARE(enter.size(), 1);
    // The '&' after the value makes this an exact match, so a longer id such as 200771 would not
    // pass.
    QVERIFY(enter.at(0).target.contains("userId=20077&"));
    QVERIFY(enter.at(0).target.contains("token=tok-given&"));
}

void TestLaunch::pageClosedWhileWaiting()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    useHosts(server.port());
    ScriptedHttpServer::Answer silent;
    silent.silent = true;
    // The enter step succeeds, so the entry reaches the silent server-address request.
    server.setJson("/v2.4/lesson/enterClass", R"({"result":"success","message":"SUCCESS","data":{"startFlag":1}})");
    server.setAnswer("/v2.4/server/getCloudServerIp", silent);
    // Names one trail, so playback goes on to request it from the silent path below.
    server.setJson("/v2.4/lesson/getStuTrailVideoList",
        R"({"startTime":"2026-12-01 10:00:00","data":[{"id":1,"number":"7","hasVoice":1}]})");
    server.setAnswer("/v2.4/lesson/getStuTrail", silent);
    KeHttpClient http(server.url("/v2.4"));
    // The HTTP client gives up after a while, so a request that is still open cannot keep the test
    // waiting forever.
    http.setTimeouts(2000, 1000, 2000);

    // The page goes away while the entry waits for the server address, then
    // while the playback waits for its trail: whatever comes after is dropped.
    for (const QByteArray &path :
        { QByteArray("/v2.4/server/getCloudServerIp"), QByteArray("/v2.4/lesson/getStuTrail") }) {
        // No parent: deleteLater below is the only thing that destroys it.
        auto *adapter = new KeLessonManagerAdapter(&http, nullptr);
        // The logging programs would record any start that slipped through.
        adapter->launcher()->setProgramDir(TestEnv::standInDir());
        adapter->launcher()->setTimeouts(3000, 3000);
        // Becomes null once the adapter is deleted.
        const QPointer<KeLessonManagerAdapter> alive(adapter);
        // With the adapter as context, the connection goes away with it. path is captured by value
        // because the loop variable changes on the next pass.
        connect(&server, &ScriptedHttpServer::requestReceived, adapter, [&server, adapter, path] {
            // Deleted as soon as the request it is waiting on has arrived.
            if (server.lastRequest().path == path)
                adapter->deleteLater();
        });
        // Which waiting point is reached depends on the path of this pass.
        if (path.endsWith("getCloudServerIp"))
            adapter->getEnterClass("880004", 1);
        else
            adapter->getRepeatPlayer(QJsonObject { { "lessonId", 880004 } });
        // Waits for deleteLater to run.
        QTRY_VERIFY(!alive);
    }
    // Longer than any answer or timeout still on its way: no start and no launch file may follow.
    QVERIFY(!QTest::qWaitFor(
        [&] { return !starts().isEmpty() || QFile::exists(KeLaunchFiles::tempDir() + "stutemp.ini"); }, 1200));
}

// ---------------------------------------------------------------- against the sandbox

void TestLaunch::sandboxEntry_data()
{
    // Each column holds a LaunchService mode as an int, because QTest data columns need a
    // registered type.
    QTest::addColumn<int>("enter");
    QTest::addColumn<int>("server");
    QTest::addColumn<int>("dns");
    // errType 0 means the lesson was entered.
    QTest::addColumn<int>("errType"); // 0: entered
    QTest::addColumn<QString>("message");
    using E = LaunchService::EnterMode;
    using S = LaunchService::ServerMode;
    using D = LaunchService::DnsMode;
    // The general failure text that most failed rows show.
    const QString failed = KeLessonLauncher::enterFailedText();
    // Types 1, 2 and 3 all enter when the resolver answers normally.
    QTest::newRow("type 1 through the resolver") << int(E::Normal) << int(S::Domain) << int(D::Normal) << 0 << "";
    QTest::newRow("type 2") << int(E::Normal) << int(S::Literal) << int(D::Normal) << 0 << "";
    QTest::newRow("type 3") << int(E::Normal) << int(S::Fallback) << int(D::Normal) << 0 << "";
    // A resolver answer that is not usable fails with errType 6.
    QTest::newRow("resolver garbage") << int(E::Normal) << int(S::Domain) << int(D::Garbage) << 6 << failed;
    QTest::newRow("resolver knows nothing") << int(E::Normal) << int(S::Domain) << int(D::Unknown) << 6 << failed;
    // An invalid literal address fails with errType 6.
    QTest::newRow("not an address") << int(E::Normal) << int(S::NotAnAddress) << int(D::Normal) << 6 << failed;
    // A server answer without data fails with errType 4.
    QTest::newRow("no server data") << int(E::Normal) << int(S::NoData) << int(D::Normal) << 4 << failed;
    // A refusal from the service shows the service's own message.
    QTest::newRow("refused") << int(E::Refuse) << int(S::Domain) << int(D::Normal) << 3 << "该课程暂时无法进入";
    // A failing service fails with errType 3 and shows the general text.
    QTest::newRow("server error") << int(E::ServerError) << int(S::Domain) << int(D::Normal) << 3 << failed;
    // An empty enter answer fails with errType 5.
    QTest::newRow("empty answer") << int(E::Empty) << int(S::Domain) << int(D::Normal) << 5 << failed;
}

void TestLaunch::sandboxEntry()
{
    QFETCH(int, enter);
    QFETCH(int, server);
    QFETCH(int, dns);
    QFETCH(int, errType);
    QFETCH(QString, message);
    // Points the hosts at the sandbox through its run configuration.
    useSandbox();
    // Taken once, so the lesson search compares every lesson against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    LessonService::Lesson open;
    // Takes the first lesson that has not started, begins within 1800 seconds (30 minutes) and has
    // not ended yet. !open.lessonId keeps the first match.
    for (const LessonService::Lesson &l : m_sandbox.lessons().lessons())
        if (!open.lessonId && l.lessonStatus == 0 && l.start <= now.addSecs(1800)
            && l.start.addSecs(l.minutes * 60) > now)
            open = l;
    // The sandbox must offer such a lesson at the moment the test runs.
    QVERIFY(open.lessonId);
    LaunchService &service = m_sandbox.launches();
    service.setEnterMode(LaunchService::EnterMode(enter));
    service.setServerMode(LaunchService::ServerMode(server));
    service.setDnsMode(LaunchService::DnsMode(dns));
    // The sandbox's own classroom server, wherever it listens.
    service.setClassroomPorts(16122, 16120);

    // All requests go to the sandbox under /v2.4.
    KeHttpClient http(QString::fromStdString(m_sandbox.baseUrl()) + "/v2.4");
    auto l = launcher(&http);
    QSignalSpy renew(l.get(), &KeLessonLauncher::lessonlistRenewSignal);
    QSignalSpy boxes(l.get(), &KeLessonLauncher::sigMessageBoxInfo);
    QSignalSpy hidden(l.get(), &KeLessonLauncher::hideEnterClassRoomItem);
    // The lesson id is passed as text.
    l->getEnterClass(QString::number(open.lessonId), 1);
    // Either ending counts, because the failed rows never hide the entering view.
    QTRY_VERIFY(renew.count() + hidden.count() > 0);
    // The modes are put back before any check can end the test early, because the sandbox serves
    // all the later tests.
    service.setClassroomPorts(LaunchService::kClassroomPort, LaunchService::kClassroomUdpPort);
    service.setEnterMode(LaunchService::EnterMode::Normal);
    service.setServerMode(LaunchService::ServerMode::Domain);
    service.setDnsMode(LaunchService::DnsMode::Normal);

    // Compared only after the modes are restored.
    QCOMPARE(finished(m_events).errType, errType);
    QCOMPARE(boxes.value(0).value(0).toString(), message);
    // Failed rows end here.
    if (errType) {
        QCOMPARE(hidden.count(), 0);
        // Long enough for a wrongly started program to show.
        QVERIFY(!QTest::qWaitFor([&] { return !starts().isEmpty(); }, 500));
        return;
    }
    // The started program is checked through the launch file it saw at start.
    QTRY_COMPARE(startsOf("duoroom").size(), 1);
    const QByteArray file = QByteArray::fromBase64(
        startsOf("duoroom").value(0).value("files").toObject().value("stutemp.ini").toString().toLatin1());
    const QJsonObject connection = connectionOf(file);
    // Only the built-in server has its own address; the other modes give the sandbox's 127.0.0.1.
    QCOMPARE(connection.value("address").toString(),
        server == int(LaunchService::ServerMode::Fallback) ? QString::fromLatin1(KeDeployment::kClassroomFallbackHost)
                                                           : QStringLiteral("127.0.0.1"));
    // The built-in server has its own fixed ports; the others are the answer's.
    const bool fallback = server == int(LaunchService::ServerMode::Fallback);
    // toVariant().toString() compares equally whether the port was written as a number or as a
    // string.
    QCOMPARE(
        connection.value("port").toVariant().toString(), fallback ? QStringLiteral("5122") : QStringLiteral("16122"));
    QCOMPARE(connection.value("udpPort").toVariant().toString(),
        fallback ? QStringLiteral("5120") : QStringLiteral("16120"));
    // The lesson document must be for the lesson that was chosen.
    QCOMPARE(QJsonDocument::fromJson(file.left(file.indexOf("###")))
                 .object()
                 .value("data")
                 .toObject()
                 .value("lessonId")
                 .toVariant()
                 .toLongLong(),
        open.lessonId);
}

// Rows give the program's exit code, its standard error text and the message it must produce.
void TestLaunch::classroomEnd_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("lastWords");
    // A null QString stands for no message at all.
    QTest::addColumn<QString>("shown"); // null: no message
    // The reason is shown after a fixed prefix.
    QTest::newRow("gives up with a reason") << 2 << QByteArray("启动文件不完整：缺少 \"token\"")
                                            << QStringLiteral("进入教室失败：启动文件不完整：缺少 \"token\"");
    // Only the last non-blank line is shown, and the trailing blank lines are skipped.
    QTest::newRow("reason after its log lines")
        << 2 << QByteArray("debug: reading the launch file\nwarning: field \"port\" is not a number\n\n")
        << QStringLiteral("进入教室失败：warning: field \"port\" is not a number");
    // Without any words the general failure text is shown.
    QTest::newRow("gives up without a word") << 2 << QByteArray() << KeLessonLauncher::enterFailedText();
    QTest::newRow("normal end") << 0 << QByteArray("lesson over") << QString();
    // Only exit code 2 leads to a message.
    QTest::newRow("other code") << 1 << QByteArray("something else") << QString();
}

// A classroom that cannot hold the lesson ends with code 2 and its reason as
// the last line on standard error; the student reads it once, the list reloads
// and the launch file goes as after any end.
void TestLaunch::classroomEnd()
{
    QFETCH(int, exitCode);
    QFETCH(QByteArray, lastWords);
    QFETCH(QString, shown);
    useSandbox();
    const QDateTime now = QDateTime::currentDateTime();
    LessonService::Lesson open;
    for (const LessonService::Lesson &l : m_sandbox.lessons().lessons())
        if (!open.lessonId && l.lessonStatus == 0 && l.start <= now.addSecs(1800)
            && l.start.addSecs(l.minutes * 60) > now)
            open = l;
    // Needs a lesson the sandbox lets a student enter right now.
    QVERIFY(open.lessonId);
    // The logging program exits with this code and writes the text to standard error; both reach
    // it through the environment.
    qputenv("KE_STANDIN_EXIT", QByteArray::number(exitCode));
    qputenv("KE_STANDIN_STDERR", lastWords);
    // Unsets both variables however the test ends, so later launches exit normally.
    const auto restore = qScopeGuard([] {
        qunsetenv("KE_STANDIN_EXIT");
        qunsetenv("KE_STANDIN_STDERR");
    });

    KeHttpClient http(QString::fromStdString(m_sandbox.baseUrl()) + "/v2.4");
    auto l = launcher(&http);
    QSignalSpy renew(l.get(), &KeLessonLauncher::lessonlistRenewSignal);
    QSignalSpy boxes(l.get(), &KeLessonLauncher::sigMessageBoxInfo);
    QSignalSpy hidden(l.get(), &KeLessonLauncher::hideEnterClassRoomItem);
    l->getEnterClass(QString::number(open.lessonId), 1);
    // The classroom did start.
    QTRY_COMPARE(hidden.count(), 1);
    // No message while it runs; the message comes only with its end.
    QCOMPARE(boxes.count(), 0);
    // The lists reload when the program ends, whatever its code.
    QTRY_COMPARE_WITH_TIMEOUT(renew.count(), 1, 10000);
    QCOMPARE(startsOf("duoroom").size(), 1);
    if (shown.isNull()) {
        QCOMPARE(boxes.count(), 0);
    } else {
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.at(0).at(0).toString(), shown);
    }
    // The launch file is removed after the program's end, after a failed end as well.
    QTRY_VERIFY(!QFileInfo::exists(KeLaunchFiles::classroomFilePath(true)));
}

void TestLaunch::liveRoomEnd_data()
{
    // Rows give the exit code, the standard error text and the message expected after it.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("lastWords");
    QTest::addColumn<QString>("shown"); // null: no message
    // The live room uses the same prefix as the classroom.
    QTest::newRow("room refused") << 2 << QByteArray("无法进入教室: 教室不存在")
                                  << QStringLiteral("进入教室失败：无法进入教室: 教室不存在");
    // Without any words the general failure text is shown.
    QTest::newRow("gives up without a word") << 2 << QByteArray() << KeLessonLauncher::enterFailedText();
    // Exit code 0 gives no message.
    QTest::newRow("lesson over") << 0 << QByteArray("lesson over") << QString();
}

// The live-room classroom, started by its appurl argument, says why it gave
// up as the launch-file classrooms do; the student reads it and the lists reload.
void TestLaunch::liveRoomEnd()
{
    QFETCH(int, exitCode);
    QFETCH(QByteArray, lastWords);
    QFETCH(QString, shown);
    useSandbox();
    // QFile::copy does not overwrite, so the old copy is removed first.
    QFile::remove(m_env.appDir() + "/skyclass");
    // The live-room program is taken from the application folder, where the launcher is pointed
    // below.
    QVERIFY(QFile::copy(TestEnv::standInDir() + "/skyclass", m_env.appDir() + "/skyclass"));
    qputenv("KE_STANDIN_EXIT", QByteArray::number(exitCode));
    qputenv("KE_STANDIN_STDERR", lastWords);
    const auto restore = qScopeGuard([] {
        qunsetenv("KE_STANDIN_EXIT");
        qunsetenv("KE_STANDIN_STDERR");
    });
    KeHttpClient http(QString::fromStdString(m_sandbox.baseUrl()) + "/v2.4");
    KeLessonManagerAdapter adapter(&http, nullptr);
    // The live room is looked up in the application folder, not in the folder of logging programs.
    adapter.launcher()->setProgramDir(m_env.appDir());
    QSignalSpy renew(&adapter, &KeLessonManagerAdapter::lessonlistRenewSignal);
    QSignalSpy boxes(&adapter, &KeLessonManagerAdapter::sigMessageBoxInfo);
    // Starts the live room with its URL argument, without any launch file.
    adapter.runClassRoom(QJsonObject { { "roomId", "room-1" }, { "userRole", "1" }, { "nickName", "林小雨" } });
    QTRY_COMPARE_WITH_TIMEOUT(renew.count(), 1, 10000);
    // Started once; the reload came from its end.
    QCOMPARE(startsOf("skyclass").size(), 1);
    if (shown.isNull()) {
        QCOMPARE(boxes.count(), 0);
    } else {
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.at(0).at(0).toString(), shown);
    }
}

// Rows give a program's raw error output and the line expected from it.
void TestLaunch::lastErrorLine_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("line");
    // Empty output gives a null QString, which the end tests read as "no message".
    QTest::newRow("nothing") << QByteArray() << QString();
    // Lines holding only spaces and CR count as blank.
    QTest::newRow("only blank lines") << QByteArray("\n  \r\n\n") << QString();
    // The CR before each line end is removed.
    QTest::newRow("windows line ends") << QByteArray("a\r\nb\r\n") << QStringLiteral("b");
    // A last line without a line end still counts.
    QTest::newRow("no line end") << QByteArray("a\nlast") << QStringLiteral("last");
    // The escape character is removed but the text around it stays.
    QTest::newRow("control characters removed")
        << QByteArray("\x1b[31mfailed\x1b[0m\n") << QStringLiteral("[31mfailed[0m");
    // Each invalid byte becomes U+FFFD, and the rest of the line is kept.
    QTest::newRow("broken UTF-8 does not break the text")
        << QByteArray("bad \xff\xfe byte\n") << QStringLiteral("bad \uFFFD\uFFFD byte");
    // 400 copies of one non-Latin character, longer than the limit.
    const QString longLine(400, QChar(0x6587));
    // Cut to KeChildPrograms::kReasonChars characters with an ellipsis added.
    QTest::newRow("long reason cut") << longLine.toUtf8()
                                     << longLine.left(KeChildPrograms::kReasonChars) + QStringLiteral("…");
}

void TestLaunch::lastErrorLine()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, line);
    // A pure function on the raw output bytes.
    QCOMPARE(KeChildPrograms::lastLineOf(output), line);
}

void TestLaunch::runsUseTheAccountGiven_data()
{
    // The run to try and the program image it must start.
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("image");
    // Each run starts its own program.
    QTest::newRow("live room") << "classRoom"
                               << "skyclass.exe";
    QTest::newRow("player") << "player"
                            << "rewindo.exe";
    QTest::newRow("courseware program") << "course"
                                        << "docpeek.exe";
}

void TestLaunch::runsUseTheAccountGiven()
{
    QFETCH(QString, run);
    QFETCH(QString, image);
    // A plain account value; the process-wide one holds someone else.
    KeAccountState account;
    account.userId = "20077";
    account.miniClassToken = "sts-given";
    // The process-wide account holds other values, so any read of it would show in the URL.
    keAccountState().userId = "10086";
    keAccountState().miniClassToken = "sts-process-wide";
    // Program and arguments of every launch, in order.
    QStringList started;
    // The launch function records instead of starting anything and reports success.
    KeLessonRuns runs(
        account, [&](const QString &program, const QStringList &arguments, bool, QString *, const QString &) {
            started << program << arguments;
            return true;
        });
    const QJsonObject room { { "roomId", "mini-7020" }, { "userRole", "1" }, { "nickName", "林小雨" },
        { "envType", "" }, { "appId", KeDeployment::kLiveRoomAppId }, { "appKey", KeDeployment::kLiveRoomAppKey } };
    // The expected URL is built from the given account's id and token.
    const KeLaunchArgs::Identity who { "20077", "sts-given", KeProcessValues::appVersion() };
    QString url;
    if (run == "classRoom") {
        runs.runClassRoom(room);
        url = KeLaunchArgs::classRoomUrl(room, who);
    } else if (run == "player") {
        runs.runPlayer(room);
        url = KeLaunchArgs::playerUrl(room, who);
    } else {
        runs.runCourse(room);
        url = KeLaunchArgs::courseUrl(room, who);
    }
    // Exactly one launch, with the URL as its only argument.
    QCOMPARE(started, (QStringList { image, url }));
}

void TestLaunch::urlLaunches()
{
    useSandbox();
    // The programs run from the application folder, where docpeek finds the
    // run configuration that names this sandbox; it ends once it has asked for the list.
    for (const char *program : { "skyclass", "rewindo", "docpeek" }) {
        // QFile::copy does not overwrite, so any older copy goes first.
        QFile::remove(m_env.appDir() + '/' + program);
        // docpeek is the real program from the build's bin folder; skyclass and rewindo are the
        // logging programs.
        const QString from = QString(program) == "docpeek" ? TestEnv::binDir() : TestEnv::standInDir();
        QVERIFY(QFile::copy(from + '/' + program, m_env.appDir() + '/' + program));
    }
    // A script that ends the program once it has loaded, passed through KE_AUTOMATION.
    const QString script
        = m_env.writeFile("listed.qml", "import QtQuick 2.15\nQtObject { Component.onCompleted: Qt.exit(0) }\n");
    qputenv("KE_AUTOMATION", QFile::encodeName(script));
    // Only the list request made in this test is counted below.
    m_sandbox.cloudDisk().clear();
    KeHttpClient http(QString::fromStdString(m_sandbox.baseUrl()) + "/v2.4");
    KeLessonManagerAdapter adapter(&http, nullptr);
    adapter.launcher()->setProgramDir(m_env.appDir());
    QSignalSpy renew(&adapter, &KeLessonManagerAdapter::lessonlistRenewSignal);
    // '+', '/' and '=' must come out percent-encoded in the URL.
    keAccountState().miniClassToken = "sts+10086/x==";
    // The nickName carries "&userRole=0", which must stay part of the name and not become a second
    // key.
    const QJsonObject room { { "roomId", "mini-7020" }, { "userRole", "1" }, { "nickName", "林小雨&userRole=0" },
        { "envType", "" }, { "lessonTypeType", 1 }, { "isDesignConfirm", 0 }, { "appId", KeDeployment::kLiveRoomAppId },
        { "appKey", KeDeployment::kLiveRoomAppKey } };
    // The expected URLs are built from the process-wide account's id and the token set above.
    const KeLaunchArgs::Identity who { "10086", "sts+10086/x==", "6.08.01.131" };

    adapter.runClassRoom(room);
    adapter.runPlayer(room);
    adapter.runCourse(room);
    // Two log records: the real docpeek does not write to the log.
    QTRY_COMPARE(starts().size(), 2);
    QCOMPARE(startsOf("skyclass").value(0).value("arguments").toArray(),
        QJsonArray { KeLaunchArgs::classRoomUrl(room, who) });
    QCOMPARE(
        startsOf("rewindo").value(0).value("arguments").toArray(), QJsonArray { KeLaunchArgs::playerUrl(room, who) });
    // The token appears encoded, between two separators.
    QVERIFY(KeLaunchArgs::classRoomUrl(room, who).contains("&token=sts%2B10086%2Fx%3D%3D&"));
    // Three runs, but only the classroom run is tracked.
    QCOMPARE(m_tracks.size(), 1);
    QCOMPARE(m_tracks.value(0).first, QStringLiteral("clickEnterRoom"));
    // The tracked lessonId is the roomId.
    QCOMPARE(m_tracks.value(0).second, (QVariantMap { { "lessonId", "mini-7020" } }));
    // Each watched program's end reloads the lists.
    QTRY_COMPARE_WITH_TIMEOUT(renew.count(), 3, 30000);
    // Unset only after all three programs have ended, because docpeek reads it.
    qunsetenv("KE_AUTOMATION");
    // docpeek asked the live-room service for the room's files, with the
    // small-class token and the application's key.
    const auto lists = m_sandbox.cloudDisk().listRequests();
    // docpeek asked for the list once.
    QCOMPARE(lists.size(), size_t(1));
    // The request carries the room, the raw small-class token and the deployment's live-room app
    // id.
    QCOMPARE(lists.front().roomId, std::string("mini-7020"));
    QCOMPARE(lists.front().token, std::string("sts+10086/x=="));
    QCOMPARE(lists.front().appId, std::string(KeDeployment::kLiveRoomAppId));

    // A room without an id is not tracked; a missing program is told.
    adapter.launcher()->setProgramDir(m_env.home() + "/empty");
    QSignalSpy boxes(&adapter, &KeLessonManagerAdapter::sigMessageBoxInfo);
    // A room without a roomId is not tracked; the missing program is reported with a box.
    adapter.runClassRoom(QJsonObject { { "nickName", "x" } });
    QCOMPARE(m_tracks.size(), 1);
    QCOMPARE(boxes.count(), 1);
    // The failed start also reloads the lists, the fourth reload.
    QCOMPARE(renew.count(), 4);
}

void TestLaunch::coursewareView()
{
    useSandbox();
    KeHttpClient http(QString::fromStdString(m_sandbox.baseUrl()) + "/v2.4");
    KeLessonManagerAdapter adapter(&http, nullptr);
    adapter.launcher()->setProgramDir(TestEnv::standInDir());
    // An older file is replaced whole.
    QVERIFY(KeLaunchFiles::writeFile(KeLaunchFiles::coursewareFilePath(), QByteArray(5000, 'x')));
    // The old courseware viewer, started with a launch file.
    adapter.getLookCourse(QJsonObject { { "lessonId", "880002" }, { "lessonStatus", 1 } });
    QTRY_COMPARE(startsOf("roomviewOld").size(), 1);

    // The same values the adapter takes from the signed-in account, so the expected bytes can be
    // built independently.
    KeLaunchFiles::CoursewareValues v;
    v.passwordHash = kPasswordHash;
    v.apiVersion = "5.0";
    v.appVersion = "6.08.01.131";
    v.deviceInfo = "LENOVO#20XW";
    v.userId = "10086";
    v.token = keAccountState().token;
    v.lessonId = 880002;
    v.lessonStatus = 1;
    v.userName = AccountService::kDemoMobile;
    // The expected file, built with the same writer the tests above check byte for byte.
    const QByteArray expected = KeLaunchFiles::coursewareFile(v);
    // The file's name is "courware.ini", spelled as written here.
    QCOMPARE(fileBytes(KeLaunchFiles::tempDir() + "courware.ini"), expected);
    const QJsonObject start = startsOf("roomviewOld").value(0);
    // The viewer, like the classroom, takes no arguments.
    QCOMPARE(start.value("arguments").toArray(), QJsonArray());
    // The viewer saw exactly these bytes when it started.
    QCOMPARE(
        QByteArray::fromBase64(start.value("files").toObject().value("courware.ini").toString().toLatin1()), expected);
}

// Launch files carry the token and the password hash: written for the user
// alone, and removed once the program that read them has ended.
void TestLaunch::launchFilesAreTheUsersAndGoWithTheLesson()
{
    useSandbox();
    KeHttpClient http(QString::fromStdString(m_sandbox.baseUrl()) + "/v2.4");
    KeLessonManagerAdapter adapter(&http, nullptr);
    adapter.launcher()->setProgramDir(TestEnv::standInDir());
    // The file that must be gone once the viewer ends.
    const QString path = KeLaunchFiles::tempDir() + "courware.ini";
    adapter.getLookCourse(QJsonObject { { "lessonId", "880002" }, { "lessonStatus", 1 } });
    QTRY_COMPARE(startsOf("roomviewOld").size(), 1);
    // Every group and other permission bit; none may be set.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The program read it whole; it was never open to others.
    QVERIFY(QByteArray::fromBase64(
        startsOf("roomviewOld").value(0).value("files").toObject().value("courware.ini").toString().toLatin1())
                .contains(keAccountState().token.toUtf8()));
    // courware.ini is removed once the viewer ends, so a file written the same way is checked for
    // its permissions instead.
    QVERIFY(KeLaunchFiles::writeFile(KeLaunchFiles::tempDir() + "probe.ini", "x"));
    // Masking with the group and other bits must leave nothing.
    QCOMPARE(QFile::permissions(KeLaunchFiles::tempDir() + "probe.ini") & others, QFileDevice::Permissions());
    // Removed after the viewer ended, within 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 10000);
}

void TestLaunch::playback_data()
{
    // Download modes for the trail and the audio, whether the lesson has a recording, and whether
    // playback must start.
    QTest::addColumn<int>("trail");
    QTest::addColumn<int>("voice");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("played");
    using M = LaunchService::DownloadMode;
    // Only whole downloads of both files lead to playback.
    QTest::newRow("whole") << int(M::Ok) << int(M::Ok) << true << true;
    QTest::newRow("no recording") << int(M::Ok) << int(M::Ok) << false << false;
    // A cut, failed or empty trail stops before the audio.
    QTest::newRow("trail cut short") << int(M::Truncated) << int(M::Ok) << true << false;
    QTest::newRow("trail error page") << int(M::Error) << int(M::Ok) << true << false;
    QTest::newRow("trail empty") << int(M::Empty) << int(M::Ok) << true << false;
    // Failed audio keeps the whole trail but does not play.
    QTest::newRow("audio cut short") << int(M::Ok) << int(M::Truncated) << true << false;
    QTest::newRow("audio error page") << int(M::Ok) << int(M::Error) << true << false;
}

void TestLaunch::playback()
{
    QFETCH(int, trail);
    QFETCH(int, voice);
    QFETCH(bool, recorded);
    QFETCH(bool, played);
    useSandbox();
    LessonService::Lesson lesson;
    // The first lesson that has ended (status 1) and whose recording flag matches the row.
    for (const LessonService::Lesson &l : m_sandbox.lessons().lessons())
        if (l.hasRecord == recorded && l.lessonStatus == 1) {
            lesson = l;
            break;
        }
    QVERIFY(lesson.lessonId);
    // Modes stay set on the shared sandbox until they are put back at the end.
    m_sandbox.launches().setTrailMode(LaunchService::DownloadMode(trail));
    m_sandbox.launches().setVoiceMode(LaunchService::DownloadMode(voice));

    KeHttpClient http(QString::fromStdString(m_sandbox.baseUrl()) + "/v2.4");
    KeLessonManagerAdapter adapter(&http, nullptr);
    adapter.launcher()->setProgramDir(TestEnv::standInDir());
    QSignalSpy range(&adapter, &KeLessonManagerAdapter::setDownValue);
    QSignalSpy progress(&adapter, &KeLessonManagerAdapter::downloadChanged);
    QSignalSpy done(&adapter, &KeLessonManagerAdapter::downloadFinished);
    QSignalSpy none(&adapter, &KeLessonManagerAdapter::sigRepeatPlayer);
    QSignalSpy boxes(&adapter, &KeLessonManagerAdapter::sigMessageBoxInfo);
    const QString id = QString::number(lesson.lessonId);
    // startTime here does not name the folder; the folder comes from lesson.start.
    const QJsonObject info { { "lessonId", lesson.lessonId }, { "subject", lesson.subjectName }, { "name", "第1讲" },
        { "teacherName", lesson.teacherName }, { "startTime", "2000-01-01 00:00:00" } };
    adapter.getRepeatPlayer(info);
    // Each outcome ends with one of these three signals.
    QTRY_VERIFY(done.count() + none.count() + boxes.count() > 0);

    // For example, a lesson starting in December of a year gives "yyyy12/<id>".
    const QString folder = lesson.start.toString("yyyyMM") + "/" + id;
    const QString dir = m_env.home() + "/Documents/Kelo/" + folder;
    // The local names are the id times 100 plus the part number, so lesson 880002 gives 88000201
    // and 88000203.
    const QString number1 = QString::number(lesson.lessonId * 100 + 1);
    const QString number3 = QString::number(lesson.lessonId * 100 + 3);
    // true only for the trail's Ok mode.
    const bool trailOk = trail == int(LaunchService::DownloadMode::Ok);
    // Without a recording or a whole trail, only sigRepeatPlayer is raised, never
    // downloadFinished.
    if (!recorded || !trailOk) {
        QCOMPARE(none.count(), 1);
        QCOMPARE(done.count(), 0);
    }
    // Whatever went wrong, no half file stays to be taken for a whole one next time.
    QCOMPARE(QFile::exists(dir + "/" + number3 + ".encrypt"), recorded && trailOk);
    // Audio is kept only when playback happens.
    QCOMPARE(QFile::exists(dir + "/" + number1 + ".mp3"), played);
    // Exactly these files may be in the folder; any half download or temporary file would show.
    QStringList kept;
    if (recorded && trailOk)
        kept << number3 + ".encrypt";
    if (played)
        kept << number1 + ".mp3" << number3 + ".mp3";
    kept.sort();
    // Hidden files are listed too, so a hidden partial file also counts.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name), kept);
    if (!played) {
        // No player start for 500 ms.
        QVERIFY(!QTest::qWaitFor([&] { return !startsOf("rewindoOld").isEmpty(); }, 500));
        // A kept trail with failed audio shows the playback failure text.
        if (recorded && trailOk)
            QCOMPARE(boxes.value(0).value(0).toString(), KeLessonPlayback::failedText());
        // The next try, with whole downloads, plays.
        if (!recorded)
            return;
        // Whole downloads again for the retry.
        m_sandbox.launches().setTrailMode(LaunchService::DownloadMode::Ok);
        m_sandbox.launches().setVoiceMode(LaunchService::DownloadMode::Ok);
        // The retry must raise downloadFinished once.
        done.clear();
        adapter.getRepeatPlayer(info);
        QTRY_COMPARE(done.count(), 1);
    }

    // The last range set and the last progress value after a whole download.
    QCOMPARE(range.last(), (QList<QVariant> { 0, 3 }));
    QCOMPARE(progress.last().value(0).toInt(), 2);
    QStringList lines;
    // Decoded with the default key.
    QVERIFY(KeTrailConverter::decode(fileBytes(dir + "/" + number3 + ".encrypt"), &lines));
    // The trail text ends with a line end that decode drops, so it is added back for the
    // comparison. The sandbox numbers its parts id times 10 plus the part.
    QCOMPARE(lines.join('\n') + '\n', QString::fromStdString(m_sandbox.launches().trailText(lesson.lessonId * 10 + 3)));
    // The first audio part, byte for byte.
    QCOMPARE(fileBytes(dir + "/" + number1 + ".mp3"),
        QByteArray::fromStdString(LaunchService::voiceBytes(lesson.lessonId * 10 + 1)));
    // There is no part 2 audio file.
    QVERIFY(!QFile::exists(dir + "/" + QString::number(lesson.lessonId * 100 + 2) + ".mp3"));

    // The old player started after the whole download.
    QTRY_COMPARE(startsOf("rewindoOld").size(), 1);
    KeLaunchArgs::PlayerArgs a;
    a.lessonId = id;
    a.subject = lesson.subjectName;
    a.name = "第1讲";
    a.teacherName = lesson.teacherName;
    a.trailFolder = m_env.home() + "/Documents/Kelo/" + folder;
    a.trailFile = number3 + ".encrypt";
    a.token = keAccountState().token;
    a.appVersion = "6.08.01.131";
    a.loginName = AccountService::kDemoMobile;
    // The arguments equal those built from the same values, with the folder under Documents/Kelo.
    QCOMPARE(startsOf("rewindoOld").value(0).value("arguments").toArray(),
        QJsonArray::fromStringList(KeLaunchArgs::oldPlayerArguments(a)));

    // Files already there are not fetched again.
    const int trails = m_sandbox.launches().requestCount("getStuTrail");
    // A second run with the files present.
    adapter.getRepeatPlayer(info);
    QTRY_COMPARE(startsOf("rewindoOld").size(), 2);
    // The trail was not requested again.
    QCOMPARE(m_sandbox.launches().requestCount("getStuTrail"), trails);
    // The shared sandbox gets whole downloads back for any later test.
    m_sandbox.launches().setTrailMode(LaunchService::DownloadMode::Ok);
    m_sandbox.launches().setVoiceMode(LaunchService::DownloadMode::Ok);
}

void TestLaunch::evaluationAndComment()
{
    useSandbox();
    LessonService::Lesson lesson;
    // The last lesson without an evaluation, since each match overwrites the one before.
    for (const LessonService::Lesson &l : m_sandbox.lessons().lessons())
        if (l.isEvaluation == 0)
            lesson = l;
    QVERIFY(lesson.lessonId);
    KeHttpClient http(QString::fromStdString(m_sandbox.baseUrl()) + "/v2.4");
    KeLessonManagerAdapter adapter(&http, nullptr);
    const QString id = QString::number(lesson.lessonId);
    // 1 means the lesson still awaits an evaluation.
    QCOMPARE(adapter.getLessonComment(id), 1);
    QSignalSpy refresh(&adapter, &KeLessonManagerAdapter::sigLessonRefresh);
    // Questions 11 and 2 with the values 1 and 0, sent as "11#是;2#否".
    adapter.setSendEvaluateContent(int(lesson.lessonId), 11, 1, 2, 0);
    // The sandbox answer leads to a refresh.
    QVERIFY(refresh.wait());
    QCOMPARE(m_sandbox.launches().evaluations().at(id.toStdString()), std::string("11#是;2#否"));
    // After sending, the lesson no longer awaits one.
    QCOMPARE(adapter.getLessonComment(id), 0);
    // An unknown lesson also gives 0.
    QCOMPARE(adapter.getLessonComment("404"), 0);
}

void TestLaunch::evaluationAnswersFromService()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    // No resolver is needed, so the hosts are left as they are.
    KeHttpClient http(server.url("/v2.4"));
    auto l = launcher(&http);
    QSignalSpy refresh(l.get(), &KeLessonLauncher::sigLessonRefresh);
    QSignalSpy timeout(l.get(), &KeLessonLauncher::requestTimerOut);
    // Sends once; waits for the refresh when the answer raises one, and long
    // enough to see a wrong one otherwise.
    const auto send = [&](bool refreshes) {
        // Requests to this path so far.
        const int before = server.requestsFor("/v2.4/lesson/QA/saveLessonEvaluation").size();
        // Refreshes so far.
        const int refreshed = refresh.count();
        // Questions 3 and 4 with the values 1 and 0.
        l->setSendEvaluateContent(880007, 3, 1, 4, 0);
        QTRY_COMPARE(server.requestsFor("/v2.4/lesson/QA/saveLessonEvaluation").size(), before + 1);
        if (refreshes)
            QTRY_COMPARE(refresh.count(), refreshed + 1);
        else
            QVERIFY(!QTest::qWaitFor([&] { return refresh.count() > refreshed; }, 500));
    };

    // Only this data text leads to a refresh among the successful answers.
    server.setJson("/v2.4/lesson/QA/saveLessonEvaluation", R"({"success":true,"message":"成功","data":"完成评价！"})");
    send(true);
    QCOMPARE(refresh.count(), 1);
    // The last request's form body.
    const QByteArray body = server.requestsFor("/v2.4/lesson/QA/saveLessonEvaluation").last().body;
    // The signed part ends just before "&sign=".
    const QByteArray text = body.left(body.indexOf("&sign="));
    // Keys in alphabetical order, with the answers first and their Chinese text as raw UTF-8.
    // apiVersion is 3.0 here, not 2.4.
    QVERIFY(text.startsWith("answers=3#" + QStringLiteral("是").toUtf8() + ";4#" + QStringLiteral("否").toUtf8()
        + "&apiVersion=3.0&appVersion=6.08.01.131&lessonId=880007&timestamp="));
    // The signature is the upper-case hex MD5 of the text before "&sign=", as in the enter
    // request.
    QCOMPARE(body.mid(body.indexOf("&sign=") + 6),
        QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper());

    // A successful answer with other data raises no refresh.
    server.setJson("/v2.4/lesson/QA/saveLessonEvaluation", R"({"success":true,"message":"成功","data":"已评价"})");
    send(false);
    QCOMPARE(refresh.count(), 1); // any other answer raises nothing
    // A failing server also raises a refresh.
    server.setJson("/v2.4/lesson/QA/saveLessonEvaluation", "oops", 500);
    send(true);
    QCOMPARE(refresh.count(), 2);

    ScriptedHttpServer::Answer silent;
    silent.silent = true;
    // No answer at all.
    server.setAnswer("/v2.4/lesson/QA/saveLessonEvaluation", silent);
    // The second value is the one shortened here.
    l->setTimeouts(300, 300);
    l->setSendEvaluateContent(880007, 3, 1, 4, 0);
    // The timeout is reported by its signal.
    QVERIFY(timeout.wait(2000));
    // The timeout is followed by a refresh, the third one.
    QTRY_COMPARE(refresh.count(), 3);
}

// Runs the test functions in order and exits with the number of failures.
QTEST_MAIN(TestLaunch)
#include "tst_launch.moc"
