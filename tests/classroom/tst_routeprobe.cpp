/*
 * Tests route probing from single figures up to whole probes. It grades loss and delay figures,
 * parses captured ping output, checks ping targets and names routes. It then drives HandlPingInfor
 * probes that fetch the route list from a SandboxServer, ping each route through a runner the
 * probe asks for per measurement, and then show, store and upload the results. One sandbox and one
 * token live for the whole run. init resets the settings file, the sandbox's four routes,
 * StudentData and TemporaryParameter before every test. Later tests run the start-up list refresh
 * (ResetIpSettingFile) and a room connection (SocketHandler) to check the automatic route change
 * when the sandbox degrades a route.
 */
#include <handlpinginfor.h>
#include <keroutegrade.h>
#include <ketcpsocket.h>
#include <pingthread.h>
#include <resetipsettingfile.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <netparse.h>
#include <standinpingrunner.h>

#include <accountservice.h>
#include <classroomprobeservice.h>
#include <sandboxclassroomserver.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

using Route = ClassroomProbeService::Route;

// An empty string comes back when the file cannot be opened, so callers check for it rather than
// read it as a ping that printed nothing.
QString fixture(const QString &name)
{
    QFile f(TestEnv::sourceDir() + QStringLiteral("/tests/fixtures/ping/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QSettings *settings()
{
    // The static object is deleted and rebuilt on every call so each call reads the file as it is
    // on disk now; a pointer from an earlier call is gone after the next call, so each caller
    // finishes with its pointer first.
    static QSettings *s = nullptr;
    delete s;
    s = new QSettings(StudentData::settingsPath(), QSettings::IniFormat);
    s->setIniCodec("UTF-8");
    return s;
}

// The view's lists travel as QList<QString>.
QStringList strings(const QVariant &value)
{
    // Asking for the exact type the signal carries; a QVariant that cannot convert yields an empty
    // list, and the comparison against the expected non-empty list then fails.
    return value.value<QList<QString>>();
}

QJsonObject parse(const QString &text)
{
    // Invalid JSON or a non-object document gives an empty object, so the callers' value() lookups
    // then yield undefined values rather than crash.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// Each slot is one QtTest case, and a slot ending in _data supplies the rows for the slot of the
// same name; init runs before every slot, initTestCase once.
class TestRouteProbe : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void grade_data();
    void grade();
    void measure_data();
    void measure();
    void pingTarget_data();
    void pingTarget();
    void routeName_data();
    void routeName();
    void refusedAddressIsNeverPinged();
    void fullProbe();
    void probeEnds_data();
    void probeEnds();
    void refreshDiscardsTheEarlierProbe();
    void periodicProbeReportsToTheRoom();
    void currentServerReports();
    void pickingARoute();
    void startupRefresh_data();
    void startupRefresh();
    void routeChangesWhenTheRouteDegrades();
    void faultSwitchOverHttp();

private:
    // The Setup holds raw pointers to m_data and m_room, so every probe built from it must not
    // outlive this fixture object.
    HandlPingInfor::Setup setup(std::function<std::shared_ptr<KePingRunner>()> runner);
    // The sandbox's captured answers, each after delayMs.
    std::function<std::shared_ptr<KePingRunner>()> capturedRunner(int delayMs = 10);
    // Two JSON parts joined by "###": the lesson data, then the connection part carrying token and
    // versions; startupRefresh also feeds texts lacking the second part or with a broken one.
    QString launchText(const QString &token) const;

    // Started once in initTestCase and shared by all tests; init restores its routes and fault
    // state.
    SandboxServer m_sandbox;
    std::unique_ptr<TestEnv> m_env;
    // The valid token, kept so tests that swap the shared request token for a stale one can put it
    // back.
    std::string m_token;
    StudentData m_data;
    TemporaryParameter m_room;
};

void TestRouteProbe::initTestCase()
{
    // Test mode sends QStandardPaths lookups to test locations, keeping the user's real settings
    // untouched.
    QStandardPaths::setTestModeEnabled(true);
    m_env = std::make_unique<TestEnv>();
    // Port 0 lets the system choose a free port; host() and baseUrl() give the address used
    // afterwards.
    QVERIFY(m_sandbox.start(0));
    m_token = m_sandbox.accounts().issueToken();
    // Requests take the token from these shared values, so probeEnds and startupRefresh can fail
    // authorisation by changing the token or the launch text.
    StudentData::requestValues().token = QString::fromStdString(m_token);
    StudentData::requestValues().apiVersion = QStringLiteral("2.4");
    StudentData::requestValues().appVersion = QStringLiteral("6.08.01.131");
}

void TestRouteProbe::init()
{
    // Starts every test with no stored routes; periodicProbeReportsToTheRoom relies on this, since
    // with nothing stored the probe asks for the list.
    QFile::remove(StudentData::settingsPath());
    // Clears a hook left by routeChangesWhenTheRouteDegrades if it stopped before its own
    // clearing; that hook refers to a server local to that test.
    m_sandbox.probe().setDegradeHook({});
    m_sandbox.probe().setRouteDegraded(false);
    // Fields read as address, TCP port, UDP port, delay and loss: delays 8, 45 and 150 ms grade
    // good, fair and poor, and the fourth route loses all 10 packets.
    m_sandbox.probe().setRoutes({ { "127.0.0.1", 0, 0, 8, 0 }, { "127.0.0.2", 0, 0, 45, 0 },
        { "127.0.0.3", 0, 0, 150, 0 }, { "127.0.0.4", 0, 0, 0, 10 } });
    m_data = StudentData();
    m_room = TemporaryParameter();
    m_data.m_teacher.m_userId = QStringLiteral("900");
    m_data.m_selfStudent.m_userId = QStringLiteral("900");
    // The upload checked in fullProbe sends userType "STU" although this type is "TEA", so that
    // field does not follow m_type.
    m_data.m_selfStudent.m_type = QStringLiteral("TEA");
    // The first route is the one in use, so probes mark its row with its own address and the
    // others with 0.0.0.0.
    m_data.m_serverAddress = QStringLiteral("127.0.0.1");
    m_data.m_preferredAddress = QStringLiteral("127.0.0.1");
    m_data.m_apiVersion = QStringLiteral("2.4");
    m_data.m_appVersion = QStringLiteral("6.08.01.131");
    m_data.m_deviceInfo = QStringLiteral("x86_64");
    m_data.m_sysInfo = QStringLiteral("Debian");
}

HandlPingInfor::Setup TestRouteProbe::setup(std::function<std::shared_ptr<KePingRunner>()> runner)
{
    HandlPingInfor::Setup s;
    s.runner = std::move(runner);
    // The "/v2.4" prefix matches the request paths counted through requestCount.
    s.baseUrl = QString::fromStdString(m_sandbox.host()) + QStringLiteral("/v2.4");
    s.data = &m_data;
    s.room = &m_room;
    return s;
}

std::function<std::shared_ptr<KePingRunner>()> TestRouteProbe::capturedRunner(int delayMs)
{
    // A fresh runner per call, answering from the sandbox's capture map after delayMs.
    return [this, delayMs] {
        return std::make_shared<KeStandInPingRunner>(m_sandbox.probe().pingCaptures(), QString(), delayMs);
    };
}

QString TestRouteProbe::launchText(const QString &token) const
{
    return QStringLiteral(
        R"({"data":{"lessonId":299914}}###{"token":"%1","apiVersion":"2.4","appVersion":"6.08.01.131"})")
        .arg(token);
}

void TestRouteProbe::grade_data()
{
    QTest::addColumn<QString>("lost");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("level");
    const auto row = [](const char *name, const char *lost, const char *delay, const char *grade, const char *level) {
        QTest::newRow(name) << QString::fromUtf8(lost) << QString::fromUtf8(delay) << QString::fromUtf8(grade)
                            << QString::fromUtf8(level);
    };
    row("0 ms", "0", "0", "优", "1");
    row("30 ms", "0", "30", "优", "1");
    row("31 ms", "0", "31", "良", "2");
    row("100 ms", "0", "100", "良", "2");
    row("101 ms", "0", "101", "差", "3");
    // Any loss outweighs delay: 2 ms with one packet lost is still level 3.
    row("one lost, fast", "1", "2", "差", "3");
    row("all lost", "10", "1", "差", "3");
    // Damaged stored values never read as a good route.
    row("no lost count", "", "5", "差", "3");
    row("no delay", "0", "", "差", "3");
    // A delay that is not a plain non-negative number grades as level 3.
    row("loss figure as delay", "0", "10(100%)", "差", "3");
    row("negative delay", "0", "-5", "差", "3");
}

void TestRouteProbe::grade()
{
    QFETCH(QString, lost);
    QFETCH(QString, delay);
    QFETCH(QString, grade);
    QFETCH(QString, level);
    const KeRouteGrade::Grade g = KeRouteGrade::grade(lost, delay);
    QCOMPARE(g.text, grade);
    QCOMPARE(g.level, level);
}

// Captured outputs of the ping command, as the platform's parser reads them.
void TestRouteProbe::measure_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("lost");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QString>("grade");
    const auto row = [](const char *name, const char *file, const char *lost, const char *delay, const char *grade) {
        QTest::newRow(name) << QString::fromUtf8(file) << QString::fromUtf8(lost) << QString::fromUtf8(delay)
                            << QString::fromUtf8(grade);
    };
    row("windows, answered", "win-en-success.txt", "0", "4", "优");
    // One packet lost with 84 ms average grades poor, since any loss is poor.
    row("windows chinese, partly lost", "win-zh-partial.txt", "1", "84", "差");
    row("linux, answered", "linux-success.txt", "0", "4", "优");
    // No average in the output: a dead route, never good.
    row("windows, all lost", "win-en-lost.txt", "3", "1", "差");
    row("windows chinese, all lost", "win-zh-lost.txt", "3", "1", "差");
    // Unreachable replies count as received: no loss and no average.
    row("windows, unreachable", "win-en-unreachable.txt", "1", "1", "差");
    row("linux, all lost", "linux-lost.txt", "3", "1", "差");
    row("unknown host", "win-en-unknownhost.txt", "1", "1", "差");
    row("nothing printed", "empty.txt", "1", "1", "差");
    row("garbage", "garbage.txt", "1", "1", "差");
}

void TestRouteProbe::measure()
{
    QFETCH(QString, file);
    QFETCH(QString, lost);
    QFETCH(QString, delay);
    QFETCH(QString, grade);
    // empty.txt is not read; the empty text goes in directly, while every other fixture must load
    // non-empty, so a missing file cannot pass as garbage.
    const QString text = file == QLatin1String("empty.txt") ? QString() : fixture(file);
    QVERIFY(file == QLatin1String("empty.txt") || !text.isEmpty());
    const KeRouteGrade::Measure m = KeRouteGrade::fromPing(KeNetParse::anyPing(text));
    QCOMPARE(m.lost, lost);
    QCOMPARE(m.delay, delay);
    QCOMPARE(KeRouteGrade::grade(m.lost, m.delay).text, grade);
}

void TestRouteProbe::pingTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("address") << "127.0.0.2" << true;
    QTest::newRow("host name") << "localhost" << true;
    QTest::newRow("dotted host name") << "route-2.kelo.example" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("option") << "-n" << false;
    QTest::newRow("long option") << "--help" << false;
    QTest::newRow("address and options") << "127.0.0.1 -n 1000" << false;
    QTest::newRow("ipv6") << "::1" << false;
    QTest::newRow("short form") << "127.1" << false;
    QTest::newRow("part out of range") << "127.0.0.256" << false;
    QTest::newRow("shell text") << "a;reboot" << false;
    QTest::newRow("empty label") << "a..b" << false;
    QTest::newRow("label with hyphen at end") << "a-.b" << false;
}

void TestRouteProbe::pingTarget()
{
    QFETCH(QString, target);
    QFETCH(bool, accepted);
    QCOMPARE(KeRouteGrade::isPingTarget(target), accepted);
}

void TestRouteProbe::routeName_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << 0 << "线路一:";
    QTest::newRow("10") << 9 << "线路十:";
    QTest::newRow("11") << 10 << "线路十一:";
    QTest::newRow("20") << 19 << "线路二十:";
    QTest::newRow("21") << 20 << "线路二十一:";
    QTest::newRow("30") << 29 << "线路三十:";
    QTest::newRow("31") << 30 << "线路31:";
}

