// The live classroom program refusing a start it cannot make: the real
// program, run as the client runs it, ends with code 2 and its last line on
// standard error is the reason the client shows the student.
#include "launchtext.h"
#include "liveroomrun.h"

#include <testenv.h>

#include <QtTest>

using namespace LaunchText;

class TestLiveRoomStart : public QObject
{
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
};

void TestLiveRoomStart::refused_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    const QByteArray good = text(oneToOneAnswer(), values(false));
    QTest::newRow("no launch file") << "duoroom"
                                    << "" << QByteArray() << "找不到教室启动文件: stutemp.ini";
    QTest::newRow("empty") << "auditroom"
                           << "stutempattend.ini" << QByteArray() << "教室启动文件是空的: stutempattend.ini";
    QTest::newRow("cut short") << "duoroom"
                               << "stutemp.ini" << good.left(good.size() / 2) << "教室启动文件不完整: 缺少 ###";
    QJsonObject badPort = values(true);
    badPort.insert("tcpPort", "port");
    QTest::newRow("small class, port not a number")
        << "minduoroom"
        << "miniStuTemp.ini" << text(smallClassAnswer(), badPort) << "教室启动文件有误: tcpPort 不是有效的端口";
    QTest::newRow("unknown name") << "classroom"
                                  << "stutemp.ini" << good << "无法识别的课堂程序: classroom";
}

void TestLiveRoomStart::refused()
{
    QFETCH(QString, program);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    TestEnv env;
    if (!file.isEmpty())
        env.writeFile(QStringLiteral("Documents/Kelo/temp/") + file, content);
    const LiveRoomEnd end = runToItsEnd(env, program);
    QVERIFY(end.finished);
    QCOMPARE(end.status, QProcess::NormalExit);
    QCOMPARE(end.code, 2);
    const QStringList &lines = end.errorLines;
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(), reason);
    // No window was made for a start that cannot go on.
    QVERIFY2(!lines.join('\n').contains(QLatin1String("qrc:/")), qPrintable(lines.join('\n')));
}

QTEST_GUILESS_MAIN(TestLiveRoomStart)
#include "tst_liveroomstart.moc"
