// What the small-class screens decide: the pager, the reminder line, the
// action of a lesson plan and which pages may use the camera and microphone.
#include <testenv.h>

#include <QFile>
#include <QJSEngine>
#include <QtTest>

class TestMiniRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pageCount_data();
    void pageCount();
    void texts_data();
    void texts();
    void devices_data();
    void devices();

private:
    QJSValue call(const char *function, const QJSValueList &args);
    QJSEngine m_engine;
};

void TestMiniRules::initTestCase()
{
    QFile file(TestEnv::sourceDir() + "/client/ui/miniClass/MiniRules.js");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString source = QString::fromUtf8(file.readAll());
    source.replace(".pragma library", "");
    const QJSValue result = m_engine.evaluate(source, file.fileName());
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
}

QJSValue TestMiniRules::call(const char *function, const QJSValueList &args)
{
    const QJSValue value = m_engine.globalObject().property(function).call(args);
    if (value.isError())
        qWarning() << function << value.toString();
    return value;
}

void TestMiniRules::pageCount_data()
{
    QTest::addColumn<QJSValue>("total");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("pages");
    QTest::newRow("rounded up") << QJSValue(7) << 6 << 2;
    QTest::newRow("exact") << QJSValue(12) << 6 << 2;
    QTest::newRow("as text") << QJSValue("13") << 6 << 3;
    QTest::newRow("nothing") << QJSValue(0) << 6 << 1;
    QTest::newRow("missing") << QJSValue(QJSValue::UndefinedValue) << 6 << 1;
    QTest::newRow("page size 0") << QJSValue(7) << 0 << 1;
}

void TestMiniRules::pageCount()
{
    QFETCH(QJSValue, total);
    QFETCH(int, pageSize);
    QFETCH(int, pages);
    QCOMPARE(call("pageCount", { total, pageSize }).toInt(), pages);
}

void TestMiniRules::texts_data()
{
    QTest::addColumn<int>("handleStatus");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("action");
    QTest::newRow("1 enter") << 1 << "最近的课程快要开始上课了，立即"
                             << "进入教室 ->"
                             << "enter";
    QTest::newRow("20 homework") << 20 << "有作业等待作答哦，立即"
                                 << "做答"
                                 << "homework";
    QTest::newRow("12 test") << 12 << "考试快要开始了，立即"
                             << "去考试"
                             << "test";
    QTest::newRow("3 recording, a test line") << 3 << "考试快要开始了，立即"
                                              << "去考试"
                                              << "playback";
    QTest::newRow("0 nothing to do") << 0 << "考试快要开始了，立即"
                                     << "去考试"
                                     << "";
}

void TestMiniRules::texts()
{
    QFETCH(int, handleStatus);
    QFETCH(QString, line);
    QFETCH(QString, link);
    QFETCH(QString, action);
    const QJSValue tip = call("tipTexts", { handleStatus });
    QCOMPARE(tip.property(0).toString(), line);
    QCOMPARE(tip.property(1).toString(), link);
    QCOMPARE(call("planAction", { handleStatus }).property("action").toString(), action);
}

void TestMiniRules::devices_data()
{
    QTest::addColumn<QString>("requesting");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("granted");
    const QString room = "http://127.0.0.1:8080/mini/webroom?executionPlanId=7103";
    QTest::newRow("the page itself") << "http://127.0.0.1:8080/" << room << true;
    QTest::newRow("origin without slash") << "http://127.0.0.1:8080" << room << true;
    QTest::newRow("default port spelled out") << "https://room.example.org:443/"
                                              << "https://room.example.org/a" << true;
    QTest::newRow("another port") << "http://127.0.0.1:8081/" << room << false;
    QTest::newRow("another host") << "http://ads.example.org/" << room << false;
    QTest::newRow("look-alike host") << "http://127.0.0.1:8080.evil.org/" << room << false;
    QTest::newRow("user part does not count") << "http://127.0.0.1:8080@evil.org/" << room << false;
    QTest::newRow("http for an https page") << "http://room.example.org/"
                                            << "https://room.example.org/a" << false;
    QTest::newRow("no page opened") << "http://127.0.0.1:8080/"
                                    << "" << false;
    QTest::newRow("not an address") << "file"
                                    << "file" << false;
}

void TestMiniRules::devices()
{
    QFETCH(QString, requesting);
    QFETCH(QString, platform);
    QFETCH(bool, granted);
    QCOMPARE(call("mayUseDevices", { requesting, platform }).toBool(), granted);
}

QTEST_GUILESS_MAIN(TestMiniRules)
#include "tst_minirules.moc"