void TestRouteProbe::routeName()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(KeRouteGrade::routeName(index), name);
}

// An address that is no address never reaches the ping command; it reports
// a dead route.
void TestRouteProbe::refusedAddressIsNeverPinged()
{
    // An empty capture map and a default output: any address that got pinged would answer from
    // win-en-success.txt.
    auto runner = std::make_shared<KeStandInPingRunner>(QHash<QString, QString>(), fixture("win-en-success.txt"), 0);
    for (const QString &address : QStringList { "-w", "127.0.0.1 -l 65500", "" }) {
        QPointer<PingThread> t = new PingThread(runner);
        t->setPingAddress(address);
        QSignalSpy spy(t.data(), &PingThread::sigSendPingInfor);
        t->start();
        QTRY_COMPARE(spy.size(), 1);
        // Each refused address is still answered once, with lost "1" and delay "1", the figures of
        // a dead route.
        QCOMPARE(spy.at(0), (QVariantList { address, "1", "1" }));
        QTRY_VERIFY(t.isNull()); // deleted itself
    }
    // No call reached the runner, so refusal happens before pinging.
    QVERIFY(runner->targets().isEmpty());

    QPointer<PingThread> t = new PingThread(runner);
    t->setPingAddress(QStringLiteral("127.0.0.1"));
    QSignalSpy spy(t.data(), &PingThread::sigSendPingInfor);
    t->start();
    QTRY_COMPARE(spy.size(), 1);
    // The valid address answers with the default output's loss 0 and 4 ms average.
    QCOMPARE(spy.at(0), (QVariantList { "127.0.0.1", "0", "4" }));
    QCOMPARE(runner->targets(), QStringList { "127.0.0.1" });
}

