// The readers of ping and route output, on captured texts of both systems.
#include <netparse.h>
#include <testenv.h>

#include <QFile>
#include <QtTest>

namespace {

// Reads a captured text from tests/fixtures under the source directory as UTF-8. A file that
// cannot be opened stops the whole run through qFatal instead of failing only one row.
QString fixture(const QString &relative)
{
    QFile f(TestEnv::sourceDir() + QStringLiteral("/tests/fixtures/") + relative);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relative));
    return QString::fromUtf8(f.readAll());
}

} // namespace

// Registers the status enum with the meta-type system so it can be used as a QTest data column.
Q_DECLARE_METATYPE(KePingResult::Status)

class TestNetParse : public QObject
{
    Q_OBJECT
private slots:
    void ping_data();
    void ping();
    void formsDoNotCrossRead();
    void windowsRoute_data();
    void windowsRoute();
    void linuxRoute_data();
    void linuxRoute();
    void wirelessNames_data();
    void wirelessNames();
    void addresses_data();
    void addresses();
};

// Each row names a capture file without its .txt and lists the expected status, counters, loss,
// average in ms and delayText(). The rows fix delayText's rules: the average when answered,
// "lost(loss%)" when nothing answered, where lost is sent minus received, and "-1" on failure. For
// example, 3 sent and 0 received gives "3(100%)", while 3 sent and 3 received gives "0(0%)".
void TestNetParse::ping_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<KePingResult::Status>("status");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("lossPercent");
    QTest::addColumn<int>("averageMs");
    QTest::addColumn<QString>("delayText");

    const auto A = KePingResult::Answered, N = KePingResult::NoAnswer, F = KePingResult::Failed;
    QTest::newRow("win en success") << "win-en-success" << A << 5 << 5 << 0 << 4 << "4";
    QTest::newRow("win en below 1 ms") << "win-en-localhost" << A << 4 << 4 << 0 << 0 << "0";
    // With 4 sent and 3 received, 1 of 4 is lost, which gives the 25% loss.
    QTest::newRow("win en partial loss") << "win-en-partial" << A << 4 << 3 << 25 << 84 << "84";
    QTest::newRow("win en all lost") << "win-en-lost" << N << 3 << 0 << 100 << 0 << "3(100%)";
    // Windows counts "unreachable" replies as received, without any times.
    QTest::newRow("win en unreachable") << "win-en-unreachable" << N << 3 << 3 << 0 << 0 << "0(0%)";
    // A failed read leaves every counter at 0, and delayText is "-1" whatever the counts.
    QTest::newRow("win en unknown host") << "win-en-unknownhost" << F << 0 << 0 << 0 << 0 << "-1";
    QTest::newRow("win en contradicting counters") << "win-en-inconsistent" << F << 0 << 0 << 0 << 0 << "-1";
    // The Chinese captures must give the same numbers as their English counterparts.
    QTest::newRow("win zh success") << "win-zh-success" << A << 5 << 5 << 0 << 4 << "4";
    QTest::newRow("win zh partial loss") << "win-zh-partial" << A << 4 << 3 << 25 << 84 << "84";
    QTest::newRow("win zh all lost") << "win-zh-lost" << N << 3 << 0 << 100 << 0 << "3(100%)";
    QTest::newRow("win zh unreachable") << "win-zh-unreachable" << N << 3 << 3 << 0 << 0 << "0(0%)";
    QTest::newRow("win zh unknown host") << "win-zh-unknownhost" << F << 0 << 0 << 0 << 0 << "-1";
    QTest::newRow("linux success") << "linux-success" << A << 5 << 5 << 0 << 4 << "4";
    QTest::newRow("linux partial loss") << "linux-partial" << A << 4 << 3 << 25 << 84 << "84";
    QTest::newRow("linux all lost") << "linux-lost" << N << 3 << 0 << 100 << 0 << "3(100%)";
    // The Linux unreachable capture reads as 0 received, so it gives the same result as the
    // all-lost row, unlike the Windows rows.
    QTest::newRow("linux unreachable") << "linux-unreachable" << N << 3 << 0 << 100 << 0 << "3(100%)";
    QTest::newRow("linux unknown host") << "linux-unknownhost" << F << 0 << 0 << 0 << 0 << "-1";
    QTest::newRow("busybox success") << "linux-busybox" << A << 3 << 3 << 0 << 2 << "2";
    QTest::newRow("empty") << "empty" << F << 0 << 0 << 0 << 0 << "-1";
    // "=" pieces and digits but no summary: never a delay of 0 ms or the like.
    QTest::newRow("garbage") << "garbage" << F << 0 << 0 << 0 << 0 << "-1";
}

void TestNetParse::ping()
{
    QFETCH(QString, file);
    QFETCH(KePingResult::Status, status);
    QFETCH(int, sent);
    QFETCH(int, received);
    QFETCH(int, lossPercent);
    QFETCH(int, averageMs);
    QFETCH(QString, delayText);

    const QString text = fixture(QStringLiteral("ping/%1.txt").arg(file));
    // The reader is picked by the "win" prefix of the file name. Every other file, including
    // busybox, empty and garbage, goes to the Linux reader.
    const KePingResult r
        = file.startsWith(QLatin1String("win")) ? KeNetParse::windowsPing(text) : KeNetParse::linuxPing(text);
    QCOMPARE(r.status, status);
    QCOMPARE(r.sent, sent);
    QCOMPARE(r.received, received);
    QCOMPARE(r.lossPercent, lossPercent);
    QCOMPARE(r.averageMs, averageMs);
    QCOMPARE(r.delayText(), delayText);
    // Only an answered result has meaningful min and max, so min ≤ average ≤ max is checked only
    // then.
    if (status == KePingResult::Answered)
        QVERIFY(r.minMs <= r.averageMs && r.averageMs <= r.maxMs);
    // The stand-in reads captured outputs of either form.
    QCOMPARE(KeNetParse::anyPing(text).delayText(), delayText);
}

