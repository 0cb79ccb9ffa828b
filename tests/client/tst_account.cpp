/*
 * Tests the account manager and its adapter against two servers. One is a sandbox started once for
 * the whole run and reached through the run configuration. The other is a ScriptedHttpServer,
 * built inside single tests, that answers fixed JSON per path and records each request. init gives
 * every test a fresh HTTP client, a fresh manager and a reset global account state, so a sign-in
 * in one test does not carry into the next. Data-driven tests feed raw answers to the manager's
 * static parsers, while the sandbox tests drive whole flows. Signal counts are mostly checked
 * right after the call returns, and QTRY is used only where a result arrives later.
 */
#include <accountservice.h>
#include <keaccountmanager.h>
#include <keaccountmanageradapter.h>
#include <keaccountstate.h>
#include <kehttpclient.h>
#include <keprocessvalues.h>
#include <keqosevents.h>
#include <keservicehosts.h>
#include <sandboxserver.h>
#include <scriptedhttpserver.h>
#include <systemvalues.h>
#include <testenv.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Returns the raw bytes of a file so a saved record can be compared byte for byte, line ends
// included.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Lower-case hex MD5 of the text as a QString, matching the form the client sends and stores for
// passwords.
QString md5(const QByteArray &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

} // namespace

// The sandbox and environment live for the whole run, while init rebuilds m_http and m_manager
// before every test.
class TestAccount : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void loginAnswers_data();
    void loginAnswers();
    void demoStudentSignsIn();
    void profileCarriesThisAttemptsPassword();
    void signingCasePerCall();
    void loginCheck();
    void versionAnswers_data();
    void versionAnswers();
    void versionCheckAgainstSandbox();
    void savedRecordBytes_data();
    void savedRecordBytes();
    void savedRecordReadsBadFiles_data();
    void savedRecordReadsBadFiles();
    void location_data();
    void location();
    void locateAgainstSandbox();
    void evaluationPick_data();
    void evaluationPick();
    void leaveAndEvaluationAgainstSandbox();
    void passwordChange();
    void roleSwitchEvent();
    void installerDownload_data();
    void installerDownload();
    void installerOnlyFromTheServiceOrTls_data();
    void installerOnlyFromTheServiceOrTls();

private:
    KeAccountManager *manager() { return m_manager.get(); }
    // Logs in with the sandbox's demo credentials and requires exactly one loginSucceed; tests
    // that need a token call it first.
    void signInDemo();

    // Supplies the app directory and home path that the configuration, the record file and the
    // installer are written into.
    TestEnv m_env;
    SandboxServer m_sandbox;
    std::unique_ptr<KeHttpClient> m_http;
    // The manager is given the raw client pointer, so the client must stay alive as long as the
    // manager does.
    std::unique_ptr<KeAccountManager> m_manager;
};

void TestAccount::initTestCase()
{
    // Discards the sandbox's log lines so they do not mix into the test output.
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    // The order matters: the configuration is written into the app directory, the executable path
    // is then placed there, and reload reads the service hosts from that location.
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    keProcessValues().initExecutable(m_env.appDir() + QStringLiteral("/kelostudent"));
    KeServiceHosts::reload();
}

void TestAccount::init()
{
    // A client per test, rooted at the sandbox's /v2.4 API path, with the sandbox address read
    // back from baseUrl().
    m_http = std::make_unique<KeHttpClient>(QString::fromStdString(m_sandbox.baseUrl()) + QStringLiteral("/v2.4"));
    m_manager = std::make_unique<KeAccountManager>(m_http.get());
    // Resets the process-wide account state so tokens, passwords and locations from the previous
    // test are gone.
    keAccountState() = KeAccountState();
    // versionCheckAgainstSandbox turns publicTest on, so it is cleared here and the other tests
    // ask as the normal app.
    keProcessValues().publicTest = false;
}

void TestAccount::cleanupTestCase()
{
    m_sandbox.stop();
}

void TestAccount::signInDemo()
{
    QSignalSpy ok(manager(), &KeAccountManager::loginSucceed);
    manager()->login(AccountService::kDemoMobile, AccountService::kDemoPassword);
    QCOMPARE(ok.count(), 1);
}

