// The preview's start-up arithmetic: the launch argument, the screen metrics,
// the service address and the user information record.
#include <kedeployment.h>
#include <kepreviewstartup.h>
#include <testenv.h>
#include <userinfomanager.h>

#include <QtTest>

using namespace KePreviewStartup;

// Checks the start-up helpers as functions of their inputs; only the live-room host lookup and the
// user information record touch state, the first through files under m_env's home directory.
class TestPreviewStartup : public QObject
{
    Q_OBJECT
private slots:
    void launchArgument_data();
    void launchArgument();
    void otherArgumentCountsTakeTheDefaults();
    void screenMetrics_data();
    void screenMetrics();
    void apiUrl_data();
    void apiUrl();
    void liveRoomHostFromTheRunConfiguration();
    void userInfoIsACopy();

private:
    // Provides the home directory whose hosts subdirectory the host lookup reads; it lives as long
    // as the test object.
    TestEnv m_env;
};

void TestPreviewStartup::launchArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("expected"); // roomId, appId, appKey, envType, token

    // The argument lists its keys in another order than the expected list, so each value must be
    // found by key and not by position.
    QTest::newRow("the client's argument")
        << "appurl://?roomId=room-880001&envType=&appId=9d2e&appKey=6e21be8400b674d2&token=sts-10086-sandbox"
        << QStringList { "room-880001", "9d2e", "6e21be8400b674d2", "", "sts-10086-sandbox" };
    QTest::newRow("a stage and a percent-encoded token")
        << "appurl://?roomId=1&envType=sit01&appId=a&appKey=k&token=abc%3D"
        << QStringList { "1", "a", "k", "sit01", "abc=" };
    QTest::newRow("an encoded token with every kind of escape")
        << "appurl://?roomId=1&envType=&appId=a&appKey=k&token=sts%2B10086%2Fx%3D%3D"
        << QStringList { "1", "a", "k", "", "sts+10086/x==" };
    // Pieces are split on & and matched by key, so their order does not matter and empty pieces
    // between ampersands are skipped.
    QTest::newRow("keys in another order, empty pieces")
        << "appurl://?&token=t&&appKey=k&roomId=9&appId=a&envType=uat" << QStringList { "9", "a", "k", "uat", "t" };
    QTest::newRow("missing keys are empty") << "appurl://?roomId=5" << QStringList { "5", "", "", "", "" };
    // A piece with no '=' sets nothing, so roomId stays empty while the next piece is still read.
    QTest::newRow("a piece without a value") << "appurl://?roomId&appId=a" << QStringList { "", "a", "", "", "" };
    // Only the first '=' of a piece splits key from value: appKey=k=v gives k=v.
    QTest::newRow("a value holding '=' keeps it")
        << "appurl://?roomId=1&appKey=k=v&token=t" << QStringList { "1", "", "k=v", "", "t" };
    QTest::newRow("no query at all") << "appurl://" << QStringList { "", "", "", "", "" };
}

void TestPreviewStartup::launchArgument()
{
    QFETCH(QString, argument);
    QFETCH(QStringList, expected);
    // The list holds exactly one argument, the count that is parsed; other counts are checked
    // next.
    const LaunchParameters p = fromArguments({ argument });
    QCOMPARE((QStringList { p.roomId, p.appId, p.appKey, p.envType, p.token }), expected);
}

void TestPreviewStartup::otherArgumentCountsTakeTheDefaults()
{
    // defaults holds the built-in launch parameters that any argument count but one falls back to.
    const LaunchParameters d = defaults();
    // The built-in room, application and token have the service's shapes.
    QVERIFY(QRegularExpression("^\\d{18}$").match(d.roomId).hasMatch());
    QVERIFY(QRegularExpression("^[A-Za-z0-9]{16}$").match(d.appId).hasMatch());
    QVERIFY(QRegularExpression("^[A-Za-z0-9]{32}$").match(d.appKey).hasMatch());
    QVERIFY(QRegularExpression("^[A-Za-z0-9+/]{42}==$").match(d.token).hasMatch());
    QCOMPARE(d.envType, QStringLiteral("sit01"));

    // Both no arguments and two arguments take the defaults, even though the first of the two
    // would parse on its own.
    for (const QStringList &arguments : { QStringList(), QStringList { "appurl://?roomId=1", "second" } }) {
        const LaunchParameters p = fromArguments(arguments);
        QCOMPARE(p.roomId, d.roomId);
        QCOMPARE(p.appKey, d.appKey);
        QCOMPARE(p.envType, d.envType);
        QCOMPARE(p.token, d.token); // decoded like any token: nothing to decode
    }
}