// Each reader, given the other system's success output, must report Failed rather than pick
// numbers out of it.
void TestNetParse::formsDoNotCrossRead()
{
    QCOMPARE(KeNetParse::linuxPing(fixture("ping/win-en-success.txt")).status, KePingResult::Failed);
    QCOMPARE(KeNetParse::windowsPing(fixture("ping/linux-success.txt")).status, KePingResult::Failed);
}

// gateway is what windowsDefaultGateway must return; an empty string means there is no usable
// default route.
void TestNetParse::windowsRoute_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("gateway");
    QTest::newRow("english") << "win-en-default"
                             << "192.168.1.1";
    QTest::newRow("chinese, 10.x network") << "win-zh-default"
                                           << "10.20.0.1";
    // A persistent default route is not in use; it must not be taken.
    QTest::newRow("no active default") << "win-en-nodefault"
                                       << "";
    // A tunnel's "0.0.0.0 128.0.0.0 On-link" half has no gateway to ping.
    QTest::newRow("tunnel on-link first") << "win-en-vpn"
                                          << "192.168.1.1";
    QTest::newRow("linux table is no route print") << "linux-default"
                                                   << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestNetParse::windowsRoute()
{
    QFETCH(QString, file);
    QFETCH(QString, gateway);
    // An empty file name makes the input an empty QString without opening anything in the fixture
    // directory.
    const QString text = file.isEmpty() ? QString() : fixture(QStringLiteral("route/%1.txt").arg(file));
    QCOMPARE(KeNetParse::windowsDefaultGateway(text), gateway);
}

void TestNetParse::linuxRoute_data()
{
    // Unlike the Windows rows, these rows carry the fixture text itself, read while the data
    // function runs.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("iface");
    // When there are several default routes, the one with the lowest metric is chosen and its
    // interface is reported as well.
    QTest::newRow("lowest metric wins") << fixture("route/linux-default.txt") << "10.20.0.1"
                                        << "eth0";
    QTest::newRow("no default") << fixture("route/linux-nodefault.txt") << ""
                                << "";
    QTest::newRow("default route that is down") << fixture("route/linux-downdefault.txt") << ""
                                                << "";
    QTest::newRow("route print is no kernel table") << fixture("route/win-en-default.txt") << ""
                                                    << "";
    QTest::newRow("empty") << QString() << ""
                           << "";
}

void TestNetParse::linuxRoute()
{
    QFETCH(QString, text);
    QFETCH(QString, gateway);
    QFETCH(QString, iface);
    // gotIface starts as "unset", so each row also checks that the parser writes the interface,
    // setting it to empty when it finds no route.
    QString gotIface = QStringLiteral("unset");
    QCOMPARE(KeNetParse::linuxDefaultGateway(text, &gotIface), gateway);
    QCOMPARE(gotIface, iface);
}

// Wireless names appear in system, older and newer Windows, device and Chinese forms; cable names
// and the empty string must not count as wireless.
void TestNetParse::wirelessNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("wireless");
    QTest::newRow("system name") << "wireless_32768" << true;
    QTest::newRow("xp name") << "Wireless Network Connection 2" << true;
    QTest::newRow("win10 name") << "Wi-Fi" << true;
    QTest::newRow("device") << "Intel(R) Dual Band Wireless-AC 8265 2" << true;
    QTest::newRow("wlan") << "WLAN" << true;
    QTest::newRow("chinese") << "无线网络连接" << true;
    QTest::newRow("ethernet system name") << "ethernet_32769" << false;
    QTest::newRow("chinese cable") << "本地连接" << false;
    QTest::newRow("ethernet") << "Ethernet" << false;
    QTest::newRow("empty") << "" << false;
}

void TestNetParse::wirelessNames()
{
    QFETCH(QString, name);
    QFETCH(bool, wireless);
    QCOMPARE(KeNetParse::isWirelessName(name), wireless);
}

void TestNetParse::addresses_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("aIsIPv4");
    QTest::addColumn<int>("common");
    QTest::newRow("same /24") << "192.168.1.5"
                              << "192.168.1.1" << true << 3;
    QTest::newRow("10.x") << "10.0.0.5"
                          << "10.0.0.1" << true << 3;
    // "100" begins with "10" but is another network.
    QTest::newRow("100 is not 10") << "100.64.0.2"
                                   << "10.0.0.1" << true << 0;
    QTest::newRow("172.16 vs 172.17") << "172.17.0.1"
                                      << "172.16.5.1" << true << 1;
    QTest::newRow("short") << "10.0"
                           << "10.0.0.1" << false << 2;
    // 256 is above 255, so a is not IPv4, yet the three equal parts before it still count.
    QTest::newRow("part too big") << "192.168.1.256"
                                  << "192.168.1.1" << false << 3;
    QTest::newRow("letters") << "192.168.a.1"
                             << "192.168.1.1" << false << 2;
    QTest::newRow("empty part") << "192..1.1"
                                << "192.168.1.1" << false << 1;
    QTest::newRow("empty") << ""
                           << "" << false << 0;
}

void TestNetParse::addresses()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, aIsIPv4);
    QFETCH(int, common);
    // isIPv4 is checked on a only; b is a well-formed address in the rows that have one.
    QCOMPARE(KeNetParse::isIPv4(a), aIsIPv4);
    QCOMPARE(KeNetParse::commonLeadingParts(a, b), common);
}

QTEST_GUILESS_MAIN(TestNetParse)
#include "tst_netparse.moc"