void TestAccount::loginAnswers_data()
{
    // Each row holds a raw login answer, whether the login succeeds, the message the emitted
    // signal carries, and the token left in the state.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("token");
    QTest::newRow("code 00000 with token")
        << QByteArray(R"({"code":"00000","data":{"token":"t1"}})") << true << "登录成功"
        << "t1";
    QTest::newRow("code 00000 without token") << QByteArray(R"({"code":"00000","data":{}})") << true << "登录成功"
                                              << "";
    QTest::newRow("upper-case code") << QByteArray(R"({"code":"00000","data":{"token":"t2"}})") << true << "登录成功"
                                     << "t2";
    QTest::newRow("other code with message")
        << QByteArray(R"({"code":"10001","message":"账号或密码错误"})") << false << "账号或密码错误"
        << "";
    QTest::newRow("no code, message") << QByteArray(R"({"message":"账号已冻结"})") << false << "账号已冻结"
                                      << "";
    // With neither a code nor a message, the failure falls back to one fixed message, the same one
    // given for an empty or non-JSON body.
    QTest::newRow("no code, no message") << QByteArray(R"({"result":"fail"})") << false << "登录失败: 网络异常"
                                         << "";
    QTest::newRow("empty body") << QByteArray() << false << "登录失败: 网络异常"
                                << "";
    QTest::newRow("not json") << QByteArray("<html>502</html>") << false << "登录失败: 网络异常"
                              << "";
}

void TestAccount::loginAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, succeeds);
    QFETCH(QString, message);
    QFETCH(QString, token);
    // A scripted server per row; the profile and link-man paths also get answers so that a
    // successful login can finish its follow-up calls.
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setJson("/v2.4/user/userLogin", answer);
    server.setJson("/v2.4/user/getUserInfoByToken", R"({"result":"success","data":{"userId":7,"realName":"R"}})");
    server.setJson("/v2.4/contract/getLinkMan", R"({"result":"success","data":{}})");
    KeHttpClient http(server.url("/v2.4"));
    KeAccountManager account(&http);
    QSignalSpy ok(&account, &KeAccountManager::loginSucceed);
    QSignalSpy failed(&account, &KeAccountManager::loginFailed);
    QSignalSpy profile(&account, &KeAccountManager::teacherInfoChanged);
    account.login("13800138000", "secret");
    QCOMPARE(ok.count(), succeeds ? 1 : 0);
    QCOMPARE(failed.count(), succeeds ? 0 : 1);
    // The message is the first argument of whichever signal fired.
    QCOMPARE((succeeds ? ok : failed).value(0).value(0).toString(), message);
    QCOMPARE(keAccountState().token, token);
    // The plain password is kept in the state whether or not the login succeeds.
    QCOMPARE(keAccountState().password, QStringLiteral("secret"));
    if (succeeds) {
        QCOMPARE(profile.count(), 1);
        // The numeric userId 7 from the profile answer is stored as the string "7", after exactly
        // one profile request.
        QCOMPARE(keAccountState().userId, QStringLiteral("7"));
        QCOMPARE(server.requestsFor("/v2.4/user/getUserInfoByToken").size(), 1);
    }
    // The login request's multipart fields show the wire format: appSource sorts first, the
    // password goes out as the MD5 hex of the plain text, and loginType is 0.
    const auto fields = ScriptedHttpServer::multipartFields(server.requestsFor("/v2.4/user/userLogin").value(0));
    QCOMPARE(fields.value(0).first, QByteArray("appSource")); // in key order
    QVERIFY(fields.contains({ "password", md5("secret").toLatin1() }));
    QVERIFY(fields.contains({ "loginType", "0" }));
}