// Four routes measured at once, answering last to first: shown, stored,
// uploaded.
void TestRouteProbe::fullProbe()
{
    // Delays of 300, 200, 100 and 0 ms make the fourth route answer first and the first route
    // last.
    auto runner = std::make_shared<KeStandInPingRunner>(m_sandbox.probe().pingCaptures(), QString(), 0);
    runner->setDelayFor(QStringLiteral("127.0.0.1"), 300);
    runner->setDelayFor(QStringLiteral("127.0.0.2"), 200);
    runner->setDelayFor(QStringLiteral("127.0.0.3"), 100);
    const size_t uploadsBefore = m_sandbox.probe().uploads().size();
    // The lambda hands back one runner every time, so targets() collects all four measurements.
    HandlPingInfor probe(setup([runner] { return runner; }));
    QSignalSpy statues(&probe, &HandlPingInfor::sigSendAddressLostDelayStatues);
    QSignalSpy infro(&probe, &HandlPingInfor::sigSendAddressLostDelayInfro);
    QSignalSpy level(&probe, &HandlPingInfor::sigSendCurrentNetwork);
    QSignalSpy results(&probe, &HandlPingInfor::sigSendAddressLostDelay);
    probe.requestSeverAddress();
    // One view answer only, after all four routes answered, listed in route order regardless of
    // arrival order; each entry is address=name=grade=in-use marker.
    QTRY_COMPARE(statues.size(), 1);
    QCOMPARE(runner->targets().size(), 4);
    QCOMPARE(strings(statues.at(0).at(0)),
        (QStringList { "127.0.0.1=线路一:=优=127.0.0.1", "127.0.0.2=线路二:=良=0.0.0.0", "127.0.0.3=线路三:=差=0.0.0.0",
            "127.0.0.4=线路四:=差=0.0.0.0" }));
    QCOMPARE(strings(infro.at(0).at(0)),
        (QStringList { "127.0.0.1=0=8", "127.0.0.2=0=45", "127.0.0.3=0=150", "127.0.0.4=10=1" }));
    QCOMPARE(level.size(), 1);
    // Level "1" follows the in-use route's good grade.
    QCOMPARE(level.at(0).at(0).toString(), QStringLiteral("1"));
    QCOMPARE(results.size(), 1);

    QSettings *s = settings();
    // Results are stored as ItemLost and ItemDelay keys per address, one key per route.
    QCOMPARE(s->value("ItemLost/127.0.0.4").toString(), QStringLiteral("10"));
    QCOMPARE(s->value("ItemDelay/127.0.0.4").toString(), QStringLiteral("1"));
    QCOMPARE(s->value("ItemDelay/127.0.0.3").toString(), QStringLiteral("150"));
    s->beginGroup("ItemLost");
    QCOMPARE(s->childKeys().size(), 4);
    s->endGroup();

    // The upload is sent after the view answer, so it is awaited.
    QTRY_COMPARE(m_sandbox.probe().uploads().size(), uploadsBefore + 1);
    SandboxSigning::Fields f = m_sandbox.probe().uploads().back();
    const auto field = [&f](const char *key) {
        return QString::fromStdString(f[key]);
    };
    // The user type is fixed at "STU" here although m_selfStudent.m_type is "TEA".
    QCOMPARE(field("userType"), QStringLiteral("STU"));
    QCOMPARE(field("appSource"), QStringLiteral("KELO"));
    QCOMPARE(field("userId"), QStringLiteral("900"));
    QCOMPARE(field("apiVersion"), QStringLiteral("2.4"));
    QCOMPARE(field("appVersion"), QStringLiteral("6.08.01.131"));
    QCOMPARE(field("deviceInfo"), QStringLiteral("x86_64"));
    QCOMPARE(field("sysInfo"), QStringLiteral("Debian"));
    // Address fields are compared with what the probe reports of the local machine, not fixed
    // values.
    QCOMPARE(field("appIp"), probe.localAddress());
    QCOMPARE(field("appNetwork"), probe.hardwareAddress());
    // These upload fields carry no "sign" field.
    QVERIFY(f.find("sign") == f.end());
    // testList is a JSON text inside one form field, in route order.
    const QJsonArray tests = QJsonDocument::fromJson(field("testList").toUtf8()).array();
    QCOMPARE(tests.size(), 4);
    QCOMPARE(tests.at(0).toObject(),
        (QJsonObject {
            { "testIp", "127.0.0.1" }, { "pingTime", "8" }, { "packetLoss", "0" }, { "pingResult", "优" } }));
    QCOMPARE(tests.at(3).toObject(),
        (QJsonObject {
            { "testIp", "127.0.0.4" }, { "pingTime", "1" }, { "packetLoss", "10" }, { "pingResult", "差" } }));

    // Shown again from the file, without measuring.
    HandlPingInfor again(setup([runner] { return runner; }));
    QSignalSpy stored(&again, &HandlPingInfor::sigSendAddressLostDelayStatues);
    // Reads the stored file without measuring; the unchanged target count proves no ping ran.
    again.getAllItemInfor();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(strings(stored.at(0).at(0)), strings(statues.at(0).at(0)));
    QCOMPARE(runner->targets().size(), 4);
}

