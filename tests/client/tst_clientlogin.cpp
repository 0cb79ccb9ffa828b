// The login window, the version screen and the password change of the real
// kelostudent, driven through the automation hook against the sandbox.

#include <accountservice.h>
#include <clientrunner.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QProcess>
#include <QtTest>

namespace {

// Reads the whole file in one go; a file that cannot be opened gives an empty array, so the
// comparison that uses it fails instead of the test stopping here.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

// Each case starts the copied kelostudent with a QML script against one shared sandbox. Qt Test
// runs the slots in declaration order, and the cases share the record Qutt.dll in the app folder
// and the sandbox's version and download modes, so a case may depend on what an earlier one left
// behind.
class TestClientLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstLoginSavesTheRecord();
    void rememberedLoginSignsInByItself();
    void versionScreens_data();
    void versionScreens();
    void updateStartsTheInstaller();
    void passwordChangeThroughTheWindow();

private:
    // Hands the script body to ClientRunner::run and returns its result, which every caller
    // expects to be 0; output, when given, receives what the client printed.
    int runClient(const QString &body, QByteArray *output = nullptr);

    TestEnv m_env;
    SandboxServer m_sandbox;
};

// The sandbox stays up for every case. The executable is copied once, and every case runs that
// same copy from the app folder.
void TestClientLogin::initTestCase()
{
    // An empty sink drops the sandbox's log lines.
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    QVERIFY(QFile::copy(TestEnv::binDir() + "/kelostudent", m_env.appDir() + "/kelostudent"));
}

int TestClientLogin::runClient(const QString &body, QByteArray *output)
{
    return ClientRunner::run(m_env, body, output);
}

void TestClientLogin::firstLoginSavesTheRecord()
{
    // Without a saved record the fields start empty. The script then submits three times against
    // one view: with no name, with a wrong password, and with the right one and both boxes
    // checked. Each submit must give its own message or state.
    QFile::remove(m_env.appDir() + "/Qutt.dll");
    QCOMPARE(runClient(R"(
    Component.onCompleted: {
        if (automationRoot.windowState !== "login") fail("state " + automationRoot.windowState)
        var view = find("loginView")
        view.submit()
        if (find("loginMessage").text !== "请您输入用户名") fail("empty name: " + find("loginMessage").text)
        find("loginNameField").text = "13800138000"
        find("passwordField").text = "wrong"
        view.submit()
        if (find("loginMessage").text !== "账号或密码错误") fail("wrong password: " + find("loginMessage").text)
        find("passwordField").text = "kelo2026"
        find("rememberCheck").checked = true
        find("autoLoginCheck").checked = true
        view.submit()
        if (automationRoot.windowState !== "main") fail("not signed in")
        if (find("userNameText").text !== "林小雨") fail("name " + find("userNameText").text)
        Qt.exit(0)
    })"),
        0);
    // The record is seven lines, each ending in CRLF: name, password, then flags. The third and
    // fourth hold 1 here and are written as 0 by the next case, and the fifth is 1 in both.
    QCOMPARE(
        fileBytes(m_env.appDir() + "/Qutt.dll"), QByteArray("13800138000\r\nkelo2026\r\n1\r\n1\r\n1\r\n0\r\n0\r\n"));
}

// This case reads the Qutt.dll written by firstLoginSavesTheRecord, so it passes only after that
// case. The first run gives the automatic sign-in up to 6000 ms to reach the main state.
void TestClientLogin::rememberedLoginSignsInByItself()
{
    // The record of the previous test has both boxes set.
    QCOMPARE(runClient(R"(
    Component.onCompleted: {
        if (find("loginNameField").text !== "13800138000") fail("name not filled")
        if (find("passwordField").text !== "kelo2026") fail("password not filled")
        if (!find("autoLoginCheck").checked) fail("auto login not set")
        waitFor(6000, function() {
            if (automationRoot.windowState !== "main") return false
            Qt.exit(0)
            return true
        }, "no automatic login")
    })"),
        0);

    // Without "remember password" the field stays empty and nothing happens by itself.
    QFile record(m_env.appDir() + "/Qutt.dll");
    // The record is replaced whole, so nothing of the longer record written earlier is left
    // behind.
    QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The name is kept, the password line is empty, and the two flags that were 1 are now 0.
    record.write("13800138000\r\n\r\n0\r\n0\r\n1\r\n0\r\n0\r\n");
    record.close();
    // This run only checks the filled fields and that no automatic login is armed, then exits at
    // once.
    QCOMPARE(runClient(R"(
    Component.onCompleted: {
        if (find("loginNameField").text !== "13800138000") fail("name not filled")
        if (find("passwordField").text !== "") fail("password filled")
        if (find("loginView").autoLoginPending) fail("auto login armed")
        Qt.exit(0)
    })"),
        0);
}