void TestAccount::demoStudentSignsIn()
{
    QSignalSpy profile(manager(), &KeAccountManager::teacherInfoChanged);
    QSignalSpy linkMan(manager(), &KeAccountManager::linkManInfo);
    QSignalSpy failed(manager(), &KeAccountManager::loginFailed);

    // A wrong password against the sandbox fails with the sandbox's own error text, and the demo
    // login right after it still succeeds.
    manager()->login(AccountService::kDemoMobile, QStringLiteral("wrong"));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("账号或密码错误"));

    signInDemo();
    // The profile signal's object holds the sandbox's profile values, the issued token with the
    // sandbox prefix, and the client's version string.
    const QJsonObject p = profile.at(0).at(0).toJsonObject();
    QCOMPARE(p.value("realName").toString(), QStringLiteral("林小雨"));
    QCOMPARE(p.value("userId").toString(), QStringLiteral("10086"));
    QCOMPARE(p.value("mobileNo").toString(), QString::fromLatin1(AccountService::kDemoMobile));
    QVERIFY(p.value("token").toString().startsWith("sbx-token-"));
    QCOMPARE(p.value("appVersion").toString(), QStringLiteral("6.08.01.131"));
    // The state keeps the MD5 of the password as well as the login name.
    QCOMPARE(keAccountState().passwordHash, md5(AccountService::kDemoPassword));
    QCOMPARE(keAccountState().loginName, QString::fromLatin1(AccountService::kDemoMobile));
    // The link-man signal carries the whole answer, so the contact mobile is read from
    // data.crInfo.
    QCOMPARE(linkMan.at(0)
                 .at(0)
                 .toJsonObject()
                 .value("data")
                 .toObject()
                 .value("crInfo")
                 .toObject()
                 .value("userMobile")
                 .toString(),
        QStringLiteral("13900001111"));
    // The small-class token arrives later, from the live-room service.
    QTRY_COMPARE(keAccountState().miniClassToken, QStringLiteral("sts-10086-sandbox"));
}

void TestAccount::profileCarriesThisAttemptsPassword()
{
    // A stale password from an earlier attempt must not reach the profile; the profile carries the
    // password given to this login call.
    keAccountState().password = QStringLiteral("previous attempt");
    QSignalSpy profile(manager(), &KeAccountManager::teacherInfoChanged);
    signInDemo();
    QCOMPARE(profile.at(0).at(0).toJsonObject().value("password").toString(),
        QString::fromLatin1(AccountService::kDemoPassword));
}

void TestAccount::signingCasePerCall()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    // Every path gets the same success answer with a token, so each call completes and leaves one
    // recorded request.
    for (const char *path :
        { "/v2.4/user/userLogin", "/v2.4/user/login", "/v2.4/contract/getLinkMan", "/v2.4/app/leave/leaveLastCount",
            "/v2.4/person/setting/changePassword", "/v2.4/version/getLatestVersion" })
        server.setJson(path, R"({"code":"00000","result":"success","data":{"token":"t"}})");
    KeHttpClient http(server.url("/v2.4"));
    KeAccountManager account(&http);
    account.login("13800138000", "pw");
    account.getUserLoginStatus("13800138000", "pw");
    account.getLeaveLastCount();
    account.updatePassword("a", "b");
    account.checkVersion();

    // Rebuilds the signing text from the recorded fields in sent order, joined as key=value with
    // &, skipping sign itself, and returns its MD5 hex next to the sent sign. For fields a=1 and
    // b=2 the text is a=1&b=2.
    const auto signOf = [&](const char *path) -> QPair<QByteArray, QByteArray> {
        QByteArray text, sign;
        for (const auto &field : ScriptedHttpServer::multipartFields(server.requestsFor(path).value(0))) {
            if (field.first == "sign") {
                sign = field.second;
                continue;
            }
            text += (text.isEmpty() ? "" : "&") + field.first + '=' + field.second;
        }
        return { QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex(), sign };
    };
    // user/login and getLinkMan sign with lower-case hex, leaveLastCount and changePassword with
    // upper-case hex, and userLogin and getLatestVersion send no non-empty sign.
    for (const char *path : { "/v2.4/user/login", "/v2.4/contract/getLinkMan" }) {
        const auto s = signOf(path);
        QCOMPARE(s.second, s.first); // lower case
    }
    for (const char *path : { "/v2.4/app/leave/leaveLastCount", "/v2.4/person/setting/changePassword" }) {
        const auto s = signOf(path);
        QCOMPARE(s.second, s.first.toUpper());
    }
    for (const char *path : { "/v2.4/user/userLogin", "/v2.4/version/getLatestVersion" })
        QVERIFY(signOf(path).second.isEmpty());
}