void TestRouteProbe::probeEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("uploads");
    // The columns give the setup case, the expected view list and the expected number of uploads.
    QTest::newRow("empty list") << "empty" << QStringList() << 0;
    // Each address once; the probe still completes.
    QTest::newRow("repeated address") << "repeated"
                                      << QStringList { "127.0.0.1=线路一:=优=127.0.0.1",
                                             "127.0.0.2=线路二:=良=0.0.0.0" }
                                      << 1;
    // Both failed cases still send one empty view answer and upload nothing.
    QTest::newRow("refused by the service") << "refused" << QStringList() << 0;
    QTest::newRow("service not there") << "unreachable" << QStringList() << 0;
}

// Every probe ends with an answer for the view, even one without routes.
void TestRouteProbe::probeEnds()
{
    QFETCH(QString, how);
    QFETCH(QStringList, shown);
    QFETCH(int, uploads);
    HandlPingInfor::Setup s = setup(capturedRunner());
    if (how == QLatin1String("empty"))
        m_sandbox.probe().setRoutes({});
    if (how == QLatin1String("repeated"))
        m_sandbox.probe().setRoutes(
            { { "127.0.0.2", 0, 0, 45, 0 }, { "127.0.0.1", 0, 0, 8, 0 }, { "127.0.0.2", 0, 0, 45, 0 } });
    if (how == QLatin1String("refused"))
        StudentData::requestValues().token = QStringLiteral("stale");
    if (how == QLatin1String("unreachable")) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port was listening a moment ago and is closed now, so the connection is refused
        // instead of hanging.
        s.baseUrl = QStringLiteral("127.0.0.1:%1/v2.4").arg(closed.serverPort());
        closed.close();
    }
    const size_t before = m_sandbox.probe().uploads().size();
    HandlPingInfor probe(s);
    QSignalSpy statues(&probe, &HandlPingInfor::sigSendAddressLostDelayStatues);
    probe.requestSeverAddress();
    QTRY_COMPARE(statues.size(), 1);
    // The real token goes back right after the view answer, before later checks, so the following
    // rows and tests request with it.
    StudentData::requestValues().token = QString::fromStdString(m_token);
    QCOMPARE(strings(statues.at(0).at(0)), shown);
    QTRY_COMPARE(int(m_sandbox.probe().uploads().size() - before), uploads);
    // No measurement is left running after the probe ends.
    QCOMPARE(probe.pendingMeasurements(), 0);
    if (shown.isEmpty())
        QVERIFY(!QFile::exists(StudentData::settingsPath()));
}