void TestPreviewStartup::screenMetrics_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QList<int>>("expected"); // fullWidth, fullHeight, midWidth, midHeight
    // Every expected size keeps 16:9; at 1920x1080 the full window is 1696x954 and the middle one
    // 1600x900.
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QList<int> { 1696, 954, 1600, 900 };
    QTest::newRow("1366x768") << QSize(1366, 768) << QList<int> { 1200, 675, 1136, 639 };
    // Wider than 16:9 the height limits both; taller, the width does.
    QTest::newRow("2560x1080") << QSize(2560, 1080) << QList<int> { 1632, 918, 1632, 918 };
    // At 1280x1024 the full width equals the screen's and the height follows from 16:9: 1280 * 9 /
    // 16 = 720.
    QTest::newRow("1280x1024") << QSize(1280, 1024) << QList<int> { 1280, 720, 1056, 594 };
}

void TestPreviewStartup::screenMetrics()
{
    QFETCH(QSize, screen);
    QFETCH(QList<int>, expected);
    const ScreenMetrics m = KePreviewStartup::screenMetrics(screen.width(), screen.height());
    // fullWidths and fullHeights must carry the screen size through unchanged; the other four
    // fields are the derived window sizes.
    QCOMPARE(m.fullWidths, screen.width());
    QCOMPARE(m.fullHeights, screen.height());
    QCOMPARE((QList<int> { m.fullWidth, m.fullHeight, m.midWidth, m.midHeight }), expected);
}

void TestPreviewStartup::apiUrl_data()
{
    QTest::addColumn<QString>("envType");
    QTest::addColumn<QString>("expected");
    // An empty or blank stage gives the given host unprefixed; a stage name becomes a prefix
    // joined to the host by a hyphen.
    QTest::newRow("production") << ""
                                << "http://live.example.org/v1.0.0/openapi";
    QTest::newRow("blank is production") << "  "
                                         << "http://live.example.org/v1.0.0/openapi";
    QTest::newRow("a stage") << "sit01"
                             << "http://sit01-live.example.org/v1.0.0/openapi";
    // Hyphens and underscores in a stage are kept as they are.
    QTest::newRow("a stage with - and _") << "sit-01_b"
                                          << "http://sit-01_b-live.example.org/v1.0.0/openapi";
    // What would name another host, port or path is refused: no address.
    QTest::newRow("another port") << "127.0.0.1:17624/x?"
                                  << "";
    QTest::newRow("another host") << "evil.example.net/"
                                  << "";
    QTest::newRow("user part") << "a@127.0.0.1#"
                               << "";
    // A dot alone is enough for the stage to be refused.
    QTest::newRow("a dot") << "sit01.evil"
                           << "";
}

void TestPreviewStartup::apiUrl()
{
    QFETCH(QString, envType);
    QFETCH(QString, expected);
    // The host is passed in, so the expected addresses do not depend on the built-in deployment
    // host.
    QCOMPARE(KePreviewStartup::apiUrl(envType, "live.example.org"), expected);
}

void TestPreviewStartup::liveRoomHostFromTheRunConfiguration()
{
    // The hosts directory holds no configuration yet, so the first lookup falls back to the
    // built-in live-room host.
    const QString dir = m_env.home() + "/hosts";
    QDir().mkpath(dir);
    QCOMPARE(liveRoomHost(dir), QString::fromUtf8(KeDeployment::kLiveRoomHost));
    // The value comes from the liveroom key of the Hosts group, with the spaces around it trimmed;
    // the other group does not affect it.
    m_env.writeFile("hosts/Dezed.dll", "[EnvironmentType]\ntype=1\n[Hosts]\nliveroom= 127.0.0.1:40123 \n");
    QCOMPARE(liveRoomHost(dir), QStringLiteral("127.0.0.1:40123"));
    // An empty liveroom value counts as unset and falls back to the built-in host again.
    m_env.writeFile("hosts/Dezed.dll", "[Hosts]\nliveroom=\n");
    QCOMPARE(liveRoomHost(dir), QString::fromUtf8(KeDeployment::kLiveRoomHost));
}

void TestPreviewStartup::userInfoIsACopy()
{
    // getInstance returns the same object on both calls, so the record set here is the one every
    // caller of the manager sees.
    UserInfoManager *manager = UserInfoManager::getInstance();
    QCOMPARE(UserInfoManager::getInstance(), manager);
    manager->setUserInfo(QJsonObject { { "roomId", "1" }, { "token", "t" } });
    // getUserInfo hands out its own object: changing the copy leaves the stored roomId at "1".
    QJsonObject copy = manager->getUserInfo();
    copy.insert("roomId", "2");
    QCOMPARE(manager->getUserInfo().value("roomId").toString(), QStringLiteral("1"));
    // setUserInfo replaces the whole record rather than merging into it: the token set before is
    // gone afterwards.
    manager->setUserInfo(QJsonObject { { "roomId", "3" } });
    QCOMPARE(manager->getUserInfo(), (QJsonObject { { "roomId", "3" } }));
}

QTEST_GUILESS_MAIN(TestPreviewStartup)
#include "tst_previewstartup.moc"