void TestAccount::loginCheck()
{
    KeAccountManagerAdapter adapter(manager(), nullptr);
    QSignalSpy tokenFail(&adapter, &KeAccountManagerAdapter::sigTokenFail);
    // The adapter is given padded input, and the sandbox's later status check still accepts it, so
    // the spaces are trimmed before the password is kept.
    adapter.login(QStringLiteral(" 13800138000 "), QStringLiteral(" kelo2026 "));
    adapter.getUserLoginStatus(); // the sandbox checks the lower-case sign and the password
    QCOMPARE(tokenFail.count(), 0);
    adapter.login(QStringLiteral("13800138000"), QStringLiteral("not the password"));
    adapter.getUserLoginStatus();
    // A wrong password is stored by login and then rejected by the status check, raising
    // sigTokenFail exactly once.
    QCOMPARE(tokenFail.count(), 1);

    // No answer at all raises nothing.
    KeHttpClient dead(QStringLiteral("http://127.0.0.1:1/v2.4"));
    KeAccountManager offline(&dead);
    QSignalSpy offlineFail(&offline, &KeAccountManager::sigTokenFail);
    offline.getUserLoginStatus("x", "y");
    QCOMPARE(offlineFail.count(), 0);
}

void TestAccount::versionAnswers_data()
{
    // Each row holds an answer, whether an update is offered, and the status, which is 1 only for
    // a forced newer version.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("update");
    QTest::addColumn<int>("status");
    // A code equal to the client's offers no update, even with isForce set.
    QTest::newRow("equal") << QByteArray(
        R"({"result":"success","message":"SUCCESS","data":{"versionCode":60801,"isForce":1}})")
                           << false << 0;
    QTest::newRow("older") << QByteArray(R"({"result":"success","message":"success","data":{"versionCode":60700}})")
                           << false << 0;
    // A result of "Success" still counts as success, so the result text is compared without case.
    QTest::newRow("newer, optional") << QByteArray(
        R"({"result":"Success","message":"success","data":{"versionCode":60900,"isForce":0}})")
                                     << true << 0;
    // The versionCode may also arrive as a string.
    QTest::newRow("newer, forced") << QByteArray(
        R"({"result":"success","message":"SUCCESS","data":{"versionCode":"60900","isForce":1}})")
                                   << true << 1;
    // A result other than success ignores the data, even a newer forced version.
    QTest::newRow("failed answer") << QByteArray(
        R"({"result":"fail","message":"SUCCESS","data":{"versionCode":60900,"isForce":1}})")
                                   << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
}

void TestAccount::versionAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, update);
    QFETCH(int, status);
    // Every row, the empty one included, yields the same version string, so that string comes from
    // the client and not from the answer.
    const QJsonObject v = KeAccountManager::versionFromAnswer(QJsonDocument::fromJson(answer).object(), 60801, nullptr);
    QCOMPARE(v.value("version").toString(), QStringLiteral("6.08.01.131"));
    QCOMPARE(v.value("update").toBool(), update);
    QCOMPARE(v.value("status").toInt(), status);
}

void TestAccount::versionCheckAgainstSandbox()
{
    // Forced mode gives an update with status 1, and updateData then holds the download URL from
    // the answer.
    m_sandbox.accounts().setVersionMode(AccountService::VersionMode::Forced);
    QJsonObject v = manager()->checkVersion();
    QCOMPARE(v.value("update").toBool(), true);
    QCOMPARE(v.value("status").toInt(), 1);
    QVERIFY(manager()->updateData().value("downloadUrl").toString().endsWith("/download/renovex.exe"));

    m_sandbox.accounts().setVersionMode(AccountService::VersionMode::Optional);
    keProcessValues().publicTest = true; // asks as "stu_pc_beta"
    v = manager()->checkVersion();
    QCOMPARE(v.value("update").toBool(), true);
    QCOMPARE(v.value("status").toInt(), 0);
    // The app name sent in the request is echoed in updateData.
    QCOMPARE(manager()->updateData().value("appName").toString(), QStringLiteral("stu_pc_beta"));

    m_sandbox.accounts().setVersionMode(AccountService::VersionMode::None);
    QCOMPARE(manager()->checkVersion().value("update").toBool(), false);
}