// Refreshed while the first probe still measures: only the new routes are
// shown and stored, once.
void TestRouteProbe::refreshDiscardsTheEarlierProbe()
{
    m_sandbox.probe().setRoutes({ { "127.0.0.1", 0, 0, 8, 0 }, { "127.0.0.2", 0, 0, 45, 0 } });
    // An empty capture map and 300 ms per answer keep the first round running while the second
    // request goes out.
    auto runner = std::make_shared<KeStandInPingRunner>(QHash<QString, QString>(), fixture("win-en-success.txt"), 300);
    HandlPingInfor probe(setup([runner] { return runner; }));
    QSignalSpy statues(&probe, &HandlPingInfor::sigSendAddressLostDelayStatues);
    probe.requestSeverAddress();
    // Both first-round pings have started, so the refresh really overlaps them.
    QTRY_COMPARE(runner->targets().size(), 2);
    m_sandbox.probe().setRoutes({ { "127.0.0.3", 0, 0, 150, 0 } });
    probe.requestSeverAddress();
    QTRY_COMPARE(statues.size(), 1);
    QCOMPARE(strings(statues.at(0).at(0)), QStringList { "127.0.0.3=线路一:=优=0.0.0.0" });
    // After the discarded pings finish, the view still got one answer only.
    QTRY_COMPARE(probe.pendingMeasurements(), 0);
    QCOMPARE(statues.size(), 1);
    QSettings *s = settings();
    s->beginGroup("ItemLost");
    QCOMPARE(s->childKeys(), QStringList { "127.0.0.3" });
}

// The stored routes are measured again and reported to the room.
void TestRouteProbe::periodicProbeReportsToTheRoom()
{
    HandlPingInfor probe(setup(capturedRunner()));
    const int lists = m_sandbox.probe().requestCount("/v2.4/server/getCloudServerIpList");
    QSignalSpy report(&probe, &HandlPingInfor::sigSendIpLostDelay);
    QSignalSpy statues(&probe, &HandlPingInfor::sigSendAddressLostDelayStatues);

    // Nothing stored yet: the list is asked for instead.
    probe.requestSeverPing();
    // With nothing stored the probe fetches the list and shows it, without a report to the room.
    QTRY_COMPARE(statues.size(), 1);
    QCOMPARE(m_sandbox.probe().requestCount("/v2.4/server/getCloudServerIpList"), lists + 1);
    QCOMPARE(report.size(), 0);

    // The first request stored its results; removing them leaves only the two keys written below.
    QVERIFY(QFile::remove(StudentData::settingsPath()));
    {
        QSettings *s = settings();
        s->setValue("ItemLost/127.0.0.3", "0");
        s->setValue("ItemLost/127.0.0.4", "0");
        // sync writes to disk so the probe, reading the file through its own settings, sees the
        // two keys.
        s->sync();
    }
    probe.requestSeverPing();
    // Only the stored routes are measured, without asking for the list again.
    QTRY_COMPARE(report.size(), 1);
    QCOMPARE(m_sandbox.probe().requestCount("/v2.4/server/getCloudServerIpList"), lists + 1);
    const QString text = report.at(0).at(0).toString();
    // The fourth route, which loses all packets, reports lost "10" with delay "1"; both stored
    // routes grade poor.
    QCOMPARE(text,
        QStringLiteral(R"({"command":"serverDelay","content":[{"delay":"150","lost":"0","result":"差","serverIp":)"
                       R"("127.0.0.3"},{"delay":"1","lost":"10","result":"差","serverIp":"127.0.0.4"}],)"
                       R"("domain":"system"})"));
    QCOMPARE(statues.size(), 2);
    // The stored loss of the fourth route is overwritten with the measured 10.
    QCOMPARE(settings()->value("ItemLost/127.0.0.4").toString(), QStringLiteral("10"));
}