// Each row gives a version mode, stored as int for QFETCH, and whether the skip button should be
// enabled. The optional row expects true and the forced row expects false.
void TestClientLogin::versionScreens_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("canSkip");
    QTest::newRow("optional") << int(AccountService::VersionMode::Optional) << true;
    QTest::newRow("forced") << int(AccountService::VersionMode::Forced) << false;
}

void TestClientLogin::versionScreens()
{
    QFETCH(int, mode);
    QFETCH(bool, canSkip);
    // The mode is set before the client starts, so the version screen is the first state it
    // reports.
    m_sandbox.accounts().setVersionMode(AccountService::VersionMode(mode));
    // %1 is filled with the literal true or false in both places. For the forced row the if body
    // becomes dead, and only the optional row presses skip and expects the login state.
    QCOMPARE(runClient(QStringLiteral(R"(
    Component.onCompleted: {
        if (automationRoot.windowState !== "version") fail("state " + automationRoot.windowState)
        if (find("skipUpdateButton").enabled !== %1) fail("skip button")
        if (%1) {
            find("updateView").skip()
            if (automationRoot.windowState !== "login") fail("skip did not lead to login")
        }
        Qt.exit(0)
    })")
                           .arg(canSkip ? "true" : "false")),
        0);
    // Back to None, so the later cases in this file find the login window first.
    m_sandbox.accounts().setVersionMode(AccountService::VersionMode::None);
}

void TestClientLogin::updateStartsTheInstaller()
{
    // Forced mode puts the client on the version screen, where updateNowButton lives.
    m_sandbox.accounts().setVersionMode(AccountService::VersionMode::Forced);
    const QString ran = m_env.appDir() + "/renovex-ran.txt";
    // The marker is removed first, so only this run can make it exist.
    QFile::remove(ran);
    // The client ends by itself once the installer has started.
    QCOMPARE(runClient(R"(
    Component.onCompleted: {
        find("updateNowButton").clicked()
        waitFor(10000, function() { return false }, "client still running")
    })"),
        0);
    // This polls, because the marker may appear after the client has already ended.
    QTRY_VERIFY(QFile::exists(ran));

    // A broken download leaves the client running with a message.
    m_sandbox.accounts().setDownloadMode(AccountService::DownloadMode::Error);
    // With the download failing, the run waits for a non-empty failure text and then requires
    // updateNowButton to be enabled again.
    QCOMPARE(runClient(R"(
    Component.onCompleted: {
        find("updateNowButton").clicked()
        waitFor(10000, function() {
            if (find("updateFailure").text === "") return false
            if (!find("updateNowButton").enabled) fail("cannot retry")
            Qt.exit(0)
            return true
        }, "no failure shown")
    })"),
        0);
    // Both modes are restored so the next case starts at the login window.
    m_sandbox.accounts().setDownloadMode(AccountService::DownloadMode::Ok);
    m_sandbox.accounts().setVersionMode(AccountService::VersionMode::None);
}

void TestClientLogin::passwordChangeThroughTheWindow()
{
    // With no record, the fields start empty and nothing signs in by itself.
    QFile::remove(m_env.appDir() + "/Qutt.dll");
    // signIn reports whether the window reached the main state. change submits once per rule, in
    // this order: wrong old password, empty new, empty confirmation, mismatched confirmation, then
    // success, which must return to login with the password field cleared. The final change back
    // to kelo2026 leaves the account as it started.
    QCOMPARE(runClient(R"(
    function signIn(password) {
        find("loginNameField").text = "13800138000"
        find("passwordField").text = password
        find("loginView").submit()
        return automationRoot.windowState === "main"
    }
    function change(from, to) {
        find("homeView").changePasswordRequested()
        var view = find("passwordView")
        find("oldPasswordField").text = "not it"
        view.submit()
        if (find("passwordMessage").text !== "当前密码不正确") fail("old check")
        find("oldPasswordField").text = from
        view.submit()
        if (find("passwordMessage").text !== "请输入新密码") fail("new check")
        find("newPasswordField").text = to
        view.submit()
        if (find("passwordMessage").text !== "请再次输入新密码") fail("confirm check")
        find("confirmPasswordField").text = to + "x"
        view.submit()
        if (find("passwordMessage").text !== "再次输入密码不一致!") fail("mismatch check")
        find("confirmPasswordField").text = to
        view.submit()
        if (automationRoot.windowState !== "login") fail("not back at login")
        if (find("passwordField").text !== "") fail("password kept")
    }
    Component.onCompleted: {
        if (!signIn("kelo2026")) fail("first login")
        change("kelo2026", "newpass1")
        if (signIn("kelo2026")) fail("old password still works")
        if (find("loginMessage").text !== "账号或密码错误") fail("message " + find("loginMessage").text)
        if (!signIn("newpass1")) fail("new password refused")
        change("newpass1", "kelo2026")
        if (!signIn("kelo2026")) fail("restored password refused")
        Qt.exit(0)
    })"),
        0);
}

// The test process itself needs no GUI; the client runs as a separate process.
QTEST_GUILESS_MAIN(TestClientLogin)
#include "tst_clientlogin.moc"