void TestAccount::savedRecordBytes_data()
{
    // The expected record has seven CRLF-terminated lines in argument order; the second line, the
    // password, is empty when remember is 0.
    QTest::addColumn<int>("remember");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("remember password") << 1 << QByteArray("13800138000\r\nkelo2026\r\n1\r\n1\r\n1\r\n0\r\n1\r\n");
    QTest::newRow("without remembering") << 0 << QByteArray("13800138000\r\n\r\n0\r\n1\r\n1\r\n0\r\n1\r\n");
}

void TestAccount::savedRecordBytes()
{
    QFETCH(int, remember);
    QFETCH(QByteArray, bytes);
    // The name is trimmed on both sides, and the password's trailing space is dropped as well.
    QVERIFY(
        manager()->saveUserInfo(QStringLiteral(" 13800138000 "), QStringLiteral("kelo2026 "), remember, 1, 1, 0, 1));
    QCOMPARE(fileBytes(manager()->recordPath()), bytes);
    // It keeps the password: nobody but the user may read it.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(manager()->recordPath()) & others, QFileDevice::Permissions());
    // Reading the record back gives the seven lines as strings.
    const QJsonArray record = manager()->getUserLoginInfo();
    QCOMPARE(record.size(), 7);
    QCOMPARE(record.at(0).toString(), QStringLiteral("13800138000"));
    QCOMPARE(record.at(1).toString(), remember ? QStringLiteral("kelo2026") : QString());
    QCOMPARE(record.at(6).toString(), QStringLiteral("1"));
    // A line break typed into a field cannot shift the other fields.
    QVERIFY(manager()->saveUserInfo(QStringLiteral("138\r\n1"), QStringLiteral("p"), 1, 0, 1, 0, 0));
    QCOMPARE(manager()->getUserLoginInfo().at(2).toString(), QStringLiteral("1"));
}

void TestAccount::savedRecordReadsBadFiles_data()
{
    // Each row holds the file content, the expected field count, and the expected first field,
    // where a null QString skips that check.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("first");
    // Short files are padded up to seven fields.
    QTest::newRow("three lines") << QByteArray("138\r\npw\r\n1\r\n") << 7 << "138";
    // LF-only line ends parse like CRLF.
    QTest::newRow("unix line ends") << QByteArray("138\npw\n1\n0\n1\n0\n0\n") << 7 << "138";
    // Binary content still yields seven fields, and its first value is not checked.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\r\n\x01\x02", 7) << 7 << QString();
    // An empty file gives an empty array, just as a removed file does.
    QTest::newRow("empty file") << QByteArray() << 0 << QString();
    // Lines after the seventh are dropped.
    QTest::newRow("extra lines") << QByteArray("a\r\nb\r\n1\r\n1\r\n1\r\n1\r\n1\r\nextra\r\n") << 7 << "a";
}

void TestAccount::savedRecordReadsBadFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, size);
    QFETCH(QString, first);
    // Writes the content straight into the manager's record path, going around saveUserInfo.
    QFile f(manager()->recordPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    const QJsonArray record = manager()->getUserLoginInfo();
    QCOMPARE(record.size(), size);
    if (!first.isNull())
        QCOMPARE(record.at(0).toString(), first);
    QFile::remove(manager()->recordPath());
    QCOMPARE(manager()->getUserLoginInfo().size(), 0);
}