// The route in use is reported on its first answer, on loss, on recovery and
// when the delay moved by 20 ms or more.
void TestRouteProbe::currentServerReports()
{
    struct Step
    {
        int lost;
        int delay;
        bool reported;
    };
    // Traced: 10 ms is the first answer; 29 moved 19 ms, silent; 30 moved 20, reported; loss 4
    // reported twice, once per lossy answer; 0 lost after loss reported; 395 is 15 from the last
    // reported 380, silent; 360 is 20 away, reported.
    const QList<Step> steps { { 0, 10, true }, { 0, 29, false }, { 0, 30, true }, { 4, 380, true }, { 4, 380, true },
        { 0, 380, true }, { 0, 395, false }, { 0, 360, true } };
    Step now {};
    // now is captured by reference, so each runner, built when the probe measures, prints a
    // ten-packet ping output with the current step's figures.
    HandlPingInfor probe(setup([&now] {
        return std::make_shared<KeStandInPingRunner>(QHash<QString, QString>(),
            ClassroomProbeService::windowsPing(QStringLiteral("127.0.0.1"), 10, now.lost, now.delay), 0);
    }));
    QSignalSpy report(&probe, &HandlPingInfor::sigSendIpLostDelay);
    int expected = 0;
    for (const Step &step : steps) {
        now = step;
        probe.getCurrentConnectServerDelay();
        // A silent step sends no signal to wait for, so the end of the measurement is awaited
        // before counting.
        QTRY_COMPARE(probe.pendingMeasurements(), 0);
        expected += step.reported ? 1 : 0;
        QCOMPARE(report.size(), expected);
        if (step.reported) {
            QCOMPARE(report.last().at(0).toString(),
                QStringLiteral(R"({"domain":"system","command":"currentDelay","content":{"delay":"%1","lost":"%2",)"
                               R"("serverIp":"127.0.0.1"}})")
                    .arg(step.lost > 0 && step.lost == 10 ? 1 : step.delay)
                    .arg(step.lost));
        }
    }
}

void TestRouteProbe::pickingARoute()
{
    // The room's server list gives the ports taken when this route is picked; string ports become
    // integers in m_data.
    m_room.m_serverList = { QVariantMap { { "ip", "127.0.0.2" }, { "port", "7002" }, { "udpPort", "7003" } } };
    m_data.m_port = 5122;
    m_data.m_udpPort = 5120;
    HandlPingInfor probe(setup(capturedRunner()));
    QSignalSpy statues(&probe, &HandlPingInfor::sigSendAddressLostDelayStatues);
    QSignalSpy change(&probe, &HandlPingInfor::sigChangeOldIpToNew);
    QSignalSpy level(&probe, &HandlPingInfor::sigSendCurrentNetwork);
    probe.requestSeverAddress();
    QTRY_COMPARE(statues.size(), 1);

    // The route in use again: nothing moves.
    probe.setSelectItemIp(QStringLiteral("127.0.0.1"));
    QCOMPARE(change.size(), 0);
    // Picking the route already in use still marks the address as hand-picked, but moves nothing,
    // sends no view answer and stores nothing.
    QVERIFY(m_room.m_handPickedAddress);
    QCOMPARE(statues.size(), 1);
    QVERIFY(!settings()->contains("SelectItem/ipitem"));

    // Cleared so the next pick must set it again.
    m_room.m_handPickedAddress = false;
    probe.setSelectItemIp(QStringLiteral("127.0.0.2"));
    QCOMPARE(change.size(), 1);
    QVERIFY(m_room.m_handPickedAddress);
    QCOMPARE(m_data.m_serverAddress, QStringLiteral("127.0.0.2"));
    QCOMPARE(m_data.m_preferredAddress, QStringLiteral("127.0.0.2"));
    QCOMPARE(m_data.m_port, 7002);
    QCOMPARE(m_data.m_udpPort, 7003);
    QCOMPARE(settings()->value("SelectItem/ipitem").toString(), QStringLiteral("127.0.0.2"));
    QCOMPARE(statues.size(), 2);
    // The in-use marker moved to the second route, and level "2" follows its fair grade.
    QCOMPARE(strings(statues.at(1).at(0)),
        (QStringList { "127.0.0.1=线路一:=优=0.0.0.0", "127.0.0.2=线路二:=良=127.0.0.2", "127.0.0.3=线路三:=差=0.0.0.0",
            "127.0.0.4=线路四:=差=0.0.0.0" }));
    QCOMPARE(level.last().at(0).toString(), QStringLiteral("2"));

    // What is no address does not become the server address.
    probe.setSelectItemIp(QStringLiteral("-n"));
    // A refused target changes neither the server address nor the change count.
    QCOMPARE(change.size(), 1);
    QCOMPARE(m_data.m_serverAddress, QStringLiteral("127.0.0.2"));
}

void TestRouteProbe::startupRefresh_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("replaced");
    // requests counts getIPList calls: texts without a usable connection part send none, and a
    // stale token sends one but keeps the old list.
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("twoSteps");
    QTest::newRow("launch text") << "good" << true << 1 << false;
    QTest::newRow("stale token") << "stale" << false << 1 << false;
    QTest::newRow("no connection part") << "one part" << false << 0 << false;
    QTest::newRow("connection part not JSON") << "bad json" << false << 0 << false;
    // As start-up runs it: the request goes out, other work runs while it is
    // answered, the list is taken afterwards.
    QTest::newRow("launch text, two steps") << "good" << true << 1 << true;
    QTest::newRow("stale token, two steps") << "stale" << false << 1 << true;
    QTest::newRow("not JSON, two steps") << "bad json" << false << 0 << true;
}