void TestAccount::location_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("location");
    // The location is the centre of the two corners, to four decimals, in the order the corners
    // give: (121.0+121.5)/2 = 121.2500 and (31.0+31.5)/2 = 31.2500.
    QTest::newRow("centre") << QByteArray(R"({"status":"1","rectangle":"121.0,31.0;121.5,31.5"})")
                            << "121.2500,31.2500";
    // Reversed corners give the same kind of centre, and status may be absent: (116.5+116.1)/2 =
    // 116.3000 and (40.1+39.7)/2 = 39.9000.
    QTest::newRow("corners reversed") << QByteArray(R"({"rectangle":"116.5,40.1;116.1,39.7"})") << "116.3000,39.9000";
    // A rectangle that is not a string holding two numeric corners yields an empty location.
    QTest::newRow("empty rectangle") << QByteArray(R"({"status":"1","rectangle":""})") << "";
    QTest::newRow("rectangle as list") << QByteArray(R"({"status":"1","rectangle":[]})") << "";
    QTest::newRow("one corner") << QByteArray(R"({"rectangle":"121.0,31.0"})") << "";
    QTest::newRow("not numbers") << QByteArray(R"({"rectangle":"a,b;c,d"})") << "";
    QTest::newRow("not json") << QByteArray("<html/>") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestAccount::location()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, location);
    QCOMPARE(KeAccountManager::locationFromAnswer(answer), location);
}

void TestAccount::locateAgainstSandbox()
{
    // Removes CR, LF, backslash, the \x02 byte, slash, braces, semicolon, colon, comma, quote and
    // square brackets, but keeps the pipe.
    QCOMPARE(
        KeAccountManager::cleanDeviceDescription(QStringLiteral("A\r\n\\\x02/}{;:,\"][B|x")), QStringLiteral("AB|x"));
    // The BIOS values are overridden so the description is fixed. The expected result shows # and
    // the braces and colon stripped, and the two values joined with a pipe.
    KeSystemValues::setBiosOverride({ { "SystemManufacturer", "LENOVO#1" }, { "SystemSKU", "LENOVO_MT_20{X}:2" } });
    // Before locate runs, the reset state's location reads "0,0".
    QCOMPARE(keAccountState().location, QStringLiteral("0,0"));
    // locate fills in both the location, from the sandbox's rectangle answer, and the device
    // description.
    manager()->locate();
    QCOMPARE(keAccountState().location, QStringLiteral("121.2500,31.2500"));
    QCOMPARE(keAccountState().deviceDescription, QStringLiteral("LENOVO1|LENOVO_MT_20X2"));
    KeSystemValues::setBiosOverride({});

    // No answer leaves "0,0" and no description.
    keAccountState() = KeAccountState();
    // A second run configuration in another directory points iplocation at an unreachable port;
    // moving the executable there and reloading the hosts makes locate get no answer.
    m_env.writeFile(
        QStringLiteral("offline/Dezed.dll"), "[EnvironmentType]\ntype=1\n[Hosts]\niplocation=127.0.0.1:1\n");
    keProcessValues().initExecutable(m_env.home() + QStringLiteral("/offline/kelostudent"));
    KeServiceHosts::reload();
    manager()->locate();
    // The original hosts are restored before the asserts, so a failing compare does not leave
    // later tests on the unreachable host.
    keProcessValues().initExecutable(m_env.appDir() + QStringLiteral("/kelostudent"));
    KeServiceHosts::reload();
    QCOMPARE(keAccountState().location, QStringLiteral("0,0"));
    QCOMPARE(keAccountState().deviceDescription, QString());
    // updateLatLng joins its two arguments with a comma, as given, with no number formatting.
    manager()->updateLatLng("120.1", "30.2");
    QCOMPARE(keAccountState().location, QStringLiteral("120.1,30.2"));
}

void TestAccount::evaluationPick_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("id");
    // The entry with the latest createdOn wins and gives both the status and the id.
    QTest::newRow("latest wins") << QByteArray(
        R"({"leaveList":[{"id":1,"status":3,"createdOn":"2026-11-02 10:00:00.0"},{"id":2,"status":4,"createdOn":"2026-12-01 09:30:00.5"}]})")
                                 << 4 << "2";
    // When the latest times are equal, the earlier entry in the list is kept.
    QTest::newRow("equal latest: first wins") << QByteArray(
        R"({"leaveList":[{"id":7,"status":4,"createdOn":"2026-12-01 09:30:00.0"},{"id":8,"status":2,"createdOn":"2026-12-01 09:30:00.0"},{"id":6,"status":1,"createdOn":"2026-01-01 00:00:00.0"}]})")
                                              << 4 << "7";
    // With an empty list, the status comes from data itself and no id is chosen.
    QTest::newRow("no list: data status") << QByteArray(R"({"status":3,"leaveList":[]})") << 3 << "";
    // With no data at all, the status is 0.
    QTest::newRow("nothing") << QByteArray("{}") << 0 << "";
}

void TestAccount::evaluationPick()
{
    QFETCH(QByteArray, data);
    QFETCH(int, status);
    QFETCH(QString, id);
    QString chosen;
    // evaluationFromData returns the status and writes the chosen entry's numeric id, as a string,
    // through the pointer.
    QCOMPARE(KeAccountManager::evaluationFromData(QJsonDocument::fromJson(data).object(), &chosen), status);
    QCOMPARE(chosen, id);
}

void TestAccount::leaveAndEvaluationAgainstSandbox()
{
    QCOMPARE(manager()->getLeaveLastCount(), QJsonObject()); // no token yet: refused
    signInDemo();
    // The remaining counts come back as JSON numbers.
    const QJsonObject before = manager()->getLeaveLastCount();
    QVERIFY(before.value("remainCountYear").isDouble());
    QVERIFY(before.value("remainCountHour").isDouble());
    const int year = before.value("remainCountYear").toInt();
    // The first leave request returns 1 and a second one returns 0; the yearly remainder then
    // drops by one but never below zero.
    QCOMPARE(manager()->insertLeave(QStringLiteral("880001"), QStringLiteral("发烧 请假")), 1);
    QCOMPARE(manager()->insertLeave(QStringLiteral("880001"), QStringLiteral("again")), 0);
    QCOMPARE(manager()->getLeaveLastCount().value("remainCountYear").toInt(), qMax(0, year - 1));

    // The sandbox's evaluation data leads to status 4 and id 502.
    QCOMPARE(manager()->getValuationResult(), 4);
    QCOMPARE(manager()->evaluationId(), QStringLiteral("502"));
}

void TestAccount::passwordChange()
{
    signInDemo();
    QSignalSpy changed(manager(), &KeAccountManager::updatePasswordChanged);
    // A wrong old password emits no change signal.
    manager()->updatePassword(QStringLiteral("not it"), QStringLiteral("newpass1"));
    QCOMPARE(changed.count(), 0);
    manager()->updatePassword(AccountService::kDemoPassword, QStringLiteral("newpass1"));
    QCOMPARE(changed.count(), 1);

    // After the change, the old password fails and the new one signs in. The last step puts the
    // demo password back so later tests on the shared sandbox can still sign in.
    QSignalSpy failed(manager(), &KeAccountManager::loginFailed);
    manager()->login(AccountService::kDemoMobile, AccountService::kDemoPassword);
    QCOMPARE(failed.count(), 1);
    QSignalSpy ok(manager(), &KeAccountManager::loginSucceed);
    manager()->login(AccountService::kDemoMobile, QStringLiteral("newpass1"));
    QCOMPARE(ok.count(), 1);
    manager()->updatePassword(QStringLiteral("newpass1"), AccountService::kDemoPassword);
    QCOMPARE(changed.count(), 2);
}

void TestAccount::roleSwitchEvent()
{
    QList<QPair<QString, QJsonObject>> events;
    // Collects QoS events into a local list, and the sink is cleared before the asserts so the
    // lambda is not kept past this test.
    KeQosEvents::setSink([&](const QString &e, const QJsonObject &f) { events.append({ e, f }); });
    manager()->upLoadChangeRoleEvent(QStringLiteral("我是家长"));
    manager()->upLoadChangeRoleEvent(QStringLiteral("我是学生"));
    KeQosEvents::setSink({});
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0].first, QStringLiteral("switchIdentity"));
    // Each call sends one switchIdentity event whose switchRole text is built from the label
    // passed in.
    QCOMPARE(events[0].second.value("switchRole").toString(), QStringLiteral("切换至家长"));
    QCOMPARE(events[1].second.value("switchRole").toString(), QStringLiteral("切换至学生"));
}