// Start-up forgets the last run's routes and takes the service's server list.
void TestRouteProbe::startupRefresh()
{
    QFETCH(QString, text);
    QFETCH(bool, replaced);
    QFETCH(int, requests);
    QFETCH(bool, twoSteps);
    m_sandbox.probe().setRoutes({ { "127.0.0.1", 5122, 5120, 8, 0 }, { "127.0.0.2", 6122, 6120, 45, 0 } });
    QVERIFY(StudentData::ensureDataFolder());
    settings()->setValue("SelectItem/ipitem", "127.0.0.9");
    settings()->sync();
    QVERIFY(QFile::exists(StudentData::settingsPath()));
    const QVariantMap kept { { "ip", "127.0.0.7" }, { "port", "1" }, { "udpPort", "2" } };
    m_room.m_serverList = { kept };
    // Picks the launch text for this row: valid token, stale token, no connection part, or a
    // connection part cut off mid-JSON.
    const QString launch = text == QLatin1String("good") ? launchText(QString::fromStdString(m_token))
        : text == QLatin1String("stale")                 ? launchText(QStringLiteral("stale"))
        : text == QLatin1String("one part")              ? QStringLiteral(R"({"data":{}})")
                                                         : QStringLiteral(R"({"data":{}}###{"token":)");
    const int before = m_sandbox.probe().requestCount("/v2.4/app/netWork/getIPList");
    // Seeded above with a selected item and a kept list, so replacement and removal are both
    // observable.
    ResetIpSettingFile reset(&m_room, QString::fromStdString(m_sandbox.host()) + QStringLiteral("/v2.4"));
    if (twoSteps) {
        reset.start(launch);
        // The settings file is gone as soon as start() runs, before any answer.
        QVERIFY(!QFile::exists(StudentData::settingsPath()));
        QTRY_COMPARE(m_sandbox.probe().requestCount("/v2.4/app/netWork/getIPList") - before, requests);
        // Answered or not, the list stays until it is taken.
        QCOMPARE(m_room.m_serverList, QList<QVariantMap> { kept });
        // finish() hands over the answer's list once; a second call returns false.
        QCOMPARE(reset.finish(), replaced);
        QVERIFY(!reset.finish()); // taken once
    } else {
        QCOMPARE(reset.resetIpSettingFile(launch), replaced);
    }
    // The settings file is removed in every row, whether or not the list was replaced.
    QVERIFY(!QFile::exists(StudentData::settingsPath()));
    QCOMPARE(m_sandbox.probe().requestCount("/v2.4/app/netWork/getIPList") - before, requests);
    if (replaced) {
        // The service's two routes replace the kept entry; ports arrive as integers 6122 and 6120
        // for the second route.
        QCOMPARE(m_room.m_serverList.size(), 2);
        QCOMPARE(m_room.m_serverList.at(1).value("ip").toString(), QStringLiteral("127.0.0.2"));
        QCOMPARE(m_room.m_serverList.at(1).value("port").toInt(), 6122);
        QCOMPARE(m_room.m_serverList.at(1).value("udpPort").toInt(), 6120);
    } else {
        QCOMPARE(m_room.m_serverList, QList<QVariantMap> { kept });
    }
}