void TestAccount::installerDownload_data()
{
    // Only a complete download runs the installer; a cut-short body or an error status must fail.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("starts");
    QTest::newRow("complete") << int(AccountService::DownloadMode::Ok) << true;
    QTest::newRow("cut short") << int(AccountService::DownloadMode::Truncated) << false;
    QTest::newRow("error status") << int(AccountService::DownloadMode::Error) << false;
}

void TestAccount::installerDownload()
{
    QFETCH(int, mode);
    QFETCH(bool, starts);
    // The modes are set before checkVersion so that updateData holds the sandbox's download URL.
    m_sandbox.accounts().setDownloadMode(AccountService::DownloadMode(mode));
    m_sandbox.accounts().setVersionMode(AccountService::VersionMode::Optional);
    manager()->checkVersion();
    // The installer is saved without the .exe suffix and leaves renovex-ran.txt when it runs; that
    // file is removed first so an older run cannot pass the check.
    const QString installer = m_env.appDir() + QStringLiteral("/renovex");
    const QString ran = m_env.appDir() + QStringLiteral("/renovex-ran.txt");
    QFile::remove(ran);

    KeAccountManagerAdapter adapter(manager(), nullptr);
    int exitCode = -1;
    // The exit handler records the exit code in place of ending the test process.
    adapter.setExitHandler([&](int code) { exitCode = code; });
    QSignalSpy progress(&adapter, &KeAccountManagerAdapter::setDownValue);
    QSignalSpy failed(&adapter, &KeAccountManagerAdapter::sigDownloadFailed);
    adapter.updateFirmware(false);
    // Declined: no download starts (on loopback one shows progress well
    // within this time).
    QVERIFY(!progress.wait(500));
    // Accepted: the download completes later, so its results are polled with QTRY.
    adapter.updateFirmware(true);
    if (starts) {
        QTRY_COMPARE(exitCode, 0);
        QVERIFY(progress.count() > 0);
        QVERIFY(QFileInfo(installer).isExecutable());
        QTRY_VERIFY(QFile::exists(ran)); // the installer really ran
    } else {
        // A failed download emits one failure, asks for no exit, and leaves neither the installer
        // nor its .part file.
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(exitCode, -1);
        QVERIFY(!QFile::exists(installer));
        QVERIFY(!QFile::exists(installer + ".part"));
    }
    // The modes are reset so the tests after this one see no pending update.
    m_sandbox.accounts().setDownloadMode(AccountService::DownloadMode::Ok);
    m_sandbox.accounts().setVersionMode(AccountService::VersionMode::None);
}

void TestAccount::installerOnlyFromTheServiceOrTls_data()
{
    QTest::addColumn<QString>("url");
    // Each URL is plain HTTP to a host or port other than the sandbox service, a local file, or a
    // bare name without a scheme.
    QTest::newRow("another host") << QStringLiteral("http://127.0.0.2:9/download/renovex.exe");
    QTest::newRow("another port") << QStringLiteral("http://127.0.0.1:9/download/renovex.exe");
    QTest::newRow("local file") << QStringLiteral("file:///bin/true");
    QTest::newRow("no scheme") << QStringLiteral("renovex.exe");
}

// A program to be run comes over TLS or from the service host of the run
// configuration; anything else is refused before a byte is fetched.
void TestAccount::installerOnlyFromTheServiceOrTls()
{
    QFETCH(QString, url);
    const QString installer = m_env.appDir() + QStringLiteral("/renovex");
    KeAccountManagerAdapter adapter(manager(), nullptr);
    int exitCode = -1;
    adapter.setExitHandler([&](int code) { exitCode = code; });
    QSignalSpy failed(&adapter, &KeAccountManagerAdapter::sigDownloadFailed);
    QSignalSpy progress(&adapter, &KeAccountManagerAdapter::setDownValue);
    adapter.downLoadUpdateExe(url);
    // The refusal is reported during the call itself.
    QCOMPARE(failed.count(), 1);
    // No progress follows afterwards either, so no download was started in the background.
    QVERIFY(!progress.wait(300));
    QCOMPARE(exitCode, -1);
    QVERIFY(!QFile::exists(installer));
}

QTEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