// The route in use degrades: the room connection moves to the next route of
// the service's list by itself, and the probe sees the degraded route.
void TestRouteProbe::routeChangesWhenTheRouteDegrades()
{
    // Two classroom servers on two loopback addresses, one per route, with the routes pointing at
    // their ports.
    SandboxClassroomServer first, second;
    QVERIFY(first.listen(0, 0, QHostAddress(QStringLiteral("127.0.0.1"))));
    QVERIFY(second.listen(0, 0, QHostAddress(QStringLiteral("127.0.0.2"))));
    m_sandbox.probe().setRoutes({ { "127.0.0.1", first.tcpPort(), first.udpPort(), 8, 0 },
        { "127.0.0.2", second.tcpPort(), second.udpPort(), 45, 0 } });
    // When the sandbox degrades the route, the first server refuses new connections and drops
    // current ones, forcing the client to reconnect elsewhere.
    m_sandbox.probe().setDegradeHook([&first](bool degraded) {
        SandboxClassroomServer::Faults faults;
        faults.refuse = degraded;
        first.setFaults(faults);
        if (degraded)
            first.closeLinks();
    });
    QSignalSpy enteredFirst(&first, &SandboxClassroomServer::entered);
    QSignalSpy enteredSecond(&second, &SandboxClassroomServer::entered);

    // Start-up order: the list first, then the room connection.
    ResetIpSettingFile reset(&m_room, QString::fromStdString(m_sandbox.host()) + QStringLiteral("/v2.4"));
    // Fetching the list first gives the room both routes to switch between.
    QVERIFY(reset.resetIpSettingFile(launchText(QString::fromStdString(m_token))));
    m_data.m_lessonId = QStringLiteral("299914");
    m_data.m_port = first.tcpPort();
    m_data.m_udpPort = first.udpPort();
    m_data.m_logTime = QStringLiteral("2026-12-13 10:00:00");
    m_data.m_userName = QStringLiteral("student");
    SocketHandler handler(&m_data, &m_room);
    // Short intervals keep reconnects and timeouts within the test's waits.
    KeTCPSocket::Intervals i;
    i.heartbeat = 200;
    i.reconnect = 50;
    i.udpPoll = 2;
    i.udpWatchdog = 600;
    i.connectWait = 2000;
    i.reconnectWait = 1000;
    handler.socket()->setIntervals(i);
    handler.setPumpInterval(10);
    handler.setResendTimeout(60);
    handler.setEntryTimeout(300);
    QSignalSpy result(&handler, &SocketHandler::autoChangeIpResult);
    handler.socket()->newConnect();
    QTRY_VERIFY(handler.isInRoom());
    // The second argument of the first entry is "N"; after the switch it is "C".
    QCOMPARE(enteredFirst.at(0).at(1).toString(), QStringLiteral("N"));

    HandlPingInfor probe(setup(capturedRunner()));
    QSignalSpy report(&probe, &HandlPingInfor::sigSendIpLostDelay);
    // The route in use answers with no loss before degrading.
    probe.getCurrentConnectServerDelay();
    QTRY_COMPARE(report.size(), 1);
    QCOMPARE(
        parse(report.at(0).at(0).toString()).value("content").toObject().value("lost").toString(), QStringLiteral("0"));

    m_sandbox.probe().setRouteDegraded(true);
    // Up to 20 s for the connection to give up on the first server and enter the second.
    QTRY_VERIFY_WITH_TIMEOUT(!enteredSecond.isEmpty(), 20000);
    QCOMPARE(enteredSecond.at(0).at(1).toString(), QStringLiteral("C"));
    QCOMPARE(m_data.m_serverAddress, QStringLiteral("127.0.0.2"));
    QCOMPARE(m_data.m_port, int(second.tcpPort()));
    QTRY_VERIFY(handler.isInRoom());
    QVERIFY(result.contains(QVariantList { QStringLiteral("showAutoChangeIpview") }));

    // Measured again: the degraded route is poor, the route in use now answers.
    QSignalSpy statues(&probe, &HandlPingInfor::sigSendAddressLostDelayStatues);
    // Measures the two given addresses directly: the degraded first route now grades poor.
    probe.handlPingInforThread({ QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2") });
    QTRY_COMPARE(statues.size(), 1);
    QCOMPARE(strings(statues.at(0).at(0)),
        (QStringList { "127.0.0.1=线路一:=差=127.0.0.1", "127.0.0.2=线路二:=良=0.0.0.0" }));
    // The current-delay report now follows the new server, with its 45 ms.
    probe.getCurrentConnectServerDelay();
    QTRY_COMPARE(probe.pendingMeasurements(), 0);
    const QJsonObject current = parse(report.last().at(0).toString()).value("content").toObject();
    QCOMPARE(current.value("serverIp").toString(), QStringLiteral("127.0.0.2"));
    QCOMPARE(current.value("delay").toString(), QStringLiteral("45"));
    // The hook refers to a server local to this test, so it is removed before that server goes
    // away.
    m_sandbox.probe().setDegradeHook({});
}

// A running sandbox is degraded over HTTP: the captured output of the first
// route, as the classroom reads it from the folder, loses requests.
void TestRouteProbe::faultSwitchOverHttp()
{
    QTemporaryDir dir;
    // The sandbox writes its ping captures as files into this folder from now on.
    QVERIFY(m_sandbox.probe().setCaptureFolder(dir.path()));
    const auto lostOf = [&dir](const QString &ip) {
        // A runner reads the folder anew per call, so each lookup sees the captures as they are
        // after the last fault change.
        auto runner = KeStandInPingRunner::fromDirectory(dir.path(), 0);
        return KeRouteGrade::fromPing(runner->ping(ip, 10, 1000)).lost;
    };
    QCOMPARE(lostOf(QStringLiteral("127.0.0.1")), QStringLiteral("0"));
    // An address without a capture loses all 10 packets.
    QCOMPARE(lostOf(QStringLiteral("127.0.0.9")), QStringLiteral("10")); // not a route: nothing answers

    QNetworkAccessManager network;
    const auto post = [&](const QByteArray &body) {
        QNetworkRequest request(
            QUrl(QString::fromStdString(m_sandbox.baseUrl()) + QStringLiteral("/sandbox/routeFault")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = network.post(request, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        // Waits up to 5 s; the reply body is read afterwards and deleteLater frees it only once
        // the event loop runs again.
        done.wait(5000);
        reply->deleteLater();
        return parse(QString::fromUtf8(reply->readAll())).value("data").toObject().value("degraded").toBool();
    };
    // on=1 degrades the first route: its capture now loses 4 of 10 while the second route is
    // unchanged; on=0 restores it.
    QVERIFY(post("on=1"));
    QVERIFY(m_sandbox.probe().routeDegraded());
    QCOMPARE(lostOf(QStringLiteral("127.0.0.1")), QStringLiteral("4"));
    QCOMPARE(lostOf(QStringLiteral("127.0.0.2")), QStringLiteral("0"));
    QVERIFY(!post("on=0"));
    QCOMPARE(lostOf(QStringLiteral("127.0.0.1")), QStringLiteral("0"));
    // Stops writing captures before the temporary folder is deleted.
    m_sandbox.probe().setCaptureFolder(QString());
}

// Runs the tests under a QCoreApplication, without GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestRouteProbe)
#include "tst_routeprobe.moc"
